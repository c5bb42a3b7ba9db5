// Damaged project files, journals and work files: seeded mutations of valid
// inputs made through the store's own API, run through everything that reads
// them (open and load, read-only and as a shared writer, a walk over every
// section and body, a check-out and check-in, commit, close and reopen).
// Whatever the damage, every call answers 0 or a negative code, every loop
// ends, a project that loaded closes, and a journal never leaves a project
// worse than the damage it found.
//
// The generators are std::mt19937 with fixed seeds, so a failure names a case
// that repeats exactly.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/BinaryFile.h"
#include "platform/ByteCodec.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/settings/OdbcDefaults.h"
#include "store/settings/Profile.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/SectionFormats.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using namespace orvalin::store::testing;
using orvalin::platform::BinaryFile;

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Adds `count` copies of base, each with 1 to maxFlips random bytes replaced.
void addFlipCases(std::vector<std::pair<std::string, Bytes>>& cases, const Bytes& base,
                  const std::string& label, int count, int maxFlips, std::mt19937& rng) {
    std::uniform_int_distribution<size_t> anywhere(0, base.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), flips(1, maxFlips);
    for (int k = 0; k < count; ++k) {
        Bytes b = base;
        for (int n = flips(rng); n > 0; --n)
            b[anywhere(rng)] = static_cast<char>(byte(rng));
        cases.push_back({label + " flip case " + std::to_string(k), b});
    }
}

// ---- the valid inputs -----------------------------------------------------

// Where the records of a project file lie, read back through the store.
struct Layout {
    std::vector<uint32_t> eventOffsets;
    std::vector<uint32_t> groupOffsets;
    std::vector<uint32_t> entryOffsets;   // absolute offsets of every entry
    std::vector<uint32_t> recordOffsets;  // absolute offsets of every section record
};

Layout layoutOf(const std::string& path) {
    Layout l;
    KRVPIO io;
    int s = 0;
    EXPECT_EQ(io.openProject(path, 1, &s), 0);
    EXPECT_EQ(io.loadProject(s), 0);
    const ProjectSlot& sl = io.slot(s);
    for (unsigned i = 0; i < sl.events->eventCount; ++i)
        l.eventOffsets.push_back(sl.events->eventOffset[i]);
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        const uint32_t go = sl.directory->groupOffset[g - 1];
        l.groupOffsets.push_back(go);
        const SectionGroup& grp = *io.group(s, g);
        for (unsigned e = 1; e <= grp.entryCount(); ++e) {
            l.entryOffsets.push_back(uint32_t(go + kGroupEntriesOffset + (e - 1) * kEntrySize));
            if (grp.recordOffset(e))
                l.recordOffsets.push_back(go + grp.recordOffset(e));
        }
    }
    io.closeProject(s);
    return l;
}

// 70 sections over two groups: version chains (stamped entries with parent
// words), a "Saved" entry that a load resets, a link entry without body, a
// structured body, and texts with NULs, CR without LF and 0x1A.
std::vector<SectionSpec> baseSpecs() {
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 70; ++i)
        specs.push_back(plain(i, 30 + (i * 7) % 90));
    specs[3].stamped = true;
    specs[4].parent = 3;
    specs[10].state = 5;
    specs[20].role = 4;
    specs[20].type = 7;
    specs[20].noBody = true;
    specs[21].type = 1;
    specs[21].text = "<spec><part>PART 1</part></spec>";
    specs[30].text = std::string("A\0B\rC\x1A" "D\r\n\x01" "tab line\n", 20);
    specs[65].stamped = true;
    specs[66].parent = 65;  // a chain across the group boundary
    specs[67].parent = 4;
    return specs;
}

// ---- mutations ---------------------------------------------------------------

void putLE(Bytes& b, size_t at, size_t width, uint64_t value) {
    for (size_t k = 0; k < width && at + k < b.size(); ++k)
        b[at + k] = static_cast<char>((value >> (8 * k)) & 0xFF);
}

struct Field {
    const char* what;
    size_t at;         // absolute offset
    size_t width;      // 1, 2 or 4
    uint64_t self;     // the value that makes it point at its own record
    uint64_t back;     // the value that makes it point backwards
};

