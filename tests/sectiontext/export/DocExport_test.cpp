/*
 * Runs small made-up sections through the export drivers and checks which interface calls they
 * make, in what order, and which lines come out. A recording subclass overrides the drawing hooks,
 * logs each call as text and lets the base class do the line handling. One helper feeds raw text
 * to the text driver, the other parses it into a record list first and runs the record driver, so
 * the same section can be compared on both roads. The remaining tests look at the line pairs of
 * the line format: their byte image, cutting, joining and loading.
 */
#include "sectiontext/export/DocExport.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/export/DocExportMetaEmission.h"

#include "tests/sectiontext/sectiontextfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace orvalin::text::testing;
using namespace std::string_literals;

namespace {

// Logs every event of the export interface. Characters are written as they
// are ("<" escaped when asked), attribute changes as "{bits}" and the page
// number as "#", so that the output lines show what the drivers did.
class Recorder : public DocExportMetaEmission {
public:
    explicit Recorder(int arg) : DocExportMetaEmission(arg) {}

    std::vector<std::string> events;
    // Copies, so that tests can compare them after the driver has finished with its own pair
    // objects.
    std::vector<KRVDataLinePair> pairs;
    // The answer given to the driver when it asks about a trailing blank; with rich paragraphs on,
    // true makes that blank come out as a hard space.
    bool keepBlank = false;
    bool escapeMarkup = false;

    // A null pair stands for text that has no line pair, and only real pairs are kept. The copy is
    // taken before the base class runs, because text and attributes are passed as changeable
    // references.
    void emitLinePair(std::string& text, std::string& attributes, KRVDataLinePair* pair) override {
        if (pair)
            pairs.push_back(*pair);
        DocExportMetaEmission::emitLinePair(text, attributes, pair);
    }
    // The event is noted after the base class has answered, so the log holds only lines that
    // really went into the output. The answer is passed on unchanged, which keeps the driver's own
    // decisions the same as without the recorder.
    bool appendLine(const std::string& text) override {
        const bool added = DocExportMetaEmission::appendLine(text);
        if (added)
            note("line:" + text);
        return added;
    }
    void beginDocument() override { note("beginDocument"); }
    void endDocument() override { note("endDocument"); }
    void beginHeader() override { note("beginHeader"); }
    // The empty result adds no text of its own after the header.
    std::string endHeader() override {
        note("endHeader");
        return {};
    }
    // Noted before the base class works on the text, so the log shows the header as it was read,
    // with a page number still in digits, and "headerLine" comes ahead of the "line:" event it
    // causes.
    bool headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes) override {
        note("headerLine " + text);
        return DocExportMetaEmission::headerLine(out, text, attributes, hasAttributes);
    }
    bool keepTrailingBlank(std::string&) override { return keepBlank; }
    void beginFooter() override { note("beginFooter"); }
    void endFooter() override { note("endFooter"); }
    void tableCell(int which) override { note("tableCell " + std::to_string(which)); }
    // The bool goes through std::to_string as an integer, so exact reads 0 or 1 in the log:
    // "startParagraph 1 1" is kind 1 with exact set.
    void startParagraph(int kind, bool exact) override {
        note("startParagraph " + std::to_string(kind) + " " + std::to_string(exact));
    }
    // Appending to the driver's string, not only logging, lets a test see that the text reaches
    // the output as a line of its own.
    void sectionEnd(std::string& out) override {
        note("sectionEnd");
        out += "END";
    }
    // Works on one byte at a time. Only "<" is escaped and ">" stays, so a typed "<U>" becomes
    // "&lt;U>" in the expected lines.
    std::string characterText(unsigned char ch) override {
        if (escapeMarkup && ch == '<')
            return "&lt;";
        return std::string(1, static_cast<char>(ch));
    }
    // Writes nothing when the state stays the same, so each brace in a line is a real change.
    // Going from 0 to 1 writes "{1}", and going back writes "{0}". The result is the state now in
    // force. In these tests a "*" mark gives 1 and a "_" mark gives 2.
    int attributeChange(std::string& target, int state, int bits, bool) override {
        if (bits != state)
            target += "{" + std::to_string(bits) + "}";
        return bits;
    }
    void openMark(std::string&, int kind) override { note("openMark " + std::to_string(kind)); }
    bool closeMark(std::string&, int kind) override {
        note("closeMark " + std::to_string(kind));
        return false;
    }
    void beginRecord() override { note("beginRecord"); }
    void endRecord() override { note("endRecord"); }
    // Writes the same "{0}" as a change back to no attributes, so the expected lines do not tell
    // the two calls apart.
    void resetAttributes(std::string& out, int) override { out += "{0}"; }
    void titleLineBreak(std::string&, int index) override { note("titleLineBreak " + std::to_string(index)); }
    void numberGap(std::string&, int width) override { note("numberGap " + std::to_string(width)); }
    void beginPart(std::string&) override { note("beginPart"); }
    void beginTitle(std::string&) override { note("beginTitle"); }
    void afterHeaderLine() override { note("afterHeaderLine"); }
    void blankParagraph(int kind) override { note("blankParagraph " + std::to_string(kind)); }
    // The "#" stands where the digits were, which lets the tests check the position of the field
    // as well as the call.
    void pageNumber(int flag, std::string& out) override {
        note("pageNumber " + std::to_string(flag));
        out += "#";
    }

