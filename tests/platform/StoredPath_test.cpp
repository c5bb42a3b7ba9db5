/*
 * Checks how names stored in Windows spelling become usable paths and how they are kept inside a
 * base folder. translateStoredPath works on the text, while matchPathCase looks up the real letter
 * case on disk. confinePath answers with a path or nothing, whereas openConfined, probeConfined
 * and removeConfined act on the disk and answer with a Confined value. openFileInsideFolder judges
 * a file that is already open. Real folders and links are built, because the answers depend on
 * them.
 */
#include "platform/StoredPath.h"
#include "platform/BinaryFile.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvalin::platform;
using orvalin::testing::TestFolder;

TEST(StoredPath, TranslatesWindowsSpelling) {
    struct Case {
        const char* stored;
        const char* usable;
    } cases[] = {
        {"C:\\Temp\\a.spp", "/Temp/a.spp"},
        {"sub\\b.spd", "sub/b.spd"},
        {"d:relative\\x", "relative/x"},
        {"\\\\server\\share\\p.spp", "/server/share/p.spp"},
        {"plain.mas", "plain.mas"},
        {"", ""},
    };
    // The drive is dropped and backslashes become slashes. "d:relative\x" has no separator after
    // its drive and so stays relative, and the two backslashes that open a server name become one
    // slash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(translateStoredPath(c.stored), c.usable);
    }
    EXPECT_EQ(storedFileName("C:\\x\\Sect.MAS"), "Sect.MAS");
}

TEST(StoredPath, MatchesComponentsWithoutRegardToCase) {
    TestFolder dir;
    dir.write("Projects/Site A/Plan.SPP", "x");
    EXPECT_EQ(matchPathCase(dir.path() + "/projects/SITE a/plan.spp"),
              dir.path() + "/Projects/Site A/Plan.SPP");
    // A missing component stops the matching; the rest stays as spelled.
    EXPECT_EQ(matchPathCase(dir.path() + "/PROJECTS/none/Plan.spp"),
              dir.path() + "/Projects/none/Plan.spp");
}

TEST(StoredPath, ConfinesToTheFolder) {
    TestFolder dir;
    dir.write("export/Old.mas", "x");
    const std::string base = dir.path() + "/export";
    struct Case {
        std::string stored;
        bool accepted;
        // Compared only for accepted names. The refused ones leave it empty.
        std::string expected;
    } cases[] = {
        {"new.mas", true, base + "/new.mas"},
        {"old.MAS", true, base + "/Old.mas"},
        {"sub\\..\\n.mas", true, base + "/n.mas"},
        {"..\\escape.mas", false, ""},
        {"a\\..\\..\\escape.mas", false, ""},
        {"C:\\Windows\\win.ini", false, ""},
        {base + "/inside.mas", true, base + "/inside.mas"},
        {"/etc/passwd", false, ""},
        {".", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // ".." is worked out even behind a folder that does not exist: "sub\..\n.mas" ends as
        // n.mas in the base, while "a\..\..\escape.mas" climbs one level too far. An absolute name
        // passes only if it lies below the base, and "." is refused because it names the base
        // itself.
        auto got = confinePath(base, c.stored);
        // The assertion must come before *got is used: it ends the test when a name that should be
        // accepted gave no path.
        ASSERT_EQ(got.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*got, c.expected);
        }
    }
}

TEST(StoredPath, RefusesALinkThatLeadsOut) {
    TestFolder dir;
    dir.write("export/keep", "");
    dir.write("outside/secret", "s");
    std::filesystem::create_directory_symlink(dir.path() + "/outside", dir.path() + "/export/link");
    // The name holds no ".." and looks harmless as text. Only following the link on disk shows
    // that it ends in the outside folder.
    EXPECT_FALSE(confinePath(dir.path() + "/export", "link\\secret").has_value());
}

