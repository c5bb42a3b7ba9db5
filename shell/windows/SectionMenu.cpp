// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/SectionMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTimer>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/import/DocConvert.h"
#include "shell/app/AppContext.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/ProjectFrame.h"
#include "shell/windows/SectionFileDialogs.h"
#include "shell/windows/SectionPanes.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "workspace/commands/DocumentImport.h"
#include "workspace/commands/SectionCommandMenu.h"
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/editing/SectionEditing.h"
#include "workspace/list/PaintFollower.h"
#include "workspace/list/SectionListPane.h"

namespace orvalin::shell {

namespace {

// Runs the Section menu and File's command for editing one section file, on whichever project is
// active at that moment. install() puts an empty menu into the bar, fillMenu() makes its items
// once, and update() enables them for the active list and listens to that list's selection. The
// file commands share one path: a replaceable prompt starts in the remembered folder, the folder
// of the first chosen file goes back into the settings, and the files are handed to the workspace
// code.
std::string folderOf(const std::string& path) {
    std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    // absolutePath() ends in a slash only at a root: the file "/data/a.doc" gives "/data",
    // returned as "/data/", while "/" stays as it is.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Null when either the settings object or its SYSIO is missing, so callers have a single pointer
// to test.
store::SystemSettings* settingsOf(AppContext& ctx) {
    store::SYSIO* sysio = ctx.settings ? ctx.settings->settingsIO() : nullptr;
    return sysio ? &sysio->settings() : nullptr;
}

}  // namespace

SectionMenu::SectionMenu(AppContext& ctx, ApplicationCommands& commands) : ctx_(ctx), app_(commands) {
    promptAddFiles = [this](const std::string& folder, int filterIndex) {
        AddChoice choice;
        // The header preview reads through the active list's store and slot. Without a list io
        // stays null and the callback returns empty text, so the dialog can still open.
        workspace::SectionListPane* pane = activePane();
        const int slot = pane ? pane->viewers().slot() : 0;
        store::KRVPIO* io = pane ? &pane->viewers().store() : nullptr;
        AddSectionFilesDialog dialog(folder, filterIndex, ctx_.french,
                                     [io, slot](const std::string& path, bool* structured) {
                                         return io ? workspace::headerPreview(*io, slot, path, structured)
                                                   : std::string();
                                     },
                                     ctx_.mainWindow.get());
        // A cancelled dialog returns the choice with no paths, which addSectionFiles() takes as
        // the sign to change nothing, neither the remembered folder nor the filter.
        if (dialog.exec() != QDialog::Accepted)
            return choice;
        for (const QString& f : dialog.selectedFiles())
            choice.paths.push_back(f.toStdString());
        choice.filterIndex = dialog.filterIndex();
        choice.structuredSeen = dialog.structuredSeen();
        return choice;
    };
    promptImportFiles = [this](const std::string& folder) {
        QFileDialog dialog(ctx_.mainWindow.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setWindowTitle(QString::fromStdString(platform::numberedStrings().text(57349)));
        setDialogLanguage(dialog, ctx_.french);
        dialog.setNameFilters(importDocumentsFilters(ctx_.french));
        if (!folder.empty())
            dialog.setDirectory(QString::fromStdString(folder));
        std::vector<std::string> out;
        // Cancelling leaves the list empty; importDocuments() then stops before it touches the
        // remembered folder.
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& f : dialog.selectedFiles())
                out.push_back(f.toStdString());
        return out;
    };
    promptSectionFile = [this](const std::string& folder) -> std::optional<std::string> {
        QFileDialog dialog(ctx_.mainWindow.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        setDialogLanguage(dialog, ctx_.french);
        dialog.setNameFilters({ctx_.french ? QString::fromUtf8("Fichiers maîtres/sections (*.mas *.doc)")
                                           : QString("Master/Section Files (*.mas *.doc)"),
                               ctx_.french ? QString("Tous les fichiers (*)") : QString("All Files (*)")});
        if (!folder.empty())
            dialog.setDirectory(QString::fromStdString(folder));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
}

SectionMenu::~SectionMenu() = default;

void SectionMenu::install(MainWindow& window) {
    const bool fr = ctx_.french;
    menu_ = new QMenu(fr ? QString("&Section") : QString("&Section"), &window);
    menu_->setObjectName("menuSection");
    QMenuBar* bar = window.menuBar();
    const QList<QAction*> top = bar->actions();
    // The menu goes in front of the bar's second entry, so it becomes the second itself. With
    // fewer than two entries the null makes insertMenu() append it.
    QAction* before = top.size() > 1 ? top[1] : nullptr;
    bar->insertMenu(before, menu_);
    // The items are not needed for the window's first painting; they are
    // made as soon as it is over, or when the menu opens before that.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        fillMenu();
        update();
    });
    auto* afterPaint = new workspace::PaintFollower(bar);
    afterPaint->follow([this] {
        fillMenu();
        update();
    });

    if (QMenu* file = window.fileMenu()) {
        QAction* edit = new QAction(fr ? QString::fromUtf8("Modifier un fichier de &section...")
                                       : QString("Edit a &Section File..."),
                                    file);
        edit->setObjectName("actionEditSectionFile");
        // Without the program's store there is no project to make around the file.
        edit->setEnabled(app_.available());
        connect(edit, &QAction::triggered, this, [this] { editSectionFile(); });
        // The fallback for a File menu without a separator: the item goes before the first action,
        // or at the end of an empty menu, where value(0) is null.
        QAction* first = file->actions().value(0);
        // After the project commands: before the first separator.
        for (QAction* a : file->actions())
            if (a->isSeparator()) {
                first = a;
                break;
            }
        file->insertAction(first, edit);
    }
    // Another active project means both other rules to apply and another list to listen to.
    connect(window.mdiArea(), &QMdiArea::subWindowActivated, this, &SectionMenu::update);
    // The items do not exist yet, so this call only connects the active list's selection; the null
    // checks in update() allow for that.
    update();
}

void SectionMenu::fillMenu() {
    // commands_ doubles as the mark that the items exist. The first paint, the opening menu and
    // commands() may each get here first, and the later calls return without adding items twice.
    if (commands_)
        return;
    const bool fr = ctx_.french;
    addFiles_ = menu_->addAction(fr ? QString("&Ajouter des fichiers de sections...") : QString("&Add Section Files..."));
    addFiles_->setObjectName("actionAddSectionFiles");
    connect(addFiles_, &QAction::triggered, this, [this] { addSectionFiles(); });
    importFiles_ = menu_->addAction(fr ? QString("&Importer des documents...") : QString("&Import Documents..."));
    importFiles_->setObjectName("actionImportDocuments");
    connect(importFiles_, &QAction::triggered, this, [this] { importDocuments(); });
    menu_->addSeparator();
    commands_ = new workspace::SectionCommandMenu(fr, this);
    commands_->fill(menu_, workspace::SectionCommandMenu::Layout::MainMenu);
    // An empty optional says that no other menu's object runs the command. That differs from
    // false, which means it is run elsewhere but is disabled at the moment.
    commands_->externalEnabled = [this](int command) -> std::optional<bool> {
        QAction* elsewhere = externalAction ? externalAction(command) : nullptr;
        if (!elsewhere)
            return std::nullopt;
        return elsewhere->isEnabled();
    };
    connect(commands_, &workspace::SectionCommandMenu::triggered, this, [this](int command) {
        // This is the same lookup that gives the enabled state, so a command runs in the object
        // whose state the menu showed. With neither an outside action nor an active list, nothing
        // is run.
        if (QAction* elsewhere = externalAction ? externalAction(command) : nullptr)
            elsewhere->trigger();
        else if (workspace::SectionListPane* pane = activePane())
            pane->runCommand(command);
        update();
    });
}

workspace::SectionCommandMenu* SectionMenu::commands() {
    // Before install() there is no menu to fill, and the result is still null.
    if (menu_ && !commands_) {
        fillMenu();
        update();
    }
    return commands_;
}

workspace::SectionListPane* SectionMenu::activePane() const {
    ProjectFrame* frame = app_.activeProjectFrame();
    return frame ? SectionPaneFactory::listPaneOf(*frame) : nullptr;
}

void SectionMenu::update() {
    // The old connection is dropped before a new one is made, so repeated updates do not pile up
    // connections and a list that is no longer active stops causing updates.
    workspace::SectionListPane* pane = activePane();
    // Follow the active list's selection.
    QObject::disconnect(watched_);
    if (pane)
        watched_ = connect(pane, &workspace::SectionListPane::selectionChanged, this, &SectionMenu::scheduleUpdate);
    if (commands_) {
        if (pane) {
            const workspace::RuleContext c = pane->ruleContext();
            commands_->update(&c);
        } else {
            commands_->update(nullptr);
        }
    }
    if (addFiles_)
        addFiles_->setEnabled(pane != nullptr);
    if (importFiles_)
        importFiles_->setEnabled(pane != nullptr);
}

void SectionMenu::scheduleUpdate() {
    // Selecting many rows at once changes the selection row by row: the
    // rules are asked once, after the last change.
    if (updatePending_)
        return;
    updatePending_ = true;
    // Selecting 200 rows queues one call: the first change sets the flag and the other 199 return
    // above. With this object as the timer's context, the call is dropped if the menu object is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before update(), so that a selection change made during the update can queue
        // another one.
        updatePending_ = false;
        update();
    });
}

