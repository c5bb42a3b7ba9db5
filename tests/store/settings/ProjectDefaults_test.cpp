/*
 * Checks how the header of a new project is built, changed by stored defaults and written back as
 * defaults. Values come from a profile or from a row of a data source, and both paths start from
 * the built-in header, which is itself compared byte for byte. A value that is out of range or
 * unreadable must leave the header's current one in place. The writing tests go the other way and
 * end in round trips through a memory profile and an INI file. Bits in the format flags tell
 * whether a setting belongs to the project itself, and they decide what is applied and stored.
 */
#include "store/settings/ProjectDefaults.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/headers/HdrLayout.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
using orvalin::text::HdrLayout;

namespace {

// The backslash separates two levels: Project lies below Settings.
constexpr const char* kP = "Settings\\Project";

// Hands out the prepared result unchanged. Left as constructed, it acts as a data source that
// could not be opened.
class FakeDefaults : public ProjectDefaultsSource {
public:
    ProjectDefaultsRead next;
    ProjectDefaultsRead readFirstRow() override { return next; }
};

// Returns a decoded copy. Changes to it reach the header only when they are put back with
// toBytes().
HdrLayout layoutOf(const ProjectHeader& h) { return HdrLayout::fromBytes(h.layout.data()); }

// The built-in header written out by hand, field by field.
std::vector<uint8_t> expectedBuiltInBytes() {
    // Bytes not set below must be zero in the built-in header.
    std::vector<uint8_t> b(672, 0);
    const uint8_t prefix[] = {'H', 'W', 'X', 0x11, 2, 1, 0xA0, 0x02};
    std::copy(std::begin(prefix), std::end(prefix), b.begin());
    // Running-header layout at 100: flags 6, kind 0, 3 rows, 72 columns, 5 items, revision 1.
    const uint8_t head[] = {6, 0, 0, 0, 3, 72, 5, 1};
    std::copy(std::begin(head), std::end(head), b.begin() + 100);
    const uint8_t items[5][8] = {
        {17, 0, 0, 1, 1, 1, 25, 3},  {18, 0, 1, 1, 27, 1, 55, 3}, {19, 0, 1, 1, 57, 1, 72, 1},
        {20, 0, 1, 1, 57, 2, 72, 2}, {21, 0, 1, 1, 57, 3, 72, 3},
    };
    // Items lie 16 bytes apart, and only the first 8 of each are filled. The fifth one starts at
    // 108 + 16 * 4 = 172.
    for (int i = 0; i < 5; ++i)
        std::copy(items[i], items[i] + 8, b.begin() + 108 + 16 * i);
    // Four 16-bit values, low byte first. Each is 25, so the high bytes stay 0.
    for (int i = 0; i < 4; ++i)
        b[472 + 2 * i] = 25;
    b[480] = 7;
    // The width 660 is 0x0294, stored as 0x94 and then 0x02. Splitting it by hand keeps the
    // expectation independent of the machine's byte order.
    b[516] = 660 & 0xFF;
    b[517] = 660 >> 8;
    const char font[] = "Courier New";
    // Copies the 11 letters without the terminator; the rest of the field is already zero.
    std::copy(font, font + 11, b.begin() + 518);
    b[550] = 11;
    b[551] = 0x80;
    b[553] = 3;
    // The tab block begins at byte 552, so this fills its places 2 to 14. The stops run from 5 * 1
    // + 17 = 22 to 5 * 13 + 17 = 82, the same values as in the tab block test.
    for (int n = 1; n <= 13; ++n)
        b[553 + n] = static_cast<uint8_t>(5 * n + 17);
    b[567] = 17;
    b[582] = 10;
    b[584] = 2;
    const uint8_t trailer[] = {0x11, 'M', 'E', 'T'};
    std::copy(std::begin(trailer), std::end(trailer), b.begin() + 668);
    return b;
}

// Applies the profile to a fresh built-in header, so whatever a test did not store must still have
// its built-in value.
ProjectHeader appliedFrom(MemoryProfile& p) {
    ProjectHeader h = builtInProjectHeader();
    applyRegistryProjectDefaults(h, p);
    return h;
}

}  // namespace

