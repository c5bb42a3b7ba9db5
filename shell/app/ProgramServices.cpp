// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/ProgramServices.h"

#include "shell/installer/AutostartInstaller.h"

#include "shell/app/EditorConversation.h"
#include "shell/app/AppContext.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/app/KrvpioProjectStore.h"
#include "shell/data/StandardsSetObject.h"
#include "shell/app/SysioSettings.h"

namespace orvalin::shell {

// Builds the concrete objects behind the shell's service interface. The make functions pass
// ownership to the caller, while the pane factory and the printer device stay owned here. The
// functions that open files, run commands or start the installer work through the AppContext and
// check the parts they need for null. The printer device is lent to the text library from
// attachPrinter until the destructor.
std::unique_ptr<Profile> ProgramServices::makeProfile() { return std::make_unique<store::QSettingsProfile>(); }

std::unique_ptr<SystemSettings> ProgramServices::makeSettings(Profile& profile) {
    return std::make_unique<SysioSettings>(profile);
}

std::unique_ptr<ProjectStore> ProgramServices::makeStore() { return std::make_unique<KrvpioProjectStore>(); }

std::unique_ptr<ProgramObject> ProgramServices::makeDdeClient() { return std::make_unique<EditorConversation>(); }

std::unique_ptr<ProgramObject> ProgramServices::makeDivisionTitleCache() {
    return std::make_unique<DivisionTitlesService>(DivisionTitlesService::defaultUserFolder(),
                                                   DivisionTitlesService::defaultProgramFolder());
}

std::unique_ptr<ProgramObject> ProgramServices::makeStandardsSet() {
    const store::SYSIO* sysio = store::programSettings();
    if (!sysio)
        return nullptr;
    return makeStandardsSetObject(sysio->settings().commonAppDataFolder, sysio->settings().programFolder);
}

ProjectPaneFactory* ProgramServices::projectPanes(AppContext& ctx) {
    // Made on the first call and reused, so the ctx of later calls has no effect.
    if (!panes_)
        panes_ = std::make_unique<SectionPaneFactory>(ctx);
    return panes_.get();
}

bool ProgramServices::runInstaller(AppContext& ctx, int slot) {
    store::KRVPIO* io = ctx.store ? ctx.store->storeIO() : nullptr;
    store::SYSIO* sysio = ctx.settings ? ctx.settings->settingsIO() : nullptr;
    // All three are dereferenced below; a missing one gives false, the same answer as a cancelled
    // dialog.
    if (!io || !sysio || !ctx.profile)
        return false;
    installer::AutostartInstaller dialog(*io, slot, *sysio, *ctx.profile, ctx.french, ctx.mainWindow.get());
    return dialog.exec() == QDialog::Accepted;
}

bool ProgramServices::processShellCommand(AppContext& ctx, const CommandLine& cl) {
    // Without a command object this reports success, whereas openFile reports failure in the same
    // case.
    return ctx.commands ? ctx.commands->processShellCommand(cl) : true;
}

bool ProgramServices::openFile(AppContext& ctx, const std::string& path) {
    return ctx.commands && ctx.commands->openDocumentFile(path) != nullptr;
}

void ProgramServices::attachPrinter(AppContext&) {
    printer_ = std::make_unique<QtPrinterDevice>();
    text::setPrinterDevice(printer_.get());
}

int ProgramServices::printerLineChars(int width, int fontSize, const std::string& fontName) {
    return text::getPrinterLineChars(width, fontSize, fontName);
}

ProgramServices::~ProgramServices() {
    // The library was given a plain pointer to printer_, so it is cleared before the member is
    // destroyed; a device set by other code since then is left in place.
    if (text::printerDevice() == printer_.get())
        text::setPrinterDevice(nullptr);
}

}  // namespace orvalin::shell
