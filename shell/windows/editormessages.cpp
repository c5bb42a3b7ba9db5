// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/editormessages.h"

namespace orvalin::shell {

// Unpacks the two notification words by shift and mask; the words are unsigned, so the shifts
// bring in zeros and no field comes out negative.
int commandOf(uint32_t wParam) { return static_cast<int>(wParam >> 24); }
int pageWidthOf(uint32_t wParam) { return static_cast<int>(wParam & 0xFFFF); }
int pageCountOf(uint32_t wParam) { return static_cast<int>((wParam >> 16) & 0xFF); }
uint16_t sectionCodeOf(uint32_t lParam) { return static_cast<uint16_t>(lParam & 0xFFFF); }
int charSizeOf(uint32_t lParam) { return static_cast<int>((lParam >> 16) & 0xFF); }

uint32_t forwardedEditorValue(uint32_t wParam, uint32_t lParam) {
    return (wParam & 0x00FFFFFFu) | (static_cast<uint32_t>(charSizeOf(lParam)) << 24);
}

// Bits 12 to 14 hold the slot counted from zero, and bit 15 is ignored: 0x3005 and 0xB005 both
// give slot 4.
int slotOfCode(uint16_t code) { return ((code >> 12) & 7) + 1; }

}  // namespace orvalin::shell
