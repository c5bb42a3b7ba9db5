/*
 * Checks operations on cells, each a character with an attribute byte: turning text into cells and
 * back, filling, replacing, overlapping copies, and wrapping at a break point. The wrap calls take
 * the start and the last line index by reference and rewrite both, so a caller can feed the new
 * start into the next call to lay out a paragraph line by line. Each wrap case goes through both
 * the cell copy and the character copy, which must agree. Sentinel cells after the written range
 * show that nothing is stored beyond it.
 */
#include "sgml/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvalin::sgml;
using namespace std::string_literals;

namespace {

std::vector<Cell> cellsOf(std::string_view text, std::uint8_t attr = attrText) {
    std::vector<Cell> cells(text.size());
    textToCells(cells.data(), text, attr);
    return cells;
}

// Both ends are inclusive, so a range whose end is one less than its start gives an empty string;
// the wrap cases that copy nothing rely on this.
std::string charsOf(const std::vector<Cell>& cells, int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i)
        s += static_cast<char>(cells[static_cast<std::size_t>(i)].ch);
    return s;
}

}  // namespace

TEST(Cells, HelpersKeepEveryByteAndReturnTheCellAfterThem) {
    // The s suffix keeps the NUL inside the string, making five characters; a plain literal would
    // stop after "a".
    const std::string text = "a\0\xB6z\xB0"s;
    std::vector<Cell> cells(8);
    Cell* after = textToCells(cells.data(), text, 0x50);
    EXPECT_EQ(after, cells.data() + 5);
    EXPECT_EQ(cells[5], Cell{});  // untouched: still a layout blank
    EXPECT_EQ(cells[5], (Cell{' ', attrLayoutBlank}));

    std::string chars, attrs;
    cellsToStringAndAttrs(chars, attrs, cells.data(), 5);
    EXPECT_EQ(chars, text);
    EXPECT_EQ(attrs, std::string(5, '\x50'));
    EXPECT_EQ(cellsToString(cells.data(), 5), text);
    EXPECT_EQ(cellsToString(cells.data(), 0), "");
    EXPECT_EQ(cellsToString(cells.data(), -3), "");

    // The arrays have no room for a terminator, so the split must write exactly five bytes to
    // each.
    char c[5], a[5];
    EXPECT_EQ(splitCells(c, a, cells.data(), 5), cells.data() + 5);
    EXPECT_EQ(std::string(c, 5), text);
    EXPECT_EQ(cellsToChars(c, cells.data() + 1, 2), cells.data() + 3);
    EXPECT_EQ(std::string(c, 2), "\0\xB6"s);

    EXPECT_EQ(fillCells(cells.data(), '-', 0x80, 3), cells.data() + 3);
    EXPECT_EQ(cellsToString(cells.data(), 5), "---z\xB0");
    EXPECT_EQ(cells[2].attr, 0x80);
    EXPECT_EQ(cells[3].attr, 0x50);
    EXPECT_EQ(fillCells(cells.data(), 'x', 0, -1), cells.data());

    // The count limits the cells looked at: of three dashes the first two change and the third
    // stays.
    replaceCellChar(cells.data(), '-', '=', 2);
    EXPECT_EQ(cellsToString(cells.data(), 4), "==-z");
}

TEST(Cells, CopyCellsAllowsOverlap) {
    std::vector<Cell> cells = cellsOf("abcdef");
    // Cells 0 to 3 move onto 2 to 5. A plain front-to-back copy would reread cells it had already
    // overwritten and give "ababab".
    copyCells(cells.data() + 2, cells.data(), 4);
    EXPECT_EQ(charsOf(cells, 0, 5), "ababcd");
    copyCells(cells.data(), cells.data() + 1, 0);
    EXPECT_EQ(charsOf(cells, 0, 5), "ababcd");
}

