// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/DivisionTitleSet.h"

#include "shell/data/SqliteStatement.h"
#include "shell/data/texttable.h"

#include <filesystem>
#include <system_error>

namespace orvalin::shell {

using sql::bindText;
using sql::columnText;
using sql::Statement;

// Keeps division titles in an SQLite file: opens it, reads its rows into records, and adds rows or
// changes titles. open must succeed first; without a connection the reading and writing calls
// return an error code instead of reaching SQLite. Statements are prepared and used up within one
// call, so only the connection and the last error text live on between calls. Two free functions
// supply the data: one parses a text table into records, the other places a copy of the shipped
// file in the user's folder.
DivisionTitleSet::~DivisionTitleSet() { close(); }

int DivisionTitleSet::fail(int code) {
    // The text is copied at once, because SQLite owns the message and later calls on the
    // connection replace it.
    error_ = db_ ? sqlite3_errmsg(db_) : "no database";
    return code;
}

int DivisionTitleSet::open(const std::string& path) {
    close();
    error_.clear();
    // Only the in-memory database may be created. A wrong file path therefore fails instead of
    // leaving a new, empty database behind.
    const int flags = path == ":memory:" ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message has to be read
        // from it before close releases it.
        fail(kDivisionTitlesOpenFailed);
        close();
        return kDivisionTitlesOpenFailed;
    }
    // Waits up to two seconds for another connection's lock before a call gives up as busy.
    sqlite3_busy_timeout(db_, 2000);
    return 0;
}

void DivisionTitleSet::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

int DivisionTitleSet::createTable() {
    if (!db_)
        return fail(kDivisionTitlesWriteFailed);
    const char* sql =
        "CREATE TABLE IF NOT EXISTS Titles (CatalogID INTEGER NOT NULL, SubCatalog INTEGER NOT NULL DEFAULT 0, "
        "Division TEXT NOT NULL DEFAULT '', ETitle TEXT NOT NULL DEFAULT '', FTitle TEXT NOT NULL DEFAULT '')";
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : fail(kDivisionTitlesWriteFailed);
}

// Rows inserted after this become permanent only with commit; closing the connection before that
// rolls them back.
int DivisionTitleSet::begin() {
    if (!db_ || sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(kDivisionTitlesWriteFailed);
    return 0;
}

int DivisionTitleSet::commit() {
    if (!db_ || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(kDivisionTitlesWriteFailed);
    return 0;
}

int DivisionTitleSet::insert(const workspace::DivisionTitleRecord& row) {
    if (!db_)
        return fail(kDivisionTitlesWriteFailed);
    Statement s(db_, "INSERT INTO Titles (CatalogID, SubCatalog, Division, ETitle, FTitle) VALUES (?, ?, ?, ?, ?)");
    if (s.rc != SQLITE_OK)
        return fail(kDivisionTitlesWriteFailed);
    // Parameters are numbered from 1, while the result columns in readTitles are numbered from 0.
    sqlite3_bind_int(s.stmt, 1, row.catalogue);
    sqlite3_bind_int(s.stmt, 2, row.subCatalogue);
    bindText(s.stmt, 3, row.division);
    bindText(s.stmt, 4, row.english);
    bindText(s.stmt, 5, row.french);
    return sqlite3_step(s.stmt) == SQLITE_DONE ? 0 : fail(kDivisionTitlesWriteFailed);
}

int DivisionTitleSet::readTitles(std::vector<workspace::DivisionTitleRecord>& out, std::string& error) {
    out.clear();
    if (!db_) {
        error = "no database";
        return kDivisionTitlesOpenFailed;
    }
    // The table declares no key of its own, so the rowid is read as the record's id, the value
    // updateTitles later uses to find the row.
    Statement s(db_, "SELECT rowid, CatalogID, SubCatalog, Division, ETitle, FTitle FROM Titles ORDER BY rowid");
    int rc = s.rc;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            workspace::DivisionTitleRecord r;
            r.id = sqlite3_column_int64(s.stmt, 0);
            r.catalogue = sqlite3_column_int(s.stmt, 1);
            r.subCatalogue = sqlite3_column_int(s.stmt, 2);
            r.division = columnText(s.stmt, 3);
            r.english = columnText(s.stmt, 4);
            r.french = columnText(s.stmt, 5);
            out.push_back(std::move(r));
        }
    }
    // Only SQLITE_DONE means that the last row was reached. A failed prepare also arrives here
    // through rc, and out is emptied so that the caller does not get part of a table.
    if (rc != SQLITE_DONE) {
        out.clear();
        error = error_ = sqlite3_errmsg(db_);
        return kDivisionTitlesReadFailed;
    }
    return 0;
}

