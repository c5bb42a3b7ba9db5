// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The install engine's sections by file number: each key holds one pair of a
// 16-bit id (a codenum) and a text. Storing under a key that holds a pair
// replaces it, so of two sections with one file number the later wins.
// Keys compare byte by byte as unsigned values: a key that begins another
// comes first, and "_" sorts after every digit.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvalin::shell::installer {

struct StringValuePair {
    uint16_t id = 0;
    std::string text;
};

class CMapStringToStringValue {
public:
    // 1 when a pair was replaced, else 0.
    int setAt(const std::string& key, uint16_t id, const std::string& text);
    // 0 when the key is absent; else 1 with the pair's id and text.
    int lookup(const std::string& key, uint16_t& id, std::string& text) const;
    // The keys in ascending byte order, each once.
    void sortedKeys(std::vector<std::string>& keys) const;
    size_t size() const { return pairs_.size(); }

private:
    // std::string compares through char_traits<char>::compare, which orders
    // bytes as unsigned values like memcmp.
    std::map<std::string, StringValuePair> pairs_;
};

}  // namespace orvalin::shell::installer
