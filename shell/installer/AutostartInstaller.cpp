// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/installer/AutostartInstaller.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/NumberedStrings.h"
#include "shell/installer/InstallProgress.h"
#include "store/projectfile/InstallerEntries.h"
#include "store/projectfile/ProjectRelease.h"
#include "shell/properties/SystemPropertySheet.h"
#include "workspace/exports/WordExportDefaults.h"

namespace orvalin::shell::installer {

namespace {

// Builds the installer dialog in code and shuttles values between its widgets and setup_, which
// holds the state and makes the choices. A click or an edit goes into setup_ first, then
// showFormatFolders or updateInstallerControls reads the result back into the widgets, so the
// widgets follow setup_. OK commits pending edits, turns the state into an InstallRequest and runs
// InstallerEngine within the same call. The Word-export settings are a private copy, which is
// shown in two labels and handed to the engine.
QString q(const std::string& s) { return QString::fromStdString(s); }
// Both literals go through fromUtf8 because the French ones hold accented letters.
QString tr2(bool french, const char* english, const char* frenchText) {
    return QString::fromUtf8(french ? frenchText : english);
}

// Indexed by format, so the order must match the kFormat constants. Entry 0 gives the first check
// box the object name check1267.
constexpr int kCheckIds[kFormatCount] = {1267, 1261, 1260, 1271};

}  // namespace

std::optional<std::string> SysioInstallationFolders::get(const std::string& release,
                                                         const std::string& name) const {
    std::string out;
    // A result of 0 means the value is absent. It becomes nullopt, so callers can tell a missing
    // folder from one stored with some text.
    if (sysio_.getInstallationFolderValue(release, name, out) == 0)
        return std::nullopt;
    return out;
}

void SysioInstallationFolders::set(const std::string& release, const std::string& name, const std::string& text) {
    sysio_.setInstallationFolderValue(release, name, text);
}

void SysioInstallationFolders::remove(const std::string& release, const std::string& name) {
    sysio_.deleteInstallationFolderValue(release, name);
}

// Members are built in the order the header declares them, and folders_ has to stand before setup_
// there because setup_ is handed it. The slot is tested before its header is read: an invalid slot
// gives release 0 instead of reaching into a missing project.
AutostartInstaller::AutostartInstaller(store::KRVPIO& io, int slot, store::SYSIO& sysio,
                                       const store::Profile& profile, bool frenchInterface, QWidget* parent,
                                       InstallerFeedback* feedback)
    : QDialog(parent),
      io_(io),
      slot_(slot),
      sysio_(sysio),
      profile_(profile),
      french_(frenchInterface),
      feedback_(feedback),
      folders_(sysio),
      setup_(io.isValidSlot(slot) ? store::releaseFieldOf(*io.slot(slot).header) : 0,
             sysio.settings().documentsFolder, frenchInterface, folders_),
      wordSettings_(sysio.settings()) {
    setObjectName("AutostartInstaller");
    setWindowTitle(q(setup_.windowTitle(french_ ? "Installation des devis directeurs" : "Master Installer")));
    auto* layout = new QVBoxLayout(this);

    auto* formats = new QGroupBox(tr2(french_, "Formats to install", "Formats à installer"));
    auto* formatRow = new QHBoxLayout(formats);
    for (int f = 0; f < kFormatCount; ++f) {
        // The first character of the label is dropped for display. The label must not be empty,
        // since substr(1) throws on an empty string.
        checks_[f] = new QCheckBox(q(formatTabLabel(f, french_).substr(1)));
        checks_[f]->setObjectName(QString("check%1").arg(kCheckIds[f]));
        formatRow->addWidget(checks_[f]);
        // The clicked signal is not emitted by setChecked, so onFormatCheck can correct the box
        // without calling itself again.
        connect(checks_[f], &QCheckBox::clicked, this, [this, f] { onFormatCheck(f); });
    }
    layout->addWidget(formats);

    tabs_ = new QTabBar;
    tabs_->setObjectName("tab1310");
    // Tabs are added in format order, so a tab index is a format index; onFormatTabChanged and the
    // setCurrentIndex calls rely on this.
    for (int f = 0; f < kFormatCount; ++f)
        tabs_->addTab(q(formatTabLabel(f, french_).substr(1)));
    layout->addWidget(tabs_);

    auto* folders = new QGridLayout;
    englishEdit_ = new QLineEdit;
    englishEdit_->setObjectName("edit1263");
    frenchEdit_ = new QLineEdit;
    frenchEdit_->setObjectName("edit1270");
    // Created without a text because its label depends on the shown format; showFormatFolders sets
    // it.
    browseEnglish_ = new QPushButton;
    browseEnglish_->setObjectName("button1262");
    browseFrench_ = new QPushButton(tr2(french_, "Browse French", "Parcourir français"));
    browseFrench_->setObjectName("button1264");
    folders->addWidget(new QLabel(tr2(french_, "English folder:", "Dossier anglais :")), 0, 0);
    folders->addWidget(englishEdit_, 0, 1);
    folders->addWidget(browseEnglish_, 0, 2);
    folders->addWidget(new QLabel(tr2(french_, "French folder:", "Dossier français :")), 1, 0);
    folders->addWidget(frenchEdit_, 1, 1);
    folders->addWidget(browseFrench_, 1, 2);
    layout->addLayout(folders);

    auto* numbers = new QGroupBox(tr2(french_, "Section-number format", "Format des numéros de section"));
    auto* numberRow = new QHBoxLayout(numbers);
    auto* group = new QButtonGroup(this);
    const char* english[] = {"Compact (041111)", "Expanded (04 11 11)", "Expanded, fitted to the header"};
    const char* frenchTexts[] = {"Compact (041111)", "Étendu (04 11 11)", "Étendu, ajusté à l'en-tête"};
    // Button i stands for number format i + 1 when accept reads the buttons.
    for (int i = 0; i < 3; ++i) {
        numberFormats_[i] = new QRadioButton(tr2(french_, english[i], frenchTexts[i]));
        numberFormats_[i]->setObjectName(QString("radio%1").arg(1327 + i));
        group->addButton(numberFormats_[i], i);
        numberRow->addWidget(numberFormats_[i]);
    }
    numberInfo_ = new QPushButton("?");
    numberInfo_->setObjectName("button1330");
    numberRow->addWidget(numberInfo_);
    layout->addWidget(numbers);

    auto* wordRow = new QHBoxLayout;
    wordOptions_ = new QPushButton(tr2(french_, "Word-export options...", "Options d'exportation Word..."));
    wordOptions_->setObjectName("button1331");
    paragraphLabel_ = new QLabel;
    paragraphLabel_->setObjectName("static1348");
    pageLabel_ = new QLabel;
    pageLabel_->setObjectName("static1347");
    wordRow->addWidget(wordOptions_);
    wordRow->addWidget(paragraphLabel_);
    wordRow->addWidget(pageLabel_);
    layout->addLayout(wordRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AutostartInstaller::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AutostartInstaller::reject);

    // The Word record's section-number format is 2: the middle button.
    numberFormats_[1]->setChecked(true);

    // Has to run before the check boxes, the current tab and the folders are read from setup_
    // below.
    setup_.initialise();
    for (int f = 0; f < kFormatCount; ++f)
        checks_[f]->setChecked(setup_.checked(f));
    showWordExportLabels();
    // Set before currentChanged is connected, so showing the initial tab does not count as a tab
    // change in setup_.
    tabs_->setCurrentIndex(setup_.current());
    showFormatFolders();

    connect(tabs_, &QTabBar::currentChanged, this, &AutostartInstaller::onFormatTabChanged);
    // textEdited reports typing but not setText, so the texts that showFormatFolders writes do not
    // come back into setup_ as user edits.
    connect(englishEdit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { setup_.englishEdited(t.toStdString()); });
    connect(frenchEdit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { setup_.frenchEdited(t.toStdString()); });
    // Fires on Return and when the field loses focus. The text is shown again afterwards because
    // what setup_ holds after the commit is what counts.
    connect(englishEdit_, &QLineEdit::editingFinished, this, [this] {
        setup_.commitEnglish();
        showFormatFolders();
    });
    connect(frenchEdit_, &QLineEdit::editingFinished, this, [this] {
        setup_.commitFrench();
        showFormatFolders();
    });
    connect(browseEnglish_, &QPushButton::clicked, this, [this] { onBrowse(FolderLanguage::English); });
    connect(browseFrench_, &QPushButton::clicked, this, [this] { onBrowse(FolderLanguage::French); });
    connect(numberInfo_, &QPushButton::clicked, this, &AutostartInstaller::onNumberFormatInfo);
    connect(wordOptions_, &QPushButton::clicked, this, &AutostartInstaller::onWordExportOptions);
}

void AutostartInstaller::onWordExportOptions() {
    properties::InstallerPropertySheet sheet(wordSettings_, french_, this);
    // Labels are redrawn after OK in the sheet; after Cancel they stay as they were.
    if (sheet.run() == QDialog::Accepted)
        showWordExportLabels();
}

AutostartInstaller::~AutostartInstaller() = default;

void AutostartInstaller::showFormatFolders() {
    const InstallerControls c = setup_.controls();
    englishEdit_->setText(q(c.englishText));
    // The structured format has one folder for both languages, so the French field is not refilled
    // and keeps the text of the format shown before.
    if (setup_.current() != kFormatStructured)
        frenchEdit_->setText(q(c.frenchText));
    browseEnglish_->setText(q(c.englishBrowseLabel));
    // Folder texts and enabled states belong to the same format, so a refresh of the texts ends
    // with a refresh of the states.
    updateInstallerControls();
}

// Sets the enabled states without touching the texts, which lets onFormatCheck use it alone when
// the shown tab stays. A folder field and its browse button are switched together.
void AutostartInstaller::updateInstallerControls() {
    const InstallerControls c = setup_.controls();
    wordOptions_->setEnabled(c.wordOptions);
    for (QRadioButton* r : numberFormats_)
        r->setEnabled(c.numberFormat);
    numberInfo_->setEnabled(c.numberFormat);
    englishEdit_->setEnabled(c.englishEdit);
    browseEnglish_->setEnabled(c.englishEdit);
    frenchEdit_->setEnabled(c.frenchEdit);
    browseFrench_->setEnabled(c.frenchEdit);
}

void AutostartInstaller::showWordExportLabels() {
    const store::SystemSettings& s = wordSettings_;
    paragraphLabel_->setText(s.DefaultWordExportAutoNumberParagraphs ? tr2(french_, "Outline", "Automatique")
                                                                     : tr2(french_, "Manual", "Manuelle"));
    // Two flags give three labels. The layout format counts only when the CSC page layout is on;
    // when it is off the label is the KRV one whatever the second flag holds.
    if (s.DefaultWordExportCSCPageLayout)
        pageLabel_->setText(s.DefaultWordExportCSCLayoutFormat
                                ? tr2(french_, "CSC New Pageformat", "Format nouveau pageformat")
                                : tr2(french_, "CSC Legacy Format", "Format legacy DAV"));
    else
        pageLabel_->setText(tr2(french_, "KRV Format", "Format PVB"));
}

// Passes the click to setup_, whose answer is the tab to show, or a negative number to stay on the
// current tab.
void AutostartInstaller::onFormatCheck(int format) {
    const int tab = setup_.formatClicked(format);
    // Qt has already toggled the box by the time this runs. Setting it from setup_ makes the box
    // show the state that setup_ settled on.
    checks_[format]->setChecked(setup_.checked(format));
    if (tab >= 0) {
        // Without the blocker setCurrentIndex would run onFormatTabChanged and report a tab change
        // to setup_ that it asked for itself.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(tab);
        showFormatFolders();
    } else {
        updateInstallerControls();
    }
}

void AutostartInstaller::onFormatTabChanged(int index) {
    // Qt sends -1 when there is no current tab; setup_ is given valid format indexes only.
    if (index < 0 || index >= kFormatCount)
        return;
    setup_.tabChanged(index);
    showFormatFolders();
}

void AutostartInstaller::onBrowse(FolderLanguage language) {
    const QString chosen = QFileDialog::getExistingDirectory(this, q(setup_.browseTitle(language)),
                                                             q(setup_.baseFolder(language)));
    // An empty result means the folder dialog was cancelled, and the folder in setup_ stays as it
    // is.
    if (chosen.isEmpty())
        return;
    setup_.browsed(language, chosen.toStdString());
    showFormatFolders();
}

void AutostartInstaller::onNumberFormatInfo() {
    QMessageBox::information(
        this, windowTitle(),
        tr2(french_,
            "Compact: section numbers as six digits (041111).\n"
            "Expanded: three pairs of digits (04 11 11).\n"
            "Expanded, fitted: three pairs, with the running header's number item widened to fit them.",
            "Compact : numéros de section de six chiffres (041111).\n"
            "Étendu : trois paires de chiffres (04 11 11).\n"
            "Étendu, ajusté : trois paires, la zone du numéro de l'en-tête élargie pour les contenir."));
}

// With no format checked it warns and leaves the dialog open. In the other case the dialog closes
// after the run, even a cancelled one, and the caller learns the outcome from installResult.
void AutostartInstaller::accept() {
    // A folder being edited is taken as it stands.
    setup_.commitEnglish();
    setup_.commitFrench();
    bool any = false;
    for (int f = 0; f < kFormatCount; ++f)
        any = any || setup_.checked(f);
    if (!any) {
        if (feedback_)
            feedback_->message(InstallerFeedback::Icon::Warning, platform::formatNumbered(217));
        else
            QMessageBox::warning(this, windowTitle(), q(platform::formatNumbered(217)));
        return;
    }
    InstallRequest request;
    // Falls back to format 1 if no button is checked. The middle button, i = 1, gives 2.
    int numberFormat = 1;
    for (int i = 0; i < 3; ++i)
        if (numberFormats_[i]->isChecked())
            numberFormat = i + 1;
    setup_.fillRequest(request, numberFormat);
    request.word = request.wordPerfect = request.plus = workspace::clearedWordExportOptions();
    // The loop goes over pointers so that it changes the records inside the request and not copies
    // of them.
    for (store::WordExportOptions* o : {&request.word, &request.wordPerfect, &request.plus}) {
        workspace::resetWordExportSettings(*o);
        // A starting value: for a format that is installed, the engine's prepare replaces it with
        // the number format chosen in the dialog.
        o->numberFormatMode = 2;
        o->doubleSidedMargins = 1;
        o->headerTabOut = 1;
    }
    // Without a configured converter this is empty, and prepare then drops the WordPerfect format
    // with a warning.
    request.wordPerfectConverter = profile_.readText("Installer", "WordPerfectConverter").value_or("");

    // Declared outside the if so that the progress window outlives the engine that reports to it.
    // A feedback object passed in by the caller is used as it is and not owned here.
    std::unique_ptr<KRVInstallProgress> screen;
    InstallerFeedback* feedback = feedback_;
    if (!feedback) {
        screen = std::make_unique<KRVInstallProgress>(this, french_);
        feedback = screen.get();
    }
    // The engine takes the request by non-const reference and changes it, for instance by clearing
    // formats it cannot install.
    InstallerEngine engine(io_, slot_, request, *feedback, wordSettings_);
    installResult_ = engine.installMasters();
    // installMasters returns 0 for a run that was not cancelled, even if single files failed with
    // a message, so the folders are remembered then too.
    if (installResult_ == 0)
        setup_.rememberFolders(folders_);
    QDialog::accept();
}

}  // namespace orvalin::shell::installer