std::vector<Field> fieldsOf(const Layout& l, size_t fileSize) {
    std::vector<Field> f;
    f.push_back({"header version", 4, 1, 0, 0});
    f.push_back({"header size", 6, 2, 0, 0});
    f.push_back({"header read-only mark", 96, 1, 1, 1});
    f.push_back({"header layout item count", 100 + 6, 1, 0, 0});
    for (uint32_t e : l.eventOffsets) {
        f.push_back({"event link", e + 8u, 4, 0, uint64_t(uint32_t(-int64_t(e)))});
        f.push_back({"event count", e + 12u, 1, 24, 0});
    }
    for (uint32_t g : l.groupOffsets) {
        f.push_back({"group link", g + 8u, 4, 0, uint64_t(uint32_t(-int64_t(g - kFirstGroupOffset)))});
        f.push_back({"group entry count", g + 22u, 2, 65, 0});
    }
    std::vector<uint32_t> entries = l.entryOffsets;
    for (size_t k = 0; k < entries.size(); k += 16) {
        const uint32_t e = entries[k];
        const uint32_t group = *std::prev(std::upper_bound(l.groupOffsets.begin(), l.groupOffsets.end(), e));
        const unsigned gi = unsigned(std::find(l.groupOffsets.begin(), l.groupOffsets.end(), group) -
                                     l.groupOffsets.begin());
        const unsigned ei = (e - group - unsigned(kGroupEntriesOffset)) / unsigned(kEntrySize);
        f.push_back({"entry record offset", e + 476u, 4, e - group, uint64_t(uint32_t(-int64_t(group)))});
        f.push_back({"entry parent word", e + 448u, 2, 0x8000u | (gi << 6) | ei,
                     0x8000u | ((gi + 1) << 6) | ei});
        f.push_back({"entry state", e + 8u, 4, 5, 6});
        f.push_back({"entry type", e + 4u, 4, 1, 7});
        f.push_back({"entry role", e + 0u, 4, 4, 1});
    }
    for (size_t k = 0; k < l.recordOffsets.size(); k += 8) {
        const uint32_t r = l.recordOffsets[k];
        f.push_back({"record len1", r + 8u, 2, 0, 0});
        f.push_back({"record len2", r + 12u, 4, 0, 0});
        f.push_back({"record format line marker", r + 64u + 46u, 1, 0, 0});
        f.push_back({"record format line width", r + 64u + 21u, 1, 0, 0});
    }
    (void)fileSize;
    return f;
}

std::vector<uint64_t> valuesFor(const Field& f, size_t fileSize) {
    return {0, 0xFFFF, 0xFFFFFFFF, fileSize, fileSize - 1, f.self, f.back, 0x7F, 0x80};
}

// Boundaries of every record, each with its neighbours.
std::vector<size_t> boundariesOf(const Layout& l, size_t fileSize) {
    std::set<size_t> at{0, 1, 8, kHeaderSize};
    auto add = [&](size_t x) {
        for (size_t d : {size_t(0), size_t(1), size_t(8), size_t(23), size_t(kGroupEntriesOffset)})
            if (x + d < fileSize)
                at.insert(x + d);
        if (x > 0)
            at.insert(x - 1);
    };
    for (auto x : l.eventOffsets)
        add(x);
    for (auto x : l.groupOffsets)
        add(x);
    for (auto x : l.recordOffsets)
        add(x);
    at.insert(fileSize - 1);
    return {at.begin(), at.end()};
}

// ---- the reader path ---------------------------------------------------------

bool isResult(int rc) { return rc <= 0; }

SectionQuery anySection() {
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    q.criteria[0].role = kRoleSection;
    return q;
}

void walkSections(KRVPIO& io, int s);

// Walks, reads and follows everything the loaded slot holds.
void readEverything(KRVPIO& io, int s) {
    const ProjectSlot& sl = io.slot(s);
    const unsigned groups = sl.directory->groupCount;
    ASSERT_LE(groups, kMaxGroups);
    for (unsigned g = 1; g <= groups; ++g) {
        const SectionGroup& grp = *io.group(s, g);
        ASSERT_LE(grp.entryCount(), kEntriesPerGroup);
        for (unsigned e = 1; e <= grp.entryCount(); ++e) {
            const uint16_t c = makeCodenum(s, g, e);
            const SectionEntry entry = io.sectionEntry(c);
            (void)io.getSectionNumberText(c);
            (void)io.getSectionFileNumber(c, true);
            (void)io.getSectionFontName(c);
            uint16_t parent = 0;
            EXPECT_TRUE(isResult(io.getParentSection(c, false, &parent, true)) ||
                        io.getParentSection(c, false, &parent, true) == 1);
            (void)io.findBasecode(c);
            if (!entry.recordOffset)
                continue;
            const uint32_t at = sl.directory->groupOffset[g - 1] + entry.recordOffset;
            for (int conversion : {0, 1, 2}) {
                SectionRecordHeader h;
                std::string part1, text;
                size_t length = 0, lineLength = 0;
                const int rc = io.readSectionBody(s, at, &h, &part1, &text, &length, entry.format, 1, conversion,
                                                  &lineLength, 0);
                EXPECT_TRUE(isResult(rc)) << rc;
                if (rc == 0) {
                    EXPECT_LE(text.size(), sl.fileEnd + 200u);
                }
                // A caller that wants only the text takes the short way
                // through the record, and gets the same answer.
                if (conversion != 1) {
                    std::string plain;
                    EXPECT_EQ(io.readSectionBody(s, at, nullptr, nullptr, &plain, nullptr, entry.format, 1,
                                                 conversion, nullptr, 0),
                              rc);
                    EXPECT_EQ(plain, text);
                }
            }
            std::array<char, 64> small{};
            size_t got = 0;
            EXPECT_TRUE(isResult(io.readSectionText(c, small, &got)));
            EXPECT_LE(got, small.size());
        }
    }
    walkSections(io, s);
}

// The walks end: no entry is served twice.
void walkSections(KRVPIO& io, int s) {
    const SectionQuery q = anySection();
    std::set<uint16_t> seen;
    for (uint16_t c = io.firstSection(s, false, q); c != kNoSection; c = io.nextSection(c, false, q)) {
        ASSERT_TRUE(seen.insert(c).second) << "walk serves " << c << " twice";
    }
    seen.clear();
    for (uint16_t c = io.firstSectionInLanguage(s, true, q, kLanguageEither); c != kNoSection;
         c = io.nextSectionInLanguage(c, true, q, kLanguageEither)) {
        ASSERT_TRUE(seen.insert(c).second) << "language walk serves " << c << " twice";
    }
    (void)io.countSections(s);
}

