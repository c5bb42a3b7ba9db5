/*
 * Runs the store's file helpers against real files in a folder made for the test, and checks both
 * the returned code and what is left on disk. Many tests walk a table of cases under SCOPED_TRACE,
 * so a failure names its row. Files held by another program are played by a second flock in the
 * same process or by a peer program from the build folder. Clock, write hook, text viewer, message
 * sink and document opener are swapped for controlled ones during a test, and the code under test
 * reaches them through global settings, so the order of installing and resetting them matters.
 */
#include "store/files/FileUtilities.h"

#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/FileResult.h"
#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "tests/support/RecordingTextViewer.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvalin::platform;
using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

const std::string kPeers = ORVALIN_BINARY_DIR "/peers/";

// Uses lstat, so a symbolic link counts as existing even when its target does not. A failure of
// any kind, not just a missing name, answers false.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Opening at the end makes tellg give the file's size. A failed open gives -1, which the max turns
// into 0, so the result is an empty string and not a request for a huge buffer.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string s(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    return s;
}

// The term i / 251 keeps neighbouring 256-byte stretches from being equal, which i * 7 alone would
// make them. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1, so data copied from the wrong
// place shows up in a comparison.
std::string patterned(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Another open of the file, holding a lock as a second program would.
class OtherHolder {
public:
    // A flock belongs to the open file description, not to the process, so this separate open
    // conflicts with a handle the tested code opens in the same process. LOCK_NB makes a refused
    // lock fail at once instead of hanging the test, which is why callers assert locked() first.
    // The file must already exist, as O_CREAT is not given.
    OtherHolder(const std::string& path, int how) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        locked_ = fd_ >= 0 && ::flock(fd_, how | LOCK_NB) == 0;
    }
    ~OtherHolder() { release(); }
    bool locked() const { return locked_; }
    // Closing the descriptor drops the lock. Setting fd_ to -1 lets this run again without effect,
    // as happens when a test releases early and the destructor follows, or when a clock callback
    // calls it on several ticks. locked() keeps telling whether the lock was obtained at the
    // start.
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool locked_ = false;
};

// A clock whose every reading moves it on, so that waiting loops end at once.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(int64_t step) : step_(step) {}
    LocalDateTime now() const override { return {}; }
    // The step is added before the value is returned, so with a step of 250 the first reading is
    // 250 and the second 500. The callback runs before the return too, so whatever it changes is
    // in place when the waiting code gets its reading. The method is const by its interface, hence
    // the mutable counters.
    int64_t tickMs() const override {
        ticks_ += step_;
        ++readings_;
        if (onTick)
            onTick(ticks_);
        return ticks_;
    }
    int64_t ticks() const { return ticks_; }
    int readings() const { return readings_; }
    std::function<void(int64_t)> onTick;

private:
    int64_t step_;
    mutable int64_t ticks_ = 0;
    mutable int readings_ = 0;
};

// Points the private temporary folder into the test's own folder.
class FileUtilitiesTemp : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp and destroyed after TearDown, so dir exists for
    // as long as the temporary folder setting points into it.
    void SetUp() override { setPrivateTempFolderForTests(dir.file("tmp")); }
    void TearDown() override { setPrivateTempFolderForTests(""); }
    TestFolder dir;
};

}  // namespace

TEST(FileUtilities, ReadFileResults) {
    TestFolder dir;
    const std::string big = patterned(5000);
    const std::string bigPath = dir.write("big.bin", big);
    const std::string empty = dir.write("empty.bin", "");
    // The length is given because a string built from the bare literal would stop at the first NUL
    // and leave only "a".
    const std::string nuls = dir.write("nuls.bin", std::string("a\0b\0\0c", 6));
    // A max of 0 reads the whole file, and a max beyond the size is no error: 9999 on 5000 bytes
    // gives the 5000. A missing file and a missing folder share one code, while a folder given as
    // the file exists but fails to open.
    struct Case {
        std::string path;
        size_t max;
        int rc;
        std::string content;
    } cases[] = {
        {bigPath, 1024, kFileOk, big.substr(0, 1024)},
        {bigPath, 0, kFileOk, big},
        {bigPath, 9999, kFileOk, big},
        {bigPath, 5000, kFileOk, big},
        {empty, 0, kFileOk, ""},
        {nuls, 0, kFileOk, std::string("a\0b\0\0c", 6)},
        {dir.file("missing.bin"), 0, kFileNotFound, ""},
        {dir.file("nofolder/x.bin"), 0, kFileNotFound, ""},
        {"", 0, kFileBadArgument, ""},
        {dir.path(), 0, kFileOpenFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " max " + std::to_string(c.max));
        // The old text must be gone after failures too, where the expected content is empty. A
        // caller therefore cannot mistake leftovers for data.
        std::string out = "stale";
        EXPECT_EQ(readFile(c.path, out, c.max, kOpenBinary | kShareDenyNone), c.rc);
        EXPECT_EQ(out, c.content);
        EXPECT_EQ(out.c_str()[out.size()], '\0');
    }
}

