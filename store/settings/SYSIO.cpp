// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/settings/SYSIO.h"

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/settings/OdbcDefaults.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <system_error>
#include <vector>

namespace orvalin::store {

namespace {

namespace fs = std::filesystem;

// How a word preference is read and written.
enum class Rule {
    Memory,           // not stored
    Bool,             // 1 true, other numbers false; written unless the stored number agrees
    BoolReadOnly,     // read like Bool, never written
    Int,              // the stored number; written when absent or different
    LanguageInt,      // Int, falling back to the machine-wide copy when the user has none
    HeaderLayout,     // 1 or 2 taken, another number makes 0
    ProjectEditor,    // absent sets 0, a stored -1 leaves the field
    SavedProperties,  // stored as field + 1; 3 only when the data source has a row
    UILanguageText,   // stored as "French" / "English"
};

// One row ties a stored name to a member of SystemSettings, its default and its rule.
// setSystemSettingsDefaults, loadSettings and saveSettings all walk the same table, so a new
// preference needs one row here, and a new rule needs a case in both the load and the save switch.
struct WordPref {
    const char* name;
    int32_t SystemSettings::*field;
    int32_t def;
    Rule rule;
};

// The stored name is the member's own name turned into text. Renaming a member therefore also
// renames its profile value, and what users have stored under the old name is no longer found.
#define PREF(name, def, rule) {#name, &SystemSettings::name, def, Rule::rule}

const WordPref kWordPrefs[] = {
    PREF(EditFitTextInWindow, 0, Bool),
    PREF(EditOpenWindowsFull, 1, Bool),
    PREF(EditShowIconBar, 1, Bool),
    PREF(SuppressRepaginateOnSave, 0, Bool),
    PREF(SuppressAutoFormatOnOpenAndPrint, 0, Bool),
    PREF(ViewRetiredSections, 0, Bool),
    PREF(TrackTreeToList, 0, Bool),
    PREF(TrackListToTree, 1, Bool),
    PREF(ShowUserNameOverUserNumber, 0, Bool),
    PREF(TreeShowsProjectRoot, 1, Memory),
    PREF(ViewImportedSections, 1, Bool),
    PREF(AllowChanges2Imported, 1, Bool),
    PREF(ViewSectionListByDivision, 0, Bool),
    PREF(ViewStructuredSections, 1, Bool),
    PREF(ShowSectionMarkup, 1, Bool),
    PREF(ShowStandardHyperlinks, 1, Bool),
    PREF(StandardLinksInSeparateWindow, 0, Memory),
    PREF(DefaultViewLanguage, 0, LanguageInt),
    PREF(ViewSectionsForTranslation, 0, Bool),
    PREF(DefaultNewProjectLanguage, 0, LanguageInt),
    PREF(DefaultNewProjectHeaderLayout, 1, HeaderLayout),
    PREF(DefaultFiltertoPrivatePublic, 0, Int),
    PREF(AutoOpenHeaderWindow, 0, Bool),
    PREF(ViewHeaderSectionLayout, 0, Int),
    PREF(DefaultProjectEditor, 0, ProjectEditor),
    PREF(HeaderSectionNumberFormatExpanded, 1, Bool),
    PREF(HeaderSectionNumberWidthAdjust, 0, Bool),
    PREF(HeaderSectionNumberMatchLongerFormat, 0, Bool),
    PREF(DefaultWordExportAutoNumberParagraphs, 0, Bool),
    PREF(DefaultWordExportUseProjectAttributes, 0, Bool),
    PREF(DefaultWordExportCSCPageLayout, 0, Bool),
    PREF(DefaultWordExportCSCLayoutFormat, 0, Bool),
    PREF(DefaultWordExportHeaderFormat, 0, Bool),
    PREF(DefaultWordExportHeaderFormatBold, 0, Bool),
    PREF(DefaultWordExportHeaderFormatUppercase, 0, Bool),
    PREF(DefaultWordExportHeaderFormatLineAbove, 1, Bool),
    PREF(DefaultWordExportHeaderFormatLineBelow, 1, Bool),
    PREF(DefaultWordExportPartNameUnderlined, 1, Bool),
    PREF(DefaultWordExportPartNameBold, 0, Bool),
    PREF(DefaultWordExportArticleUnderlined, 1, Bool),
    PREF(DefaultWordExportArticleBold, 0, Bool),
    PREF(DefaultWordExportArticleUppercase, 0, Bool),
    PREF(DefaultWordExportSpecNoteUnderlined, 1, Bool),
    PREF(DefaultWordExportSpecNoteBold, 0, Bool),
    PREF(DefaultWordExportSpecNoteHidden, 0, Bool),
    PREF(DefaultWordExportSendEndOfSection, 0, Bool),
    PREF(DefaultWordExportSendEndOfSectionBold, 0, Bool),
    PREF(DefaultWordExportDoubleSidedMargins, 1, Bool),
    PREF(PrintAlignCSCPartName, 0, Memory),
    PREF(DefaultPrintAlignCSCArticleTitles, 0, Bool),
    PREF(PrintAllSeparatorPages, 0, Bool),
    PREF(PrintFloatingFooter, 0, Bool),
    PREF(OpenLastProject, 0, Bool),
    PREF(OpenProjectWithSavedProperties, 0, SavedProperties),
    PREF(OpenProjectMaximised, 0, Bool),
    PREF(AutoSaveSectionEdits, 1, Bool),
    PREF(UILanguage, 0, UILanguageText),
    PREF(UnnamedSwitch, 1, Memory),
    PREF(ViewDebuggingData, 0, BoolReadOnly),
    PREF(ViewSaveOverSections, 0, BoolReadOnly),
    PREF(ShowDebugHeaderStatusBar, 1, BoolReadOnly),
    PREF(ViewRemovedSections, 0, BoolReadOnly),
};

#undef PREF

// These folders are stored as plain text without a rule. Path members not listed below, such as
// ExportWordPath, get their default but are neither loaded nor saved.
struct TextPref {
    const char* name;
    std::string SystemSettings::*field;
};

const TextPref kTextPrefs[] = {
    {"AddFilePath", &SystemSettings::AddFilePath},
    {"AddMSWordFilePath", &SystemSettings::AddMSWordFilePath},
    {"SaveFilePath", &SystemSettings::SaveFilePath},
    {"OpenProjectPath", &SystemSettings::OpenProjectPath},
    {"OpenSectionPath", &SystemSettings::OpenSectionPath},
    {"ImportKRV1ProjectPath", &SystemSettings::ImportKRV1ProjectPath},
};

constexpr const char* kColumnOrderName = "FileListColumnOrderIndices";
constexpr const char* kColumnSwitchName = "FileListColumnEnabledSwitches";
constexpr const char* kFirstTimeInName = "FirstTimeIn";
constexpr const char* kUILanguageName = "UILanguage";

const char* const kIntQueryFailure =
    "SYSIO::GetMyProfileIntFrom_LOCAL_MACHINE: RegQueryValueEx hSecKey failure.";
const char* const kTextQueryFailure =
    "SYSIO::GetMyProfileStringFrom_LOCAL_MACHINE: RegQueryValueEx hSecKey failure.";

// Where the folder preferences that once named "C:\\Temp\\" point: the
// program's private temporary folder, never the shared system one where
// other users could read the exports or plant files; the home folder when
// no private folder can be made.
std::string defaultWorkFolder() {
    std::string t = platform::privateTempFolder();
    if (t.empty())
        t = QDir::homePath().toStdString();
    // The result ends in '/' in every case, so names can be appended directly. If both lookups
    // gave nothing, it is "/" itself.
    if (t.empty() || t.back() != '/')
        t += '/';
    return t;
}

// Cuts a text to at most max bytes without splitting a UTF-8 character.
std::string capText(std::string text, size_t max = kSettingsTextMax) {
    if (text.size() <= max)
        return text;
    // Reading text[n] is valid because the text is longer than max. The loop steps back while the
    // first byte to be cut is a UTF-8 continuation byte. For "a" followed by a two-byte character
    // and a max of 2, n moves from 2 to 1 and only "a" remains.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

std::string upper(std::string t) {
    for (char& c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

std::string rtrimBlanks(std::string t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return t;
}

std::string formatColumnList(const std::array<int32_t, kFileListColumns>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        char buf[16];
        // Two digits with leading zeros give each field the fixed width that parseColumnList
        // relies on: 0, 1 and 2 become "00,01,02".
        std::snprintf(buf, sizeof buf, "%2.2d", static_cast<int>(words[i]));
        if (i)
            out += ',';
        out += buf;
    }
    return out;
}

// Two-character decimal fields joined by one separator. A field that is not a
// number within [lo, hi] keeps the word's default.
void parseColumnList(const std::string& stored, std::array<int32_t, kFileListColumns>& words,
                     int32_t lo, int32_t hi) {
    std::string text = rtrimBlanks(stored);
    // A text of at most one character cannot hold a two-character field, so all words keep their
    // defaults.
    if (text.size() <= 1)
        return;
    size_t pos = 0;
    for (size_t w = 0; w < words.size(); ++w) {
        std::string field = text.substr(pos, 2);
        // A bad field is skipped on its own and the following fields are still read, because
        // positions depend on the width and not on the content.
        if (auto v = parseProfileInt(field); v && *v >= lo && *v <= hi)
            words[w] = *v;
        // Five characters are the current field, its separator and a complete next field. In
        // "00,01,02" the test passes at positions 0 and 3 and stops at 6, where 2 characters are
        // left. It also keeps pos inside the text for substr. Words not reached keep their
        // defaults.
        if (text.size() - pos < 5)
            break;
        pos += 3;
    }
}

std::string installationSection(std::string_view release) {
    // Each release has its own subsection below the installation section, joined with a backslash
    // as the other section names are.
    std::string s = SYSIO::kInstallationSection;
    s += '\\';
    s += release;
    return s;
}

bool validReleaseName(std::string_view release) {
    // The release becomes a single level of the section path. A slash of either kind would address
    // a deeper section, and an empty name would leave no level of its own.
    return !release.empty() && release.find_first_of("/\\") == std::string_view::npos;
}

std::string withSlash(std::string folder) {
    // An empty folder stays empty. Adding the slash would turn a failed lookup into the root
    // folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// This pointer does not own the object. setProgramSettings sets it and the destructor of the
// object it names clears it, so programSettings() can return null.
SYSIO* g_programSettings = nullptr;

}  // namespace

// ---- profile rules ------------------------------------------------------------

std::optional<int32_t> readProfileBool(const Profile& p, std::string_view section,
                                       std::string_view name) {
    auto v = readProfileInt(p, section, name);
    // Absent is kept apart from false so that loadSettings can leave a default of 1 in place when
    // nothing is stored.
    if (!v)
        return std::nullopt;
    return *v == 1 ? 1 : 0;
}

bool writeProfileBoolIfChanged(Profile& p, std::string_view section, std::string_view name,
                               int32_t field) {
    auto stored = readProfileInt(p, section, name);
    // The test is on the stored number, not on its truth value. A stored 5 reads as false, yet
    // with a field of 0 it is still replaced by a plain 0.
    if (stored && ((field != 0 && *stored == 1) || (field == 0 && *stored == 0)))
        return true;
    return writeProfileInt(p, section, name, field);
}

bool writeProfileIntIfChanged(Profile& p, std::string_view section, std::string_view name,
                              int32_t value) {
    auto stored = readProfileInt(p, section, name);
    if (stored && *stored == value)
        return true;
    return writeProfileInt(p, section, name, value);
}

bool writeProfileTextIfChanged(Profile& p, std::string_view section, std::string_view name,
                               std::string_view text) {
    auto stored = p.readText(section, name);
    // Having no value counts as equal to an empty text, so nothing is written when both sides are
    // empty. Otherwise an empty text removes the value instead of storing an empty one.
    if (stored ? *stored == text : text.empty())
        return true;
    if (text.empty())
        return p.removeValue(section, name);
    return p.writeText(section, name, text);
}

bool deleteProfileValue(Profile& p, std::string_view section, std::string_view name) {
    // Deleting a value that is not there counts as success, so callers can delete without checking
    // first.
    if (!p.readText(section, name))
        return true;
    return p.removeValue(section, name);
}

// ---- defaults -------------------------------------------------------------------

void setSystemSettingsDefaults(SystemSettings& s) {
    // Everything is cleared before the table and the folders are applied, so no earlier value
    // survives. That also empties the folders that setCWD finds, which is why resetSettings calls
    // setCWD afterwards.
    s = SystemSettings{};
    for (const WordPref& pref : kWordPrefs)
        s.*pref.field = pref.def;
    const std::string temp = defaultWorkFolder();
    s.OpenProjectPath = temp;
    s.OpenSectionPath = temp;
    s.ImportKRV1ProjectPath = temp;
    s.MultiFileOpenPath.assign(1, '/');
    s.ExportEditorFormatPath = temp;
    s.ExportWordPath = temp;
    s.ExportExternalFilePath = temp;
    for (int i = 0; i < kFileListColumns; ++i) {
        s.FileListColumnOrderIndices[i] = i;
        s.FileListColumnEnabledSwitches[i] = 1;
    }
    s.FirstTimeIn = 1;
    s.windowsDrive = "c:";
    s.osClass = kOsOther;
}

int sectionNumberFormatMode(const SystemSettings& s) {
    // Without the expanded format the result is 1 and the width adjustment is ignored. With it,
    // the result is 2, or 3 when the width is adjusted.
    if (s.HeaderSectionNumberFormatExpanded == 0)
        return 1;
    return s.HeaderSectionNumberWidthAdjust ? 3 : 2;
}

std::string getUserAndComputerName() {
    std::string out = platform::userName() + " on " + platform::hostName();
    if (out.size() > kUserAndComputerNameMax)
        out.resize(kUserAndComputerNameMax);
    return out;
}

SYSIO* programSettings() { return g_programSettings; }
void setProgramSettings(SYSIO* sysio) { g_programSettings = sysio; }

// ---- SYSIO ------------------------------------------------------------------------

SYSIO::SYSIO(Profile& profile, std::shared_ptr<ProjectDefaultsSource> defaults)
    : profile_(profile), defaults_(std::move(defaults)) {
    // A caller may pass its own source of project defaults, and a null pointer selects the ODBC
    // one. The constructor only fills in defaults. Stored preferences arrive with loadSettings.
    if (!defaults_)
        defaults_ = std::make_shared<OdbcProjectDefaults>();
    setSystemSettingsDefaults(settings_);
    getWindowsVersion();
}

SYSIO::~SYSIO() {
    // The check keeps a second, shorter-lived object from clearing a pointer that names another
    // one.
    if (g_programSettings == this)
        g_programSettings = nullptr;
}

void SYSIO::loadSettings() {
    // From here on saveSettings may write. The fields are expected to hold their defaults already,
    // because most rules leave a field alone when nothing is stored.
    loaded_ = true;
    SystemSettings& s = settings_;
    for (const WordPref& pref : kWordPrefs) {
        int32_t& field = s.*pref.field;
        switch (pref.rule) {
        case Rule::Memory:
            break;
        case Rule::Bool:
        case Rule::BoolReadOnly:
            if (auto v = readProfileBool(profile_, kSettingsSection, pref.name))
                field = *v;
            break;
        case Rule::Int:
            if (auto v = readProfileInt(profile_, kSettingsSection, pref.name))
                field = *v;
            break;
        case Rule::LanguageInt:
            if (auto v = readProfileInt(profile_, kSettingsSection, pref.name))
                field = *v;
            else
                field = GetMyProfileIntFrom_LOCAL_MACHINE(kSettingsSection, pref.name, field);
            break;
        case Rule::HeaderLayout:
            // An absent value keeps the default of 1, while a stored number other than 1 or 2
            // gives 0.
            if (auto v = readProfileInt(profile_, kSettingsSection, pref.name))
                field = (*v == 1 || *v == 2) ? *v : 0;
            break;
        case Rule::ProjectEditor: {
            auto v = readProfileInt(profile_, kSettingsSection, pref.name);
            if (!v)
                field = 0;
            else if (*v != -1)
                field = *v;
            break;
        }
        case Rule::SavedProperties:
            // Stored numbers are one higher than the field: 1 gives 0 and 2 gives 1. A 3 gives 2
            // only if the data source can be read and has a row, so the source is asked just for
            // that value. Other numbers leave the field alone.
            if (auto v = readProfileInt(profile_, kSettingsSection, pref.name)) {
                if (*v == 1)
                    field = 0;
                else if (*v == 2)
                    field = 1;
                else if (*v == 3)
                    field = hasDatabaseDefaults() ? 2 : 0;
            }
            break;
        case Rule::UILanguageText:
            // The comparison ignores case. A non-empty text other than French selects 0, while an
            // absent or empty one keeps the field.
            if (auto t = profile_.readText(kSettingsSection, kUILanguageName); t && !t->empty())
                field = upper(*t) == "FRENCH" ? 1 : 0;
            break;
        }
    }
    // A stored text replaces the default even when it is empty, and a long one is cut to the
    // settings limit.
    for (const TextPref& pref : kTextPrefs)
        if (auto t = profile_.readText(kSettingsSection, pref.name))
            s.*pref.field = capText(*t);

    // The lists are reset before parsing because parseColumnList leaves skipped words as they are.
    // Without this, a second load would mix a short stored list with the previous values.
    for (int i = 0; i < kFileListColumns; ++i) {
        s.FileListColumnOrderIndices[i] = i;
        s.FileListColumnEnabledSwitches[i] = 1;
    }
    if (auto t = profile_.readText(kSettingsSection, kColumnOrderName))
        parseColumnList(*t, s.FileListColumnOrderIndices, 0, kFileListColumns - 1);
    if (auto t = profile_.readText(kSettingsSection, kColumnSwitchName))
        parseColumnList(*t, s.FileListColumnEnabledSwitches, 0, 1);
}

int SYSIO::saveSettings() {
    // A run that never read the preferences (a second start that handed its
    // file over and ended) holds only the defaults: writing them would put
    // the user's preferences back to the defaults.
    if (!loaded_)
        return 1;
    const SystemSettings& s = settings_;
    bool ok = true;
    for (const WordPref& pref : kWordPrefs) {
        // The field is only read here. Memory and read-only rows write nothing, so a value a user
        // has set by hand for a BoolReadOnly preference stays in the profile.
        const int32_t field = s.*pref.field;
        switch (pref.rule) {
        case Rule::Memory:
        case Rule::BoolReadOnly:
            break;
        case Rule::Bool:
            ok &= writeProfileBoolIfChanged(profile_, kSettingsSection, pref.name, field);
            break;
        case Rule::Int:
        case Rule::LanguageInt:
        case Rule::HeaderLayout:
        case Rule::ProjectEditor:
            ok &= writeProfileIntIfChanged(profile_, kSettingsSection, pref.name, field);
            break;
        case Rule::SavedProperties:
            // This reverses the offset applied in loadSettings, so a field of 2 is stored as 3.
            ok &= writeProfileIntIfChanged(profile_, kSettingsSection, pref.name, field + 1);
            break;
        case Rule::UILanguageText: {
            const char* text = field == 1 ? "French" : "English";
            auto stored = profile_.readText(kSettingsSection, kUILanguageName);
            // An absent value differs from both words, so the language is written even when it is
            // the default. Case matters here, unlike in loadSettings: a stored "FRENCH" is
            // rewritten as "French".
            if (stored.value_or(std::string()) != text)
                ok &= profile_.writeText(kSettingsSection, kUILanguageName, text);
            break;
        }
        }
    }
    for (const TextPref& pref : kTextPrefs)
        ok &= writeProfileTextIfChanged(profile_, kSettingsSection, pref.name, s.*pref.field);
    ok &= writeProfileTextIfChanged(profile_, kSettingsSection, kColumnOrderName,
                                    formatColumnList(s.FileListColumnOrderIndices));
    ok &= writeProfileTextIfChanged(profile_, kSettingsSection, kColumnSwitchName,
                                    formatColumnList(s.FileListColumnEnabledSwitches));
    ok &= writeProfileBoolIfChanged(profile_, kSettingsSection, kFirstTimeInName, s.FirstTimeIn);
    // The flush runs even after a failed write, so the values that did succeed are still passed
    // on. Its own result counts towards the return value.
    ok &= profile_.flush();
    return ok ? 1 : 0;
}

void SYSIO::resetSettings() {
    setSystemSettingsDefaults(settings_);
    // The defaults have wiped the folders and system details, so both are worked out again.
    // Nothing is written to the profile until saveSettings runs.
    getWindowsVersion();
    setCWD();
}

int SYSIO::enableDebuggingData() {
    // The value is written directly because saveSettings skips read-only preferences. The field in
    // memory is not changed and follows at the next loadSettings.
    bool ok = writeProfileIntIfChanged(profile_, kSettingsSection, "ViewDebuggingData", 1);
    ok &= profile_.flush();
    return ok ? 1 : 0;
}

int SYSIO::getUILanguage(int32_t& french) {
    // The profile is asked directly and settings_ is not touched, so this also works before
    // loadSettings. The user's text comes first, then the machine-wide one. If both are empty, 0
    // is returned and french keeps the caller's value.
    std::string text = profile_.readText(kSettingsSection, kUILanguageName).value_or(std::string());
    if (text.empty())
        text = GetMyProfileStringFrom_LOCAL_MACHINE(kSettingsSection, kUILanguageName);
    if (text.empty())
        return 0;
    french = upper(text) == "FRENCH" ? 1 : 0;
    return 1;
}

void SYSIO::setCWD() {
    SystemSettings& s = settings_;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    s.currentFolder = ec ? std::string() : capText(withSlash(cwd.string()));

    // On Linux this link names the running executable. If it cannot be read, a fixed program name
    // and the current folder are used instead, so the current folder has to be determined first.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        s.programFileName = "orvalin";
        s.programFolder = s.currentFolder;
    } else {
        s.programFileName = capText(exe.filename().string(), 511);
        s.programFolder = capText(withSlash(exe.parent_path().string()));
    }

    // The XDG folders stand in for the special folders: documents, the
    // machine-wide data folder and, for the folder that programs and their
    // data are installed in, the user's data folder.
    s.documentsFolder = capText(withSlash(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()));
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // Qt lists the user's own data folder first and the system-wide ones after it, so the second
    // entry is the first shared one. With a single entry there is none and the field stays empty.
    s.commonAppDataFolder = data.size() > 1 ? capText(withSlash(data.at(1).toStdString())) : "";
    std::string programFiles =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (programFiles.empty())
        programFiles = "/opt";
    // Trailing slashes are removed because the path appended below begins with one. The size test
    // keeps a bare "/" from becoming empty.
    while (programFiles.size() > 1 && programFiles.back() == '/')
        programFiles.pop_back();
    s.programFilesFolder = capText(programFiles);

    if (const char* windir = std::getenv("windir"); windir && *windir) {
        s.windowsFolder = capText(windir);
        // A drive is taken only from a path with a colon in second place: "C:\Windows" gives "C:".
        // A path such as "/win" leaves the drive empty, which replaces the default "c:".
        s.windowsDrive = s.windowsFolder.size() >= 2 && s.windowsFolder[1] == ':'
                             ? s.windowsFolder.substr(0, 2)
                             : std::string();
    } else {
        s.windowsFolder.clear();
        s.windowsDrive.clear();
    }
    // This overwrites a path that loadSettings may have read. A stored AddFilePath lasts only if
    // setCWD runs before loadSettings.
    s.AddFilePath = capText(s.programFilesFolder + "/DUZI2008/");
}

void SYSIO::getWindowsVersion() {
    // Not one of the Windows families the program distinguishes.
    settings_.osClass = kOsOther;
}

int SYSIO::copyFiles(const std::string& target, const std::string& source) {
    if (target.empty() || source.empty())
        return 0;
    std::error_code ec;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::path src(source);
    const std::string pattern = src.filename().string();
    // Wildcards are recognised only in the last part of the source. In that case the target is a
    // folder, and each matching entry is copied into it under its own name.
    if (pattern.find_first_of("*?") != std::string::npos) {
        fs::path folder = src.parent_path();
        fs::create_directories(target, ec);
        // An error from creating the folder matters only if the folder is not there afterwards.
        if (ec && !fs::is_directory(target))
            return 0;
        bool ok = true;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // FNM_PERIOD keeps wildcards from matching a leading dot, so "*" skips hidden files
            // while ".*" finds them. When nothing matches, the result is still 1.
            if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) != 0)
                continue;
            // Each entry has its own error code, so one failed copy lowers the result without
            // stopping the rest or hiding an error in ec from opening the folder.
            std::error_code one;
            fs::copy(entry.path(), fs::path(target) / name, options, one);
            ok &= !one;
        }
        return ok && !ec ? 1 : 0;
    }
    if (!fs::exists(src, ec))
        return 0;
    fs::path dest(target);
    // A source folder has its contents copied into dest, so dest itself is created. For a file
    // only the parent is needed. With a target of "out/" the parent is "out", and the file then
    // lands inside it under its own name.
    if (fs::is_directory(src, ec)) {
        fs::create_directories(dest, ec);
    } else if (dest.has_parent_path()) {
        fs::create_directories(dest.parent_path(), ec);
    }
    ec.clear();
    fs::copy(src, dest, options, ec);
    return ec ? 0 : 1;
}

