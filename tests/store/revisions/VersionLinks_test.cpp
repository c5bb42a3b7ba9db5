/*
 * Checks how sections of a store file are linked to the versions they descend from, and how
 * copying selected sections into another project carries those links along. The fixture opens two
 * projects in one KRVPIO. Tests add sections to the source, write parent words straight into the
 * group entries, and call rebuildSectionLinks, which derives child links, basecodes and master
 * codes from them. The copy tests then select sections, run the copy and inspect the target's
 * entries, header and file lengths. Parent words must be set before the rebuild, because the
 * derived links do not follow an edit by themselves.
 */
#include "store/revisions/VersionLinks.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionFormats.h"
#include "tests/store/CommitFixture.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::platform::BinaryFile;
using orvalin::testing::TestFolder;

namespace {

class VersionLinksTest : public orvalin::store::testing::StoreFileTest {
protected:
    // The base SetUp runs first, since create() takes its paths from the folder that the base
    // class supplies.
    void SetUp() override {
        StoreFileTest::SetUp();
        source = create("source.spp");
        target = create("target.spp");
    }

    // Returns the slot that createProject hands back through s. The check is EXPECT and not ASSERT
    // because a fatal assertion cannot be used in a function that returns a value.
    int create(const std::string& name) {
        int s = 0;
        const std::string path = folder.file(name);
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        return s;
    }

    // Adds one section to the project in slot s and returns its codenum, the packed form of slot,
    // group and entry. If the add fails without setting c, the caller gets kNoSection. Sections
    // added with the same number stay unlinked until setParent joins them.
    uint16_t add(int s, std::string_view number, int32_t type = 0, const std::string& text = "body\r\n") {
        SectionDescriptor d;
        d.state = 3;
        d.type = type;
        d.number = makeField(number, 7);
        uint16_t c = kNoSection;
        const std::string part1 = "src.mas";
        EXPECT_EQ(io.addSectionBuffer(s, d, &part1, &c, text, false, nullptr), 0);
        return c;
    }

    // Writes the parent link directly, so tests can also build links that normal use would not
    // produce. The top bit means "has a parent" and the low 12 bits are the parent's code. Codes
    // start at 0, so 0x8000 names the first section as parent, while a plain 0 means no parent. A
    // negative argument clears the link.
    void setParent(uint16_t child, int parent) {
        const SectionAddress a = decodeCodenum(child);
        // This is a local copy of the entry, so the new parent word takes effect only through
        // setEntry.
        SectionEntry e = io.group(a.slot, a.group)->entry(a.entry);
        e.parentWord = parent < 0 ? 0 : static_cast<uint16_t>(0x8000 | (parent & 0x0FFF));
        io.group(a.slot, a.group)->setEntry(a.entry, e);
    }

    // Links hold only these 12 bits and leave the slot out, so expected values must be masked
    // before they are compared with a basecode, child link or parent word.
    static uint16_t code(uint16_t c) { return c & 0x0FFF; }

    std::string storedText(uint16_t c) {
        // The string is built from the returned length n, not from a terminator. The 1024 bytes
        // are ample for the short bodies used here.
        std::vector<char> buf(1024);
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, buf, &n), 0);
        return std::string(buf.data(), n);
    }

    // The target's entries in directory order.
    std::vector<uint16_t> targetEntries() {
        std::vector<uint16_t> out;
        // Groups hold 64 entries, and groups and entries both count from 1. Index 63 is therefore
        // group 1, entry 64, and index 64 is group 2, entry 1.
        for (int i = 0; i < io.countSections(target); ++i)
            out.push_back(makeCodenum(target, unsigned(i / 64 + 1), unsigned(i % 64 + 1)));
        return out;
    }

    // One KRVPIO holds both projects, because a copy addresses source and target as two slots of
    // the same object.
    KRVPIO io;
    int source = 0, target = 0;
};

