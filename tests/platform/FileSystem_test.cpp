/*
 * Exercises the file helpers on real files and links in a fresh TestFolder. Status, identity,
 * renaming, removal, times, modes and listing are each checked on success and on names that are
 * missing, empty or taken. Failures come back as an empty result, false or an error code, so the
 * tests also look at the folder afterwards to see that a refused call changed nothing.
 */
#include "platform/BinaryFile.h"
#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

TEST(FileSystem, StatusOfFilesFoldersAndMissingNames) {
    TestFolder dir;
    const std::string file = dir.write("a.bin", "hello");
    const auto s = fileStatus(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, 5u);
    EXPECT_FALSE(s->folder);
    EXPECT_TRUE(isFolder(dir.path()));
    EXPECT_FALSE(isFolder(file));
    EXPECT_FALSE(fileStatus(dir.file("missing")));
    EXPECT_FALSE(fileStatus(std::string()));
    EXPECT_TRUE(pathExists(file));
    EXPECT_FALSE(pathExists(dir.file("missing")));
    // A link pointing nowhere is not a file that exists.
    ASSERT_EQ(::symlink(dir.file("missing").c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_FALSE(pathExists(dir.file("dangling")));
}

TEST(FileSystem, IdentityHoldsThroughLinksAndOpenFiles) {
    TestFolder dir;
    const std::string file = dir.write("a.bin", "x");
    // Same size and content as a.bin, so only a comparison of the files' identity can tell the two
    // apart.
    const std::string other = dir.write("b.bin", "x");
    ASSERT_EQ(::link(file.c_str(), dir.file("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.file("soft.bin").c_str()), 0);
    const FileStatus a = *fileStatus(file);
    EXPECT_TRUE(fileStatus(dir.file("hard.bin"))->sameFileAs(a));
    EXPECT_TRUE(fileStatus(dir.file("soft.bin"))->sameFileAs(a));
    // This path leaves the folder through ".." and enters it again by its own name: another
    // spelling that still reaches the same file.
    EXPECT_TRUE(fileStatus(dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/a.bin")
                    ->sameFileAs(a));
    EXPECT_FALSE(fileStatus(other)->sameFileAs(a));

    BinaryFile open;
    // A BinaryFile that has not been opened has no status, so the result must be tested before it
    // is dereferenced.
    EXPECT_FALSE(fileStatus(open));
    ASSERT_EQ(open.open(file, BinaryFile::Mode::Read), kFileOk);
    EXPECT_TRUE(fileStatus(open)->sameFileAs(a));
}

TEST(FileSystem, AnOpenFileIsTheFileAtItsNameUntilAnotherTakesTheName) {
    TestFolder dir;
    const std::string file = dir.write("a.bin", "x");
    const std::string other = dir.write("b.bin", "y");
    ASSERT_EQ(::link(file.c_str(), dir.file("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.file("soft.bin").c_str()), 0);
    BinaryFile open;
    EXPECT_FALSE(isFileAt(open, file));
    ASSERT_EQ(open.open(file, BinaryFile::Mode::Read), kFileOk);
    EXPECT_TRUE(isFileAt(open, file));
    EXPECT_TRUE(isFileAt(open, dir.file("hard.bin")));
    EXPECT_TRUE(isFileAt(open, dir.file("soft.bin")));
    EXPECT_FALSE(isFileAt(open, other));
    EXPECT_FALSE(isFileAt(open, dir.file("missing")));
    EXPECT_FALSE(isFileAt(open, std::string()));
    // The rename moves only the name. The open file is still the old a.bin, which hard.bin also
    // names, while a.bin now leads to what was b.bin. Hence the name no longer matches but the
    // hard link does.
    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);  // another file renamed over the name
    EXPECT_FALSE(isFileAt(open, file));
    EXPECT_TRUE(isFileAt(open, dir.file("hard.bin")));
}

TEST(FileSystem, NoReplaceRenameKeepsBothFilesWhenTheNameIsTaken) {
    TestFolder dir;
    const std::string from = dir.write("from.txt", "new");
    const std::string to = dir.write("to.txt", "old");
    EXPECT_FALSE(renameNoReplace(from, to));
    EXPECT_EQ(TestFolder::read(from), "new");
    EXPECT_EQ(TestFolder::read(to), "old");
    // A dangling link holds the name as well.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("link").c_str()), 0);
    // pathExists() says false for a dangling link, so testing it before a plain rename would not
    // be enough: the rename would replace the link.
    EXPECT_FALSE(renameNoReplace(from, dir.file("link")));
    EXPECT_TRUE(pathExists(from));

    EXPECT_TRUE(renameNoReplace(from, dir.file("free.txt")));
    EXPECT_FALSE(pathExists(from));
    EXPECT_EQ(TestFolder::read(dir.file("free.txt")), "new");
    EXPECT_FALSE(renameNoReplace(dir.file("missing"), dir.file("other")));
    EXPECT_FALSE(renameNoReplace("", dir.file("other")));
}

TEST(FileSystem, ReplacingRenameTakesTheNameOver) {
    TestFolder dir;
    const std::string from = dir.write("from.txt", "new");
    const std::string to = dir.write("to.txt", "old");
    EXPECT_EQ(renameReplacing(from, to), kFileOk);
    EXPECT_FALSE(pathExists(from));
    EXPECT_EQ(TestFolder::read(to), "new");
    // The source went away with the first rename. The failed second try must leave the target as
    // it was, which the next line checks.
    EXPECT_EQ(renameReplacing(from, to), kFileWriteError);
    EXPECT_EQ(TestFolder::read(to), "new");
    EXPECT_EQ(renameReplacing(to, dir.file("nofolder/x.txt")), kFileWriteError);
}

TEST(FileSystem, RemoveAndMakeFolder) {
    TestFolder dir;
    const std::string file = dir.write("a.bin", "x");
    EXPECT_TRUE(removeFile(file));
    EXPECT_FALSE(removeFile(file));
    EXPECT_FALSE(removeFile(""));
    EXPECT_FALSE(removeFile(dir.path()));  // never a folder
    EXPECT_TRUE(isFolder(dir.path()));

    EXPECT_TRUE(makeFolder(dir.file("sub")));
    EXPECT_TRUE(isFolder(dir.file("sub")));
    EXPECT_TRUE(makeFolder(dir.file("sub")));  // already there
    // Only the last component is made. The parent "no" does not exist, so the call fails.
    EXPECT_FALSE(makeFolder(dir.file("no/parent")));
    EXPECT_FALSE(makeFolder(""));
}

TEST(FileSystem, TimesAndModes) {
    TestFolder dir;
    const std::string file = dir.write("a.bin", "x");
    // Seconds and nanoseconds are stored separately and both are read back, so a helper that
    // rounded to whole seconds would fail here.
    ASSERT_TRUE(setFileTimes(file, 1'000'000'000, 123'456'789));
    const FileStatus s = *fileStatus(file);
    EXPECT_EQ(s.modifiedSeconds, 1'000'000'000);
    EXPECT_EQ(s.modifiedNanoseconds, 123'456'789);
    EXPECT_FALSE(setFileTimes(dir.file("missing"), 0));

    // With umask 027 a new file's usual 0666 loses group write and all rights for others, which
    // leaves 0640. The umask belongs to the whole process, so the old one is put back below.
    const mode_t old = ::umask(027);
    EXPECT_EQ(newFileMode(), 0640u);
    // The umask can be read through umask() only by setting it, so a second call shows that the
    // first one put it back.
    EXPECT_EQ(newFileMode(), 0640u);  // reading it leaves it as it was
    ::umask(old);

    BinaryFile f;
    // No file is open yet, so there is nothing whose mode could change.
    EXPECT_FALSE(setFileMode(f, 0600));
    ASSERT_EQ(f.open(file, BinaryFile::Mode::ReadWrite), kFileOk);
    ASSERT_TRUE(setFileMode(f, 0604));
    EXPECT_EQ(fileStatus(file)->permissions, 0604u);
}

TEST(FileSystem, UserAndHost) {
    EXPECT_EQ(currentUserId(), static_cast<uint32_t>(::getuid()));
    EXPECT_FALSE(hostName().empty());
    // A name taken from a fixed buffer with its full length would carry the zero bytes behind the
    // text.
    EXPECT_EQ(hostName().find('\0'), std::string::npos);
}

TEST(FileSystem, NamesInFolderKeepOnlyThoseOfTheGivenShape) {
    TestFolder dir;
    // ".p." + 3 characters + ".tmp": 10 bytes.
    for (const char* name : {".p.abc.tmp", ".p.xyz.tmp", ".p.abcd.tmp", ".p.ab.tmp", ".q.abc.tmp", ".p.abc.tmx",
                             "p.abcd.tmp", ".p.abc.tmp.tmp"})
        dir.write(name, "x");
    ASSERT_TRUE(makeFolder(dir.file(".p.dir.tmp")));  // the caller tells files from folders
    // Prefix, suffix and total length must all fit. ".p.abcd.tmp" has 11 bytes and ".p.ab.tmp" has
    // 9, while ".q.abc.tmp", ".p.abc.tmx" and "p.abcd.tmp" have 10 but the wrong start or end.
    std::vector<std::string> names = namesInFolder(dir.path(), ".p.", ".tmp", 10);
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".p.abc.tmp", ".p.dir.tmp", ".p.xyz.tmp"}));
    // "." and ".." are never names, whatever the shape asked for.
    EXPECT_TRUE(namesInFolder(dir.path(), ".", "", 1).empty());
    // ".." fits this shape exactly: it starts with ".", ends with "." and is 2 bytes long.
    EXPECT_TRUE(namesInFolder(dir.path(), ".", ".", 2).empty());
    EXPECT_TRUE(namesInFolder(dir.file("missing"), "", "", 10).empty());
}
