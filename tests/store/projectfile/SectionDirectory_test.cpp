/*
 * Checks the section directory of open projects: how numbers are formatted and sorted into
 * divisions, how queries walk the entries, and how changes to entries, headers, version chains and
 * links are kept. Each fixture test creates projects, adds entries and works with the codes that
 * add returns; a code joins slot, group and entry number. Most state is kept beside the entries,
 * in the arrays of groupState, which are indexed from 0 while entries count from 1. Parent words
 * hold only the low twelve bits of a code, so they are compared with masked codes.
 */
#include "store/projectfile/SectionDirectory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// Lets a test name just the fields that matter to it; the rest gives an unstamped entry of role 0,
// type 0 and state 3 with number 033000.
struct EntryShape {
    uint32_t role = 0;
    uint32_t type = 0;
    uint32_t state = 3;
    uint8_t flags = 0;
    uint8_t optionSet = 0;
    uint8_t optionValue = 0;
    uint8_t marker = 0;
    bool stamped = false;
    const char* number = "033000";
};

SectionEntry makeEntry(const EntryShape& e) {
    SectionEntry out;
    out.descriptor.role = int32_t(e.role);
    out.descriptor.type = int32_t(e.type);
    out.descriptor.state = int32_t(e.state);
    out.descriptor.flags = e.flags;
    out.descriptor.optionSet = e.optionSet;
    out.descriptor.optionValue = e.optionValue;
    out.descriptor.marker = e.marker;
    out.descriptor.number = makeField(e.number, 7);
    // The format starts from the program defaults, so width, font and flags have known values that
    // tests can compare or override.
    out.format = SectionFormat::defaults();
    // A stamp is the date and the time as two NUL-ended texts in a row, 11 + 9 = 20 bytes. Any
    // stamped entry gets the same moment, as the tests ask only whether a stamp is there.
    if (e.stamped)
        out.stamp = formatStampDate({2025, 1, 2}) + formatStampTime({0, 0, 0, 3, 4, 5});
    return out;
}

// Each test gets its own store and folder, and may open several projects in them, which the link
// tests need.
class SectionDirectoryTest : public ::testing::Test {
protected:
    // A project with a file in the test folder (groups are appended to it).
    int project(const std::string& name) {
        int s = 0;
        const std::string path = folder.file(name);
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        return s;
    }

    // Puts an entry at the end of the last group and returns its code. Calling appendGroup each
    // time does not give each entry a group of its own: after 130 calls the directory holds 3
    // groups, so one is added only as the last fills up.
    uint16_t add(int s, const SectionEntry& entry) {
        EXPECT_EQ(io.appendGroup(s), 0);
        const unsigned g = io.slot(s).directory->groupCount;
        SectionGroup* grp = io.group(s, g);
        const unsigned n = grp->entryCount() + 1u;
        grp->setEntry(n, entry);
        grp->setEntryCount(static_cast<uint16_t>(n));
        return makeCodenum(s, g, n);
    }
    uint16_t add(int s, const EntryShape& e) { return add(s, makeEntry(e)); }

    void setParent(uint16_t codenum, uint16_t parentCodenum) {
        SectionEntry e = io.sectionEntry(codenum);
        // Bit 15 marks the word as set, and the mask drops the slot, so a parent is looked for in
        // the same project. A word of 0 means no parent.
        e.parentWord = static_cast<uint16_t>(0x8000 | (parentCodenum & 0x0FFF));
        const auto a = decodeCodenum(codenum);
        io.group(a.slot, a.group)->setEntry(a.entry, e);
    }

    // Collects what a query yields by feeding each code into the next call, as callers of
    // firstSection and nextSection do. With skip set, stamped entries are passed over.
    std::vector<uint16_t> walk(int s, bool skip, const SectionQuery& q) {
        std::vector<uint16_t> out;
        for (uint16_t c = io.firstSection(s, skip, q); c != kNoSection; c = io.nextSection(c, skip, q)) {
            out.push_back(c);
            if (out.size() > 100)
                break;  // a walk that does not end fails the test instead of hanging it
        }
        return out;
    }

    TestFolder folder;
    orvalin::platform::ScriptedMessageSink sink;
    // Declared between sink and io on purpose: it needs the sink to exist, and as members are
    // destroyed in reverse order, the store is gone before the sink is taken away.
    orvalin::platform::ScopedMessageSink scopedSink{sink};
    KRVPIO io;
};

// Resets the query first and then fills it from the front, raising count with each criterion. The
// record has room for four, so callers pass at most four. An entry is selected if one of them
// matches.
SectionQuery query(std::initializer_list<SectionCriterion> criteria) {
    SectionQuery q;
    initSectionQuery(q);
    for (const auto& c : criteria)
        q.criteria[size_t(q.count++)] = c;
    return q;
}

// With no arguments this matches any type, state and flags but still asks for role 0; a test sets
// role, options, marker or link following on the result.
SectionCriterion criterion(uint32_t type = kAnyType, uint32_t state = kAnyState, uint8_t flagMask = kAnyFlags) {
    SectionCriterion c;
    c.type = type;
    c.state = state;
    c.flagMask = flagMask;
    return c;
}

}  // namespace

// ---- number texts ------------------------------------------------------------

TEST(SectionNumberText, FormatsByLength) {
    // The length decides the form: six digits become three pairs, and further pairs follow a dot
    // each, so "0123456789" gives "01 23 45.67.89". Other lengths, such as seven digits, and
    // numbers that already have blanks stay as they are.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"033000", "03 30 00"},       {"03300012", "03 30 00.12"}, {"03 30 00", "03 30 00"},
        {"012345.67", "01 23 45.67"}, {"0123456789", "01 23 45.67.89"},
        {"0123456", "0123456"},       {"12345", "12345"},          {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(formatSectionNumberText(c.in), c.out);
    }
}

