/*
 * Checks how the start arguments are sorted into a language switch, a project file and ignored
 * tokens, and how the program's file name selects a resource bundle. parseCommandLine takes the
 * tokens and, optionally, the caller's working folder, which decides whether a relative path can
 * be used. The tables hold one case per row and compare the parts of the result separately.
 */
#include "shell/app/commandline.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(CommandLine, SwitchesAreWholeTokensInAnyCase) {
    struct Case {
        std::vector<std::string> args;
        // Has no value when no switch was given, which keeps that case apart from an explicit
        // choice of English.
        std::optional<bool> french;
        std::string file;
        size_t ignored;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", 0},
        {{"/f"}, true, "", 0},
        {{"/F"}, true, "", 0},
        {{"-f"}, true, "", 0},
        {{"-E"}, false, "", 0},
        {{"/f", "/e"}, false, "", 0},  // the last switch wins
        {{"/fr"}, std::nullopt, "/fr", 0},  // a longer token is a path, not a switch
        {{"-french"}, std::nullopt, "", 1},
        {{"f"}, std::nullopt, "", 1},  // no working folder: a relative path names nothing
        {{"/home/u/My Project.spp", "/f"}, true, "/home/u/My Project.spp", 0},
        {{"relative.spp"}, std::nullopt, "", 1},
        {{"/"}, std::nullopt, "", 1},
    };
    // The slash serves both switches and absolute paths, so /fr becomes a file while -french is
    // ignored. A lone / names no file and is counted as ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.french, c.french);
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.ignored.size(), c.ignored);
    }
}

TEST(CommandLine, ARelativePathIsTakenFromTheCallersWorkingFolder) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
        size_t ignored;
    };
    const Case cases[] = {
        {{"relative.spp"}, "/home/u/work/relative.spp", 0},
        {{"sub/x.spp", "/f"}, "/home/u/work/sub/x.spp", 0},
        {{"../up.spp"}, "/home/u/up.spp", 0},
        {{"./My Project.spp"}, "/home/u/work/My Project.spp", 0},
        {{"/abs/a.spp"}, "/abs/a.spp", 0},
        {{"-x", "b.spp"}, "/home/u/work/b.spp", 1},
        {{"a.spp", "/abs/b.spp"}, "/abs/b.spp", 0},  // the last one wins
    };
    // Dot segments are resolved as well: ../up.spp against /home/u/work gives /home/u/up.spp. An
    // unknown switch such as -x is not joined to the folder but counted as ignored, and a path
    // replaced by a later one is not counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine cl = parseCommandLine(c.args, "/home/u/work");
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.ignored.size(), c.ignored);
        EXPECT_TRUE(cl.file.empty() || cl.file[0] == '/');
    }
}

TEST(CommandLine, BundleNameFollowsTheProgramFileName) {
    struct Case {
        const char* program;
        bool french;
        const char* bundle;
    };
    const Case cases[] = {
        {"Orvalin", false, "KRVResE"},      {"Orvalin", true, "KRVResF"},
        {"ORVALIN.EXE", false, "KRVResE"},  {"orvalin-debug", true, "KRVResF"},
        {"Orvali", false, "InstResE"},      {"Setup", true, "InstResF"},
        {"", false, "InstResE"},            {"XOrvalin", false, "InstResE"},
    };
    // A name that begins with orvalin in any case, whatever follows, gets the KRVRes bundle, and
    // another name gets InstRes. Orvali is one letter short and XOrvalin has the word in the wrong
    // place, so both fall to InstRes. The last letter is F for French and E otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(languageBundleName(c.program, c.french), c.bundle);
    }
}
