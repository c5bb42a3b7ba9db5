// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An editor run's reports as the main window's private messages: +100
// editor closed, +101 disconnected, +102 view destroyed, +109 editor command
// (posted for "ready to print", sent otherwise).

#include "shell/windows/MainWindow.h"
#include "workspace/editing/EditorEvents.h"

namespace orvalin::shell {

class MainWindowEditorEvents : public workspace::EditorEvents {
public:
    explicit MainWindowEditorEvents(MainWindow& window) : window_(window) {}
    void editorClosed(int command, uint16_t code) override;
    void editorDisconnected(uint16_t code) override;
    void editorViewDestroyed(uint16_t code) override;
    void editorCommand(uint32_t wParam, uint32_t lParam, bool posted) override;

private:
    MainWindow& window_;
};

}  // namespace orvalin::shell
