/*
 * Checks how the parser sets up its input, guards its calls and hands the work to a walker, using
 * a fake walker that records what it is given. A test sets the walker, then an input buffer or
 * file, and then asks for a conversion or a header read, during which the parser calls the walker
 * back. Results are seen in three places: the return code, the caller's output string, and the
 * fields of the parser and walker. The set-up clears earlier results and decides between memory
 * and file mode, which in turn decides which header read is accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "tests/sgml/SgmlTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::sgml;
using namespace orvalin::sgml::testing;
using orvalin::testing::TestFolder;

namespace {

// Reads the whole input, noting what it was asked and what it saw.
class FakeWalker : public DocumentWalker {
public:
    // Notes the parser's state before touching it, then reads the input to its end and leaves
    // changes behind, so that a test can see which of them a later conversion undoes.
    int walkDocument(SGMLParser& parser, int language, int mapIssueDate, int headerOption,
                     LineWriter& writer) override {
        ++walks;
        this->language = language;
        this->mapIssueDate = mapIssueDate;
        this->headerOption = headerOption;
        queryOnly = writer.answers(queryOnlyLetter);
        selectionCount = parser.selectionCount;
        listIndentAtStart = parser.listIndent();
        filterAtStart = parser.filter.filter;
        tags = readAllTags(parser);
        parser.setNumber("01 33 00");
        if (!output.empty())
            parser.writers().memory().append(output);
        if (reenter) {
            // The nested call comes while the outer one is still running. Its buffer starts with
            // known text, because a call refused as busy must not even clear it.
            std::string nested = "kept";
            nestedResult = parser.convertSection(0, 0, 0, 1, &nested, 5, nullptr);
            nestedOutputKept = nested == "kept";
        }
        // Left at a nonzero value so that a following conversion proves the reset when it starts
        // with 0 again.
        parser.listIndent() = 14;
        return 0;
    }
    // Reads just the first tag, leaving the rest of the input unread. Without a tag, firstTagName
    // keeps its former value.
    int readSectionHeader(SGMLParser& parser) override {
        ++headerReads;
        int isStart = 0;
        int id = 0;
        if (parser.getNextTag(&isStart, &id)) {
            firstTagName = parser.lastTagName();
            parser.setTitle(0, "Title");
        }
        return 0;
    }

    int walks = 0;
    int headerReads = 0;
    // The tests pass no negative values, so -1 here means that the walker was not called.
    int language = -1;
    int mapIssueDate = -1;
    int headerOption = -1;
    bool queryOnly = false;
    int selectionCount = -1;
    int listIndentAtStart = -1;
    int filterAtStart = -1;
    std::vector<ReadTag> tags;
    std::string output;
    bool reenter = false;
    int nestedResult = 1;
    bool nestedOutputKept = false;
    std::string firstTagName;
};

// Holds six tags, three opening and three closing, which is the count the conversion test expects.
const std::string kSection = "<sect><header><no>01 33 00</no></header></sect>";

}  // namespace

TEST(SGMLParser, WithoutAWalkerConversionsSayNotAvailable) {
    SGMLParser parser;
    parser.setWalker(nullptr);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    // Old content shows whether the call clears the string: it does so even when no conversion can
    // run.
    std::string out = "old";
    EXPECT_EQ(parser.convertSection(0, 0, 0, 1, &out, static_cast<int>(kSection.size()), nullptr), kWalkerNotAvailable);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(parser.readHeaderFromBuffer(), kWalkerNotAvailable);
}

TEST(SGMLParser, RefusalsWriteNothing) {
    SGMLParser parser;
    FakeWalker walker;
    parser.setWalker(&walker);
    std::string out = "old";
    // Neither mode set.
    EXPECT_EQ(parser.convertSection(0, 0, 0, 1, &out, 10, nullptr), kParseRefused);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(parser.readHeaderFromBuffer(), kParseRefused);
    EXPECT_EQ(parser.readHeaderFromFile(0), kParseRefused);
    // Editor text of an empty input.
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    // Filled again because the refusal above has already emptied it; otherwise the second check
    // would prove nothing.
    out = "old";
    EXPECT_EQ(parser.convertSection(0, 0, 0, 1, &out, 0, nullptr), kParseRefused);
    EXPECT_TRUE(out.empty());
    // A header read from a file in memory mode.
    EXPECT_EQ(parser.readHeaderFromFile(0), kParseRefused);
    // The walker must not be reached by any of the refused calls.
    EXPECT_EQ(walker.walks + walker.headerReads, 0);
}

TEST(SGMLParser, ConvertSectionHandsTheWalkerItsArgumentsAndSelection) {
    SGMLParser parser;
    FakeWalker walker;
    parser.setWalker(&walker);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    OutputFilter filter;
    filter.filter = 2;
    walker.output = "editor text";
    std::string out;
    // The arguments differ from those of the second conversion below, so a walker that kept old
    // values would be noticed. With an output string one range is selected, from 000000 to 999999.
    EXPECT_EQ(parser.convertSection(1, 0, 1, 3, &out, 40, &filter), kParseOk);
    EXPECT_EQ(walker.language, 1);
    EXPECT_EQ(walker.mapIssueDate, 1);
    EXPECT_EQ(walker.headerOption, 3);
    EXPECT_EQ(walker.selectionCount, 1);
    EXPECT_EQ(walker.filterAtStart, 2);
    EXPECT_EQ(std::string(parser.selection[0].from.data()), "000000");
    EXPECT_EQ(std::string(parser.selection[0].to.data()), "999999");
    EXPECT_EQ(out, "editor text");
    EXPECT_EQ(parser.number, "01 33 00");
    // All six tags are read although the length passed is 40 and the text has 47 characters, the
    // last seven being the closing tag. That argument does not shorten the input set before.
    EXPECT_EQ(walker.tags.size(), 6u);

    // Without a buffer every section is parsed and none selected.
    EXPECT_EQ(parser.convertSection(0, 0, 0, 1, nullptr, 40, nullptr), kParseOk);
    EXPECT_EQ(walker.selectionCount, 0);
    // A second conversion of the same text reads it again from its start,
    // with the list state of a fresh parse.
    EXPECT_EQ(walker.tags.size(), 6u);
    EXPECT_EQ(walker.listIndentAtStart, 0);
}

TEST(SGMLParser, ASecondConversionWhileOneRunsIsRefused) {
    SGMLParser parser;
    FakeWalker walker;
    walker.reenter = true;
    parser.setWalker(&walker);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    // With the second argument 1, a null output and a length of 0 are accepted; with 0 there, a
    // length of 0 is refused when editor text is asked for.
    EXPECT_EQ(parser.convertSection(0, 1, 0, 1, nullptr, 0, nullptr), kParseOk);
    EXPECT_EQ(walker.nestedResult, kParseBusy);
    EXPECT_TRUE(walker.nestedOutputKept);
    EXPECT_FALSE(parser.busy());
}

TEST(SGMLParser, OutputIsBoundedByTheCallersBuffer) {
    SGMLParser parser;
    FakeWalker walker;
    walker.output = std::string(100, 'x');
    parser.setWalker(&walker);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    std::string out;
    // The last argument is the limit. Of the 100 characters the first 16 stay in the output, and
    // the return code tells the caller that it was cut.
    EXPECT_EQ(parser.convertSection(0, 0, 0, 1, &out, 40, nullptr, 16), kOutputFull);
    EXPECT_EQ(out, std::string(16, 'x'));
}

TEST(SGMLParser, AHeaderReadLeavesTheInputOpenSoAConversionNeedsANewSetUp) {
    SGMLParser parser;
    FakeWalker walker;
    parser.setWalker(&walker);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    EXPECT_EQ(parser.readHeaderFromBuffer(), kParseOk);
    EXPECT_EQ(walker.firstTagName, "sect");
    EXPECT_EQ(parser.titleEN, "Title");
    // The header read took one tag and left the input under way, so the conversion refuses to go
    // on from the middle.
    EXPECT_EQ(parser.convertSection(0, 1, 0, 1, nullptr, 0, nullptr), kInputNotStarted);
    parser.setInputBuffer(kSection.data(), static_cast<int>(kSection.size()));
    EXPECT_TRUE(parser.titleEN.empty());
    EXPECT_EQ(parser.convertSection(0, 1, 0, 1, nullptr, 0, nullptr), kParseOk);
}

TEST(SGMLParser, HeaderReadsFromAFileStartAtTheLowSixteenBitsOfTheOffset) {
    TestFolder folder;
    std::string text = std::string(64, ' ') + "<second>" + std::string(10, ' ');
    // "<first>" replaces seven blanks with seven characters, so "<second>" stays at offset 64.
    text.replace(0, 7, "<first>");
    std::string path = folder.write("Div01/013300.sgm", text);
    SGMLParser parser;
    FakeWalker walker;
    parser.setWalker(&walker);
    parser.setInputFile(path);
    EXPECT_EQ(parser.sourceFolder, folder.path() + "/Div01/");
    struct Case {
        int offset;
        // 65536 has zero in its low sixteen bits and reads from the start; 65600 is 65536 + 64 and
        // lands on the second tag.
        const char* first;
    } cases[] = {{0, "first"}, {65536, "first"}, {65600, "second"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // In file mode one set-up serves several header reads in a row, each starting from its own
        // offset.
        EXPECT_EQ(parser.readHeaderFromFile(c.offset), kParseOk);
        EXPECT_EQ(walker.firstTagName, c.first);
    }
    // A header read from memory in file mode does nothing.
    EXPECT_EQ(parser.readHeaderFromBuffer(), kParseRefused);
}

TEST(SGMLParser, AStoredWindowsPathIsReadFromItsFolder) {
    TestFolder folder;
    folder.write("Div01/013300.sgm", "<sect>x</sect>");
    SGMLParser parser;
    FakeWalker walker;
    parser.setWalker(&walker);
    // Differs from the file on disk in its drive letter, its separators and the case of both
    // names, and still has to lead to it.
    std::string stored = "C:" + folder.path() + "\\div01\\013300.SGM";
    for (char& c : stored)
        if (c == '/')
            c = '\\';
    parser.setInputFile(stored);
    // The folder is kept just as stored, up to and including the last backslash, and not in the
    // form used to open the file.
    EXPECT_EQ(parser.sourceFolder, stored.substr(0, stored.rfind('\\') + 1));
    EXPECT_EQ(parser.readHeaderFromFile(0), kParseOk);
    EXPECT_EQ(walker.firstTagName, "sect");
}

TEST(SGMLParser, ASetUpClearsTheResults) {
    SGMLParser parser;
    parser.setTitle(0, "T");
    parser.setNumber("01 33 00");
    parser.statistics.standardRefTotal = 3;
    parser.standardsSummary.inPart1Count = 2;
    // The path need not exist: the set-up alone clears the results and switches to file mode, and
    // nothing is read here.
    parser.setInputFile("/nowhere/x.sgm");
    EXPECT_TRUE(parser.titleEN.empty());
    EXPECT_TRUE(parser.number.empty());
    EXPECT_EQ(parser.statistics, SectionStatistics{});
    EXPECT_EQ(parser.standardsSummary.inPart1Count, 0);
    EXPECT_EQ(parser.fileMode, 1);
    EXPECT_EQ(parser.memoryMode, 0);
}

TEST(SGMLParser, HeaderFieldsAreBoundedAndTheCutIsLogged) {
    TestFolder log;
    SGMLParser parser;
    // The folder comes before the open, so the log file is made inside it.
    parser.setTraceFolder(log.path());
    parser.log().open(1);
    parser.setNumber(std::string(40, '9'));
    parser.setTitle(1, std::string(300, 't'));
    EXPECT_EQ(parser.number.size(), SGMLParser::kNumberLength);
    EXPECT_EQ(parser.titleFR.size(), SGMLParser::kTitleLength);
    // The log is closed before its file is read back, so that its text has been written out by
    // then.
    parser.log().close();
    EXPECT_NE(TestFolder::read(log.file("EViewer.txt")).find("number longer than 14"), std::string::npos);
}
