// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/AppContext.h"

#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/MainWindow.h"
#include "shell/app/ShellOpenService.h"

namespace orvalin::shell {

// Holds the services by reference, so they must outlive the context; destruction happens where the
// forward-declared types are complete.
AppContext::AppContext(AppServices& s) : services(s) {}

AppContext::~AppContext() = default;

}  // namespace orvalin::shell