// The expectation is written out separately instead of being derived from the code, so an
// accidental change of an offset or a default shows up here.
TEST(ProjectDefaults, BuiltInHeaderByteForByte) {
    EXPECT_EQ(writeProjectHeader(builtInProjectHeader()), expectedBuiltInBytes());
}

TEST(ProjectDefaults, DefaultTabBlock) {
    const std::array<uint8_t, 28> tabs = SectionFormat::defaultTabs();
    const std::array<uint8_t, 28> want = {0,  3,  22, 27, 32, 37, 42, 47, 52, 57, 62, 67, 72, 77,
                                          82, 17, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    EXPECT_EQ(tabs, want);
    // The text has 41 numbers for 28 bytes. The first 15 bytes are written as they are, and the
    // other 13 as two groups with one nibble of each byte. The 17 at place 15 is 0x11, so it
    // appears as 001 at the head of both groups.
    EXPECT_EQ(formatTabBlock(want),
              "000,003,022,027,032,037,042,047,052,057,062,067,072,077,082,"
              "001,000,000,000,000,000,000,000,000,000,000,000,000,"
              "001,000,000,000,000,000,000,000,000,000,000,000,000");
    EXPECT_EQ(parseTabBlock(formatTabBlock(want)), want);
}

TEST(ProjectDefaults, ValuesFromTheProfile) {
    using Check = std::function<void(const ProjectHeader&)>;
    // Kept for the checks that expect no change. The lambdas refer to it, so it must outlive the
    // table.
    const ProjectHeader base = builtInProjectHeader();
    // A valid tab text that the cases also damage on purpose. It is 163 characters long, so
    // cutting it at 100 loses numbers. Its first three numbers take 11 characters, so substr(11)
    // lets a case replace the third with 200. Swapping the last three characters for 016 gives a
    // nibble above 15.
    const std::string goodTabs = formatTabBlock({0, 3, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55,
                                                 60, 65, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB});
    // One row of the table: the values to store, and a check on the header they lead to.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> stored;
        Check check;
    };
    const Case cases[] = {
        {"flags words", {{"ProjectPFlagsSet", "4"}, {"ProjectPFlagsValues", "65535"}},
         [](const ProjectHeader& h) {
             // The full 16-bit range is allowed, so 65535 is taken. The next case stores 70000,
             // which does not fit and is skipped.
             EXPECT_EQ(h.pFlagsSet, 4);
             EXPECT_EQ(h.pFlagsValues, 0xFFFF);
         }},
        {"flags word out of 16 bits", {{"ProjectPFlagsSet", "70000"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.pFlagsSet, 0); }},
        {"margins", {{"ProjectBM", "010,020,030,040"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.margins, (std::array<uint16_t, 4>{10, 20, 30, 40})); }},
        {"margins short or negative", {{"ProjectBM", "10,20"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.margins[0], 25); }},
        {"negative margin", {{"ProjectBM", "10,-20,30,40"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.margins[0], 25); }},
        // A mask of 0x08 applies only the width, removes the own font, size and
        // tabs, and leaves the justification alone.
        {"mask 0x08",
         {{"ProjectSFFlags", "8"}, {"ProjectSFDocWidth", "700"}, {"ProjectSFDefFont", "Arial"},
          {"ProjectSFJust", "1"}, {"ProjectSFDefFontSize", "9"}},
         [&](const ProjectHeader& h) {
             EXPECT_EQ(h.defaultFormat.width, 700);
             EXPECT_EQ(h.defaultFormat.flags, 0x80 | 0x08);
             EXPECT_EQ(h.defaultFormat.fontText(), "Courier New");
             EXPECT_EQ(h.defaultFormat.fontSize, 11);
         }},
        {"everything of the format",
         {{"ProjectSFJust", "1"}, {"ProjectSFDocWidth", "700"}, {"ProjectSFDefFont", "Arial"},
          {"ProjectSFDefFontSize", "9"}, {"ProjectSFTIS", goodTabs}},
         [&](const ProjectHeader& h) {
             // No flags value is stored, so each setting that is present applies. 0x7E joins 0x04
             // and 0x02 for the justification, 0x08 for the width, 0x10 for the font, 0x20 for the
             // size and 0x40 for the tabs. With justification 0, as in the next case, 0x04 is set
             // but 0x02 is not.
             EXPECT_EQ(h.defaultFormat.flags, 0x80 | 0x7E);
             EXPECT_EQ(h.defaultFormat.fontText(), "Arial");
             EXPECT_EQ(h.defaultFormat.fontSize, 9);
             EXPECT_EQ(h.defaultFormat.tabs[2], 5);
             EXPECT_EQ(h.defaultFormat.tabs[15], 0x12);
             EXPECT_EQ(h.defaultFormat.tabs[27], 0xAB);
         }},
        {"justification off", {{"ProjectSFJust", "0"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.defaultFormat.flags, 0x80 | 0x04); }},
        {"width, size and tabs out of range",
         {{"ProjectSFDocWidth", "0"}, {"ProjectSFDefFontSize", "300"},
          {"ProjectSFTIS", "000,003,200" + goodTabs.substr(11)}},
         [&](const ProjectHeader& h) {
             // The three bad values must leave the whole format alone, including the flags that
             // would mark them as the project's own.
             EXPECT_EQ(h.defaultFormat, base.defaultFormat);
         }},
        {"width too wide", {{"ProjectSFDocWidth", "40000"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.defaultFormat.width, 660); }},
        {"long font name", {{"ProjectSFDefFont", std::string(40, 'F')}},
         [](const ProjectHeader& h) {
             // The name is cut to 30 characters, which leaves one byte of the 31-byte field free.
             EXPECT_EQ(h.defaultFormat.fontText(), std::string(30, 'F'));
             EXPECT_EQ(h.defaultFormat.fontName.size(), 31u);
         }},
        {"truncated tab text", {{"ProjectSFTIS", goodTabs.substr(0, 100)}},
         [&](const ProjectHeader& h) { EXPECT_EQ(h.defaultFormat.tabs, base.defaultFormat.tabs); }},
        {"nibble out of range", {{"ProjectSFTIS", goodTabs.substr(0, goodTabs.size() - 3) + "016"}},
         [&](const ProjectHeader& h) { EXPECT_EQ(h.defaultFormat.tabs, base.defaultFormat.tabs); }},
        {"list of contents",
         {{"ProjectLOCPrintDivTitles", "0"}, {"ProjectLOCPrintDivNbrs", "5"},
          {"ProjectLOCNumberSuffix", "abcd"}},
         [](const ProjectHeader& h) {
             // The built-in value is 7. The stored 0 clears bit 1, the stored 5 clears bit 2, and
             // bit 4 stays because nothing is stored for it.
             EXPECT_EQ(h.locOptions, 4);  // a stored 5 is not true in the profile
             // The field has 4 bytes, and the text is cut to 3 characters.
             EXPECT_EQ(fieldText(h.locSuffix), "abc");
         }},
        {"default layout 241", {{"ProjectHdrDefaultLayout", "241"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.headerOptions, 0x81); }},
        {"default layout 2", {{"ProjectHdrDefaultLayout", "2"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.headerOptions, 2); }},
        {"default layout 7", {{"ProjectHdrDefaultLayout", "7"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.headerOptions, 0); }},
        {"custom header any nonzero", {{"ProjectHdrCustom", "5"}},
         [](const ProjectHeader& h) { EXPECT_EQ(h.customHeader, 1); }},
        {"CSC layout", {{"ProjectHdrCustomLayout", "2"}},
         [](const ProjectHeader& h) {
             // Choosing another layout kind replaces the items as well, so there are now six
             // instead of the five built-in ones.
             HdrLayout l = layoutOf(h);
             EXPECT_EQ(l.kind, 2);
             EXPECT_EQ(l.itemCount, 6);
             EXPECT_EQ(l.item(6)->lastCol, 64);
         }},
        {"layout kind out of range", {{"ProjectHdrCustomLayout", "5"}},
         [&](const ProjectHeader& h) { EXPECT_EQ(h.layout, base.layout); }},
        {"underlines 1 and 2 swap", {{"ProjectHdrCustomUnderlines", "1"}},
         [](const ProjectHeader& h) { EXPECT_EQ(layoutOf(h).flags, 4); }},
        {"underlines 2", {{"ProjectHdrCustomUnderlines", "2"}},
         [](const ProjectHeader& h) { EXPECT_EQ(layoutOf(h).flags, 2); }},
        {"underlines out of range", {{"ProjectHdrCustomUnderlines", "4"}},
         [](const ProjectHeader& h) { EXPECT_EQ(layoutOf(h).flags, 6); }},
        {"rows, columns, revision, items",
         {{"ProjectHdrCustomLines", "4"}, {"ProjectHdrCustomColumns", "80"},
          {"ProjectHdrCustomRevision", "7"}, {"ProjectHdrCustomItems", "3"}},
         [](const ProjectHeader& h) {
             HdrLayout l = layoutOf(h);
             EXPECT_EQ(l.rows, 4);
             EXPECT_EQ(l.columns, 80);
             EXPECT_EQ(l.revision, 7);
             // A stored count alone shortens the list; no item record has to be stored for it.
             EXPECT_EQ(l.itemCount, 3);
         }},
        {"rows, columns and items beyond the grid",
         {{"ProjectHdrCustomLines", "11"}, {"ProjectHdrCustomColumns", "161"},
          {"ProjectHdrCustomItems", "9"}, {"ProjectHdrCustomRevision", "256"}},
         [&](const ProjectHeader& h) { EXPECT_EQ(h.layout, base.layout); }},
        {"item record",
         {{"ProjectHdrCustomItem2", "002,000,003,003,030,001,070,002"}},
         [](const ProjectHeader& h) {
             // The record's numbers are spread over the item's fields. Its 2 is joined with the
             // high nibble 0x10 already there and gives 18. The 30 and 70 become first and last
             // column, and the final 2 the last row.
             const HdrLayout l = layoutOf(h);
             const auto& it = *l.item(2);
             EXPECT_EQ(it.code, 18);  // high nibble kept
             EXPECT_EQ(it.gap, 3);
             EXPECT_EQ(it.align, 3);
             EXPECT_EQ(it.firstCol, 30);
             EXPECT_EQ(it.lastCol, 70);
             EXPECT_EQ(it.lastRow, 2);
         }},
        {"item records outside the grid or table",
         {{"ProjectHdrCustomItem1", "001,000,000,001,001,001,200,003"},
          {"ProjectHdrCustomItem2", "002,000,000,001,050,001,040,003"},
          {"ProjectHdrCustomItem3", "003,000,000,001,001,001,010,011"},
          {"ProjectHdrCustomItem4", "009,000,000,001,001,001,010,001"},
          {"ProjectHdrCustomItem5", "005,000,000,001,001"},
          {"ProjectHdrCustomItem6", ""}},
         [&](const ProjectHeader& h) { EXPECT_EQ(h.layout, base.layout); }},
    };
    // Each case gets a profile of its own, so no stored value leaks into the next. In the last
    // case, each of the six records is refused for its own reason: column 200, a first column
    // after the last one, row 11, code 9, only five numbers, and an empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryProfile p;
        for (const auto& [name, value] : c.stored)
            p.setUser(kP, name, value);
        c.check(appliedFrom(p));
    }
}

