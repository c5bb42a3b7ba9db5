/*
 * Builds the section list from real projects and checks its rows, sort keys, counts, tree and
 * selection records, and also checks the pure rule functions behind them. The SectionListRules
 * tests pass hand-made values straight to those functions. The SectionListTest cases add sections
 * through io, set settings or frame switches, and only then call refreshViews, since the rows are
 * a snapshot of that read. After that, rebuild and sortRows rearrange the snapshot without going
 * back to the store.
 */
#include "workspace/list/PFileViewers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// The defaults describe an ordinary current section, so a test names just the fields it is about.
// Designated initializers must follow the order of declaration here, so moving a member can stop
// the calls to add from compiling.
struct Shape {
    const char* number = "011000";
    int32_t role = 0, type = 0, state = 3;
    uint8_t flags = 0, pages = 0, suffix1 = 0;
    uint16_t user = 0;
    uint8_t release = 0;
    const char* title = "Title";
    const char* date = "2026/01/02";
};

// A project made in the test, with the list's settings at their defaults.
class SectionListTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a test can rely on slot naming an
    // open project.
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // Stores one section with a small body and returns its code. The result is checked with EXPECT
    // because ASSERT macros only work in functions that return void.
    uint16_t add(const Shape& s) {
        SectionDescriptor d;
        d.role = s.role;
        d.type = s.type;
        d.state = s.state;
        d.flags = s.flags;
        d.pageCount = s.pages;
        d.suffix1 = s.suffix1;
        // The user number and the release index travel in these two oddly named fields. The
        // damaged-entry test overwrites the same values in the stored bytes 50 to 51 and 56.
        d.cleared50 = s.user;
        d.cleared56 = s.release;
        // Each size counts the closing NUL: six digits need 7 bytes, "2026/01/02" needs 11 and
        // "10:00:00" needs 9.
        d.number = makeField(s.number, 7);
        d.title = makeField(s.title, 80);
        d.date = makeField(s.date, 11);
        d.time = makeField("10:00:00", 9);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, "body\r\n", false, nullptr), 0);
        return c;
    }

    // Makes later the next version of earlier and stamps earlier.
    void supersede(uint16_t earlier, uint16_t later) {
        // The later section comes first in this call. The links of the whole slot are rebuilt
        // before the stamp, so that earlier already has its successor when it is stamped; a
        // stamped section without one counts as removed.
        io.linkSectionVersion(later, earlier);
        io.rebuildSectionLinks(slot);
        io.stampSection(earlier);
    }

    // Collects what a user would read in column c, row by row in list order, so one comparison
    // checks both the order and the formatting.
    std::vector<std::string> column(const PFileViewers& v, int c) {
        std::vector<std::string> out;
        for (const auto& r : v.rows())
            out.push_back(v.cellText(r, c));
        return out;
    }

    // Gives nullptr for a section that has no row. The pointer leads into the viewer's own rows,
    // so use it before the next refresh, rebuild or sort.
    const SectionRow* rowOf(const PFileViewers& v, uint16_t code) {
        const int i = v.rowOf(code);
        return i < 0 ? nullptr : &v.rows()[size_t(i)];
    }

    // Members are destroyed in reverse order, so io is gone before the folder that holds its
    // project file.
    TestFolder folder;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
};

}  // namespace

