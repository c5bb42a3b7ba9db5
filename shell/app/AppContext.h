// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide objects and flags, owned in one place.
//
// Start-up (Application) fills the context in a fixed order and shutdown
// empties it in a fixed order; code that runs before an object's step must
// not rely on it. Tests build a context with fake services. Each object is
// reached through this context, never through a global of its own.

#include "shell/app/AppServices.h"
#include "shell/windows/DocTemplates.h"
#include "shell/app/LanguageBundle.h"
#include "shell/app/RecentFileList.h"
#include "shell/app/commandline.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace orvalin::shell {

class ApplicationCommands;
class MainWindow;
class ProjectPaneFactory;
class ShellOpenService;
class WorkspaceLink;

class AppContext {
public:
    explicit AppContext(AppServices& s);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    AppServices& services;

    // Interface language: true French. The registry's value until the command line is read.
    bool french = false;
    std::unique_ptr<Profile> profile;
    RecentFileList recentFiles;
    std::unique_ptr<SystemSettings> settings;
    std::string startupPrinter;
    std::string currentPrinter;
    // The compiled-help file, chosen by the registry's language.
    std::string helpPath;
    CommandLine commandLine;
    std::unique_ptr<LanguageBundle> bundle;
    DocTemplateRegistry templates;
    std::unique_ptr<ShellOpenService> shellOpen;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ProgramObject> ddeClient;
    std::unique_ptr<ProgramObject> parser;
    // The one record of the operation in progress, {enabled 1, kind 0, phase 0} at start.
    std::unique_ptr<store::TransactionRecord> transactionRecord;
    std::unique_ptr<ProgramObject> divisionTitleCache;
    std::unique_ptr<ProgramObject> standardsSet;
    std::string contentsHelpEnglish;
    std::string contentsHelpFrench;

    // Set by the project workspace; null until it is there.
    WorkspaceLink* workspace = nullptr;
    // What fills the project windows' list, tree and preview panes; null
    // until the project workspace installs one (the panes stay empty).
    ProjectPaneFactory* panes = nullptr;
    // The application's commands (new, open, save, close, sample project ...).
    std::unique_ptr<ApplicationCommands> commands;

    // Millisecond tick taken when the splash may be shown (no file named).
    int64_t startTick = 0;
    // The OpenLastProject preference while the start-up shell command runs, else 0.
    int startupFlag = 0;
    // Set by the clear-recent-files command: the list is then not written back.
    bool recentListCleared = false;
    // Remembered filter index of the add-section-files prompt.
    int addFilesFilterIndex = 0;

    // Where the language bundles are (the program's folder unless a test says otherwise).
    QString bundleFolder;
    // The session-bus name that stands for the running program.
    QString busName = "org.hwx.Orvalin";
};

}  // namespace orvalin::shell