// The two sources read booleans differently. In a data source -1 and 2 both count as true, while
// the profile reads -1 as false.
TEST(ProjectDefaults, DataSourceBooleansAreAnyNonzero) {
    ProjectDefaultsRow row{};
    row[orvalin::text::keyProjectSFJust] = "-1";
    row[orvalin::text::keyProjectLOCPrintDivTitles] = "0";
    row[orvalin::text::keyProjectLOCULDivTitles] = "2";
    auto source = FakeDefaults();
    source.next.opened = true;
    source.next.first = row;
    ProjectHeader h = builtInProjectHeader();
    // Set beforehand to show that a row without width and size takes these marks away again.
    h.defaultFormat.flags |= 0x08 | 0x20;  // the project's own width and size
    EXPECT_EQ(applyDatabaseProjectDefaults(h, source), 1);
    EXPECT_EQ(h.defaultFormat.flags, 0x80 | 0x04 | 0x02);  // absent: no longer its own
    // Starting from 7, the stored 0 clears bit 1. Bit 2 stays because its value is absent, and the
    // 2 for underlining keeps bit 4.
    EXPECT_EQ(h.locOptions, 0x02 | 0x04);

    MemoryProfile p;
    p.setUser(kP, "ProjectSFJust", "-1");
    EXPECT_EQ(appliedFrom(p).defaultFormat.flags, 0x80 | 0x04);  // justification off
}

