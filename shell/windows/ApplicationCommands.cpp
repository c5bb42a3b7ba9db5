// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/ApplicationCommands.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/StoredPath.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"
#include "shell/app/AppContext.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/data/DivisionTitlesWindow.h"
#include "shell/properties/ProjectPropertySheet.h"
#include "shell/properties/SystemPropertySheet.h"
#include "shell/windows/ProjectFrame.h"
#include "shell/windows/ReportCommands.h"
#include "shell/app/PrintSupport.h"
#include "shell/windows/SectionMenu.h"
#include "shell/windows/SectionPanes.h"
#include "workspace/list/SectionListPane.h"
#include "shell/windows/appcommands.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/list/SectionListPane.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace orvalin::shell {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty folder stays empty, so that joining a file name to it does not yield a path at the
// root. "/a" becomes "/a/", and "/a/" is unchanged.
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// A relative path is first resolved against the current directory; "/a/b.spp" gives "/a/".
std::string folderOf(const std::string& path) { return withSlash(QFileInfo(q(path)).absolutePath().toStdString()); }

std::string caption(bool french) { return french ? "PVB-Edit Professionnel" : "KRV-Edit Professional"; }

}  // namespace

// Opens the projects that the link sections of a loaded project point to and returns how many were
// attached. A link that fails at any step is skipped without a message and the rest still go on;
// an invalid slot gives 0.
int openLinkedProjects(store::KRVPIO& io, int slot) {
    if (!io.isValidSlot(slot))
        return 0;
    const std::string linking = io.slot(slot).path.value_or("");
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    // The criterion just added accepts any type, state and flags; the role narrows it to link
    // sections. It has to be added first, or there would be no entry 0 to change.
    query.criteria[0].role = store::kRoleLink;
    std::vector<uint16_t> links;
    // The codes are gathered before anything is opened, so the walk over the sections is finished
    // by the time the store takes in more projects. The kNoSection bit in a returned code ends the
    // walk.
    for (uint16_t c = io.firstSection(slot, false, query); !(c & store::kNoSection); c = io.nextSection(c, false, query))
        links.push_back(c);
    int opened = 0;
    for (uint16_t code : links) {
        std::string stored;
        if (io.readLinkedProjectPath(code, stored) != 0)
            continue;
        // Bit 0 of this byte says whether the stored path is relative; it is handed on with the
        // linking project's path so the two can be resolved together.
        const bool relative = (io.sectionEntry(code).descriptor.kept47 & 0x01) != 0;
        const std::optional<std::string> path = resolveLinkedProjectPath(linking, stored, relative);
        if (!path)
            continue;
        int linked = 0;
        // A project opened read-only is as good as a plain success here; other non-zero results
        // skip the link.
        const int rc = io.openProject(*path, 1, &linked);
        if (rc != 0 && rc != store::kOpenedReadOnly)
            continue;
        // What was opened must lie in the linking project's folder: a name
        // swapped for a link after the check above is caught here.
        if (!io.slot(linked).file || !platform::openFileInsideFolder(folderOf(linking), *io.slot(linked).file)) {
            // The project already holds a slot at this point, so it must be given back before
            // moving on to the next link.
            io.discardProject(linked);
            continue;
        }
        // After a failed load the slot may no longer be valid, so it is tested before the project
        // is discarded.
        if (io.loadProject(linked) != 0) {
            if (io.isValidSlot(linked))
                io.discardProject(linked);
            continue;
        }
        // The section is tied to the slot, and the slot's reference count raised, only once the
        // project is both opened and loaded. Doing it earlier would leave links to discarded
        // slots.
        io.setLinkedSlot(code, static_cast<uint32_t>(linked));
        ++io.slot(linked).linkRefCount;
        ++opened;
    }
    return opened;
}

// The project windows for the main window's messages: the active one, and the
// section list of a slot once the workspace has put one in its window.
class ApplicationCommands::ProjectWindows : public WorkspaceLink {
public:
    explicit ProjectWindows(ApplicationCommands& c) : c_(c) {}
    ProjectViewLink* findProjectView(int slot) override {
        ProjectFrame* frame = c_.findProjectFrame(slot);
        return frame ? dynamic_cast<ProjectViewLink*>(frame->pane(ProjectFrame::Pane::List)) : nullptr;
    }
    ProjectWindowLink* activeProjectWindow() override { return c_.activeProjectFrame(); }
    // The section's project has no list: the store takes the result alone.
    void applyEditorCommand(int command, uint16_t code, uint32_t value) override {
        if (c_.io_)
            workspace::applyEditorCommand(*c_.io_, command, code, nullptr, value);
    }

private:
    ApplicationCommands& c_;
};

