/*
 * Checks the settings object that reads and writes the user interface language and other options
 * through a profile. The tests put values into a MemoryProfile, build SysioSettings on it and look
 * at either the object's answers or the text left in the profile. The object also makes its inner
 * settings reachable through programSettings for as long as it exists.
 */
#include "shell/app/SysioSettings.h"

#include "store/settings/OdbcDefaults.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;
using orvalin::store::MemoryProfile;

namespace {

// No data source in these tests.
class NoDefaults : public orvalin::store::ProjectDefaultsSource {
public:
    // A default-constructed read gives the settings no stored row to draw on, so the results come
    // from the profile alone.
    orvalin::store::ProjectDefaultsRead readFirstRow() override { return {}; }
};

std::unique_ptr<SysioSettings> makeSettings(MemoryProfile& p) {
    return std::make_unique<SysioSettings>(p, std::make_shared<NoDefaults>());
}

}  // namespace

TEST(SysioSettings, IsTheProgramSettingsWhileItLives) {
    MemoryProfile profile;
    // Building the object is enough to publish its settings, and destroying it must withdraw the
    // pointer, or later callers would hold a dangling one.
    auto s = makeSettings(profile);
    EXPECT_EQ(orvalin::store::programSettings(), &s->sysio());
    s.reset();
    EXPECT_EQ(orvalin::store::programSettings(), nullptr);
}

TEST(SysioSettings, StoredLanguageFromTheUserThenTheMachine) {
    struct Case {
        const char* user;     // nullptr: absent
        const char* machine;  // nullptr: absent
        bool found;
        bool french;
    } cases[] = {
        {"FRENCH", nullptr, true, true},   {"french", nullptr, true, true},
        {"English", "FRENCH", true, false}, {"Deutsch", nullptr, true, false},
        {nullptr, "French", true, true},    {nullptr, nullptr, false, true},
        {"", "FRENCH", true, true},
    };
    // The user's value comes before the machine's: English over FRENCH gives false. An empty user
    // value counts as absent, so the machine's FRENCH is used. A present but unknown word such as
    // Deutsch is still found and means not French.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "-") + "/" + (c.machine ? c.machine : "-"));
        MemoryProfile profile;
        if (c.user)
            profile.setUser("Settings", "UILanguage", c.user);
        if (c.machine)
            profile.setMachine("Settings", "UILanguage", c.machine);
        auto s = makeSettings(profile);
        bool french = true;  // an absent value leaves the flag as it was
        EXPECT_EQ(s->readUILanguage(french), c.found);
        EXPECT_EQ(french, c.french);
    }
}

TEST(SysioSettings, LoadsSavesAndWritesTheRunsLanguageBack) {
    MemoryProfile profile;
    profile.setUser("Settings", "OpenLastProject", "1");
    profile.setUser("Settings", "UILanguage", "English");
    auto s = makeSettings(profile);
    // Defaults and folders are set up before loading. The stored 1 for OpenLastProject has no
    // effect until loadSettings reads it.
    s->setDefaults();
    s->fixFolders();
    EXPECT_FALSE(s->programFileName().empty());
    EXPECT_EQ(s->programFolder().back(), '/');
    EXPECT_FALSE(s->openLastProject());  // not loaded yet
    s->loadSettings();
    EXPECT_TRUE(s->openLastProject());
    // The run's language differs from the stored English, so reading French afterwards proves that
    // saving wrote it back. OpenLastProject must come through the same save still as 1.
    s->setUILanguage(true);
    s->saveSettings();
    s->enableDebuggingData();
    EXPECT_EQ(profile.readText("Settings", "UILanguage"), "French");
    EXPECT_EQ(profile.readText("Settings", "ViewDebuggingData"), "1");
    EXPECT_EQ(profile.readText("Settings", "OpenLastProject"), "1");
}