// The mode is both input and output, and the width does not follow the text in every mode.
// "03300012" stays compact with width 8 in mode 1, becomes 11 characters with width still 8 in
// mode 2, and gets width 11 in mode 3.
TEST(SectionNumberText, FitsTheRunningHeaderColumn) {
    struct Case {
        const char* in;
        int mode;
        const char* out;
        int width;
        int modeAfter;
    } cases[] = {
        {"12345", 2, "12345", 8, 1},
        {"033000", 2, "03 30 00", 8, 1},
        {"033000", 3, "03 30 00", 8, 3},
        {"03300012", 1, "03300012", 8, 1},
        {"03300012", 0, "03300012", 8, 0},
        {"03300012", 2, "03 30 00.12", 8, 2},
        {"03 30 00", 2, "03 30 00", 8, 1},
        {"03300012", 3, "03 30 00.12", 11, 3},
        {"0123456789", 1, "0123456789", 10, 1},
        {"0123456789", 2, "01 23 45.67.89", 11, 2},
        {"0123456789", 3, "01 23 45.67.89", 14, 3},
        {"01 23 45.67", 1, "01 23 45.67", 11, 1},
        {"01 23 45.67.8", 3, "", 8, 3},
        {"01 23 45.67.89", 2, "01 23 45.67.89", 14, 2},
        {"0123456", 2, "", 8, 2},
        {"012345.67", 3, "", 8, 3},
        {"0123456789012345", 3, "", 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " mode " + std::to_string(c.mode));
        // The width starts at -1, a value no case expects, so the check proves that the function
        // wrote it.
        int width = -1, mode = c.mode;
        EXPECT_EQ(fitSectionNumber(c.in, &width, &mode), c.out);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(mode, c.modeAfter);
    }
    // Both pointers may be null; the text then comes out as in a mode that formats.
    EXPECT_EQ(fitSectionNumber("033000", nullptr, nullptr), "03 30 00");
}

