/*
 * Exercises the project store KRVPIO against files on disk, from create, open and load through
 * append, commit and close. Expected bytes come from two sides: a project assembled by hand at
 * fixed offsets, and projects the store itself wrote, whose bytes are then patched to imitate
 * damage. The usual path is openProject, which yields a slot number, then loadProject, which fills
 * the slot's header, event list and group directory, and then reads by group and entry or by
 * absolute record offset. Groups and entries count from 1 in the store's calls, while the state
 * arrays and byte offsets count from 0. Links and body offsets in the file are relative to the
 * record that holds them, so tests add the group's offset before reading a body. Hooks for writes
 * and store steps are process-wide and have to be reset by the test that sets them.
 */
#include "store/projectfile/KRVPIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/BinaryFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "sectiontext/headers/HdrLayout.h"
#include "tests/store/CommitFixture.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::platform::BinaryFile;
using orvalin::platform::loadU16;
using orvalin::platform::loadU32;
using orvalin::platform::storeU16;
using orvalin::platform::storeU32;
using orvalin::testing::TestFolder;

namespace {

using Bytes = std::string;

// Overwrites in place and grows the buffer with zeros when the end lies past it, so fields can be
// set in any order. Putting a single zero byte at a record's last position therefore extends the
// file to the full record without touching earlier fields.
void put(Bytes& b, size_t at, std::string_view s) {
    // Growing only when needed keeps later bytes: a put into the middle of the buffer never
    // shortens it.
    if (b.size() < at + s.size())
        b.resize(at + s.size(), '\0');
    std::memcpy(b.data() + at, s.data(), s.size());
}
void put8(Bytes& b, size_t at, uint8_t v) { put(b, at, std::string(1, char(v))); }
// Goes through storeU16, so the byte order is the one the platform layer uses and not that of the
// machine.
void put16(Bytes& b, size_t at, uint16_t v) {
    uint8_t x[2];
    storeU16(x, v);
    put(b, at, std::string_view(reinterpret_cast<char*>(x), 2));
}
void put32(Bytes& b, size_t at, uint32_t v) {
    uint8_t x[4];
    storeU32(x, v);
    put(b, at, std::string_view(reinterpret_cast<char*>(x), 4));
}

// A project file written from the layout tables by hand, not by the store's
// writers: header, one event record, one group with one entry, one body.
// Body at 1648 + 33152 = 34800, part 1 "src.mas", part 2 "BODY TEXT".
Bytes handBuiltProject(unsigned entryState = 3) {
    // Starting from zeros matters: fields not set below, such as the read-only byte at 96, read as
    // 0.
    Bytes b(kHeaderSize, '\0');
    put(b, 0, std::string("HWX\x11\x01\x01\xA0\x02", 8));
    put32(b, 8, 3);
    put8(b, 12, 1);
    put(b, 13, "Hand Made");
    put8(b, 97, 0x81);
    put16(b, 472, 30);
    put8(b, 480, 7);
    put16(b, 516, 660);
    put(b, 518, "Courier New");
    put8(b, 550, 11);
    put8(b, 551, 0x80);
    put(b, 668, "\x11MET");
    // event record at 672
    put(b, 672, std::string("EVT\x11\x00\x01\xD0\x03", 8));
    // One zero at the record's last byte gives it its full size, so the group can follow at 1648.
    put(b, 672 + kEventRecordSize - 1, std::string(1, '\0'));
    // group at 1648
    const size_t g = 1648;
    // The length is passed because the tag contains a zero byte, at which a plain C string would
    // end.
    put(b, g, std::string("PXZ\x11\x00\x01\x80\x81", 8));
    // The entry count of the group. It must agree with the single entry filled in below, since the
    // load takes it as the number of used entries.
    put16(b, g + 22, 1);
    // Entries start 384 bytes into the group and take 512 bytes each, so a group is 384 + 64 * 512
    // = 33152 bytes, whether its entries are used or not.
    const size_t e = g + 384;
    put32(b, e + 0, 0);
    put32(b, e + 4, 0);
    // The state is a parameter so that a test can start from a section marked 5, which the load
    // treats differently from 3.
    put32(b, e + 8, entryState);
    put(b, e + 12, "2026/02/03");
    put(b, e + 23, "04:05:06");
    put(b, e + 57, "033000");
    put(b, e + 80, "Cast-in-Place Concrete");
    put16(b, e + 224, 600);
    put16(b, e + 448, 0);
    // The body's place is stored relative to the group: 34800 - 1648 = 33152, which is just behind
    // the group record.
    put32(b, e + 476, 34800 - g);
    put(b, g + kGroupSize - 1, std::string(1, '\0'));
    // section record at 34800
    const size_t r = 34800;
    put(b, r, std::string("KRV\x11\x00\x01\xA0\x00", 8));
    // The two lengths split the joined bytes written at r + 160: the first 7 are part 1 and the
    // next 9 are the text. Together they fill 16 bytes, so the record ends at r + 176.
    put16(b, r + 8, 7);
    put32(b, r + 12, 9);
    put(b, r + 160, "src.masBODY TEXT");
    put(b, r + 176, std::string(0, '\0'));
    return b;
}

// Gives unsigned bytes, so that values above 0x7F, such as the header option 0x82, compare equal
// to their literals where a signed char would be negative.
std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string s = TestFolder::read(path);
    return {s.begin(), s.end()};
}

// Shared fixture: builds sections and whole projects with contents that follow from an index, and
// catches the messages the store shows.
class KRVPIOTest : public orvalin::store::testing::StoreFileTest {
protected:
    // Adds a section with a body the way the check-in does.
    uint16_t addSection(KRVPIO& io, int s, const SectionEntry& entry, const std::string& part1,
                        const std::string& text) {
        // Delegates to the shared commit fixture, so that sections here are laid down in the same
        // way as in the tests that use that helper.
        return orvalin::store::testing::addStoredEntry(io, s, entry, orvalin::store::testing::StoredBody{part1, text});
    }

    // The result depends on i alone, so a test can rebuild the entry later and compare it with
    // what came back from disk. For i = 0 the number is "10000" and the title "Section 0".
    SectionEntry sampleEntry(int i) {
        SectionEntry e;
        e.descriptor.state = 3;
        e.descriptor.number = makeField(std::to_string(10000 + i), 7);
        e.descriptor.title = makeField("Section " + std::to_string(i), 80);
        e.format = SectionFormat::defaults();
        return e;
    }

    // A committed project of `groups` full groups plus `extra` entries, written by the store.
    std::string makeProject(const std::string& name, unsigned sections) {
        KRVPIO io;
        int s = 0;
        const std::string path = folder.file(name);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void and this one
        // returns the path.
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        for (unsigned i = 0; i < sections; ++i)
            addSection(io, s, sampleEntry(int(i)), "p" + std::to_string(i), "text " + std::to_string(i));
        // The close is what completes the file: it writes the records still marked dirty, so the
        // path may be read or opened only after it.
        EXPECT_EQ(io.closeProject(s), 0);
        return path;
    }

    // Has to be declared before scopedSink, which is built from a reference to it. Members are
    // destroyed in reverse order, so the sink also outlives the scope that uses it.
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scopedSink{sink};
};

}  // namespace