int SectionMenu::addSectionFiles() {
    workspace::SectionListPane* pane = activePane();
    store::SystemSettings* settings = settingsOf(ctx_);
    if (!pane || !settings)
        return 0;
    // The prompt gets the folder and filter of the last accepted choice. Both are stored again
    // below before any file is added, so they are kept even if every file fails.
    const AddChoice choice = promptAddFiles(settings->AddFilePath, ctx_.addFilesFilterIndex);
    if (choice.paths.empty())
        return 0;
    settings->AddFilePath = folderOf(choice.paths.front());
    ctx_.addFilesFilterIndex = choice.filterIndex;
    store::KRVPIO& io = pane->viewers().store();
    const int slot = pane->viewers().slot();
    int count = 0;
    for (const std::string& path : choice.paths) {
        // A file that could not be added has said so; it is not counted.
        if (workspace::addSectionFile(io, slot, path, workspace::kAddFileLineFormatLayout, nullptr) == 0)
            ++count;
    }
    ProjectFrame* frame = app_.activeProjectFrame();
    if (count > 0 && choice.structuredSeen && frame && frame->listStrip() &&
        !frame->listStrip()->structured()->isChecked()) {
        // The switch is held in three places: the check box, the frame and the list's own
        // switches. Blocking the box's signals keeps its handlers from running in the middle of
        // this, and the refresh below applies the result. Leaving out the frame's value would let
        // SectionPaneFactory::refreshViews() copy the old one back into the list.
        const QSignalBlocker quiet(frame->listStrip()->structured());
        frame->listStrip()->structured()->setChecked(true);
        frame->structuredSections = 1;
        pane->switches().structured = 1;
    }
    // The number counts the files that were added, not those chosen: three chosen with one failure
    // reports 2. It is also reported when it is 0.
    platform::messageSink().statusText(platform::formatNumbered(154, {std::to_string(count)}));
    pane->refresh(true);
    update();
    return count;
}