// The store and settings objects are borrowed from the context and may be null, which the commands
// test for before they use them. The prompts and printer calls are held as replaceable functions,
// so a command can run with other answers than those of a dialog.
ApplicationCommands::ApplicationCommands(AppContext& ctx)
    : ctx_(ctx), windows_(std::make_unique<ProjectWindows>(*this)) {
    io_ = ctx_.store ? ctx_.store->storeIO() : nullptr;
    sysio_ = ctx_.settings ? ctx_.settings->settingsIO() : nullptr;
    promptOpen = [this](const std::string& folder, const std::string& filter) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getOpenFileName(ctx_.mainWindow.get(), QString(), q(folder), q(filter));
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdString();
    };
    installedPrinters = [] { return printsupport::printerNames(); };
    defaultPrinter = [] { return printsupport::defaultPrinterName(); };
    runPrintSetup = [](PrintSetupDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    promptOpenMany = [this](const std::string& folder, const std::string& filter) {
        std::vector<std::string> out;
        for (const QString& f : QFileDialog::getOpenFileNames(ctx_.mainWindow.get(), QString(), q(folder), q(filter)))
            out.push_back(f.toStdString());
        return out;
    };
}

// The path goes in as the place where the dialog starts and comes out as the chosen file. On
// cancel it is left as it was and the result is false.
bool ApplicationCommands::promptFileOpenProject(std::string& path) {
    std::optional<std::string> chosen =
        promptOpen(path, ctx_.french ? "Projets KRV-Edit (*.spp)" : "KRV-Edit Projects (*.spp)");
    if (chosen)
        path = *chosen;
    return chosen.has_value();
}

bool ApplicationCommands::promptFileOpenDivn(std::string& path) { return promptFileOpenAny(path); }

bool ApplicationCommands::promptFileOpenAny(std::string& path) {
    std::optional<std::string> chosen = promptOpen(path, ctx_.french ? "Tous les fichiers (*)" : "All Files (*)");
    if (chosen)
        path = *chosen;
    return chosen.has_value();
}

// The list is emptied first, so a cancelled prompt or absent settings leave the caller with no
// files from an earlier call.
bool ApplicationCommands::promptFileOpenMulti(std::vector<std::string>& paths) {
    paths.clear();
    if (!sysio_)
        return false;
    // A reference into the live settings: the assignment below is what makes the next prompt start
    // in the folder used last.
    std::string& folder = sysio_->settings().MultiFileOpenPath;
    const std::vector<std::string> chosen =
        promptOpenMany(folder, ctx_.french ? "Tous les fichiers (*)" : "All Files (*)");
    if (chosen.empty())
        return false;
    // The files are handed over in reverse: a, b, c from the dialog become c, b, a, and the
    // remembered folder is then the one that holds c.
    paths.assign(chosen.rbegin(), chosen.rend());
    folder = folderOf(paths.front());
    return true;
}

// Defined here because the destructor of the unique_ptr needs ProjectWindows to be a complete
// type, and that class is defined in this file.
ApplicationCommands::~ApplicationCommands() = default;

WorkspaceLink& ApplicationCommands::projectWindows() { return *windows_; }

// The text built into the program serves as the fallback when no bundle is loaded, so a menu entry
// has a label either way.
std::string ApplicationCommands::ui(const char* key, const char* english, const char* french) const {
    std::string fallback = ctx_.french ? french : english;
    return ctx_.bundle ? ctx_.bundle->uiText(key, fallback) : fallback;
}

