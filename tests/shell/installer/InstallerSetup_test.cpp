// The installer dialog's decisions without its widgets: release, folders,
// pending edits, enabled controls and the folders remembered per release.
#include "shell/installer/InstallerSetup.h"

#include <gtest/gtest.h>

#include <map>

namespace orvalin::shell::installer {
namespace {

// Keeps the remembered folders in memory, keyed by release year and name together, so the same
// name can hold a different folder for each release.
struct MemoryFolders : InstallationFolders {
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::optional<std::string> get(const std::string& release, const std::string& name) const override {
        auto it = values.find({release, name});
        // A missing entry gives no value, which stays distinct from a stored empty text.
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void set(const std::string& release, const std::string& name, const std::string& text) override {
        values[{release, name}] = text;
    }
    void remove(const std::string& release, const std::string& name) override { values.erase({release, name}); }
};

// Bit 28 says that an index is present, and the index 31 starts at bit 8.
constexpr uint32_t kRelease2011 = (1u << 28) | (31u << 8);
const std::string kDocs = "/home/writer/Documents";

TEST(InstallerSetup, ReleaseIndexAndYear) {
    struct Case {
        uint32_t field;
        int index;
        const char* year;
    };
    // The index is a position in a table and not a year offset: 25 is 2008, 31 is 2011 and 34 is
    // 2012. Without bit 28, or with an index beyond the table, the result is 25.
    const Case cases[] = {
        {0, 25, "2008"},                      // no bit 28: the default release
        {(1u << 28) | (0u << 8), 0, "1900"},  //
        {kRelease2011, 31, "2011"},           //
        {(1u << 28) | (34u << 8), 34, "2012"},
        {(1u << 28) | (200u << 8), 25, "2008"},  // beyond the table
        {31u << 8, 25, "2008"},                  // index without bit 28 is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(releaseIndexOf(c.field), c.index);
        EXPECT_EQ(releaseYear(c.index), c.year);
    }
}

TEST(InstallerSetup, TargetsComeFromTheProfileOrTheDefaults) {
    MemoryFolders stored;
    stored.values[{"2011", "WordFrench"}] = "/srv/masters/fr/";
    stored.values[{"2011", "KRVPlusEnglish"}] = "../escape/";  // not a usable folder: the default stands
    // Stored for another release, so the 2011 setup must not pick it up.
    stored.values[{"2008", "WordEnglish"}] = "/other/release/";
    InstallerSetup setup(kRelease2011, kDocs, false, stored);
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::French), "/srv/masters/fr/");
    // The year in the middle follows the release, but the last folder keeps its "KRV2008" under
    // 2011 too.
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::English),
              "/home/writer/Documents/Masters 2011/Word/KRV2008/");
    EXPECT_EQ(setup.target(kFormatStructured, FolderLanguage::English),
              "/home/writer/Documents/Masters 2011/Structured/DUZI2008/");
    EXPECT_EQ(setup.target(kFormatPlus, FolderLanguage::English),
              "/home/writer/Documents/Masters 2011/KRV-Edit Plus/KRV2008/");
    EXPECT_EQ(setup.windowTitle("Master Installer"), "Master Installer  (revision 2011)");
    InstallerSetup french(0, kDocs, true, stored);
    EXPECT_EQ(french.windowTitle("Installation"), "Installation  (jour 2008)");
}

TEST(InstallerSetup, UsableFolders) {
    EXPECT_TRUE(isUsableFolder("/a/b c/"));
    // Refused are empty and relative paths, any "." or ".." part, and control characters. Spaces
    // are allowed here, unlike in the names that isSafeFileName accepts.
    for (const char* bad : {"", "relative/", "/a/../b/", "/a/./b", "/..", "/a/\x01/"})
        EXPECT_FALSE(isUsableFolder(bad)) << bad;
}

TEST(InstallerSetup, ATypedTargetGetsItsSlashWhenLeftOrOnATabChange) {
    MemoryFolders stored;
    InstallerSetup setup(0, kDocs, false, stored);
    setup.initialise();
    EXPECT_EQ(setup.current(), kFormatStructured);
    // While typing, the text is kept exactly as entered; the slash is added only on commit, so it
    // does not get in the way of further typing.
    setup.englishEdited("/x/structured");
    EXPECT_EQ(setup.target(kFormatStructured, FolderLanguage::English), "/x/structured");
    setup.commitEnglish();
    EXPECT_EQ(setup.target(kFormatStructured, FolderLanguage::English), "/x/structured/");

    setup.tabChanged(kFormatWord);
    // Both edits belong to the Word format, so the tab change has to commit them before it makes
    // another format current.
    setup.frenchEdited("/y/word-fr");
    setup.englishEdited("");
    setup.tabChanged(kFormatStructured);  // commits both
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::French), "/y/word-fr/");
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::English), "");  // an empty target stays empty
}

