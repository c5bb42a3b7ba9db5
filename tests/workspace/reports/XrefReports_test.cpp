/*
 * Builds small projects of sections and checks the text of the two cross-reference reports, the
 * one on related sections and the one on referenced standards. A test adds sections through the
 * fixture, calls a builder and searches the returned entries after joining them into one string.
 * The builders return an optional that is empty when there is nothing to report, so has_value is
 * asserted before the report is dereferenced. For the standards report a fake catalogue supplies
 * current editions and records how it was used; a null catalogue is allowed too.
 */
#include "workspace/reports/XrefReports.h"

#include "tests/support/RecordingTextViewer.h"
#include "tests/workspace/reports/ReportsFixture.h"

#include <algorithm>

using namespace reportsfixture;

namespace {

// Every entry gets a line end, so a searched text may run across entries, and one that starts with
// a line end matches only at the start of a line. An entry that itself begins with a line end
// shows up as a blank line before its text.
std::string joined(const ReportText& report) {
    std::string all;
    for (const std::string& entry : report)
        all += entry + "\n";
    return all;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The catalogue: each designation with its current revision and edition,
// and the organisation code it is filed under.
class FakeCatalogue : public StandardsEditions, public orvalin::text::StandardsCatalogue {
public:
    struct Entry {
        std::string revision, edition, title;
        int filedUnder;
    };
    std::map<std::string, Entry> entries;
    // Counts misses as well as hits, because lookupStandard raises it before it searches the
    // entries.
    int lookups = 0;
    bool closed = false;

    // The object serves as its own catalogue, so the pointer stays owned by the test; closed then
    // shows whether the builder called close.
    orvalin::text::StandardsCatalogue* open() override { return this; }
    void close() override { closed = true; }
    // The alternative of each side wins when it is not empty. A text without a leading number
    // becomes 0 and counts as recent enough, so only two known years can give 0: 2004 against 2014
    // does, 2004 against an empty text does not.
    int editionAtLeast(const std::string& a, const std::string& aAlt, const std::string& b,
                       const std::string& bAlt) override {
        const int x = std::atoi((aAlt.empty() ? a : aAlt).c_str());
        const int y = std::atoi((bAlt.empty() ? b : bAlt).c_str());
        return x == 0 || y == 0 || x >= y ? 1 : 0;
    }
    // A miss returns 0 but still sets the title to "unknown", which the report prints; revision
    // and edition are left as the caller had them.
    long lookupStandard(orvalin::text::StandardLookup& found, int orgCode, std::string_view designation) override {
        ++lookups;
        const auto it = entries.find(std::string(designation));
        if (it == entries.end()) {
            found.title = "unknown";
            found.matchedOrgCode = -99;
            return 0;
        }
        found.title = it->second.title;
        found.revision = it->second.revision;
        found.edition = it->second.edition;
        // -98 stands for a match under the code that was asked for; otherwise the code the entry
        // is really filed under is given. A23.1 filed under 0 and asked for under 192 gives 0, and
        // the report turns that into its change note.
        found.matchedOrgCode = it->second.filedUnder == orgCode ? -98 : it->second.filedUnder;
        return 1;
    }
};

class XrefReportsTest : public ReportsProject {
protected:
    // The expected texts follow from these citations: 01330 and 01450 cite each other, 03300 cites
    // 01330 twice and gets nothing back, and 05120 is cited but never added. Changing a paragraph
    // changes counts in several tests.
    void addProject() {
        addSection("01330", "SUBMITTAL PROCEDURES", {"Inspection: to Section 01450 - Quality Control."});
        addSection("01450", "QUALITY CONTROL", {"Submit reports: Section 01330 - Submittal Procedures."});
        addSection("03300", "CAST-IN-PLACE CONCRETE",
                   {"Samples: Section 01330 - Submittal Procedures.", "Drawings: Section 01330 - Submittal Procedures.",
                    "Insulation: Section 05120 - Structural Steel.", "Do concrete work to CSA A23.1-04.",
                    "Aggregates to ASTM C33."});
    }
};

}  // namespace

TEST_F(XrefReportsTest, RelatedSectionsReport) {
    addProject();
    const auto report = buildXREFRelatedSections(io, slot, 3);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    // The cited section that the project lacks, padded to the width of a six-digit number.
    EXPECT_NE(text.find("\nCited sections that are not in the project:\n\n05120    cited in: 03300"), std::string::npos)
        << text;
    // 03300 cites 01330, which does not cite it back; 01330 and 01450 cite each other.
    EXPECT_NE(text.find("\nReferences not returned:\n\nSection 01330    does not refer back to section 03300   ."),
              std::string::npos)
        << text;
    // One line only: the mutual pair adds none, and the two citations of 01330 in 03300 are not
    // reported separately.
    EXPECT_EQ(occurrences(text, "does not refer back"), 1u) << text;
    // The Samples and Drawings paragraphs fold into one line with the count 2. 05120 is listed
    // here as well, although the project has no such section.
    EXPECT_NE(text.find("\nSection 03300  CAST-IN-PLACE CONCRETE\n\nRelated sections:\n\t2 x  01330  Submittal "
                        "Procedures.\n\t1 x  05120  Structural Steel."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n01330    cited in: 01450,  03300"), std::string::npos) << text;
    // The total counts the project's own sections, so the missing 05120 does not make it 4.
    EXPECT_EQ(report->back(), "Sections in this report: 3");
    EXPECT_TRUE(sink.boxes.empty());
}

// The title tells the two sections apart. A report that identified sections by number alone would
// lose one of them and end with 3 instead of 4.
TEST_F(XrefReportsTest, TwoSectionsOfOneNumberAreBothReported) {
    addProject();
    addSection("03300", "CONCRETE TOPPINGS", {"Samples: Section 01450 - Quality Control."});
    const auto report = buildXREFRelatedSections(io, slot, 3);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    EXPECT_NE(text.find("Section 03300  CAST-IN-PLACE CONCRETE"), std::string::npos) << text;
    EXPECT_NE(text.find("Section 03300  CONCRETE TOPPINGS"), std::string::npos) << text;
    EXPECT_EQ(report->back(), "Sections in this report: 4");
}

TEST_F(XrefReportsTest, ManyCitedNumbersAreEachIndexedOnceWithAllTheirCiters) {
    // Far more cited numbers than sections, cited by one, two or three of
    // them, the first cited again by every section after all the others:
    // each number is listed once in the index and once among those the
    // project lacks, with every section citing it.
    const std::vector<std::string> numbers = {"01330", "01450", "03300"};
    // The ranges overlap by design: 10000 to 10069, 10030 to 10099 and 10060 to 10129. So 10060 to
    // 10069 have three citers, and the 130 numbers together have between one and three.
    for (size_t k = 0; k < numbers.size(); ++k) {
        std::vector<std::string> paragraphs;
        for (int j = 0; j < 70; ++j)
            paragraphs.push_back("Refer to Section " + std::to_string(10000 + 30 * int(k) + j) + " - Related Work.");
        paragraphs.push_back("Refer to Section 10000 - Related Work.");
        addSection(numbers[k], "TITLE " + std::to_string(k), paragraphs);
    }
    const auto report = buildXREFRelatedSections(io, slot, 3);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    for (int n = 10000; n < 10000 + 30 * 2 + 70; ++n) {
        std::string citers;
        // Rebuilds the citers from the same ranges, in section order: 10030 gives "01330,  01450",
        // while 10000 gives all three because of the extra paragraph.
        for (size_t k = 0; k < numbers.size(); ++k)
            if (n == 10000 || (n >= 10000 + 30 * int(k) && n < 10000 + 30 * int(k) + 70))
                citers += (citers.empty() ? "" : ",  ") + numbers[k];
        // The line ends on both sides make this match a whole line, so a citer too many or too few
        // fails the test.
        const std::string line = "\n" + std::to_string(n) + "    cited in: " + citers + "\n";
        EXPECT_EQ(occurrences(text, line), 2u) << line;
    }
    // Two lists of 130 lines each; a number listed under a wrong set of citers would push the
    // total above 260.
    EXPECT_EQ(occurrences(text, "cited in: "), 2u * 130);
}

TEST_F(XrefReportsTest, NothingToReport) {
    // No section at all, then sections that cite nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Both rounds share the sink, so it is emptied to let the count of two boxes, one for each
        // builder, hold in each round.
        sink.boxes.clear();
        EXPECT_FALSE(buildXREFRelatedSections(io, slot, 3).has_value());
        EXPECT_FALSE(buildXREFReferencedStandards(io, slot, 3, nullptr).has_value());
        ASSERT_EQ(sink.boxes.size(), 2u);
        EXPECT_EQ(sink.boxes[0].text, "There is nothing to report.");
        // Added at the end of the first round, so the second one runs with a section that has text
        // but no citations.
        addSection("01100", "SUMMARY OF WORK", {"Work of this contract."});
    }
}

TEST_F(XrefReportsTest, ReferencedStandardsReport) {
    addProject();
    // A second section citing A23.1 in its 2014 edition: both share one catalogue lookup, but only
    // the older citation may be called outdated.
    addSection("04810", "UNIT MASONRY", {"Mortar to CSA A23.1-14."});
    FakeCatalogue catalogue;
    // A23.1 is filed under CAN/CSA (0), not CSA (192); C33 is current.
    catalogue.entries["A23.1"] = {"2014", "", "Concrete materials and methods of concrete construction", 0};
    const auto report = buildXREFReferencedStandards(io, slot, 3, &catalogue);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(catalogue.closed);
    EXPECT_EQ(catalogue.lookups, 2) << "each standard is looked up once";
    const std::string text = joined(*report);
    // Every section that cites the standard carries the note, not only the first.
    EXPECT_NE(text.find("cited in: 03300 (chg2 CAN/CSA),\n\t\t\t\t\t\t04810 (chg2 CAN/CSA)"), std::string::npos) << text;
    // The edition of 2004 is older than the catalogue's 2014: 03300 is listed, 04810 is not.
    EXPECT_NE(text.find("\nSections citing outdated editions:\n\n\t03300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSection 03300  CAST-IN-PLACE CONCRETE\n\nOutdated editions cited:\n\n\tCSA A23.1-04"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCited standards\tcurrent-revision (edition)\n"), std::string::npos) << text;
    // C33 has no entry in the fake, so nothing follows the two tabs where the revision would
    // stand, and the title printed under the rule is the "unknown" set on a miss.
    EXPECT_NE(text.find("\tASTM C 33 -\t\t\n\t\t\t\t\t" + std::string(47, '-') + "\n\t\t\t\t\tunknown"),
              std::string::npos)
        << text;
    EXPECT_EQ(report->back(), "Sections in this report: 4");
}

TEST_F(XrefReportsTest, WithoutTheCatalogueEveryStandardIsStillListed) {
    addProject();
    const auto report = buildXREFReferencedStandards(io, slot, 3, nullptr);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    EXPECT_NE(text.find("\tCSA A23.1 -\t\t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tASTM C 33 -\t\t\n"), std::string::npos) << text;
    // Without a catalogue there is no current edition to compare with, so not even the 2004
    // citation may be called outdated.
    EXPECT_EQ(text.find("outdated"), std::string::npos);
}

TEST_F(XrefReportsTest, ShownInTheTextWindowAndNoSectionStaysLentOut) {
    addProject();
    orvalin::testing::RecordingTextViewer viewer;
    // Sends the report to the recording viewer instead of a real window while this object lives;
    // the viewer is declared first so that it outlives it.
    orvalin::platform::ScopedTextViewer use(viewer);
    std::vector<std::pair<int, int>> steps;
    // Progress runs from 0 of 3 to 3 of 3: one call comes before any section is done and the last
    // when all are.
    const auto report = buildXREFRelatedSections(io, slot, 3, [&](int done, int total) { steps.emplace_back(done, total); });
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(steps.front(), std::make_pair(0, 3));
    EXPECT_EQ(steps.back(), std::make_pair(3, 3));
    ASSERT_TRUE(showXrefReport(*report, relatedSectionsReportName()));
    EXPECT_EQ(viewer.calls, 1);
    EXPECT_NE(viewer.shownPath.find("XREF Related Sections Report"), std::string::npos);
    viewer.closeWindow();
    // Work data left behind for a section would show here as a non-null pointer, so building the
    // report has to give back everything it loaded.
    for (const uint16_t code : reportSections(io, slot, 3))
        EXPECT_EQ(io.getSectionWorkData(code), nullptr);
}

// Regression: the hard space (byte 0xB0) that keeps a designation on one line
// while a list is wrapped was swapped in UTF-8 text, where 0xB0 is also the
// second byte of "°": a designation written "A23.1°" came out broken.
TEST_F(XrefReportsTest, DegreeSignsInDesignationsSurviveTheHardSpaces) {
    addSection("03300", "CAST-IN-PLACE CONCRETE", {"Do concrete work to CSA A23.1\xF8-04."});
    FakeCatalogue catalogue;
    // The key holds the same OEM byte 0xF8 as the paragraph, since the lookup compares the
    // designation byte for byte; only the report text is UTF-8. Filed under 192, the entry matches
    // the code asked for.
    catalogue.entries["A23.1\xF8"] = {"2019", "", "Concrete materials", 192};
    const auto report = buildXREFReferencedStandards(io, slot, 3, &catalogue);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    // The outdated note, the section's standards and the cited standard.
    EXPECT_NE(text.find("Outdated editions cited:\n\n\tCSA A23.1\u00B0-04"), std::string::npos) << text;
    EXPECT_NE(text.find("\t1 x  CSA A23.1\u00B0\t\tPart 1 @ 1.1.1"), std::string::npos) << text;
    EXPECT_NE(text.find("\tCSA A23.1\u00B0 -\t\t2019"), std::string::npos) << text;
    // The degree sign is the bytes C2 B0 in UTF-8. If B0 alone were turned into a blank, C2
    // followed by a blank would remain, which is what this looks for.
    EXPECT_EQ(text.find("\xC2 "), std::string::npos) << "a degree sign lost its second byte";
}