// A stored value that cannot be read is skipped: it used to count as absent
// and remove the project's own width, size or tabs.
TEST(ProjectDefaults, UnreadableValuesLeaveTheProjectsOwnSettings) {
    struct Case {
        int key;
        const char* value;
    };
    const Case cases[] = {
        {orvalin::text::keyProjectSFDocWidth, "seven"},
        {orvalin::text::keyProjectSFDocWidth, "0"},
        {orvalin::text::keyProjectSFDefFontSize, "300"},
        {orvalin::text::keyProjectSFTIS, "001,002"},
        {orvalin::text::keyProjectSFJust, "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(orvalin::text::projectPropertyKey(c.key)) + "=" + c.value);
        ProjectDefaultsRow row{};
        row[c.key] = c.value;
        FakeDefaults source;
        source.next.opened = true;
        source.next.first = row;
        ProjectHeader h = builtInProjectHeader();
        // The project claims all these settings as its own before the row is applied, so a mark
        // lost through an unreadable value would be noticed.
        h.defaultFormat.flags |= 0x04 | 0x02 | 0x08 | 0x20 | 0x40;
        h.defaultFormat.width = 612;
        h.defaultFormat.fontSize = 9;
        ProjectHeader before = h;
        // The result is still 1: a row was read, even though its only value could not be used.
        EXPECT_EQ(applyDatabaseProjectDefaults(h, source), 1);
        // Picks the mark that belongs to the key under test. Only this one is checked, because the
        // settings absent from the row may lose theirs.
        const uint8_t own = c.key == orvalin::text::keyProjectSFDocWidth      ? 0x08
                            : c.key == orvalin::text::keyProjectSFDefFontSize ? 0x20
                            : c.key == orvalin::text::keyProjectSFTIS         ? 0x40
                                                                              : 0x04;
        EXPECT_EQ(h.defaultFormat.flags & own, own);
        EXPECT_EQ(h.defaultFormat.width, before.defaultFormat.width);
        EXPECT_EQ(h.defaultFormat.fontSize, before.defaultFormat.fontSize);
        EXPECT_EQ(h.defaultFormat.tabs, before.defaultFormat.tabs);
    }
}

TEST(ProjectDefaults, UnreadableOrEmptyDataSource) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    FakeDefaults failing;
    // opened stays false, so this is a failed read whose reason must appear in the message.
    failing.next.diagnostic = "IM002 Data source name not found";
    ProjectHeader h = builtInProjectHeader();
    EXPECT_EQ(applyDatabaseProjectDefaults(h, failing), -1);
    EXPECT_EQ(h, builtInProjectHeader());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("IM002"), std::string::npos);
    // Finding the text at position 0 means that the message starts with it.
    EXPECT_EQ(sink.boxes[0].text.rfind("The defaults for new projects", 0), 0u);
    // The message follows the interface language.
    orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::French);
    EXPECT_EQ(applyDatabaseProjectDefaults(h, failing), -1);
    // The language holds for the whole process, so it is set back before any check could end the
    // test early.
    orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::English);
    ASSERT_EQ(sink.boxes.size(), 2u);
    // The literal is split after the accented letter because the f that follows would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(sink.boxes[1].text.rfind("Les valeurs par d\xc3\xa9" "faut des nouveaux projets", 0), 0u);
    EXPECT_NE(sink.boxes[1].text.find("IM002"), std::string::npos);
    // Drops the French message, so the count of 1 at the end shows that the empty table added
    // none.
    sink.boxes.pop_back();

    FakeDefaults empty;
    empty.next.opened = true;
    EXPECT_EQ(applyDatabaseProjectDefaults(h, empty), 0);
    EXPECT_EQ(h, builtInProjectHeader());
    EXPECT_EQ(sink.boxes.size(), 1u);
}