    // Gives an empty list when no output has been made yet, so a test can call it at any time. The
    // lines are copied into a vector to compare directly with a braced list.
    std::vector<std::string> lines() const {
        return output() ? std::vector<std::string>(output()->lines.begin(), output()->lines.end())
                        : std::vector<std::string>();
    }

private:
    void note(std::string event) { events.push_back(std::move(event)); }
};

// Runs the text driver over `text`.
void runText(Recorder& recorder, const std::string& text, bool firstLine = false) {
    // The text has to be set before the driver starts, since exportText returns 0 when there is
    // none. The output list and the blocks are made here too, in the order the driver finds them.
    // A failed ASSERT leaves only this helper, not the test that called it.
    recorder.setBuffer(text);
    recorder.makeOutput();
    recorder.makeBlocks();
    ASSERT_EQ(recorder.exportText(firstLine), 1);
}

// Builds the record list of `text` and runs the record driver over it.
void runRecords(Recorder& recorder, const std::string& text, int layout, bool lineFormat = false) {
    // The loader gets the layout as an argument of its own; callers pass the number they gave the
    // recorder, so that columns are read and written alike.
    DocExportMeta loader(layout);
    loader.setBuffer(text);
    ASSERT_EQ(loader.parseSection(false), 1);
    recorder.borrowList(loader.metaList());
    ASSERT_EQ(recorder.exportToList(false, lineFormat), 1);
    // The list comes from the loader, which is destroyed on return, so the recorder must let go of
    // it here. Lines and events stay readable afterwards because the recorder holds them itself.
    recorder.borrowList(nullptr);
}

// Keeps order and duplicates, so the size of the result is the number of calls. It compares
// beginnings only: a prefix "openMark -4" would also take in an "openMark -40".
std::vector<std::string> withPrefix(const std::vector<std::string>& events, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.starts_with(prefix))
            out.push_back(e);
    return out;
}

// The smallest section with all the usual pieces: a header line, the blank line that ends the
// header, a PART heading and one paragraph with code 1.
const std::string smallSection = plainLine("HDR") + plainLine("") + plainLine("PART 1 - GENERAL") +
                                 codeLine(1, ".1   Text.");

}  // namespace

// Fixes the full order of calls, which subclasses build on. The paragraph ".1   Text." leaves as
// two lines, ".1" and "Text.", with numberGap 2 between them. The footer calls come after the last
// paragraph is closed and before endDocument.
TEST(DocExport, TextDriverEvents) {
    Recorder recorder(0);  // two columns, layout 0
    runText(recorder, smallSection);
    const std::vector<std::string> expected = {
        "beginDocument",   "beginHeader",      "headerLine HDR",       "line:HDR",       "afterHeaderLine",
        "endHeader",       "startParagraph -2 0", "blankParagraph -2", "tableCell 1",    "startParagraph -5 0",
        "beginPart",       "line:PART 1 - GENERAL", "closeMark 99",    "tableCell 2",    "openMark 1",
        "startParagraph 1 1", "line:.1",       "numberGap 2",          "line:Text.",     "closeMark 1",
        "beginFooter",     "tableCell 0",      "startParagraph -2 0",  "closeMark 99",   "endFooter",
        "endDocument",
    };
    EXPECT_EQ(recorder.events, expected);
}

