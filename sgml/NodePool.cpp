// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/NodePool.h"

#include <cstring>
#include <new>

namespace orvalin::sgml::nodepool {

constinit thread_local Lists lists{};

namespace {

constexpr std::size_t kPageUsable = kPageBytes - sizeof(Page);
static_assert(kPageUsable / blockStride(kClasses - 1) >= 8, "a page holds several blocks of the largest class");
static_assert(kBitWords * 64 >= kPageUsable / blockStride(1), "the bitmap covers the smallest blocks");

void freePage(Page* page) noexcept {
    char* start = pageStart(page);
    page->~Page();
    ORVALIN_UNPOISON(start, kPageBytes);
    ::operator delete(start, std::align_val_t{kPageBytes});
}

// Makes the page hand out blocks of class cls from its first block on.
void format(Page* page, std::size_t cls) {
    const std::size_t stride = blockStride(cls);
    char* start = pageStart(page);
    page->freed.fill(0);
    page->firstWord = 0;
    page->inverse = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + stride - 1) / stride);
    page->next = start;
    page->end = start + kPageUsable / stride * stride;
    page->live = 0;
    page->freedCount = 0;
    page->cls = static_cast<std::uint16_t>(cls);
    page->stride = static_cast<std::uint16_t>(stride);
    ORVALIN_POISON(start, kPageUsable);
}

Page* newPage(Lists* owner, std::ptrdiff_t debt) {
    char* start = static_cast<char*>(::operator new(kPageBytes, std::align_val_t{kPageBytes}));
    Page* page = new (start + kPageUsable) Page{};
    page->owner.store(owner, std::memory_order_relaxed);
    page->debt.store(debt, std::memory_order_relaxed);
    return page;
}

// ---- The page lists (doubly linked through prev and after) ----

void pushPage(Page*& head, Page* page, PageState state) {
    page->state = state;
    page->prev = nullptr;
    page->after = head;
    if (head)
        head->prev = page;
    head = page;
}

void unlinkPage(Page*& head, Page* page) {
    if (page->prev)
        page->prev->after = page->after;
    else
        head = page->after;
    if (page->after)
        page->after->prev = page->prev;
    page->prev = page->after = nullptr;
}

Page*& listOf(Lists& pool, Page* page) {
    switch (page->state) {
    case PageState::Partial: return pool.partial[page->cls];
    case PageState::Full: return pool.full[page->cls];
    default: return pool.empty;
    }
}

// A block that has left its thread's hands for good. Once the owning thread
// has ended, debt is the number of the page's blocks still out; before that
// it only goes below zero (the owner counts the block among its live ones
// until it ends). Whoever takes it to zero frees the page.
void returnToPage(Page* page) noexcept {
    if (page->debt.fetch_sub(1, std::memory_order_acq_rel) == 1)
        freePage(page);
}

// The page's last blocks are still out: the last one back frees it.
void leavePage(Page* page) noexcept {
    page->owner.store(nullptr, std::memory_order_release);
    const std::ptrdiff_t out = page->live;
    if (page->debt.fetch_add(out, std::memory_order_acq_rel) + out == 0)
        freePage(page);
}

// Gives the thread's pages and kept blocks back when the thread ends;
// blocks freed after that are given back to their pages at once.
struct Cleanup {
    Cleanup() { lists.keeping = true; }
    ~Cleanup() {
        Lists& pool = lists;
        pool.gone = true;
        pool.keeping = false;
        for (std::size_t cls = 0; cls < kClasses; ++cls) {
            for (std::size_t k = 0; k < pool.keptCount[cls]; ++k)
                returnToPage(pageOf(pool.kept[cls][k]));
            ::operator delete(pool.kept[cls]);
            pool.kept[cls] = nullptr;
            pool.keptCount[cls] = 0;
            pool.keptRoom[cls] = 0;
            if (Page* page = pool.current[cls])
                leavePage(page);
            pool.current[cls] = nullptr;
            for (Page** head : {&pool.partial[cls], &pool.full[cls]}) {
                while (Page* page = *head) {
                    *head = page->after;
                    leavePage(page);
                }
            }
            pool.counts[cls] = 0;
        }
        while (Page* page = pool.empty) {
            pool.empty = page->after;
            freePage(page);
        }
        pool.keptBytes = 0;
    }
};

void armCleanup(Lists& pool) {
    if (!pool.keeping) {
        thread_local Cleanup cleanup;
        (void)cleanup;
    }
}

