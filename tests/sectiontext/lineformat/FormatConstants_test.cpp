/*
 * Pins the constant tables for section text line formatting and the lookups over them: standards
 * organisation names, block kinds, compare states, line tags and tab stops. The larger tests walk
 * literal cases and hold the lookup's answer against a written-out value, so a deliberate table
 * change has to be made here too. Indexes outside a table are tried as well: names then come back
 * empty, while layouts and codes still give a usable column. The tests share no state and do not
 * depend on their order.
 */
#include "sectiontext/lineformat/FormatConstants.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using namespace orvalin::text;

namespace {

// Spellings of one entry as a reader walks them: up to the first empty one.
std::vector<std::string_view> spellingsOf(std::size_t record, std::size_t entry) {
    std::vector<std::string_view> out;
    // The count ends the walk when no empty spelling does. An entry with gaps would lose the names
    // after its first gap, so spellings must be stored without holes.
    for (std::size_t s = 1; s <= standardsOrgSpellingCount; ++s) {
        std::string_view spelling = standardsOrgSpelling(record, entry, s);
        if (spelling.empty())
            break;
        out.push_back(spelling);
    }
    return out;
}

}  // namespace

TEST(FormatConstants, StandardsRecordsHaveTheirGroupsInTableOrder) {
    const int groups[] = {1, 2, 0, 3, 4, 5, 7, 6, 6, 6, 6, 6, 9, 9, 9, 9, 9, 9, 4, 9, 0};
    // The loop below indexes groups by the table's size, so a longer table must stop the test here
    // instead of reading past the array.
    ASSERT_EQ(std::size(groups), standardsOrgTable.size());
    for (std::size_t r = 0; r < standardsOrgTable.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(standardsOrgTable[r].group, groups[r]);
    }
    // The packed match code has six bits for the record index.
    EXPECT_LT(standardsOrgTable.size(), 64u);
}

TEST(FormatConstants, StandardsSpellingsAreWalkedToTheFirstEmptyOne) {
    struct Case {
        std::size_t record, entry;
        int form;
        std::string_view display;
        std::vector<std::string_view> spellings;
    };
    // The spellings are compared in order, so moving a name within an entry fails the test even if
    // the set stays the same. Names with the hard space carry an explicit length, for example 3 +
    // 1 + 5 = 9 bytes for the first one. In the CGSB name the literal is split after \xB0 because
    // C is a hex digit and would otherwise be read as part of the escape.
    const Case cases[] = {
        {0, 0, 3, "CAN/CSA", {"CAN/CSA-", "CAN/CSA", std::string_view("CAN\xB0/CSA-", 9), std::string_view("CAN\xB0/CSA", 8)}},
        {0, 1, 3, "CAN3/CSA", {"CAN3/CSA-", "CAN3/CSA"}},  // two spellings only
        {2, 0, 1, "CAN2", {"CAN2-"}},
        {3, 0, 1, "CAN/CGSB", {"CAN/CGSB-", "CAN/CGSB", std::string_view("CAN/\xB0" "CGSB", 9)}},
        {5, 0, 4, "ASTM", {"ASTM-", "ASTM"}},
        {6, 0, 0, "AMMA", {"AMMA"}},
        {10, 2, 1, "ANSI/NEMA", {"ANSI/NEMA MG", "ANSI/NEMAMG"}},
        {11, 0, 1, "ANSI/MSS", {"ANSI/MSS SP-"}},
        {16, 1, 1, "SSPC", {"SSPC-SP-", "SSPC-SP", "SSPC-Vis", "SSPC"}},
        {17, 1, 1, "MSS", {"MSS-SP", "MSS SP", "MSS-SP-", "MSS SP-"}},
        {18, 0, 3, "ULC", {"ULC/ORD", "ULC-", "ULC"}},
        {19, 1, 1, "UL", {"UL"}},
        {20, 0, 3, "OTHR", {"OTHR"}},
        {20, 1, 1, "", {}},  // a number form but no names: never matches
        {1, 3, -1, "", {}},  // unused entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record) + "/" + std::to_string(c.entry));
        // The number form is checked apart from the names because neither implies the other:
        // record 20 entry 1 has form 1 with no names, while an unused entry has -1.
        EXPECT_EQ(standardsOrgTable[c.record].entries[c.entry].numberForm, c.form);
        EXPECT_EQ(standardsOrgDisplayName(c.record, c.entry), c.display);
        EXPECT_EQ(spellingsOf(c.record, c.entry), c.spellings);
    }
}

