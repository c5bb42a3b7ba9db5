// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The services the program runs with: the profile in the user's INI file
// (organisation "HWX", application "KRV-Edit Professional"), the store's
// SYSIO as the settings object and the store's KRVPIO as the project store.
// The steps whose objects are not built yet keep the base's defaults.

#include "shell/app/AppServices.h"
#include "shell/app/QtPrinterDevice.h"
#include "shell/windows/SectionPanes.h"

namespace orvalin::shell {

class ProgramServices : public AppServices {
public:
    std::unique_ptr<Profile> makeProfile() override;
    std::unique_ptr<SystemSettings> makeSettings(Profile& profile) override;
    std::unique_ptr<ProjectStore> makeStore() override;
    // The conversation client with the external section editor.
    std::unique_ptr<ProgramObject> makeDdeClient() override;
    // The division titles: the user's copy of the shipped database and the title cache.
    std::unique_ptr<ProgramObject> makeDivisionTitleCache() override;
    // The standards catalogue of the settings' common data folder or program
    // folder; null when neither holds one (or before the settings exist).
    std::unique_ptr<ProgramObject> makeStandardsSet() override;
    // The section list and tree of every project window.
    ProjectPaneFactory* projectPanes(AppContext& ctx) override;
    // The named file, else File New (the last project at start-up with OpenLastProject).
    bool processShellCommand(AppContext& ctx, const CommandLine& cl) override;
    bool openFile(AppContext& ctx, const std::string& path) override;
    // The master installer dialog on the installer project's slot.
    bool runInstaller(AppContext& ctx, int slot) override;
    // The default printer becomes the program's printer for line lengths.
    void attachPrinter(AppContext&) override;
    int printerLineChars(int width, int fontSize, const std::string& fontName) override;
    ~ProgramServices() override;

private:
    std::unique_ptr<QtPrinterDevice> printer_;
    std::unique_ptr<SectionPaneFactory> panes_;
};

}  // namespace orvalin::shell
