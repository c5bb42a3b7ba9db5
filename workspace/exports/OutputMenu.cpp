// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/OutputMenu.h"

#include <QProgressDialog>

#include "workspace/copying/SectionCopying.h"
#include "workspace/exports/Copy2Project.h"
#include "workspace/exports/ProjectExport.h"
#include "workspace/list/SectionListView.h"
#include "workspace/printing/ExternalPrint.h"
#include "workspace/printing/PrintCommands.h"

namespace orvalin::workspace {

namespace {

constexpr int kExternalDivision = 57;

// A row without a section but with a negative division is no division row, so such rows fall
// through to the other cases.
bool divisionRow(const SectionSelection& s) { return (s.current & store::kNoSection) && s.division >= 0; }

// An external file may go out as itself when it keeps its source name and
// is not held back from export.
bool externalExportable(const store::SectionDescriptor& d) {
    if (!(d.flags & 0x20))
        return false;
    // The value bit counts only when the matching set bit is there: with 0x08 not set the file may
    // go out, and with it set the value decides.
    return !(d.optionSet & 0x08) || (d.optionValue & 0x08);
}

// An external file prints when it is marked printable.
bool externalPrintable(const store::SectionDescriptor& d) {
    // The default is the reverse of the export rule: an external file whose 0x10 option was not
    // set does not print.
    return (d.flags & 0x20) && (d.optionSet & 0x10) && (d.optionValue & 0x10);
}

}  // namespace

// run() turns away any command not listed here, so a new output command needs an entry here as
// well as cases in outputCommandState() and in run() or runExportCommand().
bool isOutputCommand(int command) {
    switch (command) {
    case kCmdExportLineFormat:
    case kCmdExportWord:
    case kCmdExportDivisionLineFormat:
    case kCmdExportDivisionWord:
    case kCmdCopyToProject:
    case kCmdPrintSection:
    case kCmdPrintRange:
    case kCmdPrintSectionOrDivision:
    case kCmdPrintSeries:
    case kCmdPrintSeriesProjectLanguage:
    case kCmdPrintSeriesOtherLanguage:
        return true;
    default:
        return false;
    }
}

// Works from the context alone and changes nothing, so it serves run() as the last check before
// acting. The text is set only where the same command means something else for the selected row.
CommandState outputCommandState(int command, const RuleContext& c) {
    CommandState st;
    const bool fr = c.frenchUi;
    const SectionSelection& s = c.selection;
    // Every later use of the section depends on this test: without a store, or with a code that no
    // longer exists, e is an empty entry and type is -1, which matches none of the section types.
    const bool section = !(s.current & store::kNoSection) && c.io && c.io->sectionExists(s.current);
    const store::SectionEntry e = section ? c.io->sectionEntry(s.current) : store::SectionEntry();
    const int type = section ? e.descriptor.type : -1;
    const bool single = c.selectedRows <= 1;
    const bool current = s.currentVersion != 0;
    switch (command) {
    case kCmdExportLineFormat:
    case kCmdExportWord:
        st.enabled = c.io != nullptr;
        return st;
    case kCmdExportDivisionLineFormat:
        if (divisionRow(s)) {
            st.text = fr ? "Division : PVB-Edit/Plus..." : "Division: KRV-Edit/Plus...";
            st.enabled = s.division != kExternalDivision;
        } else {
            st.enabled = type == 0 || type == store::kTypeStructured;
        }
        return st;
    case kCmdExportDivisionWord:
        if (divisionRow(s)) {
            st.text = fr ? "Division : RTF pour MS-Word..." : "Division: RTF for Word...";
            // Word leaves out division 0 as well as the external division, while the line format
            // above accepts division 0.
            st.enabled = s.division != 0 && s.division != kExternalDivision;
        } else if (type == store::kTypeExternal) {
            // On an external row the Word command offers to export the file itself, and
            // runExportCommand() then sends it out as ExportKind::External.
            st.text = fr ? "Fichier externe..." : "External File...";
            st.enabled = single && s.editable && externalExportable(e.descriptor);
        } else {
            st.enabled = (type == 0 || type == store::kTypeStructured) && single && s.editable;
        }
        return st;
    case kCmdCopyToProject:
        st.enabled = c.editableSelected > 0;
        return st;
    case kCmdPrintSection:
    case kCmdPrintRange:
        st.enabled = section && current && e.descriptor.state != 7;
        return st;
    case kCmdPrintSectionOrDivision:
        if (divisionRow(s)) {
            st.text = fr ? "Division total" : "Entire Division";
            st.enabled = s.division != kExternalDivision;
        } else if (section) {
            // State 7 bars printing here except for an external file marked printable; the two
            // print commands above make no such exception.
            st.enabled = single && current && s.editable && (e.descriptor.state != 7 || externalPrintable(e.descriptor));
        } else {
            // With no section and no division row an open store is enough, and run() then calls
            // printDivision().
            st.enabled = c.io != nullptr;
        }
        return st;
    case kCmdPrintSeries:
        st.enabled = c.io != nullptr;
        return st;
    case kCmdPrintSeriesProjectLanguage:
    case kCmdPrintSeriesOtherLanguage:
        // Only a project with sections in both languages has a choice.
        st.enabled = c.io && c.counts[kCountEnglish] > 0 && c.counts[kCountFrench] > 0;
        return st;
    default:
        return st;
    }
}

// True means the command was an export command, even if nothing was written because the section is
// gone; false leaves it to the caller. Language 3 lets sections of either language through.
bool runExportCommand(ExportCommands& exports, const store::KRVPIO& io, int command, const SectionSelection& s) {
    switch (command) {
    case kCmdExportLineFormat:
    case kCmdExportWord:
        exports.exportSections(command == kCmdExportWord, false, 3);
        return true;
    case kCmdExportDivisionLineFormat:
    case kCmdExportDivisionWord: {
        const bool word = command == kCmdExportDivisionWord;
        if (divisionRow(s)) {
            exports.exportSections(word, true, 3);
            return true;
        }
        if (!io.sectionExists(s.current))
            return true;
        // The type is read from the store at the moment of running and settles the kind: anything
        // but type 0 or a structured master goes out as an external file, whichever of the two
        // commands was chosen.
        const int type = io.sectionEntry(s.current).descriptor.type;
        if (type == 0 || type == store::kTypeStructured)
            exports.exportSectionFile(s.current, word ? ExportKind::Word : ExportKind::LineFormat);
        else
            exports.exportSectionFile(s.current, ExportKind::External);
        return true;
    }
    default:
        return false;
    }
}

// Connects the export and print logic to real dialogs through callbacks. They capture this object
// and use view_, so the view must outlive it; exports_ and prints_ are owned here.
ListOutputCommands::ListOutputCommands(SectionListView& view, store::SystemSettings& settings, OpenSection openSection,
                                       QObject* parent)
    : QObject(parent), view_(view), settings_(settings) {
    PFileViewers& viewers = view.viewers();
    // Shared by exports and prints, and run at the time of the command, so it sees the selection
    // as it is then.
    auto selected = [this](bool onlyEdited) {
        std::vector<uint16_t> codes;
        view_.collectSelectedSections(false, onlyEdited, &codes);
        return codes;
    };
    ExportPrompts prompts;
    prompts.chooseFolder = [this](const std::string& title, const std::string& folder) -> std::optional<std::string> {
        // browse() changes its argument in place, so it works on a copy and the remembered folder
        // changes only after a successful export.
        std::string chosen = folder;
        DirSelectDialog dialog(&view_, title);
        if (!dialog.browse(chosen))
            return std::nullopt;
        return chosen;
    };
    prompts.projectExport = [this](ProjectExportData& data) {
        ProjectExport dialog(data, view_.viewers().frenchUi(), &view_);
        return dialog.exec() == QDialog::Accepted;
    };
    prompts.selectedSections = selected;
    prompts.progress = [this](int done, int total) {
        return showProgress(done, total, "Exporting the sections...", "Exportation des sections...");
    };
    // The slot number is copied into the export commands here, so a later change of the viewers'
    // slot does not reach them, whereas copy() asks for it anew.
    exports_ = std::make_unique<ExportCommands>(viewers.store(), settings, viewers.slot(), std::move(prompts));

    PrintHooks hooks;
    hooks.openSection = std::move(openSection);
    hooks.selectedSections = selected;
    hooks.printRange = [this](bool series, store::EditRunOptions* o, PrintSeriesData* data) {
        PrintRange dialog(series, o, data, settings_, view_.viewers().frenchUi(), &view_);
        return dialog.exec() == QDialog::Accepted;
    };
    hooks.printExternal = [this](uint16_t code) {
        ExternalPrinter printer;
        printExternalSection(printer, view_.viewers().store(), code);
    };
    // A long series shows how far it is and can be stopped.
    hooks.progress = [this](int done, int total) {
        return showProgress(done, total, "Preparing the print...", "Préparation de l'impression...");
    };
    prints_ = std::make_unique<PrintCommands>(viewers.store(), settings, viewers.slot(), std::move(hooks));
}

// Defined where the owned types are complete, as unique_ptr needs to see them in full to delete
// them.
ListOutputCommands::~ListOutputCommands() = default;

// Called with done counting from 0 and returns false once the user cancels, which tells the
// running job to stop. With a total of 3 the window is made at 0, updated at 1 and removed at 2.
bool ListOutputCommands::showProgress(int done, int total, const char* english, const char* french) {
    // A single item is not worth a window, and the job goes on.
    if (total < 2)
        return true;
    const bool fr = view_.viewers().frenchUi();
    // Step 0 starts a new window even if one is left from a run that ended early, so an old total
    // or an old cancel does not carry over.
    if (!progress_ || done == 0) {
        progress_ = std::make_unique<QProgressDialog>(QString::fromUtf8(fr ? french : english),
                                                      QString::fromUtf8(fr ? "Annuler" : "Cancel"), 0, total, &view_);
        progress_->setWindowModality(Qt::WindowModal);
        // The window stays hidden for work expected to take under half a second.
        progress_->setMinimumDuration(500);
    }
    // For a modal progress dialog Qt handles pending events inside setValue(), so a click on
    // Cancel is noticed by the test that follows.
    progress_->setValue(done);
    // Read before the window is dropped below, since the answer is gone with it.
    const bool go = !progress_->wasCanceled();
    if (!go || done + 1 >= total)
        progress_.reset();
    return go;
}

// False means the command is not an output command and the caller may look elsewhere; true means
// it was dealt with, even when it was disabled or the user cancelled.
bool ListOutputCommands::run(int command, const RuleContext& c) {
    if (!isOutputCommand(command))
        return false;
    // The state is worked out again, so a disabled command does nothing when it arrives some other
    // way than through the menu.
    if (!outputCommandState(command, c).enabled)
        return true;
    const store::KRVPIO& io = view_.viewers().store();
    const SectionSelection& s = c.selection;
    // This is the language of the project, not of the user interface. It decides which number
    // means the project's language: a French project prints series 2 for its own and 1 for the
    // other.
    const bool french = c.io && c.io->isValidSlot(c.slot) && c.io->slot(c.slot).header->language;
    switch (command) {
    case kCmdCopyToProject: {
        Copy2Project dialog(view_.viewers().frenchUi(), &view_);
        if (dialog.exec() == QDialog::Accepted)
            copy(dialog.choice());
        return true;
    }
    case kCmdPrintSection: prints_->printSection(s.current, false); return true;
    case kCmdPrintRange: prints_->printSectionRange(s.current); return true;
    case kCmdPrintSectionOrDivision:
        // Both division rows and rows with neither section nor division carry the no-section bit,
        // so both go to printDivision().
        if ((s.current & store::kNoSection))
            prints_->printDivision();
        else
            prints_->printSection(s.current, true);
        return true;
    case kCmdPrintSeries: prints_->printSeries(3); return true;
    case kCmdPrintSeriesProjectLanguage: prints_->printSeries(french ? 2 : 1); return true;
    case kCmdPrintSeriesOtherLanguage: prints_->printSeries(french ? 1 : 2); return true;
    default: return runExportCommand(*exports_, io, command, s);
    }
}

void ListOutputCommands::copy(const CopyChoice& choice) {
    std::vector<uint16_t> rows;
    view_.collectSelectedSections(false, false, &rows);
    // A copy of the view's hooks, so setting showSelected for this run leaves the view's own set
    // unchanged.
    CopyHooks hooks = view_.copyHooks;
    hooks.showSelected = [this] { view_.showSelectedCount(); };
    copySectionsToProject(view_.viewers().store(), view_.viewers().slot(), choice, rows, hooks);
}

}  // namespace orvalin::workspace
