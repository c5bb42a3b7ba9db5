// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StandInServices.h"

#include "shell/QSettingsProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvalin::shell {

namespace {
// Keeps preferences in one profile section and takes the folders from the running process. Loading
// and saving differ: loadSettings restores only the open-last-project flag, while the language is
// read by readUILanguage and kept by setUILanguage.
const char* const kSettings = "Settings";
}

ProfileSystemSettings::ProfileSystemSettings(std::unique_ptr<Profile> profile) : profile_(std::move(profile)) {}

void ProfileSystemSettings::setDefaults() {
    french_ = false;
    openLastProject_ = false;
}

// Leaves french_ untouched, so without setUILanguage a later save writes ENGLISH. On false the
// argument is not assigned.
bool ProfileSystemSettings::readUILanguage(bool& french) {
    std::optional<std::string> v = profile_->readString(kSettings, "UILanguage");
    if (!v)
        return false;
    french = QString::fromStdString(*v).compare("FRENCH", Qt::CaseInsensitive) == 0;
    return true;
}

void ProfileSystemSettings::fixFolders() {
    QString cwd = QDir::currentPath();
    // The slash lets a file name be appended directly; an unknown folder stays empty instead of
    // becoming the root.
    currentFolder_ = cwd.isEmpty() ? std::string() : (cwd + "/").toStdString();
    QFileInfo exe(QCoreApplication::applicationFilePath());
    programFileName_ = exe.fileName().toStdString();
    programFolder_ = (exe.absolutePath() + "/").toStdString();
    programFilesFolder_ = "/opt";
}

void ProfileSystemSettings::loadSettings() {
    // A missing or malformed number counts as 0; any other value, even -1, turns the flag on.
    openLastProject_ = profile_->readInt(kSettings, "OpenLastProject").value_or(0) != 0;
}

void ProfileSystemSettings::saveSettings() {
    profile_->writeString(kSettings, "UILanguage", french_ ? "FRENCH" : "ENGLISH");
    profile_->writeInt(kSettings, "OpenLastProject", openLastProject_ ? 1 : 0);
    profile_->flush();
}

void ProfileSystemSettings::enableDebuggingData() {
    profile_->writeInt(kSettings, "ViewDebuggingData", 1);
    profile_->flush();
}

std::unique_ptr<Profile> StandInServices::makeProfile() { return std::make_unique<QSettingsProfile>(); }

// The settings own a separate profile object, but QSettings instances on the same file share their
// data within a process.
std::unique_ptr<SystemSettings> StandInServices::makeSettings() {
    return std::make_unique<ProfileSystemSettings>(std::make_unique<QSettingsProfile>());
}

std::unique_ptr<ProjectStore> StandInServices::makeStore() { return std::make_unique<NoProjectStore>(); }

}  // namespace orvalin::shell
