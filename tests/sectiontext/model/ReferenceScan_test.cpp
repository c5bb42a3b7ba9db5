// The scan must find what the loader and the compile pass find together:
// every element, count, title and occurrence, with the same paragraph
// locations, in the same order.

#include "sectiontext/model/ReferenceScan.h"

#include "sectiontext/model/DocExportMeta.h"
#include "sgml/designations.h"
#include "tests/sectiontext/variedsections.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvalin::text;
using orvalin::text::testing::variedBody;
using orvalin::text::testing::variedLine;
using orvalin::text::testing::variedTwoColumns;

namespace {

// Everything a reader of the results can see, one line per element and occurrence.
std::string described(const CListRefIDElement& ids, const CListStdNoElement& standards) {
    // The casts below are to references, so an element or occurrence of another type throws
    // std::bad_cast and fails the test instead of printing something wrong. Both sides of a
    // comparison go through this one function, so a field added here is checked everywhere at
    // once.
    std::ostringstream out;
    for (const auto& e : ids) {
        const auto& r = dynamic_cast<const RefIDElem&>(*e);
        // The count is cast to int so that it prints as a number even if its type is one a stream
        // would print as a character.
        out << "section '" << r.sectionNumber << "' x" << int(r.count) << " part1=" << r.inPart1 << " title '"
            << r.title << "'\n";
        // An element without an occurrence list prints its own line only, so a list that is absent
        // and one that is empty look the same in the comparison.
        if (const auto* list = r.instanceListIfAny())
            for (const auto& o : *list) {
                const auto& i = dynamic_cast<const RefIDItemInstance&>(*o);
                out << "  at " << i.numberPosition << "+" << i.numberLength << " title " << i.titlePosition << "+"
                    << i.titleLength << "\n";
            }
    }
    for (const auto& e : standards) {
        const auto& s = dynamic_cast<const StdNoElem&>(*e);
        out << "standard '" << s.keyText() << "' org " << s.orgCode << " '" << s.designation << "' x" << int(s.count)
            << " parsed=" << int(s.parsed) << " part1=" << s.inPart1 << "\n";
        if (const auto* list = s.instanceListIfAny())
            for (const auto& o : *list) {
                const auto& i = dynamic_cast<const StdNoItemInstance&>(*o);
                // The positions come first, so two readers that agree on the designation but place
                // it differently still give different text.
                out << "  at " << i.values[0] << "+" << i.values[1] << " org " << i.orgCode << " '" << i.referenceText
                    << "' in '" << i.location << "' part " << i.partNumber << " significant " << i.extraValues[0]
                    << " parts '" << i.parsedParts[0] << "' '" << i.parsedParts[1] << "' '" << i.parsedParts[2]
                    << "' '" << i.parsedParts[3] << "'\n";
            }
    }
    return out.str();
}

std::string byRecords(const std::string& text) {
    // This is the side taken as correct. The loader turns the text into records, and the pass then
    // walks them and fills the two lists. The pass works on the loader's own list, so the loader
    // must live until the export is done.
    DocExportMeta loader(0);
    loader.setBuffer(text);
    loader.parseSection(true);
    CListRefIDElement ids;
    CListStdNoElement standards;
    CompileMetaDataReferences pass(*loader.metaList(), ids, standards);
    pass.exportToList(false, true);
    return described(ids, standards);
}

std::string byScan(const std::string& text) {
    CListRefIDElement ids;
    CListStdNoElement standards;
    // A new scan for each call, so nothing carries over from an earlier text. Tests about reuse
    // keep a scan of their own instead of calling this.
    ReferenceScan scan(true, true);
    scan.scan(text, true, ids, standards);
    return described(ids, standards);
}

// What a report prints of the elements: keys, counts, titles, designations
// and the standards' places, in the order of the lists.
std::string keptOf(const CListRefIDElement& ids, const CListStdNoElement& standards) {
    // Positions, lengths, the part 1 flag and the occurrences of section numbers are left out,
    // because the overload for ReportCitations below does not print them. The two overloads must
    // write the same characters in the same order, or equal results would compare as different.
    std::ostringstream out;
    for (const auto& e : ids) {
        const auto& r = dynamic_cast<const RefIDElem&>(*e);
        out << "section '" << r.sectionNumber << "' x" << int(r.count) << " title '" << r.title << "'\n";
    }
    for (const auto& e : standards) {
        const auto& s = dynamic_cast<const StdNoElem&>(*e);
        out << "standard '" << s.keyText() << "' org " << s.orgCode << " '" << s.designation << "' x" << int(s.count)
            << " parsed=" << int(s.parsed) << "\n";
        if (const auto* list = s.instanceListIfAny())
            for (const auto& o : *list) {
                const auto& i = dynamic_cast<const StdNoItemInstance&>(*o);
                out << "  '" << i.referenceText << "' in '" << i.location << "' part " << i.partNumber << " parts '"
                    << i.parsedParts[0] << "' '" << i.parsedParts[1] << "' '" << i.parsedParts[2] << "' '"
                    << i.parsedParts[3] << "'\n";
            }
    }
    return out.str();
}

std::string keptOf(const ReportCitations& cited) {
    std::ostringstream out;
    for (const auto& r : cited.sections)
        out << "section '" << r.number << "' x" << r.count << " title '" << r.title << "'\n";
    for (const auto& s : cited.standards) {
        out << "standard '" << s.keyText() << "' org " << s.orgCode << " '" << s.designation << "' x" << s.count
            << " parsed=" << int(s.parsed) << "\n";
        // The places of all standards share one vector, and each standard's own places are chained
        // through it by index. With firstPlace 0, places[0].next 3 and places[3].next none, two
        // lines are printed, from places 0 and 3. The order of the chain is thus part of what is
        // compared.
        for (size_t at = s.firstPlace; at != ReportCitations::none; at = cited.places[at].next) {
            const auto& i = cited.places[at];
            out << "  '" << i.reference << "' in '" << i.location << "' part " << i.partNumber << " parts '"
                << i.parts[0] << "' '" << i.parts[1] << "' '" << i.parts[2] << "' '" << i.parts[3] << "'\n";
        }
    }
    return out.str();
}

// The same section written another way the reader must take alike: line
// feeds without carriage returns, attribute lines under some lines, white
// space after the text, lines longer than a line keeps, the text cut short.
std::string rewritten(const std::string& text, uint32_t seed) {
    using orvalin::text::testing::VariedRandom;
    VariedRandom r(seed ^ 0x5eedu);
    // One draw picks a single rewriting for the whole text. The numbers 0 to 3 act line by line
    // inside the loop, 4 and 5 on the finished text after it.
    const int way = r.below(6);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // A last line without a line feed makes find return npos, and the minimum then takes the
        // last byte instead. For "ab\ncd" the first pass takes bytes 0 to 2 and the second bytes 3
        // to 4. The subtraction cannot wrap, since the loop runs only while the text has bytes
        // left.
        const size_t end = std::min(text.find('\n', at), text.size() - 1);
        std::string line = text.substr(at, end + 1 - at);
        at = end + 1;
        // Erasing one byte at size minus 2 takes the carriage return and leaves the line feed.
        if (way == 0 && line.size() >= 2 && line.ends_with("\r\n"))
            line.erase(line.size() - 2, 1);
        // The first byte of the added line runs from '@' to 'K', as the draw adds 0 to 11 to '@'.
        if (way == 1 && r.below(3) == 0)
            line += std::string(1, char('@' + r.below(12))) + "__**  %%\r\n";
        // The white space goes in front of the carriage return, so it belongs to the line's text
        // and not to the start of the next line.
        if (way == 2 && line.ends_with("\r\n"))
            line.insert(line.size() - 2, r.below(2) ? " \t " : "   ");
        // The padding is 100 to 159 spaces, so the cut falls at varying points. After 10 bytes of
        // text and 140 spaces the added words start at byte 150, and a line kept to 160 bytes ends
        // in "Section 0".
        if (way == 3 && r.below(4) == 0 && line.ends_with("\r\n"))
            // Past the 160 bytes a line keeps, a reference and a standard cut through.
            line.insert(line.size() - 2, std::string(size_t(100 + r.below(60)), ' ') + " Section 01330 - CSA A23.1-14");
        out += line;
    }
    // The multiplication comes before the division, so between one and nine tenths of the text
    // remain: 1000 bytes with a draw of 3 become 1000 * 4 / 10 = 400. The cut may fall inside a
    // line, a citation or a line end.
    if (way == 4)
        out.resize(out.size() * size_t(1 + r.below(9)) / 10);
    // Only the line feed goes. A text that ended in both bytes now ends in a lone carriage return.
    if (way == 5 && !out.empty())
        out.pop_back();  // the last line without its line feed
    return out;
}

