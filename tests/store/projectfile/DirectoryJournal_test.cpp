// The journal across commits: a writer keeps its journal file, marked done,
// from one commit to the next, and the bytes appended since the last sync
// travel in it. What a power cut may leave on disk at each point of such a
// commit opens with the old state or the new one; a journal marked done is
// never replayed.

#include "store/projectfile/DirectoryJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/BinaryFile.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using namespace orvalin::store::testing;
using orvalin::platform::BinaryFile;

namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    BinaryFile f;
    ASSERT_EQ(f.open(path, BinaryFile::Mode::CreateTruncate), 0);
    if (!bytes.empty()) {
        ASSERT_EQ(f.writeAt(0, bytes.data(), bytes.size()), 0);
    }
}

// A project of one full group with one commit behind it, open for writing:
// its journal is kept, and the file is synced up to its end.
class KeptJournal : public StoreFileTest {
protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        std::vector<SectionSpec> specs;
        for (int i = 0; i < 64; ++i)
            specs.push_back(plain(i, 200));
        writeProject(path, specs);
        ASSERT_EQ(io.openProject(path, 2, &s), 0);
        ASSERT_EQ(io.loadProject(s), 0);
        retitle(1, "First commit");
        ASSERT_EQ(io.commitSection(makeCodenum(s, 1, 1), kNoSection), 0);
        before = readProject(path);
    }

    void retitle(unsigned e, const std::string& title) {
        SectionEntry entry = io.group(s, 1)->entry(e);
        entry.descriptor.title = makeField(title, 80);
        io.group(s, 1)->setEntry(e, entry);
        io.markSectionDirty(makeCodenum(s, 1, e));
    }

    // A check-in of section 2 and a new section that opens the second
    // group, committed as entries: the new body, group and event record are
    // appended, then entry 2, the new entry, the new group's count and the
    // first group's link are written in place.
    int checkIn() {
        const uint16_t second = makeCodenum(s, 1, 2);
        EXPECT_EQ(io.storeSectionBody(second, nullptr, "The checked-in text\r\n", nullptr, false, nullptr), 0);
        retitle(2, "Checked in");
        const uint16_t added = addSection(io, s, plain(64, 300), {});
        return io.commitSection(added, second);
    }

    const std::string path = folder.file("p.spp");
    const std::string journal = journalPathFor(path);
    KRVPIO io;
    int s = 0;
    ProjectContent before;
};

TEST_F(KeptJournal, CommitsReuseOneJournalFileMarkedDoneAndClosingRemovesIt) {
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_FALSE(readCompleteJournal(journal, fs::file_size(path))) << "marked done, it stands for nothing";
    EXPECT_EQ(readAll(journal).substr(0, 8), "SPPJDONE");
    const ino_t kept = inodeOf(journal);
    const std::vector<std::string> names = namesIn(folder.path());

    ASSERT_EQ(checkIn(), 0);
    retitle(3, "Third");
    ASSERT_EQ(io.commit(s), 0);
    // Neither commit made or removed a file: nothing for the folder to sync.
    EXPECT_EQ(inodeOf(journal), kept);
    EXPECT_EQ(namesIn(folder.path()), names);
    EXPECT_EQ(readAll(journal).substr(0, 8), "SPPJDONE");

    // Another program reads the committed state beside the journal.
    const ProjectContent now = readProject(path);
    ASSERT_EQ(now.loadResult, 0);
    EXPECT_EQ(now.sections.size(), 65u);
    EXPECT_EQ(now.sections.at(plain(1).number), "The checked-in text\r\n");

    ASSERT_EQ(io.closeProject(s), 0);
    EXPECT_FALSE(fs::exists(journal));
}

// A discard after commits finds the kept journal marked done: it is
// removed, not replayed, and the file goes back to the last commit.
TEST_F(KeptJournal, ADiscardRemovesTheKeptJournalAndCutsBackToTheLastCommit) {
    ASSERT_EQ(checkIn(), 0);
    const std::string committed = readAll(path);
    addSection(io, s, plain(65, 300), {});
    retitle(3, "Not committed");
    ASSERT_GT(fs::file_size(path), committed.size());
    ASSERT_EQ(io.discardProject(s), 0);
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(readAll(path) == committed);
}

// A kept journal that is gone (removed by hand) is made again, and the
// commit still succeeds.
TEST_F(KeptJournal, AKeptJournalRemovedMeanwhileIsMadeAgain) {
    ASSERT_TRUE(fs::remove(journal));
    ASSERT_EQ(checkIn(), 0);
    EXPECT_EQ(readAll(journal).substr(0, 8), "SPPJDONE");
    EXPECT_EQ(readProject(path).sections.size(), 65u);
}

