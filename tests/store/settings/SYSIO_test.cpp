/*
 * Checks how SYSIO moves SystemSettings between memory and a stored profile: which stored texts
 * are accepted, what an absent or bad value falls back to, and which values a save writes. The
 * usual path is to fill a profile, build a SYSIO on it, call loadSettings, change fields through
 * settings(), call saveSettings, then inspect the profile. Most SYSIO tests use a MemoryProfile,
 * whose log shows each write, and a message sink that captures error boxes. The Profile tests at
 * the end cover integer parsing and real INI files written through QSettings.
 */
#include "store/settings/OdbcDefaults.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"

#include "platform/TempFiles.h"

#include "platform/MessageSink.h"
#include "tests/support/TestFolder.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

// The section the settings live in; it is also the prefix of their log entries, as in "w
// Settings/FirstTimeIn=1".
constexpr const char* kS = "Settings";

// Data-source defaults as a test wants them.
class FakeDefaults : public ProjectDefaultsSource {
public:
    // Handed back unchanged by each readFirstRow call. The two factories differ in the row alone:
    // empty() gives a source that opens but sets no row, withRow() adds a default-constructed one.
    ProjectDefaultsRead next;
    int reads = 0;
    ProjectDefaultsRead readFirstRow() override {
        ++reads;
        return next;
    }
    static std::shared_ptr<FakeDefaults> empty() {
        auto f = std::make_shared<FakeDefaults>();
        f->next.opened = true;
        return f;
    }
    static std::shared_ptr<FakeDefaults> withRow() {
        auto f = empty();
        f->next.first = ProjectDefaultsRow{};
        return f;
    }
};

// Member order matters here. Members are destroyed in reverse, so sys goes first, while the
// profile it works on still exists, and scope ends before the sink it points at.
struct Loaded {
    MemoryProfile profile;
    std::shared_ptr<FakeDefaults> defaults = FakeDefaults::empty();
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
    std::unique_ptr<SYSIO> sys;

    // Builds a new SYSIO on the same profile, so a second call acts like a restart of the program
    // with the stored values kept. It also destroys the previous SYSIO, so a reference returned by
    // an earlier call must not be used afterwards.
    SYSIO& load() {
        sys = std::make_unique<SYSIO>(profile, defaults);
        sys->loadSettings();
        return *sys;
    }
};

// The pointer to member lets one loop reach any of these fields as s.*c.field. The fields are
// int32_t holding 0 or 1, not bool.
struct BoolCase {
    const char* name;
    int32_t SystemSettings::*field;
    int32_t def;
};

// The same token gives both the stored name and the field, so the two cannot drift apart:
// B(OpenLastProject, 0) becomes {"OpenLastProject", &SystemSettings::OpenLastProject, 0}. A field
// whose stored name differs from its C++ name cannot go in this table.
#define B(name, def) BoolCase{#name, &SystemSettings::name, def}
// Every stored boolean with its built-in default.
const BoolCase kBools[] = {
    B(EditOpenWindowsFull, 1), B(EditShowIconBar, 1), B(TrackListToTree, 1),
    B(ViewImportedSections, 1), B(AllowChanges2Imported, 1), B(ViewStructuredSections, 1),
    B(ShowSectionMarkup, 1), B(ShowStandardHyperlinks, 1), B(HeaderSectionNumberFormatExpanded, 1),
    B(DefaultWordExportHeaderFormatLineAbove, 1), B(DefaultWordExportHeaderFormatLineBelow, 1),
    B(DefaultWordExportPartNameUnderlined, 1), B(DefaultWordExportArticleUnderlined, 1),
    B(DefaultWordExportSpecNoteUnderlined, 1), B(DefaultWordExportDoubleSidedMargins, 1),
    B(AutoSaveSectionEdits, 1), B(ShowDebugHeaderStatusBar, 1),
    B(EditFitTextInWindow, 0), B(SuppressRepaginateOnSave, 0),
    B(SuppressAutoFormatOnOpenAndPrint, 0), B(ViewRetiredSections, 0), B(TrackTreeToList, 0),
    B(ShowUserNameOverUserNumber, 0), B(ViewSectionListByDivision, 0),
    B(ViewSectionsForTranslation, 0), B(AutoOpenHeaderWindow, 0),
    B(HeaderSectionNumberWidthAdjust, 0), B(HeaderSectionNumberMatchLongerFormat, 0),
    B(DefaultWordExportAutoNumberParagraphs, 0), B(DefaultWordExportUseProjectAttributes, 0),
    B(DefaultWordExportCSCPageLayout, 0), B(DefaultWordExportCSCLayoutFormat, 0),
    B(DefaultWordExportHeaderFormat, 0), B(DefaultWordExportHeaderFormatBold, 0),
    B(DefaultWordExportHeaderFormatUppercase, 0), B(DefaultWordExportPartNameBold, 0),
    B(DefaultWordExportArticleBold, 0), B(DefaultWordExportArticleUppercase, 0),
    B(DefaultWordExportSpecNoteBold, 0), B(DefaultWordExportSpecNoteHidden, 0),
    B(DefaultWordExportSendEndOfSection, 0), B(DefaultWordExportSendEndOfSectionBold, 0),
    B(DefaultPrintAlignCSCArticleTitles, 0), B(PrintAllSeparatorPages, 0),
    B(PrintFloatingFooter, 0), B(OpenLastProject, 0), B(OpenProjectMaximised, 0),
    B(ViewDebuggingData, 0), B(ViewSaveOverSections, 0), B(ViewRemovedSections, 0),
};
#undef B

