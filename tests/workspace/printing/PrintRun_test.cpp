// Print runs as the stand-in editor sees them.
#include "tests/workspace/editing/EditorFixture.h"
#include "workspace/printing/PrintCommands.h"

using namespace editorfixture;

namespace {

class PrintRunTest : public EditorLinkTest {
protected:
    PrintCommands prints() {
        PrintHooks h;
        h.openSection = [this](uint16_t c, int mode, int language) {
            router.insideOpen = true;
            const int rc = editing->openSection(c, mode, language);
            router.insideOpen = false;
            return rc;
        };
        return PrintCommands(io, settings, slot, std::move(h));
    }
    std::vector<std::string> executesOf(uint16_t topicCode) const {
        std::vector<std::string> out;
        const std::string head = "Execute " + topicText(topicCode) + " ";
        for (const std::string& l : transcript())
            if (l.rfind(head, 0) == 0)
                out.push_back(l.substr(head.size()));
        return out;
    }
};

}  // namespace

TEST_F(PrintRunTest, ASectionPrintsItsFirstPageThroughTheEditor) {
    script("");
    firstPrintFlag() = 0;
    prints().printSection(code, false);
    const std::vector<std::string> ex = executes();
    ASSERT_FALSE(ex.empty());
    EXPECT_EQ(ex.front(), "/PRINTDOCUMENT N N 1 1");
    EXPECT_EQ(ex.back(), "/CMDSHUTDOWN");
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
}

// One print of the series: the editor opens the series file (its index line
// names it), prints it and is handed each section in turn; the entry that
// carried the series is gone from the project afterwards.
TEST_F(PrintRunTest, ASeriesGoesAsOnePrintWithItsReleases) {
    script("");
    SectionDescriptor d;
    d.state = 3;
    d.number = makeField("012000", 7);
    d.title = makeField("Windows", 80);
    uint16_t second = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &second, "\0PART 1 GENERAL\r\n"s, true, nullptr), 0);
    const int sections = io.countSections(slot);
    EditRunOptions o;
    o.firstPage = 1;
    o.lastPage = 999;
    const SeriesRun run = prints().printCombined({code, second}, o);
    ASSERT_FALSE(run.path.empty());
    ASSERT_NE(run.temporary, kNoSection);
    const std::vector<std::string> ex = executesOf(run.temporary);
    EXPECT_EQ(ex, (std::vector<std::string>{"/PRINTDOCUMENTSERIES N N 1 999", "/PRINTRELEASEDOCUMENT 1",
                                            "/PRINTRELEASEDOCUMENT 2", "/STOPPRINTER", "/CMDSHUTDOWN"}));
    bool indexNamesTheFile = false;
    for (const std::string& l : transcript())
        indexNamesTheFile |= l.rfind("Index ", 0) == 0 && l.find(run.path) != std::string::npos;
    EXPECT_TRUE(indexNamesTheFile);
    EXPECT_EQ(io.countSections(slot), sections);
    // Committing writes no trace of the series entry.
    ASSERT_EQ(io.commitProject(slot), 0);
    EXPECT_EQ(io.countSections(slot), sections);
}
