// A commit or a save-as killed at every write in turn: a child process does
// the operation and ends itself (_exit, as abruptly as a kill) at the Nth
// write, for N = 1, 2, ... until the operation completes. Afterwards the
// project opens whole, with either its last committed state or the new one.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/BinaryFile.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using namespace orvalin::store::testing;
using orvalin::platform::BinaryFile;

namespace {

namespace fs = std::filesystem;

constexpr int kCompleted = 0;
constexpr int kKilled = 99;

// Runs work in a child that dies at its killAt-th write after work armed
// the hook (arm() returns the hook's installer). The child's exit status:
// kCompleted, kKilled, or another number for a failure of the work itself.
int runInChild(int killAt, const std::function<int(const std::function<void()>& arm)>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int writes = 0;
        const auto arm = [&] {
            BinaryFile::setWriteHook([&writes, killAt](const std::string&, uint64_t, size_t) {
                if (++writes == killAt)
                    ::_exit(kKilled);
                return true;
            });
        };
        const int rc = work(arm);
        ::_exit(rc == 0 ? kCompleted : 50 + (-rc % 40));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InterruptionTest : public StoreFileTest {};

// The open that finds a journal may itself be killed while it replays it;
// opens are killed at their 1st, 2nd ... write until one has finished the
// journal. Returns how many opens were started.
int openUntilReplayed(const std::string& path) {
    const std::string journal = journalPathFor(path);
    int opens = 0;
    for (int replayKill = 1; fs::exists(journal); ++replayKill) {
        EXPECT_LT(replayKill, 20);
        if (replayKill >= 20)
            break;
        runInChild(replayKill, [&](const auto& arm) {
            arm();
            KRVPIO io;
            int s = 0;
            return io.openProject(path, 2, &s);
        });
        ++opens;
    }
    return opens;
}

// What a run of kills saw: how often the project came back as it was before
// and as it is after the operation, and how many replaying opens were cut short.
struct KillRun {
    int sawOld = 0;
    int sawNew = 0;
    int replaysKilled = 0;
};

// Kills operation at its 1st, 2nd ... write, each time on a fresh copy of
// pristine at path with no journal, until a run completes. After each run
// the project, its journal replayed, opens whole with exactly the sections
// of before or of after; anything else is reported as `torn`.
void killAtEveryWrite(const std::string& pristine, const std::string& path, const ProjectContent& before,
                      const ProjectContent& after, const char* torn,
                      const std::function<int(const std::function<void()>& arm)>& operation, KillRun& run) {
    const std::string journal = journalPathFor(path);
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 100);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        fs::remove(journal);
        const int status = runInChild(killAt, operation);
        ASSERT_TRUE(status == kKilled || status == kCompleted) << status;

        run.replaysKilled += openUntilReplayed(path);
        const ProjectContent now = readProject(path);
        ASSERT_EQ(now.openResult, 0);
        ASSERT_EQ(now.loadResult, 0);
        EXPECT_FALSE(fs::exists(journal));
        if (now.sections == before.sections)
            ++run.sawOld;
        else if (now.sections == after.sections)
            ++run.sawNew;
        else
            ADD_FAILURE() << torn << ": " << now.sections.size() << " entries";
        if (status == kCompleted)
            break;
    }
}

// The changes a commit writes: new sections that open a second group, a
// stamped earlier version, and a new title.
int changeAndCommit(const std::string& path, const std::function<void()>& arm) {
    KRVPIO io;
    int s = 0;
    if (io.openProject(path, 2, &s) != 0 || io.loadProject(s) != 0)
        return -1;
    for (int i = 62; i < 68; ++i)
        addSection(io, s, plain(i, 300), {});
    io.stampSection(makeCodenum(s, 1, 2));
    io.slot(s).header->setTitle("After");
    io.slot(s).headerDirty = 1;
    arm();
    return io.commitProject(s);
}

