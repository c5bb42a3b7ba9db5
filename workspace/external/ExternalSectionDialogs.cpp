// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/external/ExternalSectionDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <unistd.h>

#include "platform/MessageSink.h"
#include "store/files/FileUtilities.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/list/sectionnumbers.h"

namespace orvalin::workspace {

namespace {

// Builds the Qt forms for external entries and project links, fills them from a record and writes
// the record back once the user confirms. The free helpers make the shared parts: radio groups
// whose ids are the stored values, the common entry fields, and the check of number and page
// count. Each accept works on a copy of the record and assigns it through the kept reference as
// its last step, so a refused check leaves the dialog open and the caller's record as it was. In
// the two entry dialogs, updateEnabling must follow any change that other controls depend on.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QLineEdit* e) { return e->text().toStdString(); }

// A chosen file must be readable and not empty; named: the messages name it.
bool acceptableFile(const std::string& path, bool named) {
    uint64_t size = 0;
    // Existence and read permission are tested apart because a file can be present and still be
    // closed to this user. The same call delivers the size that the next test needs.
    if (!store::fileExists(path, &size) || ::access(path.c_str(), R_OK) != 0) {
        warn(named ? "Severe: File '" + path + "' is not accessible!" : "Severe: File is not accessible!");
        return false;
    }
    // Worded as a warning, but an empty file is refused just like an unreadable one: the callers
    // leave their text field unchanged.
    if (size == 0) {
        warn(named ? "Warning: File '" + path + "' is empty!" : "Warning: File is empty!");
        return false;
    }
    return true;
}

// Ids count from 1 in label order, so checkedId() is directly the value kept in the record: with
// three usage labels, the third button means usage 3. Reordering labels would change the meaning
// of stored values. The group is also what keeps the rows independent, since radio buttons that
// share a parent would otherwise exclude one another across the whole dialog.
QButtonGroup* radios(QWidget* owner, QBoxLayout* into, std::initializer_list<const char*> labels, int checkedId) {
    auto* g = new QButtonGroup(owner);
    int id = 1;
    for (const char* l : labels) {
        auto* b = new QRadioButton(l, owner);
        g->addButton(b, id++);
        into->addWidget(b);
    }
    // A value without a button, such as 0, leaves the group with nothing checked, and checkedId()
    // then returns -1.
    if (QAbstractButton* b = g->button(checkedId))
        b->setChecked(true);
    return g;
}

QHBoxLayout* row(QVBoxLayout* outer) {
    auto* h = new QHBoxLayout;
    outer->addLayout(h);
    return h;
}

// The item order is tied to languageOf, which maps the index back: 0 is no language, 1 is 'E', 2
// is 'F'. Any other stored character shows as None.
QComboBox* languageBox(QWidget* owner, char language) {
    auto* c = new QComboBox(owner);
    c->addItems({"None", "English", "French"});
    c->setCurrentIndex(language == 'E' ? 1 : language == 'F' ? 2 : 0);
    return c;
}

char languageOf(const QComboBox* c) { return c->currentIndex() == 1 ? 'E' : c->currentIndex() == 2 ? 'F' : 0; }

void addButtons(QDialog* d, QVBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    // QDialog::accept is virtual, so connecting the base method still runs the checks in the
    // dialog's own accept.
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    layout->addWidget(buttons);
}

// The entry fields both external dialogs show, filled from the record; the
// form is returned for rows of the dialog's own.
QFormLayout* entryFields(QDialog* owner, QVBoxLayout* v, const ExternalSectionSpec& spec, QLineEdit*& number,
                         QLineEdit*& title, QLineEdit*& headerDate, QLineEdit*& pageCount, QComboBox*& language,
                         QCheckBox*& flag1200, QCheckBox*& deletion) {
    auto* form = new QFormLayout;
    v->addLayout(form);
    // Each widget is created with the dialog as parent, which deletes it; the reference parameters
    // set the dialog's own member pointers. No signals are connected yet, so filling the boxes
    // here does not trigger the handlers that clear other fields.
    number = new QLineEdit(q(spec.number), owner);
    number->setMaxLength(10);
    title = new QLineEdit(q(spec.title), owner);
    headerDate = new QLineEdit(q(spec.headerDate), owner);
    // The same 15 characters that both accept methods keep, one less than the 16 that
    // applyExternalSpec gives the stored field.
    headerDate->setMaxLength(15);
    pageCount = new QLineEdit(QString::number(spec.pageCount), owner);
    language = languageBox(owner, spec.language);
    form->addRow("Section number:", number);
    form->addRow("Title:", title);
    form->addRow("Header date:", headerDate);
    form->addRow("Page count:", pageCount);
    form->addRow("Language:", language);
    flag1200 = new QCheckBox("Numbered in the list", owner);
    flag1200->setChecked(spec.flag1200);
    deletion = new QCheckBox("Deletion entry", owner);
    deletion->setChecked(spec.deletion);
    v->addWidget(flag1200);
    v->addWidget(deletion);
    return form;
}

// The entry fields both external dialogs share, checked on OK: the number
// (an invalid one is kept, marked), the page count (must pass).
bool takeNumberAndPages(ExternalSectionSpec& spec, const QLineEdit* number, const QLineEdit* pages) {
    // Runs before anything is written, so a refused page count leaves the spec untouched and the
    // caller simply returns with the dialog still open.
    if (!validateByteValue(s(pages), true))
        return false;
    spec.number = s(number);
    // The text stays in the record whatever the outcome; with the mark set, applyExternalSpec
    // stores "000000" in its place.
    spec.numberInvalid = validateSectionNumber(spec.number, true) ? 0 : 1;
    const int v = pages->text().toInt();
    // Clamped to what one byte holds: 300 becomes 255, 255 stays 255, and -5 becomes 0. A bare
    // cast would turn 300 into 44.
    spec.pageCount = uint8_t(v > 254 ? 255 : v < 0 ? 0 : v);
    return true;
}

}  // namespace

// The spec is held by reference and written in accept, so it must outlive the dialog. The signals
// are connected after the widgets are filled, and updateEnabling is called once at the end to
// bring the controls in line with the values loaded.
AddExternalSectionDialog::AddExternalSectionDialog(ExternalSectionSpec& spec, QWidget* parent)
    : QDialog(parent), spec_(spec) {
    setWindowTitle("Add External Section");
    auto* v = new QVBoxLayout(this);
    kindGroup = radios(this, row(v), {"Numbered entry", "Numbered entry with a file"}, spec.kind == 2 ? 2 : 1);
    useList = new QCheckBox("Add the entries of a list file", this);
    useList->setChecked(spec.useListFile);
    v->addWidget(useList);
    entryFields(this, v, spec, number, title, headerDate, pageCount, language, flag1200, deletion);
    QHBoxLayout* files = row(v);
    filePath = new QLineEdit(q(spec.filePath), this);
    chooseFiles = new QPushButton("Choose File...", this);
    files->addWidget(filePath);
    files->addWidget(chooseFiles);
    usageGroup = radios(this, row(v), {"Exported", "Exported and opened", "Opened"}, spec.usage);
    // A record with no file mode yet falls back to the first choice, so one of the two buttons
    // starts out checked.
    fileModeGroup = radios(this, row(v), {"Use the file where it is", "Store this path with it:"}, spec.fileMode ? spec.fileMode : 1);
    secondPath = new QLineEdit(q(spec.secondPath), this);
    v->addWidget(secondPath);
    QHBoxLayout* list = row(v);
    listFile = new QLineEdit(q(spec.listFile), this);
    chooseList = new QPushButton("Choose List...", this);
    list->addWidget(listFile);
    list->addWidget(chooseList);
    addButtons(this, v);

    connect(chooseList, &QPushButton::clicked, this, [this] {
        const QString p = QFileDialog::getOpenFileName(this, "List File", QString(), "Text files (*.txt)");
        if (!p.isEmpty() && acceptableFile(p.toStdString(), false))
            listFile->setText(p);
    });
    connect(chooseFiles, &QPushButton::clicked, this, [this] {
        const QStringList chosen = deletion->isChecked()
                                       ? QFileDialog::getOpenFileNames(this, "External Files")
                                       : QStringList{QFileDialog::getOpenFileName(this, "External File")};
        // A cancelled single-file dialog yields a list holding one empty string, while a cancelled
        // multi-file dialog yields an empty list; both have to be caught before the path is used.
        if (!chosen.isEmpty() && !chosen.front().isEmpty() && acceptableFile(chosen.front().toStdString(), true))
            filePath->setText(chosen.front());
    });
    // Ticking the box forces the choices a deletion entry goes with and drops the file. Unticking
    // restores none of them. Setting a button from code does not emit idClicked, hence the direct
    // call to updateEnabling.
    connect(deletion, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            flag1200->setChecked(false);
            usageGroup->button(1)->setChecked(true);
            fileModeGroup->button(1)->setChecked(true);
            filePath->clear();
        }
        updateEnabling();
    });
    connect(useList, &QCheckBox::toggled, this, &AddExternalSectionDialog::updateEnabling);
    connect(kindGroup, &QButtonGroup::idClicked, this, &AddExternalSectionDialog::updateEnabling);
    connect(fileModeGroup, &QButtonGroup::idClicked, this, &AddExternalSectionDialog::updateEnabling);
    updateEnabling();
}

