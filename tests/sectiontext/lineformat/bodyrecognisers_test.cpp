/*
 * Checks the functions that decide what a line of body text is: part heading, note, paragraph
 * start, article title, directive or blank line. Tests that need a whole line build it with the
 * real KRVParser, so they depend on how the reader splits a stored line into code byte and text;
 * the others pass plain text. Positions and columns count from 1. The cases are mostly near
 * misses, which fix the border of each rule.
 */
#include "sectiontext/lineformat/bodyrecognisers.h"

#include "sectiontext/lineformat/KRVParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace orvalin::text;
using namespace std::string_literals;

namespace {

// A line as the reader makes it from one stored line (code byte and text).
KRVLine lineOf(const std::string& stored, int layout) {
    // The first byte of the stored text is the line code, so a case must hold at least that byte.
    // The check below is an EXPECT because ASSERT returns without a value and cannot stand in a
    // function that returns one.
    KRVParser reader(layout);
    reader.setBuffer(stored);
    EXPECT_EQ(reader.readLine(), 1);
    return reader.line();
}

// Text placed so that its first character stands in display column `column`.
std::string at(std::size_t column, const std::string& text) {
    // The column must be 1 or more: 0 would wrap around in the unsigned subtraction and ask for a
    // huge string. Column 22 gives 21 blanks before the text.
    return std::string(column - 1, ' ') + text;
}

}  // namespace

TEST(bodyrecognisers, PartHeadings) {
    struct Case {
        std::string stored;
        bool part;
    };
    // The s suffix keeps the zero code byte, at which an ordinary C string would end. The accepted
    // headings have the word in capitals at the start of the text, one or more blanks, and a
    // number from 1 to 3; 0 and 4 are refused.
    const Case cases[] = {
        {"\x00" "PART 1 - GENERAL"s, true},
        {"\x00" "PARTIE 2 - PRODUITS"s, true},
        {"\x00" "PART    3"s, true},
        {"\x00" "PART 4 - OTHER"s, false},
        {"\x00" "PART 0"s, false},
        {"\x00" "Part 1 - GENERAL"s, false},
        {"\x00" "PART1"s, false},
        {"\x00" "PART "s, false},
        {"\x00" "PARTIE"s, false},
        {"\x00" "PART \xB0" "1"s, false},  // a hard space is not a blank
        {"\x01" "PART 1"s, false},         // only a line without code
        {"\x00" "  PART 1"s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(1));
        EXPECT_EQ(isPartHeading(lineOf(c.stored, 0)), c.part);
    }
}

TEST(bodyrecognisers, NoteWordsAndParagraphMarks) {
    struct Case {
        std::string text;
        std::size_t position;
        bool note;
        bool mark;
    };
    // A paragraph mark is a point followed by a digit, or a note word, so the cases with a note
    // also expect a mark. In "x.9" position 2 is the point and the 9 behind it completes the mark.
    // Position 0 and positions beyond the text give false. The accented words are split after the
    // escape because the letters D, A and C would be read as more hexadecimal digits.
    const Case cases[] = {
        {"SPEC NOTE: choose", 1, true, true},
        {"REDACTEUR : choisir", 1, true, true},
        {"R\xC9" "DACTEUR : choisir"s, 1, true, true},
        {"R\x90" "DACTEUR : choisir"s, 1, true, true},   // E acute as the OEM byte
        {"R\xC3\x89" "DACTEUR"s, 1, false, false},        // E acute in UTF-8 is not it
        {"Spec Note: x", 1, false, false},
        {"  SPEC NOTE x", 3, true, true},
        {"SPEC NOTE", 1, true, true},                    // nine bytes, position before the last
        {"SPEC NOT", 1, false, false},                   // the word runs past the text
        {"SPEC NOTE", 9, false, false},
        {".1 Text", 1, false, true},
        {".1", 1, false, true},
        {".", 1, false, false},
        {".1", 2, false, false},                         // at the last character
        {".a", 1, false, false},
        {"x.9", 2, false, true},
        {"a\0.1"s, 3, false, true},                      // NULs do not end the text
        {".1", 0, false, false},
        {".1", 99, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.position));
        EXPECT_EQ(isNoteWord(c.text, c.position), c.note);
        EXPECT_EQ(isParagraphMark(c.text, c.position), c.mark);
    }
}

