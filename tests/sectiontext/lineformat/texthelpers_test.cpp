/*
 * Checks the helpers that break text into lines, find section numbers and standard designations in
 * running text, and strip markup. The scanners share one calling pattern: the start counts from 1,
 * and limit is both input and output. A limit of 0 lets the scan run to the end of the text, and
 * after a match limit holds the place to go on from. Callers therefore feed limit back as the next
 * start and set it to 0 again before each call. The returned offset counts from 0, while the
 * position in the info record counts from 1.
 */
#include "sectiontext/lineformat/texthelpers.h"

#include <gtest/gtest.h>

#include <vector>
#include <string>

using namespace orvalin::text;
using namespace std::string_literals;

TEST(texthelpers, FitTextToWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    struct Case {
        std::size_t width;
        int line;
        std::string expected;
    };
    // Lines count from 1, and the blank at a break belongs to neither line. "The quick brown"
    // fills the 15 columns exactly, and "fox jumps over" stops at 14 because " the" would make it
    // 18. An empty line tells the caller that the text is used up.
    const Case cases[] = {
        {15, 1, "The quick brown"},
        {15, 2, "fox jumps over"},
        {15, 3, "the lazy dog"},
        {15, 4, ""},
        {100, 1, text},
        {100, 2, ""},
        {4, 1, "The"},
        {4, 2, "quic"},  // a word longer than the width is cut
        {4, 3, "k"},
        {0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.line));
        std::string field = "old";
        const std::size_t n = fitTextToWidth(field, c.width, text, c.line);
        EXPECT_EQ(n, c.expected.size());
        // Only the first n characters are compared, so this test leaves open what the field holds
        // behind them.
        EXPECT_EQ(field.substr(0, n), c.expected);
    }
    std::string field;
    EXPECT_EQ(fitTextToWidth(field, 10, "", 1), 0u);
    EXPECT_EQ(fitTextToWidth(field, 20, "two words", 3), 0u);  // a two-line text has no third line
    // Widths above 160 count as 160.
    const std::string wide(200, 'x');
    // With no blank to break at, 200 characters are cut at 160, and 40 remain for the second line.
    EXPECT_EQ(fitTextToWidth(field, 500, wide, 1), 160u);
    EXPECT_EQ(fitTextToWidth(field, 500, wide, 2), 40u);
}

TEST(texthelpers, AllLinesOfAWrapInOnePassAreTheLinesOneByOne) {
    // The word lengths run through 1 to 12 in mixed order, and two blanks follow every ninth word.
    // Width 7 therefore has to cut some words, and width 400 goes beyond the cap on widths.
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += std::string(size_t(1 + i * 7 % 12), char('a' + i % 26)) + (i % 9 == 0 ? "  " : " ");
    const std::string texts[] = {words, "   leading blanks", std::string(200, 'x'), "one", "", words + "   "};
    for (const std::string& text : texts)
        for (const std::size_t width : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(31),
                                        std::size_t(71), std::size_t(400)}) {
            SCOPED_TRACE(text.substr(0, 10) + " / " + std::to_string(width));
            const std::vector<std::string> lines = fitTextLines(width, text);
            std::string field;
            size_t n = 0;
            for (; n < lines.size(); ++n) {
                fitTextToWidth(field, width, text, int(n + 1));
                // Here the whole field is compared, so fitTextToWidth must leave nothing of a
                // longer earlier line behind the new one.
                EXPECT_EQ(lines[n], field);
            }
            // After the loop n equals the number of lines, so this asks for the line after the
            // last. A length above 0 would mean that the single pass had dropped text.
            EXPECT_EQ(fitTextToWidth(field, width, text, int(n + 1)), 0u) << "no line is left out";
        }
}

