// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/appcommands.h"

#include "platform/StoredPath.h"

#include <strings.h>

namespace orvalin::shell {

namespace {

// Chooses the files and folders that opening commands work with, from path text and the caller's
// callbacks. A result of nothing means that there is no acceptable choice, and the caller decides
// what follows. Folder strings carry their trailing slash throughout, so names are simply
// appended; folderOf keeps it and gives an empty string for a path without a folder. The prompt
// folder and the sample project search both get the projects folder from sampleProjectFolder, so
// they agree on its place.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool hasSppExtension(const std::string& path) {
    // The folder part is cut off first, so a dot in a folder name does not count: "/a.spp/x" has
    // no extension.
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // A dot at the very start does not begin an extension, so a file called just ".spp" is
    // refused, while "A.SPP" passes.
    return dot != std::string::npos && dot > 0 && ::strcasecmp(name.c_str() + dot, ".spp") == 0;
}

std::optional<std::string> startupProject(const std::vector<std::string>& recentNewestFirst,
                                          const std::function<bool(const std::string&)>& usable) {
    for (const std::string& entry : recentNewestFirst) {
        if (!hasSppExtension(entry))
            continue;
        // The walk ends at the first project entry, whether or not it opens.
        if (usable(entry))
            return entry;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> resolveLinkedProjectPath(const std::string& linkingProjectPath,
                                                    std::string_view stored, bool relative) {
    const std::string folder = folderOf(linkingProjectPath);
    // Without an absolute folder there is nothing to confine the link to.
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    std::string t = platform::translateStoredPath(stored);
    if (relative) {
        // Taken from the linking project's folder, whatever the link starts with.
        t.erase(0, t.find_first_not_of('/'));
    }
    // What is left must name a file. A relative link made only of slashes has been erased to
    // nothing by now.
    if (t.empty() || t.back() == '/')
        return std::nullopt;
    std::optional<std::string> confined = platform::confinePath(folder, t);
    // The folder itself is no project file; it is compared with and without its trailing slash.
    if (!confined || *confined == folder || *confined + "/" == folder)
        return std::nullopt;
    return confined;
}

std::string openPromptFolder(const std::string& remembered, const std::string& documents,
                             const std::string& temporary,
                             const std::function<bool(const std::string&)>& isFolder) {
    const bool inTemporary = !temporary.empty() && platform::isInsideFolder(temporary, remembered);
    if (!remembered.empty() && !inTemporary)
        return remembered;
    const std::string projects = sampleProjectFolder({documents, {}, {}});
    // With no documents folder the projects path would be relative to the working directory, so it
    // is not tried and the result is empty.
    if (!documents.empty() && isFolder(projects))
        return projects;
    return documents;
}

// The instruction names do not follow from the project names, so each pair is written out and must
// be kept together.
std::vector<SampleProjectName> sampleProjectNames(bool french) {
    if (french)
        return {{"PVBProDemo.spp", "PVBPDemoInst.wrd"}, {"PVBPDemo.spp", "PVBDemoInst.wrd"}};
    return {{"KRVProDemo.spp", "KRVPDemoInst.wrd"}, {"KRVPDemo.spp", "KRVDemoInst.wrd"}};
}

std::string sampleProjectFolder(const SampleProjectFolders& folders) {
    return folders.documents + "KRV-Edit Projects/";
}

std::optional<std::string> locateSampleProject(const std::string& name, const SampleProjectFolders& folders,
                                               const SampleProjectFiles& files) {
    // The documents folder comes first, so a file already there is used as it is and never
    // overwritten by the installed one.
    if (!folders.documents.empty()) {
        const std::string inDocuments = sampleProjectFolder(folders) + name;
        if (files.exists(inDocuments))
            return inDocuments;
        const std::string installed = folders.programFiles + "Halvorn/KRV-Edit Professional/" + name;
        // The installed path is never returned itself. When the copy fails, the search goes on to
        // the program's folder.
        if (!folders.programFiles.empty() && files.exists(installed) && files.copy(inDocuments, installed))
            return inDocuments;
    }
    if (!folders.program.empty() && files.exists(folders.program + name))
        return folders.program + name;
    return std::nullopt;
}

std::string sampleProjectMissingText(bool french) {
    return french ? "Fichier de projet de démonstration pas disponible."
                  : "Sorry, the demo project file is not available.";
}

}  // namespace orvalin::shell
