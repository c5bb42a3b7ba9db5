/*
 * Checks how designations of standards such as "CSA A23.1-04" are found and taken apart. A code
 * packs a record, an entry and a spelling of an organization table; the prefix match produces it,
 * and the measuring, normalizing and parsing calls take it to choose the rules for that
 * organization. Some tests restate the lookup rule as a plain walk through the table and compare
 * the answers, so they follow the table when it changes. The last tests drive the section-text
 * scanner over a sentence and run the calls on random text to check their bounds.
 */
#include "sgml/designations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/texthelpers.h"

using namespace orvalin::sgml;
using namespace std::string_literals;

namespace {

// The arguments are record, entry and spelling. Records and entries count from zero, spellings
// from one. This code and the next differ in the spelling alone.
constexpr StandardOrgCode kCsa = makeStandardOrgCode(0, 3, 2);       // "CSA"
constexpr StandardOrgCode kCsaDash = makeStandardOrgCode(0, 3, 1);   // "CSA-"
constexpr StandardOrgCode kCanCgsb = makeStandardOrgCode(3, 0, 2);   // "CAN/CGSB"
constexpr StandardOrgCode kAstm = makeStandardOrgCode(5, 0, 2);      // "ASTM"
constexpr StandardOrgCode kCan2 = makeStandardOrgCode(2, 0, 1);      // "CAN2-"
constexpr StandardOrgCode kUl = makeStandardOrgCode(19, 1, 1);       // "UL"
constexpr StandardOrgCode kSspc = makeStandardOrgCode(16, 1, 4);     // "SSPC"

// Kept as a string of its own because a hex escape takes in all hex digits after it: written in
// one literal, the A of "A23.1" would become part of the escape.
const std::string H = "\xB0";  // hard space

}  // namespace

TEST(Designations, CodesNameSpellingsAndEntries) {
    EXPECT_EQ(standardOrgSpelling(kCsa), "CSA");
    EXPECT_EQ(standardOrgSpelling(kCsaDash), "CSA-");
    // The name belongs to the entry, so it is the same whichever spelling the code holds: "CSA-"
    // still gives "CSA".
    EXPECT_EQ(standardOrgName(kCsaDash), "CSA");
    EXPECT_EQ(standardOrgName(kUl), "UL");
    EXPECT_EQ(orgRecordOf(kAstm), 5);
    EXPECT_EQ(orgEntryOf(kCsa), 3);
    EXPECT_EQ(orgSpellingOf(kCsa), 2);
    // Record and entry share the low byte, with the entry in units of 64: record 0 and entry 3
    // give 192. The spelling lies outside that byte.
    EXPECT_EQ(kCsa & 0xFF, 3 * 64);
    EXPECT_EQ(standardOrgSpelling(makeStandardOrgCode(60, 0, 1)), "");  // no such record
    EXPECT_EQ(standardOrgSpelling(makeStandardOrgCode(2, 1, 1)), "");   // unused entry
}

TEST(Designations, EveryCodeNamesWhatTheTableHolds) {
    // Takes each code below 0x400, then samples the rest of the 16-bit range. The step of 0x3FF is
    // one short of 0x400, so the low ten bits differ from sample to sample: 0x400, 0x7FF, 0xBFE.
    // Codes that name nothing must agree with the table lookup too.
    for (int index = 0; index < 0x10000; index += index < 0x400 ? 1 : 0x3FF) {
        const auto code = static_cast<StandardOrgCode>(index);
        SCOPED_TRACE(index);
        const auto record = static_cast<std::size_t>(orgRecordOf(code));
        const auto entry = static_cast<std::size_t>(orgEntryOf(code));
        EXPECT_EQ(standardOrgSpelling(code),
                  orvalin::text::standardsOrgSpelling(record, entry, static_cast<std::size_t>(orgSpellingOf(code))));
        EXPECT_EQ(standardOrgName(code), orvalin::text::standardsOrgDisplayName(record, entry));
    }
}