// The create and read-write flags have no writing effect through readFile: present bytes stay, and
// a missing name is reported as not found without being made.
TEST(FileUtilities, ReadFileDoesNotCreateOrEmptyWhatItReads) {
    TestFolder dir;
    const std::string path = dir.write("keep.bin", "contents");
    std::string out;
    EXPECT_EQ(readFile(path, out, 0, kOpenCreate | kOpenReadWrite), kFileOk);
    EXPECT_EQ(out, "contents");
    EXPECT_EQ(readFile(dir.file("new.bin"), out, 0, kOpenCreate), kFileNotFound);
    EXPECT_FALSE(exists(dir.file("new.bin")));
}

TEST(FileUtilities, ReadFileReportsAShortReadWhenTheFileEndsBeforeItsStatus) {
    // Kernel attribute files announce a page but hold a few bytes: the read
    // must stop at the end and say so, not hand back undefined bytes.
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/kernel/profiling", "/sys/power/state"};
    for (const char* path : candidates) {
        uint64_t size = 0;
        std::string whole;
        // A candidate is passed over when it is absent, has a status size of 0, or reads without
        // coming up short. The first one left is tested and ends the test; if none is left, the
        // test is skipped, since the kernel decides which of these files exist.
        if (!fileExists(path, &size) || size == 0 ||
            readFile(path, whole, 0, kShareDenyNone) != kFileShortRead)
            continue;
        EXPECT_TRUE(whole.empty());
        // A limit of 2 lies within the bytes the file really holds, so this read succeeds although
        // reading the same file whole was reported as short.
        std::string head;
        EXPECT_EQ(readFile(path, head, 2, kShareDenyNone), kFileOk);
        EXPECT_EQ(head.size(), 2u);
        return;
    }
    GTEST_SKIP() << "no file here whose status overstates its length";
}