// The hex escape ends at the "!", which is not a hex digit. A digit or a letter from A to F put
// directly after it would be read as part of the escape.
const std::string formatLine = variedLine(0, "\x03! 72 10 Courier");
const std::string header = variedLine(0, "KRV-ID 03300") + variedLine(0, "Library   CONCRETE   Section 03300") +
                           variedLine(0, "");

}  // namespace

TEST(ReferenceScan, FindsWhatTheRecordsAndThePassFindInVariedSections) {
    // Some numbers begin with another one in the list, as 01330 does 013300. A reader that
    // compared only the front of a number would merge the two and give a wrong count.
    const std::vector<std::string> cited = {"01330", "013300", "01450", "033000", "05120", "099100"};
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = formatLine + header + variedBody(seed, cited);
        const std::string expected = byRecords(text);
        // ASSERT stops at the first seed that differs, and the trace names it, so one failure does
        // not bring hundreds of long comparisons with it.
        ASSERT_EQ(byScan(text), expected);
    }
}

TEST(ReferenceScan, LinesReadInPlaceGiveWhatTheLoaderGives) {
    const std::vector<std::string> cited = {"01330", "013300", "01450", "033000", "05120", "099100"};
    ReferenceScan scan(true, true);  // one for all the texts, as a report keeps it
    for (uint32_t seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE(seed);
        // The format line and header are rewritten together with the body, so the readers also
        // meet them with changed line ends or cut short.
        const std::string text = rewritten(formatLine + header + variedBody(seed, cited), seed);
        CListRefIDElement ids;
        CListStdNoElement standards;
        // The result is 1 for every text here, shortened or not, as even a tenth of one still has
        // bytes. An empty text gives 0, which the test of the edges checks.
        ASSERT_EQ(scan.scanLines(text, true, ids, standards), 1);
        ASSERT_EQ(described(ids, standards), byRecords(text));
    }
}

