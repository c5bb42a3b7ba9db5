// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's settings object for the shell: the store's SYSIO over the
// profile that the application made before it.
//
// While it exists its SYSIO is the program-wide settings object
// (store::programSettings()); deleting it clears that again. The profile
// must outlive it.

#include "shell/app/AppServices.h"
#include "store/settings/SYSIO.h"

#include <memory>

namespace orvalin::store {
class ProjectDefaultsSource;
}

namespace orvalin::shell {

class SysioSettings : public SystemSettings {
public:
    // defaults null: the ODBC data source of project defaults.
    explicit SysioSettings(Profile& profile, std::shared_ptr<store::ProjectDefaultsSource> defaults = nullptr);
    ~SysioSettings() override;

    store::SYSIO& sysio() { return sysio_; }
    store::SYSIO* settingsIO() override { return &sysio_; }

    void setDefaults() override;
    bool readUILanguage(bool& french) override;
    void fixFolders() override { sysio_.setCWD(); }
    std::string currentFolder() const override { return sysio_.settings().currentFolder; }
    std::string programFileName() const override { return sysio_.settings().programFileName; }
    std::string programFolder() const override { return sysio_.settings().programFolder; }
    std::string programFilesFolder() const override { return sysio_.settings().programFilesFolder; }
    void loadSettings() override { sysio_.loadSettings(); }
    void saveSettings() override { sysio_.saveSettings(); }
    void enableDebuggingData() override { sysio_.enableDebuggingData(); }
    void setUILanguage(bool french) override { sysio_.settings().UILanguage = french ? 1 : 0; }
    bool openLastProject() const override { return sysio_.settings().OpenLastProject != 0; }

private:
    store::SYSIO sysio_;
};

}  // namespace orvalin::shell