// A section to check out and back in: the first current one with a body.
uint16_t firstWithBody(KRVPIO& io, int s) {
    for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g)
        for (unsigned e = 1; e <= io.group(s, g)->entryCount(); ++e) {
            const SectionEntry entry = io.group(s, g)->entry(e);
            if (entry.recordOffset && !entry.isStamped() && entry.descriptor.type == 0)
                return makeCodenum(s, g, e);
        }
    return kNoSection;
}

struct RunOptions {
    bool write = false;  // mode 3 with check-out, check-in and commit
};

// Opens the file in mode 1 (and 3 when asked), runs the reader path, closes,
// reopens. Failures are reported through gtest.
void runReaderPath(const std::string& path, const RunOptions& options) {
    for (int mode : options.write ? std::vector<int>{1, 3} : std::vector<int>{1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        KRVPIO io;
        int s = 0;
        const int open = io.openProject(path, mode, &s);
        ASSERT_TRUE(isResult(open)) << open;
        if (s == 0) {
            EXPECT_NE(open, 0);
            continue;
        }
        const int load = io.loadProject(s);
        ASSERT_TRUE(isResult(load)) << load;
        if (!io.isValidSlot(s)) {
            EXPECT_NE(load, 0) << "a load that freed its slot must say so";
            continue;
        }
        // Mode 3 only adds the writes: the reads are those of mode 1.
        if (mode == 1) {
            ASSERT_NO_FATAL_FAILURE(readEverything(io, s));
        }
        if (mode == 3 && load == 0 && io.acceptsChanges(s)) {
            const uint16_t c = firstWithBody(io, s);
            if (c != kNoSection) {
                std::string work;
                const int out = io.checkOutSection(c, work, false, 1);
                EXPECT_TRUE(isResult(out)) << out;
                if (out == 0) {
                    uint16_t added = kNoSection;
                    const int in = io.closeSection(c, &added, false, false);
                    EXPECT_TRUE(isResult(in)) << in;
                    if (in != 0)
                        io.discardSection(c);
                }
            }
            const int commit = io.commit(s);
            EXPECT_TRUE(isResult(commit)) << commit;
        }
        const int close = io.closeProject(s);
        EXPECT_TRUE(isResult(close)) << close;
        if (load == 0) {
            EXPECT_EQ(close, 0) << "a project that loaded must close";
        }
        if (io.isValidSlot(s)) {
            EXPECT_EQ(io.discardProject(s), 0);
        }
        EXPECT_FALSE(io.isValidSlot(s));
    }
    // A save-as of what loaded writes a copy that loads, or refuses with a
    // code; for every third run that writes (each save-as syncs its copy).
    static int writingRuns = 0;
    if (options.write && ++writingRuns % 3 == 0) {
        KRVPIO io;
        int s = 0, t = 0;
        const std::string copy = path + ".copy.spp";
        if (io.openProject(path, 1, &s) == 0 && isResult(io.loadProject(s)) && io.isValidSlot(s)) {
            const int saved = io.saveProjectAs(s, copy, &t, 3, nullptr);
            EXPECT_TRUE(isResult(saved)) << saved;
            if (saved == 0) {
                EXPECT_EQ(io.closeProject(t), 0);
                const ProjectContent c = readProject(copy);
                EXPECT_EQ(c.loadResult, 0) << "the copy of a damaged project must load";
            } else if (io.isValidSlot(s)) {
                EXPECT_EQ(io.closeProject(s), 0);
            }
        }
        fs::remove(copy);
    }
    // Whatever the run left behind opens again the same way.
    KRVPIO again;
    int s = 0;
    const int open = again.openProject(path, 1, &s);
    ASSERT_TRUE(isResult(open));
    if (s) {
        const int load = again.loadProject(s);
        ASSERT_TRUE(isResult(load));
        if (again.isValidSlot(s)) {
            ASSERT_NO_FATAL_FAILURE(walkSections(again, s));
            EXPECT_EQ(again.closeProject(s), 0);
        }
    }
}

void writeFile(const std::string& path, const Bytes& bytes) {
    fs::remove(path);
    fs::remove(journalPathFor(path));
    BinaryFile f;
    ASSERT_EQ(f.open(path, BinaryFile::Mode::CreateTruncate), 0);
    if (!bytes.empty()) {
        ASSERT_EQ(f.writeAt(0, bytes.data(), bytes.size()), 0);
    }
}

class DamagedInput : public StoreFileTest {
protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        base = folder.file("base.spp");
        writeProject(base, baseSpecs());
        baseBytes = readAll(base);
        layout = layoutOf(base);
        ASSERT_EQ(layout.groupOffsets.size(), 2u);
        target = folder.file("damaged.spp");
    }

    // Runs one damaged image; returns false once a case has failed so that a
    // loop stops at its first failing case.
    bool runCase(const std::string& label, const Bytes& bytes, bool write) {
        SCOPED_TRACE(label);
        writeFile(target, bytes);
        runReaderPath(target, RunOptions{write});
        return !HasFailure();
    }

    std::string base, target;
    Bytes baseBytes;
    Layout layout;
};

