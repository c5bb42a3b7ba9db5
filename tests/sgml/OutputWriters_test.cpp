/*
 * Checks the output writers by the exact bytes they put into a string set as memory output, or
 * into a file where labelled and trace lines go. Lines are built as cells of one character and one
 * attribute, passed to a writer, and compared with literals, with what the section-text reader
 * gets back, or with a plain second implementation of the same rules. An OutputWriters object
 * carries state from one write to the next, chiefly an emphasis left open whose line end is still
 * owed, so tests that need a clean start make a new object or reset the writer. The temp folder
 * and the write hook are set through static calls that outlast a test's objects, so tests that
 * change them set them back.
 */
#include "sgml/OutputWriters.h"

#include "platform/BinaryFile.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "sectiontext/lineformat/KRVParser.h"
#include "tests/support/RecordingTextViewer.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace orvalin::sgml;
using namespace std::string_literals;
using orvalin::testing::TestFolder;

namespace {

// A line built from runs of one attribute.
struct Run {
    std::string text;
    // Shared by each character of the run. Bit 0x80 asks for an underline; the other seven bits
    // decide whether the text is emphasised.
    std::uint8_t attr;
};

// Flattens the runs into one cell per character, in order, so an empty run adds nothing. The cast
// to an unsigned byte keeps characters such as 0xB6 positive where char is signed.
std::vector<Cell> line(const std::vector<Run>& runs) {
    std::vector<Cell> cells;
    for (const Run& r : runs)
        for (char c : r.text)
            cells.push_back(Cell{static_cast<std::uint8_t>(c), r.attr});
    return cells;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Writes lines through the editor-text writer and returns the memory output.
std::string editorText(const std::vector<std::pair<std::vector<Cell>, int>>& lines, bool* groupOpen = nullptr) {
    // A new object for each call means no owed line end can come in from an earlier call, while
    // the lines of one call do share that state.
    OutputWriters writers;
    std::string out;
    writers.memory().set(&out);
    // The first argument 0 asks for a write and not a query. The flag matters when a line ends in
    // emphasis: 1 closes it there, 0 leaves it open for the next line.
    for (const auto& [cells, flag] : lines)
        EXPECT_EQ(writers.editorTextWriter().write(0, cells.data(), 0, static_cast<int>(cells.size()), flag), 1);
    // Read after the last write, so it tells whether the whole sequence ended with an emphasis
    // still open.
    if (groupOpen)
        *groupOpen = writers.groupOpen();
    return out;
}

// The lines a text reads back as through the section-text reader.
std::vector<std::string> readBack(const std::string& text, std::vector<std::string>* attributes = nullptr) {
    // Reads until the parser has no more lines or reports a nonzero end state. A line without
    // attributes is noted as "-", which keeps it apart from one whose attribute text is empty.
    orvalin::text::KRVParser parser(0);
    parser.setBuffer(text);
    std::vector<std::string> texts;
    while (parser.readLine() && parser.endState() == 0) {
        texts.push_back(parser.line().display);
        if (attributes)
            attributes->push_back(parser.line().hasAttributes ? parser.line().attributeDisplay : "-");
    }
    return texts;
}

using RecordingViewer = orvalin::testing::RecordingTextViewer;

}  // namespace

TEST(OutputWriters, WritersAnswerTheirOwnQueryOnly) {
    OutputWriters w;
    struct Case {
        LineWriter* writer;
        int letter;
    };
    // Pairs each writer with the one letter it answers. The loop below also asks for 'n' and 'z',
    // which belong to none of these four, so a writer that said yes to everything would fail.
    const Case cases[] = {{&w.queryOnlyWriter(), 'o'},
                          {&w.labelledModeWriter(), 'w'},
                          {&w.editorTextWriter(), 'r'},
                          {&w.traceWriter(), 't'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.letter));
        for (int letter : {'n', 'o', 'r', 't', 'w', 'z'})
            EXPECT_EQ(c.writer->write(letter, nullptr, 0, 0, 0), letter == c.letter ? 1 : 0);
        EXPECT_TRUE(c.writer->answers(c.letter));
        EXPECT_EQ(c.writer->write(0, nullptr, 0, 0, 1), 1);  // a write always answers 1
    }
}

