/*
 * These tests build small texts by hand, byte by byte, and check what HDRUtils reads out of the
 * header at their top. Helpers make padded header lines, rules and a reader prepared with the
 * default layout; a test then joins them into a text, reads it and compares items, positions and
 * stored lines. The free functions that find a page, a date or a number are checked on single
 * strings. The later tests compare two ways of reading the same text: with and without a fit memo,
 * and title and number alone against a whole read. A reader must have its layout grid built before
 * it reads, which the shared helper or forLayout takes care of.
 */
#include "sectiontext/headers/HDRUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace orvalin::text;

namespace {

// Takes the string by value so it can be resized in place. A string longer than the width is cut,
// so a field can't push the next one out of its columns.
std::string pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// A header line of the standard KRV layout: P in 1-25, S in 27-55, right column 57-72.
std::string krvLine(const std::string& p, const std::string& s, const std::string& right) {
    // The leading zero byte takes index 0, so a character's index in the string is also its
    // column: 1 + 25 + 1 puts the second field at 27, and 29 + 1 more puts the right one at 57.
    // The right text isn't padded, so line lengths differ.
    return std::string(1, '\0') + pad(p, 25) + " " + pad(s, 29) + " " + right + "\r\n";
}

// The length is given because the text starts with a zero byte; without it the string constructor
// would stop there and yield an empty string. The count takes in both control bytes: 2 + 15
// printed characters = 17. It must change along with the literal.
const std::string kFormatLine = std::string("\0\x03! 72 10 Courier", 17) + "\r\n";
const std::string kIdLine = std::string("\0KRV-ID 011000", 14) + "\r\n";
const std::string kRule = "@" + std::string(72, '_') + "\r\n";
// The second literal is split after \x01 because a hex escape takes in every hex digit that
// follows, and the 1 of "1.1" would become part of it.
const std::string kBody = std::string("\0PART 1 GENERAL", 15) + "\r\n" + std::string("\x01" "1.1 Scope", 10) + "\r\n";

// Three lines come before the first header line, so that line is number 4 of the text. The three
// header lines stand between two rules, with body text after them.
std::string standardHeaderText() {
    return kFormatLine + kIdLine + kRule + krvLine("Kreviano Project", "Summary of Work", "Section 01 10 00") +
           krvLine("Tower Block", "General", "Page 1") + krvLine("", "", "2001-12-31") + kRule + kBody;
}

// Sets the mode, family and variant first, then resets, then builds the grid from the default
// layout. The reset has to leave languageMode standing: the French test passes 1 here and expects
// its texts in the French slots.
HDRUtils standardReader(int language = 0) {
    HDRUtils h;
    h.languageMode = language;
    h.family = kHdrFamilyKRV;
    h.variantCode = 1;
    h.reset();
    HdrLayout layout;
    setHdrLayoutDefaults(layout);
    h.buildLayoutGrid(&layout);
    return h;
}

}  // namespace

TEST(HdrReading, ReadsTheItemsOfAStandardHeader) {
    HDRUtils h = standardReader();
    // The text format is passed as unknown here, while later calls name the line format, so this
    // read must succeed without being told what the text is.
    ASSERT_EQ(h.getHdrData(nullptr, standardHeaderText(), kUnknownTextFormat, false), 1);
    EXPECT_TRUE(h.headerRead());
    // An item spread over rows is joined with one space. The blank third row of the project column
    // adds nothing, not even a trailing space.
    EXPECT_EQ(h.data().projectEnglish, "Kreviano Project Tower Block");
    EXPECT_EQ(h.data().titleEnglish, "Summary of Work General");
    EXPECT_EQ(h.data().sectionNumber, "Section 01 10 00");
    EXPECT_EQ(h.data().page, "Page 1");
    EXPECT_EQ(h.data().date, "2001-12-31");
    EXPECT_EQ(h.getHeaderNumberText(), "01 10 00");
    const HeaderPosition& p = h.position();
    EXPECT_EQ(p.formatLine, 1);
    EXPECT_EQ(p.idLine, 1);
    EXPECT_EQ(p.topRule, 1);
    EXPECT_EQ(p.bottomRule, 1);
    EXPECT_EQ(p.firstLine, 4);
    EXPECT_EQ(p.lineCount, 3);
}

