// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/ProjectPropertySheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QGridLayout>
#include <QVBoxLayout>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/settings/SYSIO.h"

namespace orvalin::shell::properties {

// Builds the tabbed project property sheet and writes its values back once the user accepts it.
// Each page loads a working copy from the project header when it is constructed, and edits stay in
// the widgets and that copy. After run sees an accepted dialog, applyPages collects the copies
// through values(), applies them in a fixed order and re-fits the header last, from what changed.
// The defaults buttons of the general page are the exception: they write at once, while the sheet
// is still open.
QString projectSheetTitle(bool french) {
    return french ? QStringLiteral("Propriétés du projet") : QStringLiteral("Project Properties");
}

namespace {

// The literals are decoded as UTF-8, which the accented French labels depend on.
QString tr2(bool french, const char* en, const char* fr) { return QString::fromUtf8(french ? fr : en); }

// A numbered text, or the page's own wording where the bundle has none.
std::string numbered(int id, bool french, const char* en, const char* fr) {
    std::string t = platform::formatNumbered(id);
    return t.empty() ? std::string(french ? fr : en) : t;
}

}  // namespace

GeneralPage::GeneralPage(const ProjectSheetTarget& target, store::SYSIO* sysio, bool french, QWidget* parent)
    : PropertyPage(parent), target_(target), sysio_(sysio), french_(french) {
    values_.load(target_);
    // The layout and the widgets below have the page or one of its children as parent, so Qt
    // destroys them together with the page and no destructor has to do it.
    auto* layout = new QVBoxLayout(this);
    auto* languages = new QGroupBox(tr2(french, "Project language", "Langue du projet"), this);
    auto* langRow = new QHBoxLayout(languages);
    english_ = new QRadioButton(tr2(french, "English", "Anglais"), languages);
    // Object names identify the controls independently of the label language, so they must stay
    // the same when a label is reworded.
    english_->setObjectName("radio1173");
    frenchButton_ = new QRadioButton(tr2(french, "French", "Français"), languages);
    frenchButton_->setObjectName("radio1174");
    langRow->addWidget(english_);
    langRow->addWidget(frenchButton_);
    (values_.language == 1 ? frenchButton_ : english_)->setChecked(true);
    layout->addWidget(languages);

    auto* form = new QFormLayout;
    title_ = new QLineEdit(QString::fromStdString(values_.title), this);
    title_->setObjectName("edit1175");
    form->addRow(tr2(french, "Title:", "Titre :"), title_);
    layout->addLayout(form);

    reset_ = new QPushButton(tr2(french, "Reset section formats...", "Réinitialiser les formats des sections..."), this);
    reset_->setObjectName("button1176");
    save_ = new QPushButton(tr2(french, "Save as defaults for new projects...",
                                "Enregistrer comme valeurs des nouveaux projets..."), this);
    save_->setObjectName("button1177");
    restore_ = new QPushButton(tr2(french, "Restore built-in defaults...", "Rétablir les valeurs d'origine..."), this);
    restore_->setObjectName("button1178");
    note_ = new QLabel(this);
    note_->setObjectName("defaultsNote");
    note_->setWordWrap(true);
    layout->addWidget(reset_);
    layout->addWidget(save_);
    layout->addWidget(restore_);
    layout->addWidget(note_);
    layout->addStretch();
    // Without a SYSIO both buttons stay disabled, since activate leaves them alone then. With one,
    // this is a provisional state until activate judges the real one.
    save_->setEnabled(sysio_ != nullptr);
    restore_->setEnabled(sysio_ != nullptr);
    connect(reset_, &QPushButton::clicked, this, &GeneralPage::resetSectionFormats);
    connect(save_, &QPushButton::clicked, this, &GeneralPage::saveAsDefaults);
    connect(restore_, &QPushButton::clicked, this, &GeneralPage::restoreDefaults);
}

// Reads the widgets into the working copy and returns a reference to it, so the result changes
// with the next call. If neither radio button is checked, the language keeps its earlier value.
// The reset request is not read here, because resetSectionFormats has already recorded it.
const GeneralValues& GeneralPage::values() {
    values_.language = frenchButton_->isChecked() ? 1 : english_->isChecked() ? 0 : values_.language;
    values_.title = title_->text().toStdString();
    return values_;
}

void GeneralPage::showButtons(const DefaultsButtons& b) {
    save_->setEnabled(b.saveEnabled);
    restore_->setEnabled(b.restoreEnabled);
}

// Asks again on each call instead of keeping an earlier answer, because the result depends on the
// stored defaults as well as on the header. The header is the stored one, so a title typed into
// the page but not yet applied does not count.
void GeneralPage::activate() {
    if (sysio_)
        showButtons(judgeDefaultsButtons(target_.header(), *sysio_));
}

bool GeneralPage::confirm(const std::string& text) {
    // The answer is compared with Cancel alone, so any other result of the box counts as consent.
    return platform::messageSink().messageBox({text, projectSheetTitle(french_).toStdString(),
                                               platform::MsgButtons::OkCancel, platform::MsgIcon::Question}) !=
           platform::MsgAnswer::Cancel;
}

void GeneralPage::resetSectionFormats() {
    if (!confirm(numbered(172, french_,
                          "Every section will follow the project's page, paragraph and font format and its header "
                          "layout. This is done when you press OK.",
                          "Toutes les sections suivront le format de page, de paragraphe et de police du projet et "
                          "sa disposition d'en-tête. Ceci est fait quand vous appuyez sur OK.")))
        return;
    // Only the request is recorded; the sections are untouched until GeneralValues::apply runs
    // after OK. The button is then disabled, as a second click would add nothing. Cancelling the
    // sheet drops the request along with the page.
    values_.resetSectionFormats = true;
    reset_->setEnabled(false);
}

// The two defaults buttons write the profile at once: their questions and the
// note under them say that Cancel of the sheet does not undo it.
void GeneralPage::writeDefaults(int question, const char* english, const char* french,
                                DefaultsButtons (*write)(const ProjectSheetTarget&, store::SYSIO&), const char* doneEnglish,
                                const char* doneFrench) {
    if (!sysio_)
        return;
    // The warning is added after the text has been looked up, so it follows the question whether
    // the wording came from the numbered strings or from the fallback.
    const std::string atOnce = french_ ? " Ceci est écrit tout de suite ; Annuler la feuille ne le défait pas."
                                       : " This is written at once; Cancel of the property sheet does not undo it.";
    if (!confirm(numbered(question, french_, english, french) + atOnce))
        return;
    // The write function returns the new button states, so no second judgement is needed here. It
    // receives the target and not the page's values, so edits still pending in the sheet are not
    // part of what is saved as defaults.
    showButtons(write(target_, *sysio_));
    note_->setText(tr2(french_, doneEnglish, doneFrench));
}

void GeneralPage::saveAsDefaults() {
    writeDefaults(199, "Save this project's properties as the defaults for new projects now?",
                  "Enregistrer maintenant les propriétés de ce projet comme valeurs des nouveaux projets ?",
                  &saveProjectAsDefaults, "Saved as the defaults for new projects.",
                  "Enregistré comme valeurs des nouveaux projets.");
}

void GeneralPage::restoreDefaults() {
    writeDefaults(200, "Restore the built-in defaults for new projects now?",
                  "Rétablir maintenant les valeurs d'origine des nouveaux projets ?", &restoreBuiltInDefaults,
                  "The built-in defaults for new projects are restored.",
                  "Les valeurs d'origine des nouveaux projets sont rétablies.");
}

// The page has no input fields. The two labels stay empty until activate fills them, and the
// working values change only through chooseFont.
FontPage::FontPage(const ProjectSheetTarget& target, bool french, QWidget* parent) : PropertyPage(parent) {
    values_.load(target);
    auto* layout = new QFormLayout(this);
    face_ = new QLabel(this);
    face_->setObjectName("static1026");
    size_ = new QLabel(this);
    size_->setObjectName("static1027");
    layout->addRow(tr2(french, "Font:", "Police :"), face_);
    layout->addRow(tr2(french, "Size:", "Taille :"), size_);
    auto* choose = new QPushButton(tr2(french, "Choose font...", "Choisir la police..."), this);
    choose->setObjectName("button1025");
    layout->addRow(choose);
    connect(choose, &QPushButton::clicked, this, &FontPage::chooseFont);
    // The font dialog sits behind a replaceable function, so chooseFont can be driven without
    // opening a window. An empty optional means the user cancelled, which is different from
    // choosing the same font again.
    prompt = [this](const std::string& face, int points) -> std::optional<std::pair<std::string, int>> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, QFont(QString::fromStdString(face), points), this);
        if (!ok)
            return std::nullopt;
        return std::make_pair(chosen.family().toStdString(), chosen.pointSize());
    };
}