int SYSIO::hasDatabaseDefaults() {
    ProjectDefaultsRead r = defaults_->readFirstRow();
    // Both conditions are needed: a source that opened may have an empty table. The source is
    // asked on each call, as no answer is kept here.
    return r.opened && r.first ? 1 : 0;
}

int32_t SYSIO::GetMyProfileIntFrom_LOCAL_MACHINE(std::string_view section, std::string_view name,
                                                 int32_t def) {
    MachineRead r = profile_.readMachineText(section, name);
    // Only a failed query is reported to the user. A missing value, or one that is not a number,
    // quietly gives def.
    if (r.state == MachineRead::State::Failed) {
        platform::messageSink().messageBox(
            {std::string(kIntQueryFailure) + "\n" + r.error, "", platform::MsgButtons::Ok,
             platform::MsgIcon::Warning});
        return def;
    }
    if (r.state == MachineRead::State::Found)
        if (auto v = parseProfileInt(r.text))
            return *v;
    return def;
}

std::string SYSIO::GetMyProfileStringFrom_LOCAL_MACHINE(std::string_view section,
                                                        std::string_view name) {
    MachineRead r = profile_.readMachineText(section, name);
    if (r.state == MachineRead::State::Failed) {
        platform::messageSink().messageBox(
            {std::string(kTextQueryFailure) + "\n" + r.error, "", platform::MsgButtons::Ok,
             platform::MsgIcon::Warning});
        return {};
    }
    // A missing value and a failed query both give an empty text, and only the failure shows a
    // message. getUILanguage takes the empty text as no language stored.
    return r.state == MachineRead::State::Found ? capText(r.text) : std::string();
}

int SYSIO::getInstallationFolderValue(std::string_view release, std::string_view name,
                                      std::string& out) const {
    if (!validReleaseName(release))
        return 0;
    auto t = profile_.readText(installationSection(release), name);
    // The caller's out is assigned only on success, so a default placed there beforehand survives
    // a missing value or a refused release name.
    if (!t)
        return 0;
    out = capText(*t);
    return 1;
}

int SYSIO::setInstallationFolderValue(std::string_view release, std::string_view name,
                                      std::string_view text) {
    if (!validReleaseName(release))
        return 0;
    // An empty text removes the value instead of storing it. Flushing at once means the change
    // does not wait for saveSettings.
    bool ok = writeProfileTextIfChanged(profile_, installationSection(release), name, text);
    ok &= profile_.flush();
    return ok ? 1 : 0;
}

int SYSIO::deleteInstallationFolderValue(std::string_view release, std::string_view name) {
    if (!validReleaseName(release))
        return 0;
    // Deleting a value that does not exist gives 1, so 0 means a refused release name or a failed
    // removal or flush.
    bool ok = deleteProfileValue(profile_, installationSection(release), name);
    ok &= profile_.flush();
    return ok ? 1 : 0;
}

}  // namespace orvalin::store
