/*
 * Checks the functions that format report text, from single section numbers and designations up to
 * the banner and the blocks for a section or a standard. The block tests fill records by hand,
 * where a standard needs at least one cited place before it yields a line, and most compare the
 * whole result, tabs and blanks included. The byte conversion and the appending of report strings
 * are instead compared with a slower, plainer way to the same text. The interface language is
 * shared state, so tests that need French switch it through an object that goes back to English at
 * its end.
 */
#include "workspace/reports/reporttext.h"

#include "platform/Clock.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/model/ItemElement.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

using namespace orvalin::workspace;
using orvalin::platform::FixedClock;
using orvalin::platform::ScopedClock;

namespace {

// The rule that closes the banner, as wide as the line in which title and date are centred.
const std::string dashes(79, '-');

// The interface in French for as long as the object lives.
struct FrenchInterface {
    FrenchInterface() { orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::French); }
    // Goes back to English whatever was set before, so a failed assertion that leaves a test early
    // cannot leave French strings to the tests after it.
    ~FrenchInterface() { orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::English); }
};

// The count is narrowed to one byte, so 255 is the largest that survives. The standard has no
// places yet; cite adds them.
std::shared_ptr<orvalin::text::StdNoElem> standard(int orgCode, const std::string& designation, int count) {
    auto s = std::make_shared<orvalin::text::StdNoElem>();
    s->orgCode = static_cast<uint16_t>(orgCode);
    s->designation = designation;
    s->count = static_cast<uint8_t>(count);
    s->parsed = 1;
    return s;
}

// The part number is the first character of the location, so "2.1.0" belongs to part 2 and an
// empty location to part 0. The second and third parsed parts carry the year and the
// reaffirmation, which the block shows as revision and edition.
void cite(orvalin::text::StdNoElem& s, const std::string& location, const std::string& year = {},
          const std::string& reaffirmed = {}) {
    auto c = std::make_shared<orvalin::text::StdNoItemInstance>();
    c->location = location;
    c->partNumber = location.empty() ? 0 : location[0] - '0';
    c->parsedParts = {"", year, reaffirmed, ""};
    s.instanceList().append(c);
}

}  // namespace

// Six digits are split into pairs and further pairs follow after dots. Five-digit numbers and
// numbers already spaced pass through unchanged.
TEST(ReportText, SectionNumbersDisplay) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"013300", "01 33 00"},     {"01330010", "01 33 00.10"}, {"01 33 00", "01 33 00"},
        {"01330", "01330"},         {"0133001020", "01 33 00.10.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatSectionNumberSpaced(c.text), c.shown);
    }
}

TEST(ReportText, BannerIsCentredWithAnExplicitDate) {
    // The date line holds the current time, so the clock is fixed to make the whole banner
    // predictable.
    FixedClock clock({2026, 3, 4, 5, 6, 7, 3});
    ScopedClock use(clock);
    ReportText report;
    addReportBanner(237, 235, "Library", report);
    const std::string title = "XREF Related Sections Report - Library";  // 38 characters: 20 blanks before it
    ASSERT_EQ(report.size(), 6u);
    EXPECT_EQ(report[0], "");
    // The indent is half of what the line leaves over, rounded down: (79 - 38) / 2 = 20 for the
    // title and (79 - 27) / 2 = 26 for the date line.
    EXPECT_EQ(report[1], std::string(20, ' ') + title);
    EXPECT_EQ(report[2], std::string(20, ' ') + std::string(title.size(), '_'));
    EXPECT_EQ(report[3], "");
    EXPECT_EQ(report[4], std::string(26, ' ') + "Printed 2026-03-04 05:06:07");
    EXPECT_EQ(report[5], "\n" + dashes);

    // Only once per report; a title over 79 characters is not indented.
    addReportBanner(237, 235, "Library", report);
    EXPECT_EQ(report.size(), 6u);
    ReportText wide;
    addReportBanner(237, 235, std::string(60, 'x'), wide);
    // The fixed part of the title has 31 characters, so with 60 more it is 91 wide and no room is
    // left to centre it.
    EXPECT_EQ(wide[1], "XREF Related Sections Report - " + std::string(60, 'x'));
}

