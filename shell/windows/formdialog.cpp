// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/formdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvalin::shell {

// Finishes a dialog whose fields are already in form, by adding the buttons, connecting them and
// stacking both in one layout.
void layOutFormDialog(QDialog& dialog, QFormLayout* form, bool french) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    if (french)
        buttons->button(QDialogButtonBox::Cancel)->setText("Annuler");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A widget takes only one layout, so the dialog must arrive without one. It then owns the
    // layout, the form and the buttons.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

}  // namespace orvalin::shell
