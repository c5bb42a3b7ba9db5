// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/SectionNumbers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// %2.2s: at most two characters (to a NUL), right-aligned in two places.
std::string pair(std::string_view text, size_t at) {
    std::string p;
    // The size test lets a pair that starts at or near the end of the text give one character or
    // none instead of reading past it.
    for (size_t i = at; i < at + 2 && i < text.size() && text[i] != '\0'; ++i)
        p += text[i];
    // p holds at most two characters, so the subtraction cannot wrap. "7" becomes " 7" and an
    // empty p two blanks, which keeps later pairs in their columns.
    return std::string(2 - p.size(), ' ') + p;
}

// Both formatters cut here first, so the lengths they switch on end at the first NUL. The result
// is a view into the caller's text.
std::string_view toNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::string formatSectionNumberText(std::string_view text) {
    text = toNul(text);
    // Five-character numbers (the most of them) and the other lengths stand
    // as they are: nothing is built for them.
    if ((text.size() != 6 && text.size() != 8 && text.size() != 9 && text.size() != 10) ||
        (text.size() == 8 && text[2] == ' '))
        return std::string(text);
    const std::string head = pair(text, 0) + " " + pair(text, 2) + " " + pair(text, 4);
    switch (text.size()) {
    case 6:
        return head;
    case 8:
        if (text[2] == ' ')
            return std::string(text);
        return head + "." + pair(text, 6);
    case 9:
        return head + "." + pair(text, 7);
    case 10:
        return head + "." + pair(text, 6) + "." + pair(text, 8);
    default:
        return std::string(text);
    }
}

std::string fitSectionNumber(std::string_view text, int* widthOut, int* modeOut) {
    text = toNul(text);
    int scratchMode = kNumberAsStored;
    // With a null modeOut the mode counts as kNumberAsStored and changes land in the scratch
    // variable, so the cases below need no pointer test.
    int& mode = modeOut ? *modeOut : scratchMode;
    int width = 8;
    std::string out;
    const bool asStored = mode == 0 || mode == kNumberAsStored;
    switch (text.size()) {
    case 5:
    case 6:
        // "012345" becomes "01 23 45", exactly 8 characters, so the starting width holds and the
        // expanded mode can drop to the stored one.
        out = text.size() == 5 ? std::string(text) : formatSectionNumberText(text);
        if (mode == kNumberExpanded)
            mode = kNumberAsStored;
        break;
    case 8:
        if (asStored) {
            out = std::string(text);
        } else {
            out = formatSectionNumberText(text);
            if (mode == kNumberExpanded) {
                // "01 23 45" comes back unchanged and passes this test; "01234567" grows to the 11
                // characters of "01 23 45.67" and keeps the mode.
                if (out.size() <= 8)
                    mode = kNumberAsStored;
            } else {
                width = int(out.size());
            }
        }
        break;
    case 10:
        if (asStored) {
            out = std::string(text);
            width = 10;
        } else {
            out = formatSectionNumberText(text);
            width = mode == kNumberExpandedWide ? 14 : 11;
        }
        break;
    case 11:
    case 14:
        out = std::string(text);
        width = std::min(int(text.size()), 14);
        break;
    default:
        break;
    }
    // Lengths that gave no text still report a width of 8.
    if (widthOut)
        *widthOut = std::max(width, 8);
    return out;
}

}  // namespace orvalin::text
