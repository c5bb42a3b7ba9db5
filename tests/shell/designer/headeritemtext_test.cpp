// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/headeritemtext.h"

#include <gtest/gtest.h>

namespace orvalin::shell::designer {
namespace {

TEST(HeaderItemText, MarkerLines) {
    // A dash that cannot be shared evenly goes to the right: at width 8 the brackets and the digit
    // leave five dashes, two before the digit and three after. Width 2 cannot hold both brackets
    // and a digit, so its line is empty.
    const struct {
        int w;
        const char* line;
    } cases[] = {{2, ""},       {3, "<3>"},        {4, "<4->"},       {5, "<-5->"},
                 {6, "<-6-->"}, {7, "<--7-->"},    {8, "<--8--->"},   {9, "<-9 col->"},
                 {10, "<-10 col->"}, {11, "<-11 cols->"}, {25, "<--------25 cols-------->"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.w);
        EXPECT_EQ(markerLine(k.w), k.line);
    }
}

TEST(HeaderItemText, EveryMarkerLineHasExactlyTheItemsWidth) {
    // Starts at 3 because width 2 gives an empty line, which would break the equality.
    for (int w = 3; w <= 255; ++w)
        EXPECT_EQ(int(markerLine(w).size()), w) << w;
}

// The first shape value is the number of text rows kept above the marker: "Name" on three rows is
// followed by two blank rows, then the marker. Right alignment at width 16 puts six spaces before
// ten characters and none before sixteen.
TEST(HeaderItemText, WindowTextPadsDownToTheMarkerAndRightAligns) {
    const struct {
        const char* text;
        ItemTextShape shape;
        const char* shown;
    } cases[] = {
        {"Name", {3, true, 5, true, false}, "Name\n\n\n<-5->"},
        {"", {2, true, 5, true, false}, "\n\n<-5->"},
        {"a\nb", {2, true, 3, true, false}, "a\nb\n<3>"},
        {"0123456789", {1, true, 16, false, true}, "      0123456789"},
        {"0123456789ABCDEF", {1, true, 16, false, true}, "0123456789ABCDEF"},
        {"x", {1, true, 2, true, false}, "x"},  // too narrow for a marker
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(itemWindowText(k.text, k.shape), k.shown);
    }
}

TEST(HeaderItemText, OverflowRules) {
    // One character over the columns is allowed, two are not.
    EXPECT_FALSE(itemTooWide({"12345678901", "<-10 col->"}, 10, true));
    EXPECT_TRUE(itemTooWide({"123456789012"}, 10, false));
    // The marker line itself never counts.
    EXPECT_FALSE(itemTooWide({"abc", std::string(40, '-')}, 3, true));
    // Blank lines are not counted, so "a", "", "c" fits on two rows where three filled lines do
    // not. A true last argument leaves the final marker line out of the count.
    EXPECT_TRUE(itemTooTall({"a", "b", "c"}, 2, false));
    EXPECT_FALSE(itemTooTall({"a", "", "c"}, 2, false));
    EXPECT_FALSE(itemTooTall({"a", "b", "<3>"}, 2, true));
}

TEST(HeaderItemText, PaneTextsAndRuler) {
    // Blank lines at the end are dropped when joining, but one between two others survives
    // splitting.
    EXPECT_EQ(joinPaneLines({"a", "b", "", ""}), "a\nb");
    EXPECT_EQ(splitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(rowRulerText(3), "^\n3\nv");
    EXPECT_EQ(rowRulerText(5), "^\n5\n|\n|\nv");
}

TEST(HeaderItemText, FrameHeightsAndTexts) {
    // From 3 to 5 the second argument adds 36, or 18 for each step, while 0 gives the same height
    // as 3.
    EXPECT_EQ(designerFrameHeight(1, 3), 116);
    EXPECT_EQ(designerFrameHeight(2, 3), 124);
    EXPECT_EQ(designerFrameHeight(1, 5), 152);
    EXPECT_EQ(designerFrameHeight(1, 0), 116);
    EXPECT_EQ(designerTitle(true, "Tour"), "En-tête de sections du projet Tour");
    EXPECT_EQ(designerTitle(false, "Tour"), "Section Header of project Tour");
    EXPECT_EQ(unsavedHeaderWarning(false),
              "Warning: Your header change(s) were not saved, please save or discard your changes.");
    EXPECT_NE(unsavedHeaderWarning(true), unsavedHeaderWarning(false));
    EXPECT_NE(unsavedHeaderWarning(true).find("en-tête"), std::string::npos);
    EXPECT_EQ(changeCaption(true, false), "Modifier");
    EXPECT_EQ(resizeCaption(true, false), "Tailler");
    EXPECT_EQ(changeCaption(true, true), "OK");
    EXPECT_EQ(resizeCaption(false, true), "Cancel");
}

}  // namespace
}  // namespace orvalin::shell::designer
