// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Reports menu of the main window: the list of contents (in the
// project's and in the other language), the two cross-reference reports,
// renumbering the current section or the whole project to the 2004
// numbering, and converting the section numbers of any text file. Each
// command works on the active project window; a long run over a project
// shows its progress. The reports open in the program's text window.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace orvalin::workspace {
class SectionListPane;
class SectionXrefSource;
}

namespace orvalin::shell {

class AppContext;
class ApplicationCommands;
class MainWindow;
class ProjectFrame;

class ReportCommands : public QObject {
    Q_OBJECT
public:
    ReportCommands(AppContext& ctx, ApplicationCommands& commands);
    ~ReportCommands() override;

    // Adds the Reports menu before the Help menu.
    void installMenu(MainWindow& window);

    void listOfContents(bool otherLanguage);
    void relatedSectionsReport();
    void referencedStandardsReport();
    void renumberSection();
    void renumberProject();
    void convertNumbersInFile();

    QMenu* menu() const { return menu_; }
    // The action here that runs a command of the Section menu's reports and
    // renumbering, with its enabled state brought up to date; null for others.
    QAction* actionFor(int sectionCommand);
    // Seams for the tests: the cross-reference table, the question whether
    // new numbers keep their blanks.
    std::function<std::unique_ptr<workspace::SectionXrefSource>()> xrefSource;
    std::function<bool()> askSpaces;

private:
    ProjectFrame* activeFrame() const;
    workspace::SectionListPane* listPane(ProjectFrame& frame) const;
    // The interface's choice of the project's language (3), or the other one.
    int languageChoice(ProjectFrame& frame, bool other) const;
    void refresh(ProjectFrame& frame);
    void updateActions();
    std::string ui(const char* key, const char* english, const char* french) const;

    AppContext& ctx_;
    ApplicationCommands& commands_;
    QMenu* menu_ = nullptr;
    QAction* locAction_ = nullptr;
    QAction* locOtherAction_ = nullptr;
    QAction* relatedAction_ = nullptr;
    QAction* standardsAction_ = nullptr;
    QAction* renumberSectionAction_ = nullptr;
    QAction* renumberProjectAction_ = nullptr;
    QAction* convertAction_ = nullptr;
};

}  // namespace orvalin::shell
