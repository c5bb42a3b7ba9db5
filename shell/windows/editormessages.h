// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor's notifications as the main window receives them, packed into
// two 32-bit words:
//
//   first word   bits 0-15 page width, 16-23 page count (at most 255),
//                24-31 notification number
//   second word  bits 0-15 section code, 16-23 character size, 24-31 zero
//
// (workspace/editorvocabulary.h packs them.) The main window forwards the
// first word with its top byte replaced by the character size.

#include "workspace/editing/editorvocabulary.h"

#include <cstdint>
#include <string_view>

namespace orvalin::shell {

// The packing is the editor link's; the main window unpacks.
using workspace::EditorCommandWords;
using workspace::editorNotificationNumber;
using workspace::packEditorCommand;
using workspace::topicCode;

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