TEST(HdrReading, JoinModeMarksLineBreaksInsideAnItem) {
    HDRUtils h = standardReader();
    ASSERT_EQ(h.getHdrData(nullptr, standardHeaderText(), kLineFormatText, true), 1);
    // With the last argument true, a 0x0E byte stands where the other mode puts a space, so the
    // row breaks inside an item can still be told apart.
    EXPECT_EQ(h.data().titleEnglish, "Summary of Work\x0E" "General");
    EXPECT_EQ(h.data().projectEnglish, "Kreviano Project\x0E" "Tower Block");
    // Trailing breaks of empty lines are dropped.
    EXPECT_EQ(h.data().sectionNumber, "Section 01 10 00");
}

TEST(HdrReading, FrenchModeFillsTheFrenchSlots) {
    HDRUtils h = standardReader(1);
    ASSERT_EQ(h.getHdrData(nullptr, standardHeaderText(), kLineFormatText, false), 1);
    EXPECT_EQ(h.data().projectFrench, "Kreviano Project Tower Block");
    EXPECT_EQ(h.data().titleFrench, "Summary of Work General");
    // The same text fills one language's slots and must leave the other's empty.
    EXPECT_TRUE(h.data().projectEnglish.empty());
}

TEST(HdrReading, WhereTheHeaderBegins) {
    const std::string h1 = krvLine("Project", "Title", "Section 01 10 00");
    const std::string h2 = krvLine("", "", "Page 1");
    const std::string h3 = krvLine("", "", "2001-12-31");
    const std::string blank = std::string(1, '\0') + "\r\n";
    struct Case {
        const char* name;
        std::string text;
        // Line number in the whole text, counted from 1. The two rule fields are 1 when the rule
        // was found and 0 when not.
        int firstLine;
        int topRule;
        int bottomRule;
    };
    // Each case drops some of the lines before the header, and firstLine is one more than the
    // number of lines left: format, id and rule give 4, no lead at all gives 1. Cases without a
    // bottom rule end at the blank line instead, so lineCount stays 3 in all of them.
    const Case cases[] = {
        {"format, id and rule", kFormatLine + kIdLine + kRule + h1 + h2 + h3 + kRule + kBody, 4, 1, 1},
        {"format and id, no rule", kFormatLine + kIdLine + h1 + h2 + h3 + blank + kBody, 3, 0, 0},
        {"format line and rule", kFormatLine + kRule + h1 + h2 + h3 + blank + kBody, 3, 1, 0},
        {"header on line 1", h1 + h2 + h3 + blank + kBody, 1, 0, 0},
        {"rule on line 1", kRule + h1 + h2 + h3 + kRule + kBody, 2, 1, 1},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since every case fails at the same source lines.
        SCOPED_TRACE(c.name);
        HDRUtils h = standardReader();
        ASSERT_EQ(h.readLineFormatHeader(c.text, false), 1);
        EXPECT_EQ(h.position().firstLine, c.firstLine);
        EXPECT_EQ(h.position().topRule, c.topRule);
        EXPECT_EQ(h.position().bottomRule, c.bottomRule);
        EXPECT_EQ(h.position().lineCount, 3);
        EXPECT_EQ(h.data().titleEnglish, "Title");
        EXPECT_EQ(h.data().date, "2001-12-31");
    }
}

