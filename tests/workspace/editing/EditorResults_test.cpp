// What the editor's results change beyond the revision itself: the width it
// reports, and a project made around one section file written back beside it.

#include "tests/workspace/editing/EditorFixture.h"

#include <sys/stat.h>

using namespace editorfixture;

namespace {

class WrapperProjectTest : public EditorLinkTest {
protected:
    // A second project holding one section whose source is folder/X<ext>.
    uint16_t wrap(const std::string& ext) {
        source = dir.write("src/X" + ext, "old text");
        const std::string path = dir.file("wrapper.spp");
        EXPECT_EQ(io.createProject(3, &wrapper, false, 1, false, &path, true), 0);
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("011100", 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(wrapper, d, &source, &c, "\0PART 1\r\n"s, true, nullptr), 0);
        wrapEditing = std::make_unique<SectionEditing>(
            SectionEditing::Setup{io, settings, *client, router, rows, false, wrapper, {}});
        wrapEditing->realProject = false;
        return c;
    }
    void TearDown() override {
        wrapEditing.reset();
        if (wrapper)
            io.discardProject(wrapper);
        EditorLinkTest::TearDown();
    }
    int wrapper = 0;
    std::string source;
    std::unique_ptr<SectionEditing> wrapEditing;
};

TEST_F(WrapperProjectTest, NeverSavedWritesNothing) {
    wrap(".doc");
    EXPECT_EQ(wrapEditing->writeBackSectionFile(), 0);
    EXPECT_EQ(TestFolder::read(source), "old text");
    EXPECT_FALSE(exists(dir.file("src/X.bak")));
    EXPECT_EQ(io.getModifiedState(wrapper), 0);
}

TEST_F(WrapperProjectTest, SavedSectionGoesBackBesideItsFile) {
    for (const char* ext : {".doc", ".mas"}) {
        SCOPED_TRACE(ext);
        const uint16_t c = wrap(ext);
        dir.write("src/X.bak", "older");
        if (std::string(ext) == ".mas")
            dir.write("src/X.doc", "word copy");
        std::string work;
        ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
        uint16_t edited = kNoSection;
        ASSERT_EQ(io.closeSection(c, &edited, false, false), 0);
        EXPECT_EQ(wrapEditing->writeBackSectionFile(), 0);
        if (std::string(ext) == ".mas") {
            EXPECT_EQ(TestFolder::read(source), "old text");  // stays in place
            EXPECT_FALSE(exists(dir.file("src/X.doc")));
            EXPECT_EQ(TestFolder::read(dir.file("src/X.bak")), "older");
        } else {
            EXPECT_FALSE(exists(source));
            EXPECT_EQ(TestFolder::read(dir.file("src/X.bak")), "old text");
        }
        // The written file carries the revision's date and time.
        std::vector<std::string> written;
        for (const std::string& n : filesIn(dir.file("src")))
            if (n.find("011100") != std::string::npos)
                written.push_back(n);
        ASSERT_EQ(written.size(), 1u);
        struct stat st{};
        ASSERT_EQ(::stat(dir.file("src/" + written[0]).c_str(), &st), 0);
        const SectionDescriptor d = io.sectionEntry(edited).descriptor;
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d%H:%M:%S", std::localtime(&st.st_mtime));
        EXPECT_EQ(std::string(stamp), fieldText(d.date) + fieldText(d.time));
        EXPECT_EQ(io.getModifiedState(wrapper), 0);
        wrapEditing.reset();
        io.discardProject(wrapper);
        wrapper = 0;
        for (const std::string& n : filesIn(dir.file("src")))
            ::unlink(dir.file("src/" + n).c_str());
    }
}

}  // namespace

namespace {

TEST_F(EditorLinkTest, AReportedWidthAndTheOwnWidthFlag) {
    io.slot(slot).header->defaultFormat.width = 700;
    struct Case {
        int before;       // the new revision's width
        bool flagBefore;  // its own-width flag
        int reported;
        bool ownWidth;    // the old revision had its own width
        int oldWidth;
        int after;
        bool flagAfter;
    };
    const Case cases[] = {
        {68, true, 68, false, 60, 68, true},    // the same width: nothing changes
        {68, false, 72, false, 68, 72, true},   // a width of its own
        {70, true, 68, false, 68, 68, false},   // back to the old width
        {70, true, 700, false, 68, 700, false}, // the project's width
        {68, false, 72, true, 68, 72, false},   // the old one had its own: the flag is left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        SectionEntry e = io.sectionEntry(code);
        e.format.width = static_cast<uint16_t>(c.before);
        const std::vector<uint8_t> bytes = writeSectionEntry(e);
        std::copy(bytes.begin(), bytes.end(), io.getSectionEntry(code).begin());
        io.setSectionFlag(code, 0x08, c.flagBefore);
        editing->setSectionWidth(code, c.reported, c.ownWidth, c.oldWidth);
        EXPECT_EQ(io.sectionEntry(code).format.width & 0x7FFF, c.after);
        EXPECT_EQ(io.testSectionFlag(code, 0x08) != 0, c.flagAfter);
    }
}

}  // namespace
