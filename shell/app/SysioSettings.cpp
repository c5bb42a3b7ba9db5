// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/SysioSettings.h"

#include "store/settings/OdbcDefaults.h"

namespace orvalin::shell {

// Puts the SYSIO object it owns behind the shell's settings interface and publishes it as the
// program-wide one. Publishing waits for the constructor body, when sysio_ is complete.
SysioSettings::SysioSettings(Profile& profile, std::shared_ptr<store::ProjectDefaultsSource> defaults)
    : sysio_(profile, std::move(defaults)) {
    store::setProgramSettings(&sysio_);
}

SysioSettings::~SysioSettings() = default;  // SYSIO's own destructor clears the program-wide pointer

void SysioSettings::setDefaults() {
    store::setSystemSettingsDefaults(sysio_.settings());
    sysio_.getWindowsVersion();
}

bool SysioSettings::readUILanguage(bool& french) {
    // french is written only when the call returns 1, so the caller's default survives otherwise.
    int32_t flag = french ? 1 : 0;
    if (sysio_.getUILanguage(flag) != 1)
        return false;
    french = flag != 0;
    return true;
}

}  // namespace orvalin::shell