TEST(HdrReading, AttributeLineStaysWithItsHeaderLine) {
    // The @ takes column 0 and 26 blanks follow, so the five underscores fall in columns 27 to 31,
    // right under the five letters of "Title".
    const std::string marks = "@" + std::string(26, ' ') + std::string(5, '_') + "\r\n";
    const std::string text = kFormatLine + kIdLine + kRule + krvLine("Project", "Title", "Section 01 10 00") +
                             marks + krvLine("", "", "Page 1") + krvLine("", "", "2001-12-31") + kRule + kBody;
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
    // The marks line adds nothing to the count: it is stored beside the line above it, and "Page
    // 1" still comes from the second header row.
    EXPECT_EQ(h.position().lineCount, 3);
    EXPECT_EQ(h.linesStored(), 3);
    // The line arrays are indexed by header line from 1, so index 1 is the title's line. The first
    // byte goes to attrCode and the rest, without the line end, to attrText.
    EXPECT_EQ(h.lineArea().attrFlag[1], 1);
    EXPECT_EQ(h.lineArea().attrCode[1], '@');
    EXPECT_EQ(h.lineArea().attrText[1], std::string(26, ' ') + std::string(5, '_'));
    EXPECT_EQ(h.data().page, "Page 1");
}

TEST(HdrReading, EmptyLineEndsTheHeaderButAHardSpaceDoesNot) {
    // A hard space is the byte 0xB0. A line holding just that looks blank but counts as a header
    // line, while a line with nothing after its zero byte closes the header.
    const std::string hard = std::string(1, '\0') + "\xB0" + "\r\n";
    const std::string empty = std::string(1, '\0') + "\r\n";
    const std::string head = kFormatLine + kIdLine + kRule + krvLine("Project", "Title", "Section 01 10 00") +
                             krvLine("", "", "Page 1") + krvLine("", "", "2001-12-31");
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(head + hard + empty + kBody, false), 1);
    EXPECT_EQ(h.position().lineCount, 4);
    EXPECT_EQ(h.lineArea().lines[4], "");
    HDRUtils e = standardReader();
    ASSERT_EQ(e.readLineFormatHeader(head + empty + kBody, false), 1);
    EXPECT_EQ(e.position().lineCount, 3);
}

// A header that never ends keeps at most ten lines.
TEST(HdrReading, MoreThanTenHeaderLinesAreBounded) {
    // Fourteen lines follow with neither a closing rule nor an empty line, so nothing but the
    // limit of ten can stop the reading.
    std::string text = kFormatLine + kIdLine + kRule;
    for (int i = 0; i < 14; ++i)
        text += krvLine("P" + std::to_string(i), "S" + std::to_string(i), "x");
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
    EXPECT_EQ(h.linesStored(), 10);
    EXPECT_EQ(h.position().lineCount, 10);
    // The limit drops lines from the end: the project item still starts with the rows P0 and P1.
    EXPECT_EQ(h.data().projectEnglish.substr(0, 5), "P0 P1");
}

TEST(HdrReading, NoHeaderInAnEmptyOrUnterminatedText) {
    HDRUtils h = standardReader();
    EXPECT_EQ(h.readLineFormatHeader("", false), 0);
    // The length 19 counts the leading zero byte and 18 characters. With no line end in it the
    // text holds no complete line, and the read must return 0 just as for an empty text.
    EXPECT_EQ(h.readLineFormatHeader(std::string("\0no line end at all", 19), false), 0);
    EXPECT_FALSE(h.headerRead());
}