// The same section gives the same calls for header and paragraphs, but here the PART and the
// paragraph each sit between beginRecord and endRecord, with tableCell called just before
// beginRecord. The header has no such bracket, and no footer calls appear before endDocument.
TEST(DocExport, RecordDriverEvents) {
    Recorder recorder(0);
    runRecords(recorder, smallSection, 0);
    const std::vector<std::string> expected = {
        "beginDocument", "beginHeader",  "headerLine HDR",      "line:HDR",   "afterHeaderLine",
        "endHeader",     "startParagraph -2 0", "blankParagraph -2", "tableCell 1", "beginRecord",
        "startParagraph -5 0", "beginPart", "line:PART 1 - GENERAL", "closeMark 99", "endRecord",
        "tableCell 2",   "beginRecord",  "openMark 1",          "startParagraph 1 1", "line:.1",
        "numberGap 2",   "line:Text.",   "closeMark 1",         "endRecord",  "endDocument",
    };
    EXPECT_EQ(recorder.events, expected);
}

TEST(DocExport, LinesOfBothDrivers) {
    // Covers a title with its paragraph beside it, a continuation line, a note at another column
    // and plain text. The five stars lie under the five letters of "Plain", so the attribute must
    // end before the blank that follows.
    const std::string text = plainLine("SECTION 01234") + plainLine("") + plainLine("PART 1 - GENERAL") +
                             plainLine("") + plainLine(twoColumns("1.1 SUMMARY", ".1   Section includes.")) +
                             plainLine(at(27, "More text.")) + plainLine("") + plainLine(at(22, "SPEC NOTE: x.")) +
                             plainLine("") + plainLine("Plain words") + attributeLine('@', "*****");
    Recorder byText(0);
    runText(byText, text);
    Recorder byRecords(0);
    runRecords(byRecords, text, 0);
    // The text driver writes a title's margin lines whole; the record driver
    // writes the number (padded by the title gap) apart from the title text,
    // and a text record's blanks as hard spaces.
    EXPECT_EQ(byText.lines(), (std::vector<std::string>{"SECTION 01234", "PART 1 - GENERAL", "1.1 SUMMARY", ".1",
                                                        "Section includes.", "More text.", "SPEC NOTE: x.",
                                                        "{1}Plain{0} words"}));
    EXPECT_EQ(byRecords.lines(), (std::vector<std::string>{"SECTION 01234", "PART 1 - GENERAL", "1.1 ", "SUMMARY",
                                                           ".1", "Section includes.", "More text.", "SPEC NOTE: x.",
                                                           "{1}Plain{0}\xB0words"}));
}

// "PAGE 12" used to become the page field followed by the stray digit "2".
TEST(DocExport, PageNumberReplacesTheWholeNumber) {
    struct Case {
        std::string header;
        bool rich;
        std::vector<std::string> lines;
    };
    // The word is matched in either case, must end before the blanks, and needs a number after it,
    // so "PAGES 12" and "PAGE none" stay as typed. The blanks before the number are kept. In "Page
    // 7 of 12" only the 7 is replaced, and " of 12" follows as a separate line.
    const Case cases[] = {
        {"SECTION 01234     PAGE 12", true, {"SECTION 01234     PAGE #"}},
        {"Page   7 of 12", true, {"Page   #", " of 12"}},
        {"Page 7 of 12", false, {"Page #"}},  // without rich output the rest is not appended
        {"PAGES 12", true, {"PAGES 12"}},
        {"PAGE none", true, {"PAGE none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Recorder recorder(1);
        recorder.richParagraphs = c.rich;
        runText(recorder, plainLine(c.header) + plainLine(""));
        EXPECT_EQ(recorder.lines(), c.lines);
        // The expected number of calls is read from the first expected line: it ends in "#"
        // exactly in the cases where a page field was made, also when more text follows on the
        // next line.
        const bool page = c.lines.front().ends_with("#");
        EXPECT_EQ(withPrefix(recorder.events, "pageNumber").size(), page ? 1u : 0u);
    }
}

// "END" starts at column 9 of the typed header, and the underline marks start there as well. Three
// digits shrink to one "#", so marks counted along the new text would slip by two columns. The
// result " {2}END" shows that they are still counted along the typed text.
TEST(DocExport, PageNumberKeepsAttributesInPlace) {
    Recorder recorder(1);
    runText(recorder, plainLine("PAGE 123 END") + attributeLine('@', "         ___") + plainLine(""));
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"PAGE #", " {2}END"}));
}