void FontPage::activate() {
    face_->setText(QString::fromStdString(values_.face));
    // The width of 3 pads on the left, so 11 is shown as " 11" and sizes up to 255 take the same
    // number of characters.
    size_->setText(QString::asprintf("%3d", values_.size));
}

void FontPage::chooseFont() {
    // The prompt always starts at Courier New 11, not at the project's font.
    const auto chosen = prompt ? prompt("Courier New", 11) : std::nullopt;
    // QFont::pointSize gives -1 for a font whose size was set in pixels, so a choice without a
    // usable point size is dropped and the earlier values stay.
    if (!chosen || chosen->second <= 0)
        return;
    values_.face = chosen->first;
    // FontValues::apply stores the size in one byte, so it is capped here: 300 becomes 255, where
    // a plain cast would turn it into 44.
    values_.size = chosen->second > 255 ? 255 : chosen->second;
    activate();
}

PageFormatPage::PageFormatPage(const ProjectSheetTarget& target, int lineLength, bool french, QWidget* parent)
    : PropertyPage(parent) {
    values_.load(target, lineLength, french);
    auto* layout = new QFormLayout(this);
    // The width and the margins are free text and are not judged while the user types.
    // ProjectPropertySheet::accept runs the check before the sheet may close.
    width_ = new QLineEdit(QString::fromStdString(values_.width), this);
    width_->setObjectName("edit1040");
    layout->addRow(tr2(french, "Document width (inches):", "Largeur du document (pouces) :"), width_);
    // The label is built once from the text that load made out of the line length.
    auto* line = new QLabel(QString::fromStdString(values_.lineLengthText), this);
    line->setObjectName("static1041");
    layout->addRow(line);
    const char* names[4][2] = {{"Top margin:", "Marge du haut :"}, {"Bottom margin:", "Marge du bas :"},
                               {"Left margin:", "Marge de gauche :"}, {"Right margin:", "Marge de droite :"}};
    const int ids[4] = {1047, 1048, 1049, 1050};
    // Labels, ids and stored margins share the index i, so the order top, bottom, left, right has
    // to be the same in all three arrays.
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QLineEdit(QString::fromStdString(values_.margins[i]), this);
        margins_[i]->setObjectName(QString("edit%1").arg(ids[i]));
        layout->addRow(tr2(french, names[i][0], names[i][1]), margins_[i]);
    }
    formatFlag_ = new QCheckBox(tr2(french, "Sections take the project's page format",
                                    "Les sections suivent le format de page du projet"), this);
    formatFlag_->setObjectName("check1044");
    formatFlag_->setChecked(values_.formatFlag != 0);
    topLine_ = new QCheckBox(tr2(french, "Print a line at the top of each page", "Imprimer une ligne en haut de chaque page"),
                             this);
    topLine_->setObjectName("check1036");
    topLine_->setChecked(values_.topLine != 0);
    layout->addRow(formatFlag_);
    layout->addRow(topLine_);
}

