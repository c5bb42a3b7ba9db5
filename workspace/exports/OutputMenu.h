// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export entries of a project list's context menu: which are enabled
// and what they read for the clicked row (a section or a division heading),
// and which export a chosen entry runs.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workspace/exports/ExportCommands.h"
#include "workspace/list/PFileViewers.h"

namespace orvalin::workspace {

enum OutputCommand : int {
    kExportDivisionLineFormat = 32847,
    kExportDivisionWord = 32824,
    kExportSectionsLineFormat = 32837,
    kExportSectionsWord = 32838,
    kExportLanguageInfo = 32887,
    kExportFilterInfo = 32884,
};

struct OutputMenuItem {
    int command = 0;
    std::string text;
    bool enabled = false;
};

// The row the menu was opened on, with what the rules read of it.
struct OutputMenuContext {
    SectionSelection selection;
    int selectedCount = 0;
    int filterSetting = 0;
    bool frenchUi = false;
};

std::vector<OutputMenuItem> exportMenuItems(const store::KRVPIO& io, int slot, const OutputMenuContext& c);

// Runs an export entry; false when command is none of them.
bool runExportCommand(ExportCommands& exports, const store::KRVPIO& io, int command, const SectionSelection& s);

class SectionListView;

// Puts the export entries into a list's context menu and runs them, with the
// dialogs on the screen. Owned by the list's parent.
class ListExportMenu : public QObject {
    Q_OBJECT
public:
    ListExportMenu(SectionListView& view, store::SystemSettings& settings, QObject* parent = nullptr);
    ~ListExportMenu() override;
    ExportCommands& commands() { return *exports_; }

private:
    SectionListView& view_;
    store::SystemSettings& settings_;
    std::unique_ptr<ExportCommands> exports_;
};

}  // namespace orvalin::workspace
