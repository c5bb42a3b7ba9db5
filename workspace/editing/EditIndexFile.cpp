// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/EditIndexFile.h"

#include "platform/StoredPath.h"
#include "store/files/FileUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvalin::workspace {

namespace {

// An entry's position here is its EditorKind value: editorKeyword indexes by it and parseIndexLine
// returns it, so reordering the words changes what gets written and what is read back.
constexpr const char* kEditorWords[] = {"KRVEDIT", "MICROSWORD", "PRINTAPPVIAOLE"};
// Positions follow RunMode in the same way. A new word needs its enum value, and also the bounds
// of 16 in runModeKeyword and parseIndexLine.
constexpr const char* kRunModeWords[] = {"EDITOR",  "REPLACE", "UPSTDS",  "SPELL",   "PRINT",    "PRINTALL",
                                         "DROPSPEC", "DROPOPT", "REFORM",  "RENUMB",  "SEPAR_Y",  "SEPAR_N",
                                         "UNSEPAR",  "EXECFILE", "PRINTOLE", "EXPORT_WP"};
// Keyword capacities of the reader: longer words match nothing.
constexpr size_t kWordMax = 19;
constexpr size_t kLanguageMax = 11;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Succeeds only when the whole word is a number, so "12x" and an empty word both fail and leave
// out untouched. Eighteen decimal digits still fit in a long long.
bool decimal(std::string_view s, int64_t& out, bool hex = false) {
    if (s.empty() || s.size() > 18)
        return false;
    // strtoll needs a terminating NUL, which a view into the middle of the line does not have.
    std::string t(s);
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
    if (end == t.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

}  // namespace

const char* editorKeyword(int kind) { return kind >= 0 && kind < 3 ? kEditorWords[kind] : ""; }

const char* runModeKeyword(int mode) { return mode >= 0 && mode < 16 ? kRunModeWords[mode] : ""; }

const char* languageKeyword(bool french) { return french ? "FRN" : "ENG"; }

std::optional<std::string> formatIndexLine(uint16_t code, int editor, int runMode, bool french, int64_t number,
                                           std::string_view data) {
    // The length 3 puts the NUL itself into the search set; built from the plain literal, the view
    // would end before it.
    if (data.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos || data.size() > kIndexPathMax)
        return std::nullopt;
    const unsigned c = code & 0x7FFF;
    char head[96];
    // Slot, group and entry are written one higher than their bits in the code: 0x1042 has slot
    // bits 1, group bits 1 and entry bits 2, so the line starts "00001042 2 02 03".
    std::snprintf(head, sizeof head, "%8.8X %1.1d %2.2d %2.2d %s %s %s %lld ", c, ((c >> 12) & 7) + 1,
                  ((c >> 6) & 63) + 1, (c & 63) + 1, editorKeyword(editor), runModeKeyword(runMode),
                  languageKeyword(french), static_cast<long long>(number));
    std::string line = head;
    line += data;
    line += "\r\n";
    return line;
}

std::optional<IndexLine> parseIndexLine(std::string_view text) {
    // Without a line break eol is npos, and substr then takes the whole text.
    const size_t eol = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, eol);
    // Eight blank-separated words, then the path to the end of the line.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (words.size() < 8) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            return std::nullopt;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    // Only the blanks around the path are dropped; those inside it stay, since the path is not
    // split into words.
    while (i < line.size() && isBlank(line[i]))
        ++i;
    std::string_view path = line.substr(i);
    while (!path.empty() && isBlank(path.back()))
        path.remove_suffix(1);
    if (path.empty() || path.size() > kIndexPathMax)
        return std::nullopt;

    int64_t code = 0, slot = 0, group = 0, entry = 0, number = 0;
    if (!decimal(words[0], code, true) || !decimal(words[1], slot) || !decimal(words[2], group) ||
        !decimal(words[3], entry) || !decimal(words[7], number))
        return std::nullopt;

    IndexLine r;
    // Undoes the added ones of formatIndexLine: 2, 2 and 3 give 1<<12 | 1<<6 | 2, which is 0x1042
    // again.
    r.code = static_cast<uint16_t>(((slot - 1) << 12) | ((group - 1) << 6) | (entry - 1));
    r.editorWord = std::string(words[4]);
    r.runModeWord = std::string(words[5]);
    r.languageWord = std::string(words[6]);
    r.editor = kUnknownEditor;
    if (r.editorWord.size() <= kWordMax)
        for (int k = 0; k < 3; ++k)
            if (r.editorWord == kEditorWords[k])
                r.editor = k;
    r.runMode = kUnknownRunMode;
    if (r.runModeWord.size() <= kWordMax)
        for (int k = 0; k < 16; ++k)
            if (r.runModeWord == kRunModeWords[k])
                r.runMode = k;
    r.french = !(r.languageWord.size() <= kLanguageMax && r.languageWord == "ENG");
    r.number = number;
    r.data = std::string(path);
    return r;
}

std::optional<std::string> ownDataFilePath(std::string_view stored) {
    return platform::confinePath(store::getTempFolder(), stored);
}

}  // namespace orvalin::workspace
