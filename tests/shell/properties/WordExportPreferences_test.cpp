// The Word-export defaults page as plain code: loading in both modes, the
// page-layout buttons and their presets, and what apply writes.
#include "shell/properties/WordExportPreferences.h"

#include <gtest/gtest.h>

#include "shell/properties/SystemPreferences.h"

namespace orvalin::shell::properties {
namespace {

using store::SystemSettings;

// Exercises the Word-export defaults as plain values, in the order the page uses them: load, then
// initControls for the enabled states, then button actions, then apply. The layout and format
// actions change which controls are open and put presets into the checks, while apply turns the
// control values into stored zeros and ones. Installer mode shows a fixed first choice for the
// project-attributes pair and leaves the stored field alone.
TEST(WordExportValues, InstallerModeShowsFirstButtonDisablesThePairAndNeverWritesIt) {
    SystemSettings live = builtInSettings();
    live.DefaultWordExportUseProjectAttributes = 1;
    WordExportValues v;
    v.load(live, true);
    v.initControls();
    EXPECT_EQ(v.value(1338), 0);
    EXPECT_FALSE(v.enabled(1338));
    EXPECT_FALSE(v.enabled(1339));
    v.apply(live);
    EXPECT_EQ(live.DefaultWordExportUseProjectAttributes, 1);

    // The same record in normal mode shows the stored 1 and lets it be changed, so the fixed
    // choice above came from the mode alone.
    WordExportValues normal;
    normal.load(live, false);
    normal.initControls();
    EXPECT_EQ(normal.value(1338), 1);
    EXPECT_TRUE(normal.enabled(1338));
    normal.setValue(1338, 0);
    normal.apply(live);
    EXPECT_EQ(live.DefaultWordExportUseProjectAttributes, 0);
}

TEST(WordExportValues, CscLayoutAfterKrvSelectsTheFirstFormat) {
    WordExportValues v;
    v.load(builtInSettings(), false);  // KRV layout
    v.initControls();
    EXPECT_FALSE(v.enabled(1344));
    // No format is selected while the KRV layout is active, which is why cscLayout() has to choose
    // the first one.
    EXPECT_EQ(v.value(1344), -1);
    v.cscLayout();
    EXPECT_TRUE(v.enabled(1344));
    EXPECT_TRUE(v.enabled(1345));
    EXPECT_EQ(v.value(1344), 0);
}

TEST(WordExportValues, SecondCscFormatForcesTheHeaderPairAndKrvReleasesIt) {
    WordExportValues v;
    v.load(builtInSettings(), false);
    v.initControls();
    v.cscLayout();
    v.secondCscFormat();
    EXPECT_EQ(v.value(1346), 1);
    EXPECT_FALSE(v.enabled(1346));
    EXPECT_FALSE(v.enabled(1347));
    // Going back to KRV has to open the pair again as well as reset it, or the user would be left
    // with locked buttons.
    v.krvLayout();
    EXPECT_TRUE(v.enabled(1346));
    EXPECT_TRUE(v.enabled(1347));
    EXPECT_EQ(v.value(1346), 0);
}

TEST(WordExportValues, PresetsSetTheChecksOnly) {
    // The expected value of one check after each preset; most rows differ between the two, so a
    // preset that was not applied is noticed.
    struct Row { int control; int krv; int csc; };
    const Row rows[] = {{1349, 1, 0}, {1351, 1, 0}, {1350, 0, 1}, {1348, 0, 1}, {1352, 0, 1}, {1353, 1, 0},
                        {1355, 0, 1}, {1356, 1, 0}, {1354, 0, 1}, {1358, 0, 1}, {1359, 1, 0}, {1357, 0, 1},
                        {1341, 0, 1}, {1360, 0, 1}};
    WordExportValues v;
    v.load(builtInSettings(), false);
    v.initControls();
    // Both are set away from 0 before the presets run, so a preset that touched them would be
    // seen.
    v.setValue(1336, 1);
    v.setValue(1340, 1);
    v.cscLayout();
    v.secondCscFormat();
    for (const Row& r : rows)
        EXPECT_EQ(v.value(r.control), r.csc) << r.control;
    EXPECT_EQ(v.value(1336), 1);   // radio groups keep their choice
    EXPECT_EQ(v.value(1340), 1);   // double-sided margins is no preset field
    v.krvLayout();
    for (const Row& r : rows)
        EXPECT_EQ(v.value(r.control), r.krv) << r.control;
    EXPECT_EQ(v.value(1336), 1);
}

TEST(WordExportValues, ApplyStoresZeroOrOne) {
    SystemSettings live = builtInSettings();
    WordExportValues v;
    v.load(live, false);
    // The value 2 separates two rules: 1341 stores 1 only for exactly 1, while 1360 stores 1 for
    // this nonzero value.
    v.setValue(1341, 2);  // only exactly 1 stores the end-of-section line
    v.setValue(1360, 2);
    v.setValue(1342, 1);
    v.setValue(1344, 1);
    v.apply(live);
    EXPECT_EQ(live.DefaultWordExportSendEndOfSection, 0);
    EXPECT_EQ(live.DefaultWordExportSendEndOfSectionBold, 1);
    EXPECT_EQ(live.DefaultWordExportCSCPageLayout, 1);
    EXPECT_EQ(live.DefaultWordExportCSCLayoutFormat, 1);

    WordExportValues again;
    again.load(live, false);
    EXPECT_EQ(again.value(1344), 1);
    // The stored format is still 1, but without the CSC layout load shows 0 instead.
    live.DefaultWordExportCSCPageLayout = 0;  // the format shows only with the CSC layout
    again.load(live, false);
    EXPECT_EQ(again.value(1344), 0);
}

}  // namespace
}  // namespace orvalin::shell::properties