TEST(bodyrecognisers, ParagraphStartMarginAndTitleByLayout) {
    struct Case {
        const char* name;
        std::string stored;
        int layout;
        std::size_t column;
        bool paragraphStart;
        bool margin;
        bool title;
    };
    // The blanks are counted so that the second text lands in column 22: "1.1  GENERAL" has 12
    // characters, and at(10, ...) adds 9 blanks, so ".1 Text" begins at 12 + 10 = 22. Under
    // layouts 0 and 2 a line here is a title only when it has both margin text and a paragraph
    // start. Layout 1 also takes an article number with its heading alone.
    const Case cases[] = {
        {"coded paragraph", "\x01" ".1 Text"s, 0, 1, true, false, false},
        {"coded note", "\x02" "SPEC NOTE: x"s, 0, 1, true, false, false},
        {"coded plain", "\x01" "Text"s, 0, 1, false, false, false},
        {"code 0 paragraph at c", "\x00"s + at(22, ".2 Text"), 0, 22, true, false, false},
        {"code 0 paragraph after c", "\x00"s + at(27, ".2.1 Text"), 0, 27, true, false, false},
        {"code 0 note after c", "\x00"s + at(26, "SPEC NOTE: x"), 0, 26, true, false, false},
        {"title with paragraph", "\x00"s + "1.1  GENERAL" + at(22 - 12, ".1 Text"), 0, 22, true, true, true},
        {"title alone", "\x00" "1.1  GENERAL"s, 0, 22, false, true, false},
        {"margin text then plain", "\x00"s + "NOTE" + at(22 - 4, "Text"), 0, 22, false, true, false},
        {"blank line", "\x00"s, 0, 22, false, false, false},
        {"layout 1 article", "\x00" "1.2 GENERAL"s, 1, 5, false, true, true},
        {"layout 1 article with hard space", "\x00" "2.10\xB0GENERAL"s, 1, 5, false, true, true},
        {"layout 1 paragraph at c", "\x00"s + at(5, ".1 Text"), 1, 5, true, false, false},
        {"layout 2 has no article rule", "\x00" "1.2 GENERAL"s, 2, 5, false, true, false},
        {"layout 2 title with paragraph", "\x00" "1.2 .1 Text"s, 2, 5, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KRVLine line = lineOf(c.stored, c.layout);
        // For layout 0 lines without a code the column is 22 unless the paragraph begins further
        // right; then it moves there, as to 26 and 27 in the cases. A coded line has its paragraph
        // in column 1.
        EXPECT_EQ(paragraphColumn(line, c.layout), c.column);
        EXPECT_EQ(isParagraphStart(line, c.layout), c.paragraphStart);
        EXPECT_EQ(hasMarginText(line, c.layout), c.margin);
        EXPECT_EQ(isTitleLine(line, c.layout), c.title);
    }
}

TEST(bodyrecognisers, ArticleNumbers) {
    struct Case {
        std::string text;
        int part;
        int previous;  // INT_MIN: none given
        bool article;
        int previousAfter;
    };
    // Part 0 accepts an article of part 1, 2 or 3, while another value must equal the number
    // before the point. A blank or hard space and then further text must follow the number. Digits
    // after the first point are joined, so "1.1.2" counts as article 12 and may follow 11. A
    // number without a point counts as 0 and is accepted whatever came before.
    const Case cases[] = {
        {"1.1 GENERAL", 0, INT_MIN, true, 0},
        {"1.1 GENERAL", 0, 0, true, 1},
        {"2.10 X", 0, 9, true, 10},
        {"2.10 X", 0, 5, false, 5},           // skips more than one article
        {"2.10 X", 0, INT_MIN, true, 0},      // no previous number: no check
        {"1.1.2 X", 0, 11, true, 12},         // digits after the first point
        {"1 X", 0, 7, true, 0},
        {"1.1\xB0X"s, 0, 0, true, 1},
        {"1.1 X", 2, 0, false, 0},
        {"2.1 X", 2, 0, true, 1},
        {"1.0 X", 0, 0, false, 0},
        {"1. X", 0, 0, false, 0},
        {"4.1 X", 0, 0, false, 0},
        {"0.1 X", 0, 0, false, 0},
        {"1.1", 0, 0, false, 0},              // all digits and points
        {"1.1.", 0, 0, false, 0},
        {"1.1\tX", 0, 0, false, 0},
        {"1.1X", 0, 0, false, 0},
        {"", 0, 0, false, 0},
        {"1.99999999999999999999 X", 0, INT_MAX - 1, true, INT_MAX},  // capped, no overflow
        {"1.99999999999999999999 X", 0, 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " part " + std::to_string(c.part) + " previous " + std::to_string(c.previous));
        if (c.previous == INT_MIN) {
            EXPECT_EQ(isArticleNumber(c.text, c.part), c.article);
        } else {
            // The pointer is both input and output: it brings the last article number and receives
            // the new one only when the text is accepted. After "2.10 X" with 5 before it, the
            // value is still 5, so a refused line does not disturb the count.
            int previous = c.previous;
            EXPECT_EQ(isArticleNumber(c.text, c.part, &previous), c.article);
            EXPECT_EQ(previous, c.previousAfter);
        }
    }
}

TEST(bodyrecognisers, DirectivesAndBlankLines) {
    struct Case {
        std::string stored;
        bool directive;
    };
    // Case does not matter, and longer words pass when they begin with a known one: "$pagebreak"
    // is accepted, "$pag" is too short. The dollar sign must be the first character of the text,
    // but the line code may be other than 0.
    const Case cases[] = {
        {"\x00" "$TABLE 3"s, true}, {"\x00" "$Table"s, true},   {"\x00" "$cols 2"s, true},
        {"\x00" "$end"s, true},     {"\x00" "$SPACE"s, true},   {"\x00" "$reset"s, true},
        {"\x00" "$foot"s, true},    {"\x00" "$pagebreak"s, true}, {"\x03" "$page"s, true},
        {"\x00" "$pag"s, false},    {"\x00" " $end"s, false},   {"\x00" "table"s, false},
        {"\x00" "$ta\0le"s, false}, {"\x00"s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(1));
        EXPECT_EQ(isDirective(lineOf(c.stored, 0)), c.directive);
    }
    EXPECT_TRUE(isBlankLine(lineOf("\x00" "    "s, 0)));
    EXPECT_TRUE(isBlankLine(lineOf("\x04"s, 0)));  // indent only
    EXPECT_FALSE(isBlankLine(lineOf("\x00" "\xB0"s, 0)));
    // The first zero byte is the line code and the second is text, so the line has content. Only
    // ordinary blanks count as blank.
    EXPECT_FALSE(isBlankLine(lineOf("\x00" "\0"s, 0)));
}

TEST(bodyrecognisers, FirstNonBlankStaysInsideTheText) {
    EXPECT_EQ(firstNonBlankFrom("   x", 1), 4u);
    EXPECT_EQ(firstNonBlankFrom("   x", 0), 4u);
    // When nothing but blanks is left, the result is one past the text: length 4 gives 5, and an
    // empty text gives 1. A caller must compare it with the length before reading a character
    // there. A start of 0 acts like 1.
    EXPECT_EQ(firstNonBlankFrom("x   ", 2), 5u);
    EXPECT_EQ(firstNonBlankFrom("", 22), 1u);
    EXPECT_EQ(firstNonBlankFrom("ab", 22), 3u);
}
