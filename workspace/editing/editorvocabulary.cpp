// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/editorvocabulary.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::workspace {

namespace {

// A group of digits read as decimal, stopping at the first non-digit.
uint32_t decimalGroup(std::string_view text) {
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
}

}  // namespace

int editorNotificationNumber(std::string_view item) {
    if (item == "/DOSAVE") return 1;
    if (item == "/DOSAVEEXIT") return 2;
    if (item == "/DODISCARD") return 3;
    if (item == "/DOSAVEAS") return 4;
    if (item == "/READYTOPRINT") return 6;
    if (item == "/GETPRINTEDPAGECNT") return 7;
    return 0;
}

// Reading stops at the first character that is not a hex digit, so an empty topic or one starting
// with such a character gives 0.
uint16_t topicCode(std::string_view topic) {
    uint32_t v = 0;
    for (char c : topic) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Each digit shifts the earlier ones up by four bits, so only the last digits read matter:
        // "0001ABCD" becomes 0x0001ABCD and the return keeps 0xABCD.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<uint16_t>(v & 0xFFFF);
}

std::string topicText(uint16_t code) {
    // Eight digits and the terminating null; a 16-bit code prints at most as "0000FFFF", so
    // topicCode() gets the same code back.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%8.8X", static_cast<unsigned>(code));
    return buf;
}

EditorCommandWords packEditorCommand(int notification, std::string_view data, std::string_view topic) {
    const uint32_t pages = std::min<uint32_t>(decimalGroup(data.substr(0, 4)), 255);
    uint32_t width = 0;
    uint32_t charSize = 0;
    // The length test also keeps substr(4, 3) and substr(7, 3) within the text, since substr
    // throws when its start lies past the end.
    if (data.size() >= 10) {
        width = decimalGroup(data.substr(4, 3));
        charSize = decimalGroup(data.substr(7, 3));
    }
    EditorCommandWords w;
    // Notification 2 with data "0012080010" has 12 pages, width 80 and size 10, giving 0x020C0050
    // here and 0x000A in the upper half of the second word.
    w.wParam = (static_cast<uint32_t>(notification & 0xFF) << 24) | (pages << 16) | (width & 0xFFFF);
    w.lParam = ((charSize & 0xFF) << 16) | topicCode(topic);
    return w;
}

}  // namespace orvalin::workspace