TEST(HdrReading, PageTexts) {
    struct Case {
        const char* line;
        // Where the page text starts, counted from 1, or 0 when there is none. In "Tower   Page
        // 12" five letters and three blanks come first, which gives 9.
        int position;
    };
    // The word may be in either case and more than one blank may follow it, but the digits must
    // run to the end of the line: "Page 12a" and "Page 1 of 3" both give 0. In the last case the
    // search must pass over "Pagination" and find the word at 12.
    const Case cases[] = {
        {"Tower   Page 12", 9},  {"PAGE 3", 1},     {"page  7", 1},  {"Page 12a", 0},
        {"Page 1 of 3", 0},    {"pages 3", 0},     {"Page", 0},     {"Page ", 0},
        {"Pagination Page 4", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(findPageText(c.line), c.position);
    }
}

TEST(HdrReading, DateForms) {
    struct Case {
        const char* line;
        bool date;
    };
    // Three forms count: year-month-day with hyphens, month/day/year and day.month.year, also with
    // other words before them. Month 13, days 00 and 32, the year 3001 and one-digit parts are
    // refused, so a match of digits and separators alone isn't enough.
    const Case cases[] = {
        {"2001-12-31", true},         {"Issued 12/31/2001", true}, {"31.12.2001", true},
        // October is a month like the others.
        {"2001-10-15", true},         {"10/15/2001", true},        {"15.10.2001", true},
        {"2001-13-01", false},        {"2001-12-32", false},       {"2001-12-00", false},
        {"3001-12-01", false},        {"2001-1-1", false},         {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(holdsHeaderDate(c.line), c.date);
    }
}

TEST(HdrReading, FourLinesMoveTheRowsOfTheRightColumn) {
    const std::string text = kFormatLine + kIdLine + kRule + krvLine("Project", "Title", "Section 01 10 00") +
                             krvLine("", "", "Sect two") + krvLine("", "", "Page 3") +
                             krvLine("", "", "2001-12-31") + kRule + kBody;
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
    // The number runs over rows 1 and 2, which pushes the page to row 3 and the date to row 4. If
    // the rows stayed as they are for three lines, "Sect two" would be taken for the page and
    // "Page 3" for the date.
    EXPECT_EQ(h.item(kHdrItemSN).lastRow, 2);
    EXPECT_EQ(h.item(kHdrItemPg).firstRow, 3);
    EXPECT_EQ(h.item(kHdrItemDt).firstRow, 4);
    EXPECT_EQ(h.item(kHdrItemDt).lastRow, 4);
    // The left column has to grow with the header as well, though its added rows are blank here.
    EXPECT_EQ(h.item(kHdrItemP).lastRow, 4);
    EXPECT_EQ(h.data().sectionNumber, "Section 01 10 00 Sect two");
    EXPECT_EQ(h.data().page, "Page 3");
    EXPECT_EQ(h.data().date, "2001-12-31");
}

TEST(HdrReading, NumberRunningIntoTheTitleColumnMovesTheBorder) {
    // The number starts in column 45, inside the title's columns; the
    // nearest two-blank gutter lies before it.
    const std::string line1 =
        std::string(1, '\0') + pad("Project", 26) + pad("Summary", 18) + "Section 01 10 00" + "\r\n";
    const std::string text = kFormatLine + kIdLine + kRule + line1 + krvLine("", "", "Page 1") +
                             krvLine("", "", "2001-12-31") + kRule + kBody;
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
    // The title is padded to 18 from column 27 and so ends at 44, and the number starts at 45.
    // Column 44 stays as the gap between the items, which leaves 43 as the title's last column.
    EXPECT_EQ(h.item(kHdrItemS).lastCol, 43);
    EXPECT_EQ(h.item(kHdrItemSN).firstCol, 45);
    EXPECT_EQ(h.data().titleEnglish, "Summary");
    EXPECT_EQ(h.data().sectionNumber, "Section 01 10 00");
    // The page stands at column 57, well right of the moved border, and must still be read whole.
    EXPECT_EQ(h.data().page, "Page 1");
}

TEST(HdrReading, HeaderNumberText) {
    struct Case {
        const char* number;
        const char* text;
    };
    // Leading words such as "Sect", "Sect Pt" or "SECTION" are left out whatever their case and
    // spacing, a number without such a word comes back unchanged, and a letter that belongs to the
    // number, as in B1234, stays.
    const Case cases[] = {
        {"Sect 09 21 16", "09 21 16"},
        {"Sect Pt 01 10 00", "01 10 00"},
        {"SECTION  A1", "A1"},
        {"01 10 00", "01 10 00"},
        {"Section B1234", "B1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        HDRUtils h = standardReader();
        const std::string text = kFormatLine + kIdLine + kRule + krvLine("P", "S", c.number) +
                                 krvLine("", "", "Page 1") + krvLine("", "", "") + kRule + kBody;
        ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
        EXPECT_EQ(h.getHeaderNumberText(), c.text);
    }
    // A reader that has read nothing gives an empty number text.
    HDRUtils none = standardReader();
    EXPECT_EQ(none.getHeaderNumberText(), "");
}

// A line of underscores closes the header only from the last line the
// reader waits for; before that it underlines the line above it.
TEST(HdrReading, UnderscoreLineBeforeTheLastLineIsAnAttributeLine) {
    // The same rule text stands three times: above the header, after its first line and after its
    // third. The place alone decides which of them is a rule and which an attribute line.
    const std::string text = kFormatLine + kIdLine + kRule + krvLine("Project", "Title", "Section 01 10 00") +
                             kRule + krvLine("", "", "Page 1") + krvLine("", "", "2001-12-31") + kRule + kBody;
    HDRUtils h = standardReader();
    ASSERT_EQ(h.readLineFormatHeader(text, false), 1);
    EXPECT_EQ(h.lineArea().attrFlag[1], 1);
    EXPECT_EQ(h.lineArea().attrText[1], std::string(72, '_'));
    EXPECT_EQ(h.position().lineCount, 3);
    EXPECT_EQ(h.position().bottomRule, 1);
    EXPECT_EQ(h.position().blockLines, 6);  // rule, three lines, one attribute line, rule
    EXPECT_EQ(h.data().date, "2001-12-31");
}

// A worker reading many headers through one fit memo gives what a new worker
// gives for each: the headers here share shapes (where the lines are blank)
// while their texts differ in what moves rows, such as a page or a date
// written or only looking like one, and in where borders must move.
TEST(HdrReading, FitMemoGivesWhatANewWorkerGives) {
    // Texts in pairs of one shape: a page or a date and one only looking like it.
    const std::vector<std::string> numbers = {"Section 01 10 00", "Section 02 20 00", "Sect 013300"};
    // Texts of a pair have equal length and blanks in the same places, so they give lines of the
    // same shape. A memo that went by shape alone would give "Pxge 1" the rows fitted for "Page
    // 1".
    const std::vector<std::string> rights = {"Page 1", "Pxge 1", "2001-12-31", "2001x12x31", "2001-99-31"};
    const std::vector<std::string> titles = {"Summary of Work", "Summary xf Work", "General"};
    // Kept const and copied for each read, so the layout grid is built once and both readers start
    // from the same state.
    const HDRUtils prepared = standardReader();
    HdrFitMemo memo;
    HDRUtils reused;
    // A fixed seed makes the same 400 headers on every run, so a failure can be repeated.
    uint32_t state = 7;
    const auto below = [&](size_t n) {
        // The unsigned product wraps modulo 2^32, which is well defined. The low eight bits are
        // shifted out because in such a generator they repeat after short periods, and the
        // remainder would show it.
        state = state * 1664525u + 1013904223u;
        return size_t(state >> 8) % n;
    };
    for (int i = 0; i < 400; ++i) {
        std::string text = kFormatLine + kIdLine + kRule;
        // Gives 2 to 4 header lines, so both the usual rows and the moved rows of a four-line
        // header occur.
        const size_t lines = 2 + below(3);
        const std::string& title = titles[below(titles.size())];
        const std::string& number = numbers[below(numbers.size())];
        // About one header in four puts the number at column 45, so fits with moved borders get
        // into the memo among the plain ones.
        if (below(4) == 0)  // the number running into the title's columns
            text += std::string(1, '\0') + pad("Project", 26) + pad(title, 18) + number + "\r\n";
        else
            text += krvLine("Project", title, number);
        for (size_t k = 1; k < lines; ++k)
            text += krvLine("", title, rights[below(rights.size())]);
        text += kRule + kBody;

        HDRUtils fresh = prepared;
        const int expected = fresh.readLineFormatHeader(text, false);
        // Assigning the prepared reader clears what the last header left behind. The memo is then
        // the one thing carried from round to round, and a difference below must come from it.
        reused = prepared;
        ASSERT_EQ(reused.readLineFormatHeader(text, false, &memo), expected) << text;
        EXPECT_EQ(reused.data().projectEnglish, fresh.data().projectEnglish) << text;
        EXPECT_EQ(reused.data().titleEnglish, fresh.data().titleEnglish) << text;
        EXPECT_EQ(reused.data().sectionNumber, fresh.data().sectionNumber) << text;
        EXPECT_EQ(reused.data().page, fresh.data().page) << text;
        EXPECT_EQ(reused.data().date, fresh.data().date) << text;
        EXPECT_EQ(reused.linesStored(), fresh.linesStored());
        // The fitted items and the grid are compared too, since a wrong fit can still yield the
        // right texts when the columns it misplaces are blank. Items and rows both count from 1.
        for (int n = 1; n <= fresh.itemCount(); ++n)
            EXPECT_EQ(reused.item(n), fresh.item(n)) << "item " << n << "\n" << text;
        for (int row = 1; row <= kHdrGridLines; ++row)
            EXPECT_EQ(reused.gridLine(row), fresh.gridLine(row)) << "row " << row << "\n" << text;
    }
    // Most headers were fitted from the memo.
    EXPECT_LT(memo.size(), 200u);
    // The lower bound guards the test itself: with a memo that stored nothing, both readers would
    // do the same work and the comparisons would show little.
    EXPECT_GT(memo.size(), 10u);
}

// Reading only the title and number of a header, through a worker left as it
// is, gives what a whole read by a copy of the worker gives: the first time
// a shape is met (read whole) and again from the fit memo, in headers of odd
// layouts, short and long, with rules, marks and hard spaces or without.
TEST(HdrReading, TitleAndNumberAloneReadAsAWholeRead) {
    const std::string blank = std::string(1, '\0') + "\r\n";
    const std::string marks = "@" + std::string(26, ' ') + std::string(5, '_') + "\r\n";
    const std::string longTitle(140, 'T');
    HdrLayout cscLayout;
    setHdrLayoutDefaults(cscLayout);
    // The default items are cleared before the CSC ones are set, so that the layout holds no items
    // of both kinds.
    clearHdrLayoutItems(cscLayout);
    setHdrLayoutItems(cscLayout, kHdrKindCSC, false);
    HdrLayout krvLayout;
    setHdrLayoutDefaults(krvLayout);
    struct Case {
        const char* name;
        std::string text;
    };
    // The last three texts include two with no header to read, and they check the failing path.
    // The expected result isn't written down: the whole read supplies it.
    const Case cases[] = {
        {"standard", standardHeaderText()},
        {"no rules, ended by a blank line",
         kFormatLine + kIdLine + krvLine("P", "Title", "Section 01 10 00") + krvLine("", "", "Page 1") + blank + kBody},
        {"one header line, no closing rule", kFormatLine + kIdLine + kRule + krvLine("P", "Only", "Sect 013300") + blank},
        {"no format or id line", kRule + krvLine("P", "Title", "SECTION 05120") + krvLine("", "", "Page 3") + kRule},
        {"attribute line under the title", kFormatLine + kIdLine + kRule + krvLine("P", "Marked", "Section 09900") +
                                               marks + krvLine("", "More", "Page 1") + kRule + kBody},
        {"title running over two lines and a date",
         kFormatLine + kIdLine + kRule + krvLine("P", "Cast-in-Place", "Section 03 30 00") +
             krvLine("", "Concrete", "Page 12") + krvLine("", "Works", "2026-01-15") + krvLine("", "", "") + kRule},
        {"number running into the title's columns",
         kFormatLine + kIdLine + kRule + std::string(1, '\0') + pad("Project", 26) + pad("Long Title", 18) +
             "Section 01 10 00\r\n" + krvLine("", "", "Page 1") + kRule},
        {"hard spaces and a tab-stop code", kFormatLine + kIdLine + kRule +
                                                std::string(1, '\0') + pad("Pr\xB0oject", 25) + " " +
                                                pad("Ti\xB0tle", 29) + " Section\xB0" "01330\r\n" +
                                                std::string("\x01") + "Page 1\r\n" + kRule},
        {"over-long line", kFormatLine + kIdLine + kRule + std::string(1, '\0') + pad("P", 26) + longTitle + " " +
                               "Section 01 10 00\r\n" + krvLine("", "", "Page 1") + kRule},
        {"ten lines and more", [] {
             // A lambda called on the spot, because a loop can't stand in the initializer. The
             // number is in the first row alone, and twelve lines go past the limit of ten.
             std::string t = kFormatLine + kIdLine + kRule;
             for (int i = 0; i < 12; ++i)
                 t += krvLine("P", "T" + std::to_string(i), i == 0 ? "Section 07210" : "x");
             return t;
         }()},
        {"only rules", kFormatLine + kIdLine + kRule + kRule + blank},
        {"no header", std::string("\0no line end at all", 19)},
        {"empty", ""},
    };
    for (const HdrLayout* layout : {&krvLayout, &cscLayout})
        for (const int language : {0, 1, 2}) {
            const HDRUtils prepared = HDRUtils::forLayout(*layout, language);
            // A new memo for each pair of layout and language, because fits found under one layout
            // don't hold for another. The line area is shared by all cases, so lines left from a
            // longer header must not show up in a shorter one.
            HdrFitMemo memo;
            HeaderLineArea lines;
            // The first pass meets the shapes and fills the memo; the second reads the same texts
            // again with the memo filled.
            for (int pass = 0; pass < 2; ++pass)
                for (const Case& c : cases) {
                    SCOPED_TRACE(std::string(c.name) + ", language " + std::to_string(language) + ", pass " +
                                 std::to_string(pass) + (layout == &cscLayout ? ", CSC" : ", KRV"));
                    HDRUtils whole = prepared;
                    const int expected = whole.readLineFormatHeader(c.text, false);
                    // Marker values: a read that returns 0 must leave both strings untouched,
                    // which the check for expected == 0 relies on.
                    std::string title = "left", number = "alone";
                    ASSERT_EQ(prepared.readTitleAndNumber(c.text, memo, lines, title, number), expected);
                    if (expected == 0) {
                        EXPECT_EQ(title, "left");
                        EXPECT_EQ(number, "alone");
                        continue;
                    }
                    // Language 1 puts the title in the French slot; for 0 and 2 it is expected in
                    // the English one.
                    EXPECT_EQ(title, language == 1 ? whole.data().titleFrench : whole.data().titleEnglish);
                    EXPECT_EQ(number, whole.data().sectionNumber);
                    // The free function applied to the bare number must agree with the method that
                    // works on the reader's own data.
                    EXPECT_EQ(headerNumberText(number), whole.getHeaderNumberText());
                }
            EXPECT_GT(memo.size(), 0u);
            // After every case the prepared reader still counts as having read nothing, so its
            // state hasn't been used for the reads.
            EXPECT_FALSE(prepared.headerRead());
        }
}

TEST(HdrReading, NumberTextLeavesOutTheWordsBeforeTheNumber) {
    // Beyond the usual words, the odd cases fix the limits: "Section" alone gives an empty text,
    // "Sectional" is left out as well, and "No number here", which has no digit, gives its last
    // word.
    const struct {
        const char* item;
        const char* number;
    } cases[] = {
        {"Section 01 10 00", "01 10 00"}, {"SECTION 05120", "05120"},   {"Sect 013300", "013300"},
        {"Section", ""},                  {"Part of Section E1234", "E1234"}, {"No number here", "here"},
        {"", ""},                         {"Sectional 01330", "01330"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(headerNumberText(c.item)), c.number) << c.item;
}