// Booleans that loadSettings reads but saveSettings leaves alone, even when the stored value is
// absent or disagrees with the field. ViewDebuggingData gets into the profile through
// enableDebuggingData instead.
bool neverWritten(const std::string& name) {
    return name == "ViewDebuggingData" || name == "ViewSaveOverSections" ||
           name == "ShowDebugHeaderStatusBar" || name == "ViewRemovedSections";
}

}  // namespace

TEST(SYSIO, BuiltInDefaults) {
    SystemSettings s;
    setSystemSettingsDefaults(s);
    for (const BoolCase& c : kBools) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.*c.field, c.def);
    }
    EXPECT_EQ(s.TreeShowsProjectRoot, 1);
    EXPECT_EQ(s.StandardLinksInSeparateWindow, 0);
    EXPECT_EQ(s.PrintAlignCSCPartName, 0);
    EXPECT_EQ(s.UnnamedSwitch, 1);
    EXPECT_EQ(s.DefaultNewProjectHeaderLayout, 1);
    EXPECT_EQ(s.DefaultViewLanguage, 0);
    EXPECT_EQ(s.OpenProjectWithSavedProperties, 0);
    EXPECT_EQ(s.FirstTimeIn, 1);
    EXPECT_EQ(s.windowsDrive, "c:");
    EXPECT_EQ(s.osClass, kOsOther);
    EXPECT_TRUE(s.programFolder.empty());
    EXPECT_TRUE(s.AddFilePath.empty());
    EXPECT_FALSE(s.OpenProjectPath.empty());
    EXPECT_EQ(s.OpenProjectPath.back(), '/');
    // By default column i stands at place i and is switched on. The column list test relies on
    // this, because words it cannot use keep these values.
    for (int i = 0; i < kFileListColumns; ++i) {
        EXPECT_EQ(s.FileListColumnOrderIndices[i], i);
        EXPECT_EQ(s.FileListColumnEnabledSwitches[i], 1);
    }
    EXPECT_EQ(sectionNumberFormatMode(s), 2);
}

// The folders that once defaulted to "C:\\Temp\\" point at the program's
// private per-user temporary folder, not the shared system one.
TEST(SYSIO, TemporaryFolderDefaultsAreThePrivateFolder) {
    orvalin::testing::TestFolder folder;
    // The override has to be in place before the defaults are set, since that call is what works
    // out the folder.
    orvalin::platform::setPrivateTempFolderForTests(folder.file("private"));
    SystemSettings s;
    setSystemSettingsDefaults(s);
    // The override is process-wide, so it is replaced as soon as s is filled. The paths in s are
    // strings of their own and still name the private folder in the checks below.
    orvalin::platform::setPrivateTempFolderForTests("");
    // Folder settings end in '/', so a file name can be appended to them directly.
    const std::string expected = folder.file("private") + "/";
    for (const std::string* path : {&s.OpenProjectPath, &s.OpenSectionPath, &s.ImportKRV1ProjectPath,
                                    &s.ExportEditorFormatPath, &s.ExportWordPath, &s.ExportExternalFilePath})
        EXPECT_EQ(*path, expected);
    EXPECT_EQ(s.MultiFileOpenPath, "/");
}

// Runs each boolean through each kind of stored text with a fresh profile. Reading has three
// outcomes: "1" is true, any other number is false, and an absent or non-numeric text keeps the
// default.
TEST(SYSIO, BooleanReadAndWriteRules) {
    struct Stored {
        const char* text;  // nullptr: absent
        bool differentFromDefault;
    };
    for (const BoolCase& c : kBools) {
        SCOPED_TRACE(c.name);
        // stored text -> field value (-1: the default stays)
        const std::pair<const char*, int> reads[] = {
            {nullptr, -1}, {"1", 1}, {"0", 0}, {"2", 0}, {"-1", 0}, {"yes", -1}, {"", -1}};
        for (auto [text, want] : reads) {
            SCOPED_TRACE(text ? text : "(absent)");
            Loaded l;
            if (text)
                l.profile.setUser(kS, c.name, text);
            SYSIO& sys = l.load();
            EXPECT_EQ(sys.settings().*c.field, want < 0 ? c.def : want);
            // Drops whatever was logged up to now, so the search below sees what the save did and
            // nothing else.
            l.profile.log.clear();
            ASSERT_EQ(sys.saveSettings(), 1);
            // The trailing '=' is needed because some names begin with another name: without it, a
            // write of DefaultWordExportHeaderFormatBold would also count as a write of
            // DefaultWordExportHeaderFormat.
            const std::string written = std::string("w Settings/") + c.name + "=";
            bool wrote = false;
            for (const auto& line : l.profile.log)
                wrote |= line.rfind(written, 0) == 0;
            // Written when the stored number does not already say the field's value.
            bool agrees = text && ((want == 1 && std::string(text) == "1") ||
                                   (want == 0 && std::string(text) == "0"));
            // A stored "2" reads as 0, but the text is not "0", so a write is expected. A stored
            // "yes" keeps the default and is replaced by it, and an absent value is added. A
            // stored "1" or "0" already says what the field holds and stays as it is.
            EXPECT_EQ(wrote, !neverWritten(c.name) && !agrees);
        }
    }
}

