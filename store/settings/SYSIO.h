// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide settings object: the user's preferences (SystemSettings),
// the program's folders and the operating-system class.
//
// One SYSIO exists while the program runs; the application creates it at
// start-up, loads the preferences from the profile, and saves them at exit.
// The record starts with the built-in defaults; loadSettings() changes only
// the fields whose value is stored (an absent value leaves the field as it
// is), and saveSettings() writes a value only when the field differs from
// what the profile holds, so a load followed by a save writes nothing that
// the user did not change. resetSettings() puts the defaults back in memory
// only. The interface language and two project-language preferences fall
// back to the machine-wide copy of the profile when the user has none; a
// machine without that copy is normal and shows nothing.
//
// Values that other code uses as indices (the file list's column order) are
// checked against their range when they are read; a word out of range keeps
// its default.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/settings/Profile.h"

namespace orvalin::store {

class ProjectDefaultsSource;
struct ProjectHeader;

// Longest text a folder or path preference keeps (its 256-byte buffer less the NUL).
inline constexpr size_t kSettingsTextMax = 255;
// Longest result of getUserAndComputerName().
inline constexpr size_t kUserAndComputerNameMax = 276;
inline constexpr int kFileListColumns = 9;

// Operating-system class.
enum OsClass : int32_t {
    kOsOther = 0,
    kOsWin32s = 1,
    kOsWindows9x = 2,
    kOsWindowsNT4 = 3,
    kOsWindowsNT5 = 4,
};

struct SystemSettings {
    // Preferences, in their stored order; each a 32-bit word (booleans 0/1).
    int32_t EditFitTextInWindow = 0;
    int32_t EditOpenWindowsFull = 0;
    int32_t EditShowIconBar = 0;
    int32_t SuppressRepaginateOnSave = 0;
    int32_t SuppressAutoFormatOnOpenAndPrint = 0;
    int32_t ViewRetiredSections = 0;
    int32_t TrackTreeToList = 0;
    int32_t TrackListToTree = 0;
    int32_t ShowUserNameOverUserNumber = 0;
    int32_t TreeShowsProjectRoot = 0;  // not stored; default 1
    int32_t ViewImportedSections = 0;
    int32_t AllowChanges2Imported = 0;
    int32_t ViewSectionListByDivision = 0;
    int32_t ViewStructuredSections = 0;
    int32_t ShowSectionMarkup = 0;
    int32_t ShowStandardHyperlinks = 0;
    int32_t StandardLinksInSeparateWindow = 0;  // not stored; kept by the preview between uses
    int32_t DefaultViewLanguage = 0;
    int32_t ViewSectionsForTranslation = 0;
    int32_t DefaultNewProjectLanguage = 0;
    int32_t DefaultNewProjectHeaderLayout = 0;
    int32_t DefaultFiltertoPrivatePublic = 0;
    int32_t AutoOpenHeaderWindow = 0;
    int32_t ViewHeaderSectionLayout = 0;
    int32_t DefaultProjectEditor = 0;
    int32_t HeaderSectionNumberFormatExpanded = 0;
    int32_t HeaderSectionNumberWidthAdjust = 0;
    int32_t HeaderSectionNumberMatchLongerFormat = 0;
    int32_t DefaultWordExportAutoNumberParagraphs = 0;
    int32_t DefaultWordExportUseProjectAttributes = 0;
    int32_t DefaultWordExportCSCPageLayout = 0;
    int32_t DefaultWordExportCSCLayoutFormat = 0;
    int32_t DefaultWordExportHeaderFormat = 0;
    int32_t DefaultWordExportHeaderFormatBold = 0;
    int32_t DefaultWordExportHeaderFormatUppercase = 0;
    int32_t DefaultWordExportHeaderFormatLineAbove = 0;
    int32_t DefaultWordExportHeaderFormatLineBelow = 0;
    int32_t DefaultWordExportPartNameUnderlined = 0;
    int32_t DefaultWordExportPartNameBold = 0;
    int32_t DefaultWordExportArticleUnderlined = 0;
    int32_t DefaultWordExportArticleBold = 0;
    int32_t DefaultWordExportArticleUppercase = 0;
    int32_t DefaultWordExportSpecNoteUnderlined = 0;
    int32_t DefaultWordExportSpecNoteBold = 0;
    int32_t DefaultWordExportSpecNoteHidden = 0;
    int32_t DefaultWordExportSendEndOfSection = 0;
    int32_t DefaultWordExportSendEndOfSectionBold = 0;
    int32_t DefaultWordExportDoubleSidedMargins = 0;
    int32_t PrintAlignCSCPartName = 0;  // not stored; editor-run print alignment
    int32_t DefaultPrintAlignCSCArticleTitles = 0;
    int32_t PrintAllSeparatorPages = 0;
    int32_t PrintFloatingFooter = 0;
    int32_t OpenLastProject = 0;
    // 0 built-in project defaults, 1 the profile's, 2 the data source's (stored as value + 1).
    int32_t OpenProjectWithSavedProperties = 0;
    int32_t OpenProjectMaximised = 0;
    int32_t AutoSaveSectionEdits = 0;
    int32_t UILanguage = 0;  // interface language: 1 French, 0 English; stored as text
    int32_t UnnamedSwitch = 0;  // not stored; default 1
    int32_t ViewDebuggingData = 0;
    int32_t ViewSaveOverSections = 0;
    int32_t ShowDebugHeaderStatusBar = 0;
    int32_t ViewRemovedSections = 0;

