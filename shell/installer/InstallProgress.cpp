// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/installer/InstallProgress.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace orvalin::shell::installer {

// Shows the engine's feedback in a Qt progress dialog and message boxes. The install runs on the
// calling thread, so the window repaints and Cancel is noticed only when events are processed,
// chiefly in pump. A click sets cancelled_, which pump returns until openProgress clears it.
KRVInstallProgress::KRVInstallProgress(QWidget* parent, bool frenchInterface)
    : parent_(parent), french_(frenchInterface) {}

KRVInstallProgress::~KRVInstallProgress() { closeProgress(); }

bool KRVInstallProgress::openProgress() {
    cancelled_ = false;
    dialog_ = new QProgressDialog(QString::fromUtf8(french_ ? "Installation des devis directeurs..."
                                                            : "Installing the master library..."),
                                  QString::fromUtf8(french_ ? "Annuler" : "Cancel"), 0, 100, parent_);
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(0);
    // Reaching the maximum would otherwise hide or reset the dialog; the engine closes it itself.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // The lambda holds this, so the dialog must not outlive the object; the destructor closes it.
    QObject::connect(dialog_, &QProgressDialog::canceled, [this] { cancelled_ = true; });
    dialog_->show();
    QCoreApplication::processEvents();
    return true;
}

void KRVInstallProgress::setProgressRange(int total, int) {
    if (dialog_)
        dialog_->setRange(0, total);
}

void KRVInstallProgress::setProgressPosition(int position) {
    // Positions can run past the total, so 105 of 100 is shown as 100.
    if (dialog_)
        dialog_->setValue(std::min(position, dialog_->maximum()));
}

void KRVInstallProgress::closeProgress() {
    if (dialog_) {
        dialog_->hide();
        // The QPointer turns null on deletion, which makes a second close harmless.
        delete dialog_;
    }
}

bool KRVInstallProgress::pump() {
    QCoreApplication::processEvents();
    return cancelled_;
}

void KRVInstallProgress::message(Icon icon, const std::string& text) {
    QMessageBox box(icon == Icon::Error     ? QMessageBox::Critical
                    : icon == Icon::Warning ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    QCoreApplication::applicationName(), QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

}  // namespace orvalin::shell::installer