TEST(ReportText, WrappingBreaksAtTheWidthOfItsTabs) {
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(i % 10) + " ";
    // Each tab takes eight of 79 columns, which leaves 79 - 8 = 71 characters for one tab and 79 -
    // 48 = 31 for six.
    const struct {
        int tabs;
        size_t width;
    } cases[] = {{1, 71}, {6, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs);
        std::string text = words;
        wrapReportText(text, c.tabs);
        size_t from = 0;
        int lines = 0;
        while (from <= text.size()) {
            size_t nl = text.find('\n', from);
            std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
            // The first line carries no tabs, as it continues what the caller has already written.
            // Later lines must begin with exactly the given tabs, which are cut off before the
            // rest is measured.
            if (lines > 0) {
                ASSERT_EQ(line.substr(0, size_t(c.tabs)), std::string(size_t(c.tabs), '\t'));
                line = line.substr(size_t(c.tabs));
            }
            EXPECT_LE(line.size(), c.width);
            ++lines;
            // The last line leaves the loop here, before the check that a line is well filled,
            // because it may be short.
            if (nl == std::string::npos)
                break;
            EXPECT_GT(line.size(), c.width - 7) << "a line is filled before it breaks";
            from = nl + 1;
        }
        EXPECT_GT(lines, 1);
    }
    std::string shortText = "fits";
    wrapReportText(shortText, 6);
    EXPECT_EQ(shortText, "fits");
}

// A designation key is a three-digit code followed by the designation. The low six bits of the
// code are the row, counted from 0, and the two above them the variant: 192 is row 0 variant 3, 63
// is row 63 variant 0, 255 is row 63 variant 3. The blank after the name stays even when the name
// is empty.
TEST(ReportText, DesignationCodesOutsideTheTableShowNoName) {
    // Row 1 variant 3 is "CSA"; row 21 and beyond are not in the table of 21
    // rows, and an unused variant has no name.
    EXPECT_EQ(formatDesignation("192A23.1"), "CSA A23.1");
    EXPECT_EQ(formatDesignation("063X1"), " X1");
    EXPECT_EQ(formatDesignation("255X1"), " X1");
    EXPECT_EQ(organisationName(2 | (3 << 6)), "");
    EXPECT_EQ(organisationPrefix(21, 0, 1), "");
    EXPECT_EQ(organisationPrefix(0, 3, 1), "CSA-");
}

TEST(ReportText, SectionReferencesBlock) {
    SectionRecord section;
    section.number = "03300";
    section.title = "CAST-IN-PLACE CONCRETE";
    for (const auto& [number, title, count] :
         std::vector<std::tuple<std::string, std::string, int>>{{"01330", "Submittals", 2}, {"01 45 00", "Quality", 1}}) {
        auto r = std::make_shared<orvalin::text::RefIDElem>();
        r->sectionNumber = number;
        r->title = title;
        r->count = static_cast<uint8_t>(count);
        section.references.append(r);
    }
    // This formatter replaces what the string held, whereas formatSectionStandards below appends
    // to it. The reference added second comes out first, which is the order of the two numbers as
    // text, because a blank sorts before '3'.
    std::string out = "old";
    formatSectionReferences(out, section);
    EXPECT_EQ(out, "\nSection 03300  CAST-IN-PLACE CONCRETE\n\nRelated sections:\n\t1 x  01 45 00  Quality"
                   "\n\t2 x  01330  Submittals");
}

