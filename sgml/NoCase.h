// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comparing names without regard to case, as markup names and attribute
// values are compared: only the ASCII letters fold (the C locale's rule);
// every other byte compares as it is.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace orvalin::sgml {

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

inline bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal bytes need no folding; unequal ones match only as the two
        // cases of one letter (they differ in bit 0x20 alone).
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        const auto lower = static_cast<unsigned char>(x | 0x20);
        if (lower != (y | 0x20) || lower < 'a' || lower > 'z')
            return false;
    }
    return true;
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

// Where what first stands in text at or after from; npos when nowhere (or
// when what is empty).
inline std::size_t findNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
    if (what.empty() || text.size() < what.size())
        return std::string_view::npos;
    const char first = asciiUpper(what[0]);
    if (first < 'A' || first > 'Z') {
        // A first byte that is no letter is looked for as it is.
        for (std::size_t i = text.find(first, from); i != std::string_view::npos && i + what.size() <= text.size();
             i = text.find(first, i + 1)) {
            if (equalNoCase(text.substr(i, what.size()), what))
                return i;
        }
        return std::string_view::npos;
    }
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (asciiUpper(text[i]) == first && equalNoCase(text.substr(i, what.size()), what))
            return i;
    }
    return std::string_view::npos;
}

}  // namespace orvalin::sgml
