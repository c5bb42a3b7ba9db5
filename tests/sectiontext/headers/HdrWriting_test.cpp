/*
 * Checks how header items are laid out into fixed-width rows, and how a section text is rebuilt
 * with a new header block in place of the one it holds. filledWorker serves the layout tests: it
 * hands over an emptied worker whose items a test fills by hand before calling
 * setHdrDataIntoLayout. readerFor serves the rebuild tests: it reads a whole text, so that
 * rebuildSectionWithHeader knows which lines to replace. Both make the worker read a header first,
 * since laying out without one is refused. Lines in the texts consist of a code byte, the
 * characters and a line end.
 */
#include "sectiontext/headers/HDRUtils.h"

#include <gtest/gtest.h>

using namespace orvalin::text;

namespace {

// Fills up with blanks to width, and cuts a text that is longer, because resize works both ways.
std::string pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

std::string crlf(std::string s) { return s + "\r\n"; }
// The zero byte is built by count: in a plain literal it would end the string before its first
// character.
std::string codeLine(std::string s) { return std::string(1, '\0') + s + "\r\n"; }

// The length is given because the literal starts with a zero byte: 2 code bytes and 15 characters
// make 17. The same holds for the 14 bytes of the next line.
const std::string kFormatLine = crlf(std::string("\0\x03! 72 10 Courier", 17));
const std::string kIdLine = crlf(std::string("\0KRV-ID 011000", 14));
const std::string kRule = crlf("@" + std::string(72, '_'));
// The second literal is split after \x01, since a hex escape takes every hex digit that follows
// and would swallow the 1 of "1.1".
const std::string kBody = codeLine("PART 1 GENERAL") + crlf("\x01" "1.1 Scope");

HdrLayout standardLayout() {
    HdrLayout layout;
    setHdrLayoutDefaults(layout);
    return layout;
}

HdrLayout cscLayout() {
    HdrLayout layout;
    setHdrLayoutDefaults(layout);
    // The standard items go before the CSC ones are set; clearing afterwards would leave the
    // layout without items.
    clearHdrLayoutItems(layout);
    setHdrLayoutItems(layout, kHdrKindCSC, false);
    return layout;
}

// A worker with header data filled by hand, as the list of contents does.
HDRUtils filledWorker(const HdrLayout& layout) {
    HDRUtils h;
    h.family = hdrFamilyOfKind(layout.kind);
    h.reset();
    h.setLayout(layout);
    // A header must have been read before anything is laid out.
    const std::string text = crlf("\x01x") + codeLine("") + codeLine("") + codeLine("") + codeLine("");
    // The content of these five short lines does not matter, only that the read answers 1 and the
    // worker counts as having read a header.
    EXPECT_EQ(h.getHdrData(nullptr, text, kLineFormatText, false), 1);
    // Drops whatever the read put into the items, so that a test sees just what it fills in. The
    // worker still counts as having read a header, or the layout calls that follow would answer
    // kNoHeaderRead.
    h.data().clearHdrData();
    return h;
}

// The standard header as the rebuild writes it: no trailing blanks, a hard
// space where a line would begin with a blank.
std::string rebuiltHeader() {
    // The right-hand item starts after 56 cells in all three rows: 25 + 1 + 29 + 1 in the first
    // two, and the hard space with 55 blanks in the date row.
    return kFormatLine + kIdLine + kRule +
           codeLine(pad("Kreviano Project", 25) + " " + pad("Summary of Work", 29) + " Section 01 10 00") +
           codeLine(pad("Tower Block", 25) + " " + pad("General", 29) + " Page 1") +
           codeLine("\xB0" + std::string(55, ' ') + "2001-12-31") + kRule;
}

HDRUtils readerFor(const std::string& text, const HdrLayout& layout) {
    HDRUtils h;
    h.languageMode = 2;
    h.family = hdrFamilyOfKind(layout.kind);
    // Family and variant are both derived from the layout that the grid is built from, so the
    // reader looks for the same kind of header that the text was written with.
    h.variantCode = matchStdHdrLayout(layout);
    h.reset();
    h.buildLayoutGrid(&layout);
    // EXPECT is used because ASSERT works only in functions that return void. A failed read is
    // therefore reported here, but the calling test goes on.
    EXPECT_EQ(h.getHdrData(nullptr, text, kUnknownTextFormat, true), 1);
    EXPECT_TRUE(h.headerRead());
    return h;
}

}  // namespace