TEST(OutputWriters, PlainLinesGetTheirIndentCode) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        std::string bytes;
    };
    // This byte ends a paragraph in the cells. The writer drops it from the end of a text, and a
    // text made of nothing else becomes empty.
    const std::string mark = "\xB6";
    // Below 21 leading blanks the code is 0 and the blanks stay. From 21 on it is (blanks - 16) /
    // 5, capped at 9, and stands for 5 * code + 16 blanks: 26 gives code 2 and leaves none, 70
    // gives the capped 9, which covers 61 and leaves 9. An underline line starts with '@' plus its
    // own code, so an underline from column 26 starts with 'B'.
    const Case cases[] = {
        {"20 blanks", line({{blanks(20) + "abc", 0x10}}), "\0"s + blanks(20) + "abc\r\n"},
        {"21 blanks", line({{blanks(21) + "abc", 0x10}}), "\x01" "abc\r\n"},
        {"26 blanks", line({{blanks(26) + "abc", 0x10}}), "\x02" "abc\r\n"},
        {"70 blanks", line({{blanks(70) + "abc", 0x10}}), "\x09"s + blanks(9) + "abc\r\n"},
        {"paragraph marks", line({{"abc" + mark + mark, 0x10}}), "\0abc\r\n"s},
        {"no cells", {}, "\0\r\n"s},
        {"underlined", line({{"x  ", 0x80}}), "\0x  \r\n@___\r\n"s},
        {"underline of an empty text", line({{mark + mark, 0x80}}), "\0\r\n"s},
        {"indented underline", line({{blanks(26), 0x70}, {"Title", 0x90}, {" text", 0x10}}),
         "\x02Title text\r\n" "B_____\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editorText({{c.cells, 1}}), c.bytes);
    }
}

TEST(OutputWriters, SectionStartLinesAreWrittenByteForByte) {
    // The ruler record with its language mark, and the identification line.
    std::string ruler = "\x03\x21\x21\x36\x20\x36\x3B\x40\x45\x4A\x4F\x54\x59\x5E\x63\x68\x68\x68\x68\x68\x68\x21\x21\x20\x21\x20\x21\x20\x23\x21"s +
                        blanks(15) + "\0"s;
    ASSERT_EQ(ruler.size(), 46u);
    // Index 44 is the last blank, just before the NUL at index 45. The NUL ends the text, so 45
    // characters are written behind the code byte, and the line end falls at offset 46.
    ruler[44] = '!';
    std::string id = "A-KRV033000++";
    // Pads the 13 characters to 72 cells with paragraph marks. The marks are dropped from the text
    // but still underlined, which is why 72 underscores are expected below a text of 13
    // characters.
    id.resize(72, '\xB6');
    const std::string out = editorText({{line({{ruler, 0x10}}), 1}, {line({{id, 0x80}}), 1}});
    EXPECT_EQ(out, "\0"s + ruler.substr(0, 45) + "\r\n" + "\0A-KRV033000++\r\n"s + "@" + std::string(72, '_') + "\r\n");
    EXPECT_EQ(out.find("\r\n"), 46u);  // the ruler line is 48 bytes
}

TEST(OutputWriters, EmphasisIsBracketedAndKeptOpenAcrossAWrap) {
    // '}' opens an emphasis and '{' closes it. Here the text ends inside one, so the flag 1 puts
    // the closing bracket before the line end.
    EXPECT_EQ(editorText({{line({{"ab", 0x10}, {"cd", 0x50}}), 1}}), "\0ab}cd{\r\n"s);

    bool open = false;
    // With flag 0 the first line stops after "cd", with neither bracket nor line end. The second
    // write then supplies the line end, a code 0 and its margin, and adds no second '}' because
    // the emphasis never closed.
    EXPECT_EQ(editorText({{line({{"ab", 0x10}, {"cd", 0x50}}), 0}, {line({{"  ", 0x70}, {"ef", 0x50}}), 0}}, &open),
              "\0ab}cd\r\n\0  ef"s);
    EXPECT_TRUE(open);

    // The emphasis ends on the next line; text held back for the owed line is all kept.
    EXPECT_EQ(editorText({{line({{"ab", 0x10}, {"cd", 0x50}}), 0},
                          {line({{"  ", 0x70}, {"so ", 0x10}, {"ef", 0x50}, {" gh", 0x10}}), 1}},
                         &open),
              "\0ab}cd\r\n\0  so ef{ gh\r\n"s);
    EXPECT_FALSE(open);

    // A plain line closes the owed line first.
    EXPECT_EQ(editorText({{line({{"cd", 0x50}}), 0}, {line({{"plain", 0x10}}), 1}}), "\0}cd{\r\n\0plain\r\n"s);

    // Emphasised and underlined cells keep the emphasis and drop the underline.
    EXPECT_EQ(editorText({{line({{"a ", 0x10}, {"b", 0xD0}}), 1}}), "\0a }b{\r\n"s);
}

