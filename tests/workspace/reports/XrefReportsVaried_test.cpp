// The cross-reference reports of a varied project, byte for byte as the
// reports were before their reading of sections was made faster: the texts
// under tests/fixtures/reports were written by the reading that parsed every
// section into its records and ran the reference pass over them. Any change
// in what a report says about the same project shows here.

#include "workspace/reports/XrefReports.h"

#include "platform/Clock.h"
#include "tests/sectiontext/variedsections.h"
#include "tests/workspace/reports/ReportsFixture.h"

#include <fstream>

using namespace reportsfixture;

namespace {

std::string joined(const ReportText& report) {
    std::string all;
    for (const std::string& entry : report)
        all += entry + "\n";
    return all;
}

// A catalogue keyed by the designation as looked up.
class VariedCatalogue : public StandardsEditions, public orvalin::text::StandardsCatalogue {
public:
    struct Entry {
        std::string revision, edition, title;
        int filedUnder;
    };
    std::map<std::string, Entry> entries{
        {"A23.1", {"2019", "", "Concrete materials and methods of concrete construction", 0}},
        {"A23.2", {"2014", "R2019", "Methods of test and standard practices for concrete", 192}},
        {"C33", {"2018", "", "Standard Specification for Concrete Aggregates", 2}},
        {"S16", {"2014", "", "Design of steel structures", 0}},
    };

    orvalin::text::StandardsCatalogue* open() override { return this; }
    void close() override {}
    int editionAtLeast(const std::string& a, const std::string& aAlt, const std::string& b,
                       const std::string& bAlt) override {
        const int x = std::atoi((aAlt.empty() ? a : aAlt).c_str());
        const int y = std::atoi((bAlt.empty() ? b : bAlt).c_str());
        return x == 0 || y == 0 || x >= y ? 1 : 0;
    }
    long lookupStandard(orvalin::text::StandardLookup& found, int orgCode, std::string_view designation) override {
        std::string d;
        for (const char c : designation)
            if (c != ' ' && c != static_cast<char>(0xB0))
                d += c;
        const auto it = entries.find(d);
        if (it == entries.end()) {
            found.title = "unknown";
            found.matchedOrgCode = -99;
            return 0;
        }
        found.title = it->second.title;
        found.revision = it->second.revision;
        found.edition = it->second.edition;
        found.matchedOrgCode = it->second.filedUnder == orgCode ? -98 : it->second.filedUnder;
        return 1;
    }
};

class XrefReportsVaried : public ReportsProject {
protected:
    // A current section of the number and title with the text; its code.
    uint16_t addSection(const std::string& number, const std::string& title, const std::string& text) {
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField(number, 7);
        d.title = makeField(title, 80);
        uint16_t code = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, text, true, nullptr), 0);
        return code;
    }

    // Sections of five-character and six-digit numbers (two share one
    // number), each citing numbers of the project and numbers it lacks; one
    // has no running header and one cites nothing.
    void addVariedProject() {
        const std::vector<std::string> numbers = {"01330", "01450", "03300", "05120", "09900", "013300",
                                                  "033000", "051200", "07210", "08110", "03300", "02999"};
        std::vector<std::string> cited = numbers;
        cited.insert(cited.end(), {"01010", "099100", "16050"});
        const std::vector<std::string> titles = {"SUBMITTAL PROCEDURES", "QUALITY CONTROL", "CAST-IN-PLACE CONCRETE",
                                                 "STRUCTURAL STEEL", "PAINTING", "B\x90TON ARM\x90"};
        const std::string rule = "@" + std::string(72, '_') + "\r\n";
        for (size_t i = 0; i < numbers.size(); ++i) {
            const std::string& number = numbers[i];
            const std::string& title = titles[i % titles.size()];
            std::string text = line(0, "\x03! 72 10 Courier") + line(0, "KRV-ID " + number);
            if (i != 4) {
                text += rule + headerLine("Library", title, (i % 3 == 2 ? "SECTION " : "Section ") + number) +
                        headerLine("", "", "Page 1") + headerLine("", "", "2026-01-15") + rule;
            }
            text += line(0, "");
            text += i == 8 ? line(0, "PART 1 GENERAL") + line(0, "")
                           : orvalin::text::testing::variedBody(uint32_t(i + 7), cited);
            addSection(number, title, text);
        }
    }

    // count sections of five-character numbers citing one another, every
    // seventh without the rules of a running header and every eleventh
    // citing nothing.
    std::vector<uint16_t> addManySections(size_t count) {
        std::vector<std::string> cited;
        for (size_t i = 0; i < count; i += 3)
            cited.push_back("0" + std::to_string(2000 + i));
        cited.push_back("03300");
        const std::string rule = "@" + std::string(72, '_') + "\r\n";
        std::vector<uint16_t> codes;
        for (size_t i = 0; i < count; ++i) {
            const std::string number = "0" + std::to_string(2000 + i);
            const std::string title = "TITLE " + std::to_string(i);
            std::string text = line(0, "\x03! 72 10 Courier") + line(0, "KRV-ID " + number);
            if (i % 7 != 3)
                text += rule + headerLine("Library", title, "Section " + number) + headerLine("", "", "Page 1") +
                        headerLine("", "", "2026-01-15") + rule;
            text += line(0, "");
            text += i % 11 == 5 ? line(0, "PART 1 GENERAL") + line(0, "")
                                : orvalin::text::testing::variedBody(uint32_t(i * 13 + 1), cited);
            codes.push_back(addSection(number, title, text));
        }
        return codes;
    }

    static std::string fixture(const std::string& name) {
        return orvalin::testing::TestFolder::read(std::string(ORVALIN_FIXTURES) + "/reports/" + name);
    }
    // Keeps what a report said beside the build, to compare by hand when it differs.
    static void keepActual(const std::string& name, const std::string& text) {
        std::ofstream(std::string(ORVALIN_BINARY_DIR) + "/" + name, std::ios::binary) << text;
    }

    orvalin::platform::FixedClock clock{{2026, 3, 4, 5, 6, 7, 3}};
    orvalin::platform::ScopedClock useClock{clock};
};

}  // namespace

