// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/TechStandardsSet.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sgml/designations.h"
#include "shell/data/SqliteStatement.h"
#include "shell/data/texttable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace orvalin::shell {

using sql::bindText;
using sql::columnText;
using sql::Statement;

namespace {

// The search goes on from the place of the last removal, so a match formed with earlier characters
// stays: taking "ab" out of "aabb" leaves "ab". what must not be empty, or the loop would never
// end.
void removeAll(std::string& s, std::string_view what) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
}

// The form of DOC_TYPE: the low byte in three digits, so 3 gives "003" and 192 gives "192".
// Lookups and the rebuild both use it and must agree, as the column is compared as text.
std::string threeDigits(int code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%3.3d", code & 0xFF);
    return buffer;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only A to Z are folded, whatever the locale; other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

std::string trimmed(std::string s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The number column of each index; only these names ever reach the SQL.
constexpr std::array<const char*, 3> seekStatements = {
    "SELECT PRD_ID, DOC_REVN, DOC_EDTN, DOC_SUFX, TITLE FROM Standards WHERE DOC_TYPE = ?1 AND DOC_NMBR = ?2 "
    "AND DOC_LANG >= ?3 ORDER BY DOC_LANG, rowid",
    "SELECT PRD_ID, DOC_REVN, DOC_EDTN, DOC_SUFX, TITLE FROM Standards WHERE DOC_TYPE = ?1 AND DOC_NMBR_ALT1 = ?2 "
    "AND DOC_LANG >= ?3 ORDER BY DOC_LANG, rowid",
    "SELECT PRD_ID, DOC_REVN, DOC_EDTN, DOC_SUFX, TITLE FROM Standards WHERE DOC_TYPE = ?1 AND DOC_NMBR_ALT2 = ?2 "
    "AND DOC_LANG >= ?3 ORDER BY DOC_LANG, rowid",
};

// Each index holds type, number and language in that order, which suits the seek statements: two
// equal tests, then a lower bound on the language that also gives the sort order.
constexpr const char* schema =
    "CREATE TABLE Standards (PRD_ID REAL, DOC_NO TEXT, DOC_TYPE TEXT, DOC_NMBR TEXT, EDITION TEXT, DOC_REVN TEXT, "
    "DOC_DUP INTEGER, DOC_EDTN TEXT, DOC_SUFX TEXT, DOC_LANG TEXT, DOC_NMBR_ALT1 TEXT, DOC_NMBR_ALT2 TEXT, "
    "TITLE TEXT, TITLE_ALT TEXT);"
    "CREATE INDEX DOC_NO ON Standards (DOC_TYPE, DOC_NMBR, DOC_LANG);"
    "CREATE INDEX STD_ALT1 ON Standards (DOC_TYPE, DOC_NMBR_ALT1, DOC_LANG);"
    "CREATE INDEX STD_ALT2 ON Standards (DOC_TYPE, DOC_NMBR_ALT2, DOC_LANG);";

}  // namespace

CDAOTechStandardsSet::CDAOTechStandardsSet(std::string commonDataFolder, std::string programFolder)
    : commonDataFolder_(std::move(commonDataFolder)), programFolder_(std::move(programFolder)) {}

CDAOTechStandardsSet::~CDAOTechStandardsSet() {
    closeIfOpen();
}

std::string CDAOTechStandardsSet::commonDataDatabasePath(const std::string& commonDataFolder) {
    return (std::filesystem::path(commonDataFolder) / kStandardsCommonSubfolder / kStandardsFile).string();
}

std::string CDAOTechStandardsSet::resolveDatabasePath(const std::string& commonDataFolder,
                                                      const std::string& programFolder, bool* commonExists) {
    const std::string common = commonDataDatabasePath(commonDataFolder);
    std::error_code ec;
    // An empty common folder would give a path relative to the current directory, so it never
    // counts as existing. The fallback in the program folder is returned without a test.
    const bool exists = !commonDataFolder.empty() && std::filesystem::is_regular_file(common, ec);
    if (commonExists)
        *commonExists = exists;
    return exists ? common : (std::filesystem::path(programFolder) / kStandardsFile).string();
}

std::string CDAOTechStandardsSet::GetDefaultDBName() const {
    return resolveDatabasePath(commonDataFolder_, programFolder_, nullptr);
}

// Takes the connection's latest message, so it has to run before a rollback or a close. Without a
// connection the stored reason stays.
int CDAOTechStandardsSet::fail(int code) {
    error_ = db_ ? sqlite3_errmsg(db_) : error_;
    return code;
}

int CDAOTechStandardsSet::openDatabase() {
    // A second call keeps the open connection and the chosen index.
    if (db_)
        return 0;
    error_.clear();
    const std::string path = GetDefaultDBName();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error_ = "no standards database at " + path;
        return kStandardsDatabaseError;
    }
    // Writable for the rebuild when the file allows it, else read only.
    for (const int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK)
            break;
        error_ = db_ ? sqlite3_errmsg(db_) : "cannot open " + path;
        // A handle from a failed open must still be closed, and db_ set to null, before the next
        // mode is tried.
        sqlite3_close(db_);
        db_ = nullptr;
    }
    if (!db_)
        return kStandardsDatabaseError;
    // A lock held by another connection is waited for up to 2000 ms before a call fails.
    sqlite3_busy_timeout(db_, 2000);
    // A file that is not a catalogue is refused here, not at the first lookup.
    Statement probe(db_, seekStatements[0]);
    if (probe.rc != SQLITE_OK) {
        // The message is fetched before the close. A failed prepare leaves no statement behind, so
        // the connection can close while probe is still in scope.
        fail(kStandardsDatabaseError);
        sqlite3_close(db_);
        db_ = nullptr;
        return kStandardsDatabaseError;
    }
    return 0;
}

