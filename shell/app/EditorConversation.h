// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one conversation client with the external section editor
// (the service "KRVE2000"), made at start-up among the program-wide objects.
// Once attached to the main window, the editor's disconnects and advise data
// arrive there as its private messages.

#include "shell/app/AppServices.h"

#include <memory>

namespace orvalin::workspace {
class EditorEvents;
class TDDEClient;
}

namespace orvalin::shell {

class MainWindow;
class MainWindowEditorEvents;

class EditorConversation : public ProgramObject {
public:
    EditorConversation();
    ~EditorConversation() override;
    workspace::TDDEClient& client() { return *client_; }
    void attach(MainWindow& window);
    // Where the editor runs report: the main window once attached, else null.
    workspace::EditorEvents* events();

private:
    std::unique_ptr<workspace::TDDEClient> client_;
    std::unique_ptr<MainWindowEditorEvents> events_;
};

}  // namespace orvalin::shell