TEST(FileUtilities, WriteResults) {
    TestFolder dir;
    const std::string present = dir.write("present.txt", "old");
    const unsigned create = kOpenCreate | kOpenReadWrite;
    // The binary and text writers differ in one row: with the create flag and a missing folder,
    // writeFile answers kFileNoFolder and the text writers kFileOpenFailed. Row order matters,
    // because new.txt must still be missing when it is tried without the create flag; the next row
    // makes it.
    struct Case {
        std::string path;
        unsigned flags;
        int binaryRc;
        int textRc;
    } cases[] = {
        {dir.file("nofolder/a.txt"), create, kFileNoFolder, kFileOpenFailed},
        {dir.file("nofolder/a.txt"), kOpenReadWrite, kFileNotFound, kFileNotFound},
        {dir.file("new.txt"), kOpenReadWrite, kFileNotFound, kFileNotFound},
        {dir.file("new.txt"), create, kFileOk, kFileOk},
        {present, kOpenReadWrite, kFileOk, kFileOk},
        {present, kOpenWrite | kShareDenyWrite, kFileOk, kFileOk},
        {dir.path(), create, kFileOpenFailed, kFileOpenFailed},
        {"", create, kFileBadArgument, kFileBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        EXPECT_EQ(writeFile(c.path, "data", c.flags), c.binaryRc);
        EXPECT_EQ(writeTextFile(c.path, {"line"}, c.flags), c.textRc);
        EXPECT_EQ(writeTextFiles(c.path, {{"a"}, {"b"}}, c.flags), c.textRc);
    }
    // The create flag makes a file but not the folders above it.
    EXPECT_FALSE(exists(dir.file("nofolder")));
}

TEST(FileUtilities, WritesReplaceTheWholeContent) {
    TestFolder dir;
    const std::string path = dir.file("f.txt");
    // The old content is 25 bytes and the new at most 3, so a write that did not cut the file
    // would leave a visible tail. kOpenNoTruncate is in the list because these helpers replace the
    // whole content even then.
    const unsigned flagsList[] = {kOpenReadWrite, kOpenCreate | kOpenReadWrite,
                                  kOpenCreate | kOpenNoTruncate | kOpenReadWrite};
    for (unsigned flags : flagsList) {
        SCOPED_TRACE(flags);
        dir.write("f.txt", "a much longer old content");
        ASSERT_EQ(writeFile(path, "new", flags), kFileOk);
        EXPECT_EQ(TestFolder::read(path), "new");
        dir.write("f.txt", "a much longer old content");
        ASSERT_EQ(writeTextFile(path, {"x"}, flags), kFileOk);
        EXPECT_EQ(TestFolder::read(path), "x\r\n");
    }
}

TEST(FileUtilities, WriteErrorGives55) {
    TestFolder dir;
    // The hook refuses each write, and being static it stays set until it is cleared on the last
    // line. The checks between are EXPECT and not ASSERT, so a failed one still lets the test
    // reach that reset.
    BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    EXPECT_EQ(writeFile(dir.file("a.bin"), "data", kOpenCreate | kOpenReadWrite), kFileWriteError);
    EXPECT_EQ(writeTextFile(dir.file("b.txt"), {"x"}, kOpenCreate | kOpenReadWrite), kFileWriteError);
    EXPECT_EQ(writeTextFiles(dir.file("c.txt"), {{"x"}}, kOpenCreate | kOpenReadWrite),
              kFileWriteError);
    EXPECT_FALSE(copyFile(dir.file("d.bin"), dir.write("src.bin", "abc")));
    BinaryFile::setWriteHook(nullptr);
}

TEST(FileUtilities, TextLinesRoundTripAsBytes) {
    TestFolder dir;
    const std::string path = dir.file("lines.txt");
    // These lines hold what a text reader could easily spoil: an empty line, a NUL, bytes above
    // 0x7F and a CR without LF. Just the line ending itself is added on writing and removed on
    // reading.
    const std::vector<std::string> lines = {
        "first", "", std::string("nul\0inside", 10), "\x85\xB0\xFA oem bytes", "cr\rinside", "last",
    };
    ASSERT_EQ(writeTextFile(path, lines, kOpenCreate | kOpenReadWrite), kFileOk);
    // The first part needs its length because of the NUL inside: 7 bytes for "first" with its
    // ending, 2 for the empty line and 12 for the third line make 21.
    EXPECT_EQ(TestFolder::read(path), std::string("first\r\n\r\nnul\0inside\r\n", 21) +
                                          "\x85\xB0\xFA oem bytes\r\ncr\rinside\r\nlast\r\n");
    std::vector<std::string> back = {"stale"};
    ASSERT_EQ(readTextLines(path, back), kFileOk);
    EXPECT_EQ(back, lines);

    // The groups are written one after another with nothing between them, so the empty group adds
    // no bytes, not even a blank line.
    ASSERT_EQ(writeTextFiles(path, {{"a", "b"}, {}, {"c"}}, kOpenCreate | kOpenReadWrite), kFileOk);
    EXPECT_EQ(TestFolder::read(path), "a\r\nb\r\nc\r\n");
}

TEST(FileUtilities, ReadTextLinesCases) {
    TestFolder dir;
    // LF ends a line and takes one CR before it along, so "x\r\r\n" keeps its first CR. A final LF
    // opens no further line: "\n\n" is two empty lines and an empty file has none.
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"only", {"only"}},
        {"", {}},
        {"x\r\r\n", {"x\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.write("t.txt", c.bytes);
        std::vector<std::string> got = {"stale"};
        EXPECT_EQ(readTextLines(path, got), kFileOk);
        EXPECT_EQ(got, c.lines);
    }
    std::vector<std::string> got = {"stale"};
    EXPECT_EQ(readTextLines(dir.file("missing.txt"), got), kFileNotFound);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(readTextLines(dir.path(), got), kFileOpenFailed);
}

TEST(FileUtilities, SharingKeptWithLocks) {
    TestFolder dir;
    const std::string path = dir.write("held.bin", "held content");
    std::string out;
    std::vector<std::string> lines;
    {
        // Under an exclusive lock, an open that denies writing or names no sharing mode needs a
        // lock itself and is refused. Deny none asks for no lock and so reads past the holder.
        OtherHolder other(path, LOCK_EX);
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary), kFileOpenFailed);
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary | kShareDenyWrite), kFileOpenFailed);
        EXPECT_EQ(readTextLines(path, lines, 0), kFileOpenFailed);
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary | kShareDenyNone), kFileOk);
        EXPECT_EQ(readTextLines(path, lines, kShareDenyNone), kFileOk);
        // Refused before anything is emptied: the holder's data survive.
        EXPECT_EQ(writeFile(path, "x", kOpenCreate | kOpenReadWrite), kFileOpenFailed);
        EXPECT_EQ(writeTextFile(path, {"x"}, kOpenCreate | kOpenReadWrite), kFileOpenFailed);
        EXPECT_EQ(TestFolder::read(path), "held content");
        FileHandle f;
        EXPECT_EQ(f.open(path, kOpenCreate | kOpenReadWrite), kFileOpenFailed);
        EXPECT_EQ(TestFolder::read(path), "held content");
    }
    {
        // A shared lock tolerates other shared ones, so a plain read passes. An exclusive read and
        // a plain write need the file alone and are refused. The deny-none write goes through and
        // replaces the content, so later steps check codes only.
        OtherHolder reader(path, LOCK_SH);
        ASSERT_TRUE(reader.locked());
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary), kFileOk);
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary | kShareExclusive), kFileOpenFailed);
        EXPECT_EQ(writeFile(path, "x", kOpenReadWrite), kFileOpenFailed);
        EXPECT_EQ(writeFile(path, "x", kOpenReadWrite | kShareDenyNone), kFileOk);
    }
    // Our own lock ends with the handle.
    {
        // The handle and readFile open the file separately, so the process is refused by its own
        // lock. Leaving the block destroys the handle, and the same read then succeeds.
        FileHandle mine;
        ASSERT_EQ(mine.open(path, kOpenReadWrite), kFileOk);
        EXPECT_EQ(readFile(path, out, 0, kOpenBinary), kFileOpenFailed);
    }
    EXPECT_EQ(readFile(path, out, 0, kOpenBinary), kFileOk);
}

