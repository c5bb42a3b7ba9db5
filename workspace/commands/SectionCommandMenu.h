// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
// The section commands as menu actions: one QAction per command, laid out
// into the Section menu of the main window or into the section list's
// context menu, enabled, checked and named by the commands' rules.
//
// update() applies the rules of a selection (or disables everything when
// no project list is active); a triggered action reports its command
// number, and whoever runs it asks the rule again.

#include <QObject>

#include <map>

#include "workspace/commands/SectionCommandRules.h"

class QAction;
class QMenu;

namespace orvalin::workspace {

class SectionCommandMenu : public QObject {
    Q_OBJECT
public:
    enum class Layout { MainMenu, ContextMenu };

    SectionCommandMenu(bool frenchUi, QObject* parent = nullptr);

    // Adds the commands to menu (its submenus are made here).
    void fill(QMenu* menu, Layout layout);
    // Applies the rules; null disables every command.
    void update(const RuleContext* context);
    // Commands that another part of the program runs (the reports and the
    // renumbering): whether one can run now, or nothing for the list's own.
    std::function<std::optional<bool>(int command)> externalEnabled;
    QAction* action(int command) const;
    // The submenu headed by a command's group, by its object name.
    const std::map<int, QAction*>& actions() const { return actions_; }

signals:
    void triggered(int command);

private:
    QAction* make(int command);
    QMenu* submenu(QMenu* parent, const char* name, const char* english, const char* french);
    void updateSubmenus();

    bool french_;
    std::map<int, QAction*> actions_;
    std::vector<QMenu*> submenus_;
};

}  // namespace orvalin::workspace
