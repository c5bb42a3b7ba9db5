// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AppContext.h"

#include "shell/ApplicationCommands.h"
#include "shell/MainWindow.h"
#include "shell/ShellOpenService.h"

namespace orvalin::shell {

// Starts the context from the services passed in; the destructor sits where the included classes
// are complete.
AppContext::AppContext(AppServices& s) : services(s) {}

AppContext::~AppContext() = default;

}  // namespace orvalin::shell
