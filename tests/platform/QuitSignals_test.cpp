#include "platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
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