void ApplicationCommands::installMenus(MainWindow& window) {
    QMenu* file = window.fileMenu();
    // The entry that headed the menu on arrival. New ones are inserted before it, so they appear
    // in the order of the calls below and above what was already there; with an empty menu this is
    // null and they are appended.
    QAction* first = file->actions().value(0);
    // Returns the action so that those whose state changes can be kept in a member. The menu is
    // the parent and deletes them.
    auto add = [&](const char* key, const char* en, const char* fr, const char* name, QKeySequence keys,
                   auto slot) {
        auto* a = new QAction(q(ui(key, en, fr)), file);
        a->setObjectName(name);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        file->insertAction(first, a);
        return a;
    };
    newAction_ = add("file.new", "&New Project", "&Nouveau projet", "actionNew", QKeySequence::New,
                     [this] { newProject(); });
    openAction_ = add("file.open", "&Open Project...", "&Ouvrir un projet...", "actionOpen", QKeySequence::Open,
                      [this] { openProject(); });
    add("file.openOld", "Open Old-Format Project (.prj)...", "Ouvrir un ancien projet (.prj)...", "actionOpenOld", {},
        [this] { openOldProject(); });
    closeAction_ = add("file.close", "&Close", "&Fermer", "actionClose", {}, [this] { closeActive(); });
    // Ctrl+W and Ctrl+F4 both close the active project (the project windows' own menus give them up).
    closeAction_->setShortcuts(QKeySequence::Close);
    file->insertSeparator(first);
    saveAction_ = add("file.save", "&Save", "&Enregistrer", "actionSave", QKeySequence::Save, [this] { saveActive(); });
    saveAsAction_ = add("file.saveAs", "Save &As...", "Enregistrer &sous...", "actionSaveAs", {},
                        [this] { saveActiveAs(); });
    file->insertSeparator(first);
    add("file.printSetup", "P&rint Setup...", "&Configuration de l'impression...", "actionPrintSetup", {},
        [this] { printSetup(); });
    projectPropertiesAction_ = add("file.projectProperties", "Project P&roperties...", "P&ropriétés du projet...",
                                   "actionProjectProperties", {}, [this] { projectProperties(); });
    add("file.systemPreferences", "System Pre&ferences...", "Préférences du &système...", "actionSystemPreferences",
        {}, [this] { systemPreferences(); });
    add("file.resetPreferences", "Reset &Preferences...", "Réinitialiser les &préférences...",
        "actionResetPreferences", {}, [this] { resetPreferences(); });
    clearRecentAction_ = add("file.clearRecent", "Clear Recent &Files", "Effacer les fichiers &récents",
                             "actionClearRecent", {}, [this] { clearRecentFiles(); });
    file->insertSeparator(first);
    add("file.divisionTitles", "&Division Titles", "&Titres de divisions", "actionDivisionTitles", {},
        [this] { openDivisionTitles(); });
    headerDesignerAction_ = add("file.headerDesigner", "&Header Designer", "&Concepteur d'en-tête",
                                "actionHeaderDesigner", {}, [this] { openHeaderWindow(); });
    file->insertSeparator(first);
    // Brings the states up to date just before the menu is seen, without waiting for the timer set
    // up below.
    connect(file, &QMenu::aboutToShow, this, &ApplicationCommands::updateActions);
    sectionMenu_ = std::make_unique<SectionMenu>(ctx_, *this);
    sectionMenu_->install(window);

    QMenu* help = window.helpMenu();
    help->addSeparator();
    contentsEnglish_ = help->addAction(q(ui("help.contentsEnglish", "KRV &Contents", "&Sommaire KRV")));
    contentsEnglish_->setObjectName("actionContentsEnglish");
    connect(contentsEnglish_, &QAction::triggered, this, [this] { contentsHelp(false); });
    contentsFrench_ = help->addAction(q(ui("help.contentsFrench", "PVB C&ontents", "S&ommaire PVB")));
    contentsFrench_->setObjectName("actionContentsFrench");
    connect(contentsFrench_, &QAction::triggered, this, [this] { contentsHelp(true); });
    QAction* sample = help->addAction(q(ui("help.sample", "&Sample Project", "Projet de &démonstration")));
    sample->setObjectName("actionSampleProject");
    connect(sample, &QAction::triggered, this, [this] { openSampleProject(); });
    help->addSeparator();
    QAction* aboutAction = help->addAction(q(ui("help.about", "&About KRV-Edit Professional...",
                                                "À &propos de PVB-Edit Professionnel...")));
    aboutAction->setObjectName("actionAbout");
    connect(aboutAction, &QAction::triggered, this, [this] { about(); });
    connect(help, &QMenu::aboutToShow, this, &ApplicationCommands::updateActions);
    reports_ = std::make_unique<ReportCommands>(ctx_, *this);
    reports_->installMenu(window);
    // The section menu is installed before the reports exist, so it gets a function that looks the
    // action up when it is called rather than a fixed pointer.
    sectionMenu_->externalAction = [this](int command) { return reports_->actionFor(command); };

    // The toolbar is optional. It shows the same action objects as the menu, so enabling or
    // disabling one changes both places.
    if (QToolBar* tools = window.findChild<QToolBar*>("standardToolbar")) {
        QAction* firstTool = tools->actions().value(0);
        tools->insertAction(firstTool, newAction_);
        tools->insertAction(firstTool, openAction_);
        tools->insertAction(firstTool, saveAction_);
        tools->insertSeparator(firstTool);
    }
    // The window is null when the last one goes. The cast then fails as it does for a window that
    // is not a project, and the auto-save pane is cleared so it does not show the state of a
    // project no longer in front.
    connect(window.mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* frame = qobject_cast<ProjectFrame*>(w))
            frame->showAutoSaveState(ProjectFrame::Pane::List);
        else if (ctx_.mainWindow)
            ctx_.mainWindow->setPaneText(2, {});
        showActiveProjectTitle();
        updateActions();
    });
    // The toolbar's buttons follow the projects' state as the menus do when they open.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &ApplicationCommands::updateActions);
    idle->start(500);
    updateActions();
}

