// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/MainWindow.h"

#include "platform/NumberedStrings.h"
#include "shell/app/AppContext.h"
#include "shell/windows/StripFillStyle.h"
#include "shell/windows/editormessages.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QUrl>

namespace orvalin::shell {

namespace {

// Builds the main window's menus, toolbar, status panes and document area, and passes messages
// between the editors, the project windows and the store. A message comes in through send,
// directly or queued by post, and goes to the handler for its id. The editor handlers take the
// project slot from the section code and reach the project's view or its open editor documents
// through the shared context. Workspace, store and profile may be absent there, so they are tested
// before use. The window's place is read from the profile and written back when a close goes
// through.
const char* const kSettings = "Settings";

QMessageBox::StandardButtons qtButtons(platform::MsgButtons b) {
    using platform::MsgButtons;
    switch (b) {
    case MsgButtons::Ok: return QMessageBox::Ok;
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(platform::MsgIcon i) {
    using platform::MsgIcon;
    switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The buttons asked for matter only when the box ends with none of the known ones: a yes/no box
// then answers No, an abort/retry/ignore box Abort.
platform::MsgAnswer answerOf(int button, platform::MsgButtons buttons) {
    using platform::MsgAnswer;
    switch (button) {
    case QMessageBox::Ok: return MsgAnswer::Ok;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Abort: return MsgAnswer::Abort;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    case QMessageBox::Ignore: return MsgAnswer::Ignore;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: break;
    }
    // Closed without a button: the answer of Escape where the box has one.
    using platform::MsgButtons;
    if (buttons == MsgButtons::YesNo) return MsgAnswer::No;
    if (buttons == MsgButtons::AbortRetryIgnore) return MsgAnswer::Abort;
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return MsgAnswer::Cancel;
}

PlacementRect toPlacement(const QRect& r) {
    // Right and bottom lie just past the rectangle: left 100 and width 800 give 900, where
    // QRect::right() would say 899. Widening before the addition keeps the sum from overflowing an
    // int.
    return {r.left(), r.top(), static_cast<long long>(r.left()) + r.width(),
            static_cast<long long>(r.top()) + r.height()};
}

}  // namespace

MainWindow::MainWindow(AppContext& context)
    : ctx_(context), wait_([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }) {
    setWindowTitle(expectedTitle());
    setObjectName("MainWindow");
    // The document area must exist before the menus are built, since the Window menu's actions are
    // connected to it.
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    buildMenusAndToolbar();

    QStatusBar* bar = statusBar();
    for (int i = 0; i < 4; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setObjectName(QString("pane%1").arg(i));
    }
    // The message pane takes all the spare width; the other three are permanent widgets at the
    // right end.
    bar->addWidget(panes_[0], 1);
    panes_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panes_[1]->setText(QString::fromStdString(platform::numberedStrings().text(0xE706)));
    panes_[2]->setText(QString::fromStdString(platform::numberedStrings().text(0xE709)));
    for (int i = 1; i < 4; ++i)
        bar->addPermanentWidget(panes_[i]);
    setAcceptDrops(true);
    dragImages.createDragImages();
    // Installed on the application, as menus are windows of their own whose events this window
    // would not see. It comes after the panes are made because the filter reads the first one.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // No events reach the filter while the panes go.
    qApp->removeEventFilter(this);
}

// The text in the interface language is handed to the bundle as the fallback for the key, and is
// the answer itself when there is no bundle.
std::string MainWindow::ui(const char* key, const char* english, const char* french) const {
    std::string fallback = ctx_.french ? french : english;
    return ctx_.bundle ? ctx_.bundle->uiText(key, fallback) : fallback;
}

void MainWindow::buildMenusAndToolbar() {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    fileMenu_ = menuBar()->addMenu(q(ui("menu.file", "&File", "&Fichier")));
    // The recent files are inserted above this separator, so it has to be there before
    // refreshRecentFiles runs at the end of this method.
    recentSeparator_ = fileMenu_->addSeparator();
    QAction* exit = fileMenu_->addAction(q(ui("file.exit", "E&xit", "&Quitter")));
    exit->setObjectName("actionExit");
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* window = menuBar()->addMenu(q(ui("menu.window", "&Window", "Fe&nêtre")));
    QAction* cascade = window->addAction(q(ui("window.cascade", "&Cascade", "&Cascade")));
    connect(cascade, &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    QAction* tile = window->addAction(q(ui("window.tile", "&Tile", "&Mosaïque")));
    connect(tile, &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);
    windowMenu_ = window;
    windowListSeparator_ = window->addSeparator();
    connect(window, &QMenu::aboutToShow, this, &MainWindow::refreshWindowList);

    QMenu* help = menuBar()->addMenu(q(ui("menu.help", "&Help", "&Aide")));
    helpMenu_ = help;
    QAction* contents = help->addAction(q(ui("help.contents", "&Help Topics", "&Rubriques d'aide")));
    contents->setObjectName("actionHelpContents");
    // The help file is looked for once, when the menu is built; one that appears later does not
    // enable the action.
    contents->setEnabled(QFileInfo::exists(QString::fromStdString(ctx_.helpPath)));
    connect(contents, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ctx_.helpPath)));
    });