// What openConfined reaches for each kind of name: links are followed only
// while they stay inside the folder, and nothing that leads out is opened.
TEST(StoredPath, OpensInsideTheFolderOnly) {
    TestFolder dir;
    dir.write("outside/secret", "secret");
    dir.write("base/Sub/File.txt", "inner");
    const std::string base = dir.path() + "/base";
    // A relative target counts from the folder that holds the link, so this one stays inside the
    // base. The next link reaches the same folder through an absolute target.
    std::filesystem::create_symlink("Sub/File.txt", base + "/inner-link");
    std::filesystem::create_directory_symlink(base + "/Sub", base + "/sub-link");
    std::filesystem::create_symlink(dir.path() + "/outside/secret", base + "/out-link");
    std::filesystem::create_symlink("../outside/secret", base + "/up-link");
    std::filesystem::create_directory_symlink(dir.path() + "/outside", base + "/out-folder");
    // The link points at itself and can never be resolved, which is reported as Failed and not as
    // Missing or Outside.
    std::filesystem::create_symlink("loop", base + "/loop");
    // A plain open of a FIFO for reading waits until a writer comes, so this case would hang if
    // openConfined opened it that way.
    ASSERT_EQ(::mkfifo((base + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string stored;
        Confined expected;
        std::string path;  // of what was opened, below base
    } cases[] = {
        {"Sub\\File.txt", Confined::Done, "/Sub/File.txt"},
        {"SUB/file.TXT", Confined::Done, "/Sub/File.txt"},
        {"C:\\other\\..\\Sub\\File.txt", Confined::Outside, ""},
        {base + "/Sub/File.txt", Confined::Done, "/Sub/File.txt"},
        {"inner-link", Confined::Done, "/Sub/File.txt"},
        {"sub-link/File.txt", Confined::Done, "/Sub/File.txt"},
        {"out-link", Confined::Outside, ""},
        {"up-link", Confined::Outside, ""},
        {"out-folder/secret", Confined::Outside, ""},
        {"..\\outside\\secret", Confined::Outside, ""},
        {"/etc/passwd", Confined::Outside, ""},
        {"loop", Confined::Failed, ""},
        {"fifo", Confined::NotAFile, ""},
        {"Sub", Confined::NotAFile, ""},
        {"missing.txt", Confined::Missing, ""},
        {"none/missing.txt", Confined::Missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        BinaryFile file;
        std::string path;
        // "C:\other\..\Sub\File.txt" is Outside although the base has such a file: without its
        // drive it is the absolute path /Sub/File.txt, not a name below the base.
        ASSERT_EQ(openConfined(base, c.stored, ConfinedMode::Read, file, &path), c.expected);
        EXPECT_EQ(file.isOpen(), c.expected == Confined::Done);
        if (c.expected == Confined::Done) {
            EXPECT_EQ(path, base + c.path);
            // The content shows which file was reached: the inner one starts with "inner", the
            // outside one holds "secret".
            char buf[5] = {};
            EXPECT_EQ(file.readAt(0, buf, 5), 0);
            EXPECT_EQ(std::string(buf, 5), "inner");
        }
    }
}

// A new file is made only where nothing has the name, a dangling link
// included; removing a link removes the link, never its target.
TEST(StoredPath, CreatesAndRemovesWithoutFollowingALink) {
    TestFolder dir;
    dir.write("base/old.mas", "old");
    const std::string base = dir.path() + "/base";
    // No file has this name yet, so the link made next dangles. Creating a file through the link
    // would make victim.mas outside the base.
    const std::string victim = dir.path() + "/victim.mas";
    std::filesystem::create_symlink(victim, base + "/dangling.mas");
    struct Case {
        std::string stored;
        bool makeFolders;
        Confined expected;
    } cases[] = {
        {"new.mas", false, Confined::Done},
        {"OLD.MAS", false, Confined::Taken},
        {"dangling.mas", false, Confined::Taken},
        {"deep\\er\\new.mas", false, Confined::NoFolder},
        {"deep\\er\\new.mas", true, Confined::Done},
        {"..\\victim.mas", true, Confined::Outside},
    };
    // The cases share one folder, so their order matters: the deep name must be tried without
    // makeFolders first, because afterwards its folders exist. "OLD.MAS" is Taken because old.mas
    // matches it without regard to case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        BinaryFile file;
        EXPECT_EQ(openConfined(base, c.stored, ConfinedMode::CreateNew, file, nullptr, c.makeFolders), c.expected);
        if (c.expected == Confined::Done) {
            EXPECT_EQ(file.writeAt(0, "new", 3), 0);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_EQ(TestFolder::read(base + "/old.mas"), "old");
    EXPECT_EQ(TestFolder::read(base + "/deep/er/new.mas"), "new");

    std::string path;
    // The probe looks at the link itself, so a dangling one counts as found, and the path comes
    // back in the spelling used on disk.
    EXPECT_EQ(probeConfined(base, "Dangling.MAS", &path), Confined::Done);
    EXPECT_EQ(path, base + "/dangling.mas");
    // Now the link has a live target, so a removal that followed it would delete this file.
    dir.write("victim.mas", "keep");
    EXPECT_EQ(removeConfined(base, "dangling.mas"), Confined::Done);
    // is_symlink() asks about the link itself, where exists() would follow it and report on the
    // target.
    EXPECT_FALSE(std::filesystem::is_symlink(base + "/dangling.mas"));
    EXPECT_EQ(TestFolder::read(victim), "keep");
    EXPECT_EQ(removeConfined(base, "dangling.mas"), Confined::Missing);
    EXPECT_EQ(removeConfined(base, "deep"), Confined::NotAFile);
    EXPECT_EQ(removeConfined(base, "..\\victim.mas"), Confined::Outside);
    EXPECT_EQ(probeConfined(base, "gone.mas"), Confined::Missing);
}

// A file opened by name is judged by where it really is.
TEST(StoredPath, AnOpenFileIsInsideItsFolderOnlyWhereItReallyIs) {
    TestFolder dir;
    const std::string base = dir.path() + "/base";
    dir.write("base/sub/in.spp", "in");
    dir.write("outside/out.spp", "out");
    std::filesystem::create_symlink(dir.path() + "/outside/out.spp", base + "/link.spp");
    dir.write("base/gone.spp", "gone");
    struct Case {
        std::string name;
        bool inside;
    } cases[] = {{"sub/in.spp", true}, {"link.spp", false}, {"gone.spp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryFile file;
        ASSERT_EQ(file.open(base + "/" + c.name, BinaryFile::Mode::Read), 0);
        if (c.name == "gone.spp")
            std::filesystem::remove(base + "/gone.spp");
        // gone.spp loses its name after it was opened. The file can still be read but no longer
        // lies in any folder, so both checks say no.
        EXPECT_EQ(openFileInsideFolder(base, file), c.inside);
        // The same file seen from the other side: link.spp was opened through the base but really
        // lies in the outside folder.
        EXPECT_EQ(openFileInsideFolder(dir.path() + "/outside", file), c.name == "link.spp");
    }
}
