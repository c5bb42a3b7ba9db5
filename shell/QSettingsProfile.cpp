// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/QSettingsProfile.h"

#include <QSettings>

namespace orvalin::shell {

// Maps section and key pairs onto one INI file through QSettings. Reads, writes and removals build
// their key with settingsKey, so a value is found again under the same pair, and flush forces
// pending changes out to the file.
QSettingsProfile::QSettingsProfile()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "HWX",
                                            "KRV-Edit Professional")) {
    settings_->setFallbacksEnabled(false);
}

QSettingsProfile::QSettingsProfile(const std::string& iniPath)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {
    settings_->setFallbacksEnabled(false);
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
QSettingsProfile::~QSettingsProfile() = default;

std::string QSettingsProfile::settingsKey(const std::string& section, const std::string& key) {
    std::string out = section + "/" + key;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::optional<std::string> QSettingsProfile::readString(const std::string& section,
                                                        const std::string& key) const {
    QString k = QString::fromStdString(settingsKey(section, key));
    // Without this check a missing key would read as an empty string, just like a stored empty
    // one.
    if (!settings_->contains(k))
        return std::nullopt;
    return settings_->value(k).toString().toStdString();
}

void QSettingsProfile::writeString(const std::string& section, const std::string& key,
                                   const std::string& value) {
    settings_->setValue(QString::fromStdString(settingsKey(section, key)), QString::fromStdString(value));
}

// QSettings also removes the keys below this one, not just the exact key.
void QSettingsProfile::remove(const std::string& section, const std::string& key) {
    settings_->remove(QString::fromStdString(settingsKey(section, key)));
}

void QSettingsProfile::flush() { settings_->sync(); }

}  // namespace orvalin::shell
