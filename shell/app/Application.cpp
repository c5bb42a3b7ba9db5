// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/Application.h"

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/TextViewer.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/app/EditorConversation.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/TextWindow.h"
#include "shell/app/ShellOpenService.h"
#include "shell/app/SplashWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace orvalin::shell {

namespace {
// Release years searched for the contents help files, newest first.
const char* const kReleaseYears[] = {"2008", "2007"};
// While the splash is up, the timer calls onIdle() at this interval, so the splash can outstay its
// time by about 50 ms.
constexpr int kIdleIntervalMs = 50;
}  // namespace

Application::Application(AppServices& services) : ctx_(std::make_unique<AppContext>(services)) {}

Application::~Application() { shutdown(); }

std::string Application::helpFileFor(const std::string& currentFolder, const std::string& programFolder,
                                      bool french) {
    // The current folder is only tested, not used in the path. When it is empty the relative name
    // stands alone; otherwise the program folder, which ends in "/", goes in front: "/opt/k/"
    // gives "/opt/k/Help/KRVPlus.chm".
    std::string name = french ? "Help/PVBPlus.chm" : "Help/KRVPlus.chm";
    return currentFolder.empty() ? name : programFolder + name;
}

Application::StartResult Application::start(const std::vector<std::string>& args) {
    AppContext& c = *ctx_;
    // Set before the first step that can fail, so that shutdown() also clears up after a start
    // that returned early.
    started_ = true;
    // 1. Platform.
    if (!c.services.initialisePlatform()) {
        // Neither this run's bundle nor the main window exists yet, so the text and the box come
        // from the strings and sink that were in place before the start.
        platform::messageSink().messageBox(
            {platform::numberedStrings().text(100), "KRV-Edit Professional", platform::MsgButtons::Ok,
             platform::MsgIcon::Error});
        return StartResult::Failed;
    }
    // 2. Profile and the recent-file list.
    c.profile = c.services.makeProfile();
    // Without a profile no settings object is made either, which is why the later steps test both
    // pointers.
    if (c.profile)
        c.recentFiles.load(*c.profile);
    // 3. Settings object: defaults, stored language, folders.
    if (c.profile)
        c.settings = c.services.makeSettings(*c.profile);
    if (c.settings) {
        c.settings->setDefaults();
        // Starts from the context's value because readUILanguage leaves it unchanged when no
        // language is stored.
        bool french = c.french;
        if (c.settings->readUILanguage(french))
            c.french = french;
        c.settings->fixFolders();
    }
    // 4. Default printer.
    c.services.rememberDefaultPrinter(c);
    // 5. Compiled help, by the stored language (the command line does not change it).
    c.helpPath = c.settings ? helpFileFor(c.settings->currentFolder(), c.settings->programFolder(), c.french)
                            : helpFileFor({}, {}, c.french);
    // 6. Command line.
    c.commandLine = parseCommandLine(args, QDir::currentPath().toStdString());
    // A language given on the command line replaces the stored one for all that follows: the
    // built-in texts, the bundle, the splash and the value handed to setUILanguage.
    if (c.commandLine.french)
        c.french = *c.commandLine.french;
    platform::setBuiltinLanguage(c.french ? platform::Language::French : platform::Language::English);
    // 7. Language bundle; without one the built-in texts stand in.
    std::string programFile = c.settings ? c.settings->programFileName()
                                         : QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    QString folder = c.bundleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : c.bundleFolder;
    c.bundle = std::make_unique<LanguageBundle>(folder.toStdString(), languageBundleName(programFile, c.french));
    if (c.bundle->loaded())
        platform::setNumberedStrings(c.bundle.get());
    // 8. Document templates; the desktop registration follows the project template.
    for (int id : {129, 132, 130, 131, 133, 134}) {
        // The registration runs inside the loop, between templates 129 and 132. A hand-off returns
        // there with no store or main window made and settingsLoaded_ still false.
        c.templates.add(c.services.makeTemplate(id));
        if (id == 129 && !registerShellOpen())
            return StartResult::HandedOff;
    }
    // These two are held rather than added to the list, and shutdown() drops them by id.
    c.templates.hold(c.services.makeTemplate(135));
    c.templates.hold(c.services.makeTemplate(136));
    // 9. Automation.
    c.services.registerAutomation(c);
    // 10. Settings; the language written back at exit is this run's.
    if (c.settings) {
        // The language is set after the load, so that the load cannot put the stored one back over
        // a choice made on the command line.
        c.settings->loadSettings();
        c.settings->setUILanguage(c.french);
        settingsLoaded_ = true;
    }
    // 11. Project store.
    c.store = c.services.makeStore();
    // 12-13. Main window and its placement.
    c.mainWindow = std::make_unique<MainWindow>(c);
    // The sink is a plain pointer to the window, so it has to be cleared before the window is
    // deleted, as shutdown() and runInstallerProject() do.
    platform::setMessageSink(c.mainWindow.get());
    c.mainWindow->restoreWindowPlacement(ShowCommand::Normal);
    c.commands = std::make_unique<ApplicationCommands>(c);
    c.commands->installMenus(*c.mainWindow);
    // A workspace or pane factory already in the context is kept. The fallback workspace belongs
    // to the commands object, so shutdown() clears this pointer before freeing that object.
    if (!c.workspace)
        c.workspace = &c.commands->projectWindows();
    if (!c.panes)
        c.panes = c.services.projectPanes(c);
    textWindows_ = std::make_unique<TextWindows>(c.mainWindow.get());
    platform::setTextViewer(textWindows_.get());
    // 14. Splash, when no file is named.
    if (!c.commandLine.fileNamed()) {
        c.mainWindow->update();
        // A minimized main window gets no splash, and then neither the event filter nor the timer
        // is set up.
        if (!c.mainWindow->isMinimized()) {
            splash_ = new SplashWindow(c.mainWindow.get(), c.french);
            splash_->show();
            splash_->centreOnScreen();
            // Installed on the application, so events for every widget pass through eventFilter()
            // until closeSplash() removes it.
            qApp->installEventFilter(this);
            idleTimer_ = new QTimer(this);
            connect(idleTimer_, &QTimer::timeout, this, [this] { onIdle(); });
            idleTimer_->start(kIdleIntervalMs);
        }
        // The splash's age counts from here. The timer already runs, but its timeouts arrive only
        // through the event loop, so no tick can see an unset start.
        c.startTick = platform::currentClock().tickMs();
    }
    // 15. Printer.
    c.services.attachPrinter(c);
    // 16. Program-wide objects.
    c.ddeClient = c.services.makeDdeClient();
    // The client is held as a plain ProgramObject; a null one or one of another type fails the
    // cast and is left unattached. This has to come after the main window is made.
    if (auto* conversation = dynamic_cast<EditorConversation*>(c.ddeClient.get()); conversation && c.mainWindow)
        conversation->attach(*c.mainWindow);
    c.parser = c.services.makeParser();
    // The store is given a plain pointer to this record, so shutdown() frees the store first.
    c.transactionRecord = std::make_unique<store::TransactionRecord>();
    if (c.store)
        c.store->useTransactionRecord(c.transactionRecord.get());
    c.divisionTitleCache = c.services.makeDivisionTitleCache();
    c.standardsSet = c.services.makeStandardsSet();
    // 17. Contents help.
    findContentsHelpFiles();
    // 19. An installer project installs and ends.
    if (runInstallerProject())
        return StartResult::Ended;
    // 20. The shell command.
    c.startupFlag = c.settings && c.settings->openLastProject() ? 1 : 0;
    bool ok = c.services.processShellCommand(c, c.commandLine);
    // The flag holds only while the shell command runs, and is cleared before a failure returns.
    c.startupFlag = 0;
    if (!ok)
        return StartResult::Failed;
    c.mainWindow->update();
    return StartResult::Running;
}

