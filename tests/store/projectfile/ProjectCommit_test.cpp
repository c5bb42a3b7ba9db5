#include "store/projectfile/KRVPIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/BinaryFile.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using namespace orvalin::store::testing;
using orvalin::platform::BinaryFile;

namespace {

namespace fs = std::filesystem;

// The files of a test folder, without the private temporary folder.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != "tmp")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records every write the archive receives, in a byte image.
class MemoryArchive : public ProjectArchive {
public:
    int writeAt(uint64_t offset, const void* data, size_t n) override {
        if (image.size() < offset + n)
            image.resize(offset + n);
        std::memcpy(image.data() + offset, data, n);
        return 0;
    }
    int flush() override { return 0; }
    std::string image;
};

class ProjectCommitTest : public StoreFileTest {
protected:
    // Opens a project for writing and loads it.
    int open(KRVPIO& io, const std::string& path) {
        int s = 0;
        EXPECT_EQ(io.openProject(path, 2, &s), 0);
        EXPECT_EQ(io.loadProject(s), 0);
        return s;
    }
};

// ---- save-as ---------------------------------------------------------------

// The source of the layout test: versions that save-as keeps and leaves
// out, a link, a type-8 entry, an external file without a body, and enough
// current sections for the copy to need a second group.
std::vector<SectionSpec> saveAsSources() {
    std::vector<SectionSpec> v;
    v.push_back(plain(0));                                 // 0 kept
    SectionSpec a = plain(1, 33);                          // 1 kept: stamped earlier version
    a.stamped = true, a.state = 4;
    v.push_back(a);
    SectionSpec b = plain(2, 48);                          // 2 left out: stamped and superseded
    b.stamped = true, b.state = 6, b.parent = 1;
    v.push_back(b);
    SectionSpec c = plain(3);                              // 3 kept, its parent becomes 1's copy
    c.state = 4, c.parent = 2;
    v.push_back(c);
    SectionSpec d = plain(4);                              // 4 left out and counted
    d.stamped = true, d.flags = 0x01;
    v.push_back(d);
    SectionSpec e = plain(5);                              // 5 kept: the flag only matters when stamped
    e.flags = 0x01;
    v.push_back(e);
    SectionSpec link = plain(6, 0);                        // 6 kept as type 9
    link.type = 7, link.role = 4, link.state = 13;
    v.push_back(link);
    SectionSpec eight = plain(7);                          // 7 kept as type 0
    eight.type = 8;
    v.push_back(eight);
    SectionSpec nobody = plain(8);                         // 8 left out: no body
    nobody.noBody = true;
    v.push_back(nobody);
    SectionSpec external = plain(9);                       // 9 kept without a body
    external.type = 5, external.noBody = true;
    v.push_back(external);
    SectionSpec role6 = plain(10);                         // 10 left out: stamped role 6
    role6.role = 6, role6.stamped = true;
    v.push_back(role6);
    SectionSpec loc = plain(11);                           // 11 left out: stamped state 8
    loc.state = 8, loc.stamped = true;
    v.push_back(loc);
    for (int i = 12; i < 72; ++i)
        v.push_back(plain(i, 20 + size_t(i % 17)));
    return v;
}

TEST_F(ProjectCommitTest, SaveAsWritesTheCompactLayoutByteForByte) {
    const std::string source = folder.file("source.spp");
    const std::vector<SectionSpec> specs = saveAsSources();
    std::vector<uint16_t> codes;
    {
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.createProject(3, &s, true, 1, true, &source, true), 0);
        ProjectHeader& h = *io.slot(s).header;
        h.setTitle("Tower Block");
        h.margins = {11, 12, 13, 14};
        h.pFlagsSet = 0x0101, h.pFlagsValues = 0x0100, h.copyCounter = 5;
        h.reserved420 = 0x420, h.reserved424 = {1, 2}, h.reserved481 = 9;
        h.setTitle("Tower Block");
        io.slot(s).headerDirty = 1;
        codes = addSections(io, s, specs);
        ASSERT_EQ(io.commit(s), 0);
        io.slot(s).temporary = 0;
        // A parent that lies later in the directory than its child.
        auto bytes = io.getSectionEntry(codes[0]);
        orvalin::platform::storeU16(bytes.data() + 448, uint16_t(0x8000 | (codes[13] & 0x0FFF)));
        io.markSectionDirty(codes[0]);
        ASSERT_EQ(io.closeProject(s), 0);
    }
    const std::string sourceBytes = readAll(source);

    KRVPIO io;
    int s = open(io, source);
    ProjectHeader expectedHeader = *io.slot(s).header;
    int dropped = 0;
    std::vector<int> keptIndex;
    for (size_t i = 0; i < specs.size(); ++i) {
        const auto a = decodeCodenum(codes[i]);
        if (io.isEntryKept(s, a.group, a.entry, &dropped))
            keptIndex.push_back(int(i));
    }
    EXPECT_EQ(dropped, 1);
    const std::vector<int> firstKept(keptIndex.begin(), keptIndex.begin() + 7);
    EXPECT_EQ(firstKept, (std::vector<int>{0, 1, 3, 5, 6, 7, 9}));
    ASSERT_EQ(keptIndex.size(), 67u);

