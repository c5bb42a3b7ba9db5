/*
 * Feeds damaged or extremely nested markup to SGMLParser and checks that reading ends and the
 * results stay within limits. Most tests go through buildAndLayOut, which takes text from memory,
 * builds a Tag for each top-level element and lays it out into the shared recorded lines; these
 * must be cleared before each run. The entity test reads from a folder instead and looks only at
 * the tags returned.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/Tag.h"
#include "tests/sgml/SgmlTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::sgml;
using namespace orvalin::sgml::testing;

namespace {

// Builds the element tree of every top-level element and lays it out, as a
// conversion would; returns the number of elements built.
int buildAndLayOut(SGMLParser& parser, const std::string& text) {
    parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
    parser.resetParse();
    // The -1 lets callers tell input that could not be started from input that held no elements,
    // which gives 0.
    if (!parser.startBufferInput())
        return -1;
    int built = 0;
    int isStart = 0;
    int id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        if (isStart) {
            Tag element(parser, id, nullptr, false);
            element.outputTo(0, recordingWriter);
            element.traceDump(recordingWriter, 0);
            parser.layout().endParagraph(recordingWriter);
            ++built;
            // The pool's areas have a fixed size and refuse entries once full, so each top-level
            // element starts with an empty pool. The reset has to follow the output and the trace,
            // the last uses of the element.
            parser.attrPool().reset();
        }
        parser.clearPending(isStart);
    }
    return built;
}

}  // namespace

// Damaged masters (markup characters put in at random places) are read to
// their end: no crash, no hang, every area stays within its bounds.
TEST(DamagedMaster, RandomMarkupCharactersNeverBreakTheReader) {
    const std::string master = orvalin::testing::TestFolder::read(std::string(ORVALIN_FIXTURES) +
                                                                  "/sgml/master/013300.sgm");
    ASSERT_FALSE(master.empty());
    const std::string damage = "<>&;/\"= \n![]\xB6\xB7\xB0";
    // A fixed seed with plain remainders gives the same damage on each run and platform; the
    // standard distributions may differ between libraries.
    std::mt19937 random(20261217);
    // One parser serves all rounds, so anything a damaged text leaves behind must not upset the
    // next one.
    SGMLParser parser;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string text = master;
        const int flips = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < flips; ++i) {
            // Drawn from the current size, since earlier insertions may have lengthened the text.
            size_t at = random() % text.size();
            char c = (random() % 4 == 0) ? static_cast<char>(random() % 256) : damage[random() % damage.size()];
            if (random() % 2)
                text[at] = c;
            else
                text.insert(at, 1, c);
        }
        recordedLines().clear();
        EXPECT_GE(buildAndLayOut(parser, text), 0);
        for (const WrittenLine& l : recordedLines())
            EXPECT_LE(l.start + l.count, LayoutEngine::kOutputCells);
    }
}

// The same for a master read from its file with its entity files: garbled
// declarations and references never reach outside the master's folder.
TEST(DamagedMaster, DamagedEntityDeclarationsStayInsideTheFolder) {
    const std::string dir = std::string(ORVALIN_FIXTURES) + "/sgml/master/";
    orvalin::testing::TestFolder folder;
    orvalin::testing::TestFolder outside;
    outside.write("secret.sgm", "<q>TOPSECRET</q>\n");
    for (const char* name : {"s1.sgm", "level2.sgm", "level3.sgm", "level4.sgm"})
        folder.write(name, orvalin::testing::TestFolder::read(dir + name));
    std::string master = orvalin::testing::TestFolder::read(dir + "013300.sgm");
    // Climbs one level and enters the other folder by its last path component, so it reaches the
    // file only while both test folders share a parent.
    const std::string escape = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.sgm";
    // Declares the entity at the end of the internal subset; the next line cites it, so even an
    // undamaged declaration is put to use.
    master.insert(master.find("]>"), "<!ENTITY out SYSTEM \"" + escape + "\">\n");
    master.insert(master.find("</sect>"), "<p>\n&out;\n</p>\n");
    const std::string damage = "<>&;/\"= \n![].\\:";
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::string text = master;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            size_t at = random() % text.size();
            text[at] = damage[random() % damage.size()];
        }
        folder.write("013300.sgm", text);
        SGMLParser parser;
        auto tags = readFile(parser, folder.file("013300.sgm"));
        for (const ReadTag& t : tags) {
            // Either the element name or its text would show that the outer file had been read.
            EXPECT_NE(t.name, "q");
            EXPECT_EQ(t.text.find("TOPSECRET"), std::string::npos);
        }
    }
}

TEST(DamagedMaster, TwentyThousandNestedElementsDoNotExhaustTheStack) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "<p>";
    text += "bottom";
    for (int i = 0; i < 20000; ++i)
        text += "</p>";
    SGMLParser parser;
    recordedLines().clear();
    // At least one, because the nest may be split into several top-level elements.
    EXPECT_GE(buildAndLayOut(parser, text), 1);
    bool found = false;
    for (const std::string& l : recordedText())
        found = found || l.find("bottom") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(DamagedMaster, DeeplyNestedElementsAndListsStayBounded) {
    std::string text = "<text>";
    // Only sup is closed, so 240 elements inside the outer text are still open when the input
    // ends, and the whole must still count as one.
    for (int i = 0; i < 60; ++i)
        text += "<OL><LI><options><p><sup>2</sup>";
    text += "deep";
    SGMLParser parser;
    recordedLines().clear();
    EXPECT_EQ(buildAndLayOut(parser, text), 1);
    EXPECT_LE(parser.layout().frameDepth(), LayoutEngine::kFrames - 1);
}
