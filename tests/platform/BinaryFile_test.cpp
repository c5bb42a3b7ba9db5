/*
 * Checks the result codes and file contents that BinaryFile gives for opening, positioned access,
 * locking and writes refused by a hook. Each test works on real files in its own TestFolder. The
 * write hook is set through the class and not through one object, so a test that installs one
 * clears it again with nullptr. Between those two calls the tests use EXPECT and not ASSERT, so
 * that a failed check can't return early and leave the hook, with its references to locals, in
 * place.
 */
#include "platform/BinaryFile.h"
#include "platform/FileResult.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

TEST(BinaryFile, OpenResultsByModeAndState) {
    TestFolder dir;
    const std::string present = dir.write("present.bin", "abc");
    struct Case {
        std::string path;
        BinaryFile::Mode mode;
        int rc;
    } cases[] = {
        {present, BinaryFile::Mode::Read, kFileOk},
        {dir.file("missing.bin"), BinaryFile::Mode::Read, kFileNotFound},
        {dir.file("missing.bin"), BinaryFile::Mode::ReadWrite, kFileNotFound},
        {dir.file("nofolder/x.bin"), BinaryFile::Mode::Create, kFileNoFolder},
        {dir.path(), BinaryFile::Mode::Read, kFileOpenFailed},
        {"", BinaryFile::Mode::Read, kFileBadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new object for each row, so no result depends on an earlier open.
        BinaryFile f;
        EXPECT_EQ(f.open(c.path, c.mode), c.rc);
    }
}

TEST(BinaryFile, PositionedReadsAndWritesWithShortRead) {
    TestFolder dir;
    BinaryFile f;
    ASSERT_EQ(f.open(dir.file("a.bin"), BinaryFile::Mode::CreateTruncate), kFileOk);
    // Starts at a value no append here would report, so the 0 below must come from the call.
    uint64_t at = 99;
    ASSERT_EQ(f.append("hello", 5, &at), kFileOk);
    EXPECT_EQ(at, 0u);
    ASSERT_EQ(f.append("world", 5, &at), kFileOk);
    EXPECT_EQ(at, 5u);
    ASSERT_EQ(f.writeAt(0, "J", 1), kFileOk);
    char buf[10] = {};
    ASSERT_EQ(f.readAt(0, buf, 10), kFileOk);
    EXPECT_EQ(std::string(buf, 10), "Jelloworld");
    // The file holds 10 bytes, so only two of the four asked for exist from offset 8.
    EXPECT_EQ(f.readAt(8, buf, 4), kFileShortRead);
    ASSERT_EQ(f.truncate(4), kFileOk);
    EXPECT_EQ(f.size(), 4);
}

TEST(BinaryFile, ExclusiveLockRefusesASecondWriter) {
    TestFolder dir;
    const std::string path = dir.write("p.spp", "x");
    BinaryFile first, second;
    ASSERT_EQ(first.open(path, BinaryFile::Mode::ReadWrite), kFileOk);
    ASSERT_TRUE(first.tryLockExclusive());
    // Opening still succeeds while the lock is held; only the lock attempts are refused, even
    // within one process.
    ASSERT_EQ(second.open(path, BinaryFile::Mode::ReadWrite), kFileOk);
    EXPECT_FALSE(second.tryLockExclusive());
    EXPECT_FALSE(second.tryLockShared());
    first.close();
    EXPECT_TRUE(second.tryLockExclusive());
}

TEST(BinaryFile, WriteHookFailsChosenWrite) {
    TestFolder dir;
    BinaryFile f;
    ASSERT_EQ(f.open(dir.file("h.bin"), BinaryFile::Mode::CreateTruncate), kFileOk);
    int writes = 0;
    // Returning false refuses a write, here just the second.
    BinaryFile::setWriteHook([&](const std::string&, uint64_t, size_t) { return ++writes != 2; });
    EXPECT_EQ(f.append("a", 1), kFileOk);
    EXPECT_EQ(f.append("b", 1), kFileWriteError);
    EXPECT_EQ(f.append("c", 1), kFileOk);
    BinaryFile::setWriteHook(nullptr);
    char buf[2];
    ASSERT_EQ(f.readAt(0, buf, 2), kFileOk);
    // The refused write takes up no space: "c" lands at offset 1.
    EXPECT_EQ(std::string(buf, 2), "ac");
}

TEST(BinaryFile, DiscardContentsIsNotAWriteTheHookSees) {
    TestFolder dir;
    const std::string path = dir.write("a.bin", "old contents");
    BinaryFile f;
    ASSERT_EQ(f.open(path, BinaryFile::Mode::Create), kFileOk);
    int seen = 0;
    // Counts the call, then refuses it whatever the count.
    BinaryFile::setWriteHook([&](const std::string&, uint64_t, size_t) { return ++seen, false; });
    EXPECT_EQ(f.discardContents(), kFileOk);
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(f.truncate(0), kFileWriteError);
    EXPECT_EQ(seen, 1);
    BinaryFile::setWriteHook(nullptr);
    f.close();
    // The hook is already cleared, so this error comes from the closed file.
    EXPECT_EQ(f.discardContents(), kFileWriteError);
}
