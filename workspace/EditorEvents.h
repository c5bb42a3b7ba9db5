// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an editor run tells the main window: the run's end (+100 with the
// closing command, 2 stored or 5 discard if open), the editor's disconnect
// (+101), the view's destruction (+102, the store forgets the open editor)
// and the editor's notifications (+109, packed as editorvocabulary.h says;
// "ready to print" is posted, every other one sent). The shell implements it
// over the main window's messages; tests record or route the calls.

#include <cstdint>

namespace orvalin::workspace {

class EditorEvents {
public:
    virtual ~EditorEvents() = default;
    virtual void editorClosed(int command, uint16_t code) = 0;
    virtual void editorDisconnected(uint16_t code) = 0;
    virtual void editorViewDestroyed(uint16_t code) = 0;
    virtual void editorCommand(uint32_t wParam, uint32_t lParam, bool posted) = 0;
};

}  // namespace orvalin::workspace
