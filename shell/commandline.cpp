// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/commandline.h"

#include <cctype>

namespace orvalin::shell {

namespace {

// Sorts command-line tokens into a language choice, a file to open and leftovers, and derives the
// language bundle's base name from the program's file name. Tokens are taken from left to right,
// so a later switch or file replaces an earlier one. Switch letters and the program name are
// compared without regard to case.
bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The letter of a one-letter switch ("/f", "-E"), or 0.
char switchLetter(const std::string& token) {
    if (token.size() != 2 || (token[0] != '/' && token[0] != '-'))
        return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(token[1])));
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine out;
    for (const std::string& token : args) {
        char letter = switchLetter(token);
        // The switches must come before the path test, or "/f" would be taken for an absolute
        // path.
        if (letter == 'f') {
            out.french = true;
        } else if (letter == 'e') {
            out.french = false;
        } else if (token.size() > 1 && token[0] == '/' && token.find('\0') == std::string::npos) {
            out.file = token;
        } else {
            // Relative paths such as "a.spp" end here, since there is no folder to resolve them
            // against.
            out.ignored.push_back(token);
        }
    }
    return out;
}

std::string languageBundleName(const std::string& programFileName, bool french) {
    // The size test comes first, so a shorter name goes straight to "InstRes".
    bool own = programFileName.size() >= 7 && equalsNoCase(programFileName.substr(0, 7), "Orvalin");
    return std::string(own ? "KRVRes" : "InstRes") + (french ? "F" : "E");
}

}  // namespace orvalin::shell