TEST(ReferenceScan, AReportKeepsWhatTheElementsHold) {
    // As the two reports scan: section numbers without their occurrences,
    // or standards; one scan for every text, as a report keeps it.
    using orvalin::text::testing::VariedRandom;
    const std::vector<std::string> cited = {"01330", "013300", "01450", "033000", "05120", "099100"};
    for (const bool standardsReport : {false, true}) {
        // The two flags are opposites, so each round collects one kind only. The third argument
        // turns off the occurrences of section numbers.
        ReferenceScan scan(!standardsReport, standardsReport, false);
        // Declared outside the loop over the seeds on purpose: each scan must replace what the one
        // before left here. If it added to it, seed 1 would still show the citations of seed 0 and
        // differ from the fresh lists.
        ReportCitations kept;
        for (uint32_t seed = 0; seed < 300; ++seed) {
            SCOPED_TRACE(::testing::Message() << "standards " << standardsReport << " seed " << seed);
            std::string text = rewritten(formatLine + header + variedBody(seed, cited), seed);
            // This comes before the lines added below, so those stay whole. Seed 34 meets both
            // conditions: its body is damaged first and the forty lines follow.
            if (seed % 5 == 4) {  // damaged
                VariedRandom r(seed);
                // Bytes are overwritten, never inserted, so the length stays the same. Any value
                // may come, line feeds and NUL included, so lines can be split or joined.
                for (int n = r.below(30); n > 0 && !text.empty(); --n)
                    text[size_t(r.below(int(text.size())))] = char(r.below(256));
            }
            // Each added line brings one new section number, from 01000 to 02443 in steps of 37,
            // and one new standard, and cites 01330 once more. The lists grow by dozens of entries
            // while one count keeps rising.
            if (seed % 7 == 6)  // one section citing many numbers and standards
                for (int n = 0; n < 40; ++n)
                    text += variedLine(1, ".9   Section 0" + std::to_string(1000 + n * 37) + " - Work to CSA A" +
                                              std::to_string(n) + ".1-14 and Section 01330.");
            CListRefIDElement ids;
            CListStdNoElement standards;
            // The elements come from a new scan, the report below from the one kept since seed 0.
            // Anything a former text left in the kept scan would show as a difference.
            ReferenceScan(!standardsReport, standardsReport, false).scan(text, true, ids, standards);
            EXPECT_EQ(scan.scanForReport(text, true, kept), 1);
            ASSERT_EQ(keptOf(kept), keptOf(ids, standards));
        }
        // An empty text returns 0 but must still clear the report, which at this point holds the
        // citations of the last seed.
        EXPECT_EQ(scan.scanForReport(std::string_view(), true, kept), 0);
        EXPECT_TRUE(kept.sections.empty() && kept.standards.empty() && kept.places.empty());
    }
}