TEST(texthelpers, RecogniseSectionNumber) {
    struct Case {
        std::string text;
        std::size_t offset;
        bool found;
        std::size_t start;
        std::size_t length;
        // In the cases below, form 1 is five digits or a letter with four digits, and form 3 is
        // three pairs of digits. Forms 4 and 5 add one or two groups behind points: "01 33
        // 00.10.20" has 8 + 3 + 3 = 14 characters. A hard space or the byte FF may stand between
        // the pairs in place of a blank.
        int form;
    };
    const Case cases[] = {
        {"01330", 0, true, 0, 5, 1},
        {"see 01330.", 4, true, 4, 5, 1},    // a number may end a sentence
        {"see 01330.5", 4, false, 0, 0, 0},  // but not run on into a decimal
        {"see 01330-", 4, true, 4, 5, 1},
        {"013300", 0, false, 0, 0, 0},  // six digits in a row
        {"17100", 0, false, 0, 0, 0},   // five digits beginning with 17
        {"10600 ", 0, true, 0, 5, 1},
        {"01 33 00", 0, true, 0, 8, 3},
        {"01 33 00.10]", 0, true, 0, 11, 4},
        {"01 33 00.10.20<br>x", 0, true, 0, 14, 5},
        {"01\xB0" "33\xFF" "00"s, 0, true, 0, 8, 3},
        {"[01 33 00]", 1, true, 1, 8, 3},
        {"x<br>01330", 5, true, 5, 5, 1},
        {"A1234 ", 1, true, 0, 5, 1},  // division letter and four digits
        {"XA1234", 2, false, 0, 0, 0},  // the letter is glued to a word
        {"ab01330", 2, false, 0, 0, 0},  // a number glued to a word
        {"51330", 0, false, 0, 0, 0},   // first digit above 4
        {"01 33", 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t offset = c.offset;
        const auto match = recogniseSectionNumber(c.text, offset);
        ASSERT_EQ(match.has_value(), c.found);
        // The offset must move forward even when nothing is found, or a caller looping over the
        // text would stay on the same character. After a match it stands just behind the number.
        EXPECT_GT(offset, c.offset);
        if (match) {
            // The match can begin before the offset that was passed in: for "A1234 " the search
            // starts at the first digit, and the letter in front is taken in, giving start 0.
            EXPECT_EQ(match->offset, c.start);
            EXPECT_EQ(match->length, c.length);
            EXPECT_EQ(match->lengthForm, c.form);
            EXPECT_EQ(offset, c.start + c.length);
        }
    }
    // The look-behind at the very start of a text reads nothing before it.
    const std::string atStart = "1234";
    std::size_t offset = 0;
    // Four digits need a letter in front of them, and at offset 0 there is no character to look
    // at.
    EXPECT_FALSE(recogniseSectionNumber(std::string_view(atStart).substr(0, 4), offset));
}

TEST(texthelpers, ScanSectionReference) {
    struct Case {
        std::string text;
        // The kind tells how brackets enclose the reference. In these cases 0 has none, 1 an
        // opening bracket that is not closed, 2 a closed one with a title after it, and 3 a closed
        // one with nothing after it. Kind 4 holds number and title without the word Section, 5 the
        // number alone, and 7 has only the title in brackets. A negative kind in the table means
        // that no reference is expected.
        int kind;
        // Only the singular word sets this flag: the case with "Sections" expects false.
        bool sectionWord;
        std::string number;
        std::string title;
    };
    const Case cases[] = {
        {"Refer to Section 01 33 00 - Submittal Procedures", 0, true, "01 33 00", "Submittal Procedures"},
        {"Refer to [Section 01 33 00]", 3, true, "01 33 00", ""},
        {"Refer to [Section 01 33 00] - Title", 2, true, "01 33 00", ""},
        {"[01 33 00 Submittals]", 4, false, "01 33 00", "Submittals"},
        {"items [01 33 00] more", 5, false, "01 33 00", ""},
        {"Refer to [Section 01 33 00 - Submittals", 1, true, "01 33 00", ""},
        {"see 01 33 00 [Submittals] text", 7, false, "01 33 00", "Submittals"},
        {"Section 01330 01450", 0, true, "01330", ""},  // another number follows
        {"Sections 01 33 00<br>Title<br>more", 0, false, "01 33 00", "Title more"},
        {"no reference 1234567 here", -1, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t limit = 0;
        // The old content shows that a found reference without a title clears the string instead
        // of leaving it as it was.
        std::string title = "stale";
        SectionReferenceInfo info;
        const auto start = scanSectionReference(c.text, 1, limit, title, info);
        if (c.kind < 0) {
            EXPECT_FALSE(start);
            continue;
        }
        // The checks below dereference start, so the test must stop here if it is empty.
        ASSERT_TRUE(start);
        EXPECT_EQ(c.text.substr(*start, info.length), c.number);
        EXPECT_EQ(info.position, *start + 1);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.sectionWord, c.sectionWord);
        EXPECT_EQ(title, c.title);
        EXPECT_GT(limit, info.position);
    }
}

TEST(texthelpers, ScanSectionReferenceWalksAText) {
    const std::string text = "See 01330 and 02 20 00 and [Section 09 91 23] done";
    std::vector<std::string> found;
    std::size_t from = 1;
    for (;;) {
        std::size_t limit = 0;
        std::string title;
        SectionReferenceInfo info;
        const auto start = scanSectionReference(text, from, limit, title, info);
        if (!start)
            break;
        found.push_back(text.substr(*start, info.length));
        // Without progress the loop would scan the same place forever; ASSERT leaves the test
        // instead.
        ASSERT_GT(limit, from);
        from = limit;
    }
    EXPECT_EQ(found, (std::vector<std::string>{"01330", "02 20 00", "09 91 23"}));
    // A limit cuts the scan.
    std::size_t limit = 8;
    // The first number takes positions 5 to 9, so a limit of 8 falls inside it, and a number cut
    // short is not reported.
    std::string title;
    SectionReferenceInfo info;
    EXPECT_FALSE(scanSectionReference(text, 1, limit, title, info));

    // A scan that starts inside a text looks back no further than its start.
    const std::string bracketed = "[Section 01 33 00]";
    // The limit of 8 from the check above would still cut the scan, so it is cleared first.
    // Position 10 is the first digit, which puts the bracket and the word before the start; hence
    // kind 0 and no section word.
    limit = 0;
    const auto start = scanSectionReference(bracketed, 10, limit, title, info);
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, 9u);
    EXPECT_EQ(info.kind, 0);
    EXPECT_FALSE(info.sectionWord);
}