TEST(ReportText, SectionStandardsBlock) {
    SectionRecord section;
    // Three places in two parts: the block gathers part 1 under one label and puts part 2 under
    // "other", with the label only on the first place of a group. A location ending in .0 is shown
    // without it, as a Spec Note.
    auto both = standard(192, "A23.1", 3);
    cite(*both, "1.3.2");
    cite(*both, "1.4.1", "2014");
    cite(*both, "2.1.0", "2009", "R2014");
    section.standards.append(both);
    auto other = standard(192, "A3001", 1);
    cite(*other, "3.2.1");
    section.standards.append(other);

    std::string text;
    formatSectionStandards(text, section);
    EXPECT_EQ(text, "\n\nReferenced standards:"
                    "\n\t3 x  CSA A23.1\t\tPart 1 @ 1.3.2"
                    "\n\t\t\t\t\t\t\t\t 1.4.1: revn=2014"
                    "\n\t\t\t\t\t\t\t other @ 2.1 (Spec Note): revn=2009 (edtn=R2014)"
                    "\n\t1 x  CSA A3001\t\t other @ 3.2.1");

    // A standard none of whose places is known leaves no line, and the text
    // before the block stays as it was.
    SectionRecord unplaced;
    // Without a call to cite this standard has no place, and neither has C39 after the placed one,
    // so lines are dropped on both sides of the one that stays.
    unplaced.standards.append(standard(192, "A23.2", 2));
    auto placed = standard(2, "C33", 1);
    cite(*placed, "1.1.1");
    unplaced.standards.append(placed);
    unplaced.standards.append(standard(2, "C39", 1));
    std::string after = "before";
    formatSectionStandards(after, unplaced);
    EXPECT_EQ(after, "before\n\nReferenced standards:\n\t1 x  CAN2 C33\t\tPart 1 @ 1.1.1");

    FrenchInterface french;
    std::string fr;
    formatSectionStandards(fr, section);
    EXPECT_NE(fr.find("\tPartie 1 @ 1.3.2"), std::string::npos) << fr;
    EXPECT_NE(fr.find(" autre @ 2.1 (rédacteur): révn = 2009 (édtn = R2014)"), std::string::npos) << fr;
}

TEST(ReportText, SectionStandardsComeInTheOrderOfTheirCodesAndDesignations) {
    // Designations alike in their first eight bytes and not, shorter and
    // longer than eight, under two codes, one given twice (the first
    // counts): the block lists them by code, then by designation compared
    // whole, each as a block of that standard alone lists it.
    struct Given {
        int code;
        std::string designation;
        int count;
    };
    // "A23.1234" is exactly eight bytes, so several entries differ only after them. The one ending
    // in 0xB0 must come after "A23.12345B": bytes compare as unsigned, and a signed comparison
    // would put it before.
    const std::vector<Given> given = {{192, "A23.12345B", 1}, {2, "C33", 2},        {192, "A23.12345A", 3},
                                      {192, "A23.1234", 4},   {192, "A23.12345", 5}, {2, "C1", 6},
                                      {192, "A23.12345A", 7}, {192, "A3001", 8},     {192, "A23.1234\xB0", 9}};
    const auto blockOf = [](const std::vector<Given>& standards) {
        SectionRecord section;
        for (const Given& g : standards) {
            auto cited = standard(g.code, g.designation, g.count);
            // The place is needed because a standard without one yields no line.
            cite(*cited, "1.1.1");
            section.standards.append(cited);
        }
        std::string text;
        formatSectionStandards(text, section);
        return text;
    };
    std::vector<Given> ordered = given;
    // The sort has to be stable: unique keeps the first of equal neighbours, and that must be the
    // one given first. For A23.12345A the count 3 stays and 7 goes.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Given& a, const Given& b) {
        return a.code != b.code ? a.code < b.code : a.designation < b.designation;
    });
    ordered.erase(std::unique(ordered.begin(), ordered.end(),
                              [](const Given& a, const Given& b) {
                                  return a.code == b.code && a.designation == b.designation;
                              }),
                  ordered.end());
    const std::string heading = "\n\nReferenced standards:";
    std::string expected = heading;
    // Each standard is formatted alone and its heading cut off, so the expected text has the
    // heading once and then the lines in order.
    for (const Given& g : ordered)
        expected += blockOf({g}).substr(heading.size());
    EXPECT_EQ(blockOf(given), expected);
    // Makes sure that the data really holds one repeated standard, nine given and eight listed.
    EXPECT_EQ(ordered.size(), given.size() - 1);
}

