#include "sgml/NodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's allocator queries (not declared in every
// compiler's copy of its headers).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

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

// A block too large for the lists is the heap's, of its own size, and
// goes straight back to the heap: the lists neither hand it out nor keep it.
TEST(NodePool, LargeBlocksComeFromTheHeap) {
    using nodepool::kPooledMax;
    using nodepool::lists;
    void* waiting = poolAllocate(kPooledMax);  // the largest class has a block on its list
    poolFree(waiting, kPooledMax);
    const auto counts = lists.counts;
    for (std::size_t size : {kPooledMax + 1, std::size_t{4096}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<char*>(poolAllocate(size));
        EXPECT_NE(block, waiting);
        EXPECT_EQ(lists.counts, counts);
        block[0] = 'a';
        block[size - 1] = 'z';
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_EQ(__sanitizer_get_allocated_size(block), size);
#endif
        poolFree(block, size);
        EXPECT_EQ(lists.counts, counts) << "not kept";
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_FALSE(__sanitizer_get_ownership(block)) << "given back to the heap";
#endif
    }
    EXPECT_EQ(poolAllocate(kPooledMax), waiting);
    poolFree(waiting, kPooledMax);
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

// Blocks made on one thread are freed on another, before and after the
// first thread ended, and handed out again there; each thread keeps what it
// freed until it ends, and then gives it back to the heap.
TEST(NodePool, BlocksMoveBetweenThreads) {
    using nodepool::lists;
    using nodepool::sizeClass;
    const auto keptBlocks = [] {
        std::size_t n = 0;
        for (std::size_t c : lists.counts)
            n += c;
        return n;
    };
    std::vector<void*> made;
    void* keptByMaker = nullptr;
    std::promise<void> madeAll;
    std::promise<void> halfFreed;
    std::promise<void> makerEnded;
    std::thread maker([&] {
        for (std::size_t i = 0; i < 100; ++i)
            made.push_back(poolAllocate(8 + i));
        keptByMaker = made.back();
        made.pop_back();
        poolFree(keptByMaker, 107);
        EXPECT_EQ(lists.counts[sizeClass(107)], 1u) << "kept by the thread that freed it";
        madeAll.set_value();
        halfFreed.get_future().wait();
    });
    std::thread freer([&] {
        madeAll.get_future().wait();
        EXPECT_EQ(keptBlocks(), 0u);
        for (std::size_t i = 0; i < 50; ++i)
            poolFree(made[i], 8 + i);  // while the maker still runs
        halfFreed.set_value();
        makerEnded.get_future().wait();
        for (std::size_t i = 50; i < made.size(); ++i)
            poolFree(made[i], 8 + i);  // after it ended
        EXPECT_EQ(keptBlocks(), made.size());
        for (std::size_t i : {std::size_t{0}, std::size_t{60}}) {
            void* again = poolAllocate(8 + i);
            EXPECT_NE(std::find(made.begin(), made.end(), again), made.end()) << "handed out again here";
            poolFree(again, 8 + i);
        }
    });
    maker.join();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(__sanitizer_get_ownership(keptByMaker)) << "given back when its thread ended";
    EXPECT_TRUE(__sanitizer_get_ownership(made[0])) << "still made, whoever frees it";
#endif
    makerEnded.set_value();
    freer.join();
#if defined(__SANITIZE_ADDRESS__)
    for (void* block : made)
        EXPECT_FALSE(__sanitizer_get_ownership(block));
#endif
}