TEST(ReferenceScan, LinesReadInPlaceAtTheEdges) {
    const std::string part1 = variedLine(0, "PART 1 - GENERAL") + variedLine(0, "");
    // Title and first paragraph share one line, so text added after this string continues
    // paragraph .1 under title 1.1.
    const std::string titled = variedTwoColumns("1.1 WORK", ".1   ");
    const std::string note = std::string(21, ' ') + "SPEC NOTE: ";
    // Some literals in the table are split, as in "01\xB0" "33\xB0" "00", because a hex escape
    // takes in every hex digit that follows it. Joined together, \xB0 and 33 would be read as one
    // escape. The same holds for \x90 before "DACTEUR", whose first letters are hex digits.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"numbers ending a sentence",
         part1 + variedLine(0, titled + "Refer to Section 01 33 00. And Section 01 45 00, then") +
             variedLine(1, ".2   To [01 33 00].")},
        {"a bracketed number right after another",
         part1 + variedLine(0, titled + "See [01 33 00] [01 45 00] - Quality Control.")},
        {"hard spaces and degree signs",
         part1 + variedLine(0, titled + "Refer to Section 01\xB0" "33\xB0" "00 at 45\xF8 to CAN\xB0/CSA-A23.1-14.")},
        {"French text",
         variedLine(0, "PARTIE 1 - G\x90N\x90RAL") + variedLine(0, "") +
             variedLine(0, variedTwoColumns("1.1 TRAVAUX", ".1   Voir la section 01 33 00 - B\x82ton arm\x82.")) +
             variedLine(0, std::string(21, ' ') + "R\x90" "DACTEUR: CSA A23.1-14.")},
        {"standards held under another organisation",
         part1 + variedLine(0, titled + "Conform to CAN/ULC-S102-10, ULC S702 and CGSB 1-GP-71.")},
        {"a note before any title", variedLine(0, note + "Conform to CSA A23.1-14 and Section 01330.")},
        {"an empty section", ""},
        {"the format line alone", formatLine},
        {"the header alone", formatLine + header},
        {"no line end at all", formatLine + "\x01.1   Section 01330"},
        {"a code byte at the very end", formatLine + header + "\x01"},
        {"an attribute line first", "@__\r\n" + header + part1},
        {"attribute lines only", "@__\r\nA**\r\nB%%"},
        {"a line of 1000 bytes",
         formatLine + header + part1 + variedLine(0, titled + std::string(1000, 'x') + " Section 01330.") +
             variedLine(1, ".2   Section 01450.")},
        {"NUL bytes and lone carriage returns",
         formatLine + header + part1 + variedLine(0, titled + std::string("Section") + std::string(1, '\0') + " 01330\r - A.") +
             "\x01.2   CSA A23.1-14\r\r\r"},
        // Each line of a paragraph or note is tested on its own for what it
        // may cite: the lines after one that cites nothing must still count.
        {"citations on continuation lines only",
         part1 + variedLine(0, titled + "Conform to the following:") +
             variedLine(0, std::string(26, ' ') + "the work of Section 01 33 00 - Submittals,") +
             variedLine(0, std::string(26, ' ') + "and CSA A23.1-14.")},
        {"citations broken over lines",
         part1 + variedLine(1, ".1   Refer to Section") + variedLine(1, "01330 - Submittals, to CSA") +
             variedLine(1, "A23.1-14 and to [") + variedLine(1, "01 45 00] - Quality Control.")},
        {"a note citing on its second line",
         part1 + variedLine(0, note + "Edit as needed.") +
             variedLine(0, std::string(26, ' ') + "See [01450] and ASTM C33.")},
        {"a PART heading that cites, and a paragraph that cites nothing",
         variedLine(0, "PART 1 - SECTION 01330 CSA") + variedLine(0, "") +
             variedLine(0, titled + "Work of this part.") + variedLine(1, ".2   Section 01450 - A.")},
        {"text lines, directives and a title over two lines",
         formatLine + header + part1 + variedLine(0, "Text Section 01330.") + variedLine(0, "$TABLE") +
             variedLine(0, variedTwoColumns("1.2 LONG", "")) + variedLine(0, variedTwoColumns("TITLE", ".1   [01450].")) +
             variedLine(3, "SPEC NOTE: CSA A23.1-14.")},
    };
    // One scan for all cases and both values of firstLine, so each case also follows a text that
    // may have ended in an odd state.
    ReferenceScan scan(true, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool firstLine : {true, false}) {
            // The loader is set up by hand here because byRecords passes true in every call, and
            // these cases are also read with firstLine false.
            DocExportMeta loader(0);
            loader.setBuffer(c.text);
            loader.parseSection(firstLine);
            CListRefIDElement expectedIds;
            CListStdNoElement expectedStandards;
            CompileMetaDataReferences pass(*loader.metaList(), expectedIds, expectedStandards);
            pass.exportToList(false, true);
            CListRefIDElement ids;
            CListStdNoElement standards;
            CListRefIDElement oldIds;
            CListStdNoElement oldStandards;
            // Only the returned number is compared with that of a new scan. The elements found are
            // compared with those of the loader and the pass in the next statement.
            EXPECT_EQ(scan.scanLines(c.text, firstLine, ids, standards),
                      ReferenceScan(true, true).scan(c.text, firstLine, oldIds, oldStandards));
            EXPECT_EQ(described(ids, standards), described(expectedIds, expectedStandards));
            // What each report keeps of it.
            for (const bool standardsReport : {false, true}) {
                CListRefIDElement reportIds;
                CListStdNoElement reportStandards;
                ReferenceScan(!standardsReport, standardsReport, false)
                    .scan(c.text, firstLine, reportIds, reportStandards);
                ReportCitations kept;
                // The scan and the report are both new here, so a difference comes from the case
                // itself and not from reuse.
                ReferenceScan(!standardsReport, standardsReport, false).scanForReport(c.text, firstLine, kept);
                EXPECT_EQ(keptOf(kept), keptOf(reportIds, reportStandards)) << "standards " << standardsReport;
            }
        }
    }
    CListRefIDElement ids;
    CListStdNoElement standards;
    // The lists are new, so finding them empty shows that an empty text adds nothing, even after
    // the scan has read all the cases.
    EXPECT_EQ(scan.scanLines(std::string_view(), true, ids, standards), 0);
    EXPECT_TRUE(ids.empty() && standards.empty());
}