TEST_F(KRVPIOTest, HandBuiltFileOpensAndReadsBackFieldByField) {
    const std::string path = folder.write("hand.spp", handBuiltProject());
    KRVPIO io;
    int s = 0;
    // Mode 1 opens for reading. The first project takes slot 1, since slots count from 1 and 0
    // stands for no slot.
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(s, 1);
    // The open alone does not fill the event list and group directory checked below; the load
    // reads them by following the links.
    ASSERT_EQ(io.loadProject(s), 0);
    const ProjectHeader& h = *io.slot(s).header;
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.kind, 3);
    EXPECT_EQ(h.language, 1);
    EXPECT_EQ(h.titleText(), "Hand Made");
    EXPECT_EQ(h.headerOptions, 0x81);
    EXPECT_EQ(h.margins[0], 30);
    EXPECT_EQ(h.defaultFormat.width, 660);
    EXPECT_EQ(h.defaultFormat.fontText(), "Courier New");
    // The file's own byte is 0 here, so the 1 comes from the open mode and not from the disk.
    EXPECT_EQ(h.readOnly, 1);  // opened for reading
    EXPECT_EQ(io.slot(s).events->eventCount, 1);
    EXPECT_EQ(io.slot(s).events->eventOffset[0], 672u);
    ASSERT_EQ(io.slot(s).directory->groupCount, 1);
    EXPECT_EQ(io.slot(s).directory->groupOffset[0], 1648u);
    const SectionGroup& g = *io.group(s, 1);
    ASSERT_EQ(g.entryCount(), 1);
    const SectionEntry e = g.entry(1);
    EXPECT_EQ(e.descriptor.state, 3);
    EXPECT_EQ(fieldText(e.descriptor.date), "2026/02/03");
    EXPECT_EQ(fieldText(e.descriptor.time), "04:05:06");
    EXPECT_EQ(fieldText(e.descriptor.number), "033000");
    EXPECT_EQ(fieldText(e.descriptor.title), "Cast-in-Place Concrete");
    EXPECT_EQ(e.format.width, 600);
    EXPECT_EQ(e.recordOffset, 34800u - 1648u);
    SectionRecordHeader rh;
    std::string part1, text;
    // readSectionRecord wants an absolute offset, so the group's 1648 is added back to the entry's
    // relative one: 1648 + 33152 = 34800.
    ASSERT_EQ(io.readSectionRecord(s, 1648 + e.recordOffset, &rh, &part1, &text, nullptr), 0);
    EXPECT_EQ(rh.len1, 7);
    EXPECT_EQ(rh.len2, 9u);
    EXPECT_EQ(part1, "src.mas");
    EXPECT_EQ(text, "BODY TEXT");
    // Neither loading nor reading a body marks anything as changed.
    EXPECT_EQ(io.getModifiedState(s), 0);
}

TEST_F(KRVPIOTest, CreateAddCloseReopenRoundTripsByteForByte) {
    // 70 sections: two groups, so the link of group 1 is written by the commit.
    const std::string path = makeProject("round.spp", 70);
    // Snapshot of the file as the store first wrote it, compared against the rewritten one at the
    // end.
    const auto written = fileBytes(path);
    ASSERT_GT(written.size(), 1648u + 2 * kGroupSize);
    // The header went out with the first append, in the in-memory version.
    EXPECT_EQ(written[4], 2);

    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 2, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    ASSERT_EQ(io.slot(s).directory->groupCount, 2);
    EXPECT_EQ(io.group(s, 1)->entryCount(), 64);
    EXPECT_EQ(io.group(s, 2)->entryCount(), 6);
    // The link is the distance from the start of group 1 to the start of group 2, not an absolute
    // offset.
    EXPECT_EQ(io.group(s, 1)->link(), io.slot(s).directory->groupOffset[1] - 1648u);
    // First and last entry of the full group, where an index off by one would show. Entry e holds
    // section e - 1, because makeProject counts from 0.
    for (unsigned e : {1u, 64u}) {
        const SectionEntry entry = io.group(s, 1)->entry(e);
        EXPECT_EQ(entry.descriptor, sampleEntry(int(e - 1)).descriptor);
        std::string part1, text;
        ASSERT_EQ(io.readSectionRecord(s, 1648 + entry.recordOffset, nullptr, &part1, &text, nullptr), 0);
        EXPECT_EQ(part1, "p" + std::to_string(e - 1));
        EXPECT_EQ(text, "text " + std::to_string(e - 1));
    }
    // Everything rewritten from memory gives the same bytes, except that a
    // commit writes the header of a project of 16 groups or fewer as version 1.
    io.slot(s).headerDirty = 1;
    // The flags force each record out although nothing in it changed, so a field that is lost or
    // altered between reading and writing shows up as a differing byte.
    io.slot(s).events->eventDirty[0] = 1;
    io.groupState(s, 1)->groupDirty = io.groupState(s, 2)->groupDirty = 1;
    ASSERT_EQ(io.closeProject(s), 0);
    auto expected = written;
    // Byte 4 is the version, the one byte in which the two files may differ.
    expected[4] = 1;
    EXPECT_EQ(fileBytes(path), expected);
}

// Follows the order in which an empty file fills up, and the value of getModifiedState at each
// stage.
TEST_F(KRVPIOTest, FreshFileGetsHeaderThenEventThenGroup) {
    KRVPIO io;
    int s = 0;
    const std::string path = folder.file("fresh.spp");
    ASSERT_EQ(io.createProject(6, &s, true, 2, true, &path, true), 0);
    // Creating makes the file but writes nothing into it; the header waits for the first append or
    // save.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    addSection(io, s, sampleEntry(1), "", "x");
    EXPECT_EQ(io.slot(s).events->eventOffset[0], 672u);
    EXPECT_EQ(io.slot(s).directory->groupOffset[0], 1648u);
    // State 2 stands for changed sections, 1 for a change to the header alone, and 0 for nothing
    // to write. The three checks below walk through them in that order: added, committed, title
    // changed.
    EXPECT_EQ(io.getModifiedState(s), 2);
    ASSERT_EQ(io.commit(s), 0);
    EXPECT_EQ(io.getModifiedState(s), 0);
    io.slot(s).header->setTitle("Changed");
    io.slot(s).headerDirty = 1;
    EXPECT_EQ(io.getModifiedState(s), 1);
    ASSERT_EQ(io.closeProject(s), 0);
    const auto b = fileBytes(path);
    EXPECT_EQ(loadU32(&b[8]), 6u);
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(b[97], 0x82);
    // Reading through a char pointer stops at the first zero, so this also checks that "Changed"
    // leaves nothing of the longer "NewProject" behind it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[13])), "Changed");
    // 1 byte of text pads to 16.
    EXPECT_EQ(b.size(), 1648u + kGroupSize + 176u);
}

