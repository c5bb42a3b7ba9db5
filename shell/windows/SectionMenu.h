// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Section menu of the main window: the section commands of the active
// project window's list (enabled by their rules, as the menu opens and as
// the selection changes), adding section files and importing documents
// into the active project, and File's command that edits one section file
// in a project made around it.
//
// Prompts go through replaceable functions so that tests answer them.
//
// The menu's title is in the menu bar from the start; its commands (none
// has a shortcut) are made after the main window first paints, or sooner
// when the menu opens or they are asked for.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace orvalin::text {
class TextConverters;
}

namespace orvalin::workspace {
class SectionCommandMenu;
class SectionListPane;
}  // namespace orvalin::workspace

namespace orvalin::shell {

class AppContext;
class ApplicationCommands;
class MainWindow;
class ProjectFrame;

class SectionMenu : public QObject {
    Q_OBJECT
public:
    SectionMenu(AppContext& ctx, ApplicationCommands& commands);
    ~SectionMenu() override;

    void install(MainWindow& window);
    // Applies the rules of the active list (every command off without one).
    void update();
    // The commands of the Section menu that another menu's object runs: the
    // action that runs a command there, or null for the list's own.
    std::function<QAction*(int command)> externalAction;
    workspace::SectionListPane* activePane() const;
    QMenu* menu() const { return menu_; }
    // The section commands, made now if they were not yet.
    workspace::SectionCommandMenu* commands();

    // 32819: the chosen section files are added to the active project; how many were handed on.
    int addSectionFiles();
    // 32818: the chosen documents are imported into the active project.
    int importDocuments();
    // 32791: one section file in a project of its own, opened in the editor.
    ProjectFrame* editSectionFile();

    // The prompts: chosen paths (empty: cancelled), and for add-files the
    // filter index and whether a structured file was previewed.
    struct AddChoice {
        std::vector<std::string> paths;
        int filterIndex = 0;
        bool structuredSeen = false;
    };
    std::function<AddChoice(const std::string& folder, int filterIndex)> promptAddFiles;
    std::function<std::vector<std::string>(const std::string& folder)> promptImportFiles;
    std::function<std::optional<std::string>(const std::string& folder)> promptSectionFile;
    // The converters the import uses (null: the program's).
    text::TextConverters* converters = nullptr;

private:
    void scheduleUpdate();
    // Makes the menu's items once.
    void fillMenu();

    AppContext& ctx_;
    ApplicationCommands& app_;
    QMenu* menu_ = nullptr;
    workspace::SectionCommandMenu* commands_ = nullptr;
    QAction* addFiles_ = nullptr;
    QAction* importFiles_ = nullptr;
    QMetaObject::Connection watched_;
    bool updatePending_ = false;
};

}  // namespace orvalin::shell
