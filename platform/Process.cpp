// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Starts programs with posix_spawnp and follows each child through its pid, which is the state
// that the other methods share. A positive pid_ means a child still to be collected; wait(), a
// finished waitFor() and detach() reset it to -1, after which the object no longer signals or
// waits. Children inherit this environment.
extern char** environ;

namespace orvalin::platform {

namespace {

// Exit code 3 gives 3, while death by SIGKILL (9) gives 137. A program that itself exits with 137
// looks the same.
int statusToCode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Owns the spawn attributes for the length of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attr {};
    bool haveActions = false;
    bool haveAttr = false;
    // Destroys only what was initialized, so start() can return early at any step.
    ~SpawnSetup() {
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
        if (haveAttr)
            posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

Process Process::start(const std::string& program, const std::vector<std::string>& arguments) {
    return start(program, arguments, Options{});
}

Process Process::start(const std::string& program, const std::vector<std::string>& arguments,
                       const Options& options) {
    Process p;
    if (program.empty()) {
        p.error_ = ENOENT;
        return p;
    }
    std::vector<char*> argv;
    // Two extra places hold the program name and the closing null. The pointers borrow from the
    // caller's strings, which outlive the call.
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = posix_spawn_file_actions_init(&setup.actions);
    if (rc != 0) {
        p.error_ = rc;
        return p;
    }
    setup.haveActions = true;
    // This only records the change of folder; the child carries it out, so this program's own
    // folder stays as it is.
    if (!options.workingFolder.empty())
        rc = posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str());
    if (rc == 0 && options.silent) {
        for (int fd = 0; fd <= 2 && rc == 0; ++fd)
            rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                                  fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (rc == 0)
        rc = posix_spawnattr_init(&setup.attr);
    if (rc == 0) {
        setup.haveAttr = true;
        // The child starts with default signal handling and an empty mask,
        // whatever this program has set up for itself.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&setup.attr, &all);
        posix_spawnattr_setsigmask(&setup.attr, &none);
        // The signal settings above and the group below take effect only when their flags are set.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (options.ownProcessGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            // Zero makes the child's own pid its group id, which killGroup() relies on.
            posix_spawnattr_setpgroup(&setup.attr, 0);
        }
        rc = posix_spawnattr_setflags(&setup.attr, flags);
    }
    if (rc != 0) {
        p.error_ = rc;
        return p;
    }
    // glibc reports a failed exec of the child through this result. A program
    // file that is open for writing somewhere at that instant (a copy or an
    // install of it still finishing) gives ETXTBSY; that passes within moments,
    // so the start is tried again a few times before it is reported.
    pid_t pid = -1;
    rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    // The retries can block the caller for about a second (20 times 50 ms); any other result ends
    // the loop at once.
    for (int attempt = 0; rc == ETXTBSY && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rc = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    }
    if (rc != 0) {
        p.error_ = rc;
        return p;
    }
    p.pid_ = pid;
    p.ownGroup_ = options.ownProcessGroup;
    return p;
}

Process::~Process() { detach(); }

// The source gives up its pid, so its destructor does not detach the moved child.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), error_(other.error_), ownGroup_(other.ownGroup_) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        detach();
        pid_ = std::exchange(other.pid_, -1);
        error_ = other.error_;
        ownGroup_ = other.ownGroup_;
    }
    return *this;
}

int Process::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Once collected, the pid may be given to an unrelated process, so it must not be used again.
    pid_ = -1;
    return r < 0 ? -1 : statusToCode(status);
}

// An empty result means the child is still running and still held, so the caller can wait again or
// call killGroup(). A timeout of 0 checks once.
std::optional<int> Process::waitFor(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return statusToCode(status);
        }
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

bool Process::terminate() {
    // The test matters: kill() with pid -1 would signal every process this user may signal.
    return pid_ > 0 && ::kill(pid_, SIGTERM) == 0;
}

bool Process::killGroup() {
    if (pid_ <= 0)
        return false;
    // A negative pid addresses the whole group.
    return ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL) == 0;
}

void Process::detach() {
    if (pid_ <= 0)
        return;
    pid_t pid = std::exchange(pid_, -1);
    // The thread takes the pid by value because the Process may be gone before the child ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace orvalin::platform