    // The layout, computed here: header, event record at 672, then each
    // group of 64 copied entries followed by their bodies.
    std::map<int, uint16_t> newCode;  // source index -> low 12 bits of the copy
    for (size_t k = 0; k < keptIndex.size(); ++k)
        newCode[keptIndex[k]] = uint16_t((k / 64) << 6 | (k % 64));
    const std::map<int, int> parentOf = {{0, 13}, {3, 1}};

    std::string expected;
    expectedHeader.version = 1;
    expectedHeader.readOnly = 0;
    expectedHeader.reserved424 = {};
    expectedHeader.reserved481 = 0;
    syncHdrLayoutRows(expectedHeader.layout);
    auto append = [&](const std::vector<uint8_t>& b) { expected.append(b.begin(), b.end()); };
    append(writeProjectHeader(expectedHeader));
    append(writeEventRecord(EventRecord{}));
    for (size_t first = 0; first < keptIndex.size(); first += 64) {
        const size_t last = std::min(keptIndex.size(), first + 64);
        const uint64_t groupAt = expected.size();
        SectionGroup grp(io.defaultLayout());
        uint64_t at = groupAt + kGroupSize;
        std::string bodies;
        for (size_t k = first; k < last; ++k) {
            const int i = keptIndex[k];
            const auto a = decodeCodenum(codes[size_t(i)]);
            SectionEntry e = io.group(s, a.group)->entry(a.entry);
            const uint64_t sourceRecord = io.slot(s).directory->groupOffset[a.group - 1] + e.recordOffset;
            e.descriptor.type = e.descriptor.type == 7 ? 9 : e.descriptor.type == 8 ? 0 : e.descriptor.type;
            e.parentWord = parentOf.count(i) ? uint16_t(0x8000 | newCode[parentOf.at(i)]) : 0;
            if (e.recordOffset != 0) {
                SectionRecordHeader h;
                ASSERT_TRUE(readSectionRecordHeader(
                    std::span(reinterpret_cast<const uint8_t*>(sourceBytes.data()) + sourceRecord, 160), h));
                const std::string part1 = "src/" + specs[size_t(i)].number + ".mas";
                const auto record = writeSectionRecord(h, part1, specs[size_t(i)].text);
                e.recordOffset = uint32_t(at - groupAt);
                bodies.append(record.begin(), record.end());
                at += record.size();
            }
            grp.setEntry(unsigned(k - first + 1), e);
        }
        grp.setEntryCount(uint16_t(last - first));
        if (last < keptIndex.size())
            grp.setLink(uint32_t(at - groupAt));
        append(writeSectionGroup(grp));
        expected += bodies;
    }

    int t = 0;
    const std::string target = folder.file("copy.spp");
    ASSERT_EQ(io.saveProjectAs(s, folder.file("copy.txt"), &t, 3, nullptr), 0);
    EXPECT_FALSE(io.isValidSlot(s));
    ASSERT_TRUE(io.isValidSlot(t));
    EXPECT_EQ(io.getModifiedState(t), 0);
    EXPECT_EQ(io.slot(t).committedLength, expected.size());
    const std::string written = readAll(target);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (written[i] != expected[i])
            FAIL() << "first difference at offset " << i;
    EXPECT_EQ(readAll(source), sourceBytes);  // the source file is left as it was committed

    // The new slot holds the copy for writing: a change commits into it.
    io.slot(t).header->setTitle("Renamed");
    io.slot(t).headerDirty = 1;
    EXPECT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(readProject(target).loadResult, 0);
}

TEST_F(ProjectCommitTest, SaveAsThroughAnArchiveWritesTheSameBytes) {
    const std::string source = folder.file("a.spp");
    writeProject(source, {plain(1), plain(2, 100), plain(3, 7)});
    KRVPIO io;
    int s = open(io, source);
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, folder.file("viafile.spp"), &t, 3, nullptr), 0);
    io.closeProject(t);

    s = open(io, source);
    MemoryArchive archive;
    ASSERT_EQ(io.saveProjectAs(s, folder.file("viaarchive.spp"), &t, 3, &archive), 0);
    EXPECT_EQ(archive.image, readAll(folder.file("viafile.spp")));
    EXPECT_FALSE(fs::exists(folder.file("viaarchive.spp")));
    EXPECT_EQ(io.slot(t).file, nullptr);
    EXPECT_EQ(io.slot(t).archive, &archive);
    EXPECT_EQ(io.closeProject(t), 0);  // every record clean: nothing more is written
}

