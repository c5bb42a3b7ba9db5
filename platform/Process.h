// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Another program started by this one, with an argument vector and never
// through a shell: the arguments reach the program exactly as given, so no
// text in them (spaces, quotes, "$(...)", ";") can change what is run.
//
// A Process either holds a started child (pid() > 0, startError() == 0) or
// the errno that kept it from starting; a failed exec of the program (missing,
// not executable, bad format) is reported by the start itself. A child that
// was not waited for when the object dies is not killed: a reaper thread
// collects its exit so that it does not linger as a zombie.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvalin::platform {

class Process {
public:
    struct Options {
        // The child's working folder; empty keeps ours.
        std::string workingFolder;
        // The child's standard input, output and error go to /dev/null.
        bool silent = false;
        // The child leads a process group of its own, so that killGroup()
        // also ends the programs it starts in turn.
        bool ownProcessGroup = false;
    };

    // Starts program with arguments (argv[0] is program itself). A program
    // without "/" is looked up on PATH.
    static Process start(const std::string& program, const std::vector<std::string>& arguments);
    static Process start(const std::string& program, const std::vector<std::string>& arguments,
                         const Options& options);

    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // The errno that kept the program from starting; 0 once it started.
    int startError() const { return error_; }
    pid_t pid() const { return pid_; }

    // Waits for the program to end: its exit code, or 128 + the signal that
    // ended it; -1 when nothing was started or it was already collected.
    int wait();
    // As wait(), but gives up after timeoutMs milliseconds of real time.
    std::optional<int> waitFor(int timeoutMs);
    // Asks the program to end (SIGTERM); false when it is not running.
    bool terminate();
    // Kills (SIGKILL) the program and, when it was started with
    // ownProcessGroup, every program of its group; false when it is not running.
    bool killGroup();
    // Leaves the program running; a reaper thread collects its exit.
    void detach();

private:
    pid_t pid_ = -1;
    int error_ = 0;
    bool ownGroup_ = false;
};

}  // namespace orvalin::platform