TEST(OutputWriters, EmphasisIsTheBitsLessTheLayoutValues) {
    // Emphasised text carries 0x50 (the base 0x10 with a pushed 0x40), so an
    // exact comparison with 0x20 or 0x40 would never see it; margins (0x70)
    // and header cells not underlined (0x60) carry the same bits, so a plain
    // bit test would bracket every indented line.
    struct Case {
        std::uint8_t attr;
        bool emphasis;
    };
    // Bit 0x80 has no say here: 0xD0 reads as 0x50 and is emphasis, while 0xE0 reads as 0x60 and
    // is not. 0x9E reads as 0x1E, which has neither of the bits 0x20 and 0x40.
    const Case cases[] = {{0x10, false}, {0x50, true},  {0x30, true},  {0x20, true},  {0x40, true},
                          {0x60, false}, {0x70, false}, {0xD0, true},  {0xE0, false}, {0x80, false},
                          {0x9E, false}, {0x00, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attr));
        EXPECT_EQ(isEmphasisAttribute(c.attr), c.emphasis);
    }
    // Either single reading gets the engine's cells wrong.
    const auto byValue = [](std::uint8_t a) { return (a & 0x7F) == 0x20 || (a & 0x7F) == 0x40; };
    const auto byBit = [](std::uint8_t a) { return (a & 0x60) != 0; };
    EXPECT_FALSE(byValue(0x50));  // emphasised text would be written plain
    EXPECT_TRUE(byBit(0x60));     // a header cell would be bracketed
    EXPECT_TRUE(byBit(0x70));     // and so would every margin

    // Lines as the layout engine hands them over: margin, header and text.
    const std::string out = editorText({
        {line({{blanks(21), 0x70}, {"Note", 0x60}, {" the text", 0x10}}), 1},
        {line({{blanks(21), 0x70}, {"see ", 0x10}, {"Term", 0x50}}), 1},
    });
    // Both lines have a margin of 21 blanks, but just the plain one gets code 1 for it. A line
    // with emphasis starts with code 0 and keeps its blanks as text.
    EXPECT_EQ(out, "\x01Note the text\r\n" "\0"s + blanks(21) + "see }Term{\r\n");
}

TEST(OutputWriters, EmittedLinesReadBackAsTextLines) {
    // An emphasis line begins with a code byte, so a first character of 64
    // or above is not taken for the lead of an attribute line.
    const std::string out = editorText({
        {line({{"plain", 0x10}}), 1},
        {line({{"Word", 0x50}, {" after", 0x10}}), 1},
        {line({{"ab", 0x10}, {"cd", 0x50}}), 0},
        {line({{"ef", 0x50}}), 1},
        {line({{blanks(26), 0x70}, {"under", 0x90}}), 1},
    });
    std::vector<std::string> attributes;
    // The wrapped emphasis comes back as two texts, "ab}cd" and "ef{", with the brackets split
    // between them. The underline line is not a text of its own: it returns as the attributes of
    // the line above, its code 2 widened to 26 blanks again.
    EXPECT_EQ(readBack(out, &attributes),
              (std::vector<std::string>{"plain", "}Word{ after", "ab}cd", "ef{", blanks(26) + "under"}));
    EXPECT_EQ(attributes, (std::vector<std::string>{"-", "-", "-", "-", blanks(26) + "_____"}));
}

TEST(OutputWriters, NothingIsWrittenWithoutMemoryOutputAndWritesStopAtTheLimit) {
    OutputWriters w;
    const std::vector<Cell> cells = line({{"abcdef", 0x10}});
    EXPECT_EQ(w.editorTextWriter().write(0, cells.data(), 0, 6, 1), 1);

    std::string out = "x";
    // The limit is for the whole string, including what it already holds: the 'x', the code byte
    // and four letters make six, so "ef" and the line end are lost.
    w.memory().set(&out, 6);
    w.editorTextWriter().write(0, cells.data(), 0, 6, 1);
    EXPECT_EQ(out, "x\0abcd"s);
    EXPECT_TRUE(w.memory().overflowed());
    // Once the limit has been reached a further write adds nothing, so the output stays a plain
    // prefix of the full text.
    w.editorTextWriter().write(0, cells.data(), 2, 2, 1);
    EXPECT_EQ(out.size(), 6u);

    // A reset detaches the string but leaves its content alone, so the next write has nowhere to
    // go and the six bytes remain.
    w.memory().reset();
    EXPECT_FALSE(w.memory().isSet());
    w.editorTextWriter().write(0, cells.data(), 0, 6, 1);
    EXPECT_EQ(out.size(), 6u);
}

