// The sections a report lists, read from their entries' stored bytes alone,
// against the whole entries decoded as the store gives them.

#include "workspace/reports/SectionReading.h"

#include "tests/workspace/reports/ReportsFixture.h"

#include <random>

using namespace reportsfixture;

namespace {

class ReportSectionEntries : public ReportsProject {
protected:
    // What a report takes from each entry, through the store's decoded entries.
    std::vector<ReportSection> decoded(int language) {
        SectionQuery query;
        initSectionQuery(query);
        addSectionQueryCriterion(query, 0, kAnyState, kAnyFlags, false);
        std::vector<ReportSection> out;
        for (uint16_t code = io.firstSectionInLanguage(slot, true, query, language); code != kNoSection;
             code = io.nextSectionInLanguage(code, true, query, language)) {
            const SectionEntry e = io.sectionEntry(code);
            if (!(e.descriptor.flags & 0x04))
                out.push_back({code, e.layout, formatSectionNumber(e.descriptor)});
        }
        return out;
    }
};

void expectSame(const std::vector<ReportSection>& actual, const std::vector<ReportSection>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].code, expected[i].code) << i;
        EXPECT_EQ(actual[i].layout, expected[i].layout) << i;
        EXPECT_EQ(actual[i].numberWithSuffix, expected[i].numberWithSuffix) << i;
    }
}

}  // namespace

TEST_F(ReportSectionEntries, ReadFromTheBytesAsFromTheDecodedEntries) {
    // Numbers of every form the field holds: five characters, six digits,
    // seven bytes without an end, bytes after an early NUL, blanks, none;
    // suffixes present and absent; lists of contents among them.
    const std::vector<std::string> numbers = {"01330", "013300", "1234567", std::string("01\0" "330", 6),
                                              "01 33", "",       "0133 0", std::string("\xB0\xFF" "1234", 6)};
    std::mt19937 random(17);
    for (size_t i = 0; i < 40; ++i) {
        const uint16_t code = addSection("0" + std::to_string(1000 + i), "Title", {"Refer to Section 01330."});
        ASSERT_NE(code, kNoSection);
        const SectionAddress at = decodeCodenum(code);
        SectionEntry e = io.sectionEntry(code);
        e.descriptor.number = makeField(numbers[i % numbers.size()], 7);
        if (numbers[i % numbers.size()].size() == 7)
            e.descriptor.number = numbers[i % numbers.size()];
        e.descriptor.suffix1 = static_cast<uint8_t>(random());
        e.descriptor.suffix2 = static_cast<uint8_t>(random());
        e.descriptor.flags = static_cast<uint8_t>(random());
        e.descriptor.title = makeField("Changed " + std::to_string(i), 80);
        for (uint8_t& b : e.layout)
            b = static_cast<uint8_t>(random());
        io.group(at.slot, at.group)->setEntry(at.entry, e);
    }
    for (const int language : {1, 2, 3}) {
        const std::vector<ReportSection> expected = decoded(language);
        expectSame(reportSectionEntries(io, slot, language), expected);
    }
    EXPECT_FALSE(decoded(3).empty());
    EXPECT_LT(decoded(3).size(), 40u);  // some were lists of contents
}

TEST_F(ReportSectionEntries, AnEntryTheStoreCannotFindReadsEmpty) {
    const uint16_t code = addSection("01330", "Title", {"Text."});
    const SectionAddress at = decodeCodenum(code);
    for (const uint16_t missing : {uint16_t(kNoSection), makeCodenum(at.slot, at.group, at.entry + 1),
                                   makeCodenum(at.slot, at.group + 5, 1)}) {
        ReportSection s;
        s.layout.fill(7);
        s.numberWithSuffix = "left over";
        EXPECT_TRUE(readReportSection(io, missing, s));
        EXPECT_EQ(s.code, missing);
        EXPECT_EQ(s.layout, HdrLayoutBytes{});
        EXPECT_EQ(s.numberWithSuffix, formatSectionNumber(io.sectionEntry(missing).descriptor));
    }
}

TEST_F(ReportSectionEntries, EverySuffixByteReadsAsTheStoreFormatsIt) {
    // Each value of the suffix bytes under a six-digit number, and numbers
    // of six characters with blanks, hard spaces and high bytes in them.
    const uint16_t code = addSection("013300", "Title", {"Text."});
    const SectionAddress at = decodeCodenum(code);
    for (const std::string& number : {std::string("013300"), std::string("01 3 0"), std::string("\xB0\xFF" "12 4")})
        for (int suffix = 0; suffix < 256; ++suffix) {
            SectionEntry e = io.sectionEntry(code);
            e.descriptor.number = makeField(number, 7);
            e.descriptor.suffix1 = static_cast<uint8_t>(suffix);
            e.descriptor.suffix2 = static_cast<uint8_t>(255 - suffix);
            io.group(at.slot, at.group)->setEntry(at.entry, e);
            ReportSection s;
            ASSERT_TRUE(readReportSection(io, code, s));
            EXPECT_EQ(s.numberWithSuffix, formatSectionNumber(io.sectionEntry(code).descriptor)) << suffix;
        }
}
