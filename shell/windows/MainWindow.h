// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's main window: a multiple-document frame (a QMdiArea inside a
// QMainWindow) with the toolbar, a status bar of four text panes, the window
// placement kept in the profile, and the program's private messages.
//
// The messages are a typed dispatch: send() is a direct call that returns the
// handler's result, post() queues the message for the event loop (the editor's
// ready-to-print report is the only one posted). A message for a project slot
// that has no project window is dropped, or for WM_EDITOR_CLOSED handed to the
// store-level worker. The window is also the program's MessageSink: status
// texts go to pane 0, message boxes are QMessageBoxes.
//
// Status panes: 0 messages, 1 header layout description, 2 auto-save state,
// 3 cleared by project windows. Pane 0 is cleared when the user starts
// something in the window (a click, a key, a menu), so that it only ever
// shows the result of what was done last. Texts of posted messages are copied, so a
// sender's buffer may go away at once.

#include "platform/MessageSink.h"
#include "shell/app/AppServices.h"
#include "shell/windows/ImageLst.h"
#include "shell/app/windowplacement.h"

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QMdiArea;
class QMenu;

namespace orvalin::shell {

class AppContext;

// A project list view as the main window reaches it (the workspace's).
using workspace::ProjectViewLink;

// The active project window (the project frame), as the main window reaches it.
class ProjectWindowLink {
public:
    virtual ~ProjectWindowLink() = default;
    virtual bool hasListView() const = 0;
    // The frame's list switches: 1 view by division, 2 structured sections, 4 retired sections.
    virtual int listSwitch(int which) const = 0;
    virtual void setListSwitch(int which, int value) = 0;
    // Makes the viewers' next build re-fit the list's columns.
    virtual void markViewersForRefit() = 0;
    virtual void refreshViews() = 0;
    // Has an open header designer (with a view) take the project's header
    // again; false when there is none.
    virtual bool headerDesignerTakeChanges() = 0;
};

// What the project workspace offers the main window.
class WorkspaceLink {
public:
    virtual ~WorkspaceLink() = default;
    virtual ProjectViewLink* findProjectView(int slot) = 0;
    virtual ProjectWindowLink* activeProjectWindow() = 0;
    // The store-level worker for an editor command without a project view.
    virtual void applyEditorCommand(int command, uint16_t code, uint32_t value) = 0;
};

enum class MessageId : int {
    EditorClosed = 100,
    EditorDisconnected = 101,
    EditorViewDestroyed = 102,
    StatusMessage = 104,
    StatusPane2 = 105,
    StatusPane3 = 106,
    StatusPane1 = 107,
    EditorCommand = 109,
    ListOptionsChanged = 110,
    ProjectHeaderChanged = 111,
    QueryLineLength = 112,
};

// One private message: the two words and, where the message carries a text
// (status message with wParam non-zero, status panes), the text itself.
struct MainMessage {
    MessageId id;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    std::string text;
};

enum class ShowCommand { Hide = 0, Normal = 1, Maximised = 3 };

class MainWindow : public QMainWindow, public platform::MessageSink {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& context);
    ~MainWindow() override;

    // Direct call; the handler's result (the line length for +112, else 0).
    long send(const MainMessage& m);
    // Queued to the event loop.
    void post(MainMessage m);

    // Handlers, one per message.
    void onEditorClosed(int command, uint16_t code);
    void onEditorDisconnected(uint16_t code);
    // Closes the first open editor document of the code's slot opened as or
    // now holding code; whether one was found.
    bool closeSectionEditor(uint16_t code);
    void onEditorViewDestroyed(uint16_t code);
    void onStatusMessage(const std::string& text);
    void onStatusMessageId(int id);
    void setPaneText(int pane, const std::string& text);
    void onEditorCommand(uint32_t wParam, uint32_t lParam);
    void onListOptionsChanged(int which, int value);
    void onProjectHeaderChanged(int slot);
    int onQueryLineLength(int slot);

    std::string paneText(int pane) const;
    QMdiArea* mdiArea() const { return mdi_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }
    // Lists the open windows at the end of the Window menu (done each time it opens).
    void refreshWindowList();

    // Placement from the profile; see windowplacement.h.
    void restoreWindowPlacement(ShowCommand show);
    void saveWindowPlacement();
    // The placement used when the saved one is missing or unusable.
    PlacementRect defaultPlacement() const;

    // Rebuilds the recent-file entries of the File menu.
    void refreshRecentFiles();

    // The window's title names the active project ("Job.spp - KRV-Edit
    // Professional"), whether or not its window is maximised; empty: no project.
    void setActiveProjectTitle(const QString& project);
    QString expectedTitle() const;

    // The wait before a ready-to-print report falls back to a type-6 section (tests shorten it).
    void setWaitFunction(std::function<void(int ms)> wait) { wait_ = std::move(wait); }

    // MessageSink
    void statusText(const std::string& text) override { onStatusMessage(text); }
    void statusString(int id) override { onStatusMessageId(id); }
    platform::MsgAnswer messageBox(const platform::MessageBoxRequest& request) override;

signals:
    void messageHandled(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void letEditorsFollow();
    EditorDocumentLink* findEditorDocument(int slot, uint16_t code, bool beforeFirstSave) const;
    std::string ui(const char* key, const char* english, const char* french) const;
    void buildMenusAndToolbar();

    AppContext& ctx_;
    QMdiArea* mdi_ = nullptr;
    QLabel* panes_[4] = {};
    QMenu* fileMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* windowListSeparator_ = nullptr;
    std::vector<QAction*> windowActions_;
    QAction* recentSeparator_ = nullptr;
    std::vector<QAction*> recentActions_;
    std::function<void(int)> wait_;
    bool placementSaved_ = false;
    QString activeProject_;

public:
    // The two icons a drag between project windows shows (image 1 is dragged).
    ImageLst dragImages;
    // Drag state shared by the project windows.
    int dragInProgress = 0;
    uint8_t dragCopyOptions = 0;
    int dragSourceSlot = 0xFFFF;
    // Open division-titles documents.
    int divisionTitlesCount = 0;
};

}  // namespace orvalin::shell