// Runs from the timer, from the menus and from window changes, so it should stay quick and do no
// more than set states. The action pointers are tested because they are null until installMenus
// has made them.
void ApplicationCommands::updateActions() {
    const bool free = available() && slotFree();
    if (newAction_)
        newAction_->setEnabled(free);
    if (openAction_)
        openAction_->setEnabled(free);
    ProjectFrame* active = activeProjectFrame();
    if (saveAction_)
        saveAction_->setEnabled(active && active->document().canSave());
    // Slot 0 is no project slot (slotFree counts from 1), so a window without a project cannot be
    // saved under a new name.
    if (saveAsAction_)
        saveAsAction_->setEnabled(active != nullptr && active->slot() != 0);
    if (closeAction_)
        closeAction_->setEnabled(active != nullptr);
    // Goes grey once the list has been cleared, because a second clearing would have nothing left
    // to do.
    if (clearRecentAction_)
        clearRecentAction_->setEnabled(!ctx_.recentListCleared);
    if (headerDesignerAction_)
        headerDesignerAction_->setEnabled(active && SectionPaneFactory::listPaneOf(*active) != nullptr);
    if (projectPropertiesAction_)
        projectPropertiesAction_->setEnabled(available() && active && active->slot() != 0);
    if (contentsEnglish_)
        contentsEnglish_->setEnabled(!ctx_.contentsHelpEnglish.empty());
    if (contentsFrench_)
        contentsFrench_->setEnabled(!ctx_.contentsHelpFrench.empty());
}

// Slots are numbered from 1 to kSlotCount, both included. One that is not valid can take a new
// project; when all are in use, New and Open are disabled.
bool ApplicationCommands::slotFree() const {
    if (!io_)
        return false;
    for (int s = 1; s <= store::kSlotCount; ++s)
        if (!io_->isValidSlot(s))
            return true;
    return false;
}

ProjectFrame* ApplicationCommands::activeProjectFrame() const {
    if (!ctx_.mainWindow)
        return nullptr;
    QMdiArea* area = ctx_.mainWindow->mdiArea();
    // The area reports no active window while the program itself is in the background. The current
    // window still names the one the user was working in, so commands and states do not lose their
    // project.
    QMdiSubWindow* w = area->activeSubWindow();
    if (!w && !area->subWindowList().isEmpty())
        w = area->currentSubWindow();
    // Gives null when the window in front is of another kind, so callers must test the result.
    return qobject_cast<ProjectFrame*>(w);
}

// Slot 0 is refused at once; otherwise a window that has no project yet could match it.
ProjectFrame* ApplicationCommands::findProjectFrame(int slot) const {
    if (!ctx_.mainWindow || slot == 0)
        return nullptr;
    for (QMdiSubWindow* w : ctx_.mainWindow->mdiArea()->subWindowList())
        if (auto* frame = qobject_cast<ProjectFrame*>(w); frame && frame->slot() == slot)
            return frame;
    return nullptr;
}

// The frame has no place in the window area yet. Until showFrame adds it, the caller owns it and
// must delete it if its document cannot be set up.
ProjectFrame* ApplicationCommands::makeFrame(int kind) {
    if (!available() || !ctx_.mainWindow)
        return nullptr;
    auto* frame = new ProjectFrame(ctx_, *io_, *sysio_, kind);
    // Queued because the call comes while the frame is closing: the states are worked out after
    // control is back in the event loop. With this object as context, the call is dropped if the
    // object is gone by then.
    frame->closed = [this](ProjectFrame&) { QMetaObject::invokeMethod(this, [this] { updateActions(); }, Qt::QueuedConnection); };
    // Called before the document is created or read, so a listener sees the frame while it is
    // still empty.
    if (frameCreated)
        frameCreated(*frame);
    return frame;
}

void ApplicationCommands::showActiveProjectTitle() {
    if (!ctx_.mainWindow)
        return;
    QMdiSubWindow* active = ctx_.mainWindow->mdiArea()->activeSubWindow();
    ctx_.mainWindow->setActiveProjectTitle(active ? active->windowTitle() : QString());
}