int SectionMenu::importDocuments() {
    workspace::SectionListPane* pane = activePane();
    store::SystemSettings* settings = settingsOf(ctx_);
    if (!pane || !settings)
        return 0;
    const std::vector<std::string> paths = promptImportFiles(settings->AddMSWordFilePath);
    if (paths.empty())
        return 0;
    settings->AddMSWordFilePath = folderOf(paths.front());
    // A document that fails is left out of the count and does not stop the ones after it.
    int count = 0;
    for (const std::string& path : paths)
        if (workspace::importDocumentAsSection(pane->viewers().store(), pane->viewers().slot(), path,
                                               converters ? *converters : text::textConverters()) == 0)
            ++count;
    pane->refresh(true);
    update();
    return count;
}

ProjectFrame* SectionMenu::editSectionFile() {
    store::SystemSettings* settings = settingsOf(ctx_);
    if (!settings || !app_.available())
        return nullptr;
    const std::optional<std::string> chosen = promptSectionFile(settings->OpenSectionPath);
    if (!chosen)
        return nullptr;
    settings->OpenSectionPath = folderOf(*chosen);
    ProjectFrame* frame = app_.newProject();
    if (!frame)
        return nullptr;
    // The mark is kept by the document and by the list's editing object. Both are set before the
    // file is opened below, so the opening already runs with them.
    frame->document().realProject = false;
    workspace::SectionListPane* pane = SectionPaneFactory::listPaneOf(*frame);
    if (!pane || !pane->editing()) {
        // The new project is of no use without a list that can edit. Its modified mark is cleared
        // before closing, so that it does not count as having changes to save.
        frame->document().setModified(false);
        frame->close();
        return nullptr;
    }
    pane->editing()->realProject = false;
    pane->editing()->closeProject = [frame] {
        frame->document().setModified(false);
        // The close is queued because the callback belongs to the editing object of a list inside
        // this frame; closing directly could destroy that object while its code is still running.
        // With the frame as context, the call is dropped if the frame goes first.
        QMetaObject::invokeMethod(frame, [frame] { frame->close(); }, Qt::QueuedConnection);
    };
    // Zero means success. On any other result the project made for the file is closed again and
    // the caller gets null.
    if (pane->addAndEditSectionFile(*chosen) != 0) {
        frame->document().setModified(false);
        frame->close();
        return nullptr;
    }
    return frame;
}

}  // namespace orvalin::shell
