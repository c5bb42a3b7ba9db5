// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: starts the program in a fixed order, keeps the
// program-wide objects in its context, runs the splash window's idle and key
// rules, and frees everything in a fixed order at the end.
//
// Start-up order: platform; profile and recent files; settings object
// (defaults, stored language, folders); default printer; help path (by the
// stored language); command line; language bundle; document templates, with
// the desktop registration and the bus door right after the project
// template; automation; settings loaded; project store; main window and its
// placement; splash (no file named); printer; DDE client, parser, transaction
// record, division-title cache, standards set; contents help files; an
// installer project runs the installer and ends; the shell command.
//
// Shutdown order: the main window closes (its placement is saved); the
// filter templates go; the language bundle is freed; the recent-file list is
// written unless the user cleared it; the settings are saved with
// "ViewDebuggingData" = 1; the start-up printer comes back; then the objects
// are deleted: help path, settings, store, DDE client, parser, transaction
// record, division-title cache, standards set.

#include "shell/app/AppContext.h"
#include "shell/app/ShellRegistration.h"
#include "shell/app/SplashWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace orvalin::shell {

class SplashWindow;
class TextWindows;

class Application : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        Running,    // the main window is up: run the event loop
        Ended,      // finished its work (an installer project): end normally
        HandedOff,  // another running copy took the file: end normally
        Failed,     // start-up failed: end with an error
    };

    explicit Application(AppServices& services);
    ~Application() override;

    // args without the program's own name.
    StartResult start(const std::vector<std::string>& args);
    // Safe to call more than once; the destructor calls it.
    void shutdown();

    AppContext& context() { return *ctx_; }
    SplashWindow* splash() const { return splash_; }
    // One idle moment: true while more idle time is wanted (a splash waits).
    bool onIdle();
    void closeSplash();

    // Desktop registration (tests turn it off or watch the programs run).
    bool registerWithDesktop = true;
    ProgramRunner registrationRunner = runDetachedIfPresent;

    // The names the compiled-help and contents-help files have.
    static std::string helpFileFor(const std::string& currentFolder, const std::string& programFolder,
                                   bool french);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Returns false when a running copy took the named file.
    bool registerShellOpen();
    void findContentsHelpFiles();
    // Opens a named installer project; true when it ran (start-up then ends).
    bool runInstallerProject();

    std::unique_ptr<AppContext> ctx_;
    QPointer<SplashWindow> splash_;
    std::unique_ptr<TextWindows> textWindows_;
    QTimer* idleTimer_ = nullptr;
    bool started_ = false;
    bool shutDown_ = false;
    // The settings were read from the profile; only then are they written back.
    bool settingsLoaded_ = false;
};

}  // namespace orvalin::shell
