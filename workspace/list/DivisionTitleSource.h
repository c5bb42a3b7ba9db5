// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the division titles come from: the rows of the division-titles table
// in table order. The shell reads them from its database; tests hand rows in.

#include <cstdint>
#include <string>
#include <vector>

namespace orvalin::workspace {

struct DivisionTitleRecord {
    int64_t id = 0;        // the row's identity in its table
    int catalogue = 0;     // 1 or 2
    int subCatalogue = 0;  // not used by the program
    std::string division;  // two characters
    std::string english;
    std::string french;
};

class DivisionTitleSource {
public:
    virtual ~DivisionTitleSource() = default;
    // Every row in table order. 0, or a negative code with the reason in error.
    virtual int readTitles(std::vector<DivisionTitleRecord>& out, std::string& error) = 0;
};

}  // namespace orvalin::workspace