TEST(Designations, AReferenceIdNamesTheFirstEntryWhoseNameItBegins) {
    const auto asciiLower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The general rule: records in order, each record's entries up to the
    // first unused one.
    const auto firstEntry = [&](std::string_view id) -> std::optional<StandardOrgCode> {
        for (int record = 0; record < static_cast<int>(orvalin::text::standardsOrgCount); ++record)
            for (int entry = 0; entry < 4; ++entry) {
                const std::string_view name = standardOrgName(makeStandardOrgCode(record, entry, 1));
                // An unused entry ends this record, and the search goes on with the next one.
                if (name.empty())
                    break;
                // The length is compared first because std::equal reads as many characters of the
                // id as the name has.
                if (id.size() >= name.size() &&
                    std::equal(name.begin(), name.end(), id.begin(),
                               [&](char a, char b) { return asciiLower(a) == asciiLower(b); }))
                    return makeStandardOrgCode(record, entry, 1);
            }
        return std::nullopt;
    };
    std::vector<std::string> ids{"", "X", "ANSI", "ansi/astm", "ANSI/ASTMX", "ANSIX", "CSA", "CAN/CSA", "UL", "ULC",
                                 "OTHR", "AA", "A", "ASTM A123", "CAN3/CSA"};
    // Adds each name by itself, with a tail, and without its first character, which may name
    // another entry or none.
    for (int record = 0; record < static_cast<int>(orvalin::text::standardsOrgCount); ++record)
        for (int entry = 0; entry < 4; ++entry)
            if (const std::string_view name = standardOrgName(makeStandardOrgCode(record, entry, 1)); !name.empty())
                ids.insert(ids.end(), {std::string(name), std::string(name) + "-1", std::string(name.substr(1))});
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(standardOrgEntryNamedBy(id), firstEntry(id));
    }
    // Record 8 comes before the plain "ANSI" of record 11, so the longer name wins here; "ANSIX"
    // does not begin with it and falls through to record 11.
    EXPECT_EQ(standardOrgEntryNamedBy("ansi/astm"), makeStandardOrgCode(8, 1, 1));
    EXPECT_EQ(standardOrgEntryNamedBy("ANSIX"), makeStandardOrgCode(11, 2, 1));
}