// The chain is a, b, c, with codes 0, 1 and 2. Asking any of the three for its basecode must give
// 2, the code of the newest.
TEST_F(VersionLinksTest, ChainEndsWithItsNewestVersionAsBasecode) {
    const uint16_t a = add(source, "100001"), b = add(source, "100001"), c = add(source, "100001");
    setParent(b, a);
    setParent(c, b);
    io.rebuildSectionLinks(source);
    for (uint16_t e : {a, b, c})
        EXPECT_EQ(io.getBasecode(e), code(c));
    // The group is asked for by its number, which starts at 1, but the arrays in its state are
    // indexed from 0. Index 0 is thus a and index 1 is b.
    const auto& st = *io.groupState(source, 1);
    EXPECT_EQ(st.childLink1[0], code(b));
    EXPECT_EQ(st.childLink1[1], code(c));
    EXPECT_EQ(st.childLink2[0], 0);
    // These sections are all of type 0, so the chain has no structured master to report.
    EXPECT_EQ(io.getMasterCode(c), kUnassigned);
}

// Here the parent has type 1, and three sections with the same number hang directly below it. A
// master also reports itself as its master code.
TEST_F(VersionLinksTest, StructuredMasterCountsItsCopies) {
    const uint16_t m = add(source, "200002", 1);
    const uint16_t x = add(source, "200002"), y = add(source, "200002"), z = add(source, "200002");
    for (uint16_t e : {x, y, z})
        setParent(e, m);
    io.rebuildSectionLinks(source);
    const auto& st = *io.groupState(source, 1);
    // Walking back meets z first, then y (second place), then x takes it over.
    EXPECT_EQ(st.childLink1[0], code(z));
    // The codes are m 0, x 1, y 2 and z 3, so the two links end as 3 and 1. No link of m names y
    // any more, yet y must still report m as its master.
    EXPECT_EQ(st.childLink2[0], code(x));
    for (uint16_t e : {x, y, z})
        EXPECT_EQ(io.getMasterCode(e), code(m));
    EXPECT_EQ(io.getMasterCode(m), code(m));
}

// Two sections share the plain parent p, with codes p 0, b 1 and c 2. The first child link goes to
// c, which the backward walk meets first, and the second to b. The basecode of p must then be b,
// although c is newer.
TEST_F(VersionLinksTest, SecondLineTakesTheChainOver) {
    const uint16_t p = add(source, "300003"), b = add(source, "300003"), c = add(source, "300003");
    setParent(b, p);
    setParent(c, p);
    io.rebuildSectionLinks(source);
    const auto& st = *io.groupState(source, 1);
    EXPECT_EQ(st.childLink1[0], code(c));
    EXPECT_EQ(st.childLink2[0], code(b));
    EXPECT_EQ(st.reassigned[2], code(p));  // c, the newest of the line met first
    EXPECT_EQ(io.getBasecode(p), code(b));
}

TEST_F(VersionLinksTest, DamagedParentWordsNeverHang) {
    // A loop, an entry that is its own parent, and a word naming no entry.
    const uint16_t a = add(source, "400004"), b = add(source, "400004"), s = add(source, "400005"),
                   d = add(source, "400006");
    setParent(a, b);
    setParent(b, a);
    setParent(s, s);
    // setParent turns this into the word 0x8FFF, which has the parent bit set but points past the
    // sections that exist.
    setParent(d, 0x0FFF);
    io.rebuildSectionLinks(source);
    EXPECT_EQ(io.getBasecode(s), kUnassigned);
    EXPECT_EQ(io.getBasecode(d), kUnassigned);
    // Copy runs walk up the loop looking for a selected ancestor and stop.
    io.selectSection(a, 0, false);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    EXPECT_EQ(copied, 1);
    // Only a was selected. Its parent b is not part of the run, so the copy must start without a
    // parent instead of pointing at a code from the source.
    EXPECT_EQ(io.sectionEntry(targetEntries()[0]).parentWord, 0);
}