// A new project saved or closed before anything was added is a whole
// project file: its header, which opens and loads again. It still counts as
// unchanged.
TEST_F(KRVPIOTest, NewProjectSavedAtOnceOpensAgain) {
    // The three calls that can write a project out. Close also gives up the slot, while the two
    // commits keep it, which is why the checks differ below.
    enum Save { Close, Commit, CommitProject };
    for (Save how : {Close, Commit, CommitProject}) {
        SCOPED_TRACE(how);
        // A name of its own for each round, so that no round finds the file of the one before.
        const std::string path = folder.file("empty" + std::to_string(how) + ".spp");
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.createProject(6, &s, true, 2, true, &path, true), 0);
        EXPECT_EQ(io.getModifiedState(s), 0);
        if (how == Close) {
            ASSERT_EQ(io.closeProject(s), 0);
        } else {
            ASSERT_EQ(how == Commit ? io.commit(s) : io.commitProject(s), 0);
            EXPECT_EQ(io.getModifiedState(s), 0);
            EXPECT_EQ(io.slot(s).headerDirty, 0);
            // The store's own idea of the file's end must move with the header, because the next
            // append is placed there. A stale 0 would put the event record over the header.
            EXPECT_EQ(io.slot(s).fileEnd, kHeaderSize);
            EXPECT_EQ(io.slot(s).committedLength, kHeaderSize);
        }
        EXPECT_EQ(std::filesystem::file_size(path), kHeaderSize);

        // A separate store sees only what reached the disk. After a commit the first store still
        // holds the project for writing, so this also shows that a reader may open it beside the
        // writer.
        KRVPIO again;
        int t = 0;
        ASSERT_EQ(again.openProject(path, 1, &t), 0);
        ASSERT_EQ(again.loadProject(t), 0);
        EXPECT_EQ(again.slot(t).header->titleText(), "NewProject");
        EXPECT_EQ(again.slot(t).header->kind, 6);
        EXPECT_EQ(again.slot(t).header->language, 1);
        EXPECT_EQ(again.slot(t).header->headerOptions, 0x82);
        EXPECT_EQ(again.slot(t).directory->groupCount, 0);
        EXPECT_EQ(again.getModifiedState(t), 0);
        // Closed here so that the same store can open the file afresh further down and see the
        // section added in between.
        ASSERT_EQ(again.closeProject(t), 0);

        // The first section added after the save goes behind the header.
        if (how != Close) {
            addSection(io, s, sampleEntry(1), "", "x");
            EXPECT_EQ(io.slot(s).events->eventOffset[0], 672u);
            // The close writes out the entry and group of the new section, and only after it can
            // the reader find them.
            ASSERT_EQ(io.closeProject(s), 0);
            ASSERT_EQ(again.openProject(path, 1, &t), 0);
            ASSERT_EQ(again.loadProject(t), 0);
            EXPECT_EQ(again.group(t, 1)->entryCount(), 1);
        }
    }
}

TEST_F(KRVPIOTest, NewProjectWithoutFileClosesWithoutWriting) {
    KRVPIO io;
    int s = 0;
    const std::string path = folder.file("nofile.spp");
    // With the last argument false no file is made, although a path is given. The close then has
    // nothing to write to and still succeeds.
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, false), 0);
    EXPECT_EQ(io.closeProject(s), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(KRVPIOTest, NewProjectWithoutPathIsMadeInThePrivateTempFolder) {
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, nullptr, true), 0);
    const std::string path = *io.slot(s).path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), orvalin::platform::privateTempFolder());
    // rfind with position 0 can match only at the start, so a result of 0 means that the name
    // begins with "prj".
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("prj", 0), 0u);
    EXPECT_EQ(io.slot(s).temporary, 1);
    EXPECT_EQ(io.slot(s).header->titleText(), "NewProject");
    // Discarding a temporary project removes its file as well; the next check relies on that.
    ASSERT_EQ(io.discardProject(s), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

namespace {

// Built from the section text code's own defaults and not from the store, so the comparison has an
// independent source.
HdrLayoutBytes standardLayoutBytes() {
    orvalin::text::HdrLayout l;
    orvalin::text::setHdrLayoutDefaults(l);
    HdrLayoutBytes b{};
    l.toBytes(b.data());
    return b;
}

// Copies without a bounds check: the file must reach at least b.size() bytes past the offset, so
// callers check its length first.
HdrLayoutBytes layoutAt(const std::vector<uint8_t>& file, size_t at) {
    HdrLayoutBytes b{};
    std::memcpy(b.data(), file.data() + at, b.size());
    return b;
}

}  // namespace

TEST_F(KRVPIOTest, NewHeadersAndGroupsCarryTheStandardLayout) {
    const HdrLayoutBytes standard = standardLayoutBytes();
    // Rules above and below, 3 lines of 72 cells, 5 items, revision 1.
    const uint8_t head[8] = {6, 0, 0, 0, 3, 72, 5, 1};
    // Pins the first bytes to literal values. Without it, defaults that were wrong in the shared
    // code would match themselves in every check below.
    ASSERT_EQ(std::memcmp(standard.data(), head, 8), 0);

    KRVPIO io;
    int s = 0;
    const std::string path = folder.file("layout.spp");
    ASSERT_EQ(io.createProject(3, &s, false, 2, false, &path, true), 0);
    EXPECT_EQ(io.slot(s).header->layout, standard);
    EXPECT_EQ(io.slot(s).header->secondLayout, HdrLayoutBytes{});
    // The event record goes first, then the group, the same order in which they lie in the file.
    ASSERT_EQ(io.appendEventRecord(s), 0);
    ASSERT_EQ(io.appendGroup(s), 0);
    // No section has been added, so this shows that a new group fills in the layout of unused
    // entries too, from the first to the last.
    for (unsigned e : {1u, 64u})
        EXPECT_EQ(io.group(s, 1)->entry(e).layout, standard) << "entry " << e;
    ASSERT_EQ(io.closeProject(s), 0);

    // And so do the bytes on disk: the header's layout at 100, each entry's at 288.
    const auto b = fileBytes(path);
    // Guards the copies below, which read up to the last entry of the group.
    ASSERT_GE(b.size(), 1648u + kGroupSize);
    EXPECT_EQ(layoutAt(b, 100), standard);
    EXPECT_EQ(layoutAt(b, 260), HdrLayoutBytes{});
    // Entries count from 0 here, since this is byte arithmetic. Entry 63 has its layout at 1648 +
    // 384 + 63 * 512 + 288 = 34576.
    for (size_t e : {0u, 63u})
        EXPECT_EQ(layoutAt(b, 1648 + kGroupEntriesOffset + e * kEntrySize + 288), standard) << "entry " << e;
}

TEST_F(KRVPIOTest, GivenLayoutDefaultsReplaceTheStandardOne) {
    // Replaces the source of the default layout. The fill 0x5A differs from both the standard
    // layout and zeros, so neither could pass for it.
    struct MarkedLayouts : HdrLayoutDefaults {
        HdrLayoutBytes defaultLayout() const override {
            HdrLayoutBytes b{};
            b.fill(0x5A);
            return b;
        }
    } marked;
    // The store is given only a pointer, so the object must outlive it; being declared first, it
    // is destroyed last. Dependencies not named here keep their defaults.
    KRVPIO io(StoreDependencies{.layouts = &marked});
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, nullptr, true), 0);
    EXPECT_EQ(io.slot(s).header->layout, marked.defaultLayout());
    ASSERT_EQ(io.appendEventRecord(s), 0);
    ASSERT_EQ(io.appendGroup(s), 0);
    EXPECT_EQ(io.group(s, 1)->entry(1).layout, marked.defaultLayout());
    ASSERT_EQ(io.discardProject(s), 0);
}

