/*
 * Checks the commands that show a section's own format and header layout values and drop them in
 * favour of the project's. The tests write raw bytes into the section's entry, ask
 * overrideCommandState() for the text, check mark and enabled state, then call
 * runOverrideCommand() and read the entry again. Format values depend on flag bits, so dropping
 * one clears its bit. Header layout values are compared with the project's effective layout
 * instead, and taking one copies it into the section, after which its command is disabled.
 */
#include "workspace/commands/FormatOverrides.h"
#include "workspace/commands/SectionCommandRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
namespace text = orvalin::text;
using namespace std::string_literals;

namespace {

// Where the format and layout values sit in a section's 512-byte entry.
constexpr size_t kWidthAt = 224, kFontAt = 226, kAuxAt = 257, kSizeAt = 258, kFlagsAt = 259, kTabsAt = 260,
                 kLayoutAt = 288;

// Each test gets a fresh project with one section, 011000, in a temporary folder. A failed ASSERT
// in SetUp() makes googletest skip the test body, so the tests can rely on slot and code.
class Overrides : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("011000", 7);
        ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, "\0PART 1 GENERAL\r\n"s, true, nullptr), 0);
    }
    // The span covers the stored entry itself, so bytes written through it are what the commands
    // read next.
    std::span<uint8_t> entry() { return io.getSectionEntry(code); }
    // Fills the ten tab stops, which begin two bytes into the tab area. With 22 and 5 they run 22,
    // 27 up to 67, the KRV format; 5 and 5 give 5 to 50, the CSC format; 0 and 0 leave no tabs.
    void setTabs(int first, int step) {
        for (int i = 0; i < 10; ++i)
            entry()[kTabsAt + 2 + size_t(i)] = uint8_t(first + step * i);
    }
    // Gives a decoded copy; a change to it reaches the section only through setLayout().
    text::HdrLayout layout() { return text::HdrLayout::fromBytes(entry().data() + kLayoutAt); }
    void setLayout(const text::HdrLayout& l) { l.toBytes(entry().data() + kLayoutAt); }
    // The three true arguments stand for a current, editable and single selection, so only the
    // section's values decide the result.
    CommandState state(int command, bool french = false) {
        return overrideCommandState(command, io, code, true, true, true, french);
    }

    // Members are destroyed in reverse order, so io goes before the folder that holds its project
    // file.
    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    uint16_t code = kNoSection;
};

}  // namespace