// Copies the fields as raw text, without parsing them. The sheet calls this twice: in accept, to
// check the entries, and again in applyPages, to write them.
const PageFormatValues& PageFormatPage::values() {
    values_.width = width_->text().toStdString();
    for (int i = 0; i < 4; ++i)
        values_.margins[i] = margins_[i]->text().toStdString();
    values_.topLine = topLine_->isChecked() ? 1 : 0;
    values_.formatFlag = formatFlag_->isChecked() ? 1 : 0;
    return values_;
}

ParaFormatPage::ParaFormatPage(const ProjectSheetTarget& target, bool french, QWidget* parent) : PropertyPage(parent) {
    values_.load(target);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The ids stand in the index order of values_.tabs. Entries 0 to 10 fill the first column of
    // fields, 11 to 19 the second and 20 to 28 the third, so moving an id ties its control to
    // another value.
    static const int ids[29] = {1092, 1091, 1062, 1060, 1063, 1064, 1065, 1066, 1067, 1068, 1069,
                                1057, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077,
                                1058, 1079, 1080, 1081, 1082, 1083, 1084, 1088, 1090};
    // Two named rows and nine numbered ones give the 11 rows that the first column of fields fills
    // completely.
    QStringList rows = {tr2(french, "SpecNote", "Note au rédac."), tr2(french, "Title", "Titre")};
    for (int i = 1; i <= 9; ++i)
        rows << QString::asprintf(".%2d", i);
    for (int r = 0; r < rows.size(); ++r)
        grid->addWidget(new QLabel(rows[r], this), r, 0);
    for (int i = 0; i < 29; ++i) {
        auto* e = new QSpinBox(this);
        e->setObjectName(QString("edit%1").arg(ids[i]));
        // The range has to come before the value, because a spin box starts with a range of 0 to
        // 99 and would cut a loaded 120 to 99. The first 11 fields accept up to 255, the remaining
        // 18 up to 15.
        e->setRange(0, i < 11 ? 255 : 15);
        e->setValue(values_.tabs[i]);
        edits_[i] = e;
        // The second and third columns have no fields in the two named rows, so they start at grid
        // row 2. Index 11 lands in row 2 of column 2, index 20 in row 2 of column 3, and index 28
        // in row 10.
        if (i < 11)
            grid->addWidget(e, i, 1);
        else if (i < 20)
            grid->addWidget(e, i - 11 + 2, 2);
        else
            grid->addWidget(e, i - 20 + 2, 3);
    }
    layout->addLayout(grid);
    justified_ = new QCheckBox(tr2(french, "Justified", "Justifié"), this);
    justified_->setObjectName("check1016");
    justified_->setChecked(values_.justified != 0);
    layout->addWidget(justified_);
    auto* buttons = new QHBoxLayout;
    scheme3_ = new QPushButton(tr2(french, "Standard stops", "Taquets standard"), this);
    scheme3_->setObjectName("button1247");
    scheme2_ = new QPushButton(tr2(french, "Narrow stops", "Taquets étroits"), this);
    scheme2_->setObjectName("button1248");
    buttons->addWidget(scheme3_);
    buttons->addWidget(scheme2_);
    layout->addLayout(buttons);
    connect(scheme3_, &QPushButton::clicked, this, [this] { showPreset(3); });
    connect(scheme2_, &QPushButton::clicked, this, [this] { showPreset(2); });
    // At this point the presets are judged from the stored tab block; later calls of activate
    // judge the spin boxes instead.
    judgePresets(presetOf(target.header().defaultFormat.tabs));
}