TEST(ReportText, StandardLinesShowTheirOwnCountFromSectionToSection) {
    // One standard cited so many times in one section and so many in the
    // next, back and forth: each section's line shows its own count, and a
    // count met again gives the same block. Short and long designations.
    for (const std::string designation : {"A23.1", "A23.1234567890"}) {
        std::map<int, std::string> seen;
        // Counts come back after others have been shown, so a line remembered with the wrong count
        // would be noticed. 255 is the largest count that fits the field.
        for (const int count : {3, 1, 3, 12, 1, 12, 255, 3}) {
            SectionRecord section;
            auto cited = standard(192, designation, count);
            cite(*cited, "1.1.1");
            section.standards.append(cited);
            std::string text;
            formatSectionStandards(text, section);
            // The line end and tab in front fix the start of the number, so 12 cannot pass for 2.
            EXPECT_NE(text.find("\n\t" + std::to_string(count) + " x  CSA"), std::string::npos) << text;
            // emplace leaves an earlier text for this count in place and returns it, and the new
            // block must then equal it.
            const auto [at, first] = seen.emplace(count, text);
            if (!first) {
                EXPECT_EQ(text, at->second) << count;
            }
        }
    }
}

TEST(ReportText, StandardBlockNotesTheOrganisationForEveryCitingSection) {
    CSuperStandRefIDList report;
    // The references are used after further records are added, and their addresses go to the item,
    // so growing the list must not move its records.
    SectionRecord& a = report.addTail();
    a.number = "03300";
    SectionRecord& b = report.addTail();
    b.number = "033000";
    SectionRecord& c = report.addTail();
    // This section is in the report but is not added to the item, so it must not appear among the
    // citing sections.
    c.number = "04810";
    CListStandardNumElement item;
    item.key = "192A23.1";
    item.title = "Concrete materials and methods of concrete construction";
    item.revision = "2019";
    item.edition = "R2024";
    // The key asks for code 192 and the standard was found under 0, so every citing section gets
    // the note with the name of code 0.
    item.foundUnder = 0;
    item.addTail(&a);
    item.addTail(&b);

    std::string out;
    EXPECT_TRUE(formatStandardBlock(out, item, report));
    const std::string indent = "\n\t\t\t\t\t";
    // The first title line has 42 characters; with "construction" it would have 55 and pass the
    // rule of 47 dashes. Section 033000 is shown spaced, the five-digit one as it is.
    EXPECT_EQ(out, "\tCSA A23.1 -\t\t2019 (R2024)" + indent + std::string(47, '-') + indent +
                       "Concrete materials and methods of concrete" + indent + "construction" + indent +
                       std::string(47, '-') +
                       "\n\t\t cited in: 03300 (chg2 CAN/CSA),\n\t\t\t\t\t\t03 30 00 (chg2 CAN/CSA)");

    // An item to which no section was added makes the formatter return false.
    CListStandardNumElement none;
    none.key = "192A3001";
    std::string empty;
    EXPECT_FALSE(formatStandardBlock(empty, none, report));
}

