// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands that belong to no one window: new and open projects (also from
// the recent-file list, the command line, a second start and a dropped file),
// save, save as and close of the active project, clearing the recent-file
// list, print setup, the contents help, the sample project and the about box.
//
// Each open project is a ProjectFrame in the main window's MDI area. The
// commands need the program's store and settings (KRVPIO and SYSIO); with
// the fakes of the shell's tests they are disabled and open nothing.
//
// Prompts go through replaceable functions so that tests answer them.

#include "shell/windows/MainWindow.h"
#include "shell/windows/PrintSetupDialog.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;

namespace orvalin::store {
class KRVPIO;
class SYSIO;
}

namespace orvalin::shell {

class AppContext;
struct CommandLine;
class ProjectFrame;
class ReportCommands;
class SectionMenu;

class ApplicationCommands : public QObject {
    Q_OBJECT
public:
    explicit ApplicationCommands(AppContext& ctx);
    ~ApplicationCommands() override;

    // Adds the commands to the main window's File and Help menus and its toolbar.
    void installMenus(MainWindow& window);

    // The start-up shell command: the named file, else File New; false ends the program.
    bool processShellCommand(const CommandLine& cl);
    // File New: at start-up with OpenLastProject the newest recent ".spp"
    // (when it exists and is not empty), else a new project.
    ProjectFrame* fileNew();
    ProjectFrame* newProject();
    // The application's document opening: an open project is brought to the
    // front; ".prj" files are imported; a project that opened joins the
    // recent-file list. Null when nothing opened.
    ProjectFrame* openDocumentFile(const std::string& path);
    void openProject();
    void openOldProject();
    bool saveActive();
    bool saveActiveAs();
    bool closeActive();
    void clearRecentFiles();
    // Asks, then puts the built-in preferences back (written at exit).
    void resetPreferences();
    // Chooses the program's printer and page (prints nothing); without any
    // printer says that the default printer is unavailable.
    void printSetup();
    // The system preferences sheet over the live settings; the dialog's result.
    int systemPreferences();
    // The project properties sheet of the active project window; 0 when none.
    int projectProperties();
    // Help on a topic of a sheet or page: the contents help of the interface language.
    void showHelpTopic(int topic);
    const PrintSetupChoice& printSetupChoice() const { return printChoice_; }
    void contentsHelp(bool french);
    // The sample project and its instructions; the project's window or null.
    ProjectFrame* openSampleProject();
    // The division-titles window (one at a time); null when the database cannot be had.
    QWidget* openDivisionTitles();
    // The running-header designer of the active project; false without one.
    bool openHeaderWindow();
    void about();

    ProjectFrame* activeProjectFrame() const;
    ProjectFrame* findProjectFrame(int slot) const;
    // The Section menu (section commands, adding files, importing documents).
    SectionMenu* sectionMenu() const { return sectionMenu_.get(); }
    // The project windows as the main window reaches them.
    WorkspaceLink& projectWindows();
    // A project slot is free (File New and File Open are enabled).
    bool slotFree() const;
    bool available() const { return io_ && sysio_; }
    // The about box's text.
    std::string aboutText() const;

    // File prompts for other parts of the program: the file must exist; path
    // is the initial and the chosen file; true when one was chosen.
    bool promptFileOpenProject(std::string& path);
    bool promptFileOpenDivn(std::string& path);
    bool promptFileOpenAny(std::string& path);
    // Several files from the remembered multi-file folder, the last chosen
    // first (the list is emptied first); the folder becomes the first one's.
    // A selection of any length is taken.
    bool promptFileOpenMulti(std::vector<std::string>& paths);

    // Seams: the open-file prompts (folder or initial path, filter) and where
    // a new project window's save prompts go.
    std::function<std::optional<std::string>(const std::string& folder, const std::string& filter)> promptOpen;
    std::function<std::vector<std::string>(const std::string& folder, const std::string& filter)> promptOpenMany;
    std::function<void(ProjectFrame&)> frameCreated;
    // The installed printers and the system's default one, and the run of
    // the print-setup dialog (true when it ended with OK).
    std::function<QStringList()> installedPrinters;
    std::function<QString()> defaultPrinter;
    std::function<bool(PrintSetupDialog&)> runPrintSetup;

private:
    ProjectFrame* makeFrame(int kind);
    bool saveActiveProject(bool underNewName);
    // The open-file prompt from the remembered folder, which becomes the chosen file's.
    void promptAndOpen(std::string& folder, const std::string& filter);
    void showFrame(ProjectFrame* frame);
    // The main window's title names the active project.
    void showActiveProjectTitle();
    void updateActions();
    std::string ui(const char* key, const char* english, const char* french) const;

    class ProjectWindows;
    AppContext& ctx_;
    std::unique_ptr<ProjectWindows> windows_;
    std::unique_ptr<SectionMenu> sectionMenu_;
    store::KRVPIO* io_ = nullptr;
    store::SYSIO* sysio_ = nullptr;
    // The printer and page print setup chose (the application's, kept for the run).
    PrintSetupChoice printChoice_;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* clearRecentAction_ = nullptr;
    QAction* headerDesignerAction_ = nullptr;
    QAction* projectPropertiesAction_ = nullptr;
    QAction* contentsEnglish_ = nullptr;
    QAction* contentsFrench_ = nullptr;
    // The Reports menu.
    std::unique_ptr<ReportCommands> reports_;
};

// Opens the projects linked from slot read-only and binds each to its link
// entry; how many were opened. Links leading out of the linking project's
// folder tree, and files that do not open or load, are skipped.
int openLinkedProjects(store::KRVPIO& io, int slot);

}  // namespace orvalin::shell