// Expects a frame whose document is already set up, since the counts and panes are filled from its
// slot. Adding it to the area hands over ownership, so callers must not delete it afterwards.
void ApplicationCommands::showFrame(ProjectFrame* frame) {
    frame->listStrip()->showCapacity(io_->countSections(frame->slot()));
    frame->fillPanes();
    QMdiArea* area = ctx_.mainWindow->mdiArea();
    area->addSubWindow(frame);
    // A new project window fills the area (the next one cascades below it).
    const QSize room = area->viewport()->size();
    // The new frame is already in the list, hence the minus 1: the first window gets offset 0, the
    // second 24, the third 48.
    const int offset = 24 * (static_cast<int>(area->subWindowList().size()) - 1);
    // The window shrinks by its offset so that its far edges stay on the area's own: with 1000
    // pixels of width the third is 952 wide. The minimum of 200 by 150 holds when the area is
    // small or the cascade is long.
    frame->setGeometry(offset, offset, std::max(room.width() - offset, 200), std::max(room.height() - offset, 150));
    // Titled once it is filled and placed: a titled project window measures
    // its title again each time its contents change.
    frame->updateTitle();
    // A save under a new name renames the project.
    connect(frame, &QWidget::windowTitleChanged, this, [this] { showActiveProjectTitle(); });
    if (sysio_->settings().OpenProjectMaximised)
        frame->showMaximized();
    else
        frame->show();
    ctx_.mainWindow->mdiArea()->setActiveSubWindow(frame);
    frame->showAutoSaveState(ProjectFrame::Pane::List);
    updateActions();
}

// ---- new and open --------------------------------------------------------

ProjectFrame* ApplicationCommands::newProject() {
    ProjectFrame* frame = makeFrame(store::ProjectDocument::kProjectKind);
    if (!frame)
        return nullptr;
    // On failure the frame can be deleted directly, because it was never added to the window area.
    if (!frame->document().onNewDocument()) {
        delete frame;
        return nullptr;
    }
    showFrame(frame);
    return frame;
}

// With the startup flag set, reopens the project picked from the recent list; if there is none or
// it fails to open, control falls through to a new project.
ProjectFrame* ApplicationCommands::fileNew() {
    if (ctx_.startupFlag && ctx_.profile) {
        RecentFileList recent;
        recent.load(*ctx_.profile);
        // Entries whose file is missing or has a size of 0 do not qualify, so startup does not try
        // a file that holds nothing.
        const std::optional<std::string> last = startupProject(recent.files(), [](const std::string& p) {
            uint64_t size = 0;
            return store::fileExists(p, &size) && size > 0;
        });
        if (last)
            if (ProjectFrame* frame = openDocumentFile(*last))
                return frame;
    }
    return newProject();
}

// The common way in for the prompts, the command line, startup and the sample project. Returns the
// project's window, new or already open, and null when nothing could be opened.
ProjectFrame* ApplicationCommands::openDocumentFile(const std::string& given) {
    if (!available() || given.empty())
        return nullptr;
    const QFileInfo info(q(given));
    const std::string path = info.absoluteFilePath().toStdString();
    // A project already open comes to the front.
    const QString canonical = info.canonicalFilePath();
    // Canonical paths resolve links and "..", so two names of one file find the same window. The
    // path is empty for a file that does not exist; the search is then skipped and the failure is
    // left to the opening itself.
    if (!canonical.isEmpty() && ctx_.mainWindow) {
        for (QMdiSubWindow* w : ctx_.mainWindow->mdiArea()->subWindowList())
            if (auto* frame = qobject_cast<ProjectFrame*>(w);
                frame && !frame->document().path().empty() &&
                QFileInfo(q(frame->document().path())).canonicalFilePath() == canonical) {
                ctx_.mainWindow->mdiArea()->setActiveSubWindow(frame);
                return frame;
            }
    }
    // The suffix alone picks the kind of document, in either case: "OLD.PRJ" is read as an
    // old-format project.
    const bool old = info.suffix().compare("prj", Qt::CaseInsensitive) == 0;
    ProjectFrame* frame = makeFrame(old ? store::ProjectDocument::kOldProjectKind : store::ProjectDocument::kProjectKind);
    if (!frame)
        return nullptr;
    if (!frame->document().onOpenDocument(path)) {
        delete frame;
        return nullptr;
    }
    // A file of which nothing could be read is not offered again.
    if (!frame->document().nothingRead()) {
        // The absolute path is stored, so the entry still works when the program is next started
        // from another directory.
        ctx_.recentFiles.add(path);
        ctx_.mainWindow->refreshRecentFiles();
    }
    showFrame(frame);
    return frame;
}

