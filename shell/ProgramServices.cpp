// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProgramServices.h"

#include "shell/AppContext.h"
#include "shell/ApplicationCommands.h"
#include "shell/KrvpioProjectStore.h"
#include "shell/SysioSettings.h"

namespace orvalin::shell {

std::unique_ptr<Profile> ProgramServices::makeProfile() { return std::make_unique<store::QSettingsProfile>(); }

std::unique_ptr<SystemSettings> ProgramServices::makeSettings(Profile& profile) {
    return std::make_unique<SysioSettings>(profile);
}

std::unique_ptr<ProjectStore> ProgramServices::makeStore() { return std::make_unique<KrvpioProjectStore>(); }

bool ProgramServices::processShellCommand(AppContext& ctx, const CommandLine& cl) {
    return ctx.commands ? ctx.commands->processShellCommand(cl) : true;
}

bool ProgramServices::openFile(AppContext& ctx, const std::string& path) {
    return ctx.commands && ctx.commands->openDocumentFile(path) != nullptr;
}

}  // namespace orvalin::shell