// Makes room for one more kept block of a class; false when there is no
// memory for a longer array.
bool growKept(Lists& pool, std::size_t cls) noexcept {
    const std::size_t room = pool.keptRoom[cls] ? pool.keptRoom[cls] * 2 : 64;
    auto* longer = static_cast<void**>(::operator new(room * sizeof(void*), std::nothrow));
    if (!longer)
        return false;
    if (pool.keptCount[cls])
        std::memcpy(longer, pool.kept[cls], pool.keptCount[cls] * sizeof(void*));
    ::operator delete(pool.kept[cls]);
    pool.kept[cls] = longer;
    pool.keptRoom[cls] = room;
    return true;
}

// The page a class allocates from next, when its current page has nothing
// left: a page of the class holding freed blocks, else an empty page, else a
// new one.
Page* nextPage(Lists& pool, std::size_t cls) {
    if (Page* spent = pool.current[cls])
        pushPage(pool.full[cls], spent, PageState::Full);
    pool.current[cls] = nullptr;
    Page* page = pool.partial[cls];
    if (page) {
        unlinkPage(pool.partial[cls], page);
    } else if ((page = pool.empty)) {
        unlinkPage(pool.empty, page);
        pool.keptBytes -= kPageBytes;
        format(page, cls);
    } else {
        armCleanup(pool);
        page = newPage(&pool, 0);
        format(page, cls);
    }
    page->state = PageState::Current;
    page->prev = page->after = nullptr;
    pool.current[cls] = page;
    return page;
}

// An owned page whose last block has come back.
void pageEmptied(Lists& pool, Page* page) noexcept {
    pool.counts[page->cls] -= page->freedCount;
    if (page->state == PageState::Current) {
        format(page, page->cls);
        return;
    }
    unlinkPage(listOf(pool, page), page);
    if (pool.keeping && pool.keptBytes + kPageBytes <= kKeptBytes) {
        format(page, page->cls);
        pushPage(pool.empty, page, PageState::Empty);
        pool.keptBytes += kPageBytes;
        return;
    }
    page->owner.store(nullptr, std::memory_order_relaxed);
    freePage(page);
}

}  // namespace

void* allocateSlow(std::size_t size) {
    if (size > kPooledMax)
        return ::operator new(size);
    Lists& pool = lists;
    const std::size_t cls = sizeClass(size);
    if (pool.gone) {
        // The thread's pages are gone: a page of its own, freed with the block.
        Page* page = newPage(nullptr, 1);
        format(page, cls);
        page->next += page->stride;
        ORVALIN_UNPOISON(pageStart(page), size);
        return pageStart(page);
    }
    if (std::size_t n = pool.keptCount[cls]) {
        void* block = pool.kept[cls][--n];
        pool.keptCount[cls] = n;
        --pool.counts[cls];
        pool.keptBytes -= cls * kGrain;
        ORVALIN_UNPOISON(block, size);
        return block;
    }
    Page* page = pool.current[cls];
    if (!page || (!page->freedCount && page->next == page->end))
        page = nextPage(pool, cls);
    if (page->freedCount) {
        void* block = takeFreed(page);
        --pool.counts[cls];
        ++page->live;
        ORVALIN_UNPOISON(block, size);
        return block;
    }
    void* block = page->next;
    page->next += page->stride;
    ++page->live;
    ORVALIN_UNPOISON(block, size);
    return block;
}

void freeSlow(void* block, std::size_t size) noexcept {
    if (size > kPooledMax) {
        ::operator delete(block);
        return;
    }
    Lists& pool = lists;
    Page* page = pageOf(block);
    const std::size_t bytes = sizeClass(size) * kGrain;
    if (page->owner.load(std::memory_order_relaxed) == &pool) {
        if (page->live == 1) {
            page->live = 0;
            pageEmptied(pool, page);
            return;
        }
        // A full page: it holds a freed block now.
        markFreed(page, block);
        ++pool.counts[page->cls];
        --page->live;
        ORVALIN_POISON(block, bytes);
        if (page->state == PageState::Full) {
            unlinkPage(pool.full[page->cls], page);
            pushPage(pool.partial[page->cls], page, PageState::Partial);
        }
        return;
    }
    // Another thread's block (or one whose thread has ended): kept here for
    // this thread's next block of the class while there is room.
    const std::size_t cls = sizeClass(size);
    if (!pool.gone) {
        armCleanup(pool);
        if (pool.keptBytes + bytes <= kKeptBytes &&
            (pool.keptCount[cls] < pool.keptRoom[cls] || growKept(pool, cls))) {
            pool.kept[cls][pool.keptCount[cls]++] = block;
            ++pool.counts[cls];
            pool.keptBytes += bytes;
            ORVALIN_POISON(block, bytes);
            return;
        }
    }
    returnToPage(page);
}

}  // namespace orvalin::sgml::nodepool