// The copy after its header, as save-as lays it out from what the source
// holds: the event record, then each group of 64 kept entries followed by
// their records, each behind a fresh header that keeps only the lengths and
// the format line. For sources without parent words.
std::string expectedCopyAfterHeader(KRVPIO& io, int s) {
    std::vector<std::pair<unsigned, unsigned>> kept;
    for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g)
        for (unsigned e = 1; e <= io.group(s, g)->entryCount(); ++e)
            if (io.isEntryKept(s, g, e, nullptr))
                kept.push_back({g, e});
    std::string out;
    if (kept.empty())
        return out;
    const auto event = writeEventRecord(EventRecord{});
    out.append(event.begin(), event.end());
    for (size_t first = 0; first < kept.size(); first += 64) {
        const size_t last = std::min(kept.size(), first + 64);
        SectionGroup grp(io.defaultLayout());
        std::string records;
        for (size_t k = first; k < last; ++k) {
            const auto [g, e] = kept[k];
            SectionEntry entry = io.group(s, g)->entry(e);
            entry.descriptor.type = entry.descriptor.type == 7 ? 9 : entry.descriptor.type == 8 ? 0 : entry.descriptor.type;
            if (entry.recordOffset != 0) {
                SectionRecordHeader h;
                std::string part1, text;
                EXPECT_EQ(io.readSectionRecord(s, io.slot(s).directory->groupOffset[g - 1] + entry.recordOffset, &h,
                                               &part1, &text, nullptr, false),
                          0);
                SectionRecordHeader fresh;
                fresh.formatLine = h.formatLine;
                const auto record = writeSectionRecord(fresh, part1, text);
                entry.recordOffset = uint32_t(kGroupSize + records.size());
                records.append(record.begin(), record.end());
            }
            grp.setEntry(unsigned(k - first + 1), entry);
        }
        grp.setEntryCount(uint16_t(last - first));
        if (last < kept.size())
            grp.setLink(uint32_t(kGroupSize + records.size()));
        const auto bytes = writeSectionGroup(grp);
        out.append(bytes.begin(), bytes.end());
        out += records;
    }
    return out;
}

// Save-as reads the source in long runs and writes the copy from the same
// buffer, filling in the directory last. The copy must come out the same
// whatever the source's records look like: bodies longer than the buffer,
// records that lie out of directory order with stale ones between them, and
// records that do not read back, including one that would open a group of
// the copy and a last one that would open one and leave it empty.
TEST_F(ProjectCommitTest, SaveAsCopiesEveryLayoutOfRecordsExactly) {
    enum Change { None, MoveRecords, DamageGroupOpener, DamageLast, DamageAll };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"records in directory order", None},
        {"records moved out of order", MoveRecords},
        {"a damaged record where a group of the copy opens", DamageGroupOpener},
        {"a damaged last record that would open a group", DamageLast},
        {"every record damaged", DamageAll},
    };
    // 131 entries of which 129 are kept: a copy of three groups whose
    // boundaries fall elsewhere than the source's.
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 131; ++i)
        specs.push_back(plain(i, 20 + size_t(i * 397 % 3001)));
    specs[3].text.resize((3u << 19) + 5, 'b');   // longer than the copy's buffer
    specs[64].text.resize((9u << 18) + 11, 'c');
    specs[10].stamped = true, specs[10].state = 6;    // left out: superseded
    specs[20].stamped = true, specs[20].flags = 0x01;  // left out: dropped version
    specs[63].type = 5, specs[63].noBody = true;       // kept without a body

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = folder.file("layout.spp");
        const std::string target = folder.file("layout-copy.spp");
        fs::remove(source);
        fs::remove(target);
        writeProject(source, specs);
        if (c.change == MoveRecords) {
            // New bodies for a long and two short sections, appended in an
            // order of their own; the old records stay where they were.
            KRVPIO io;
            int s = open(io, source);
            for (int i : {70, 3, 1}) {
                const unsigned g = unsigned(i / 64 + 1), e = unsigned(i % 64 + 1);
                SectionEntry entry = io.group(s, g)->entry(e);
                const std::string part1 = "moved/" + std::to_string(i);
                const std::string text = plain(1000 + i, i == 3 ? (5u << 18) + 1 : 777).text;
                uint32_t at = 0;
                ASSERT_EQ(io.writeSectionRecord(s, &part1, text, nullptr, &at), 0);
                entry.recordOffset = at - io.slot(s).directory->groupOffset[g - 1];
                io.group(s, g)->setEntry(e, entry);
                io.groupState(s, g)->entryDirty[e - 1] = 1;
            }
            ASSERT_EQ(io.closeProject(s), 0);
        } else if (c.change != None) {
            std::vector<uint64_t> records;
            {
                KRVPIO io;
                int s = open(io, source);
                for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g)
                    for (unsigned e = 1; e <= io.group(s, g)->entryCount(); ++e)
                        if (io.isEntryKept(s, g, e, nullptr) && io.group(s, g)->recordOffset(e) != 0)
                            records.push_back(io.slot(s).directory->groupOffset[g - 1] +
                                              io.group(s, g)->recordOffset(e));
                ASSERT_EQ(io.closeProject(s), 0);
            }
            ASSERT_EQ(records.size(), 128u);  // the external entry has no record
            if (c.change == DamageGroupOpener)
                records = {records[63]};  // the 65th kept entry
            if (c.change == DamageLast)
                records = {records.back()};  // the 129th
            std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
            for (uint64_t at : records) {
                f.seekp(std::streamoff(at));
                f.put('X');
            }
        }

        KRVPIO io;
        int s = open(io, source);
        const std::string expected = expectedCopyAfterHeader(io, s);
        int t = 0;
        ASSERT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), 0);
        EXPECT_EQ(io.slot(t).committedLength, kHeaderSize + expected.size());
        ASSERT_EQ(io.closeProject(t), 0);
        const std::string written = readAll(target);
        ASSERT_EQ(written.size(), kHeaderSize + expected.size());
        EXPECT_TRUE(written.compare(kHeaderSize, std::string::npos, expected) == 0) << "the copy differs";
        EXPECT_EQ(readProject(target).loadResult, 0);

        s = open(io, source);
        MemoryArchive archive;
        ASSERT_EQ(io.saveProjectAs(s, folder.file("unused.spp"), &t, 3, &archive), 0);
        EXPECT_TRUE(archive.image == written) << "the archive's copy differs";
        EXPECT_EQ(io.closeProject(t), 0);
    }
}

