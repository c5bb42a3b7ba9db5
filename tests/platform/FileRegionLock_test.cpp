#include "platform/FileRegionLock.h"

#include <gtest/gtest.h>

#include "platform/BinaryFile.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

namespace {

constexpr uint64_t kFar = 1ull << 62;  // beyond any byte of the file

}  // namespace

// Region locks belong to the open file: two opens of one file in one
// program conflict, readers share, a writer excludes, and the whole-file
// lock has nothing to do with them.
TEST(FileRegionLock, OpensConflictAsSeparateProgramsWould) {
    TestFolder dir;
    const std::string path = dir.write("p.bin", "abc");
    BinaryFile writer, reader1, reader2;
    ASSERT_EQ(writer.open(path, BinaryFile::Mode::ReadWrite), 0);
    ASSERT_EQ(reader1.open(path, BinaryFile::Mode::Read), 0);
    ASSERT_EQ(reader2.open(path, BinaryFile::Mode::Read), 0);
    ASSERT_TRUE(writer.tryLockExclusive());  // the whole-file lock does not take part

    EXPECT_EQ(tryLockRegion(reader1, kFar, 1, true), RegionLock::Taken);
    EXPECT_EQ(tryLockRegion(reader2, kFar, 1, true), RegionLock::Taken);
    EXPECT_EQ(tryLockRegion(writer, kFar, 1, false), RegionLock::Busy);
    EXPECT_EQ(tryLockRegion(writer, kFar + 1, 1, false), RegionLock::Taken) << "another byte is free";
    unlockRegion(reader1, kFar, 1);
    EXPECT_EQ(tryLockRegion(writer, kFar, 1, false), RegionLock::Busy);
    reader2.close();  // closing ends its locks
    EXPECT_EQ(tryLockRegion(writer, kFar, 1, false), RegionLock::Taken);
    EXPECT_EQ(tryLockRegion(reader1, kFar, 2, true), RegionLock::Busy);
    unlockRegion(writer, kFar, 2);
    EXPECT_EQ(tryLockRegion(reader1, kFar, 2, true), RegionLock::Taken);

    BinaryFile closed;
    EXPECT_EQ(tryLockRegion(closed, kFar, 1, true), RegionLock::Unsupported);
}