const ParaFormatValues& ParaFormatPage::values() {
    for (int i = 0; i < 29; ++i)
        values_.tabs[i] = edits_[i]->value();
    values_.justified = justified_->isChecked() ? 1 : 0;
    return values_;
}

// Disables the button of the scheme that is already shown. A scheme number other than 2 or 3
// leaves both enabled, so either preset can be chosen.
void ParaFormatPage::judgePresets(int scheme) {
    scheme3_->setEnabled(scheme != 3);
    scheme2_->setEnabled(scheme != 2);
}

// Going through values() makes hand edits count: typing in exactly the stops of a preset disables
// its button, and changing one of them enables it again.
void ParaFormatPage::activate() { judgePresets(presetOf(tabBlockOf(values().tabs))); }

// Fills the spin boxes and nothing else. The preset reaches the project like typed values do, when
// values() is read after OK.
void ParaFormatPage::showPreset(int scheme) {
    const TabValues shown = tabValuesOf(presetTabBlock(scheme));
    // The first two values show only their low four bits, so 0x25 appears as 5; the others are
    // shown whole.
    for (int i = 0; i < 29; ++i)
        edits_[i]->setValue(i < 2 ? (shown[i] & 0x0F) : shown[i]);
    judgePresets(scheme);
}

HeaderPage::HeaderPage(const ProjectSheetTarget& target, bool french, QWidget* parent)
    : PropertyPage(parent), french_(french) {
    values_.load(target);
    auto* layout = new QVBoxLayout(this);
    auto* kinds = new QGroupBox(tr2(french, "Running header", "En-tête courant"), this);
    auto* row = new QHBoxLayout(kinds);
    auto* krv = new QRadioButton(tr2(french, "KRV header", "En-tête PVB"), kinds);
    krv->setObjectName("radio1165");
    auto* csc = new QRadioButton(tr2(french, "CSC header", "En-tête DAV"), kinds);
    csc->setObjectName("radio1166");
    row->addWidget(krv);
    row->addWidget(csc);
    (values_.selected == 2 ? csc : krv)->setChecked(true);
    layout->addWidget(kinds);
    reset_ = new QPushButton(tr2(french, "Reset custom header...", "Réinitialiser l'en-tête personnalisé..."), this);
    reset_->setObjectName("button1093");
    // The array is indexed by the kind code, 1 for KRV and 2 for CSC, so the button reflects the
    // kind selected at load.
    reset_->setEnabled(values_.available[values_.selected]);
    layout->addWidget(reset_);
    layout->addStretch();
    // The clicked signal comes from the user's action and not from setChecked. It also comes only
    // from the button that was pressed, whereas toggled would report the one losing its mark too.
    // The result of select says whether a reset is possible for the new kind.
    connect(krv, &QRadioButton::clicked, this, [this] { reset_->setEnabled(values_.select(1)); });
    connect(csc, &QRadioButton::clicked, this, [this] { reset_->setEnabled(values_.select(2)); });
    connect(reset_, &QPushButton::clicked, this, &HeaderPage::resetCustomHeader);
}