    QToolBar* tools = addToolBar(q(ui("toolbar.standard", "Standard", "Standard")));
    tools->setObjectName("standardToolbar");
    // Drawn on the painting thread, not by a pool of threads started for it.
    if (QStyle* strips = StripFillStyle::forApplication())
        tools->setStyle(strips);
    tools->addAction(cascade);
    tools->addAction(tile);
    tools->addAction(contents);
    refreshRecentFiles();
}

QString MainWindow::expectedTitle() const {
    const QString program = ctx_.french ? "PVB-Edit Professionnel" : "KRV-Edit Professional";
    return activeProject_.isEmpty() ? program : activeProject_ + " - " + program;
}

void MainWindow::setActiveProjectTitle(const QString& project) {
    // The name is stored before the title is set: changeEvent compares the new title with
    // expectedTitle and would otherwise put the old one back.
    activeProject_ = project;
    setWindowTitle(expectedTitle());
}

// Only watches: the event always goes on to the base class, so clearing the message never swallows
// a key or a click.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // ShortcutOverride is included because a key that triggers a shortcut may never arrive as a
    // KeyPress. The widget test must come before the cast below, since the filter also sees
    // objects that are no widgets.
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
        watched->isWidgetType() && !panes_[0]->text().isEmpty()) {
        // A new action by the user in this window or in one of its menus: the
        // last one's message goes, the new one's (if any) follows.
        const QWidget* top = static_cast<QWidget*>(watched)->window();
        // An open menu is its own top-level window, so it is the window of the menu's parent that
        // is compared with this one.
        if (top == this || (qobject_cast<const QMenu*>(top) && top->parentWidget() && top->parentWidget()->window() == this))
            setPaneText(0, {});
    }
    return QMainWindow::eventFilter(watched, event);
}

// Setting the title here raises the same event again; the nested call finds the title as expected
// and stops, so the comparison is what ends the recursion.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A maximised project window writes its own title into the main
    // window's, and puts back an older one when restored; the desktop shows
    // the active project's name in every state.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != expectedTitle())
        setWindowTitle(expectedTitle());
}

