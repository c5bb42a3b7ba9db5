// A section of the sample project the program ships goes to the stand-in
// editor from the section list and comes back as a new revision that a
// fresh store reads from the saved file.

#include "tests/workspace/editing/EditorFixture.h"

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "workspace/list/ListSectionRows.h"
#include "workspace/list/PFileViewers.h"

#include <filesystem>

using namespace editorfixture;

namespace {

// Walks the project's sections with a query that lets every type, state and flag through and
// returns the code of the first entry whose number field equals the text, or kNoSection. Two
// revisions of a section share a number, so the answer depends on what the walk yields: after an
// edit it gives the new revision, not the one opened.
uint16_t findSection(KRVPIO& io, int slot, const std::string& number) {
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    for (uint16_t c = io.firstSection(slot, true, q); c != kNoSection; c = io.nextSection(c, true, q))
        if (fieldText(io.sectionEntry(c).descriptor.number) == number)
            return c;
    return kNoSection;
}

// Takes one section through open, edit, save and disconnect with the peer playing the editor, then
// reads the saved file with a second store. Each peer message is followed by a wait where the
// store or the document list has to catch up before the next check.
TEST_F(EditorLinkTest, ASectionOfTheSampleProjectComesBackAsANewRevision) {
    script("");
    const std::string sample = dir.file("My Jobs/KRVProDemo.spp");
    std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", sample);
    int demo = 0;
    ASSERT_EQ(io.openProject(sample, 2, &demo), 0);
    ASSERT_EQ(io.loadProject(demo), 0);
    const uint16_t concrete = findSection(io, demo, "033000");
    ASSERT_NE(concrete, kNoSection);
    // The sample's sections carry a running header, as real ones do: the list
    // shows their pages and header dates.
    EXPECT_EQ(io.sectionEntry(concrete).descriptor.pageCount, 1);
    EXPECT_EQ(fieldText(io.sectionEntry(concrete).descriptor.headerDate), "2026-01-15");

    // Held by pointer so that it can be destroyed before the project it works on is committed and
    // closed.
    auto fromList = std::make_unique<ListEditing>(*this, demo);
    ASSERT_EQ(fromList->listed, 0);
    ListSectionRows& list = fromList->list;

    // The row's image follows the edit: 2 while the section is open, and 1 on the new revision
    // once it is saved.
    ASSERT_EQ(fromList->editing.openSection(concrete, kRunEditor, 2), 1);
    EXPECT_EQ(list.rowImage(concrete), 2);
    ASSERT_TRUE(transcriptHas("Execute " + topicText(concrete) + " /FILEOPEN"));
    ASSERT_TRUE(peer("Edit", {QString("1.1 CONCRETE SUPPLIED BY THE OWNER")}));
    // The ten digits are pages, width and character size: 0003, 072 and 010. The first two must
    // reappear in the reopened file as a page count of 3, where the section had 1, and a width of
    // 72.
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0003072010")}));
    // The work data goes away when the save has been taken in. Looking the number up before that
    // could still find the old revision.
    ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(concrete) == nullptr; }));
    const uint16_t edited = findSection(io, demo, "033000");
    ASSERT_NE(edited, concrete);
    EXPECT_EQ(list.rowImage(edited), 1);
    ASSERT_TRUE(peer("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return fromList->editing.documents().empty(); }));
    fromList.reset();
    ASSERT_EQ(io.commitProject(demo), 0);
    ASSERT_EQ(io.closeProject(demo), 0);

    // A separate store has none of the first one's entries in memory, so what is checked from here
    // on was read from the file.
    KRVPIO again;
    int s = 0;
    ASSERT_EQ(again.openProject(sample, 1, &s), 0);
    ASSERT_EQ(again.loadProject(s), 0);
    const uint16_t stored = findSection(again, s, "033000");
    ASSERT_NE(stored, kNoSection);
    const SectionEntry e = again.sectionEntry(stored);
    EXPECT_EQ(e.descriptor.state, kEntryEdited);
    // Number and title as the section had them, from its running header.
    EXPECT_EQ(fieldText(e.descriptor.title), "CAST-IN-PLACE CONCRETE");
    EXPECT_EQ(fieldText(e.descriptor.headerNumber), "03 30 00");
    EXPECT_EQ(fieldText(e.descriptor.headerDate), "2026-01-15");
    EXPECT_EQ(e.descriptor.pageCount, 3);
    // The top bit of the width field is masked off, so the comparison is on the low 15 bits.
    EXPECT_EQ(e.format.width & 0x7FFF, 72);
    EXPECT_FALSE(fieldText(e.descriptor.date).empty());
    std::vector<char> buf(1 << 16);
    size_t n = 0;
    ASSERT_EQ(again.readSectionText(stored, buf, &n), 0);
    const std::string text(buf.data(), n);
    EXPECT_NE(text.find("1.1 CONCRETE SUPPLIED BY THE OWNER"), std::string::npos);
    EXPECT_NE(text.find("CAST-IN-PLACE CONCRETE"), std::string::npos);
    // A code holds the project's slot besides group and entry, and the second store may have given
    // the file another slot. The old revision's code is therefore rebuilt from s with the same
    // group and entry.
    const SectionAddress was = decodeCodenum(concrete);
    EXPECT_TRUE(again.sectionEntry(makeCodenum(s, was.group, was.entry)).isStamped());
    again.closeProject(s);
}

// The sections of both sample projects carry the running header real ones
// do: reading it gives the section's own number, title and date.
TEST(SampleProject, EverySectionCarriesItsRunningHeader) {
    const orvalin::text::ANSI_OEM_Cnvrt codePages;
    for (const char* name : {"KRVProDemo.spp", "PVBProDemo.spp"}) {
        SCOPED_TRACE(name);
        TestFolder dir;
        const std::string sample = dir.file(name);
        std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/" + name, sample);
        KRVPIO io;
        int slot = 0;
        ASSERT_EQ(io.openProject(sample, 1, &slot), 0);
        ASSERT_EQ(io.loadProject(slot), 0);
        const bool french = io.slot(slot).header->language != 0;
        SectionQuery q;
        initSectionQuery(q);
        addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
        int sections = 0;
        // The count goes up in the loop's step, after a section has passed its checks. The
        // comparison with 4 below keeps a walk that finds nothing from passing.
        for (uint16_t c = io.firstSection(slot, true, q); c != kNoSection; c = io.nextSection(c, true, q), ++sections) {
            const SectionEntry e = io.sectionEntry(c);
            SCOPED_TRACE(fieldText(e.descriptor.number));
            std::vector<char> buf(1 << 16);
            size_t n = 0;
            ASSERT_EQ(io.readSectionText(c, buf, &n), 0);
            // A fresh descriptor, so the values compared below come from the header text and not
            // from the entry.
            SectionDescriptor d;
            d.number = makeField("", 7);
            ASSERT_EQ(io.readSectionHeader(french, std::string_view(buf.data(), n), e.layout, d), 1);
            EXPECT_EQ(fieldText(d.number), fieldText(e.descriptor.number));
            // The header reader gives the title in the ANSI code page, so the entry's title is
            // converted before the two are compared.
            EXPECT_EQ(fieldText(d.title), codePages.toAnsi(fieldText(e.descriptor.title)));
            EXPECT_EQ(fieldText(d.headerDate), fieldText(e.descriptor.headerDate));
        }
        EXPECT_EQ(sections, 4);
        io.closeProject(slot);
    }
}

}  // namespace
