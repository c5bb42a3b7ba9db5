// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/AttrPool.h"

#include <cstdint>
#include <cstring>

#include "sgml/ParseLog.h"

namespace orvalin::sgml {

void AttrPool::reset() {
    namesUsed_ = 0;
    valuesUsed_ = 0;
    names_[0] = '\0';
    values_[0] = '\0';
}

namespace {

// The slot of an entry, from its length and its first and last eight bytes
// (four for a short entry), read whole rather than byte by byte. Entries that
// differ only in between share a slot, which costs a search of the area, never
// a wrong answer: a slot is believed only after its bytes are compared.
size_t recentSlot(std::string_view entry, size_t slots) {
    const size_t n = entry.size();
    const char* p = entry.data();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        head = a;
        tail = b;
    } else if (n > 0) {
        head = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    const std::uint64_t hash = (head * 0x9E3779B97F4A7C15u) ^ ((tail + n) * 0xC2B2AE3D27D4EB4Fu);
    return static_cast<size_t>(hash >> 40) % slots;
}

}  // namespace

int AttrPool::intern(std::string_view entry, char* area, size_t capacity, size_t& used, Recent& recent) {
    // Most names and values repeat: a slot that still holds this entry saves
    // searching the whole area. Any place that holds the entry's bytes reads
    // back the same, so the offset found there serves as well as the first.
    int& slot = recent[recentSlot(entry, recent.size())];
    if (slot > 0) {
        const size_t at = static_cast<size_t>(slot) - 1;
        if (at + entry.size() <= used && std::memcmp(area + at, entry.data(), entry.size()) == 0)
            return slot;
    }
    std::string_view stored(area, used);
    size_t found = stored.find(entry);
    if (found != std::string_view::npos) {
        slot = static_cast<int>(found) + 1;
        return slot;
    }
    // Room for the entry and the NUL that ends the area.
    if (used + entry.size() + 1 > capacity) {
        if (log_)
            log_->linef("ERROR: Attribute pool full, '%.*s' not kept.", static_cast<int>(entry.size() - 1),
                        entry.data() + 1);
        return 0;
    }
    entry.copy(area + used, entry.size());
    int offset = static_cast<int>(used) + 1;
    used += entry.size();
    area[used] = '\0';
    slot = offset;
    return offset;
}

int AttrPool::internName(std::string_view name) {
    if (name.size() > kMaxName) {
        if (log_)
            log_->linef("WARNING: Attribute name '%.*s' longer than %zu characters, cut.",
                        static_cast<int>(name.size()), name.data(), kMaxName);
        name = name.substr(0, kMaxName);
    }
    std::array<char, 1 + kMaxName> entry;
    entry[0] = static_cast<char>(name.size());
    name.copy(entry.data() + 1, name.size());
    return intern(std::string_view(entry.data(), 1 + name.size()), names_.data(), names_.size(), namesUsed_,
                  recentNames_);
}

int AttrPool::internValue(std::string_view value) {
    if (value.size() > kMaxValue) {
        if (log_)
            log_->linef("WARNING: Attribute value '%.*s' longer than %zu characters, cut.",
                        static_cast<int>(value.size()), value.data(), kMaxValue);
        value = value.substr(0, kMaxValue);
    }
    std::array<char, 1 + kMaxValue> entry;
    entry[0] = static_cast<char>(value.size() + '0');
    value.copy(entry.data() + 1, value.size());
    return intern(std::string_view(entry.data(), 1 + value.size()), values_.data(), values_.size(), valuesUsed_,
                  recentValues_);
}

}  // namespace orvalin::sgml
