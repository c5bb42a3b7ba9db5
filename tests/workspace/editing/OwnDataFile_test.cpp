// A section that holds its own data (a print series) hands the editor the
// path stored with it. That path is read from a project file like any other:
// it reaches the editor translated and inside the private temporary folder,
// or not at all.

#include "tests/workspace/editing/EditorFixture.h"

using namespace editorfixture;

namespace {

class OwnDataFileTest : public EditorLinkTest {
protected:
    // A section of its own data (role 6, state 12) whose stored path is stored.
    uint16_t ownDataSection(const std::string& stored) {
        SectionDescriptor d;
        d.role = kRoleOwnData;
        d.state = 12;
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, &stored, &c, "x"s, false, nullptr), 0);
        return c;
    }
    // Opens the section for printing; the data path of the index file the
    // editor would have been started on, or nothing when none was written.
    std::optional<std::string> dataPathHandedOn(uint16_t c) {
        std::optional<std::string> line;
        SectionEditing run(SectionEditing::Setup{io, settings, *client, router, rows, false, slot,
                                                 [&](const std::string& index, std::string&) {
                                                     line = TestFolder::read(index);
                                                     return false;
                                                 }});
        run.setWaitSteps(20, 10);
        router.editing = &run;
        run.openSection(c, kRunPrintAll, 0);
        router.editing = editing.get();
        if (!line)
            return std::nullopt;
        std::istringstream in(*line);
        std::string field;
        for (int i = 0; i < 9; ++i)
            in >> field;
        return field;
    }
};

TEST_F(OwnDataFileTest, TheStoredPathIsTranslatedAndKeptToThePrivateTemporaryFolder) {
    const std::string temp = getTempFolder();
    ASSERT_FALSE(temp.empty());
    const std::string series = dir.write("tmp/ZURseries.tmp", "series");
    std::string windowsSpelling = "C:" + series;
    std::replace(windowsSpelling.begin(), windowsSpelling.end(), '/', '\\');
    dir.write("elsewhere/secret.txt", "secret");
    struct Case {
        std::string stored;
        std::optional<std::string> handedOn;
    } cases[] = {
        {series, series},
        {windowsSpelling, series},
        {"ZURseries.tmp", series},
        {dir.file("elsewhere/secret.txt"), std::nullopt},
        {"..\\elsewhere\\secret.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        messages.boxes.clear();
        EXPECT_EQ(dataPathHandedOn(ownDataSection(c.stored)), c.handedOn);
        if (!c.handedOn) {
            ASSERT_FALSE(messages.boxes.empty());
            EXPECT_EQ(messages.boxes[0].text, "KRVPView: Unable to create temporary data file for editing, rc=-59.");
        }
    }
}

// The editor is told the same usable path when the run starts.
TEST_F(OwnDataFileTest, TheEditorIsToldTheTranslatedPath) {
    ASSERT_FALSE(getTempFolder().empty());  // made private before a file is put in it
    const std::string series = dir.write("tmp/ZURseries.tmp", "series");
    std::string windowsSpelling = "C:" + series;
    std::replace(windowsSpelling.begin(), windowsSpelling.end(), '/', '\\');
    script("");
    code = ownDataSection(windowsSpelling);
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(lastPoke("/SETFILESPEC"), series);
}

}  // namespace
