// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The defaults for new projects kept in the ODBC data source
// "KRVEditSystemDefaults", table [Project]: 33 columns named by the
// program-wide projectPropertyKeys, in their order. Only the first row
// counts, and the source is only read.
//
// The query is fixed text built from those column names; nothing from
// outside goes into SQL. Number columns are fetched as integers and handed on
// as decimal text (a REAL 3.0 as "3"); the others as text. A NULL column, or
// one that cannot be fetched, is absent (nothing); a number column whose value
// does not convert keeps the driver's text, and the readers of the project
// defaults skip what does not convert. Which data source is used, and where
// its database lies, is the ODBC configuration's business (odbc.ini).

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "sectiontext/lineformat/ProjectConstants.h"

namespace orvalin::store {

// One row: each column's text, nothing for NULL.
using ProjectDefaultsRow = std::array<std::optional<std::string>, text::projectPropertyKeyCount>;

struct ProjectDefaultsRead {
    bool opened = false;                      // the data source and its table could be read
    std::optional<ProjectDefaultsRow> first;  // the first row, nothing for an empty table
    std::string diagnostic;                   // the driver's words when not opened
};

// Where the data-source defaults come from (the ODBC data source, or a fake in tests).
class ProjectDefaultsSource {
public:
    virtual ~ProjectDefaultsSource() = default;
    virtual ProjectDefaultsRead readFirstRow() = 0;
};

// Reads through the ODBC driver manager without any prompt.
class OdbcProjectDefaults : public ProjectDefaultsSource {
public:
    static constexpr const char* kDefaultConnection = "DSN=KRVEditSystemDefaults;";
    // The connection string is configuration, never built from user input.
    explicit OdbcProjectDefaults(std::string connection = kDefaultConnection);
    ProjectDefaultsRead readFirstRow() override;

    // The fixed query: the 33 columns of [Project].
    static std::string query();

private:
    std::string connection_;
};

// Longest column text kept; longer texts are cut (no stored value is that long).
inline constexpr size_t kDefaultsColumnTextMax = 4096;

}  // namespace orvalin::store