TEST(DocExport, TrailingAttributedBlank) {
    // Ten characters with twelve underline marks: two blanks of padding.
    const std::string text = plainLine("H") + plainLine("") + plainLine("Plain text") +
                             attributeLine('@', "____________");
    struct Case {
        bool rich;
        bool keep;
        std::string line;
    };
    // One padding blank is written as it is in all three cases; they differ in the last one. With
    // rich paragraphs it is dropped or, if the subclass keeps it, written as byte 0xB0. Without
    // them it is written as 0xFF, even though keepBlank is false.
    const Case cases[] = {
        {true, false, "{2}Plain text {0}"},
        {true, true, "{2}Plain text \xB0{0}"},
        {false, false, "{2}Plain text \xFF{0}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Recorder recorder(1);
        recorder.richParagraphs = c.rich;
        recorder.keepBlank = c.keep;
        runText(recorder, text);
        EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"H", c.line}));
    }
}

TEST(DocExport, DirectivesBlankFieldsAndMarkup) {
    const std::string text = plainLine("H") + plainLine("") + plainLine("$TABLE 3 cols") + plainLine("$End") +
                             plainLine("Use [______] <U>here</U> a<b") +
                             plainLine("<A TITLE=\"CSA A23.1\"><FONT COLOR=BROWN><B>CSA A23.1</B></FONT></A>");
    Recorder recorder(1);
    recorder.escapeMarkup = true;
    runText(recorder, text);
    // Typed tags are characters like any other, even where they look like
    // the anchors of the hyperlink pass.
    EXPECT_EQ(recorder.lines(),
              (std::vector<std::string>{
                  "H", "Use [______] &lt;U>here&lt;/U> a&lt;b",
                  "&lt;A TITLE=\"CSA A23.1\">&lt;FONT COLOR=BROWN>&lt;B>CSA A23.1&lt;/B>&lt;/FONT>&lt;/A>"}));
    // Mark -4 must be opened and closed equally often, here once each.
    EXPECT_EQ(withPrefix(recorder.events, "openMark -4").size(), 1u);
    EXPECT_EQ(withPrefix(recorder.events, "closeMark -4").size(), 1u);

    // The record driver keeps directives only for the line format.
    Recorder records(1);
    runRecords(records, text, 1);
    const std::vector<std::string> recordLines = records.lines();
    // Neither "$TABLE" nor "$End" may come through as a line. The total of three checked below
    // then equals what the text driver wrote for this section.
    EXPECT_EQ(std::count_if(recordLines.begin(), recordLines.end(),
                            [](const std::string& l) { return l.starts_with("$"); }),
              0);
    EXPECT_EQ(recordLines.size(), 3u);
}

// Typed text that looks like markup takes its columns: the bold and
// underline marks after it stay under the characters they mark, through
// both drivers.
TEST(DocExport, TypedTagsKeepTheMarksAfterThemInPlace) {
    const std::string typedTags[] = {
        "<U>x</U>",
        "<B>x</B>",
        "<FONT COLOR=BLACK><B>",
        "<A><FONT COLOR=DARKBLUE><B>x</B></FONT></A>",
        "<A TITLE=\"t\"><FONT COLOR=BROWN><B>x",
    };
    for (const std::string& typed : typedTags) {
        SCOPED_TRACE(typed);
        const std::string body = "See " + typed + " bold and under.";
        // As long as the body and blank at first, so a mark put at an index lies under the
        // character with that index. The typed tag in the middle moves both words to the right,
        // and find follows them.
        std::string marks(body.size(), ' ');
        marks.replace(body.find("bold"), 4, "****");
        marks.replace(body.find("under"), 5, "_____");
        std::string shown = typed;
        // The replacement holds no "<", so searching again from the same position moves on and the
        // loop ends. "<U>x</U>" becomes "&lt;U>x&lt;/U>".
        for (std::size_t at = shown.find('<'); at != std::string::npos; at = shown.find('<', at))
            shown.replace(at, 1, "&lt;");
        const std::string expected = "See " + shown + " {1}bold{0} and {2}under{0}.";

        // The number and its gap, ".1   ", take five columns, so the marks are pushed right by
        // five blanks too. The lead 'A' is 64 plus the paragraph's code 1, just as '@' goes with
        // code 0.
        const std::string text =
            plainLine("H") + plainLine("") + codeLine(1, ".1   " + body) + attributeLine('A', "     " + marks);
        Recorder byText(1);
        byText.escapeMarkup = true;
        runText(byText, text);
        EXPECT_EQ(byText.lines(), (std::vector<std::string>{"H", ".1", expected}));

        Recorder byRecords(1);
        byRecords.escapeMarkup = true;
        runRecords(byRecords, text, 1);
        const std::vector<std::string> lines = byRecords.lines();
        // Asks only that the line is there, not where it stands among the others. On failure the
        // lines are printed.
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << ::testing::PrintToString(lines);
    }
}