// Passes the settings field itself, not a copy, so promptAndOpen can record the new folder in it.
// Old-format projects have a field of their own and do not disturb this one.
void ApplicationCommands::openProject() {
    if (available())
        promptAndOpen(sysio_->settings().OpenProjectPath,
                      ctx_.french ? "Projets KRV-Edit (*.spp)" : "KRV-Edit Projects (*.spp)");
}

void ApplicationCommands::openOldProject() {
    if (available())
        promptAndOpen(sysio_->settings().ImportKRV1ProjectPath,
                      ctx_.french ? "Anciens projets KRV-Edit (*.prj)" : "Old KRV-Edit Projects (*.prj)");
}

void ApplicationCommands::promptAndOpen(std::string& folder, const std::string& filter) {
    // The starting folder is worked out separately from the remembered one, so a fallback used for
    // this prompt does not replace the setting if the user cancels.
    const std::string start = openPromptFolder(folder, sysio_->settings().documentsFolder,
                                               platform::privateTempFolder(), [](const std::string& f) {
                                                   return QFileInfo(q(f)).isDir();
                                               });
    if (std::optional<std::string> chosen = promptOpen(start, filter)) {
        // Recorded before the project is opened, so the folder is remembered even when the chosen
        // file turns out to be unreadable.
        folder = folderOf(*chosen);
        openDocumentFile(*chosen);
    }
}

// The result is false only when a file was named and could not be opened. Without a name the
// result is true, whether or not a new project could be made.
bool ApplicationCommands::processShellCommand(const CommandLine& cl) {
    if (cl.fileNamed())
        return openDocumentFile(cl.file) != nullptr;
    if (!available())
        return true;
    fileNew();
    return true;
}

// ---- save and close --------------------------------------------------------

bool ApplicationCommands::saveActive() { return saveActiveProject(false); }

bool ApplicationCommands::saveActiveAs() { return saveActiveProject(true); }

// Title and states are refreshed after a failure too, as the attempt may have got far enough to
// change them. The result is false when no project window is active.
bool ApplicationCommands::saveActiveProject(bool underNewName) {
    ProjectFrame* frame = activeProjectFrame();
    if (!frame)
        return false;
    const bool ok = underNewName ? frame->document().fileSaveAs() : frame->document().fileSave();
    frame->updateTitle();
    updateActions();
    // A finished save says so; a failed one has said why in its own message.
    if (ok && ctx_.mainWindow) {
        const std::string& path = frame->document().path();
        ctx_.mainWindow->onStatusMessage(
            underNewName ? platform::fillInserts(ui("status.savedAs", "Project saved as %1.", "Projet enregistré sous %1."), {path})
                         : platform::fillInserts(ui("status.saved", "Project %1 saved.", "Projet %1 enregistré."),
                                                 {QFileInfo(q(path)).fileName().toStdString()}));
    }
    return ok;
}

// The frame may refuse to close, in which case the result is false, as it is when there is no
// project window.
bool ApplicationCommands::closeActive() {
    ProjectFrame* frame = activeProjectFrame();
    return frame && frame->close();
}

// ---- recent files, printer, help ------------------------------------------

void ApplicationCommands::clearRecentFiles() {
    if (ctx_.profile) {
        // Saving a list that was never filled overwrites the stored one with no entries.
        RecentFileList empty;
        empty.save(*ctx_.profile);
    }
    // The menu keeps its entries for this run; the list is not written back at exit.
    ctx_.recentListCleared = true;
    updateActions();
}

void ApplicationCommands::resetPreferences() {
    // Tested before the question is put, so the user is not asked about a reset that could not be
    // carried out.
    if (!sysio_)
        return;
    const std::string text = ctx_.french
                                 ? "Remettre toutes les préférences à leurs valeurs d'origine ?\nLes dossiers retenus "
                                   "et les choix d'affichage sont oubliés."
                                 : "Put every preference back to its original value?\nRemembered folders and view "
                                   "choices are forgotten.";
    if (platform::messageSink().messageBox({text, caption(ctx_.french), platform::MsgButtons::OkCancel,
                                            platform::MsgIcon::Question}) == platform::MsgAnswer::Ok)
        sysio_->resetSettings();
}

void ApplicationCommands::printSetup() {
    // The program's printer only: the system's default printer is never changed here.
    const QStringList printers = installedPrinters();
    if (printers.isEmpty()) {
        platform::messageSink().messageBox({ctx_.french ? "Imprimante implicite non disponible."
                                                        : "The default printer is unavailable.",
                                            caption(ctx_.french), platform::MsgButtons::Ok,
                                            platform::MsgIcon::Warning});
        return;
    }
    // The dialog starts from the choice made last time, and that choice is replaced only on OK. It
    // is held in this object and lasts no longer than it does.
    PrintSetupDialog dialog(printers, defaultPrinter(), printChoice_, ctx_.french, ctx_.mainWindow.get());
    if (runPrintSetup(dialog))
        printChoice_ = dialog.choice();
}