TEST(FormatConstants, StandardsLookupsOutOfRangeAreEmpty) {
    // The first three bad indexes sit on the edge of the valid range: records run from 0 to 20,
    // entries from 0 to 3 and spellings from 1 to 4.
    EXPECT_TRUE(standardsOrgSpelling(21, 0, 1).empty());
    EXPECT_TRUE(standardsOrgSpelling(0, 4, 1).empty());
    EXPECT_TRUE(standardsOrgSpelling(0, 0, 0).empty());  // name 0 is the display name, not a spelling
    EXPECT_TRUE(standardsOrgSpelling(0, 0, 5).empty());
    EXPECT_TRUE(standardsOrgDisplayName(99, 0).empty());
}

TEST(FormatConstants, OnlyTheHardSpaceIsAboveAscii) {
    // Section text is OEM bytes: a UTF-8 character slipped into a table would
    // show up here as bytes other than 0xB0.
    int hardSpaces = 0;
    for (const StandardsOrgRecord& record : standardsOrgTable)
        for (const StandardsOrgEntry& entry : record.entries)
            for (std::string_view name : entry.names)
                for (char ch : name) {
                    // Where char is signed, 0xB0 reads as -80 and would never reach the test for
                    // 128, so the byte is made unsigned first.
                    const auto byte = static_cast<unsigned char>(ch);
                    if (byte >= 128) {
                        EXPECT_EQ(byte, hardSpaceCode);
                        ++hardSpaces;
                    }
                }
    // Three is the total of the spellings listed above: two in record 0 entry 0 and one in record
    // 3 entry 0.
    EXPECT_EQ(hardSpaces, 3);
    EXPECT_EQ(hardSpaceCode, 0xB0);
}