TEST_F(DamagedInput, TheUndamagedProjectPassesTheWholePath) {
    ASSERT_TRUE(runCase("undamaged", baseBytes, true));
    const ProjectContent c = readProject(target);
    EXPECT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.sections.size(), 71u);  // 70 and the checked-in revision
}

TEST_F(DamagedInput, FieldsSetToEdgeValues) {
    const auto fields = fieldsOf(layout, baseBytes.size());
    int index = 0;
    for (const Field& f : fields)
        for (uint64_t v : valuesFor(f, baseBytes.size())) {
            Bytes b = baseBytes;
            putLE(b, f.at, f.width, v);
            // Every eighth case also goes through check-out, check-in and commit.
            if (!runCase(std::string(f.what) + " at " + std::to_string(f.at) + " = " + std::to_string(v), b,
                         index++ % 8 == 0))
                return;
        }
}

// Runs work in a child whose address space may grow by no more than 256 MB,
// so that an allocation sized by a damaged length ends the child instead of
// taking the machine's memory. Returns the child's exit status (work's
// result negated), or -1 when it did not exit on its own.
int inChildWithLittleMemory(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{now + (256u << 20), now + (256u << 20)};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(-work() & 0xFF);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Save-as used to size its copy buffer from a body's stored lengths before
// checking them against the file: a damaged length made it allocate up to
// 4 GB and die. The lengths are now checked first, and save-as refuses the
// record as a short one, writing nothing.
TEST_F(DamagedInput, SaveAsChecksStoredLengthsBeforeAllocatingAnything) {
    const uint32_t last = layout.recordOffsets.back();
    const struct {
        const char* what;
        size_t at, width;
        uint64_t value;
    } cases[] = {
        {"len2 all ones", last + 12u, 4, 0xFFFFFFFF},
        {"len2 just under 4 GB", last + 12u, 4, 0xFFFFFFF0},
        {"len2 that still fits a 32-bit file", last + 12u, 4, 0xFFFFFFFFull - 2 * baseBytes.size()},
        {"len2 the file's size", last + 12u, 4, baseBytes.size()},
        {"len1 all ones", last + 8u, 2, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = baseBytes;
        putLE(b, c.at, c.width, c.value);
        writeFile(target, b);
        const std::string copy = folder.file("copy.spp");
        const int status = inChildWithLittleMemory([&] {
            KRVPIO io;
            int s = 0, t = 0;
            if (io.openProject(target, 1, &s) != 0 || io.loadProject(s) != 0)
                return -1;
            return io.saveProjectAs(s, copy, &t, 3, nullptr);
        });
        EXPECT_EQ(status, -kShortRead);
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(readAll(target), b);
    }
}

TEST_F(DamagedInput, TruncatedAtEveryRecordBoundaryAndAtRandom) {
    std::mt19937 rng(20260301);
    std::vector<size_t> cuts = boundariesOf(layout, baseBytes.size());
    std::uniform_int_distribution<size_t> anywhere(0, baseBytes.size() - 1);
    for (int k = 0; k < 80; ++k)
        cuts.push_back(anywhere(rng));
    int index = 0;
    for (size_t cut : cuts)
        if (!runCase("cut at " + std::to_string(cut), baseBytes.substr(0, cut), index++ % 6 == 0))
            return;
}

TEST_F(DamagedInput, RandomByteFlips) {
    std::mt19937 rng(7001);
    const size_t directoryEnd = layout.groupOffsets.back() + kGroupSize;
    std::uniform_int_distribution<size_t> inDirectory(0, directoryEnd - 1);
    std::uniform_int_distribution<size_t> anywhere(0, baseBytes.size() - 1);
    std::uniform_int_distribution<int> flips(1, 8), byte(0, 255), pick(0, 3);
    for (int k = 0; k < 400; ++k) {
        Bytes b = baseBytes;
        const int n = flips(rng);
        for (int i = 0; i < n; ++i) {
            // Mostly where the directory's numbers are: header, events, group heads, entry tails.
            size_t at;
            switch (pick(rng)) {
            case 0: at = anywhere(rng); break;
            case 1: at = inDirectory(rng); break;
            case 2: at = layout.groupOffsets[size_t(byte(rng)) % 2] + size_t(byte(rng)) % 24; break;
            default: at = layout.entryOffsets[size_t(byte(rng)) % layout.entryOffsets.size()] + 440 + size_t(byte(rng)) % 40;
            }
            b[at] = static_cast<char>(byte(rng));
        }
        if (!runCase("flip case " + std::to_string(k), b, k % 10 == 0))
            return;
    }
}

// ---- a journal left by an interrupted commit ----------------------------------

// The project as the commit left it when it was cut off right after its
// journal was complete, the journal, and what the intact journal makes of it.
struct Interrupted {
    Bytes before;     // the project file: new bodies appended, old directory
    Bytes journal;
    Bytes after;      // the file once the journal is replayed
};

class DamagedJournal : public DamagedInput {
protected:
    void SetUp() override {
        DamagedInput::SetUp();
        const std::string path = folder.file("interrupted.spp");
        fs::copy_file(base, path);
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.openProject(path, 2, &s), 0);
        ASSERT_EQ(io.loadProject(s), 0);
        // A check-in and a new title make the commit rewrite groups and the header.
        const uint16_t c = firstWithBody(io, s);
        std::string work;
        ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
        uint16_t added = kNoSection;
        ASSERT_EQ(io.closeSection(c, &added, false, false), 0);
        io.slot(s).header->setTitle("Committed Later");
        io.slot(s).headerDirty = 1;
        const std::string journalPath = journalPathFor(path);
        BinaryFile::setWriteHook([&](const std::string& p, uint64_t, size_t) {
            if (p == path && interrupted.journal.empty() && fs::exists(journalPath)) {
                interrupted.before = readAll(path);
                interrupted.journal = readAll(journalPath);
            }
            return true;
        });
        ASSERT_EQ(io.commit(s), 0);
        BinaryFile::setWriteHook(nullptr);
        interrupted.after = readAll(path);
        ASSERT_FALSE(interrupted.journal.empty());
        ASSERT_NE(interrupted.before, interrupted.after);
        io.closeProject(s);
    }

public:
    // Puts the project and a journal in place, opens (which recovers) and
    // returns the project's bytes after the open.
    Bytes openWith(const Bytes& project, const Bytes& journal) {
        writeFile(target, project);
        {
            BinaryFile j;
            EXPECT_EQ(j.open(journalPathFor(target), BinaryFile::Mode::CreateTruncate), 0);
            if (!journal.empty()) {
                EXPECT_EQ(j.writeAt(0, journal.data(), journal.size()), 0);
            }
        }
        KRVPIO io;
        int s = 0;
        const int open = io.openProject(target, 1, &s);
        EXPECT_TRUE(isResult(open)) << open;
        EXPECT_FALSE(fs::exists(journalPathFor(target))) << "a journal is finished or removed at open";
        if (s)
            io.closeProject(s);
        return readAll(target);
    }

public:
    const Bytes& interruptedBefore() const { return interrupted.before; }
    const std::string& targetPath() const { return target; }

protected:
    Interrupted interrupted;
};

TEST_F(DamagedJournal, TheIntactJournalIsReplayed) {
    EXPECT_EQ(openWith(interrupted.before, interrupted.journal), interrupted.after);
    runReaderPath(target, RunOptions{true});
}

// A damaged journal is either recognised and thrown away (the last committed
// state stays) or, when the damage left it whole, replayed: never applied in
// part or with damaged bytes.
TEST_F(DamagedJournal, DamagedJournalsLeaveTheCommittedStateOrTheNewOne) {
    std::mt19937 rng(424242);
    const Bytes& j = interrupted.journal;
    std::vector<std::pair<std::string, Bytes>> cases;
    for (size_t cut : {size_t(0), size_t(1), size_t(8), size_t(23), size_t(24), size_t(36), j.size() / 2,
                       j.size() - 17, j.size() - 16, j.size() - 9, j.size() - 8, j.size() - 1})
        cases.push_back({"journal cut at " + std::to_string(cut), j.substr(0, cut)});
    // Header fields and the first record's head, with and without a matching checksum.
    const std::vector<std::pair<size_t, size_t>> fields = {{8, 4}, {12, 4}, {16, 8}, {24, 8}, {32, 4}};
    for (auto [at, width] : fields)
        for (uint64_t v : {uint64_t(0), uint64_t(0xFFFF), uint64_t(0xFFFFFFFF), uint64_t(j.size()),
                           uint64_t(j.size() - 1), uint64_t(interrupted.before.size()),
                           uint64_t(interrupted.before.size() - 1), ~uint64_t(0)}) {
            Bytes b = j;
            putLE(b, at, width, v);
            cases.push_back({"journal field " + std::to_string(at) + " = " + std::to_string(v), b});
            // The same with trailer and checksum made to match, as a writer with a bug would.
            {
                Bytes fixed = b;
                const size_t body = fixed.size() - 8;
                uint64_t h = 0xcbf29ce484222325ull;
                for (size_t k = 0; k < body; ++k) {
                    h ^= uint8_t(fixed[k]);
                    h *= 0x100000001b3ull;
                }
                putLE(fixed, body, 8, h);
                cases.push_back({"journal field " + std::to_string(at) + " = " + std::to_string(v) + ", checksum fixed",
                                 fixed});
            }
        }
    addFlipCases(cases, j, "journal", 100, 4, rng);
    int index = 0;
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const Bytes result = openWith(interrupted.before, bytes);
        // A journal whose checksum was made to match may still name other
        // records; any result then must be a project that reads.
        const bool checksummed = label.find("checksum fixed") != std::string::npos;
        if (!checksummed) {
            EXPECT_TRUE(result == interrupted.before || result == interrupted.after)
                << "journal applied in part or with damaged bytes";
        }
        EXPECT_GE(result.size(), interrupted.before.size()) << "recovery shortened the project";
        // The whole reader path for a sample; the rest only needs to load.
        if (++index % 8 == 0) {
            runReaderPath(target, RunOptions{false});
        } else if (!checksummed) {
            const ProjectContent c = readProject(target);
            EXPECT_EQ(c.loadResult, 0);
        }
        if (HasFailure())
            return;
    }
}

