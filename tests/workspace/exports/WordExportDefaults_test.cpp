/*
 * Checks the two ways the Word export options get their start values: a reset to fixed styling and
 * a fill from the system settings. Both tests start from clearedWordExportOptions() and compare
 * single fields afterwards.
 */
#include "workspace/exports/WordExportDefaults.h"

#include <gtest/gtest.h>

namespace orvalin::workspace {
namespace {

TEST(WordExportDefaults, ResetLeavesThePageFieldsAlone) {
    store::WordExportOptions o = clearedWordExportOptions();
    // The page fields get values that differ from the cleared ones, so a reset that touched them
    // would show. The styling fields below are switched on for the same reason.
    o.headerFormat = 4, o.cscPageLayout = 1, o.cscLayoutFormat = 2, o.doubleSidedMargins = 1;
    o.headerBold = 1, o.articleUppercase = 1, o.sendEndOfSection = 1;
    resetWordExportSettings(o);
    EXPECT_EQ(o.headerLines, 3);
    EXPECT_EQ(o.headerBold, 0);
    EXPECT_EQ(o.articleUppercase, 0);
    EXPECT_EQ(o.sendEndOfSection, 0);
    EXPECT_EQ(o.partNameUnderlined, 1);
    EXPECT_EQ(o.articleUnderlined, 1);
    EXPECT_EQ(o.specNoteUnderlined, 1);
    EXPECT_EQ(o.headerFormat, 4);
    EXPECT_EQ(o.cscPageLayout, 1);
    EXPECT_EQ(o.cscLayoutFormat, 2);
    EXPECT_EQ(o.doubleSidedMargins, 1);
}

TEST(WordExportDefaults, PreferencesFillTheStyling) {
    struct Case {
        int csc, cscFormat, above, below;
        int expectLayoutFormat, expectLines;
    };
    // headerLines counts the line above as 2 and the line below as 1, so above without below gives
    // 2. The layout format is 0 without the CSC page layout, otherwise the setting plus 1: format
    // 1 becomes 2.
    const Case cases[] = {
        {0, 1, 1, 1, 0, 3}, {1, 0, 1, 0, 1, 2}, {1, 1, 0, 1, 2, 1}, {1, 1, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // The four inputs form one decimal number, so 1101 in a failure means the third row.
        SCOPED_TRACE(c.csc * 1000 + c.cscFormat * 100 + c.above * 10 + c.below);
        store::SystemSettings s;
        s.DefaultWordExportCSCPageLayout = c.csc;
        s.DefaultWordExportCSCLayoutFormat = c.cscFormat;
        s.DefaultWordExportHeaderFormatLineAbove = c.above;
        s.DefaultWordExportHeaderFormatLineBelow = c.below;
        s.DefaultWordExportSpecNoteHidden = 1;
        s.DefaultWordExportDoubleSidedMargins = 1;
        store::WordExportOptions o = clearedWordExportOptions();
        applyWordExportDefaults(o, s);
        EXPECT_EQ(o.cscPageLayout, c.csc);
        EXPECT_EQ(o.cscLayoutFormat, c.expectLayoutFormat);
        EXPECT_EQ(o.headerLines, c.expectLines);
        EXPECT_EQ(o.specNoteHidden, 1);
        EXPECT_EQ(o.doubleSidedMargins, 1);
    }
}

}  // namespace
}  // namespace orvalin::workspace