TEST(FormatConstants, BlockKindsMapToRecordTypeNames) {
    struct Case {
        int kind;
        int type;
        std::string_view name;
    };
    // In the cases from -24 to -1 the type is the kind plus 27, so -24 gives 3 and -1 gives 26.
    // Kinds below that range and kind 0 give type 1, and positive kinds give 28. INT_MIN and
    // INT_MAX show that the extremes are sorted into these ranges without an overflowing sum.
    const Case cases[] = {
        {-25, 1, "None"}, {-24, 3, "GO1ToW"},  {-12, 15, "GOWToW"},   {-11, 16, "Header"},
        {-9, 18, "Footer"}, {-6, 21, "Title"}, {-5, 22, "Part"},      {-2, 25, "BlnkFull"},
        {-1, 26, "SpecNote"}, {0, 1, "None"},  {1, 28, "Para"},       {7, 28, "Para"},
        {INT_MIN, 1, "None"}, {INT_MAX, 28, "Para"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(docMetaTypeOfBlockKind(c.kind), c.type);
        EXPECT_EQ(docMetaTypeName(docMetaTypeOfBlockKind(c.kind)), c.name);
    }
    EXPECT_EQ(docMetaTypeName(0), "UNUSED1");
    // Type 27 is where kind 0 would land by the plus 27 rule, but kind 0 goes to type 1. The slot
    // still has a name, so the valid types run from 0 to 28 without a hole at this point.
    EXPECT_EQ(docMetaTypeName(27), "UNUSED5");
    EXPECT_TRUE(docMetaTypeName(29).empty());
    EXPECT_TRUE(docMetaTypeName(-1).empty());
}

TEST(FormatConstants, CompareStatesAndLineTags) {
    EXPECT_EQ(compareStateName(0), "UNDEFINED");
    EXPECT_EQ(compareStateName(3), "Match!");
    EXPECT_EQ(compareStateName(10), "RPar");
    EXPECT_TRUE(compareStateName(11).empty());
    EXPECT_TRUE(compareStateName(-1).empty());

    // Tags are padded with blanks to one width, so text printed after a tag starts in the same
    // column whichever tag it is. The trailing blanks in the expected names below are therefore
    // part of the value.
    for (std::string_view tag : lineTagNames)
        EXPECT_EQ(tag.size(), lineTagWidth) << "'" << tag << "'";
    EXPECT_EQ(lineTagNames[0], std::string(10, ' '));
    EXPECT_EQ(lineTagNames[5], "SPEC NOTE ");
    EXPECT_EQ(lineTagNames[13], "TBL ENTRY ");
}

TEST(FormatConstants, LayoutsOneAndTwoShareColumnsButNotLevelSteps) {
    EXPECT_EQ(tabStopColumns[1], tabStopColumns[2]);
    EXPECT_NE(levelKeepFlags[1], levelKeepFlags[2]);
    EXPECT_EQ(levelKeepFlags[0], levelKeepFlags[1]);
    EXPECT_EQ(tabStopColumns[0].front(), 22);
    EXPECT_EQ(tabStopColumns[0].back(), 72);
    // Starts at 1 because each stop is compared with the one before it. From 22 to 72 in steps of
    // 5 makes eleven stops; layout 1 has the same steps, and layout 2 is covered by the equality
    // above.
    for (std::size_t i = 1; i < tabStopCount; ++i) {
        EXPECT_EQ(tabStopColumns[0][i] - tabStopColumns[0][i - 1], 5);
        EXPECT_EQ(tabStopColumns[1][i] - tabStopColumns[1][i - 1], 5);
    }
}

TEST(FormatConstants, CodeAndLeadColumnsNeverLeaveTheTable) {
    struct Case {
        int layout;
        std::uint8_t code;
        int column;
    };
    // Code 0 means column 0, codes 1 to 11 pick stop code - 1, and higher codes stay on the last
    // stop. Code 10 in layout 2 is stop 9, so 5 + 9 * 5 = 50.
    const Case codes[] = {
        {0, 0, 0},  {0, 1, 22},  {0, 11, 72}, {0, 12, 72}, {0, 255, 72},
        {1, 1, 5},  {1, 11, 55}, {2, 13, 55}, {2, 10, 50},
        {-1, 1, 5}, {3, 11, 55}, {INT_MAX, 200, 55},  // a bad layout reads as layout 2
    };
    for (const Case& c : codes) {
        SCOPED_TRACE(std::to_string(c.layout) + " code " + std::to_string(c.code));
        EXPECT_EQ(tabColumnForCode(c.layout, c.code), c.column);
    }
    // Here the code field holds a lead character, which counts from '@' as 0: 'B' is 2 and gives
    // 27 in layout 0, and 'K' is 11 and gives the last stop, 72. A character below '@', such as
    // '?', gives column 0 instead of wrapping round to a large code.
    const Case leads[] = {
        {0, '@', 0},  {0, 'A', 22}, {0, 'B', 27}, {0, 'K', 72}, {0, 'L', 72},
        {0, 127, 72}, {0, 255, 72}, {1, 'A', 5},  {1, 'Z', 55}, {0, '?', 0},
    };
    for (const Case& c : leads) {
        SCOPED_TRACE(std::to_string(c.layout) + " lead " + std::to_string(c.code));
        EXPECT_EQ(tabColumnForLead(c.layout, c.code), c.column);
    }
    EXPECT_EQ(levelKeepFlag(2, 11), 1);
    EXPECT_EQ(levelKeepFlag(0, 200), 0);
    EXPECT_EQ(levelKeepFlag(0, 1), 1);
    EXPECT_EQ(levelKeepFlag(0, 0), 0);
}

TEST(FormatConstants, TextLayoutComesFromTheFirstTenTabStops) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stops;
        int layout;
    };
    // All ten stops must match for layout 0 or 1, and everything else is layout 2, so 2 also
    // stands for unknown stops. Three correct stops are not enough, and one changed value (51 for
    // 50) is enough to lose layout 1. Layout 2 has the same columns as layout 1, but a list of
    // exactly those columns reads as 1.
    const Case cases[] = {
        {"layout 0", {22, 27, 32, 37, 42, 47, 52, 57, 62, 67}, 0},
        {"layout 0, eleventh ignored", {22, 27, 32, 37, 42, 47, 52, 57, 62, 67, 99, 1}, 0},
        {"layout 1", {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 0, 0}, 1},
        {"one stop differs", {5, 10, 15, 20, 25, 30, 35, 40, 45, 51}, 2},
        {"other", {8, 16, 24, 32, 40, 48, 56, 64, 72, 80}, 2},
        {"too few", {22, 27, 32}, 2},
        {"none", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textLayoutOf(c.stops), c.layout);
    }
}

TEST(FormatConstants, SmallTablesHoldTheirBytes) {
    // Building the string from the array and its size keeps the closing NUL in the comparison: 11
    // letters and the NUL make 12 bytes. Comparing as a C string would not notice a different
    // array size.
    EXPECT_EQ(std::string(defaultFontName, sizeof defaultFontName), std::string("Courier New\0", 12));
    EXPECT_EQ(defaultFontSize, 12);
    EXPECT_EQ(languageCodes[0], "ENG");
    EXPECT_EQ(languageCodes[1], "FRN");
    EXPECT_EQ(languageCodes[2], "XXX");
    EXPECT_EQ(rtfColumnBases[2][0], 22);
    EXPECT_EQ(rtfColumnBases[2][1], 0);
    EXPECT_EQ(rtfColumnBases[0][1], 5);
}
