/*
 * Checks that temporary files are made in a folder closed to other users, each under a name of its
 * own. The folder setting outlives a single test, so both tests reset it with an empty string when
 * they are done.
 */
#include "platform/TempFiles.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

TEST(TempFiles, PrivateFolderAndUniqueNamesWithPrefixAndSuffix) {
    TestFolder dir;
    setPrivateTempFolderForTests(dir.file("tmp"));
    // The folder does not exist before this call, which makes it with mode 0700.
    const std::string folder = privateTempFolder();
    ASSERT_EQ(folder, dir.file("tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto a = makeUniqueFile("ZUR", ".spd");
    auto b = makeUniqueFile("ZUR", ".spd");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    const std::string name = a->substr(folder.size() + 1);
    EXPECT_EQ(name.rfind("ZUR", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".spd");
    ASSERT_EQ(::stat(a->c_str(), &st), 0);  // the name is taken at once
    EXPECT_EQ(st.st_mode & 0077, 0u);
    setPrivateTempFolderForTests("");
}

TEST(TempFiles, RefusesAFolderOthersCanWrite) {
    TestFolder dir;
    const std::string shared = dir.file("shared");
    // mkdir() applies the umask, and 022 would turn 0777 into 0755. The chmod below is what really
    // lets others write.
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ::chmod(shared.c_str(), 0777);
    setPrivateTempFolderForTests(shared);
    EXPECT_EQ(privateTempFolder(), "");
    // With the folder refused no file is made at all, not even somewhere else.
    EXPECT_FALSE(makeUniqueFile("kvx").has_value());
    setPrivateTempFolderForTests("");
}
