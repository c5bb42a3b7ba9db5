/*
 * Feeds small SGML masters to SGMLParser and compares what comes out: the editor text, the
 * reference summaries, the statistics, the trace log and the header fields. Many cases pass
 * through convert(), which hands the parser a buffer in memory and gathers the result code and the
 * text; lineWith() and columnsFrom() then pick single lines and columns out of that text. The
 * parser keeps its summaries, counters, number and dates after a conversion, so the checks read
 * them from the parser itself, and cases that need a clean start build a new one. The remaining
 * tests call header reads, the document walk, section selection and date mapping directly, and
 * there the input has to be set before each read or walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sgml/DocumentWalk.h"
#include "sgml/SGMLParser.h"
#include "sgml/StructuredHeaders.h"
#include "platform/TempFiles.h"
#include "tests/support/RecordingTextViewer.h"
#include "tests/support/TestFolder.h"
#include "tests/sgml/SgmlTestSupport.h"
#include "sectiontext/model/ItemElement.h"

using namespace orvalin::sgml;
using orvalin::testing::TestFolder;

namespace {

// Binary mode keeps the bytes as stored, both line ends and letters outside ASCII. A file that
// cannot be opened gives an empty string instead of an error here, so a wrong name shows up later
// as a failed check in the calling test.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ORVALIN_FIXTURES) + "/sgml/sections/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one convert() call produced: result is the return value of convertSection, 0 on success,
// and text is the editor text written up to that point.
struct Conversion {
    int result = 0;
    std::string text;
};

// The parser gets a pointer and a length, so master has to stay alive during the conversion; a
// temporary such as fixture("numbering.sgm") in the argument does, since it lives to the end of
// the full expression. The filter f ends with this call, which is why the tests read the skipped
// counts from parser.filter. With the defaults the output is English (language 1 is French),
// unfiltered, and shows approval dates unmapped.
Conversion convert(SGMLParser& parser, const std::string& master, int language = 0, int filter = 0,
                   int mapIssueDate = 0, int headerOption = 1) {
    parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
    OutputFilter f;
    f.filter = filter;
    Conversion c;
    c.result = parser.convertSection(language, 0, mapIssueDate, headerOption, &c.text,
                                     static_cast<int>(master.size()), &f);
    return c;
}

// The lines of editor text, each without its line end.
std::vector<std::string> linesOf(const std::string& text) {
    // Splits at CR LF pairs. A last line without a line end is kept, and a text that ends in CR LF
    // gives no extra empty line: "a\r\nb\r\n" yields "a" and "b", because the position is then 6,
    // the size of the text, and the loop stops.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        // Steps over both bytes of the line end. After a last line without one this lands two past
        // the size, which also ends the loop.
        at = end + 2;
    }
    return lines;
}

// The first line holding what, or "".
std::string lineWith(const std::string& text, const std::string& what) {
    // The first match wins, so a text that occurs again further down must be searched for with
    // enough of its surroundings. Callers compare the result with "" to ask whether the text was
    // written at all.
    for (const std::string& l : linesOf(text))
        if (l.find(what) != std::string::npos)
            return l;
    return {};
}

// A plain line is its indent code byte and its text: column c of the text.
std::string columnsFrom(const std::string& line, size_t column) {
    // The extra one skips the indent code byte: column 56 starts at byte 57. The size test keeps
    // substr from throwing on a short line, so a line that ends before the column, or the "" of an
    // unsuccessful lineWith(), gives an empty string.
    return line.size() > column + 1 ? line.substr(column + 1) : std::string();
}

// A section whose one article, titled Tables, holds a table of the given groups.
std::string sectionWithTable(const std::string& groups) {
    // groups is inserted as raw markup, so the caller supplies complete tgroup elements with their
    // column specifications and rows.
    return "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header><sectcon><general><para>"
           "<title><eng>Tables</eng></title><table>" +
           groups + "</table></para></general></sectcon></sect></krv>";
}

// Builds a section with a single article in PART 1. An empty date leaves the aprvldt element out
// altogether, which is not the same input as an element with no content.
std::string minimalSection(const std::string& number, const std::string& title, const std::string& date) {
    return "<krv><sect id=S1><header><no>" + number + "</no><title><eng>" + title +
           "</eng></title></header><sectcon>" + (date.empty() ? "" : "<aprvldt>" + date + "</aprvldt>") +
           "<general><para><title><eng>Summary</eng></title><text><eng>Body.</eng></text></para></general>"
           "</sectcon></sect></krv>";
}

}  // namespace

TEST(SectionConversion, ArticlesAreNumberedAndWrittenThroughTheFilter) {
    const std::string master = fixture("numbering.sgm");
    struct Case {
        int filter;
        bool privateShown;
        bool publicShown;
        int paragraphsSkipped;
        int notesSkipped;
    };
    // Filter 0 writes everything, 1 leaves out what is marked public and 2 what is marked private.
    // The fixture has a public article and a public note but just a private article, hence one
    // paragraph and one note skipped under filter 1, and one paragraph and no note under filter 2.
    const Case cases[] = {{0, true, true, 0, 0}, {1, true, false, 1, 0}, {2, false, true, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.filter);
        SGMLParser parser;
        const Conversion c = convert(parser, master, 0, k.filter);
        ASSERT_EQ(c.result, 0);
        EXPECT_NE(lineWith(c.text, "1.1 Summary").find("Concrete to CSA A23.1-04"), std::string::npos);
        EXPECT_NE(lineWith(c.text, ".1   First subparagraph."), "");
        EXPECT_NE(lineWith(c.text, ".2   Second to"), "");
        // The empty article takes no number: the private one is 1.2.
        EXPECT_EQ(lineWith(c.text, "1.2 Private Article") != "", k.privateShown);
        // Numbers are given out before the filter acts: under filter 2 the private article 1.2 is
        // missing from the text, yet the public one is still 1.3 and does not move up.
        EXPECT_EQ(lineWith(c.text, "1.3 Public Article") != "", k.publicShown);
        EXPECT_EQ(lineWith(c.text, "A public note.") != "", k.publicShown);
        // Slot 2 of skipped counts the paragraphs left out and slot 12 the notes.
        EXPECT_EQ(parser.filter.skipped[2], k.paragraphsSkipped);
        EXPECT_EQ(parser.filter.skipped[12], k.notesSkipped);
        // Statistics do not depend on the filter.
        const SectionStatistics& s = parser.statistics;
        // The section counters are the sums over the Parts: the common articles are 1 in PART 1
        // and 2 in PART 2, which makes 3. The private and the public article are counted under
        // each of the three filters, even where their text is not written.
        EXPECT_EQ(s.section.paragraphs.commonCount, 3);
        EXPECT_EQ(s.section.paragraphs.privateCount, 1);
        EXPECT_EQ(s.section.paragraphs.publicCount, 1);
        EXPECT_EQ(s.section.subparagraphs.commonCount, 2);
        EXPECT_EQ(s.part1.paragraphs.commonCount, 1);
        EXPECT_EQ(s.part2.paragraphs.commonCount, 2);
        EXPECT_EQ(s.notes.specNotes.commonCount, 1);
        EXPECT_EQ(s.section.specNotes.commonCount + s.section.specNotes.publicCount, 2);
        EXPECT_EQ(s.standardRefTotal, 3);
        EXPECT_EQ(s.sectionRefTotal, 2);
    }
}

// A program converts section after section with one parser: every tree it
// builds (tables, references, kept designation matches, counters) must give
// all its blocks back, or a long run grows without end.
TEST(SectionConversion, ConvertingSectionAfterSectionHoldsNoMoreOfThePools) {
    const std::string masters[] = {fixture("numbering.sgm"), fixture("table.sgm"), fixture("two-sections.sgm")};
    // The parser is built, used and destroyed on this one thread, and both readings of the pool
    // count are taken there while it is still alive, so its own lasting blocks are in both.
    std::thread([&] {
        SGMLParser parser;
        // The assertion sits in a lambda that returns void, as gtest requires. When it fails it
        // leaves this lambda alone, and the code after the call goes on.
        auto round = [&] {
            for (const std::string& master : masters)
                for (int language : {0, 1})
                    ASSERT_EQ(convert(parser, master, language).result, 0);
        };
        // The first round lets the parser take whatever it holds on to between conversions.
        // Measuring before it would count those blocks as growth. Later rounds end with the same
        // master and language, so what is left over from the last conversion is the same at both
        // measurements.
        round();
        const std::size_t held = orvalin::sgml::testing::poolBlocksOut();
        for (int i = 0; i < 4; ++i)
            round();
        EXPECT_EQ(orvalin::sgml::testing::poolBlocksOut(), held);
    }).join();
}

TEST(SectionConversion, SubparagraphLabelsHoldOneOrTwoDigitsInFourColumns) {
    std::string subparas;
    // Twelve items take the numbering across the step from one digit to two.
    for (int i = 1; i <= 12; ++i)
        subparas += "<subpara><text><eng>Item " + std::to_string(i) + ".</eng></text></subpara>";
    const std::string master = "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header>"
                               "<sectcon><general><para><title><eng>Summary</eng></title>" +
                               subparas + "</para></general></sectcon></sect></krv>";
    SGMLParser parser;
    const Conversion c = convert(parser, master);
    ASSERT_EQ(c.result, 0);
    // The blanks shrink as the label grows: ".9" is followed by three and ".10" by two, so the
    // text starts five characters after the dot in both cases.
    for (const char* label : {".1   Item 1.", ".9   Item 9.", ".10  Item 10.", ".12  Item 12."}) {
        SCOPED_TRACE(label);
        EXPECT_NE(lineWith(c.text, label), "");
    }
}

TEST(SectionConversion, ReferencesAreSummarised) {
    SGMLParser parser;
    ASSERT_EQ(convert(parser, fixture("numbering.sgm")).result, 0);
    // CSA A23.1-04 twice in PART 1, CSA A3001 once in PART 2.
    const auto& standards = parser.standardsSummary;
    // Two different designations make two items, although the fixture uses standards three times;
    // a repeated use raises the count of its item and adds no new one.
    ASSERT_EQ(standards.items.size(), 2u);
    EXPECT_EQ(standards.items.items()[0]->keyText(), "CSA A23.1-04");
    EXPECT_EQ(standards.items.items()[0]->count, 2);
    EXPECT_TRUE(standards.items.items()[0]->inPart1);
    // The three uses split into 1 and 2: one is counted for PART 1, while the repeat there and the
    // use in PART 2 fall under otherUses.
    EXPECT_EQ(standards.inPart1Count, 1);
    EXPECT_EQ(standards.otherUses, 2);
    ASSERT_EQ(parser.referenceSummaryEN.items.size(), 1u);
    EXPECT_EQ(parser.referenceSummaryEN.items.items()[0]->keyText(), "03 30 00");
    // Section references are kept in one list per language, and this English conversion has filled
    // the French one too.
    EXPECT_EQ(parser.referenceSummaryFR.items.size(), 1u);

    // A new input empties them; a second parse of the same input adds to them.
    ASSERT_EQ(convert(parser, minimalSection("01 33 00", "T", "")).result, 0);
    EXPECT_TRUE(parser.standardsSummary.items.empty());
}

TEST(SectionConversion, AReferenceTheDocumentMarkedCountsOnceWhereverThePieceEnds) {
    // The reader takes the master in pieces; where one ends inside the
    // reference's end tag, its designation must not be tagged a second time.
    for (const std::string& designation : {std::string("CSA A23.1-04"), "ASTM A" + std::string(70, '1')}) {
        // Lengthening the lead by one byte per pass moves the reference through 400 successive
        // offsets, so a piece boundary in that stretch meets the end tag at its different
        // positions. The two designations, 12 and 76 characters long, make the distance between
        // start tag and end tag differ as well.
        for (size_t pad = 0; pad < 400; ++pad) {
            SCOPED_TRACE(designation + ", lead " + std::to_string(pad));
            // The idref value is the part of the designation before the first blank, "CSA" or
            // "ASTM". It is written without quotes, so a blank would end it.
            const std::string master = "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title>"
                                       "</header><sectcon><general><para><title><eng>Summary</eng></title><text><eng>" +
                                       std::string(pad, 'x') + " Use <standref idref=" +
                                       designation.substr(0, designation.find(' ')) + ">" + designation +
                                       "</standref> here.</eng></text></para></general></sectcon></sect></krv>";
            SGMLParser parser;
            ASSERT_EQ(convert(parser, master).result, 0);
            ASSERT_EQ(parser.standardsSummary.items.size(), 1u);
            // The summary and the statistics keep separate tallies of the same reference. A
            // designation tagged a second time would show as 2 here or in the total below.
            EXPECT_EQ(parser.standardsSummary.items.items()[0]->count, 1);
            EXPECT_EQ(parser.statistics.standardRefTotal, 1);
        }
    }
}

TEST(SectionConversion, StandardKeysAreUpperCasedQualifiedAndBounded) {
    // With "ASTM " in front this designation has 5 + 71 = 76 characters, 16 more than the key can
    // hold.
    const std::string longNumber = "A" + std::string(70, '1');
    const std::string master =
        "<krv><sect id=S1><header><no>03 30 00</no><title><eng>T</eng></title></header><sectcon>"
        "<general><para><title><eng>Refs</eng></title><text><eng>"
        "Use <standref idref=CSA>csa a23.1-04</standref>, <standref idref=CSA>CSA A23.1-04 [M]</standref>, "
        "<standref idref=CSA>CSA A23.1-04 [p]</standref>, <standref idref=csa>Csa A23.1-04</standref> and "
        "<standref idref=ASTM>ASTM " + longNumber + "</standref>."
        "</eng></text></para></general></sectcon></sect></krv>";
    TestFolder log;
    SGMLParser parser;
    parser.setTraceFolder(log.path());
    // The log is opened and closed by hand around the conversion, so its file is finished by the
    // time the last check reads it.
    parser.log().open(1);
    ASSERT_EQ(convert(parser, master).result, 0);
    parser.log().close();
    const auto& items = parser.standardsSummary.items.items();
    // Four spellings of the CSA standard and one ASTM standard reduce to two items, and ASTM comes
    // first in key order. The items are held as a base type, hence the casts to reach the fields
    // of a standard.
    ASSERT_EQ(items.size(), 2u);
    // One key for every spelling and qualifier of the same designation.
    const auto* csa = dynamic_cast<const orvalin::text::StandSummElem*>(items[1].get());
    ASSERT_NE(csa, nullptr);
    EXPECT_EQ(csa->key, "CSA A23.1-04");
    // The brackets are removed and the letter is raised, so "[p]" is kept as "P". Two of the five
    // uses carry a qualifier, and the third slot stays empty.
    EXPECT_EQ(csa->qualifiers, (std::array<std::string, 3>{"M", "P", ""}));
    // A key longer than its field is cut, and the cut is logged.
    const auto* astm = dynamic_cast<const orvalin::text::StandSummElem*>(items[0].get());
    ASSERT_NE(astm, nullptr);
    EXPECT_EQ(astm->key.size(), 60u);
    // The ASTM key has the byte 0xB0 where the text has a blank, while the CSA key above keeps its
    // blank. The literal is split in two because a hex escape takes in every hex digit after it:
    // written as one, the A would become part of the escape.
    EXPECT_EQ(astm->key.substr(0, 6), "ASTM\xB0" "A");
    EXPECT_NE(TestFolder::read(log.file("EViewer.txt")).find("Standard designation longer than 60 characters, cut"),
              std::string::npos);
}

TEST(SectionConversion, SectionReferencesKeepTheNumberOfTheirParagraph) {
    std::string body;
    // It takes 101 articles to get past 99. Article 2 refers to the section once in its own text
    // and once in a subparagraph, and article 101 refers to it once, which makes three uses of a
    // single key.
    for (int n = 1; n <= 101; ++n) {
        body += "<para><title><eng>A" + std::to_string(n) + "</eng></title><text><eng>Text";
        if (n == 2 || n == 101)
            body += " see <sectref rid=\"S1\">03 30 00</sectref>";
        body += ".</eng></text>";
        if (n == 2)
            body += "<subpara><text><eng>Per <sectref rid=\"S1\">03 30 00</sectref>.</eng></text></subpara>";
        body += "</para>";
    }
    const std::string master = "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header>"
                               "<sectcon><general>" + body + "</general></sectcon></sect></krv>";
    SGMLParser parser;
    ASSERT_EQ(convert(parser, master).result, 0);
    ASSERT_EQ(parser.referenceSummaryEN.items.size(), 1u);
    const auto* list = parser.referenceSummaryEN.items.items()[0]->instanceListIfAny();
    // An item may have no instance list, in which case the pointer is null; the loop below must
    // not run then.
    ASSERT_NE(list, nullptr);
    std::vector<std::string> numbers;
    for (const auto& use : *list) {
        const auto* ref = dynamic_cast<const orvalin::text::RefIDItemInstance*>(use.get());
        ASSERT_NE(ref, nullptr);
        // The number is copied by its stored length and not up to a terminator.
        numbers.emplace_back(reinterpret_cast<const char*>(ref->bytes.data()), static_cast<size_t>(ref->numberLength));
    }
    // A number past 99 is written "XX".
    EXPECT_EQ(numbers, (std::vector<std::string>{"1.2", "1.2.1", "1.XX"}));
}

TEST(SectionConversion, ParagraphWithoutTitleKeepsItsContent) {
    SGMLParser parser;
    const Conversion c = convert(parser, fixture("numbering.sgm"));
    ASSERT_EQ(c.result, 0);
    // With no title to stand beside it, the number goes in front of the first text. Such an
    // article still uses up a number, so Materials is 2.2, unlike the empty article of the same
    // fixture, which takes none.
    EXPECT_NE(lineWith(c.text, "2.1 Article without a title keeps its content."), "");
    EXPECT_NE(lineWith(c.text, "2.2 Materials"), "");
    EXPECT_NE(lineWith(c.text, "PART 2 - PRODUCTS"), "");
}

TEST(SectionConversion, FrenchOutputUsesFrenchHeadings) {
    SGMLParser parser;
    const Conversion c = convert(parser, fixture("numbering.sgm"), 1);
    ASSERT_EQ(c.result, 0);
    // The text starts with an indent code of zero. The string is built from a count and a
    // character because a literal "\0" would convert to an empty string, and the comparison would
    // then fail on any text that has a first byte.
    EXPECT_EQ(c.text.compare(0, 1, std::string(1, '\0')), 0);
    // The identification line carries the section number without its blanks. Its letters depend on
    // the language: the English output of this fixture has A-KRV013300++.
    EXPECT_NE(lineWith(c.text, "A-PVB013300++"), "");
    // 0xC9 is the capital E with an acute accent in the ANSI set, the set in which editor text is
    // written.
    EXPECT_NE(lineWith(c.text, "PARTIE 1 - G\xC9N\xC9RALITES"), "");
    EXPECT_NE(lineWith(c.text, "Cahier pavborin"), "");
    EXPECT_NE(lineWith(c.text, "1.1 Sommaire"), "");
    EXPECT_NE(lineWith(c.text, "REDACTEUR: Note de section."), "");
}

TEST(SectionConversion, HeaderBlockPlacesNumberAndDate) {
    struct Case {
        const char* number;
        int headerOption;
        size_t column;
        const char* expected;
    };
    // The field has 16 columns: "Section " and the 8 characters of "01 33 00" fill it, and so do
    // "Sect " and the 11 of "01 33 00.10", which is why the word is shortened. Five digits get two
    // more blanks in front, and seven digits leave the place of the number empty. The header
    // options 0, 1 and 2 put the field at column 56 alike.
    const Case cases[] = {
        {"01 33 00", 0, 56, "Section 01 33 00"},
        {"01 33 00.10", 2, 56, "Sect 01 33 00.10"},
        {"12345", 1, 56, "Section   12345"},
        {"1234567", 1, 56, "Section "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        SGMLParser parser;
        const Conversion c = convert(parser, minimalSection(k.number, "Submittals", "2006-05-10"), 0, 0, 0,
                                     k.headerOption);
        ASSERT_EQ(c.result, 0);
        // The words at the left identify three header lines, whose right-hand field holds the
        // number, the page and the date in that order. The title starts at column 26, which leaves
        // it 30 columns before that field.
        const std::string line = lineWith(c.text, "Kreviano");
        EXPECT_EQ(columnsFrom(line, 26).substr(0, 10), "Submittals");
        EXPECT_EQ(columnsFrom(line, k.column), k.expected);
        EXPECT_EQ(columnsFrom(lineWith(c.text, "Master Construction"), k.column), "Page  1");
        EXPECT_EQ(columnsFrom(lineWith(c.text, "Specification"), k.column), "2006-05-10");
    }
}

TEST(SectionConversion, HeaderDatesAreShownAsTheyAre) {
    struct Case {
        const char* date;
        int mapIssueDate;
        const char* shown;
    };
    const Case cases[] = {
        {"2009-02-01", 1, "2009-02-01"},    // later dates are not capped
        {"2007-04-02", 1, "2007-12-15"},    // mapped to its issue
        {"2003-06-01", 1, "2003-06-01"},    // no row: as it is
        {"2006-05-10-12", 0, "2006-05-10"}, // cut to ten characters
        {"2006", 1, ""},                    // not a date of ten characters
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.date);
        SGMLParser parser;
        // mapIssueDate decides what is shown for a date that has an issue. With 1 the date
        // 2007-04-02 becomes 2007-12-15; the test with two sections converts with 0 and finds the
        // same date unchanged.
        const Conversion c = convert(parser, minimalSection("01 33 00", "T", k.date), 0, 0, k.mapIssueDate, 1);
        ASSERT_EQ(c.result, 0);
        EXPECT_EQ(columnsFrom(lineWith(c.text, "Specification"), 56), k.shown);
    }
}

TEST(SectionConversion, LongTitleWrapsInTheHeaderAndIsCutAfterFiveLines) {
    SGMLParser parser;
    // The word list runs through twice, so a second "Alpha" in the output would show that text
    // from beyond the fifth line had been written.
    const std::string title = "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi "
                              "Rho Sigma Tau Upsilon Phi Chi Psi Omega Alpha Beta Gamma Delta Epsilon Zeta Eta Theta "
                              "Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau Upsilon Phi Chi Psi Omega";
    const Conversion c = convert(parser, minimalSection("01 33 00", title, "2006-05-10"));
    ASSERT_EQ(c.result, 0);
    const auto lines = linesOf(c.text);
    // Ruler, identification, underline; then five header lines, the fifth
    // with the date and underlined.
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(columnsFrom(lines[3], 26).substr(0, 5), "Alpha");
    EXPECT_NE(lines[7].find("Upsilon"), std::string::npos);
    EXPECT_EQ(lines[7].substr(lines[7].size() - 10), "2006-05-10");
    // An '@' in the place of the indent code marks an underline. The one that closes the header
    // follows directly after the fifth line.
    EXPECT_EQ(lines[8][0], '@');
    // The rest of the title is cut.
    EXPECT_EQ(c.text.find("Alpha", c.text.find("Alpha") + 1), std::string::npos);
    // The limit is the indent code byte and 72 columns: the right-hand field starts at column 56
    // and is 16 wide. A title word that ran into that field would push a line past it.
    for (int i = 3; i <= 7; ++i)
        EXPECT_LE(lines[static_cast<size_t>(i)].size(), 73u);
}

TEST(SectionConversion, EverySectionGetsItsOwnNumberAndDate) {
    SGMLParser parser;
    const std::string master = fixture("two-sections.sgm");
    const Conversion c = convert(parser, master);
    ASSERT_EQ(c.result, 0);
    const std::string first = lineWith(c.text, "Submittal Procedures");
    const std::string second = lineWith(c.text, "Quality Control");
    EXPECT_EQ(columnsFrom(first, 56), "Section 01 33 00");
    EXPECT_EQ(columnsFrom(second, 56), "Section 01 45 00");
    const auto lines = linesOf(c.text);
    // The dates are collected in document order, one from each header block, so a date carried
    // over from the first section into the second would show as a repeated value.
    std::vector<std::string> dates;
    for (const std::string& l : lines)
        if (l.find("Specification") != std::string::npos)
            dates.push_back(columnsFrom(l, 56));
    EXPECT_EQ(dates, (std::vector<std::string>{"2007-04-02", "2009-02-01"}));
    EXPECT_NE(c.text.find("First section text."), std::string::npos);
    EXPECT_NE(c.text.find("Second section text."), std::string::npos);
    EXPECT_LT(c.text.find("First section text."), c.text.find("Second section text."));
    // Front and back matter are not written.
    EXPECT_EQ(c.text.find("Front text."), std::string::npos);
    EXPECT_EQ(c.text.find("Terms"), std::string::npos);
    // number and approvalDate belong to the section read last. After a master with several
    // sections they say nothing about the earlier ones.
    EXPECT_EQ(parser.number, "01 45 00");
    EXPECT_EQ(parser.approvalDate, "2009-02-01");
}

TEST(SectionConversion, LettersOtherThanTheMappedOnesAreConverted) {
    // A letter at the start of the number must neither stop the conversion nor cost the section
    // its text, so the body is checked along with the result.
    for (const char* number : {"F1 10 00", "H1 10 00", "Z9 99 99", "A1 10 00", "G1 10 00"}) {
        SCOPED_TRACE(number);
        SGMLParser parser;
        const Conversion c = convert(parser, minimalSection(number, "Lettered", "2006-05-10"));
        EXPECT_EQ(c.result, 0);
        EXPECT_NE(c.text.find("Body."), std::string::npos);
    }
}

TEST(SectionConversion, AnInputWithoutSectionsIsNotASuccess) {
    SGMLParser parser;
    const std::string master = "<krv><front><pubttl>Only front matter</pubttl></front></krv>";
    const Conversion c = convert(parser, master);
    // The master is read to its end without a section turning up. The separate code lets a caller
    // tell this from a conversion that wrote something, which gives 0.
    EXPECT_EQ(c.result, kNothingConverted);
    EXPECT_TRUE(c.text.empty());
}

TEST(SectionSelection, RangesAndLetters) {
    SGMLParser parser;
    // A selection is a count and that many entries; here one entry of kind 1, a range. The bounds
    // are six characters and a terminator, hence the size of 7, and section numbers are matched
    // against them without their blanks.
    parser.selectionCount = 1;
    parser.selection[0].kind = 1;
    std::snprintf(parser.selection[0].from.data(), 7, "000000");
    std::snprintf(parser.selection[0].to.data(), 7, "999999");
    struct Case {
        const char* number;
        bool selected;
    };
    // The upper bound belongs to the range, as 999999 itself shows. Letters sort after digits in
    // byte order, so a plain comparison with 999999 would leave A1, F1 and Q1 out; the full range
    // takes them in all the same.
    for (const Case& k : {Case{"01 33 00", true}, Case{"A1 10 00", true}, Case{"F1 10 00", true},
                          Case{"Q1 10 00", true}, Case{"999999", true}}) {
        SCOPED_TRACE(k.number);
        EXPECT_EQ(isSectionSelected(parser, k.number), k.selected);
    }
    // With a narrower range 013300 lies inside and 033000 outside, and a number with a letter is
    // no longer taken in.
    std::snprintf(parser.selection[0].from.data(), 7, "010000");
    std::snprintf(parser.selection[0].to.data(), 7, "019999");
    EXPECT_TRUE(isSectionSelected(parser, "01 33 00"));
    EXPECT_FALSE(isSectionSelected(parser, "03 30 00"));
    EXPECT_FALSE(isSectionSelected(parser, "A1 10 00"));
    // The entry still holds its range, but a count of zero means that nothing is selected, not
    // that everything is.
    parser.selectionCount = 0;
    EXPECT_FALSE(isSectionSelected(parser, "01 33 00"));
}

TEST(IssueDates, MapApprovalDate) {
    struct Case {
        const char* approval;
        const char* issue;
        int result;
    };
    // The result does not tell whether the date was changed: 2003-01-15 is mapped and gives 0,
    // while 2009-02-01 stays as it is and gives 1. In these rows it is 1 from 2007-04-02 on. An
    // issue may also lie before its approval, as 2002-12-31 does for 2003-01-15.
    const Case cases[] = {
        {"2007-04-02", "2007-12-15", 1}, {"2007-03-31", "2007-03-31", 0}, {"2003-01-15", "2002-12-31", 0},
        {"2003-06-01", "2003-06-01", 0}, {"2009-02-01", "2009-02-01", 1}, {"2008-08-20", "2008-12-15", 1},
        {"2000-12-01", "2000-12-31", 0}, {"", "", 0},
    };
    SGMLParser parser;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.approval);
        // The output starts with a value that is no date, so a call that left it untouched would
        // be noticed, also in the row where the expected issue is empty.
        std::string issue = "stale";
        const std::string approval = k.approval;
        EXPECT_EQ(mapApprovalDate(parser, issue, &approval, 1), k.result);
        EXPECT_EQ(issue, k.issue);
    }
    std::string issue = "stale";
    // A null approval is accepted and treated like an empty one: the issue is cleared and the
    // result is 0.
    EXPECT_EQ(mapApprovalDate(parser, issue, nullptr, -1), 0);
    EXPECT_EQ(issue, "");
}

TEST(SectionConversion, TableWithSpansHeadAndFoot) {
    SGMLParser parser;
    const Conversion c = convert(parser, fixture("table.sgm"));
    ASSERT_EQ(c.result, 0);
    const std::string head = lineWith(c.text, "Surface");
    // The positions below are taken relative to the first column, so they hold however far the
    // table is indented. The second column starts at 12 + 2 = 14 and the third at 12 + 2 + 20 + 2
    // = 36.
    const size_t surface = head.find("Surface");
    ASSERT_NE(surface, std::string::npos);
    // Columns of 12, 20 and 16 characters, two blanks apart; the head's
    // second entry spans the last two columns.
    EXPECT_EQ(head.find("Coats"), surface + 14);
    const std::string wood = lineWith(c.text, "Wood");
    EXPECT_EQ(wood.find("Primer"), surface + 14);
    EXPECT_EQ(wood.find("Two finish coats"), surface + 36);
    // The long entry wraps inside its column.
    EXPECT_NE(lineWith(c.text, "Zinc rich primer"), "");
    // The neighbouring entry stands on the same line as the first line of the wrapped one, so
    // entries of a row are aligned at the top.
    EXPECT_EQ(lineWith(c.text, "Zinc rich primer").find("One coat"), surface + 36);
    // The foot is written after the body.
    const std::string foot = lineWith(c.text, "Match samples");
    EXPECT_EQ(foot.find("Match samples"), surface + 14);
    EXPECT_LT(c.text.find("Steel"), c.text.find("Match samples"));
    // The table's caption comes before it; underlines under the head and
    // under the body's last line.
    EXPECT_LT(c.text.find("Paint Schedule"), c.text.find("Surface"));
    // An underline of the table starts exactly at its first column and is more than 60 bytes long,
    // which keeps the underlines of the header block that start elsewhere out of the count.
    int underlines = 0;
    for (const std::string& l : linesOf(c.text))
        if (l.size() > 60 && l[0] == '@' && l.find("____") == surface)
            ++underlines;
    EXPECT_EQ(underlines, 2);
}

TEST(SectionConversion, TableColumnWidthsFromTheirSpecifications) {
    struct Case {
        const char* name;
        const char* specs;
        size_t distance;  // from the first entry to the second
    };
    // Without specifications the distance is 51 / 3 = 17, the gap between columns included. A
    // given width gets the two blanks added: 72pt comes to 6 characters, 6 + 2 = 8, and "9*" to 9
    // characters, 9 + 2 = 11. The last two cases describe two of the three columns and leave the
    // third without a specification.
    const Case cases[] = {
        // Three equal columns in the 51 cells right of the article's text column.
        {"no colspec", "", 17},
        {"points", "<colspec colname=a colwidth=72pt><colspec colname=b colwidth=72pt>", 8},
        {"proportional counts as characters", "<colspec colname=a colwidth=\"9*\"><colspec colname=b colwidth=\"9*\">",
         11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string master =
            "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header><sectcon><general>"
            "<para><title><eng>Tables</eng></title><table><tgroup cols=3>" + std::string(k.specs) +
            "<tbody><row><entry><eng>A1</eng></entry><entry><eng>B1</eng></entry><entry valign=bottom><eng>C1</eng>"
            "</entry></row></tbody></tgroup></table></para></general></sectcon></sect></krv>";
        SGMLParser parser;
        const Conversion c = convert(parser, master);
        ASSERT_EQ(c.result, 0);
        const std::string row = lineWith(c.text, "A1");
        ASSERT_NE(row, "");
        // Taking the difference makes the indentation drop out. A missing B1 would turn it into a
        // huge value and fail the comparison.
        EXPECT_EQ(row.find("B1") - row.find("A1"), k.distance);
    }
}

TEST(SectionConversion, OverfullTablesAreCutNotOverrun) {
    // A row of 60 entries, an entry taller than the grid, a span to a column
    // that does not exist, and more than 16 column specifications.
    std::string row = "<row>";
    // Each part of this table goes past one limit: 60 entries against 50 in a row, 200 words in a
    // narrow column against 32 lines, and 20 specifications against 16. The messages checked at
    // the end name those three limits, so one that was cut silently would be noticed.
    for (int i = 0; i < 60; ++i)
        row += "<entry><eng>E" + std::to_string(i) + "</eng></entry>";
    row += "</row>";
    std::string tall = "<row><entry><eng>";
    for (int i = 0; i < 200; ++i)
        tall += "word" + std::to_string(i) + " ";
    tall += "</eng></entry></row>";
    std::string specs;
    for (int i = 0; i < 20; ++i)
        specs += "<colspec colname=c" + std::to_string(i) + " colwidth=\"3*\">";
    // The span starts at a column that exists and ends at a name that no specification declares;
    // the row using it comes last, after the two oversized ones.
    const std::string master = sectionWithTable(
        "<tgroup cols=2>" + specs + "<spanspec namest=c1 nameend=nowhere spanname=wide><tbody>" + row + tall +
        "<row><entry spanname=wide><eng>Spanning</eng></entry></row></tbody></tgroup>");
    orvalin::testing::TestFolder folder;
    SGMLParser parser;
    // Setting the folder is enough for these messages to reach the file; the log is not opened by
    // hand as in the test of the standard keys.
    parser.setTraceFolder(folder.path());
    const Conversion c = convert(parser, master);
    // What does not fit is cut and logged, and the conversion still counts as a success. The
    // article title shows that the text around the table survives.
    ASSERT_EQ(c.result, 0);
    EXPECT_NE(c.text.find("Tables"), std::string::npos);
    std::ifstream log(folder.file("EViewer.txt"));
    std::stringstream s;
    s << log.rdbuf();
    EXPECT_NE(s.str().find("More than 50 entries in a row"), std::string::npos);
    EXPECT_NE(s.str().find("More than 16 colspecs"), std::string::npos);
    EXPECT_NE(s.str().find("Entry taller than 32 lines, cut."), std::string::npos);
}

TEST(SectionConversion, NotesTablesAndSubparagraphsDirectlyInAPartAreWritten) {
    const std::string master =
        "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header><sectcon><general>"
        "<sndesc><text><eng>Describes the section.</eng></text></sndesc>"
        "<subpara><text><eng>Loose subparagraph.</eng></text></subpara>"
        "<table><tgroup cols=2><tbody><row><entry><eng>Left cell</eng></entry><entry><eng>Right cell</eng>"
        "</entry></row></tbody></tgroup></table>"
        "<para><title><eng>Summary</eng></title><text><eng>Article.</eng></text></para>"
        "</general></sectcon></sect></krv>";
    SGMLParser parser;
    const Conversion c = convert(parser, master);
    ASSERT_EQ(c.result, 0);
    // A section description is written as a specification note, with its own word after the usual
    // lead.
    EXPECT_NE(lineWith(c.text, "SPEC NOTE: DESCRIPTION: Describes the section."), "");
    // The two words are looked up separately, so the check holds whether or not the line wraps
    // between them. The same goes for the cells below.
    EXPECT_NE(lineWith(c.text, ".1   Loose"), "");
    EXPECT_NE(lineWith(c.text, "subparagraph."), "");
    EXPECT_NE(lineWith(c.text, "Left"), "");
    EXPECT_NE(lineWith(c.text, "Right"), "");
    // The subparagraph used up the Part's first number.
    EXPECT_NE(lineWith(c.text, "1.2 Summary"), "");
}

TEST(SectionConversion, AnInfoshtDirectlyInAPartIsNotWritten) {
    // Inside a PART an infosht is an inline element, not a note: the PART
    // passes over it (it once took it for a paragraph and crashed).
    const std::string master = "<sect id=\"S1\"><header><no>01 11 11</no></header><sectcon><general>"
                               "<infosht>x</infosht></general></sectcon></sect>";
    SGMLParser parser;
    const Conversion c = convert(parser, master);
    ASSERT_EQ(c.result, 0);
    // The heading of the PART is written although no article follows it.
    EXPECT_NE(lineWith(c.text, "PART 1 - GENERAL"), "");
    EXPECT_EQ(c.text.find("INFORMATION"), std::string::npos);
}

TEST(SectionConversion, EveryVariantOfAnOrganisationGivesItsCode) {
    // The code is (variant - 1) x 64 + record - 1: CSA is the fourth variant
    // of the first record, UL the second of the twentieth.
    const std::string master =
        "<krv><sect id=S1><header><no>03 30 00</no><title><eng>T</eng></title></header><sectcon>"
        "<general><para><title><eng>Refs</eng></title><text><eng>"
        "Use <standref idref=CSA>CSA A23.1-04</standref>, <standref idref=ASTM>ASTM C150-07</standref>, "
        "<standref idref=UL>UL 10C</standref> and <standref idref=CAN/CSA>CAN/CSA-A23.3-04</standref>."
        "</eng></text></para></general></sectcon></sect></krv>";
    SGMLParser parser;
    ASSERT_EQ(convert(parser, master).result, 0);
    std::map<std::string, int> codes;
    // The organisation is the part of the key before the first blank, 0xB0 byte or hyphen, so
    // "CAN/CSA-A23.3-04" is filed under CAN/CSA. The map sorts by name, which makes the comparison
    // independent of the order of the summary.
    for (const auto& item : parser.standardsSummary.items)
        if (const auto* s = dynamic_cast<const orvalin::text::StandSummElem*>(item.get()))
            codes[s->key.substr(0, s->key.find_first_of(" \xB0-"))] = s->orgCode;
    // Traced through the formula, CSA is 3 x 64 + 0 = 192 and UL is 1 x 64 + 19 = 83. CAN/CSA
    // gives 0, the first variant of the record that CSA belongs to, and ASTM gives 5, the first
    // variant of the sixth record.
    EXPECT_EQ(codes, (std::map<std::string, int>{{"ASTM", 5}, {"CAN/CSA", 0}, {"CSA", 192}, {"UL", 83}}));
}

TEST(SectionConversion, ReferenceTitlesAreKeptInTheAnsiSet) {
    // The title of a section reference is shown to the user: its OEM bytes
    // (0x82 e acute) become ANSI ones (0xE9), as every other title's do.
    const std::string master =
        "<krv><sect id=S1><header><no>03 30 00</no><title><eng>T</eng></title></header><sectcon>"
        "<general><para><title><eng>Refs</eng></title><text><eng>"
        "<action><sectref rid=S033000>03 30 00</sectref> - B&eacute;ton coul&eacute;</action>"
        "</eng></text></para></general></sectcon></sect></krv>";
    SGMLParser parser;
    ASSERT_EQ(convert(parser, master).result, 0);
    ASSERT_EQ(parser.referenceSummaryEN.items.size(), 1u);
    const auto* ref = dynamic_cast<const orvalin::text::RefIDElem*>(parser.referenceSummaryEN.items.items()[0].get());
    ASSERT_NE(ref, nullptr);
    // The title is what follows the number and the dash inside the action element; neither of
    // those two is part of it.
    EXPECT_EQ(ref->title, "B\xE9ton coul\xE9");
}

TEST(SectionConversion, AnEntryBeyondTheColumnsIsLoggedWhenDropped) {
    // Two columns are declared and the row brings three entries, so the third has no column to go
    // to. The conversion goes on, and the log is the place where the loss can be seen.
    const std::string master = sectionWithTable(
        "<tgroup cols=2><colspec colname=a colwidth=120pt><colspec colname=b colwidth=120pt><tbody><row>"
        "<entry><eng>One</eng></entry><entry><eng>Two</eng></entry><entry><eng>Three</eng></entry></row></tbody>"
        "</tgroup>");
    orvalin::testing::TestFolder folder;
    SGMLParser parser;
    parser.setTraceFolder(folder.path());
    const Conversion c = convert(parser, master);
    ASSERT_EQ(c.result, 0);
    EXPECT_NE(lineWith(c.text, "One"), "");
    EXPECT_EQ(c.text.find("Three"), std::string::npos);
    // The message counts entries from 1.
    EXPECT_NE(orvalin::testing::TestFolder::read(folder.file("EViewer.txt"))
                  .find("Entry 3 beyond the group's 2 columns, dropped."),
              std::string::npos);
}

TEST(SectionConversion, MasterWithSectionsInEntityFiles) {
    const std::string path = std::string(ORVALIN_FIXTURES) + "/sgml/sections/entities/master.sgm";
    SGMLParser parser;
    // The header read finds the first section inside its entity file.
    parser.setInputFile(path);
    ASSERT_EQ(parser.readHeaderFromFile(0), 0);
    EXPECT_EQ(parser.number, "03 30 00");
    EXPECT_EQ(parser.titleEN, "Cast-in-Place Concrete");

    // A walk over the file converts both sections, each with its own date.
    parser.setInputFile(path);
    // The header read has already used the input, so the file is set again and the parse state
    // cleared before the walk. Mind the result codes: startFileInput gives 1 on success, while
    // readHeaderFromFile and walkDocument give 0.
    parser.resetParse();
    ASSERT_EQ(parser.tagReader().startFileInput(1, 0), 1);
    std::string out;
    // The memory writer keeps the address of out, so it is detached after the walk. The parser is
    // declared earlier and outlives the string, and would otherwise be left pointing at a
    // destroyed one.
    parser.writers().memory().set(&out);
    // The range covers all numbers so that both sections are taken; with a count of zero
    // isSectionSelected() answers false.
    parser.selectionCount = 1;
    parser.selection[0].kind = 1;
    std::snprintf(parser.selection[0].from.data(), 7, "000000");
    std::snprintf(parser.selection[0].to.data(), 7, "999999");
    KrvDocumentWalker walker;
    EXPECT_EQ(walker.walkDocument(parser, 0, 0, 1, parser.writers().editorTextWriter()), 0);
    parser.writers().memory().reset();
    parser.tagReader().closeInputs();
    EXPECT_EQ(columnsFrom(lineWith(out, "Cast-in-Place Concrete"), 56), "Section 03 30 00");
    EXPECT_EQ(columnsFrom(lineWith(out, "Unit Masonry"), 56), "Section 04 20 00");
    EXPECT_NE(out.find("Concrete work."), std::string::npos);
    EXPECT_NE(out.find("Masonry work."), std::string::npos);
    // The value left in the parser is that of the second section, which shows that its date was
    // read from its own entity file.
    EXPECT_EQ(parser.approvalDate, "2008-03-01");
}

TEST(StructuredHeaders, TheParserAnswersHeaderReads) {
    SGMLParser parser;
    ParserHeaderReader reader(parser);
    orvalin::text::StructuredHeaderFields fields;
    // A stored section begins with its section element; the date is found
    // near the start of the text.
    const std::string section = "<sect id=S013300><header><no>01 33 00</no><title><eng>Submittals</eng></title>"
                                "</header><sectcon><aprvldt>2007-04-02</aprvldt></sectcon></sect>";
    ASSERT_EQ(reader.readHeaderFromBuffer(section, fields), 0);
    EXPECT_EQ(fields.number, "01 33 00");
    EXPECT_EQ(fields.titleEnglish, "Submittals");
    // The reader returns the issue date that belongs to the approval date in the text: 2007-04-02
    // is mapped to 2007-12-15.
    EXPECT_EQ(fields.issueDate, "2007-12-15");
    ASSERT_EQ(reader.readHeaderFromFile(std::string(ORVALIN_FIXTURES) + "/sgml/sections/entities/master.sgm", fields),
              0);
    EXPECT_EQ(fields.number, "03 30 00");
    // This title is returned with its OEM bytes, 0x82 for the e acute, whereas the titles in the
    // reference summary are in the ANSI set.
    EXPECT_EQ(fields.titleFrench, "B\x82ton coul\x82 en place");
    // A section inside another top-level element is not a stored section.
    ASSERT_EQ(reader.readHeaderFromBuffer("<krv>" + section + "</krv>", fields), 0);
    // The read reports success although no stored section was found, so a caller has to look at
    // the number. It is emptied, and does not keep the "03 30 00" of the read before.
    EXPECT_EQ(fields.number, "");
}

TEST(StructuredHeaders, HeaderReadsAndWalksStartFromAnEmptyAttributePool) {
    // One parser serves the program for its life: header reads must not fill
    // its attribute pool until section ids come back empty.
    SGMLParser parser;
    ParserHeaderReader reader(parser);
    orvalin::text::StructuredHeaderFields fields;
    // The ids all differ, so none can be served by a value already in the pool. Each has 11
    // characters, which adds up to 66,000 over the 6000 reads.
    for (int i = 0; i < 6000; ++i) {
        const std::string id = "S" + std::to_string(1000000000 + i);  // as long as the id field
        ASSERT_EQ(reader.readHeaderFromBuffer("<sect id=" + id + "><header><no>01 33 00</no></header></sect>", fields),
                  0);
        ASSERT_EQ(parser.id, id);
    }
    const std::string master = "<sect id=S777777><header><no>01 33 00</no><title><eng>T</eng></title></header>"
                               "<sectcon><general><para><title><eng>A</eng></title><text><eng>B.</eng></text></para>"
                               "</general></sectcon></sect>";
    // A walk empties it too, whatever was left in it.
    for (int i = 0; parser.attrPool().internValue(std::to_string(i)) != 0; ++i) {
    }
    ASSERT_EQ(convert(parser, master).result, 0);
    EXPECT_EQ(parser.id, "S777777");
}

TEST(StructuredHeaders, AHeaderReadAtAnOffsetTakesTheDateOfTheSectionItReads) {
    orvalin::testing::TestFolder folder;
    const std::string first = "<sect id=S1><header><no>01 33 00</no></header><sectcon><aprvldt>2006-05-01</aprvldt>"
                              "</sectcon></sect>\n";
    const std::string second = "<sect id=S2><header><no>01 45 00</no></header><sectcon><aprvldt>2008-03-01</aprvldt>"
                               "</sectcon></sect>\n";
    const std::string path = folder.write("master.sgm", first + second);
    SGMLParser parser;
    struct Case {
        int offset;
        const char* number;
        const char* issue;
    } cases[] = {{0, "01 33 00", "2006-06-30"}, {static_cast<int>(first.size()), "01 45 00", "2008-06-15"}};
    // The file is the two sections one after the other, so the length of the first is the offset
    // of the second. A date search that began at the top of the file would give 2006-06-30 in both
    // cases. The same parser serves both reads, so a date left from the first would show too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        parser.setInputFile(path);
        ASSERT_EQ(parser.readHeaderFromFile(c.offset), 0);
        EXPECT_EQ(parser.number, c.number);
        EXPECT_EQ(parser.issueDate, c.issue);
    }
}

TEST(SectionConversion, LabelledLinesOfASection) {
    orvalin::testing::TestFolder dir;
    // The temporary folder is moved into the test's own folder and put back at the end. The viewer
    // is declared before the object that installs it, so it is still there when that object is
    // destroyed.
    orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
    orvalin::testing::RecordingTextViewer viewer;
    orvalin::platform::ScopedTextViewer scoped(viewer);
    {
        // The parser lives in its own block, so the checks on the viewer run after it is gone and
        // depend on nothing it owned.
        SGMLParser parser;
        const std::string master = fixture("numbering.sgm");
        parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
        std::string out;
        // The second argument is 1 here and 0 in convert(); it brings the labelled lines to the
        // viewer. A null filter is accepted.
        EXPECT_EQ(parser.convertSection(0, 1, 0, 1, &out, static_cast<int>(master.size()), nullptr), 0);
    }
    ASSERT_EQ(viewer.calls, 1);
    const auto& lines = viewer.shownLines;
    // rfind from position 0 matches at the start of the line or not at all, which makes it a
    // prefix test. The label and the text must be on the same line.
    auto has = [&](const std::string& start, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(start, 0) == 0 && l.find(text) != std::string::npos;
        });
    };
    // Labels are padded to ten characters inside the brackets. The labelled article line has two
    // blanks after its number, where the editor text has one.
    EXPECT_TRUE(has("[SECTN TOPL]", "A-KRV013300++"));
    EXPECT_TRUE(has("[PARA      ]", "1.1  Summary"));
    EXPECT_TRUE(has("[SUBPARA   ]", ".1   First subparagraph."));
    viewer.closeWindow();
    orvalin::platform::setPrivateTempFolderForTests("");
}

TEST(SectionConversion, SummariesOfSeveralSectionsAreInKeyOrder) {
    auto section = [](const char* number, const std::string& refs) {
        return std::string("<sect id=S1><header><no>") + number + "</no><title><eng>T</eng></title></header>" +
               "<sectcon><general><para><title><eng>Summary</eng></title><text><eng>" + refs +
               "</eng></text></para></general></sectcon></sect>";
    };
    const std::string master =
        "<krv>" +
        section("01 33 00", "See <sectref rid=S4>04 00 00</sectref> and <sectref rid=S2>02 00 00</sectref>.") +
        section("01 45 00", "See <sectref rid=S3>03 00 00</sectref> and <sectref rid=S2>02 00 00</sectref>.") +
        "</krv>";
    SGMLParser parser;
    ASSERT_EQ(convert(parser, master).result, 0);
    std::vector<std::string> keys;
    for (const auto& item : parser.referenceSummaryEN.items)
        keys.push_back(item->keyText());
    // The references occur in the order 04, 02, 03, 02. The lists of the two sections are merged
    // by key, but items with the same key from different sections stay separate, so 02 00 00 is
    // there twice; within one section a repeated use would raise the count instead.
    EXPECT_EQ(keys, (std::vector<std::string>{"02 00 00", "02 00 00", "03 00 00", "04 00 00"}));
    EXPECT_EQ(parser.referenceSummaryEN.inPart1Count, 4);
    EXPECT_EQ(parser.referenceSummaryEN.otherUses, 0);
}

TEST(SectionConversion, NestedElementsForTheOtherAudienceAreLeftOut) {
    const std::string master =
        "<krv><sect id=S1><header><no>01 33 00</no><title><eng>T</eng></title></header><sectcon><general>"
        "<para><title><eng>Summary</eng></title><text><eng>Common text.</eng></text>"
        "<specnote PRIVPUB=public><text><eng>Public note.</eng></text></specnote>"
        "<para PRIVPUB=public><title><eng>Public Sub</eng></title><text><eng>Public article.</eng></text></para>"
        "<subpara PRIVPUB=public><text><eng>Public subparagraph.</eng></text></subpara>"
        "</para></general></sectcon></sect></krv>";
    // The note, the article and the subparagraph marked public stand inside an article without a
    // mark. Leaving them out under filter 1 must not take the text of the surrounding article with
    // them.
    for (int filter : {0, 1, 2}) {
        SCOPED_TRACE(filter);
        SGMLParser parser;
        const Conversion c = convert(parser, master, 0, filter);
        ASSERT_EQ(c.result, 0);
        const bool shown = filter != 1;
        EXPECT_NE(c.text.find("Common text."), std::string::npos);
        EXPECT_EQ(c.text.find("Public note.") != std::string::npos, shown);
        EXPECT_EQ(c.text.find("Public article.") != std::string::npos, shown);
        EXPECT_EQ(c.text.find("Public subparagraph.") != std::string::npos, shown);
        // A nested article is counted in the same slot as one directly in a PART, and slot 7 is
        // the one for subparagraphs. Under filters 0 and 2 public content is written and the three
        // slots stay at zero.
        EXPECT_EQ(parser.filter.skipped[2], shown ? 0 : 1);
        EXPECT_EQ(parser.filter.skipped[7], shown ? 0 : 1);
        EXPECT_EQ(parser.filter.skipped[12], shown ? 0 : 1);
    }
}
