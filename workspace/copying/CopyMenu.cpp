// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/copying/CopyMenu.h"

#include <QMenu>

#include "workspace/copying/SectionCopying.h"
#include "workspace/exports/Copy2Project.h"
#include "workspace/list/SectionListView.h"

namespace orvalin::workspace {

// Puts the copy entry into a list's context menu and carries the chosen command on to the store
// copy. The constructor wraps the view's extendMenu and listens for its commands; an accepted
// dialog leads to copy(). The wrapper holds a pointer to this object, so the object must live as
// long as the view can open its menu.
ListCopyMenu::ListCopyMenu(SectionListView& view, QObject* parent) : QObject(parent), view_(view) {
    auto previous = std::move(view.extendMenu);
    view.extendMenu = [this, previous](QMenu& menu) {
        if (previous)
            previous(menu);
        const bool fr = view_.viewers().frenchUi();
        QAction* a = menu.addAction(fr ? "Copier dans un projet..." : "Copy to Project...");
        a->setData(kCopyToProject);
        a->setEnabled(view_.collectSelectedSections(true, false, nullptr) > 0);
    };
    connect(&view, &SectionListView::commandRequested, this, [this](int command, uint16_t) {
        if (command != kCopyToProject || view_.collectSelectedSections(true, false, nullptr) < 1)
            return;
        Copy2Project dialog(view_.viewers().frenchUi(), &view_);
        if (dialog.exec() == QDialog::Accepted)
            copy(dialog.choice());
    });
}

void ListCopyMenu::copy(const CopyChoice& choice) {
    std::vector<uint16_t> rows;
    view_.collectSelectedSections(false, false, &rows);
    // The hooks are copied, so the replaced showSelected holds for this run only and the view's
    // own set stays unchanged.
    CopyHooks hooks = view_.copyHooks;
    hooks.showSelected = [this] { view_.showSelectedCount(); };
    copySectionsToProject(view_.viewers().store(), view_.viewers().slot(), choice, rows, hooks);
}

}  // namespace orvalin::workspace
