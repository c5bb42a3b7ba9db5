/*
 * Checks the text form of a window's position and the test that decides whether a stored position
 * may be used. Parsing fills a rectangle of left, top, right and bottom over the current one,
 * formatting turns it back into text, and placementUsable compares it with the screens.
 */
#include "shell/app/windowplacement.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(WindowPlacement, ReadsFromTheEndAndStopsAtAMissingComma) {
    const PlacementRect current{1, 2, 3, 4};
    struct Case {
        const char* text;
        PlacementRect rect;
        int fields;
    };
    const Case cases[] = {
        {"10,20,800,600", {10, 20, 800, 600}, 4},
        {" -5, 7 ,100x,200", {-5, 7, 100, 200}, 4},
        {"20,800,600", {1, 2, 800, 600}, 2},  // no comma in front of the top: left and top kept
        {"800,600", {1, 2, 3, 600}, 1},
        {"600", {1, 2, 3, 4}, 0},
        {",,,", {0, 0, 0, 0}, 4},
        {"1,2,3,99999999999999999999", {1, 2, 3, 1000000000}, 4},
    };
    // In 20,800,600 the commas in front of 600 and 800 give bottom and right; 20 has none, so
    // reading stops at two fields. Once the top has its comma, the text before it is the left.
    // Spaces and trailing letters are tolerated, an empty field reads as 0, and a huge number is
    // held at 1000000000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedPlacement p = parseWindowPos(c.text, current);
        EXPECT_EQ(p.fieldsRead, c.fields);
        EXPECT_EQ(p.rect, c.rect);
    }
}

TEST(WindowPlacement, FormatRoundTrips) {
    PlacementRect r{-8, 12, 1032, 780};
    EXPECT_EQ(formatWindowPos(r), "-8,12,1032,780");
    EXPECT_EQ(parseWindowPos(formatWindowPos(r), {}).rect, r);
}

TEST(WindowPlacement, OnlyASaneRectangleOnAScreenIsUsed) {
    const std::vector<PlacementRect> screens{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    struct Case {
        PlacementRect r;
        bool usable;
    };
    const Case cases[] = {
        {{10, 20, 800, 600}, true},
        {{2000, 100, 2600, 700}, true},      // on the second screen
        {{5000, 5000, 6000, 6000}, false},   // off every screen
        {{-2000, 0, -1000, 500}, false},
        {{1900, 10, 1910, 20}, false},       // too small to reach
        {{100, 100, 50, 500}, false},        // negative width
        {{100, 100, 500, 100}, false},       // no height
        {{-10, -10, 40, 40}, true},          // partly on screen
        {{0, 0, 1000000000, 1000}, false},   // absurd size
    };
    // The second screen spans x from 1920 to 3200, so a left edge of 2000 is fine. A 10 by 10
    // rectangle is refused though it lies on screen, while the 50 by 50 one that hangs over the
    // corner passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(formatWindowPos(c.r));
        EXPECT_EQ(placementUsable(c.r, screens), c.usable);
    }
    // With no screen known, even a sound rectangle is refused.
    EXPECT_FALSE(placementUsable({10, 20, 800, 600}, {}));
}