// A successful open always starts on the DOC_NO index, also when the database was open already
// with another one chosen.
int CDAOTechStandardsSet::openSilent() {
    const int rc = openDatabase();
    if (rc != 0)
        return rc;
    return useIndexDocNo();
}

int CDAOTechStandardsSet::openReporting() {
    const int rc = openSilent();
    if (rc != 0) {
        // The code picks numbered string 243 or 244 and is put into its text. The English sentence
        // serves when that string comes back empty. The caller still receives the code after the
        // message.
        std::string text = platform::formatNumbered(rc == kStandardsWrongPassword ? 243 : 244, {std::to_string(rc)});
        if (text.empty())
            text = "The standards database cannot be opened, error " + std::to_string(rc) + ".";
        platform::messageSink().messageBox({text, "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
    }
    return rc;
}

// Only notes which seek statement seekRows will prepare; the database is not touched.
int CDAOTechStandardsSet::useIndex(Index index) {
    if (!db_)
        return kStandardsDatabaseError;
    index_ = index;
    return 0;
}

// Gives 1 whether or not anything was open, and puts the index back to docNo. The stored error
// text is kept for the caller.
int CDAOTechStandardsSet::closeIfOpen() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
    index_ = docNo;
    return 1;
}

// Collects each row filed under this type and number in the current index. The Index values serve
// as places in seekStatements, so both must keep the same order. rows is emptied first and holds
// something only when the result is true.
bool CDAOTechStandardsSet::seekRows(int code, const std::string& number, std::vector<Found>& rows) {
    rows.clear();
    if (!db_)
        return false;
    Statement s(db_, seekStatements[static_cast<std::size_t>(index_)]);
    if (s.rc != SQLITE_OK)
        return false;
    bindText(s.stmt, 1, threeDigits(code));
    bindText(s.stmt, 2, number);
    // The lower bound on the language is a text comparison: a row marked A is left out, one marked
    // E or F is taken.
    bindText(s.stmt, 3, "B");
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        Found f;
        // PRD_ID is stored as REAL; the cast drops any fraction.
        f.productId = static_cast<long>(sqlite3_column_double(s.stmt, 0));
        f.revision = columnText(s.stmt, 1);
        f.edition = columnText(s.stmt, 2);
        f.suffix = columnText(s.stmt, 3);
        f.title = columnText(s.stmt, 4);
        rows.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE)
        rows.clear();  // a database error counts as not found
    return !rows.empty();
}

// Returns the code it searched under, which tells findByOrganisation's caller where the standard
// was filed.
int CDAOTechStandardsSet::seekStandard(int code, const std::string& number, std::vector<Found>& rows) {
    return seekRows(code, number, rows) ? code : kStandardNotFound;
}