TEST(HdrWriting, NothingIsLaidOutWithoutAHeaderRead) {
    HDRUtils h;
    h.reset();
    EXPECT_EQ(h.setHdrDataIntoLayout(5, 3, 72), kNoHeaderRead);
    std::string out = "old";
    EXPECT_EQ(h.rebuildSectionWithHeader(&out, kFormatLine + kBody, standardLayout()), kNoHeaderRead);
    // The old content is gone although the call failed, so a caller cannot take it for a result.
    EXPECT_EQ(out, "");
    // This worker has no header read either, so the answer shows that the missing result place is
    // checked first.
    EXPECT_EQ(h.rebuildSectionWithHeader(nullptr, kFormatLine + kBody, standardLayout()), kNoResultPlace);
}

TEST(HdrWriting, KrvItemsWrapBreakAndLeaveEmptyRowsAsHardSpaces) {
    HDRUtils h = filledWorker(standardLayout());
    h.data().projectEnglish = "Kreviano Project";
    // The title wraps at a word: "Renovation of the north wing" has 28 characters and fits the 29
    // cells before the gap, while adding " of" would make 31.
    h.data().titleEnglish = "Renovation of the north wing of the old library";
    h.data().sectionNumber = "01 10 00";
    h.data().page = "Page 1";
    ASSERT_EQ(h.setHdrDataIntoLayout(5, 3, 72), 0);
    const auto& lines = h.lineArea().lines;
    EXPECT_EQ(lines[1], pad("Kreviano Project", 26) + pad("Renovation of the north wing", 30) + "01 10 00");
    EXPECT_EQ(lines[2], "\xB0" + std::string(25, ' ') + pad("of the old library", 30) + "Page 1");
    // The date is empty: its row is blank, written as one hard space.
    EXPECT_EQ(lines[3], "\xB0");

    // \x0E forces a new row although "Summary of Work" would fit in one. The second part starts at
    // offset 26, the first cell of the title's column.
    h.data().titleEnglish = "Summary\x0E" "of Work";
    ASSERT_EQ(h.setHdrDataIntoLayout(5, 3, 72), 0);
    EXPECT_EQ(h.lineArea().lines[2].substr(26, 7), "of Work");
}

TEST(HdrWriting, MasterTitleKeepsItsFirstLineShort) {
    HDRUtils h = filledWorker(standardLayout());
    // A leading part of the master's title that would fit 25 cells still
    // breaks after 18.
    h.data().projectEnglish = "Kreviano Master Constr";
    // The 22 characters would fit, but with the limit of 18 only "Kreviano Master", 15 characters,
    // stays in the first row.
    ASSERT_EQ(h.setHdrDataIntoLayout(5, 3, 72), 0);
    EXPECT_EQ(h.lineArea().lines[1], "Kreviano Master");
    EXPECT_EQ(h.lineArea().lines[2], "Constr");
    // The counter-example: 21 characters are also more than 18, yet stay in one row because the
    // text is not a leading part of the master's title.
    h.data().projectEnglish = "Kreviano Tower Constr";
    ASSERT_EQ(h.setHdrDataIntoLayout(5, 3, 72), 0);
    EXPECT_EQ(h.lineArea().lines[1], "Kreviano Tower Constr");
}

TEST(HdrWriting, CscProjectOverflowsIntoTheSecondLineAndPageIsRightAligned) {
    HDRUtils h = filledWorker(cscLayout());
    h.data().projectEnglish = "The Kreviano Tower Project";  // 26 characters, P is 20 wide
    h.data().projectLine2 = "Phase 2";
    h.data().page = "Page 3";
    h.data().date = "2001-12-31";
    h.data().sectionNumber = "01 10 00";
    h.data().titleEnglish = "Summary\x0E" "of Work";
    // Of the project's 26 characters "The Kreviano Tower", 18 long, fits the 20 cells. The word
    // left over goes in front of projectLine2, giving "Project Phase 2" in the next row. The
    // right-hand items end in column 72: 64 + 8, 57 + 15 and 66 + 6.
    ASSERT_EQ(h.setHdrDataIntoLayout(6, 3, 72), 0);
    const auto& lines = h.lineArea().lines;
    EXPECT_EQ(lines[1], pad("2001-12-31", 64) + "01 10 00");
    // The title's break becomes a blank and it ends in the last column.
    EXPECT_EQ(lines[2], pad("The Kreviano Tower", 21) + std::string(36, ' ') + "Summary of Work");
    EXPECT_EQ(lines[3], pad("Project Phase 2", 66) + "Page 3");
}

