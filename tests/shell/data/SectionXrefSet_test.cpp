/*
 * Checks the lookup table that maps section numbers of the 1995 numbering to those of 2004, and
 * the renumbering built on it. A text table is parsed into records, createDatabase or the build
 * turns such records into a SQLite file, and CDAOSectionTitlesSet opens that file and answers
 * lookups by number and language. SectionXrefFiles chooses between the user's table and the
 * shipped one and hands it to the workspace functions. The last test takes this path to its end,
 * through a project section and a plain text file.
 */
#include "shell/data/SectionXrefSet.h"

#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "shell/data/SqliteStatement.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/support/TestFolder.h"
#include "workspace/reports/Renumbering.h"
#include "tests/workspace/reports/ReportsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orvalin::shell;
using orvalin::testing::TestFolder;
using orvalin::workspace::SectionXrefRow;

namespace {

const std::string kShipped = std::string(ORVALIN_BINARY_DIR) + "/" + kSectionXrefFile;

// Works on the file through plain SQLite calls, so the tests can build tables whose shape the
// class itself would not produce.
void exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

TEST(SectionXrefSet, ShippedTableIsBuiltFromItsTextTable) {
    std::ifstream in(std::string(ORVALIN_SOURCE_DIR) + "/resources/section-xref.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<SectionXrefRecord> rows;
    int bad = -1;
    // The text is the source to compare with, so it has to parse in full first. On failure the
    // number of the offending line is printed.
    ASSERT_TRUE(parseSectionXrefTable(text.str(), rows, &bad)) << "line " << bad;
    ASSERT_FALSE(rows.empty());

    CDAOSectionTitlesSet set;
    ASSERT_EQ(set.open(kShipped), 0) << set.error();
    for (const SectionXrefRecord& r : rows) {
        SCOPED_TRACE(r.number1995);
        SectionXrefRow got;
        ASSERT_TRUE(set.lookup(0, "MF_1995", r.number1995, got));
        EXPECT_EQ(got.number1995, r.number1995);
        // When a 1995 number occurs more than once, the lookup may return another of its rows. The
        // 2004 number and title are therefore compared just for numbers without that mark.
        if (!r.duplicate1995) {
            EXPECT_EQ(got.number2004, r.number2004);
            EXPECT_EQ(got.title2004, r.englishTitle2004);
            EXPECT_EQ(got.titleChanged, r.englishChange);
        }
    }
    SectionXrefRow row;
    // The leading space is not trimmed before the comparison, so callers must pass the bare
    // number.
    EXPECT_FALSE(set.lookup(0, "MF_1995", " 03300", row)) << "a lookup is exact";
    EXPECT_FALSE(set.lookup(0, "MF_2004", "03300", row)) << "only the 1995 index is known";
}

TEST(SectionXrefSet, ColumnsAreReadByNameWhateverTheirOrder) {
    TestFolder dir;
    const std::string path = dir.file("SectXref.db");
    // The marks stand first and differ, so that reading by position would give the wrong one.
    exec(path, "CREATE TABLE Xref(FChange INTEGER, EChange INTEGER, Duplicate_1995 INTEGER, FTitle_2004 TEXT, "
               "ETitle_2004 TEXT, FTitle_1995 TEXT, ETitle_1995 TEXT, MF_2004 TEXT, MF_1995 TEXT);"
               "CREATE INDEX MF_1995 ON Xref(MF_1995);"
               "INSERT INTO Xref VALUES (0, 1, 0, 'Isolants thermiques', 'Thermal Insulation', 'Isolants', "
               "'Building Insulation', '072100', '07210');"
               "INSERT INTO Xref VALUES (1, 0, 1, 'F', 'E', 'f', 'e', '', '01999');");
    CDAOSectionTitlesSet set;
    ASSERT_EQ(set.open(path), 0) << set.error();
    SectionXrefRow english, french;
    // The first argument picks the language, 0 for English and 1 for French. The 2004 number is
    // the same for both, while the titles and the change mark come from the columns of that
    // language: EChange is 1 and FChange is 0 in this row.
    ASSERT_TRUE(set.lookup(0, "MF_1995", "07210", english));
    ASSERT_TRUE(set.lookup(1, "MF_1995", "07210", french));
    EXPECT_EQ(english.number2004, "072100");
    EXPECT_EQ(french.number2004, "072100");
    EXPECT_EQ(english.title1995, "Building Insulation");
    EXPECT_EQ(french.title2004, "Isolants thermiques");
    EXPECT_TRUE(english.titleChanged);
    EXPECT_FALSE(french.titleChanged);
    SectionXrefRow empty;
    // A row with an empty 2004 number is still a hit. The caller has to look at the number itself
    // to learn that there is no new one.
    ASSERT_TRUE(set.lookup(1, "MF_1995", "01999", empty));
    EXPECT_EQ(empty.number2004, "");
    EXPECT_TRUE(empty.titleChanged);
}

TEST(SectionXrefSet, TablesThatCannotServeAreRefused) {
    TestFolder dir;
    const std::string emptyTable = dir.file("empty.db");
    std::string error;
    // Making a database with no records succeeds; it is opening it for lookups that is refused.
    ASSERT_EQ(CDAOSectionTitlesSet::createDatabase(emptyTable, {}, error), 0) << error;
    const std::string noTable = dir.file("other.db");
    exec(noTable, "CREATE TABLE Titles(a TEXT)");
    // SQLite does not read the file's header until the first access, so opening such a file can
    // succeed at first. The set has to query the table within its own open to report the damage
    // there.
    const std::string damaged = dir.write("damaged.db", "this is not a database at all, just text");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{dir.file("missing.db"), "does not exist"},
                 {emptyTable, "no row"},
                 {noTable, "no such table"},
                 {damaged, "not a database"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CDAOSectionTitlesSet set;
        EXPECT_NE(set.open(c.path), 0);
        EXPECT_NE(set.error().find(c.reason), std::string::npos) << set.error();
        // After a refused open the object can still be asked, and it simply finds nothing.
        SectionXrefRow row;
        EXPECT_FALSE(set.lookup(0, "MF_1995", "03300", row));
    }
}

TEST(SectionXrefSet, UsersTableTakesThePlaceOfTheShippedOne) {
    TestFolder dir;
    // The user's folder holds no table yet, so the path falls back to the program's folder. It is
    // put together without that folder having to exist here.
    EXPECT_EQ(resolveSectionXrefPath(dir.path(), "/opt/orvalin"), "/opt/orvalin/SectXref.db");
    std::string error;
    // Writing a small file creates the subfolder, which SQLite would not make for the database
    // that follows.
    dir.write("Halvorn Technology/.keep", "");
    // The number 039999 is made up for this test, so finding it below proves that the answer came
    // from the user's table.
    ASSERT_EQ(CDAOSectionTitlesSet::createDatabase(dir.file("Halvorn Technology/SectXref.db"),
                                                   {{"03300", "039999", "a", "b", "c", "d"}}, error),
              0)
        << error;
    SectionXrefFiles files(dir.path(), ORVALIN_BINARY_DIR);
    const auto table = files.open(error);
    ASSERT_NE(table, nullptr) << error;
    SectionXrefRow row;
    ASSERT_TRUE(table->lookup(0, "MF_1995", "03300", row));
    EXPECT_EQ(row.number2004, "039999");
}

TEST(SectionXrefSet, RenumbersASectionAndATextFileAgainstTheShippedTable) {
    TestFolder dir;
    // This setting belongs to the process and not to the test, so it is put back to empty at the
    // end. Otherwise later tests would use a folder that is gone.
    orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink use(sink);
    // An empty user folder rules out a table of the user's own, which ties the results below to
    // the shipped data.
    SectionXrefFiles shipped("", ORVALIN_BINARY_DIR);

    orvalin::store::KRVPIO io;
    int slot = 0;
    const std::string project = dir.file("Job.spp");
    ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &project, true), 0);
    orvalin::store::SectionDescriptor d;
    d.state = 3;
    // The fields have fixed widths, 7 for the number and 80 for the title.
    d.number = orvalin::store::makeField("03300", 7);
    d.title = orvalin::store::makeField("CAST-IN-PLACE CONCRETE", 80);
    const std::string body = reportsfixture::sectionText("03300", "CAST-IN-PLACE CONCRETE",
                                                         {"Forms: Section 03100 - Concrete Forms and Accessories."});
    // Filled in when the section is added, and the renumbering uses it to find the section again.
    uint16_t code = 0;
    ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, body, true, nullptr), 0);
    ASSERT_EQ(orvalin::workspace::renumberSectionToMF2004(io, shipped, code, nullptr), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The report shows the new number in pairs of digits, 03 10 00, together with the 2004 title,
    // which differs from the wording in the section text.
    EXPECT_NE(sink.boxes[0].text.find("03100  ->  03 10 00  (auto) Concrete Forming and Accessories"),
              std::string::npos)
        << sink.boxes[0].text;
    io.discardProject(slot);

    const std::string path = dir.write("spec.txt", "Section 04810, Section 05120.\n");
    // In the plain text file the numbers are written without spaces: 04810 becomes 042000 and
    // 05120 becomes 051200. Both stand on one line, hence two numbers on one line in the message.
    const auto done = orvalin::workspace::convertNumbersInFile(path, false, shipped);
    EXPECT_EQ(done.message(), "Converted 2 section numbers on 1 lines.");
    EXPECT_EQ(TestFolder::read(path), "Section 042000, Section 051200.\n");

    // Neither folder holds a table, so the conversion must report that and not pass for a run that
    // found nothing to change.
    SectionXrefFiles none(dir.file("nowhere"), dir.file("nowhere"));
    const auto failed = orvalin::workspace::convertNumbersInFile(path, false, none);
    EXPECT_EQ(failed.status, orvalin::workspace::NumberConversion::kNoTable);
    orvalin::platform::setPrivateTempFolderForTests("");
}
