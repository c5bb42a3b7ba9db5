// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export commands of a project list: one section into a folder the user
// picks, or the sections a dialog chose (the whole project or the selected
// rows of a division) as line-format (".mas") or Word RTF (".rtf") files.
//
// The store writes the files and keeps every name inside the chosen folder;
// here are the choices, the remembered folders (one per kind, for the run of
// the program, in the settings object), the overwrite question and the
// report. The dialogs come in through ExportPrompts, so the logic runs
// without a screen; messages go through the message sink.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"

namespace orvalin::workspace {

// What the project-export dialog reads and fills.
struct ProjectExportData {
    store::WordExportOptions options;
    int sectionChoice = 0;      // 1 edited only, 2 all, 3 structured masters
    int includeExternal = 0;
    int exportLanguage = 3;     // 1 English, 2 French, 3 either, 4 a division export
    int projectFrench = 0;
    int filter = 0;             // 0 both, 1 private, other public
    int versionChoice = 0;      // radio index: 0, 1, 2
};

// The single-section export kinds.
enum class ExportKind { LineFormat = 0, Word = 2, External = 5 };

struct ExportPrompts {
    // Shows the folder browser titled title starting in folder; the chosen
    // folder, or nothing on Cancel.
    std::function<std::optional<std::string>(const std::string& title, const std::string& folder)> chooseFolder;
    // Shows the project-export dialog; true on OK.
    std::function<bool(ProjectExportData&)> projectExport;
    // The selected section rows in display order (only Edited ones when asked).
    std::function<std::vector<uint16_t>(bool onlyEdited)> selectedSections;
    // Step and count of a long export; false when the user stopped it.
    std::function<bool(int done, int total)> progress;
};

// The options of a project or division export (line format, or RTF for Word).
store::WordExportOptions projectExportOptions(const store::KRVPIO& io, int slot,
                                              const store::SystemSettings& settings, bool word);

class ExportCommands {
public:
    ExportCommands(store::KRVPIO& io, store::SystemSettings& settings, int slot, ExportPrompts prompts);

    // One section: kind from the section's type. 0, or the store's code.
    int exportSectionFile(uint16_t code, ExportKind kind);
    // Exports with the overwrite question and the error or success message.
    int exportWithMessages(uint16_t code, const store::WordExportOptions* options, std::string& name,
                           const std::string& folder);
    // The selected sections (division) or the dialog's choice of the
    // project's sections; language 1 English, 2 French, 3 either.
    void exportSections(bool word, bool division, int language);

private:
    std::string& rememberedFolder(ExportKind kind);

    store::KRVPIO& io_;
    store::SystemSettings& settings_;
    int slot_;
    ExportPrompts prompts_;
};

// The folder as the settings keep it: ending in a separator.
std::string folderWithSeparator(const std::string& folder);

}  // namespace orvalin::workspace