bool Application::registerShellOpen() {
    AppContext& c = *ctx_;
    if (registerWithDesktop)
        registerShellFileType(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                              QCoreApplication::applicationFilePath().toStdString(), registrationRunner);
    // The service is set up before the main window exists, hence the test for the window. The
    // window is raised whether or not openFile took the file.
    c.shellOpen = std::make_unique<ShellOpenService>([this](const std::string& path) {
        AppContext& ctx = *ctx_;
        ctx.services.openFile(ctx, path);
        if (ctx.mainWindow) {
            ctx.mainWindow->raise();
            ctx.mainWindow->activateWindow();
        }
    });
    ShellOpenService::Claim claim = c.shellOpen->claim(c.busName);
    // Start-up stops only if another copy owns the name, a file was named and that file was
    // delivered. If any of these fails, this copy carries on by itself, and no hand-off is tried
    // without a file.
    if (claim == ShellOpenService::Claim::OwnedByOther && c.commandLine.fileNamed() &&
        handOffToRunningInstance(c.busName, c.commandLine.file) == HandOff::Delivered)
        return false;
    return true;
}

void Application::findContentsHelpFiles() {
    AppContext& c = *ctx_;
    c.contentsHelpEnglish.clear();
    c.contentsHelpFrench.clear();
    if (!c.settings)
        return;
    std::string base = c.settings->programFilesFolder();
    for (const char* year : kReleaseYears) {
        std::string folder = base + "/KRVS" + year;
        // The empty() tests keep the first hit, so the newest year wins for each language
        // separately: with English under KRVS2008 and French only under KRVS2007, one path comes
        // from each.
        if (c.contentsHelpEnglish.empty() && QFileInfo(QString::fromStdString(folder + "/KRV_Contents.hlp")).isFile())
            c.contentsHelpEnglish = folder + "/KRV_Contents.hlp";
        if (c.contentsHelpFrench.empty() && QFileInfo(QString::fromStdString(folder + "/PVB_Contents.hlp")).isFile())
            c.contentsHelpFrench = folder + "/PVB_Contents.hlp";
    }
}