TEST(FileUtilities, JoinLines) {
    std::string out;
    // The length is read and written: going in, it is the number of NUL bytes to keep free at the
    // front; coming out, it is the total size. 1024 is the largest value accepted, and a refused
    // one is left as it was.
    size_t length = 1025;
    EXPECT_EQ(joinLines(out, length, {"a"}), kFileBadArgument);
    EXPECT_EQ(length, 1025u);

    length = 8;
    ASSERT_EQ(joinLines(out, length, {"a", "bb"}), kFileOk);
    // 8 reserved bytes, 3 for "a\r\n" and 4 for "bb\r\n" make 15.
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(out, std::string(8, '\0') + "a\r\nbb\r\n");

    length = 1024;
    ASSERT_EQ(joinLines(out, length, {}), kFileOk);
    EXPECT_EQ(length, 1024u);
    length = 0;
    ASSERT_EQ(joinLines(out, length, {std::string("x\0y", 3)}), kFileOk);
    EXPECT_EQ(out, std::string("x\0y\r\n", 5));
}

TEST_F(FileUtilitiesTemp, TempNamesAreUniqueFilesInThePrivateFolder) {
    const std::string folder = getTempFolder();
    EXPECT_EQ(folder, privateTempFolder() + "/");
    EXPECT_EQ(folder, dir.file("tmp") + "/");

    auto a = makeTempFileName();
    auto b = makeTempFileName();
    // Asserted before the names are dereferenced, since a failed call returns an empty optional.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const std::string* name : {&*a, &*b}) {
        EXPECT_EQ(name->rfind(folder + "kvx", 0), 0u) << *name;
        // Three characters are the prefix, so more than five must follow it.
        EXPECT_GT(name->size(), folder.size() + 3 + 5);  // a random part follows the prefix
        EXPECT_TRUE(exists(*name));                      // taken when made
    }
    auto prj = makeTempFileName("prj", ".htm");
    ASSERT_TRUE(prj);
    EXPECT_EQ(prj->rfind(folder + "prj", 0), 0u);
    EXPECT_EQ(prj->substr(prj->size() - 4), ".htm");
    auto dflt = makeTempFileName("");
    ASSERT_TRUE(dflt);
    EXPECT_EQ(dflt->rfind(folder + "kvx", 0), 0u);

    // A path separator in either the prefix or the suffix could lead out of the private folder, so
    // both calls return no name.
    EXPECT_FALSE(makeTempFileName("../escape"));
    EXPECT_FALSE(makeTempFileName("kvx", "/../x"));
}

TEST(FileUtilities, FolderExists) {
    TestFolder dir;
    const std::string file = dir.write("sub/file.txt", "x");
    // The answer concerns the folder part before the last slash, not the file: sub/missing.txt is
    // true because sub exists. A path below file.txt is false because its parent is no folder, and
    // a bare name without a slash is true.
    struct Case {
        std::string path;
        bool result;
    } cases[] = {
        {file, true},
        {dir.file("sub/missing.txt"), true},
        {dir.file("sub/"), true},
        {dir.file("nofolder/x.txt"), false},
        {file + "/below.txt", false},
        {"/x.txt", true},
        {"bare-name.txt", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderExists(c.path), c.result);
    }
}