TEST(OutputWriters, ResetForgetsAnOwedLineEnd) {
    OutputWriters w;
    std::string out;
    w.memory().set(&out);
    const std::vector<Cell> a = line({{"cd", 0x50}});
    const std::vector<Cell> b = line({{"x", 0x10}});
    w.editorTextWriter().write(0, a.data(), 0, 2, 0);
    EXPECT_TRUE(w.groupOpen());
    // Without this call the next plain line would first write "{" and a line end to close the
    // emphasis. After it, the code byte of "x" follows "cd" directly.
    w.resetEditorTextWriter();
    w.editorTextWriter().write(0, b.data(), 0, 1, 1);
    EXPECT_EQ(out, "\0}cd\0x\r\n"s);
}

TEST(OutputWriters, LabelledLinesToMemory) {
    OutputWriters w;
    std::string out;
    w.memory().set(&out);
    LabelWriter& label = w.labelledWriter();
    const ParaKindRecord para{3, 0, 0, 0};
    // The second label of a table entry comes from the last three fields: 1 gives BODY and 0 gives
    // HEAD, then the two numbers follow, each right-aligned in two places, as in " 2:11" and "10:
    // 3".
    const ParaKindRecord entry{13, 1, 2, 11};
    const ParaKindRecord head{13, 0, 10, 3};
    const ParaKindRecord part{2, 0, 0, 0};
    const ParaKindRecord none{0, 0, 0, 0};
    // A kind without a name still gets a label, of ten blanks, so its text lines up with that of
    // the other lines.
    const ParaKindRecord bad{99, 0, 0, 0};

    // With no second label, twelve blanks fill its place: ten characters and two brackets.
    label(&para, "Concrete.", 1);
    label(&entry, "cell", 1);
    label(&head, "", 1);
    label(&part, "PART 1 GENERAL", 0);  // a second label, cut to ten characters
    label(&none, "continues", 1);       // kind 0 on an open line adds no label
    // A null record adds text without any label. With a null text as well, the flag 1 in the next
    // call just ends the line that is open.
    label(nullptr, "run", 0);
    label(nullptr, nullptr, 1);
    label(nullptr, nullptr, 1);  // nothing open: no line end
    label(&bad, "odd", 1);
    EXPECT_EQ(out, "[PARA      ]" + blanks(12) + "Concrete.\r\n" +
                       "[TBL ENTRY ][BODY  2:11]cell\r\n" +
                       "[TBL ENTRY ][HEAD 10: 3]\r\n" +
                       "[PART      ][PART 1 GEN]continues\r\n" +
                       "run\r\n" +
                       "[" + blanks(10) + "]" + blanks(12) + "odd\r\n");
}

TEST(OutputWriters, LabelledOutputIsShownFromAPrivateFile) {
    TestFolder dir;
    orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
    RecordingViewer viewer;
    orvalin::platform::ScopedTextViewer scoped(viewer);
    {
        OutputWriters w;
        std::string memory;
        // Memory output is set on purpose: while the labelled file is open the lines must go there
        // alone, and the string is checked to be still empty after the close.
        w.memory().set(&memory);
        w.openLabelledOutput(&w.labelledWriter());
        ASSERT_TRUE(w.labelledFileOpen());
        const ParaKindRecord para{3, 0, 0, 0};
        w.labelledWriter()(&para, "Concrete.", 1);
        w.labelledWriter()(&para, "Steel.", 1);
        // The close is what hands the finished file to the viewer, and it reports whether that
        // worked.
        EXPECT_TRUE(w.closeLabelledOutput(&w.labelledWriter()));
        EXPECT_TRUE(memory.empty());
    }
    ASSERT_EQ(viewer.calls, 1);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // path begins with the private folder and the name prefix.
    EXPECT_EQ(viewer.shownPath.rfind(dir.file("tmp") + "/REDErad", 0), 0u);
    const std::string para = "[PARA      ]" + blanks(12);
    // Lines in the file end with a single "\n", while the same lines in memory output end with
    // "\r\n".
    EXPECT_EQ(TestFolder::read(viewer.shownPath), para + "Concrete.\n" + para + "Steel.\n");
    EXPECT_EQ(viewer.shownLines, (std::vector<std::string>{para + "Concrete.", para + "Steel."}));
    EXPECT_EQ(viewer.contentWhileShown, para + "Concrete.\n" + para + "Steel.\n");
    // The file must outlive the writers, since the viewer may still read it. It is deleted when
    // the window closes, which the test brings about by hand.
    ASSERT_TRUE(viewer.closed);
    viewer.closeWindow();
    EXPECT_FALSE(orvalin::platform::pathExists(viewer.shownPath));
    orvalin::platform::setPrivateTempFolderForTests("");
}

