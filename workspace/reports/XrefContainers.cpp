// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefContainers.h"

#include <algorithm>

namespace orvalin::workspace {

namespace {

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

const std::vector<SectionRecord*>* CMapStringToGlobalSectionNbrList::lookup(const std::string& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
}

std::vector<std::string> CMapStringToGlobalSectionNbrList::sortedKeys() const { return keysOf(map_); }

void CitingSections::addTail(const SectionRecord* record) {
    if (listed_.insert(record).second)
        records_.push_back(record);
}

bool CitingSections::contains(const SectionRecord* record) const { return listed_.count(record) != 0; }

std::vector<std::string> CitingSections::sortedCiterNumbers() const {
    std::vector<std::string> numbers;
    numbers.reserve(records_.size());
    for (const SectionRecord* r : records_)
        numbers.push_back(r->number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

SectionRecord& CSuperStandRefIDList::addTail() {
    records_.push_back(std::make_unique<SectionRecord>());
    return *records_.back();
}

}  // namespace orvalin::workspace
