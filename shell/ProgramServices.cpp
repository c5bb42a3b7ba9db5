// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProgramServices.h"

#include "shell/EditorConversation.h"
#include "shell/KrvpioProjectStore.h"
#include "shell/SysioSettings.h"

namespace orvalin::shell {

// Supplies the concrete objects behind the service interfaces, a new one owned by the caller on
// each call. The settings are built on the profile passed in, so a profile has to be made first.
std::unique_ptr<Profile> ProgramServices::makeProfile() { return std::make_unique<store::QSettingsProfile>(); }

std::unique_ptr<SystemSettings> ProgramServices::makeSettings(Profile& profile) {
    return std::make_unique<SysioSettings>(profile);
}

std::unique_ptr<ProjectStore> ProgramServices::makeStore() { return std::make_unique<KrvpioProjectStore>(); }

std::unique_ptr<ProgramObject> ProgramServices::makeDdeClient() { return std::make_unique<EditorConversation>(); }

}  // namespace orvalin::shell