TEST_F(Overrides, FormatTextsShowTheSectionsValues) {
    // The width is stored low byte first: 0x028A is 650, shown as 6.50.
    entry()[kWidthAt] = 0x8A;  // 650 hundredths
    entry()[kWidthAt + 1] = 0x02;
    std::memcpy(entry().data() + kFontAt, "Arial\0", 6);
    entry()[kSizeAt] = 12;
    struct Case {
        const char* name;
        uint8_t flags;
        int tabsFirst, tabsStep;
        int command;
        bool french;
        std::string text;
        bool own;
    };
    // A value counts as the section's own only when bit 7 and the bit of that value are both set:
    // 0x08 width, 0x10 font, 0x20 size, 0x40 tabs, 0x04 justification. So 0x88 owns the width,
    // while 0x80 and 0x08 do not, though the text still shows it. Bit 0x02 says whether
    // justification is on and means nothing without 0x04: 0x86 reads ON, 0x84 off and 0x82
    // undefined.
    const std::vector<Case> cases = {
        {"own width", 0x88, 22, 5, kCmdResetWidth, false, "Document Width: 6.50", true},
        {"width in French", 0x88, 22, 5, kCmdResetWidth, true, "Largeur du document : 6.50", true},
        {"width not own", 0x80, 22, 5, kCmdResetWidth, false, "Document Width: 6.50", false},
        {"flags not set", 0x08, 22, 5, kCmdResetWidth, false, "Document Width: 6.50", false},
        {"font", 0x90, 22, 5, kCmdResetFont, false, "Font: Arial", true},
        {"font in French", 0x90, 22, 5, kCmdResetFont, true, "Caractères : Arial", true},
        {"size", 0xA0, 22, 5, kCmdResetFontSize, false, "Font Size: 12", true},
        {"justified", 0x86, 22, 5, kCmdResetJustification, false, "Justification: ON", true},
        {"not justified", 0x84, 22, 5, kCmdResetJustification, false, "Justification: off", true},
        {"justification not own", 0x82, 22, 5, kCmdResetJustification, false, "Justification: undefined", false},
        {"KRV tabs", 0xC0, 22, 5, kCmdResetTabs, false, "Tabs: KRV format", true},
        {"CSC tabs", 0xC0, 5, 5, kCmdResetTabs, false, "Tabs: CSC format", true},
        {"no tabs", 0xC0, 0, 0, kCmdResetTabs, true, "Tabulations : non défini", true},
        {"custom tabs", 0x80, 7, 3, kCmdResetTabs, true, "Tabulations : format fait sur commande", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry()[kFlagsAt] = c.flags;
        setTabs(c.tabsFirst, c.tabsStep);
        const CommandState st = state(c.command, c.french);
        EXPECT_EQ(st.text, c.text);
        EXPECT_EQ(st.checked, c.own);
        EXPECT_EQ(st.enabled, c.own);
    }
    // Only a current, editable, single selection may drop a value.
    entry()[kFlagsAt] = 0x88;
    // Each call turns off one of the three conditions; the width is the section's own, so that
    // condition alone disables the command.
    EXPECT_FALSE(overrideCommandState(kCmdResetWidth, io, code, false, true, true, false).enabled);
    EXPECT_FALSE(overrideCommandState(kCmdResetWidth, io, code, true, false, true, false).enabled);
    EXPECT_FALSE(overrideCommandState(kCmdResetWidth, io, code, true, true, false, false).enabled);
}

TEST_F(Overrides, DroppingValuesClearsTheirFlags) {
    struct Case {
        const char* name;
        uint8_t flags, aux;
        int command;
        uint8_t flagsAfter, auxAfter;
    };
    // Dropping the width from 0x98 leaves the font bit, 0x90. Dropping everything clears the five
    // ownership bits, 0x7C in all, so 0xFE becomes 0x82 with the justification value bit left
    // over. It also clears 0x04 in the aux byte, which the header layout command does alone,
    // without touching the flags.
    const std::vector<Case> cases = {
        {"width", 0x98, 0x00, kCmdResetWidth, 0x90, 0x00},
        // Without bit 7 the width bit is cleared anyway and bit 7 set.
        {"width, flags not set", 0x08, 0x00, kCmdResetWidth, 0x80, 0x00},
        {"everything", 0xFE, 0x84, kCmdResetFormat, 0x82, 0x80},
        {"own header layout", 0x80, 0x84, kCmdHeaderOwnLayout, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry()[kFlagsAt] = c.flags;
        entry()[kAuxAt] = c.aux;
        EXPECT_EQ(runOverrideCommand(c.command, io, code), 0);
        EXPECT_EQ(entry()[kFlagsAt], c.flagsAfter);
        EXPECT_EQ(entry()[kAuxAt], c.auxAfter);
        EXPECT_EQ(transactions.kind, 0);
    }
}

// Taking the project's underline style makes the section's the same, once:
// the command then stands disabled, and top stays top.
TEST_F(Overrides, TakingTheUnderlineStyleSettlesOnTheProjectsStyle) {
    // A project whose own layout has only the top line.
    ProjectHeader& header = *io.slot(slot).header;
    text::HdrLayout top = text::HdrLayout::fromBytes(header.layout.data());
    top.setLineStyle(1);
    top.toBytes(header.layout.data());
    // Makes the layout stored in the header the effective one; the ASSERT below confirms this
    // before the loop relies on style 1.
    header.customHeader = 1;
    const text::HdrLayout project = projectEffectiveLayout(io, slot);
    ASSERT_EQ(project.lineStyle(), 1);
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        text::HdrLayout l = layout();
        l.setLineStyle(style);
        setLayout(l);
        const bool differs = style != project.lineStyle();
        EXPECT_EQ(state(kCmdHeaderUnderline).enabled, differs);
        EXPECT_EQ(state(kCmdHeaderUnderline).text, "Underline: "s + text::lineStyleName(style));
        ASSERT_EQ(runOverrideCommand(kCmdHeaderUnderline, io, code), 0);
        EXPECT_EQ(layout().lineStyle(), project.lineStyle());
        EXPECT_FALSE(state(kCmdHeaderUnderline).enabled);
        // Running it again, although now disabled, must succeed and change nothing. Style 1 tests
        // the same on the first run.
        ASSERT_EQ(runOverrideCommand(kCmdHeaderUnderline, io, code), 0);
        EXPECT_EQ(layout().lineStyle(), project.lineStyle());
    }
}

TEST_F(Overrides, HeaderLayoutValuesComeFromTheProject) {
    const text::HdrLayout project = projectEffectiveLayout(io, slot);
    text::HdrLayout mine = project;
    // Only the column count and the end of item 2 differ from the project, so just those two
    // commands may be enabled.
    mine.columns = uint8_t(project.columns - 4);
    mine.item(2)->lastCol = uint8_t(project.item(2)->lastCol - 4);
    setLayout(mine);
    EXPECT_TRUE(state(kCmdHeaderColumns).enabled);
    EXPECT_EQ(state(kCmdHeaderColumns).text, "Width: " + std::to_string(mine.columns) + " columns");
    const text::HdrLayoutItem& s = *mine.item(2);
    EXPECT_EQ(state(kCmdHeaderItemSection).text, "Section: (" + std::to_string(s.firstCol) + "," +
                                                     std::to_string(s.firstRow) + ")-(" + std::to_string(s.lastCol) +
                                                     "," + std::to_string(s.lastRow) + ")");
    EXPECT_TRUE(state(kCmdHeaderItemSection).enabled);
    EXPECT_FALSE(state(kCmdHeaderItemProject).enabled);
    EXPECT_FALSE(state(kCmdHeaderRows).enabled);
    // Item 6 belongs to the CSC layouts only.
    EXPECT_FALSE(state(kCmdHeaderItemAltTitle).enabled);
    EXPECT_FALSE(sectionHeaderMatchesProject(layout(), project));
    ASSERT_EQ(runOverrideCommand(kCmdHeaderColumns, io, code), 0);
    ASSERT_EQ(runOverrideCommand(kCmdHeaderItemSection, io, code), 0);
    // A full match after two commands shows that they copied the differing values and disturbed
    // nothing else.
    EXPECT_TRUE(sectionHeaderMatchesProject(layout(), project));
    EXPECT_FALSE(state(kCmdHeaderColumns).enabled);
}

TEST_F(Overrides, TakingTheLayoutClassKeepsRowsColumnsAndLines) {
    text::HdrLayout csc = layout();
    text::setHdrLayoutItems(csc, 2, false);
    // These three values are set to be recognised afterwards: the command may replace the kind and
    // the items but must keep them.
    csc.rows = 4;
    csc.columns = 70;
    csc.setLineStyle(2);
    setLayout(csc);
    EXPECT_EQ(state(kCmdHeaderLayoutKind).text, "Layout: LayoutCSC");
    EXPECT_TRUE(state(kCmdHeaderLayoutKind).enabled);
    ASSERT_EQ(runOverrideCommand(kCmdHeaderLayoutKind, io, code), 0);
    const text::HdrLayout after = layout();
    EXPECT_EQ(layoutKindClass(after.kind), 1);
    EXPECT_EQ(after.rows, 4);
    EXPECT_EQ(after.columns, 70);
    EXPECT_EQ(after.lineStyle(), 2);
    // Builds the expected result from the same 4 rows and 70 columns with the items of kind 1, so
    // the item positions can be compared directly.
    text::HdrLayout krv = csc;
    text::setHdrLayoutItems(krv, 1, false);
    EXPECT_EQ(*after.item(1), *krv.item(1));
    EXPECT_EQ(state(kCmdHeaderLayoutKind).text, "Layout: LayoutKRV");
    EXPECT_FALSE(state(kCmdHeaderLayoutKind).enabled);
}