void HeaderPage::resetCustomHeader() {
    const std::string name = values_.selected == 2 ? (french_ ? "DAV" : "CSC") : (french_ ? "PVB" : "KRV");
    // The numbered text takes the name as an argument, whereas the fallback below has to build it
    // in itself.
    std::string text = platform::formatNumbered(171, {name});
    if (text.empty())
        text = french_ ? "Supprimer l'en-tête personnalisé " + name + " du projet quand vous appuyez sur OK ?"
                       : "Drop the project's custom " + name + " header when you press OK?";
    if (platform::messageSink().messageBox({text, projectSheetTitle(french_).toStdString(),
                                            platform::MsgButtons::OkCancel, platform::MsgIcon::Question}) ==
        platform::MsgAnswer::Cancel)
        return;
    // Only the request is stored; the custom header stays until the page's values are applied
    // after OK. Disabling the button keeps the same request from being made twice.
    values_.requestReset();
    reset_->setEnabled(false);
}

ContentsPage::ContentsPage(const ProjectSheetTarget& target, int widthClass, bool french, QWidget* parent)
    : PropertyPage(parent), french_(french) {
    values_.load(target, widthClass);
    auto* layout = new QFormLayout(this);
    // The bit serves both as the mask tested against the loaded options and as the key under which
    // the box is kept. values() relies on that key to put the options together again, so two
    // entries must not share a bit.
    struct Check { uint8_t bit; int id; const char* en; const char* fr; };
    const Check checks[] = {
        {0x01, 1133, "Print division titles", "Imprimer les titres de divisions"},
        {0x02, 1134, "Print division numbers", "Imprimer les numéros de divisions"},
        {0x04, 1135, "Underline division titles", "Souligner les titres de divisions"},
        {0x08, 1136, "Include the top text", "Inclure le texte du haut"},
        {0x10, 1137, "Include the bottom text", "Inclure le texte du bas"},
    };
    for (const Check& c : checks) {
        auto* box = new QCheckBox(tr2(french, c.en, c.fr), this);
        box->setObjectName(QString("check%1").arg(c.id));
        box->setChecked(values_.options & c.bit);
        checks_[c.bit] = box;
        layout->addRow(box);
    }
    // These arrays are indexed by role, 1 for the top text and 2 for the bottom text; entry 0 only
    // fills the gap.
    const char* labels[3][2] = {{"", ""}, {"Top text:", "Texte du haut :"}, {"Bottom text:", "Texte du bas :"}};
    const int editIds[3] = {0, 1042, 1043};
    const int buttonIds[3] = {0, 1093, 1094};
    for (int role : {1, 2}) {
        auto* row = new QHBoxLayout;
        paths_[role] = new QLineEdit(QString::fromStdString(values_.texts[role].path), this);
        paths_[role]->setObjectName(QString("edit%1").arg(editIds[role]));
        // The path cannot be typed, so a new one gets in only through chooseText, where
        // values_.choose judges the file.
        paths_[role]->setReadOnly(true);
        auto* choose = new QPushButton(tr2(french, "Choose...", "Choisir..."), this);
        choose->setObjectName(QString("button%1").arg(buttonIds[role]));
        // The role is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(choose, &QPushButton::clicked, this, [this, role] { chooseText(role); });
        row->addWidget(paths_[role]);
        row->addWidget(choose);
        layout->addRow(tr2(french, labels[role][0], labels[role][1]), row);
    }
    suffix_ = new QLineEdit(QString::fromStdString(values_.suffix), this);
    suffix_->setObjectName("edit1044");
    suffix_->setMaxLength(5);
    layout->addRow(tr2(french, "Number suffix:", "Suffixe du numéro :"), suffix_);
}

