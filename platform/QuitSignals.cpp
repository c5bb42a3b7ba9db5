// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QuitSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvalin::platform {

namespace {

int g_quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &b, 1);
}

}  // namespace

int quitSignalDescriptor() {
    if (g_quitPipe[0] >= 0)
        return g_quitPipe[0];
    // Non-blocking, so that a burst of signals that fills the pipe drops
    // bytes instead of stopping the handler (and the program) in its write;
    // one byte waiting is enough to end the loop. Close-on-exec, so that the
    // programs we start do not hold the pipe.
    if (::pipe2(g_quitPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_quitPipe[0] = g_quitPipe[1] = -1;
        return -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    return g_quitPipe[0];
}

void takeQuitSignal() {
    if (g_quitPipe[0] < 0)
        return;
    char b;
    [[maybe_unused]] ssize_t n = ::read(g_quitPipe[0], &b, 1);
}

}  // namespace orvalin::platform
