// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Print Setup: chooses the printer and the page the program prints
// on, and prints nothing. It opens on the printer chosen before in this run,
// else on the system's default printer, which the list marks as such.

#include <QDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QRadioButton;

namespace orvalin::shell {

// What print setup chose.
struct PrintSetupChoice {
    QString printer;
    QPageSize::PageSizeId pageSize = QPageSize::Letter;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool operator==(const PrintSetupChoice&) const = default;
};

class PrintSetupDialog : public QDialog {
    Q_OBJECT
public:
    // printers: the installed printers; defaultPrinter: the system's default
    // (may be empty); current: the choice so far (its printer empty: none yet).
    PrintSetupDialog(const QStringList& printers, const QString& defaultPrinter, const PrintSetupChoice& current,
                     bool french, QWidget* parent = nullptr);

    PrintSetupChoice choice() const;
    QComboBox* printerBox() const { return printers_; }

private:
    QStringList names_;
    QComboBox* printers_;
    QComboBox* sizes_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
};

}  // namespace orvalin::shell
