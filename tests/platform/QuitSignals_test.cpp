#include "platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>

using namespace orvalin::platform;

namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

}  // namespace

TEST(QuitSignals, EachSignalLeavesOneByteForTheLoop) {
    const int fd = quitSignalDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(quitSignalDescriptor(), fd);  // installed once
    EXPECT_FALSE(readable(fd));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ASSERT_EQ(std::raise(sig), 0);  // the process lives on
        EXPECT_TRUE(readable(fd));
        takeQuitSignal();
        EXPECT_FALSE(readable(fd));
    }
}

// A burst of signals while the loop is busy (a long save) must not fill the
// pipe and leave the handler blocked in its write: the program would hang.
TEST(QuitSignals, AFullPipeNeverBlocksTheHandler) {
    const int fd = quitSignalDescriptor();
    ASSERT_GE(fd, 0);
    constexpr int kMoreThanAPipeHolds = 70000;
    for (int i = 0; i < kMoreThanAPipeHolds; ++i)
        ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(readable(fd));
    while (readable(fd))
        takeQuitSignal();
    ASSERT_EQ(std::raise(SIGINT), 0);  // the next signal still arrives
    EXPECT_TRUE(readable(fd));
    takeQuitSignal();
}

// The pipe is the program's own: programs it starts must not inherit it.
TEST(QuitSignals, ThePipeIsNotInheritedByStartedPrograms) {
    const int fd = quitSignalDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}
