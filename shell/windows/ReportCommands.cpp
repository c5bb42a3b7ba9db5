// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/ReportCommands.h"

#include "workspace/commands/SectionCommandRules.h"

#include "platform/MessageSink.h"
#include "shell/app/AppContext.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/data/SectionXrefSet.h"
#include "shell/data/StandardsSetObject.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/ProjectFrame.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "workspace/list/SectionListPane.h"
#include "workspace/list/SectionListView.h"
#include "workspace/reports/ListOfContents.h"
#include "workspace/reports/Renumbering.h"
#include "workspace/reports/XrefReports.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>

namespace orvalin::shell {

namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does, so the accented French labels below
// come through only if the strings are UTF-8 too.
QString q(const std::string& s) { return QString::fromStdString(s); }

// The program's standards catalogue as the referenced-standards report uses it.
class CatalogueEditions : public workspace::StandardsEditions {
public:
    // The set is borrowed and may be null; open() then returns null.
    explicit CatalogueEditions(CDAOTechStandardsSet* set) : set_(set) {}
    // A set that is already open is handed out as it is and opened_ stays false, so close() leaves
    // it open for whoever opened it. Otherwise the set is opened here, where a result of 0 counts
    // as success and any other result gives the report a null catalogue.
    text::StandardsCatalogue* open() override {
        if (!set_ || set_->isOpen())
            return set_;
        opened_ = set_->openReporting() == 0;
        return opened_ ? set_ : nullptr;
    }
    // Closes only what open() opened itself. Clearing opened_ makes a second call do nothing.
    void close() override {
        if (opened_ && set_)
            set_->closeIfOpen();
        opened_ = false;
    }
    int editionAtLeast(const std::string& a, const std::string& aAlt, const std::string& b,
                       const std::string& bAlt) override {
        return CDAOTechStandardsSet::editionAtLeast(a, aAlt, b, bAlt);
    }

private:
    CDAOTechStandardsSet* set_;
    // True only between an open() that really opened the set and the matching close().
    bool opened_ = false;
};

// A progress window for a run over a project's sections, shown once the
// run takes a while.
class RunProgress {
public:
    // The dialog starts with the range 0 to 1; the real total arrives with the first progress
    // call.
    RunProgress(QWidget* owner, const QString& label) : dialog_(label, QString(), 0, 1, owner) {
        dialog_.setWindowModality(Qt::WindowModal);
        // Runs that finish within about 400 ms pass without the window flashing up.
        dialog_.setMinimumDuration(400);
        dialog_.setCancelButton(nullptr);
    }
    // The returned function holds a pointer to this object, so it must not be called after the
    // RunProgress is gone. The commands below keep both in one block for that reason.
    workspace::ReportProgress callback() {
        return [this](int done, int total) {
            // A range of 0 to 0 would turn the bar into a busy indicator, so a run with total 0
            // gets a maximum of 1 and stands at 0. The maximum is set before the value so that
            // done falls inside the new range.
            dialog_.setMaximum(std::max(total, 1));
            dialog_.setValue(done);
            // The run occupies the GUI thread, so repainting happens only when events are
            // processed here. Clicks and keys stay queued in this call, which keeps it from
            // starting another command in the middle of the run.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }

private:
    QProgressDialog dialog_;
};

}  // namespace

ReportCommands::ReportCommands(AppContext& ctx, ApplicationCommands& commands) : ctx_(ctx), commands_(commands) {
    // The settings are looked up when a command asks for a source, not when this object is built,
    // so folders that change later are picked up. Without settings the source gets two empty
    // folder names. Each call makes a new source that the caller owns.
    xrefSource = [this]() -> std::unique_ptr<workspace::SectionXrefSource> {
        store::SYSIO* sysio = ctx_.settings ? ctx_.settings->settingsIO() : nullptr;
        if (!sysio)
            return std::make_unique<SectionXrefFiles>(std::string(), std::string());
        return std::make_unique<SectionXrefFiles>(sysio->settings().commonAppDataFolder,
                                                  sysio->settings().programFolder);
    };
    // Any answer other than Yes counts as no spaces.
    askSpaces = [] {
        platform::MessageBoxRequest r;
        r.text = "Want spaces in new section numbers?";
        r.buttons = platform::MsgButtons::YesNo;
        r.icon = platform::MsgIcon::Question;
        return platform::messageSink().messageBox(r) == platform::MsgAnswer::Yes;
    };
}

ReportCommands::~ReportCommands() = default;

// Picks the built-in text by the program's language and passes it to the bundle as the fallback
// for key; with no bundle the built-in text is used directly.
std::string ReportCommands::ui(const char* key, const char* english, const char* french) const {
    std::string fallback = ctx_.french ? french : english;
    return ctx_.bundle ? ctx_.bundle->uiText(key, fallback) : fallback;
}

// Builds the menu as a child of the window, which therefore deletes it. The help menu must already
// exist, because the new menu is inserted in front of it.
void ReportCommands::installMenu(MainWindow& window) {
    menu_ = new QMenu(q(ui("reports.menu", "&Reports", "&Rapports")), &window);
    menu_->setObjectName("reportsMenu");
    // Creates one entry: the text comes from ui(), and name becomes the object name by which the
    // action can be found. This object is the connection's context, so the slot is no longer
    // called once it is destroyed.
    auto add = [&](const char* key, const char* en, const char* fr, const char* name, auto slot) {
        auto* a = menu_->addAction(q(ui(key, en, fr)));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    locAction_ = add("reports.loc", "&List of Contents", "&Table des matières", "actionListOfContents",
                     [this] { listOfContents(false); });
    locOtherAction_ = add("reports.locOther", "List of Contents in the &Other Language",
                          "Table des matières dans l'&autre langue", "actionListOfContentsOther",
                          [this] { listOfContents(true); });
    menu_->addSeparator();
    relatedAction_ = add("reports.related", "XREF Related &Sections Report", "Référence croisée des &sections connexes",
                         "actionRelatedSectionsReport", [this] { relatedSectionsReport(); });
    standardsAction_ = add("reports.standards", "XREF Referenced S&tandards Report",
                           "Référence croisée des &normes citées", "actionReferencedStandardsReport",
                           [this] { referencedStandardsReport(); });
    menu_->addSeparator();
    renumberSectionAction_ = add("reports.renumberSection", "Renumber Section to MasterFormat &2004",
                                 "Renuméroter la section selon MasterFormat &2004", "actionRenumberSection",
                                 [this] { renumberSection(); });
    renumberProjectAction_ = add("reports.renumberProject", "Renumber &Project to MasterFormat 2004",
                                 "Renuméroter le &projet selon MasterFormat 2004", "actionRenumberProject",
                                 [this] { renumberProject(); });
    convertAction_ = add("reports.convertFile", "&Convert Section Numbers in a File...",
                         "&Convertir les numéros de section d'un fichier...", "actionConvertNumbersInFile",
                         [this] { convertNumbersInFile(); });
    window.menuBar()->insertMenu(window.helpMenu()->menuAction(), menu_);
    // The selection in a section list can change without another window becoming active, so the
    // states are worked out again just before the menu opens. The window signal below covers a
    // change of project.
    connect(menu_, &QMenu::aboutToShow, this, &ReportCommands::updateActions);
    connect(window.mdiArea(), &QMdiArea::subWindowActivated, this, &ReportCommands::updateActions);
    updateActions();
}

ProjectFrame* ReportCommands::activeFrame() const { return commands_.activeProjectFrame(); }

// Searches the frame's whole widget tree. The result is null while no section list has been put
// into the frame, so callers have to check it.
workspace::SectionListPane* ReportCommands::listPane(ProjectFrame& frame) const {
    return frame.findChild<workspace::SectionListPane*>();
}

// Without other, sections of either language are accepted. With other, the choice is the opposite
// of the project's language: header language 1 gives English, and any other value, or a missing
// header, gives French.
int ReportCommands::languageChoice(ProjectFrame& frame, bool other) const {
    if (!other)
        return store::kLanguageEither;
    const store::ProjectHeader* header = frame.store().slot(frame.slot()).header.get();
    const bool french = header && header->language == 1;
    return french ? store::kLanguageEnglish : store::kLanguageFrench;
}

// Passes false for refit, so the list's columns are not fitted anew after a report or renumbering.
void ReportCommands::refresh(ProjectFrame& frame) {
    if (ctx_.panes)
        ctx_.panes->refreshViews(frame, false);
}

// Maps a command number to its menu action, so that other places can offer the same action.
// Several numbers share one action: the project-language variants lead to the same entry as the
// plain command. An unknown number gives null.
QAction* ReportCommands::actionFor(int command) {
    using namespace workspace;
    QAction* a = nullptr;
    switch (command) {
    case kCmdListOfContents:
    case kCmdContentsProjectLanguage: a = locAction_; break;
    case kCmdContentsOtherLanguage: a = locOtherAction_; break;
    case kCmdRelatedSections:
    case kCmdRelatedProjectLanguage: a = relatedAction_; break;
    case kCmdStandardsReport:
    case kCmdStandardsProjectLanguage: a = standardsAction_; break;
    case kCmdRenumber2004: a = renumberSectionAction_; break;
    case kCmdRenumberProject: a = renumberProjectAction_; break;
    case kCmdConvertNumbersInFile: a = convertAction_; break;
    default: return nullptr;
    }
    // Brings the enabled states up to date first, since the caller may show the action without the
    // menu ever having been opened.
    updateActions();
    return a;
}

void ReportCommands::updateActions() {
    ProjectFrame* frame = activeFrame();
    // The frame is tested first, so project is true only with a non-null frame, and the code below
    // relies on that before using it.
    const bool project = frame && frame->store().isValidSlot(frame->slot());
    // The contents lists and the project renumbering need a project that accepts edits; the two
    // cross-reference reports below need only a valid slot. The file conversion works without a
    // project, so its action is not touched here.
    for (QAction* a : {locAction_, locOtherAction_, renumberProjectAction_})
        if (a)
            a->setEnabled(project && frame->store().acceptsEdits(frame->slot()));
    if (relatedAction_)
        relatedAction_->setEnabled(project);
    if (standardsAction_)
        standardsAction_->setEnabled(project);
    bool section = false;
    if (project) {
        if (workspace::SectionListPane* pane = listPane(*frame)) {
            const workspace::SectionSelection& s = pane->viewers().selection;
            // A section must be selected, editable and in its current version before its
            // descriptor is looked up.
            if (s.current != store::kNoSection && s.editable && s.currentVersion) {
                const store::SectionDescriptor d = frame->store().sectionEntry(s.current).descriptor;
                // Types 1 and 5 are refused, and so is any section with bit 0x04 set. For type 2,
                // flags 0x03 leave the command enabled (0x03 & 0x04 is 0), while flags 0x05
                // disable it.
                section = d.type != 1 && d.type != 5 && !(d.flags & 0x04);
            }
        }
    }
    if (renumberSectionAction_)
        renumberSectionAction_->setEnabled(section);
}

void ReportCommands::listOfContents(bool otherLanguage) {
    ProjectFrame* frame = activeFrame();
    if (!frame)
        return;
    workspace::LocRequest request;
    request.slot = frame->slot();
    request.language = languageChoice(*frame, otherLanguage);
    // Without a list pane the request keeps its default width class.
    if (workspace::SectionListPane* pane = listPane(*frame))
        request.widthClass = pane->viewers().widthClass();
    // The request only points at the service's cache, and stays without titles when there is no
    // service.
    if (DivisionTitlesService* titles = divisionTitlesOf(ctx_.divisionTitleCache.get()))
        request.divisionTitles = &titles->cache();
    workspace::buildLOC(frame->store(), request);
    // Runs whatever buildLOC returned, so the views are read again from the store in each case.
    refresh(*frame);
}

void ReportCommands::relatedSectionsReport() {
    ProjectFrame* frame = activeFrame();
    if (!frame)
        return;
    std::optional<workspace::ReportText> report;
    {
        // The block ends the progress window before the report is shown. If the build returns no
        // report, nothing is shown.
        RunProgress progress(ctx_.mainWindow.get(), q(ui("reports.reading", "Reading sections...", "Lecture des sections...")));
        report = workspace::buildXREFRelatedSections(frame->store(), frame->slot(), store::kLanguageEither,
                                                     progress.callback());
    }
    if (report)
        workspace::showXrefReport(*report, workspace::relatedSectionsReportName());
}

void ReportCommands::referencedStandardsReport() {
    ProjectFrame* frame = activeFrame();
    if (!frame)
        return;
    // Declared outside the block because the build uses it through a pointer. It is passed even
    // when there is no standards set; its open() then returns null.
    CatalogueEditions catalogue(standardsCatalogueOf(ctx_.standardsSet.get()));
    std::optional<workspace::ReportText> report;
    {
        RunProgress progress(ctx_.mainWindow.get(), q(ui("reports.reading", "Reading sections...", "Lecture des sections...")));
        report = workspace::buildXREFReferencedStandards(frame->store(), frame->slot(), store::kLanguageEither,
                                                         &catalogue, progress.callback());
    }
    if (report)
        workspace::showXrefReport(*report, workspace::referencedStandardsReportName());
}

void ReportCommands::renumberSection() {
    ProjectFrame* frame = activeFrame();
    workspace::SectionListPane* pane = frame ? listPane(*frame) : nullptr;
    if (!pane || pane->viewers().selection.current == store::kNoSection)
        return;
    const auto xref = xrefSource();
    // Only a result of 0 leads to a refresh; after any other result the views stay as they are.
    if (workspace::renumberSectionCommand(frame->store(), *xref, pane->viewers().selection.current) == 0)
        refresh(*frame);
}

void ReportCommands::renumberProject() {
    ProjectFrame* frame = activeFrame();
    if (!frame)
        return;
    const auto xref = xrefSource();
    workspace::ReportText report;
    {
        RunProgress progress(ctx_.mainWindow.get(),
                             q(ui("reports.renumbering", "Renumbering sections...", "Renumérotation des sections...")));
        // The progress window closes at the end of this block, before the report opens in Notepad.
        report = workspace::renumberProject(frame->store(), *xref, frame->slot(), progress.callback());
    }
    // An empty report ends the command with neither a report window nor a refresh.
    if (report.empty())
        return;
    store::showLinesInNotepad(report, workspace::kRenumberReportName, true);
    refresh(*frame);
}

void ReportCommands::convertNumbersInFile() {
    std::string path = "/";
    if (!commands_.promptFileOpenAny(path))
        return;
    // Trailing spaces are cut from the chosen path, so "list.txt  " becomes "list.txt". The empty
    // test comes first because back() on an empty string is undefined, and a path of nothing but
    // spaces would get there.
    while (!path.empty() && path.back() == ' ')
        path.pop_back();
    // Asked only after a file has been chosen, so cancelling the file prompt brings no second
    // question.
    const bool spaces = askSpaces();
    const auto xref = xrefSource();
    const workspace::NumberConversion result = workspace::convertNumbersInFile(path, spaces, *xref);
    platform::MessageBoxRequest r;
    r.text = result.message();
    // The message text comes from the result in both cases; only kDone gets the information icon,
    // every other status the warning icon.
    r.icon = result.status == workspace::NumberConversion::kDone ? platform::MsgIcon::Information
                                                                  : platform::MsgIcon::Warning;
    platform::messageSink().messageBox(r);
}

}  // namespace orvalin::shell
