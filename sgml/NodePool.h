// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Per-thread pools for the small blocks of the element tree.
//
// A large master makes and drops nodes, child lists, attribute lists and text
// runs by the hundred thousand. Blocks up to kPooledMax bytes, in size classes
// kGrain bytes apart, are cut from pages of kPageBytes (aligned to their size,
// the header in the last bytes, so the first block is where the page's heap
// block starts); a page holds blocks of one class and belongs to the thread
// that made it. Larger blocks come from and go to the heap.
//
// A page hands out its freed blocks first, the lowest address first, then the
// untouched rest in address order. A page whose blocks have all come back
// starts again from its first block; one that is not the page its class
// allocates from goes to the thread's empty pages, which any class takes
// before asking the heap for a page. So when a whole tree is dropped and the
// next one read, the new tree is laid out in the order it is built, as the
// first was: building it, laying it out and dropping it walk memory forwards
// instead of jumping about pages that earlier trees left in pieces (which on
// a tree larger than the cache made a paragraph cost twice as much in a large
// section as in a small one). A thread keeps at most kKeptBytes of empty
// pages and kept blocks; pages past that go back to the heap.
//
// Threads: a block freed on a thread that does not own its page is kept by
// that thread for its own next block of the class. A thread that ends gives
// the blocks it keeps back to their pages, frees its empty pages and leaves
// each page that still has blocks out to the last block to come back, which
// frees it; a block allocated on the thread after that gets a page of its
// own.
//
// For the address checker, a block handed out is open for the bytes asked
// for only; the rest of its class size, a freed block until it is handed out
// again, the part of a page never handed out and a gap of kRedzone bytes
// after every block stay poisoned, so an overrun into the next block and a
// use after free are still caught.
//
// Invariants of an owned page: live counts its blocks handed out and not
// freed on this thread; a page with live 0 has no freed blocks and hands out
// its first block next; no freed block lies below word firstWord of its
// bitmap. counts[c] is the number of freed blocks of class c the thread holds
// for reuse, on its own pages and kept from other threads'.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVALIN_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define ORVALIN_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define ORVALIN_POISON(block, size) ((void)(block), (void)(size))
#define ORVALIN_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace orvalin::sgml {

namespace nodepool {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kPooledMax = 1024;
constexpr std::size_t kClasses = kPooledMax / kGrain + 1;
constexpr std::size_t kPageBytes = 16384;
// Enough for the tree of a very large section (some 3 KB a paragraph), so
// that reading it again takes nothing from the heap; what a thread holds
// after its largest read is bounded by it.
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

struct Lists;

// Where a page is: allocating for its class, holding freed blocks, handing
// out nothing, or empty and waiting for any class.
enum class PageState : std::uint8_t { Current, Partial, Full, Empty };

// The header of a page. Freed blocks are marked in a bitmap rather than
// chained through the blocks: freeing a block writes nothing into it (dropping
// a large tree does not dirty all its memory again), and the lowest freed
// block is found a word at a time.
constexpr std::size_t kBitWords = kPageBytes / kGrain / 64;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kRedzone = kGrain;
#else
constexpr std::size_t kRedzone = 0;
#endif
// From one block of a class to the next in a page.
constexpr std::size_t blockStride(std::size_t cls) { return cls * kGrain + kRedzone; }
struct Page {
    std::array<std::uint64_t, kBitWords> freed;  // bit i: block i is freed
    char* next;  // the first block never handed out
    char* end;   // past the last block
    Page* prev;  // neighbours in the list the page is on
    Page* after;
    std::atomic<Lists*> owner;         // null once the owning thread has ended
    // Minus the blocks other threads gave back while the owner ran; once it
    // has ended, the blocks still out (the one that takes it to 0 frees the page).
    std::atomic<std::ptrdiff_t> debt;
    std::uint32_t live;
    std::uint32_t freedCount;
    std::uint32_t inverse;  // 2^32 / stride, rounded up: offset * inverse >> 32 is the block index
    std::uint16_t cls;
    std::uint16_t stride;
    std::uint8_t firstWord;  // no freed block below this word of the bitmap
    PageState state;
};

// The pools of one thread. Plain data with constant initialisation, so the
// inline fast paths below reach it without a thread-local guard; a separate
// object hands the pages back when the thread ends.
struct Lists {
    std::array<Page*, kClasses> current;       // the page each class allocates from
    std::array<Page*, kClasses> partial;       // other pages of the class holding freed blocks
    std::array<Page*, kClasses> full;          // pages of the class with nothing to hand out
    std::array<std::size_t, kClasses> counts;  // freed blocks held for reuse
    std::array<void**, kClasses> kept;         // blocks of other threads' pages freed here, last freed last
    std::array<std::size_t, kClasses> keptCount;
    std::array<std::size_t, kClasses> keptRoom;
    Page* empty;                // empty pages, the last emptied first
    std::size_t keptBytes;      // empty pages and kept blocks
    bool keeping;               // the cleanup is armed and has not run
    bool gone;                  // the thread is ending: nothing more is kept
};

extern constinit thread_local Lists lists;

constexpr std::size_t sizeClass(std::size_t size) { return size == 0 ? 1 : (size + kGrain - 1) / kGrain; }

inline Page* pageOf(void* block) {
    const auto base = reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kPageBytes} - 1);
    return reinterpret_cast<Page*>(base + kPageBytes - sizeof(Page));
}

