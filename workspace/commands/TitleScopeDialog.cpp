// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/TitleScopeDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvalin::workspace {

// Offers the three title scopes as radio buttons and turns the checked one into a scope number.
// The button ids are the row numbers of the text table, so the order of its rows fixes what the
// constructor preselects and what scope() and askTitlesScope() return.
TitleScopeDialog::TitleScopeDialog(int initial, bool fr, QWidget* parent)
    : QDialog(parent), group_(new QButtonGroup(this)) {
    setWindowTitle(fr ? "Titres en majuscules" : "Upper-Case Titles");
    auto* layout = new QVBoxLayout(this);
    const char* const texts[3][2] = {{"Header and body", "En-tête et corps"},
                                     {"Header only", "En-tête seulement"},
                                     {"Body only", "Corps seulement"}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(texts[i][fr ? 1 : 0]), this);
        group_->addButton(b, i);
        layout->addWidget(b);
    }
    // A value outside 0 to 2 has no button to look up and leaves the group unchecked.
    if (initial >= 0 && initial <= 2)
        group_->button(initial)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (fr)
        buttons->button(QDialogButtonBox::Cancel)->setText("Annuler");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int TitleScopeDialog::scope() const {
    const int chosen = group_->checkedId();
    // With nothing checked checkedId() gives -1, which becomes 0 here, so OK without a choice
    // means header and body.
    return chosen == 1 || chosen == 2 ? chosen : 0;
}

int askTitlesScope(int initial, bool frenchUi, QWidget* parent) {
    TitleScopeDialog dialog(initial, frenchUi, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.scope() : -1;
}

}  // namespace orvalin::workspace
