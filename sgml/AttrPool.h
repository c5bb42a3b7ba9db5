// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pool of attribute names and values read during one parse.
//
// An element keeps its attributes as pairs of offsets into the pool, so the
// pool lives until the next parse empties it. Equal entries are stored once.
// Name entries are a length byte and the name; value entries a character
// holding the length plus '0' and the value. Offsets are 1-based (offset k:
// the entry whose length character is at position k - 1); 0 names nothing.
//
// Both areas are fixed: 2,004 bytes of names, 62,001 of values. A name longer
// than 14 characters is cut to 14, a value longer than 82 to 82; an entry
// that no longer fits is refused (offset 0). Each is reported on the log.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sgml/NodePool.h"

namespace orvalin::sgml {

class ParseLog;

// One attribute of an element: offsets of its name and value in the pool.
struct AttrPair {
    int name = 0;
    int value = 0;  // below 1: no value
};

// The attributes an element keeps: exactly as many pairs as it has, in a
// block from the node pools after a pair-sized count (most elements have none
// or one). One pointer in the element: none is allocated for no attributes.
class AttrList {
public:
    AttrList() = default;
    explicit AttrList(std::span<const AttrPair> pairs) {
        if (pairs.empty())
            return;
        block_ = static_cast<AttrPair*>(poolAllocate(bytesFor(pairs.size())));
        block_[0] = AttrPair{static_cast<int>(pairs.size()), 0};
        std::copy(pairs.begin(), pairs.end(), block_ + 1);
    }
    AttrList(const AttrList& other) : AttrList(std::span<const AttrPair>(other.begin(), other.size())) {}
    AttrList(AttrList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    AttrList& operator=(AttrList other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~AttrList() {
        if (block_)
            poolFree(block_, bytesFor(size()));
    }

    std::size_t size() const { return block_ ? static_cast<std::size_t>(block_[0].name) : 0; }
    bool empty() const { return !block_; }
    const AttrPair* data() const { return block_ ? block_ + 1 : nullptr; }
    const AttrPair* begin() const { return data(); }
    const AttrPair* end() const { return data() + size(); }
    const AttrPair& operator[](std::size_t i) const { return block_[i + 1]; }

private:
    static std::size_t bytesFor(std::size_t count) { return (count + 1) * sizeof(AttrPair); }
    AttrPair* block_ = nullptr;  // [0].name: the count; then the pairs
};

class AttrPool {
public:
    static constexpr size_t kNameArea = 2004;
    static constexpr size_t kValueArea = 62001;
    static constexpr size_t kMaxName = 14;
    static constexpr size_t kMaxValue = 82;

    explicit AttrPool(ParseLog* log = nullptr) : log_(log) { reset(); }

    void reset();
    int internName(std::string_view name);
    int internValue(std::string_view value);

    // The name or value at an offset; "" for an offset that names no entry.
    // Inline: every attribute lookup of every element reads them.
    std::string_view nameAt(int offset) const {
        if (offset < 1 || static_cast<size_t>(offset) > namesUsed_)
            return {};
        const size_t at = static_cast<size_t>(offset);
        const size_t length = static_cast<unsigned char>(names_[at - 1]);
        if (at + length > namesUsed_)
            return {};
        return std::string_view(names_.data() + at, length);
    }
    std::string_view valueAt(int offset) const {
        if (offset < 1 || static_cast<size_t>(offset) > valuesUsed_)
            return {};
        const size_t at = static_cast<size_t>(offset);
        const int length = static_cast<unsigned char>(values_[at - 1]) - '0';
        if (length < 0 || at + static_cast<size_t>(length) > valuesUsed_)
            return {};
        return std::string_view(values_.data() + at, static_cast<size_t>(length));
    }

    size_t namesUsed() const { return namesUsed_; }
    size_t valuesUsed() const { return valuesUsed_; }

private:
    // Where recent entries were found, by a hash of their bytes; a slot is
    // only believed when the area still holds the entry there.
    static constexpr size_t kRecentSlots = 256;
    using Recent = std::array<int, kRecentSlots>;

    int intern(std::string_view entry, char* area, size_t capacity, size_t& used, Recent& recent);

    ParseLog* log_;
    size_t namesUsed_ = 0;
    size_t valuesUsed_ = 0;
    std::array<char, kNameArea> names_{};
    std::array<char, kValueArea> values_{};
    Recent recentNames_{};
    Recent recentValues_{};
};

}  // namespace orvalin::sgml