TEST(SectionListRules, BucketsStayInsideTheTable) {
    // Each case pairs a state and a number with a bucket. The leading two digits pick the bucket
    // up to 48, so "12345" gives 12 and "481000" gives 48. "A1234" gives 49 and "Z1234" gives 56,
    // but "H1234" has no bucket of its own. State 7 gives 57 even for "011000", and 58 takes what
    // is left: 49 and above, unlisted letters and an empty number.
    const std::pair<std::pair<int, const char*>, int> cases[] = {
        {{3, "12345"}, 12}, {{3, "011000"}, 1},  {{3, "481000"}, 48}, {{3, "491000"}, 58},
        {{3, "49000"}, 58}, {{3, "99999"}, 58},  {{3, "A1234"}, 49},  {{3, "Z1234"}, 56},
        {{3, "512345"}, 58}, {{3, ""}, 58},      {{7, "011000"}, 57}, {{3, "H1234"}, 58},
    };
    for (const auto& [in, bucket] : cases) {
        SCOPED_TRACE(in.second);
        EXPECT_EQ(divisionBucket(in.first, in.second), bucket);
    }
    // Index 34 is the last one with a label. Index 0, the first two past the end and the largest
    // value a byte can hold must all give "unknown" instead of reading beyond the labels.
    EXPECT_STREQ(historyLabel(0), "unknown");
    EXPECT_STREQ(historyLabel(34), "2012-01");
    EXPECT_STREQ(historyLabel(35), "unknown");
    EXPECT_STREQ(historyLabel(36), "unknown");
    EXPECT_STREQ(historyLabel(255), "unknown");
}