TEST_F(ProjectCommitTest, SaveAsOfAnEmptyProjectIsTheHeaderAlone) {
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, nullptr, false), 0);
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, folder.file("empty.spp"), &t, 3, nullptr), 0);
    const std::string bytes = readAll(folder.file("empty.spp"));
    ASSERT_EQ(bytes.size(), kHeaderSize);
    ProjectHeader h;
    ASSERT_TRUE(readProjectHeader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), h));
    EXPECT_EQ(h.titleText(), "empty");  // "NewProject" takes the file's name
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(io.closeProject(t), 0);
}

TEST_F(ProjectCommitTest, SaveAsRefusesACheckedOutSectionAndLeavesEverythingAsItWas) {
    const std::string source = folder.file("busy.spp");
    writeProject(source, {plain(1), plain(2)});
    const std::string before = readAll(source);
    TransactionRecord record;
    KRVPIO io;
    io.setTransactionRecord(&record);
    int s = open(io, source);
    io.groupState(s, 1)->workData[1] = std::string();  // checked out into memory
    io.groupState(s, 1)->workLength[1] = 1;
    int t = 0;
    EXPECT_EQ(io.saveProjectAs(s, folder.file("out.spp"), &t, 3, nullptr), kCheckedOut);
    EXPECT_EQ(t, 0);
    for (int n = 1; n <= kSlotCount; ++n)
        EXPECT_EQ(io.isValidSlot(n), n == s) << n;
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"busy.spp"}));
    EXPECT_EQ(readAll(source), before);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.enabled, 1);
}

TEST_F(ProjectCommitTest, SaveAsLabelsTheTransactionAndDisablesItWhileItRuns) {
    const std::string source = folder.file("t.spp");
    writeProject(source, {plain(1)});
    TransactionRecord record;
    KRVPIO io;
    io.setTransactionRecord(&record);
    int s = open(io, source);
    int seenKind = -1, seenEnabled = -1;
    BinaryFile::setWriteHook([&](const std::string&, uint64_t, size_t) {
        seenKind = record.kind;
        seenEnabled = record.enabled;
        return true;
    });
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, folder.file("u.spp"), &t, 3, nullptr), 0);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_EQ(seenKind, TransactionRecord::kSaveAsKind);
    EXPECT_EQ(seenEnabled, 0);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.enabled, 1);
}

// The target named in another spelling of the source's own file.
TEST_F(ProjectCommitTest, SaveAsOverTheSourceFileIsRefused) {
    const std::string source = folder.file("self.spp");
    writeProject(source, {plain(1), plain(2)});
    fs::create_directory(folder.file("sub"));
    fs::create_symlink(source, folder.file("alias.spp"));
    fs::create_hard_link(source, folder.file("hard.spp"));
    const std::string before = readAll(source);
    const std::vector<std::string> spellings = {
        source, folder.file("sub/../self.spp"), folder.file("self.txt"), folder.file("alias.spp"),
        folder.file("hard.spp"), folder.file("sub/../hard")};
    for (const auto& target : spellings) {
        SCOPED_TRACE(target);
        KRVPIO io;
        int s = open(io, source);
        int t = 0;
        EXPECT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), kTargetIsSource);
        EXPECT_TRUE(io.isValidSlot(s));
        EXPECT_EQ(io.closeProject(s), 0);
        EXPECT_EQ(readAll(source), before);
    }
}

TEST_F(ProjectCommitTest, SaveAsReplacesAnExistingTargetWholeAndKeepsItsPermissions) {
    const std::string source = folder.file("new.spp");
    writeProject(source, {plain(1), plain(2)});
    const std::string target = folder.file("old.spp");
    writeProject(target, {plain(7), plain(8), plain(9)});
    ::chmod(target.c_str(), 0640);
    KRVPIO io;
    int s = open(io, source);
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), 0);
    io.closeProject(t);
    const ProjectContent content = readProject(target);
    EXPECT_EQ(content.loadResult, 0);
    EXPECT_EQ(content.sections.size(), 2u);
    EXPECT_TRUE(content.sections.count("100001"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"new.spp", "old.spp"}));
}

