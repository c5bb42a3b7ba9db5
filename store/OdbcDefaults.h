// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The defaults for new projects kept in the ODBC data source
// "KRVEditSystemDefaults", table [Project]: 33 columns named by
// projectPropertyKeys. Only the first row counts, and the source is only read.
//
// The query is fixed text built from the column names below; nothing from
// outside goes into SQL. Every column is fetched as text: a NULL column, or one
// that cannot be fetched, is absent (nothing), and the readers of the project
// defaults decide whether a text converts. Which data source is used, and where
// its database lies, is the ODBC configuration's business (odbc.ini).

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace orvalin::store {

inline constexpr size_t kProjectPropertyCount = 33;

// The names of the project properties, in the column order of [Project] and the
// value order of "Settings\Project".
extern const std::array<const char*, kProjectPropertyCount> projectPropertyKeys;

// Indexes into projectPropertyKeys.
enum ProjectProperty : int {
    kPropID = 0,
    kPropAccess = 1,
    kPropARevision = 2,
    kPropAUser = 3,
    kPropPFlagsSet = 4,
    kPropPFlagsValues = 5,
    kPropBM = 6,
    kPropSFFlags = 7,
    kPropSFJust = 8,
    kPropSFDocWidth = 9,
    kPropSFDefFont = 10,
    kPropSFDefFontSize = 11,
    kPropSFTIS = 12,
    kPropLOCPrintDivTitles = 13,
    kPropLOCPrintDivNbrs = 14,
    kPropLOCULDivTitles = 15,
    kPropLOCNumberSuffix = 16,
    kPropHdrDefaultLayout = 17,
    kPropHdrCustom = 18,
    kPropHdrCustomLayout = 19,
    kPropHdrCustomUnderlines = 20,
    kPropHdrCustomLines = 21,
    kPropHdrCustomColumns = 22,
    kPropHdrCustomRevision = 23,
    kPropHdrCustomItems = 24,
    kPropHdrCustomItem1 = 25,  // ... kPropHdrCustomItem1 + 7 is item 8
};

// One row: each column's text, nothing for NULL.
using ProjectDefaultsRow = std::array<std::optional<std::string>, kProjectPropertyCount>;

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