TEST(OutputWriters, LabelledOutputThatCannotBeShownOrWrittenLeavesNothing) {
    TestFolder dir;
    orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
    const ParaKindRecord para{3, 0, 0, 0};
    {
        // The viewer refuses: the file goes.
        RecordingViewer viewer;
        viewer.accept = false;
        orvalin::platform::ScopedTextViewer scoped(viewer);
        OutputWriters w;
        w.openLabelledOutput(&w.labelledWriter());
        w.labelledWriter()(&para, "x", 1);
        EXPECT_FALSE(w.closeLabelledOutput(&w.labelledWriter()));
        EXPECT_EQ(viewer.calls, 1);
        EXPECT_FALSE(orvalin::platform::pathExists(viewer.shownPath));
    }
    {
        // A write fails: nothing is shown and the file goes.
        RecordingViewer viewer;
        orvalin::platform::ScopedTextViewer scoped(viewer);
        OutputWriters w;
        w.openLabelledOutput(&w.labelledWriter());
        // Set after the file was opened, so that the opening succeeds and the label write is the
        // first to fail.
        orvalin::platform::BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
        w.labelledWriter()(&para, "x", 1);
        // The hook is static and would make writes in later tests fail too. Taking it away before
        // the close also shows that the earlier failure is remembered, as the close still answers
        // false.
        orvalin::platform::BinaryFile::setWriteHook(nullptr);
        EXPECT_FALSE(w.closeLabelledOutput(&w.labelledWriter()));
        EXPECT_EQ(viewer.calls, 0);
    }
    {
        // No file can be made: the lines go to memory output and nothing is shown.
        dir.write("blocked", "a file where the folder should be");
        // A folder cannot be made below a path that is a regular file, so opening the labelled
        // file has to fail.
        orvalin::platform::setPrivateTempFolderForTests(dir.file("blocked") + "/tmp");
        RecordingViewer viewer;
        orvalin::platform::ScopedTextViewer scoped(viewer);
        OutputWriters w;
        std::string memory;
        w.memory().set(&memory);
        w.openLabelledOutput(&w.labelledWriter());
        EXPECT_FALSE(w.labelledFileOpen());
        w.labelledWriter()(&para, "x", 1);
        EXPECT_FALSE(w.closeLabelledOutput(&w.labelledWriter()));
        EXPECT_EQ(memory, "[PARA      ]" + blanks(12) + "x\r\n");
        EXPECT_EQ(viewer.calls, 0);
    }
    {
        // Only the labelled writer opens the file.
        OutputWriters w;
        // The writer passed in decides whether a file is made; a null one makes none.
        w.openLabelledOutput(nullptr);
        EXPECT_FALSE(w.labelledFileOpen());
    }
    orvalin::platform::setPrivateTempFolderForTests("");
}

TEST(OutputWriters, TraceWritesCharactersWhenItsFileIsOpen) {
    TestFolder dir;
    OutputWriters w;
    const std::vector<Cell> cells = line({{"trace me", 0x50}});
    EXPECT_EQ(w.traceWriter().write(0, cells.data(), 0, 8, 1), 1);  // no file: nothing
    ASSERT_TRUE(w.openTraceFile(dir.file("trace.txt")));
    w.traceWriter().write(0, cells.data(), 0, 5, 1);
    // Cells 6 and 7 are "me". The flag is 0, yet the text is expected to end with a line break
    // once the file has been closed.
    w.traceWriter().write(0, cells.data(), 6, 2, 0);
    w.closeTraceFile();
    EXPECT_EQ(TestFolder::read(dir.file("trace.txt")), "trace\nme\n");
}

