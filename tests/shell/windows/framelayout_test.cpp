#include "shell/windows/framelayout.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(FrameLayout, ResizeRulesByWindowWidth) {
    const ColumnWidths start{576, 190, 588};
    struct Case {
        int w;
        ColumnWidths expected;
    };
    const Case cases[] = {
        {500, {200, 100, 588}},   // up to 596: two fifths and a fifth
        {596, {238, 119, 588}},
        {10, {5, 5, 588}},        // never below 5
        {1000, {581, 83, 588}},   // above 596: the list as wide as it can use
        {597, {581, 5, 588}},  // (597 - 581) / 5 is below 5
        {700, {581, 23, 588}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(sizeColumns(c.w, start), c.expected);
    }
}

TEST(FrameLayout, FitListColumnLeavesAListThatAlreadyFits) {
    const ColumnWidths fitted{581, 40, 300};
    EXPECT_EQ(fitListColumn(1000, fitted), fitted);
    EXPECT_EQ(fitListColumn(400, fitted), (ColumnWidths{395, 5, 300}));
}

TEST(FrameLayout, ListCapLeavesRoomForATitleInWiderFonts) {
    struct Case {
        int fixedColumns;
        int averageCharWidth;
        int cap;
    };
    const Case cases[] = {
        {418, 6, 581},   // the layout's own fonts: its 581 stands
        {300, 5, 581},   // narrower fonts never shrink the list below it
        {511, 7, 700},   // wider fitted columns keep 27 characters of title
        {560, 8, 776},
        {0, 7, 581},     // nothing measured yet
        {511, 0, 581},
        {-3, 7, 581},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedColumns);
        EXPECT_EQ(listColumnCap(c.fixedColumns, c.averageCharWidth), c.cap);
    }
}

TEST(FrameLayout, ResizeRulesFollowTheListCap) {
    const ColumnWidths start{576, 190, 588};
    struct Case {
        int w;
        int cap;
        ColumnWidths expected;
    };
    const Case cases[] = {
        {1020, 700, {700, 64, 588}},  // the list at its cap, the tree a fifth of the rest
        {2000, 700, {700, 260, 588}},
        {715, 700, {700, 5, 588}},    // a window narrower than the cap: the list gets what it can use
        {650, 700, {645, 5, 588}},
        {596, 700, {238, 119, 588}},  // up to 596 still two fifths and a fifth
        {650, 581, {581, 13, 588}},   // where the layout's 581 stands, as before
        {2000, 581, {581, 283, 588}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(sizeColumns(c.w, start, c.cap), c.expected);
    }
}

TEST(FrameLayout, ListCapGrowsToTheWidestTitle) {
    EXPECT_EQ(listColumnCap(511, 7, 150), 700);  // shorter titles keep 27 characters of room
    EXPECT_EQ(listColumnCap(511, 7, 240), 751);  // a heading of 31 bold characters gets all it needs
    EXPECT_EQ(listColumnCap(300, 5, 240), 581);
}

TEST(FrameLayout, MinimumsKeepATitleAndTheTreeTexts) {
    struct Case {
        int fixed, average, title;
        int list;
    };
    const Case lists[] = {
        {511, 7, 150, 661},  // the widest title
        {511, 7, 20, 595},   // at least 12 characters of title, also in an empty list
        {511, 7, 400, 700},  // at most 27
        {0, 7, 150, 0},      // nothing measured yet
        {511, 0, 150, 0},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(listMinimum(c.fixed, c.average, c.title), c.list);
    }
    EXPECT_EQ(treeMinimum(290, 7), 290);
    EXPECT_EQ(treeMinimum(900, 7), 64 * 7);
    EXPECT_EQ(treeMinimum(290, 0), 290);
    EXPECT_EQ(treeMinimum(0, 7), 0);
}

TEST(FrameLayout, KeepUsableRaisesListAndTreeWhereTheWindowHasRoom) {
    struct Case {
        int w;
        ColumnWidths rule;
        ColumnMinimums minimums;
        ColumnWidths expected;
    };
    const Case cases[] = {
        // Room for both: the tree takes its texts from the empty preview.
        {1270, {735, 107, 588}, {694, 320}, {735, 320, 215}},
        // The preview gives way to 5, then the list down to its minimum.
        {1010, {735, 55, 588}, {694, 320}, {694, 311, 5}},
        // Two fifths of a narrow window: the list first, from the preview and not from a tree below its own.
        {500, {200, 100, 588}, {300, 80}, {300, 100, 100}},
        {500, {200, 100, 588}, {584, 320}, {395, 100, 5}},
        // The resize rules' widths where they suffice; the preview takes the rest.
        {1000, {581, 83, 588}, {500, 80}, {581, 83, 336}},
        {1000, {581, 83, 588}, {}, {581, 83, 336}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(keepUsable(c.w, c.rule, c.minimums), c.expected);
    }
}

TEST(FrameLayout, CapacityTextInBothLanguages) {
    struct Case {
        int sections;
        int percent;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {0, 0, "", ""},
        {40, 0, "", ""},
        {41, 1, "1% capacity", "capacité % 1"},
        {2048, 50, "50% capacity", "capacité % 50"},
        {4096, 100, "100% capacity", "capacité % 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections);
        EXPECT_EQ(capacityPercent(c.sections), c.percent);
        EXPECT_EQ(capacityText(c.sections, false), c.english);
        EXPECT_EQ(capacityText(c.sections, true), c.french);
    }
}

TEST(FrameLayout, AutoSaveTextInBothLanguages) {
    EXPECT_EQ(autoSaveText(true, false), "AutoSave ON");
    EXPECT_EQ(autoSaveText(false, false), "AutoSave off");
    EXPECT_EQ(autoSaveText(true, true), "AutoSave ACTIVE");
    EXPECT_EQ(autoSaveText(false, true), "AutoSave inactive");
}
