// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefContainers.h"

#include <algorithm>

namespace orvalin::workspace {

namespace {

// Holds the lookup tables and record lists behind the reports. Records filed under string keys are
// only appended at first; the next lookup or key listing sorts them into groups and builds a hash
// index, which stays until something more is filed. Citing sections are kept without duplicates,
// using their place in the report for as long as they arrive in order. Section records themselves
// live in chunks and get their index from the order in which they are added.
template <class Map>
std::vector<std::string> keysOf(const Map& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

}  // namespace

bool CMapStringToMyString::lookup(const std::string& key, std::string& out) const {
    const auto it = map_.find(key);
    if (it == map_.end())
        return false;
    out = it->second;
    return true;
}

std::vector<std::string> CMapStringToMyString::sortedKeys() const { return keysOf(map_); }

void CMapStringToGlobalSectionNbrList::setAt(std::string_view key, SectionRecord* record) {
    filed_.push_back({std::string(key), record});
    // The next lookup rebuilds the index, so spans and keys handed out earlier must not be kept
    // past this call.
    sealed_ = false;
}

void CMapStringToGlobalSectionNbrList::seal() const {
    if (sealed_)
        return;
    // Their places sorted, not the keys moved about.
    std::vector<std::uint32_t> order(filed_.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    sortByKeys(order, [&](std::uint32_t i) { return std::string_view(filed_[i].key); });
    records_.clear();
    groups_.clear();
    records_.reserve(filed_.size());
    for (const std::uint32_t i : order) {
        const Filed& f = filed_[i];
        // Equal keys are neighbours after the sort, so each group is one run in records_. Two
        // records under "A" and one under "B" give A first 0, count 2 and B first 2, count 1.
        if (groups_.empty() || groups_.back().key != f.key)
            groups_.push_back({std::hash<std::string_view>{}(f.key), f.key, std::uint32_t(records_.size()), 0});
        records_.push_back(f.record);
        ++groups_.back().count;
    }
    size_t slots = 16;
    // A power of two lets the mask stand in for a modulo, and at least half the slots stay empty,
    // which ends every probe. Nine groups need 32 slots, since 16 is less than 18.
    while (slots < groups_.size() * 2)
        slots *= 2;
    slots_.assign(slots, kEmpty);
    for (std::uint32_t g = 0; g < groups_.size(); ++g) {
        size_t at = groups_[g].hash & (slots - 1);
        while (slots_[at] != kEmpty)
            at = (at + 1) & (slots - 1);
        slots_[at] = g;
    }
    sealed_ = true;
}

std::span<SectionRecord* const> CMapStringToGlobalSectionNbrList::lookup(std::string_view key) const {
    seal();
    const size_t hash = std::hash<std::string_view>{}(key);
    // Probes as seal() placed the groups, one slot onward with wrap-around; an empty slot proves
    // the key absent and gives an empty span.
    for (size_t at = hash & (slots_.size() - 1); slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
        const Group& g = groups_[slots_[at]];
        if (g.hash == hash && g.key == key)
            return {records_.data() + g.first, g.count};
    }
    return {};
}

std::vector<std::string_view> CMapStringToGlobalSectionNbrList::sortedKeys() const {
    seal();
    std::vector<std::string_view> keys;
    keys.reserve(groups_.size());
    for (const Group& g : groups_)
        keys.push_back(g.key);
    return keys;
}

void CitingSections::addTail(const SectionRecord* record) {
    // A section adds itself once for each of its citations of the item, one
    // after another, and a report adds its sections in their order: the last
    // one listed is asked first, and a later section is new.
    if (!records_.empty() && records_.back() == record)
        return;
    const bool later = records_.empty() || record->index >= lastIndex_;
    // An equal index keeps the order but does not prove the record new. After index 5, a record
    // with 7 is added unsearched, another with 5 is searched for first, and one with 3 also ends
    // the ordered state for good.
    const bool surelyNew = ordered_ && (records_.empty() || record->index > lastIndex_);
    if (!surelyNew && contains(record))
        return;
    ordered_ = ordered_ && later;
    records_.push_back(record);
    lastIndex_ = record->index;
    if (!ordered_) {
        // The set is filled from the whole list when it reaches kListed unordered, or when order
        // first breaks in a longer list; afterwards it takes one record at a time. contains()
        // relies on it being complete from that size on.
        if (records_.size() == kListed || (records_.size() > kListed && listed_.empty()))
            listed_.insert(records_.begin(), records_.end());
        else if (records_.size() > kListed)
            listed_.insert(record);
    }
}

bool CitingSections::contains(const SectionRecord* record) const {
    if (ordered_) {
        // By place in the report, then among the records of one place.
        auto at = std::lower_bound(records_.begin(), records_.end(), record->index,
                                   [](const SectionRecord* r, size_t index) { return r->index < index; });
        for (; at != records_.end() && (*at)->index == record->index; ++at)
            if (*at == record)
                return true;
        return false;
    }
    if (records_.size() < kListed)
        return std::find(records_.begin(), records_.end(), record) != records_.end();
    return listed_.count(record) != 0;
}

std::vector<std::string_view> CitingSections::sortedCiterNumbers() const {
    std::vector<std::string_view> numbers;
    numbers.reserve(records_.size());
    for (const SectionRecord* r : records_)
        numbers.push_back(r->number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

SectionRecord& CSuperStandRefIDList::addTail() {
    // A full chunk is never moved or enlarged, so references returned earlier stay valid as the
    // list grows.
    if (count_ % kChunk == 0)
        chunks_.push_back(std::make_unique<SectionRecord[]>(kChunk));
    SectionRecord& record = chunks_.back()[count_ % kChunk];
    record.index = count_++;
    return record;
}

}  // namespace orvalin::workspace
