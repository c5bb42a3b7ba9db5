// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section cross-reference table: a SQLite file with one table
//
//   Xref(MF_1995 TEXT, MF_2004 TEXT, ETitle_1995 TEXT, FTitle_1995 TEXT,
//        ETitle_2004 TEXT, FTitle_2004 TEXT, Duplicate_1995 INTEGER,
//        EChange INTEGER, FChange INTEGER)
//
// and an index named MF_1995 on the 1995 number. The program only reads it,
// through bound parameters, and takes every value by its column's name, so a
// file whose columns stand in another order reads the same; the title change
// mark of a language is EChange or FChange.
//
// The program ships a small sample table (SectXref.db, built from
// resources/section-xref.txt) in its own folder; a table the user puts in the
// common data folder ("Halvorn Technology/SectXref.db") takes its place.
//
// No Qt here: the build step that makes the shipped file uses this unit.

#include "workspace/reports/SectionXref.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orvalin::shell {

inline constexpr const char* kSectionXrefFile = "SectXref.db";

// One row of the table, as the build step and the tests write it.
struct SectionXrefRecord {
    std::string number1995;
    std::string number2004;
    std::string englishTitle1995;
    std::string frenchTitle1995;
    std::string englishTitle2004;
    std::string frenchTitle2004;
    bool duplicate1995 = false;
    bool englishChange = false;
    bool frenchChange = false;
};

class CDAOSectionTitlesSet : public workspace::SectionXref {
public:
    CDAOSectionTitlesSet() = default;
    ~CDAOSectionTitlesSet() override;
    CDAOSectionTitlesSet(const CDAOSectionTitlesSet&) = delete;
    CDAOSectionTitlesSet& operator=(const CDAOSectionTitlesSet&) = delete;

    // Opens an existing file read-only: 0, or -1 with the reason in error()
    // (missing or damaged file, no table Xref, a column missing, no row).
    int open(const std::string& path);
    void close();
    const std::string& error() const { return error_; }

    bool lookup(int language, std::string_view index, std::string_view key, workspace::SectionXrefRow& out) override;

    // Makes a new table file with the rows. 0, or -1 with the reason in error.
    static int createDatabase(const std::string& path, const std::vector<SectionXrefRecord>& rows,
                              std::string& error);

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// The user's table when it exists, else the shipped one.
std::string resolveSectionXrefPath(const std::string& commonDataFolder, const std::string& programFolder);

// Opens the table found by resolveSectionXrefPath for each operation.
class SectionXrefFiles : public workspace::SectionXrefSource {
public:
    SectionXrefFiles(std::string commonDataFolder, std::string programFolder)
        : commonDataFolder_(std::move(commonDataFolder)), programFolder_(std::move(programFolder)) {}
    std::unique_ptr<workspace::SectionXref> open(std::string& error) override;

private:
    std::string commonDataFolder_;
    std::string programFolder_;
};

// Reads the text table: one row per line, the nine columns in table order
// separated by tabs (the three marks 0 or 1). A malformed line gives false
// with its number in *badLine.
bool parseSectionXrefTable(std::string_view text, std::vector<SectionXrefRecord>& out, int* badLine);

}  // namespace orvalin::shell
