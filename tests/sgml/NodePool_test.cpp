#include "sgml/NodePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace orvalin::sgml;

TEST(NodePool, AFreedBlockIsHandedOutAgainForItsSizeClass) {
    struct Case {
        std::size_t freed;
        std::size_t asked;
        bool reused;
    } cases[] = {
        {0, 1, true},        {1, 16, true},      {16, 1, true},       {17, 32, true},   {24, 17, true},
        {16, 17, false},     {48, 64, false},    {1024, 1009, true},  {1024, 1025, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.freed << " -> " << c.asked);
        void* block = poolAllocate(c.freed);
        std::memset(block, 0xAB, c.freed);
        poolFree(block, c.freed);
        void* again = poolAllocate(c.asked);
        std::memset(again, 0xCD, c.asked);  // the whole size asked for is usable
        EXPECT_EQ(again == block, c.reused);
        poolFree(again, c.asked);
        if (!c.reused)
            poolFree(poolAllocate(c.freed), c.freed);  // leaves the lists as they were
    }
    poolFree(nullptr, 8);
}

TEST(NodePool, LargeBlocksComeFromTheHeap) {
    std::vector<char*> blocks;
    for (std::size_t size : {1025u, 4096u, 70000u}) {
        auto* block = static_cast<char*>(poolAllocate(size));
        block[0] = 'a';
        block[size - 1] = 'z';
        blocks.push_back(block);
    }
    poolFree(blocks[0], 1025);
    poolFree(blocks[1], 4096);
    poolFree(blocks[2], 70000);
}

TEST(NodePool, AKeptBlockIsPoisonedUntilHandedOut) {
#if defined(__SANITIZE_ADDRESS__)
    auto* block = static_cast<char*>(poolAllocate(40));
    EXPECT_FALSE(__asan_address_is_poisoned(block + 39));
    poolFree(block, 40);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 47));
    auto* again = static_cast<char*>(poolAllocate(48));
    ASSERT_EQ(again, block);
    EXPECT_FALSE(__asan_address_is_poisoned(again + 47));
    poolFree(again, 48);
#else
    GTEST_SKIP() << "needs the address checker";
#endif
}

TEST(NodePool, BlocksMoveBetweenThreads) {
    // Blocks made on one thread are freed on another, before and after the
    // first thread ended; each thread keeps what it freed until it ends.
    std::vector<void*> made;
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i)
            made.push_back(poolAllocate(static_cast<std::size_t>(8 + i)));
        poolFree(made.back(), 107);  // kept by this thread until it ends
        made.pop_back();
    });
    maker.join();
    std::thread freer([&] {
        for (std::size_t i = 0; i < made.size(); ++i)
            poolFree(made[i], 8 + i);
        for (int i = 0; i < 10; ++i)
            poolFree(poolAllocate(64), 64);
    });
    freer.join();
}
