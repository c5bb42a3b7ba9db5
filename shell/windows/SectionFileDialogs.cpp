// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/SectionFileDialogs.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QPlainTextEdit>

#include "platform/NumberedStrings.h"

namespace orvalin::shell {

// Builds the Qt file dialogs for choosing section files and documents, with the wording picked by
// one French flag. The add-files dialog puts a small read-only text pane into Qt's own layout and
// fills it from two signals: entering a folder shows the folder, and a new current file shows what
// the preview callback returns. The two handlers share a flag, so that the file change following a
// folder change does not overwrite the folder's name.
void setDialogLanguage(QFileDialog& d, bool french) {
    d.setLabelText(QFileDialog::LookIn, french ? "Regarder dans :" : "Look in:");
    d.setLabelText(QFileDialog::FileName, french ? "Nom de fichier :" : "File name:");
    d.setLabelText(QFileDialog::FileType, french ? "Type de fichiers :" : "Files of type:");
    d.setLabelText(QFileDialog::Accept, french ? "&Ouvrir" : "&Open");
    d.setLabelText(QFileDialog::Reject, french ? "Annuler" : "Cancel");
}

// The order is the same in both languages because the dialog reports its filter as an index: 1
// means master and section files in either.
QStringList addSectionFilesFilters(bool french) {
    if (french)
        return {QString::fromUtf8("Fichiers structurés (*.sgm)"),
                QString::fromUtf8("Fichiers maîtres/sections (*.mas *.doc)"), "Tous les fichiers (*)"};
    return {"KRV Structured Files (*.sgm)", "Master/Section Files (*.mas *.doc)", "All Files (*)"};
}

QStringList importDocumentsFilters(bool french) {
    if (french)
        return {"Fichiers RTF (*.rtf)", "Fichiers MS-Word (*.doc)", "Tous les fichiers (*)"};
    return {"RTF Files (*.rtf)", "MS-Word Documents (*.doc)", "All Files (*)"};
}

AddSectionFilesDialog::AddSectionFilesDialog(const std::string& folder, int filterIndex, bool french,
                                             Preview preview, QWidget* parent)
    : QFileDialog(parent), makePreview_(std::move(preview)), french_(french) {
    // The preview pane joins the dialog's widget layout, which a native dialog does not have.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setWindowTitle(QString::fromStdString(platform::numberedStrings().text(57348)));
    setDialogLanguage(*this, french);
    const QStringList filters = addSectionFilesFilters(french);
    setNameFilters(filters);
    // An index outside the list, such as the -1 of filterIndex() when nothing matches, keeps the
    // first filter.
    if (filterIndex >= 0 && filterIndex < filters.size())
        selectNameFilter(filters[filterIndex]);
    if (!folder.empty())
        setDirectory(QString::fromStdString(folder));
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName("headerPreview");
    preview_->setReadOnly(true);
    preview_->setMaximumHeight(90);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(preview_, grid->rowCount(), 0, 1, grid->columnCount());
    connect(this, &QFileDialog::directoryEntered, this, &AddSectionFilesDialog::folderChanged);
    connect(this, &QFileDialog::currentChanged, this, &AddSectionFilesDialog::selectionChanged);
}

int AddSectionFilesDialog::filterIndex() const { return int(nameFilters().indexOf(selectedNameFilter())); }

void AddSectionFilesDialog::folderChanged(const QString& folder) {
    preview_->setPlainText((french_ ? QString::fromUtf8("Répertoire :") : QString("Folder:")) + "\n\t" + folder);
    folderJustChanged_ = true;
}

void AddSectionFilesDialog::selectionChanged(const QString& path) {
    // The selection change that follows a change of folder shows nothing.
    if (folderJustChanged_) {
        // Cleared at once, so one folder change swallows one selection change.
        folderJustChanged_ = false;
        return;
    }
    // A folder or a missing file leaves the pane as it was.
    if (!QFileInfo(path).isFile() || !makePreview_)
        return;
    bool structured = false;
    std::string text = makePreview_(path.toStdString(), &structured);
    // Stays set once a structured file was shown, even if a plain one is shown after it.
    structuredSeen_ = structuredSeen_ || structured;
    for (size_t at; (at = text.find('\r')) != std::string::npos;)
        text.erase(at, 1);
    // Latin-1 makes one character of each byte, and the explicit length keeps text behind a zero
    // byte.
    preview_->setPlainText(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

}  // namespace orvalin::shell
