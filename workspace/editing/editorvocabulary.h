// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the program and the external section editor exchange, and how
// the editor's notifications are packed for the main window.
//
// A conversation's topic is the section's code at open printed as eight
// upper-case hexadecimal digits. The editor's advise data is either 4 digits
// (a page count) or 10 digits (page count 4, page width 3, character size 3);
// each group is read as a decimal number up to its first non-digit.
//
// Packed notification, two 32-bit words:
//   first word   bits 0-15 page width, 16-23 page count, 24-31 notification
//                number (1 save, 2 save and exit, 3 discard, 4 save as,
//                6 ready to print, 7 printed page count)
//   second word  bits 0-15 section code, 16-23 character size, 24-31 zero
// A page count above 255 is held at 255: the byte it travels in (and the
// byte the store keeps it in) cannot hold more, and a wrapped count (300 as
// 44) would record a plainly wrong number.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin::workspace {

struct EditorCommandWords {
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    bool operator==(const EditorCommandWords&) const = default;
};

// "/DOSAVE" 1, "/DOSAVEEXIT" 2, "/DODISCARD" 3, "/DOSAVEAS" 4,
// "/READYTOPRINT" 6, "/GETPRINTEDPAGECNT" 7, anything else 0 (exact text).
int editorNotificationNumber(std::string_view item);

// The topic text read as hexadecimal (up to its first non-hex character), low 16 bits.
uint16_t topicCode(std::string_view topic);
// The topic of a section code: "%8.8X".
std::string topicText(uint16_t code);

EditorCommandWords packEditorCommand(int notification, std::string_view adviseData, std::string_view topic);

// The five advise items, in the order they are started and stopped.
inline constexpr const char* kAdviseItems[5] = {"/DOSAVE", "/DOSAVEEXIT", "/DODISCARD", "/READYTOPRINT",
                                                "/GETPRINTEDPAGECNT"};

}  // namespace orvalin::workspace