// Three conditions decide everything: kind 2 opens the file controls, a ticked list box under the
// other kind replaces the entry fields by the list file, and the deletion box locks the numbering,
// usage and file mode. With kind 2 chosen while the list box is still ticked, list is false, so
// the entry fields stay open and the list controls are closed. accept repeats that rule.
void AddExternalSectionDialog::updateEnabling() {
    const bool first = kindGroup->checkedId() != 2;
    const bool list = useList->isChecked() && first;
    const bool del = deletion->isChecked();
    useList->setEnabled(first);
    for (QWidget* w : std::initializer_list<QWidget*>{number, title, headerDate, pageCount, language, deletion})
        w->setEnabled(!list);
    flag1200->setEnabled(!list && !del);
    chooseFiles->setEnabled(!first);
    filePath->setEnabled(!first);
    for (QAbstractButton* b : usageGroup->buttons())
        b->setEnabled(!first && !del);
    for (QAbstractButton* b : fileModeGroup->buttons())
        b->setEnabled(!first && !del);
    chooseList->setEnabled(list);
    listFile->setEnabled(list);
    // Needs all three at once: an entry with a file, the mode that stores a separate path, and no
    // deletion.
    secondPath->setEnabled(!first && fileModeGroup->checkedId() == 2 && !del);
}

