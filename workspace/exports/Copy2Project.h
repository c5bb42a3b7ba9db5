// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copy2Project asks how the selected sections are copied into another
// project: which versions, whether structured masters go too, and either
// into a new project that takes this project's properties, or by a drag
// into another project window, keeping or dropping each section's own header
// layout and format. DirSelectDialog picks a folder, starting in a given one.

#include <QDialog>

#include <cstdint>
#include <string>

#include "workspace/exports/ProjectExport.h"

namespace orvalin::workspace {

struct CopyChoice {
    int versionChoice = 1;      // radio index: 0, 1, other
    int includeStructured = 1;
    int newProject = 1;
    int keepOwnLayout = 1;
    int keepOwnFormat = 1;

    // The store's copy options: 0x01 keep own header layout, 0x02 keep own
    // format, 0x04 into a new project.
    uint8_t copyOptions() const;
    // selectSection's version mode: 0, 1, or 2 for any other choice.
    int versionMode() const { return versionChoice == 0 ? 0 : versionChoice == 1 ? 1 : 2; }
};

class Copy2Project : public QDialog, public NumberedControls {
    Q_OBJECT
public:
    Copy2Project(bool frenchUi, QWidget* parent = nullptr);
    const CopyChoice& choice() const { return choice_; }
    void accept() override;

private:
    void newProjectLayout(bool newProject);

    CopyChoice choice_;
    QButtonGroup* versions_;
};

class DirSelectDialog {
public:
    DirSelectDialog(QWidget* owner, std::string caption) : owner_(owner), caption_(std::move(caption)) {}
    // Shows the folder browser starting in folder; 1 with folder the chosen
    // path (trailing blanks removed), 0 on Cancel with folder unchanged.
    int browse(std::string& folder);

private:
    QWidget* owner_;
    std::string caption_;
};

// "path   " -> "path".
std::string trimTrailingBlanks(std::string path);

}  // namespace orvalin::workspace