// The hooks capture this object and are used by a sheet that lives only for this call, so the
// captured pointers stay good while it runs.
int ApplicationCommands::systemPreferences() {
    if (!sysio_)
        return QDialog::Rejected;
    properties::SystemSheetHooks hooks;
    hooks.hasDatabaseDefaults = [this] { return sysio_->hasDatabaseDefaults() == 1; };
    hooks.activeProjectTitle = [this] {
        ProjectFrame* frame = activeProjectFrame();
        // Tested each time the sheet asks, because a window can be in front without a valid
        // project; the empty title stands for none.
        if (!frame || !io_ || !io_->isValidSlot(frame->slot()))
            return std::string();
        return io_->slot(frame->slot()).header->titleText();
    };
    hooks.listOptionsChanged = [this] {
        if (ctx_.mainWindow)
            ctx_.mainWindow->send({MessageId::ListOptionsChanged, 0, 0, {}});
    };
    hooks.help = [this](int topic) { showHelpTopic(topic); };
    properties::SystemPropertySheet sheet(sysio_->settings(), ctx_.french, std::move(hooks), ctx_.mainWindow.get());
    return sheet.run();
}

// Returns 0, the value of a rejected dialog, when there is no project to show, so callers can
// treat it like Cancel.
int ApplicationCommands::projectProperties() {
    ProjectFrame* frame = activeProjectFrame();
    if (!available() || !frame || !io_->isValidSlot(frame->slot()))
        return 0;
    const int slot = frame->slot();
    properties::ProjectSheetHooks hooks;
    hooks.queryLineLength = [this](int s) {
        // The line length is known to the windows rather than to the store, so it is asked for by
        // message; -1 is the answer without a main window.
        return ctx_.mainWindow ? static_cast<int>(ctx_.mainWindow->send({MessageId::QueryLineLength, 0,
                                                                          static_cast<uint32_t>(s), {}}))
                               : -1;
    };
    hooks.headerChanged = [this](int s) {
        if (ctx_.mainWindow)
            ctx_.mainWindow->send({MessageId::ProjectHeaderChanged, 0, static_cast<uint32_t>(s), {}});
    };
    // The list pane is looked up at the time of the call, since the frame may have none; 0 is then
    // the width class.
    hooks.numberWidthClass = [frame](int) {
        auto* pane = frame->findChild<workspace::SectionListPane*>();
        return pane ? pane->viewers().widthClass() : 0;
    };
    hooks.help = [this](int topic) { showHelpTopic(topic); };
    properties::ProjectPropertySheet sheet({*io_, slot, ctx_.transactionRecord.get()}, sysio_, ctx_.french,
                                           std::move(hooks), ctx_.mainWindow.get());
    const int result = sheet.run();
    // The views were drawn from the old header and options, so they are refreshed after OK; a
    // cancelled sheet leaves them alone.
    if (result == QDialog::Accepted)
        frame->refreshViews();
    return result;
}

// The topic number appears only in the notice that help is absent. When help is installed, its
// contents open, whatever the topic.
void ApplicationCommands::showHelpTopic(int topic) {
    const std::string& path = ctx_.french ? ctx_.contentsHelpFrench : ctx_.contentsHelpEnglish;
    if (path.empty()) {
        platform::messageSink().messageBox(
            {ctx_.french ? "L'aide n'est pas installée (rubrique " + std::to_string(topic) + ")."
                         : "Help is not installed (topic " + std::to_string(topic) + ").",
             caption(ctx_.french), platform::MsgButtons::Ok, platform::MsgIcon::Information});
        return;
    }
    contentsHelp(ctx_.french);
}

// The argument picks the language of the help file, while an error is still captioned in the
// language of the interface: the two may differ, as both Contents entries are in the menu.
void ApplicationCommands::contentsHelp(bool french) {
    const std::string& path = french ? ctx_.contentsHelpFrench : ctx_.contentsHelpEnglish;
    if (path.empty())
        return;
    std::string message;
    if (!store::shellExecuteFile("open", path, {}, {}, message))
        platform::messageSink().messageBox({message, caption(ctx_.french), platform::MsgButtons::Ok,
                                            platform::MsgIcon::Warning});
}