TEST_F(ProjectCommitTest, SaveAsLeavesATargetThatAnotherWriterHolds) {
    const std::string source = folder.file("mine.spp");
    writeProject(source, {plain(1)});
    const std::string target = folder.file("theirs.spp");
    writeProject(target, {plain(5)});
    const std::string before = readAll(target);
    BinaryFile other;
    ASSERT_EQ(other.open(target, BinaryFile::Mode::ReadWrite), 0);
    ASSERT_TRUE(other.tryLockExclusive());
    KRVPIO io;
    int s = open(io, source);
    int t = 0;
    EXPECT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), kOpenFailed);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_EQ(readAll(target), before);
}

// A second program tries all the time to take the two project files as
// their writer. Save-as used to close the copy's locked handle after the
// rename and lock the target afterwards: the other program could take the
// file in that gap, and the user's project went read-only although save-as
// said 0. The lock now stays on through the rename.
TEST_F(ProjectCommitTest, SaveAsKeepsTheProjectLockedAcrossTheRename) {
    const std::string one = folder.file("one.spp");
    const std::string two = folder.file("two.spp");
    writeProject(one, {plain(1), plain(2)});
    const std::string stop = folder.file("stop");
    const pid_t other = ::fork();
    if (other == 0) {
        // Takes whichever file it can, and lets it go at once; it gives up
        // after a while should the test end without telling it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until) {
            for (const std::string& p : {one, two}) {
                const int fd = ::open(p.c_str(), O_RDONLY);
                if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                    ::flock(fd, LOCK_UN);
                if (fd >= 0)
                    ::close(fd);
            }
        }
        ::_exit(0);
    }
    struct StopOther {
        const orvalin::testing::TestFolder& folder;
        pid_t pid;
        ~StopOther() {
            folder.write("stop", "");
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } stopOther{folder, other};

    KRVPIO io;
    int s = 0;
    for (int attempt = 0; attempt < 100 && s == 0; ++attempt)
        if (io.openProject(one, 2, &s) != 0)
            s = 0;
    ASSERT_NE(s, 0);
    ASSERT_EQ(io.loadProject(s), 0);
    int readOnly = 0;
    int saved = 0;
    bool onOne = true;
    // On a busy machine the other program holds the target more often, so the
    // rounds go on until enough saves went through rather than for a fixed count.
    for (int round = 0; round < 5000 && saved <= 150 && readOnly == 0; ++round) {
        int t = 0;
        // The target may be held by the other program at that moment (-48): tried again.
        const int rc = io.saveProjectAs(s, onOne ? two : one, &t, 3, nullptr);
        if (rc == kOpenFailed)
            continue;
        ASSERT_EQ(rc, 0);
        ++saved;
        if (io.slot(t).openMode != 2)
            ++readOnly;
        s = t;
        onOne = !onOne;
    }
    EXPECT_GT(saved, 100);
    EXPECT_EQ(readOnly, 0);
}

// A save-as to a name that did not exist yet did not hold it: while the
// copy was being written a second program could create a project there,
// commit into it and close it, all with 0, and the rename then replaced its
// file. The name is now held from the start: the second program's create is
// refused, and the copy lands as it should.
TEST_F(ProjectCommitTest, SaveAsHoldsANewNameWhileItWritesTheCopy) {
    const std::string source = folder.file("mine.spp");
    writeProject(source, {plain(1), plain(2)});
    const std::string target = folder.file("fresh.spp");
    KRVPIO io;
    const int s = open(io, source);

    KRVPIO other;
    std::optional<int> created;
    BinaryFile::setWriteHook([&](const std::string& path, uint64_t, size_t) {
        if (created || path.find("/.fresh.") == std::string::npos)
            return true;
        // The second program, while the copy is written.
        int o = 0;
        created = other.createProject(3, &o, false, 1, false, &target, true);
        if (*created == 0) {
            addSections(other, o, {plain(7)});
            EXPECT_EQ(other.commit(o), 0);
            EXPECT_EQ(other.closeProject(o), 0);
        }
        return true;
    });
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), 0);
    BinaryFile::setWriteHook(nullptr);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*created, kOpenFailed);
    ASSERT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(readProject(target).sections.size(), 2u);
}