namespace {

// Recognises "CSA" followed by a blank and a designation up to the next blank.
class FakeMatcher : public StandardDesignationMatcher {
public:
    std::optional<std::size_t> findAcronym(std::string_view text, std::size_t from) const override {
        ++finds;
        const std::size_t at = text.find("CSA", from);
        return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
    }
    // It does not compare the acronym itself and expects an offset that findAcronym returned. The
    // length test comes first because the character at offset + 4 is read. A capital letter must
    // follow the blank, so "CSA A23" matches and "CSA 1x" does not.
    std::optional<std::uint16_t> matchPrefix(std::string_view text, std::size_t offset) const override {
        if (offset + 5 <= text.size() && text[offset + 3] == ' ' && text[offset + 4] >= 'A' && text[offset + 4] <= 'Z')
            return 3;
        return std::nullopt;
    }
    std::size_t measureDesignation(std::uint16_t, std::string_view text, std::size_t offset) const override {
        // The search begins behind the blank that follows the acronym; from the offset itself it
        // would stop at that blank and measure only 3 characters. The length includes the acronym,
        // and a designation at the end of the text runs to its last character.
        const std::size_t end = text.find(' ', offset + 4);
        return (end == std::string_view::npos ? text.size() : end) - offset;
    }
    mutable int finds = 0;
};

}  // namespace

