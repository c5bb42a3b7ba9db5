// Reading the running header out of converted RTF, turning RTF into plain
// text, and cutting plain text into leveled paragraphs.
#include "sectiontext/import/PARParse.h"
#include "sectiontext/import/RTFParse.h"

#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvalin::text::ImportParagraph;
using orvalin::text::PARParse;
using orvalin::text::RTFParse;

namespace {

// Runs a whole document through a fresh parser and hands back the header lines by value, so the
// result outlives the local parser. maxLines is the parser's cap on kept lines; the default of 8
// is enough for the table below.
std::vector<std::string> headerOf(const std::string& rtf, int maxLines = 8) {
    RTFParse parser(rtf, maxLines);
    parser.parseDocument();
    return parser.lines();
}

}  // namespace

TEST(RTFParse, HeaderLinesTable) {
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"tab at a token start gives two blanks; paragraphs give lines",
         R"({\rtf1\ansi{\fonttbl{\f0 Courier;}}{\header\pard{Project}\tab Section 01 10 00\par Title\par}\pard Body\par})",
         {"Project  Section 01 10 00", "Title"}},
        {"tab inside a run becomes four blanks",
         R"({\rtf1{\header Project\tab Section\par}})", {"Project    Section"}},
        {"the right-page header is read",
         R"({\rtf1{\headerr A\par B\par}})", {"A", "B"}},
        {"left-page and first-page headers are not read",
         R"({\rtf1{\headerl Left\par}{\headerf First\par}Body\par})", {}},
        {"a header without a paragraph gives no lines",
         R"({\rtf1{\header No paragraph}Body\par})", {}},
        {"hex escapes and unicode characters come through as ANSI bytes",
         "{\\rtf1{\\header Caf\\'e9 \\u233\\'3f\\par}}", {"Caf\xE9 \xE9"}},
        // \u129 used to become "?" here while the code page table gave 0x81.
        {"unicode characters map by the one code-page table, undefined bytes included",
         "{\\rtf1{\\header \\u129?\\u157?\\u8364?\\u-3?\\u99999999?\\par}}", {"\x81\x9D\x80??"}},
        {"\\* groups inside the header are skipped",
         R"({\rtf1{\header {\*\bkmkstart x}Text\par}})", {"Text"}},
        {"no header group",
         R"({\rtf1\ansi Body\par})", {}},
        {"a header in a table that the reader skips is not read",
         R"({\rtf1{\stylesheet{\header Style;}}Body\par})", {}},
        {"a converter that writes the header twice is read once",
         R"({\rtf1{\*\pgdsctbl{\pgdsc0{\header First\par}\pgdscnxt0 Default;}}{\header Second\par}})", {"First"}},
        {"LF line breaks end control words",
         "{\\rtf1{\\header\\pard{\\loch\nProject}\n\\par Title\\par}}", {"Project", "Title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerOf(c.rtf), c.lines);
    }
}

// Twelve paragraphs go in and the first eight come out, so the cap drops lines from the end and
// not from the front.
TEST(RTFParse, KeepsAtMostTheMaximumNumberOfLines) {
    std::string rtf = R"({\rtf1{\header )";
    for (int i = 1; i <= 12; ++i)
        rtf += "L" + std::to_string(i) + "\\par ";
    rtf += "}}";
    const auto lines = headerOf(rtf, 8);
    // This has to stop the test on failure, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "L1");
    EXPECT_EQ(lines.back(), "L8");
}

// "Three" has no \par, yet it is kept because the text stops while the header is still open. That
// differs from the table's header without a paragraph, whose group closes properly and gives no
// lines.
TEST(RTFParse, TextEndingInsideTheHeaderKeepsTheLinesFoundAndSaysSo) {
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope(sink);
    const auto lines = headerOf(R"({\rtf1{\header One\par Two\par {\b Three)");
    EXPECT_EQ(lines, (std::vector<std::string>{"One", "Two", "Three"}));
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes.front().text, "RTFParse::parseHeader: End-of-file encountered.");
}