// A damaged parent word that names its own entry was copied as it stood,
// so the compact copy of a project that loaded opened with -64. The copy
// now leaves such a word out.
TEST_F(ProjectCommitTest, SaveAsDropsAParentWordNamingItsOwnEntry) {
    const std::string source = folder.file("selfparent.spp");
    {
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &source, true), 0);
        const std::vector<uint16_t> c = addSections(io, s, {plain(1), plain(2)});
        SectionEntry e = io.sectionEntry(c[1]);
        e.parentWord = static_cast<uint16_t>(0x8000 | (c[1] & 0x0FFF));
        io.group(s, 1)->setEntry(2, e);
        ASSERT_EQ(io.commit(s), 0);
        ASSERT_EQ(io.closeProject(s), 0);
    }
    KRVPIO io;
    int s = 0, t = 0;
    ASSERT_EQ(io.openProject(source, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), kGroupChainDamaged);
    const std::string copy = folder.file("copy.spp");
    ASSERT_EQ(io.saveProjectAs(s, copy, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    const ProjectContent c = readProject(copy);
    EXPECT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.sections.size(), 2u);
}

// A save-as that fails takes back the empty file that held a new name.
TEST_F(ProjectCommitTest, FailedSaveAsGivesANewNameBack) {
    const std::string source = folder.file("src.spp");
    writeProject(source, {plain(1)});
    KRVPIO io;
    const int s = open(io, source);
    io.groupState(s, 1)->workData[0] = std::string();  // lent out: save-as refuses it
    int t = 0;
    EXPECT_EQ(io.saveProjectAs(s, folder.file("dst.spp"), &t, 3, nullptr), kCheckedOut);
    io.groupState(s, 1)->workData[0].reset();
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"src.spp"}));
    EXPECT_EQ(io.closeProject(s), 0);
}

// A program whose project file another one renamed a file over went on
// committing into the file it held, now nameless, and was told 0: every
// later edit was lost. Its commits now fail, and the slot keeps its edits.
TEST_F(ProjectCommitTest, CommitIntoAFileRenamedOverFails) {
    const std::string path = folder.file("held.spp");
    const std::string other = folder.file("other.spp");
    writeProject(path, {plain(1)});
    writeProject(other, {plain(5), plain(6)});
    KRVPIO io;
    const int s = open(io, path);
    fs::rename(other, path);
    const std::string replacement = readAll(path);

    const std::vector<uint16_t> added = addSections(io, s, {plain(2)});
    EXPECT_EQ(io.commitSection(added[0], kNoSection), kBadRecordTag);
    EXPECT_EQ(io.commit(s), kBadRecordTag);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_EQ(io.getModifiedState(s), 2);
    EXPECT_EQ(readAll(path), replacement);
    EXPECT_EQ(io.discardProject(s), 0);
}

TEST_F(ProjectCommitTest, FailedSaveAsWriteLeavesNoFileAndTheSourceOpen) {
    const std::string source = folder.file("src.spp");
    writeProject(source, {plain(1), plain(2)});
    KRVPIO io;
    int s = open(io, source);
    BinaryFile::setWriteHook([](const std::string& path, uint64_t, size_t) {
        return path.find("/.dst.") == std::string::npos;  // the copy's temporary name
    });
    int t = 0;
    EXPECT_EQ(io.saveProjectAs(s, folder.file("dst.spp"), &t, 3, nullptr), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_EQ(t, 0);
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"src.spp"}));
    EXPECT_EQ(io.closeProject(s), 0);
}

// ---- discard ---------------------------------------------------------------

TEST_F(ProjectCommitTest, DiscardBringsTheFileBackToItsLastCommit) {
    const std::string path = folder.file("d.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 60; ++i)
        specs.push_back(plain(i));
    writeProject(path, specs);
    const std::string committed = readAll(path);
    {
        KRVPIO io;
        int s = open(io, path);
        // Sections added without commit: bodies appended, a second group made.
        for (int i = 60; i < 70; ++i)
            addSection(io, s, plain(i), {});
        io.slot(s).header->setTitle("Changed");
        io.slot(s).headerDirty = 1;
        ASSERT_GT(readAll(path).size(), committed.size());
        EXPECT_EQ(io.discardProject(s), 0);
        EXPECT_FALSE(io.isValidSlot(s));
    }
    EXPECT_EQ(readAll(path), committed);
    EXPECT_EQ(readProject(path).sections.size(), 60u);
}

// Only the private temporary file of a new project is deleted by a discard.
// A project created at the caller's path kept its temporary mark after its
// commits and was deleted with them.
TEST_F(ProjectCommitTest, DiscardDeletesOnlyThePrivateTemporaryFileOfANewProject) {
    struct Case {
        const char* name;
        bool callerPath;
        bool commit;      // a whole-project commit of the first section
        bool entryCommit; // an entry commit of the first section
        bool kept;
        size_t sections;  // what the kept file opens with
    };
    const Case cases[] = {
        {"private name", false, false, false, false, 0},
        {"private name, committed", false, true, false, false, 0},
        {"caller's path, committed", true, true, false, true, 1},
        {"caller's path, entry committed", true, false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRVPIO io;
        int s = 0;
        const std::string given = folder.file(std::string("new-") + (c.commit ? "c" : "e") + ".spp");
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, c.callerPath ? &given : nullptr, true), 0);
        const uint16_t first = addSection(io, s, plain(1), {});
        if (c.commit) {
            ASSERT_EQ(io.commit(s), 0);
        }
        if (c.entryCommit) {
            ASSERT_EQ(io.commitSection(first, kNoSection), 0);
        }
        addSection(io, s, plain(2), {});  // not committed: the discard drops it
        const std::string path = *io.slot(s).path;
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(io.discardProject(s), 0);
        EXPECT_EQ(io.discardProject(s), kBadSlot);
        EXPECT_EQ(fs::exists(path), c.kept);
        if (c.kept) {
            EXPECT_EQ(readProject(path).sections.size(), c.sections);
        }
    }
}