// Builds the window list anew each time the menu opens, so titles and the active mark are current.
// Deleting an action also takes it off the menu; were it put off, the old entries would show
// beside the new ones.
void MainWindow::refreshWindowList() {
    // Called as the menu opens, never from one of its own actions.
    for (QAction* a : windowActions_)
        delete a;
    windowActions_.clear();
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    windowListSeparator_->setVisible(!windows.isEmpty());
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        // The title is filled in last, so a "%1" within it is not taken for a place marker.
        ++n;
        // The first nine are reached by their digit.
        const QString label = n < 10 ? QString("&%1 %2").arg(n).arg(w->windowTitle())
                                     : QString("%1 %2").arg(n).arg(w->windowTitle());
        auto* a = new QAction(label, windowMenu_);
        a->setObjectName(QString("actionWindow%1").arg(n));
        a->setCheckable(true);
        a->setChecked(w == mdi_->activeSubWindow());
        // The window can be closed while its action still exists; the guarded pointer is then null
        // and the action does nothing.
        connect(a, &QAction::triggered, this, [this, w = QPointer<QMdiSubWindow>(w)] {
            if (!w)
                return;
            if (w->isMinimized())
                w->showNormal();
            mdi_->setActiveSubWindow(w);
        });
        windowMenu_->addAction(a);
        windowActions_.push_back(a);
    }
}

// Rebuilds the numbered entries from the context's list. It can run from inside the triggered
// signal of one of these very actions, so they leave the menu at once but are deleted later;
// deleting one immediately would destroy the sender of a signal still being delivered.
void MainWindow::refreshRecentFiles() {
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    int n = 0;
    for (const std::string& path : ctx_.recentFiles.files()) {
        QString label = QString("&%1 %2").arg(++n).arg(QString::fromStdString(path));
        auto* a = new QAction(label, fileMenu_);
        // The path is captured by value, since the entry it came from may be removed from the list
        // by this same action.
        connect(a, &QAction::triggered, this, [this, path] {
            // A file that does not open loses its place in the list, and the entries after it are
            // renumbered.
            if (!ctx_.services.openFile(ctx_, path)) {
                ctx_.recentFiles.remove(path);
                refreshRecentFiles();
            }
        });
        // Inserting each one before the separator keeps the order of the list, with entry 1 at the
        // top.
        fileMenu_->insertAction(recentSeparator_, a);
        recentActions_.push_back(a);
    }
}