TEST(RTFParse, UnterminatedFontTableIsReportedByItsReader) {
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope(sink);
    // Three groups are opened and one is closed, so the text ends inside the font table and the
    // document group is still open too. Exactly one message is expected: the innermost reader
    // reports the end, and the readers around it must not report it again.
    EXPECT_TRUE(headerOf(R"({\rtf1{\fonttbl{\f0 Courier;})").empty());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "RTFParse::parseFontTbl: End-of-file encountered.");
}

TEST(RTFParse, TokensOfTheTable) {
    RTFParse reader("{}\\foo;\\tab x\\ul \\~\\'41\\pard\\par\\*\r\n", 8);
    const std::vector<int> expected = {
        RTFParse::kGroupOpen, RTFParse::kGroupClose, RTFParse::kControlWord, RTFParse::kSemicolon,
        RTFParse::kTab,       RTFParse::kTextRun,    RTFParse::kUnderline,   RTFParse::kHardSpace,
        RTFParse::kCharacter, RTFParse::kPard,       RTFParse::kPar,         RTFParse::kStar,
        RTFParse::kLineEnd,   RTFParse::kEndOfText};
    // The position is streamed only on a failure, after nextToken has run, so it is read behind
    // the unexpected token.
    for (int want : expected)
        EXPECT_EQ(reader.nextToken(), want) << "at " << reader.position();
    // An empty text is told apart from one that has been read to its end: the first call gives
    // kNoText, not kEndOfText.
    RTFParse empty("", 8);
    EXPECT_EQ(empty.nextToken(), RTFParse::kNoText);
}

// Font, colour, info, header, footer and \* groups leave nothing in the result. The four bytes
// after \bin4 are the raw data "}}{{"; read as braces they would upset the group nesting, and the
// next brace is the one that closes the picture. Of the field only its result 7 survives, which
// gives "next7". The bare line feed in the source adds nothing.
TEST(RTFParse, PlainTextOfTheBody) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red0;}{\\info{\\title T}}"
        "{\\header Head\\par}{\\footer Foot\\par}{\\*\\generator LO;}"
        "{\\*\\blipuid 1}{\\pict\\bin4 }}{{}\\pard PART 1 - GENERAL\\par\n1.1\\tab SCOPE\\par .1 Caf\\u233\\'3f and \\{braces\\}\\line next"
        "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}\\par\\lquote q\\rquote\\~x\\par}";
    int lines = 0;
    const std::string text = RTFParse::plainText(rtf, &lines);
    EXPECT_EQ(text,
              "PART 1 - GENERAL\r\n1.1\tSCOPE\r\n.1 Caf\xE9 and {braces}\r\nnext7\r\n\x91q\x92\xA0x\r\n");
    // Both \par and \line count: four paragraph ends and one \line give five.
    EXPECT_EQ(lines, 5);
}

TEST(RTFParse, HostileInputStaysBounded) {
    // Deep nesting, a dangling backslash and a cut escape: read to the end
    // without recursion or reads past the text.
    std::string deep(100000, '{');
    deep += "\\header x\\par \\";
    EXPECT_TRUE(headerOf(deep).size() <= 8);
    // A count cannot be -1, so the check below also shows that plainText stores a count for input
    // like this.
    int lines = -1;
    RTFParse::plainText(deep + "\\'4", &lines);
    EXPECT_GE(lines, 0);
}

namespace {

// One expected paragraph. The level is a plain int so that it can hold either the flagged value
// from nextParagraph or the bare level of a batch record.
struct Para {
    int level;
    std::string text;
    bool operator==(const Para&) const = default;
};

// Lets a failed comparison print readable paragraphs; the quotes make empty texts and trailing
// blanks visible.
std::ostream& operator<<(std::ostream& os, const Para& p) { return os << p.level << ":'" << p.text << "'"; }

// Collects what nextParagraph returns, with the flag bits still in the level. The guard ends the
// test if the parser stops advancing, but it also cuts the result at 1000 paragraphs, so longer
// texts need their own loop.
std::vector<Para> paragraphs(const std::string& text, bool division = false) {
    PARParse parser(text, division);
    std::vector<Para> out;
    std::string t;
    for (int guard = 0; guard < 1000; ++guard) {
        const auto level = parser.nextParagraph(t);
        if (level == PARParse::kEndOfText)
            break;
        out.push_back({level, t});
    }
    return out;
}

// Collects the record batches. Levels arrive here without the flags: a closing paragraph that
// reads 0 | E from nextParagraph is 0 in a batch.
std::vector<std::vector<Para>> batches(const std::string& text, bool division = false) {
    PARParse parser(text, division);
    std::vector<std::vector<Para>> out;
    std::vector<ImportParagraph> batch;
    for (int guard = 0; guard < 1000 && parser.nextBatch(batch); ++guard) {
        out.emplace_back();
        for (const auto& r : batch)
            out.back().push_back({r.level, r.text});
    }
    return out;
}

// Flag bits ORed onto the depth: 1 | E is a paragraph at depth 1 that closes its block.
constexpr int E = PARParse::kBlockEnd;
constexpr int U = PARParse::kUncertain;

}  // namespace