TEST(ProjectDefaults, WrittenHeaderLayoutKind) {
    // With the top bit set, the text is 240 plus the layout number, so 0x82 becomes 242. A number
    // of 0 is written like 1, which makes both 0x80 and 0x81 come out as 241.
    const std::pair<uint8_t, const char*> cases[] = {
        {0x81, "241"}, {0x82, "242"}, {0x02, "2"}, {0x01, "1"}, {0x00, "0"}, {0x80, "241"}};
    for (auto [options, stored] : cases) {
        SCOPED_TRACE(int(options));
        MemoryProfile p;
        ProjectHeader h = builtInProjectHeader();
        h.headerOptions = options;
        ASSERT_TRUE(writeProjectDefaults(h, p));
        EXPECT_EQ(p.readText(kP, "ProjectHdrDefaultLayout"), stored);
    }
}

TEST(ProjectDefaults, ItemsBeyondTheCountAreDeleted) {
    MemoryProfile p;
    // All eight records exist beforehand, so the test can tell a deleted record from one that was
    // never written.
    for (int n = 1; n <= 8; ++n)
        p.setUser(kP, "ProjectHdrCustomItem" + std::to_string(n), "old");
    ProjectHeader h = builtInProjectHeader();
    HdrLayout l = layoutOf(h);
    l.itemCount = 3;
    h.layout = l.toBytes();
    ASSERT_TRUE(writeProjectDefaults(h, p));
    // Only the low nibble of the code is stored: the built-in 17 is 0x11 and becomes 001. Reading
    // a record puts the high nibble back from the header.
    EXPECT_EQ(p.readText(kP, "ProjectHdrCustomItem1"), "001,000,000,001,001,001,025,003");
    EXPECT_EQ(p.readText(kP, "ProjectHdrCustomItem3"), "003,000,001,001,057,001,072,001");
    for (int n = 4; n <= 8; ++n)
        EXPECT_FALSE(p.readText(kP, "ProjectHdrCustomItem" + std::to_string(n))) << n;
}