TEST(Designations, FindsTheEarliestAcronymAfterADelimiter) {
    struct Case {
        std::string text;
        bool sectionText;
        std::size_t limit;
        std::optional<std::size_t> position;
        // The delimiter is an int so that 0xB0 compares as 176 rather than as a negative char, and
        // so that -1 can stand for the line start. It is not compared when nothing is expected.
        int delimiter;
    };
    const Case cases[] = {
        {"see CSA A23.1", false, 99, 4, ' '},
        {"(ASTM C150)", false, 99, 1, '('},
        {"SOUL UL 1", false, 99, {}, 0},  // only the first UL counts, and it is inside a word
        {"CSA A23.1", false, 99, 0, -1},  // at the line start
        {"ASTM C150 and CSA A23", false, 99, 0, -1},
        {"see CSA A23", false, 4, {}, 0},  // begins at the limit
        {"[CSA A23]", true, 99, 1, '['},
        {"[CSA A23]", false, 99, {}, 0},
        {"x" + H + "CGSB 1", false, 99, 2, 0xB0},
        {"text 1234 text", false, 99, {}, 0},
        {"per CAN/CSA-A23.1", false, 99, 4, ' '},
        {"Use ANSI/AWWA C651", false, 99, 4, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = findStandardOrgAcronym(c.text, 0, c.limit, 0, c.sectionText);
        ASSERT_EQ(found.has_value(), c.position.has_value());
        if (found) {
            // Positions count from the start of the text and point at the acronym itself, not at
            // the delimiter before it.
            EXPECT_EQ(found->position, *c.position);
            EXPECT_EQ(found->delimiter, c.delimiter);
        }
    }
    // A search from inside a buffer sees the delimiter before its start.
    const std::string buffer = "Refer to (CSA A23.1)";
    const auto found = findStandardOrgAcronym(buffer, 10, buffer.size(), 0, false);
    ASSERT_TRUE(found);
    // The position is counted from the buffer's start, not from where the search began.
    EXPECT_EQ(found->position, 10u);
    EXPECT_EQ(found->delimiter, '(');
}

TEST(Designations, EveryAcronymIsFoundAndNearMissesAreNot) {
    const std::string_view acronyms[] = {
        "UL",   "CAN",  "CGA",  "CISC/CPMA", "CSA",  "CSSBI", "CGSB", "EEMAC", "EIMA", "MSS",  "MTL",
        "NAAMM", "NEMA", "NFPA", "SSPC",     "AWPA", "AWSA",  "AWS",  "AWWA",  "AASHTO", "AA", "ACI",
        "AITC", "AMCA", "AMMA", "ANSI",      "API",  "ARI",   "ASHRAE", "ASME", "ASTM"};
    for (std::string_view acronym : acronyms) {
        SCOPED_TRACE(acronym);
        const std::string text = "see " + std::string(acronym) + " 1";
        const auto found = findStandardOrgAcronym(text, 0, text.size(), 0, false);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->position, 4u);
        // Inside a word it is not found, and that first occurrence hides a later one.
        const std::string hidden = "x" + std::string(acronym) + " (" + std::string(acronym) + " 1)";
        EXPECT_FALSE(findStandardOrgAcronym(hidden, 0, hidden.size(), 0, false));
    }
    // Text is skipped by words of eight bytes: an acronym is found at every
    // place in such a word, and bytes above 0x80 that look like capitals once
    // their high bit is dropped ("\xC3\xD3\xC1") open none.
    for (std::size_t lead = 0; lead < 20; ++lead) {
        // The fillers are one, three and two bytes long. None holds a character that opens an
        // acronym in the list above.
        for (const std::string& filler : {"x"s, "\xC3\xD3\xC1"s, "Zz"s}) {
            std::string text;
            while (text.size() < lead)
                text += filler;
            // Cuts the last filler so that exactly lead bytes stand before the blank, which puts
            // "CSA" at lead + 1. Over the twenty leads that covers each offset within an
            // eight-byte word.
            text.resize(lead);
            text += " CSA A23 ";
            SCOPED_TRACE(text);
            const auto found = findStandardOrgAcronym(text, 0, text.size(), 99, false);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->position, lead + 1);
            // The limit is exclusive for the place where an acronym begins, so one equal to that
            // position finds nothing.
            EXPECT_FALSE(findStandardOrgAcronym(text, 0, lead + 1, 99, false));
        }
    }
    struct Case {
        std::string text;
        std::size_t limit;
        std::optional<std::size_t> position;
    };
    const Case cases[] = {
        {"see CS AS AB EE NA U C", 99, {}},  // first characters of acronyms, never whole
        {"xCSx (CSA 1)", 99, 6},            // a near miss does not hide the acronym
        {"xAWSA (AWS 1)", 99, {}},           // "AWSA" holds "AWS": both are used up inside the word
        {"xAWS (AWSA 1)", 99, 6},            // "AWS" does not hide "AWSA"
        {"xAA (AASHTO T 1)", 99, 5},         // nor "AA" "AASHTO"
        {"see AS", 99, {}},                  // a first character at the buffer's end
        {"see ASTM", 5, 4},                  // an acronym may run on past the limit
        {"see ASTM", 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = findStandardOrgAcronym(c.text, 0, c.limit, 0, false);
        ASSERT_EQ(found.has_value(), c.position.has_value());
        if (found) {
            EXPECT_EQ(found->position, *c.position);
        }
    }
}