TEST(OutputWriters, ClassNamesForTraces) {
    EXPECT_EQ(classNameOf(typeid(OutputWriters)), "OutputWriters");
    EXPECT_EQ(classNameOf(typeid(int)), "int");
    struct AVeryLongLocalClassNameForTheTraceDump {};
    // The plain name has 38 characters, so the limit of 24 can hold only if the name is cut.
    EXPECT_LE(classNameOf(typeid(AVeryLongLocalClassNameForTheTraceDump)).size(), 24u);
}

TEST(OutputWriters, EveryEmittedLineStartsWithACodeOrAnUnderlineLead) {
    // Random lines of the engine's characters and attributes: every line the
    // writer ends begins with an indent code (0 to 9) or, right after a text
    // line, an underline lead ('@' to 'I').
    const std::uint8_t chars[] = {'a', 'Z', '}', ' ', ' ', 0xB6, 0xB0, 0x00, '_'};
    const std::uint8_t attrs[] = {0x10, 0x50, 0x30, 0x60, 0x70, 0x80, 0x90, 0xD0, 0x00};
    // The fixed seed gives the same lines in each run, so a failing round can be repeated. The
    // sequence of mt19937 is laid down by the standard.
    std::mt19937 rng(2104);
    OutputWriters w;
    std::string out;
    w.memory().set(&out);
    for (int round = 0; round < 2000; ++round) {
        std::vector<Cell> cells(rng() % 124);
        for (Cell& c : cells)
            c = Cell{chars[rng() % std::size(chars)], attrs[rng() % std::size(attrs)]};
        w.editorTextWriter().write(0, cells.data(), 0, static_cast<int>(cells.size()), static_cast<int>(rng() % 2));
    }
    w.resetEditorTextWriter();
    bool afterText = false;
    std::size_t lines = 0;
    for (std::size_t from = 0; from < out.size();) {
        const std::size_t end = out.find("\r\n", from);
        if (end == std::string::npos)
            break;  // the last line may still be owed
        const auto lead = static_cast<std::uint8_t>(out[from]);
        const bool code = lead <= 9;
        // 'I' is '@' plus 9, the highest indent code. Since afterText is true only right after a
        // text line, a second underline line in a row fails.
        const bool underline = afterText && lead >= '@' && lead <= 'I';
        ASSERT_TRUE(code || underline) << "line " << lines;
        ASSERT_LE(end - from, 1u + 160u);
        afterText = code;
        from = end + 2;
        ++lines;
    }
    // Guards against a loop that passes because it found hardly any lines to check.
    EXPECT_GT(lines, 1000u);
    orvalin::text::KRVParser parser(0);
    parser.setBuffer(out);
    // No text is compared here; the reader just has to get through the random output and come to a
    // stop.
    while (parser.readLine() && parser.endState() == 0) {
    }
}

namespace {

// The editor-text rules written plainly, one step at a time, as a model the
// writer's single scan must match byte for byte.
struct EditorTextModel {
    // True when the last line ended inside an emphasis with flag 0, so its closing bracket or line
    // end has not been written yet.
    bool groupOpen = false;
    // Plain text at the start of a line that follows an open emphasis. It waits here until the
    // first emphasised run ends the owed line.
    std::string prefix;

    // A value counts when it has bit 0x20 or 0x40 set and is not exactly 0x60 or 0x70, the two
    // layout values. The underline bit is masked off first.
    static bool emphasis(std::uint8_t a) {
        const int v = a & 0x7F;
        return (v & 0x60) != 0 && v != 0x60 && v != 0x70;
    }
    // Returns the code and how many blanks it replaces. For 33 blanks the code is 17 / 5 = 3,
    // which covers 31 and leaves two in the text. In an all-blank string the search finds nothing,
    // and the min turns that into the string's length.
    static std::pair<int, std::size_t> indent(const std::string& s) {
        const std::size_t n = std::min(s.find_first_not_of(' '), s.size());
        if (n < 21)
            return {0, 0};
        const int code = std::min(static_cast<int>((n - 16) / 5), 9);
        return {code, static_cast<std::size_t>(5 * code + 16)};
    }