// One descriptor is written in four ways: with both suffixes, with the first one alone, and as a
// file name with or without underscores. A suffix counts only if bit 7 is set, and the second only
// if the first is present.
TEST(SectionNumberText, SuffixesFollowOnlyASixCharacterNumber) {
    struct Case {
        const char* number;
        uint8_t s1, s2;
        const char* display;
        const char* first;
        const char* file;
        const char* fileUnderscored;
    } cases[] = {
        {"012345", 0x81, 0x82, "01 23 45.01.02", "01 23 45.01", "0123450102", "012345_01_02"},
        {"012345", 0x80 | 99, 0, "01 23 45.99", "01 23 45.99", "01234599", "012345_99"},
        {"012345", 0, 0x82, "01 23 45", "01 23 45", "012345", "012345"},
        {"12345", 0x81, 0x82, "12345", "12345", "12345", "12345"},
        {"A1000", 0, 0, "A1000", "A1000", "A1000", "A1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        SectionDescriptor d;
        d.number = makeField(c.number, 7);
        d.suffix1 = c.s1;
        d.suffix2 = c.s2;
        EXPECT_EQ(sectionNumberText(d), c.display);
        EXPECT_EQ(formatSectionNumber(d), c.first);
        EXPECT_EQ(sectionFileNumber(d, false), c.file);
        EXPECT_EQ(sectionFileNumber(d, true), c.fileUnderscored);
    }
}

// Five digits are grouped by the first two, so "33000" gives 33, and six digits likewise up to 49.
// Five characters led by A, G or Z have places of their own, and whatever fits no form goes to 58.
TEST(SectionNumberText, DivisionCodeCoversEveryNumberForm) {
    struct Case {
        const char* number;
        int division;
    } cases[] = {
        {"03300", 3},  {"33000", 33}, {"57999", 57}, {"58000", 58}, {"59000", 58},
        {"99999", 58}, {"60000", 58}, {"A1000", 49}, {"G1000", 55}, {"Z1000", 56},
        {"H1000", 58}, {"033000", 3}, {"499999", 49}, {"500000", 58}, {"03A00", 58},
        {"0330", 58},  {"", 58},      {"0330000", 58},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const int d = sectionDivisionCode(c.number);
        EXPECT_EQ(d, c.division);
        // The result is used as an index into the division counters, so it must stay in range for
        // any text, even an empty or malformed one.
        EXPECT_GE(d, 0);
        EXPECT_LT(d, DivisionCounts::kDivisions);
    }
}

// ---- queries -----------------------------------------------------------------

TEST(SectionQueryRecord, CriteriaAreAddedUpToFour) {
    SectionQuery q;
    // Dirties the query first, so that the checks show a real reset and not just the values of a
    // new object.
    q.count = 3;
    q.criteria[0].role = 4;
    initSectionQuery(q);
    EXPECT_EQ(q.count, 0);
    EXPECT_EQ(q.criteria[0].role, 0u);
    EXPECT_EQ(q.criteria[0].type, kAnyType);
    EXPECT_EQ(q.criteria[0].state, kAnyState);
    EXPECT_EQ(q.criteria[0].flagMask, kAnyFlags);
    // Fills all four places with types 0 to 3 and asks for the marker in the third alone. The
    // fifth criterion is then refused and leaves count at 4.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(addSectionQueryCriterion(q, uint32_t(i), 4, 0x10, i == 2));
    EXPECT_FALSE(addSectionQueryCriterion(q, 1, 1, 1, false));
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(q.criteria[2].type, 2u);
    EXPECT_EQ(q.criteria[2].needMarker, 1);
    EXPECT_EQ(q.criteria[3].flagMask, 0x10);
}

// Three answers are possible: -1 if the option is not set at all, otherwise its value 0 or 1. The
// result must not be used as a plain truth value, since -1 would count as true.
TEST(SectionQueryRecord, OptionTestNeedsTheOptionSet) {
    SectionDescriptor d;
    d.optionSet = 0x01;
    d.optionValue = 0x00;
    EXPECT_EQ(testSectionOption(d, 0x01), 0);
    EXPECT_EQ(testSectionOption(d, 0x02), -1);
    d.optionValue = 0x01;
    EXPECT_EQ(testSectionOption(d, 0x01), 1);
}

TEST_F(SectionDirectoryTest, QueriesSelectByRoleTypeStateFlagsAndOptions) {
    const int s = project("q.spp");
    const std::vector<EntryShape> entries = {
        /*0*/ {.type = 0, .state = 3},
        /*1*/ {.type = 1, .state = 3, .flags = 0x04},
        /*2*/ {.type = 0, .state = 4, .optionSet = 0x01, .optionValue = 0x00},
        /*3*/ {.type = 5, .state = 4, .optionSet = 0x01, .optionValue = 0x01, .marker = 1},
        /*4*/ {.type = 0, .state = 3, .stamped = true},
        /*5*/ {.role = 4, .type = 7, .state = 13},
        /*6*/ {.role = 1, .type = 0, .state = 3},
        /*7*/ {.type = 1, .state = 4, .flags = 0x02},
    };
    std::vector<uint16_t> code;
    for (const auto& e : entries)
        code.push_back(add(s, e));
    // Turns positions in the entry table into codes, so the expected lists can be read against the
    // numbered entries above.
    auto pick = [&](std::initializer_list<int> idx) {
        std::vector<uint16_t> v;
        for (int i : idx)
            v.push_back(code[size_t(i)]);
        return v;
    };
    SectionCriterion withOptions = criterion();
    // The mask names the options that must be set and the values say how. Entry 2 has option 1 set
    // to 0 and matches; entry 3 has it set to 1, and the others do not have it set, so they are
    // left out.
    withOptions.optionMask = 0x01;
    withOptions.optionValues = 0x00;
    SectionCriterion marked = criterion();
    marked.needMarker = 1;
    // Links and contents texts have roles other than 0, so a reset criterion passes them over.
    // They have to be asked for by role.
    SectionCriterion links = criterion();
    links.role = kRoleLink;
    SectionCriterion contents = criterion();
    contents.role = kRoleContentsTop;
    struct Case {
        const char* name;
        SectionQuery q;
        bool skip;
        std::vector<uint16_t> want;
    } cases[] = {
        {"reset criterion, skip stamped", query({criterion()}), true, pick({0, 1, 2, 3, 7})},
        {"reset criterion, stamped too", query({criterion()}), false, pick({0, 1, 2, 3, 4, 7})},
        {"type 1 any state", query({criterion(1)}), false, pick({1, 7})},
        {"union of type 1 and state 4", query({criterion(1), criterion(kAnyType, 4)}), false, pick({1, 2, 3, 7})},
        {"state 3 type 0", query({criterion(0, 3)}), true, pick({0})},
        {"flag mask 0x06", query({criterion(kAnyType, kAnyState, 0x06)}), false, pick({1, 7})},
        {"flag mask 0 matches nothing", query({criterion(kAnyType, kAnyState, 0)}), false, {}},
        {"option 0 set and valued 0", query({withOptions}), false, pick({2})},
        {"need marker", query({marked}), false, pick({3})},
        {"link entries", query({links}), false, pick({5})},
        {"contents text", query({contents}), false, pick({6})},
        {"no criteria", query({}), false, {}},
    };
    // A flag mask matches if it shares a bit with the entry: 0x06 finds both 0x04 and 0x02. A mask
    // of 0 shares none and so finds nothing, unlike kAnyFlags, which also accepts entries without
    // flags.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(s, c.skip, c.q), c.want);
    }
    // A count outside 0..4 reads only the four criteria the record holds
    // (here type 1 and three reset ones).
    SectionQuery wild = query({criterion(1)});
    wild.count = 1000;
    EXPECT_EQ(walk(s, false, wild), pick({0, 1, 2, 3, 4, 7}));
    wild.count = -5;
    EXPECT_EQ(walk(s, false, wild), std::vector<uint16_t>{});

    // The search starts behind the given code, so entry 0 leads to entry 1, and the last entry of
    // the type leads to kNoSection.
    EXPECT_EQ(io.nextSectionOfType(code[0], false, 1, kAnyState, kAnyFlags), code[1]);
    EXPECT_EQ(io.nextSectionOfType(code[7], false, 1, kAnyState, kAnyFlags), kNoSection);
    EXPECT_EQ(io.findSectionByRole(s, kRoleContentsTop), code[6]);
    EXPECT_EQ(io.findSectionByRole(s, 2), kNoSection);
    // Counts all entries, whatever their role or stamp, unlike a walk with a query.
    EXPECT_EQ(io.countSections(s), 8);
    EXPECT_EQ(io.firstSection(5, true, query({criterion()})), kNoSection);
}

// Odd positions get type 1, so 65 of the 130 entries are expected, in the order they were added.
// The walk has to pass from one group to the next, even where the last entry of a group does not
// match.
TEST_F(SectionDirectoryTest, WalksSpanGroupsInDirectoryOrder) {
    const int s = project("big.spp");
    std::vector<uint16_t> want;
    for (int i = 0; i < 130; ++i) {
        const uint16_t c = add(s, EntryShape{.type = uint32_t(i % 2)});
        if (i % 2)
            want.push_back(c);
    }
    EXPECT_EQ(io.slot(s).directory->groupCount, 3);
    std::vector<uint16_t> got;
    const SectionQuery q = query({criterion(1)});
    for (uint16_t c = io.firstSection(s, false, q); c != kNoSection; c = io.nextSection(c, false, q))
        got.push_back(c);
    EXPECT_EQ(got, want);
    EXPECT_EQ(io.countSections(s), 130);
}

