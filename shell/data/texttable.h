// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text tables in resources/ that the shipped databases are built from:
// one row a line, its fields separated by tabs. Blank lines and lines that
// begin with "#" are not rows, and a CR before the line feed is dropped, so a
// table edited on any system reads the same.

#include <string>
#include <string_view>
#include <vector>

namespace orvalin::shell {

// Hands each row's fields to take(fields), which answers whether it took the
// row. Stops at the first row refused and returns its line number (from 1);
// 0 when every row was taken.
template <class TakeRow>
int forEachTableRow(std::string_view text, TakeRow&& take) {
    int lineNo = 0;
    std::vector<std::string> fields;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        fields.clear();
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            fields.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos)
                break;
            from = tab + 1;
        }
        if (!take(static_cast<const std::vector<std::string>&>(fields)))
            return lineNo;
    }
    return 0;
}

}  // namespace orvalin::shell