    // Builds the bytes for one line and updates groupOpen and prefix for the next. The order
    // matters: underlines are gathered over all cells before the text is cut, so an underline can
    // run on below dropped marks.
    std::string line(const std::vector<Cell>& cells, int flag) {
        std::string c, a, u;
        for (const Cell& cell : cells) {
            c += static_cast<char>(cell.ch);
            a += static_cast<char>(cell.attr);
        }
        bool underlined = false;
        // An attribute of 0 ends the underlining, while a NUL character does not. Cells behind
        // that attribute keep their text.
        for (std::size_t i = 0; i < a.size() && a[i] != '\0'; ++i) {
            if (static_cast<std::uint8_t>(a[i]) & 0x80) {
                if (!underlined)
                    u.assign(c.size(), ' ');
                underlined = true;
                u[i] = '_';
                a[i] = static_cast<char>(static_cast<std::uint8_t>(a[i]) & 0x7F);
            }
        }
        // The text ends at the first NUL character. This comes before the marks are stripped, so
        // marks right in front of the NUL go as well, and emphasis behind it no longer counts.
        if (const std::size_t nul = c.find('\0'); nul != std::string::npos) {
            c.resize(nul);
            a.resize(nul);
        }
        while (!c.empty() && static_cast<std::uint8_t>(c.back()) == 0xB6) {
            c.pop_back();
            a.pop_back();
        }
        while (!u.empty() && u.back() == ' ')
            u.pop_back();
        std::string out;
        // An empty line takes this branch too, as no attribute is left to be emphasis. With an
        // emphasis open it therefore writes "{", a line end, and then its own code 0 and line end.
        if (std::none_of(a.begin(), a.end(), [](char x) { return emphasis(static_cast<std::uint8_t>(x)); })) {
            if (groupOpen) {
                out += "{\r\n";
                groupOpen = false;
                prefix.clear();
            }
            const auto [code, skip] = indent(c);
            out += static_cast<char>(code);
            out += c.substr(skip);
            out += "\r\n";
            // The underline needs some text left behind the indent. With 21 underlined blanks the
            // code covers them all and no underline follows; with 25, four blanks remain and it is
            // written.
            if (underlined && c.size() > skip) {
                // The underline has its own indent: below a text with code 1 it may start at
                // column 40, giving 'D' for 36 blanks and four more blanks before the first
                // underscore.
                const auto [ucode, uskip] = indent(u);
                out += static_cast<char>('@' + ucode);
                out += u.substr(uskip);
                out += "\r\n";
            }
            return out;
        }
        // With an emphasis open, the code byte has to wait, because the line end of the line
        // before must come first.
        if (!groupOpen)
            out += '\0';
        bool inEmphasis = false;
        for (std::size_t i = 0; i < c.size();) {
            std::size_t j = i + 1;
            while (j < c.size() && a[j] == a[i])
                ++j;
            const std::string run = c.substr(i, j - i);
            if (emphasis(static_cast<std::uint8_t>(a[i]))) {
                // The first emphasised run shows that the emphasis goes on, so the owed line ends
                // without "{" and the new one starts with code 0 and the held text.
                if (groupOpen) {
                    out += "\r\n"s + '\0' + prefix;
                    groupOpen = false;
                    prefix.clear();
                } else if (!inEmphasis) {
                    out += '}';
                }
                out += run;
                inEmphasis = true;
            } else if (groupOpen) {
                prefix += run;
            } else {
                if (inEmphasis)
                    out += '{';
                inEmphasis = false;
                out += run;
            }
            i = j;
        }
        // The line has at least one emphasised run, so any earlier owed end has been settled by
        // now. A line that ends in plain text is ended whatever the flag says.
        if (inEmphasis && flag == 1)
            out += "{\r\n";
        else if (inEmphasis)
            groupOpen = true;
        else
            out += "\r\n";
        return out;
    }
};

}  // namespace

