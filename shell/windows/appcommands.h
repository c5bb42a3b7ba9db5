// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the application commands that need no window: which recent
// project opens at start-up, where a linked project's file is, where the
// sample project and its instructions are.
//
// File system questions are passed in as functions so that the rules are
// tested with tables of cases.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::shell {

// True when the file name's extension is ".spp" in any case ("x.spp.bak" is not).
bool hasSppExtension(const std::string& path);

// The project that start-up opens with OpenLastProject: walking the recent
// list from the newest, the first entry with a ".spp" extension, when it
// exists and is not empty (usable tells); otherwise nothing (a new project),
// even when older ".spp" entries exist.
std::optional<std::string> startupProject(const std::vector<std::string>& recentNewestFirst,
                                          const std::function<bool(const std::string&)>& usable);

// Where a link entry's project file is. The stored path is translated
// ("\" to "/", a drive dropped) and must lie in the folder of the linking
// project or below it; with the relative flag it is taken from that folder
// (a folder part of exactly ".\" means the folder itself). Nothing when it
// leads out of that folder tree.
std::optional<std::string> resolveLinkedProjectPath(const std::string& linkingProjectPath,
                                                    std::string_view stored, bool relative);

// The sample project's names in the interface language, the first tried first,
// and the instructions file that goes with each.
struct SampleProjectName {
    std::string project;
    std::string instructions;
};
std::vector<SampleProjectName> sampleProjectNames(bool french);

// The folders the sample project is looked for in; each ends with "/".
struct SampleProjectFolders {
    std::string documents;     // the user's documents folder
    std::string programFiles;  // where a system-wide installation keeps it
    std::string program;       // the program's own folder
};

// The file operations the search uses.
struct SampleProjectFiles {
    std::function<bool(const std::string&)> exists;
    // Copies source to target, making folders as needed; true on success.
    std::function<bool(const std::string& target, const std::string& source)> copy;
};

// The documents location of the sample projects: documents + "KRV-Edit Projects/".
std::string sampleProjectFolder(const SampleProjectFolders& folders);

// Finds name: in the documents location; else, when it is in the
// programFiles installation ("Halvorn/KRV-Edit Professional/"), a copy made
// in the documents location (when the copy succeeds); else in the program's
// folder. Nothing when none has it.
std::optional<std::string> locateSampleProject(const std::string& name, const SampleProjectFolders& folders,
                                               const SampleProjectFiles& files);

// The folder a prompt to open a project starts in: the one remembered from
// the last open, unless that is empty or lies in the program's private
// temporary folder (temporary; the default of a folder never chosen, where
// nothing of the user's is kept). Then the projects folder of the documents
// folder (documents + "KRV-Edit Projects/") when it is a folder, else the
// documents folder itself.
std::string openPromptFolder(const std::string& remembered, const std::string& documents,
                             const std::string& temporary,
                             const std::function<bool(const std::string&)>& isFolder);

// The sample project text shown when none of its names is found.
std::string sampleProjectMissingText(bool french);

}  // namespace orvalin::shell