TEST(Designations, MatchesASpellingAndItsNumberForm) {
    struct Case {
        std::string text;
        // Section text also takes the hard space byte as a separator: with it "CSA" and "A23.1"
        // match, while without the flag the same bytes are refused.
        bool sectionText;
        // Tells whether the number form was met, which is separate from the spelling. "ASTM 123"
        // fails because that organization needs a letter, while "UL 263" passes with digits alone;
        // in both the code is set.
        bool matched;
        std::string_view spelling;  // the spelling the code names afterwards
    };
    const Case cases[] = {
        {"CSA A23.1", false, true, "CSA"},
        {"CSA Z", false, false, "CSA"},  // the first spelling decides even when its form is not met
        {"CSA-A23.1", false, true, "CSA-"},
        {"csa A23.1", false, true, "CSA"},
        {"CSA 0123", false, true, "CSA"},  // group 1 takes "0" and a digit
        {"CAN/CSA-A23.1", false, true, "CAN/CSA-"},
        {"CAN/CGSB-1.181", false, true, "CAN/CGSB-"},
        {"ASTM A 123", false, true, "ASTM"},
        {"ASTM A123", false, true, "ASTM"},
        {"ASTM 123", false, false, "ASTM"},
        {"ULC-S102", false, true, "ULC-"},
        {"UL 263", false, true, "UL"},
        {"ANSI/ASTM C33", false, true, "ANSI/ASTM"},
        {"CSA&nbsp;A23.1", false, true, "CSA"},
        {"CSA" + H + "A23.1", true, true, "CSA"},
        {"CSA" + H + "A23.1", false, false, "CSA"},
        {"CSA<br>A23.1", true, true, "CSA"},
        {"CSA", false, false, "CSA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StandardOrgCode code = 0;
        EXPECT_EQ(matchStandardOrgPrefix(code, c.text, c.sectionText), c.matched);
        EXPECT_EQ(standardOrgSpelling(code), c.spelling);
    }
    // An arbitrary value, there to show that a failed match does not write the code. A caller must
    // therefore set it beforehand.
    StandardOrgCode code = 0x1234;
    EXPECT_FALSE(matchStandardOrgPrefix(code, "XYZ 1", false));
    EXPECT_EQ(code, 0x1234);  // untouched when no spelling matches
}

TEST(Designations, PrefixMatchFindsTheTablesFirstSpelling) {
    const auto asciiLower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The general rule: the first spelling in table order that begins the
    // text, without regard to case, names the code.
    const auto firstSpelling = [&](std::string_view text) -> std::optional<StandardOrgCode> {
        // Table order decides between spellings that begin alike. "CSA-" is spelling 1 and "CSA"
        // spelling 2 of the same entry, so "CSA-A1" gets the dashed one; the other way round the
        // dashed spelling could not be reached.
        for (int record = 0; record < static_cast<int>(orvalin::text::standardsOrgCount); ++record)
            for (int entry = 0; entry < 4; ++entry)
                for (int spelling = 1; spelling <= 4; ++spelling) {
                    const StandardOrgCode code = makeStandardOrgCode(record, entry, spelling);
                    const std::string_view name = standardOrgSpelling(code);
                    // An empty spelling ends this entry alone; the next entry is still tried.
                    if (name.empty())
                        break;
                    // A text shorter than the spelling cannot match, and comparing it would read
                    // past its end.
                    if (text.size() >= name.size() &&
                        std::equal(name.begin(), name.end(), text.begin(),
                                   [&](char a, char b) { return asciiLower(a) == asciiLower(b); }))
                        return code;
                }
        return std::nullopt;
    };
    std::vector<std::string> texts;
    for (int record = 0; record < static_cast<int>(orvalin::text::standardsOrgCount); ++record)
        for (int entry = 0; entry < 4; ++entry)
            for (int spelling = 1; spelling <= 4; ++spelling) {
                const std::string name(standardOrgSpelling(makeStandardOrgCode(record, entry, spelling)));
                if (name.empty())
                    continue;
                // A lowered copy must give the same code, as case is ignored for ASCII letters.
                std::string lowered = name;
                for (char& c : lowered)
                    c = asciiLower(c);
                // The tails put a separator, a digit, a slash or a byte above 0x80 right after the
                // spelling. The third variant drops the last character, so that a shorter
                // spelling, or none, has to match.
                for (const std::string& tail : {""s, " A1"s, "-A1"s, "1"s, "/CSA A1"s, H + "B1"s})
                    texts.insert(texts.end(), {name + tail, lowered + tail, name.substr(0, name.size() - 1) + tail});
            }
    // Texts of one character or none check that the lookup does not read beyond a very short text.
    for (const std::string& text : {"AB 1"s, "A"s, ""s, "C"s, "a1"s, "CAN-1"s, "ANSI/X"s})
        texts.push_back(text);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        StandardOrgCode code = 0x3FF;
        // The return value is ignored: most of these tails are there to test which spelling is
        // chosen, not whether a number form follows.
        matchStandardOrgPrefix(code, text, false);
        const auto expected = firstSpelling(text);
        // When no spelling begins the text, the code must still hold its starting value.
        EXPECT_EQ(code, expected.value_or(0x3FF));
    }
}

