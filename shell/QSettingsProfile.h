// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user profile in an INI file through QSettings: organisation "HWX",
// application "KRV-Edit Professional", so the file is
// $XDG_CONFIG_HOME/HWX/KRV-Edit Professional.ini. A section such as
// "Settings\Project" becomes the group "Settings/Project". Fallbacks to the
// system file are off: what the user has not stored reads as absent.

#include "shell/AppServices.h"

#include <memory>

class QSettings;

namespace orvalin::shell {

class QSettingsProfile : public Profile {
public:
    QSettingsProfile();
    // A profile in a given INI file (tests).
    explicit QSettingsProfile(const std::string& iniPath);
    ~QSettingsProfile() override;

    std::optional<std::string> readString(const std::string& section,
                                          const std::string& key) const override;
    void writeString(const std::string& section, const std::string& key,
                     const std::string& value) override;
    void remove(const std::string& section, const std::string& key) override;
    void flush() override;

    // "Settings\Project" + "Key" -> "Settings/Project/Key".
    static std::string settingsKey(const std::string& section, const std::string& key);

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace orvalin::shell