TEST_F(SectionDirectoryTest, FollowedLinksYieldTheLinkedProjectInPlace) {
    const int a = project("a.spp");
    const int b = project("b.spp");
    const uint16_t a1 = add(a, EntryShape{});
    const uint16_t link = add(a, EntryShape{.role = kRoleLink, .type = 7, .state = 13});
    const uint16_t a2 = add(a, EntryShape{});
    const uint16_t b1 = add(b, EntryShape{});
    const uint16_t b2 = add(b, EntryShape{});
    ASSERT_EQ(io.setLinkedSlot(link, uint32_t(b)), 1);

    // Following puts the linked project's entries where the link stands: a1, then b1 and b2, then
    // a2. The slot of b remembers where to go back to, and that code must be cleared when its part
    // is done.
    SectionCriterion follow = criterion();
    follow.followLinks = 1;
    EXPECT_EQ(walk(a, false, query({follow})), (std::vector<uint16_t>{a1, b1, b2, a2}));
    EXPECT_EQ(io.slot(b).linkReturnCode, kNoSection);
    // Without following, the link entry is an entry of role 4.
    EXPECT_EQ(walk(a, false, query({criterion()})), (std::vector<uint16_t>{a1, a2}));
    SectionCriterion links = criterion();
    links.role = kRoleLink;
    EXPECT_EQ(walk(a, false, query({links})), (std::vector<uint16_t>{link}));
    // A link whose project is not open is tested like any entry.
    io.setLinkedSlot(link, 0xFFFF);
    links.followLinks = 1;
    EXPECT_EQ(walk(a, false, query({links})), (std::vector<uint16_t>{link}));
    io.setLinkedSlot(link, 99);  // no such slot
    EXPECT_EQ(walk(a, false, query({follow})), (std::vector<uint16_t>{a1, a2}));
}

// The walk of a enters b through toB; there toA leads back to a project being walked and self to b
// itself, so both are passed over, which gives a1, b1, b2. Starting at b gives b1, a1, b2 for the
// same reason.
TEST_F(SectionDirectoryTest, LinksRunningInALoopEndTheWalk) {
    const int a = project("a.spp");
    const int b = project("b.spp");
    const uint16_t a1 = add(a, EntryShape{});
    const uint16_t toB = add(a, EntryShape{.role = kRoleLink});
    const uint16_t b1 = add(b, EntryShape{});
    const uint16_t toA = add(b, EntryShape{.role = kRoleLink});
    const uint16_t self = add(b, EntryShape{.role = kRoleLink});
    const uint16_t b2 = add(b, EntryShape{});
    io.setLinkedSlot(toB, uint32_t(b));
    io.setLinkedSlot(toA, uint32_t(a));
    io.setLinkedSlot(self, uint32_t(b));
    SectionCriterion follow = criterion();
    follow.followLinks = 1;
    const SectionQuery q = query({follow});
    EXPECT_EQ(walk(a, false, q), (std::vector<uint16_t>{a1, b1, b2}));
    EXPECT_EQ(walk(b, false, q), (std::vector<uint16_t>{b1, a1, b2}));

    // A walk abandoned inside b leaves its return code; a new walk of b
    // alone must not wander back into a.
    EXPECT_EQ(io.firstSection(a, false, q), a1);
    EXPECT_EQ(io.nextSection(a1, false, q), b1);
    EXPECT_NE(io.slot(b).linkReturnCode, kNoSection);
    EXPECT_EQ(walk(b, false, query({criterion()})), (std::vector<uint16_t>{b1, b2}));
}

TEST_F(SectionDirectoryTest, LanguageFilterFollowsTypeOptionsAndFormat) {
    const int s = project("lang.spp");
    SectionEntry french = makeEntry({});
    // 0x81 is the French bit 0x01 together with bit 7, which says that the format holds values of
    // its own. Without bit 7 the French bit does not count, as the next entry shows.
    french.format.flags = 0x81;
    SectionEntry notOwnFrench = makeEntry({});
    notOwnFrench.format.flags = 0x01;
    struct Case {
        const char* name;
        SectionEntry entry;
        int english, frenchResult;
    } cases[] = {
        {"plain English", makeEntry({}), 1, 0},
        {"own French format", french, 0, 1},
        {"French bit without own value", notOwnFrench, 1, 0},
        {"structured is bilingual", makeEntry({.type = 1}), 1, 1},
        {"option says French", makeEntry({.type = 5, .optionSet = 1, .optionValue = 1}), 0, 1},
        {"option says English", makeEntry({.type = 1, .optionSet = 1, .optionValue = 0}), 1, 1},
        {"external is bilingual", makeEntry({.type = 5}), 1, 1},
        {"type 8 is bilingual", makeEntry({.type = 8}), 1, 1},
    };
    std::vector<uint16_t> codes;
    for (auto& c : cases)
        codes.push_back(add(s, c.entry));
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(io.isSectionInLanguage(codes[i], kLanguageEnglish), cases[i].english);
        EXPECT_EQ(io.isSectionInLanguage(codes[i], kLanguageFrench), cases[i].frenchResult);
        EXPECT_EQ(io.isSectionInLanguage(codes[i], kLanguageEither), 1);
    }
    const SectionQuery q = query({criterion()});
    // The query is applied first and the language after it: codes[2] matches the query but is not
    // French, so the next French one is codes[3]. If nothing matches, even the last-section search
    // returns kNoSection.
    EXPECT_EQ(io.firstSectionInLanguage(s, false, q, kLanguageFrench), codes[1]);
    EXPECT_EQ(io.nextSectionInLanguage(codes[1], false, q, kLanguageFrench), codes[3]);
    EXPECT_EQ(io.lastSectionInLanguage(s, false, q, kLanguageEnglish), codes[7]);
    EXPECT_EQ(io.lastSectionInLanguage(s, false, query({criterion(9, 12)}), kLanguageEnglish), kNoSection);
}

// ---- entry fields ----------------------------------------------------------------

