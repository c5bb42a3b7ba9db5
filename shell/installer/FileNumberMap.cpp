// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/installer/FileNumberMap.h"

namespace orvalin::shell::installer {

// Stores, finds and lists id and text pairs in one ordered map, whose key order gives sortedKeys
// its sorted result.
int CMapStringToStringValue::setAt(const std::string& key, uint16_t id, const std::string& text) {
    auto [it, inserted] = pairs_.insert_or_assign(key, StringValuePair{id, text});
    return inserted ? 0 : 1;
}

int CMapStringToStringValue::lookup(const std::string& key, uint16_t& id, std::string& text) const {
    auto it = pairs_.find(key);
    // On a miss id and text keep the caller's values, so the return value must be checked before
    // using them.
    if (it == pairs_.end())
        return 0;
    id = it->second.id;
    text = it->second.text;
    return 1;
}

void CMapStringToStringValue::sortedKeys(std::vector<std::string>& keys) const {
    keys.clear();
    keys.reserve(pairs_.size());
    for (const auto& [key, pair] : pairs_)
        keys.push_back(key);
}

}  // namespace orvalin::shell::installer
