// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The services the program runs with: the profile in the user's INI file
// (organisation "HWX", application "KRV-Edit Professional"), the store's
// SYSIO as the settings object and the store's KRVPIO as the project store.
// The steps whose objects are not built yet keep the base's defaults.

#include "shell/AppServices.h"

namespace orvalin::shell {

class ProgramServices : public AppServices {
public:
    std::unique_ptr<Profile> makeProfile() override;
    std::unique_ptr<SystemSettings> makeSettings(Profile& profile) override;
    std::unique_ptr<ProjectStore> makeStore() override;
    // The conversation client with the external section editor.
    std::unique_ptr<ProgramObject> makeDdeClient() override;
};

}  // namespace orvalin::shell
