// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model of one cross-reference report run: what every section of a
// project cites (its section record), and, inverted, which sections cite
// every cited section number or standard (the cited items).
//
// A run owns its section records and its cited items; the maps and the
// citing lists only point at them. Keys are ordered byte by byte as unsigned
// bytes (std::string's order), so every walk is repeatable. Two sections
// may carry the same number: the section map keeps both, so neither drops
// out of a report.

#include "sectiontext/model/ItemElement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvalin::workspace {

// The first eight bytes of a key as one number whose order is the keys'
// order byte by byte (std::string's): a shorter key is filled with zero
// bytes, which sort first.
inline std::uint64_t keyPrefix(std::string_view key) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key.data(), std::min(key.size(), sizeof bytes));
    std::uint64_t prefix = 0;
    for (const unsigned char b : bytes)
        prefix = prefix << 8 | b;
    return prefix;
}

// Sorts items stably by their keys (keyOf(item), a string_view), as
// std::stable_sort by the keys would: most keys differ in their first eight
// bytes, which are compared as one number, and only the others compared
// whole.
template <class T, class KeyOf>
void sortByKeys(std::vector<T>& items, KeyOf keyOf) {
    std::vector<std::pair<std::uint64_t, T>> keyed;
    keyed.reserve(items.size());
    for (T& item : items)
        keyed.emplace_back(keyPrefix(keyOf(item)), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return std::string_view(keyOf(a.second)) < std::string_view(keyOf(b.second));
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

// One section of the project as a report read it.
struct SectionRecord {
    static constexpr size_t kNumberWidth = 14;
    static constexpr size_t kTitleWidth = 140;

    std::size_t index = 0;  // its place in the report's list of records
    bool read = false;      // its text and header could be read
    std::string number;     // as the header shows it, at most 14 characters
    std::string title;      // UTF-8, at most 140 characters
    text::CListRefIDElement references;
    text::CListStdNoElement standards;
};

// A string-keyed map of texts it owns; setAt replaces a text stored earlier.
class CMapStringToMyString {
public:
    void setAt(const std::string& key, std::string text) { map_[key] = std::move(text); }
    bool lookup(const std::string& key, std::string& out) const;
    std::vector<std::string> sortedKeys() const;
    bool empty() const { return map_.empty(); }
    size_t size() const { return map_.size(); }

private:
    std::map<std::string, std::string> map_;
};

// Section number to the section records that carry it (not owned). Filed
// in one list and put in the order of the keys once, when first asked
// after a change (a hashed map of a node and a list for every section cost
// more than the rest of filing them); then asked through a hashed index of
// the keys' places.
class CMapStringToGlobalSectionNbrList {
public:
    void reserve(size_t records) { filed_.reserve(records); }
    void setAt(std::string_view key, SectionRecord* record);
    // The records filed under key, in the order they were filed; empty when none.
    std::span<SectionRecord* const> lookup(std::string_view key) const;
    // Views of the keys, valid while the map is unchanged.
    std::vector<std::string_view> sortedKeys() const;
    bool empty() const { return filed_.empty(); }

private:
    struct Filed {
        std::string key;
        SectionRecord* record = nullptr;
    };
    // A key and where its records stand in records_.
    struct Group {
        std::size_t hash = 0;
        std::string_view key;  // into filed_
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    void seal() const;
    mutable std::vector<Filed> filed_;
    // When sealed: the records by key, the keys in order and their places
    // in slots_ by hash (a power of two of them, at most half taken).
    mutable std::vector<SectionRecord*> records_;
    mutable std::vector<Group> groups_;
    mutable std::vector<std::uint32_t> slots_;
    mutable bool sealed_ = false;
};

// The citing sections of one cited item (not owned), each listed once, in
// the order they were added. A standard cited by every section of a large
// project lists them all: adding and asking stay constant in time.
class CitingSections {
public:
    void addTail(const SectionRecord* record);
    bool contains(const SectionRecord* record) const;
    const std::vector<const SectionRecord*>& records() const { return records_; }
    // The numbers of the citing sections, ascending: views of the records'
    // numbers, valid while they are unchanged.
    std::vector<std::string_view> sortedCiterNumbers() const;

private:
    // While the records came in the order of their places in the report
    // they are searched by place; else few are searched in turn and, from
    // kListed on, a set answers.
    static constexpr size_t kListed = 16;
    std::vector<const SectionRecord*> records_;
    bool ordered_ = true;
    size_t lastIndex_ = 0;  // the place of the last one listed, kept here to be asked without reaching it
    std::unordered_set<const SectionRecord*> listed_;
};

struct CListSectionNbrElement : CitingSections {
    std::string number;  // at most 14 characters
    std::string title;   // at most 140
    bool inProject = false;
};

struct CListStandardNumElement : CitingSections {
    std::string key;  // three-digit organisation code and the number, at most 14 characters
    std::string title;
    std::string revision;  // at most 12
    std::string edition;   // at most 10
    // The organisation code under which the catalogue found the standard;
    // 255 when found under its own, not found, or not looked up.
    int foundUnder = 255;
};

// The report of one run: its section records (owned), the section map, and
// the report's text entries (each possibly several lines).
class CSuperStandRefIDList {
public:
    enum Mode { kUnset = 0, kReferences = 1, kStandards = 2 };

    SectionRecord& addTail();
    // The records in the order added: record(i) has index i.
    size_t size() const { return count_; }
    const SectionRecord& record(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }

    int mode = kUnset;
    CMapStringToGlobalSectionNbrList sectionMap;
    std::vector<std::string> text;

private:
    // Made a chunk at a time, where they stay.
    static constexpr size_t kChunk = 64;
    std::vector<std::unique_ptr<SectionRecord[]>> chunks_;
    size_t count_ = 0;
};

// The cited items of one run (owned), by key; taken for every citation of a
// report through a hashed index, walked in the order of their keys.
template <class Item>
class CSuperSectionNumberStandardNumberList {
public:
    // The item filed under key, made when there is none (created says which).
    Item& take(const std::string& key, bool& created) {
        const auto found = index_.find(key);
        created = found == index_.end();
        if (!created)
            return *found->second;
        auto& slot = items_[key];
        slot = std::make_unique<Item>();
        index_.emplace(key, slot.get());
        return *slot;
    }
    const std::map<std::string, std::unique_ptr<Item>>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::map<std::string, std::unique_ptr<Item>> items_;
    std::unordered_map<std::string, Item*> index_;
};

}  // namespace orvalin::workspace