// One of the two settings defaults to 0 and the other to 1, which shows that "2" really reads as
// false and does not just leave the default in place.
TEST(SYSIO, StoredTwoReadsFalseAndIsRewritten) {
    Loaded l;
    l.profile.setUser(kS, "OpenLastProject", "2");
    l.profile.setUser(kS, "AutoSaveSectionEdits", "2");
    SYSIO& sys = l.load();
    EXPECT_EQ(sys.settings().OpenLastProject, 0);
    EXPECT_EQ(sys.settings().AutoSaveSectionEdits, 0);
    // The save has to compare the field with the number 1, not with "non-zero". If "2" counted as
    // already true, this change would be skipped and the setting would read false again at the
    // next start.
    sys.settings().AutoSaveSectionEdits = 1;  // the user sets it again
    ASSERT_EQ(sys.saveSettings(), 1);
    EXPECT_EQ(l.profile.readText(kS, "OpenLastProject"), "0");
    EXPECT_EQ(l.profile.readText(kS, "AutoSaveSectionEdits"), "1");
}

// Integer settings do not share one rule. The two language numbers take the user value, then the
// machine one, then keep the field. DefaultNewProjectHeaderLayout turns 7 into 0 but keeps the
// field when absent, while DefaultProjectEditor becomes 0 when absent.
// OpenProjectWithSavedProperties is stored one higher than the field, and 9 is ignored.
TEST(SYSIO, IntegerRules) {
    struct Case {
        const char* name;
        const char* stored;   // nullptr: absent
        const char* machine;  // nullptr: absent
        // Put in the field before loading, to tell "kept" from "set to the default": an absent
        // DefaultNewProjectHeaderLayout that starts at 2 stays 2, although its built-in default is
        // 1.
        int32_t start;
        int32_t want;
        // Whether the data source offers a row. A stored 3 loads as 2 with a row, and as 0 without
        // one.
        bool dataSourceRow;
    };
    const Case cases[] = {
        {"DefaultViewLanguage", "1", "0", 0, 1, false},
        {"DefaultViewLanguage", nullptr, "1", 0, 1, false},
        {"DefaultViewLanguage", nullptr, nullptr, 0, 0, false},
        {"DefaultViewLanguage", nullptr, "junk", 0, 0, false},
        {"DefaultNewProjectLanguage", nullptr, "1", 0, 1, false},
        {"DefaultNewProjectLanguage", "0", "1", 0, 0, false},
        {"DefaultNewProjectHeaderLayout", "2", nullptr, 1, 2, false},
        {"DefaultNewProjectHeaderLayout", "1", nullptr, 2, 1, false},
        {"DefaultNewProjectHeaderLayout", "7", nullptr, 1, 0, false},
        {"DefaultNewProjectHeaderLayout", nullptr, nullptr, 2, 2, false},
        {"DefaultFiltertoPrivatePublic", "3", nullptr, 0, 3, false},
        {"ViewHeaderSectionLayout", "5", nullptr, 0, 5, false},
        {"DefaultProjectEditor", nullptr, nullptr, 1, 0, false},
        {"DefaultProjectEditor", "-1", nullptr, 1, 1, false},
        {"DefaultProjectEditor", "1", nullptr, 0, 1, false},
        {"OpenProjectWithSavedProperties", "1", nullptr, 2, 0, false},
        {"OpenProjectWithSavedProperties", "2", nullptr, 0, 1, false},
        {"OpenProjectWithSavedProperties", "3", nullptr, 0, 2, true},
        {"OpenProjectWithSavedProperties", "3", nullptr, 1, 0, false},
        {"OpenProjectWithSavedProperties", "9", nullptr, 1, 1, false},
        {"OpenProjectWithSavedProperties", nullptr, nullptr, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " stored " + (c.stored ? c.stored : "-") +
                     " machine " + (c.machine ? c.machine : "-"));
        Loaded l;
        if (c.dataSourceRow)
            l.defaults = FakeDefaults::withRow();
        if (c.stored)
            l.profile.setUser(kS, c.name, c.stored);
        if (c.machine)
            l.profile.setMachine(kS, c.name, c.machine);
        // load() cannot be used here, because the starting value must go in between construction
        // and loadSettings.
        l.sys = std::make_unique<SYSIO>(l.profile, l.defaults);
        SystemSettings& s = l.sys->settings();
        int32_t* field = nullptr;
        const std::string n = c.name;
        // A new name in the table also needs a line here. Without one, field stays null and the
        // assertion below ends the test before the pointer is used.
        if (n == "DefaultViewLanguage") field = &s.DefaultViewLanguage;
        if (n == "DefaultNewProjectLanguage") field = &s.DefaultNewProjectLanguage;
        if (n == "DefaultNewProjectHeaderLayout") field = &s.DefaultNewProjectHeaderLayout;
        if (n == "DefaultFiltertoPrivatePublic") field = &s.DefaultFiltertoPrivatePublic;
        if (n == "ViewHeaderSectionLayout") field = &s.ViewHeaderSectionLayout;
        if (n == "DefaultProjectEditor") field = &s.DefaultProjectEditor;
        if (n == "OpenProjectWithSavedProperties") field = &s.OpenProjectWithSavedProperties;
        ASSERT_NE(field, nullptr);
        *field = c.start;
        l.sys->loadSettings();
        EXPECT_EQ(*field, c.want);
        // This covers the machine value "junk" too: a text that is not a number is passed over
        // quietly, unlike a machine copy that cannot be read.
        EXPECT_TRUE(l.sink.boxes.empty());
    }
}

TEST(SYSIO, SavedPropertiesAreStoredAsFieldPlusOne) {
    Loaded l;
    // Without a row the round trip would break for 2: it is stored as "3", which then loads as 0.
    l.defaults = FakeDefaults::withRow();
    SYSIO& sys = l.load();
    for (int v : {0, 1, 2}) {
        sys.settings().OpenProjectWithSavedProperties = v;
        ASSERT_EQ(sys.saveSettings(), 1);
        EXPECT_EQ(l.profile.readText(kS, "OpenProjectWithSavedProperties"), std::to_string(v + 1));
        // A value no load produces, so the check below passes only if loadSettings really sets the
        // field again.
        sys.settings().OpenProjectWithSavedProperties = -5;
        sys.loadSettings();
        EXPECT_EQ(sys.settings().OpenProjectWithSavedProperties, v);
    }
}

