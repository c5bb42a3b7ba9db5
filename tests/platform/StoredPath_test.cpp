#include "platform/StoredPath.h"
#include "tests/support/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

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
        auto got = confinePath(base, c.stored);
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
    EXPECT_FALSE(confinePath(dir.path() + "/export", "link\\secret").has_value());
}
