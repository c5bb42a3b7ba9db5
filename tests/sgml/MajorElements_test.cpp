/*
 * Runs small SGML masters, built in memory, through a whole conversion and checks what the parser
 * keeps and writes. The body helper supplies a minimal section content, a test wraps it in a
 * section or mini-specification, and convert feeds the result to a parser. Afterwards the tests
 * read the parser's public fields, the output string or the trace files. Parsers are not shared
 * between tests or table cases, so nothing carries over from one conversion to another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sgml/DocumentWalk.h"
#include "sgml/SGMLParser.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::sgml;

namespace {

// The parser gets a pointer and a length, not the string itself. Tests may pass a temporary as
// master because it lives until the full expression with this call ends; the checks after it need
// only the parser's fields and out.
int convert(SGMLParser& parser, const std::string& master, std::string& out, int language = 0) {
    parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
    return parser.convertSection(language, 0, 0, 1, &out, static_cast<int>(master.size()), nullptr);
}

std::string body(const std::string& text) {
    return "<sectcon><general><para><title><eng>Summary</eng></title><text><eng>" + text +
           "</eng></text></para></general></sectcon>";
}

// A file that cannot be opened reads as an empty string, so a missing trace file fails the
// caller's search for its text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(MajorElements, SectionNumbersIdsAndTitlesTakeTheirFields) {
    struct Case {
        const char* name;
        // Leaves the sect element open; the loop below adds the body and the closing tags.
        std::string heading;
        const char* number;
        const char* id;
    };
    // Expected lengths show the limits: the 14-character id S0133001234567 keeps its first 11, and
    // the 25-digit number keeps its first 14. Without a header the number comes from the id
    // attribute and the id field stays empty.
    const Case cases[] = {
        {"eight characters between blanks", "<sect id=S013300><header><no>  01330010  </no></header>", "01330010",
         "S013300"},
        {"four characters keep one blank", "<sect id=S1><header><no>0133  </no></header>", "0133 ", "S1"},
        {"no header: the id without its S", "<sect id=S013300>", "013300", ""},
        {"long id cut to eleven", "<sect id=S0133001234567><header><no>01 33 00</no></header>", "01 33 00",
         "S0133001234"},
        {"over-long number cut to its field", "<sect id=S1><header><no>0123456789012345678901234</no></header>",
         "01234567890123", "S1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SGMLParser parser;
        std::string out;
        EXPECT_EQ(convert(parser, "<krv>" + k.heading + body("Text.") + "</sect></krv>", out), 0);
        EXPECT_EQ(parser.number, k.number);
        EXPECT_EQ(parser.id, k.id);
    }
}

TEST(MajorElements, LongTitlesAreBoundedAndStillWritten) {
    SGMLParser parser;
    std::string title(400, 'x');
    // Blanks at 8, 17, 26 and so on make words of eight letters, so the title has places to break.
    for (size_t i = 8; i < title.size(); i += 9)
        title[i] = ' ';
    std::string out;
    ASSERT_EQ(convert(parser, "<krv><sect id=S1><header><no>01 33 00</no><title><eng>" + title +
                                  "</eng></title></header>" + body("Text.") + "</sect></krv>",
                      out),
              0);
    EXPECT_LE(parser.titleEN.size(), SGMLParser::kTitleLength);
    EXPECT_FALSE(parser.titleEN.empty());
    EXPECT_NE(out.find("Text."), std::string::npos);
}

TEST(MajorElements, MiniSpecificationsTakeTheirNumberFromTheIdWithoutAHeader) {
    SGMLParser parser;
    std::string out;
    ASSERT_EQ(convert(parser, "<krv><minispec id=MS012345>" + body("Mini.") + "</minispec></krv>", out), 0);
    EXPECT_EQ(parser.number, "12345");
    EXPECT_NE(out.find("Mini."), std::string::npos);
}

TEST(MajorElements, UseCountsStopAtTheirLargestValue) {
    // Every reference names the same rid, so all 300 fall on one summary item.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "See <sectref rid=S033000>03 30 00</sectref>. ";
    SGMLParser parser;
    std::string out;
    ASSERT_EQ(convert(parser, "<krv><sect id=S1><header><no>01 33 00</no></header>" + body(text) + "</sect></krv>",
                      out),
              0);
    ASSERT_EQ(parser.referenceSummaryEN.items.size(), 1u);
    // The item's count stays at 255, where an eight-bit wrap would show 44, while the section
    // total still reaches 300.
    EXPECT_EQ(parser.referenceSummaryEN.items.items()[0]->count, 255);
    EXPECT_EQ(parser.statistics.sectionRefTotal, 300);
}

TEST(MajorElements, TraceDumpsGoOnlyToASetTraceFolder) {
    const std::string master = "<krv><front><pubttl>Front</pubttl></front>"
                               "<minispec id=MS00001><header><no>00001</no><title><eng>One</eng></title></header>" +
                               body("First.") +
                               "</minispec><minispec id=MS00002><header><no>00002</no><title><eng>Two</eng>"
                               "</title></header>" + body("Second.") +
                               "</minispec><bm><glossary>G</glossary></bm></krv>";
    orvalin::testing::TestFolder folder;
    const auto here = std::filesystem::current_path();
    // Working inside the empty folder makes a trace file written to a relative path show up in the
    // check below.
    std::filesystem::current_path(folder.path());
    {
        // The inner scope destroys the parser before the folder is checked, so files written that
        // late would count too.
        SGMLParser parser;
        std::string out;
        EXPECT_EQ(convert(parser, master, out), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    std::filesystem::current_path(here);

    SGMLParser parser;
    parser.setTraceFolder(folder.path());
    std::string out;
    EXPECT_EQ(convert(parser, master, out), 0);
    EXPECT_NE(readFile(folder.file("PFRONT.TRC")).find("Front"), std::string::npos);
    EXPECT_NE(readFile(folder.file("PBACK.TRC")).find("G"), std::string::npos);
    // The second mini-specification of the walk is added to the first's dump.
    const std::string mini = readFile(folder.file("PMINI.TRC"));
    EXPECT_NE(mini.find("00001"), std::string::npos);
    EXPECT_NE(mini.find("00002"), std::string::npos);
}
