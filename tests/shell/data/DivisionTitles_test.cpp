/*
 * Checks the division titles from their text table through the SQLite set and the cache to the
 * window that edits them. DivisionTitleSet stores the rows, DivisionTitleRows holds one
 * catalogue's rows for editing and passes changes on to the set and the cache, and the window
 * drives those rows from a list. The service and prepareDivisionTitlesFile supply the user's own
 * copy of the shipped database. Databases in memory or in a temporary folder keep the edits away
 * from the shipped file.
 */
#include "shell/data/DivisionTitleSet.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/data/DivisionTitlesWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "platform/MessageSink.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::shell;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
using orvalin::workspace::DivisionTitleCache;
using orvalin::workspace::DivisionTitleRecord;

namespace {

// The two catalogues are interleaved on purpose: row 1 of catalogue 1 is row 3 of the table, so an
// edit that confused the two positions would hit the wrong record. The comment and the blank line
// yield no rows.
const char* kTable =
    "# comment\n"
    "1\t0\t03\tConcrete\tBéton\n"
    "2\t0\t03\tConcrete\tBéton\n"
    "2\t0\t09\tFinishes\tFinitions\n"
    "\n"
    "1\t0\t09\tFinishes\tFinitions\n";

// The ASSERT macros need a function that returns void, and a failure leaves this helper but not
// the test that called it.
void fill(DivisionTitleSet& set, const char* table = kTable) {
    std::vector<DivisionTitleRecord> rows;
    ASSERT_TRUE(parseDivisionTitleTable(table, rows, nullptr));
    ASSERT_EQ(set.createTable(), 0);
    for (const auto& r : rows)
        ASSERT_EQ(set.insert(r), 0);
}

std::vector<DivisionTitleRecord> readAll(DivisionTitleSet& set) {
    std::vector<DivisionTitleRecord> out;
    std::string error;
    EXPECT_EQ(set.readTitles(out, error), 0) << error;
    return out;
}

}  // namespace

TEST(DivisionTitles, TextTableRowsAndBadLines) {
    std::vector<DivisionTitleRecord> rows;
    ASSERT_TRUE(parseDivisionTitleTable(kTable, rows, nullptr));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].catalogue, 2);
    EXPECT_EQ(rows[0].french, "Béton");
    // The number beside each text is the expected line of the error, counted from 1 with comment
    // lines included, so the second case gives 2. The cases are a missing field, a one-digit
    // division, a catalogue that is no number, and one field too many.
    const std::pair<const char*, int> bad[] = {
        {"1\t0\t03\tConcrete\n", 1}, {"#\n1\t0\t3\tA\tB\n", 2}, {"x\t0\t03\tA\tB\n", 1}, {"1\t0\t03\tA\tB\tC\n", 1},
    };
    for (const auto& [text, line] : bad) {
        SCOPED_TRACE(text);
        int at = 0;
        EXPECT_FALSE(parseDivisionTitleTable(text, rows, &at));
        EXPECT_EQ(at, line);
    }
}

TEST(DivisionTitles, ReadsRowsInTableOrder) {
    DivisionTitleSet set;
    ASSERT_EQ(set.open(":memory:"), 0);
    fill(set);
    const auto rows = readAll(set);
    ASSERT_EQ(rows.size(), 4u);
    // Catalogue 1 in last place shows that rows come back in the order of insertion, not grouped
    // by catalogue.
    EXPECT_EQ(rows[3].catalogue, 1);
    EXPECT_EQ(rows[3].division, "09");
    // Text that looks like SQL is stored as it stands.
    EXPECT_EQ(set.updateTitles(rows[0].id, std::string("x'); DROP TABLE Titles; --"), std::nullopt), 0);
    EXPECT_EQ(readAll(set)[0].english, "x'); DROP TABLE Titles; --");
}

