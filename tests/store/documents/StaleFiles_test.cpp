#include "store/documents/StaleFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/BinaryFile.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using namespace orvalin::store::testing;
using orvalin::platform::BinaryFile;

namespace {

namespace fs = std::filesystem;

class StaleFilesTest : public StoreFileTest {};

// Runs work in a child process that then dies the way a killed program
// does: without destructors, without cleaning up.
void inKilledChild(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

// Opening a project removes the save-as copies beside it that nobody holds,
// and nothing else.
TEST_F(StaleFilesTest, OpenRemovesTheSaveAsCopiesNobodyHolds) {
    const std::string path = folder.file("plan.spp");
    writeProject(path, {plain(1)});
    struct Name {
        const char* name;
        bool held;
        bool removed;
    };
    const Name names[] = {
        {".plan.a1B2c3.tmp", false, true},   {".plan.zzzzzz.tmp", true, false},
        {".plan.a1B2c.tmp", false, false},   {".plan.a1B2c3.spp", false, false},
        {".planb.a1B2c3.tmp", false, false}, {".other.a1B2c3.tmp", false, false},
        {"plan.a1B2c3.tmp", false, false},
    };
    std::vector<BinaryFile> holders;
    for (const Name& n : names) {
        folder.write(n.name, "copy");
        if (n.held) {
            holders.emplace_back();
            ASSERT_EQ(holders.back().open(folder.file(n.name), BinaryFile::Mode::ReadWrite), 0);
            ASSERT_TRUE(holders.back().tryLockExclusive());
        }
    }
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(fs::exists(folder.file(n.name)), !n.removed);
    }
    EXPECT_EQ(readProject(path).sections.size(), 1u);
}

// Work files of a killed program stay while another program runs (they
// might be its own) and go at the first start with nobody else running.
TEST_F(StaleFilesTest, WorkFilesOfAKilledProgramGoAtTheNextLoneStart) {
    const std::string tmp = orvalin::platform::privateTempFolder();
    ASSERT_FALSE(tmp.empty());
    std::string leftOver;
    std::string mine;
    {
        // A program that is running now: its claim keeps everything.
        TemporaryFolderClaim running;
        ASSERT_TRUE(running.held());
        mine = *orvalin::platform::makeUniqueFile("prj", ".tmp");
        inKilledChild([] {
            TemporaryFolderClaim claim;
            if (!claim.held() || !orvalin::platform::makeUniqueFile("033000", ".spd"))
                ::_exit(1);
        });
        for (const auto& e : fs::directory_iterator(tmp))
            if (e.path().extension() == ".spd")
                leftOver = e.path().string();
        ASSERT_FALSE(leftOver.empty());
        fs::create_directories(tmp + "/soffice-profile/user");

        TemporaryFolderClaim second;
        EXPECT_TRUE(second.held());
        EXPECT_EQ(second.removed(), 0);
        EXPECT_TRUE(fs::exists(leftOver));
        EXPECT_TRUE(fs::exists(mine));
    }
    TemporaryFolderClaim alone;
    EXPECT_TRUE(alone.held());
    EXPECT_EQ(alone.removed(), 3);
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_FALSE(fs::exists(tmp + "/soffice-profile"));
    // The next program to start sees the running one.
    TemporaryFolderClaim next;
    EXPECT_TRUE(next.held());
    EXPECT_EQ(next.removed(), 0);
}

// Copies were removed only when the target was opened: every killed save-as
// to a name nobody opened left one more whole copy of the project beside it.
// A save-as now clears the stale copies of its target before it writes its
// own, so killed runs leave at most the copy of the last one.
TEST_F(StaleFilesTest, SaveAsRemovesTheCopiesOfEarlierKilledRunsFirst) {
    const std::string source = folder.file("source.spp");
    const std::string target = folder.file("target.spp");
    writeProject(source, {plain(1), plain(2)});
    auto copies = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder.path()))
            if (e.path().filename().string().rfind(".target.", 0) == 0)
                ++n;
        return n;
    };
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        inKilledChild([&] {
            KRVPIO io;
            int s = 0, t = 0;
            if (io.openProject(source, 1, &s) != 0 || io.loadProject(s) != 0)
                return;
            // Killed while its copy is being written.
            BinaryFile::setWriteHook([](const std::string& path, uint64_t, size_t) {
                if (path.find("/.target.") != std::string::npos)
                    ::_exit(0);
                return true;
            });
            io.saveProjectAs(s, target, &t, 3, nullptr);
        });
        EXPECT_EQ(copies(), 1);
    }
    // A save-as that completes leaves none.
    KRVPIO io;
    int s = 0, t = 0;
    ASSERT_EQ(io.openProject(source, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    ASSERT_EQ(io.saveProjectAs(s, target, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(readProject(target).sections.size(), 2u);
}
