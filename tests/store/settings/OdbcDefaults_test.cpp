// These tests read through the real ODBC driver manager with the SQLite
// driver. The driver manager keeps its configuration for the life of the
// process, so each test points ODBCSYSINI at its own folder once; CTest runs
// every test in a process of its own.
#include "store/settings/OdbcDefaults.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"

#include "platform/MessageSink.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// The driver library must be installed at exactly this path, which is the usual place on 64-bit
// Debian systems. It is written into odbcinst.ini, so with another path the driver cannot be
// loaded.
constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// A data source "KRVEditSystemDefaults" over a SQLite file in a test folder.
class DefaultsDataSource {
public:
    // schema: the statements that make the database; dsn: whether odbc.ini names it.
    explicit DefaultsDataSource(const std::vector<std::string>& statements, bool dsn = true,
                                bool makeDatabase = true) {
        db_ = folder_.file("defaults.db");
        // Without the database, the ini files still name its path, which gives a data source that
        // exists but cannot be opened.
        if (makeDatabase) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
            for (const std::string& s : statements) {
                char* err = nullptr;
                // A constructor cannot use ASSERT, so a failing statement is reported with its
                // text and the remaining ones still run.
                EXPECT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err), SQLITE_OK)
                    << s << ": " << (err ? err : "");
                // err stays null when the statement succeeds, and sqlite3_free accepts null.
                sqlite3_free(err);
            }
            sqlite3_close(db);
        }
        // The section name here must match the Driver entries in odbc.ini below, as that is how
        // the driver manager gets from the data source to the library.
        folder_.write("odbcinst.ini", std::string("[KRVSQLite3]\nDriver=") + kDriver + "\n");
        // NoCreat=1 keeps the SQLite driver from creating a missing database file. With dsn false
        // the same database is listed under another name, so the lookup of KRVEditSystemDefaults
        // fails.
        folder_.write("odbc.ini", dsn ? "[KRVEditSystemDefaults]\nDriver=KRVSQLite3\nDatabase=" +
                                            db_ + "\nNoCreat=1\n"
                                      : "[SomethingElse]\nDriver=KRVSQLite3\nDatabase=" + db_ +
                                            "\n");
        ::setenv("ODBCSYSINI", folder_.path().c_str(), 1);
        ::unsetenv("ODBCINI");
    }

private:
    // The folder holds both the ini files and the database, so a test must keep this object alive
    // until its last read. It is declared before db_, whose path is made from it.
    TestFolder folder_;
    std::string db_;
};

// The [Project] table; number columns of the given type (of the type
// namer, by column index).
std::string projectTable(const std::function<const char*(size_t)>& numberType = [](size_t) { return " INTEGER"; }) {
    std::string s = "CREATE TABLE Project (";
    // Columns follow the order of projectPropertyKeys, so the table has each key, and a column
    // index is also the index of the key.
    for (size_t i = 0; i < orvalin::text::projectPropertyKeys.size(); ++i) {
        if (i)
            s += ", ";
        s += orvalin::text::projectPropertyKeys[i];
        // These columns are TEXT whatever number type was asked for. For the rest, numberType gets
        // the column index, so a test can vary the type from column to column.
        const bool text = i == 3 || i == 6 || i == 10 || i == 12 || i == 16 || i >= 25;
        s += text ? " TEXT" : numberType(i);
    }
    return s + ")";
}

}  // namespace

