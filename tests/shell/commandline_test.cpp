/*
 * Checks the parsing of start arguments when no working folder is passed, and the choice of
 * resource bundle by program name. Each table row gives the tokens and the expected language, file
 * and number of ignored tokens; the bundle cases need just a name and a language.
 */
#include "shell/commandline.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(CommandLine, SwitchesAreWholeTokensInAnyCase) {
    struct Case {
        std::vector<std::string> args;
        // Empty means that no switch was seen, so a caller can tell it from a false that /e or -E
        // set.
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
        {{"f"}, std::nullopt, "", 1},
        {{"/home/u/My Project.spp", "/f"}, true, "/home/u/My Project.spp", 0},
        {{"relative.spp"}, std::nullopt, "", 1},  // only an absolute path names a file
        {{"/"}, std::nullopt, "", 1},
    };
    // A token is first matched whole against the switches, so /fr is not read as /f. What remains
    // is a file if it starts with a slash and has more after it. Tokens such as f, relative.spp
    // and a lone / therefore raise the ignored count and leave the file empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CommandLine cl = parseCommandLine(c.args);
        EXPECT_EQ(cl.french, c.french);
        EXPECT_EQ(cl.file, c.file);
        EXPECT_EQ(cl.ignored.size(), c.ignored);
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
    // The comparison looks at the start of the name and disregards case, so ORVALIN.EXE and
    // orvalin-debug both match. An empty name matches nothing and gets the InstRes bundle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(languageBundleName(c.program, c.french), c.bundle);
    }
}
