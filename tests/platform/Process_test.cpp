/*
 * Starts real peer programs and checks how Process passes arguments, waits, terminates and
 * collects. A failed start throws nothing: started() is false and startError() holds the errno.
 * wait() gives the exit code once, and -1 after that or when nothing was started. The argument
 * peer reports through a file in the test folder, which is read only after wait() has returned.
 */
#include "platform/Process.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

namespace {

// ORVALIN_BINARY_DIR must be a string literal supplied by the build, because it is joined to
// "/peers/" at compile time.
const std::string kPeers = ORVALIN_BINARY_DIR "/peers/";

// The NUL-separated records a peer wrote.
std::vector<std::string> records(const std::string& bytes) {
    // A record counts once its NUL is reached, so empty ones are kept: "a", NUL, NUL, "b" gives
    // "a" and "", and the unended "b" is dropped.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

TEST(Process, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    TestFolder dir;
    const std::string out = dir.file("argv.out");
    const std::vector<std::string> tricky = {
        "two words", "\"quoted\"", "$(touch " + dir.file("pwned") + ")", "a;b|c&d", "", "*", "~",
    };
    // The peer takes its output file and its exit code first. The arguments under test follow.
    std::vector<std::string> args = {out, "0"};
    args.insert(args.end(), tricky.begin(), tricky.end());
    Process p = Process::start(kPeers + "peer_argv", args);
    ASSERT_TRUE(p.started()) << p.startError();
    EXPECT_EQ(p.wait(), 0);
    auto got = records(TestFolder::read(out));
    // The extra record is the first one, the peer's working folder.
    ASSERT_EQ(got.size(), tricky.size() + 1);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), tricky);
    struct stat st {};
    // A shell would have run the $(touch ...) argument and made this file.
    EXPECT_NE(::stat(dir.file("pwned").c_str(), &st), 0);
}

TEST(Process, ExitCodeAndWorkingFolder) {
    TestFolder dir;
    const std::string out = dir.file("argv.out");
    Process::Options opts;
    opts.workingFolder = dir.path();
    Process p = Process::start(kPeers + "peer_argv", {out, "7"}, opts);
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.wait(), 7);
    auto got = records(TestFolder::read(out));
    ASSERT_FALSE(got.empty());
    char real[4096];
    // The peer's folder is compared in resolved form, since the path to the test folder may itself
    // run through links.
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(got[0], real);
    EXPECT_EQ(p.wait(), -1);  // already collected
}

TEST(Process, StartFailuresGiveTheExecErrno) {
    TestFolder dir;
    const std::string plain = dir.write("plain.txt", "not a program\n");
    // This file is made executable below, so the start gets past the permission check and fails on
    // the format. plain.txt fails on permission.
    const std::string garbage = dir.write("garbage", std::string("\x01\x02\x03\x04 no format", 15));
    ::chmod(garbage.c_str(), 0755);
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int error;
    } cases[] = {
        {"orvalin-no-such-program-here", {}, ENOENT},
        {dir.file("missing"), {}, ENOENT},
        {"", {}, ENOENT},
        {plain, {}, EACCES},
        {garbage, {}, ENOEXEC},
        {plain + "/below", {}, ENOTDIR},
        // One argument longer than the kernel takes (128 KiB per string).
        {kPeers + "peer_argv", {dir.file("x"), "0", std::string(200 * 1024, 'a')}, E2BIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 80));
        Process p = Process::start(c.program, c.args);
        EXPECT_FALSE(p.started());
        EXPECT_EQ(p.startError(), c.error);
        EXPECT_EQ(p.wait(), -1);
    }
}

TEST(Process, WaitForGivesUpAndTerminateEndsTheChild) {
    TestFolder dir;
    const std::string ready = dir.file("ready");
    Process p = Process::start(kPeers + "peer_flock", {dir.file("held"), ready});
    ASSERT_TRUE(p.started());
    // Running out of time gives no value and leaves the child running, so it can still be
    // terminated and waited for.
    EXPECT_FALSE(p.waitFor(50).has_value());
    EXPECT_TRUE(p.terminate());
    auto code = p.waitFor(10000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 128 + SIGTERM);
    // The child has been collected and the system may give its pid to another process, so no
    // signal may be sent any more.
    EXPECT_FALSE(p.terminate());
}

TEST(Process, DetachedChildIsReapedNotLeftAZombie) {
    TestFolder dir;
    pid_t pid;
    {
        Process p = Process::start(kPeers + "peer_argv", {dir.file("out"), "0"});
        ASSERT_TRUE(p.started());
        pid = p.pid();
    }  // dies unwaited
    // Once the reaper has collected it, the pid is no longer our child.
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {
        // Signal 0 only asks whether the pid exists. A zombie still does, so ESRCH comes only
        // after the child has been reaped.
        gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}