TEST_F(VersionLinksTest, RevisionChainFromCheckInsIsLinkedAndSurvivesReload) {
    // The clock is declared before the ScopedClock that refers to it, so it is destroyed after it.
    orvalin::platform::FixedClock clock;
    orvalin::platform::ScopedClock use(clock);
    const uint16_t original = add(source, "123456");
    std::string path;
    ASSERT_EQ(io.checkOutSection(original, path, false, 1), 0);
    std::vector<uint16_t> chain{original};
    // With keepOpen true, the new version stays checked out and the next turn can close it in its
    // place. The final false ends the series. Three check-ins on top of the original give a chain
    // of four.
    for (bool keepOpen : {true, true, false}) {
        uint16_t next = kNoSection;
        ASSERT_EQ(io.closeSection(chain.back(), &next, keepOpen, false), 0);
        chain.push_back(next);
    }
    io.rebuildSectionLinks(source);
    for (uint16_t e : chain)
        EXPECT_EQ(io.getBasecode(e), code(chain.back()));
    ASSERT_EQ(io.closeProject(source), 0);

    int s = 0;
    ASSERT_EQ(io.openProject(folder.file("source.spp"), 2, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    // Nothing here calls rebuildSectionLinks after the reload, so loadProject itself has to
    // restore the links. The codenums are made anew with s, as the project may sit in another slot
    // now.
    for (size_t i = 0; i < chain.size(); ++i) {
        const uint16_t e = makeCodenum(s, 1, unsigned(i + 1));
        // The fourth and newest version has code 3.
        EXPECT_EQ(io.getBasecode(e), 3);
        // The first version has no parent. After that, each points at the one before it: i = 1
        // expects 0x8000 and i = 3 expects 0x8002.
        EXPECT_EQ(io.sectionEntry(e).parentWord, i == 0 ? 0 : 0x8000 | unsigned(i - 1));
    }
}

TEST_F(VersionLinksTest, CopyKeepsChainsBetweenSelectedVersions) {
    orvalin::platform::FixedClock clock;
    orvalin::platform::ScopedClock use(clock);
    const uint16_t older = add(source, "500005", 0, "older\r\n");
    const uint16_t newer = add(source, "500005", 0, "newer\r\n");
    const uint16_t lone = add(source, "600006", 0, "lone\r\n");
    setParent(newer, older);
    // Stamps the older version so that the comparison below can show that its copy carries the
    // same stamp.
    ASSERT_EQ(io.stampSectionState(older, kKeepEntryState), 0);
    io.rebuildSectionLinks(source);
    for (uint16_t c : {older, newer, lone})
        io.selectSection(c, 0, false);

    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    EXPECT_EQ(copied, 3);
    auto t = targetEntries();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(storedText(t[0]), "older\r\n");
    EXPECT_EQ(storedText(t[1]), "newer\r\n");
    // The copied parent word must name the parent's copy in the target, not the section in the
    // source.
    EXPECT_EQ(io.sectionEntry(t[1]).parentWord, 0x8000 | code(t[0]));
    EXPECT_EQ(io.sectionEntry(t[0]).parentWord, 0);
    EXPECT_EQ(io.sectionEntry(t[0]).stamp, io.sectionEntry(older).stamp);
    // The test never rebuilds links for the target, so this basecode has to come from the copy run
    // itself.
    EXPECT_EQ(io.getBasecode(t[0]), code(t[1]));
    for (uint16_t c : t)
        EXPECT_EQ(io.sectionEntry(c).copySerial, 1);
    // The header counter gives the run its serial, and all copies of one run share it. The first
    // run is 1 and the next one is 2.
    EXPECT_EQ(io.slot(target).header->copyCounter, 1);
    EXPECT_EQ(io.getCopyTarget(newer), code(t[1]));

    // Only the newer version: a copy without parent, and the next serial.
    io.clearSectionSelection(source);
    // A copy of the older version already stands in the target from the first run. It is not taken
    // as parent, because chains are kept only between versions copied together.
    io.selectSection(newer, 0, false);
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    t = targetEntries();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(io.sectionEntry(t[3]).parentWord, 0);
    EXPECT_EQ(io.sectionEntry(t[3]).copySerial, 2);
    EXPECT_EQ(io.slot(target).header->copyCounter, 2);
}

// A write error in the middle of a copy must undo the whole run: entries, header and the copy
// targets noted in the source.
TEST_F(VersionLinksTest, CopyFailingHalfWayLeavesTheTargetAsItWas) {
    const uint16_t a = add(source, "700001", 0, "one\r\n");
    const uint16_t b = add(source, "700001", 0, "two\r\n");
    const uint16_t c = add(source, "700003", 0, "three\r\n");
    setParent(b, a);
    io.rebuildSectionLinks(source);
    for (uint16_t e : {a, b, c})
        io.selectSection(e, 0, false);
    // This section occupies code 0 of the target, so the copies get codes 1 to 3. The parent of b
    // is 0x8000 in the source but must become 0x8001 in the target, which shows that codes are
    // translated.
    const uint16_t existing = add(target, "999999");
    const int before = io.countSections(target);
    const ProjectHeader headerBefore = *io.slot(target).header;

    // The third body written into the target fails.
    const std::string targetPath = folder.file("target.spp");
    int bodies = 0;
    // Returning false makes the write fail. Bodies are recognised by elimination, as writes to the
    // target that have not the size of a group, an event record or a header, so the test texts
    // must not have one of those sizes.
    BinaryFile::setWriteHook([&](const std::string& p, uint64_t, size_t n) {
        const bool body = p == targetPath && n != kGroupSize && n != kEventRecordSize && n != kHeaderSize;
        // The counter moves only for bodies, because && stops early for other writes. Just the
        // third body fails; later writes go through again.
        return !(body && ++bodies == 3);
    });
    int copied = -1;
    EXPECT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), kWriteFailed);
    // The hook is static and refers to local variables of this test. It has to be removed before
    // the next run and before the test ends, which is why the check above is not a fatal one.
    BinaryFile::setWriteHook(nullptr);
    EXPECT_EQ(bodies, 3);
    // Started at -1, so 0 shows that the failed run set the count itself.
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(io.countSections(target), before);
    EXPECT_EQ(*io.slot(target).header, headerBefore);
    EXPECT_EQ(io.sectionEntry(existing).parentWord, 0);
    for (uint16_t e : {a, b, c})
        EXPECT_EQ(io.getCopyTarget(e), 0);

    // Nothing half-done stands in the way of the next run.
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    EXPECT_EQ(copied, 3);
    const auto t = targetEntries();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(io.sectionEntry(t[2]).parentWord, 0x8000 | code(t[1]));
    EXPECT_EQ(storedText(t[3]), "three\r\n");
    // The failed run did not use up a serial, so the repeated run is still number 1.
    EXPECT_EQ(io.slot(target).header->copyCounter, 1);
}