TEST(FileUtilities, CreateFolderPath) {
    TestFolder dir;
    const std::string deep = dir.file("one/two/three/file.txt");
    EXPECT_TRUE(createFolderPath(deep));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("one/two/three").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(exists(deep));  // the file itself is not made
    // Folders that are already there count as success, so a caller may repeat the call. In the
    // next line, runs of slashes act as one: a//b///c.txt makes a/b.
    EXPECT_TRUE(createFolderPath(deep));
    EXPECT_TRUE(createFolderPath(dir.file("a//b///c.txt")));
    EXPECT_TRUE(exists(dir.file("a/b")));
    EXPECT_TRUE(createFolderPath("/anything.txt"));

    // A plain file standing where a folder is needed makes the call fail, as no folder can be made
    // below it.
    const std::string blocker = dir.write("blocker", "a file");
    EXPECT_FALSE(createFolderPath(blocker + "/sub/x.txt"));
    EXPECT_FALSE(createFolderPath(""));
}

TEST(FileUtilities, CopyFile) {
    TestFolder dir;
    // The extra 17 bytes leave an incomplete last piece to copy. The old target of 3 MiB is longer
    // than the source, so a copy that did not shorten it would fail the comparison.
    const std::string content = patterned(2 * 1024 * 1024 + 17);  // more than one copy chunk
    const std::string src = dir.write("src.bin", content);
    ASSERT_TRUE(setFileTime(src, 1'000'000'000));
    dir.write("dst.bin", std::string(3 * 1024 * 1024, 'z'));  // longer old target

    ASSERT_TRUE(copyFile(dir.file("dst.bin"), src));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("dst.bin").c_str(), &st), 0);  // before reading touches it
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(st.st_atim.tv_sec, 1'000'000'000);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 2 MiB.
    EXPECT_TRUE(readWhole(dir.file("dst.bin")) == content);

    EXPECT_FALSE(copyFile(dir.file("x.bin"), dir.file("missing.bin")));
    EXPECT_FALSE(copyFile(dir.file("nofolder/x.bin"), src));
    EXPECT_FALSE(copyFile(dir.file("x.bin"), dir.path()));

    // Onto itself, directly or through a second link: nothing is lost.
    EXPECT_TRUE(copyFile(src, src));
    // A hard link gives one file two names. Different paths therefore do not prove different
    // files, and emptying the target first would destroy the source.
    ASSERT_EQ(::link(src.c_str(), dir.file("link.bin").c_str()), 0);
    EXPECT_TRUE(copyFile(dir.file("link.bin"), src));
    EXPECT_TRUE(readWhole(src) == content);
}

TEST(FileUtilities, RemoveRenameAndFileTime) {
    TestFolder dir;
    const std::string a = dir.write("a.txt", "A");
    const std::string b = dir.write("b.txt", "B");
    EXPECT_FALSE(renameFile(a, b));  // an existing target is never replaced
    EXPECT_EQ(TestFolder::read(a), "A");
    EXPECT_EQ(TestFolder::read(b), "B");
    EXPECT_TRUE(renameFile(a, dir.file("c.txt")));
    EXPECT_EQ(TestFolder::read(dir.file("c.txt")), "A");
    // The earlier rename took a.txt away, so this one fails for want of a source; the next fails
    // because the target folder is missing.
    EXPECT_FALSE(renameFile(a, dir.file("d.txt")));
    EXPECT_FALSE(renameFile(b, dir.file("nofolder/b.txt")));

    EXPECT_TRUE(removeFile(b));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(removeFile(b));
    EXPECT_FALSE(removeFile(dir.path()));

    // The starting 99 shows that a failed call sets the size to 0 and does not leave the caller's
    // old value.
    uint64_t size = 99;
    EXPECT_FALSE(fileExists(b, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(fileExists(dir.file("c.txt"), &size));
    EXPECT_EQ(size, 1u);

    EXPECT_TRUE(setFileTime(dir.file("c.txt"), 1'234'567'890));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'234'567'890);
    EXPECT_FALSE(setFileTime(b, 1'234'567'890));
}

TEST(FileUtilities, OpenWithRetryGivesUpOnAFileAnotherProgramHolds) {
    TestFolder dir;
    const std::string path = dir.write("work.spd", "work");
    const std::string ready = dir.file("ready");
    // The peer receives the file to lock and the name of a marker file. The loop below polls for
    // the marker, sleeping at most 1000 times 5 ms, so the retries start only after the peer has
    // reported itself ready.
    Process holder = Process::start(kPeers + "peer_flock", {path, ready});
    ASSERT_TRUE(holder.started());
    for (int i = 0; i < 1000 && !exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(exists(ready));

    // Installed after the real wait above. Each reading moves time by 250, so the retry period
    // runs out by counting readings and not by waiting for it in real time.
    SteppingClock clock(250);
    ScopedClock scoped(clock);
    FileHandle f;
    EXPECT_EQ(openWithRetry(f, path, kOpenRead | kShareDenyWrite), kFileOpenFailed);
    EXPECT_FALSE(f.isOpen());
    // At least the full retry period has passed on the clock, so the call did not give up early.
    EXPECT_GE(clock.ticks(), kOpenRetryMs);
    EXPECT_GT(clock.readings(), 2);  // it did try again
    // Deny none does not ask for the lock.
    EXPECT_EQ(openWithRetry(f, path, kOpenRead | kShareDenyNone), kFileOk);
    f.close();

    // The kernel drops the lock when the peer's process ends. Waiting for that end keeps the next
    // open from racing with it.
    holder.terminate();
    holder.wait();
    EXPECT_EQ(openWithRetry(f, path, kOpenReadWrite), kFileOk);
    EXPECT_EQ(TestFolder::read(path), "work");
}

TEST(FileUtilities, OpenWithRetrySucceedsOnceTheHolderLetsGo) {
    TestFolder dir;
    const std::string path = dir.write("work.spd", "work");
    OtherHolder other(path, LOCK_EX);
    ASSERT_TRUE(other.locked());
    SteppingClock clock(100);
    // With a step of 100 the tenth reading brings 1000 and frees the file in the middle of the
    // retry loop. The holder is declared before the clock, so the captured reference stays valid
    // for as long as the callback can run.
    clock.onTick = [&other](int64_t t) {
        if (t >= 1000)
            other.release();
    };
    ScopedClock scoped(clock);
    FileHandle f;
    EXPECT_EQ(openWithRetry(f, path, kOpenReadWrite), kFileOk);
    EXPECT_TRUE(f.isOpen());
    EXPECT_LT(clock.ticks(), kOpenRetryMs);
}

TEST(FileUtilities, OpenWithRetryResults) {
    TestFolder dir;
    SteppingClock clock(500);
    ScopedClock scoped(clock);
    FileHandle f;
    EXPECT_EQ(openWithRetry(f, dir.file("missing"), kOpenRead), kFileNotFound);
    EXPECT_EQ(openWithRetry(f, dir.file("made"), kOpenCreate | kOpenReadWrite), kFileOk);
    EXPECT_TRUE(exists(dir.file("made")));
    f.close();
    // Retrying keeps the general open failure for a missing folder, unlike writeFile, which has a
    // code of its own for it.
    EXPECT_EQ(openWithRetry(f, dir.file("nofolder/x"), kOpenCreate | kOpenReadWrite),
              kFileOpenFailed);
    EXPECT_EQ(openWithRetry(f, dir.path(), kOpenRead), kFileOpenFailed);
}

using FakeViewer = orvalin::testing::RecordingTextViewer;

TEST_F(FileUtilitiesTemp, ShowLinesDeletesTheFileOnlyWhenTheViewerIsDone) {
    FakeViewer viewer;
    ScopedTextViewer scoped(viewer);
    const std::vector<std::string> lines = {"Report", "", "line \x85"};

    ASSERT_TRUE(showLinesInNotepad(lines, "", true));
    // Copied because the viewer's record is overwritten by the next show, while this path is
    // checked again after the window closes.
    const std::string path = viewer.shownPath;
    EXPECT_EQ(path.rfind(getTempFolder() + "kvx", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 4), ".txt");
    EXPECT_EQ(viewer.shownLines, lines);
    EXPECT_EQ(viewer.contentWhileShown, "Report\r\n\r\nline \x85\r\n");
    EXPECT_TRUE(exists(path));  // still open in the viewer
    viewer.closeWindow();
    EXPECT_FALSE(exists(path));

    // Without the flag the file stays when the window closes.
    ASSERT_TRUE(showLinesInNotepad(lines, "Renumber report", false));
    EXPECT_EQ(viewer.shownPath, getTempFolder() + "Renumber report.txt");
    EXPECT_FALSE(viewer.closed);
    EXPECT_TRUE(exists(viewer.shownPath));
}

TEST_F(FileUtilitiesTemp, ShowLinesFailures) {
    FakeViewer viewer;
    ScopedTextViewer scoped(viewer);
    viewer.accept = false;
    EXPECT_FALSE(showLinesInNotepad({"x"}, "", true));
    EXPECT_EQ(viewer.calls, 1);
    EXPECT_FALSE(exists(viewer.shownPath));  // nobody will read it: gone at once

    viewer.accept = true;
    // These names would leave the folder, point into a subfolder or name a folder itself. They are
    // refused before the viewer is asked, so its call count stays at 1.
    for (const char* bad : {"../outside", "sub/name", "..", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(showLinesInNotepad({"x"}, bad, true));
    }
    EXPECT_EQ(viewer.calls, 1);
    EXPECT_FALSE(exists(dir.file("outside.txt")));

    NullTextViewer nullViewer;  // the default until the shell sets one
    ScopedTextViewer none(nullViewer);
    EXPECT_FALSE(showLinesInNotepad({"x"}, "name", true));
    EXPECT_FALSE(exists(getTempFolder() + "name.txt"));
}

TEST(FileUtilities, SpawnProgramMessages) {
    TestFolder dir;
    const std::string plain = dir.write("plain.txt", "text\n");
    // The file gets the execute bit below but holds no known program format, so starting it fails
    // on its format. plain.txt is not made executable and fails on permission instead.
    const std::string garbage = dir.write("garbage", std::string("\x01\x02\x03\x04 no format", 15));
    ::chmod(garbage.c_str(), 0755);
    const std::string peer = kPeers + "peer_argv";
    // The result tells whether the program could be started, so an exit code of 3 still counts as
    // success. An argument of 200 KiB exceeds the 128 KiB that Linux allows for a single one. A
    // path below a plain file gives errno 20, not a directory, which has no text of its own and is
    // shown as a number.
    struct Case {
        std::string name;
        std::string program;
        std::vector<std::string> args;
        bool wait;
        bool quiet;
        bool result;
        std::string text;  // empty: no message
        MsgIcon icon;
    } cases[] = {
        {"ran", peer, {dir.file("o1"), "0"}, true, false, true, "", MsgIcon::None},
        {"ran, nonzero exit", peer, {dir.file("o2"), "3"}, true, false, true, "", MsgIcon::None},
        {"ran, not waited", peer, {dir.file("o3"), "0"}, false, false, true, "", MsgIcon::None},
        {"missing", "orvalin-no-such-program", {}, true, false, false,
         "Error locating / running executable!", MsgIcon::Warning},
        {"missing, quiet", "orvalin-no-such-program", {}, false, true, false, "", MsgIcon::None},
        {"not executable", plain, {}, true, false, false, "Error: file access permission violation!",
         MsgIcon::Warning},
        {"bad format", garbage, {}, true, false, false, "Specified file not executable!",
         MsgIcon::Warning},
        {"argument too long", peer, {dir.file("o4"), "0", std::string(200 * 1024, 'a')}, true, false,
         false, "Error: command interpreter argument list is too big!", MsgIcon::Warning},
        {"other errno", plain + "/below", {}, true, false, false,
         "Error (unknown: -1 - 20) running command interpreter!", MsgIcon::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so the box count starts from zero and exactly one message per
        // failure can be required.
        ScriptedMessageSink sink;
        ScopedMessageSink scoped(sink);
        EXPECT_EQ(spawnProgram(c.program, c.args, c.wait, true, c.quiet), c.result);
        if (c.text.empty()) {
            EXPECT_TRUE(sink.boxes.empty());
        } else {
            ASSERT_EQ(sink.boxes.size(), 1u);
            EXPECT_EQ(sink.boxes[0].text, c.text);
            EXPECT_EQ(sink.boxes[0].caption, "KRV-Edit Professional");
            EXPECT_EQ(sink.boxes[0].icon, c.icon);
            EXPECT_EQ(sink.boxes[0].buttons, MsgButtons::Ok);
        }
    }
    // The waited run has finished and passed its argument through.
    EXPECT_TRUE(exists(dir.file("o1")));
}

namespace {

class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override { setDocumentOpener({kPeers + "peer_xdgopen", 5000}); }
    void TearDown() override { setDocumentOpener({}); }
    TestFolder dir;
};

}  // namespace

TEST_F(ShellExecute, OpenerVerdictsBecomeTheShellMessages) {
    // The file name's extension selects how the peer opener answers. Two different answers, syntax
    // and odd, end in the same general message.
    struct Case {
        std::string name;
        bool result;
        std::string message;
    } cases[] = {
        {"report.txt", true, ""},
        {"spec.noassoc", false, "There is no application associated with the given file name extension."},
        {"spec.gone", false, "The specified file was not found."},
        {"spec.failed", false, "The file name association is incomplete or invalid."},
        {"spec.denied", false, "The operating system denied access to the specified file."},
        {"spec.syntax", false, "Error (unknown) running ShellExecute!"},
        {"spec.odd", false, "Error (unknown) running ShellExecute!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, "doc");
        std::string message = "stale";
        EXPECT_EQ(shellExecuteFile("open", path, "", "", message), c.result);
        EXPECT_EQ(message, c.message);
        // The opener got the path as its one argument.
        EXPECT_EQ(TestFolder::read(path + ".opened"), path + std::string(1, '\0'));
    }
}

TEST_F(ShellExecute, FailuresFoundBeforeStartingTheOpener) {
    dir.write("present.txt", "doc");
    // Some rows separate a missing file from a missing folder, which have different messages. A
    // relative name is looked up in the given working folder, and a missing working folder is
    // reported as a path error. The print verb fails even though its file exists.
    struct Case {
        std::string name;
        std::string verb;
        std::string file;
        std::string folder;
        std::string message;
    } cases[] = {
        {"missing file", "open", dir.file("missing.txt"), "", "The specified file was not found."},
        {"missing folder", "open", dir.file("nofolder/x.txt"), "", "The specified path was not found."},
        {"missing working folder", "open", "present.txt", dir.file("nofolder"),
         "The specified path was not found."},
        {"relative, missing", "open", "missing.txt", dir.path(), "The specified file was not found."},
        {"print verb", "print", dir.file("present.txt"), "",
         "There is no application associated with the given file name extension."},
        {"no file", "open", "", "", "The specified file was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_FALSE(shellExecuteFile(c.verb, c.file, "", c.folder, message));
        EXPECT_EQ(message, c.message);
    }
    // The print row is the one that names this existing file in full, so a marker here would mean
    // the opener had been started for it.
    EXPECT_FALSE(exists(dir.file("present.txt.opened")));
}

TEST_F(ShellExecute, NoOpenerInstalledMeansNoAssociation) {
    setDocumentOpener({dir.file("no-xdg-open"), 5000});
    std::string message;
    EXPECT_FALSE(shellExecuteFile("open", dir.write("a.txt", "x"), "", "", message));
    EXPECT_EQ(message, "There is no application associated with the given file name extension.");
}

TEST_F(ShellExecute, RelativeFilesAndOddNames) {
    const std::string sub = dir.file("sub");
    // The space, semicolon and $(x) would be split or run by a command shell. The record must hold
    // the name unchanged, as a single argument.
    dir.write("sub/my doc; $(x).txt", "doc");
    dir.write("sub/-rf", "doc");
    std::string message;
    EXPECT_TRUE(shellExecuteFile("", "my doc; $(x).txt", "", sub, message));
    // The relative name reaches the opener as given, not joined to the folder. The record still
    // lies in sub, because the opener runs with that as its working folder.
    EXPECT_EQ(TestFolder::read(dir.file("sub/my doc; $(x).txt.opened")),
              std::string("my doc; $(x).txt") + '\0');
    // A name that looks like an option is passed so that it cannot be taken for one.
    EXPECT_TRUE(shellExecuteFile("open", "-rf", "", sub, message));
    EXPECT_EQ(TestFolder::read(dir.file("sub/-rf.opened")), std::string("./-rf") + '\0');
}

TEST_F(ShellExecute, AnOpenerThatStaysIsTakenToHaveOpened) {
    // The wait limit is cut from the fixture's 5000 to 100, so the call stops waiting for an
    // opener that is still running and reports success. The elapsed time checked below shows that
    // it did not wait for the opener's end.
    setDocumentOpener({kPeers + "peer_xdgopen", 100});
    const std::string path = dir.write("long.slow", "doc");
    std::string message = "stale";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(shellExecuteFile("open", path, "", "", message));
    EXPECT_EQ(message, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// An address names no file on disk, so the checks for a missing file or folder, which would refuse
// it, must not be applied.
TEST_F(ShellExecute, UrlsGoStraightToTheOpener) {
    std::string message;
    EXPECT_TRUE(shellExecuteFile("open", "https://example.org/standards?id=1", "", "", message));
    EXPECT_EQ(message, "");
}