TEST(ProjectDefaults, WrittenValuesOfTheBuiltInHeader) {
    MemoryProfile p;
    ASSERT_TRUE(writeProjectDefaults(builtInProjectHeader(), p));
    // The underline value has its bits in another order than the layout flags: 1 stands for flag 4
    // and 2 for flag 2. The built-in flags 6 therefore become 3.
    const std::pair<const char*, const char*> want[] = {
        {"ProjectPFlagsSet", "0"},          {"ProjectPFlagsValues", "0"},
        {"ProjectBM", "025,025,025,025"},   {"ProjectLOCPrintDivTitles", "1"},
        {"ProjectLOCPrintDivNbrs", "1"},    {"ProjectLOCULDivTitles", "1"},
        {"ProjectHdrDefaultLayout", "0"},   {"ProjectHdrCustom", "0"},
        {"ProjectHdrCustomLayout", "0"},    {"ProjectHdrCustomUnderlines", "3"},
        {"ProjectHdrCustomLines", "3"},     {"ProjectHdrCustomColumns", "72"},
        {"ProjectHdrCustomRevision", "1"},  {"ProjectHdrCustomItems", "5"},
        {"ProjectHdrCustomItem5", "005,000,001,001,057,003,072,003"},
    };
    for (auto [name, value] : want)
        EXPECT_EQ(p.readText(kP, name), value) << name;
    // Not the project's own: not stored. Never written: the record-set-only values.
    for (const char* name : {"ProjectSFJust", "ProjectSFDocWidth", "ProjectSFDefFont",
                             "ProjectSFDefFontSize", "ProjectSFTIS", "ProjectSFFlags",
                             "ProjectLOCNumberSuffix", "ID", "ProjectAccess", "ProjectAUser",
                             "ProjectHdrCustomItem6"})
        EXPECT_FALSE(p.readText(kP, name)) << name;

    // CSC layout: lines from the first row of item 5 to the last row of item 6.
    ProjectHeader csc = builtInProjectHeader();
    HdrLayout l = layoutOf(csc);
    // The old items are cleared before the six of the other layout kind are filled in, and the
    // layout is then put back into the header as bytes.
    orvalin::text::clearHdrLayoutItems(l);
    orvalin::text::setHdrLayoutItems(l, 2, false);
    csc.layout = l.toBytes();
    ASSERT_TRUE(writeProjectDefaults(csc, p));
    EXPECT_EQ(p.readText(kP, "ProjectHdrCustomLines"), "3");
    EXPECT_EQ(p.readText(kP, "ProjectHdrCustomLayout"), "2");
    EXPECT_EQ(p.readText(kP, "ProjectHdrCustomItem6"), "006,000,000,001,001,003,064,003");
}