// A store has eight slots. Running out must be reported without disturbing the projects already
// open.
TEST_F(KRVPIOTest, NinthOpenGivesNoFreeSlotAndLeavesTheEightAlone) {
    const std::string path = makeProject("eight.spp", 1);
    KRVPIO io;
    for (int i = 1; i <= 8; ++i) {
        int s = 0;
        // The same file can be opened for reading many times over; each open takes the next slot.
        ASSERT_EQ(io.openProject(path, 1, &s), 0);
        EXPECT_EQ(s, i);
    }
    // A value no call would give, so the 0 below shows that a failed open clears the caller's slot
    // number.
    int s = 99;
    EXPECT_EQ(io.openProject(path, 1, &s), kNoFreeSlot);
    EXPECT_EQ(s, 0);
    int c = 0;
    // Creating draws on the same slots as opening, so it fails with the same code even when no
    // file is asked for.
    EXPECT_EQ(io.createProject(3, &c, false, 1, false, nullptr, false), kNoFreeSlot);
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(io.isValidSlot(i));
    // Slot 3 is now the only free one, so the next open must reuse it and not count on to 9.
    EXPECT_EQ(io.closeProject(3), 0);
    EXPECT_EQ(io.openProject(path, 1, &s), 0);
    EXPECT_EQ(s, 3);
}

TEST_F(KRVPIOTest, OpenErrorsTakeNoSlot) {
    KRVPIO io;
    // Preset so that the check for 0 further down proves that the failing opens wrote to it.
    int s = 7;
    EXPECT_EQ(io.openProject(folder.file("missing.spp"), 1, &s), kProjectMissing);
    EXPECT_EQ(io.openProject(folder.write("empty.spp", ""), 1, &s), kShortRead);
    // 600 bytes end inside the 672-byte header, so the open fails on a short read before anything
    // is kept.
    EXPECT_EQ(io.openProject(folder.write("short.spp", handBuiltProject().substr(0, 600)), 1, &s),
              kShortRead);
    EXPECT_EQ(s, 0);
    EXPECT_FALSE(io.isValidSlot(1));
    EXPECT_EQ(io.loadProject(1), kBadSlot);
    EXPECT_EQ(io.closeProject(9), kBadSlot);
    // Unlike the calls above it, this one has no error code to give: a slot that is not open
    // simply counts as unchanged.
    EXPECT_EQ(io.getModifiedState(0), 0);
}

// A second program (here a second store) never writes a project that one
// already has open for writing.
TEST_F(KRVPIOTest, SecondWriterIsRefusedOrFallsBackToReading) {
    const std::string path = makeProject("locked.spp", 3);
    KRVPIO first, second;
    int a = 0, b = 0;
    ASSERT_EQ(first.openProject(path, 2, &a), 0);

    // Mode 2 insists on writing and gets no slot. Mode 3, below, gives the same code but does open
    // the project for reading, so a caller has to look at the slot number to tell the two apart.
    EXPECT_EQ(second.openProject(path, 2, &b), kOpenedReadOnly);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(second.isValidSlot(1));

    ASSERT_EQ(second.openProject(path, 3, &b), kOpenedReadOnly);
    ASSERT_EQ(b, 1);
    // The slot records the mode that was obtained, not the 3 that was asked for.
    EXPECT_EQ(second.slot(b).openMode, 1);
    ASSERT_EQ(second.loadProject(b), 0);
    EXPECT_EQ(second.slot(b).header->readOnly, 1);
    // The reader's close writes nothing even with dirty records.
    second.groupState(b, 1)->entryDirty[0] = 1;
    const auto before = fileBytes(path);
    EXPECT_EQ(second.closeProject(b), 0);
    EXPECT_EQ(fileBytes(path), before);

    // Once the writer closes, a writer open succeeds again.
    EXPECT_EQ(first.closeProject(a), 0);
    EXPECT_EQ(second.openProject(path, 3, &b), 0);
    EXPECT_EQ(second.slot(b).openMode, 3);
}

// Another program's save-as renames a new file over the project while this
// one opens it: between opening the file and locking it. The open used to
// lock the file renamed away, and every later commit went into it and was
// lost. Now the writer always holds the file at the path.
TEST_F(KRVPIOTest, WriterOpenHoldsTheFileAtThePathWhenItIsReplacedMeanwhile) {
    const std::string path = makeProject("replaced.spp", 2);
    const std::string other = makeProject("other.spp", 3);  // the other program's copy
    for (const int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        const std::string replacement = folder.file("replacement.spp");
        // Copied afresh for each mode, because the rename below uses the file up.
        std::filesystem::copy_file(other, replacement, std::filesystem::copy_options::overwrite_existing);
        // Counts how often the open reaches the step. It lives outside the hook so that it can be
        // checked afterwards.
        int replaced = 0;
        setStoreStepHookForTests([&](std::string_view step) {
            // Only the first pass replaces the file. If each pass did, the open would find a
            // changed path again each time it started over.
            if (step == "open:writer-opened" && replaced++ == 0) {
                // A rename swaps the name at once, while the handle the store has just opened
                // still refers to the old file. That is the very gap the test needs.
                ASSERT_EQ(::rename(replacement.c_str(), path.c_str()), 0);
            }
        });
        KRVPIO io;
        int s = 0;
        const int rc = io.openProject(path, mode, &s);
        // Cleared before the assertion, since a failure there would leave the test with the hook
        // still pointing at its local variables.
        setStoreStepHookForTests(nullptr);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(replaced, 2);  // the open started again
        // One status is taken from the open handle and the other from the path; only the same
        // underlying file makes them agree.
        const auto held = orvalin::platform::fileStatus(*io.slot(s).file);
        const auto atPath = orvalin::platform::fileStatus(path);
        ASSERT_TRUE(held && atPath);
        EXPECT_TRUE(held->sameFileAs(*atPath));
        ASSERT_EQ(io.loadProject(s), 0);
        // Three sections can only come from the replacement, as the project first written at this
        // path had two.
        EXPECT_EQ(io.countSections(s), 3);
        addSection(io, s, sampleEntry(9), "p9", "text 9");
        ASSERT_EQ(io.closeProject(s), 0);

        KRVPIO again;
        int t = 0;
        ASSERT_EQ(again.openProject(path, 1, &t), 0);
        ASSERT_EQ(again.loadProject(t), 0);
        EXPECT_EQ(again.countSections(t), 4);  // the commit reached the file at the path
    }
}

TEST_F(KRVPIOTest, ExclusiveOpenOfAReadOnlyProjectIsRefused) {
    Bytes file = handBuiltProject();
    // Byte 96 of the header is the read-only mark. Opening exclusively then gives the same code as
    // a project held by another writer, while reading stays possible.
    file[96] = 1;
    const std::string path = folder.write("ro.spp", file);
    KRVPIO io;
    int s = 5;
    EXPECT_EQ(io.openProject(path, 2, &s), kOpenedReadOnly);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(io.openProject(path, 1, &s), 0);
}

// A section stored with state 5 is turned into 4 by the load. The entry is marked dirty with it,
// so the project counts as changed right after loading, even when opened for reading.
TEST_F(KRVPIOTest, SavedSectionsAreResetToEditedAtLoadAndReportedOnce) {
    const std::string path = folder.write("saved.spp", handBuiltProject(5));
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    EXPECT_EQ(io.group(s, 1)->entry(1).descriptor.state, 4);
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[0], 1u);
    EXPECT_EQ(io.getModifiedState(s), 2);
    // One message covers the whole load however many sections were reset, and its text carries
    // their number.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find('1'), std::string::npos);
}

