// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/commandline.h"

#include <cctype>
#include <filesystem>
#include <strings.h>

namespace orvalin::shell {

namespace {

// The letter of a one-letter switch ("/f", "-E"), or 0.
char switchLetter(const std::string& token) {
    if (token.size() != 2 || (token[0] != '/' && token[0] != '-'))
        return 0;
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, which it does not
    // accept.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(token[1])));
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& workingFolder) {
    CommandLine out;
    for (const std::string& token : args) {
        char letter = switchLetter(token);
        // Switches are tested before paths, because "/f" would also pass as an absolute path.
        if (letter == 'f') {
            out.french = true;
        } else if (letter == 'e') {
            out.french = false;
        } else if (token.size() > 1 && token[0] == '/' && token.find('\0') == std::string::npos) {
            out.file = token;
        } else if (!token.empty() && token[0] != '-' && token[0] != '/' && token.find('\0') == std::string::npos &&
                   !workingFolder.empty() && workingFolder[0] == '/') {
            // The path is tidied as text, without looking at the disk: "../a.spp" from "/home/x"
            // becomes "/home/a.spp".
            out.file = (std::filesystem::path(workingFolder) / token).lexically_normal().string();
        } else {
            // Takes the empty token, a lone "/", tokens with a zero byte inside, and relative
            // paths when workingFolder is empty or not absolute.
            out.ignored.push_back(token);
        }
    }
    return out;
}

std::string languageBundleName(const std::string& programFileName, bool french) {
    // Only the first seven characters are compared, so "orvalin-dev" matches too.
    bool own = programFileName.size() >= 7 && ::strncasecmp(programFileName.c_str(), "Orvalin", 7) == 0;
    return std::string(own ? "KRVRes" : "InstRes") + (french ? "F" : "E");
}

}  // namespace orvalin::shell