TEST(ReferenceScan, LinesReadInPlaceFromDamagedText) {
    // Any bytes read as lines; both readings must agree and stay inside the text.
    using orvalin::text::testing::VariedRandom;
    const std::vector<std::string> cited = {"01330", "013300"};
    ReferenceScan scan(true, true);
    for (uint32_t seed = 0; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        VariedRandom r(seed);
        std::string text = formatLine + header + variedBody(seed, cited);
        // The text always starts with the format line and so is never empty, which the draw of a
        // position needs. Up to 39 bytes are overwritten, and the same place may be hit twice.
        for (int n = r.below(40); n > 0; --n)
            text[size_t(r.below(int(text.size())))] = char(r.below(256));
        CListRefIDElement ids;
        CListStdNoElement standards;
        // Even seeds treat the start of the text as a first line and odd ones do not. The second
        // reading must be given the same value, or the two would differ for that reason alone.
        scan.scanLines(text, seed % 2 == 0, ids, standards);
        CListRefIDElement oldIds;
        CListStdNoElement oldStandards;
        // The measure here is scan() on a new object, not the loader, so this test shows that the
        // two ways of reading agree with each other.
        ReferenceScan(true, true).scan(text, seed % 2 == 0, oldIds, oldStandards);
        ASSERT_EQ(described(ids, standards), described(oldIds, oldStandards));
    }
}

TEST(ReferenceScan, OneScanReadsManyTextsInTurn) {
    // Everything a text leaves behind (an open record, an outline, PART
    // counts, remembered designations) must not reach the next text.
    const std::vector<std::string> cited = {"01330", "013300", "01450"};
    ReferenceScan scan(true, true);
    for (uint32_t seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        std::string text = formatLine + header + variedBody(seed, cited);
        // Every third text stops halfway, so the whole text after it is read by a scan that was
        // left in the middle of something.
        if (seed % 3 == 0)
            text.resize(text.size() / 2);  // ends inside a paragraph
        CListRefIDElement ids;
        CListStdNoElement standards;
        scan.scan(text, true, ids, standards);
        ASSERT_EQ(described(ids, standards), byRecords(text));
    }
}

TEST(ReferenceScan, TextsReadAgainGiveWhatTheyGaveTheFirstTime) {
    // The scan remembers the designations of the paragraph texts it has
    // read; a text met again (in the same or in another section, at another
    // place in the outline) must give the same as a text met first.
    const std::vector<std::string> cited = {"01330", "013300", "01450", "033000"};
    std::vector<std::string> texts;
    for (uint32_t seed = 0; seed < 80; ++seed)
        texts.push_back(formatLine + header + variedBody(seed, cited));
    // Paragraphs of one section in the order of another.
    texts.push_back(formatLine + header + variedBody(3, cited) + variedBody(7, cited) + variedBody(3, cited));
    // The scan lives through both rounds, so in the second round every text has been read before
    // by the same object.
    ReferenceScan scan(true, true);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < texts.size(); ++i) {
            // The second round runs backwards, so each text follows a different neighbour than
            // before. The combined text ends round 0 and starts round 1, and is read twice in a
            // row. In round 1 the traced number is the step, not the index: step 0 reads
            // texts[80].
            const std::string& text = round == 0 ? texts[i] : texts[texts.size() - 1 - i];
            SCOPED_TRACE(::testing::Message() << "round " << round << " text " << i);
            CListRefIDElement ids;
            CListStdNoElement standards;
            scan.scan(text, true, ids, standards);
            ASSERT_EQ(described(ids, standards), byRecords(text));
        }
}