// What the disk may hold when the power goes during the check-in's commit,
// and what the project opens with.
TEST_F(KeptJournal, EveryPowerCutImageOpensWithTheOldOrTheNewState) {
    const std::string synced = readAll(path);  // the last commit's sync covers all of it
    std::string previous = readAll(journal);
    previous.replace(0, 8, std::string("SPPJRNL\x1A", 8));  // the last journal, its mark lost

    std::vector<std::string> inPlace;  // the project before each write in place
    std::string complete;              // the journal once synced
    bool journalWritten = false;
    BinaryFile::setWriteHook([&](const std::string& p, uint64_t, size_t) {
        if (p == journal)
            journalWritten = true;
        else if (p == path && journalWritten) {
            if (inPlace.empty())
                complete = readAll(journal);
            inPlace.push_back(readAll(path));
        }
        return true;
    });
    ASSERT_EQ(checkIn(), 0);
    BinaryFile::setWriteHook(nullptr);
    const std::string after = readAll(path);
    const std::string done = readAll(journal);
    const ProjectContent afterContent = readProject(path);
    ASSERT_EQ(afterContent.sections.size(), 65u);
    ASSERT_GE(inPlace.size(), 3u);
    // The appended group and body were not synced on their own: they travel
    // in the journal.
    ASSERT_GT(after.size(), synced.size() + kGroupSize);
    ASSERT_GT(complete.size(), after.size() - synced.size());

    struct Case {
        std::string what;
        std::string project;
        std::string journal;
        bool isNew;
    };
    std::vector<Case> cases = {
        {"the appended bytes lost, nothing written in place", synced, complete, true},
        {"half of the appended bytes on disk",
         inPlace[0].substr(0, synced.size() + (after.size() - synced.size()) / 2), complete, true},
        {"every write on disk, the mark lost", after, complete, true},
        {"the journal marked done beside a file without the new records", inPlace[0], done, false},
        {"the journal not yet whole", inPlace[0], complete.substr(0, complete.size() - 1), false},
        {"the last commit's journal, its mark lost", inPlace[0], previous, false},
        {"the journal's first block still the last commit's", inPlace[0],
         previous.substr(0, 4096) + complete.substr(std::min<size_t>(4096, previous.size())), false},
    };
    for (size_t k = 1; k < inPlace.size(); ++k)
        cases.push_back({std::to_string(k) + " writes in place on disk, the appended bytes lost",
                         inPlace[k].substr(0, synced.size()), complete, true});

    ASSERT_EQ(io.closeProject(s), 0);
    const std::string target = folder.file("cut.spp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(target, c.project);
        writeBytes(journalPathFor(target), c.journal);
        const ProjectContent now = readProject(target);
        ASSERT_EQ(now.loadResult, 0);
        EXPECT_FALSE(fs::exists(journalPathFor(target))) << "a journal is finished or removed at open";
        if (c.isNew) {
            EXPECT_TRUE(readAll(target) == after) << "not the committed bytes";
            EXPECT_EQ(now.sections, afterContent.sections);
        } else {
            EXPECT_TRUE(readAll(target) == c.project) << "a journal that stands for nothing was replayed";
            EXPECT_EQ(now.sections, before.sections);
        }
    }
}

// A complete journal belongs to a file shorter than its length only when
// its records hold every byte from the file's end on.
TEST(DirectoryJournalFit, AShorterFileFitsWhenTheJournalHoldsItsMissingTail) {
    orvalin::testing::TestFolder folder;
    const std::string path = folder.file("j");
    struct Case {
        std::vector<std::pair<uint64_t, size_t>> records;  // offset, length
        uint64_t projectLength;
        bool fits;
    } cases[] = {
        {{{0, 100}}, 1000, true},
        {{{0, 100}}, 5000, true},
        {{{0, 100}}, 999, false},
        {{{0, 100}, {600, 200}, {800, 200}}, 600, true},
        {{{0, 100}, {600, 200}, {800, 200}}, 750, true},
        {{{0, 100}, {600, 200}, {800, 200}}, 599, false},
        {{{0, 100}, {600, 200}, {850, 150}}, 600, false},  // a hole
        {{{0, 100}, {900, 100}, {500, 300}, {700, 250}}, 500, true},  // out of order, overlapping
        {{{0, 100}, {600, 0}, {600, 400}}, 600, true},
        {{{0, 100}, {600, 300}}, 600, false},  // ends before the length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.projectLength << ", " << c.records.size() << " records");
        DirectoryJournal j;
        j.fileLength = 1000;
        for (auto [offset, n] : c.records)
            j.records.push_back({offset, std::vector<uint8_t>(n, 0x5A)});
        const auto bytes = writeDirectoryJournal(j);
        writeBytes(path, std::string(bytes.begin(), bytes.end()));
        const auto read = readCompleteJournal(path, c.projectLength);
        EXPECT_EQ(read.has_value(), c.fits);
        if (read) {
            EXPECT_EQ(*read, j);
        }
    }
}

}  // namespace