TEST(SectionListRules, KindImagesLabelsAndLanguage) {
    struct Case {
        int32_t type, state;
        uint8_t flags;
        bool checkedOut, stamped, hasLater, french;
        int image;
        const char* label;
        const char* letter;
    };
    // Two pairs of rows differ in one input each. A stamped entry in state 4 reads "Edited" when a
    // later version exists and "Removed" when none does, with image 1 both times. Type 5 in state
    // 7 reads "Deletion" with flags 0x48 and "External" with none. State 12 has no meaning in the
    // list and must give image 0 and an empty label.
    const Case cases[] = {
        {1, 0, 0, false, false, false, false, 7, "Structured", "B"},
        {0, 0, 0, false, false, false, false, 6, "Master", "E"},
        {0, 3, 0, true, false, false, false, 2, "Section", "E"},
        {0, 3, 0x02, false, false, false, true, 10, "Section", "F"},
        {0, 4, 0, false, true, true, false, 1, "Edited", "E"},
        {0, 4, 0, false, true, false, false, 1, "Removed", "E"},
        {0, 5, 0, false, false, false, false, 3, "Saved", "E"},
        {0, 6, 0, false, false, false, false, 0, "INVALID", "E"},
        {5, 7, 0x08 | 0x40, false, false, false, false, 13, "Deletion", "B"},
        {5, 7, 0, false, false, false, false, 15, "External", "B"},
        {0, 12, 0, false, false, false, false, 0, "", "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EntryFields e;
        e.type = c.type;
        e.state = c.state;
        e.flags = c.flags;
        e.checkedOut = c.checkedOut;
        e.stamped = c.stamped;
        e.hasLater = c.hasLater;
        // Only the lowest bit separates the languages: 0x81 gives "F" and 0x80 gives "E". Types 1
        // and 5 give "B" in the table whatever this bit says.
        e.formatFlags = c.french ? 0x81 : 0x80;
        const KindImage k = kindImageAndLabel(e, false, false);
        EXPECT_EQ(k.image, c.image);
        EXPECT_EQ(k.label, c.label);
        EXPECT_EQ(languageCode(e, false), c.letter);
    }
    // With the second argument true, the letter follows the option bits instead of the format
    // flags: bit 0x01 present in both set and value gives "F", and no bits give "A".
    EntryFields french;
    french.optionSet = french.optionValue = 0x01;
    EXPECT_EQ(languageCode(french, true), "F");
    EntryFields english;
    EXPECT_EQ(languageCode(english, true), "A");
    // The same invalid state gave image 0 in the table above, where the second argument was false;
    // with it true the image is 4.
    EntryFields invalid;
    invalid.state = 6;
    EXPECT_EQ(kindImageAndLabel(invalid, true, false).image, 4);
}

TEST(SectionListRules, ColumnWidths) {
    ColumnSizing all;
    all.enabled.fill(true);
    ColumnSizing grouped = all;
    grouped.grouped = true;
    grouped.retired = true;  // no superseded section counted: no extra room for six-digit numbers
    grouped.widthClass = 3;
    ColumnSizing some = all;
    some.enabled[3] = some.enabled[7] = false;
    some.widthClass = 5;
    // Both flags are needed before the number column gets room for retired marks, unlike in the
    // grouped case, which has retired alone.
    some.retired = some.anySuperseded = true;
    some.extraWidth = 2;
    // The title takes what the other seven columns leave. At 581 they use 52+21+61+42+118+42+66 =
    // 402, so 179 remain. At 100 the first two use 73, the third is cut to 27 and the rest get
    // nothing. Grouping widens the first column by 28, which the title loses. In the last case the
    // extra 2 goes to columns 2 and 6, and the disabled title stays at 0 although 157 pixels are
    // left over.
    const std::tuple<int, ColumnSizing, std::array<int, kColumns>> cases[] = {
        {581, all, {52, 21, 61, 42, 118, 42, 66, 179}},
        {100, all, {52, 21, 27, 0, 0, 0, 0, 0}},
        {-5, all, {0, 0, 0, 0, 0, 0, 0, 0}},
        {581, grouped, {80, 21, 61, 42, 118, 42, 66, 151}},
        {581, some, {112, 21, 63, 0, 118, 42, 68, 0}},
    };
    for (const auto& [width, s, expected] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(sizeColumns(width, s), expected);
    }
}

// A font of 7 pixels a byte; the titles as the header measured them.
TEST(SectionListRules, ColumnWidthsHoldTheirTextsInTheListFont) {
    // Round, made-up measures stand in for a real font, so each expected width below can be worked
    // out by hand.
    ColumnTextMeasure m;
    m.textWidth = [](std::string_view t) { return 7 * int(t.size()); };
    m.titleWidths = {50, 10, 50, 40, 80, 45, 60, 35};
    m.cellPadding = 6;
    m.iconWidth = 20;
    // Headings are bold: 8 pixels a character (code point).
    m.headingTextWidth = [](std::string_view t) {
        // Skips UTF-8 continuation bytes, whose top two bits are 10. A bullet takes three bytes
        // but counts as one character, so "00 " with eight bullets measures 11 characters.
        return 8 * int(std::count_if(t.begin(), t.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
    };
    struct Case {
        bool french;
        int history;  // the widest label: "Structured", or "Sauvegard\xC3\xA9" in eleven bytes
    };
    for (const Case& c : {Case{false, 7 * 10 + 6}, Case{true, 7 * 11 + 6}}) {
        SCOPED_TRACE(c.french);
        ColumnSizing s;
        s.enabled.fill(true);
        fitColumnWidths(s, m, c.french);
        // A fixed column is as wide as its widest text plus the padding, or as its title if that
        // is wider. One letter needs 7 + 6 = 13 against a title of 10. In column 5 three digits
        // need 27, so the title's 45 wins, and it gets no further padding.
        EXPECT_EQ(s.fixed[1], 7 + 6);
        EXPECT_EQ(s.fixed[2], c.history);
        EXPECT_EQ(s.fixed[3], 7 * 5 + 6);
        EXPECT_EQ(s.fixed[4], 7 * 20 + 6);  // "0000/00/00  00:00:00"
        EXPECT_EQ(s.fixed[5], 45);          // the title is wider than three digits
        EXPECT_EQ(s.fixed[6], 7 * 10 + 6);
        // "00000", "00 00 00", "00 00 00.00" and "00 00 00.00.00" after the icon.
        EXPECT_EQ(s.numberWidths, (std::array<int, 4>{20 + 35 + 6, 20 + 56 + 6, 20 + 77 + 6, 20 + 98 + 6}));
        // The step equals the icon width, and each of grouping and retired marks adds one such
        // step to the section column.
        EXPECT_EQ(s.numberStep, 20);

        // The rules of the list stay: the class picks the number width, grouping
        // and retired sections add a step, the title takes the rest.
        s.widthClass = 5;
        s.grouped = s.retired = s.anySuperseded = true;
        const auto w = sizeColumns(900, s);
        // Class 5 picks the last number width, 20 + 98 + 6 = 124. Grouping and retired marks then
        // add 20 each, giving 164, which is already wider than any division heading.
        EXPECT_EQ(w[0], 124 + 2 * 20);
        int fixed = 0;
        for (int col = 0; col < 7; ++col)
            fixed += w[size_t(col)];
        EXPECT_EQ(w[7], 900 - fixed);

        // Grouped, the section column holds a division heading ("00 " and eight bullets, bold) after its icon.
        EXPECT_EQ(s.headingWidth, 20 + 8 * 11 + 6);
        s.widthClass = 1;
        s.retired = false;
        // Here the heading decides. The narrowest number width plus the grouping step is 61 + 20 =
        // 81, less than the 114 a heading needs. Without grouping there are no headings, and the
        // width falls back to 61.
        EXPECT_EQ(sizeColumns(900, s)[0], 20 + 8 * 11 + 6);
        s.grouped = false;
        EXPECT_EQ(sizeColumns(900, s)[0], 20 + 35 + 6);
    }
}

TEST_F(SectionListTest, RowsShowTheStoredFieldsAndBoundedLabels) {
    // Asks for user names, yet the rows must still show the stored number. The loop further down
    // checks that no placeholder name slips into a user cell.
    settings.ShowUserNameOverUserNumber = 1;
    const uint16_t plain = add({.number = "011000", .pages = 9, .user = 42, .title = "Plain"});
    // Release 40 lies past the last label and must read "unknown", while 10 in the next section is
    // inside the labels and reads "2004-01".
    const uint16_t master = add({.number = "031000", .type = 1, .state = 0, .release = 40});
    const uint16_t released = add({.number = "032000", .type = 1, .state = 0, .release = 10});
    const uint16_t external = add({.number = "EXT01", .role = 3, .type = 5, .state = 7, .flags = 0x08});
    add({.number = "041000", .state = 8});  // a temporary list of contents: never listed
    add({.number = "051000", .state = 6});  // invalid: hidden unless shown on purpose
    PFileViewers v(io, settings, nullptr);
    v.setSlot(slot);
    // 99 is not a column. An unknown sort mode must still build the rows and report success.
    ASSERT_EQ(v.refreshViews(false, 99), 0);
    ASSERT_EQ(v.rows().size(), 4u);
    const SectionRow* p = rowOf(v, plain);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(v.cellText(*p, kColNumber), "01 10 00");
    EXPECT_EQ(v.cellText(*p, kColLanguage), "E");
    EXPECT_EQ(v.cellText(*p, kColHistory), "Section");
    EXPECT_EQ(v.cellText(*p, kColUser), "0042");
    EXPECT_EQ(v.cellText(*p, kColEdited), "2026/01/02  10:00:00");
    EXPECT_EQ(v.cellText(*p, kColPages), "9");
    EXPECT_EQ(v.cellText(*p, kColTitle), "Plain");
    EXPECT_EQ(v.cellText(*rowOf(v, master), kColHistory), "unknown");
    // A page count of zero leaves the cell blank instead of showing 0; the external section below
    // behaves the same way.
    EXPECT_EQ(v.cellText(*rowOf(v, master), kColPages), "");
    EXPECT_EQ(v.cellText(*rowOf(v, released), kColHistory), "2004-01");
    EXPECT_EQ(v.cellText(*rowOf(v, external), kColPages), "");
    EXPECT_EQ(rowkey::grouping(rowOf(v, external)->key), '9');
    for (const auto& r : v.rows())
        EXPECT_EQ(v.cellText(r, kColUser).find("UserName"), std::string::npos);
    // Hidden sections are still counted, which is how the list can tell that something was left
    // out. Of the six sections added, these two have no row.
    EXPECT_EQ(v.counts()[kCountContents], 1);
    EXPECT_EQ(v.counts()[kCountHiddenInvalid], 1);
    EXPECT_EQ(v.counts()[kCountStructured], 2);
    EXPECT_EQ(v.counts()[kCountExternal], 1);
    // Only the plain section counts as English. The structured and external ones carry the letter
    // "B", and the two hidden ones are not included.
    EXPECT_EQ(v.counts()[kCountEnglish], 1);
    EXPECT_EQ(v.widthClass(), 3);

    // A column switched off stays empty.
    settings.FileListColumnEnabledSwitches[8] = 0;
    PFileViewers noTitle(io, settings, nullptr);
    noTitle.setSlot(slot);
    noTitle.refreshViews(false, 0);
    EXPECT_EQ(noTitle.cellText(*rowOf(noTitle, plain), kColTitle), "");
}

TEST_F(SectionListTest, SupersededVersionsAndTheTree) {
    const uint16_t v1 = add({.number = "021000", .user = 7, .title = "Chain", .date = "2026/01/01"});
    const uint16_t v2 = add({.number = "021000", .title = "Chain", .date = "2026/01/02"});
    const uint16_t v3 = add({.number = "021000", .title = "Chain", .date = "2026/01/03"});
    const uint16_t gone = add({.number = "022000", .title = "Gone"});
    const uint16_t sgml = add({.number = "031000", .type = 1, .state = 0, .title = "Masters"});
    // Builds the chain v1, v2, v3 from two links. gone is stamped without any successor, which is
    // what makes it removed rather than superseded.
    supersede(v1, v2);
    supersede(v2, v3);
    io.stampSection(gone);
    // With this on, the first tree node is the project root, and the lookups through tree[0] below
    // depend on that.
    settings.TreeShowsProjectRoot = 1;

    PFileViewers v(io, settings, nullptr);
    v.setSlot(slot);
    v.refreshViews(false, 0);
    EXPECT_EQ(v.rows().size(), 2u);  // v3 and the structured master
    EXPECT_EQ(v.rowOf(v1), -1);

    // The frame's switches take precedence over the settings. The retired switch brings in v1, v2
    // and gone, so two rows become five; a rebuild is enough because those entries were already
    // read.
    ListSwitches frame{.byDivision = 0, .retired = 1, .structured = 1};
    v.setFrameSwitches(&frame);
    v.rebuild(0);
    ASSERT_EQ(v.rows().size(), 5u);
    const SectionRow* removed = rowOf(v, gone);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(v.cellText(*removed, kColHistory), "Removed");
    EXPECT_TRUE(removed->cut);
    EXPECT_EQ(removed->indent, 1);
    // A superseded version keeps the label of its state. Only the stamped section with nothing
    // after it reads "Removed".
    EXPECT_EQ(v.cellText(*rowOf(v, v1), kColHistory), "Section");

    // One base node per chain; the chain's versions under it, newest first.
    const auto& tree = v.tree();
    ASSERT_FALSE(tree.empty());
    const TreeNode* chain = nullptr;
    const TreeNode* structured = nullptr;
    // The tree is one flat vector, and children hold indices into it. The chain is found by its
    // title because its base node stands for all three versions; the structured section is found
    // by its code.
    for (int n : tree[0].children) {
        if (tree[size_t(n)].text.find("Chain") != std::string::npos)
            chain = &tree[size_t(n)];
        if (tree[size_t(n)].codenum == sgml)
            structured = &tree[size_t(n)];
    }
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->children.size(), 3u);
    // The base node shows number, language letter and title; the dates and users belong to the
    // version nodes under it.
    EXPECT_EQ(chain->text, "02 10 00(E) - Chain");
    ASSERT_NE(structured, nullptr);
    EXPECT_TRUE(structured->children.empty());
    // "[Structured]" is 12 characters long, so the last 12 of the text are compared.
    EXPECT_EQ(structured->text.substr(structured->text.size() - 12), "[Structured]");
    // Each version shows the user stored with it, never the one running the program.
    const TreeNode& oldest = tree[size_t(chain->children.back())];
    EXPECT_EQ(oldest.codenum, v1);
    EXPECT_EQ(oldest.text, "2026/01/01 10:00:00: User 0007 [Not Compared]");
    const TreeNode& newer = tree[size_t(chain->children.front())];
    // The newest version was stored with user 0, and the node then leaves the user part out
    // instead of showing "User 0000".
    EXPECT_EQ(newer.text.find("User"), std::string::npos);
}

TEST_F(SectionListTest, GroupedByDivisionHeadersSortAroundTheirSections) {
    DivisionTitleCache titles;  // no database: titles stay empty and the build goes on
    // The sections go in out of order, so the expected order can only come from the sort keys.
    add({.number = "021000"});
    const uint16_t first = add({.number = "011000"});
    add({.number = "49000"});
    add({.number = "A1234"});
    settings.ViewSectionListByDivision = 1;
    PFileViewers v(io, settings, &titles);
    v.setSlot(slot);
    v.refreshViews(false, 0);
    EXPECT_TRUE(v.grouped());
    const std::vector<std::string> numbers = column(v, kColNumber);
    std::vector<std::string> heads;
    for (const auto& n : numbers)
        heads.push_back(n.substr(0, 3));
    EXPECT_EQ(heads, (std::vector<std::string>{"01 ", "01 ", "02 ", "02 ", "490", "?? ", "A  ", "A12"}));
    EXPECT_EQ(numbers[1], "01 10 00");
    EXPECT_TRUE(v.rows()[0].isHeader());
    EXPECT_TRUE(rowkey::isHeader(v.rows()[0].key));
    EXPECT_EQ(v.rows()[0].bucket, 1);
    EXPECT_FALSE(rowkey::isHeader(rowOf(v, first)->key));
    EXPECT_EQ(rowOf(v, first)->indent, 1);
    EXPECT_EQ(v.divisionCounts()[58], 1);
    // The four buckets are 1, 2, 49 for the letter A and 58 for 49000.
    EXPECT_EQ(v.counts()[kCountBucketsInUse], 4);
    // Another sort mode drops the grouping.
    v.rebuild(7);
    EXPECT_FALSE(v.grouped());
    EXPECT_EQ(v.rows().size(), 4u);
}

TEST_F(SectionListTest, NumberSortFindsTheBaseByItsOwnNumber) {
    // A hidden structured section first shifts every walk position behind it.
    add({.number = "991000", .type = 1, .state = 0});
    const uint16_t other = add({.number = "050000"});
    const uint16_t old = add({.number = "070000"});
    const uint16_t renumbered = add({.number = "080000"});
    // The later version has a higher number than the old one, so a sort by each section's own
    // number would put 070000 before 080000.
    supersede(old, renumbered);
    ListSwitches frame{.byDivision = 0, .retired = 1, .structured = 0};
    PFileViewers v(io, settings, nullptr);
    v.setFrameSwitches(&frame);
    v.setSlot(slot);
    v.refreshViews(false, 0);
    ASSERT_EQ(v.rows().size(), 3u);
    EXPECT_EQ(v.rows()[0].codenum, other);
    // The old version sorts with the chain's base, right after it.
    EXPECT_EQ(v.rows()[1].codenum, renumbered);
    EXPECT_EQ(v.rows()[2].codenum, old);
    // Both rows share the position of the chain's base in their keys, which keeps a chain together
    // even when its versions have different numbers.
    EXPECT_EQ(rowkey::position(v.rows()[2].key), rowkey::position(v.rows()[1].key));
}

TEST_F(SectionListTest, SortsWorkFromTheLastReadOnly) {
    const uint16_t a = add({.number = "011000", .pages = 10, .title = "B title"});
    const uint16_t b = add({.number = "021000", .pages = 9, .title = "A title"});
    PFileViewers v(io, settings, nullptr);
    v.setSlot(slot);
    v.refreshViews(false, 0);
    // A change in the store shows only after the next refresh.
    std::span<uint8_t> bytes = io.getSectionEntry(a);
    bytes[80] = 'Z';
    // Page counts compare as numbers. As text, "10" would come before "9" and the order would be
    // reversed.
    v.sortRows(5);
    EXPECT_EQ(v.rows()[0].codenum, b);  // 9 pages before 10
    v.sortRows(7);
    EXPECT_EQ(v.rows()[0].codenum, b);
    EXPECT_EQ(column(v, kColTitle), (std::vector<std::string>{"A title", "B title"}));
    // A rebuild makes the rows anew from the kept entries, so the old title must still appear; the
    // refresh after it brings in the new one.
    v.rebuild(0);
    EXPECT_EQ(v.rows()[0].codenum, a);
    EXPECT_EQ(v.cellText(v.rows()[0], kColTitle), "B title");
    v.refreshViews(false, 0);
    EXPECT_EQ(v.cellText(v.rows()[0], kColTitle), "Z title");
}

TEST_F(SectionListTest, ColumnOrderIsWrittenBackOnlyWhenChanged) {
    const auto before = settings.FileListColumnOrderIndices;
    { PFileViewers v(io, settings, nullptr); }
    EXPECT_EQ(settings.FileListColumnOrderIndices, before);
    {
        PFileViewers v(io, settings, nullptr);
        // The viewer writes its order to the settings when it is destroyed, so the checks come
        // after the inner scope has closed.
        std::swap(v.columnOrder[1], v.columnOrder[7]);
    }
    EXPECT_EQ(settings.FileListColumnOrderIndices[1], before[7]);
    EXPECT_EQ(settings.FileListColumnOrderIndices[7], before[1]);
}

TEST_F(SectionListTest, SelectionRecordAndDivisionSelection) {
    const uint16_t a = add({.number = "011000"});
    const uint16_t b = add({.number = "012000"});
    const uint16_t c = add({.number = "021000"});
    const uint16_t sgml = add({.number = "013000", .type = 1, .state = 0});
    const uint16_t ext = add({.number = "EXT01", .role = 3, .type = 5, .state = 7, .flags = 0x08});
    supersede(a, c);
    // -1 asks for all divisions. The superseded a, the structured section and the external one are
    // left out, although the first two have numbers in division 1.
    EXPECT_EQ(sectionsOfDivision(io, slot, -1), (std::vector<uint16_t>{b, c}));
    EXPECT_EQ(sectionsOfDivision(io, slot, 1), (std::vector<uint16_t>{b}));
    // External sections are returned only when their own bucket, 57, is asked for.
    EXPECT_EQ(sectionsOfDivision(io, slot, 57), (std::vector<uint16_t>{ext}));

    settings.ViewSectionListByDivision = 1;
    // Retired sections must be shown here, or a would have no row to take a selection from.
    settings.ViewRetiredSections = 1;
    PFileViewers v(io, settings, nullptr);
    v.setSlot(slot);
    v.refreshViews(false, 0);
    const SectionSelection header = selectionOfRow(io, v.rows()[0]);
    // A heading row fills division and leaves the section empty; a section row does the opposite
    // and sets division to -1. Code that reads a selection can tell the two apart by either field.
    EXPECT_EQ(header.current, kNoSection);
    EXPECT_EQ(header.division, 1);
    EXPECT_EQ(header.rowIcon, 16);
    const SectionSelection old = selectionOfRow(io, *rowOf(v, a));
    EXPECT_EQ(old.current, a);
    EXPECT_EQ(old.division, -1);
    // a has been replaced, so it is not the current version, yet it stays editable. The one
    // derived copy is c, which was linked as its next version.
    EXPECT_EQ(old.currentVersion, 0);
    EXPECT_EQ(old.editable, 1);
    EXPECT_EQ(old.derivedCopies, 1);
    const SectionSelection master = selectionOfRow(io, *rowOf(v, sgml));
    EXPECT_EQ(master.currentVersion, 1);
    EXPECT_EQ(master.rowIcon, 7);
}

TEST_F(SectionListTest, DamagedEntriesGiveRowsOrNoneButNeverReachOutside) {
    std::vector<uint16_t> codes;
    for (int i = 0; i < 24; ++i)
        codes.push_back(add({.number = "011000"}));
    // Every descriptor field the list reads, pushed to values no program writes.
    for (size_t i = 0; i < codes.size(); ++i) {
        // Writes straight into the stored entry, past the checks that adding a section would make.
        // The prime-like strides 11 and 7 mix types and roles differently across the 24 states.
        std::span<uint8_t> b = io.getSectionEntry(codes[i]);
        b[8] = uint8_t(i);                  // state 0 to 23
        b[4] = uint8_t(i % 11);             // type
        b[0] = uint8_t(i % 7);              // role
        b[32] = 0xFF;                       // flags
        b[34] = b[35] = 0xFF;               // suffixes with values above 99
        b[56] = uint8_t(200 + i);           // release index far beyond the labels
        b[50] = b[51] = 0xFF;               // user number
        // Odd entries get a number of seven nines and even ones seven 0xFF bytes, so both readable
        // and unreadable text run up to the end of the field.
        for (size_t k = 57; k < 64; ++k)    // number without its NUL
            b[k] = uint8_t(i % 2 ? '9' : 0xFF);
        for (size_t k = 80; k < 160; ++k)   // title without its NUL
            b[k] = 0xFF;
        b[12 + 3] = 0xFF;                   // a date that is not one
    }
    // Most display switches are turned on so that damaged entries reach the row and tree code
    // instead of being filtered out early.
    settings.TreeShowsProjectRoot = 1;
    settings.ViewSaveOverSections = 1;
    settings.ViewRemovedSections = 1;
    DivisionTitleCache titles;
    for (int grouped = 0; grouped <= 1; ++grouped) {
        settings.ViewSectionListByDivision = grouped;
        settings.ViewRetiredSections = grouped;
        PFileViewers v(io, settings, &titles);
        v.setSlot(slot);
        ASSERT_EQ(v.refreshViews(false, 0), 0);
        // Tries the eight columns and one mode that does not exist, since each sort reads
        // different fields of the damaged entries.
        for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 99})
            v.sortRows(mode);
        for (const SectionRow& r : v.rows()) {
            EXPECT_LT(r.bucket, kDivisionBuckets);
            for (int c = 0; c < kColumns; ++c)
                EXPECT_LE(v.cellText(r, c).size(), 80u);
        }
        for (int b = 0; b < kDivisionBuckets; ++b)
            EXPECT_GE(v.divisionCounts()[size_t(b)], 0);
    }
}

TEST_F(SectionListTest, AProjectThatIsGoneLeavesNoRows) {
    add({.number = "011000"});
    PFileViewers v(io, settings, nullptr);
    v.setSlot(slot);
    ASSERT_EQ(v.refreshViews(false, 0), 0);
    ASSERT_EQ(v.rows().size(), 1u);
    ASSERT_EQ(io.discardProject(slot), 0);
    // A failed refresh must also drop the earlier row, because its code refers to a project that
    // is no longer there. Sorting and looking up in the empty list then have to work without
    // finding anything.
    EXPECT_EQ(v.refreshViews(false, 0), kBadSlot);
    EXPECT_TRUE(v.rows().empty());
    v.sortRows(7);
    EXPECT_EQ(v.rowOf(makeCodenum(slot, 1, 1)), -1);
}