// The options are rebuilt from zero, so a bit without a check box does not survive: 0x21 with only
// the first box checked comes back as 0x01. The text paths are left alone, since chooseText has
// already put them into the working copy.
const ContentsValues& ContentsPage::values() {
    values_.options = 0;
    for (auto& [bit, box] : checks_)
        if (box->isChecked())
            values_.options |= bit;
    values_.suffix = suffix_->text().toStdString();
    return values_;
}

void ContentsPage::chooseText(int role) {
    // The sheet installs the prompt after constructing the page. Without one, or when the user
    // cancels, the earlier choice stays.
    const std::optional<std::string> path = prompt ? prompt("") : std::nullopt;
    if (!path)
        return;
    const ChosenFile got = values_.choose(role, *path);
    if (got == ChosenFile::Empty)
        platform::showMessage(platform::MsgIcon::None, french_ ? "Attention : le fichier est vide !" : "Warning: File is empty!");
    else if (got == ChosenFile::Unreadable)
        platform::showMessage(platform::MsgIcon::Warning, french_ ? "Le fichier « " + *path + " » ne peut pas être lu."
                                                                  : "The file '" + *path + "' cannot be read.");
    // The field is filled from the working values and not from the chosen path, so after an empty
    // or unreadable file it shows what choose actually kept.
    paths_[role]->setText(QString::fromStdString(values_.texts[role].path));
}

