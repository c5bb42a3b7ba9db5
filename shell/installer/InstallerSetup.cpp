// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/installer/InstallerSetup.h"

#include <algorithm>

namespace orvalin::shell::installer {

namespace {

// Turns the dialog's events into four parallel arrays of folders and check states, indexed by
// format, and finally into the request the engine runs with. The constructor fills bases and
// targets from the release year and the remembered folders, and initialise() then sets the
// starting checks and tab. Edit, browse and tab events act on the format in current_, so the order
// in which they arrive matters. Typed text is stored at once but gets its closing slash only at a
// commit. At the end fillRequest() copies the state out and rememberFolders() compares it with the
// defaults.
struct FormatInfo {
    const char* englishLabel;
    const char* frenchLabel;
    const char* englishValue;
    const char* frenchValue;
    const char* baseFolder;  // below "<documents>/Masters <year>/"
};
// Indexed directly by InstallFormat, so the rows must keep the order of that enum.
constexpr FormatInfo kFormats[kFormatCount] = {
    {" KRV-Edit Professional", " PVB-Edit Professionnel", "Professional", "", "Structured"},
    {" Microsoft Word", " Microsoft Word", "WordEnglish", "WordFrench", "Word"},
    {" WordPerfect", " WordPerfect", "WordPerfEnglish", "WordPerfFrench", "WordPerfect"},
    {" KRV-Edit/Plus", " PVB-Edit/Plus", "KRVPlusEnglish", "KRVPlusFrench", "KRV-Edit Plus"},
};

// An empty folder stays empty; adding the slash would turn "no folder" into the root "/".
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::string folderValueName(int format, FolderLanguage language) {
    return language == FolderLanguage::English ? kFormats[format].englishValue : kFormats[format].frenchValue;
}

// The year in these names is fixed and does not follow the release: for release 2012 the English
// Word default ends in "Masters 2012/Word/KRV2008/".
std::string defaultFolderName(int format, FolderLanguage language) {
    if (format == kFormatStructured)
        return "DUZI2008/";
    return language == FolderLanguage::English ? "KRV2008/" : "PVB2008/";
}

std::string formatTabLabel(int format, bool frenchInterface) {
    return frenchInterface ? kFormats[format].frenchLabel : kFormats[format].englishLabel;
}

InstallerSetup::InstallerSetup(uint32_t releaseField, const std::string& documentsFolder, bool frenchInterface,
                               const InstallationFolders& remembered)
    : releaseIndex_(releaseIndexOf(releaseField)),
      year_(releaseYear(releaseIndex_)),
      french_(frenchInterface),
      documents_(withSlash(documentsFolder)) {
    for (int f = 0; f < kFormatCount; ++f) {
        englishBase_[f] = frenchBase_[f] = documents_ + "Masters " + year_ + "/" + kFormats[f].baseFolder + "/";
        for (FolderLanguage l : {FolderLanguage::English, FolderLanguage::French}) {
            // The French structured target therefore stays an empty string, which later slash
            // handling leaves empty.
            if (f == kFormatStructured && l == FolderLanguage::French)
                continue;
            const auto stored = remembered.get(year_, folderValueName(f, l));
            targetRef(f, l) = stored && isUsableFolder(*stored) ? *stored : defaultTarget(f, l);
        }
    }
}

std::string InstallerSetup::windowTitle(const std::string& title) const {
    return title + (french_ ? "  (jour " : "  (revision ") + year_ + ")";
}

std::string& InstallerSetup::targetRef(int format, FolderLanguage language) {
    return language == FolderLanguage::English ? englishTarget_[format] : frenchTarget_[format];
}

const std::string& InstallerSetup::target(int format, FolderLanguage language) const {
    return language == FolderLanguage::English ? englishTarget_[format] : frenchTarget_[format];
}

std::string InstallerSetup::baseFolder(FolderLanguage language) const {
    return language == FolderLanguage::English ? englishBase_[current_] : frenchBase_[current_];
}

std::string InstallerSetup::defaultTarget(int format, FolderLanguage language) const {
    // Browsing changes the base folders; the defaults stay where they were.
    return documents_ + "Masters " + year_ + "/" + kFormats[format].baseFolder + "/" +
           defaultFolderName(format, language);
}

void InstallerSetup::initialise() {
    checked_ = {true, true, false, false};
    current_ = checked_[kFormatStructured] ? kFormatStructured : kFormatWord;
    pendingEnglish_ = pendingFrench_ = -1;
}

// Unchecking leaves current_ alone, so the tab stays where it is and controls() merely disables
// its edits.
int InstallerSetup::formatClicked(int format) {
    checked_[format] = !checked_[format];
    if (!checked_[format])
        return -1;
    current_ = format;
    return format;
}

void InstallerSetup::tabChanged(int format) {
    // Both languages are marked whether edited or not; adding the slash twice changes nothing.
    // This must come before current_ moves on, or the wrong format would be committed.
    pendingEnglish_ = pendingFrench_ = current_;
    commitEnglish();
    commitFrench();
    current_ = format;
}

void InstallerSetup::englishEdited(const std::string& text) {
    // The comparison has to precede the assignment below. Text equal to the stored target, such as
    // when the edit is merely refilled, marks nothing as pending.
    if (text != englishTarget_[current_])
        pendingEnglish_ = current_;
    englishTarget_[current_] = text;
}

void InstallerSetup::frenchEdited(const std::string& text) {
    // Structured masters have no French folder: the French edit keeps its
    // text on that tab and changes nothing.
    if (current_ == kFormatStructured)
        return;
    if (text != frenchTarget_[current_])
        pendingFrench_ = current_;
    frenchTarget_[current_] = text;
}

// Works on the format recorded when the edit was made, not on current_. With -1 nothing is
// pending, so a repeated commit has no effect.
void InstallerSetup::commit(FolderLanguage language) {
    int& pending = language == FolderLanguage::English ? pendingEnglish_ : pendingFrench_;
    if (pending >= 0) {
        std::string& t = targetRef(pending, language);
        t = withSlash(t);
    }
    pending = -1;
}

void InstallerSetup::commitEnglish() { commit(FolderLanguage::English); }
void InstallerSetup::commitFrench() { commit(FolderLanguage::French); }

// Each inserted part brings its own leading blank, giving for example "Select target folder for
// English Microsoft Word structured masters:".
std::string InstallerSetup::browseTitle(FolderLanguage language) const {
    const char* lang = language == FolderLanguage::English ? (french_ ? " Anglais" : " English")
                                                            : (french_ ? " Français" : " French");
    return std::string(french_ ? "Choisir le dossier cible pour" : "Select target folder for") + lang +
           formatTabLabel(current_, french_) + (french_ ? " devis directeurs structurés :" : " structured masters:");
}

void InstallerSetup::browsed(FolderLanguage language, const std::string& folder) {
    // An empty folder keeps the present base and target.
    if (folder.empty() || (current_ == kFormatStructured && language == FolderLanguage::French))
        return;
    std::string& base = language == FolderLanguage::English ? englishBase_[current_] : frenchBase_[current_];
    base = withSlash(folder);
    // Replaces typed text too: choosing "/data" on the Word tab for English gives base "/data/"
    // and target "/data/KRV2008/".
    targetRef(current_, language) = base + defaultFolderName(current_, language);
}

InstallerControls InstallerSetup::controls() const {
    InstallerControls c;
    c.wordOptions = checked_[kFormatWord];
    c.numberFormat = checked_[kFormatWord] || checked_[kFormatWordPerfect] || checked_[kFormatPlus];
    if (current_ == kFormatStructured) {
        c.englishEdit = checked_[kFormatStructured];
        c.frenchEdit = false;
        c.englishText = englishTarget_[kFormatStructured];
        c.englishBrowseLabel = french_ ? "Parcourir" : "Browse";
    } else {
        // The folders of an unchecked format remain visible but cannot be edited.
        c.englishEdit = c.frenchEdit = checked_[current_];
        c.englishText = englishTarget_[current_];
        c.frenchText = frenchTarget_[current_];
        c.englishBrowseLabel = french_ ? "Parcourir anglais" : "Browse English";
    }
    return c;
}

// Sets only the formats, number format and targets; the other fields of the request keep what the
// caller put there.
void InstallerSetup::fillRequest(InstallRequest& request, int numberFormat) const {
    request.formats = checked_;
    request.numberFormat = numberFormat;
    request.englishTargets = englishTarget_;
    request.frenchTargets = frenchTarget_;
    // Slashes are added to the copies, so an edit not yet committed still reaches the engine as a
    // folder ending in "/", while the setup's own text is unchanged.
    for (std::string& t : request.englishTargets)
        t = withSlash(t);
    for (std::string& t : request.frenchTargets)
        t = withSlash(t);
}

void InstallerSetup::rememberFolders(InstallationFolders& remembered) const {
    for (int f = 0; f < kFormatCount; ++f) {
        // An unchecked format keeps whatever was remembered for it earlier.
        if (!checked_[f])
            continue;
        for (FolderLanguage l : {FolderLanguage::English, FolderLanguage::French}) {
            if (f == kFormatStructured && l == FolderLanguage::French)
                continue;
            const std::string name = folderValueName(f, l);
            // The texts are compared exactly, so edits should be committed first: a default
            // without its final slash counts as a different folder.
            if (target(f, l) != defaultTarget(f, l))
                remembered.set(year_, name, target(f, l));
            else if (remembered.get(year_, name))
                remembered.remove(year_, name);
        }
    }
}

}  // namespace orvalin::shell::installer