// An early return keeps the dialog open with nothing written. A file that is missing at the end
// does not stop the user: the entry is reduced to what can still be done, and the record is
// accepted.
void AddExternalSectionDialog::accept() {
    const bool list = useList->isChecked() && kindGroup->checkedId() != 2;
    ExternalSectionSpec r = spec_;
    // With a list file the number and page count come from its lines, so the disabled fields are
    // not checked.
    if (!list && !takeNumberAndPages(r, number, pageCount))
        return;
    r.fileMode = fileModeGroup->checkedId();
    r.filePath = s(filePath);
    if (kindGroup->checkedId() == 2 && r.fileMode == 2) {
        std::string second = s(secondPath);
        // The path is normalized in place and shown again even when it is refused, so the user
        // corrects the text that was judged. This has to come before secondPath is read into the
        // record further down, which takes the normalized text from the widget.
        const bool ok = normalizeFilePath(second, r.filePath, true, false);
        secondPath->setText(q(second));
        if (!ok)
            return;
    }
    r.kind = kindGroup->checkedId() == 2 ? 2 : 1;
    r.useListFile = list;
    r.title = s(title);
    r.headerDate = s(headerDate).substr(0, 15);
    r.language = languageOf(language);
    r.flag1200 = flag1200->isChecked();
    r.deletion = deletion->isChecked();
    r.usage = usageGroup->checkedId();
    r.secondPath = r.fileMode == 2 ? s(secondPath) : std::string();
    r.listFile = s(listFile);
    // Without its file the entry goes on as a plain numbered one: kind 2 becomes kind 1 after the
    // warning.
    if (r.kind == 2 && !store::fileExists(r.filePath)) {
        warn("Warning: External file '" + r.filePath + "' does not exist.");
        r.kind = 1;
    }
    if (r.useListFile && !store::fileExists(r.listFile)) {
        // An empty name gets no message; the list is switched off silently.
        if (!r.listFile.empty())
            warn("Warning: File of section numbers and titles '" + r.listFile + "' does not exist.");
        r.useListFile = 0;
    }
    spec_ = r;
    QDialog::accept();
}