TEST(InstallerSetup, BrowsingReplacesTheWholeTarget) {
    MemoryFolders stored;
    InstallerSetup setup(0, kDocs, false, stored);
    setup.initialise();
    setup.tabChanged(kFormatWord);
    setup.englishEdited("/custom/name/");
    // The chosen folder gets the language's default last folder added, so "/media/usb" becomes
    // "/media/usb/KRV2008/" and nothing of "/custom/name/" remains.
    setup.browsed(FolderLanguage::English, "/media/usb");
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::English), "/media/usb/KRV2008/");
    // A slash already at the end is not doubled, and French has its own last folder.
    setup.browsed(FolderLanguage::French, "/media/usb/");
    EXPECT_EQ(setup.target(kFormatWord, FolderLanguage::French), "/media/usb/PVB2008/");
    EXPECT_EQ(setup.browseTitle(FolderLanguage::French), "Select target folder for French Microsoft Word structured masters:");
}

TEST(InstallerSetup, ControlsFollowTheChecksAndTheCurrentFormat) {
    MemoryFolders stored;
    InstallerSetup setup(0, kDocs, false, stored);
    // Starts with structured current and with structured and Word checked, which is why the Word
    // options are available at once.
    setup.initialise();
    InstallerControls c = setup.controls();
    EXPECT_TRUE(c.englishEdit);
    EXPECT_FALSE(c.frenchEdit);
    EXPECT_TRUE(c.wordOptions);
    EXPECT_TRUE(c.numberFormat);
    // Structured has a single folder for both languages, so the label names no language; it does
    // once a format with two folders is current.
    EXPECT_EQ(c.englishBrowseLabel, "Browse");

    // Unchecking the current format disables its edits without changing the tab.
    EXPECT_EQ(setup.formatClicked(kFormatStructured), -1);
    // The -1 returned above means that no tab change is needed.
    EXPECT_EQ(setup.current(), kFormatStructured);
    EXPECT_FALSE(setup.controls().englishEdit);

    // Checking a box makes its format current.
    EXPECT_EQ(setup.formatClicked(kFormatPlus), kFormatPlus);
    c = setup.controls();
    EXPECT_TRUE(c.englishEdit && c.frenchEdit);
    EXPECT_EQ(c.englishBrowseLabel, "Browse English");
    EXPECT_EQ(c.frenchText, setup.target(kFormatPlus, FolderLanguage::French));

    setup.formatClicked(kFormatWord);  // unchecked now
    c = setup.controls();
    EXPECT_FALSE(c.wordOptions);
    EXPECT_TRUE(c.numberFormat);  // KRV-Edit/Plus still checked
    // Unchecks the last format that uses the number format, since Word went off just before.
    setup.formatClicked(kFormatPlus);
    EXPECT_FALSE(setup.controls().numberFormat);
}

TEST(InstallerSetup, AfterAnInstallOnlyDifferentFoldersAreRemembered) {
    MemoryFolders stored;
    // One value for the release under test and one for another, to show that a removal touches
    // only its own release.
    stored.values[{"2008", "Professional"}] = "/old/structured/";
    stored.values[{"2011", "Professional"}] = "/other/year/";
    InstallerSetup setup(0, kDocs, false, stored);
    setup.initialise();
    // Back to the default: the remembered value goes.
    setup.englishEdited(setup.defaultTarget(kFormatStructured, FolderLanguage::English));
    setup.tabChanged(kFormatWord);
    setup.englishEdited("/srv/word/");
    // Compares each target with its default: one that differs is stored, and one that equals it
    // has its stored value removed, so a later change of the default is not hidden by an old copy.
    setup.rememberFolders(stored);
    EXPECT_FALSE(stored.get("2008", "Professional"));
    EXPECT_EQ(stored.get("2008", "WordEnglish"), "/srv/word/");
    EXPECT_FALSE(stored.get("2008", "WordFrench"));  // the default
    EXPECT_EQ(stored.get("2011", "Professional"), "/other/year/");  // another release untouched
}

}  // namespace
}  // namespace orvalin::shell::installer
