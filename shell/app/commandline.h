// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command line and the rule that names its language bundle.
//
// "/f" and "/e" (also "-f", "-e", in any case) choose the French or English
// interface; only the whole token counts, so "/fr" or "-french" are plain
// arguments. A path names a file to open, the last one winning: an absolute
// path as it stands, a relative one taken from the caller's working folder,
// so that the file named is always absolute. Other tokens starting with "-"
// are kept as arguments the program does not act on.

#include <optional>
#include <string>
#include <vector>

namespace orvalin::shell {

struct CommandLine {
    // true French, false English; nothing when neither switch was given.
    std::optional<bool> french;
    // The file to open ("" none).
    std::string file;
    // Tokens that were neither a switch nor a file.
    std::vector<std::string> ignored;
    bool fileNamed() const { return !file.empty(); }
};

// args without the program's own name; workingFolder the caller's working
// folder (absolute; without one a relative path is not taken as a file).
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& workingFolder = {});

// The language bundle's base name: "KRVResE"/"KRVResF" when the first seven
// characters of the program file's name are "Orvalin" in any case, else
// "InstResE"/"InstResF".
std::string languageBundleName(const std::string& programFileName, bool french);

}  // namespace orvalin::shell