TEST(texthelpers, ScanStandardReference) {
    const FakeMatcher matcher;
    // The first acronym is refused because a digit follows it, and the scan has to go on to the
    // second. That one starts at offset 14, so position is 15, length is 12 and limit becomes 27,
    // the place just behind the designation.
    const std::string text = "To CSA 1x and CSA A23.1-04 here";
    std::size_t limit = 0;
    StandardReferenceInfo info;
    const auto start = scanStandardReference(matcher, text, 1, limit, info);
    ASSERT_TRUE(start);
    EXPECT_EQ(text.substr(*start, info.length), "CSA A23.1-04");
    EXPECT_EQ(info.position, *start + 1);
    EXPECT_EQ(info.orgCode, 3);
    EXPECT_EQ(limit, info.position + info.length);
    const std::size_t next = limit;
    limit = 0;
    EXPECT_FALSE(scanStandardReference(matcher, text, next, limit, info));

    std::size_t none = 0;
    EXPECT_FALSE(scanStandardReference(matcher, "CSA", 1, none, info));  // fewer than five characters
    // A limit of 10 leaves only the refused acronym within reach, as the valid one starts at
    // position 15.
    std::size_t cut = 10;
    EXPECT_FALSE(scanStandardReference(matcher, text, 1, cut, info));
}

TEST(texthelpers, TokensAndPartNumbers) {
    std::string token;
    // The result is the offset just behind the token: two blanks and two characters give 4. The
    // variant below also passes over the blanks that follow, 2 + 2 + 3 = 7, and so points at the
    // next word.
    EXPECT_EQ(firstToken(token, "  .1 Text"), 4u);
    EXPECT_EQ(token, ".1");
    EXPECT_EQ(firstTokenSkipBlanks(token, "  .1   Text"), 7u);
    EXPECT_EQ(firstToken(token, ""), 0u);
    EXPECT_EQ(token, "");

    struct Case {
        std::string text;
        bool french;
        bool skipDash;
        std::string number;
        std::size_t stop;
    };
    // Stop is the offset where reading ended: 6 is just behind the digit of "PART 1", while
    // skipping the dash and its blanks leads to 9, where the title begins. Without a part heading
    // it is 0, and the number is emptied.
    const Case cases[] = {
        {"PART 1 - GENERAL", false, false, "1", 6},
        {"PART 1 - GENERAL", false, true, "1", 9},
        {"PARTIE  2 - PRODUITS", true, true, "2", 12},
        {"GENERAL", false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string number = "x";
        EXPECT_EQ(readPartNumber(number, c.text, c.french, c.skipDash), c.stop);
        EXPECT_EQ(number, c.number);
    }
}

TEST(texthelpers, PlainText) {
    EXPECT_EQ(plainText("a&nbsp;b<br>c"), "ab c");
    // A break followed by a blank gives a single blank, while two breaks in a row give two. Blanks
    // at both ends are removed.
    EXPECT_EQ(plainText("  one<br> two<br><br>three  "), "one two  three");
    EXPECT_EQ(plainText("<br>"), "");
}

// Text that has been put in is not searched again. With "ab" replaced by "abab" a second look
// would find new matches without end, and an empty search text would match everywhere, so it
// leaves the text unchanged.
TEST(texthelpers, ReplaceAll) {
    struct Case {
        std::string text;
        std::string what;
        std::string with;
        std::string expected;
    } cases[] = {
        {"a<br>b<br>", "<br>", " ", "a b "},
        {"aaaa", "aa", "a", "aa"},            // left to right, replacements not searched again
        {"abab", "ab", "abab", "abababab"},  // nor a longer one
        {"x&nbsp;&nbsp;y", "&nbsp;", "", "xy"},
        {"none", "<br>", " ", "none"},
        {"text", "", "x", "text"},  // nothing to look for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.what);
        std::string t = c.text;
        replaceAll(t, c.what, c.with);
        EXPECT_EQ(t, c.expected);
    }
}

// A record of many lines: each line break replaced in place moved the rest
// of the text, in time the square of its length.
TEST(texthelpers, PlainTextOfAVeryLongRecord) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        text += "line&nbsp;" + std::to_string(i) + "<br>";
        expected += "line" + std::to_string(i) + " ";
    }
    // The last break turns into a blank at the end of the text, which plainText removes.
    expected.pop_back();
    EXPECT_EQ(plainText(text), expected);
}

