/*
 * Checks how the shell picks project files and folders: the project opened at startup, the target
 * of a link stored in another project, the demo projects with their texts, and the folder where
 * the open prompt begins. Larger choices are tables of cases run in a loop, with SCOPED_TRACE
 * marking the failing row. The startup, demo and prompt choices ask about files through callbacks,
 * so sets of path strings stand for the disk. The link test builds real folders instead, because
 * it needs a real symbolic link.
 */
#include "shell/windows/appcommands.h"

#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalin::shell;
using orvalin::testing::TestFolder;

// Entries are tried newest first, and the first one with the extension decides the outcome even
// when it cannot be opened. With /p/gone.spp before a usable /p/b.spp the result is therefore
// nothing, while /p/old.prj before the same file is passed over although it is usable.
TEST(AppCommands, StartupOpensTheNewestSppOfTheRecentListOrNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> recent;
        std::set<std::string> usable;
        std::optional<std::string> opened;
    };
    const Case cases[] = {
        {"empty list", {}, {}, std::nullopt},
        {"newest is a project", {"/p/a.spp", "/p/b.spp"}, {"/p/a.spp", "/p/b.spp"}, "/p/a.spp"},
        {"old-format entries are skipped", {"/p/old.prj", "/p/b.spp"}, {"/p/old.prj", "/p/b.spp"}, "/p/b.spp"},
        {"upper case counts", {"/p/B.SPP"}, {"/p/B.SPP"}, "/p/B.SPP"},
        {"missing or empty ends the walk", {"/p/gone.spp", "/p/b.spp"}, {"/p/b.spp"}, std::nullopt},
        {"a backup is no project", {"/p/x.spp.bak", "/p/b.spp"}, {"/p/x.spp.bak", "/p/b.spp"}, "/p/b.spp"},
        {"spp inside a folder name", {"/p/x.spp/readme", "/p/c.Spp"}, {"/p/c.Spp"}, "/p/c.Spp"},
        {"no spp at all", {"/p/a.prj", "/p/b.mas"}, {"/p/a.prj", "/p/b.mas"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(startupProject(c.recent, [&](const std::string& p) { return c.usable.count(p) != 0; }), c.opened);
    }
}

// A dot that begins the file name starts no extension, so /a/.spp fails, and a dot in a folder
// name does not count either, as in /a.spp/b.
TEST(AppCommands, SppExtensionIsTheNamesOwnLastExtension) {
    EXPECT_TRUE(hasSppExtension("/a/b.spp"));
    EXPECT_TRUE(hasSppExtension("b.SpP"));
    EXPECT_FALSE(hasSppExtension("/a/b.spp.bak"));
    EXPECT_FALSE(hasSppExtension("/a/.spp"));
    EXPECT_FALSE(hasSppExtension("/a.spp/b"));
    EXPECT_FALSE(hasSppExtension(""));
}

// The answer must lie under the linking project's folder once dot segments and links are followed.
// For example, sub\..\..\outside\Secret.spp goes down one level and up two, so it leaves proj and
// is refused.
TEST(AppCommands, LinkedProjectPathsStayInTheLinkingProjectsFolderTree) {
    TestFolder dir;
    dir.write("proj/Main.spp", "x");
    dir.write("proj/Other.spp", "x");
    dir.write("proj/sub/Deep.spp", "x");
    dir.write("outside/Secret.spp", "x");
    // With this link the file behind escape\Secret.spp really exists, so that case is refused for
    // where the file lies and not because it is missing.
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("proj/escape").c_str()), 0);
    const std::string linking = dir.file("proj/Main.spp");
    const std::string base = dir.file("proj/");
    struct Case {
        std::string stored;
        // True reads stored as a path below the linking project's folder, even with a drive in
        // front; false takes it as a full path, which must still lead into that tree.
        bool relative;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {".\\Other.spp", true, base + "Other.spp"},
        {"sub\\Deep.spp", true, base + "sub/Deep.spp"},
        {"C:\\sub\\Deep.spp", true, base + "sub/Deep.spp"},  // the drive is dropped
        {"\\\\sub\\\\Deep.spp", true, base + "sub/Deep.spp"},  // the separator is not doubled
        {"SUB\\deep.SPP", true, base + "sub/Deep.spp"},      // matched without regard to case
        {"..\\outside\\Secret.spp", true, std::nullopt},
        {"sub\\..\\..\\outside\\Secret.spp", true, std::nullopt},
        {"escape\\Secret.spp", true, std::nullopt},          // a link out of the tree
        {"", true, std::nullopt},
        {".\\", true, std::nullopt},
        {base + "Other.spp", false, base + "Other.spp"},
        {dir.file("outside/Secret.spp"), false, std::nullopt},
        {"C:\\Projects\\Other.spp", false, std::nullopt},
        {"/etc/passwd", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(resolveLinkedProjectPath(linking, c.stored, c.relative), c.path);
    }
    EXPECT_EQ(resolveLinkedProjectPath("Main.spp", "Other.spp", true), std::nullopt);  // no folder to confine to
}

