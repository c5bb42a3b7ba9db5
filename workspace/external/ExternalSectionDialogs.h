// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialogs of external sections and project links. Each works on a copy
// of its record (ExternalSections.h, ProjectLinks.h), fills its widgets from
// it and writes it back on OK after the checks the user must pass; the
// adding and editing themselves are the records' business.

#include <QDialog>

#include "workspace/external/ExternalSections.h"
#include "workspace/external/ProjectLinks.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// Adding one external entry, or the entries of a list file.
class AddExternalSectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddExternalSectionDialog(ExternalSectionSpec& spec, QWidget* parent = nullptr);
    void accept() override;
    // Works out which controls are enabled (after any change of kind,
    // list-file box, file mode or deletion box).
    void updateEnabling();

    QButtonGroup* kindGroup;
    QCheckBox* useList;
    QLineEdit *number, *title, *headerDate, *pageCount, *filePath, *secondPath, *listFile;
    QComboBox* language;
    QCheckBox *flag1200, *deletion;
    QButtonGroup *usageGroup, *fileModeGroup;
    QPushButton *chooseFiles, *chooseList;

private:
    ExternalSectionSpec& spec_;
};

// Editing one external entry; a new file may be chosen for it.
class EditExternalSectionDialog : public QDialog {
    Q_OBJECT
public:
    EditExternalSectionDialog(ExternalSectionSpec& spec, QWidget* parent = nullptr);
    void accept() override;
    void updateEnabling();

    QLineEdit *number, *title, *headerDate, *pageCount, *secondPath;
    QComboBox* language;
    QCheckBox *flag1200, *deletion;
    QButtonGroup *usageGroup, *fileModeGroup;
    QCheckBox* options[4];
    QPushButton* chooseNewFile;

private:
    ExternalSectionSpec& spec_;
    std::string newFile_;
};

// A link to another project.
class AddLinkToProjectDialog : public QDialog {
    Q_OBJECT
public:
    AddLinkToProjectDialog(ProjectLinkSpec& spec, store::KRVPIO& io, QWidget* parent = nullptr);
    void accept() override;
    // Takes path as the chosen project: its title shows, its release is remembered.
    void chooseProject(const std::string& path);

    QButtonGroup* kindGroup;
    QLineEdit *title, *projectPath, *secondPath;
    QCheckBox* flag1296;
    QButtonGroup* pathModeGroup;

private:
    ProjectLinkSpec& spec_;
    store::KRVPIO& io_;
    std::string release_;
};

}  // namespace orvalin::workspace
