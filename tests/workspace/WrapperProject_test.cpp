// A project made around one section file writes its section back beside
// the file once the editor has saved it.

#include "tests/workspace/EditorFixture.h"

#include <sys/stat.h>

using namespace editorfixture;

namespace {

// Keeps a second project next to the one of the base fixture, with its own SectionEditing working
// on the same io. A test calls wrap() first, may then check the section out and close it to make a
// saved revision, and finally calls writeBackSectionFile().
class WrapperProjectTest : public EditorLinkTest {
protected:
    // A second project holding one section whose source is folder/X<ext>.
    uint16_t wrap(const std::string& ext) {
        source = dir.write("src/X" + ext, "old text");
        const std::string path = dir.file("wrapper.spp");
        // The checks in wrap() are EXPECT and not ASSERT because googletest's fatal assertions
        // only compile in functions returning void.
        EXPECT_EQ(io.createProject(3, &wrapper, false, 1, false, &path, true), 0);
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("011100", 7);
        uint16_t c = kNoSection;
        // The s suffix keeps the leading zero byte; as a plain C string the text would end right
        // there.
        EXPECT_EQ(io.addSectionBuffer(wrapper, d, &source, &c, "\0PART 1\r\n"s, true, nullptr), 0);
        wrapEditing = std::make_unique<SectionEditing>(
            SectionEditing::Setup{io, settings, *client, router, rows, false, wrapper, {}});
        wrapEditing->realProject = false;
        return c;
    }
    void TearDown() override {
        // The editing object was set up on this project, so it goes before the project is
        // discarded, and the base fixture's teardown comes last.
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
    // The extension decides what happens to the old files. X.doc is moved over the existing X.bak,
    // while X.mas stays, X.doc beside it disappears and X.bak keeps its older text.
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
        // The stamp is read from the entry closeSection() returned in edited, not from the code
        // that was checked out.
        const SectionDescriptor d = io.sectionEntry(edited).descriptor;
        char stamp[32];
        // Date and time follow each other without a space, to match the two entry fields joined
        // together.
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d%H:%M:%S", std::localtime(&st.st_mtime));
        EXPECT_EQ(std::string(stamp), fieldText(d.date) + fieldText(d.time));
        EXPECT_EQ(io.getModifiedState(wrapper), 0);
        wrapEditing.reset();
        io.discardProject(wrapper);
        // Zero keeps TearDown from discarding the project a second time. The folder is emptied as
        // well, so that the next pass again finds exactly one written file.
        wrapper = 0;
        for (const std::string& n : filesIn(dir.file("src")))
            ::unlink(dir.file("src/" + n).c_str());
    }
}

}  // namespace
