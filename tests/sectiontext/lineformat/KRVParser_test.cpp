/*
 * Feeds raw section text to the line reader and checks what it serves. A line is a code byte, its
 * text and LF or CR LF; a following line that starts with a lead character from '@' up to 127
 * holds its attributes and is served in the same read. After the last line the reader serves one
 * empty line, then reports the end for good. The later tests cover the ways to move back, pushing
 * back the current line or rewinding to a saved mark, and starting the same reader on another
 * text.
 */
#include "sectiontext/lineformat/KRVParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace std::string_literals;

namespace {

// What one read served, in a form that compares as a whole.
struct Served {
    int code;
    std::string text;
    std::string display;
    // These defaults stand for a line without attributes, so such cases list only code, text and
    // display.
    int lead = 0;
    std::string attributeText = {};
    std::string attributeDisplay = {};
    friend bool operator==(const Served&, const Served&) = default;
};

std::ostream& operator<<(std::ostream& os, const Served& s) {
    // Sizes are printed beside the text because NULs and trailing blanks are hard to see in a
    // failure message.
    return os << "{" << s.code << ", '" << s.text << "' (" << s.text.size() << "), display " << s.display.size()
              << ", lead " << s.lead << ", '" << s.attributeText << "', attr display " << s.attributeDisplay.size()
              << "}";
}

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Reads a whole text; the final empty line is left out (it is checked apart).
std::vector<Served> readAll(const std::string& text, int layout, int* lineCount = nullptr) {
    KRVParser reader(layout);
    reader.setBuffer(text.data(), text.size());
    std::vector<Served> out;
    while (reader.readLine() == 1) {
        // The state is tested after the read because the final empty line also returns 1 and by
        // its content looks like a blank line with code 0. Only the state tells them apart.
        if (reader.endState() == KRVParser::finalLineServed) {
            EXPECT_EQ(reader.line(), KRVLine(0, ""));
            break;
        }
        const KRVLine& l = reader.line();
        // A lead of 0 can mean no attributes because real leads start at '@', which is 64, even
        // though '@' itself stands for column 0.
        EXPECT_EQ(l.hasAttributes, l.lead != 0);
        out.push_back({l.code, l.text, l.display, l.lead, l.attributeText, l.attributeDisplay});
    }
    // The loop may have stopped at the final empty line, so this read is the one that reaches the
    // end. The second read below shows that the end is stable.
    EXPECT_EQ(reader.readLine(), 0);
    EXPECT_EQ(reader.endState(), KRVParser::finished);
    EXPECT_EQ(reader.readLine(), 0);
    if (lineCount)
        *lineCount = reader.lineCount();
    return out;
}

struct ReadCase {
    const char* name;
    std::string text;
    int layout;
    std::vector<Served> lines;
    // Lines of the text, not served lines: an attribute line counts as one more, an over-long line
    // counts once, and the final empty line is not counted.
    int lineCount;
};

// Must stay above readCases, which uses it while being initialised; objects in one source file are
// initialised in the order they are defined.
const std::string x160(160, 'x');

// The s suffix keeps the leading code byte 0, which would otherwise end the string at once.
// Literals are split after an escape where the next letter is a hex digit, as in \x00 before abc.
// For the case with lead A in layout 0, code 1 gives column 22 and so 21 blanks before Bold; lead
// A gives the same column for the asterisks, and the two lines of text are served in one read with
// a count of 2.
const ReadCase readCases[] = {
    {"empty text", ""s, 0, {}, 0},
    {"one line with LF", "\x00" "abc\n"s, 0, {{0, "abc", "abc"}}, 1},
    {"last line without line end", "\x00" "abc\n\x01" "def"s, 0,
     {{0, "abc", "abc"}, {1, "def", blanks(21) + "def"}}, 2},
    {"CR LF and LF mixed", "\x00" "a\r\n\x02" "b\n\x00" "c\r\n"s, 1,
     {{0, "a", "a"}, {2, "b", blanks(9) + "b"}, {0, "c", "c"}}, 3},
    {"trailing blanks and tabs cut", "\x00" "a \t \r\n\x00" "   \n"s, 0, {{0, "a", "a"}, {0, "", ""}}, 2},
    {"code byte alone at the end", "\x05"s, 0, {{5, "", blanks(41)}}, 1},
    {"attribute line with lead A", "\x01" "Bold\r\nA****\r\n"s, 0,
     {{1, "Bold", blanks(21) + "Bold", 'A', "****", blanks(21) + "****"}}, 2},
    {"attribute line with lead @", "\x00" "HEAD\n@____  \n\x00" "\n"s, 0,
     {{0, "HEAD", "HEAD", '@', "____", "____"}, {0, "", ""}}, 3},
    {"attribute line without line end", "\x00" "t\nC*"s, 1, {{0, "t", "t", 'C', "*", blanks(14) + "*"}}, 2},
    {"byte 128 and above starts no attribute line", "\x00" "x\n\x80" "y\n"s, 0,
     {{0, "x", "x"}, {0x80, "y", blanks(71) + "y"}}, 2},
    {"code above 11 takes the last column", "\x0C" "t\n\xFF" "u\n"s, 1,
     {{12, "t", blanks(54) + "t"}, {255, "u", blanks(54) + "u"}}, 2},
    {"lead above K takes the last column", "\x0B" "t\nZ*\n"s, 0,
     {{11, "t", blanks(71) + "t", 'Z', "*", blanks(71) + "*"}}, 2},
    {"embedded NULs are text", "\x00" "a\0b\n\x01\0\0c\n"s, 2,
     {{0, "a\0b"s, "a\0b"s}, {1, "\0\0c"s, blanks(4) + "\0\0c"s}}, 2},
    {"format line with a NUL is one line", "\x00\x03" "W72\0F12\r\n\x00" "HDR\n"s, 0,
     {{0, "\x03" "W72\0F12"s, "\x03" "W72\0F12"s}, {0, "HDR", "HDR"}}, 2},
    // Near the end of the text a NUL once made the line run to the end of the text.
    {"NUL in a later short line", "\x00" "a\n\x00" "b\0c\n\x00" "d\n"s, 0,
     {{0, "a", "a"}, {0, "b\0c"s, "b\0c"s}, {0, "d", "d"}}, 3},
    {"line of exactly 160 bytes", "\x00"s + x160 + "\n\x00" "n\n"s, 0, {{0, x160, x160}, {0, "n", "n"}}, 2},
    {"over-long line goes on at its real end", "\x00"s + x160 + std::string(40, 'y') + "\n\x00" "next\n"s, 0,
     {{0, x160, x160}, {0, "next", "next"}}, 2},
    {"over-long line with CR LF", "\x00"s + x160 + "\r\r\n\x01" "n\r\n", 1,
     {{0, x160, x160}, {1, "n", blanks(4) + "n"}}, 2},
    {"over-long last line without line end", "\x00"s + x160 + std::string(500, 'z'), 0, {{0, x160, x160}}, 1},
    {"over-long attribute line", "\x00" "t\n@"s + std::string(170, '*') + "\n\x00" "u\n"s, 0,
     {{0, "t", "t", '@', std::string(160, '*'), std::string(160, '*')}, {0, "u", "u"}}, 3},
    // The bytes after byte 160 look like a line end, a line and an attribute line;
    // they are part of the over-long line and are not read as lines.
    {"over-long line hides no lines", "\x00"s + x160 + "\r\x01" "hidden\r" "A***\r\n\x00" "real\n"s, 0,
     {{0, x160, x160}, {0, "real", "real"}}, 2},
};

}  // namespace