// ---- commit ----------------------------------------------------------------

// Each write of the commit fails in turn: the project stays open with its
// edits, the file still opens with its last commit, and a second commit
// without the fault writes everything.
TEST_F(ProjectCommitTest, FailedCommitKeepsTheSlotAndItsEdits) {
    const std::string path = folder.file("c.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 62; ++i)
        specs.push_back(plain(i));
    writeProject(path, specs);
    const ProjectContent committed = readProject(path);
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_LT(failAt, 50);
        const std::string copy = folder.file("c" + std::to_string(failAt) + ".spp");
        fs::copy_file(path, copy);
        KRVPIO io;
        int s = open(io, copy);
        for (int i = 62; i < 67; ++i)
            addSection(io, s, plain(i), {});
        io.slot(s).header->setTitle("Edited");
        io.slot(s).headerDirty = 1;
        int writes = 0;
        BinaryFile::setWriteHook([&](const std::string&, uint64_t, size_t) { return ++writes != failAt; });
        const int rc = io.commitProject(s);
        BinaryFile::setWriteHook(nullptr);
        if (rc == 0)
            break;  // every write has been failed once
        EXPECT_EQ(rc, kWriteFailed);
        ASSERT_TRUE(io.isValidSlot(s));
        EXPECT_EQ(io.getModifiedState(s), 2);
        EXPECT_EQ(io.slot(s).header->titleText(), "Edited");
        EXPECT_EQ(io.countSections(s), 67);
        // Meanwhile another reader sees a whole project.
        const ProjectContent meanwhile = readProject(copy);
        EXPECT_EQ(meanwhile.loadResult, 0);
        // Retrying without the fault stores everything.
        ASSERT_EQ(io.closeProject(s), 0);
        const ProjectContent after = readProject(copy);
        ASSERT_EQ(after.loadResult, 0);
        EXPECT_EQ(after.sections.size(), 67u);
        for (const auto& [number, text] : committed.sections)
            EXPECT_EQ(after.sections.at(number), text) << number;
        EXPECT_FALSE(fs::exists(journalPathFor(copy)));
    }
}

TEST_F(ProjectCommitTest, ReadOnlySlotCommitsNothingAndLeavesNoJournal) {
    const std::string path = folder.file("ro.spp");
    writeProject(path, {plain(1)});
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    io.groupState(s, 1)->groupDirty = 1;
    EXPECT_EQ(io.commitProject(s), 0);  // read-only: Save does not write
    EXPECT_EQ(io.commit(s), kOpenedReadOnly);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_FALSE(fs::exists(journalPathFor(path)));
}

TEST_F(ProjectCommitTest, CommitWithNothingDirtyWritesNothing) {
    const std::string path = folder.file("n.spp");
    writeProject(path, {plain(1)});
    KRVPIO io;
    int s = open(io, path);
    int writes = 0;
    BinaryFile::setWriteHook([&](const std::string&, uint64_t, size_t) { return ++writes, true; });
    EXPECT_EQ(io.commit(s), 0);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_EQ(writes, 0);
}