    // Remembered folders and paths (at most kSettingsTextMax bytes each).
    std::string AddFilePath;
    std::string AddMSWordFilePath;
    std::string SaveFilePath;
    std::string OpenProjectPath;
    std::string OpenSectionPath;
    std::string ImportKRV1ProjectPath;
    std::string MultiFileOpenPath;       // not stored
    std::string ExportEditorFormatPath;  // not stored
    std::string ExportWordPath;          // not stored
    std::string ExportExternalFilePath;  // not stored

    std::array<int32_t, kFileListColumns> FileListColumnOrderIndices{};
    std::array<int32_t, kFileListColumns> FileListColumnEnabledSwitches{};

    // The program's folders (setCWD); each ends with "/" when not empty.
    std::string currentFolder;
    std::string programFileName;
    std::string programFolder;
    std::string documentsFolder;
    std::string commonAppDataFolder;
    std::string programFilesFolder;
    std::string windowsFolder;

    int32_t FirstTimeIn = 0;
    std::string windowsDrive;
    int32_t osClass = kOsOther;

    bool operator==(const SystemSettings&) const = default;
};

// The built-in defaults: preferences as above, folders empty, OS class 0,
// Windows drive "c:", temporary folders the system's temporary folder.
void setSystemSettingsDefaults(SystemSettings& s);

// 1 number as stored, 2 expanded into pairs, 3 expanded with a widened column.
int sectionNumberFormatMode(const SystemSettings& s);

// "<user> on <computer>", at most kUserAndComputerNameMax characters.
std::string getUserAndComputerName();

class SYSIO {
public:
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr const char* kProjectSection = "Settings\\Project";
    static constexpr const char* kInstallationSection = "Installation Folders";

    // Builds the object over a profile and a source of data-source defaults
    // (null: the ODBC data source); fills the defaults and the OS class.
    explicit SYSIO(Profile& profile, std::shared_ptr<ProjectDefaultsSource> defaults = nullptr);
    ~SYSIO();
    SYSIO(const SYSIO&) = delete;
    SYSIO& operator=(const SYSIO&) = delete;

    SystemSettings& settings() { return settings_; }
    const SystemSettings& settings() const { return settings_; }
    Profile& profile() { return profile_; }
    ProjectDefaultsSource& defaultsSource() { return *defaults_; }

    void loadSettings();
    // 1 when every write succeeded, else 0. Writes nothing (1) before the
    // first loadSettings(): defaults never replace stored preferences.
    int saveSettings();
    void resetSettings();
    // Writes ViewDebuggingData = 1 unless it already is; result of the write (1 when none was needed).
    int enableDebuggingData();
    // 1 and the flag (1 French) when a UILanguage text exists, else 0 and the flag unchanged.
    int getUILanguage(int32_t& french);
    void setCWD();
    void getWindowsVersion();
    // Copies a file, or a folder with what it holds, making folders as needed;
    // the last component of source may hold * and ? to copy matching entries
    // into the target folder. 1 on success.
    int copyFiles(const std::string& target, const std::string& source);
    // 1 when the data source opens and holds at least one project row.
    int hasDatabaseDefaults();

    // Defaults for new projects. A project's header is passed by the caller
    // (the store's slot header); null stands for the built-in header.
    // Writes the header's values as the stored defaults and clears its
    // defaults-changed word (offset 484); 1 when every write succeeded.
    int storeProjectAsDefaults(ProjectHeader& header);
    // Writes the header's values, or the built-in ones for null.
    int saveProjectDefaults(const ProjectHeader* header);
    // 1 when the header (or the built-in one) equals the built-in header with
    // the stored defaults applied; clears the given header's word at 484.
    int projectMatchesDefaults(ProjectHeader* header);

    // The machine-wide copy: its number (else def) and its text (else "").
    int32_t GetMyProfileIntFrom_LOCAL_MACHINE(std::string_view section, std::string_view name,
                                              int32_t def);
    std::string GetMyProfileStringFrom_LOCAL_MACHINE(std::string_view section,
                                                     std::string_view name);

    // Values of "Installation Folders\<release>".
    int getInstallationFolderValue(std::string_view release, std::string_view name,
                                   std::string& out) const;
    int setInstallationFolderValue(std::string_view release, std::string_view name,
                                   std::string_view text);
    int deleteInstallationFolderValue(std::string_view release, std::string_view name);

private:
    Profile& profile_;
    std::shared_ptr<ProjectDefaultsSource> defaults_;
    SystemSettings settings_;
    bool loaded_ = false;
};

// Profile rules shared with the project defaults, each for one value of a section.
// Booleans: a stored 1 is true, another stored number false, anything else absent.
std::optional<int32_t> readProfileBool(const Profile& p, std::string_view section,
                                       std::string_view name);
// Writes the field's number unless the stored number already says the same
// (1 for a true field, 0 for a false one).
bool writeProfileBoolIfChanged(Profile& p, std::string_view section, std::string_view name,
                               int32_t field);
// Writes when absent or different.
bool writeProfileIntIfChanged(Profile& p, std::string_view section, std::string_view name,
                              int32_t value);
// Writes when different from the stored text; an empty text deletes the value.
bool writeProfileTextIfChanged(Profile& p, std::string_view section, std::string_view name,
                               std::string_view text);
// Deletes the value when it is stored.
bool deleteProfileValue(Profile& p, std::string_view section, std::string_view name);

// The program-wide settings object (null until the application sets it).
SYSIO* programSettings();
void setProgramSettings(SYSIO* sysio);

}  // namespace orvalin::store