// A damaged project beside an intact journal: the journal's records go in and
// nothing else changes, or the journal is thrown away; either way every byte
// outside the journal's records is the damaged file's.
TEST_F(DamagedJournal, DamagedProjectBesideAnIntactJournalGetsNoWorse) {
    DirectoryJournal parsed;
    const Bytes& j = interrupted.journal;
    ASSERT_TRUE(readDirectoryJournal(std::span(reinterpret_cast<const uint8_t*>(j.data()), j.size()), parsed));
    auto replayed = [&](Bytes b) {
        if (b.size() < parsed.fileLength)
            return b;
        for (const auto& r : parsed.records)
            std::memcpy(b.data() + r.offset, r.bytes.data(), r.bytes.size());
        return b;
    };
    std::mt19937 rng(5150);
    const Bytes& p = interrupted.before;
    std::vector<std::pair<std::string, Bytes>> cases;
    for (size_t cut : {size_t(0), size_t(100), kHeaderSize, size_t(kFirstGroupOffset + 10), p.size() / 2,
                       size_t(parsed.fileLength - 1), size_t(parsed.fileLength), p.size() - 1})
        cases.push_back({"project cut at " + std::to_string(cut), p.substr(0, std::min(cut, p.size()))});
    addFlipCases(cases, p, "project", 100, 8, rng);
    int index = 0;
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const Bytes result = openWith(bytes, j);
        EXPECT_EQ(result, replayed(bytes));
        if (++index % 4 == 0) {
            runReaderPath(target, RunOptions{false});
        }
        if (HasFailure())
            return;
    }
}

