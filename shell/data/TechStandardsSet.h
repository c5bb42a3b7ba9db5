// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalogue of technical standards: a SQLite file with one table
//
//   Standards(PRD_ID REAL, DOC_NO TEXT, DOC_TYPE TEXT, DOC_NMBR TEXT,
//             EDITION TEXT, DOC_REVN TEXT, DOC_DUP INTEGER, DOC_EDTN TEXT,
//             DOC_SUFX TEXT, DOC_LANG TEXT, DOC_NMBR_ALT1 TEXT,
//             DOC_NMBR_ALT2 TEXT, TITLE TEXT, TITLE_ALT TEXT)
//
// and three indexes, DOC_NO (DOC_TYPE, DOC_NMBR, DOC_LANG), STD_ALT1 and
// STD_ALT2 (the same with the alternate number forms). DOC_TYPE is the
// organisation code in three digits ("192" for CSA); DOC_NMBR is the
// number without the organisation's spelling and without blanks ("A23.1").
// It is read through bound parameters only and has no password.
//
// The program ships a small sample catalogue (TechStds.db, built from
// resources/standards.txt) in its own folder; a catalogue the user puts in
// the common data folder ("Halvorn Technology/TechStds.db") takes its
// place. Without either file the program has no standards database.
//
// No Qt here: the build step that makes the shipped file uses this unit.

#include "sectiontext/model/StandardsCatalogue.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orvalin::shell {

inline constexpr const char* kStandardsFile = "TechStds.db";
inline constexpr const char* kStandardsCommonSubfolder = "Halvorn Technology";
// The database refused its password (kept for callers; there is none now).
inline constexpr int kStandardsWrongPassword = -46;
// Any other database error: missing file, damaged file, no such table.
inline constexpr int kStandardsDatabaseError = -47;
inline constexpr int kStandardFoundFirst = -98;
inline constexpr int kStandardNotFound = -99;

// One row of the table, as the build step and the tests write it.
struct StandardRow {
    double productId = 0;
    std::string docNo;
    std::string docType;
    std::string number;
    std::string editionDate;
    std::string revision;
    bool duplicate = false;
    std::string edition;
    std::string suffix;
    std::string language = "B";
    std::string alt1;
    std::string alt2;
    std::string title;
    std::string titleAlt;
};

class CDAOTechStandardsSet : public text::StandardsCatalogue {
public:
    enum Index { docNo = 0, alt1 = 1, alt2 = 2 };

    // The folders where the user's catalogue and the shipped one are looked for.
    CDAOTechStandardsSet(std::string commonDataFolder, std::string programFolder);
    ~CDAOTechStandardsSet() override;
    CDAOTechStandardsSet(const CDAOTechStandardsSet&) = delete;
    CDAOTechStandardsSet& operator=(const CDAOTechStandardsSet&) = delete;

    // The user's catalogue when it exists, else the shipped one.
    std::string GetDefaultDBName() const;
    static std::string commonDataDatabasePath(const std::string& commonDataFolder);
    static std::string resolveDatabasePath(const std::string& commonDataFolder, const std::string& programFolder,
                                           bool* commonExists);

    // Opens the file (writable when it can be, for the rebuild): 0, or
    // kStandardsDatabaseError with the reason in error(). 0 at once when open.
    int openDatabase();
    // openDatabase, then the DOC_NO index.
    int openSilent();
    // openSilent; a failure is also shown to the user.
    int openReporting();
    int useIndexDocNo() { return useIndex(docNo); }
    int useIndexAlt1() { return useIndex(alt1); }
    int useIndexAlt2() { return useIndex(alt2); }
    int closeIfOpen();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& error() const { return error_; }
    Index currentIndex() const { return index_; }

    // The product identifier of the standard cited with this organisation
    // code (low byte) and designation, 0 when the catalogue does not hold it.
    long lookupStandard(text::StandardLookup& found, int orgCode, std::string_view designation) override;

    // Each value replaced by its alternate when that is not empty, read as
    // integers: 1 when either is 0 or the first is at least the second.
    static int editionAtLeast(const std::string& first, const std::string& firstAlternate, const std::string& second,
                              const std::string& secondAlternate);

    // Rebuilds the organisation, number, alternate numbers, revision,
    // edition and suffix of every row from its full designation: 1 done,
    // 0 when the database cannot be opened or written.
    int rebuildDerivedColumns();

    // Makes a new catalogue file with the table, its indexes and the rows.
    // 0, or kStandardsDatabaseError with the reason in error.
    static int createDatabase(const std::string& path, const std::vector<StandardRow>& rows, std::string& error);

private:
    struct Found {
        long productId = 0;
        std::string revision;
        std::string edition;
        std::string suffix;
        std::string title;
    };
    int useIndex(Index index);
    // The rows filed under the code and number on the current index, in index order.
    bool seekRows(int code, const std::string& number, std::vector<Found>& rows);
    int seekStandard(int code, const std::string& number, std::vector<Found>& rows);
    int findByOrganisation(int code, std::string& number, std::vector<Found>& rows);
    int fail(int code);

    std::string commonDataFolder_;
    std::string programFolder_;
    sqlite3* db_ = nullptr;
    Index index_ = docNo;
    std::string error_;
};

// Reads the text table: one row per line, the 14 columns in table order
// separated by tabs (PRD_ID a number, DOC_DUP 0 or 1); blank lines and
// lines starting with "#" are skipped. A malformed line gives false with
// its number in *badLine.
bool parseStandardsTable(std::string_view text, std::vector<StandardRow>& out, int* badLine);

}  // namespace orvalin::shell
