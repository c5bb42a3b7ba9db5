// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The install's progress window with its Cancel button, and the message
// boxes of the install: the engine's feedback on screen.

#include <QPointer>
#include <QProgressDialog>

#include "shell/installer/InstallerEngine.h"

class QWidget;

namespace orvalin::shell::installer {

class KRVInstallProgress : public InstallerFeedback {
public:
    explicit KRVInstallProgress(QWidget* parent, bool frenchInterface);
    ~KRVInstallProgress() override;

    bool openProgress() override;
    void setProgressRange(int total, int step) override;
    void setProgressPosition(int position) override;
    void closeProgress() override;
    // Lets the window repaint and take the Cancel click.
    bool pump() override;
    void message(Icon icon, const std::string& text) override;

    bool cancelled() const { return cancelled_; }

private:
    QWidget* parent_;
    bool french_;
    QPointer<QProgressDialog> dialog_;
    bool cancelled_ = false;
};

}  // namespace orvalin::shell::installer
