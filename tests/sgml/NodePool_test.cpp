#include "sgml/NodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

namespace {

// Runs a check on a thread of its own, whose pools start empty: what the
// other tests left on this thread's pages does not change where blocks go.
template <class Check>
void onFreshThread(Check check) {
    std::thread(check).join();
}

std::uintptr_t pageBase(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{nodepool::kPageBytes} - 1);
}

}  // namespace

// A tree read after one was dropped is laid out in the order it is built, as
// the first was: the pages the dropped blocks came from hand out their blocks
// again in address order, and no page is taken from the heap for it.
TEST(NodePool, BlocksOfADroppedTreeAreHandedOutAgainInAddressOrder) {
    onFreshThread([] {
        constexpr std::size_t kSize = 48;
        constexpr std::size_t kStride = nodepool::blockStride(nodepool::sizeClass(kSize));
        constexpr std::size_t kBlocks = 1000;  // a few pages
        std::vector<void*> first;
        for (std::size_t i = 0; i < kBlocks; ++i)
            first.push_back(poolAllocate(kSize));
        for (void* block : first)
            poolFree(block, kSize);
        std::vector<void*> second;
        for (std::size_t i = 0; i < kBlocks; ++i)
            second.push_back(poolAllocate(kSize));

        const auto pagesOf = [](const std::vector<void*>& blocks) {
            std::vector<std::uintptr_t> pages;
            for (void* block : blocks)
                pages.push_back(pageBase(block));
            std::sort(pages.begin(), pages.end());
            pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
            return pages;
        };
        EXPECT_EQ(pagesOf(first), pagesOf(second)) << "the same pages, none new";
        for (std::size_t i = 1; i < second.size(); ++i) {
            if (pageBase(second[i]) != pageBase(second[i - 1]))
                continue;
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<char*>(second[i]), static_cast<char*>(second[i - 1]) + kStride)
                << "a page hands its blocks out in address order";
        }
        for (void* block : second)
            poolFree(block, kSize);
    });
}

// While a page still has blocks out, it hands out its freed blocks before its
// untouched ones, the lowest address first, whatever order they were freed in.
TEST(NodePool, APageHandsOutItsLowestFreedBlockFirst) {
    onFreshThread([] {
        constexpr std::size_t kSize = 80;
        std::vector<char*> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(static_cast<char*>(poolAllocate(kSize)));
        for (int i : {6, 2, 4})
            poolFree(blocks[static_cast<std::size_t>(i)], kSize);
        EXPECT_EQ(nodepool::lists.counts[nodepool::sizeClass(kSize)], 3u);
        for (int i : {2, 4, 6}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(poolAllocate(kSize), blocks[static_cast<std::size_t>(i)]);
        }
        char* untouched = blocks[7] + nodepool::blockStride(nodepool::sizeClass(kSize));
        EXPECT_EQ(poolAllocate(kSize), untouched) << "then the untouched ones";
        poolFree(untouched, kSize);
        for (char* block : blocks)
            poolFree(block, kSize);
    });
}

// A page whose blocks have all come back is not tied to its size class: the
// next class that needs a page takes it before asking the heap.
TEST(NodePool, AnEmptiedPageServesAnyClass) {
    onFreshThread([] {
        std::vector<void*> small;
        for (int i = 0; i < 2000; ++i)  // more than one page of 16-byte blocks
            small.push_back(poolAllocate(16));
        std::vector<std::uintptr_t> pages;
        for (void* block : small)
            pages.push_back(pageBase(block));
        for (void* block : small)
            poolFree(block, 16);
        void* large = poolAllocate(1000);
        EXPECT_NE(std::find(pages.begin(), pages.end(), pageBase(large)), pages.end());
        poolFree(large, 1000);
    });
}

// A thread keeps no more than kKeptBytes of empty pages after dropping a very
// large tree; the pages past that go back to the heap.
TEST(NodePool, KeptPagesAreBounded) {
    onFreshThread([] {
        using nodepool::kKeptBytes;
        using nodepool::kPageBytes;
        constexpr std::size_t kSize = 1024;
        const std::size_t count = (kKeptBytes + 8 * kPageBytes) / kSize;
        std::vector<void*> blocks;
        blocks.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            blocks.push_back(poolAllocate(kSize));
        for (void* block : blocks)
            poolFree(block, kSize);
        EXPECT_LE(nodepool::lists.keptBytes, kKeptBytes);
#if defined(__SANITIZE_ADDRESS__)
        std::size_t owned = 0;
        std::vector<std::uintptr_t> pages;
        for (void* block : blocks)
            pages.push_back(pageBase(block));
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        for (std::uintptr_t page : pages)
            owned += __sanitizer_get_ownership(reinterpret_cast<void*>(page)) ? 1 : 0;
        EXPECT_LT(owned, pages.size()) << "some pages were given back";
        EXPECT_LE(owned, kKeptBytes / kPageBytes + 1) << "the kept ones and the page in use";
#endif
    });
}

// Freed blocks are found again from their place in the page, for block sizes
// that do not divide the page: the same blocks come back, never a neighbour.
TEST(NodePool, FreedBlocksOfEverySizeComeBackExactly) {
    for (std::size_t size : {std::size_t{16}, std::size_t{48}, std::size_t{80}, std::size_t{112}, std::size_t{208},
                             std::size_t{336}, std::size_t{1008}, std::size_t{1024}}) {
        SCOPED_TRACE(size);
        onFreshThread([size] {
            std::vector<void*> blocks;  // all on the thread's first page of the class
            const std::size_t onePage = 15000 / nodepool::blockStride(nodepool::sizeClass(size));
            for (std::size_t i = 0; i < std::min<std::size_t>(60, onePage); ++i)
                blocks.push_back(poolAllocate(size));
            std::vector<void*> freed;
            for (std::size_t i = blocks.size(); i-- > 1;) {
                if (i % 2 == 1 || i % 7 == 0) {
                    poolFree(blocks[i], size);
                    freed.push_back(blocks[i]);
                }
            }
            std::vector<void*> again;
            for (std::size_t i = 0; i < freed.size(); ++i)
                again.push_back(poolAllocate(size));
            std::sort(freed.begin(), freed.end());
            EXPECT_EQ(again, freed) << "the lowest first";
            for (void* block : again)
                poolFree(block, size);
            for (std::size_t i = 0; i < blocks.size(); ++i)
                if (!(i % 2 == 1 || i % 7 == 0) || i == 0)
                    poolFree(blocks[i], size);
        });
    }
}

// Blocks of a page lie side by side: the address checker sees a write past
// the bytes asked for, even into the next block of the class.
TEST(NodePool, AnOverrunPastTheBytesAskedForIsCaught) {
#if defined(__SANITIZE_ADDRESS__)
    onFreshThread([] {
        auto* exact = static_cast<char*>(poolAllocate(32));
        auto* next = static_cast<char*>(poolAllocate(32));
        auto* shorter = static_cast<char*>(poolAllocate(20));
        EXPECT_FALSE(__asan_address_is_poisoned(exact + 31));
        EXPECT_TRUE(__asan_address_is_poisoned(exact + 32)) << "a gap before the next block";
        EXPECT_FALSE(__asan_address_is_poisoned(next));
        EXPECT_FALSE(__asan_address_is_poisoned(shorter + 19));
        EXPECT_TRUE(__asan_address_is_poisoned(shorter + 20)) << "the rest of the class size";
        poolFree(shorter, 20);
        poolFree(next, 32);
        poolFree(exact, 32);
    });
#else
    GTEST_SKIP() << "needs the address checker";
#endif
}
