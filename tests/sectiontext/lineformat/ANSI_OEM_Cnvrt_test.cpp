#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvalin::text;
using namespace std::string_literals;

TEST(ANSI_OEM_Cnvrt, TableBothWays) {
    const ANSI_OEM_Cnvrt maps;
    struct Case {
        unsigned char oem;
        unsigned char ansi;
        bool backToSame;  // ANSI converts back to this OEM code
    };
    const Case cases[] = {
        {'A', 'A', true},
        {130, 233, true},   // e acute
        {144, 201, true},   // E acute
        {135, 231, true},   // c cedilla
        {176, '~', true},   // the hard space shows as a tilde
        {248, 176, true},   // degree: of two table entries the higher OEM code wins
        {224, 176, false},  // ... so this one converts back to 248
        {152, 255, true},
        {255, 255, false},  // the table's 152 -> 255 wins over the identity
        {'~', '~', false},  // ANSI "~" is the hard space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.oem));
        EXPECT_EQ(maps.toAnsi(c.oem), c.ansi);
        if (c.backToSame)
            EXPECT_EQ(maps.toOem(c.ansi), c.oem);
        else
            EXPECT_NE(maps.toOem(c.ansi), c.oem);
    }
    EXPECT_EQ(maps.toOem('~'), 176);
    EXPECT_EQ(maps.toOem(176), 248);
    EXPECT_EQ(maps.oemIsDefault['A'], 1);
    EXPECT_EQ(maps.oemIsDefault[130], 0);
    EXPECT_EQ(maps.blank, " ");
}

// Converting imported text used to map every character without a
// counterpart to NUL, which cut the line short and lost tabs and line ends.
TEST(ANSI_OEM_Cnvrt, NoCharacterBecomesNul) {
    const ANSI_OEM_Cnvrt maps;
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_NE(maps.toOem(static_cast<unsigned char>(b)), 0);
        EXPECT_NE(maps.toAnsi(static_cast<unsigned char>(b)), 0);
    }
    EXPECT_EQ(maps.toOem("a\tb\r\nc\xA0" "d"s), "a\tb\r\nc\xB0" "d"s);  // no-break space -> hard space
    EXPECT_EQ(maps.toAnsi("x\ty\n"s), "x\ty\n"s);
    // An ANSI character that no OEM code reaches becomes the visible fallback.
    int fallbacks = 0;
    for (int a = 32; a < 256; ++a)
        if (maps.toOem(static_cast<unsigned char>(a)) == ANSI_OEM_Cnvrt::ansiFallback && a != '?')
            ++fallbacks;
    EXPECT_GT(fallbacks, 0);
    EXPECT_EQ(maps.toOem("caf\xE9"s), "caf\x82"s);
    EXPECT_EQ(maps.toAnsi(maps.toOem("caf\xE9 ~"s)), "caf\xE9 ~"s);
}

// The ANSI code page has its own characters at 0x80 to 0x9F (the euro sign,
// dashes, quotes); taking them as Latin-1 turned them into control codes.
TEST(ANSI_OEM_Cnvrt, AnsiAndUtf8BothWays) {
    struct Case {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 \x96 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"\x9F\xFF", "\xC5\xB8\xC3\xBF"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(ansiToUtf8(c.ansi), c.utf8);
        EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi);
    }
    // The bytes the code page leaves undefined stand for the control
    // characters of their own number, both ways, as Windows maps them.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        SCOPED_TRACE(int(b));
        EXPECT_EQ(ansiCodePoint(b), char32_t(b));
        EXPECT_EQ(static_cast<unsigned char>(ansiByteOf(char32_t(b))), b);
        const std::string one(1, char(b));
        EXPECT_EQ(ansiToUtf8(one), (std::string{char(0xC2), char(b)}));
        EXPECT_EQ(utf8ToAnsi(ansiToUtf8(one)), one);
    }
    // The other control characters of that range are not in the code page.
    EXPECT_EQ(ansiByteOf(0x80), '?');
    EXPECT_EQ(ansiByteOf(0x9E), '?');
    // What the code page lacks, and what is not UTF-8, become "?".
    EXPECT_EQ(utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
    EXPECT_EQ(utf8ToAnsi("\xE2\x82"), "??");
    EXPECT_EQ(utf8ToAnsi("\x80x"), "?x");
    // An overlong NUL or a surrogate never becomes a character.
    EXPECT_EQ(utf8ToAnsi("a\xC0\x80" "b"), "a?b");
    EXPECT_EQ(utf8ToAnsi("\xED\xA0\x80"), "?");
}