TEST(DocExport, TableCellsOnlyInTwoColumns) {
    const std::string text = plainLine("H") + plainLine("") + plainLine("PART 1 - GENERAL") +
                             plainLine(twoColumns("1.1 SUMMARY", ".1   Text.")) + plainLine("") +
                             plainLine("Words");
    Recorder two(0);
    two.omitSectionEnd = false;
    runText(two, text);
    // The PART heading and the title both ask for cell 1, and the paragraph beside the title asks
    // for cell 2. Everything after it goes to 0, outside the two columns.
    EXPECT_EQ(withPrefix(two.events, "tableCell"),
              (std::vector<std::string>{"tableCell 1", "tableCell 1", "tableCell 2", "tableCell 0", "tableCell 0",
                                        "tableCell 0"}));
    EXPECT_EQ(withPrefix(two.events, "sectionEnd").size(), 1u);

    Recorder single(0);
    // Layout 0 is kept, so the text is still read by its two columns; this switch alone is what
    // silences the tableCell calls.
    single.singleColumn = true;
    runText(single, text);
    EXPECT_TRUE(withPrefix(single.events, "tableCell").empty());
    EXPECT_TRUE(withPrefix(single.events, "sectionEnd").empty());  // omitted unless a subclass asks
}

TEST(DocExport, SectionEndAndBlankLines) {
    Recorder recorder(1);
    // Has to be cleared before the run. As the single column case above shows, the driver
    // otherwise makes no sectionEnd call.
    recorder.omitSectionEnd = false;
    runText(recorder, plainLine("H") + plainLine("") + plainLine("Words") + plainLine("") + plainLine(""));
    EXPECT_EQ(withPrefix(recorder.events, "blankParagraph"),
              (std::vector<std::string>(5, "blankParagraph -2")));  // 3 of the text, 2 before the section end
    EXPECT_EQ(recorder.lines().back(), "END");
}

// With no blank line between them, "AND SCOPE" continues the title and does not become a text
// paragraph. Hence one beginTitle, but a titleLineBreak for each of the two lines, counted from 1.
TEST(DocExport, OneColumnTitleOfTwoLines) {
    const std::string text = plainLine("H") + plainLine("") + plainLine("1.1 SUMMARY") + plainLine("AND SCOPE") +
                             codeLine(1, ".1  Paragraph.");
    Recorder recorder(1);
    runText(recorder, text);
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"H", "1.1 SUMMARY", "AND SCOPE", ".1", "Paragraph."}));
    EXPECT_EQ(withPrefix(recorder.events, "titleLineBreak"),
              (std::vector<std::string>{"titleLineBreak 1", "titleLineBreak 2"}));
    EXPECT_EQ(withPrefix(recorder.events, "beginTitle").size(), 1u);
}

// The blank line is what ends a header. Without one the whole text counts as header, so both lines
// are written but no paragraph is ever started.
TEST(DocExport, HeaderWithoutBlankLine) {
    Recorder recorder(1);
    runText(recorder, plainLine("Line 1") + plainLine("Line 2"));
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"Line 1", "Line 2"}));
    EXPECT_TRUE(withPrefix(recorder.events, "startParagraph").empty());

    Recorder nothing(1);
    // Missing input is reported by the return value 0, where a finished run returns 1.
    EXPECT_EQ(nothing.exportText(false), 0);  // no text
    EXPECT_EQ(nothing.exportMetaData(false, false), 0);  // no record list
}