// Runs the handler before it returns. The result is 0 for everything but QueryLineLength, and
// messageHandled is emitted after the handler, so its receivers find the work done.
long MainWindow::send(const MainMessage& m) {
    long result = 0;
    switch (m.id) {
    case MessageId::EditorClosed:
        onEditorClosed(static_cast<int>(m.wParam), static_cast<uint16_t>(m.lParam));
        break;
    case MessageId::EditorDisconnected:
        onEditorDisconnected(static_cast<uint16_t>(m.lParam));
        break;
    case MessageId::EditorViewDestroyed:
        onEditorViewDestroyed(static_cast<uint16_t>(m.lParam));
        break;
    case MessageId::StatusMessage:
        // A wParam other than 0 means the message carries its own text; with 0, lParam is the
        // number of a string to look up.
        if (m.wParam != 0)
            onStatusMessage(m.text);
        else
            onStatusMessageId(static_cast<int>(m.lParam));
        break;
    case MessageId::StatusPane1: setPaneText(1, m.text); break;
    case MessageId::StatusPane2: setPaneText(2, m.text); break;
    case MessageId::StatusPane3: setPaneText(3, m.text); break;
    case MessageId::EditorCommand: onEditorCommand(m.wParam, m.lParam); break;
    case MessageId::ListOptionsChanged:
        onListOptionsChanged(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        break;
    case MessageId::ProjectHeaderChanged: onProjectHeaderChanged(static_cast<int>(m.lParam)); break;
    case MessageId::QueryLineLength: result = onQueryLineLength(static_cast<int>(m.lParam)); break;
    }
    emit messageHandled(static_cast<int>(m.id));
    return result;
}

// Queues the message for the event loop of the window's thread. The message moves into the call,
// so the sender need not keep it; the result of send is lost, and a call still waiting when the
// window is destroyed is dropped.
void MainWindow::post(MainMessage m) {
    QMetaObject::invokeMethod(this, [this, m = std::move(m)] { send(m); }, Qt::QueuedConnection);
}

void MainWindow::onEditorClosed(int command, uint16_t code) {
    // With no project view for the slot, the workspace applies the command itself.
    ProjectViewLink* view = ctx_.workspace ? ctx_.workspace->findProjectView(slotOfCode(code)) : nullptr;
    if (!view) {
        if (ctx_.workspace)
            ctx_.workspace->applyEditorCommand(command, code, 0);
        return;
    }
    view->onEditorCommand(command, code, nullptr, 0);
    // The view takes the command first; only then is the section file of a wrapper project written
    // back.
    if (view->isWrapperProject())
        view->writeBackSectionFile(code);
}

void MainWindow::onEditorDisconnected(uint16_t code) {
    ProjectViewLink* view = ctx_.workspace ? ctx_.workspace->findProjectView(slotOfCode(code)) : nullptr;
    if (!view)
        return;
    // The section's editor is looked up among the sections of the slot, so it is closed before a
    // wrapper project's document is asked to close.
    closeSectionEditor(code);
    if (view->isWrapperProject())
        view->closeProjectDocument();
}

// Closes the first editor of the slot that answers to the code and tells whether there was one.
bool MainWindow::closeSectionEditor(uint16_t code) {
    if (!ctx_.store)
        return false;
    for (uint16_t s : ctx_.store->ownSections(slotOfCode(code))) {
        EditorDocumentLink* doc = ctx_.store->openEditorDocument(s);
        // A section's code can change while its editor is open, so the code at opening and the
        // present one both count.
        if (doc && (doc->codeAtOpen() == code || doc->currentCode() == code)) {
            doc->close();
            return true;
        }
    }
    return false;
}

void MainWindow::onEditorViewDestroyed(uint16_t code) {
    // Codes with the top bit set and slots no longer in use are passed over, so the store is not
    // asked to clear an entry of a project that has gone.
    if (!ctx_.store || (code & 0x8000) != 0 || !ctx_.store->isSlotInUse(slotOfCode(code)))
        return;
    ctx_.store->clearOpenEditorDocument(code);
}

void MainWindow::onStatusMessage(const std::string& text) { setPaneText(0, text); }

void MainWindow::onStatusMessageId(int id) { setPaneText(0, platform::numberedStrings().text(id)); }

void MainWindow::setPaneText(int pane, const std::string& text) {
    if (pane < 0 || pane > 3)
        return;
    panes_[pane]->setText(QString::fromStdString(text));
    // Painted at once instead of at the next pass of the event loop, so the text shows even when
    // the caller goes straight on with long work.
    panes_[pane]->repaint();
}

std::string MainWindow::paneText(int pane) const {
    if (pane < 0 || pane > 3)
        return {};
    return panes_[pane]->text().toStdString();
}

// Finds the open editor of a section in the slot. With beforeFirstSave only the code from before
// the first save is compared, otherwise the code at opening or the current one; null when none
// matches.
EditorDocumentLink* MainWindow::findEditorDocument(int slot, uint16_t code, bool beforeFirstSave) const {
    if (!ctx_.store)
        return nullptr;
    for (uint16_t s : ctx_.store->ownSections(slot)) {
        EditorDocumentLink* doc = ctx_.store->openEditorDocument(s);
        if (!doc)
            continue;
        if (beforeFirstSave ? doc->codeBeforeFirstSave() == code
                            : (doc->codeAtOpen() == code || doc->currentCode() == code))
            return doc;
    }
    return nullptr;
}

void MainWindow::onEditorCommand(uint32_t wParam, uint32_t lParam) {
    uint16_t code = sectionCodeOf(lParam);
    int slot = slotOfCode(code);
    ProjectViewLink* view = ctx_.workspace ? ctx_.workspace->findProjectView(slot) : nullptr;
    if (!view)
        return;
    // The editor may still name the section by its code from before the first save. If so, the
    // current code replaces it for all that follows, as the view and the store are called with it.
    EditorDocumentLink* match = findEditorDocument(slot, code, true);
    if (match)
        code = match->currentCode();
    int command = commandOf(wParam);
    if (command == 6 && !match && ctx_.store) {
        // No editor goes by this code yet, so the method waits two seconds, blocking this thread,
        // and then takes the first open editor among the sections the store lists for 6, whatever
        // its code.
        wait_(2000);
        for (uint16_t s : ctx_.store->ownSections(slot, 6)) {
            if (EditorDocumentLink* doc = ctx_.store->openEditorDocument(s)) {
                match = doc;
                break;
            }
        }
    }
    // Made from the values as they came in, not from the code replaced above.
    uint32_t value = forwardedEditorValue(wParam, lParam);
    switch (command) {
    // Command 1 alone hands the editor's document to the view.
    case 1: view->onEditorCommand(1, code, match, value); break;
    case 2: view->onEditorCommand(2, code, nullptr, value); break;
    case 3: view->onEditorCommand(3, code, nullptr, value); break;
    case 6:
        // A ready-to-print report that finds no print run to release is
        // left alone: taking it for a discard would throw away an edit.
        if (match && match->hasView())
            match->releaseNextInSeries(code);
        break;
    case 7: {
        if (!ctx_.store)
            break;
        // No value means there is nothing to set. An empty series differs from that: the page
        // count then goes to the section itself.
        std::optional<std::vector<uint16_t>> series = ctx_.store->seriesCodes(code);
        if (!series)
            break;
        uint16_t target = code;
        if (!series->empty()) {
            // The editor names the section by its place in the series; a place
            // outside the series names nothing.
            int position = pageWidthOf(wParam);
            // Places count from 1: in a series of three, place 3 takes index 2, while 0 and 4
            // change nothing.
            if (position < 1 || static_cast<size_t>(position) > series->size())
                break;
            target = (*series)[static_cast<size_t>(position - 1)];
        }
        ctx_.store->setSeriesPageCount(target, pageCountOf(wParam));
        break;
    }
    default: break;  // 4 save as, 5 and others: no effect
    }
}

void MainWindow::onListOptionsChanged(int which, int value) {
    ProjectWindowLink* w = ctx_.workspace ? ctx_.workspace->activeProjectWindow() : nullptr;
    if (!w || !w->hasListView())
        return;
    if (which == 1 || which == 2 || which == 4) {
        // The old switch has to be compared before it is set below, or the values would always be
        // equal. Only a real change of switch 1 or 4 makes the viewers fit again; switch 2 never
        // does.
        if ((which == 1 || which == 4) && value != w->listSwitch(which))
            w->markViewersForRefit();
        w->setListSwitch(which, value);
    }
    // Runs for other values of which as well, so such a message is a plain refresh.
    w->refreshViews();
}

// The slot in the message is not used: the change goes to the active project window, if it has a
// list view.
void MainWindow::onProjectHeaderChanged(int) {
    ProjectWindowLink* w = ctx_.workspace ? ctx_.workspace->activeProjectWindow() : nullptr;
    if (w && w->hasListView())
        w->headerDesignerTakeChanges();
}

int MainWindow::onQueryLineLength(int slot) {
    // A slot outside 1..8 or not open has no header to read.
    if (!ctx_.store || slot < 1 || slot > 8 || !ctx_.store->isSlotInUse(slot))
        return -1;
    ProjectPageFormat f = ctx_.store->projectPageFormat(slot);
    // The mask drops the top bit of the 16-bit width and keeps the rest: 0x8050 would give 0x50,
    // which is 80.
    return ctx_.services.printerLineChars(f.width & 0x7FFF, f.fontSize, f.fontName);
}

// Four fifths of the primary screen's free area, centred. For 1920 x 1040 at 0, 0 that is 1536 x
// 832 at 192, 104; with no screen, 640 x 480 at 80, 60.
PlacementRect MainWindow::defaultPlacement() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    int w = avail.width() * 4 / 5;
    int h = avail.height() * 4 / 5;
    QRect r(avail.left() + (avail.width() - w) / 2, avail.top() + (avail.height() - h) / 2, w, h);
    return toPlacement(r);
}

