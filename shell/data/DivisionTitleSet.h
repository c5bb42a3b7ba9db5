// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The division-titles database: a SQLite file with one table
//
//   Titles(CatalogID INTEGER, SubCatalog INTEGER, Division TEXT, ETitle TEXT, FTitle TEXT)
//
// read in row order and changed one row at a time, through bound parameters
// only. The program ships a copy built from resources/division-titles.txt;
// the user's copy lives in a folder the user can write and is made from the
// shipped one the first time it is needed.
//
// No Qt here: the build step that makes the shipped file uses this unit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/list/DivisionTitleSource.h"

struct sqlite3;

namespace orvalin::shell {

inline constexpr const char* kDivisionTitlesFile = "DivnTitl.db";
// The database cannot be opened or read.
inline constexpr int kDivisionTitlesOpenFailed = -48;
inline constexpr int kDivisionTitlesReadFailed = -53;
inline constexpr int kDivisionTitlesWriteFailed = -55;
// No row has the given identity.
inline constexpr int kDivisionTitleNoRow = -43;

class DivisionTitleSet : public workspace::DivisionTitleSource {
public:
    DivisionTitleSet() = default;
    ~DivisionTitleSet() override;
    DivisionTitleSet(const DivisionTitleSet&) = delete;
    DivisionTitleSet& operator=(const DivisionTitleSet&) = delete;

    // Opens an existing database file (":memory:" for an empty one in memory).
    // 0 or kDivisionTitlesOpenFailed with the reason in error().
    int open(const std::string& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& error() const { return error_; }

    // Creates the table when it is missing. 0 or kDivisionTitlesWriteFailed.
    int createTable();
    // Appends one row (in one transaction with the others of a batch when
    // called between begin() and commit()). 0 or kDivisionTitlesWriteFailed.
    int insert(const workspace::DivisionTitleRecord& row);
    int begin();
    int commit();

    int readTitles(std::vector<workspace::DivisionTitleRecord>& out, std::string& error) override;

    // Sets the titles that are given (a missing one is left as it is) of the
    // row with that identity, and nothing else. 0 (also when nothing is
    // given), kDivisionTitleNoRow, kDivisionTitlesWriteFailed.
    int updateTitles(int64_t id, const std::optional<std::string>& english,
                     const std::optional<std::string>& french);

private:
    int fail(int code);

    sqlite3* db_ = nullptr;
    std::string error_;
};

// Reads the text table: one row per line, five fields separated by tabs
// (catalogue, sub-catalogue, division, English title, French title); blank
// lines and lines starting with "#" are skipped. A malformed line gives
// false with its number in *badLine.
bool parseDivisionTitleTable(std::string_view text, std::vector<workspace::DivisionTitleRecord>& out,
                             int* badLine);

// The user's database: userFolder/DivnTitl.db, copied from
// programFolder/DivnTitl.db when it is not there yet. The path, or "" with
// the reason in error when neither exists or the copy fails.
std::string prepareDivisionTitlesFile(const std::string& userFolder, const std::string& programFolder,
                                      std::string& error);

}  // namespace orvalin::shell