TEST(DivisionTitles, EditChangesOnlyTheChosenRowAndField) {
    DivisionTitleSet set;
    ASSERT_EQ(set.open(":memory:"), 0);
    fill(set);
    DivisionTitleCache cache(&set);
    // Loading with 1 takes the French titles. The cache counts catalogues from 0, so its catalogue
    // 0 is the records' catalogue 1, the one edited below.
    cache.load(1);
    cache.setCurrentCatalogue(0);
    ASSERT_EQ(cache.titleFor("09"), "Finitions");

    DivisionTitleRows rows(set, &cache);
    std::string error;
    ASSERT_EQ(rows.fill(1, error), 0);
    ASSERT_EQ(rows.rows().size(), 2u);
    // The last row of catalogue 1 is also the last row of the table: only it changes.
    ASSERT_EQ(rows.editRow(1, "Finishes", "Revêtements", error), 0);
    // Table row 2 has the same division and titles in catalogue 2 and must keep its text. The edit
    // has to show in three places: the database, the rows held in memory and the cache.
    const auto all = readAll(set);
    EXPECT_EQ(all[2].french, "Finitions");
    EXPECT_EQ(all[3].french, "Revêtements");
    EXPECT_EQ(all[3].english, "Finishes");
    EXPECT_EQ(rows.rows()[1].french, "Revêtements");
    EXPECT_EQ(cache.titleFor("09"), "Revêtements");
    // Two rows are loaded, so position 5 is answered with an error code and not used as an index.
    EXPECT_EQ(rows.editRow(5, "a", "b", error), kDivisionTitleNoRow);
}

TEST(DivisionTitles, EditThatChangesNothingWritesNothing) {
    DivisionTitleSet set;
    ASSERT_EQ(set.open(":memory:"), 0);
    fill(set);
    DivisionTitleRows rows(set, nullptr);
    std::string error;
    // The rows are now in memory, so the comparison of old and new titles below can work without
    // the database.
    rows.fill(2, error);
    set.close();  // any write would now fail
    EXPECT_EQ(rows.editRow(0, "Concrete", "Béton", error), 0);
    EXPECT_NE(rows.editRow(0, "Concrete!", "Béton", error), 0);
}

// The first column takes up to 50, the second up to 250 of what is left, and the third the
// remainder, again up to 250. For 400 that is 50, 250 and 100; for 576 the third is held at 250
// and 26 stay unused. A width of 40 goes wholly to the first column.
TEST(DivisionTitles, ColumnWidths) {
    const std::pair<int, std::array<int, 3>> cases[] = {
        {576, {50, 250, 250}}, {40, {40, 0, 0}}, {200, {50, 150, 0}}, {400, {50, 250, 100}},
    };
    for (const auto& [w, expected] : cases) {
        SCOPED_TRACE(w);
        EXPECT_EQ(divisionColumnWidths(w), expected);
    }
}

TEST(DivisionTitles, UserCopyMadeFromShippedFileOnce) {
    TestFolder dir;
    const std::string program = dir.file("program");
    std::filesystem::create_directories(program);
    std::string error;
    // With no shipped file to copy, the result is an empty path and a reason in the error text.
    EXPECT_EQ(prepareDivisionTitlesFile(dir.file("user"), program, error), "");
    EXPECT_FALSE(error.empty());
    {
        DivisionTitleSet shipped;
        // SQLite accepts a file of zero length as an empty database, so this gives open an
        // existing file to work on.
        std::ofstream(program + "/" + kDivisionTitlesFile).close();
        ASSERT_EQ(shipped.open(program + "/" + kDivisionTitlesFile), 0);
        fill(shipped);
    }
    const std::string user = prepareDivisionTitlesFile(dir.file("user"), program, error);
    ASSERT_EQ(user, dir.file("user") + "/" + kDivisionTitlesFile);
    DivisionTitleSet set;
    ASSERT_EQ(set.open(user), 0);
    auto rows = readAll(set);
    ASSERT_EQ(set.updateTitles(rows[0].id, std::string("Changed"), std::nullopt), 0);
    // Closed before the next preparation, so that the changed title is afterwards read from the
    // file and not from this connection.
    set.close();
    // A second use keeps the user's changes.
    EXPECT_EQ(prepareDivisionTitlesFile(dir.file("user"), program, error), user);
    ASSERT_EQ(set.open(user), 0);
    EXPECT_EQ(readAll(set)[0].english, "Changed");
}

