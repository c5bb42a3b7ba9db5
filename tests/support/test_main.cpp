#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    // LeakSanitizer leaves through _exit: keep piped output line-buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
