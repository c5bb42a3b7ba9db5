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

size_t recentSlot(std::string_view entry, size_t slots) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : entry) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash % slots;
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