TEST(SYSIO, FirstRunShowsNoErrorBox) {
    // No machine-wide copy and no user values: a normal first start.
    Loaded l;
    SYSIO& sys = l.load();
    // Neither 0 nor 1, so it shows that getUILanguage leaves its argument alone when it returns 0.
    int32_t french = 7;
    EXPECT_EQ(sys.getUILanguage(french), 0);
    EXPECT_EQ(french, 7);
    EXPECT_TRUE(l.sink.boxes.empty());
    SystemSettings defaults;
    setSystemSettingsDefaults(defaults);
    // Loading an empty profile on a fresh SYSIO must give exactly the built-in defaults, field for
    // field.
    EXPECT_EQ(sys.settings(), defaults);
}

TEST(SYSIO, UnreadableMachineCopyIsReported) {
    Loaded l;
    // Makes machine reads fail, which is different from finding nothing there: a failure shows a
    // box, an absent value does not. In both cases the setting falls back as if no machine value
    // existed.
    l.profile.machineFailure = "Permission denied";
    SYSIO& sys = l.load();
    // An ASSERT, because the next lines index into the boxes and must not run if there are fewer.
    ASSERT_EQ(l.sink.boxes.size(), 2u);  // the two language numbers
    EXPECT_EQ(l.sink.boxes[0].text,
              "SYSIO::GetMyProfileIntFrom_LOCAL_MACHINE: RegQueryValueEx hSecKey failure.\n"
              "Permission denied");
    EXPECT_EQ(sys.settings().DefaultViewLanguage, 0);
    int32_t french = 0;
    EXPECT_EQ(sys.getUILanguage(french), 0);
    ASSERT_EQ(l.sink.boxes.size(), 3u);
    EXPECT_EQ(l.sink.boxes[2].text,
              "SYSIO::GetMyProfileStringFrom_LOCAL_MACHINE: RegQueryValueEx hSecKey failure.\n"
              "Permission denied");
    // A user value needs no machine copy.
    l.profile.setUser(kS, "UILanguage", "French");
    // All three language values need a user text here. Any one left out would be looked up in the
    // failing machine copy and show a box again.
    l.profile.setUser(kS, "DefaultViewLanguage", "1");
    l.profile.setUser(kS, "DefaultNewProjectLanguage", "1");
    l.sink.boxes.clear();
    sys.loadSettings();
    EXPECT_EQ(sys.getUILanguage(french), 1);
    EXPECT_EQ(french, 1);
    EXPECT_TRUE(l.sink.boxes.empty());
}

// The return value says whether a text was found; the argument says whether it was French. Only
// "french" counts, in any mix of capitals, so "Français" is found but gives 0. An empty user text
// falls through to the machine text, and an empty machine text counts as not found.
TEST(SYSIO, InterfaceLanguageText) {
    struct Case {
        const char* user;
        const char* machine;
        int result;
        int32_t french;
    };
    const Case cases[] = {
        {"french", nullptr, 1, 1},   {"FRENCH", "English", 1, 1}, {"Français", nullptr, 1, 0},
        {"English", "French", 1, 0}, {"", "French", 1, 1},        {nullptr, "french", 1, 1},
        {nullptr, "", 0, 5},         {"", nullptr, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "-") + "/" + (c.machine ? c.machine : "-"));
        Loaded l;
        if (c.user)
            l.profile.setUser(kS, "UILanguage", c.user);
        if (c.machine)
            l.profile.setMachine(kS, "UILanguage", c.machine);
        // No loadSettings is needed first, since getUILanguage looks in the profile itself.
        SYSIO sys(l.profile, l.defaults);
        int32_t french = 5;
        EXPECT_EQ(sys.getUILanguage(french), c.result);
        EXPECT_EQ(french, c.french);
        EXPECT_TRUE(l.sink.boxes.empty());
    }
}

TEST(SYSIO, CommandLineLanguageIsWrittenBack) {
    Loaded l;
    l.profile.setUser(kS, "UILanguage", "French");
    SYSIO& sys = l.load();
    EXPECT_EQ(sys.settings().UILanguage, 1);
    // The language is stored as a word, so 0 must replace "French" with "English" for the choice
    // to last until the next start.
    sys.settings().UILanguage = 0;  // "/e" on the command line
    ASSERT_EQ(sys.saveSettings(), 1);
    EXPECT_EQ(l.profile.readText(kS, "UILanguage"), "English");
}

