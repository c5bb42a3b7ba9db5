/*
 * Checks how one project links to others: the release name decoded from a header field, the title
 * and release read out of a linked project file, and the section entry a new link leaves in the
 * linking project. The fixture creates that project in a temporary folder and catches message
 * boxes in a scripted sink. Its helper writes a second project file and closes it again, so the
 * code under test has to open the file itself. The link tests then read the new entry back through
 * the same store it was added to.
 */
#include "workspace/external/ProjectLinks.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRelease.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

class ProjectLinks : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // A project file titled "Other" whose header records the release field.
    std::string otherProject(uint32_t releaseField) {
        // The field is part of the file name, so calls with different values in one test get
        // separate files. Field 0 gives other0.spp, the name the link test later looks for.
        const std::string path = folder.file("other" + std::to_string(releaseField) + ".spp");
        int other = 0;
        EXPECT_EQ(io.createProject(3, &other, false, 1, false, &path, true), 0);
        io.slot(other).header->setTitle("Other");
        // Title and release field go into the slot's header before the close, so that the file
        // carries them when it is read later.
        io.slot(other).header->reserved420 = releaseField;
        io.slot(other).headerDirty = 1;
        EXPECT_EQ(io.closeProject(other), 0);
        return path;
    }

    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

}  // namespace

TEST(ProjectRelease, NamesOfReleaseFields) {
    struct Case {
        uint32_t field;
        const char* name;
    };
    // The index sits above the low eight bits, next to the known bit: 2 << 8 names December 1996.
    // A field of 0 gives an empty name, while the known bit with index 0 gives "unknown". Index 34
    // is the last with a name.
    const Case cases[] = {
        {0, ""},  // no release recorded
        {kReleaseKnownBit | (0 << 8), "unknown"},
        {kReleaseKnownBit | (1 << 8), "June 1996"},
        {kReleaseKnownBit | (2 << 8), "December 1996"},
        {kReleaseKnownBit | (25 << 8), "2008"},
        {kReleaseKnownBit | (34 << 8), "June 2012"},
        {kReleaseKnownBit | (35 << 8), ""},  // past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ProjectHeader h;
        h.reserved420 = c.field;
        EXPECT_EQ(headerReleaseName(h), c.name);
    }
}

TEST_F(ProjectLinks, InfoOfALinkedProject) {
    const LinkedProjectInfo with = readLinkedProjectInfo(io, otherProject(kReleaseKnownBit | (2 << 8)));
    EXPECT_EQ(with.result, 0);
    EXPECT_EQ(with.title, "Other");
    EXPECT_EQ(with.release, "December 1996");
    const LinkedProjectInfo without = readLinkedProjectInfo(io, otherProject(0));
    EXPECT_EQ(without.result, 0);
    EXPECT_EQ(without.release, "");
    const LinkedProjectInfo bad = readLinkedProjectInfo(io, folder.write("notes.spp", "not a project at all"));
    EXPECT_NE(bad.result, 0);
    // Every slot opened for reading was closed again: only the project itself is open.
    int open = 0;
    // The failed read of notes.spp has happened by now, so a slot it left open would raise the
    // count to 2.
    for (int s = 1; s <= 8; ++s)
        open += io.isValidSlot(s) ? 1 : 0;
    EXPECT_EQ(open, 1);
}

TEST_F(ProjectLinks, LinkEntriesRecordTheirTarget) {
    const std::string target = otherProject(0);
    struct Case {
        int kind;
        int pathMode;
        uint8_t flags;
        const char* title;
        std::string stored;
    };
    // Kind 1 keeps the title; kind 2 drops it although the spec carries one, and has 0x20 added to
    // its flags. Path mode 2 stores the second path in place of the target's own.
    const Case cases[] = {
        {1, 1, 0x18, "Titled", target},
        {2, 1, 0x38, "", target},
        {1, 2, 0x18, "Titled", "..\\shared\\other.spp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.pathMode);
        ProjectLinkSpec s;
        s.reset();
        s.kind = c.kind;
        s.title = "Titled";
        s.release = "June 2012";
        s.projectPath = target;
        s.pathMode = c.pathMode;
        // Left empty in path mode 1, so the stored path can only have come from projectPath.
        s.secondPath = c.pathMode == 2 ? c.stored : "";
        uint16_t code = kNoSection;
        ASSERT_EQ(addProjectLink(io, slot, s, &code), 0);
        const SectionDescriptor d = io.sectionEntry(code).descriptor;
        EXPECT_EQ(d.role, 4);
        EXPECT_EQ(d.type, 7);
        EXPECT_EQ(d.state, 13);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(fieldText(d.title), c.title);
        EXPECT_EQ(fieldText(d.headerDate), c.kind == 1 ? "June 2012" : "");
        EXPECT_EQ(d.kept47 & 1, c.pathMode == 2 ? 1 : 0);
        // The target's file name without folder and extension, not the title "Other" from its
        // header.
        EXPECT_EQ(fieldText(d.headerNumber), "other0");
        std::string stored;
        ASSERT_EQ(io.readLinkedProjectPath(code, stored), 0);
        EXPECT_EQ(stored, c.stored);
    }
}

// An unknown kind used to give 0, which callers take for a link that was made.
TEST_F(ProjectLinks, AnUnknownKindAddsNothingAndSaysSo) {
    const std::string target = otherProject(0);
    for (int kind : {0, 3, -1}) {
        SCOPED_TRACE(kind);
        // The sink lives as long as the fixture, so without this the second pass would find two
        // boxes.
        sink.boxes.clear();
        ProjectLinkSpec s;
        s.reset();
        s.kind = kind;
        s.projectPath = target;
        // Starts as 1 instead of kNoSection, so the check below shows that the call itself marked
        // the code as no section.
        uint16_t code = 1;
        EXPECT_EQ(addProjectLink(io, slot, s, &code), kUnknownLinkKind);
        EXPECT_TRUE(code & kNoSection);
        EXPECT_EQ(io.countSections(slot), 0);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, "Project LinkType is Unknown!");
    }
}
