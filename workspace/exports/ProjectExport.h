// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two dialogs of the export and print commands of a project list:
// ProjectExport asks which sections go out to a folder, PrintRange asks for
// the pages, the print options and, for a print series, which sections are
// printed, how they are grouped and whether a list of contents goes first.
// Each fills records its caller owns, and only on OK. Controls are reached
// by their numbers (control()) so that tests can click them.

#include <QDialog>

#include <initializer_list>
#include <map>
#include <utility>

#include "store/projectfile/StoreServices.h"
#include "workspace/exports/ExportCommands.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLayout;
class QSpinBox;

namespace orvalin::workspace {

// The choices of a print series, filled by PrintRange in series mode.
struct PrintSeriesData {
    int printMode = 1;       // 1 all in one print, 2 each on its own, 3 one print per division
    int sectionChoice = 0;   // 1 edited only, 2 all, 3 structured masters
    int includeExternal = 0;
    int insertContents = 0;  // a list of contents in front
    int language = 3;        // 1 English, 2 French, 3 either, 4 a division print
    int projectFrench = 0;
    int filter = 0;          // 0 both, 1 private, other public
};

// "Language: English" and "Filter to: Both" in the interface language; the
// language word follows the asked language, or the project's for either.
std::string outputLanguageText(int language, int projectFrench, bool frenchUi);
std::string outputFilterText(int filter, bool frenchUi);

class NumberedControls {
public:
    QWidget* control(int id) const;
    QAbstractButton* button(int id) const;

protected:
    // Radio buttons numbered id, added to group with indexes 0, 1, ... and to layout.
    void addRadios(QButtonGroup* group, QLayout* layout, QWidget* parent,
                   std::initializer_list<std::pair<int, QString>> buttons);
    // OK and Cancel ("Annuler" under French) closing dialog.
    static void addOkCancel(QDialog* dialog, QLayout* layout, bool frenchUi);

    std::map<int, QWidget*> controls_;
};

class ProjectExport : public QDialog, public NumberedControls {
    Q_OBJECT
public:
    ProjectExport(ProjectExportData& data, bool frenchUi, QWidget* parent = nullptr);
    void accept() override;

private:
    void setStructured(bool structured);

    ProjectExportData& data_;
    QButtonGroup* versions_;
    QButtonGroup* sections_;
    bool structuredChosen_ = false;
};

class PrintRange : public QDialog, public NumberedControls {
    Q_OBJECT
public:
    // options or series may be null: what is missing is neither read nor written.
    PrintRange(bool series, store::EditRunOptions* options, PrintSeriesData* seriesData,
               const store::SystemSettings& settings, bool frenchUi, QWidget* parent = nullptr);
    void accept() override;
    QSpinBox* fromPage() const { return from_; }
    QSpinBox* toPage() const { return to_; }
    QSpinBox* waitSpin() const { return wait_; }

private:
    void onPrintMode(int id);
    void onSectionChoice(int id);

    bool series_;
    store::EditRunOptions* options_;
    PrintSeriesData* seriesData_;
    int language_;
    QButtonGroup* pages_;
    QButtonGroup* sections_;
    QButtonGroup* modes_;
    QSpinBox* from_;
    QSpinBox* to_;
    QSpinBox* wait_;
};

}  // namespace orvalin::workspace