int DivisionTitleSet::updateTitles(int64_t id, const std::optional<std::string>& english,
                                   const std::optional<std::string>& french) {
    if (!db_)
        return fail(kDivisionTitlesWriteFailed);
    if (!english && !french)
        return 0;
    // Only the given columns are named, so an omitted title is not rewritten. The placeholders run
    // English, French, rowid, and at follows that order: with French alone, the title is parameter
    // 1 and the id parameter 2.
    const char* sql = english && french ? "UPDATE Titles SET ETitle = ?, FTitle = ? WHERE rowid = ?"
                      : english         ? "UPDATE Titles SET ETitle = ? WHERE rowid = ?"
                                        : "UPDATE Titles SET FTitle = ? WHERE rowid = ?";
    Statement s(db_, sql);
    if (s.rc != SQLITE_OK)
        return fail(kDivisionTitlesWriteFailed);
    int at = 1;
    if (english)
        bindText(s.stmt, at++, *english);
    if (french)
        bindText(s.stmt, at++, *french);
    sqlite3_bind_int64(s.stmt, at, id);
    if (sqlite3_step(s.stmt) != SQLITE_DONE)
        return fail(kDivisionTitlesWriteFailed);
    // An UPDATE that matches no row still ends with SQLITE_DONE, so the change count is what
    // reveals an unknown id. SQLite has no error to report then, hence the text set by hand.
    if (sqlite3_changes(db_) != 1) {
        error_ = "no such row";
        return kDivisionTitleNoRow;
    }
    return 0;
}

bool parseDivisionTitleTable(std::string_view text, std::vector<workspace::DivisionTitleRecord>& out,
                             int* badLine) {
    out.clear();
    auto number = [](const std::string& s, int& v) {
        // One to three digits and nothing else, so stoi can neither throw nor overflow.
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::stoi(s);
        return true;
    };
    const int bad = forEachTableRow(text, [&](const std::vector<std::string>& f) {
        workspace::DivisionTitleRecord r;
        // The fields "2", "0", "03", "Concrete", "Béton" give catalogue 2, sub-catalogue 0 and
        // division "03". The division must be exactly two bytes long.
        if (f.size() != 5 || !number(f[0], r.catalogue) || !number(f[1], r.subCatalogue) || f[2].size() != 2)
            return false;
        r.division = f[2];
        r.english = f[3];
        r.french = f[4];
        out.push_back(std::move(r));
        return true;
    });
    // out is not cleared on failure, so rows accepted by then remain in it.
    if (bad != 0 && badLine)
        *badLine = bad;
    return bad == 0;
}

std::string prepareDivisionTitlesFile(const std::string& userFolder, const std::string& programFolder,
                                      std::string& error) {
    namespace fs = std::filesystem;
    const fs::path user = fs::path(userFolder) / kDivisionTitlesFile;
    std::error_code ec;
    // An existing user file is returned untouched, which preserves titles the user has changed.
    if (fs::exists(user, ec))
        return user.string();
    const fs::path shipped = fs::path(programFolder) / kDivisionTitlesFile;
    if (!fs::exists(shipped, ec)) {
        error = "missing " + shipped.string();
        return {};
    }
    fs::create_directories(user.parent_path(), ec);
    // Copy beside the target and rename, so a cut copy is never taken for the database.
    const fs::path partial = user.string() + ".part";
    if (!fs::copy_file(shipped, partial, fs::copy_options::overwrite_existing, ec)) {
        // The message is built before the clean-up, because remove overwrites ec.
        error = "cannot copy to " + user.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return {};
    }
    // The copy can inherit read-only permissions from the shipped file, so write access is added
    // before it gets its final name.
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    fs::rename(partial, user, ec);
    if (ec) {
        error = "cannot create " + user.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return {};
    }
    return user.string();
}

}  // namespace orvalin::shell