TEST(PARParse, ParagraphsTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Para> paragraphs;
        bool division = false;
    };
    const std::vector<Case> cases = {
        {"a number inside the text is no paragraph number",
         "1.1 SCOPE\r\n.1 See 1.2 .2 Products\r\n",
         {{0, "1.1 SCOPE"}, {1, ".1 See 1.2"}, {1 | E, ".2 Products"}}},
        {"a note ends at a number after a sentence",
         "1.1 S\r\n.1 A\r\n.2 B\r\nSPEC NOTE: see .2 below. .3 Products\r\n",
         {{0, "1.1 S"}, {1, ".1 A"}, {1, ".2 B"}, {1, "SPEC NOTE: see .2 below."}, {1 | E, ".3 Products"}}},
        {"the paragraph before the next article ends the block",
         "PART 1 - GENERAL\r\n1.1 SCOPE\r\n.1 Text\r\n.2 Text\r\n1.2 REFERENCES\r\n",
         {{0 | E, "PART 1 - GENERAL"}, {0, "1.1 SCOPE"}, {1, ".1 Text"}, {1 | E, ".2 Text"},
          {0 | E, "1.2 REFERENCES"}}},
        {"an article out of sequence is text inside the block",
         "1.1 SCOPE\r\n.1 Text\r\n1.3 OTHER\r\n",
         {{0, "1.1 SCOPE"}, {1, ".1 Text"}, {1 | E, "1.3 OTHER"}}},
        {"one empty line gives nothing, two give one empty paragraph",
         "One\r\n\r\nTwo\r\n\r\n\r\nThree\r\n",
         {{0, "One"}, {0, "Two"}, {0, ""}, {0 | E, "Three"}}},
        {"a repeated number below depth 2 is uncertain",
         "1.1 SCOPE\r\n.1 Text\r\n.1 Text\r\n.2 Text\r\n",
         {{0, "1.1 SCOPE"}, {1, ".1 Text"}, {2 | U, ".1 Text"}, {2 | E, ".2 Text"}}},
        {"a number one above a shallower depth goes back there",
         "1.1 A\r\n.1 B\r\n.2 C\r\n.1 D\r\n.3 E\r\n",
         {{0, "1.1 A"}, {1, ".1 B"}, {1, ".2 C"}, {2, ".1 D"}, {1 | E, ".3 E"}}},
        {"a long PART line ends at its first paragraph number",
         "PART 2 - PRODUCTS AND THEIR MATERIALS .1 First paragraph\r\n",
         {{0, "PART 2 - PRODUCTS AND THEIR MATERIALS"}, {0 | E, ".1 First paragraph"}}},
        {"a note right under a PART heading ends the block",
         "PART 1 GENERAL\r\nSPEC NOTE: use this.\r\n",
         {{0 | E, "PART 1 GENERAL"}, {1 | E, "SPEC NOTE: use this."}}},
        {"a note word without a colon nearby is text",
         "Spec note is plain text\r\n", {{0 | E, "Spec note is plain text"}}},
        {"articles of a division are numbers and a blank",
         "1 SUMMARY\r\n.1 Text\r\n2 OTHER\r\n",
         {{0, "1 SUMMARY"}, {1 | E, ".1 Text"}, {0 | E, "2 OTHER"}},
         true},
        {"tabs of a line that opens a block become blanks; a hard space after the article number too",
         "1.1\xA0SCOPE\tX\r\n", {{0 | E, "1.1 SCOPE X"}}},
        {"LF line ends and no last line end",
         "A\n.1 B", {{0, "A"}, {0 | E, ".1 B"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraphs(c.text, c.division), c.paragraphs);
    }
}

// nextParagraph gives the final .2 depth 2, as the table above shows. nextBatch adds a level 15
// record behind the uncertain paragraph and lowers what follows by one, so the same .2 arrives at
// level 1.
TEST(PARParse, UncertainParagraphGetsANoteAndLaterParagraphsMoveUp) {
    const auto got = batches("1.1 SCOPE\r\n.1 Text\r\n.1 Text\r\n.2 Text\r\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<Para>{{0, "1.1 SCOPE"},
                                         {1, ".1 Text"},
                                         {2, ".1 Text"},
                                         {15, "Paragraph level is uncertain"},
                                         {1, ".2 Text"}}));
}

