// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/MainWindowEditorEvents.h"

namespace orvalin::shell {

// Turns an editor run's reports into messages for the main window, with the section code in lParam
// and a command in wParam only for a closed editor. Each is handled before the call returns,
// except a command flagged as posted, which waits for the event loop.
void MainWindowEditorEvents::editorClosed(int command, uint16_t code) {
    window_.send({MessageId::EditorClosed, static_cast<uint32_t>(command), code, {}});
}

void MainWindowEditorEvents::editorDisconnected(uint16_t code) {
    window_.send({MessageId::EditorDisconnected, 0, code, {}});
}

void MainWindowEditorEvents::editorViewDestroyed(uint16_t code) {
    window_.send({MessageId::EditorViewDestroyed, 0, code, {}});
}

void MainWindowEditorEvents::editorCommand(uint32_t wParam, uint32_t lParam, bool posted) {
    if (posted)
        window_.post({MessageId::EditorCommand, wParam, lParam, {}});
    else
        window_.send({MessageId::EditorCommand, wParam, lParam, {}});
}

}  // namespace orvalin::shell