TEST_F(KRVPIOTest, SavedSectionsOfEveryGroupAreResetAtLoad) {
    // 130 sections fill two groups of 64 and put 2 into a third.
    Bytes b = TestFolder::read(makeProject("saved3.spp", 130));
    KRVPIO probe;
    int ps = 0;
    // A first load is needed to find the groups: bodies lie between them, so their offsets depend
    // on the text lengths.
    ASSERT_EQ(probe.openProject(folder.write("probe.spp", b), 1, &ps), 0);
    ASSERT_EQ(probe.loadProject(ps), 0);
    std::array<size_t, 3> groupAt{};
    for (unsigned g = 0; g < 3; ++g)
        groupAt[g] = probe.slot(ps).directory->groupOffset[g];
    probe.closeProject(ps);
    // Saved (5): group 1 entry 1, group 2 entry 64, group 3 entry 2.
    const std::pair<unsigned, unsigned> saved[] = {{1, 1}, {2, 64}, {3, 2}};
    // The state lies 8 bytes into the entry. For group 2, entry 64 that is 384 + 63 * 512 + 8 =
    // 32648 bytes from the group's start.
    for (const auto& [g, e] : saved)
        put32(b, groupAt[g - 1] + 384 + (e - 1) * 512 + 8, 5);
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(folder.write("saved3.spp", b), 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    for (unsigned g = 1; g <= 3; ++g) {
        for (unsigned e = 1; e <= io.group(s, g)->entryCount(); ++e) {
            // The untouched entries are checked as well, so a reset that reaches beyond the three
            // marked ones fails too.
            const bool wasSaved = std::find(std::begin(saved), std::end(saved), std::pair(g, e)) != std::end(saved);
            SCOPED_TRACE(::testing::Message() << "group " << g << " entry " << e);
            EXPECT_EQ(io.group(s, g)->entry(e).descriptor.state, wasSaved ? 4 : 3);
            EXPECT_EQ(io.groupState(s, g)->entryDirty[e - 1], wasSaved ? 1u : 0u);
        }
    }
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find('3'), std::string::npos);
}

TEST_F(KRVPIOTest, ALoadMakesNoWorkDataForItsGroups) {
    // Work data, formats and run options exist only for sections someone
    // works on: a load of many groups makes none of them.
    const std::string path = makeProject("nowork.spp", 130);
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g) {
        // Checked before any element is reached below, because these holders are meant to come
        // into being only on use.
        const SectionGroupState& st = *io.groupState(s, g);
        EXPECT_FALSE(st.workData.made() || st.workPart1.made() || st.workFormat.made() ||
                     st.pendingLayout.made() || st.editRunOptions.made());
    }
    // Reached, they read as nothing until set.
    SectionGroupState& st = *io.groupState(s, 2);
    EXPECT_FALSE(st.workData[63].has_value());
    st.workData[5] = "work";
    EXPECT_EQ(st.workData[5], "work");
    EXPECT_FALSE(st.workData[4].has_value());
    // Entry 6 is index 5 in the state arrays. The call returns the address of the stored string
    // itself, not of a copy.
    EXPECT_EQ(io.getSectionWorkData(makeCodenum(s, 2, 6)), &*st.workData[5]);
    st.workData[5].reset();
}

