// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/HDRUtils.h"

#include <algorithm>
#include <cctype>

namespace orvalin::text {

namespace {

// Tells the format of a section text from its first bytes and copies text line by line with a
// limit on line length. chkSectionFormat tries its rules in a fixed order and the first match
// wins; chkBufferFormat puts a length check in front of it and keeps the code. copyLinesCRLF works
// on its own and shares no state with the detection.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The bytes up to the first NUL.
std::string_view untilNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

bool startsWith(std::string_view s, std::initializer_list<unsigned char> bytes) {
    if (s.size() < bytes.size())
        return false;
    size_t i = 0;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(s[i++]) != b)
            return false;
    return true;
}

}  // namespace

int chkSectionFormat(std::string_view b) {
    if (b.size() >= 3 && b[0] == 0 && b[1] == 3 && (b[2] == ' ' || b[2] == '!'))
        return kLineFormatText;
    // Only the first 120 bytes, and of these only the part before a NUL, are searched for markup,
    // in lower case so that the case of tags does not matter.
    std::string head = lowered(untilNul(b.substr(0, std::min<size_t>(b.size(), 120))));
    if (const size_t doctype = head.find("<!doctype"); doctype != std::string::npos) {
        const size_t close = head.find('>');
        head.erase(0, close == std::string::npos ? head.size() : close + 1);
        // When only blanks are left, the search gives npos and min turns that into erasing the
        // whole head.
        head.erase(0, std::min(head.size(), head.find_first_not_of(" \t\r\n\f\v")));
    }
    if (head.find("sect id=") != std::string::npos)
        return kSgmlText;
    if (b.size() >= 5 && lowered(b.substr(0, 5)) == "{\\rtf")
        return kRtfText;
    if (startsWith(b, {0xD0, 0xCF, 0x11, 0xE0}))
        return kOleDocument;
    if (startsWith(b, {0xFF, 'W', 'P', 'C'}))
        return kWordPerfectDocument;
    if (!b.empty() && b[0] == 0 &&
        ((b.size() > 2 && b[2] == '-') || untilNul(b.substr(1)).find("Sect") == std::string_view::npos))
        return kLineFormatText;
    return kUnknownTextFormat;
}

int HDRUtils::chkBufferFormat(std::string_view buffer) {
    if (buffer.size() <= 15)
        return kBufferTooShort;
    // A buffer that is too short leaves the code of the previous call in place.
    formatCode_ = chkSectionFormat(buffer);
    return 0;
}

std::size_t copyLinesCRLF(std::string& dest, std::string_view src) {
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < src.size()) {
        const std::string_view rest = src.substr(at);
        const size_t lf = rest.find('\n');
        // The LF itself counts: at index 162 the line has 163 bytes and is copied whole, at index
        // 163 it is cut.
        if (lf != std::string_view::npos && lf < kMaxCopiedLine) {
            dest.append(rest.substr(0, lf + 1));
            at += lf + 1;
        } else if (lf == std::string_view::npos && rest.size() <= kMaxCopiedLine) {
            dest.append(rest);  // the last line, kept as it stands
            at = src.size();
        } else {
            // A line of 200 characters and CR LF keeps its first 163, and reading goes on at
            // offset 202, after its LF.
            std::string_view kept = rest.substr(0, kMaxCopiedLine);
            // A CR in the last kept place is that line's own line end.
            if (lf == kMaxCopiedLine && kept.back() == '\r')
                kept.remove_suffix(1);
            while (!kept.empty() && kept.back() == ' ')
                kept.remove_suffix(1);
            dest.append(kept);
            dest.append("\r\n");
            at = lf == std::string_view::npos ? src.size() : at + lf + 1;
        }
        ++lines;
    }
    return lines;
}

}  // namespace orvalin::text
