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
    EXPECT_EQ(listFitThreshold(700), 695);
    EXPECT_EQ(listFitThreshold(kListCap), kListInitialWidth);
}

TEST(FrameLayout, FitPreviewColumnGivesThePreviewItsWidthWhereItFits) {
    struct Case {
        int w;
        ColumnWidths current;
        ColumnWidths expected;
    };
    const Case cases[] = {
        {700, {576, 190, 100}, {5, 112, 588}},     // the tree gets what is left, the list 5
        {588, {576, 190, 100}, {5, 5, 588}},
        {777, {576, 190, 100}, {5, 189, 588}},
        {1000, {576, 150, 100}, {222, 190, 588}},  // the tree at least 190
        {1000, {300, 250, 100}, {162, 250, 588}},  // a wider tree keeps its width
        {500, {576, 190, 100}, {5, 200, 100}},     // too narrow: the preview keeps its width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(fitPreviewColumn(c.w, c.current), c.expected);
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
