// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/SectionListPane.h"

#include "workspace/commands/HeaderWindow.h"
#include "workspace/headers/HeaderChange.h"
#include "workspace/headers/HeaderPreview.h"
#include "workspace/commands/SectionCommandMenu.h"
#include "workspace/commands/SectionCommands.h"
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/commands/TitleScopeDialog.h"
#include "workspace/exports/OutputMenu.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/external/ExternalSectionDialogs.h"
#include "platform/MessageSink.h"
#include "workspace/list/ListSectionRows.h"
#include "workspace/list/SectFilterDialogs.h"
#include "workspace/editing/SectionEditing.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>

namespace orvalin::workspace {

// The nodes still to make an item for, each with the item it goes under
// (none for the root), the next one on top; and the nodes themselves, as
// they were when the fill began.
struct SectionTreeView::PendingItems {
    // Shared ownership keeps these nodes alive until the remaining items are made, even if the
    // viewers let go of them before the paint.
    std::shared_ptr<const std::vector<TreeNode>> nodes;
    std::vector<std::pair<int, QTreeWidgetItem*>> stack;
    QTreeWidgetItem* root = nullptr;
};

// The follower is a child of the tree and ends with it, so a waiting action cannot outlive the
// tree it would fill.
SectionTreeView::SectionTreeView(QWidget* parent) : QTreeWidget(parent), afterPaint_(new PaintFollower(this)) {
    setHeaderHidden(true);
    setColumnCount(1);
    header()->setStretchLastSection(false);
}

SectionTreeView::~SectionTreeView() = default;

// The width at which column 0 shows in full. Room for the vertical scroll bar is counted whether
// or not it is visible: a column of 200 with a frame of 1 and a bar of 16 gives 200 + 2 + 16 =
// 218.
int SectionTreeView::contentWidth() const {
    return columnWidth(0) + 2 * frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

// Makes up to budget items in depth-first order, taking the next node from the top of the stack
// and pushing its children. What the budget leaves undone stays on the stack with its parent
// items, so a later call goes on exactly where this one stopped. Those parent items must still
// exist then.
void SectionTreeView::makeItems(const std::vector<TreeNode>& nodes, PendingItems& work, size_t budget) {
    // Items under one already in the tree are handed over with their
    // following siblings at once: each one added alone would have the view
    // lay itself out again. Under an item not in the tree yet they cost
    // nothing more.
    QTreeWidgetItem* batchParent = nullptr;
    QList<QTreeWidgetItem*> batch;
    auto flush = [&] {
        if (batchParent)
            batchParent->addChildren(batch);
        batch.clear();
        batchParent = nullptr;
    };
    for (size_t made = 0; made < budget && !work.stack.empty(); ++made) {
        // The pair is copied, not referenced, because pop_back() destroys the entry.
        const auto [n, parent] = work.stack.back();
        work.stack.pop_back();
        const TreeNode& node = nodes[size_t(n)];
        auto* item = new QTreeWidgetItem;
        item->setText(0, node.oemText ? oemToDisplay(node.text) : QString::fromStdString(node.text));
        item->setIcon(0, sectionListIcon(node.image == 25 ? 16 : node.image));
        // selectSection() and the handler in makeTree() read the code back from this role.
        item->setData(0, Qt::UserRole, int(node.codenum));
        if (node.bold) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        // Only the entry for the root has no parent. The item is left loose in work.root, and
        // fill() adds it to the tree.
        if (!parent) {
            work.root = item;
        } else if (parent->treeWidget()) {
            // A batch belongs to one parent. Descendants of a batched item do not break it up:
            // their parent is not in the tree yet, so they take the branch below.
            if (parent != batchParent)
                flush();
            batchParent = parent;
            batch.push_back(item);
        } else {
            parent->addChild(item);
        }
        // Pushed from last to first so that the first child ends on top: children 4, 5, 6 go on as
        // 6, 5, 4 and come off as 4, 5, 6.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            work.stack.emplace_back(*child, item);
    }
    // The last batch has no change of parent to hand it over.
    flush();
}

// Rebuilds the tree in two steps: the first kItemsAtOnce items now, the rest in completeItems()
// after the next paint. An empty node list leaves an empty tree.
void SectionTreeView::fill(const PFileViewers& viewers) {
    // clear() and the new items can change the current item; while busy_ is set the handler in
    // makeTree() does not pass that on to the list.
    busy_ = true;
    // The waiting action and the pending stack go before clear(), since the stack points at items
    // that clear() deletes.
    afterPaint_->cancel();
    pending_.reset();
    clear();
    std::shared_ptr<const std::vector<TreeNode>> nodes = viewers.sharedTree();
    if (!nodes->empty()) {
        // The items are made away from the view and handed to it at once,
        // expanded at once: each one added to a shown tree, and each one
        // expanded there, would have the view lay itself out again.
        auto work = std::make_unique<PendingItems>();
        // Node 0 is the root and has no parent item.
        work->stack.emplace_back(0, nullptr);
        makeItems(*nodes, *work, kItemsAtOnce);
        addTopLevelItem(work->root);
        expandAll();
        if (!work->stack.empty()) {
            // The nodes are handed over only when work remains; otherwise this function's own
            // pointer was enough.
            work->nodes = std::move(nodes);
            pending_ = std::move(work);
            afterPaint_->follow([this] { completeItems(); });
        }
    }
    resizeColumnToContents(0);
    busy_ = false;
}

// Makes the items that fill() left for later. It runs after the paint, or earlier when someone
// needs the whole tree, as selectSection() does; with nothing pending it does nothing and emits
// nothing.
void SectionTreeView::completeItems() {
    if (!pending_)
        return;
    // When called ahead of the paint, this drops the action still waiting for it.
    afterPaint_->cancel();
    // Moving the work out first means a nested call finds nothing pending and returns.
    const std::unique_ptr<PendingItems> work = std::move(pending_);
    // The earlier value is restored rather than false, in case the caller had the tree busy
    // already.
    const bool wasBusy = busy_;
    busy_ = true;
    makeItems(*work->nodes, *work, std::numeric_limits<size_t>::max());
    expandAll();
    resizeColumnToContents(0);
    busy_ = wasBusy;
    emit itemsCompleted();
}

// Makes the item of a section current and scrolls to it, returning false when no item fits. The
// whole tree is needed for the search, so pending items are made first.
bool SectionTreeView::selectSection(uint16_t codenum) {
    completeItems();
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        // True for an item with at least two levels above it.
        const bool version = item->parent() && item->parent()->parent();
        // Only the low 12 bits are compared, so 0x1012 and 0x0012 both count as 0x012. An item
        // directly under the top one fits only if it has no children; the top item itself never
        // does.
        if ((item->data(0, Qt::UserRole).toInt() & 0xFFF) == (codenum & 0xFFF) &&
            (version || item->childCount() == 0) && item->parent()) {
            // Keeps this change of current item from being sent back to the list, which may have
            // asked for it.
            busy_ = true;
            scrollToItem(item);
            setCurrentItem(item);
            busy_ = false;
            return true;
        }
    }
    return false;
}

SectionListPane::SectionListPane(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles,
                                 int slot, const ListSwitches* switches, QWidget* parent)
    : QWidget(parent), viewers_(std::make_unique<PFileViewers>(io, settings, titles)) {
    // Given switches are copied into the pane. Without them the division and retired switches
    // start from the settings, and structured starts on.
    if (switches) {
        switches_ = *switches;
    } else {
        switches_.byDivision = settings.ViewSectionListByDivision;
        switches_.retired = settings.ViewRetiredSections;
        switches_.structured = 1;
    }
    viewers_->setSlot(slot);
    viewers_->setFrameSwitches(&switches_);
    view_ = new SectionListView(*viewers_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setupColumns();
    outputs_ = new ListOutputCommands(
        *view_, settings,
        [this](uint16_t code, int runMode, int language) {
            // editing_ does not exist before attachEditor(), so it is tested at each call; with no
            // editor the answer is 0.
            return editing_ ? editing_->openSection(code, runMode, language) : 0;
        },
        this);
    connect(view_, &SectionListView::rowSelected, this, [this](uint16_t code) {
        // The tree is busy while it follows, so its own handler does not select the row in the
        // list a second time.
        if (tree_ && viewers_->settings().TrackListToTree)
            tree_->selectSection(code);
        designerFollows(code);
    });

    // The section commands: every way in (menus, keys, double clicks) runs
    // them through their rules.
    SectionCommands::Hooks hooks;
    hooks.openSection = [this](uint16_t code, int runMode, int language) {
        return editing_ ? editing_->openSection(code, runMode, language) : 0;
    };
    // Tells whether there was an open document to close, not how the closing went.
    hooks.closeEditor = [this](uint16_t code) {
        COrvalinDoc* doc = editing_ ? editing_->documentOf(code) : nullptr;
        if (!doc)
            return false;
        editing_->closeEditor(doc);
        return true;
    };
    hooks.refresh = [this] { refresh(false); };
    hooks.toggleHeaderWindow = [this](uint16_t code) { toggleHeaderWindow(code); };
    hooks.designerChange = [this] {
        if (HeaderDesignerLink* d = headerDesigner())
            d->changeOrOk();
    };
    hooks.designerResize = [this] {
        if (HeaderDesignerLink* d = headerDesigner())
            d->resizeOrCancel();
    };
    hooks.askTitleScope = [this] {
        // A function set on the pane answers in place of the dialog.
        return askTitleScope ? askTitleScope() : askTitlesScope(0, viewers_->frenchUi(), this);
    };
    hooks.addExternalSection = [this] { addExternalSections(); };
    hooks.linkToProject = [this] { linkToProject(); };
    // The hooks are moved from here, so they must all be set by now.
    commands_ = std::make_unique<SectionCommands>(viewers_->store(), std::move(hooks));
    // The context menu is made the first time it is asked for, not with the window.
    view_->contextMenuProvider = [this] {
        if (!contextMenu_) {
            contextCommands_ = new SectionCommandMenu(viewers_->frenchUi(), this);
            contextMenu_ = new QMenu(this);
            contextMenu_->setObjectName("sectionContextMenu");
            contextCommands_->fill(contextMenu_, SectionCommandMenu::Layout::ContextMenu);
            connect(contextCommands_, &SectionCommandMenu::triggered, this, [this](int command) { runCommand(command); });
        }
        // The context is built anew for each showing, because the menu itself is kept and its
        // entries depend on the present selection.
        const RuleContext c = ruleContext();
        contextCommands_->update(&c);
        return contextMenu_;
    };
    connect(view_, &SectionListView::commandRequested, this, [this](int command, uint16_t) { runCommand(command); });
    connect(view_, &SectionListView::openRequested, this, [this](uint16_t code, OpenAction action) {
        // A double click opens; an open section is closed from the menu, never by a double click.
        const int image = rowImageOf(code);
        if (action == OpenAction::EditExternal) {
            editExternalSection(code, image);
            return;
        }
        if (action != OpenAction::Open || image == 2 || image == 3)
            return;
        // The command takes its section from the selected row, not from code, so the
        // double-clicked row has to be selected before it runs.
        if (viewers_->selection.current != code) {
            view_->clearSelection();
            view_->selectSectionRow(code);
            view_->selectRow(viewers_->rowOf(code), 1);
        }
        runCommand(kCmdOpenClose);
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit selectionChanged(); });
}

// Collects what the command rules look at, as one picture of the present state. With no row
// selected, c.selection keeps its initial value.
RuleContext SectionListPane::ruleContext() const {
    RuleContext c;
    c.io = &viewers_->store();
    c.slot = viewers_->slot();
    // The record as the store stands now: a run may have ended since the row was chosen.
    if (const int row = view_->firstSelectedRow(); row >= 0 && size_t(row) < viewers_->rows().size())
        c.selection = selectionOfRow(viewers_->store(), viewers_->rows()[size_t(row)]);
    c.selectedRows = int(view_->selectionModel()->selectedRows().size());
    c.editableSelected = view_->collectSelectedSections(true, false, nullptr);
    c.counts = viewers_->counts();
    c.frenchUi = viewers_->frenchUi();
    // Either the plain header window or the designer counts as open.
    c.headerWindowOpen = headerWindow_ != nullptr || headerDesigner() != nullptr;
    if (HeaderDesignerLink* d = headerDesigner()) {
        c.designerOpen = true;
        c.designerMode = d->mode();
    }
    c.sectionLayoutsViewed = viewers_->settings().ViewHeaderSectionLayout != 0;
    store::SectionQuery any;
    store::initSectionQuery(any);
    store::addSectionQueryCriterion(any, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    // The query accepts every type, state and flag, so the kNoSection bit in the answer means that
    // the project has no section at all.
    c.projectHasSections = !(viewers_->store().firstSection(viewers_->slot(), false, any) & store::kNoSection);
    return c;
}

// The image of the section's row, or 0 when the section is not listed.
int SectionListPane::rowImageOf(uint16_t code) const {
    const int row = viewers_->rowOf(code);
    return row < 0 ? 0 : viewers_->rows()[size_t(row)].image;
}

// The output commands get the first try and the section commands take what those decline. Both see
// the same context, so they judge by the same selection.
bool SectionListPane::runCommand(int command) {
    const RuleContext c = ruleContext();
    if (outputs_->run(command, c))
        return true;
    return commands_->run(command, c, rowImageOf(c.selection.current));
}

// Adds the file to the project and opens its first section for editing. An error from adding is
// returned before the view is touched; 0 means the file was added, even if there was no section or
// no editor to open it with.
int SectionListPane::addAndEditSectionFile(const std::string& path) {
    store::KRVPIO& io = viewers_->store();
    const int slot = viewers_->slot();
    if (const int rc = addSectionFile(io, slot, path, kAddFileAsIs, nullptr); rc != 0)
        return rc;
    view_->setupColumns();
    refresh(false);
    // Nothing to save yet: the project is the file.
    if (editorRows_)
        editorRows_->clearModified();
    // The change marks are cleared after the add and the refresh, so marks set by either are gone
    // as well.
    store::ProjectSlot& ps = io.slot(slot);
    ps.headerDirty = 0;
    // The group may have no state; then there are no marks to clear.
    if (store::SectionGroupState* g = io.groupState(slot, 1)) {
        g->groupDirty = 0;
        g->entryDirty.fill(0);
        g->nextLinkDirty = 0;
        g->countDirty = 0;
    }
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    const uint16_t first = io.firstSection(slot, true, q);
    if (!(first & store::kNoSection) && editing_)
        editing_->openSection(first, kRunEditor, 2);
    return 0;
}

void SectionListPane::addExternalSections() {
    ExternalSectionSpec spec;
    spec.reset();
    AddExternalSectionDialog dialog(spec, this);
    // An accepted dialog whose kind is still 0 gave nothing to add.
    if (dialog.exec() != QDialog::Accepted || spec.kind == 0)
        return;
    store::KRVPIO& io = viewers_->store();
    // A list file adds what it names in one call; otherwise the single file in spec is added.
    const int rc = spec.useListFile ? addExternalList(io, viewers_->slot(), spec.listFile)
                                    : addExternalSection(io, viewers_->slot(), spec, spec.filePath);
    if (rc == 0)
        refresh(false);
}

void SectionListPane::linkToProject() {
    ProjectLinkSpec spec;
    spec.reset();
    AddLinkToProjectDialog dialog(spec, viewers_->store(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    uint16_t code = store::kNoSection;
    // The code starts as kNoSection, so the list is redrawn only when the call both succeeded and
    // set a section.
    if (addProjectLink(viewers_->store(), viewers_->slot(), spec, &code) == 0 && !(code & store::kNoSection))
        refresh(false);
}

// Returns 1 when the edit was confirmed or the section is already open, and 0 when it was refused
// for another reason or cancelled. A refusal is shown as a status text before any dialog appears.
int SectionListPane::editExternalSection(uint16_t code, int rowImage) {
    store::KRVPIO& io = viewers_->store();
    if (const int refusal = externalEditRefusal(io, code, rowImage); refusal != 0) {
        platform::messageSink().statusString(refusal);
        return refusal == kStatusAlreadyOpen ? 1 : 0;
    }
    ExternalSectionSpec spec = fillExternalSpec(io, code);
    EditExternalSectionDialog dialog(spec, this);
    if (dialog.exec() != QDialog::Accepted || spec.kind == 0)
        return 0;
    // Only a result of 1 calls for a redraw; the return value below is the same either way.
    if (applyExternalEdit(io, code, spec) == 1)
        refresh(false);
    return 1;
}

// The cast of a null pointer is null too, so callers need one test for both no window and a window
// that is not a designer.
HeaderDesignerLink* SectionListPane::headerDesigner() const {
    return dynamic_cast<HeaderDesignerLink*>(designerWindow_.data());
}

// Opens or raises, and never closes: toggleHeaderWindow() would delete a plain window that is
// already there, so it is called only when there is none.
void SectionListPane::openHeaderWindow() {
    if (HeaderDesignerLink* d = headerDesigner()) {
        d->designerWidget()->raise();
        d->designerWidget()->activateWindow();
        return;
    }
    if (designerFactory_)
        openHeaderDesigner(viewers_->selection.current);
    else if (!headerWindow_)
        toggleHeaderWindow(viewers_->selection.current);
}

// The return value tells the caller whether a designer was there to take the change.
bool SectionListPane::headerDesignerTakeChanges() {
    HeaderDesignerLink* d = headerDesigner();
    if (!d)
        return false;
    d->projectHeaderChanged();
    return true;
}

void SectionListPane::openHeaderDesigner(uint16_t code) {
    store::KRVPIO& io = viewers_->store();
    const uint16_t shown = headerWindowSection(io, viewers_->slot(), code);
    // The change handler is made with the first designer and kept for later ones; only its slot is
    // set again each time.
    if (!headerChange_) {
        headerChange_ = std::make_unique<HeaderChange>(io, viewers_->slot());
        headerChange_->refreshViews = [this] { refresh(false); };
        headerChange_->followSection = [this](uint16_t fresh) {
            drawDesignerHeader(fresh);
            view_->clearSelection();
            view_->selectSectionRow(fresh);
        };
    }
    headerChange_->setSlot(viewers_->slot());
    const bool ownLayouts = viewers_->settings().ViewHeaderSectionLayout != 0;
    // A real section is passed only when sections have their own layouts; otherwise the designer
    // is made on kNoSection.
    HeaderDesignerLink* link = designerFactory_(
        viewers_->slot(), ownLayouts ? shown : store::kNoSection,
        [this](const std::string* text, uint32_t what) {
            if (headerChange_)
                headerChange_->onDesigner(text, what);
        },
        this);
    if (!link)
        return;
    QWidget* w = link->designerWidget();
    w->setWindowFlag(Qt::Tool);
    w->setAttribute(Qt::WA_DeleteOnClose);
    designerWindow_ = w;
    // Lets eventFilter() note the window's place when it is hidden.
    w->installEventFilter(this);
    // The rectangle is invalid until a designer has been placed once; the first one keeps its
    // default position.
    if (designerPlacement_.isValid())
        w->setGeometry(designerPlacement_);
    w->show();
    drawDesignerHeader(shown);
}

bool SectionListPane::eventFilter(QObject* watched, QEvent* event) {
    // Hiding is the last chance to read the geometry, as the window deletes itself on close.
    if (watched == designerWindow_.data() && event->type() == QEvent::Hide)
        designerPlacement_ = designerWindow_->geometry();
    return QWidget::eventFilter(watched, event);
}

void SectionListPane::drawDesignerHeader(uint16_t code) {
    HeaderDesignerLink* d = headerDesigner();
    if (!d || !headerChange_)
        return;
    store::KRVPIO& io = viewers_->store();
    // Cleared first, so a header that is not drawn, or a section whose type is not 0, leaves no
    // preview section behind from before.
    headerChange_->previewSection = store::kNoSection;
    if (drawAHeader(io, viewers_->settings(), code, *d) && io.sectionEntry(code).descriptor.type == 0)
        headerChange_->previewSection = code;
}

void SectionListPane::designerFollows(uint16_t code) {
    HeaderDesignerLink* d = headerDesigner();
    // In the middle of a change or resize the designer keeps what it shows:
    // typed texts and a dragged layout are not thrown away by a click in the list.
    if (!d || (code & store::kNoSection) || d->mode() != 0)
        return;
    if (viewers_->settings().ViewHeaderSectionLayout != 0) {
        // Each section has its own layout: the designer is made anew on it.
        designerPlacement_ = d->designerWidget()->geometry();
        delete designerWindow_.data();
        openHeaderDesigner(code);
        // The old pointer died with its window, and the factory may have made no new one, hence
        // the test further down.
        d = headerDesigner();
    } else {
        drawDesignerHeader(code);
    }
    if (d)
        d->showLayoutStatus(code);
}

// With a designer factory this opens or closes the designer; without one it does the same for the
// plain header window.
void SectionListPane::toggleHeaderWindow(uint16_t code) {
    if (designerFactory_) {
        if (HeaderDesignerLink* d = headerDesigner()) {
            // Taken before requestClose(), so it is known whatever that call does to the window.
            const QRect placement = d->designerWidget()->geometry();
            // A designer in the middle of a change or resize says so and stays.
            if (d->requestClose()) {
                designerPlacement_ = placement;
                delete designerWindow_.data();
            }
            return;
        }
        openHeaderDesigner(code);
        return;
    }
    if (headerWindow_) {
        // Deleting the window is the whole of closing it, since nothing in it waits for an answer
        // here.
        delete headerWindow_.data();
        return;
    }
    auto* w = new HeaderWindow(viewers_->frenchUi(), this);
    w->setWindowFlag(Qt::Tool);
    w->setAttribute(Qt::WA_DeleteOnClose);
    headerWindow_ = w;
    w->showSection(viewers_->store(), headerWindowSection(viewers_->store(), viewers_->slot(), code));
    w->show();
}

SectionListPane::~SectionListPane() {
    // The order is set by hand. Qt deletes child widgets only in the base destructor, when the
    // pane's members are already gone, and the designer's callback still looks at headerChange_.
    delete headerWindow_.data();
    delete designerWindow_.data();
    editing_.reset();  // its editor runs end while the list is still there
    delete view_;      // before the viewers it shows
    view_ = nullptr;
}

void SectionListPane::attachEditor(TDDEClient& client, EditorEvents& events, bool interfaceFrench) {
    // The rows come before the editing object, which is given a reference to them below.
    editorRows_ = std::make_unique<ListSectionRows>(*viewers_);
    editorRows_->refreshList = [this] { refresh(false); };
    editorRows_->filterChooser = [this, interfaceFrench](uint16_t) {
        // The source is looked up at the time of the question; without one the choice is 0 and no
        // dialog appears.
        if (!statistics_)
            return 0;
        return askSectionFilter(*statistics_, viewers_->settings().DefaultFiltertoPrivatePublic, interfaceFrench, this);
    };
    // Editor windows stand over the main window's document area, where the project windows are.
    auto editorArea = [this]() -> QRect {
        // Walks up the parents to the nearest document area and returns its viewport in screen
        // coordinates. Outside such an area the top-level window's rectangle is used.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QMdiArea*>(w))
                return {area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size()};
        const QWidget* top = window();
        return {top->mapToGlobal(QPoint(0, 0)), top->size()};
    };
    editing_ = std::make_unique<SectionEditing>(SectionEditing::Setup{viewers_->store(), viewers_->settings(), client,
                                                                      events, *editorRows_, interfaceFrench,
                                                                      viewers_->slot(), {}, editorArea});
}

void SectionListPane::onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) {
    // Before attachEditor() there is no editing object and the call is dropped; the three forwards
    // further down do the same.
    if (editing_)
        editing_->onEditorCommand(command, code, doc, value);
}

// Without an editor the answer is false.
bool SectionListPane::isWrapperProject() const { return editing_ && editing_->isWrapperProject(); }

void SectionListPane::writeBackSectionFile(uint16_t code) {
    if (editing_)
        editing_->writeBackSectionFile(code);
}

void SectionListPane::closeProjectDocument() {
    if (editing_)
        editing_->closeProjectDocument();
}

void SectionListPane::updateEditorViews() {
    if (editing_)
        editing_->updateEditorViews();
}

SectionTreeView* SectionListPane::makeTree(QWidget* parent) {
    auto* tree = new SectionTreeView(parent);
    tree_ = tree;
    // Filled before the handler is connected, so the first fill cannot select anything in the
    // list.
    tree->fill(*viewers_);
    // A section chosen in the tree is selected in the list too, when the user wants that.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem* item) {
        // A busy tree is being filled or is following the list, and such changes are not the
        // user's choice.
        if (!item || tree->busy() || !viewers_->settings().TrackTreeToList)
            return;
        const int code = item->data(0, Qt::UserRole).toInt();
        // An item with this bit stands for no section, so the list keeps its selection.
        if (code & store::kNoSection)
            return;
        view_->clearSelection();
        view_->selectSectionRow(uint16_t(code));
    });
    return tree;
}

// Redraws the list and then fills the tree from the same viewers, so the tree shows their state
// after the list's refresh.
void SectionListPane::refresh(bool refit) {
    if (refit)
        viewers_->divisionSwitchChanged = 1;
    view_->refresh(true, viewers_->sortMode());
    if (tree_)
        tree_->fill(*viewers_);
}

// The sections in the order of the rows, without the header rows. Only the low 12 bits of each
// code are kept, so 0x1015 is returned as 0x015.
std::vector<uint16_t> SectionListPane::listedSectionCodes() const {
    std::vector<uint16_t> out;
    for (const SectionRow& r : viewers_->rows())
        if (!r.isHeader())
            out.push_back(uint16_t(r.codenum & 0xFFF));
    return out;
}

}  // namespace orvalin::workspace