TEST(AppCommands, SampleProjectNamesFollowTheInterfaceLanguage) {
    const auto en = sampleProjectNames(false);
    // Fatal, because the lines below index both elements.
    ASSERT_EQ(en.size(), 2u);
    EXPECT_EQ(en[0].project, "KRVProDemo.spp");
    EXPECT_EQ(en[0].instructions, "KRVPDemoInst.wrd");
    EXPECT_EQ(en[1].project, "KRVPDemo.spp");
    EXPECT_EQ(en[1].instructions, "KRVDemoInst.wrd");
    const auto fr = sampleProjectNames(true);
    EXPECT_EQ(fr[0].project, "PVBProDemo.spp");
    EXPECT_EQ(fr[1].instructions, "PVBDemoInst.wrd");
    EXPECT_EQ(sampleProjectMissingText(false), "Sorry, the demo project file is not available.");
    EXPECT_EQ(sampleProjectMissingText(true), "Fichier de projet de démonstration pas disponible.");
}

TEST(AppCommands, SampleProjectIsFoundInDocumentsThenCopiedFromTheInstallationThenBesideTheProgram) {
    const SampleProjectFolders folders{"/home/u/Documents/", "/usr/share/", "/opt/orvalin/"};
    const std::string docs = "/home/u/Documents/KRV-Edit Projects/KRVProDemo.spp";
    const std::string installed = "/usr/share/Halvorn/KRV-Edit Professional/KRVProDemo.spp";
    const std::string program = "/opt/orvalin/KRVProDemo.spp";
    struct Case {
        const char* name;
        std::set<std::string> present;
        bool copyWorks;
        std::optional<std::string> found;
        // Tells whether a copy was attempted, not whether it worked: the failing copy also expects
        // true, with the program's own file as the result.
        bool copied;
    };
    const Case cases[] = {
        {"in documents", {docs, installed, program}, true, docs, false},
        {"installed: copied into documents", {installed, program}, true, docs, true},
        {"copy fails: beside the program", {installed, program}, false, program, true},
        {"only beside the program", {program}, true, program, false},
        {"nowhere", {}, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool copied = false;
        // After a successful copy the documents path is the answer although present still lacks
        // it, so the copy's return value has to be enough; a second existence check would break
        // that row.
        SampleProjectFiles files{[&](const std::string& p) { return c.present.count(p) != 0; },
                                 [&](const std::string& target, const std::string& source) {
                                     copied = true;
                                     EXPECT_EQ(target, docs);
                                     EXPECT_EQ(source, installed);
                                     return c.copyWorks;
                                 }};
        EXPECT_EQ(locateSampleProject("KRVProDemo.spp", folders, files), c.found);
        EXPECT_EQ(copied, c.copied);
    }
}

// The open prompt used to start in the program's private temporary folder,
// the default of a folder never chosen; it starts where the user's projects are.
TEST(AppCommands, TheOpenPromptStartsWhereTheUsersProjectsAre) {
    const std::string docs = "/home/me/Documents/";
    const std::string temp = "/tmp/orvalin-1000";
    // The temporary folder is listed as existing, so its refusal has to come from the rule about
    // temp and not from a missing folder.
    const std::set<std::string> folders = {"/home/me/Documents/KRV-Edit Projects/", "/srv/jobs/", temp + "/",
                                           "/home/other/Documents/"};
    struct Case {
        std::string remembered;
        std::string documents;
        std::string start;
    } cases[] = {
        {"/srv/jobs/", docs, "/srv/jobs/"},
        {temp + "/", docs, docs + "KRV-Edit Projects/"},
        {temp + "/sub/", docs, docs + "KRV-Edit Projects/"},
        {"", docs, docs + "KRV-Edit Projects/"},
        {temp + "/", "/home/other/Documents/", "/home/other/Documents/"},  // no projects folder there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        EXPECT_EQ(openPromptFolder(c.remembered, c.documents, temp,
                                   [&](const std::string& f) {
                                       // Matches a folder with or without its final slash, so
                                       // /srv/jobs and /srv/jobs/ are the same. back() needs a
                                       // non-empty string, so an empty remembered folder has to be
                                       // ruled out before this is asked.
                                       return folders.count(f.back() == '/' ? f : f + "/") > 0;
                                   }),
                  c.start);
    }
}