TEST_F(XrefReportsVaried, RelatedSectionsReportIsUnchanged) {
    addVariedProject();
    const auto report = buildXREFRelatedSections(io, slot, 3);
    ASSERT_TRUE(report.has_value());
    const std::string text = joined(*report);
    const std::string expected = fixture("related_sections.txt");
    if (text != expected)
        keepActual("related_sections.actual.txt", text);
    EXPECT_EQ(text, expected);
}

TEST_F(XrefReportsVaried, ReferencedStandardsReportIsUnchanged) {
    addVariedProject();
    VariedCatalogue catalogue;
    StandardsEditions* const catalogues[] = {&catalogue, nullptr};
    for (StandardsEditions* withCatalogue : catalogues) {
        const std::string name = withCatalogue ? "referenced_standards.txt" : "referenced_standards_nocatalogue.txt";
        SCOPED_TRACE(name);
        const auto report = buildXREFReferencedStandards(io, slot, 3, withCatalogue);
        ASSERT_TRUE(report.has_value());
        const std::string text = joined(*report);
        const std::string expected = fixture(name);
        if (text != expected)
            keepActual(name, text);
        EXPECT_EQ(text, expected);
    }
}

TEST_F(XrefReportsVaried, SectionsReadInBatchesKeepTheBlocksEachGivesAlone) {
    // More sections than a report reads in one batch, some without the rules
    // of a running header and one whose text cannot be had, amid the
    // batches: each section read gives the block it gives when read alone,
    // and the one that cannot be read is left out.
    const std::vector<uint16_t> codes = addManySections(75);
    const SectionAddress damaged = decodeCodenum(codes[40]);
    SectionEntry e = io.sectionEntry(codes[40]);
    e.recordOffset = 0x7FFFFFF0u;
    io.group(damaged.slot, damaged.group)->setEntry(damaged.entry, e);

    VariedCatalogue catalogue;
    const auto related = buildXREFRelatedSections(io, slot, 3);
    const auto standards = buildXREFReferencedStandards(io, slot, 3, &catalogue);
    ASSERT_TRUE(related.has_value());
    ASSERT_TRUE(standards.has_value());
    const std::string relatedText = joined(*related);
    const std::string standardsText = joined(*standards);
    int readable = 0;
    for (const uint16_t code : codes) {
        SectionRecord record;
        std::string block;
        if (collectSectionReferences(io, code, block, record, false) != 0) {
            EXPECT_EQ(code, codes[40]);
            continue;
        }
        ++readable;
        EXPECT_NE(relatedText.find(block), std::string::npos) << block;
        SectionRecord alone;
        std::string standardsBlock;
        ASSERT_EQ(collectSectionReferences(io, code, standardsBlock, alone, true), 0);
        EXPECT_NE(standardsText.find(standardsBlock), std::string::npos) << standardsBlock;
    }
    EXPECT_EQ(readable, 75 - 1);  // all but the damaged one
    for (const std::string& text : {relatedText, standardsText})
        EXPECT_EQ(text.find("Section 02040"), std::string::npos);
    const std::string counted = "Sections in this report: " + std::to_string(readable);
    EXPECT_NE(relatedText.find(counted), std::string::npos);
    EXPECT_NE(standardsText.find(counted), std::string::npos);
}

TEST_F(XrefReportsVaried, ThreadsReadingBesideTheCallerChangeNothing) {
    // Batches read by a crew of threads while the caller takes the next
    // ones' texts, with unreadable sections amid them and a last batch that
    // is not full: each report is the same whatever the number of threads.
    const std::vector<uint16_t> codes = addManySections(230);
    for (const size_t unreadable : {size_t(31), size_t(32), size_t(100), size_t(229)}) {
        const SectionAddress at = decodeCodenum(codes[unreadable]);
        SectionEntry e = io.sectionEntry(codes[unreadable]);
        e.recordOffset = 0x7FFFFFF0u;
        io.group(at.slot, at.group)->setEntry(at.entry, e);
    }
    struct ThreadsSetting {
        ~ThreadsSetting() { setReportReadingThreads(-1); }
    } restore;
    VariedCatalogue catalogue;
    const auto reports = [&](int threads) {
        setReportReadingThreads(threads);
        const auto related = buildXREFRelatedSections(io, slot, 3);
        const auto standards = buildXREFReferencedStandards(io, slot, 3, &catalogue);
        EXPECT_TRUE(related.has_value());
        EXPECT_TRUE(standards.has_value());
        return std::pair{related ? joined(*related) : "", standards ? joined(*standards) : ""};
    };
    const auto alone = reports(0);
    EXPECT_NE(alone.first.find("Sections in this report: 226"), std::string::npos);
    for (const int threads : {1, 3, 8, -1}) {
        SCOPED_TRACE(threads);
        const auto crew = reports(threads);
        EXPECT_EQ(crew.first, alone.first);
        EXPECT_EQ(crew.second, alone.second);
    }
}
