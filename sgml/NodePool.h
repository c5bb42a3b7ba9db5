// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Per-thread free lists for the small blocks of the element tree.
//
// A large master makes and drops nodes, child lists, attribute lists and text
// runs by the hundred thousand: a freed block waits on a free list of its size
// class for the next block of that class instead of going back to the heap.
// Sizes up to kPooledMax bytes are kept, in steps of kGrain bytes and at most
// kKeptPerSize blocks a class; larger blocks, and every block freed after the
// thread's lists are gone, come from and go to the heap. A block on a free
// list stays poisoned for the address checker until it is handed out again,
// so a use after free is still caught.

#include <array>
#include <cstddef>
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
constexpr std::size_t kKeptPerSize = 4096;
constexpr std::size_t kClasses = kPooledMax / kGrain + 1;

struct FreeBlock {
    FreeBlock* next;
};

// The lists of one thread. Plain data with constant initialisation, so the
// inline fast paths below reach it without a thread-local guard; the lists
// are handed back to the heap by a separate object when the thread ends.
struct Lists {
    std::array<FreeBlock*, kClasses> heads;
    std::array<std::size_t, kClasses> counts;
    bool keeping;  // freed blocks may be kept: the cleanup is armed and has not run
    bool gone;     // the thread is ending: blocks freed now go to the heap
};

extern constinit thread_local Lists lists;

constexpr std::size_t sizeClass(std::size_t size) { return size == 0 ? 1 : (size + kGrain - 1) / kGrain; }

void* allocateSlow(std::size_t size);
void freeSlow(void* block, std::size_t size) noexcept;

}  // namespace nodepool

// A block of at least size bytes from the calling thread's lists or the heap.
inline void* poolAllocate(std::size_t size) {
    using namespace nodepool;
    if (size <= kPooledMax) {
        Lists& pool = lists;
        const std::size_t cls = sizeClass(size);
        if (FreeBlock* block = pool.heads[cls]) {
            ORVALIN_UNPOISON(block, cls * kGrain);
            pool.heads[cls] = block->next;
            --pool.counts[cls];
            return block;
        }
    }
    return allocateSlow(size);
}

// Frees a block of poolAllocate(size), on any thread.
inline void poolFree(void* block, std::size_t size) noexcept {
    using namespace nodepool;
    if (!block)
        return;
    Lists& pool = lists;
    const std::size_t cls = sizeClass(size);
    if (size <= kPooledMax && pool.keeping && pool.counts[cls] < kKeptPerSize) {
        auto* entry = static_cast<FreeBlock*>(block);
        entry->next = pool.heads[cls];
        pool.heads[cls] = entry;
        ++pool.counts[cls];
        ORVALIN_POISON(block, cls * kGrain);
        return;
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
