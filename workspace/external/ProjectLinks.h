// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A project includes another project through a link entry (role 4, type 7,
// state 13) that names the other ".spp" file; the store follows such entries
// into the linked project, read-only, when it walks the sections.
//
// ProjectLinkSpec is what the link dialog fills; readLinkedProjectInfo reads
// the other project's title and master release name (the store opens it
// read-only and closes it again, whatever happens); addProjectLink adds the
// entry. The entry always records the linked project's path, whichever kind
// of link it is, so that the store can follow it.

#include <cstdint>
#include <string>

#include "platform/FileResult.h"
#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

struct ProjectLinkSpec {
    int kind = 1;  // 1 titled link, 2 file link, 0 the link cannot be made
    std::string title;
    std::string release;  // at most 15 characters
    char language = 0;    // 0, 'E' or 'F'
    int flag1296 = 1;
    std::string projectPath;
    int pathMode = 1;  // 2: secondPath is stored in place of the project path
    std::string secondPath;

    // The initial values, the release being today's "yyyy/mm/dd".
    void reset();
};

// The link entry's descriptor; fileDate and fileTime are the linked
// project file's modification time ("yyyy/mm/dd", "hh:mm:ss").
store::SectionDescriptor linkDescriptor(const ProjectLinkSpec& spec, const std::string& fileDate,
                                        const std::string& fileTime);

struct LinkedProjectInfo {
    int result = 0;  // 0 read; else the store's result
    std::string title;
    std::string release;  // empty when the header names no release
};
// Opens the project read-only, reads its title and release, closes it again.
LinkedProjectInfo readLinkedProjectInfo(store::KRVPIO& io, const std::string& path);

// The path an entry of the record stores: the second path in path mode 2,
// else the project path.
std::string storedLinkPath(const ProjectLinkSpec& spec);

// A link record of a kind that is neither a titled nor a file link.
inline constexpr int kUnknownLinkKind = platform::kFileBadArgument;  // -59

// Adds the link entry; 0 with *codeOut, or the result (reported to the user).
// A record of another kind adds nothing, says "Project LinkType is Unknown!"
// and gives kUnknownLinkKind.
int addProjectLink(store::KRVPIO& io, int slot, const ProjectLinkSpec& spec, uint16_t* codeOut = nullptr);

}  // namespace orvalin::workspace