TEST(SYSIO, SaveRightAfterLoadWritesOnlyFirstTimeIn) {
    Loaded l;
    SYSIO& first = l.load();
    // On an empty profile the save also writes values that equal their defaults, because it
    // compares with what is stored and not with the built-in value.
    ASSERT_EQ(first.saveSettings(), 1);  // first run: everything is written once
    EXPECT_FALSE(l.profile.log.empty());
    l.profile.log.clear();

    // This destroys the SYSIO behind first, so first must not be used from here on.
    SYSIO& again = l.load();
    ASSERT_EQ(again.saveSettings(), 1);
    // The message after << is evaluated only when the check fails, and then the log has an entry,
    // so front() is valid.
    EXPECT_TRUE(l.profile.log.empty()) << l.profile.log.front();

    // FirstTimeIn is written from its field whatever was stored.
    l.profile.setUser(kS, "FirstTimeIn", "0");
    SYSIO& third = l.load();
    // The stored "0" does not reach the field, which still holds its default of 1.
    EXPECT_EQ(third.settings().FirstTimeIn, 1);
    ASSERT_EQ(third.saveSettings(), 1);
    // Comparing the whole log proves there was one write and nothing else.
    EXPECT_EQ(l.profile.log, std::vector<std::string>{"w Settings/FirstTimeIn=1"});

    l.profile.log.clear();
    // enableDebuggingData writes at once, without a save. A repeated call succeeds too but writes
    // nothing, so the log stays at one entry.
    EXPECT_EQ(third.enableDebuggingData(), 1);
    EXPECT_EQ(l.profile.log, std::vector<std::string>{"w Settings/ViewDebuggingData=1"});
    EXPECT_EQ(third.enableDebuggingData(), 1);
    EXPECT_EQ(l.profile.log.size(), 1u);
}

// A second start that hands its file to the running program ends before it
// loads the preferences; its save used to write the defaults over them.
TEST(SYSIO, SaveBeforeAnyLoadWritesNothing) {
    Loaded l;
    l.profile.setUser(kS, "UILanguage", "French");
    l.profile.setUser(kS, "OpenLastProject", "1");
    l.profile.setUser(kS, "AutoSaveSectionEdits", "0");
    SYSIO never(l.profile, l.defaults);
    // Filling in the program folders does not count as loading, so the save below must still hold
    // back.
    never.setCWD();
    l.profile.log.clear();
    // A save that is skipped because nothing was loaded reports success, not failure.
    EXPECT_EQ(never.saveSettings(), 1);
    EXPECT_TRUE(l.profile.log.empty()) << l.profile.log.front();
    EXPECT_EQ(l.profile.readText(kS, "UILanguage"), "French");
    EXPECT_EQ(l.profile.readText(kS, "OpenLastProject"), "1");
    // Once loaded, its saves are the ordinary ones.
    never.loadSettings();
    never.settings().OpenLastProject = 0;
    EXPECT_EQ(never.saveSettings(), 1);
    EXPECT_EQ(l.profile.readText(kS, "OpenLastProject"), "0");
}

TEST(SYSIO, TextValues) {
    Loaded l;
    l.profile.setUser(kS, "OpenSectionPath", "/home/u/sections/");
    l.profile.setUser(kS, "AddMSWordFilePath", "");
    // Longer than kSettingsTextMax, so loading has to cut it.
    l.profile.setUser(kS, "SaveFilePath", std::string(400, 'x'));
    SYSIO& sys = l.load();
    SystemSettings& s = sys.settings();
    EXPECT_EQ(s.OpenSectionPath, "/home/u/sections/");
    EXPECT_EQ(s.AddMSWordFilePath, "");
    EXPECT_EQ(s.SaveFilePath, std::string(kSettingsTextMax, 'x'));
    EXPECT_EQ(s.OpenProjectPath.back(), '/');  // absent: the default stays

    l.profile.log.clear();
    s.OpenSectionPath.clear();  // an empty text deletes the value
    s.ImportKRV1ProjectPath = "/srv/old projects/";
    ASSERT_EQ(sys.saveSettings(), 1);
    // readText gives an optional, so this checks that the value is gone, not merely empty.
    EXPECT_FALSE(l.profile.readText(kS, "OpenSectionPath"));
    EXPECT_EQ(l.profile.readText(kS, "ImportKRV1ProjectPath"), "/srv/old projects/");
    // The stored text was still the full 400 characters and differed from the cut field, so the
    // save replaced it with the shorter one.
    EXPECT_EQ(l.profile.readText(kS, "SaveFilePath"), std::string(kSettingsTextMax, 'x'));
    // The empty stored value matched the empty field: no write, no delete.
    for (const auto& line : l.profile.log)
        EXPECT_EQ(line.find("AddMSWordFilePath"), std::string::npos) << line;
}

TEST(SYSIO, LongUtf8TextIsCutOnACharacterBoundary) {
    Loaded l;
    // Leaves one byte of room before a two-byte character. A plain cut at kSettingsTextMax would
    // keep the first byte of é and produce invalid UTF-8, so the whole character is dropped and
    // the result is one byte short of the limit.
    std::string text(kSettingsTextMax - 1, 'a');
    text += "\xc3\xa9\xc3\xa9";  // é é: the first one straddles the limit
    l.profile.setUser(kS, "AddFilePath", text);
    SYSIO& sys = l.load();
    EXPECT_EQ(sys.settings().AddFilePath, std::string(kSettingsTextMax - 1, 'a'));
}