// ---- an edited work file checked back in -------------------------------------

Bytes randomText(std::mt19937& rng, size_t length) {
    static const char kPieces[] = {'\0', '\r', '\n', 0x1A, ' ', 'a', 'Z', '@', '*', '_', '\x01', '\x0B',
                                   '\x0C', '\xFF', '\x03', '\t'};
    std::uniform_int_distribution<size_t> pick(0, sizeof kPieces - 1);
    Bytes b(length, '\0');
    for (auto& ch : b)
        ch = kPieces[pick(rng)];
    return b;
}

TEST_F(DamagedInput, EditedWorkFilesOfAnyShapeCheckInWithoutLosingStoredSections) {
    const ProjectContent before = readProject(base);
    ASSERT_EQ(before.loadResult, 0);
    std::mt19937 rng(99);
    std::vector<std::pair<std::string, Bytes>> texts = {
        {"empty", ""},
        {"only NULs", Bytes(300, '\0')},
        {"format line only", Bytes("\0\x03", 2)},
        {"cut format line", Bytes("\0\x03!!6 ", 7)},
        {"CR without LF", Bytes(500, '\r')},
        {"0x1A", Bytes(10, '\x1A')},
        {"one 10000-byte line", Bytes(10000, 'x')},
        {"attribute lines only", "@***\n@___\nA%%%\n"},
    };
    for (size_t n : {159, 160, 161, 163, 164})
        texts.push_back({"line of " + std::to_string(n), Bytes(1, '\0') + Bytes(n, 'y') + "\r\n"});
    for (int k = 0; k < 40; ++k)
        texts.push_back({"random " + std::to_string(k), randomText(rng, size_t(rng() % 3000))});

    const std::string path = folder.file("edited.spp");
    for (const auto& [label, text] : texts) {
        SCOPED_TRACE(label);
        fs::remove(path);
        fs::copy_file(base, path);
        KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.openProject(path, 2, &s), 0);
        ASSERT_EQ(io.loadProject(s), 0);
        const uint16_t c = firstWithBody(io, s);
        const std::string checkedOut = fieldText(io.sectionEntry(c).descriptor.number);
        std::string work;
        ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
        {
            BinaryFile f;
            ASSERT_EQ(f.open(work, BinaryFile::Mode::CreateTruncate), 0);
            if (!text.empty()) {
                ASSERT_EQ(f.writeAt(0, text.data(), text.size()), 0);
            }
        }
        uint16_t added = kNoSection;
        const int in = io.closeSection(c, &added, false, false);
        EXPECT_TRUE(isResult(in)) << in;
        if (in != 0) {
            EXPECT_EQ(io.discardSection(c), 0);
        }
        EXPECT_EQ(io.closeProject(s), 0);
        const ProjectContent after = readProject(path);
        ASSERT_EQ(after.loadResult, 0);
        // Every section stored before is still there with its text; the
        // checked-in one is now its stamped old version.
        for (const auto& [key, body] : before.sections) {
            auto it = after.sections.find(key == checkedOut && in == 0 ? key + "@stamped" : key);
            ASSERT_NE(it, after.sections.end()) << key;
            EXPECT_EQ(it->second, body) << key;
        }
        if (HasFailure())
            return;
    }
}