// Starts from the default place, lets the profile override it, then lets the given show command
// override the saved state.
void MainWindow::restoreWindowPlacement(ShowCommand given) {
    ShowCommand placementShow = ShowCommand::Normal;
    PlacementRect rect = defaultPlacement();
    if (ctx_.profile) {
        // A missing entry reads as 0xFFFF, which is not 1, so the window then starts at its normal
        // size.
        if (store::readProfileInt(*ctx_.profile, kSettings, "WindowMaximised").value_or(0xFFFF) == 1)
            placementShow = ShowCommand::Maximised;
        std::string pos = ctx_.profile->readText(kSettings, "WindowPos").value_or("");
        if (!pos.empty()) {
            std::vector<PlacementRect> screens;
            for (QScreen* s : QGuiApplication::screens())
                screens.push_back(toPlacement(s->availableGeometry()));
            ParsedPlacement parsed = parseWindowPos(pos, rect);
            // Tested against the screens present now; a saved place that fails the test leaves the
            // default in force.
            if (placementUsable(parsed.rect, screens))
                rect = parsed.rect;
        }
    }
    // Normal counts as no wish of the caller's, so a saved maximised state survives it; Hide and
    // Maximised win over the profile.
    if (given != ShowCommand::Normal)
        placementShow = given;
    // Set before showing, also when maximised, so that the window has this size to go back to.
    setGeometry(static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.width()),
                static_cast<int>(rect.height()));
    switch (placementShow) {
    case ShowCommand::Hide: break;
    case ShowCommand::Maximised: showMaximized(); break;
    case ShowCommand::Normal: show(); break;
    }
}