TEST(ReferenceScan, LocationsAtTheEdgesOfTheOutline) {
    const std::string ref = " to CSA A23.1-14.";
    // The location joins the title's number, the numbers of the open paragraphs and, for a note
    // under them, a 0: title 2.4, paragraph .1, nested .3 and a note give 2.4.1.3.0. A paragraph
    // first drops all open ones at its own depth or deeper, so .5 at level 2 after .4 at level 3
    // gives 1.2.1.5. In the last case only 29 characters remain, ending in a dot, and the final 19
    // is lost.
    const struct {
        const char* name;
        std::string body;
        const char* location;  // of the first occurrence
    } cases[] = {
        {"a note before any title", variedLine(0, std::string(21, ' ') + "SPEC NOTE: conform" + ref),
         "SPEC.NOTE.at.header"},
        {"a paragraph before any title", variedLine(1, ".1   Conform" + ref), ""},
        {"a note after a paragraph without title",
         variedLine(1, ".1   Work.") + variedLine(0, std::string(21, ' ') + "SPEC NOTE: conform" + ref), ""},
        {"a note under nested paragraphs",
         variedLine(0, variedTwoColumns("2.4 ITEMS", ".1   Work.")) + variedLine(2, ".3   More.") +
             variedLine(0, std::string(21, ' ') + "SPEC NOTE: conform" + ref),
         "2.4.1.3.0"},
        {"a shallower paragraph closes the deeper ones",
         variedLine(0, variedTwoColumns("1.2 ITEMS", ".1   Work.")) + variedLine(3, ".4   Deep.") +
             variedLine(2, ".5   Conform" + ref),
         "1.2.1.5"},
        {"a PART heading ends the outline",
         variedLine(0, variedTwoColumns("1.2 ITEMS", ".1   Work.")) + variedLine(0, "") +
             variedLine(0, "PART 2 - PRODUCTS") + variedLine(1, ".2   Conform" + ref),
         ""},
        {"a long location is cut",
         variedLine(0, variedTwoColumns("1.12 ITEMS", ".11  Work.")) + variedLine(2, ".12  A.") +
             variedLine(3, ".13  B.") + variedLine(4, ".14  C.") + variedLine(5, ".15  D.") +
             variedLine(6, ".16  E.") + variedLine(7, ".17  F.") + variedLine(8, ".18  G.") +
             variedLine(9, ".19  Conform" + ref),
         "1.12.11.12.13.14.15.16.17.18."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = formatLine + header + variedLine(0, "PART 1 - GENERAL") + variedLine(0, "") + c.body;
        const std::string expected = byRecords(text);
        EXPECT_EQ(byScan(text), expected);
        EXPECT_NE(expected.find("in '" + std::string(c.location) + "'"), std::string::npos) << expected;
    }
}

TEST(ReferenceScan, CollectsOnlyWhatItIsAskedFor) {
    const std::string text = formatLine + header + variedLine(0, "PART 1 - GENERAL") + variedLine(0, "") +
                             variedLine(0, variedTwoColumns("1.1 WORK", ".1   Refer to Section 01330 - Submittals "
                                                                       "and CSA A23.1-14."));
    // The standards list is shared by the first two scans. It must still be empty after the first,
    // so the one entry counted later can only come from the second.
    CListRefIDElement ids;
    CListStdNoElement standards;
    ReferenceScan sectionsOnly(true, false);
    EXPECT_EQ(sectionsOnly.scan(text, true, ids, standards), 1);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_TRUE(standards.empty());

    // A separate list is needed, since ids already holds the section found above and could not
    // show that this scan adds none.
    CListRefIDElement noIds;
    ReferenceScan standardsOnly(false, true);
    standardsOnly.scan(text, true, noIds, standards);
    EXPECT_TRUE(noIds.empty());
    EXPECT_EQ(standards.size(), 1u);

    ReferenceScan both(true, true);
    EXPECT_EQ(both.scan(std::string_view(), true, noIds, standards), 0);
}

// The quick tests that let a reader pass over a text must answer as the
// plain reading of their rules, at every place of a text of any length: they
// read eight or sixteen bytes at a time, and bytes that differ from what they
// look for by 0x20 or 0x80 only must not pass for it.
TEST(CitationFilters, AnswerAsTheirRulesAtEveryPlace) {
    // The lowering is done by hand for A to Z only, so bytes above 0x7F stay as they are whatever
    // the locale. The byte 0xD3, which is "S" with the top bit set, thus does not turn into an
    // "s".
    const auto sectionsRule = [](std::string_view t) {
        std::string lower(t);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return t.find('[') != std::string_view::npos || lower.find("section") != std::string::npos;
    };
    const auto standardsRule = [](std::string_view t) {
        const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
        // Writing i + 1 < size keeps the loop from running on an empty text, where size minus 1
        // would wrap round to a huge number.
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (capital(t[i]) && capital(t[i + 1]))
                return true;
        return false;
    };
    // Every length up to 40, the word or pair at every place, in a filler
    // that holds each rule's near misses.
    const std::string filler = "Sectio a {s\xD3\xF3\xDB@";
    // Lengths up to 40 cover texts shorter than one block, texts of whole blocks and texts with
    // bytes left over. If the length is smaller than the word, the text grows to the word's size
    // and place 0 is the only one tried.
    for (const std::string what : {"[", "section", "SeCtIoN", "CS", "AZ"})
        for (size_t length = 0; length <= 40; ++length)
            for (size_t at = 0; at + what.size() <= std::max(length, what.size()); ++at) {
                std::string t;
                while (t.size() < length)
                    t += filler.substr(0, length - t.size());
                t.resize(std::max(length, what.size()), ' ');
                t.replace(at, what.size(), what);
                SCOPED_TRACE(::testing::Message() << "'" << t << "'");
                // The expected answer comes from the rule and not from the word put in, since the
                // filler can complete a match: "SeCtIoN" at place 8 of a longer text is followed
                // by the filler's "S", and "NS" is a pair of capitals.
                EXPECT_EQ(mayCiteSections(t), sectionsRule(t));
                EXPECT_EQ(mayCiteStandards(t), standardsRule(t));
            }
    // Random texts of bytes near what the rules look for.
    using orvalin::text::testing::VariedRandom;
    VariedRandom r(11);
    // The pieces can join into a match or a near miss: "S" followed by "ection" makes the word,
    // 0xD3 followed by "ection" does not. The NUL is built as a string of length 1, because a
    // literal "\0" would give an empty string.
    const std::vector<std::string> near = {"s", "S", "\xD3", "\xF3", "[", "{", "\xDB", "ection", "ECTION", "ecti",
                                           "A",  "Z", "@",    "\xC1", "\xDA", "\x9A", "C", std::string(1, '\0'), "<br>"};
    int sectionsYes = 0;
    int standardsYes = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string t;
        // About one piece in four comes from the near misses and the rest are single plain
        // characters. As some pieces have six characters, a text can be far longer than the 47
        // pieces it is made of.
        for (int k = r.below(48); k > 0; --k)
            t += r.below(4) == 0 ? r.pick(near) : std::string(1, "xe tn,.0"[r.below(8)]);
        SCOPED_TRACE(::testing::Message() << "'" << t << "'");
        ASSERT_EQ(mayCiteSections(t), sectionsRule(t));
        ASSERT_EQ(mayCiteStandards(t), standardsRule(t));
        sectionsYes += sectionsRule(t);
        standardsYes += standardsRule(t);
    }
    // Both answers were asked for often.
    EXPECT_GT(sectionsYes, 2000);
    // The upper bound matters as much as the lower one: with 20000 texts, fewer than 18000 yes
    // answers mean more than 2000 no answers. A filter that always said yes would otherwise hardly
    // be tested.
    EXPECT_LT(sectionsYes, 18000);
    EXPECT_GT(standardsYes, 2000);
    EXPECT_LT(standardsYes, 18000);
}