// The kind of an existing entry is not offered for change, so it is read from the record. Choosing
// a new file here only notes it; the replacement is carried out later from the record.
EditExternalSectionDialog::EditExternalSectionDialog(ExternalSectionSpec& spec, QWidget* parent)
    : QDialog(parent), spec_(spec) {
    setWindowTitle("Edit External Section");
    // Written to the caller's record at once, so it holds even after Cancel: a file chosen in an
    // earlier round is not taken up again.
    spec_.replacement = 1;
    spec_.newFilePath.clear();
    auto* v = new QVBoxLayout(this);
    QFormLayout* form = entryFields(this, v, spec, number, title, headerDate, pageCount, language, flag1200, deletion);
    secondPath = new QLineEdit(q(spec.secondPath), this);
    form->addRow("File:", secondPath);
    usageGroup = radios(this, row(v), {"Exported", "Exported and opened", "Opened"}, spec.usage);
    fileModeGroup = radios(this, row(v), {"Used where it is", "Path stored with it"}, spec.fileMode);
    QHBoxLayout* opts = row(v);
    const char* names[4] = {"Option 1", "Option 2", "Option 3", "Option 4"};
    for (int i = 0; i < 4; ++i) {
        options[i] = new QCheckBox(names[i], this);
        // The boxes stand for bits 0x08, 0x10, 0x20 and 0x40, together the 0x78 that
        // applyExternalSpec masks; optionBits of 0x28 ticks the first and third.
        options[i]->setChecked(spec.optionBits & (0x08 << i));
        opts->addWidget(options[i]);
    }
    chooseNewFile = new QPushButton("New File...", this);
    v->addWidget(chooseNewFile);
    addButtons(this, v);

    connect(chooseNewFile, &QPushButton::clicked, this, [this] {
        const QString p = QFileDialog::getOpenFileName(this, "New File");
        if (p.isEmpty() || !acceptableFile(p.toStdString(), false))
            return;
        // Set after the checks, so a cancelled or refused choice keeps the file picked before.
        newFile_ = p.toStdString();
        std::string shown = newFile_;
        if (fileModeGroup->checkedId() == 2) {
            // The new file keeps the folder of the stored path.
            const std::string old = s(secondPath);
            const size_t cut = old.find_last_of("/\\");
            // If no slash is found, name is npos and name + 1 wraps to 0, which takes the whole
            // string. For a stored "docs/old.pdf" and a new "/home/u/new.pdf", cut is 4 and the
            // shown path becomes "docs/new.pdf".
            const size_t name = newFile_.find_last_of('/');
            shown = (cut == std::string::npos ? std::string() : old.substr(0, cut + 1)) + newFile_.substr(name + 1);
        }
        normalizeFilePath(shown, newFile_, false, fileModeGroup->checkedId() != 2);
        secondPath->setText(q(shown));
    });
    connect(deletion, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            flag1200->setChecked(false);
            usageGroup->button(1)->setChecked(true);
        }
        updateEnabling();
    });
    connect(usageGroup, &QButtonGroup::idClicked, this, &EditExternalSectionDialog::updateEnabling);
    updateEnabling();
}

// Kind 1 has no file and kind 3 has nothing but a file, so kind 3 closes the entry fields and kind
// 1 closes the path. The file mode is displayed but can never be changed here; its buttons still
// steer how the new file's path is built.
void EditExternalSectionDialog::updateEnabling() {
    const int kind = spec_.kind;
    const bool del = deletion->isChecked();
    const bool exported = usageGroup->checkedId() == 1 || usageGroup->checkedId() == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{number, title, headerDate, pageCount, language, deletion})
        w->setEnabled(kind != 3);
    flag1200->setEnabled(kind != 3 && !del);
    secondPath->setEnabled(kind != 1);
    for (QAbstractButton* b : usageGroup->buttons())
        b->setEnabled(kind == 3 || (kind == 2 && !del));
    for (QAbstractButton* b : fileModeGroup->buttons())
        b->setEnabled(false);
    for (QCheckBox* c : options)
        c->setEnabled(kind == 2 && exported);
    chooseNewFile->setEnabled(kind == 2 && exported && !spec_.secondPath.empty() && !spec_.deletion);
}

void EditExternalSectionDialog::accept() {
    ExternalSectionSpec r = spec_;
    if (!takeNumberAndPages(r, number, pageCount))
        return;
    r.headerDate = s(headerDate).substr(0, 15);
    r.title = s(title);
    r.language = languageOf(language);
    r.flag1200 = flag1200->isChecked();
    r.deletion = deletion->isChecked();
    // With no button checked the id is -1, and the usage already in the record is kept.
    r.usage = usageGroup->checkedId() > 0 ? usageGroup->checkedId() : r.usage;
    r.fileMode = fileModeGroup->checkedId() == 2 ? 2 : 1;
    if (r.fileMode == 2)
        r.secondPath = s(secondPath);
    // Rebuilt from zero so that an unticked box really clears its bit.
    r.optionBits = 0;
    for (int i = 0; i < 4; ++i)
        if (options[i]->isChecked())
            r.optionBits |= 0x08 << i;
    // The value 2 makes applyExternalEdit add a new entry that supersedes this one; 1 leads to a
    // change in place.
    r.replacement = newFile_.empty() ? 1 : 2;
    r.newFilePath = newFile_;
    spec_ = r;
    QDialog::accept();
}