// Tries the organisation's own code first, then the codes under which its standards may be filed
// instead. The result is kStandardFoundFirst for the first case, otherwise the other code. number
// may be rewritten for code 67, and the caller then goes on with the rewritten form.
int CDAOTechStandardsSet::findByOrganisation(int code, std::string& number, std::vector<Found>& rows) {
    if (seekStandard(code, number, rows) != kStandardNotFound)
        return kStandardFoundFirst;
    switch (code & 0xFF) {
    case 67: {  // CGSB, catalogued under CAN/CGSB
        const std::size_t gp = number.find("-GP-");
        if (gp == std::string::npos)
            return seekStandard(3, number, rows);
        // The four characters -GP- become one point: "41-GP-6M" is sought as "41.6M", and then,
        // without its final M, as "41.6".
        number.replace(gp, 4, 1, '.');
        if (seekStandard(3, number, rows) != kStandardNotFound)
            return 3;
        if (!number.empty() && number.back() == 'M') {
            number.pop_back();
            return seekStandard(3, number, rows);
        }
        return kStandardNotFound;
    }
    case 0:  // CAN/CSA, catalogued under CSA
        return seekStandard(192, number, rows);
    // Code 192 is preferred to code 0; the order matters when both hold the number.
    case 128:  // CAN3
        if (seekStandard(192, number, rows) != kStandardNotFound)
            return 192;
        return seekStandard(0, number, rows);
    default:
        return kStandardNotFound;
    }
}

long CDAOTechStandardsSet::lookupStandard(text::StandardLookup& found, int orgCode, std::string_view designation) {
    // These two values stand for every way of not finding the standard, each of which returns 0.
    // Revision, edition and suffix are written only on success. The database must have been opened
    // before.
    found.title = "unknown";
    found.matchedOrgCode = kStandardNotFound;
    if (!db_)
        return 0;
    const int code = orgCode & 0xFF;
    std::string number(designation);
    // Brackets, hard spaces and line-break tags belong to the text around the number and would
    // spoil an exact comparison with the number column.
    removeAll(number, "[");
    removeAll(number, "]");
    removeAll(number, std::string(1, static_cast<char>(text::hardSpaceCode)));
    removeAll(number, "<br>");
    sgml::StandardNumberParts parts;
    std::string parsed = number;
    if (sgml::parseStandardNumber(parts, parsed, static_cast<sgml::StandardOrgCode>(code)) == 1) {
        if (parts.numberLength <= 0)
            return 0;
        // The length refers to the string that was parsed, so the cut is made there. Blanks go
        // because the rebuild stores numbers without them. If parsing does not give 1, the cleaned
        // designation is sought as it stands.
        number = parsed.substr(0, std::min(parsed.size(), static_cast<std::size_t>(parts.numberLength)));
        removeAll(number, " ");
    }

    std::vector<Found> rows;
    int matched = kStandardNotFound;
    // All the organisation codes are tried on one index before the next index is used, so a match
    // on the main number wins over one on an alternate number.
    for (const Index index : {docNo, alt1, alt2}) {
        useIndex(index);
        matched = findByOrganisation(code, number, rows);
        if (matched != kStandardNotFound)
            break;
    }
    if (matched == kStandardNotFound) {
        useIndexDocNo();
        return 0;
    }

    // The current revision among the rows filed under this number.
    Found taken = rows.front();
    // A greater revision wins whatever the edition; with equal revisions a greater edition wins,
    // and an empty edition loses to a filled one. With no revisions, 2003 replaces 1998. These are
    // text comparisons. On a tie the earlier row stays, which is the one with the lower language,
    // then the lower rowid.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Found& row = rows[i];
        const bool newerRevision = row.revision > taken.revision;
        const bool newerEdition = row.revision == taken.revision && !row.edition.empty() &&
                                  row.edition != taken.edition && (taken.edition.empty() || row.edition > taken.edition);
        if (newerRevision || newerEdition)
            taken = row;
    }
    removeAll(taken.title, "\"");
    found.title = taken.title;
    found.revision = taken.revision;
    found.edition = taken.edition;
    found.suffix = taken.suffix;
    found.matchedOrgCode = matched;
    // The index that matched may still be chosen; the next caller expects docNo.
    if (index_ != docNo)
        useIndexDocNo();
    return taken.productId;
}