// Past 100 PART headings or titles the text driver once dropped the rest of
// the section; every paragraph must still be written.
TEST(DocExport, ManyPartsAndTitlesKeepTheirContent) {
    std::string text = plainLine("H") + plainLine("");
    int paragraphs = 0;
    // 101 parts go one past a hundred, and two titles in each make 202 titles and 202 paragraphs.
    // The PART number and the title numbers repeat on purpose, so nothing can rely on them being
    // unique.
    for (int part = 1; part <= 101; ++part) {
        text += plainLine("PART 1 - REPEATED") + plainLine("");
        for (int title = 1; title <= 2; ++title) {
            text += plainLine(twoColumns("1." + std::to_string(title) + " TITLE", ".1   Paragraph " +
                                                                                      std::to_string(++paragraphs)));
            text += plainLine("");
        }
    }
    Recorder recorder(0);
    runText(recorder, text);
    const std::vector<std::string> lines = recorder.lines();
    // The ".1" leaves as a line of its own, so the paragraph text starts a line and can be counted
    // by its first word.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Paragraph "); }),
              paragraphs);
    EXPECT_EQ(lines.back(), "Paragraph " + std::to_string(paragraphs));
    EXPECT_EQ(withPrefix(recorder.events, "beginTitle").size(), 202u);
}

TEST(DocExport, BlocksRecogniseTheirElements) {
    const std::string text = plainLine("H") + plainLine("") + plainLine("PARTIE 2 - PRODUITS") +
                             plainLine(twoColumns("2.1 MATERIAUX", ".1   Beton arme.")) +
                             plainLine(at(27, "Suite.")) + plainLine("") + plainLine(at(22, "SPEC NOTE: choisir."));
    Recorder recorder(0);
    // Must be set before runText, which builds the blocks and exports in one go; it makes "PARTIE"
    // count as a PART heading.
    recorder.french = true;
    runText(recorder, text);
    std::vector<std::tuple<int, std::string, std::string>> blocks;
    for (const auto& b : *recorder.blocks())
        blocks.emplace_back(b->type, b->number, b->text);
    // Blocks that hold no line are dropped; the header's block is left aside.
    std::vector<std::tuple<int, std::string, std::string>> kept;
    for (const auto& b : blocks)
        if (std::get<0>(b) != 16)
            kept.push_back(b);
    // The title and the paragraph lose their number from the text, while the PART heading and the
    // note keep it. The paragraph's two input lines are joined into one text, with a blank left in
    // front where ".1" was cut off.
    EXPECT_EQ(kept, (std::vector<std::tuple<int, std::string, std::string>>{
                        {22, "2", "PARTIE 2 - PRODUITS"},
                        {21, "2.1", "MATERIAUX "},  // the title's second margin line is empty
                        {28, ".1", " Beton arme. Suite."},
                        {26, "SPEC NOTE", "SPEC NOTE: choisir."},
                    }));
}

TEST(DocExport, LineFormatTextRecordsCarryPairs) {
    const std::string text = plainLine("H") + plainLine("") + plainLine(at(27, "Indented words")) +
                             attributeLine('@', at(27, "********")) + plainLine("Margin words");
    Recorder recorder(0);
    runRecords(recorder, text, 0, true);
    // ASSERT and not EXPECT, because the next checks index into the vector. The first pair's marks
    // are cut at column 27 like its text, so the eight stars stay under "Indented". The second
    // line has no marks, which gives an empty attribute string and the bare lead 64.
    ASSERT_EQ(recorder.pairs.size(), 2u);
    // Column 27 is the second tab column of layout 0: code 2, cut to start there.
    EXPECT_EQ(recorder.pairs[0], KRVDataLinePair(2, "Indented words", 64 + 2, "********"));
    EXPECT_EQ(recorder.pairs[1], KRVDataLinePair(0, "Margin words", 64, ""));
    // Only the pairs carry the text; the plain output list stays empty of it.
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"H"}));
}