TEST(HdrWriting, SplitFields) {
    struct Case {
        const char* name;
        std::string text;
        int height;
        int width;
        int result;
        std::string after;
    };
    // A result of 1 means the breaks can be used and the text is unchanged. A part that is too
    // wide gives 0 and turns the breaks into blanks: "a long first part" has 17 characters against
    // a width of 10. The last part is not measured, nor is one beyond the given height, so
    // "toolongpart" passes with height 1.
    const Case cases[] = {
        {"no break", "one two", 3, 10, 0, "one two"},
        {"parts fit", "one\x0Etwo", 3, 10, 1, "one\x0Etwo"},
        {"a part too wide", "a long first part\x0Etwo", 3, 10, 0, "a long first part two"},
        {"last part not measured", "one\x0E" "a very long last part", 3, 5, 1, "one\x0E" "a very long last part"},
        {"only height parts measured", "ab\x0E" "toolongpart\x0E" "c", 1, 3, 1, "ab\x0E" "toolongpart\x0E" "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because checkSplitFields changes the text it is given.
        std::string text = c.text;
        EXPECT_EQ(checkSplitFields(text, c.height, c.width), c.result);
        EXPECT_EQ(text, c.after);
    }
    std::string field;
    // start carries the position from one call to the next and has to begin at 0 for a new text.
    size_t start = 0;
    EXPECT_EQ(nextSplitField(field, start, "ab\x0E" "cd"), 1);
    EXPECT_EQ(field, "ab");
    // The answer 0 marks the last part, not an empty one: field still holds "cd", so a loop has to
    // use it before stopping.
    EXPECT_EQ(nextSplitField(field, start, "ab\x0E" "cd"), 0);
    EXPECT_EQ(field, "cd");
}

TEST(HdrWriting, RebuildGivesTheSameBytesForAHeaderItWrote) {
    const std::string text = rebuiltHeader() + kBody;
    HDRUtils h = readerFor(text, standardLayout());
    // The two rows are joined by \x0E and not by a blank. With a blank, "Kreviano Project Tower"
    // would fit the first row with 22 of 25 cells, and the rebuilt text would differ.
    EXPECT_EQ(h.data().projectEnglish, "Kreviano Project\x0E" "Tower Block");
    std::string out;
    ASSERT_EQ(h.rebuildSectionWithHeader(&out, text, standardLayout()), 0);
    EXPECT_EQ(out, text);
}

TEST(HdrWriting, RebuildReplacesOnlyTheHeaderBlock) {
    struct Case {
        const char* name;
        std::string body;
        std::string expectedBody;
    };
    // The y stands at offset 200, past the 163 bytes kept. What is left after the 150 x is blank
    // and is trimmed, so the code byte and the x remain, 151 bytes.
    const std::string longLine = std::string(1, '\x01') + std::string(150, 'x') + std::string(49, ' ') + "y";
    const Case cases[] = {
        {"body with line ends", kBody, kBody},
        // The last line has no line feed: it is kept as it stands.
        {"last line without LF", kBody + std::string("\0END", 4), kBody + std::string("\0END", 4)},
        {"LF-only lines", codeLine("a").substr(0, 2) + "\n", std::string("\0a\n", 3)},
        // A body line of 200 bytes keeps 163, less trailing blanks, and gets CR LF.
        {"200-byte line", crlf(longLine), crlf(longLine.substr(0, 151))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old = kFormatLine + kIdLine + kRule + codeLine(pad("Old Project", 26) + "Old Title") +
                                codeLine("\xB0") + codeLine("\xB0") + codeLine("") + c.body;
        HDRUtils h = readerFor(old, standardLayout());
        // Only the project is changed; the title in the expected text comes from what was read.
        h.data().projectEnglish = "New Project";
        std::string out;
        ASSERT_EQ(h.rebuildSectionWithHeader(&out, old, standardLayout()), 0);
        // No closing rule was there, none is added; the empty line after the header stays.
        const std::string expected = kFormatLine + kIdLine + kRule +
                                     codeLine(pad("New Project", 26) + "Old Title") + codeLine("\xB0") +
                                     codeLine("\xB0") + codeLine("") + c.expectedBody;
        EXPECT_EQ(out, expected);
    }
}

TEST(HdrWriting, RebuildWithMoreRowsKeepsAttributeLinesInPlace) {
    // The underscores sit under the five letters of "Title", at offset 26 after the code byte. The
    // trailing blanks are there to show that they are trimmed on rebuilding.
    const std::string marks = crlf("@" + std::string(26, ' ') + "_____   ");
    const std::string text = kFormatLine + kIdLine +
                             codeLine(pad("Project", 26) + pad("Title", 30) + "01 10 00") + marks +
                             codeLine(std::string(56, ' ') + "Page 1") +
                             codeLine(std::string(56, ' ') + "2001-12-31") + codeLine("") + kBody;
    HdrLayout four = standardLayout();
    // One row more than the text holds. The extra row is written as a lone hard space, while the
    // attribute line stays directly below the first row.
    growHdrLayoutRows(four, 4, 4);
    HDRUtils h = readerFor(text, standardLayout());
    std::string out;
    ASSERT_EQ(h.rebuildSectionWithHeader(&out, text, four), 0);
    const std::string expected = kFormatLine + kIdLine + codeLine(pad("Project", 26) + pad("Title", 30) + "01 10 00") +
                                 crlf("@" + std::string(26, ' ') + "_____") +
                                 codeLine("\xB0" + std::string(55, ' ') + "Page 1") +
                                 codeLine("\xB0" + std::string(55, ' ') + "2001-12-31") + codeLine("\xB0") +
                                 codeLine("") + kBody;
    EXPECT_EQ(out, expected);
}

TEST(HdrWriting, RebuildRefusesATextThatDoesNotHoldTheHeaderRead) {
    const std::string text = rebuiltHeader() + kBody;
    HDRUtils h = readerFor(text, standardLayout());
    std::string out = "old";
    // The worker has read the whole header, but this text stops 10 bytes into the rule, so the
    // block to replace is incomplete.
    EXPECT_EQ(h.rebuildSectionWithHeader(&out, text.substr(0, kFormatLine.size() + kIdLine.size() + 10),
                                         standardLayout()),
              kTextEndsInHeader);
    EXPECT_EQ(out, "");
    // An overlong body line is shortened, as in the 200-byte case above, but an overlong line
    // ahead of the header makes the rebuild refuse.
    const std::string longFirst = crlf(std::string(1, '\0') + std::string(170, 'f')) + kIdLine + kRule;
    EXPECT_EQ(h.rebuildSectionWithHeader(&out, longFirst + text.substr(kFormatLine.size()), standardLayout()),
              kLineBeforeHeaderTooLong);
    EXPECT_EQ(out, "");
}

TEST(HdrWriting, StoredLayoutsOutsideTheGridAreBounded) {
    const std::string text = rebuiltHeader() + kBody;
    struct Case {
        const char* name;
        int rows;
        int columns;
        int itemLastRow;
        int itemLastCol;
    };
    // Each case pushes one value out of range and leaves the others at 3 rows, 72 columns, last
    // row 3 and last column 25.
    const Case cases[] = {
        {"rows beyond the grid", 40, 72, 3, 25},
        {"columns beyond a line", 3, 255, 3, 25},
        {"item rows beyond the grid", 3, 72, 200, 25},
        {"item columns beyond a line", 3, 72, 3, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HdrLayout layout = standardLayout();
        layout.rows = uint8_t(c.rows);
        layout.columns = uint8_t(c.columns);
        layout.item(1)->lastRow = uint8_t(c.itemLastRow);
        layout.item(1)->lastCol = uint8_t(c.itemLastCol);
        // The text is read with a sound layout, so the bad values act only on the rebuild.
        HDRUtils h = readerFor(text, standardLayout());
        std::string out;
        // Values out of range are limited, not refused: the call succeeds, and title and body must
        // both come through.
        ASSERT_EQ(h.rebuildSectionWithHeader(&out, text, layout), 0);
        for (int k = 1; k <= HeaderLineArea::kSlots; ++k)
            EXPECT_LE(h.lineArea().lines[size_t(k)].size(), HeaderLineArea::kLineChars);
        EXPECT_NE(out.find("Summary of Work"), std::string::npos);
        EXPECT_EQ(out.substr(out.size() - kBody.size()), kBody);
    }
}