TEST_F(SectionDirectoryTest, SettersRefuseBitFifteenAndMissingEntries) {
    const int s = project("set.spp");
    const uint16_t c = add(s, EntryShape{});
    const uint16_t missing = makeCodenum(s, 1, 40);
    for (uint16_t bad : {uint16_t(c | 0x8000), missing, makeCodenum(7, 1, 1)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(io.setCopyTarget(bad, 5), 0);
        EXPECT_EQ(io.setSeriesPageCount(bad, 5), 0);
        EXPECT_EQ(io.setLinkedSlot(bad, 2), 0);
        EXPECT_EQ(io.stampSection(bad), 0);
        EXPECT_EQ(io.clearSectionStamp(bad), 0);
        EXPECT_FALSE(io.getSectionStamp(bad));
        EXPECT_EQ(io.getSectionWorkData(bad), nullptr);
        EXPECT_EQ(io.getSectionWorkDataLength(bad), 0u);
        EXPECT_TRUE(io.getSectionEntry(bad).empty());
        EXPECT_EQ(io.selectSection(bad, 2, true), 0);
    }
    // Bit 15 is refused in the section code but not in the stored value, which comes back
    // unchanged.
    EXPECT_EQ(io.setCopyTarget(c, 0x8000), 1);
    EXPECT_EQ(io.getCopyTarget(c), 0x8000);
    io.clearCopyTargets(s);
    EXPECT_EQ(io.getCopyTarget(c), 0);
    EXPECT_EQ(io.setSeriesPageCount(c, 12), 1);
    EXPECT_EQ(io.getSeriesPageCount(c), 12);
    io.clearSeriesPageCounts(s);
    EXPECT_EQ(io.getSeriesPageCount(c), 0);
    EXPECT_EQ(io.getLinkedSlot(c), 0xFFFFu);
}

TEST_F(SectionDirectoryTest, SectionFlagsBecomeTheSectionsOwnAndMarkDirty) {
    const int s = project("flags.spp");
    SectionEntry e = makeEntry({});
    e.format.flags = 0x02;  // holds no values of its own yet
    const uint16_t c = add(s, e);
    auto* st = io.groupState(s, 1);
    EXPECT_EQ(io.testSectionFlag(c, 0x02), 1);
    // The bit is already on, yet the call changes the entry: it adds bit 7 to make the value the
    // section's own, and marks both entry and group dirty so that it is saved.
    io.setSectionFlag(c, 0x02, true);
    EXPECT_EQ(io.sectionEntry(c).format.flags, 0x82);  // only bit 7 was missing
    EXPECT_EQ(st->entryDirty[0], 1u);
    EXPECT_EQ(st->groupDirty, 1u);
    st->entryDirty[0] = st->groupDirty = 0;
    io.setSectionFlag(c, 0x02, true);
    EXPECT_EQ(st->entryDirty[0], 0u);
    // Clearing takes away just the bits that were named: 0x82 without 0x03 leaves 0x80. The
    // section keeps its own value, now off, and does not fall back to the project's.
    io.setSectionFlag(c, 0x03, false);
    EXPECT_EQ(io.sectionEntry(c).format.flags, 0x80);
    EXPECT_EQ(st->entryDirty[0], 1u);
    io.setSectionAuxFlag(c, 0x40, true);
    EXPECT_EQ(io.sectionEntry(c).format.auxFlags, 0xC0);
    EXPECT_EQ(io.getSectionFontName(c), "Courier New");
    std::span<uint8_t> layout;
    EXPECT_EQ(io.getSectionHdrLayout(c, &layout), 1);
    EXPECT_EQ(layout.size(), kHdrLayoutSize);
}

TEST_F(SectionDirectoryTest, WorkDataIsClearedAndDetachedFormatsHandedBack) {
    const int s = project("work.spp");
    const uint16_t c = add(s, EntryShape{});
    auto* st = io.groupState(s, 1);
    // Fills the working state directly, one field of each kind, so that the checks can tell
    // whether clearing misses one.
    st->workData[0] = std::string("text");
    st->workLength[0] = 4;
    st->workPart1[0] = std::string("part1");
    st->pendingLayout[0] = std::make_unique<HdrLayoutBytes>();
    st->workFormat[0] = std::make_unique<SectionFormat>();
    ASSERT_NE(io.getSectionWorkData(c), nullptr);
    EXPECT_EQ(*io.getSectionWorkData(c), "text");
    SectionFormat* format = io.getWorkFormat(c);
    // With true, the two formats pass to the caller instead of being destroyed. It is the same
    // object as before, so pointers to it hold as long as the returned value lives.
    DetachedWorkFormat kept = io.clearWorkData(c, true);
    EXPECT_EQ(kept.workFormat.get(), format);
    EXPECT_NE(kept.pendingLayout, nullptr);
    EXPECT_EQ(io.getSectionWorkData(c), nullptr);
    EXPECT_EQ(io.getSectionWorkDataLength(c), 0u);
    EXPECT_FALSE(st->workPart1[0]);
    EXPECT_EQ(io.getPendingLayout(c), nullptr);
    st->workFormat[0] = std::make_unique<SectionFormat>();
    // With false the format is destroyed, so a pointer taken from getWorkFormat earlier is no
    // longer valid.
    EXPECT_EQ(io.clearWorkData(c, false).workFormat, nullptr);
    EXPECT_EQ(io.getWorkFormat(c), nullptr);
}

// ---- project header ------------------------------------------------------------------

TEST_F(SectionDirectoryTest, ListOfContentsSuffixMarksTheHeaderOnlyWhenItsValueChanges) {
    const int s = project("loc.spp");
    struct Case {
        const char* text;
        const char* stored;
        bool dirty;
    } cases[] = {
        {"1", "1", true}, {"01", "01", false}, {"2", "2", true},
        {"00002", "000", true}, {"", "", false}, {"x", "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Reset before each step, since the flag would otherwise stay set from the step before.
        // The text is not reset: each case is judged against the one above it.
        io.slot(s).headerDirty = 0;
        io.setLocNumberSuffix(s, c.text);
        EXPECT_EQ(fieldText(io.slot(s).header->locSuffix), c.stored);
        EXPECT_EQ(io.slot(s).header->locSuffix.size(), 4u);
        EXPECT_EQ(io.slot(s).headerDirty != 0, c.dirty);
    }
}

TEST_F(SectionDirectoryTest, ProjectFlagsAndWidth) {
    const int s = project("hdr.spp");
    ProjectHeader& h = *io.slot(s).header;
    h.pFlagsSet = 0x0010;
    h.pFlagsValues = 0x0001;
    h.locOptions = 0x05;
    // One shared bit is enough: 0x0030 meets 0x0010. The second check shows that the words for set
    // options and for their values are kept apart, as 0x0001 is present only in the values.
    EXPECT_EQ(io.testProjectFlagsSet(s, 0x0030), 1);
    EXPECT_EQ(io.testProjectFlagsSet(s, 0x0001), 0);
    EXPECT_EQ(io.testProjectFlagsValues(s, 0x0001), 1);
    EXPECT_EQ(io.testLocFlag(s, 2), 0);
    EXPECT_EQ(io.testLocFlag(s, 4), 1);
    EXPECT_EQ(io.testProjectFormatFlag(s, 0x80), 1);

    const uint16_t follows = add(s, EntryShape{});
    SectionEntry own = makeEntry({});
    // Bit 7 together with 0x08 says that the width is the section's own, so a new project width
    // leaves its 500 alone. A stamped section keeps the old width too, as it is finished.
    own.format.flags = 0x88;
    own.format.width = 500;
    const uint16_t keepsOwn = add(s, own);
    const uint16_t stamped = add(s, EntryShape{.stamped = true});
    io.slot(s).headerDirty = 0;
    // The default width is already 660, so nothing is written and the header stays clean.
    io.setProjectDocWidth(s, 660);  // equal: nothing
    EXPECT_EQ(io.slot(s).headerDirty, 0);
    io.setProjectDocWidth(s, 700);
    EXPECT_EQ(io.slot(s).headerDirty, 1);
    EXPECT_EQ(h.defaultFormat.width, 700);
    EXPECT_EQ(io.sectionEntry(follows).format.width, 700);
    EXPECT_EQ(io.sectionEntry(keepsOwn).format.width, 500);
    EXPECT_EQ(io.sectionEntry(stamped).format.width, 660);
}

TEST_F(SectionDirectoryTest, CustomHeaderLayoutIsConvertedToTheDefaultFamily) {
    const int s = project("layout.spp");
    ProjectHeader& h = *io.slot(s).header;
    HdrLayoutBytes* layout = nullptr;
    EXPECT_EQ(io.getProjectHdrLayout(s, &layout), 0);
    // The caller gets a pointer into the header itself, not a copy, so changes made through it
    // change the project. The custom layout is given out only if the header has one; otherwise the
    // pointer is left alone.
    EXPECT_EQ(layout, &h.layout);
    layout = nullptr;
    EXPECT_EQ(io.getProjectCustomLayout(s, &layout), 0);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(io.convertProjectHdrLayout(s), 0);  // no custom header

    orvalin::text::HdrLayout krv;
    orvalin::text::setHdrLayoutDefaults(krv);
    orvalin::text::setHdrLayoutItems(krv, orvalin::text::kHdrKindKRV, false);
    krv.toBytes(h.layout.data());
    h.customHeader = 1;
    // The low three bits of headerOptions choose the default family, and byte 1 of the layout
    // tells its kind. Conversion happens only if the two differ, so the first call returns 0 and
    // leaves the header clean.
    h.headerOptions = 1;  // KRV default: same family
    EXPECT_EQ(io.convertProjectHdrLayout(s), 0);
    h.headerOptions = 2;
    io.slot(s).headerDirty = 0;
    EXPECT_EQ(io.convertProjectHdrLayout(s), 1);
    EXPECT_EQ(h.layout[1], orvalin::text::kHdrKindCSC);
    EXPECT_EQ(io.slot(s).headerDirty, 1);
    h.headerOptions = 5;  // no family: back to KRV, and the default kind becomes 1
    EXPECT_EQ(io.convertProjectHdrLayout(s), 1);
    EXPECT_EQ(h.layout[1], orvalin::text::kHdrKindKRV);
    EXPECT_EQ(h.headerOptions & 7, 1);
    io.clearCustomHeaderFlag(s);
    EXPECT_EQ(h.customHeader, 0);
}

// ---- version links, marks and stamps ---------------------------------------------------

TEST_F(SectionDirectoryTest, LinkingAVersionSetsChildLinksAndChain) {
    const int s = project("link.spp");
    const uint16_t v1 = add(s, EntryShape{});
    const uint16_t v2 = add(s, EntryShape{});
    const uint16_t v3 = add(s, EntryShape{});
    auto* st = io.groupState(s, 1);
    // Only the first version gets a master code, so the later check on v3 proves that linking
    // passes it on.
    st->masterCode[0] = 77;
    // The first argument is the new version and the second its parent. The first child takes link
    // 1 and the next takes link 2, and the basecode of the whole chain, parent included, becomes
    // the first child.
    io.linkSectionVersion(v2, v1);
    io.linkSectionVersion(v3, v1);
    EXPECT_EQ(st->childLink1[0], v2 & 0xFFF);
    EXPECT_EQ(st->childLink2[0], v3 & 0xFFF);
    EXPECT_EQ(io.getBasecode(v1), v2 & 0xFFF);
    EXPECT_EQ(io.getBasecode(v3), v2 & 0xFFF);
    EXPECT_EQ(io.getMasterCode(v3), 77);
    EXPECT_EQ(io.sectionEntry(v3).parentWord, 0x8000 | (v1 & 0xFFF));
    uint16_t parent = 0;
    EXPECT_EQ(io.getParentSection(v3, false, &parent, false), 1);
    EXPECT_EQ(parent, v1 & 0xFFF);
    EXPECT_EQ(io.getParentSection(v1, false, &parent, false), 0);
}

// Bad data may make the parent words run in a circle, here a to c, c to b and b to a. A walk along
// them must end by itself, with "none found" where it looks for an open version or the oldest
// parent.
TEST_F(SectionDirectoryTest, VersionWalksStopOnALoopInTheParentWords) {
    const int s = project("loop.spp");
    // Three stamped, superseded versions whose parent words run in a circle.
    const uint16_t a = add(s, EntryShape{.state = 6, .stamped = true});
    const uint16_t b = add(s, EntryShape{.state = 6, .stamped = true});
    const uint16_t c = add(s, EntryShape{.state = 6, .stamped = true});
    setParent(a, c);
    setParent(b, a);
    setParent(c, b);
    auto* st = io.groupState(s, 1);
    for (int i = 0; i < 3; ++i)
        st->basecode[size_t(i)] = a & 0xFFF;

    // Any member of the circle will do, since a circle has no true first version; what matters is
    // that the call returns.
    const uint16_t first = io.findBasecode(b);
    EXPECT_TRUE(first == (a & 0xFFF) || first == (b & 0xFFF) || first == (c & 0xFFF));
    uint16_t open = 0;
    EXPECT_EQ(io.findOpenVersion(b, &open), 0);
    EXPECT_EQ(open, kNoSection);
    uint16_t parent = 0;
    EXPECT_EQ(io.getParentSection(b, true, &parent, false), 0);
    EXPECT_GE(io.selectSection(b, 2, false), 1);
    EXPECT_EQ(io.selectSection(b, 1, false), 2);

    // A parent word naming an entry the directory does not hold ends the walk too.
    SectionEntry e = io.sectionEntry(a);
    // Sets a parent word with bit 15 on but an entry beyond the three that exist. The version then
    // counts as having no parent and is its own basecode.
    e.parentWord = 0x8000 | (39 << 6);
    io.group(s, 1)->setEntry(1, e);
    EXPECT_EQ(io.findBasecode(a), a & 0xFFF);
    EXPECT_EQ(io.getParentSection(a, false, &parent, false), 0);
    EXPECT_EQ(io.getParentSection(a, true, &parent, false), 0);
}

// A chain selection remembers the versions it marked with all their parents
// and stops there next time; a walk cut short by a structured version, a
// forced walk after it, a single mark in the middle and cleared marks all
// give the counts of a full walk.
TEST_F(SectionDirectoryTest, ChainSelectionCountsStayTrueWhenWalksStopEarly) {
    const int s = project("chainmarks.spp");
    const uint16_t v1 = add(s, EntryShape{.state = 4, .stamped = true});
    const uint16_t v2 = add(s, EntryShape{.state = 4, .stamped = true});
    const uint16_t v3 = add(s, EntryShape{.type = 1, .state = 4, .stamped = true});
    const uint16_t v4 = add(s, EntryShape{.state = 4, .stamped = true});
    const uint16_t v5 = add(s, EntryShape{.state = 4});
    setParent(v2, v1);
    setParent(v3, v2);
    setParent(v4, v3);
    setParent(v5, v4);
    // The parent words were written straight into the entries, so the links and basecodes kept
    // beside them must be built again before a chain can be selected.
    io.rebuildSectionLinks(s);
    // Shows the marks from oldest to newest as digits, so "00011" means that v4 and v5 are
    // selected.
    auto marks = [&] {
        std::string m;
        for (uint16_t v : {v1, v2, v3, v4, v5})
            m += io.isSectionSelected(v) ? '1' : '0';
        return m;
    };

    EXPECT_EQ(io.selectSection(v5, 2, false), 2);  // v5 marked as itself, v4; stops before v3
    EXPECT_EQ(marks(), "00011");
    // The entry that was asked for is counted even if it was marked before, so three new marks
    // give 4. By the same rule, selecting a chain that is fully marked returns 1, as in the next
    // check.
    EXPECT_EQ(io.selectSection(v4, 2, true), 4);  // v3, v2, v1 newly marked
    EXPECT_EQ(marks(), "11111");
    EXPECT_EQ(io.selectSection(v2, 2, true), 1);

    io.clearSectionSelection(s);
    // Mode 0 marks this one version without its parents. A later chain walk must not take that
    // mark as a sign that v2 and v1 are done: it counts v5, v4, v2 and v1, which makes 4.
    EXPECT_EQ(io.selectSection(v3, 0, true), 1);
    EXPECT_EQ(io.selectSection(v5, 2, true), 4);  // the single mark on v3 does not end the walk
    for (uint16_t v : {v1, v2, v4, v5})
        EXPECT_EQ(io.selectSection(v, 2, true), 1);

    io.clearSectionSelection(s);
    EXPECT_EQ(marks(), "00000");
    // Starting from the oldest version still marks all five, so the selection begins at the newest
    // one and works back through the parents.
    EXPECT_EQ(io.selectSection(v1, 2, true), 5);

}

TEST_F(SectionDirectoryTest, OpenVersionAndSelectionFollowTheChain) {
    const int s = project("chain.spp");
    const uint16_t v1 = add(s, EntryShape{.state = 2, .stamped = true});
    const uint16_t v2 = add(s, EntryShape{.state = 4, .stamped = true});
    const uint16_t v3 = add(s, EntryShape{.state = 4});
    const uint16_t structured = add(s, EntryShape{.type = 1});
    setParent(v2, v1);
    setParent(v3, v2);
    auto* st = io.groupState(s, 1);
    for (int i = 0; i < 3; ++i)
        st->basecode[size_t(i)] = v1 & 0xFFF;  // the chain's basecode names a stamped entry

    uint16_t open = 0;
    EXPECT_EQ(io.findOpenVersion(v3, &open), 0);  // v1 stamped, its parents run out
    // With the basecode set to the unstamped v3, the search finds it from any member of the chain.
    // It returns the full code with the slot, unlike the masked basecode it started from.
    st->basecode.fill(v3 & 0xFFF);
    EXPECT_EQ(io.findOpenVersion(v1, &open), 1);
    EXPECT_EQ(open, v3);
    EXPECT_EQ(io.findBasecode(v3), v1 & 0xFFF);  // stops at v1, in state 2
    EXPECT_EQ(io.findOpenVersion(structured, &open), 0);

    // A structured section is refused unless the last argument forces it, and a refusal leaves it
    // unmarked.
    EXPECT_EQ(io.selectSection(structured, 0, false), 0);
    EXPECT_EQ(io.isSectionSelected(structured), 0u);
    EXPECT_EQ(io.selectSection(structured, 0, true), 1);
    EXPECT_EQ(io.selectSection(v1, 2, false), 3);  // v3 and v2 newly marked, v1 already
    EXPECT_EQ(io.isSectionSelected(v2), 1u);
    EXPECT_EQ(io.selectSection(v1, 2, false), 1);
    io.clearSectionSelection(s);
    EXPECT_EQ(io.selectSection(v3, 1, false), 2);
    EXPECT_EQ(io.selectSection(v3, 1, false), 1);

    CodenumList list;
    DivisionCounts counts;
    // lastIndex is the last position used, so two entries give 1. Each item holds the division in
    // the top byte and the code below it: number 033000 gives 3 shifted up by 24 bits, joined with
    // the code.
    EXPECT_EQ(io.collectSelectedByDivision(s, list, counts), 2);
    EXPECT_EQ(list.lastIndex, 1);
    EXPECT_EQ(list.items[0], (3u << 24) | v1);
    EXPECT_EQ(counts.counts[3], 2u);
    EXPECT_EQ(counts.highest, 3);
}

// "99000", "59000" and "xyz" fall into 58, "Z1000" into 56 and "499999" into 49, so the five
// sections make counts of 3, 1 and 1. No selected section may be lost because its number has an
// odd form.
TEST_F(SectionDirectoryTest, SelectedNumbersOfEveryFormAreCounted) {
    const int s = project("div.spp");
    const char* numbers[] = {"99000", "59000", "Z1000", "499999", "xyz"};
    for (const char* n : numbers)
        io.selectSection(add(s, EntryShape{.number = n}), 0, false);
    CodenumList list;
    DivisionCounts counts;
    EXPECT_EQ(io.collectSelectedByDivision(s, list, counts), 5);
    EXPECT_EQ(counts.counts[58], 3u);
    EXPECT_EQ(counts.counts[56], 1u);
    EXPECT_EQ(counts.counts[49], 1u);
    EXPECT_EQ(counts.highest, 58);
    EXPECT_EQ(list.items[0] >> 24, 58u);
}

TEST_F(SectionDirectoryTest, StampsWriteTheClockAndClearOnlyWhereAllowed) {
    // Fixes the time before anything is stamped, so the expected text is exact. The scoped clock
    // ends with the test and does not affect others.
    orvalin::platform::FixedClock clock({2026, 3, 4, 5, 6, 7, 3});
    orvalin::platform::ScopedClock useClock(clock);
    const int s = project("stamp.spp");
    const uint16_t base = add(s, EntryShape{.state = 2});
    const uint16_t older = add(s, EntryShape{.state = 4, .stamped = true});
    io.groupState(s, 1)->basecode[0] = base & 0xFFF;
    setParent(base, older);

    EXPECT_EQ(io.stampSection(base), 1);
    const auto stamp = io.getSectionStamp(base);
    ASSERT_TRUE(stamp);
    // The literal is split after the NUL, since "\0" followed by "05" would be read as one octal
    // escape. The length 20 takes in both NULs.
    EXPECT_EQ(*stamp, std::string("2026/03/04\0" "05:06:07\0", 20));
    // Stamping does more than write the time: it moves the section to state 6, cuts it from its
    // parent and marks it dirty so that it is saved.
    EXPECT_EQ(io.sectionEntry(base).descriptor.state, 6);
    EXPECT_EQ(io.sectionEntry(base).parentWord, 0);
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[0], 1u);

    clock.set({2027, 1, 1, 0, 0, 0, 5});
    EXPECT_EQ(io.stampSection(base), 1);  // already stamped: unchanged
    EXPECT_EQ(*io.getSectionStamp(base), *stamp);
    // Returns 1 although nothing is cleared, so the result tells that the code was good and not
    // that the stamp is gone. In state 4, as for the older version below, the stamp really goes.
    EXPECT_EQ(io.clearSectionStamp(base), 1);  // state 6 keeps its stamp
    EXPECT_EQ(*io.getSectionStamp(base), *stamp);

    EXPECT_EQ(io.clearSectionStamp(older), 1);
    EXPECT_FALSE(io.sectionEntry(older).isStamped());
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[1], 1u);
}