// Two rows are stored, and the width 999 of the second must not appear. Integer columns arrive as
// text, so 700 is compared with "700".
TEST(OdbcDefaults, FirstRowComesBackAsText) {
    DefaultsDataSource source({
        projectTable(),
        "INSERT INTO Project (ID, ProjectAUser, ProjectBM, ProjectSFJust, ProjectSFDocWidth, "
        "ProjectSFDefFont, ProjectSFDefFontSize, ProjectLOCNumberSuffix, ProjectHdrCustomItem8) "
        "VALUES (1, 'caf\xc3\xa9', '010,020,030,040', 1, 700, 'Liberation Mono', 10, '-', "
        "'017,000,000,001,001,001,025,003')",
        "INSERT INTO Project (ID, ProjectSFDocWidth) VALUES (2, 999)",
    });
    OdbcProjectDefaults odbc;
    ProjectDefaultsRead r = odbc.readFirstRow();
    ASSERT_TRUE(r.opened) << r.diagnostic;
    ASSERT_TRUE(r.first);
    const ProjectDefaultsRow& row = *r.first;
    EXPECT_EQ(row[orvalin::text::keyID], "1");
    EXPECT_EQ(row[orvalin::text::keyProjectAUser], "caf\xc3\xa9");
    EXPECT_EQ(row[orvalin::text::keyProjectBM], "010,020,030,040");
    EXPECT_EQ(row[orvalin::text::keyProjectSFJust], "1");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDocWidth], "700");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDefFont], "Liberation Mono");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDefFontSize], "10");
    EXPECT_EQ(row[orvalin::text::keyProjectLOCNumberSuffix], "-");
    // The keys of the custom header items are consecutive, so item 1 plus 7 is item 8.
    EXPECT_EQ(row[orvalin::text::keyProjectHdrCustomItem1 + 7], "017,000,000,001,001,001,025,003");
    // NULL columns are absent.
    EXPECT_FALSE(row[orvalin::text::keyProjectAccess]);
    EXPECT_FALSE(row[orvalin::text::keyProjectSFFlags]);
    EXPECT_FALSE(row[orvalin::text::keyProjectHdrCustomItem1]);

    orvalin::store::MemoryProfile profile;
    SYSIO sys(profile, std::make_shared<OdbcProjectDefaults>());
    EXPECT_EQ(sys.hasDatabaseDefaults(), 1);
    // With a row in the data source, a stored 3 is loaded as 2. The test with the empty table
    // shows the other outcome, where the same 3 becomes 0.
    profile.setUser("Settings", "OpenProjectWithSavedProperties", "3");
    sys.loadSettings();
    EXPECT_EQ(sys.settings().OpenProjectWithSavedProperties, 2);
}

// Number columns that the driver hands over as REAL or DOUBLE are read as
// numbers; they used to come back as "3.0" and be ignored.
TEST(OdbcDefaults, RealAndDoubleNumberColumnsAreNumbers) {
    // Odd columns are REAL and even ones DOUBLE, so one row covers both types.
    const std::string table = projectTable([](size_t i) { return i % 2 ? " REAL" : " DOUBLE"; });
    DefaultsDataSource source({table,
                               "INSERT INTO Project (ID, ProjectSFJust, ProjectSFDocWidth, ProjectSFDefFontSize, "
                               "ProjectHdrDefaultLayout, ProjectSFDefFont) VALUES (1.0, 1.0, 700.0, 10.0, 2.0, '9.5')"});
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    ASSERT_TRUE(r.opened) << r.diagnostic;
    ASSERT_TRUE(r.first);
    const ProjectDefaultsRow& row = *r.first;
    // The stored 1.0 must come back without its fraction, since a number such as "1.0" would not
    // pass as an integer later on.
    EXPECT_EQ(row[orvalin::text::keyID], "1");
    EXPECT_EQ(row[orvalin::text::keyProjectSFJust], "1");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDocWidth], "700");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDefFontSize], "10");
    EXPECT_EQ(row[orvalin::text::keyProjectHdrDefaultLayout], "2");
    EXPECT_EQ(row[orvalin::text::keyProjectSFDefFont], "9.5");  // a text column stays text
    EXPECT_FALSE(row[orvalin::text::keyProjectSFFlags]);

    ProjectHeader h = builtInProjectHeader();
    // The second half runs the same row through the header, which shows that the cleaned texts are
    // accepted as numbers there.
    OdbcProjectDefaults odbc;
    EXPECT_EQ(applyDatabaseProjectDefaults(h, odbc), 1);
    EXPECT_EQ(h.defaultFormat.width, 700);
    EXPECT_EQ(h.defaultFormat.fontSize, 10);
    EXPECT_EQ(h.headerOptions, 2);
}

TEST(OdbcDefaults, LongTextsAreKeptWhole) {
    // The full 700 characters are compared, so a driver that delivers the value in pieces must
    // have all of them joined.
    const std::string longText(700, 'w');
    DefaultsDataSource source({projectTable(),
                               "INSERT INTO Project (ID, ProjectSFDefFont) VALUES (1, '" +
                                   longText + "')"});
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    ASSERT_TRUE(r.opened) << r.diagnostic;
    ASSERT_TRUE(r.first);
    EXPECT_EQ((*r.first)[orvalin::text::keyProjectSFDefFont], longText);
}

TEST(OdbcDefaults, EmptyTableHasNoRow) {
    DefaultsDataSource source({projectTable()});
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    // An empty table is a successful read without a row. It must differ from a failed read, which
    // leaves opened false and fills the diagnostic.
    EXPECT_TRUE(r.opened) << r.diagnostic;
    EXPECT_FALSE(r.first);

    orvalin::store::MemoryProfile profile;
    profile.setUser("Settings", "OpenProjectWithSavedProperties", "3");
    SYSIO sys(profile, std::make_shared<OdbcProjectDefaults>());
    EXPECT_EQ(sys.hasDatabaseDefaults(), 0);
    // Set to 1 beforehand so that the 0 below is known to come from loadSettings.
    sys.settings().OpenProjectWithSavedProperties = 1;
    sys.loadSettings();
    EXPECT_EQ(sys.settings().OpenProjectWithSavedProperties, 0);
}

