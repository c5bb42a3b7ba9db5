// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the master installer dialog holds and decides, without its widgets:
// the release, the four formats with their check states, the English and
// French base and target folders of each format, the folder edits' pending
// changes, the enabled states of the controls and the folders remembered
// per release in the profile.
//
// Folders end in "/". The default targets lie under the user's documents
// folder, one base per release and format ("<documents>/Masters 2008/Word/"),
// each followed by the format's default folder name ("KRV2008/" English,
// "PVB2008/" French, "DUZI2008/" for structured masters). A remembered folder
// is used only when it is an absolute path without "." or ".." components
// and without control characters; otherwise the default stands.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/installer/InstallerEngine.h"
#include "store/projectfile/ProjectRelease.h"

namespace orvalin::shell::installer {

// The "Installation Folders" values of the profile, by release year.
class InstallationFolders {
public:
    virtual ~InstallationFolders() = default;
    virtual std::optional<std::string> get(const std::string& release, const std::string& name) const = 0;
    virtual void set(const std::string& release, const std::string& name, const std::string& text) = 0;
    virtual void remove(const std::string& release, const std::string& name) = 0;
};

enum class FolderLanguage { English, French };

// The release index of a project header's release field: bits 8 to 15 when
// bit 28 is set, else 25; and its year ("1900" ... "2012").
using store::releaseIndexOf;
using store::releaseYear;

// The profile value name of a format's folder in a language ("" for French
// structured masters, which have one folder).
std::string folderValueName(int format, FolderLanguage language);
// The default folder name of a format in a language, ending in "/".
std::string defaultFolderName(int format, FolderLanguage language);
// Tab label of a format, stored with one leading blank.
std::string formatTabLabel(int format, bool frenchInterface);

struct InstallerControls {
    bool wordOptions = false;   // the Word-export options button
    bool numberFormat = false;  // the three radio buttons and the info button
    bool englishEdit = false;   // English edit and its browse button
    bool frenchEdit = false;    // French edit and its browse button
    std::string englishText, frenchText;
    std::string englishBrowseLabel;
};

class InstallerSetup {
public:
    InstallerSetup(uint32_t releaseField, const std::string& documentsFolder, bool frenchInterface,
                   const InstallationFolders& remembered);

    int releaseIndex() const { return releaseIndex_; }
    const std::string& year() const { return year_; }
    // The window title from the dialog's own title.
    std::string windowTitle(const std::string& title) const;

    // OnInitDialog: structured and Word checked, the current format the
    // first checked of those two.
    void initialise();

    bool checked(int format) const { return checked_[format]; }
    int current() const { return current_; }
    // A check box clicked: the box inverts; a box now checked makes its
    // format current. Returns the tab to select, or -1 to leave it.
    int formatClicked(int format);
    // Another tab chosen: pending edits are committed first.
    void tabChanged(int format);
    // The folder edits, as typed (every change) and when left (commit).
    void englishEdited(const std::string& text);
    void frenchEdited(const std::string& text);
    void commitEnglish();
    void commitFrench();
    // A folder chosen in the browse dialog becomes the base; the target is
    // base + the default folder name.
    void browsed(FolderLanguage language, const std::string& folder);
    std::string browseTitle(FolderLanguage language) const;
    std::string baseFolder(FolderLanguage language) const;

    InstallerControls controls() const;

    const std::string& target(int format, FolderLanguage language) const;
    std::string defaultTarget(int format, FolderLanguage language) const;

    // The request the engine runs with (targets, formats, number format).
    void fillRequest(InstallRequest& request, int numberFormat) const;
    // After a completed install: each checked format's folders are
    // remembered when they differ from the default, forgotten when equal.
    void rememberFolders(InstallationFolders& remembered) const;

private:
    std::string& targetRef(int format, FolderLanguage language);
    void commit(FolderLanguage language);

    int releaseIndex_;
    std::string year_;
    bool french_;
    std::string documents_;
    std::array<std::string, kFormatCount> englishBase_, frenchBase_, englishTarget_, frenchTarget_;
    std::array<bool, kFormatCount> checked_{};
    int current_ = kFormatStructured;
    int pendingEnglish_ = -1;
    int pendingFrench_ = -1;
};

}  // namespace orvalin::shell::installer
