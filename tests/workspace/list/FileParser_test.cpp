#include "workspace/list/FileParser.h"

#include <gtest/gtest.h>

using orvalin::workspace::FileParser;

TEST(FileParser, SplitsLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        size_t longest;
    };
    const std::string longLine(300, 'x');
    const Case cases[] = {
        {"ab\r\nc\r\n", {"ab", "c"}, 2},
        {"ab\r\nlast", {"ab", "last"}, 2},
        {"", {}, 0},
        // A bare LF ends a line too; one at a line's start gives an empty line.
        {"\nab\ncd\r\n", {"", "ab", "cd"}, 2},
        // An over-long line is cut at the window, and the text after it stays apart.
        {longLine + "\r\nnext\r\n", {std::string(255, 'x'), std::string(45, 'x'), "next"}, 255},
        {std::string(255, 'y'), {std::string(255, 'y')}, 255},
        // Lines that fill the window keep their line end, and nothing is added.
        {std::string(253, 'a') + "\r\nb", {std::string(253, 'a'), "b"}, 253},
        {std::string(254, 'a') + "\r\nb", {std::string(254, 'a'), "b"}, 254},
        {std::string(255, 'a') + "\r\nb", {std::string(255, 'a'), "b"}, 255},
        {std::string(255, 'a') + "\nb", {std::string(255, 'a'), "b"}, 255},
        {std::string(256, 'a') + "\r\nb", {std::string(255, 'a'), "a", "b"}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        FileParser p(c.text);
        EXPECT_EQ(p.lines(), c.lines);
        EXPECT_EQ(p.longestLine(), c.longest);
    }
}