inline char* pageStart(Page* page) {
    return reinterpret_cast<char*>(page) + sizeof(Page) - kPageBytes;
}

// The freed block of the page with the lowest address (the page has one).
inline void* takeFreed(Page* page) {
    std::size_t word = page->firstWord;
    while (page->freed[word] == 0)
        ++word;
    const std::uint64_t bits = page->freed[word];
    page->freed[word] = bits & (bits - 1);
    page->firstWord = static_cast<std::uint8_t>(word);
    --page->freedCount;
    const std::size_t index = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    return pageStart(page) + index * page->stride;
}

inline void markFreed(Page* page, void* block) {
    const auto offset = static_cast<std::uint64_t>(static_cast<char*>(block) - pageStart(page));
    const std::size_t index = static_cast<std::size_t>(offset * page->inverse >> 32);
    const std::size_t word = index / 64;
    page->freed[word] |= std::uint64_t{1} << (index % 64);
    if (word < page->firstWord)
        page->firstWord = static_cast<std::uint8_t>(word);
    ++page->freedCount;
}

void* allocateSlow(std::size_t size);
void freeSlow(void* block, std::size_t size) noexcept;

}  // namespace nodepool

// A block of at least size bytes from the calling thread's pools or the heap.
inline void* poolAllocate(std::size_t size) {
    using namespace nodepool;
    if (size <= kPooledMax) {
        Lists& pool = lists;
        const std::size_t cls = sizeClass(size);
        if (Page* page = pool.current[cls]; page && pool.keptCount[cls] == 0) {
            if (page->freedCount) {
                void* block = takeFreed(page);
                --pool.counts[cls];
                ++page->live;
                ORVALIN_UNPOISON(block, size);
                return block;
            }
            if (page->next != page->end) {
                void* block = page->next;
                page->next += page->stride;
                ++page->live;
                ORVALIN_UNPOISON(block, size);
                return block;
            }
        }
    }
    return allocateSlow(size);
}

// Frees a block of poolAllocate(size), on any thread.
inline void poolFree(void* block, std::size_t size) noexcept {
    using namespace nodepool;
    if (!block)
        return;
    if (size <= kPooledMax) {
        Lists& pool = lists;
        Page* page = pageOf(block);
        // The common case: a block of this thread's page that stays in use
        // and can take it back.
        if (page->owner.load(std::memory_order_relaxed) == &pool && page->live > 1 && page->state != PageState::Full) {
            const std::size_t cls = page->cls;
            markFreed(page, block);
            ++pool.counts[cls];
            --page->live;
            ORVALIN_POISON(block, cls * kGrain);
            return;
        }
    }
    freeSlow(block, size);
}

// Lets a container of the tree (child lists, attribute lists, text) take its
// storage from the pools.
template <class T>
struct PooledAllocator {
    using value_type = T;
    PooledAllocator() = default;
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(poolAllocate(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) noexcept { poolFree(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const PooledAllocator<U>&) const noexcept {
        return true;
    }
};

// A string kept by a node of the tree, its characters past the inline buffer
// from the pools.
using PooledString = std::basic_string<char, std::char_traits<char>, PooledAllocator<char>>;

}  // namespace orvalin::sgml