TEST_F(SectionDirectoryTest, ReleasingLinksClosesProjectsNoLongerReferred) {
    const int a = project("a.spp");
    const int b = project("b.spp");
    const uint16_t toB = add(a, EntryShape{.role = kRoleLink});
    const uint16_t toB2 = add(a, EntryShape{.role = kRoleLink});
    const uint16_t self = add(a, EntryShape{.role = kRoleLink});
    io.setLinkedSlot(toB, uint32_t(b));
    io.setLinkedSlot(toB2, uint32_t(b));
    io.setLinkedSlot(self, uint32_t(a));
    // The count must equal the number of links to b, here two. Each released link takes one off,
    // and b is closed when none is left; with a higher count it would stay open.
    io.slot(b).linkRefCount = 2;
    EXPECT_EQ(io.releaseLinkedProjects(a), 0);
    EXPECT_FALSE(io.isValidSlot(b));
    // The link of a to itself is reset as well but must not close a, as the release is still
    // working on it.
    EXPECT_TRUE(io.isValidSlot(a));
    EXPECT_EQ(io.getLinkedSlot(toB), 0xFFFFu);
    EXPECT_EQ(io.getLinkedSlot(self), 0xFFFFu);
    // Three slots that hold no project: b, closed just now, then 0, and one that was not opened.
    EXPECT_EQ(io.releaseLinkedProjects(b), kBadSlot);
    EXPECT_EQ(io.releaseLinkedProjects(0), kBadSlot);
    EXPECT_EQ(io.releaseLinkedProjects(9), kBadSlot);
}
