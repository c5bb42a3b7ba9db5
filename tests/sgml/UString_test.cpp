#include "sgml/UString.h"

#include <gtest/gtest.h>

#include <string>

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
    copy.assign(a).assign(copy);
    EXPECT_TRUE(copy.isEqual(a));
}

TEST(UString, StoredFormRoundTripsAndRefusesShortBytes) {
    ByteWriter out;
    UString("Concrete").store(out);
    UString().store(out);
    ASSERT_EQ(out.size(), 4u + 9u + 4u + 1u);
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
        UString s("kept");
        EXPECT_EQ(s.load(r), c.ok);
        EXPECT_EQ(std::string(s.text()), c.text);
    }
}