TEST_F(KRVPIOTest, FailedCommitWriteKeepsTheSlotAndTheFile) {
    const std::string path = makeProject("fail.spp", 2);
    const auto before = fileBytes(path);
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 2, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    // Gives the commit something to write; otherwise the failing hook would not be reached.
    io.groupState(s, 1)->groupDirty = 1;
    // Returning false makes a write fail before it reaches the disk. The hook is static and
    // applies to every BinaryFile, so it is taken out again right after the commit.
    BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    EXPECT_EQ(io.commit(s), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    // The project stays open with its change still to be written.
    EXPECT_TRUE(io.isValidSlot(s));
    // The flag may be cleared only after a successful write. Were it dropped here, a later commit
    // would skip the group and lose the change.
    EXPECT_EQ(io.groupState(s, 1)->groupDirty, 1u);
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(KRVPIOTest, EditRunOptionsBelongToTheStore) {
    const std::string path = makeProject("eo.spp", 1);
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    const uint16_t code = makeCodenum(s, 1, 1);
    // Freeing where nothing was set must be harmless, as must asking for it.
    io.freeEditRunOptions(code);
    EXPECT_EQ(io.getEditRunOptions(code), nullptr);
    auto opts = std::make_unique<EditRunOptions>();
    opts->seriesCodes = {1, 2, 3};
    // Kept because ownership moves into the store on the next line. Comparing addresses later
    // shows that it is still the same object.
    EditRunOptions* raw = opts.get();
    io.setEditRunOptions(code, std::move(opts));
    EXPECT_EQ(io.getEditRunOptions(code), raw);
    // Codenums naming no entry neither read, replace nor free this entry's
    // options: "no section" used to land on entry 1 of slot 1.
    for (const uint16_t other : {uint16_t(kNoSection | code), kNoSection, makeCodenum(s, 1, 64),
                                 makeCodenum(s, 2, 1), makeCodenum(s == 8 ? 7 : s + 1, 1, 1)}) {
        // The codes in turn: the real one with the "no section" mark, the mark alone, an unused
        // entry, a missing group and a slot without a project.
        SCOPED_TRACE(other);
        EXPECT_EQ(io.getEditRunOptions(other), nullptr);
        // Options handed over with such a code are not attached to any entry, and the ones already
        // stored keep their address.
        io.setEditRunOptions(other, std::make_unique<EditRunOptions>());
        io.freeEditRunOptions(other);
        EXPECT_EQ(io.getEditRunOptions(code), raw);
    }
    io.setEditRunOptions(code, std::make_unique<EditRunOptions>());  // the old one is freed
    io.freeEditRunOptions(code);
    EXPECT_EQ(io.getEditRunOptions(code), nullptr);
}

TEST(KRVPIOCodenum, DecodesAndEncodesSlotGroupEntry) {
    // Each part is stored less one, with 3 bits for the slot and 6 each for group and entry: 7 <<
    // 12 | 63 << 6 | 63 = 0x7FFF. The top bit stays free as a mark.
    const uint16_t c = makeCodenum(8, 64, 64);
    EXPECT_EQ(c, 0x7FFF);
    // Decoding ignores the top bit. 0x1041 is 1 << 12 | 1 << 6 | 1, and adding one to each part
    // gives 2, 2, 2.
    const auto a = decodeCodenum(0x8000 | 0x1041);
    EXPECT_EQ(a.slot, 2);
    EXPECT_EQ(a.group, 2u);
    EXPECT_EQ(a.entry, 2u);
}

// ---- damaged files -------------------------------------------------------

namespace {

// One row of the damage table: a change to a good file and the outcome expected of it. The change
// is a plain function pointer, so the lambdas cannot capture and are given the group offsets as
// arguments.
struct Damage {
    const char* what;
    // Changes the bytes of a good three-group project (entries: 64, 64, 2).
    void (*apply)(Bytes& b, size_t g2, size_t g3);
    int openCode;      // from openProject
    int loadCode;      // from loadProject (when the open succeeded)
    int groupsKept;    // -1: the slot was freed
    int damageCode;    // LoadDamage code (0: none recorded)
    long damageAt;     // file offset named by LoadDamage; -1: not checked; below: see the loop
};

}  // namespace

TEST_F(KRVPIOTest, DamagedFilesGiveTheirCodeAndKeepWhatWasReadBefore) {
    const std::string good = TestFolder::read(makeProject("good.spp", 130));
    KRVPIO probe;
    int ps = 0;
    ASSERT_EQ(probe.openProject(folder.write("probe.spp", good), 1, &ps), 0);
    ASSERT_EQ(probe.loadProject(ps), 0);
    const size_t g2 = probe.slot(ps).directory->groupOffset[1];
    const size_t g3 = probe.slot(ps).directory->groupOffset[2];
    probe.closeProject(ps);
    // Confirms that the word 8 bytes into a group is its link and counts from the group's start;
    // the damage below is built on that.
    ASSERT_EQ(g2 - 1648 , loadU32(reinterpret_cast<const uint8_t*>(&good[1648 + 8])));

    // Header damage fails the open, event damage fails the load and frees the slot, and group or
    // entry damage keeps the slot with the groups read so far. The wrapping links test 32-bit
    // sums: 1648 + 0xFFFFFFFF - 1000 would come out as 647, which is inside the file. Parent words
    // use the codenum form, so 40 << 6 names group 41, which does not exist, and (2 << 6) | 10
    // names entry 11 of group 3, which has only 2.
    const Damage cases[] = {
        {"header tag", [](Bytes& b, size_t, size_t) { b[1] = 'Q'; }, kBadRecordTag, 0, -1, 0, -1},
        {"header trailer", [](Bytes& b, size_t, size_t) { b[670] = 'X'; }, kBadRecordTag, 0, -1, 0, -1},
        {"header newer version", [](Bytes& b, size_t, size_t) { b[4] = 3; }, kNewerVersion, 0, -1, 0, -1},
        {"event tag", [](Bytes& b, size_t, size_t) { b[672] = 'X'; }, 0, kBadRecordTag, -1, 0, -1},
        {"event link outside the file",
         [](Bytes& b, size_t, size_t) { put32(b, 680, 0x7FFFFFF0); }, 0, kSeekFailed, -1, 0, -1},
        {"event link into itself", [](Bytes& b, size_t, size_t) { put32(b, 680, 8); }, 0,
         kSeekFailed, -1, 0, -1},
        {"event link wraps round 4 GiB",
         [](Bytes& b, size_t, size_t) { put32(b, 680, 0xFFFFFFFF - 600); }, 0, kSeekFailed, -1, 0, -1},
        {"twelve event records",
         [](Bytes& b, size_t, size_t) {
             // Record 1 links to a chain of eleven more appended at the end.
             size_t prev = 672;
             // Eleven records after the original one make twelve. Each has a good tag and a valid
             // link, so only their number can fail the load.
             for (int i = 0; i < 11; ++i) {
                 const size_t at = b.size();
                 put(b, at, std::string("EVT\x11\x00\x01\xD0\x03", 8));
                 // Extends the record to its full size, so that the next one is appended behind it
                 // and not inside it.
                 put(b, at + kEventRecordSize - 1, std::string(1, '\0'));
                 // The link is written into the previous record and counts from that record's
                 // start.
                 put32(b, prev + 8, uint32_t(at - prev));
                 prev = at;
             }
         },
         0, kBadRecordTag, -1, 0, -1},
        {"group 2 tag", [](Bytes& b, size_t g2, size_t) { b[g2] = 'Z'; }, 0, kGroupChainDamaged, 1,
         kBadRecordTag, -2},
        {"group 2 version byte", [](Bytes& b, size_t g2, size_t) { b[g2 + 4] = 1; }, 0,
         kGroupChainDamaged, 1, kBadRecordTag, -2},
        {"group 3 entry count 65", [](Bytes& b, size_t, size_t g3) { put16(b, g3 + 22, 65); }, 0,
         kGroupChainDamaged, 2, kBadRecordTag, -5},
        {"group 1 link outside the file",
         [](Bytes& b, size_t, size_t) { put32(b, 1648 + 8, 0x00F00000); }, 0, kGroupChainDamaged, 1,
         kSeekFailed, 1648 + 8},
        {"group 2 links back into itself",
         [](Bytes& b, size_t g2, size_t) { put32(b, g2 + 8, 16); }, 0, kGroupChainDamaged, 2,
         kSeekFailed, -4},
        {"group 1 link wraps round 4 GiB",
         [](Bytes& b, size_t, size_t) { put32(b, 1648 + 8, 0xFFFFFFFF - 1000); }, 0,
         kGroupChainDamaged, 1, kSeekFailed, 1648 + 8},
        {"group 3 cut short", [](Bytes& b, size_t, size_t g3) { b.resize(g3 + 1000); }, 0,
         kGroupChainDamaged, 2, kShortRead, -6},
        {"body offset outside the file",
         [](Bytes& b, size_t, size_t) { put32(b, 1648 + 384 + 476, 0x40000000); }, 0,
         kGroupChainDamaged, 3, kSeekFailed, long(1648 + 384 + 476)},
        {"parent word names a missing group",
         [](Bytes& b, size_t, size_t) { put16(b, 1648 + 384 + 448, 0x8000 | (40 << 6)); }, 0,
         kGroupChainDamaged, 3, kBadRecordTag, long(1648 + 384 + 448)},
        {"parent word names an unused entry",
         [](Bytes& b, size_t, size_t) { put16(b, 1648 + 384 + 448, 0x8000 | (2 << 6) | 10); }, 0,
         kGroupChainDamaged, 3, kBadRecordTag, long(1648 + 384 + 448)},
        {"parent word without its mark",
         [](Bytes& b, size_t, size_t) { put16(b, 1648 + 384 + 448, 5); }, 0, kGroupChainDamaged, 3,
         kBadRecordTag, long(1648 + 384 + 448)},
        // Entries are checked once every group is read: a parent may come later.
        {"parent word names an entry of a later group",
         [](Bytes& b, size_t, size_t) { put16(b, 1648 + 384 + 448, 0x8000 | (2 << 6) | 1); }, 0, 0, 3, 0, -1},
        {"the first damaged entry in directory order is named",
         [](Bytes& b, size_t g2, size_t g3) {
             // Two damaged entries, written in reverse: the one in group 3 first and then entry 5
             // of group 2. The report has to follow the directory, not the order of writing or the
             // kind of damage.
             put32(b, g3 + 384 + 476, 0x40000000);
             put16(b, g2 + 384 + 4 * 512 + 448, 0x8000 | (40 << 6));
         },
         0, kGroupChainDamaged, 3, kBadRecordTag, -7},
        {"a damaged chain is named before a damaged entry",
         [](Bytes& b, size_t, size_t g3) {
             // Entry 1 of group 1 comes earlier in the file, yet the broken tag of group 3 is what
             // must be named, since the chain is read to its end before entries are checked.
             put32(b, 1648 + 384 + 476, 0x40000000);
             b[g3] = 'Z';
         },
         0, kGroupChainDamaged, 2, kBadRecordTag, -8},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the undamaged bytes, so damage does not add up.
        Bytes b = good;
        c.apply(b, g2, g3);
        const std::string path = folder.write("damaged.spp", b);
        KRVPIO io;
        int s = 0;
        const int rc = io.openProject(path, 2, &s);
        EXPECT_EQ(rc, c.openCode);
        if (rc != 0) {
            EXPECT_EQ(s, 0);
            continue;
        }
        EXPECT_EQ(io.loadProject(s), c.loadCode);
        // A negative count marks the cases where loading gives up the slot, after which nothing in
        // it may be looked at.
        if (c.groupsKept < 0) {
            EXPECT_FALSE(io.isValidSlot(s));
            continue;
        }
        ASSERT_TRUE(io.isValidSlot(s));
        EXPECT_EQ(io.slot(s).directory->groupCount, c.groupsKept);
        EXPECT_EQ(io.loadDamage(s).code, c.damageCode);
        // Negative offsets name places in the groups: -2 group 2, -4 its
        // link, -5 group 3's entry count, -6 where group 3 was cut, -7 the
        // parent word of group 2's entry 5, -8 group 3.
        const long expectAt = c.damageAt == -2   ? long(g2)
                              : c.damageAt == -4 ? long(g2 + 8)
                              : c.damageAt == -5 ? long(g3 + 22)
                              : c.damageAt == -6 ? long(g3 + 1000)
                              : c.damageAt == -7 ? long(g2 + 384 + 4 * 512 + 448)
                              : c.damageAt == -8 ? long(g3)
                                                 : c.damageAt;
        if (c.damageAt != -1) {
            EXPECT_EQ(long(io.loadDamage(s).offset), expectAt);
        }
        // The groups read before the damage stay usable.
        const SectionEntry first = io.group(s, 1)->entry(2);
        std::string text;
        EXPECT_EQ(io.readSectionRecord(s, 1648 + first.recordOffset, nullptr, nullptr, &text, nullptr), 0);
        EXPECT_EQ(text, "text 1");
        EXPECT_EQ(io.discardProject(s), 0);
    }
}

TEST_F(KRVPIOTest, ChainOfSixtyFiveGroupsKeepsSixtyFour) {
    // 64 * 64 = 4096 sections fill each group to its last entry and reach the limit of 64 groups.
    Bytes b = TestFolder::read(makeProject("big.spp", 64 * 64));
    KRVPIO probe;
    int ps = 0;
    ASSERT_EQ(probe.openProject(folder.write("probe.spp", b), 1, &ps), 0);
    ASSERT_EQ(probe.loadProject(ps), 0);
    ASSERT_EQ(probe.slot(ps).directory->groupCount, 64);
    const size_t last = probe.slot(ps).directory->groupOffset[63];
    probe.closeProject(ps);
    // A 65th group appended and linked from the 64th.
    const size_t extra = b.size();
    put(b, extra, std::string("PXZ\x11\x00\x01\x80\x81", 8));
    // The added group is complete and holds no entries, so it would be valid anywhere else in the
    // chain; only its position as number 65 is refused.
    put(b, extra + kGroupSize - 1, std::string(1, '\0'));
    put32(b, last + 8, uint32_t(extra - last));
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(folder.write("65.spp", b), 1, &s), 0);
    EXPECT_EQ(io.loadProject(s), kGroupChainDamaged);
    EXPECT_EQ(io.slot(s).directory->groupCount, 64);
    EXPECT_EQ(io.loadDamage(s).code, kBadRecordTag);
    // The place named is that of the surplus group itself, not of the link leading to it.
    EXPECT_EQ(io.loadDamage(s).offset, extra);
    // 64 groups are written as version 2.
    EXPECT_EQ(io.slot(s).header->version, 2);
}

TEST_F(KRVPIOTest, DamagedSectionRecordsGiveTheirCodeWithoutHugeAllocations) {
    Bytes good = handBuiltProject();
    const size_t r = 34800;
    // A value of 1, 2 or 4 bytes to be written at an absolute offset of the hand-built file.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        int code;
    } cases[] = {
        {"tag", r, 'Q', 1, kBadRecordTag},
        {"len2 beyond the file", r + 12, 0xFFFFFF00u, 4, kShortRead},
        {"len1 beyond the file", r + 8, 0xFFFF, 2, kShortRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        if (c.width == 1)
            b[c.at] = char(c.value);
        else if (c.width == 2)
            put16(b, c.at, uint16_t(c.value));
        else
            put32(b, c.at, c.value);
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.openProject(folder.write("rec.spp", b), 1, &s), 0);
        // The load succeeds in each case: it checks where a body is said to lie but not the record
        // there, so damage inside it shows only when it is read.
        ASSERT_EQ(io.loadProject(s), 0);
        std::string p1, text;
        // The two length cases must end in a short read. A length of 0xFFFFFF00 is nearly 4 GiB,
        // in a file of about 35 KB.
        EXPECT_EQ(io.readSectionRecord(s, r, nullptr, &p1, &text, nullptr), c.code);
    }
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(folder.write("rec.spp", good), 1, &s), 0);
    std::string text;
    EXPECT_EQ(io.readSectionRecord(s, 0xFFFFFFF0u, nullptr, nullptr, &text, nullptr), kSeekFailed);
    // Offset 100 is inside the file but also inside the header, where no section record can start.
    EXPECT_EQ(io.readSectionRecord(s, 100, nullptr, nullptr, &text, nullptr), kSeekFailed);
}

