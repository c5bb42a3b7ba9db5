// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice of where a section's title is upper-cased: the running header
// and the body, the header only, or the body only.

#include <QDialog>

class QButtonGroup;

namespace orvalin::workspace {

class TitleScopeDialog : public QDialog {
    Q_OBJECT
public:
    // initial: 0 header and body, 1 header, 2 body (others: none chosen).
    TitleScopeDialog(int initial, bool frenchUi, QWidget* parent = nullptr);
    // The chosen scope: 1 or 2 as chosen, else 0.
    int scope() const;
    QButtonGroup* choices() const { return group_; }

private:
    QButtonGroup* group_;
};

// Runs the dialog: the scope, or -1 when cancelled.
int askTitlesScope(int initial, bool frenchUi, QWidget* parent);

}  // namespace orvalin::workspace
