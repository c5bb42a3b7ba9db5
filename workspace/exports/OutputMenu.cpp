// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/OutputMenu.h"

#include <QMenu>

#include "workspace/exports/Copy2Project.h"
#include "workspace/exports/ProjectExport.h"
#include "workspace/list/SectionListView.h"

namespace orvalin::workspace {

namespace {

constexpr int kExternalDivision = 57;

bool divisionRow(const SectionSelection& s) { return (s.current & store::kNoSection) && s.division >= 0; }

int sectionType(const store::KRVPIO& io, uint16_t code) {
    return io.sectionExists(code) ? io.sectionEntry(code).descriptor.type : -1;
}

// An external file may go out as itself when it keeps its source name and
// is not held back from export.
bool externalExportable(const store::SectionDescriptor& d) {
    if (!(d.flags & 0x20))
        return false;
    return !(d.optionSet & 0x08) || (d.optionValue & 0x08);
}

}  // namespace

std::vector<OutputMenuItem> exportMenuItems(const store::KRVPIO& io, int slot, const OutputMenuContext& c) {
    const bool fr = c.frenchUi;
    const SectionSelection& s = c.selection;
    const bool projectFrench = io.isValidSlot(slot) && io.slot(slot).header && io.slot(slot).header->language;
    std::vector<OutputMenuItem> items;
    int language = projectFrench ? 2 : 1;
    bool filterApplies = true;
    if (divisionRow(s)) {
        items.push_back({kExportDivisionLineFormat, fr ? "Division : PVB-Edit/Plus" : "Division: KRV-Edit/Plus",
                         s.division != kExternalDivision});
        items.push_back({kExportDivisionWord, fr ? "Division : RTF pour MS-Word" : "Division: RTF for Word",
                         s.division != 0 && s.division != kExternalDivision});
    } else if (!(s.current & store::kNoSection) && io.sectionExists(s.current)) {
        const store::SectionEntry e = io.sectionEntry(s.current);
        const int type = e.descriptor.type;
        if (type != store::kTypeStructured)
            language = (e.format.flags & 0x80) && (e.format.flags & 0x01) ? 2 : 1;
        filterApplies = type == store::kTypeStructured;
        const bool text = type == 0 || type == store::kTypeStructured;
        items.push_back({kExportDivisionLineFormat, fr ? "Section : PVB-Edit/Plus" : "Section: KRV-Edit/Plus", text});
        if (type == store::kTypeExternal)
            items.push_back({kExportDivisionWord, fr ? "Fichier externe" : "External File",
                             c.selectedCount <= 1 && s.editable && externalExportable(e.descriptor)});
        else
            items.push_back({kExportDivisionWord, fr ? "Section : RTF pour MS-Word" : "Section: RTF for Word",
                             text && c.selectedCount <= 1 && s.editable});
    }
    items.push_back({kExportSectionsLineFormat, fr ? "Sections du projet : PVB-Edit/Plus..." : "Project Sections: KRV-Edit/Plus...", true});
    items.push_back({kExportSectionsWord, fr ? "Sections du projet : RTF pour MS-Word..." : "Project Sections: RTF for Word...", true});
    items.push_back({kExportLanguageInfo, outputLanguageText(language, 0, fr), false});
    items.push_back({kExportFilterInfo,
                     filterApplies ? outputFilterText(c.filterSetting, fr) : (fr ? "Filtrage : n/a" : "Filter to: n/a"),
                     false});
    return items;
}

bool runExportCommand(ExportCommands& exports, const store::KRVPIO& io, int command, const SectionSelection& s) {
    switch (command) {
    case kExportSectionsLineFormat:
    case kExportSectionsWord:
        exports.exportSections(command == kExportSectionsWord, false, 3);
        return true;
    case kExportDivisionLineFormat:
    case kExportDivisionWord: {
        const bool word = command == kExportDivisionWord;
        if (divisionRow(s)) {
            exports.exportSections(word, true, 3);
            return true;
        }
        const int type = sectionType(io, s.current);
        if (type == 0 || type == store::kTypeStructured)
            exports.exportSectionFile(s.current, word ? ExportKind::Word : ExportKind::LineFormat);
        else if (type >= 0)
            exports.exportSectionFile(s.current, ExportKind::External);
        return true;
    }
    default:
        return false;
    }
}

ListExportMenu::ListExportMenu(SectionListView& view, store::SystemSettings& settings, QObject* parent)
    : QObject(parent), view_(view), settings_(settings) {
    PFileViewers& viewers = view.viewers();
    ExportPrompts prompts;
    prompts.chooseFolder = [this](const std::string& title, const std::string& folder) -> std::optional<std::string> {
        std::string chosen = folder;
        DirSelectDialog dialog(&view_, title);
        if (!dialog.browse(chosen))
            return std::nullopt;
        return chosen;
    };
    prompts.projectExport = [this, &viewers](ProjectExportData& data) {
        ProjectExport dialog(data, viewers.frenchUi(), &view_);
        return dialog.exec() == QDialog::Accepted;
    };
    prompts.selectedSections = [this](bool onlyEdited) {
        std::vector<uint16_t> codes;
        view_.collectSelectedSections(false, onlyEdited, &codes);
        return codes;
    };
    exports_ = std::make_unique<ExportCommands>(viewers.store(), settings, viewers.slot(), std::move(prompts));

    auto previous = std::move(view.extendMenu);
    view.extendMenu = [this, previous, &viewers](QMenu& menu) {
        if (previous)
            previous(menu);
        OutputMenuContext c;
        c.selection = viewers.selection;
        c.selectedCount = view_.collectSelectedSections(false, false, nullptr);
        c.filterSetting = settings_.DefaultFiltertoPrivatePublic;
        c.frenchUi = viewers.frenchUi();
        QMenu* sub = menu.addMenu(c.frenchUi ? "Exporter" : "Export");
        for (const OutputMenuItem& item : exportMenuItems(viewers.store(), viewers.slot(), c)) {
            if (item.command == kExportLanguageInfo)
                sub->addSeparator();
            QAction* a = sub->addAction(QString::fromStdString(item.text));
            a->setData(item.command);
            a->setEnabled(item.enabled);
        }
    };
    connect(&view, &SectionListView::commandRequested, this, [this, &viewers](int command, uint16_t) {
        runExportCommand(*exports_, viewers.store(), command, viewers.selection);
    });
}

ListExportMenu::~ListExportMenu() = default;

}  // namespace orvalin::workspace
