// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a project window shows of its sections: the list (SectionListView)
// and the tree of version chains, both built by one PFileViewers that the
// pane owns. The window hands its switches in through switches() and asks
// for a refresh; everything else is the list's own.

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

class QMenu;
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

#include "workspace/commands/HeaderWindow.h"
#include "workspace/commands/SectionCommandRules.h"
#include "workspace/editing/EditorEvents.h"
#include "workspace/headers/HeaderDesignerLink.h"
#include "workspace/list/PFileViewers.h"
#include "workspace/list/PaintFollower.h"
#include "workspace/list/SectionStatistics.h"
#include "workspace/list/SectionListView.h"

namespace orvalin::workspace {

// The section tree: the project root, one node per version chain, the
// chain's versions under it. Its column is as wide as its texts; a narrower
// tree scrolls sideways rather than cutting them.
//
// A tree of more than kItemsAtOnce nodes gets the items it shows first at
// once and the rest as soon as its window has painted (or when a section is
// selected in it before that); it then fits its column again and says so
// through itemsCompleted().
class SectionTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr size_t kItemsAtOnce = 128;

    explicit SectionTreeView(QWidget* parent = nullptr);
    ~SectionTreeView() override;
    void fill(const PFileViewers& viewers);
    // Selects the version node of a section; false when it has none.
    bool selectSection(uint16_t codenum);
    bool busy() const { return busy_; }
    // What the tree needs to show its item texts whole: its column, frame
    // and vertical scroll bar.
    int contentWidth() const;
    // Whether items are still to be made.
    bool itemsPending() const { return pending_ != nullptr; }
    // Makes the items still to be made.
    void completeItems();

signals:
    void itemsCompleted();

private:
    struct PendingItems;
    // Makes items for the nodes on the work's stack, in the order the tree
    // shows them, until budget items were made.
    static void makeItems(const std::vector<TreeNode>& nodes, PendingItems& work, size_t budget);

    bool busy_ = false;
    std::unique_ptr<PendingItems> pending_;
    PaintFollower* afterPaint_;
};

class ListOutputCommands;

class HeaderChange;
class ListSectionRows;
class SectionCommandMenu;
class SectionCommands;
class SectionEditing;
class TDDEClient;

// The pane is also its project's list view as the main window reaches it:
// once attachEditor() has given it the editor link, opening a row hands the
// section to the editor and the editor's results come back through it.
class SectionListPane : public QWidget, public ProjectViewLink {
    Q_OBJECT
public:
    // switches: the window's (null: the settings' view-by-division and retired switches).
    SectionListPane(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles, int slot,
                    const ListSwitches* switches = nullptr, QWidget* parent = nullptr);
    ~SectionListPane() override;

    PFileViewers& viewers() { return *viewers_; }
    SectionListView* view() const { return view_; }
    // The window's switches; read at every refresh.
    ListSwitches& switches() { return switches_; }
    // A tree that follows the list (owned by whoever places it).
    SectionTreeView* makeTree(QWidget* parent = nullptr);

    // Reads the store again and rebuilds list and tree; refit fits the columns anew.
    void refresh(bool refit);
    // The 12-bit codes of the rows that stand for a section.
    std::vector<uint16_t> listedSectionCodes() const;

    // Opening a row (double click, the context menu's open commands) opens
    // its section in the external editor through client; the run's reports
    // go to events. interfaceFrench chooses the index file's extension.
    void attachEditor(TDDEClient& client, EditorEvents& events, bool interfaceFrench);
    // What the last parse of a structured section left (the program's
    // structured reader); with it, opening a structured section first asks
    // for its filter, without it the section is copied unfiltered.
    void setSectionStatistics(std::unique_ptr<SectionStatisticsSource> source) { statistics_ = std::move(source); }
    // The editor operations of this project; null before attachEditor().
    SectionEditing* editing() const { return editing_.get(); }

    // The section commands: what their rules read of this list, and running
    // one (only when its rule enables it; true when it ran).
    RuleContext ruleContext() const;
    bool runCommand(int command);
    // The scope of an upper-casing of titles (-1 cancelled); the dialog by default.
    std::function<int()> askTitleScope;
    HeaderWindow* headerWindow() const { return headerWindow_; }

    // The header window becomes the running-header designer that factory
    // makes; without one a plain header window stands in.
    void setHeaderDesignerFactory(HeaderDesignerFactory factory) { designerFactory_ = std::move(factory); }
    // Opens the designer on the current section, or brings it to the front.
    void openHeaderWindow();
    // The open designer, or null.
    HeaderDesignerLink* headerDesigner() const;
    // The project's font or header layout changed: the designer takes them again.
    bool headerDesignerTakeChanges();
    // The designer's edits applied over the sections.
    HeaderChange* headerChange() const { return headerChange_.get(); }

    // A project made around one section file: adds the file as its section
    // and opens that in the editor. 0, or the result of adding the file.
    int addAndEditSectionFile(const std::string& path);

    // ProjectViewLink: forwarded to the editor operations.
    void onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) override;
    bool isWrapperProject() const override;
    void writeBackSectionFile(uint16_t code) override;
    void closeProjectDocument() override;
    void updateEditorViews() override;

    // Command 32775: adds external sections as the dialog asks.
    void addExternalSections();
    // Command 32877: adds a link to another project as the dialog asks.
    void linkToProject();
    // Edits an external entry in its dialog: 1 handled (or open in an
    // editor), 0 otherwise; refusals go to the status line.
    int editExternalSection(uint16_t code, int rowImage);

protected:
    // The designer closed by its own window keeps its place for the next opening.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The selection changed: the commands' rules may say otherwise now.
    void selectionChanged();

private:
    void toggleHeaderWindow(uint16_t code);
    void openHeaderDesigner(uint16_t code);
    // Shows the section's header in the designer (and remembers it as shown).
    void drawDesignerHeader(uint16_t code);
    // The list's selection moved to code: the designer follows it.
    void designerFollows(uint16_t code);
    // The image of the first list row showing the section (0 none).
    int rowImageOf(uint16_t code) const;

    std::unique_ptr<PFileViewers> viewers_;
    ListSwitches switches_;
    SectionListView* view_;
    QPointer<SectionTreeView> tree_;
    std::unique_ptr<ListSectionRows> editorRows_;
    std::unique_ptr<SectionStatisticsSource> statistics_;
    std::unique_ptr<SectionEditing> editing_;
    std::unique_ptr<SectionCommands> commands_;
    SectionCommandMenu* contextCommands_ = nullptr;
    // The export, copy and print commands.
    ListOutputCommands* outputs_ = nullptr;
    QMenu* contextMenu_ = nullptr;
    QPointer<HeaderWindow> headerWindow_;
    HeaderDesignerFactory designerFactory_;
    QPointer<QWidget> designerWindow_;
    QRect designerPlacement_;
    std::unique_ptr<HeaderChange> headerChange_;
};

}  // namespace orvalin::workspace