// Both references are kept for the dialog's life: the spec is written in accept, and io is used to
// read the chosen project's title and release.
AddLinkToProjectDialog::AddLinkToProjectDialog(ProjectLinkSpec& spec, store::KRVPIO& io, QWidget* parent)
    : QDialog(parent), spec_(spec), io_(io) {
    setWindowTitle("Link to Project");
    auto* v = new QVBoxLayout(this);
    kindGroup = radios(this, row(v), {"Titled link", "File link"}, spec.kind == 2 ? 2 : 1);
    auto* form = new QFormLayout;
    v->addLayout(form);
    title = new QLineEdit(q(spec.title), this);
    form->addRow("Title:", title);
    flag1296 = new QCheckBox("Numbered in the list", this);
    flag1296->setChecked(spec.flag1296);
    v->addWidget(flag1296);
    QHBoxLayout* p = row(v);
    projectPath = new QLineEdit(q(spec.projectPath), this);
    auto* choose = new QPushButton("Choose Project...", this);
    p->addWidget(projectPath);
    p->addWidget(choose);
    pathModeGroup = radios(this, row(v), {"Link by this path", "Link by another path:"}, spec.pathMode == 2 ? 2 : 1);
    secondPath = new QLineEdit(q(spec.secondPath), this);
    v->addWidget(secondPath);
    addButtons(this, v);
    auto enable = [this] { secondPath->setEnabled(pathModeGroup->checkedId() == 2); };
    connect(pathModeGroup, &QButtonGroup::idClicked, this, enable);
    enable();
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Project", QString(), "Projects (*.spp)");
        if (!path.isEmpty() && acceptableFile(path.toStdString(), false))
            chooseProject(path.toStdString());
    });
}

// The placeholder title is put in first and stays when the project cannot be read. Whatever title
// the user had typed is replaced in either case.
void AddLinkToProjectDialog::chooseProject(const std::string& path) {
    projectPath->setText(q(path));
    title->setText("PROJECT TITLE");
    const LinkedProjectInfo info = readLinkedProjectInfo(io_, path);
    if (info.result == 0) {
        title->setText(q(info.title));
        release_ = info.release;
    }
}

void AddLinkToProjectDialog::accept() {
    ProjectLinkSpec r = spec_;
    // Cleared so that a link to a missing project, accepted with Yes, carries no release left over
    // from the record. For an existing file it is read again below, because the path may have been
    // typed without going through chooseProject.
    r.release.clear();
    const std::string path = s(projectPath);
    if (path.empty()) {
        platform::showMessage(platform::MsgIcon::Warning,
                              "Project file is empty, please provide a project filename as a minimum.");
        return;
    }
    if (!store::fileExists(path)) {
        platform::MessageBoxRequest ask;
        ask.text = "Warning: Project file '" + path + "' does not exist, do you wish to continue?";
        ask.buttons = platform::MsgButtons::YesNo;
        ask.icon = platform::MsgIcon::Question;
        if (platform::messageSink().messageBox(ask) != platform::MsgAnswer::Yes)
            return;
    } else {
        const LinkedProjectInfo info = readLinkedProjectInfo(io_, path);
        if (info.result != 0) {
            platform::showMessage(platform::MsgIcon::Warning, "Project file '" + path + "' is invalid, please retry.");
            return;
        }
        r.release = info.release;
    }
    r.projectPath = path;
    if (pathModeGroup->checkedId() == 2) {
        std::string second = s(secondPath);
        const bool ok = normalizeFilePath(second, path, true, true);
        secondPath->setText(q(second));
        if (!ok)
            return;
    }
    r.kind = kindGroup->checkedId() == 1 || kindGroup->checkedId() == 2 ? kindGroup->checkedId() : 0;
    r.title = s(title);
    r.flag1296 = flag1296->isChecked();
    if (pathModeGroup->checkedId() == 2) {
        r.pathMode = 2;
        r.secondPath = s(secondPath);
        // The alternative path may be missing: the user is told, and the link is stored all the
        // same.
        if (!store::fileExists(r.secondPath))
            platform::showMessage(platform::MsgIcon::Warning,
                                  "Warning: Project file '" + r.secondPath + "' does not exist.");
    } else {
        r.pathMode = 1;
        // Emptied so that a record switched back to the first mode does not keep a path it no
        // longer uses.
        r.secondPath.clear();
    }
    spec_ = r;
    QDialog::accept();
}

}  // namespace orvalin::workspace