TEST(PARParse, BatchesEndAtBlocksAndHoldAtMost120Records) {
    std::string text = "PART 1 - GENERAL\r\n1.1 SCOPE\r\n";
    for (int i = 1; i <= 130; ++i)
        text += "Line " + std::to_string(i) + "\r\n";
    text += "1.2 NEXT\r\n";
    const auto got = batches(text);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].size(), 1u);    // the PART heading is a block
    EXPECT_EQ(got[1].size(), 120u);  // 1.1 and 119 lines: full
    EXPECT_EQ(got[2].size(), 11u);
    EXPECT_EQ(got[2].back().text, "Line 130");
    EXPECT_EQ(got[3], (std::vector<Para>{{0, "1.2 NEXT"}}));
}

TEST(PARParse, UncertainParagraphThatWouldFillTheBatchOpensTheNextOne) {
    std::string text = "1.1 SCOPE\r\n.1 A\r\n";
    // 1.1, .1 A and these 117 lines make 119 records. The uncertain paragraph would be number 120
    // and leave no room for its note, so both must move to the next batch together.
    for (int i = 0; i < 117; ++i)
        text += "Text\r\n";
    text += ".1 Deeper\r\n.2 After\r\n";
    const auto got = batches(text);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), 119u);
    EXPECT_EQ(got[1], (std::vector<Para>{{2, ".1 Deeper"}, {15, "Paragraph level is uncertain"}, {1, ".2 After"}}));
    // Nothing from the first batch is moved by the second batch's uncertain paragraph.
    EXPECT_EQ(got[0][1], (Para{1, ".1 A"}));
}

// Each repeated .1 goes one level deeper until the limit stops it. Level 15 is allowed as well,
// because the uncertainty notes between the paragraphs carry it.
TEST(PARParse, DepthStaysWithinTwelve) {
    std::string text = "1.1 A\r\n";
    for (int i = 0; i < 20; ++i)
        text += ".1 X\r\n";
    PARParse parser(text, false);
    std::vector<ImportParagraph> batch;
    while (parser.nextBatch(batch)) {
        for (const auto& r : batch)
            EXPECT_TRUE(r.level <= 11 || r.level == 15) << int(r.level);
    }
    EXPECT_EQ(parser.depth(), PARParse::kDeepest);
}

TEST(PARParse, LongLineOfManyParagraphsIsSplitInOnePass) {
    // A converter that loses the paragraph marks leaves one line holding
    // every paragraph. Reading it once per paragraph from the line's front
    // took time in the square of its length (seconds for half a megabyte).
    constexpr int kCount = 60000;
    std::string text = "1.1 A";
    for (int i = 0; i < kCount; ++i)
        text += " .1 p" + std::to_string(i);
    // The parser is driven directly because the paragraphs helper stops at 1000 results, far below
    // the 60001 expected here.
    PARParse parser(text, false);
    std::string t;
    int count = 0;
    std::string last;
    while (parser.nextParagraph(t) != PARParse::kEndOfText) {
        ++count;
        last = t;
    }
    EXPECT_EQ(count, kCount + 1);
    EXPECT_EQ(last, ".1 p" + std::to_string(kCount - 1));
}
