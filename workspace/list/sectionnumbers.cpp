// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/sectionnumbers.h"

#include <algorithm>
#include <cctype>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"

namespace orvalin::workspace {

namespace {

// Reads and checks typed section numbers, byte values and file paths. The two validators take
// their range from leadingNumber, answer 1 or 0, and report through warn only when asked to.
// setNumberFromText validates nothing: it cuts the text by position into a descriptor's number and
// suffix. normalizeFilePath splits a path, fills its gaps from a default and joins the pieces
// again in the caller's string.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number read from the text's leading digits (after blanks and a sign),
// clamped so that an over-long run of digits cannot overflow.
long leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long v = 0;
    // Stops at the first character that is no digit, so "12ab" gives 12 and a text without leading
    // digits gives 0.
    for (; i < text.size() && isDigit(text[i]); ++i)
        v = std::min(v * 10 + (text[i] - '0'), 1000000000L);
    return negative ? -v : v;
}

void warn(int id, std::string_view insert) {
    platform::MessageBoxRequest r;
    r.text = platform::formatNumbered(id, {std::string(insert)});
    r.icon = platform::MsgIcon::Warning;
    platform::messageSink().messageBox(r);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

struct SplitPath {
    std::string drive, dir, name, ext;
};

SplitPath splitPath(std::string_view p) {
    SplitPath s;
    // The cast matters: std::isalpha is undefined for the negative values a plain char can hold.
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        s.drive = std::string(p.substr(0, 2));
        p.remove_prefix(2);
    }
    size_t lastSep = std::string_view::npos;
    for (size_t i = 0; i < p.size(); ++i)
        if (isSeparator(p[i]))
            lastSep = i;
    if (lastSep != std::string_view::npos) {
        // The folder keeps its last separator, so joining the four pieces gives the input back.
        s.dir = std::string(p.substr(0, lastSep + 1));
        p.remove_prefix(lastSep + 1);
    }
    // Searched only after the folder is cut off, so a dot in a folder name starts no extension:
    // "C:\a.b\file" has the name "file" and no extension.
    const size_t dot = p.rfind('.');
    if (dot != std::string_view::npos) {
        s.name = std::string(p.substr(0, dot));
        s.ext = std::string(p.substr(dot));
    } else {
        s.name = std::string(p);
    }
    return s;
}

char separatorOf(std::string_view a, std::string_view b) {
    for (std::string_view t : {a, b})
        for (char c : t)
            if (isSeparator(c))
                return c;
    return '/';
}

}  // namespace

int setNumberFromText(store::SectionDescriptor& d, std::string_view text) {
    std::string number;
    bool pairForm = false;
    // Five characters, or six without a blank, are the number as it stands. Any other text is read
    // as pairs with a separator at positions 2 and 5: "01 23 45" gives "012345". A shorter text
    // just ends the number early.
    if (text.size() == 5 || (text.size() == 6 && text.find(' ') == std::string_view::npos)) {
        number = std::string(text);
    } else {
        pairForm = true;
        for (size_t at : {0u, 1u, 3u, 4u, 6u, 7u}) {
            if (at >= text.size())
                break;
            number += text[at];
        }
    }
    d.number = store::makeField(number, 7);
    // Cleared before the early returns, so a reused descriptor keeps no suffix from an earlier
    // number.
    d.suffix1 = 0;
    d.suffix2 = 0;
    if (!pairForm || text.size() <= 9)
        return 0;
    // Character 9 separates; the next two are the suffix's digits.
    const std::string_view digits = text.substr(9, 2);
    if (digits.empty() || !isDigit(digits[0]))
        return 0;
    int v = digits[0] - '0';
    if (digits.size() == 2 && isDigit(digits[1]))
        v = v * 10 + (digits[1] - '0');
    // The high bit marks a suffix as present, so "00" (0x80) differs from none (0). Two digits
    // reach 99 at most and never touch that bit: "01 23 45.13" stores 0x8D.
    d.suffix1 = static_cast<uint8_t>(0x80 | v);
    return 1;
}

int validateSectionNumber(std::string_view text, bool showMessage) {
    auto digitsFrom = [&](size_t from) { return std::all_of(text.begin() + long(from), text.end(), isDigit); };
    const long v = leadingNumber(text);
    const bool startsLow = !text.empty() && text[0] >= '0' && text[0] <= '4';
    // Five digits may start with any digit, while six or eight must start with 0 to 4; seven are
    // refused. The range test adds to this: "00000" fails as 0, and "49000000" is above the limit
    // although it starts with 4.
    const bool shape = (text.size() == 5 && digitsFrom(0)) ||
                       ((text.size() == 6 || text.size() == 8) && startsLow && digitsFrom(1));
    if (text.size() <= 8 && v >= 1 && v <= 48999999 && shape)
        return 1;
    if (showMessage)
        warn(173, text);
    return 0;
}

int validateByteValue(std::string_view text, bool showMessage) {
    const long v = leadingNumber(text);
    if (v >= 0 && v <= 255)
        return 1;
    if (showMessage)
        warn(174, text);
    return 0;
}

int normalizeFilePath(std::string& path, std::string_view defaultFullPath, bool showMessages, bool allowDrive) {
    if (path.empty()) {
        if (showMessages)
            warn(215, "");
        return 0;
    }
    // A lone backslash is accepted unchanged, before the default could add a file name to it.
    if (path == "\\")
        return 1;
    SplitPath p = splitPath(path);
    const SplitPath def = splitPath(defaultFullPath);
    const char sep = separatorOf(path, defaultFullPath);
    // A drive that is not allowed is dropped, not refused: the rest of the path is still completed
    // and the result is 1.
    if (!p.drive.empty() && !allowDrive) {
        if (showMessages)
            warn(216, p.drive);
        p.drive.clear();
    }
    // A name without an extension may be a folder. Alone it is taken as one; after a folder the
    // user is asked, even with showMessages off. With the default "/x/list.txt", "data" becomes
    // "data/list.txt"; after a No, "out/data" stays as it is.
    if (!p.name.empty() && p.ext.empty()) {
        bool folderOnly = true;
        if (!p.dir.empty()) {
            platform::MessageBoxRequest r;
            r.text = "No file extension is provided, is this a file path only (not path and filename)?";
            r.buttons = platform::MsgButtons::YesNo;
            r.icon = platform::MsgIcon::Question;
            folderOnly = platform::messageSink().messageBox(r) == platform::MsgAnswer::Yes;
        }
        if (folderOnly) {
            p.dir += p.name + sep;
            p.name = def.name;
            p.ext = def.ext;
        }
    } else if (p.name.empty()) {
        p.name = def.name;
        p.ext = def.ext;
    }
    // A bare file name is made relative to the current folder: "a.txt" becomes "./a.txt" when the
    // separator is a slash.
    if (p.dir.empty())
        p.dir = std::string(".") + sep;
    path = p.drive + p.dir + p.name + p.ext;
    return 1;
}

}  // namespace orvalin::workspace