TEST(ReportText, OemTextBecomesUtf8AsThroughTheCodePages) {
    // Every byte alone, then texts of any bytes, long and short: as the
    // code-page converters make them one step after the other.
    const orvalin::text::ANSI_OEM_Cnvrt codePages;
    // The reference for this test: OEM to ANSI by the converter, then ANSI to UTF-8, against which
    // the single-step conversion is compared.
    const auto throughCodePages = [&](const std::string& oem) {
        return orvalin::text::ansiToUtf8(codePages.toAnsi(oem));
    };
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(oemToUtf8(one), throughCodePages(one)) << b;
    }
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const size_t length : {size_t(0), size_t(1), size_t(7), size_t(80), size_t(5000)}) {
        std::string oem(length, '\0');
        for (char& c : oem)
            c = static_cast<char>(random());
        EXPECT_EQ(oemToUtf8(oem), throughCodePages(oem)) << length;
    }
    // Texts of bytes below 0x80 (most of a report), alone and with one byte
    // above in every place: in a run of eight, in the bytes after the runs.
    for (const size_t length : {size_t(1), size_t(8), size_t(13), size_t(24), size_t(61)}) {
        std::string ascii(length, '\0');
        for (char& c : ascii)
            c = static_cast<char>(random() % 0x80);
        EXPECT_EQ(oemToUtf8(ascii), throughCodePages(ascii)) << length;
        for (size_t at = 0; at < length; ++at)
            for (const int high : {0x80, 0x90, 0xB0, 0xFF}) {
                std::string mixed = ascii;
                mixed[at] = static_cast<char>(high);
                EXPECT_EQ(oemToUtf8(mixed), throughCodePages(mixed)) << length << " " << at << " " << high;
            }
    }
    // A result written out by hand, which would also catch an error shared by both ways of
    // converting: byte 0x90 becomes the two bytes C3 89.
    EXPECT_EQ(oemToUtf8("B\x90TON ARM\x90"), "B\xC3\x89TON ARM\xC3\x89");
}

TEST(ReportText, TitlesAsUtf8AreTheirOwnTextWhenPlain) {
    // A plain ASCII title is given back as it is, not copied; one with any
    // byte above 0x7F (in a run of eight or after the runs) as converted.
    const std::vector<std::string> plain = {"", "Related Work", "CAST-IN-PLACE CONCRETE WORKS 2026", "x"};
    for (const std::string& title : plain) {
        const std::string_view shown = titleAsUtf8(title);
        // Equal pointers prove that the view looks into the title itself, so the title must
        // outlive the view.
        EXPECT_EQ(shown.data(), title.data()) << title;
        EXPECT_EQ(shown.size(), title.size()) << title;
    }
    // The high bytes fall at different places: inside the first run and after it, at the last byte
    // of the second run (index 15), in a text shorter than a run, and in every byte of a long one.
    for (const std::string& title : {std::string("B\x90TON ARM\x90"), std::string("CONCRETE WORKS \xB0 A"),
                                     std::string("\xFF"), std::string(200, '\x82')})
        EXPECT_EQ(std::string(titleAsUtf8(title)), oemToUtf8(title)) << title;
}

TEST(ReportText, LinesAppendedAsTheirStringsFilledIn) {
    // Every report string with none to more inserts than it names, each form
    // asked for again and in turn with others, in both languages: as
    // reportString fills the inserts in.
    const std::vector<std::string> inserts = {"01 33 00", "%2", "", "Quality Control", "x"};
    for (int pass = 0; pass < 2; ++pass) {
        // Lives for one pass, so the first runs in English and the second in French, and English
        // is back when the pass ends.
        std::optional<FrenchInterface> french;
        if (pass == 1)
            french.emplace();
        for (int round = 0; round < 2; ++round)
            for (int id = 150; id < 260; ++id)
                for (size_t n = 0; n <= inserts.size(); ++n) {
                    const std::vector<std::string> args(inserts.begin(), inserts.begin() + long(n));
                    std::string out = "kept";
                    // The inserts go in as a braced list, whose length is fixed where it is
                    // written, so each number of inserts needs its own call.
                    switch (n) {
                    case 0: appendReportString(out, id, {}); break;
                    case 1: appendReportString(out, id, {args[0]}); break;
                    case 2: appendReportString(out, id, {args[0], args[1]}); break;
                    case 3: appendReportString(out, id, {args[0], args[1], args[2]}); break;
                    case 4: appendReportString(out, id, {args[0], args[1], args[2], args[3]}); break;
                    default: appendReportString(out, id, {args[0], args[1], args[2], args[3], args[4]}); break;
                    }
                    // The text already in the string must stay in front, since the function
                    // appends.
                    EXPECT_EQ(out, "kept" + reportString(id, args)) << id << " " << n;
                }
    }
}
