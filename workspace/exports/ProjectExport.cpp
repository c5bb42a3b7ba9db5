// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/ProjectExport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "store/settings/SYSIO.h"

namespace orvalin::workspace {

namespace {

// Two dialogs turn a caller's records into widgets, keep dependent controls in step while the user
// clicks, and write the choices back when OK reaches accept(). A radio button carries two numbers:
// a control number, its key in controls_, and a group index counted from 0, from which the record
// value is derived. Control numbers hold within one dialog: 1160 is the external files box in
// ProjectExport but the list of contents in PrintRange. The records are held by reference or
// pointer, so they must outlive the dialog.
QString q(const char* en, const char* fr, bool frenchUi) { return QString::fromUtf8(frenchUi ? fr : en); }

}  // namespace

// Languages 1 and 2 decide the word themselves; any other value, such as 3 or 4, falls back to the
// project. Language 3 with projectFrench 1 gives "Language: French" in an English interface.
std::string outputLanguageText(int language, int projectFrench, bool frenchUi) {
    const bool french = language == 2 || (language != 1 && projectFrench);
    if (frenchUi)
        return std::string("Langue : ") + (french ? "français" : "anglais");
    return std::string("Language: ") + (french ? "French" : "English");
}

// Any filter other than 0 and 1 reads as public, so no value is rejected.
std::string outputFilterText(int filter, bool frenchUi) {
    if (frenchUi)
        return std::string("Filtrage : ") + (filter == 0 ? "les deux" : filter == 1 ? "privé" : "public");
    return std::string("Filter to: ") + (filter == 0 ? "Both" : filter == 1 ? "Private" : "Public");
}

// Uses find() rather than [], so asking for an unknown number gives null and adds no empty entry.
// The dialogs here use the result unchecked, so a number must be registered before code that
// touches it runs.
QWidget* NumberedControls::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Null also when the control exists but is not a button: 1147, a spin box, is found by control()
// but not by this.
QAbstractButton* NumberedControls::button(int id) const { return qobject_cast<QAbstractButton*>(control(id)); }

// The order of the list matters: position becomes the group index, and the accept() methods and
// click handlers work from that index. Moving an entry changes what a choice means even though its
// control number stays the same.
void NumberedControls::addRadios(QButtonGroup* group, QLayout* layout, QWidget* parent,
                                 std::initializer_list<std::pair<int, QString>> buttons) {
    int index = 0;
    for (const auto& [id, text] : buttons) {
        auto* b = new QRadioButton(text, parent);
        group->addButton(b, index++);
        controls_[id] = b;
        layout->addWidget(b);
    }
}

void NumberedControls::addOkCancel(QDialog* dialog, QLayout* layout, bool frenchUi) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (frenchUi)
        buttons->button(QDialogButtonBox::Cancel)->setText("Annuler");
    // QDialog::accept is virtual, so this connection runs the override of the dialog passed in,
    // which fills the records. Cancel goes to reject(), which neither dialog overrides, so the
    // records stay as they were.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// ---- ProjectExport -------------------------------------------------------------

ProjectExport::ProjectExport(ProjectExportData& data, bool frenchUi, QWidget* parent)
    : QDialog(parent), data_(data), versions_(new QButtonGroup(this)), sections_(new QButtonGroup(this)) {
    setWindowTitle(q("Export Sections", "Exporter les sections", frenchUi));
    auto* layout = new QVBoxLayout(this);

    auto* which = new QGroupBox(q("Sections", "Sections", frenchUi), this);
    auto* whichLayout = new QVBoxLayout(which);
    addRadios(sections_, whichLayout, which,
              {{1157, q("&Edited sections only", "Sections &modifiées seulement", frenchUi)},
               {1158, q("&All sections", "&Toutes les sections", frenchUi)},
               {1161, q("&Structured masters", "Devis &structurés", frenchUi)}});
    auto* language = new QLabel(QString::fromStdString(outputLanguageText(data.exportLanguage, data.projectFrench, frenchUi)), which);
    auto* filter = new QLabel(QString::fromStdString(outputFilterText(data.filter, frenchUi)), which);
    // The two labels get numbers as well, so that setStructured() can enable and grey them.
    controls_[1321] = language;
    controls_[1322] = filter;
    whichLayout->addWidget(language);
    whichLayout->addWidget(filter);
    layout->addWidget(which);

    auto* versions = new QGroupBox(q("Versions", "Versions", frenchUi), this);
    auto* versionLayout = new QVBoxLayout(versions);
    addRadios(versions_, versionLayout, versions,
              {{1153, q("&Current version", "Version &courante", frenchUi)},
               {1154, q("Current and &base version", "Version courante et version de &base", frenchUi)},
               {1155, q("&Every version", "&Toutes les versions", frenchUi)}});
    layout->addWidget(versions);

    // Each row is control number, text and the record's present value. Any nonzero value shows as
    // checked, and accept() writes it back as 1.
    const std::tuple<int, QString, int> checks[] = {
        {1016, q("&Double-sided margins", "Marges &recto verso", frenchUi), data.options.doubleSidedMargins},
        {1246, q("&Number paragraphs", "&Numéroter les paragraphes", frenchUi), data.options.autoNumberParagraphs},
        {1160, q("Include e&xternal files", "Inclure les fichiers e&xternes", frenchUi), data.includeExternal}};
    for (const auto& [id, text, value] : checks) {
        auto* c = new QCheckBox(text, this);
        c->setChecked(value != 0);
        controls_[id] = c;
        layout->addWidget(c);
    }
    addOkCancel(this, layout, frenchUi);

    // The dialog opens on the first entry of both groups, whatever versionChoice and sectionChoice
    // hold in the record.
    versions_->button(0)->setChecked(true);
    sections_->button(0)->setChecked(true);
    // Margins and paragraph numbers are Word styling.
    control(1016)->setEnabled(data.options.exportType == 2);
    // Greying a box leaves its check mark alone, and accept() reads the mark either way. An export
    // of another type therefore hands back the margin and numbering values it came with.
    control(1246)->setEnabled(data.options.exportType == 2);
    // A division export takes the division's rows, never the masters.
    if (data.exportLanguage == 4)
        control(1161)->setEnabled(false);
    // Index 2 is the third radio button, the structured masters. idClicked comes from clicks, not
    // from setChecked(), so the defaults set above would not trigger it.
    connect(sections_, &QButtonGroup::idClicked, this, [this](int id) { setStructured(id == 2); });
}

// Runs on every click in the section group, so it has to undo itself: leaving structured masters
// enables the version buttons again. The version picked before is not restored; the current
// version stays checked.
void ProjectExport::setStructured(bool structured) {
    structuredChosen_ = structured;
    control(1321)->setEnabled(structured);
    control(1322)->setEnabled(structured);
    // Structured masters have no versions: only the current one goes.
    if (structured)
        versions_->button(0)->setChecked(true);
    for (int id : {1153, 1154, 1155})
        control(id)->setEnabled(!structured);
}

void ProjectExport::accept() {
    // checkedId() is -1 when nothing is checked, which max() turns into 0, the current version.
    // The indexes 0, 1 and 2 are stored as they are.
    data_.versionChoice = std::max(0, versions_->checkedId());
    // Section choices count from 1, so index 0 (edited only) is stored as 1 and index 2
    // (structured masters) as 3.
    data_.sectionChoice = sections_->checkedId() + 1;
    auto checked = [this](int id) { return button(id)->isChecked() ? 1 : 0; };
    data_.options.doubleSidedMargins = checked(1016);
    data_.options.autoNumberParagraphs = checked(1246);
    data_.includeExternal = checked(1160);
    // Comes last because it closes the dialog; the record is complete by the time the caller sees
    // the result.
    QDialog::accept();
}

// ---- PrintRange ----------------------------------------------------------------

PrintRange::PrintRange(bool series, store::EditRunOptions* options, PrintSeriesData* seriesData,
                       const store::SystemSettings& settings, bool frenchUi, QWidget* parent)
    : QDialog(parent),
      series_(series),
      options_(options),
      seriesData_(seriesData),
      language_(seriesData ? seriesData->language : 3),
      pages_(new QButtonGroup(this)),
      sections_(new QButtonGroup(this)),
      modes_(new QButtonGroup(this)) {
    auto* layout = new QGridLayout(this);

    auto* range = new QGroupBox(q("Pages", "Pages", frenchUi), this);
    auto* rangeLayout = new QGridLayout(range);
    auto* all = new QRadioButton(q("&All pages", "&Toutes les pages", frenchUi), range);
    auto* some = new QRadioButton(q("&Pages", "&Pages", frenchUi), range);
    pages_->addButton(all, 0);
    pages_->addButton(some, 1);
    controls_[1145] = all;
    controls_[1146] = some;
    from_ = new QSpinBox(range);
    to_ = new QSpinBox(range);
    for (QSpinBox* s : {from_, to_})
        s->setRange(0, 999);
    // 1 and 999 are also what accept() stores for all pages. They are set before the valueChanged
    // connections below, so filling the boxes does not switch the choice to a page range.
    from_->setValue(1);
    to_->setValue(999);
    controls_[1147] = from_;
    controls_[1148] = to_;
    rangeLayout->addWidget(all, 0, 0, 1, 4);
    rangeLayout->addWidget(some, 1, 0);
    rangeLayout->addWidget(from_, 1, 1);
    rangeLayout->addWidget(new QLabel(q("to", "à", frenchUi), range), 1, 2);
    rangeLayout->addWidget(to_, 1, 3);
    all->setChecked(true);
    layout->addWidget(range, 0, 0);

    auto* footer = new QCheckBox(q("&Floating footer", "Pied de page &flottant", frenchUi), this);
    // The preferences give only the starting state; the answer goes to the options record and the
    // settings are not changed.
    footer->setChecked(settings.PrintFloatingFooter != 0);
    auto* separators = new QCheckBox(q("&Separator pages", "Pages de &séparation", frenchUi), this);
    separators->setChecked(settings.PrintAllSeparatorPages != 0);
    controls_[1149] = footer;
    controls_[1150] = separators;
    layout->addWidget(footer, 1, 0);
    layout->addWidget(separators, 2, 0);

    auto* which = new QGroupBox(q("Sections", "Sections", frenchUi), this);
    auto* whichLayout = new QVBoxLayout(which);
    addRadios(sections_, whichLayout, which,
              {{1151, q("&Edited sections only", "Sections &modifiées seulement", frenchUi)},
               {1152, q("A&ll sections", "T&outes les sections", frenchUi)},
               {1153, q("S&tructured masters", "Devis s&tructurés", frenchUi)}});
    sections_->button(0)->setChecked(true);
    // Without a series record the labels are built from language 3, an English project and filter
    // 0, which gives "Language: English" and "Filter to: Both".
    const int seriesLanguage = seriesData ? seriesData->language : 3;
    auto* languageText = new QLabel(
        QString::fromStdString(outputLanguageText(seriesLanguage, seriesData ? seriesData->projectFrench : 0, frenchUi)),
        which);
    auto* filterText = new QLabel(QString::fromStdString(outputFilterText(seriesData ? seriesData->filter : 0, frenchUi)), which);
    controls_[1319] = languageText;
    controls_[1320] = filterText;
    whichLayout->addWidget(languageText);
    whichLayout->addWidget(filterText);
    auto* external = new QCheckBox(q("Include e&xternal files", "Inclure les fichiers e&xternes", frenchUi), which);
    controls_[1155] = external;
    whichLayout->addWidget(external);
    layout->addWidget(which, 0, 1, 3, 1);

    auto* modes = new QGroupBox(q("Print", "Impression", frenchUi), this);
    auto* modeLayout = new QVBoxLayout(modes);
    addRadios(modes_, modeLayout, modes,
              {{1157, q("All sections in &one print", "Toutes les sections en &une impression", frenchUi)},
               {1159, q("&Each section on its own", "&Chaque section à part", frenchUi)},
               {1161, q("One print per &division", "Une impression par &division", frenchUi)}});
    // A series record that is missing reads as the first print mode.
    const int modeIndex = seriesData ? seriesData->printMode - 1 : 0;
    // Print mode counts from 1 and the group index from 0, so mode 3 checks index 2, one print per
    // division. A mode outside 1 to 3 finds no button and leaves the group unchecked.
    if (QAbstractButton* b = modes_->button(modeIndex))
        b->setChecked(true);
    wait_ = new QSpinBox(modes);
    wait_->setRange(0, 9);
    controls_[1179] = wait_;
    auto* waitRow = new QHBoxLayout;
    waitRow->addWidget(new QLabel(q("&Wait (seconds)", "&Attente (secondes)", frenchUi), modes));
    waitRow->addWidget(wait_);
    modeLayout->addLayout(waitRow);
    auto* contents = new QCheckBox(q("Insert a &list of contents", "Insérer une &table des matières", frenchUi), modes);
    contents->setChecked(seriesData && seriesData->insertContents);
    controls_[1160] = contents;
    modeLayout->addWidget(contents);
    layout->addWidget(modes, 3, 0, 1, 2);

    auto* bottom = new QVBoxLayout;
    layout->addLayout(bottom, 4, 0, 1, 2);
    addOkCancel(this, bottom, frenchUi);

    // These controls apply to a series alone. This loop must run before the language tests below,
    // which disable some of the same controls again; in the other order it would enable them for a
    // division print.
    for (int id : {1150, 1151, 1152, 1153, 1160})
        control(id)->setEnabled(series);
    external->setEnabled(modeIndex > 0);
    wait_->setEnabled(modeIndex != 0);

    QString title = series ? q("Print Series of Sections", "Imprimer la série", frenchUi) : q("Print Range", "Imprimer", frenchUi);
    if (language_ == 1 || language_ == 2) {
        // The language word goes into the title once.
        if (frenchUi) {
            // French puts the language at the end: "Imprimer la série en français".
            title += language_ == 1 ? QString::fromUtf8(" en anglais") : QString::fromUtf8(" en français");
        } else if (const int blank = title.indexOf(' '); blank >= 0) {
            // English puts it after the first word: "Print Series of Sections" becomes "Print
            // French Series of Sections". Only the first blank is replaced, with a word that
            // brings its own blanks.
            title.replace(blank, 1, language_ == 1 ? " English " : " French ");
        }
        control(1153)->setEnabled(false);
    } else if (language_ == 4) {
        control(1153)->setEnabled(false);
        control(1161)->setEnabled(false);
    }
    setWindowTitle(title);

    // Changing either page number picks the page range, so the user need not click its radio
    // button first.
    auto pickRange = [some] { some->setChecked(true); };
    connect(from_, &QSpinBox::valueChanged, this, pickRange);
    connect(to_, &QSpinBox::valueChanged, this, pickRange);
    connect(modes_, &QButtonGroup::idClicked, this, &PrintRange::onPrintMode);
    connect(sections_, &QButtonGroup::idClicked, this, &PrintRange::onSectionChoice);
}

// Also called directly by onSectionChoice(), because checking a button from code sends no
// idClicked.
void PrintRange::onPrintMode(int id) {
    QAbstractButton* external = button(1155);
    if (id == 0) {
        // Unchecked as well as disabled: accept() reads the check mark without asking whether the
        // box is enabled.
        external->setChecked(false);
        external->setEnabled(false);
        wait_->setEnabled(false);
    } else {
        external->setEnabled(true);
        wait_->setEnabled(id == 1);
    }
}

// Index 2 is structured masters. That branch forces the first print mode and returns early; the
// rest opens the controls again for the other two choices.
void PrintRange::onSectionChoice(int id) {
    if (id == 2) {
        // Structured masters print all in one, with no list of contents.
        control(1319)->setEnabled(true);
        control(1320)->setEnabled(true);
        // Cleared before it is greyed, since a disabled box that stayed checked would still be
        // stored as 1.
        button(1160)->setChecked(false);
        control(1160)->setEnabled(false);
        control(1159)->setEnabled(false);
        control(1161)->setEnabled(false);
        modes_->button(0)->setChecked(true);
        onPrintMode(0);
        return;
    }
    control(1319)->setEnabled(false);
    control(1320)->setEnabled(false);
    control(1160)->setEnabled(true);
    control(1159)->setEnabled(true);
    // A division print (language 4) has this mode disabled from the start, and a click on another
    // section choice must not open it.
    control(1161)->setEnabled(language_ != 4);
    // After structured masters the mode is still index 0, so external files stay disabled until
    // the user picks another mode.
    if (modes_->checkedId() > 0) {
        control(1155)->setEnabled(true);
        wait_->setEnabled(true);
    }
}

// The two records are filled independently, and a null one is skipped.
void PrintRange::accept() {
    if (options_) {
        const bool range = pages_->checkedId() == 1;
        // With all pages chosen the spin boxes are ignored: 5 and 12 left in them still give 1 and
        // 999.
        options_->firstPage = range ? from_->value() : 1;
        options_->lastPage = range ? to_->value() : 999;
        options_->waitSeconds = wait_->value() > 9 ? 0 : wait_->value();
        options_->floatingFooter = button(1149)->isChecked() ? 1 : 0;
        // The box can be checked from the preferences while disabled outside a series, so series_
        // is tested too.
        options_->separatorPages = series_ && button(1150)->isChecked() ? 1 : 0;
    }
    if (seriesData_) {
        // The reverse of the constructor's subtraction: index 1 is stored as mode 2.
        seriesData_->printMode = modes_->checkedId() + 1;
        seriesData_->sectionChoice = sections_->checkedId() + 1;
        seriesData_->includeExternal = button(1155)->isChecked() ? 1 : 0;
        seriesData_->insertContents = button(1160)->isChecked() ? 1 : 0;
    }
    QDialog::accept();
}

}  // namespace orvalin::workspace