TEST(KRVDataLinePair, ImageRoundTrip) {
    const KRVDataLinePair pair(3, "Some text", 'C', "****");
    const std::string image = pair.image();
    ASSERT_EQ(image.size(), KRVDataLinePair::imageSize);
    // The first four bytes are zero, then come the text length 9, the attribute length 4 and the
    // code 3. The explicit count of 7 is needed because a plain literal would end at its first
    // NUL. The text starts at 7, the lead byte is at 168, the attributes start at 169, and two
    // zero bytes from 330 make the image 332 bytes long.
    EXPECT_EQ(image.substr(0, 7), std::string("\0\0\0\0\x09\x04\x03", 7));
    EXPECT_EQ(image.substr(7, 9), "Some text");
    EXPECT_EQ(image[168], 'C');
    EXPECT_EQ(image.substr(169, 4), "****");
    EXPECT_EQ(image.substr(330), std::string(2, '\0'));
    EXPECT_EQ(KRVDataLinePair::fromImage(image), pair);

    KRVDataLinePair loaded;
    EXPECT_EQ(loaded.assignFrom(image), pair);
    // An image of the wrong size leaves a default pair here, whereas fromImage returns no value at
    // all. Even one byte too many is refused.
    EXPECT_EQ(loaded.assignFrom("short"), KRVDataLinePair());
    EXPECT_FALSE(KRVDataLinePair::fromImage(image + "x"));

    // Texts are cut at 160 characters; a damaged length never reads past its field.
    const KRVDataLinePair wide(1, std::string(200, 'x'), '@', std::string(170, '_'));
    EXPECT_EQ(wide.text().size(), 160u);
    std::string damaged = wide.image();
    // Byte 4 is the text length. 250 is more than the 160 characters of the field, so reading the
    // image back limits it to 160 and does not refuse the image.
    damaged[4] = static_cast<char>(250);
    const auto back = KRVDataLinePair::fromImage(damaged);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text().size(), 160u);
    EXPECT_EQ(back->attributes().size(), 160u);
}

TEST(KRVDataLinePair, AppendAndLoad) {
    KRVDataLinePair a(1, "abc", 'A', "*");
    // Code and lead are taken from the appended pair: code 1 becomes 3, and the lead 2 is read as
    // 64 + 2, which is 'B'. Text and attributes are put one after the other.
    a.append(KRVDataLinePair(3, "def", 2, "__"));  // a lead below 64 counts as 64 plus it
    EXPECT_EQ(a, KRVDataLinePair(3, "abcdef", 'B', "*__"));
    KRVDataLinePair full(0, std::string(159, 'x'), '@', "");
    // 159 + 2 would make 161 characters, one over the limit, so the "y" still fits and the "z" is
    // dropped.
    full.append(KRVDataLinePair(0, "yz", '@', ""));
    EXPECT_EQ(full.text(), std::string(159, 'x') + "y");

    // loadFrom reads texts up to their NUL and the line-2 byte as a code.
    std::string image = KRVDataLinePair(2, "abc", 0, "").image();
    image[168] = 3;
    // Starts with other values in all four fields to show that loading replaces each of them, the
    // attributes even by an empty string.
    KRVDataLinePair loaded(9, "old", 'K', "old");
    loaded.loadFrom(image);
    EXPECT_EQ(loaded, KRVDataLinePair(2, "abc", 64 + 3, ""));
}

TEST(DocExport, RecordDriverFollowsPartners) {
    MyMetaList list(1);
    DocMeta& header = list.append(std::make_unique<DocMeta>(-11, 0));
    header.setTexts("Original header", "");
    DocMeta& text = list.append(std::make_unique<DocMeta>(-7, 0));
    text.setTexts("Original<br>lines", "");
    DocMeta partner(-7, 0);
    partner.setTexts("Compared", "");
    // The record holds a plain pointer to a local object, which has to stay alive through both
    // rounds of the loop.
    text.partner = &partner;
    list.append(std::make_unique<DocMeta>(-9, 0));

    // Without following, "<br>" splits the text into two pairs, "Original" and "lines". With
    // following, the partner's text takes its place and gives the one pair "Compared". The header
    // record has no partner and is written from its own text both times. The same list serves both
    // rounds.
    for (bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        Recorder recorder(1);
        recorder.richOutput = false;  // keep the blanks of text lines
        recorder.borrowList(&list);
        ASSERT_EQ(recorder.exportToList(follow, true), 1);
        EXPECT_EQ(recorder.lines(), (std::vector<std::string>{"Original header"}));
        ASSERT_EQ(recorder.pairs.size(), follow ? 1u : 2u);
        EXPECT_EQ(recorder.pairs.front().text(), follow ? "Compared" : "Original");
        recorder.borrowList(nullptr);
    }
}