// A project saved before anything was added looks like this, so missing event and group records
// are not damage.
TEST_F(KRVPIOTest, FileOfOnlyAHeaderLoadsEmpty) {
    const std::string path = folder.write("header.spp", handBuiltProject().substr(0, kHeaderSize));
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 2, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    EXPECT_EQ(io.slot(s).events->eventCount, 0);
    EXPECT_EQ(io.slot(s).directory->groupCount, 0);
}

TEST(SyncHdrLayoutRows, SetsRowsFromItemHeights) {
    HdrLayoutBytes l{};
    // Items lie 16 bytes apart from byte 8 and count from 1, with the first row in byte 5 and the
    // last in byte 7 of each. For item 1 those are bytes 13 and 15.
    auto item = [&](int n, int first, int last) {
        l[8 + 16 * (n - 1) + 5] = uint8_t(first);
        l[8 + 16 * (n - 1) + 7] = uint8_t(last);
    };
    l[1] = 1;
    // A row count that does not fit the items, to be corrected by the call.
    l[4] = 3;
    // Items 1 and 2 span rows 1 to 4, and items 3, 4 and 5 cover rows 1, 2 and 3 to 4 between
    // them, so they agree on a height of 4.
    item(1, 1, 4), item(2, 1, 4), item(3, 1, 1), item(4, 2, 2), item(5, 3, 4);
    EXPECT_EQ(syncHdrLayoutRows(l), 1);
    EXPECT_EQ(l[4], 4);
    // The return value tells whether anything was changed, so a second call on a layout already in
    // step gives 0.
    EXPECT_EQ(syncHdrLayoutRows(l), 0);
    item(2, 1, 3);  // heights no longer agree: left alone
    // A value that fits none of the heights, so that any attempt to correct it would be seen.
    l[4] = 9;
    EXPECT_EQ(syncHdrLayoutRows(l), 0);
    EXPECT_EQ(l[4], 9);
}

