/*
 * Exercises a counted string whose length includes the terminating NUL, through construction,
 * comparison, chained assignment and a stored byte form. The storing test writes two strings into
 * one buffer and must load them back in the same order, since nothing but each length says where
 * the next one starts. The last test crosses source and destination lengths, so that assignments
 * run between the two ways of keeping characters.
 */
#include "sgml/UString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace orvalin::sgml;
using orvalin::platform::ByteReader;
using orvalin::platform::ByteWriter;

TEST(UString, CountsTheTerminatorAndCompares) {
    const UString empty(static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.length(), 1);
    EXPECT_STREQ(empty.getText(), "");
    const UString a("abc");
    const UString high("\xE9t\xE9");
    EXPECT_EQ(a.length(), 4);
    EXPECT_STREQ(a.getChars(), "abc");
    EXPECT_TRUE(a.isEqual(UString("abc")));
    EXPECT_FALSE(a.isEqual(UString("abcd")));
    EXPECT_TRUE(a.isLess(high));  // by unsigned bytes
    EXPECT_FALSE(high.isLess(a));
    UString copy;
    // The second call assigns the string to itself, which must leave its characters whole.
    copy.assign(a).assign(copy);
    EXPECT_TRUE(copy.isEqual(a));
}

TEST(UString, StoredFormRoundTripsAndRefusesShortBytes) {
    ByteWriter out;
    UString("Concrete").store(out);
    UString().store(out);
    // Each string is stored as a four-byte length and then its characters with their terminator:
    // nine for "Concrete", one for the empty string.
    ASSERT_EQ(out.size(), 4u + 9u + 4u + 1u);
    // The low byte of the length comes first.
    EXPECT_EQ(out.data()[0], 9);

    ByteReader in(out.data().data(), out.size());
    UString a, b("stale");
    ASSERT_TRUE(a.load(in));
    ASSERT_TRUE(b.load(in));
    EXPECT_STREQ(a.getText(), "Concrete");
    EXPECT_EQ(b.length(), 1);

    struct Case {
        std::string bytes;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {std::string("\x00\x00\x00\x00", 4), true, ""},
        {std::string("\xFF\xFF\xFF\xFF", 4), true, ""},  // a negative length has no characters
        {std::string("\x05\x00\x00\x00" "ab", 6), false, "kept"},
        {std::string("\x05\x00", 2), false, "kept"},
        {std::string("\x03\x00\x00\x00" "abc", 7), true, "abc"},  // no terminator: all bytes kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ByteReader r(c.bytes.data(), c.bytes.size());
        // A refused load must leave these characters alone: a length of 5 followed by two bytes
        // fails, and the text is still "kept".
        UString s("kept");
        EXPECT_EQ(s.load(r), c.ok);
        EXPECT_EQ(std::string(s.text()), c.text);
    }
}

// Short characters are kept in place and longer ones in a block: each length
// on either side of that limit, with a NUL inside, must read back whole after
// copies and assignments between the two forms.
TEST(UString, CharactersOfAnyLengthSurviveCopiesAndAssignments) {
    auto textOf = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(i == 2 ? '\0' : 'a' + static_cast<int>(i % 26));
        return s;
    };
    const std::size_t lengths[] = {0, 1, 13, 14, 15, 16, 40};
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::string expected = textOf(n);
        const UString s{std::string_view(expected)};
        EXPECT_EQ(s.text(), expected);
        EXPECT_EQ(s.length(), static_cast<int>(n) + 1);
        EXPECT_EQ(s.getText()[n], '\0');
        // Read as a C string the text ends at the NUL at index 2, so 13 characters give just "ab".
        EXPECT_EQ(std::string(s.getText()), expected.substr(0, std::min<std::size_t>(n, 2)));
        for (std::size_t other : lengths) {
            UString into{std::string_view(textOf(other))};
            into = s;
            EXPECT_EQ(into.text(), expected);
            UString assigned{std::string_view(textOf(other))};
            assigned.assign(s).assign(assigned);
            EXPECT_EQ(assigned.text(), expected);
        }
        const UString copy(s);
        EXPECT_TRUE(copy.isEqual(s));
    }
}
