// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/Copy2Project.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace orvalin::workspace {

namespace {

// The literals are read as UTF-8 so that the accented French letters come through whole.
QString q(const char* en, const char* fr, bool frenchUi) { return QString::fromUtf8(frenchUi ? fr : en); }

}  // namespace

// Any nonzero field sets its bit: the defaults give 0x07, and a drag where sections take the
// target's header and format gives 0.
uint8_t CopyChoice::copyOptions() const {
    return uint8_t((keepOwnLayout ? 0x01 : 0) | (keepOwnFormat ? 0x02 : 0) | (newProject ? 0x04 : 0));
}

// The choice_ defaults decide only the version radio shown first; the other controls are set here
// by number, and accept() reads them back by the same numbers.
Copy2Project::Copy2Project(bool frenchUi, QWidget* parent) : QDialog(parent), versions_(new QButtonGroup(this)) {
    setWindowTitle(q("Copy Sections to a Project", "Copier les sections dans un projet", frenchUi));
    auto* layout = new QVBoxLayout(this);

    auto* versions = new QGroupBox(q("Versions", "Versions", frenchUi), this);
    auto* versionLayout = new QVBoxLayout(versions);
    addRadios(versions_, versionLayout, versions,
              {{1137, q("&Current version", "Version &courante", frenchUi)},
               {1138, q("Current and &base version", "Version courante et version de &base", frenchUi)},
               {1139, q("&Every version", "&Toutes les versions", frenchUi)}});
    versions_->button(choice_.versionChoice)->setChecked(true);
    auto* structured = new QCheckBox(q("Include &structured masters", "Inclure les devis &structurés", frenchUi), versions);
    structured->setChecked(true);
    // Entered under its number by hand, because accept() looks the check box up with button(1019).
    controls_[1019] = structured;
    versionLayout->addWidget(structured);
    layout->addWidget(versions);

    // Each pair gets a button group of its own, so choosing in one box does not clear the choice
    // in another.
    auto pair = [&](int first, const QString& a, int second, const QString& b, const QString& title) {
        auto* box = new QGroupBox(title, this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        addRadios(group, boxLayout, box, {{first, a}, {second, b}});
        layout->addWidget(box);
        return group;
    };
    // This group is the one kept, because a click in it resets the two pairs added below.
    QButtonGroup* target = pair(1178, q("Into a &new project with this project's properties",
                                        "Dans un &nouveau projet avec les propriétés de ce projet", frenchUi),
                                1180, q("By &dragging into another project window",
                                        "En les &glissant dans la fenêtre d'un autre projet", frenchUi),
                                q("Target", "Cible", frenchUi));
    pair(1177, q("Sections keep their own &header layout", "Les sections gardent leur &en-tête", frenchUi), 1146,
         q("Sections take the target's header &layout", "Les sections prennent l'en-tête de la &cible", frenchUi),
         q("Header layout", "En-tête", frenchUi));
    pair(1179, q("Sections keep their own &format", "Les sections gardent leur &format", frenchUi), 1147,
         q("Sections take the target's f&ormat", "Les sections prennent le f&ormat de la cible", frenchUi),
         q("Format", "Format", frenchUi));

    addOkCancel(this, layout, frenchUi);

    button(1178)->setChecked(true);
    // Called directly because idClicked reports user clicks, not setChecked(), so checking 1178 in
    // code would leave the other pairs unset.
    newProjectLayout(true);
    // Index 0 is the first radio of the pair, 1178, the new project.
    connect(target, &QButtonGroup::idClicked, this, [this](int index) { newProjectLayout(index == 0); });
}

// Sets both lower pairs from the target, overwriting what the user had picked there: going to a
// new project and back to a drag ends with both pairs on the target's layout and format.
void Copy2Project::newProjectLayout(bool newProject) {
    // A new project takes this project's header and format, so the
    // per-section choices do not apply; a drag starts with the target's.
    button(1177)->setChecked(newProject);
    // Both radios of a pair are set because Qt ignores unchecking the checked button of an
    // exclusive group. For a drag, the call on 1177 changes nothing while it is checked; checking
    // 1146 is what clears it.
    button(1146)->setChecked(!newProject);
    button(1179)->setChecked(newProject);
    button(1147)->setChecked(!newProject);
    // Disabled radios keep their checked state, so accept() still reads both keep choices as 1 for
    // a new project.
    for (int id : {1177, 1146, 1179, 1147})
        control(id)->setEnabled(!newProject);
}

// Copies the controls into choice_ before the dialog closes, so a caller can read choice() once
// exec() returns Accepted. On Cancel this does not run and choice_ keeps its earlier values.
void Copy2Project::accept() {
    choice_.versionChoice = versions_->checkedId();
    choice_.includeStructured = button(1019)->isChecked() ? 1 : 0;
    choice_.newProject = button(1178)->isChecked() ? 1 : 0;
    choice_.keepOwnLayout = button(1177)->isChecked() ? 1 : 0;
    choice_.keepOwnFormat = button(1179)->isChecked() ? 1 : 0;
    QDialog::accept();
}

// Removes spaces and tabs from the end only; blanks inside the path stay, and a path of nothing
// but blanks becomes empty.
std::string trimTrailingBlanks(std::string path) {
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
        path.pop_back();
    return path;
}

int DirSelectDialog::browse(std::string& folder) {
    std::error_code ec;
    // The error_code form keeps a missing or unreadable folder from throwing; the browser then
    // gets an empty start and picks its own.
    const QString start = std::filesystem::is_directory(folder, ec) ? QString::fromStdString(folder) : QString();
    const QString chosen = QFileDialog::getExistingDirectory(owner_, QString::fromStdString(caption_), start,
                                                             QFileDialog::ShowDirsOnly);
    // Qt returns a null string on Cancel, and folder has not been touched by then.
    if (chosen.isEmpty())
        return 0;
    folder = trimTrailingBlanks(chosen.toStdString());
    return 1;
}

}  // namespace orvalin::workspace