// Takes a project that differs from the built-in header in many fields through storing, comparing
// and making a new project. Kind, title and language are set too, but they are not part of the
// defaults and must not disturb the match.
TEST(ProjectDefaults, StoredProjectRoundTripsAndMatches) {
    ProjectHeader project = builtInProjectHeader();
    project.kind = 3;
    project.setTitle("Hospital wing");
    project.language = 1;
    project.headerOptions = 0x82;
    project.customHeader = 1;
    project.pFlagsSet = 0x0004;
    project.pFlagsValues = 0x0004;
    project.margins = {50, 60, 70, 80};
    project.locOptions = 0x05;
    project.locSuffix = makeField("-A", 4);
    project.defaultFormat.width = 720;
    project.defaultFormat.fontName = makeField("Liberation Mono", 31);
    project.defaultFormat.fontSize = 10;
    project.defaultFormat.flags = 0x80 | 0x7E;
    project.defaultFormat.tabs[2] = 5;
    // The two nibbles differ, so mixing them up in the stored text would change the value. The
    // built-in 0x11 could not show that.
    project.defaultFormat.tabs[20] = 0x3C;
    HdrLayout l = layoutOf(project);
    orvalin::text::clearHdrLayoutItems(l);
    orvalin::text::setHdrLayoutItems(l, 2, false);
    // The details are changed after the items have been set up, so that the set-up cannot
    // overwrite them. Item 2 is widened to match the 80 columns.
    l.setLineStyle(1);
    l.columns = 80;
    l.item(2)->lastCol = 80;
    project.layout = l.toBytes();
    project.reserved484 = 0xDEADBEEF;

    MemoryProfile p;
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    SYSIO sys(p, std::make_shared<FakeDefaults>());
    // A null pointer stands for the built-in header. With an empty profile, the defaults are the
    // built-in ones, so it matches.
    EXPECT_EQ(sys.projectMatchesDefaults(nullptr), 1);  // nothing stored yet
    EXPECT_EQ(sys.projectMatchesDefaults(&project), 0);
    // The word is cleared even though the comparison says no.
    EXPECT_EQ(project.reserved484, 0u);
    project.reserved484 = 0xDEADBEEF;

    ASSERT_EQ(sys.storeProjectAsDefaults(project), 1);
    EXPECT_EQ(project.reserved484, 0u);
    // Setting the word again before the store had no effect on this result, since storing clears
    // it once more.
    EXPECT_EQ(sys.projectMatchesDefaults(&project), 1);
    EXPECT_EQ(sys.projectMatchesDefaults(nullptr), 0);

    // A new project made from the stored defaults.
    ProjectHeader made = builtInProjectHeader();
    applyRegistryProjectDefaults(made, p);
    EXPECT_EQ(made.headerOptions, 0x82);
    EXPECT_EQ(made.margins, project.margins);
    EXPECT_EQ(made.defaultFormat, project.defaultFormat);
    EXPECT_EQ(made.layout, project.layout);
    EXPECT_EQ(fieldText(made.locSuffix), "-A");
    EXPECT_EQ(made.locOptions, 0x05);

    // Nothing changed: nothing is written.
    p.log.clear();
    ASSERT_EQ(sys.storeProjectAsDefaults(project), 1);
    // The front of the log is looked at only if the check fails, and then the log is not empty.
    EXPECT_TRUE(p.log.empty()) << p.log.front();

    // Back to the built-in defaults.
    ASSERT_EQ(sys.saveProjectDefaults(nullptr), 1);
    EXPECT_EQ(sys.projectMatchesDefaults(nullptr), 1);
    EXPECT_EQ(sys.projectMatchesDefaults(&project), 0);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST(ProjectDefaults, FailedWritesAreReported) {
    MemoryProfile p;
    SYSIO sys(p, std::make_shared<FakeDefaults>());
    // Makes the profile refuse writes, so both ways of saving have to return 0.
    p.failWrites = true;
    ProjectHeader h = builtInProjectHeader();
    h.reserved484 = 5;
    EXPECT_EQ(sys.storeProjectAsDefaults(h), 0);
    // The word is cleared although nothing could be stored, so it cannot be used to tell whether
    // saving worked.
    EXPECT_EQ(h.reserved484, 0u);
    EXPECT_EQ(sys.saveProjectDefaults(nullptr), 0);
}

TEST(ProjectDefaults, ProfileFileRoundTrip) {
    TestFolder dir;
    ProjectHeader project = builtInProjectHeader();
    project.margins = {11, 22, 33, 44};
    // Marks the tabs as the project's own; without this bit they would not be stored at all.
    project.defaultFormat.flags |= 0x40;
    project.defaultFormat.tabs[3] = 31;
    const std::string file = dir.write("user.ini", "");
    {
        // The profile lives in a block of its own, so it is flushed and gone before the file is
        // read.
        QSettingsProfile p(file, "");
        ASSERT_TRUE(writeProjectDefaults(project, p));
        ASSERT_TRUE(p.flush());
    }
    // QSettings objects for the same path share their values within a process. Reading from a copy
    // under another name makes sure the values come from the file.
    const std::string copy = dir.write("copy.ini", TestFolder::read(file));
    // The value stands in quotes because QSettings would read bare commas in an INI file as a
    // list.
    EXPECT_NE(TestFolder::read(copy).find("Project\\ProjectBM=\"011,022,033,044\""),
              std::string::npos)
        << TestFolder::read(copy);
    QSettingsProfile p(copy, "");
    ProjectHeader made = builtInProjectHeader();
    applyRegistryProjectDefaults(made, p);
    EXPECT_EQ(made.margins, project.margins);
    EXPECT_EQ(made.defaultFormat.tabs, project.defaultFormat.tabs);
    EXPECT_EQ(made.defaultFormat.flags, project.defaultFormat.flags);
}