// Tries the sample names in the order given for the language and stops at the first that can be
// located. A name not found is passed over, and the message appears only when none was.
ProjectFrame* ApplicationCommands::openSampleProject() {
    if (!available())
        return nullptr;
    const store::SystemSettings& s = sysio_->settings();
    // The slash is added here so that names can be joined directly to the folders, as is done for
    // the instructions below.
    const SampleProjectFolders folders{withSlash(s.documentsFolder), withSlash(s.programFilesFolder),
                                       withSlash(s.programFolder)};
    // The search gets its file access as two functions: one tests for a file, the other copies. A
    // copy counts only if the target folder could be made and copyFiles returns 1.
    const SampleProjectFiles files{[](const std::string& p) { return store::fileExists(p); },
                                   [this](const std::string& target, const std::string& source) {
                                       return store::createFolderPath(target) && sysio_->copyFiles(target, source) == 1;
                                   }};
    for (const SampleProjectName& name : sampleProjectNames(ctx_.french)) {
        const std::optional<std::string> found = locateSampleProject(name.project, folders, files);
        if (!found)
            continue;
        ProjectFrame* frame = openDocumentFile(*found);
        // The instructions are shown in the program's own text window.
        const std::string instructions = folders.program + name.instructions;
        std::vector<std::string> lines;
        // A result of 0 means the lines were read. Missing instructions are passed over without a
        // message, since the project itself does not depend on them.
        if (store::readTextLines(instructions, lines) == 0)
            platform::textViewer().show(instructions, lines, {});
        return frame;
    }
    platform::messageSink().messageBox({sampleProjectMissingText(ctx_.french), caption(ctx_.french),
                                        platform::MsgButtons::Ok, platform::MsgIcon::Warning});
    return nullptr;
}

// The program's version is fixed when it is built, while qVersion gives the Qt library it is
// running with, which can be a later one than it was built against.
std::string ApplicationCommands::aboutText() const {
    std::string text = caption(ctx_.french) + "\n";
    text += ctx_.french ? "Orvalin pour Linux, version " : "Orvalin for Linux, version ";
    text += ORVALIN_VERSION;
    text += "\n";
    text += ctx_.french ? "Interface : " : "Interface: ";
    text += ctx_.bundle && ctx_.bundle->loaded() ? ctx_.bundle->name() + ".rcc" : (ctx_.french ? "textes intégrés" : "built-in texts");
    text += "\nQt ";
    text += qVersion();
    return text;
}

bool ApplicationCommands::openHeaderWindow() {
    ProjectFrame* active = activeProjectFrame();
    workspace::SectionListPane* list = active ? SectionPaneFactory::listPaneOf(*active) : nullptr;
    if (!list)
        return false;
    list->openHeaderWindow();
    // Success is judged by what the list holds after the call: either a designer or a header
    // window counts, including one that was open before.
    return list->headerDesigner() != nullptr || list->headerWindow() != nullptr;
}

// Returns the window, or null when there is no titles service or its database cannot be found. The
// service is tested first because both the path and the cache come from it.
QWidget* ApplicationCommands::openDivisionTitles() {
    DivisionTitlesService* titles = divisionTitlesOf(ctx_.divisionTitleCache.get());
    if (!titles)
        return nullptr;
    std::string error;
    const std::string path = titles->databasePath(error);
    // An empty path is the sign of failure, and the reason is then in the error text.
    if (path.empty()) {
        platform::MessageBoxRequest r;
        r.text = "CDAODivisionView: unable to open the division titles (" + error + ").";
        r.icon = platform::MsgIcon::Warning;
        platform::messageSink().messageBox(r);
        return nullptr;
    }
    MainWindow* mw = ctx_.mainWindow.get();
    // One division-titles window at a time; the main window counts it.
    if (mw && mw->divisionTitlesCount > 0)
        return DivisionTitlesWindow::current();
    DivisionTitlesWindow* w = DivisionTitlesWindow::open(path, &titles->cache(), ctx_.french, mw);
    if (w && mw) {
        // Counted only after the window exists, so a failed opening does not block later attempts.
        // The count drops again when the window is destroyed, not when it is merely hidden.
        ++mw->divisionTitlesCount;
        // Goes null if the main window is destroyed first, so the handler below does not write to
        // a count that no longer exists.
        QPointer<MainWindow> main(mw);
        connect(w, &QObject::destroyed, this, [main] {
            if (main)
                --main->divisionTitlesCount;
        });
    }
    return w;
}

void ApplicationCommands::about() {
    QMessageBox::about(ctx_.mainWindow.get(), q(ctx_.french ? "À propos de PVB-Edit Professionnel" : "About KRV-Edit Professional"),
                       q(aboutText()));
}

}  // namespace orvalin::shell
