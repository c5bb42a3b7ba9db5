// The page-format and paragraph-format pages as plain code: typed inches,
// what apply stores and propagates, and the tab-stop presets.
#include "shell/properties/FormatPages.h"

#include <gtest/gtest.h>

#include "store/projectfile/TransactionRecord.h"
#include "tests/shell/properties/ProjectFixture.h"

namespace orvalin::shell::properties {
namespace {

// Checks how typed page settings become stored ones: inch texts are parsed to whole hundredths,
// check() gives a message for values that cannot be stored, and apply() writes the rest to the
// project header. The header tests load the values first, change some, apply them and read the
// header back. Tab stops are tested as plain conversions between numbered values and a 28-byte
// block, and then through the header.
TEST(ParseHundredths, ReadsInchesWithAtMostTwoDecimals) {
    struct Case { const char* text; std::optional<int> hundredths; };
    // "6.6" and "6.60" both give 660, ".25" needs no whole part, and blanks around the number are
    // skipped. The largest reading is 327.67, or 32767, the top of 15 bits. A refused text gives
    // nullopt, which differs from the valid reading 0.
    const Case cases[] = {
        {"7", 700}, {"6.60", 660}, {"6.6", 660}, {" 0.3 ", 30}, {".25", 25}, {"0", 0}, {"327.67", 32767},
        // Formerly a "%.5g" round trip: 6.605 became 660, junk 0, and large
        // widths wrapped past the 15 bits of the stored word.
        {"6.605", std::nullopt}, {"327.68", std::nullopt}, {"1000", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"1.2.3", std::nullopt}, {"-1", std::nullopt}, {".", std::nullopt}, {"1e2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHundredths(c.text), c.hundredths);
    }
}

class FormatPagesTest : public ProjectFixture {
protected:

};

TEST_F(FormatPagesTest, PageFormatLoadsInBothLanguages) {
    struct Case { bool french; int n; const char* text; };
    // A count of 66 is stated as the present length; -1 selects the sentence about setting it to
    // 72. The numbers keep their decimal point in French too.
    const Case cases[] = {
        {false, 66, "Line length is 66 characters."},
        {true, 66, "Longueur de ligne 66 caractères."},
        {false, -1, "Line length set to 72 characters."},
        {true, -1, "Établir longueur de ligne à 72 caractères."},
    };
    for (const Case& c : cases) {
        PageFormatValues v;
        v.load(target(), c.n, c.french);
        EXPECT_EQ(v.lineLengthText, c.text);
        EXPECT_EQ(v.width, "6.60");
        EXPECT_EQ(v.margins[0], "0.25");
        EXPECT_EQ(v.formatFlag, 1);
    }
}

TEST_F(FormatPagesTest, PageFormatApplies) {
    struct Case { const char* name; const char* width; const char* margin; int topLine; bool widthChanged; int storedWidth; int storedMargin; };
    const Case cases[] = {
        {"nothing", "6.60", "0.25", 0, false, 660, 25},
        {"width 7", "7", "0.25", 0, true, 700, 25},
        {"margin 0.3", "6.60", "0.3", 0, false, 660, 30},
        {"top line", "6.60", "0.25", 1, false, 660, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one header and apply() writes to it, so it is put back each time.
        header().defaultFormat.width = 660;
        header().margins = {25, 25, 25, 25};
        header().pFlagsSet = header().pFlagsValues = 0;
        PageFormatValues v;
        v.load(target(), 72, false);
        v.width = c.width;
        v.margins[0] = c.margin;
        v.topLine = c.topLine;
        ASSERT_EQ(v.check(false), "");
        // The result tells whether the width changed, not whether anything did: the margin and
        // top-line cases are stored and still return false.
        EXPECT_EQ(v.apply(target()), c.widthChanged);
        // The width takes the low 15 bits of its word, so the top bit is masked off before
        // comparing.
        EXPECT_EQ(header().defaultFormat.width & 0x7FFF, c.storedWidth);
        EXPECT_EQ(header().margins[0], c.storedMargin);
        EXPECT_EQ((header().pFlagsValues & 0x04) != 0, c.topLine != 0);
        EXPECT_EQ(record.kind, 0);
    }
}

TEST_F(FormatPagesTest, TopLineStaysSetOnceStored) {
    header().pFlagsSet = 0x04;
    header().pFlagsValues = 0x04;
    PageFormatValues v;
    v.load(target(), 72, false);
    EXPECT_EQ(v.topLine, 1);
    v.topLine = 0;
    v.apply(target());
    // Two words work together: the bit in pFlagsSet stays once the option has been stored, and the
    // one in pFlagsValues carries its setting. Turning it off clears the second only.
    EXPECT_EQ(header().pFlagsSet & 0x04, 0x04);
    EXPECT_EQ(header().pFlagsValues & 0x04, 0);
}

TEST_F(FormatPagesTest, AWidthThatCannotBeStoredIsReportedAndNothingChanges) {
    // "0" and "0.00" can be parsed but are no usable width, "400" would need 40000 hundredths
    // where 32767 is the limit, and "x" is no number.
    for (const char* width : {"0", "0.00", "400", "x"}) {
        SCOPED_TRACE(width);
        PageFormatValues v;
        v.load(target(), 72, false);
        v.width = width;
        EXPECT_NE(v.check(false), "");
        EXPECT_NE(v.check(true), "");
        // Called in spite of the failed check: apply() must refuse the width by itself and leave
        // 660 in place.
        EXPECT_FALSE(v.apply(target()));
        EXPECT_EQ(header().defaultFormat.width & 0x7FFF, 660);
    }
}

TEST(TabBlocks, PresetsAndTheBlockThePageStores) {
    EXPECT_EQ(presetOf(store::SectionFormat::defaultTabs()), 3);
    EXPECT_EQ(presetOf(presetTabBlock(2)), 2);
    TabValues v = tabValuesOf(presetTabBlock(2));
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 5);
    EXPECT_EQ(v[10], 45);
    v[20] = 17;  // a third-column value keeps its low four bits
    const std::array<uint8_t, 28> block = tabBlockOf(v);
    EXPECT_EQ(block[15], 0x11);
    EXPECT_EQ(block[11], 67);  // hidden stops take the default values
    EXPECT_EQ(block[14], 82);
    // Neither the third-column value nor the hidden stops count in the match, so the block is
    // still preset 2. Changing the first stop from 2 to 7 matches no preset, which gives 0.
    EXPECT_EQ(presetOf(block), 2);
    v[1] = 7;
    EXPECT_EQ(presetOf(tabBlockOf(v)), 0);
}

TEST_F(FormatPagesTest, ParagraphFormatRestoresHiddenStopsAndJustification) {
    header().defaultFormat.tabs[12] = 99;  // a hidden stop
    ParaFormatValues v;
    v.load(target());
    // Nothing was edited, yet applying writes the whole block again, so the 99 gives way to the
    // default stop and the header is marked for saving.
    v.apply(target());
    EXPECT_EQ(header().defaultFormat.tabs, store::SectionFormat::defaultTabs());
    EXPECT_NE(io.slot(slot).headerDirty, 0);
    v.justified = 1;
    v.apply(target());
    EXPECT_EQ(header().defaultFormat.flags & 0x02, 0x02);
    EXPECT_EQ(record.kind, 0);
}

}  // namespace
}  // namespace orvalin::shell::properties