// A report's list filled by one collector after another holds what one
// collector alone would have put in it: a standard cited again is found by
// its key, whichever collector read it first.
TEST(ReportCitations, CollectorsTakingTurnsKeepOneListOfStandards) {
    const std::vector<std::string> texts = {"Conform to CSA A23.1-14 and ASTM C33.",
                                            "Conform to ASTM C33, CSA A23.1-14 and ULC S702.",
                                            "To CAN/ULC-S102-10 and ASTM C33."};
    const std::string where = "1.1.1";
    // The return type is written out because a lambda without it would return a copy of the
    // string. The reference stays valid as long as the string above lives, which is to the end of
    // the test.
    const auto place = [&]() -> const std::string& { return where; };
    CListRefIDElement ids;
    CListStdNoElement standards;
    ReportCitations alone;
    // This collector reads all three texts, so it may rely on what it remembers. Those in the loop
    // below are new for each text and can know earlier standards only from the list they are
    // handed.
    ReferenceCollector one(ids, standards, {.maps = false, .sectionOccurrences = false});
    for (const std::string& text : texts)
        one.collectStandards(text, alone, place);

    ReportCitations inTurn;
    for (const std::string& text : texts) {
        auto collector =
            std::make_unique<ReferenceCollector>(ids, standards, CollectorKeeps{.maps = false, .sectionOccurrences = false});
        collector->collectStandards(text, inTurn, place);
    }
    EXPECT_EQ(keptOf(inTurn), keptOf(alone));
    // The three texts cite seven times but name four standards: CSA A23.1-14, ASTM C33, ULC S702
    // and CAN/ULC-S102-10. The number also keeps the comparison above from passing on two empty
    // lists.
    EXPECT_EQ(alone.standards.size(), 4u);
}

