/*
 * Feeds runs of text straight into the layout engine and checks the lines it writes: how runs
 * join, where lines break, and how indents, headers and leaders fill the 72 columns. Most tests
 * share a fixture that lays out through a recording writer; a line stays open until the paragraph
 * ends or blank lines are asked for, and only then can it be compared. Settings such as indents
 * live in the engine's top frame, so a test pushes a frame before it changes them. Two further
 * groups check that nothing is carried over between paragraphs or lent blocks, and that the
 * attribute pool shares equal entries and refuses new ones when full.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sgml/AttrPool.h"
#include "sgml/LayoutEngine.h"
#include "sgml/OutputWriters.h"
#include "sgml/ParseLog.h"
#include "sgml/Text.h"
#include "tests/sgml/SgmlTestSupport.h"

using namespace orvalin::sgml;
using namespace orvalin::sgml::testing;

namespace {

class Layout : public ::testing::Test {
protected:
    // Also called from inside loops, so that every case starts with no recorded lines and a reset
    // engine, as a test of its own would.
    void SetUp() override {
        recordedLines().clear();
        engine.reset();
    }
    void text(const std::string& s, int attr = 0x10) { engine.layoutText(s, attr, recordingWriter); }
    void end() { engine.endParagraph(recordingWriter); }
    // The written line i as columns: column c holds chars[c].
    std::string line(size_t i) const {
        // An index past the end gives a marker text, so a missing line fails the comparison and
        // does not read outside the vector.
        return i < recordedLines().size() ? recordedLines()[i].chars : std::string("<none>");
    }

    // Stands before the engine because members are constructed in this order and the engine is
    // given the log.
    ParseLog log;
    LayoutEngine engine{log};
};

std::string lastCells(const CellBlock& b) {
    return b.text();
}

}  // namespace

TEST_F(Layout, RunsJoinWithABlankExceptBeforePunctuationAndAfterJoinRules) {
    // The mark \xB7 asks for an ordinary join: a blank before a word, none before punctuation. The
    // mark \xB6 joins without a blank, so "word" and "next" become "wordnext". An apostrophe at
    // the end of the first run also keeps the blank out.
    struct Case {
        std::string first;
        std::string second;
        std::string joined;
    } cases[] = {
        {"word", "next", "word next"},
        {"word", ", next", "word, next"},
        {"word", ".", "word."},
        {"word", ")", "word)"},
        {"50", "%", "50%"},
        {"20", "\xF8", "20\xF8"},
        {"m", "\xFD", "m\xFD"},
        {"l'", "eau", "l'eau"},
        {"word", "\xB7next", "word next"},
        {"word", "\xB7,", "word,"},
        {"word", "\xB6next", "wordnext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.second);
        SetUp();
        text(c.first);
        text(c.second);
        end();
        ASSERT_EQ(recordedLines().size(), 1u);
        EXPECT_EQ(line(0), c.joined);
    }
}

TEST_F(Layout, AJoinMarkAtTheStartOfALineIsNotWritten) {
    text("\xB7Text");
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    EXPECT_EQ(line(0), "Text");
}

TEST_F(Layout, TheBlankBetweenRunsHasTheBaseAttributeAndAJoinMarkTheRunsAttribute) {
    text("a", 0x10);
    text("b", 0x40);
    text("\xB7" "c", 0x20);
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    // Five cells for "a b c": the first blank has the base 0x10 although the run after it has
    // 0x40, while the second blank comes from the join mark and takes 0x20 from its own run.
    EXPECT_EQ(recordedLines()[0].attrs, std::string("\x10\x10\x40\x20\x20"));
}

TEST_F(Layout, IndentsOfFirstAndNextLines) {
    engine.pushParaDef();
    engine.frame().firstTextIndent = 21;
    engine.frame().nextTextIndent = 26;
    // Thirty words of five cells make 150, more than the 51 and 46 cells that the first two lines
    // offer, so a third line is certain.
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "abcd ";
    text(words);
    end();
    ASSERT_GE(recordedLines().size(), 3u);
    const WrittenLine& first = recordedLines()[0];
    EXPECT_EQ(first.chars.substr(0, 21), std::string(21, ' '));
    EXPECT_EQ(first.chars[21], 'a');
    // 72 columns less the indent of 21 leave 51. Ten words with the blanks between them take 49,
    // so the line must also be filled beyond 45.
    EXPECT_LE(first.count - 21, 51);
    EXPECT_GT(first.count - 21, 45);
    const WrittenLine& second = recordedLines()[1];
    EXPECT_EQ(second.chars.substr(0, 26), std::string(26, ' '));
    EXPECT_EQ(second.chars[26], 'a');
    EXPECT_LE(second.count - 26, 46);
    // The flag is 0 on a line that the paragraph continues after and 1 on its last line.
    EXPECT_EQ(first.flag, 0);
    EXPECT_EQ(recordedLines().back().flag, 1);
}

TEST_F(Layout, LongWordsAreCutOnlyOnALineLessThanSixtyPerCentFull) {
    engine.pushParaDef();
    engine.frame().firstTextIndent = 21;
    engine.frame().nextTextIndent = 21;
    // An empty line has room for 51 cells, so the 60 letters are cut into 51 and 9.
    text(std::string(60, 'w'));
    end();
    ASSERT_EQ(recordedLines().size(), 2u);
    EXPECT_EQ(line(0).substr(21), std::string(51, 'w'));
    EXPECT_EQ(line(1).substr(21), std::string(9, 'w'));

    SetUp();
    engine.pushParaDef();
    engine.frame().firstTextIndent = 21;
    engine.frame().nextTextIndent = 21;
    // 39 of 51 cells are about 76 per cent, so the long word is not cut to fill this line. It
    // moves down, where it meets an empty line and is cut at 51.
    text(std::string(39, 'x'));
    text(std::string(60, 'w'));
    end();
    ASSERT_GE(recordedLines().size(), 2u);
    EXPECT_EQ(line(0).substr(21), std::string(39, 'x'));
    EXPECT_EQ(line(1).substr(21), std::string(51, 'w'));
}

TEST_F(Layout, ARunThatJustFitsStaysOnTheLineAndOneCellMoreWraps) {
    // After a line over sixty per cent full (no word is cut), a second run
    // that reaches the last column stays, one cell more wraps at its blank or
    // moves down whole.
    struct Case {
        std::string second;
        std::vector<std::string> lines;
    };
    // 50 of 72 cells are about 69 per cent. With a blank and 21 letters the line is exactly full
    // at 72, and with 22 it would need 73.
    const std::string head = std::string(50, 'h');
    const std::string a10(10, 'a');
    const Case cases[] = {
        {std::string(21, 'w'), {head + " " + std::string(21, 'w')}},
        {std::string(22, 'w'), {head, std::string(22, 'w')}},
        {a10 + " " + std::string(10, 'b'), {head + " " + a10 + " " + std::string(10, 'b')}},
        {a10 + " " + std::string(11, 'b'), {head + " " + a10, std::string(11, 'b')}},
        {std::string(30, 'a') + " " + std::string(30, 'b'), {head, std::string(30, 'a') + " " + std::string(30, 'b')}},
        // A join mark stands as the blank between the runs, also when the run wraps.
        {"\xB7" + a10 + " " + std::string(10, 'b'), {head + " " + a10 + " " + std::string(10, 'b')}},
        {"\xB7" + a10 + " " + std::string(11, 'b'), {head + " " + a10, std::string(11, 'b')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        SetUp();
        text(head);
        text(c.second);
        end();
        ASSERT_EQ(recordedLines().size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(line(i), c.lines[i]);
    }
}

TEST_F(Layout, AWordSplitAcrossRunsMovesDownWhole) {
    // The first run ends at cell 70. The four letters joined to it would reach 74, so the break
    // goes back to the blank before "begin" and both halves move down together.
    text(std::string(64, 'a') + " begin");
    text("\xB6" "ning more");
    end();
    ASSERT_EQ(recordedLines().size(), 2u);
    EXPECT_EQ(line(0), std::string(64, 'a'));
    EXPECT_EQ(line(1), "beginning more");
}

TEST_F(Layout, SideColumnHeaderStandsBesideTheText) {
    engine.pushParaDef();
    ParaDefFrame& f = engine.frame();
    f.headerPending = 1;
    f.setNumber("1.2");
    f.numberGap = 2;
    f.setCaption("TITLE");
    f.captionGap = -19;
    // With -1 the text starts on the header's own line. Number, gap of 2 and caption take columns
    // 0 to 9, and the text begins at its indent of 21, which leaves 11 blanks.
    f.blankLinesAfterHeader = -1;
    f.firstTextIndent = 21;
    f.nextTextIndent = 21;
    text("Text of the paragraph.");
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    std::string l = line(0);
    EXPECT_EQ(l.substr(0, 10), "1.2  TITLE");
    EXPECT_EQ(l.substr(10, 11), std::string(11, ' '));
    EXPECT_EQ(l.substr(21), "Text of the paragraph.");
    // Number and caption share the caption's underline.
    EXPECT_EQ(static_cast<unsigned char>(recordedLines()[0].attrs[0]), 0x80);
}

TEST_F(Layout, UnderlineModeTwoUnderlinesOnlyTheLastHeaderLineToTheEnd) {
    engine.pushParaDef();
    ParaDefFrame& f = engine.frame();
    f.headerPending = 1;
    // 50 letters, a blank and 30 letters make 81 cells, so the caption takes two lines. Just the
    // second is underlined, and it is filled with 42 cells to reach 72 because the underline runs
    // to the end.
    f.setCaption(std::string(50, 'A') + " " + std::string(30, 'B'));
    f.blankLinesAfterHeader = 0;
    f.underlineMode = 2;
    f.underlineToEnd = 1;
    text("Body");
    end();
    ASSERT_EQ(recordedLines().size(), 3u);
    EXPECT_EQ(line(0), std::string(50, 'A'));
    EXPECT_EQ(recordedLines()[0].attrs, std::string(50, '\x60'));
    EXPECT_EQ(line(1), std::string(30, 'B') + std::string(42, '\xB6'));
    EXPECT_EQ(recordedLines()[1].attrs, std::string(72, '\x80'));
    EXPECT_EQ(line(2), "Body");
}

TEST_F(Layout, CentredHeaderWithLeaderAndBlankLinesAfterIt) {
    engine.pushParaDef();
    ParaDefFrame& f = engine.frame();
    f.headerPending = 1;
    f.setCaption("HEAD");
    // A negative indent asks for centring here and is not a column: (72 - 4) / 2 gives 34.
    f.headerIndent = -1;
    f.headerLeader = 0xCD;
    f.blankLinesAfterHeader = 1;
    text("Body");
    end();
    ASSERT_EQ(recordedLines().size(), 3u);
    // "HEAD" centred in 72 columns (column 34), then one blank and the
    // leader for as many cells as stand before it.
    EXPECT_EQ(line(0), std::string(34, ' ') + "HEAD " + std::string(29, '\xCD'));
    EXPECT_EQ(recordedLines()[1].count, 0);
    EXPECT_EQ(line(2), "Body");
}

TEST_F(Layout, BlankLinesAndEmptyLines) {
    text("one");
    // Zero blank lines still end the open line, so "one" is written. The later call with 2 writes
    // "two" and two empty lines, four in all.
    engine.emitBlankLines(0, recordingWriter);
    EXPECT_EQ(recordedLines().size(), 1u);
    text("two");
    engine.emitBlankLines(2, recordingWriter);
    ASSERT_EQ(recordedLines().size(), 4u);
    EXPECT_EQ(recordedLines()[2].count, 0);
    EXPECT_EQ(recordedLines()[3].count, 0);
    EXPECT_EQ(recordedLines()[3].flag, 1);
}

TEST_F(Layout, ALineOfBlanksIsWrittenWithCountZero) {
    text("\xB6   ");
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    // The filler \xB6 counts as blank too, so a line of nothing else has no cells to write, but
    // the line itself is still recorded.
    EXPECT_EQ(recordedLines()[0].count, 0);
}

TEST_F(Layout, LeaderFillsTheLineEndLeavingOneBlank) {
    engine.pushParaDef();
    engine.frame().firstLeader = '.';
    text(std::string(40, 'x'));
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    // 40 letters, one blank and 31 dots fill the 72 columns exactly.
    EXPECT_EQ(line(0), std::string(40, 'x') + " " + std::string(31, '.'));
}

TEST_F(Layout, StacksOverflowIntoTheirTopAndAreLogged) {
    for (int i = 0; i < 30; ++i)
        engine.pushParaDef();
    // Pushes beyond the limit keep using the top frame, so the depth stops one below the number of
    // frames. The bottom frame has depth 0.
    EXPECT_EQ(engine.frameDepth(), LayoutEngine::kFrames - 1);
    for (int i = 0; i < 30; ++i)
        engine.pushTextAttr(0x20);
    // 0x10 and 0x20 combine to 0x30, and pushing the same attribute again changes nothing.
    EXPECT_EQ(engine.textAttr(), 0x30);
    EXPECT_GE(log.linesReported(), 2);
    // Ten more pops than pushes: both stacks have to stop at their bottom entry and not run below
    // it.
    for (int i = 0; i < 40; ++i) {
        engine.popParaDef();
        engine.popTextAttr();
    }
    EXPECT_EQ(engine.frameDepth(), 0);
    EXPECT_EQ(engine.textAttr(), 0x10);
}

TEST_F(Layout, HeaderTextBeyondItsBufferIsDroppedAndLogged) {
    engine.pushParaDef();
    // A caption of 1000 characters is more than the header buffer holds. The excess is lost with a
    // log entry, and the text after the header must still be written.
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += "word ";
    engine.frame().headerPending = 1;
    engine.frame().setCaption(words);
    engine.frame().blankLinesAfterHeader = 0;
    text("Body");
    end();
    EXPECT_GT(log.linesReported(), 0);
    EXPECT_EQ(line(recordedLines().size() - 1), "Body");
}

TEST_F(Layout, MarginsWiderThanTheLineStillEnd) {
    engine.pushParaDef();
    // 60 columns on the left and 40 on the right exceed the 72 there are, and the text indent lies
    // outside the line. The layout has to finish anyway and keep its lines inside the output
    // cells.
    engine.frame().leftMargin = 60;
    engine.frame().firstRightIndent = 40;
    engine.frame().nextRightIndent = 40;
    engine.frame().firstTextIndent = 90;
    text("some words that have no room at all");
    end();
    EXPECT_FALSE(recordedLines().empty());
    for (const WrittenLine& l : recordedLines())
        EXPECT_LE(l.start + l.count, LayoutEngine::kOutputCells);
}

TEST_F(Layout, RenderIntoBlockLeavesTheCurrentLineAlone) {
    text("outer");
    Text inner("inner text");
    CellBlock block;
    OutputWriters writers;
    // Called while "outer" is still an open line. The engine has to put that line aside and take
    // it up again, so that "more" joins it with a blank.
    engine.renderIntoBlock(inner, block, 0, writers.queryOnlyWriter());
    EXPECT_EQ(lastCells(block), "inner text");
    text("more");
    end();
    ASSERT_EQ(recordedLines().size(), 1u);
    EXPECT_EQ(line(0), "outer more");
}

TEST_F(Layout, ABlockClearedToAnyAttributeIsLaidOutIntoFromBlanks) {
    // Laying out into a block starts from layout blanks in every cell, also
    // when the block was last cleared to cells of another attribute.
    for (const unsigned char attr : {std::uint8_t{0x10}, std::uint8_t{0x80}, attrLayoutBlank}) {
        SCOPED_TRACE(static_cast<int>(attr));
        CellBlock block;
        block.clear(attr);
        Text inner("ab");
        OutputWriters writers;
        engine.renderIntoBlock(inner, block, 0, writers.queryOnlyWriter());
        EXPECT_EQ(lastCells(block), "ab");
        // "ab" takes the first two cells. All later ones must equal a default cell, whatever
        // attribute the block was cleared to.
        EXPECT_TRUE(std::all_of(block.cells.begin() + 2, block.cells.end(), [](const Cell& c) { return c == Cell{}; }));
    }
}

TEST(LayoutEngineLine, CellsLeftPastTheLineEndByOneParagraphDoNotReachTheNext) {
    // Dropped fillers and a word moved down leave cells past the line's end;
    // a leader line writes cells up to the right margin. Each paragraph must
    // come out of an engine that laid out all the others before it as it
    // comes out of a fresh one.
    struct Run {
        std::string text;
        int attr;
    };
    const std::vector<std::vector<Run>> paragraphs = {
        {{"word", 0x10}, {"\xB6", 0x10}, {"next", 0x10}},
        {{"abc\xB6\xB6", 0x10}, {"\xB6", 0x10}},
        {{std::string(60, 'a') + " bbbbbbbb", 0x10}, {"\xB6" + std::string(20, 'c'), 0x10}},
        {{"x\xB6", 0x90}, {"y", 0x10}},
        {{std::string(30, 'd') + "\xB6\xB6\xB6\xB6", 0x50}, {"\xB6" "e", 0x10}},
        {{"short", 0x10}},
    };
    auto layOut = [](LayoutEngine& engine, const std::vector<Run>& runs) {
        // The leaders are set in a frame of their own that is popped at the end, so the next
        // paragraph does not inherit them from the shared engine.
        engine.pushParaDef();
        engine.frame().firstLeader = '.';
        engine.frame().nextLeader = '-';
        for (const Run& r : runs)
            engine.layoutText(r.text, r.attr, recordingWriter);
        engine.endParagraph(recordingWriter);
        engine.popParaDef();
        std::vector<std::string> lines;
        // Start, count, characters and attributes go into one string, so a difference in any of
        // them shows up in a single comparison.
        for (const WrittenLine& l : recordedLines())
            lines.push_back(std::to_string(l.start) + "/" + std::to_string(l.count) + ":" + l.chars + "|" + l.attrs);
        recordedLines().clear();
        return lines;
    };
    ParseLog log;
    LayoutEngine shared(log);
    // The second round lets the first paragraph follow the last one too.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            SCOPED_TRACE(i);
            recordedLines().clear();
            // Kept as a copy, because the fresh engine records into the same shared list
            // afterwards.
            const std::vector<std::string> afterOthers = layOut(shared, paragraphs[i]);
            LayoutEngine fresh(log);
            EXPECT_EQ(afterOthers, layOut(fresh, paragraphs[i]));
            EXPECT_FALSE(afterOthers.empty());
        }
    }
    // A block lent again is blank in every cell, whatever was laid out in it.
    for (const std::vector<Run>& runs : paragraphs) {
        {
            // The inner braces return the block to the engine before it is borrowed again. With
            // 700 letters the text is longer than the block's 640 cells, so the block is used up
            // to its end.
            ScratchBlock block(shared);
            Text inner(runs.front().text + std::string(700, 'z'));
            OutputWriters writers;
            shared.renderIntoBlock(inner, *block, 0, writers.queryOnlyWriter());
        }
        ScratchBlock again(shared);
        EXPECT_EQ(again->used, 0);
        EXPECT_TRUE(std::all_of(again->cells.begin(), again->cells.end(), [](const Cell& c) { return c == Cell{}; }));
    }
}

TEST(AttrPool, EqualEntriesShareOneOffset) {
    AttrPool pool;
    int a = pool.internName("id");
    int b = pool.internName("class");
    // Offsets begin at 1, which leaves 0 free to mean no entry; looking it up gives an empty name.
    // An offset beyond the pool gives an empty value in the same way, and a reset starts again at
    // 1.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(pool.internName("id"), a);
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.nameAt(b), "class");
    int v = pool.internValue("S013300");
    EXPECT_EQ(pool.valueAt(v), "S013300");
    EXPECT_EQ(pool.internValue("S013300"), v);
    pool.reset();
    EXPECT_EQ(pool.internName("class"), 1);
    EXPECT_EQ(pool.nameAt(0), "");
    EXPECT_EQ(pool.valueAt(99999), "");
}

TEST(AttrPool, AFullPoolRefusesNewEntries) {
    ParseLog log;
    AttrPool pool(&log);
    int last = 0;
    // The number at the end makes every value different, so none can share an entry. Together they
    // come to more than 80,000 characters; once the area is full the result is 0 and the refusal
    // is logged.
    for (int i = 0; i < 1000; ++i)
        last = pool.internValue(std::string(80, static_cast<char>('a' + i % 26)) + std::to_string(i));
    EXPECT_EQ(last, 0);
    EXPECT_LE(pool.valuesUsed(), AttrPool::kValueArea - 1);
    EXPECT_GT(log.linesReported(), 0);
}