TEST(KRVParser, ReadsLinesAndAttributeLines) {
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.name);
        // Starts at -1 so that a count that was never written cannot pass for the 0 of an empty
        // text.
        int lineCount = -1;
        EXPECT_EQ(readAll(c.text, c.layout, &lineCount), c.lines);
        EXPECT_EQ(lineCount, c.lineCount);
    }
}

TEST(KRVParser, WithoutTextReportsNoLine) {
    // A reader never given a text, and one given a null pointer (which used
    // to count as a text and served an empty line).
    for (const bool nullText : {false, true}) {
        SCOPED_TRACE(nullText ? "setBuffer(nullptr, 0)" : "no setBuffer");
        KRVParser reader(0);
        if (nullText)
            reader.setBuffer(nullptr, 0);
        EXPECT_FALSE(reader.hasBuffer());
        EXPECT_EQ(reader.readLine(), 0);
        EXPECT_EQ(reader.readLine(), 0);
        EXPECT_FALSE(reader.takeNextLine());
        EXPECT_EQ(reader.lineCount(), 0);
        // Without a text the state stays at reading, so a caller that waits for finished would
        // never stop; the return value of 0 is what ends such a loop.
        EXPECT_EQ(reader.endState(), KRVParser::reading);
    }
}

TEST(KRVParser, EmptyTextServesOneUncountedEmptyLine) {
    const std::string text;
    KRVParser reader(1);
    // An empty string is still a text, unlike a null pointer, so the reader has a buffer and
    // serves its closing line.
    reader.setBuffer(text);
    ASSERT_EQ(reader.readLine(), 1);
    EXPECT_EQ(reader.endState(), KRVParser::finalLineServed);
    EXPECT_EQ(reader.line().code, 0);
    EXPECT_TRUE(reader.line().text.empty());
    EXPECT_FALSE(reader.line().hasAttributes);
    EXPECT_EQ(reader.lineCount(), 0);
    EXPECT_EQ(reader.readLine(), 0);
    EXPECT_EQ(reader.endState(), KRVParser::finished);
}

