// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/SectionXrefSet.h"

#include "shell/data/SqliteStatement.h"
#include "shell/data/texttable.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace orvalin::shell {

namespace {

// The columns a lookup reads, by name; their place in a result row is found
// from the statement, never assumed.
enum Column { kNumber1995, kNumber2004, kETitle1995, kFTitle1995, kETitle2004, kFTitle2004, kEChange, kFChange,
              kColumnCount };
// The names stand in the order of Column, because a Column value is used as the index here; a new
// column needs its place in both lists.
constexpr std::array<const char*, kColumnCount> kColumnNames{
    "MF_1995", "MF_2004", "ETitle_1995", "FTitle_1995", "ETitle_2004", "FTitle_2004", "EChange", "FChange"};

// The error_code overload keeps a failed query from throwing: a path that cannot be examined
// counts as absent, and so does a folder.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

CDAOSectionTitlesSet::~CDAOSectionTitlesSet() { close(); }

// May be called at any time and more than once. It leaves error_ alone, so open can store its
// reason first and close afterwards.
void CDAOSectionTitlesSet::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

int CDAOSectionTitlesSet::open(const std::string& path) {
    // An earlier file is let go first, so a failed open leaves the set closed, not on the old
    // table.
    close();
    if (!fileExists(path)) {
        error_ = "the file " + path + " does not exist";
        return -1;
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails; the message is copied from
        // it before close releases it.
        error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        return -1;
    }
    // The statement is finalised before the file may be closed.
    std::string refused;
    {
        // Naming all nine columns makes the prepare step fail when one is missing. Duplicate_1995
        // is tested here too, though lookup does not read it.
        sql::Statement probe(db_, "SELECT MF_1995, MF_2004, ETitle_1995, FTitle_1995, ETitle_2004, FTitle_2004, "
                                  "Duplicate_1995, EChange, FChange FROM Xref LIMIT 1");
        if (probe.rc != SQLITE_OK) {
            refused = sqlite3_errmsg(db_);
        } else if (const int step = sqlite3_step(probe.stmt); step != SQLITE_ROW) {
            // An empty table is no SQLite error, so it gets its own words.
            refused = step == SQLITE_DONE ? "the table Xref has no row" : sqlite3_errmsg(db_);
        }
    }
    if (!refused.empty()) {
        error_ = refused;
        close();
        return -1;
    }
    error_.clear();
    return 0;
}

// Gives false, with out untouched, when the set is closed, the index is not the 1995 one, nothing
// matches or SQLite fails. Where several rows share a 1995 number, the one with the lowest rowid
// is taken. Language 1 selects French and any other value English.
bool CDAOSectionTitlesSet::lookup(int language, std::string_view index, std::string_view key,
                                  workspace::SectionXrefRow& out) {
    if (!db_ || index != workspace::kXrefIndex1995)
        return false;
    sql::Statement s(db_, "SELECT MF_1995, MF_2004, ETitle_1995, FTitle_1995, ETitle_2004, FTitle_2004, EChange, "
                          "FChange FROM Xref WHERE MF_1995 = ?1 ORDER BY rowid LIMIT 1");
    if (s.rc != SQLITE_OK || sql::bindText(s.stmt, 1, std::string(key)) != SQLITE_OK ||
        sqlite3_step(s.stmt) != SQLITE_ROW)
        return false;
    std::array<int, kColumnCount> at{};
    at.fill(-1);
    // The comparison ignores case because SQLite may report a name as the table spells it: a
    // column made as mf_1995 still fills the place of MF_1995. A name that is not found keeps -1.
    for (int c = 0; c < sqlite3_column_count(s.stmt); ++c)
        for (int k = 0; k < kColumnCount; ++k)
            if (sqlite3_stricmp(sqlite3_column_name(s.stmt, c), kColumnNames[size_t(k)]) == 0)
                at[size_t(k)] = c;
    const auto text = [&](Column k) { return at[k] < 0 ? std::string() : sql::columnText(s.stmt, at[k]); };
    const bool french = language == 1;
    out.number1995 = text(kNumber1995);
    out.number2004 = text(kNumber2004);
    out.title1995 = text(french ? kFTitle1995 : kETitle1995);
    out.title2004 = text(french ? kFTitle2004 : kETitle2004);
    const Column mark = french ? kFChange : kEChange;
    // Any value but 0 counts as changed; NULL reads as 0.
    out.titleChanged = at[mark] >= 0 && sqlite3_column_int(s.stmt, at[mark]) != 0;
    return true;
}

int CDAOSectionTitlesSet::createDatabase(const std::string& path, const std::vector<SectionXrefRecord>& rows,
                                         std::string& error) {
    // The insert names no columns, so parameters 1 to 9 must follow the column order of the CREATE
    // TABLE text. A file that already has a table Xref makes the schema step fail, and the result
    // is -1.
    return sql::createDatabase(
        path,
        "CREATE TABLE Xref(MF_1995 TEXT, MF_2004 TEXT, ETitle_1995 TEXT, FTitle_1995 TEXT, ETitle_2004 TEXT, "
        "FTitle_2004 TEXT, Duplicate_1995 INTEGER, EChange INTEGER, FChange INTEGER);"
        "CREATE INDEX MF_1995 ON Xref(MF_1995);",
        "INSERT INTO Xref VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", rows.size(),
        [&](sqlite3_stmt* s, size_t i) {
            const SectionXrefRecord& r = rows[i];
            sql::bindText(s, 1, r.number1995);
            sql::bindText(s, 2, r.number2004);
            sql::bindText(s, 3, r.englishTitle1995);
            sql::bindText(s, 4, r.frenchTitle1995);
            sql::bindText(s, 5, r.englishTitle2004);
            sql::bindText(s, 6, r.frenchTitle2004);
            sqlite3_bind_int(s, 7, r.duplicate1995 ? 1 : 0);
            sqlite3_bind_int(s, 8, r.englishChange ? 1 : 0);
            sqlite3_bind_int(s, 9, r.frenchChange ? 1 : 0);
        },
        error);
}

std::string resolveSectionXrefPath(const std::string& commonDataFolder, const std::string& programFolder) {
    const std::filesystem::path user =
        std::filesystem::path(commonDataFolder) / "Halvorn Technology" / kSectionXrefFile;
    // With an empty folder name the path would be relative to the current directory, so it is not
    // tried. The program folder's path is returned unchecked; open reports a file missing there.
    if (!commonDataFolder.empty() && fileExists(user.string()))
        return user.string();
    return (std::filesystem::path(programFolder) / kSectionXrefFile).string();
}

std::unique_ptr<workspace::SectionXref> SectionXrefFiles::open(std::string& error) {
    auto set = std::make_unique<CDAOSectionTitlesSet>();
    if (set->open(resolveSectionXrefPath(commonDataFolder_, programFolder_)) != 0) {
        // The reason is copied out before the set, which owns it, is destroyed on return.
        error = set->error();
        return nullptr;
    }
    return set;
}

// Rows are appended to what out already holds. *badLine is written on success too, as 0.
bool parseSectionXrefTable(std::string_view text, std::vector<SectionXrefRecord>& out, int* badLine) {
    const auto mark = [](const std::string& f, bool& v) {
        if (f != "0" && f != "1")
            return false;
        v = f == "1";
        return true;
    };
    const int bad = forEachTableRow(text, [&](const std::vector<std::string>& f) {
        if (f.size() != 9)
            return false;
        // The first six fields fill the record by position, so the order of its members must stay
        // that of the table's columns. The marks are set next, and only the exact texts 0 and 1
        // pass.
        SectionXrefRecord r{f[0], f[1], f[2], f[3], f[4], f[5]};
        if (!mark(f[6], r.duplicate1995) || !mark(f[7], r.englishChange) || !mark(f[8], r.frenchChange))
            return false;
        out.push_back(std::move(r));
        return true;
    });
    if (badLine)
        *badLine = bad;
    return bad == 0;
}

}  // namespace orvalin::shell