// ---- format lines ------------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> formatLineTexts(std::mt19937& rng) {
    const Bytes head("\0\x03", 2);
    std::vector<std::pair<std::string, Bytes>> t = {
        {"empty", ""},
        {"code byte only", Bytes(1, '\0')},
        {"head only", head},
        {"head and CR", head + "\r"},
        {"CR at 62", head + Bytes(60, '!') + "\r\n"},
        {"CR at 63", head + Bytes(61, '!') + "\r\n"},
        {"CR at 95", head + Bytes(93, '!') + "\r\n"},
        {"CR at 96", head + Bytes(94, '!') + "\r\n"},
        {"no CR in 10000 bytes", head + Bytes(10000, 'x')},
        {"NULs", head + Bytes(200, '\0')},
        {"0x1A", head + Bytes(100, '\x1A')},
        {"long-form marker without font", head + Bytes(44, '!') + "\x7F" + Bytes(2, '\0')},
    };
    for (size_t n : {159, 160, 161, 163, 164})
        t.push_back({"line of " + std::to_string(n), head + Bytes(n - 2, 'h') + "\r\n"});
    std::uniform_int_distribution<int> byte(0, 255);
    for (int k = 0; k < 3000; ++k) {
        Bytes b = (k % 2 ? head : Bytes()) + Bytes(rng() % 200, '\0');
        for (size_t i = (k % 2 ? 2 : 0); i < b.size(); ++i)
            b[i] = rng() % 4 == 0 ? "\r\n\x1A\0 !"[rng() % 6] : static_cast<char>(byte(rng));
        t.push_back({"random " + std::to_string(k), b});
    }
    return t;
}

TEST(DamagedFormatLine, AnyTextParsesInsideItsBytesAndRoundTrips) {
    std::mt19937 rng(4848);
    const KRVFormatLines lines;
    for (const auto& [label, text] : formatLineTexts(rng)) {
        SCOPED_TRACE(label);
        FormatLineBytes line = lines.defaultFormatLine();
        const size_t used = lines.parseFormatLine(line, text);
        ASSERT_LE(used, text.size());
        const std::string shown = lines.formatLineText(line);
        ASSERT_LE(shown.size(), kFormatLineSize);
        for (int charSize : {0, 1, 66, 0xFFFF}) {
            SectionFormat f = SectionFormat::defaults();
            const int held = lines.formatFromLine(f, line, charSize);
            EXPECT_TRUE(held == 0 || held == 1);
            EXPECT_EQ(f.fontName.size(), 31u);
            EXPECT_LE(f.width & 0x7FFF, 0x7FFF);
            FormatLineBytes again{};
            lines.lineFromFormat(again, f);
            EXPECT_LE(lines.formatLineText(again).size(), kFormatLineSize);
        }
        // A line served back is read again as the same line.
        if (!shown.empty()) {
            FormatLineBytes reread = lines.defaultFormatLine();
            EXPECT_EQ(lines.parseFormatLine(reread, shown), shown.size());
            EXPECT_EQ(lines.formatLineText(reread), shown);
        }
        if (HasFailure())
            return;
    }
}

// The same texts stored as bodies and read back: the store keeps every byte
// behind the format line it cut off.
TEST_F(DamagedInput, AnyFormatLineStoredAsABodyReadsBack) {
    std::mt19937 rng(4949);
    auto texts = formatLineTexts(rng);
    texts.resize(300);
    const std::string path = folder.file("lines.spp");
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
    const KRVFormatLines lines;
    for (const auto& [label, text] : texts) {
        SCOPED_TRACE(label);
        ASSERT_EQ(io.appendEventRecord(s), 0);
        ASSERT_EQ(io.appendGroup(s), 0);
        uint32_t at = 0;
        SectionFormat f = SectionFormat::defaults();
        ASSERT_EQ(io.writeSectionRecord(s, nullptr, text, &f, &at), 0);
        std::string back;
        SectionRecordHeader h;
        ASSERT_EQ(io.readSectionRecord(s, at, &h, nullptr, &back, nullptr), 0);
        FormatLineBytes line = lines.defaultFormatLine();
        const size_t used = lines.parseFormatLine(line, text);
        const std::string lead = lines.formatLineText(h.formatLine);
        ASSERT_GE(back.size(), lead.size());
        EXPECT_EQ(back.substr(lead.size()), text.substr(used));
    }
    EXPECT_EQ(io.discardProject(s), 0);
}

// ---- profile values ------------------------------------------------------------

// A profile whose every value is a damaged one: numbers at and past the
// 32-bit edges, signs and blanks in odd places, NULs, over-long texts.
class DamagedProfile : public Profile {
public:
    explicit DamagedProfile(uint32_t seed) : rng_(seed) {}
    std::optional<std::string> readText(std::string_view, std::string_view) const override { return value(); }
    bool writeText(std::string_view, std::string_view, std::string_view) override { return true; }
    bool removeValue(std::string_view, std::string_view) override { return true; }
    MachineRead readMachineText(std::string_view, std::string_view) const override {
        MachineRead r;
        const auto v = value();
        if (v) {
            r.state = MachineRead::State::Found;
            r.text = *v;
        }
        return r;
    }
    bool flush() override { return true; }

private:
    std::optional<std::string> value() const {
        static const char* const kValues[] = {
            "", "0", "1", "-1", "9", "10", "-2147483648", "2147483647", "2147483648", "4294967295",
            "4294967296", "99999999999999999999", " 7 ", "+3", "--1", "0x10", "1e3", "12abc", "abc",
            "000,003,022,027,032,037,042,047,052,057,062,067,072,077,082,000,001,001,000,000,000,000,000,000"
            ",000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000",
            "999,999", ",,,,", "c:\\", "..\\..\\..\\etc", "/etc/passwd"};
        switch (rng_() % 8) {
        case 0: return std::nullopt;
        case 1: return std::string(rng_() % 3 ? 256 : 10000, 'p');
        case 2: return std::string("a\0b", 3);
        default: return std::string(kValues[rng_() % std::size(kValues)]);
        }
    }
    mutable std::mt19937 rng_;
};