// Lists are read as two-character words, one per column, and each word stands or falls alone. "3"
// is too short and changes nothing, although 3 is a valid column. Words after the ninth are
// ignored, and so are trailing blanks.
TEST(SYSIO, ColumnListsAreParsedAndRangeChecked) {
    struct Case {
        const char* order;
        const char* switches;
        // In "99,-1,xx,02" the first three words are refused and keep 0, 1 and 2, while the fourth
        // sets 2. Column 2 then appears twice: values are checked for range, not for duplicates.
        std::array<int32_t, 9> wantOrder;
        // Switches accept 0 and 1 only, so "05,00,-1" turns off the second column and leaves the
        // others at 1.
        std::array<int32_t, 9> wantSwitches;
    };
    const Case cases[] = {
        {"03,01,02", nullptr, {3, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"3", "0", {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"08,07,06,05,04,03,02,01,00,05,05", "00,01,00,01,00,01,00,01,00",
         {8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0}},
        // out of range or not a number: that word keeps its default
        {"99,-1,xx,02", "05,00,-1", {0, 1, 2, 2, 4, 5, 6, 7, 8}, {1, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"04,05   ", nullptr, {4, 5, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Loaded l;
        l.profile.setUser(kS, "FileListColumnOrderIndices", c.order);
        if (c.switches)
            l.profile.setUser(kS, "FileListColumnEnabledSwitches", c.switches);
        SYSIO& sys = l.load();
        EXPECT_EQ(sys.settings().FileListColumnOrderIndices, c.wantOrder);
        EXPECT_EQ(sys.settings().FileListColumnEnabledSwitches, c.wantSwitches);
    }
    Loaded l;
    SYSIO& sys = l.load();
    // Saving pads each number to two digits, 3 becoming "03", and writes all nine, so the text
    // reads back under the two-character rule.
    sys.settings().FileListColumnOrderIndices = {3, 1, 2, 0, 4, 5, 6, 7, 8};
    ASSERT_EQ(sys.saveSettings(), 1);
    EXPECT_EQ(l.profile.readText(kS, "FileListColumnOrderIndices"), "03,01,02,00,04,05,06,07,08");
    EXPECT_EQ(l.profile.readText(kS, "FileListColumnEnabledSwitches"),
              "01,01,01,01,01,01,01,01,01");
}

TEST(SYSIO, FailedWritesMakeSaveReturnZero) {
    Loaded l;
    SYSIO& sys = l.load();
    l.profile.failWrites = true;
    EXPECT_EQ(sys.saveSettings(), 0);
    // A failed save is reported through the return value alone; telling the user is left to the
    // caller.
    EXPECT_TRUE(l.sink.boxes.empty());
    l.profile.failWrites = false;
    // An earlier failure does not stick: the next save is judged by its own writes.
    EXPECT_EQ(sys.saveSettings(), 1);
}

// A reset is more than putting the built-in defaults back. Those leave programFolder and
// AddFilePath empty, so the values found by setCWD must be carried over, while the loaded
// preferences are dropped.
TEST(SYSIO, ResetPutsDefaultsBackInMemoryOnly) {
    Loaded l;
    l.profile.setUser(kS, "EditShowIconBar", "0");
    l.profile.setUser(kS, "OpenSectionPath", "/x/");
    SYSIO& sys = l.load();
    sys.setCWD();
    // A copy, not a reference, because resetSettings changes the settings in place.
    SystemSettings afterCwd = sys.settings();
    ASSERT_EQ(afterCwd.EditShowIconBar, 0);
    l.profile.log.clear();
    sys.resetSettings();
    EXPECT_TRUE(l.profile.log.empty());
    EXPECT_EQ(sys.settings().EditShowIconBar, 1);
    EXPECT_NE(sys.settings().OpenSectionPath, "/x/");
    EXPECT_EQ(sys.settings().AddFilePath, afterCwd.AddFilePath);
    EXPECT_EQ(sys.settings().programFolder, afterCwd.programFolder);
}

TEST(SYSIO, ProgramFoldersComeFromTheSystem) {
    TestFolder dir;
    ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    ::unsetenv("windir");
    // setCWD takes the folder from the environment as it stands when called, so XDG_DATA_HOME has
    // to be set before that.
    MemoryProfile p;
    SYSIO sys(p, FakeDefaults::empty());
    sys.setCWD();
    const SystemSettings& s = sys.settings();
    EXPECT_EQ(s.currentFolder, std::filesystem::current_path().string() + "/");
    // This is the file name of the running test program, so renaming that program breaks the
    // check.
    EXPECT_EQ(s.programFileName, "store_test");
    EXPECT_EQ(s.programFolder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(s.programFolder + s.programFileName));
    // Unlike currentFolder and programFolder, this one has no trailing slash.
    EXPECT_EQ(s.programFilesFolder, dir.file("data"));
    EXPECT_EQ(s.AddFilePath, dir.file("data") + "/DUZI2008/");
    EXPECT_EQ(s.windowsFolder, "");
    EXPECT_EQ(s.osClass, kOsOther);
}

TEST(SYSIO, UserAndComputerName) {
    // The buffer is zeroed and gethostname is given one byte less, so the name stays terminated
    // even if it is cut to fit.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string n = getUserAndComputerName();
    EXPECT_LE(n.size(), kUserAndComputerNameMax);
    EXPECT_NE(n.find(" on "), std::string::npos);
    // 4 is the length of " on ". In "u on box1" the separator is found at 1, so the host name
    // starts at 5.
    EXPECT_EQ(n.substr(n.find(" on ") + 4), host);
}

TEST(SYSIO, InstallationFolderValues) {
    Loaded l;
    SYSIO& sys = l.load();
    std::string out = "unchanged";
    // An absent value returns 0 and leaves out as it was, so a caller can put a fallback there
    // beforehand.
    EXPECT_EQ(sys.getInstallationFolderValue("2008", "EnglishBase0", out), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(sys.setInstallationFolderValue("2008", "EnglishBase0", "/opt/krv/"), 1);
    // The release name becomes a subsection, joined to "Installation Folders" with a backslash.
    EXPECT_EQ(l.profile.readText("Installation Folders\\2008", "EnglishBase0"), "/opt/krv/");
    EXPECT_EQ(sys.getInstallationFolderValue("2008", "EnglishBase0", out), 1);
    EXPECT_EQ(out, "/opt/krv/");
    l.profile.log.clear();
    // Setting the value that is already stored succeeds without touching the profile.
    EXPECT_EQ(sys.setInstallationFolderValue("2008", "EnglishBase0", "/opt/krv/"), 1);
    EXPECT_TRUE(l.profile.log.empty());
    // An empty folder works as a removal: the next lookup reports the value as absent.
    EXPECT_EQ(sys.setInstallationFolderValue("2008", "EnglishBase0", ""), 1);
    EXPECT_EQ(sys.getInstallationFolderValue("2008", "EnglishBase0", out), 0);
    EXPECT_EQ(sys.setInstallationFolderValue("2008", "FrenchBase0", "/f/"), 1);
    EXPECT_EQ(sys.deleteInstallationFolderValue("2008", "FrenchBase0"), 1);
    EXPECT_FALSE(l.profile.readText("Installation Folders\\2008", "FrenchBase0"));
    // A release name cannot reach another section.
    EXPECT_EQ(sys.setInstallationFolderValue("..\\..\\Settings", "UILanguage", "French"), 0);
    EXPECT_EQ(sys.setInstallationFolderValue("", "x", "y"), 0);
    // The refused call must also have written nothing, and above all not the real language
    // setting.
    EXPECT_FALSE(l.profile.readText(kS, "UILanguage"));
}

TEST(SYSIO, CopyFiles) {
    TestFolder dir;
    dir.write("src/a.spd", "A");
    dir.write("src/b.spd", "B");
    dir.write("src/c.txt", "C");
    MemoryProfile p;
    SYSIO sys(p, FakeDefaults::empty());
    // The destination comes first, the source second. Missing folders on the way to the
    // destination are created.
    EXPECT_EQ(sys.copyFiles(dir.file("out/deep/a.spd"), dir.file("src/a.spd")), 1);
    EXPECT_EQ(TestFolder::read(dir.file("out/deep/a.spd")), "A");
    // With a wildcard source the destination is a folder that receives the matching files, so
    // c.txt stays behind.
    EXPECT_EQ(sys.copyFiles(dir.file("all"), dir.file("src/*.spd")), 1);
    EXPECT_EQ(TestFolder::read(dir.file("all/b.spd")), "B");
    EXPECT_FALSE(std::filesystem::exists(dir.file("all/c.txt")));
    // For a folder source, its contents go straight into the destination: the file lands in
    // tree/c.txt, not tree/src/c.txt.
    EXPECT_EQ(sys.copyFiles(dir.file("tree"), dir.file("src")), 1);
    EXPECT_EQ(TestFolder::read(dir.file("tree/c.txt")), "C");
    EXPECT_EQ(sys.copyFiles(dir.file("x"), dir.file("missing.spd")), 0);
}

// Destroying the registered SYSIO has to clear the program-wide pointer; otherwise
// programSettings() would hand out a dangling one after the inner block.
TEST(SYSIO, ProgramWidePointer) {
    MemoryProfile p;
    {
        SYSIO sys(p, FakeDefaults::empty());
        setProgramSettings(&sys);
        EXPECT_EQ(programSettings(), &sys);
    }
    EXPECT_EQ(programSettings(), nullptr);
}

// ---- the profile files --------------------------------------------------------------

TEST(Profile, IntegerTexts) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"0", 0}, {"42", 42}, {" 7 ", 7}, {"-1", -1}, {"+3", 3}, {"4294967295", -1},
        {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN}, {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt}, {"", std::nullopt}, {"1x", std::nullopt},
        {"x", std::nullopt}, {"-", std::nullopt}, {"1.0", std::nullopt},
    };
    for (auto [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseProfileInt(text), want);
    }
}

TEST(Profile, UnchangedSettingsLeaveTheFileAlone) {
    TestFolder dir;
    // Hand-written, with a comment that any rewrite by QSettings would drop.
    const std::string original =
        "; kept as written\n[Settings]\nEditShowIconBar=0\nUILanguage=French\n"
        "FileListColumnOrderIndices=03,01,02\nOpenSectionPath=/srv/sections/\n";
    const std::string user = dir.write("user.ini", original);
    {
        QSettingsProfile profile(user, "");
        SYSIO sys(profile, FakeDefaults::empty());
        sys.loadSettings();
        EXPECT_EQ(sys.settings().EditShowIconBar, 0);
        EXPECT_EQ(sys.settings().UILanguage, 1);
        // QSettings splits an unquoted INI value at its commas into a list, so the profile has to
        // hand it back as one text for the columns to be read.
        EXPECT_EQ(sys.settings().FileListColumnOrderIndices[0], 3);
        EXPECT_EQ(sys.settings().OpenSectionPath, "/srv/sections/");
        ASSERT_EQ(sys.saveSettings(), 1);  // first save: the absent values are added
    }
    // Read after the block, when the profile object is gone and its changes are in the file.
    const std::string afterFirst = TestFolder::read(user);
    EXPECT_NE(afterFirst, original);
    // A copy this process never opened: read it as the next start would.
    const std::string second = dir.write("second.ini", afterFirst);
    {
        // QSettings shares parsed data between objects on the same path within a process, so
        // reopening user.ini might not prove what is really in the file.
        QSettingsProfile profile(second, "");
        SYSIO sys(profile, FakeDefaults::empty());
        sys.loadSettings();
        EXPECT_EQ(sys.settings().EditShowIconBar, 0);
        EXPECT_EQ(sys.settings().FileListColumnOrderIndices,
                  (std::array<int32_t, 9>{3, 1, 2, 3, 4, 5, 6, 7, 8}));
        ASSERT_EQ(sys.saveSettings(), 1);
    }
    // Compared as whole text: once every value is present, a load and save must not rewrite the
    // file.
    EXPECT_EQ(TestFolder::read(second), afterFirst);
}

TEST(Profile, ChangedValuesReachANewReader) {
    TestFolder dir;
    const std::string user = dir.write("user.ini", "");
    {
        QSettingsProfile profile(user, "");
        SYSIO sys(profile, FakeDefaults::empty());
        sys.loadSettings();
        sys.settings().EditShowIconBar = 0;
        sys.settings().OpenProjectWithSavedProperties = 1;
        // A semicolon starts a comment in an INI file and '=' separates key from value, so this
        // path survives only if it is quoted or escaped on writing.
        sys.settings().SaveFilePath = "/home/u/a b;c=d/";
        sys.settings().FileListColumnOrderIndices[0] = 8;
        ASSERT_EQ(sys.saveSettings(), 1);
        // Subsections are named with a backslash here, while QSettings separates groups with '/'.
        // A backslash passed on as it is would be encoded in the key as %5C, which the check on
        // the file text looks for.
        EXPECT_TRUE(profile.writeText("Settings\\Project", "ProjectBM", "025,025,025,025"));
        EXPECT_TRUE(profile.flush());
    }
    const std::string text = TestFolder::read(user);
    EXPECT_NE(text.find("[Settings]"), std::string::npos);
    EXPECT_EQ(text.find("%5C"), std::string::npos) << "a \\ leaked into a key";
    const std::string copy = dir.write("copy.ini", text);
    QSettingsProfile profile(copy, "");
    EXPECT_EQ(profile.readText("Settings\\Project", "ProjectBM"), "025,025,025,025");
    SYSIO sys(profile, FakeDefaults::empty());
    sys.loadSettings();
    EXPECT_EQ(sys.settings().EditShowIconBar, 0);
    EXPECT_EQ(sys.settings().OpenProjectWithSavedProperties, 1);
    EXPECT_EQ(sys.settings().SaveFilePath, "/home/u/a b;c=d/");
    EXPECT_EQ(sys.settings().FileListColumnOrderIndices[0], 8);
    // An absent value stays distinguishable from an empty one.
    EXPECT_FALSE(profile.readText(kS, "NoSuchValue"));
    EXPECT_TRUE(profile.writeText(kS, "Empty", ""));
    EXPECT_EQ(profile.readText(kS, "Empty"), "");
}

TEST(Profile, StandardFilesAndTheMachineCopy) {
    TestFolder dir;
    dir.write("system/HWX/KRV-Edit Professional.ini",
              "[Settings]\nUILanguage=French\nDefaultViewLanguage=1\nEditShowIconBar=0\n");
    // setPath applies to QSettings objects created later, so both scopes are redirected before the
    // profile is built. This keeps the test away from the real settings of whoever runs it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(dir.file("user")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       QString::fromStdString(dir.file("system")));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    {
        QSettingsProfile profile;
        EXPECT_EQ(profile.userFile(), dir.file("user/HWX/KRV-Edit Professional.ini"));
        SYSIO sys(profile, FakeDefaults::empty());
        // Only the language values reach the machine copy.
        EXPECT_FALSE(profile.readText(kS, "EditShowIconBar"));
        sys.loadSettings();
        // The machine file says 0, but this setting is not looked up there, so the built-in 1
        // holds.
        EXPECT_EQ(sys.settings().EditShowIconBar, 1);
        EXPECT_EQ(sys.settings().DefaultViewLanguage, 1);
        int32_t french = 0;
        EXPECT_EQ(sys.getUILanguage(french), 1);
        EXPECT_EQ(french, 1);
        ASSERT_EQ(sys.saveSettings(), 1);
    }
    EXPECT_TRUE(sink.boxes.empty());
    const std::string user = TestFolder::read(dir.file("user/HWX/KRV-Edit Professional.ini"));
    EXPECT_NE(user.find("EditShowIconBar=1"), std::string::npos);
    // A language number that came from the machine copy is written to the user file at the first
    // save, since it was absent there.
    EXPECT_NE(user.find("DefaultViewLanguage=1"), std::string::npos);
}

// A machine file that exists but cannot be read must be told apart from one that is not there. The
// first gives Failed with an error text, the second Absent, which is what keeps a normal first
// start free of error boxes.
TEST(Profile, UnreadableMachineCopyFails) {
    TestFolder dir;
    // A folder where the file should be cannot be read, whoever runs the test.
    std::filesystem::create_directories(dir.file("machine.ini"));
    QSettingsProfile profile(dir.write("user.ini", ""), dir.file("machine.ini"));
    MachineRead r = profile.readMachineText(kS, "UILanguage");
    EXPECT_EQ(r.state, MachineRead::State::Failed);
    EXPECT_FALSE(r.error.empty());
    QSettingsProfile none(dir.file("user.ini"), dir.file("absent.ini"));
    EXPECT_EQ(none.readMachineText(kS, "UILanguage").state, MachineRead::State::Absent);
}

// Both slashes are refused in a value name, and '/' in a section name, because QSettings would
// take them as group separators and store the value somewhere else. A backslash in a section name
// is the accepted way to name a subsection.
TEST(Profile, NamesThatWouldNestElsewhereAreRefused) {
    TestFolder dir;
    QSettingsProfile profile(dir.write("user.ini", ""), "");
    EXPECT_FALSE(profile.writeText(kS, "a/b", "x"));
    EXPECT_FALSE(profile.writeText(kS, "a\\b", "x"));
    EXPECT_FALSE(profile.writeText(kS, "", "x"));
    EXPECT_FALSE(profile.writeText("Settings/Project", "x", "x"));
    // Removing something that is not there counts as success, as the end state is the one asked
    // for.
    EXPECT_TRUE(profile.removeValue(kS, "absent"));
}