// A text the standards' test turns away must hold nothing the designation
// finder would find: every organisation's spelling, as the finder itself
// reads it, passes.
TEST(CitationFilters, WhatTheFinderFindsPassesTheStandardsTest) {
    const orvalin::sgml::SectionTextDesignations designations;
    int found = 0;
    for (const std::string reference :
         {"CSA A23.1-14", "ASTM C33", "CAN/ULC-S102-10", "ULC S702", "CGSB 1-GP-71", "ANSI A208.1", "NFPA 13",
          "AWS D1.1", "UL 263", "ACI 318", "CAN/CGSB-51.34", "CAN\xB0/CSA-A23.1", "AASHTO M 31", "AWWA C900",
          "SSPC-SP 6", "MSS SP-58", "NEMA WD 1", "ASHRAE 90.1", "ASME B31.1", "CISC/CPMA 2-75", "EEMAC G8-3.2",
          "AA DAF-45", "AITC 117", "AMCA 99", "API 650", "ARI 410", "AWPA U1", "CSSBI 10M", "MTL 1", "NAAMM AMP 500",
          "EIMA 99", "CGA B149"}) {
        for (const std::string& text :
             {reference, "Conform to " + reference + ".", "to<br>" + reference, "(" + reference + ")"}) {
            SCOPED_TRACE(text);
            // Both are made anew for each text, so nothing the finder wrote for one spelling
            // reaches the next call.
            std::size_t limit = 0;
            StandardReferenceInfo info;
            // The demand goes one way only. The filter may let through a text without a
            // designation, such as "PART", which costs just a search, but turning away one that
            // has a designation would lose a citation.
            if (scanStandardReference(designations, text, 1, limit, info)) {
                ++found;
                EXPECT_TRUE(mayCiteStandards(text));
            }
        }
    }
    // There are 32 references in 4 settings, 128 texts in all. Those the finder does not know
    // check nothing, so without this bound the test could pass with hardly a single check made.
    EXPECT_GT(found, 60);  // most of them are designations the finder knows
}

// The citations of a text without "[" and without the word Section are not
// looked for: the word must still be found at every place, in any case.
TEST(SectionCitations, TheWordSectionIsFoundAnywhereInAnyCase) {
    for (const std::string word : {"Section", "SECTION", "section", "sEcTiOn"})
        for (size_t at = 0; at < 20; ++at) {
            SCOPED_TRACE(word + " at " + std::to_string(at));
            // The run of "s" gives many false starts for the word's first letter, and moves the
            // word itself from place 1 to place 20.
            const std::string text = std::string(at, 's') + " " + word + " 01330 - Work.";
            std::vector<std::string> keys;
            forEachSectionCitation(text, false, [&](const SectionCitation& c) { keys.push_back(c.key); });
            EXPECT_EQ(keys, std::vector<std::string>{"01330"});
        }
    // In the second text the word is there, inside "sections", but after the number, so the number
    // still does not count as cited.
    for (const std::string text : {"Sectio 01330 - Work.", "Drawing 01330 and sections.", "S3ction 01330", "s"}) {
        SCOPED_TRACE(text);
        int found = 0;
        forEachSectionCitation(text, false, [&](const SectionCitation&) { ++found; });
        EXPECT_EQ(found, 0);
        // Plain numbers admitted: the number is found without the word.
        forEachSectionCitation(text, true, [&](const SectionCitation&) { ++found; });
        EXPECT_EQ(found, text.find("01330") != std::string::npos ? 1 : 0);
    }
}