TEST(DivisionTitles, ShippedDatabaseHoldsBothCatalogues) {
    DivisionTitleSet set;
    ASSERT_EQ(set.open(std::string(ORVALIN_BINARY_DIR) + "/" + kDivisionTitlesFile), 0) << set.error();
    // Reads the database from the build folder. No row may be skipped. The two catalogues use
    // different division numbers, such as 16 in the first and 48 in the second, so switching the
    // catalogue must change what is found.
    DivisionTitleCache cache(&set);
    ASSERT_EQ(cache.load(0), 0);
    EXPECT_EQ(cache.skipped(), 0);
    cache.setCurrentCatalogue(1);
    EXPECT_EQ(cache.titleFor("03"), "Concrete");
    EXPECT_EQ(cache.titleFor("48"), "Electrical Power Generation");
    EXPECT_EQ(cache.titleFor("PB"), "Bidding and Contract Requirements");
    cache.setCurrentCatalogue(0);
    EXPECT_EQ(cache.titleFor("16"), "Electrical");
    cache.load(1);
    cache.setCurrentCatalogue(1);
    // The expected text has a capital Ê, so a conversion that handled only ASCII letters would
    // fail here.
    EXPECT_EQ(cache.upperTitleFor("09"), "REVÊTEMENTS DE FINITION");
}

TEST(DivisionTitles, WindowIsSingleAndEditsThroughTheList) {
    TestFolder dir;
    const std::string path = dir.file(kDivisionTitlesFile);
    {
        std::ofstream(path).close();
        DivisionTitleSet set;
        ASSERT_EQ(set.open(path), 0);
        fill(set);
    }
    DivisionTitleCache cache;
    auto* w = DivisionTitlesWindow::open(path, &cache, false);
    ASSERT_NE(w, nullptr);
    // A second open while the window exists returns the same window and creates no other.
    EXPECT_EQ(DivisionTitlesWindow::open(path, &cache, false), w);
    EXPECT_EQ(w->list()->topLevelItemCount(), 2);
    EXPECT_TRUE(w->list()->topLevelItem(0)->isSelected());
    // The list is filled anew for the other catalogue, and its first row must be selected again.
    w->catalogueButton(1)->click();
    EXPECT_EQ(w->rows().catalogue(), 1);
    EXPECT_TRUE(w->list()->topLevelItem(0)->isSelected());
    w->editRow(1, "Finishes", "Finis");
    // Column 2, counted from 0, shows the French title. The edited row stays selected after the
    // list is updated.
    EXPECT_EQ(w->list()->topLevelItem(1)->text(2), "Finis");
    EXPECT_TRUE(w->list()->topLevelItem(1)->isSelected());
    w->close();
    // No event loop runs in the test, so the deletion that closing has queued must be carried out
    // by hand before current can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DivisionTitlesWindow::current(), nullptr);

    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // A file that cannot be opened gives no window and exactly one message, which the scripted
    // sink catches instead of showing a box.
    EXPECT_EQ(DivisionTitlesWindow::open(dir.file("missing.db"), &cache, false), nullptr);
    EXPECT_EQ(sink.boxes.size(), 1u);
}

TEST(DivisionTitles, ServiceCopiesTheShippedFileOnFirstUse) {
    TestFolder dir;
    DivisionTitlesService service(dir.file("user"), ORVALIN_BINARY_DIR);
    // Creating the service touches no file. The first load through its cache is what makes the
    // user's folder and copies the database into it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("user")));
    ASSERT_EQ(service.cache().load(0), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("user") + "/" + kDivisionTitlesFile));
    service.cache().setCurrentCatalogue(1);
    EXPECT_EQ(service.cache().titleFor("09"), "Finishes");

    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    DivisionTitlesService missing(dir.file("user2"), dir.file("nowhere"));
    // The failure of the copy reaches the caller as the load's return code, and the user is told
    // once.
    EXPECT_EQ(missing.cache().load(0), kDivisionTitlesOpenFailed);
    EXPECT_EQ(sink.boxes.size(), 1u);
}
