// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/editormessages.h"

namespace orvalin::shell {

namespace {

// A group of digits read as decimal, stopping at the first non-digit.
uint32_t decimalGroup(std::string_view text) {
    // A group that is empty or starts with a non-digit gives 0, and "12x4" gives 12. Callers pass
    // at most four characters, so the sum cannot overflow.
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

uint16_t topicCode(std::string_view topic) {
    uint32_t v = 0;
    for (char c : topic) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Digits beyond the eighth push the first ones out of the unsigned value, which does no
        // harm as only the last four are kept: "1A2B3" gives 0xA2B3.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<uint16_t>(v & 0xFFFF);
}

EditorCommandWords packEditorCommand(int notification, std::string_view data, std::string_view topic) {
    uint32_t pages = decimalGroup(data.substr(0, 4));
    uint32_t width = 0;
    uint32_t charSize = 0;
    // Taking a substring that starts beyond the end would throw, so width and character size are
    // read only when all 10 characters are there; otherwise both stay 0.
    if (data.size() >= 10) {
        width = decimalGroup(data.substr(4, 3));
        charSize = decimalGroup(data.substr(7, 3));
    }
    EditorCommandWords w;
    // Each field is masked so that it cannot spill into its neighbour; a page count of 300 arrives
    // as 44. Notification 6 with "0012080010" and topic "1A2B" gives 0x060C0050 and 0x000A1A2B.
    w.wParam = (static_cast<uint32_t>(notification & 0xFF) << 24) | ((pages & 0xFF) << 16) |
               (width & 0xFFFF);
    w.lParam = ((charSize & 0xFF) << 16) | topicCode(topic);
    return w;
}

int commandOf(uint32_t wParam) { return static_cast<int>(wParam >> 24); }
int pageWidthOf(uint32_t wParam) { return static_cast<int>(wParam & 0xFFFF); }
int pageCountOf(uint32_t wParam) { return static_cast<int>((wParam >> 16) & 0xFF); }
uint16_t sectionCodeOf(uint32_t lParam) { return static_cast<uint16_t>(lParam & 0xFFFF); }
int charSizeOf(uint32_t lParam) { return static_cast<int>((lParam >> 16) & 0xFF); }

uint32_t forwardedEditorValue(uint32_t wParam, uint32_t lParam) {
    // The notification number is cleared before the character size takes its byte: 0x060C0050 with
    // 0x000A1A2B gives 0x0A0C0050.
    return (wParam & 0x00FFFFFFu) | (static_cast<uint32_t>(charSizeOf(lParam)) << 24);
}

// Bits 12 to 14 hold the slot counted from 0, and bit 15 is ignored: 0x3012 and 0xB012 both give
// slot 4.
int slotOfCode(uint16_t code) { return ((code >> 12) & 7) + 1; }

}  // namespace orvalin::shell
