/*
 * Checks the copying of lines with a length limit and the recognition of text formats.
 * copyLinesCRLF fills its output string and returns the number of lines. chkSectionFormat returns
 * the format itself, while chkBufferFormat returns a status and leaves the format to be read from
 * formatCode().
 */
#include "sectiontext/HDRUtils.h"

#include <gtest/gtest.h>

using namespace orvalin::text;

TEST(HDRUtils, CopyLinesKeepsOrCutsEachLine) {
    // 150 + 20 + 30 = 200 bytes. The first 163 hold the 150 x and 13 blanks, and dropping the
    // blanks leaves the x alone.
    const std::string longLine = std::string(150, 'x') + std::string(20, ' ') + std::string(30, 'y');
    struct Case {
        const char* name;
        // A std::string with an explicit length, because one source has a zero byte in the middle.
        std::string source;
        std::string expected;
        size_t lines;
    };
    const Case cases[] = {
        {"lines within 163 bytes", std::string("\x16" "A\r\n\0" "B\n", 7), std::string("\x16" "A\r\n\0" "B\n", 7), 2},
        // The last line has no line feed: it is kept, not dropped.
        {"last line without LF", "one\r\ntwo", "one\r\ntwo", 2},
        {"only a line without LF", "alone", "alone", 1},
        // 200 bytes: the first 163, trailing blanks dropped, CR LF.
        {"200-byte line", longLine + "\r\nnext\r\n", std::string(150, 'x') + "\r\nnext\r\n", 2},
        {"200-byte last line without LF", longLine, std::string(150, 'x') + "\r\n", 1},
        // 162 bytes and CR LF: the CR in the 163rd place is its own line end.
        {"162 bytes and CR LF", std::string(162, 'z') + "\r\n", std::string(162, 'z') + "\r\n", 1},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(copyLinesCRLF(out, c.source), c.lines);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(HDRUtils, FormatDetection) {
    struct Case {
        const char* name;
        std::string text;
        int format;
    };
    // Padding brings the short samples above the minimum length, so they are judged by their
    // content.
    const std::string pad(40, ' ');
    const Case cases[] = {
        {"format line", std::string("\0\x03!", 3) + pad, kLineFormatText},
        {"0 3 x without Sect", std::string("\0\x03x", 3) + pad, kLineFormatText},
        {"0 3 x with Sect", std::string("\0\x03xSect", 7) + pad, kUnknownTextFormat},
        {"SGML after doctype", "<!DOCTYPE krv SYSTEM \"krv.dtd\">\n  <SECT ID=\"S1\">" + pad, kSgmlText},
        {"SGML too late", "<!DOCTYPE krv>" + std::string(120, ' ') + "<sect id=x>", kUnknownTextFormat},
        {"RTF", "{\\RTF1\\ansi" + pad, kRtfText},
        {"OLE", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + pad, kOleDocument},
        {"WordPerfect", std::string("\xFFWPC", 4) + pad, kWordPerfectDocument},
        {"plain text", "Just some words" + pad, kUnknownTextFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The place of the tag decides for SGML: it is found at offset 34, but not at 134, behind
        // the 14-byte doctype and 120 blanks.
        EXPECT_EQ(chkSectionFormat(c.text), c.format);
        HDRUtils h;
        EXPECT_EQ(h.chkBufferFormat(c.text), 0);
        EXPECT_EQ(h.formatCode(), c.format);
    }
    HDRUtils h;
    // Too short a buffer shows in the status, and the format stays unknown.
    EXPECT_EQ(h.chkBufferFormat(std::string(15, 'a')), kBufferTooShort);
    EXPECT_EQ(h.formatCode(), kUnknownTextFormat);
}