void MainWindow::saveWindowPlacement() {
    if (!ctx_.profile)
        return;
    bool maximised = isMaximized();
    // A maximised window fills the screen, so the size it would return to is stored instead; the
    // flag beside it brings back the maximised state.
    QRect r = maximised ? normalGeometry() : geometry();
    store::writeProfileInt(*ctx_.profile, kSettings, "WindowMaximised", maximised ? 1 : 0);
    ctx_.profile->writeText(kSettings, "WindowPos", formatWindowPos(toPlacement(r)));
    placementSaved_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Every open project is asked first; one that stays open keeps the program running.
    mdi_->closeAllSubWindows();
    // A project window that refused to close is still in the list. The place is saved after this
    // test, so a close called off here writes nothing to the profile.
    if (!mdi_->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    saveWindowPlacement();
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    letEditorsFollow();
}

// The editor windows stand over the document area: they follow it when it
// moves or changes its size.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    letEditorsFollow();
}

// Goes through slots 1 to 8 and asks the store first, so a view is looked up only for a slot in
// use. It does nothing while the context has no workspace or store.
void MainWindow::letEditorsFollow() {
    if (!ctx_.workspace || !ctx_.store)
        return;
    for (int slot = 1; slot <= 8; ++slot)
        if (ctx_.store->isSlotInUse(slot))
            if (ProjectViewLink* view = ctx_.workspace->findProjectView(slot))
                view->updateEditorViews();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the drop only if the drag was accepted here. Whether the addresses are local files
    // is not tested until dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // Each local file is opened in turn and the result is not looked at, so one that fails does
    // not hold up the others.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            ctx_.services.openFile(ctx_, url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

platform::MsgAnswer MainWindow::messageBox(const platform::MessageBoxRequest& request) {
    QMessageBox box(qtIcon(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), qtButtons(request.buttons), this);
    // exec runs an event loop of its own, so messages queued by post can be handled while the box
    // is still open.
    return answerOf(box.exec(), request.buttons);
}

}  // namespace orvalin::shell