TEST_F(VersionLinksTest, CopyWithAutoSaveCommitsAndWithProjectPropertiesDoesNot) {
    const uint16_t a = add(source, "800008");
    io.selectSection(a, 0, false);
    io.slot(target).autoSave = 1;
    ASSERT_EQ(io.commit(target), 0);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    // With autoSave on, the copy ends in a commit, so no bytes lie beyond the committed length.
    EXPECT_EQ(io.slot(target).committedLength, io.slot(target).fileEnd);
    EXPECT_EQ(io.getModifiedState(target) == 2, false);

    // Flag 4: the source's header properties, no commit.
    io.slot(source).header->margins = {10, 20, 30, 40};
    io.slot(source).header->headerOptions = 2;
    io.slot(source).header->defaultFormat.width = 700;
    // autoSave is still 1 here. Flag 4 has to suppress the commit on its own: the file end moves
    // on while the committed length stays at this value.
    const uint32_t committed = io.slot(target).committedLength;
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 4), 0);
    EXPECT_EQ(copied, 1);
    const ProjectHeader& th = *io.slot(target).header;
    EXPECT_EQ(th.margins, (std::array<uint16_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(th.headerOptions, 2);
    EXPECT_EQ(th.defaultFormat.width, 700);
    EXPECT_EQ(io.slot(target).committedLength, committed);
    EXPECT_NE(io.slot(target).fileEnd, committed);
}

TEST_F(VersionLinksTest, CopyMarksWhatDiffersFromTheTargetProject) {
    const uint16_t a = add(source, "900009");
    {
        const SectionAddress s = decodeCodenum(a);
        SectionEntry e = io.group(s.slot, s.group)->entry(s.entry);
        // Starting from the defaults keeps font, tabs and justification equal to the target's, so
        // only width and size should be marked as the section's own.
        e.format = SectionFormat::defaults();
        e.format.width = 500;
        e.format.fontSize = 12;
        e.layout[1] = 2;  // a CSC layout in a KRV project
        io.group(s.slot, s.group)->setEntry(s.entry, e);
    }
    io.selectSection(a, 0, false);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 1 | 2), 0);
    const uint16_t c = targetEntries()[0];
    const SectionFormat f = io.sectionEntry(c).format;
    EXPECT_EQ(f.flags & (kOwnWidth | kOwnSize), kOwnWidth | kOwnSize);
    EXPECT_EQ(f.flags & (kOwnFont | kOwnTabs | kOwnJustification), 0);
    EXPECT_EQ(io.testSectionAuxFlag(c, 0x84), 1);
    EXPECT_EQ(f.auxFlags & 0x84, 0x84);

    // Without the checks, the copy keeps the format as it was.
    ASSERT_EQ(io.copySelectedSectionsToProject(target, source, &copied, 0), 0);
    // The section is still selected, so the second run copies it again and this copy stands at
    // index 1.
    const SectionFormat plain = io.sectionEntry(targetEntries()[1]).format;
    EXPECT_EQ(plain.flags & (kOwnWidth | kOwnSize), 0);
    EXPECT_EQ(io.testSectionAuxFlag(targetEntries()[1], 0x84), 0);
}