TEST_F(InterruptionTest, CommitKilledAtAnyWriteLeavesTheOldOrTheNewProject) {
    const std::string pristine = folder.file("pristine.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 62; ++i)
        specs.push_back(plain(i, 300));
    writeProject(pristine, specs);
    const ProjectContent before = readProject(pristine);
    ASSERT_EQ(before.sections.size(), 62u);

    const std::string path = folder.file("p.spp");
    fs::copy_file(pristine, path);
    const auto commit = [&](const std::function<void()>& arm) { return changeAndCommit(path, arm); };
    ASSERT_EQ(runInChild(0, commit), kCompleted);
    const ProjectContent after = readProject(path);
    ASSERT_EQ(after.sections.size(), 68u);

    KillRun run;
    ASSERT_NO_FATAL_FAILURE(killAtEveryWrite(pristine, path, before, after, "a mixed directory", commit, run));
    // Both outcomes occur over the run, and some replays were cut short too.
    EXPECT_GT(run.sawOld, 0);
    EXPECT_GT(run.sawNew, 0);
    EXPECT_GT(run.replaysKilled, 0);
}

// A commit after a first one in the same program: it overwrites the journal
// its slot kept, marked done, from the first commit, and the bodies and the
// group appended since that commit travel in the journal instead of being
// synced first. Killed at each of its writes, as an entry commit and as a
// project commit, it leaves the old project or the new one.
TEST_F(InterruptionTest, ACommitOverTheJournalKeptFromTheLastKilledAtAnyWriteLeavesTheOldOrTheNewProject) {
    const std::string pristine = folder.file("pristine-kept.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 62; ++i)
        specs.push_back(plain(i, 300));
    writeProject(pristine, specs);
    const ProjectContent before = readProject(pristine);
    const std::string path = folder.file("kept.spp");
    for (const bool entries : {true, false}) {
        SCOPED_TRACE(entries ? "entry commit" : "project commit");
        const auto commitTwice = [&](const std::function<void()>& arm) {
            KRVPIO io;
            int s = 0;
            if (io.openProject(path, 2, &s) != 0 || io.loadProject(s) != 0)
                return -1;
            io.slot(s).header->setTitle("First");
            io.slot(s).headerDirty = 1;
            if (const int rc = io.commit(s); rc != 0)
                return rc;
            if (!fs::exists(journalPathFor(path)))
                return -2;  // the journal is kept for the next commit
            CodenumList added;
            for (int i = 62; i < 68; ++i)
                added.append(addSection(io, s, plain(i, 300), {}));
            arm();
            return entries ? io.commitSections(added, true) : io.commit(s);
        };
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        fs::remove(journalPathFor(path));
        ASSERT_EQ(runInChild(0, commitTwice), kCompleted);
        const ProjectContent after = readProject(path);
        ASSERT_EQ(after.sections.size(), 68u);

        KillRun run;
        ASSERT_NO_FATAL_FAILURE(killAtEveryWrite(pristine, path, before, after, "a mixed directory", commitTwice, run));
        EXPECT_GT(run.sawOld, 0);
        EXPECT_GT(run.sawNew, 0);
        EXPECT_GT(run.replaysKilled, 0);
    }
}

// The commit's writes into the project while its journal stands: the
// rewrite of the directory in place.
bool isRewrite(const std::string& written, const std::string& path) {
    return written == path && fs::exists(journalPathFor(path));
}

// What a program opening the project for reading finds: 0 the state before
// or after the commit, 1 a mix of the two, 2 an open or load error.
int readerVerdict(const std::string& path, const ProjectContent& before, const ProjectContent& after) {
    const ProjectContent now = readProject(path);
    if (now.openResult != 0 || now.loadResult != 0)
        return 2;
    return now.sections == before.sections || now.sections == after.sections ? 0 : 1;
}

class InterruptionReaders : public InterruptionTest {
protected:
    void SetUp() override {
        InterruptionTest::SetUp();
        pristine = folder.file("pristine.spp");
        std::vector<SectionSpec> specs;
        for (int i = 0; i < 62; ++i)
            specs.push_back(plain(i, 300));
        writeProject(pristine, specs);
        before = readProject(pristine);
        path = folder.file("p.spp");
        fs::copy_file(pristine, path);
        ASSERT_EQ(changeAndCommit(path, [] {}), 0);
        after = readProject(path);
        ASSERT_EQ(after.sections.size(), 68u);
        // How many writes the rewrite takes.
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        ASSERT_EQ(changeAndCommit(path, [&] {
                      BinaryFile::setWriteHook([&](const std::string& written, uint64_t, size_t) {
                          rewrites += isRewrite(written, path) ? 1 : 0;
                          return true;
                      });
                  }),
                  0);
        BinaryFile::setWriteHook(nullptr);
        ASSERT_GE(rewrites, 3);
    }

    std::string pristine, path;
    ProjectContent before, after;
    int rewrites = 0;
};

// A program that opened the project while another one committed into it
// could read a half-rewritten directory: groups of the new state beside
// groups of the old one (-64, blank entries, sections missing). Another
// process now reads at every point of the rewrite, stopped there for a
// while: it waits for the rewrite and sees the old state or the new one.
TEST_F(InterruptionReaders, AReaderInAnotherProcessNeverSeesAHalfRewrittenDirectory) {
    for (int stopAt = 1; stopAt <= rewrites; ++stopAt) {
        SCOPED_TRACE(stopAt);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        pid_t reader = 0;
        int verdict = -1, seen = 0;
        const int rc = changeAndCommit(path, [&] {
            BinaryFile::setWriteHook([&](const std::string& written, uint64_t, size_t) {
                if (!isRewrite(written, path) || ++seen != stopAt)
                    return true;
                reader = ::fork();
                if (reader == 0) {
                    BinaryFile::setWriteHook(nullptr);
                    ::_exit(readerVerdict(path, before, after));
                }
                // The rewrite stays where it is while the reader reads, or
                // for a second when the reader waits for it.
                int status = 0;
                for (int ms = 0; ms < 1000; ms += 5) {
                    if (::waitpid(reader, &status, WNOHANG) == reader) {
                        verdict = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                        break;
                    }
                    ::usleep(5000);
                }
                return true;
            });
        });
        BinaryFile::setWriteHook(nullptr);
        ASSERT_EQ(rc, 0);
        ASSERT_GT(reader, 0);
        if (verdict < 0) {
            int status = 0;
            ::waitpid(reader, &status, 0);
            verdict = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        EXPECT_EQ(verdict, 0) << (verdict == 1 ? "a mixed directory" : "the reader failed");
    }
}

// A commit whose rewrite failed half way leaves its journal beside a file
// that holds part of the new directory; the writer keeps the project open.
// A reader, which may not finish the journal, used to load the mix; it now
// reads the journal's records over the file's and sees the new state.
TEST_F(InterruptionReaders, AReaderSeesTheNewStateOfARewriteLeftUnfinished) {
    for (int failAt = 2; failAt <= rewrites; ++failAt) {
        SCOPED_TRACE(failAt);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        KRVPIO writer;
        int s = 0;
        ASSERT_EQ(writer.openProject(path, 2, &s), 0);
        ASSERT_EQ(writer.loadProject(s), 0);
        for (int i = 62; i < 68; ++i)
            addSection(writer, s, plain(i, 300), {});
        writer.stampSection(makeCodenum(s, 1, 2));
        writer.slot(s).header->setTitle("After");
        writer.slot(s).headerDirty = 1;
        int seen = 0;
        BinaryFile::setWriteHook([&](const std::string& written, uint64_t, size_t) {
            return !(isRewrite(written, path) && ++seen == failAt);
        });
        ASSERT_EQ(writer.commitProject(s), kWriteFailed);
        BinaryFile::setWriteHook(nullptr);
        ASSERT_TRUE(fs::exists(journalPathFor(path)));
        EXPECT_EQ(readerVerdict(path, before, after), 0);
        EXPECT_TRUE(readProject(path).sections == after.sections) << "not the new state";
        ASSERT_EQ(writer.discardProject(s), 0);
    }
}

// A commit killed in its rewrite leaves a journal that belongs to the file
// it was rewriting. A save-as over that file used to leave the journal
// beside the new copy, and the next open replayed it into the copy. The
// journal is now settled before the copy takes the name.
TEST_F(InterruptionReaders, SaveAsOverAnUnfinishedCommitLeavesNoJournalForTheCopy) {
    const std::string source = folder.file("bigger.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 70; ++i)
        specs.push_back(plain(200 + i, 3000));  // longer than the target: its journal would fit
    writeProject(source, specs);
    const ProjectContent copy = readProject(source);
    for (int killAt = 2; killAt <= rewrites; ++killAt) {
        SCOPED_TRACE(killAt);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        int seen = 0;
        ASSERT_EQ(runInChild(1, [&](const auto&) {
                      return changeAndCommit(path, [&] {
                          BinaryFile::setWriteHook([&](const std::string& written, uint64_t, size_t) {
                              if (isRewrite(written, path) && ++seen == killAt)
                                  ::_exit(kKilled);
                              return true;
                          });
                      });
                  }),
                  kKilled);
        ASSERT_TRUE(fs::exists(journalPathFor(path)));
        // The save-as runs in a program killed right after it.
        ASSERT_EQ(runInChild(0, [&](const auto&) {
                      KRVPIO io;
                      int s = 0, t = 0;
                      if (io.openProject(source, 2, &s) != 0 || io.loadProject(s) != 0)
                          return -1;
                      const int rc = io.saveProjectAs(s, path, &t, 3, nullptr);
                      if (rc == 0)
                          ::_exit(kCompleted);
                      return rc;
                  }),
                  kCompleted);
        const ProjectContent now = readProject(path);
        EXPECT_EQ(now.loadResult, 0);
        EXPECT_TRUE(now.sections == copy.sections) << now.sections.size() << " entries, not the copy's";
    }
}

TEST_F(InterruptionTest, SaveAsKilledAtAnyWriteLeavesTheOldTargetOrTheWholeCopy) {
    const std::string source = folder.file("source.spp");
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 70; ++i)
        specs.push_back(plain(i, 30000));  // the copy takes several writes
    writeProject(source, specs);
    const std::string sourceBytes = readAll(source);
    const std::string pristineTarget = folder.file("old-target.spp");
    writeProject(pristineTarget, {plain(500), plain(501)});
    const ProjectContent oldTarget = readProject(pristineTarget);

    const std::string target = folder.file("target.spp");
    auto saveAs = [&](const std::function<void()>& arm) {
        KRVPIO io;
        int s = 0;
        if (io.openProject(source, 2, &s) != 0 || io.loadProject(s) != 0)
            return -1;
        addSection(io, s, plain(900, 5000), {});  // not committed: the copy still takes it
        arm();
        int t = 0;
        return io.saveProjectAs(s, target, &t, 3, nullptr);
    };
    fs::copy_file(pristineTarget, target);
    ASSERT_EQ(runInChild(0, saveAs), kCompleted);
    const ProjectContent copy = readProject(target);
    ASSERT_EQ(copy.sections.size(), 71u);
    EXPECT_EQ(readAll(source), sourceBytes);  // the discard cut the uncommitted body off again

    int sawOld = 0, sawNew = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 100);
        fs::copy_file(pristineTarget, target, fs::copy_options::overwrite_existing);
        const int status = runInChild(killAt, saveAs);
        ASSERT_TRUE(status == kKilled || status == kCompleted) << status;
        const ProjectContent now = readProject(target);
        ASSERT_EQ(now.loadResult, 0);
        if (now.sections == oldTarget.sections)
            ++sawOld;
        else if (now.sections == copy.sections)
            ++sawNew;
        else
            ADD_FAILURE() << "a partial copy: " << now.sections.size() << " entries";
        // The source keeps every committed section whatever happened.
        const ProjectContent src = readProject(source);
        ASSERT_EQ(src.loadResult, 0);
        EXPECT_EQ(src.sections.size(), 70u);
        // A temporary copy a killed save-as leaves behind never takes the
        // target's name, and the open of the target above removed it.
        for (const auto& e : fs::directory_iterator(folder.path()))
            EXPECT_NE(e.path().filename().string().rfind(".target.", 0), 0u) << e.path();
        if (status == kCompleted)
            break;
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}


// A check-in the way the project window runs it for a project that saves
// every section edit at once: the work file goes back into the store as a
// new revision, and the new and the old entry are committed together.
int checkInAndCommit(const std::string& path, uint16_t section, bool keepOpen, const std::function<void()>& arm) {
    KRVPIO io;
    int s = 0;
    if (io.openProject(path, 2, &s) != 0 || io.loadProject(s) != 0)
        return -1;
    io.slot(s).autoSave = 1;
    const uint16_t old = makeCodenum(s, decodeCodenum(section).group, decodeCodenum(section).entry);
    std::string work;
    if (const int rc = io.checkOutSection(old, work, false, 1); rc != 0)
        return rc;
    if (writeFile(work, "The edited text of the section\r\n", kOpenCreate | kOpenWrite) != 0)
        return -2;
    arm();
    uint16_t revision = kNoSection;
    if (const int rc = io.closeSection(old, &revision, keepOpen, false); rc != 0)
        return rc;
    return io.slot(s).autoSave ? io.commitSection(revision, old) : 0;
}

TEST_F(InterruptionTest, CheckInKilledAtAnyWriteKeepsTheOldRevisionOrTheWholeNewOne) {
    struct Case {
        int sections;   // 64: the revision opens the second group
        bool keepOpen;  // the editor saved and goes on
    } cases[] = {{5, false}, {64, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sections << " sections, keep open " << c.keepOpen);
        const std::string pristine = folder.file("pristine-checkin.spp");
        std::vector<SectionSpec> specs;
        for (int i = 0; i < c.sections; ++i)
            specs.push_back(plain(i, 200));
        fs::remove(pristine);
        writeProject(pristine, specs);
        const ProjectContent before = readProject(pristine);
        ASSERT_EQ(before.sections.size(), size_t(c.sections));

        const std::string path = folder.file("checkin.spp");
        const uint16_t section = makeCodenum(1, 1, 2);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        const auto checkIn = [&](const std::function<void()>& arm) {
            return checkInAndCommit(path, section, c.keepOpen, arm);
        };
        ASSERT_EQ(runInChild(0, checkIn), kCompleted);
        const ProjectContent after = readProject(path);
        ASSERT_EQ(after.sections.size(), size_t(c.sections) + 1);
        const std::string number = plain(1).number;
        ASSERT_EQ(after.sections.count(number + "@stamped"), 1u);
        ASSERT_NE(after.sections.at(number).find("The edited text"), std::string::npos);

        KillRun run;
        ASSERT_NO_FATAL_FAILURE(killAtEveryWrite(pristine, path, before, after, "a torn check-in", checkIn, run));
        EXPECT_GT(run.sawOld, 0);
        EXPECT_GT(run.sawNew, 0);
    }
}

}  // namespace