// The pieces a text breaks into, as the import and the renumbering rewrap take them.
TEST(TextHelpers, WrapTextSpansPlaceEveryCharacter) {
    struct Case {
        std::string text;
        int first;
        // The first piece is measured against first and the later ones against next, but the
        // pieces expected with 255 are those of the first width carried on. After "one two " the
        // rest, "three four", has 10 characters and is split again at width 9; with a next of 14
        // it stays whole.
        int next;
        // Limits the length of a word that does not fit the line: npos keeps the 30 characters
        // together, and 12 cuts them into 12, 12 and 6. The blank behind such a word belongs to no
        // piece.
        std::size_t maxWord;
        std::vector<std::string> pieces;  // with their trailing blanks
    };
    const std::string longWord(30, 'x');
    const std::vector<Case> cases = {
        {"one two three four", 9, 255, std::string_view::npos, {"one two ", "three ", "four"}},
        {"one two three four", 9, 14, std::string_view::npos, {"one two ", "three four"}},
        // A break point ends a piece like a blank and stays in it.
        {"abc\xFA" "defgh ij", 6, 255, std::string_view::npos, {"abc\xFA", "defgh ", "ij"}},
        // A word longer than the line: whole, or cut at the widest line.
        {longWord + " tail", 5, 255, std::string_view::npos, {longWord, "tail"}},
        {longWord + " tail", 5, 255, 12, {longWord.substr(0, 12), longWord.substr(12, 12), longWord.substr(24), "tail"}},
        {"", 19, 255, std::string_view::npos, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces;
        // The spans are offsets into the text with the end excluded, so the text must outlive them
        // and stay unchanged while they are used.
        for (const auto& [begin, end] : wrapTextSpans(c.text, c.first, c.next, 1, c.maxWord))
            pieces.push_back(c.text.substr(begin, end - begin));
        EXPECT_EQ(pieces, c.pieces);
    }
    // A long record loses nothing: the pieces run to its last character.
    std::string record;
    while (record.size() < 6000)
        record += "word ";
    const auto spans = wrapTextSpans(record, 40, 45, 1, 160);
    // Calling back on an empty vector is undefined, so the test must stop here if there are no
    // spans.
    ASSERT_FALSE(spans.empty());
    // The record ends in a blank, and the last span has to include it. Each word takes 5
    // characters with its blank, so eight fit into the first width of 40 and nine into the later
    // 45.
    EXPECT_EQ(spans.back().second, record.size());
    for (const auto& [begin, end] : spans)
        EXPECT_LE(end - begin, 45u);
}

TEST(TextHelpers, SectionNumbersEndingAClauseOrFollowedByAnotherInBrackets) {
    // Every number of each text is found, in order, whatever follows it.
    const struct {
        const char* text;
        // Expected numbers in text order, with " kind 5" added where the number stands alone in
        // brackets. Numbers that share their brackets with the word Section have another kind and
        // get no addition. An empty list means that the first scan must already find nothing.
        std::vector<std::string> numbers;
    } cases[] = {
        {"Refer to Section 01 33 00.", {"01 33 00"}},
        {"Sections 01 33 00, 01 45 00; and 03300: done", {"01 33 00", "01 45 00", "03300"}},
        {"(see 01330) and 01450.", {"01330", "01450"}},
        {"[01 33 00] [01 45 00]", {"01 33 00 kind 5", "01 45 00 kind 5"}},
        {"[Section 01330] [Section 01450] - titles", {"01330", "01450"}},
        {"Version 01330.5 and 01330.25 are not section numbers", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        std::vector<std::string> found;
        for (std::size_t from = 1;;) {
            std::size_t limit = 0;
            std::string title;
            SectionReferenceInfo info;
            const auto at = scanSectionReference(text, from, limit, title, info);
            if (!at)
                break;
            // A number in brackets says so: the reference passes take it as a reference.
            found.push_back(text.substr(*at, info.length) + (info.kind == 5 ? " kind 5" : ""));
            ASSERT_GT(limit, from);
            from = limit;
        }
        EXPECT_EQ(found, c.numbers);
    }
}
