// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's notifications as the main window receives them, packed into
// two 32-bit words:
//
//   first word   bits 0-15 page width, 16-23 page count (low 8 bits),
//                24-31 notification number (1 save, 2 save and exit,
//                3 discard, 4 save as, 6 ready to print, 7 printed page count)
//   second word  bits 0-15 section code, 16-23 character size, 24-31 zero
//
// The advise data is either 4 digits (page count) or 10 digits (page count 4,
// page width 3, character size 3); each group is read as a decimal number up
// to its first non-digit. The main window forwards the first word with its
// top byte replaced by the character size.

#include <cstdint>
#include <string_view>

namespace orvalin::shell {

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

EditorCommandWords packEditorCommand(int notification, std::string_view adviseData,
                                     std::string_view topic);

int commandOf(uint32_t wParam);
int pageWidthOf(uint32_t wParam);
int pageCountOf(uint32_t wParam);
uint16_t sectionCodeOf(uint32_t lParam);
int charSizeOf(uint32_t lParam);
// The value handed on: page width, page count, and the character size on top.
uint32_t forwardedEditorValue(uint32_t wParam, uint32_t lParam);

// The project slot (1 to 8) of a section code.
int slotOfCode(uint16_t code);

}  // namespace orvalin::shell