// A non-empty alternate replaces its edition. Only the leading digits count, so "2003" against
// "1998" gives 1 and "1998" against "2003R" gives 0. Where either side has no leading number its
// value is 0, and the answer is 1.
int CDAOTechStandardsSet::editionAtLeast(const std::string& first, const std::string& firstAlternate,
                                         const std::string& second, const std::string& secondAlternate) {
    const auto value = [](const std::string& text) {
        long v = 0;
        // The bound stops after at most nine significant digits, so the value fits even a 32-bit
        // long.
        for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const long a = value(firstAlternate.empty() ? first : firstAlternate);
    const long b = value(secondAlternate.empty() ? second : secondAlternate);
    return a == 0 || b == 0 || a >= b ? 1 : 0;
}

// Works out type, number, alternates, revision, edition and suffix again from DOC_NO, in one
// transaction. Once that has begun the database is closed at the end, on success and on failure,
// so a later lookup needs a new open. 1 means committed.
int CDAOTechStandardsSet::rebuildDerivedColumns() {
    if (openSilent() != 0)
        return 0;
    // All designations are read before the first update, so no read runs over the table while its
    // rows and indexes change.
    std::vector<std::pair<sqlite3_int64, std::string>> designations;
    {
        Statement s(db_, "SELECT rowid, DOC_NO FROM Standards ORDER BY rowid");
        if (s.rc != SQLITE_OK)
            return 0;
        while (sqlite3_step(s.stmt) == SQLITE_ROW)
            designations.emplace_back(sqlite3_column_int64(s.stmt, 0), columnText(s.stmt, 1));
    }
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 0;
    bool ok = true;
    {
        Statement update(db_,
                         "UPDATE Standards SET DOC_TYPE = ?1, DOC_NMBR = ?2, DOC_NMBR_ALT1 = ?3, DOC_NMBR_ALT2 = ?4, "
                         "DOC_REVN = ?5, DOC_EDTN = ?6, DOC_SUFX = ?7 WHERE rowid = ?8");
        ok = update.rc == SQLITE_OK;
        for (auto& [rowid, docNo] : designations) {
            if (!ok)
                break;
            std::string d = trimmed(docNo);
            removeAll(d, "\"");
            // Drops a doubled prefix: the first eight characters are "CAN/CSA " with its blank,
            // and "CAN/CSA-" remains.
            if (d.starts_with("CAN/CSA CAN/CSA-"))
                d.erase(0, 8);
            // A designation with neither a blank nor a hyphen is passed over. This and each later
            // skip leave the row's columns as they were.
            if (d.find(' ') == std::string::npos && d.find('-') == std::string::npos)
                continue;
            // The first spelling of the organisation table that begins the designation.
            int code = -1;
            std::size_t spellingLength = 0;
            // The first match in table order wins, not the longest, so a spelling that begins
            // another one must stand after it to let the longer one match. Spellings count from 1,
            // and an empty one ends an entry's list.
            for (std::size_t r = 0; r < text::standardsOrgCount && code < 0; ++r)
                for (std::size_t e = 0; e < text::standardsOrgEntryCount && code < 0; ++e)
                    for (std::size_t k = 1; k <= text::standardsOrgSpellingCount && code < 0; ++k) {
                        const std::string_view spelling = text::standardsOrgSpelling(r, e, k);
                        if (spelling.empty())
                            break;
                        if (startsWithIgnoringCase(d, spelling)) {
                            // The row takes the low six bits and the entry the bits above: row 3,
                            // entry 1 gives 3 + 64 = 67, and row 0, entry 3 gives 192, the codes
                            // used in findByOrganisation.
                            code = static_cast<int>(r | (e << 6));
                            spellingLength = spelling.size();
                        }
                    }
            if (code < 0)
                continue;
            std::string number = d.substr(spellingLength);
            // With nothing but blanks the search gives npos; the minimum turns that into the whole
            // length, and the row is skipped as empty.
            number.erase(0, std::min(number.find_first_not_of(' '), number.size()));
            if (number.empty())
                continue;
            sgml::StandardNumberParts parts;
            if (sgml::parseStandardNumber(parts, number, static_cast<sgml::StandardOrgCode>(code)) != 1 ||
                parts.numberLength <= 0)
                continue;
            const auto n = std::min(number.size(), static_cast<std::size_t>(parts.numberLength));
            const auto noBlanks = [](std::string s) {
                removeAll(s, " ");
                return s;
            };
            const std::size_t a = static_cast<std::size_t>(std::max(parts.slashAt, 0));
            const std::size_t b = static_cast<std::size_t>(std::max(parts.afterSlash, 0));
            // slashAt is used as a count of characters before the slash, afterSlash as a position
            // from 1. For "12/34" with length 5, slashAt 2 and afterSlash 4, first is "12" and
            // second is "34". Without a slash both alternates are stored empty.
            const std::string first = parts.afterSlash < 1 ? std::string() : number.substr(0, std::min(a, n));
            const std::string second = parts.slashAt < 1 || b < 1 || b - 1 >= n ? std::string() : number.substr(b - 1, n - (b - 1));
            bindText(update.stmt, 1, threeDigits(code));
            bindText(update.stmt, 2, noBlanks(number.substr(0, n)));
            bindText(update.stmt, 3, noBlanks(first));
            bindText(update.stmt, 4, noBlanks(second));
            // Revision and rest are cut to 24 bytes, the year to 12.
            bindText(update.stmt, 5, parts.revision.substr(0, 24));
            bindText(update.stmt, 6, parts.year.substr(0, 12));
            bindText(update.stmt, 7, parts.rest.substr(0, 24));
            sqlite3_bind_int64(update.stmt, 8, rowid);
            ok = sqlite3_step(update.stmt) == SQLITE_DONE;
            // The statement must be reset before it accepts new values for the next row.
            sqlite3_reset(update.stmt);
        }
    }  // the statement is finalised before the database closes
    if (!ok) {
        // The reason is read first, since the rollback would replace it. The rollback undoes every
        // row already updated.
        fail(kStandardsDatabaseError);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        closeIfOpen();
        return 0;
    }
    // If the commit fails, closing the connection drops the open transaction.
    ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    closeIfOpen();
    return ok ? 1 : 0;
}

int CDAOTechStandardsSet::createDatabase(const std::string& path, const std::vector<StandardRow>& rows,
                                         std::string& error) {
    // The values are stored as given; the number columns are not derived from DOC_NO here.
    // Parameters 1 to 14 follow the column list of the insert.
    const int rc = sql::createDatabase(
        path, schema,
        "INSERT INTO Standards (PRD_ID, DOC_NO, DOC_TYPE, DOC_NMBR, EDITION, DOC_REVN, DOC_DUP, DOC_EDTN, DOC_SUFX, "
        "DOC_LANG, DOC_NMBR_ALT1, DOC_NMBR_ALT2, TITLE, TITLE_ALT) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
        rows.size(),
        [&](sqlite3_stmt* s, size_t i) {
            const StandardRow& r = rows[i];
            sqlite3_bind_double(s, 1, r.productId);
            bindText(s, 2, r.docNo);
            bindText(s, 3, r.docType);
            bindText(s, 4, r.number);
            bindText(s, 5, r.editionDate);
            bindText(s, 6, r.revision);
            sqlite3_bind_int(s, 7, r.duplicate ? 1 : 0);
            bindText(s, 8, r.edition);
            bindText(s, 9, r.suffix);
            bindText(s, 10, r.language);
            bindText(s, 11, r.alt1);
            bindText(s, 12, r.alt2);
            bindText(s, 13, r.title);
            bindText(s, 14, r.titleAlt);
        },
        error);
    // The shared helper's -1 becomes the code that opening the catalogue also uses.
    return rc == 0 ? 0 : kStandardsDatabaseError;
}

// Empties out first, unlike a plain append. *badLine is written only when a line was refused.
bool parseStandardsTable(std::string_view text, std::vector<StandardRow>& out, int* badLine) {
    out.clear();
    const auto isNumber = [](const std::string& s) {
        // At most nine digits, so the std::stol below can neither overflow nor throw; a ten-digit
        // id refuses the line.
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    const int bad = forEachTableRow(text, [&](const std::vector<std::string>& f) {
        // Fourteen fields in the order of the table's columns: the first must be a number and the
        // seventh exactly 0 or 1. The others are taken as they are.
        if (f.size() != 14 || !isNumber(f[0]) || (f[6] != "0" && f[6] != "1"))
            return false;
        StandardRow r;
        r.productId = static_cast<double>(std::stol(f[0]));
        r.docNo = f[1];
        r.docType = f[2];
        r.number = f[3];
        r.editionDate = f[4];
        r.revision = f[5];
        r.duplicate = f[6] == "1";
        r.edition = f[7];
        r.suffix = f[8];
        r.language = f[9];
        r.alt1 = f[10];
        r.alt2 = f[11];
        r.title = f[12];
        r.titleAlt = f[13];
        out.push_back(std::move(r));
        return true;
    });
    if (bad != 0 && badLine)
        *badLine = bad;
    return bad == 0;
}

}  // namespace orvalin::shell