// A section whose text is only its format line has a record with an empty
// part 2. Its copy used to get no record at all: checking it out gave -21
// and save-as dropped it.
TEST_F(VersionLinksTest, CopyOfAFormatLineOnlySectionKeepsItsRecord) {
    FormatLineBytes line = defaultFormatLine();
    // Changes the last of the 24 bytes compared at the end, so that this line can be told from an
    // unmodified default one.
    line[23] = '!';
    const uint16_t a = add(source, "110022", 0, formatLineText(line));
    // An offset of 0 means that the entry has no record. The source must have one, or the test
    // would say nothing about the copy.
    ASSERT_NE(io.group(source, 1)->recordOffset(1), 0u);
    uint16_t copy = kNoSection;
    ASSERT_EQ(io.copySection(target, a, 0, 1, &copy), 0);
    const SectionAddress t = decodeCodenum(copy);
    EXPECT_NE(io.group(target, t.group)->recordOffset(t.entry), 0u);
    // The text reads as empty although a record exists, so the length of the text cannot be used
    // to decide whether a section has a record.
    EXPECT_EQ(storedText(copy), "");
    EXPECT_EQ(io.isEntryKept(target, t.group, t.entry, nullptr), 1);
    std::string work;
    ASSERT_EQ(io.checkOutSection(copy, work, false, 1), 0);
    std::string checkedOut;
    ASSERT_EQ(readFile(work, checkedOut, 1 << 20, kOpenRead | kOpenBinary), 0);
    EXPECT_EQ(checkedOut.substr(0, 24), formatLineText(line).substr(0, 24));
    EXPECT_EQ(io.discardSection(copy), 0);
}

TEST_F(VersionLinksTest, CopyRefusesBadSlotsAndLentOutSections) {
    const uint16_t a = add(source, "110011");
    int copied = 0;
    EXPECT_EQ(io.copySelectedSectionsToProject(7, source, &copied, 0), kBadSlot);
    EXPECT_EQ(io.copySelectedSectionsToProject(source, source, &copied, 0), kBadSlot);
    // Starts at 0 so that the kNoSection below shows the refused copy wrote its output.
    uint16_t out = 0;
    EXPECT_EQ(io.copySection(7, a, 0, 1, &out), kBadSlot);
    EXPECT_EQ(out, kNoSection);
    // After this call the section is lent out, and copySection must refuse it even though both
    // slots are valid.
    ASSERT_EQ(io.openSection(a, 2, false, false, 1, true, nullptr, false), 0);
    EXPECT_EQ(io.copySection(target, a, 0, 1, &out), kCheckedOut);
}

TEST(SectionCodeList, SortsAndFrees) {
    CodenumList list;
    for (uint32_t v : {0x0042u, 0x0001u, 0x0040u})
        list.append(v);
    // The comparison returns a negative value when the first code comes first, which is turned
    // into the bool that std::sort wants.
    std::sort(list.items.begin(), list.items.end(), [](uint32_t a, uint32_t b) { return compareSectionCodes(a, b) < 0; });
    EXPECT_EQ(list.items, (std::vector<uint32_t>{0x0001u, 0x0040u, 0x0042u}));
    EXPECT_LT(compareSectionCodes(1, 2), 0);
    freeSectionCodeList(list);
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