TEST(OdbcDefaults, MissingDataSource) {
    // Table and row are in order here; only the data source name is missing.
    DefaultsDataSource source({projectTable(), "INSERT INTO Project (ID) VALUES (1)"},
                              /*dsn=*/false);
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.first);
    EXPECT_FALSE(r.diagnostic.empty());
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope(sink);
    orvalin::store::MemoryProfile profile;
    SYSIO sys(profile, std::make_shared<OdbcProjectDefaults>());
    EXPECT_EQ(sys.hasDatabaseDefaults(), 0);
    // Asking whether defaults exist must stay silent. The failure shows in the return value and
    // not in a message box.
    EXPECT_TRUE(sink.boxes.empty());
}

TEST(OdbcDefaults, MissingDatabaseFile) {
    // No statements are run and no file is made, so the connection itself has to fail.
    DefaultsDataSource source({}, /*dsn=*/true, /*makeDatabase=*/false);
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.diagnostic.empty());
}

TEST(OdbcDefaults, MissingTableOrColumn) {
    DefaultsDataSource source({"CREATE TABLE Other (ID INTEGER)",
                               "CREATE TABLE Project (ID INTEGER, ProjectBM TEXT)",
                               "INSERT INTO Project VALUES (1, '1,2,3,4')"});
    ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
    // The table Project exists but lacks most columns. Opened therefore stands for the whole read,
    // including the query, and not for the connection alone.
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.diagnostic.empty());
}

TEST(OdbcDefaults, ValuesThatLookLikeSqlAreOnlyText) {
    DefaultsDataSource source({projectTable(),
                               "INSERT INTO Project (ID, ProjectAUser) VALUES "
                               "(1, ''');DROP TABLE Project;--')"});
    // In the SQL literal the doubled quote stands for a single one, so the stored value begins
    // with a quote that could close a string. The second read would fail if the first had dropped
    // the table.
    for (int i = 0; i < 2; ++i) {
        ProjectDefaultsRead r = OdbcProjectDefaults().readFirstRow();
        ASSERT_TRUE(r.opened) << r.diagnostic;
        ASSERT_TRUE(r.first);
        EXPECT_EQ((*r.first)[orvalin::text::keyProjectAUser], "');DROP TABLE Project;--");
    }
}

TEST(OdbcDefaults, NewProjectTakesTheFirstRow) {
    DefaultsDataSource source({projectTable(),
                               "INSERT INTO Project (ID, ProjectBM, ProjectSFFlags, "
                               "ProjectSFDocWidth, ProjectSFDefFontSize, ProjectHdrCustomColumns) "
                               "VALUES (1, '010,010,010,010', 8, 700, 9, 200)",
                               "INSERT INTO Project (ID, ProjectBM) VALUES (2, '099,099,099,099')"});
    OdbcProjectDefaults odbc;
    ProjectHeader h = builtInProjectHeader();
    EXPECT_EQ(applyDatabaseProjectDefaults(h, odbc), 1);
    // Leading zeros do not make the numbers octal: 010 is ten. The 099 of the second row must not
    // show up.
    EXPECT_EQ(h.margins, (std::array<uint16_t, 4>{10, 10, 10, 10}));
    EXPECT_EQ(h.defaultFormat.width, 700);
    EXPECT_EQ(h.defaultFormat.flags, 0x80 | 0x08);  // the mask keeps the size out
    // The row holds size 9, but flags 8 admits only the width, so the built-in 11 stays.
    EXPECT_EQ(h.defaultFormat.fontSize, 11);
    EXPECT_EQ(h.layout, builtInProjectHeader().layout);  // 200 columns is beyond the grid
}

TEST(OdbcDefaults, EmptyTableLeavesTheBuiltInHeader) {
    DefaultsDataSource source({projectTable()});
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope(sink);
    OdbcProjectDefaults odbc;
    ProjectHeader h = builtInProjectHeader();
    EXPECT_EQ(applyDatabaseProjectDefaults(h, odbc), 0);
    // Comparing the written bytes covers the whole header as it would be stored, not just a few
    // chosen fields.
    EXPECT_EQ(writeProjectHeader(h), writeProjectHeader(builtInProjectHeader()));
    EXPECT_TRUE(sink.boxes.empty());
}
