// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/EditorConversation.h"

#include "shell/windows/MainWindowEditorEvents.h"
#include "workspace/editing/COrvalinView.h"
#include "workspace/editing/TDDEClient.h"

namespace orvalin::shell {

// Owns the client for the service and, once attached, the receiver that carries its events to the
// main window; until then events() gives null.
EditorConversation::EditorConversation()
    : client_(std::make_unique<workspace::TDDEClient>("KRVE2000", nullptr, nullptr)) {}

EditorConversation::~EditorConversation() = default;

workspace::EditorEvents* EditorConversation::events() { return events_.get(); }

void EditorConversation::attach(MainWindow& window) {
    // The receiver must exist before the callbacks that refer to it are installed.
    events_ = std::make_unique<MainWindowEditorEvents>(window);
    workspace::installEditorCallbacks(*client_, *events_);
}

}  // namespace orvalin::shell
