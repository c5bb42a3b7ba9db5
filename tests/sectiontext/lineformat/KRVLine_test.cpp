/*
 * Exercises one formatted line: setting its text or attribute line builds an indented display
 * string and clears the matching used mark, and taking a display sets that mark again. Text and
 * attributes carry separate marks and displays.
 */
#include "sectiontext/lineformat/KRVLine.h"

#include <gtest/gtest.h>

using namespace orvalin::text;
using namespace std::string_literals;

TEST(KRVLine, DisplayPlacesTheTextAtItsColumn) {
    struct Case {
        int column;
        std::string display;
    };
    // Columns count from 1, so column 5 puts four blanks before the text, and column 1, 0 or a
    // negative one puts none. The s suffix keeps the NUL inside the text.
    const Case cases[] = {{0, "ab\0c"s}, {-3, "ab\0c"s}, {1, "ab\0c"s}, {5, "    ab\0c"s}, {22, std::string(21, ' ') + "ab\0c"s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        KRVLine line;
        line.used = true;
        line.setText(3, "ab\0c"s, c.column);
        EXPECT_FALSE(line.used);
        EXPECT_EQ(line.code, 3);
        EXPECT_EQ(line.text, "ab\0c"s);
        EXPECT_EQ(line.display, c.display);

        line.attributesUsed = true;
        line.setAttributeLine('C', "**"s, c.column);
        EXPECT_FALSE(line.attributesUsed);
        EXPECT_TRUE(line.hasAttributes);
        // The text is four bytes long, so cutting four leaves just the indent.
        EXPECT_EQ(line.attributeDisplay, c.display.substr(0, c.display.size() - 4) + "**");
    }
}

TEST(KRVLine, TakingDisplaysMarksThemAndClearingAttributesEmptiesAll) {
    KRVLine line(4, "text");
    EXPECT_EQ(line.display, "text");  // no indent, whatever the code
    EXPECT_FALSE(line.hasAttributes);

    line.setAttributeLine('D', "__", 20);
    EXPECT_EQ(line.takeDisplay(), "text");
    EXPECT_TRUE(line.used);
    EXPECT_EQ(line.takeAttributeDisplay(), std::string(19, ' ') + "__");
    EXPECT_TRUE(line.attributesUsed);

    KRVLine copy;
    copy.assign(line);
    EXPECT_EQ(copy, line);

    line.clearAttributeLine();
    EXPECT_FALSE(line.hasAttributes);
    EXPECT_FALSE(line.attributesUsed);
    EXPECT_EQ(line.lead, 0);
    EXPECT_TRUE(line.attributeText.empty());
    EXPECT_TRUE(line.attributeDisplay.empty());
    EXPECT_NE(copy, line);
}