TEST(Designations, MeasuresADesignation) {
    struct Case {
        std::string text;
        StandardOrgCode code;
        bool sectionText;
        // Counted in bytes from the start of the text, with the acronym and any markup included:
        // "CSA", "&nbsp;" and "A23.1-04" make 3 + 6 + 8 = 17. It is 0 when no number is found. The
        // point that ends "ASTM A 123/A 123M." is counted, giving 18; dropping it is left to the
        // trim call.
        std::size_t length;
    };
    const Case cases[] = {
        {"CSA&nbsp;A23.1-04, and more", kCsa, false, 17},
        {"CSA A23.1/A23.2 and more", kCsa, false, 15},      // a joint designation is measured whole
        {"ASTM A123/A123M-02 (coating)", kAstm, false, 18},
        {"ASTM A 123/A 123M.", kAstm, false, 18},
        {"CSA A23.1<br>more", kCsa, true, 9},
        {"CSA A23.1.2 more", kCsa, false, 9},                // a second point ends the number
        {"CSA B149.1(2010) more", kCsa, false, 16},          // parentheses are kept whole
        {"CSA C22.2 No.141 more", kCsa, false, 16},          // the "No." of CSA numbers
        {"CSA C22.2 N&deg;141 more", kCsa, false, 19},
        {"CSA A23.1-[04] more", kCsa, true, 14},             // an action in section text
        {"CSA A23.1[, M] more", kCsa, true, 9},              // an action list that follows
        {"CSA A23.1<action>M</action> x", kCsa, false, 27},
        {"CSA A23.1<action>04", kCsa, false, 9},             // an unclosed action is left out
        {"CSA A23.1</action> x", kCsa, false, 9},
        {"CSA A23.1.<b>", kCsa, false, 9},                   // a tag after one point drops the point
        {"CSA A23.1 ; x", kCsa, false, 9},
        {"CSA ", kCsa, false, 0},
        {"CSA A23", makeStandardOrgCode(40, 0, 1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matchStandardNumberBody(c.code, c.text, c.sectionText), c.length);
    }
    // The search stops 84 characters in when the text runs on.
    const std::string endless = "CSA A" + std::string(120, '1');
    // The text has 125 characters, well past the stopping place.
    EXPECT_EQ(matchStandardNumberBody(kCsa, endless, false), 84u);
    // A text that ends at 85 characters is measured to its end, so the largest result is 85 and
    // not 84.
    EXPECT_EQ(matchStandardNumberBody(kCsa, endless.substr(0, 85), false), 85u);
}

TEST(Designations, TrimDropsOneFinalPointOrDash) {
    std::size_t length = 6;
    trimStandardNumberEnd("A23.1-", length);
    EXPECT_EQ(length, 5u);
    // The text still has its dash, but the character before the new length is now "1", so a second
    // call changes nothing.
    trimStandardNumberEnd("A23.1-", length);
    EXPECT_EQ(length, 5u);
    length = 0;
    trimStandardNumberEnd("", length);
    EXPECT_EQ(length, 0u);
    // The text has two characters; a length beyond them must not be used to look at its end.
    length = 9;  // past the text: left alone
    trimStandardNumberEnd("A.", length);
    EXPECT_EQ(length, 9u);
}

TEST(Designations, NormalizesSpacing) {
    struct Case {
        std::string designation;
        StandardOrgCode code;
        std::string out;
        // For "CSAA23.1" this is 4, the offset just after the number's letter in the designation
        // as given, not in the output, where a hard space has moved it. It is 0 for the record 40
        // code, whose text is copied unchanged, and -1 when the input is empty or too long.
        int result;
    };
    const Case cases[] = {
        {"ASTM A123/A123M", kAstm, "ASTM" + H + "A" + H + "123/A" + H + "123M", 6},
        {"ASTM A 123", kAstm, "ASTM" + H + "A 123", 6},  // a letter and a separator keep their blank
        {"CSA-A23.1", kCsaDash, "CSA-A23.1", 5},
        {"CSA-A23.1", kCsa, "CSA-A23.1", 5},
        {"CSAA23.1", kCsa, "CSA" + H + "A23.1", 4},
        {"CSA C22.2No.141", kCsa, "CSA C22.2" + H + "No.141", 5},
        {"CSA C22.2 No.141", kCsa, "CSA C22.2 No.141", 5},
        {"CSA C22.2N\xF8" "141", kCsa, "CSA C22.2" + H + "N\xF8" "141", 5},
        // "No" comes before "N\xF8" and that before "n\xF8", wherever each stands.
        {"CSA C22.2n\xF8" "1N\xF8" "2No.3", kCsa, "CSA C22.2n\xF8" "1N\xF8" "2" + H + "No.3", 5},
        {"CSA C22.2n\xF8" "1N\xF8" "2", kCsa, "CSA C22.2n\xF8" "1" + H + "N\xF8" "2", 5},
        {"CSA C22.2n\xF8" "1", kCsa, "CSA C22.2" + H + "n\xF8" "1", 5},
        {"CSA A23.1- [M]", kCsa, "CSA A23.1-[M]", 5},
        {"CAN2-1.2", kCan2, "CAN2-1.2", 7},
        {"CSA A23", makeStandardOrgCode(40, 0, 1), "CSA A23", 0},
        {"", kCsa, "", -1},
        {"CSA A" + std::string(80, '1'), kCsa, "", -1},  // 85 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        // Starts with other text to show that the output is replaced even when the call refuses
        // and returns -1.
        std::string out = "old";
        EXPECT_EQ(normalizeStandardNumber(out, c.designation, c.code), c.result);
        EXPECT_EQ(out, c.out);
    }
    // Insertions stop at 85 characters.
    std::string longest = "ASTM A1";
    // Stays within the accepted input length, so the call is not refused. Each "/A1" gains a hard
    // space between letter and digit, and the output reaches its own limit before all are in.
    while (longest.size() + 3 <= maxDesignationLength)
        longest += "/A1";
    std::string out;
    EXPECT_EQ(normalizeStandardNumber(out, longest, kAstm), 6);
    EXPECT_EQ(out.size(), maxNormalizedLength);
    EXPECT_EQ(out.substr(0, 12), "ASTM" + H + "A" + H + "1/A" + H + "1");
}

TEST(Designations, ParsesNumberYearRevisionAndRest) {
    struct Case {
        std::string designation;
        StandardOrgCode code;
        // Measured in the designation as it stands afterwards. For "(F) A23.1-04" the marker is
        // taken out and the blank after it stays, so the number is " A23.1" with length 6. A text
        // with no number gives 0.
        int numberLength;
        // A year is widened to four digits, with the century depending on the organization: 45 is
        // 1945 for ASTM, while 64 is 2064 for CSA. One digit or three after the dash is not a year
        // and goes to the rest, as "5" and "123" show. The revision keeps its R for "1.181-M88
        // (R1999)" but loses it for the CSA cases.
        std::string year, revision, rest, french;
        // The parser edits its argument. In "A23.1-04/A23.2-04" the first year is removed, leaving
        // "A23.1/A23.2-04", so offsets into the original text no longer hold.
        std::string after;  // the designation afterwards
        // Zero means that there is no joint designation; otherwise it is the slash's index in the
        // edited text.
        int slashAt;
    };
    const Case cases[] = {
        {"A23.1-04", kCsa, 5, "2004", "", "", "", "A23.1-04", 0},
        {"A23.1-94", kCsa, 5, "1994", "", "", "", "A23.1-94", 0},
        {"A23.1-14", kCsa, 5, "2014", "", "", "", "A23.1-14", 0},    // a year of this century
        {"A23.1-64", kCsa, 5, "2064", "", "", "", "A23.1-64", 0},
        {"A23.1-5", kCsa, 5, "", "", "5", "", "A23.1-5", 0},
        {"A23.1-123", kCsa, 5, "", "", "123", "", "A23.1-123", 0},
        {"C150-12", kAstm, 4, "2012", "", "", "", "C150-12", 0},
        {"C150-45", kAstm, 4, "1945", "", "", "", "C150-45", 0},    // ASTM's last century starts at 40
        {"1.181-M88 (R1999)", kCanCgsb, 5, "1988", "R1999", "", "", "1.181-M88 (R1999)", 0},
        {"(F) A23.1-04", kCsa, 6, "2004", "", "", "F", " A23.1-04", 0},
        {"(F) C150-04", kAstm, 8, "2004", "", "", "", "(F) C150-04", 0},  // no French marker for ASTM
        {"Subscription service", kCsa, 0, "", "", "", "", "Subscription service", 0},
        {"1-GP-71", kCanCgsb, 7, "", "", "", "", "1-GP-71", 0},
        {"1-GP-71M-88 Type 2", kCanCgsb, 8, "1988", "", "Type 2", "", "1-GP-71M-88 Type 2", 0},
        {"A123/A123M-02", kAstm, 10, "2002", "", "", "", "A123/A123M-02", 4},
        {"A23.1-04/A23.2-04", kCsa, 11, "2004", "", "", "", "A23.1/A23.2-04", 5},
        {"A23.1-04 (R2009)", kCsa, 5, "2004", "2009", "", "", "A23.1-04 (R2009)", 0},
        {"B651-04 (R2009) Accessible design", kCsa, 4, "2004", "2009", "Accessible design", "",
         "B651-04 (R2009) Accessible design", 0},
        {"263", kUl, 3, "", "", "", "", "263", 0},
        {"263-350", kUl, 7, "", "", "", "", "263-350", 0},
        {"A23.1:04", kCsa, 5, "", "", "", "", "A23.1:04", 0},
        {"A23.1:04 ", kCsa, 0, "", "", "", "", "A23.1:04 ", 0},
        {"C22.2 Series-M91", kCsa, 5, "1991", "", "Series", "", "C22.2 Series-M91", 0},
        {"91-12", kSspc, 5, "1991", "", "", "", "91-12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        // A copy, because the parser may shorten the string it is given.
        std::string d = c.designation;
        StandardNumberParts parts;
        // Left over from an earlier use, as when one object serves several calls; parsing must
        // clear it.
        parts.rest = "stale";
        // The result is 1 even when no number is recognized, as for "Subscription service", so
        // callers have to look at the number length.
        EXPECT_EQ(parseStandardNumber(parts, d, c.code), 1);
        EXPECT_EQ(parts.numberLength, c.numberLength);
        EXPECT_EQ(parts.year, c.year);
        EXPECT_EQ(parts.revision, c.revision);
        EXPECT_EQ(parts.rest, c.rest);
        EXPECT_EQ(parts.french, c.french);
        EXPECT_EQ(parts.spare, 0);
        EXPECT_EQ(d, c.after);
        EXPECT_EQ(parts.slashAt, c.slashAt);
        // The second number starts two past the slash, after its letter: for "A123/A123M-02" the
        // slash is at 4 and this is 6. Without a slash both are 0.
        EXPECT_EQ(parts.afterSlash, c.slashAt ? c.slashAt + 2 : 0);
    }
}

TEST(Designations, ParsedPartsAreBoundedAndEmptyIsRefused) {
    std::string d;
    StandardNumberParts parts;
    // An empty designation is the case that returns 0.
    EXPECT_EQ(parseStandardNumber(parts, d, kCsa), 0);

    d = "A23.1-04 " + std::string(200, 'x');
    ASSERT_EQ(parseStandardNumber(parts, d, kCsa), 1);
    EXPECT_EQ(parts.year, "2004");
    // A longer rest is cut to its first characters, and the call still succeeds.
    EXPECT_EQ(parts.rest, std::string(maxStandardPartLength, 'x'));

    d = "1.181-M88 (" + std::string(200, 'R') + ")";
    ASSERT_EQ(parseStandardNumber(parts, d, kCanCgsb), 1);
    EXPECT_EQ(parts.revision.size(), maxStandardPartLength);
}

TEST(Designations, SectionTextScannerFindsDesignationsInRecordText) {
    // The section text's reference scanner, given the section-text recognition.
    const SectionTextDesignations matcher;
    const std::string text = "Concrete to CSA" + H + "A23.1-04, reinforcing to<br>ASTM A615/A615M-09.";
    std::vector<std::string> found;
    std::size_t from = 1;
    // Two references are expected; the bound keeps a scan that does not advance from looping for
    // ever.
    for (int guard = 0; guard < 5; ++guard) {
        std::size_t limit = 0;
        orvalin::text::StandardReferenceInfo info;
        const auto at = orvalin::text::scanStandardReference(matcher, text, from, limit, info);
        if (!at)
            break;
        // Joins the matched text with its record number, so one comparison checks both the extent
        // and the organization.
        found.push_back(text.substr(*at, info.length) + "@" + std::to_string(orgRecordOf(info.orgCode)));
        // The call reports through limit where the next search has to begin; passing the old start
        // again would find the same reference.
        from = limit;
    }
    // The point that ends the sentence stays in the second match, so the scanner's length is not
    // yet trimmed. The line break markup before "ASTM" does not hide it.
    EXPECT_EQ(found, (std::vector<std::string>{"CSA" + H + "A23.1-04@0", "ASTM A615/A615M-09.@5"}));
}

TEST(Designations, AnyTextIsReadInsideItsBounds) {
    // Pieces that steer the scanners into every branch, joined at random.
    const std::string pieces[] = {"CSA", "ASTM", "CAN/CGSB-", "UL", "ANSI/", " ", "-", "/", ".", "(", ")", "[",
                                  "]", "<action>", "</action>", "&nbsp;", "&deg;", "<br>", "No.", "A1", "04",
                                  "M88", "\xB0", ":", ",", "\n", "series", "-GP-", "(F)", "&", "<", "9", "\0"s};
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 rng(2105);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Up to 39 pieces, and sometimes none, so that empty text is tried as well.
        const int count = static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[rng() % std::size(pieces)];
        for (bool sectionText : {false, true}) {
            if (auto found = findStandardOrgAcronym(text, 0, text.size(), 0, sectionText)) {
                ASSERT_LT(found->position, text.size());
            }
            StandardOrgCode code = 0;
            matchStandardOrgPrefix(code, text, sectionText);
            // Measures with whatever code the prefix match left, even if it returned false, since
            // the length must stay in bounds for a code that does not fit the text.
            const std::size_t length = matchStandardNumberBody(code, text, sectionText);
            ASSERT_LE(length, std::min<std::size_t>(text.size(), 85));
        }
        // Ten random bits, independent of the text, reach entries and spellings that the table
        // does not use.
        const auto code = static_cast<StandardOrgCode>(rng() & 0x3FF);
        std::string out;
        // A negative result means that the input was refused, so the output is checked for
        // accepted text alone.
        if (normalizeStandardNumber(out, text, code) >= 0) {
            ASSERT_LE(out.size(), maxNormalizedLength);
        }
        std::string d = text;
        StandardNumberParts parts;
        // The result is ignored because the bounds below must hold for an empty text too, where
        // the parts keep their initial values.
        parseStandardNumber(parts, d, code);
        ASSERT_GE(parts.numberLength, 0);
        // Compared with the edited string, which can be shorter than the text it was copied from.
        ASSERT_LE(static_cast<std::size_t>(parts.numberLength), d.size());
        ASSERT_LE(parts.rest.size(), maxStandardPartLength);
        ASSERT_LE(parts.revision.size(), maxStandardPartLength);
        ASSERT_LE(parts.year.size(), 4u);
    }
}