class NoDefaults : public ProjectDefaultsSource {
public:
    ProjectDefaultsRead readFirstRow() override {
        ProjectDefaultsRead r;
        r.opened = true;
        return r;
    }
};

TEST(DamagedProfile, SettingsLoadFromDamagedValuesWithinTheirLimits) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        DamagedProfile profile(seed);
        SYSIO sys(profile, std::make_shared<NoDefaults>());
        sys.loadSettings();
        const SystemSettings& st = sys.settings();
        for (const std::string* text : {&st.AddFilePath, &st.AddMSWordFilePath, &st.SaveFilePath,
                                        &st.OpenProjectPath, &st.OpenSectionPath, &st.ImportKRV1ProjectPath})
            EXPECT_LE(text->size(), kSettingsTextMax);
        for (int32_t index : st.FileListColumnOrderIndices) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, kFileListColumns);
        }
        EXPECT_TRUE(isResult(sys.saveSettings()) || sys.saveSettings() == 1);
        ProjectHeader header = builtInProjectHeader();
        applyRegistryProjectDefaults(header, profile);
        EXPECT_EQ(header.title.size(), 81u);
        EXPECT_EQ(header.locSuffix.size(), 4u);
        EXPECT_EQ(header.defaultFormat.fontName.size(), 31u);
        if (HasFailure())
            return;
    }
}

TEST(DamagedProfile, TabBlocksOfAnyTextParseOrAreRefused) {
    std::mt19937 rng(2828);
    const std::array<uint8_t, 28> tabs = SectionFormat::defaultTabs();
    const std::string good = formatTabBlock(tabs);
    ASSERT_EQ(parseTabBlock(good), tabs);
    for (int k = 0; k < 3000; ++k) {
        std::string text = good;
        switch (k % 4) {
        case 0: text = text.substr(0, rng() % (text.size() + 1)); break;
        case 1: text[rng() % text.size()] = "0123456789,-+ \0x"[rng() % 16]; break;
        case 2: text.insert(rng() % text.size(), std::string(rng() % 10000, "9,"[rng() % 2])); break;
        default:
            text.assign(rng() % 300, '\0');
            for (auto& c : text)
                c = "0123456789,"[rng() % 11];
        }
        SCOPED_TRACE("case " + std::to_string(k));
        const auto parsed = parseTabBlock(text);
        if (parsed) {
            EXPECT_EQ(parseTabBlock(formatTabBlock(*parsed)), parsed);
        }
        if (HasFailure())
            return;
    }
}

// ---- regressions ---------------------------------------------------------------
//
// Each fault the runs above found, as the smallest input that shows it.

struct Regression {
    const char* fault;
    std::function<void(DamagedJournal&)> check;
};

// A journal record whose offset lies just below 2^64: offset + length wrapped
// round and passed the check against the file length, the replay's write then
// failed, the journal was kept, and every later open of the project failed
// with -55.
void journalRecordOffsetWrapsRound(DamagedJournal& t) {
    DirectoryJournal j;
    j.fileLength = t.interruptedBefore().size();
    j.records.push_back({~uint64_t(0) - 7, std::vector<uint8_t>(16, 0xAB)});
    const std::vector<uint8_t> bytes = writeDirectoryJournal(j);
    DirectoryJournal out;
    EXPECT_EQ(readDirectoryJournal(bytes, out).code, kBadRecordTag);
    const Bytes result = t.openWith(t.interruptedBefore(), Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(result, t.interruptedBefore());
    EXPECT_EQ(readProject(t.targetPath()).loadResult, 0);
}

// A stray "-journal" file far larger than any commit writes (here a sparse
// 2 TiB one) used to be read whole into memory at open, and the allocation
// took the program down.
void hugeJournalFileIsReadWhole(DamagedJournal& t) {
    writeFile(t.targetPath(), t.interruptedBefore());
    const std::string journal = journalPathFor(t.targetPath());
    writeFile(journal, Bytes("SPPJRNL\x1A", 8));
    std::error_code ec;
    fs::resize_file(journal, uint64_t(1) << 41, ec);
    if (ec)
        GTEST_SKIP() << "the test folder holds no sparse file that large";
    KRVPIO io;
    int s = 0;
    EXPECT_EQ(io.openProject(t.targetPath(), 2, &s), 0);
    EXPECT_FALSE(fs::exists(journal));
    if (s)
        io.closeProject(s);
    EXPECT_EQ(readAll(t.targetPath()), t.interruptedBefore());
}

const Regression kRegressions[] = {
    {"JournalRecordOffsetWrapsRound", journalRecordOffsetWrapsRound},
    {"HugeJournalFileIsReadWhole", hugeJournalFileIsReadWhole},
};

TEST_F(DamagedJournal, Regressions) {
    for (const Regression& r : kRegressions) {
        SCOPED_TRACE(r.fault);
        r.check(*this);
    }
}

}  // namespace
