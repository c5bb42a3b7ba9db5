// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file dialogs of adding section files and importing documents, in the
// interface's language: several files at a time, and for section files a
// preview of the running header of the file under the cursor.

#include <QFileDialog>

#include <functional>
#include <string>

class QPlainTextEdit;

namespace orvalin::shell {

// Labels, buttons and title in French or English.
void setDialogLanguage(QFileDialog& dialog, bool french);

class AddSectionFilesDialog : public QFileDialog {
    Q_OBJECT
public:
    // preview: the preview text of a file (its header); structured is set
    // when the file has a structured header.
    using Preview = std::function<std::string(const std::string& path, bool* structured)>;
    AddSectionFilesDialog(const std::string& folder, int filterIndex, bool french, Preview preview,
                          QWidget* parent = nullptr);

    int filterIndex() const;
    // A structured file was previewed while the dialog was open.
    bool structuredSeen() const { return structuredSeen_; }
    QPlainTextEdit* previewPane() const { return preview_; }
    // What the dialog does when its folder or its current file changes.
    void folderChanged(const QString& folder);
    void selectionChanged(const QString& path);

private:
    Preview makePreview_;
    QPlainTextEdit* preview_;
    bool french_;
    bool folderJustChanged_ = false;
    bool structuredSeen_ = false;
};

// The filters of the two dialogs in the interface's language.
QStringList addSectionFilesFilters(bool french);
QStringList importDocumentsFilters(bool french);

}  // namespace orvalin::shell
