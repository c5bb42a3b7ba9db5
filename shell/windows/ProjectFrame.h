// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project window: one MDI child per open project, split into three
// columns: the section list under its strip of switches, the section tree
// under its own strip, and the preview of a section.
//
// The frame owns its project document (and with it the project's slot until
// the document closes). The list, tree and preview panes are empty
// placeholders until the project workspace fills them through the
// ProjectPaneFactory held by the application context; the frame keeps the
// three list switches (view by division, structured sections, retired
// sections, starting from the preferences) and the count of hidden
// structured sections for the views to read.
//
// Column widths follow the rules of framelayout.h when the window is resized
// and when the list's switches change what it shows, raised to what the list
// and the tree need in this platform's fonts; a change of focus leaves them
// alone. The status bar's auto-save pane shows the active project's state and
// is cleared when the window goes.

#include "shell/windows/MainWindow.h"
#include "shell/windows/framelayout.h"
#include "store/documents/ProjectDocument.h"

#include <QMdiSubWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSplitter;

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::shell {

class AppContext;
class ProjectFrame;

// What fills a project window's panes: the project workspace. Until one is
// installed in the application context the panes stay empty.
class ProjectPaneFactory {
public:
    virtual ~ProjectPaneFactory() = default;
    // The section list of the frame's project (frame.slot()); null leaves the pane empty.
    virtual QWidget* makeListView(ProjectFrame& frame) = 0;
    virtual QWidget* makeTreeView(ProjectFrame&) { return nullptr; }
    virtual QWidget* makePreview(ProjectFrame&) { return nullptr; }
    // Rebuilds the frame's views from the store (the slot may have changed);
    // refit: the list's columns are fitted anew.
    virtual void refreshViews(ProjectFrame&, bool refit) {}
    // The 12-bit codes of the list's rows that stand for a section.
    virtual std::vector<uint16_t> listedSectionCodes(ProjectFrame&) { return {}; }
    // The pixels the list's columns other than the title need in its fonts,
    // frame and scroll bar included; 0 when unknown.
    virtual int listFixedColumnsWidth(ProjectFrame&) { return 0; }
    // The pixels the list's widest title needs; 0 when unknown.
    virtual int listTitleWidth(ProjectFrame&) { return 0; }
    // The pixels the tree needs to show its item texts whole, its frame
    // included; 0 when unknown.
    virtual int treeContentWidth(ProjectFrame&) { return 0; }
};

// The strip above the section list.
class ListStrip : public QWidget {
    Q_OBJECT
public:
    ListStrip(AppContext& ctx, ProjectFrame& frame);
    // Shows the share of the project's room that count sections take; the percentage.
    int showCapacity(int sectionCount);
    void showHiddenCount(int count);
    QCheckBox* byDivision() const { return byDivision_; }
    QCheckBox* structured() const { return structured_; }
    QCheckBox* retired() const { return retired_; }
    QString capacityText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void switchClicked(int which, bool on);
    AppContext& ctx_;
    ProjectFrame& frame_;
    QCheckBox* byDivision_;
    QCheckBox* structured_;
    QCheckBox* retired_;
    QLabel* capacity_;
    QLineEdit* hidden_;
};

// The strip above the section tree.
class TreeStrip : public QWidget {
    Q_OBJECT
public:
    TreeStrip(AppContext& ctx, ProjectFrame& frame);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    ProjectFrame& frame_;
};

class ProjectFrame : public QMdiSubWindow, public ProjectWindowLink, private store::ProjectDocumentHost {
    Q_OBJECT
public:
    enum class Pane { ListStrip, List, TreeStrip, Tree, Preview };

    // The document is made for kind (3 project, 5 old-format import) over the program's store.
    ProjectFrame(AppContext& ctx, store::KRVPIO& io, store::SYSIO& settings, int kind);
    ~ProjectFrame() override;

    store::ProjectDocument& document() { return *doc_; }
    store::KRVPIO& store() { return io_; }
    int slot() const { return doc_->slot(); }
    // The window title: the document's, marked when the project is read-only.
    void updateTitle();

    // Asks the workspace for the views, once the document holds its project.
    void fillPanes();
    QWidget* pane(Pane which) const;
    // Puts w in place of the pane's current widget (the frame owns it).
    void setPane(Pane which, QWidget* w);
    ListStrip* listStrip() const { return listStrip_; }

    ColumnWidths columnWidths() const;
    void applyColumnWidths(const ColumnWidths& w);
    // The pane that became active: shows the auto-save state (a strip hands
    // the focus to the view below it).
    void showAutoSaveState(Pane activated);
    // What the list and the tree need to stay usable in their fonts.
    ColumnMinimums columnMinimums();

    // Switches (1 view by division, 2 structured sections, 4 retired sections).
    int viewByDivision = 0;
    int structuredSections = 0;
    int retiredSections = 0;
    int hiddenSections = 0;
    // Set by the switch changes that need the list's columns fitted anew.
    bool refitPending = false;
    // Runs the size rules once the splitter has its new width (and when a
    // view's needs changed).
    void scheduleColumnSizing();

    // ProjectWindowLink
    bool hasListView() const override;
    int listSwitch(int which) const override;
    void setListSwitch(int which, int value) override;
    void markViewersForRefit() override { refitPending = true; }
    void refreshViews() override;
    bool headerDesignerTakeChanges() override;

    // Seams of the save prompts (tests answer them).
    std::function<std::optional<std::string>(const std::string& proposed)> promptSave;
    std::function<platform::MsgAnswer(const std::string& title)> askSave;
    // Called once the window has closed its project.
    std::function<void(ProjectFrame&)> closed;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ProjectDocumentHost
    std::optional<std::string> promptSavePath(const std::string& proposed) override;
    platform::MsgAnswer askSaveChanges(const std::string& title) override;
    std::vector<uint16_t> listedSectionCodes() override;
    bool closeSectionEditor(uint16_t codenum) override;
    int openLinkedProjects(int slot) override;
    void refreshViews(int slot) override;
    void savedAs(const std::string& path) override;

    int clientWidth() const;
    // The pane that holds a widget, if any.
    std::optional<Pane> paneHolding(const QWidget* w) const;
    // The widest the list column becomes in the list's fonts.
    int listCap();

    AppContext& ctx_;
    store::KRVPIO& io_;
    // The reader of old-format projects that an import document uses; made
    // before the document and dropped after it.
    std::unique_ptr<store::OldProjectImporter> oldProjects_;
    std::unique_ptr<store::ProjectDocument> doc_;
    QSplitter* main_ = nullptr;
    QSplitter* listColumn_ = nullptr;
    QSplitter* treeColumn_ = nullptr;
    ListStrip* listStrip_ = nullptr;
    TreeStrip* treeStrip_ = nullptr;
    bool clientCreated_ = false;
    bool resizePending_ = false;
    bool hasListView_ = false;
    QMetaObject::Connection focusWatch_;
};

}  // namespace orvalin::shell