TEST(KRVParser, ALineWithoutTextIsTheEndOfTheRunningHeader) {
    // A blank-only line with code 0 reads as code 0 with empty text, as the
    // empty line after the header does.
    const std::string text = "\x00" "PROJECT\n\x00" "      \r\n\x01" "body\n"s;
    KRVParser reader(0);
    reader.setBuffer(text);
    ASSERT_EQ(reader.readLine(), 1);
    // The six blanks are cut as trailing blanks. Code 0 adds no indent either, so the display is
    // empty as well as the text.
    ASSERT_EQ(reader.readLine(), 1);
    EXPECT_EQ(reader.line().code, 0);
    EXPECT_TRUE(reader.line().text.empty());
    EXPECT_TRUE(reader.line().display.empty());
}

TEST(KRVParser, PushedBackLineIsServedAgainWithItsMarksCleared) {
    const std::string text = "\x00" "one\nA*\n\x00" "two\n"s;
    KRVParser reader(0);
    reader.setBuffer(text);
    ASSERT_TRUE(reader.takeNextLine());
    // Both marks are set first, so the checks after the push back show that it clears them.
    reader.line().takeDisplay();
    reader.line().takeAttributeDisplay();
    const int count = reader.lineCount();

    reader.pushBack();
    EXPECT_TRUE(reader.pending());
    EXPECT_FALSE(reader.line().used);
    EXPECT_FALSE(reader.line().attributesUsed);

    ASSERT_TRUE(reader.takeNextLine());
    EXPECT_FALSE(reader.pending());
    EXPECT_EQ(reader.line().text, "one");
    // The pushed-back line comes from memory and not from the text, so its two lines, text and
    // attributes, are not counted again.
    EXPECT_EQ(reader.lineCount(), count);

    // The position was already past the attribute line, so the next read goes on with the second
    // line and does not meet A* again.
    ASSERT_TRUE(reader.takeNextLine());
    EXPECT_EQ(reader.line().text, "two");
}

TEST(KRVParser, RewindServesTheMarkedLineAgain) {
    const std::string text = "\x00" "HDR\nA*\n\x00" "\n\x00" "1.1   TITLE\n@_____\n\x00" "more\n"s;
    KRVParser reader(0);
    reader.setBuffer(text);
    ASSERT_EQ(reader.readLine(), 1);  // HDR + attributes: 2 lines
    ASSERT_EQ(reader.readLine(), 1);  // empty line: 3
    ASSERT_EQ(reader.readLine(), 1);  // title + attributes: 5
    ASSERT_EQ(reader.line().text, "1.1   TITLE");
    // The mark belongs to the line just served and holds the position and count from before it,
    // which is why the count falls back to 3 and not to 5.
    reader.saveRewindMark();
    EXPECT_TRUE(reader.hasRewindMark());

    // Runs through the last line and the final empty one, so the rewind has to undo a reached end
    // as well as a position.
    while (reader.readLine() == 1) {
    }
    ASSERT_EQ(reader.endState(), KRVParser::finished);
    reader.pushBack();

    ASSERT_TRUE(reader.rewindToMark());
    EXPECT_FALSE(reader.hasRewindMark());
    EXPECT_FALSE(reader.pending());  // a line pushed back before the rewind is stale
    EXPECT_EQ(reader.endState(), KRVParser::reading);
    EXPECT_EQ(reader.lineCount(), 3);
    ASSERT_TRUE(reader.takeNextLine());
    EXPECT_EQ(reader.line().text, "1.1   TITLE");
    EXPECT_EQ(reader.line().attributeText, "_____");
    // The marked line is read from the text again with its attribute line, so the count rises by
    // two. A pushed-back line would leave it unchanged.
    EXPECT_EQ(reader.lineCount(), 5);
    ASSERT_TRUE(reader.takeNextLine());
    EXPECT_EQ(reader.line().text, "more");

    // A mark serves for one rewind; going back a second time needs a new mark.
    EXPECT_FALSE(reader.rewindToMark());
}