TEST(OutputWriters, EditorTextMatchesTheStepByStepRulesOnRandomLines) {
    // Lines mixing every character and attribute with a role: NUL characters
    // and attributes, paragraph marks (also emphasised or underlined at the
    // end), long blank margins, emphasis wrapped across lines.
    const std::uint8_t chars[] = {'a', 'Z', ' ', ' ', ' ', 0xB6, 0xB6, 0x00, '_', 0xFA};
    const std::uint8_t attrs[] = {0x10, 0x10, 0x70, 0x50, 0x30, 0x60, 0x80, 0x90, 0xD0, 0xE0, 0xF0, 0x00, 0x20};
    std::mt19937 rng(4711);
    OutputWriters w;
    std::string out;
    w.memory().set(&out);
    // Kept for all rounds like the writer, since both carry an open emphasis from one line into
    // the next.
    EditorTextModel model;
    for (int round = 0; round < 4000; ++round) {
        std::vector<Cell> cells;
        // Up to 69 blanks, which goes past the 61 where the indent code reaches its cap of 9.
        const int margin = static_cast<int>(rng() % 70);
        const std::uint8_t marginAttr = rng() % 4 ? 0x70 : 0x80;
        for (int i = 0; i < margin; ++i)
            cells.push_back(Cell{' ', marginAttr});
        const std::size_t text = rng() % 60;
        // Mostly plain text, often in long runs of one attribute.
        const std::size_t spread = rng() % 3 ? 3 : std::size(attrs);
        // With a spread of 3 the attributes are just 0x10 and 0x70, so two rounds in three have no
        // emphasis in this part. One round in two uses a single attribute throughout.
        const bool oneAttr = rng() % 2;
        const std::uint8_t runAttr = attrs[rng() % spread];
        for (std::size_t i = 0; i < text; ++i) {
            const std::uint8_t ch = rng() % 4 ? static_cast<std::uint8_t>('a' + rng() % 26) : chars[rng() % std::size(chars)];
            cells.push_back(Cell{ch, oneAttr ? runAttr : attrs[rng() % spread]});
        }
        if (rng() % 3 == 0) {
            // An underlined run, as header lines end, possibly after a NUL attribute.
            for (std::size_t i = 8 + rng() % 20; i > 0; --i)
                cells.push_back(Cell{rng() % 8 ? static_cast<std::uint8_t>('a' + rng() % 26) : chars[rng() % std::size(chars)],
                                     0x80});
        }
        for (std::size_t i = rng() % 4; i > 0; --i)
            cells.push_back(Cell{0xB6, attrs[rng() % std::size(attrs)]});
        if (rng() % 16 == 0)
            cells.clear();  // the blank lines between paragraphs
        const int flag = static_cast<int>(rng() % 2);
        SCOPED_TRACE(round);
        const std::size_t before = out.size();
        w.editorTextWriter().write(0, cells.data(), 0, static_cast<int>(cells.size()), flag);
        // Compares only the bytes added by this write, so a mismatch is reported in the round that
        // caused it.
        ASSERT_EQ(out.substr(before), model.line(cells, flag));
        // A wrong state would otherwise show up only in the bytes of the next line.
        ASSERT_EQ(w.groupOpen(), model.groupOpen);
    }
}


TEST(OutputWriters, EditorTextMatchesTheRulesWithOneMarkedCellAnywhere) {
    // Plain lines of every length up to a few times eight cells, with one
    // marked cell at every place, behind a blank margin or an underlined run:
    // the writer takes plain cells eight at a time and must find the marked
    // one wherever it falls.
    const Cell marks[] = {{0x00, 0x10}, {'e', 0x50}, {'u', 0x90}, {'z', 0x00}, {'t', 0x80}, {0xB6, 0x30}, {'x', 0x60}};
    const Cell fills[] = {{'a', 0x10}, {' ', 0x70}, {'h', 0x80}};
    OutputWriters w;
    std::string out;
    w.memory().set(&out);
    EditorTextModel model;
    for (const Cell fill : fills) {
        for (const Cell mark : marks) {
            // 35 is four groups of eight and three cells over, so the mark falls at every place in
            // a group and also in the remainder.
            for (int n = 1; n <= 35; ++n) {
                for (int at = 0; at < n; ++at) {
                    std::vector<Cell> cells(static_cast<std::size_t>(n), fill);
                    cells[static_cast<std::size_t>(at)] = mark;
                    SCOPED_TRACE(testing::Message() << "fill " << int(fill.ch) << " mark " << int(mark.attr) << " n "
                                                    << n << " at " << at);
                    const std::size_t before = out.size();
                    // Flag 1 closes any emphasis at the end of its line, so each combination
                    // starts without an owed line end.
                    w.editorTextWriter().write(0, cells.data(), 0, n, 1);
                    ASSERT_EQ(out.substr(before), model.line(cells, 1));
                }
            }
        }
    }
}