TEST(Cells, WrapCopyEndsAtABreakPoint) {
    struct Case {
        const char* name;
        std::string source;
        // The limit is the last line index that may be written, not a count. On return it is the
        // index of the last cell copied, or index - 1 when nothing was.
        int start, index, limit;
        // Without the cut, a word longer than the line copies nothing and leaves start where it
        // was, so a caller repeating the call would not advance.
        bool cut;
        // The result is 1 when the rest of the source fitted, and start then stays put. It is 0
        // when text remains. For "hello world" with limit 7, the cells "hello wo" reach into a
        // word, so the copy backs up to the blank at 5, limit becomes 5 and start 6.
        int result;
        std::string copied;  // what lands at index and after
        int startAfter, limitAfter;
    };
    const std::string fiveBlanks(5, ' ');
    const Case cases[] = {
        {"all fits", "abc def", 0, 0, 9, false, 1, "abc def", 0, 6},
        {"fits exactly", "abc def", 0, 0, 6, false, 1, "abc def", 0, 6},
        {"back to the blank", "hello world", 0, 0, 7, false, 0, "hello ", 6, 5},
        {"next cell is a blank", "hello world", 0, 0, 4, false, 0, "hello", 5, 4},
        {"last cell is a blank", "hello world", 0, 0, 5, false, 0, "hello ", 6, 5},
        {"second blank breaks", "hello\xFAworld", 0, 0, 7, false, 0, "hello\xFA", 6, 5},
        {"hard space never breaks", "hello\xB0world", 0, 0, 7, false, 0, "", 0, -1},
        {"long word moves down", "abcdefghij", 0, 0, 3, false, 0, "", 0, -1},
        {"long word is cut", "abcdefghij", 0, 0, 3, true, 0, "abcd", 4, 3},
        {"blank at start does not count", " abcdefgh", 0, 0, 3, false, 0, "", 0, -1},
        {"destination index", "ab cd ef", 0, 5, 9, false, 0, "ab cd", 5, 9},
        {"from a later start", "ab cd ef", 3, 0, 9, false, 1, "cd ef", 3, 4},
        {"no room", "abc", 0, 4, 3, true, 0, "", 0, 3},
        {"nothing left", "abc", 3, 0, 9, false, 1, "", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Cell> source = cellsOf(c.source);
        std::vector<Cell> line(12);
        int start = c.start;
        int limit = c.limit;
        const int last = static_cast<int>(c.source.size()) - 1;
        EXPECT_EQ(wrapCellsInto(source, start, last, line, c.index, limit, c.cut), c.result);
        EXPECT_EQ(start, c.startAfter);
        EXPECT_EQ(limit, c.limitAfter);
        EXPECT_EQ(charsOf(line, c.index, limit), c.copied);
        if (c.limitAfter + 1 < 12) {
            EXPECT_EQ(line[static_cast<std::size_t>(c.limitAfter + 1)], Cell{});  // nothing written past the copy
        }

        // The character copy follows the same rule from its first character.
        char chars[12] = {};
        int startChars = c.start;
        // The character copy counts from its own first character: index 5 and limit 9 become a
        // last index of 4.
        int lastIndex = c.limit - c.index;
        EXPECT_EQ(wrapCellsToWidth(source, startChars, last, chars, lastIndex, c.cut), c.result);
        EXPECT_EQ(startChars, c.startAfter);
        EXPECT_EQ(lastIndex, c.limitAfter - c.index);
        EXPECT_EQ(std::string(chars, static_cast<std::size_t>(lastIndex + 1)), c.copied);
    }
}

TEST(Cells, WrapCopyKeepsAttributes) {
    std::vector<Cell> source = cellsOf("ab cd");
    source[3].attr = 0x80;
    std::vector<Cell> line(5);
    int start = 0, limit = 4;
    ASSERT_EQ(wrapCellsInto(source, start, 4, line, 0, limit, false), 1);
    EXPECT_EQ(line, source);
}

TEST(Cells, RepeatedWrapFillsLinesOfAWidth) {
    // A paragraph fitted to ten columns, the way the running-header code fits its texts.
    const std::vector<Cell> source = cellsOf("The quick brown fox jumps over antidisestablishment");
    const int last = static_cast<int>(source.size()) - 1;
    std::vector<std::string> lines;
    int start = 0;
    // The guard ends the loop if start ever stops advancing, so a wrong result fails the
    // comparison instead of hanging.
    for (int guard = 0; guard < 20; ++guard) {
        char line[10];
        // Set again for each line, because the call overwrites it with the index it reached.
        int lastIndex = 9;
        const int done = wrapCellsToWidth(source, start, last, line, lastIndex, true);
        std::string text(line, static_cast<std::size_t>(lastIndex + 1));
        lines.push_back(text);
        if (done)
            break;
        // "jumps over" fills all ten columns and breaks before its blank, so the next line would
        // otherwise open with that blank.
        while (start <= last && source[static_cast<std::size_t>(start)].ch == ' ')
            ++start;
    }
    const std::vector<std::string> expected{"The quick ", "brown fox ", "jumps over", "antidisest", "ablishment"};
    EXPECT_EQ(lines, expected);
}

TEST(Cells, WrapCopyStaysInsideItsSpans) {
    // A last index and a limit past the ends are taken as the last cells.
    const std::vector<Cell> source = cellsOf("abc def");
    std::vector<Cell> line(4);
    int start = 0, limit = 500;
    // With four cells in the line the limit becomes 3, and the blank at index 3 is the break,
    // leaving start at 4.
    EXPECT_EQ(wrapCellsInto(source, start, 900, line, 0, limit, false), 0);
    EXPECT_EQ(charsOf(line, 0, limit), "abc ");
    EXPECT_EQ(start, 4);

    char chars[3];
    int lastIndex = 40;
    start = 0;
    // The span holds two cells, so last index 6 is taken as 1, and both cells fit in the three
    // characters.
    EXPECT_EQ(wrapCellsToWidth(std::span<const Cell>(source.data(), 2), start, 6, chars, lastIndex, false), 1);
    EXPECT_EQ(std::string(chars, static_cast<std::size_t>(lastIndex + 1)), "ab");

    // A destination index past the end leaves no room.
    start = 0;
    limit = 10;
    EXPECT_EQ(wrapCellsInto(source, start, 6, line, 7, limit, true), 0);
    EXPECT_EQ(limit, 6);
    EXPECT_EQ(start, 0);
}

TEST(Cells, TextToCellsAndBackWriteExactlyTheirCellsAtEveryLength) {
    // Long texts are taken sixteen or eight characters at a time, the last
    // group overlapping the one before: every length must come out the same
    // as one cell per character, the way back too, and what lies after stays
    // as it was.
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += static_cast<char>(i % 3 == 0 ? 0xB6 : 'a' + i % 26);
    for (std::size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE(n);
        // The four cells past the longest text, and those past a shorter one, keep this value
        // unless a grouped write runs over.
        std::vector<Cell> cells(text.size() + 4, Cell{'#', 0x01});
        const Cell* after = textToCells(cells.data(), std::string_view(text).substr(0, n), 0x90);
        ASSERT_EQ(after, cells.data() + n);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // The cast to an unsigned byte matters for 0xB6, which is negative where char is
            // signed.
            const Cell expected = i < n ? Cell{static_cast<std::uint8_t>(text[i]), 0x90} : Cell{'#', 0x01};
            ASSERT_EQ(cells[i], expected) << i;
        }
        std::string back(n + 4, '#');
        ASSERT_EQ(cellsToChars(back.data(), cells.data(), static_cast<int>(n)), cells.data() + n);
        ASSERT_EQ(back, text.substr(0, n) + "####");
    }
}