TEST(KRVParser, RewindMarkOnTheFinalLineServesItAgain) {
    const std::string text = "\x00" "a\n"s;
    KRVParser reader(0);
    reader.setBuffer(text);
    ASSERT_EQ(reader.readLine(), 1);
    ASSERT_EQ(reader.readLine(), 1);
    ASSERT_EQ(reader.endState(), KRVParser::finalLineServed);
    // The final empty line takes no bytes and is not counted, so the mark must also bring back the
    // state before it. With the position alone the reader could not tell that the line is still to
    // be served.
    reader.saveRewindMark();
    EXPECT_EQ(reader.readLine(), 0);
    ASSERT_TRUE(reader.rewindToMark());
    EXPECT_EQ(reader.lineCount(), 1);
    ASSERT_EQ(reader.readLine(), 1);
    EXPECT_EQ(reader.endState(), KRVParser::finalLineServed);
    EXPECT_EQ(reader.readLine(), 0);
}

TEST(KRVParser, LayoutOutsideTheTableReadsAsLayoutTwo) {
    for (int layout : {-1, 3, 1000}) {
        SCOPED_TRACE(layout);
        KRVParser reader(layout);
        EXPECT_EQ(reader.layout(), 2);
        EXPECT_EQ(reader.firstColumn(), 5);
    }
    KRVParser reader(0);
    EXPECT_EQ(reader.firstColumn(), 22);
}

TEST(KRVParser, AnyBytesReadAsBoundedLinesAndEnd) {
    // Damaged or foreign text: every line stays within 160 bytes, every read
    // stays inside the text, and the reader ends after at most one read per byte.
    std::mt19937 random(20240611);
    const std::string alphabet = "\n\r\0 @AKZ*_%.1\xB0\x90\xFF\x0B\x0C"s;
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = random() % 700;
        std::string text(size, '\0');
        // About one byte in four is arbitrary. The others come from line ends, leads, blanks and
        // codes around the last tab stop, so that line ends and attribute lines turn up often
        // enough to matter.
        for (char& ch : text)
            ch = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        SCOPED_TRACE(round);
        KRVParser reader(static_cast<int>(random() % 3));
        reader.setBuffer(text);
        std::size_t reads = 0;
        while (reader.readLine() == 1) {
            // A line uses up at least its code byte, and the one read beyond that is the final
            // empty line. The assertion also ends the loop if the reader stops moving forward.
            ASSERT_LE(++reads, size + 1);
            ASSERT_LE(reader.line().text.size(), KRVParser::maxLineText);
            ASSERT_LE(reader.line().attributeText.size(), KRVParser::maxLineText);
            // The farthest column is 72, which puts 71 blanks before the text.
            ASSERT_LE(reader.line().display.size(), 71 + KRVParser::maxLineText);
            ASSERT_LE(reader.cursor(), text.size());
        }
        EXPECT_EQ(reader.endState(), KRVParser::finished);
        EXPECT_LE(static_cast<std::size_t>(reader.lineCount()), size);
    }
}

// A reader started again on another text serves what a new reader serves,
// whatever the last text left behind (a pushed-back line, a rewind mark, an
// attribute line, the end reached or not).
TEST(KRVParser, RestartedReaderServesAsANewOne) {
    const std::string texts[] = {
        "\x01" ".1 Long first line with some text\r\n@____\r\n\x02second\r\n",
        "\x00short\n"s,
        "\x03" "no line end",
        "\x00\r\n\x00\r\n"s,
    };
    KRVParser reused(0);
    // The second round lets the first text follow the last one, so it too is read by a reader that
    // has been used before.
    for (int round = 0; round < 2; ++round)
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            reused.restart(text);
            KRVParser fresh(0);
            fresh.setBuffer(text);
            // Eight steps go past the end of the longest text, which has two lines and the final
            // empty one, so the finished state is compared too.
            for (int step = 0; step < 8; ++step) {
                ASSERT_EQ(reused.takeNextLine(), fresh.takeNextLine());
                ASSERT_EQ(reused.line(), fresh.line());
                ASSERT_EQ(reused.endState(), fresh.endState());
                ASSERT_EQ(reused.lineCount(), fresh.lineCount());
                if (step == 1) {
                    reused.saveRewindMark();
                    fresh.saveRewindMark();
                }
                if (step == 2) {
                    // By this step the text is at its final line or already finished, so the push
                    // back is also compared at the end of a text.
                    reused.pushBack();
                    fresh.pushBack();
                }
            }
            // Left with a mark and a pushed-back line for the next text.
            reused.saveRewindMark();
            reused.pushBack();
        }
}
