// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/NodePool.h"

#include <new>

namespace orvalin::sgml::nodepool {

constinit thread_local Lists lists{};

namespace {

// Gives the thread's kept blocks back to the heap when the thread ends and
// sends every block freed after that to the heap.
struct Cleanup {
    Cleanup() { lists.keeping = true; }
    ~Cleanup() {
        Lists& pool = lists;
        pool.gone = true;
        pool.keeping = false;
        for (std::size_t i = 0; i < pool.heads.size(); ++i) {
            while (FreeBlock* block = pool.heads[i]) {
                ORVALIN_UNPOISON(block, i * kGrain);
                pool.heads[i] = block->next;
                ::operator delete(block);
            }
            pool.counts[i] = 0;
        }
    }
};

}  // namespace

void* allocateSlow(std::size_t size) {
    // A block that may later be kept is given its full class size.
    if (size <= kPooledMax)
        return ::operator new(sizeClass(size) * kGrain);
    return ::operator new(size);
}

void freeSlow(void* block, std::size_t size) noexcept {
    Lists& pool = lists;
    if (size <= kPooledMax && !pool.gone && !pool.keeping) {
        // The first block this thread keeps: arrange for the lists to be
        // emptied when the thread ends, then keep it.
        thread_local Cleanup cleanup;
        (void)cleanup;
        poolFree(block, size);
        return;
    }
    ::operator delete(block);
}

}  // namespace orvalin::sgml::nodepool