ProjectPropertySheet::ProjectPropertySheet(const ProjectSheetTarget& target, store::SYSIO* sysio, bool french,
                                           ProjectSheetHooks hooks, QWidget* parent)
    : PropertySheet(projectSheetTitle(french), french, parent),
      target_(target),
      hooks_(std::move(hooks)),
      french_(french) {
    // The hooks parameter has been moved from, so the body must read hooks_ from here on.
    help = hooks_.help;
    general_ = new GeneralPage(target_, sysio, french, this);
    // A missing hook gives -1, the same value that stands for having no printer, so the page needs
    // no separate case.
    const int n = hooks_.queryLineLength ? hooks_.queryLineLength(target_.slot) : -1;
    pageFormat_ = new PageFormatPage(target_, n, french, this);
    paraFormat_ = new ParaFormatPage(target_, french, this);
    font_ = new FontPage(target_, french, this);
    header_ = new HeaderPage(target_, french, this);
    contents_ = new ContentsPage(target_, hooks_.numberWidthClass ? hooks_.numberWidthClass(target_.slot) : 0, french,
                                 this);
    contents_->prompt = [this](const std::string& start) -> std::optional<std::string> {
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(start),
                                                            tr2(french_, "Text files (*.txt);;All files (*)",
                                                                "Fichiers texte (*.txt);;Tous les fichiers (*)"));
        // The file dialog returns an empty string when it is cancelled; this is turned into an
        // empty optional, which chooseText takes as no choice.
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.toStdString();
    };
    // The tabs appear in the order of these calls. accept looks its page up with indexOf, so the
    // order can change without touching it.
    addPage(general_, tr2(french, "General", "Général"));
    addPage(pageFormat_, tr2(french, "Page format", "Format de page"));
    addPage(paraFormat_, tr2(french, "Paragraph format", "Format de paragraphe"));
    addPage(font_, tr2(french, "Font", "Police"));
    addPage(header_, tr2(french, "Header", "En-tête"));
    addPage(contents_, tr2(french, "List of contents", "Table des matières"));
}

void ProjectPropertySheet::accept() {
    // An entry that cannot be stored keeps the sheet open on its page.
    const std::string problem = pageFormat_->values().check(french_);
    if (!problem.empty()) {
        // The page is brought to the front before the message, so the user sees the fields it
        // refers to. Returning without calling the base accept keeps the dialog running.
        setCurrentPage(tabs()->indexOf(pageFormat_));
        platform::messageSink().messageBox(
            {problem, windowTitle().toStdString(), platform::MsgButtons::Ok, platform::MsgIcon::Warning});
        return;
    }
    PropertySheet::accept();
}

// The order matters. Width and font results are kept for the re-fit at the end, and the header
// kind follows the page format because it may ask to change the document width that the page has
// just written.
void ProjectPropertySheet::applyPages() {
    general_->values().apply(target_);
    const bool widthChanged = pageFormat_->values().apply(target_);
    paraFormat_->values().apply(target_);
    const bool fontChanged = font_->values().apply(target_);
    HeaderKindValues::Prompts prompts;
    prompts.closeHeaderDesigner = hooks_.closeHeaderDesigner;
    // Receives the needed width as text, already in inches. Any answer but Cancel lets the width
    // change go ahead.
    prompts.confirmWidth = [this](const std::string& inches) {
        std::string text = platform::formatNumbered(201, {inches});
        if (text.empty())
            text = french_ ? "L'en-tête standard de 72 colonnes demande une largeur de document de " + inches +
                                 " pouces. Changer la largeur du document ?"
                           : "The standard 72-column header needs a document width of " + inches +
                                 " inches. Change the document width?";
        return platform::messageSink().messageBox({text, windowTitle().toStdString(), platform::MsgButtons::OkCancel,
                                                   platform::MsgIcon::Question}) != platform::MsgAnswer::Cancel;
    };
    const bool kindChanged = header_->values().apply(target_, prompts);
    contents_->values().apply(target_);
    // The line length is asked for again and not kept from the constructor, because the width,
    // margins and font just applied can alter it.
    const int n = hooks_.queryLineLength ? hooks_.queryLineLength(target_.slot) : -1;
    // The re-fit stands first in the condition, so it runs even without a hook; the hook is called
    // only when the layout was really changed.
    if (refitProjectHeader(target_, widthChanged, fontChanged, kindChanged, n) && hooks_.headerChanged)
        hooks_.headerChanged(target_.slot);
}

// Writing waits until exec has returned, so the sheet is already closed when applyPages asks its
// width question. Any result other than Accepted skips it, and the caller gets the dialog result
// either way.
int ProjectPropertySheet::run() {
    const int result = exec();
    if (result == QDialog::Accepted)
        applyPages();
    return result;
}

}  // namespace orvalin::shell::properties