TEST_F(KRVPIOTest, RecordsReadInAnyOrderBetweenAppendsGiveTheirOwnBytes) {
    // Bodies smaller and larger than what one read takes ahead, so records
    // start, end and straddle anywhere in it.
    const size_t sizes[] = {10, 70000, 3000, 65000, 5, 1, 20000, 64 * 1024, 400};
    const std::string path = folder.file("order.spp");
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
    // The section records follow the event record directly. No group is needed here, because the
    // bodies are read by offset.
    ASSERT_EQ(io.appendEventRecord(s), 0);
    struct Record {
        uint32_t at;
        std::string part1, text;
    };
    std::vector<Record> written;
    // Reads back each record written so far, forwards or backwards, so that reads hit, miss and
    // jump around in the bytes held from earlier reads.
    auto readAll = [&](bool backwards) {
        for (size_t k = 0; k < written.size(); ++k) {
            const Record& r = written[backwards ? written.size() - 1 - k : k];
            std::string part1, text;
            ASSERT_EQ(io.readSectionRecord(s, r.at, nullptr, &part1, &text, nullptr, false), 0);
            EXPECT_EQ(part1, r.part1);
            EXPECT_EQ(text, r.text) << "record at " << r.at;
        }
    };
    for (size_t i = 0; i < std::size(sizes); ++i) {
        Record r{0, "p" + std::to_string(i), std::string(sizes[i], char('a' + i))};
        // Marks both ends, so that text shifted or cut by a byte does not match a run of equal
        // letters. For the body of length 1 the second mark wins.
        r.text.front() = '<';
        r.text.back() = '>';
        ASSERT_EQ(io.writeSectionRecord(s, &r.part1, r.text, nullptr, &r.at), 0);
        written.push_back(r);
        // Reading after each append checks that bytes taken ahead earlier are not reused once the
        // file has grown. The direction alternates from one append to the next.
        readAll(i % 2 == 1);
    }
    readAll(false);
    readAll(true);
    io.discardProject(s);
}

TEST_F(KRVPIOTest, BodiesBetweenGroupRecordsComeWholeInAnyOrder) {
    // Three groups, each followed by the bodies of its sections, of sizes
    // below, about and above what one read takes ahead; a read ahead stops
    // before a group record.
    std::vector<orvalin::store::testing::SectionSpec> specs;
    // 140 sections make groups of 64, 64 and 12. Every ninth body is a little over 70000 bytes,
    // and the others grow by 97 bytes from one index to the next.
    for (int i = 0; i < 140; ++i)
        specs.push_back(orvalin::store::testing::plain(i, i % 9 == 4 ? 70000u + i : 500u + 97u * unsigned(i)));
    const std::string path = folder.file("between.spp");
    orvalin::store::testing::writeProject(path, specs);
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    const GroupDirectory& dir = *io.slot(s).directory;
    ASSERT_EQ(dir.groupCount, 3);
    // Absolute offsets in directory order, so that index i here matches specs[i].
    std::vector<uint32_t> at;
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        for (unsigned e = 1; e <= io.group(s, g)->entryCount(); ++e)
            at.push_back(dir.groupOffset[g - 1] + io.group(s, g)->recordOffset(e));
    ASSERT_EQ(at.size(), specs.size());
    for (bool backwards : {false, true}) {
        for (size_t k = 0; k < at.size(); ++k) {
            const size_t i = backwards ? at.size() - 1 - k : k;
            std::string part1, text;
            ASSERT_EQ(io.readSectionRecord(s, at[i], nullptr, &part1, &text, nullptr, false), 0);
            EXPECT_EQ(part1, "src/" + specs[i].number + ".mas");
            EXPECT_EQ(text, specs[i].text) << "section " << i;
        }
    }
    // A damaged record whose length runs over the next group record gives
    // exactly the bytes the file holds there.
    const uint32_t last = at[63];  // the last body before group 2
    // Copied out before the close, because dir refers to data owned by the slot.
    const uint32_t g2 = dir.groupOffset[1];
    io.closeProject(s);
    Bytes b = TestFolder::read(path);
    // The text starts behind the record header and part 1, whose length is the 16-bit word at
    // offset 8.
    const size_t bodyAt = last + kSectionRecordHeaderSize + loadU16(reinterpret_cast<const uint8_t*>(&b[last + 8]));
    ASSERT_LT(bodyAt, g2);
    // Chosen so that the text ends exactly 5000 bytes into the record of group 2.
    const uint32_t len2 = uint32_t(g2 + 5000 - bodyAt);
    put32(b, last + 12, len2);
    ASSERT_EQ(io.openProject(folder.write("over.spp", b), 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    std::string text;
    // Reading the neighbour first leaves bytes held from a read that stops before group 2, so the
    // next read has to go on past that point.
    ASSERT_EQ(io.readSectionRecord(s, at[62], nullptr, nullptr, &text, nullptr, false), 0);
    ASSERT_EQ(io.readSectionRecord(s, last, nullptr, nullptr, &text, nullptr, false), 0);
    EXPECT_EQ(text, b.substr(bodyAt, len2));
}

TEST_F(KRVPIOTest, ARecordHeaderAcrossTheEndOfAReadAheadComesWhole) {
    // Where one read ahead from the first record ends is learned from a
    // first project; a second, laid out the same, has the next record's
    // header across that end.
    const std::string path = folder.file("across.spp");
    KRVPIO io;
    int s = 0;
    uint32_t at[3] = {};
    // Lays out three records, of which only the first varies in length. The last body is long, so
    // that the file goes on well beyond the second record.
    auto build = [&](size_t firstLength) {
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        ASSERT_EQ(io.appendEventRecord(s), 0);
        ASSERT_EQ(io.appendGroup(s), 0);
        const std::string texts[] = {std::string(firstLength, 'a'), "<second>", std::string(200000, 'c')};
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(io.writeSectionRecord(s, nullptr, texts[i], nullptr, &at[i]), 0);
    };
    build(100000);
    // Reading the first record fills the read-ahead window, whose end can then be taken from the
    // slot.
    ASSERT_EQ(io.readSectionRecord(s, at[0], nullptr, nullptr, nullptr, nullptr), 0);
    const uint64_t windowEnd = io.slot(s).readAhead.at + io.slot(s).readAhead.length;
    // Keeps the subtraction below from going under zero, as the sizes are unsigned.
    ASSERT_GT(windowEnd, at[0] + kSectionRecordHeaderSize + 80);
    ASSERT_EQ(io.discardProject(s), 0);

    // The first body is made just long enough for the second record to start 80 bytes before the
    // window's end. Its 160-byte header then lies half inside and half outside.
    const size_t first = size_t(windowEnd - 80 - at[0] - kSectionRecordHeaderSize);
    build(first);
    // Bodies are padded to whole blocks of 16, so the computed place is confirmed before the test
    // relies on it.
    ASSERT_EQ(at[1], windowEnd - 80);
    std::string text;
    // Has to come before the read of the second record: it fills the window across whose end that
    // header lies.
    ASSERT_EQ(io.readSectionRecord(s, at[0], nullptr, nullptr, &text, nullptr, false), 0);
    EXPECT_EQ(text, std::string(first, 'a'));
    SectionRecordHeader h;
    ASSERT_EQ(io.readSectionRecord(s, at[1], &h, nullptr, &text, nullptr, false), 0);
    EXPECT_EQ(text, "<second>");
    // Checks a length field from the header that was put together from both sides of the window's
    // end.
    EXPECT_EQ(h.len2, 8u);
    EXPECT_EQ(io.discardProject(s), 0);
}
