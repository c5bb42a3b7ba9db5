// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/PrintSetupDialog.h"

#include "shell/windows/formdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>

namespace orvalin::shell {

namespace {

// The page sizes offered: those of North American and European offices.
const QPageSize::PageSizeId kSizes[] = {QPageSize::Letter, QPageSize::Legal, QPageSize::Executive,
                                        QPageSize::Tabloid, QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                        QPageSize::B5};

}  // namespace

// names_ keeps the bare printer names in the order of the list's rows, because the text shown for
// the default printer carries a suffix and could not be handed back as a name.
PrintSetupDialog::PrintSetupDialog(const QStringList& printers, const QString& defaultPrinter,
                                   const PrintSetupChoice& current, bool french, QWidget* parent)
    : QDialog(parent), names_(printers) {
    setObjectName("printSetupDialog");
    setWindowTitle(french ? "Configuration de l'impression" : "Print Setup");
    printers_ = new QComboBox(this);
    printers_->setObjectName("printerName");
    for (const QString& name : printers)
        printers_->addItem(name == defaultPrinter ? name + (french ? " (imprimante implicite)" : " (default printer)")
                                                  : name);
    // A printer chosen earlier but no longer installed gives way to the default. If that is not in
    // the list either, indexOf() yields -1 and the maximum turns it into row 0.
    const QString start = printers.contains(current.printer) ? current.printer : defaultPrinter;
    printers_->setCurrentIndex(std::max<qsizetype>(0, printers.indexOf(start)));

    sizes_ = new QComboBox(this);
    sizes_->setObjectName("pageSize");
    for (QPageSize::PageSizeId id : kSizes) {
        sizes_->addItem(QPageSize::name(id), int(id));
        // A size that is not offered matches no entry, so the combo box stays on the first one
        // added, Letter.
        if (id == current.pageSize)
            sizes_->setCurrentIndex(sizes_->count() - 1);
    }
    portrait_ = new QRadioButton(french ? "Portrait" : "Portrait", this);
    // Both buttons have the dialog as parent, which makes them exclude each other without a button
    // group.
    landscape_ = new QRadioButton(french ? "Paysage" : "Landscape", this);
    (current.orientation == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    orientation->addStretch(1);

    auto* form = new QFormLayout;
    form->addRow(french ? "&Imprimante :" : "&Printer:", printers_);
    form->addRow(french ? "&Format du papier :" : "Paper &size:", sizes_);
    form->addRow(french ? "Orientation :" : "Orientation:", orientation);
    layOutFormDialog(*this, form, french);
}

// Reads the controls as they stand. With no printers installed the current index is -1, and
// value() then gives an empty name instead of failing.
PrintSetupChoice PrintSetupDialog::choice() const {
    PrintSetupChoice c;
    c.printer = names_.value(printers_->currentIndex());
    c.pageSize = QPageSize::PageSizeId(sizes_->currentData().toInt());
    c.orientation = landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return c;
}

}  // namespace orvalin::shell