// A commit whose in-place writes failed after its journal was complete: a
// discard completes it rather than cutting off the bodies it refers to.
TEST_F(ProjectCommitTest, DiscardAfterAFailedCommitLeavesAWholeProject) {
    const std::string path = folder.file("j.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 63; ++i)
        specs.push_back(plain(i));
    writeProject(path, specs);
    KRVPIO io;
    int s = open(io, path);
    for (int i = 63; i < 66; ++i)
        addSection(io, s, plain(i), {});
    const std::string journal = journalPathFor(path);
    bool journalSeen = false;
    int inPlace = 0;
    BinaryFile::setWriteHook([&](const std::string& p, uint64_t, size_t) {
        if (p == journal) {
            journalSeen = true;
            return true;
        }
        // The first in-place write goes through, the second fails.
        return !journalSeen || ++inPlace < 2;
    });
    EXPECT_EQ(io.commit(s), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(io.discardProject(s), 0);
    EXPECT_FALSE(fs::exists(journal));
    const ProjectContent after = readProject(path);
    EXPECT_EQ(after.loadResult, 0);
    EXPECT_EQ(after.sections.size(), 66u);
}

// ---- the journal -------------------------------------------------------------

DirectoryJournal sampleJournal() {
    DirectoryJournal j;
    j.fileLength = 5000;
    j.records.push_back({0, std::vector<uint8_t>(672, 0xA1)});
    j.records.push_back({1648, {1, 2, 3}});
    j.records.push_back({4000, {}});
    return j;
}

TEST(DirectoryJournal, RoundTrips) {
    const DirectoryJournal j = sampleJournal();
    const auto bytes = writeDirectoryJournal(j);
    EXPECT_EQ(bytes.size(), 24u + 3 * 12 + 672 + 3 + 16);
    DirectoryJournal back;
    ASSERT_TRUE(readDirectoryJournal(bytes, back));
    EXPECT_EQ(back, j);
}

TEST(DirectoryJournal, DamagedJournalsGiveTheirCode) {
    const auto good = writeDirectoryJournal(sampleJournal());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int code;
    };
    const std::vector<Case> cases = {
        {"cut after the head", [](auto& b) { b.resize(30); }, kShortRead},
        {"cut before the trailer", [](auto& b) { b.resize(b.size() - 1); }, kShortRead},
        {"shorter than a head", [](auto& b) { b.resize(10); }, kShortRead},
        {"one byte of a record changed", [](auto& b) { b[100] ^= 1; }, kBadRecordTag},
        {"wrong tag", [](auto& b) { b[0] = 'X'; }, kBadRecordTag},
        {"length field says longer", [](auto& b) { b[b.size() - 16] += 1; }, kShortRead},
        {"length field says shorter", [](auto& b) { b[b.size() - 16] -= 1; }, kBadRecordTag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.damage(bytes);
        DirectoryJournal out;
        EXPECT_EQ(readDirectoryJournal(bytes, out).code, c.code);
    }
    // A record past the file length it claims, with a right checksum.
    DirectoryJournal past = sampleJournal();
    past.records.push_back({4999, {1, 2}});
    DirectoryJournal out;
    EXPECT_EQ(readDirectoryJournal(writeDirectoryJournal(past), out).code, kBadRecordTag);
}

TEST_F(ProjectCommitTest, OpenReplaysACompleteJournalAndDropsAnIncompleteOne) {
    const std::string path = folder.file("r.spp");
    writeProject(path, {plain(1)});
    const std::string original = readAll(path);
    // A journal that retitles the project.
    KRVPIO io;
    int s = open(io, path);
    io.slot(s).header->setTitle("From The Journal");
    ProjectHeader h = *io.slot(s).header;
    h.version = 1;
    io.closeProject(s);
    DirectoryJournal j;
    j.fileLength = original.size();
    j.records.push_back({0, writeProjectHeader(h)});
    const auto bytes = writeDirectoryJournal(j);
    const std::string journal = journalPathFor(path);

    // Incomplete: cut short; the project is left as it was.
    folder.write("r.spp-journal", std::string(bytes.begin(), bytes.end() - 5));
    s = open(io, path);
    EXPECT_EQ(io.slot(s).header->titleText(), "Commit Test");
    EXPECT_FALSE(fs::exists(journal));
    io.closeProject(s);
    EXPECT_EQ(readAll(path), original);

    // Complete, but while another program holds the project for writing:
    // the journal is its business and stays.
    folder.write("r.spp-journal", std::string(bytes.begin(), bytes.end()));
    {
        BinaryFile other;
        ASSERT_EQ(other.open(path, BinaryFile::Mode::ReadWrite), 0);
        ASSERT_TRUE(other.tryLockExclusive());
        EXPECT_EQ(io.openProject(path, 2, &s), kOpenedReadOnly);
        EXPECT_TRUE(fs::exists(journal));
        EXPECT_EQ(readAll(path), original);
    }
    // Complete and nobody writing: replayed at the next open.
    s = open(io, path);
    EXPECT_EQ(io.slot(s).header->titleText(), "From The Journal");
    EXPECT_FALSE(fs::exists(journal));
    io.closeProject(s);

    // A journal for a longer file than this one is not this file's.
    j.fileLength = original.size() + 16;
    h.setTitle("Not Mine");
    j.records[0].bytes = writeProjectHeader(h);
    const auto longer = writeDirectoryJournal(j);
    folder.write("r.spp-journal", std::string(longer.begin(), longer.end()));
    s = open(io, path);
    EXPECT_EQ(io.slot(s).header->titleText(), "From The Journal");
    EXPECT_FALSE(fs::exists(journal));
}

}  // namespace

// A link at the target name that leads nowhere is not followed: save-as
// would have made an empty file wherever the link points.
TEST_F(ProjectCommitTest, SaveAsNeverCreatesThroughADanglingLink) {
    const std::string source = folder.file("mine.spp");
    writeProject(source, {plain(1)});
    const std::string outside = folder.file("outside/planted.spp");
    std::filesystem::create_directories(folder.file("outside"));
    const std::string target = folder.file("linked.spp");
    std::filesystem::create_symlink(outside, target);
    KRVPIO io;
    const int s = open(io, source);
    int t = 0;
    EXPECT_NE(io.saveProjectAs(s, target, &t, 3, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(outside));
    if (t)
        io.closeProject(t);
}
