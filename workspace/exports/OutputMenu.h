// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export, copy and print commands of a project list: their update rules
// (which the section commands' rules hand on to here) and the object that
// runs them with the dialogs on the screen.

#include <QObject>
#include <QProgressDialog>

#include <cstdint>
#include <functional>
#include <memory>

#include "workspace/commands/SectionCommandRules.h"
#include "workspace/exports/ExportCommands.h"

namespace orvalin::workspace {

class PrintCommands;
class SectionListView;
struct CopyChoice;

// Whether command is one of the export, copy and print commands.
bool isOutputCommand(int command);
// Their rules: enabled, and the text for the clicked row.
CommandState outputCommandState(int command, const RuleContext& c);

// Runs an export command; false when command is none of them.
bool runExportCommand(ExportCommands& exports, const store::KRVPIO& io, int command, const SectionSelection& s);

// Runs the commands for one project list. openSection is the list's editor
// run (SectionEditing::openSection).
class ListOutputCommands : public QObject {
    Q_OBJECT
public:
    using OpenSection = std::function<int(uint16_t code, int runMode, int language)>;
    ListOutputCommands(SectionListView& view, store::SystemSettings& settings, OpenSection openSection,
                       QObject* parent = nullptr);
    ~ListOutputCommands() override;

    // Runs command when its rule allows; false when it is not one of these.
    bool run(int command, const RuleContext& c);
    // The copy command after its dialog.
    void copy(const CopyChoice& choice);
    ExportCommands& exports() { return *exports_; }
    PrintCommands& prints() { return *prints_; }

private:
    // The progress window of a long run; false once the user stopped it.
    bool showProgress(int done, int total, const char* english, const char* french);

    SectionListView& view_;
    store::SystemSettings& settings_;
    std::unique_ptr<ExportCommands> exports_;
    std::unique_ptr<PrintCommands> prints_;
    std::unique_ptr<QProgressDialog> progress_;
};

}  // namespace orvalin::workspace