bool Application::runInstallerProject() {
    AppContext& c = *ctx_;
    if (!c.commandLine.fileNamed() || !c.store || !QFileInfo(QString::fromStdString(c.commandLine.file)).isFile())
        return false;
    // Most projects are not installer projects: the header alone tells, so
    // such a project is loaded once, by the shell command, not twice.
    if (c.store->projectKindAt(c.commandLine.file) != 6)
        return false;
    int slot = 0;
    int rc = c.store->openProject(c.commandLine.file, 1, slot);
    if (rc != 0 && rc != -11)
        return false;
    if (c.store->loadProject(slot) != 0) {
        // A project left open by a partly failed load must not keep its slot.
        if (c.store->isSlotInUse(slot))
            c.store->closeProject(slot);
        return false;
    }
    // The first check read the header apart from any slot; the header now loaded has the last
    // word.
    if (c.store->projectKind(slot) != 6) {
        c.store->closeProject(slot);
        return false;
    }
    // An OK result saves the settings at once. With any other result the project is still closed
    // and start-up still ends.
    if (c.services.runInstaller(c, slot) && c.settings)
        c.settings->saveSettings();
    c.store->releaseLinkedProjects(slot);
    c.store->closeProject(slot);
    // Must come before the window is deleted, because the splash is its child and closeSplash()
    // repaints it.
    closeSplash();
    if (c.mainWindow) {
        platform::setMessageSink(nullptr);
        c.mainWindow->hide();
        c.mainWindow.reset();
    }
    return true;
}

bool Application::onIdle() {
    // The splash may have been closed by an event since the last tick, so the timer is stopped
    // here as well.
    if (!splash_) {
        if (idleTimer_)
            idleTimer_->stop();
        return false;
    }
    if (SplashWindow::expired(ctx_->startTick, platform::currentClock().tickMs())) {
        closeSplash();
        return false;
    }
    return true;
}

// Reached from the timer, the event filter, the installer path and shutdown(), so it must also
// work when no splash was ever made or it is already gone.
void Application::closeSplash() {
    if (idleTimer_)
        idleTimer_->stop();
    // qApp is null once the QApplication has been destroyed, which can be the case when the
    // destructor leads here.
    if (qApp)
        qApp->removeEventFilter(this);
    if (splash_) {
        // The splash may be the target of the event being filtered.
        splash_->hide();
        splash_->deleteLater();
        // deleteLater() frees the splash only later, so the pointer is cleared now; otherwise the
        // next event would find it still set and close it again.
        splash_ = nullptr;
        if (ctx_->mainWindow)
            ctx_->mainWindow->update();
    }
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    // The event is not swallowed: the base class returns false, so what closed the splash still
    // reaches its target.
    if (splash_ && SplashWindow::closesOn(*event))
        closeSplash();
    return QObject::eventFilter(watched, event);
}

void Application::shutdown() {
    // Without a start there is nothing to undo, and the flag set next turns away a second call,
    // even one made while the window is closing.
    if (shutDown_ || !started_)
        return;
    shutDown_ = true;
    AppContext& c = *ctx_;
    closeSplash();
    if (c.mainWindow) {
        // A hidden window skips close() and is only deleted.
        if (c.mainWindow->isVisible())
            c.mainWindow->close();
        // Viewer and sink are detached before the objects they point to are freed, and the text
        // windows go before the main window they were made with.
        platform::setTextViewer(nullptr);
        textWindows_.reset();
        platform::setMessageSink(nullptr);
        c.mainWindow.reset();
    }
    c.panes = nullptr;
    // Only a workspace borrowed from the commands object is cleared; one supplied from elsewhere
    // stays.
    if (c.commands && c.workspace == &c.commands->projectWindows())
        c.workspace = nullptr;
    c.commands.reset();
    c.shellOpen.reset();
    // Exit: filter templates, language bundle, then the recent files (unless cleared).
    c.templates.drop(135);
    c.templates.drop(136);
    // Numbered texts must stop pointing at the bundle before it is freed.
    platform::setNumberedStrings(nullptr);
    c.bundle.reset();
    // A start that ended before it read the settings (it handed its file
    // to the running program) writes nothing back to the profile: the
    // recent files and the settings are the user's as they stand.
    if (c.profile && !c.recentListCleared && settingsLoaded_)
        c.recentFiles.save(*c.profile);
    // Then the settings and the program-wide objects.
    if (c.settings && settingsLoaded_) {
        c.settings->saveSettings();
        c.settings->enableDebuggingData();
    }
    c.services.restoreDefaultPrinter(c);
    c.helpPath.clear();
    c.settings.reset();
    // The store goes while the transaction record it was given still exists.
    c.store.reset();
    c.ddeClient.reset();
    c.parser.reset();
    c.transactionRecord.reset();
    c.divisionTitleCache.reset();
    c.standardsSet.reset();
    // The flush comes last so that it covers everything the steps above wrote to the profile.
    if (c.profile)
        c.profile->flush();
}

}  // namespace orvalin::shell
