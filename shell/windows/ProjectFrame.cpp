// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/ProjectFrame.h"

#include "workspace/list/SectionListPane.h"

#include "shell/app/AppContext.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/DocTemplates.h"
#include "store/projectfile/KRVPIO.h"
#include "store/documents/OldProjectImport.h"
#include "store/settings/SYSIO.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

namespace orvalin::shell {

namespace {

// Builds a project window of three columns, the list and the tree each under a strip and the
// preview beside them, and acts as host to the project document. The constructor sets up the
// splitters with placeholders, and fillPanes() later swaps in the views. Resizes lead to one
// deferred pass that works out the column widths, while focus changes and strip clicks update the
// auto-save text in status pane 2. A strip's check box does not touch the frame's switches but
// sends a message to the main window. View factory, main window and dialog hooks may be absent, so
// they are tested before use.
std::string uiText(const AppContext& ctx, const char* key, const char* english, const char* french) {
    std::string fallback = ctx.french ? french : english;
    return ctx.bundle ? ctx.bundle->uiText(key, fallback) : fallback;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty pane waiting for the view that fills it.
QWidget* placeholder(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Base);
    // Lets a click on an empty pane move the focus, so the frame's focus watch sees it as it would
    // a click in a real view.
    w->setFocusPolicy(Qt::ClickFocus);
    return w;
}

}  // namespace

// ---- strips -------------------------------------------------------------------

ListStrip::ListStrip(AppContext& ctx, ProjectFrame& frame) : ctx_(ctx), frame_(frame) {
    setObjectName("listStrip");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    // A narrow column clips the strip instead of widening the column.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumWidth(kMinColumn);
    byDivision_ = new QCheckBox(q(uiText(ctx, "strip.byDivision", "By division", "Par division")), this);
    structured_ = new QCheckBox(q(uiText(ctx, "strip.structured", "Structured", "Structurées")), this);
    retired_ = new QCheckBox(q(uiText(ctx, "strip.retired", "Retired", "Retirées")), this);
    capacity_ = new QLabel(this);
    hidden_ = new QLineEdit(this);
    byDivision_->setObjectName("check1314");
    structured_->setObjectName("check1313");
    retired_->setObjectName("check1319");
    capacity_->setObjectName("capacity1317");
    hidden_->setObjectName("hidden1316");
    hidden_->setReadOnly(true);
    hidden_->setMaximumWidth(40);
    hidden_->setToolTip(q(uiText(ctx, "strip.hidden", "Structured sections not shown", "Sections structurées masquées")));
    // Without settings the pointer is null and the three boxes start unchecked.
    const store::SystemSettings* s = ctx.settings && ctx.settings->settingsIO() ? &ctx.settings->settingsIO()->settings() : nullptr;
    byDivision_->setChecked(s && s->ViewSectionListByDivision);
    structured_->setChecked(s && s->ViewStructuredSections);
    retired_->setChecked(s && s->ViewRetiredSections);
    for (QWidget* w : std::initializer_list<QWidget*>{byDivision_, structured_, retired_, capacity_})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(hidden_);
    // clicked() fires for the user's clicks but not for setChecked(), so setting a box from code
    // sends no message. The numbers 1, 2 and 4 are those listSwitch() and setListSwitch() take.
    connect(byDivision_, &QCheckBox::clicked, this, [this](bool on) { switchClicked(1, on); });
    connect(structured_, &QCheckBox::clicked, this, [this](bool on) { switchClicked(2, on); });
    connect(retired_, &QCheckBox::clicked, this, [this](bool on) { switchClicked(4, on); });
}

// A click on a check box does not reach the strip's mousePressEvent(), so the activation is done
// here first. The message is then sent directly, with the switch in wParam and 1 or 0 in lParam,
// and has been handled when this returns.
void ListStrip::switchClicked(int which, bool on) {
    frame_.showAutoSaveState(ProjectFrame::Pane::ListStrip);
    if (ctx_.mainWindow)
        ctx_.mainWindow->send({MessageId::ListOptionsChanged, static_cast<uint32_t>(which), on ? 1u : 0u, {}});
}

// Below one percent the label keeps whatever it showed before; the percentage is returned in
// either case.
int ListStrip::showCapacity(int sectionCount) {
    const int percent = capacityPercent(sectionCount);
    if (percent >= 1)
        capacity_->setText(q(shell::capacityText(sectionCount, ctx_.french)));
    return percent;
}

void ListStrip::showHiddenCount(int count) { hidden_->setText(QString::number(count)); }

QString ListStrip::capacityText() const { return capacity_->text(); }

void ListStrip::mousePressEvent(QMouseEvent* event) {
    frame_.showAutoSaveState(ProjectFrame::Pane::ListStrip);
    QWidget::mousePressEvent(event);
}

TreeStrip::TreeStrip(AppContext&, ProjectFrame& frame) : frame_(frame) {
    setObjectName("treeStrip");
    setMinimumHeight(kStripHeight);
}

void TreeStrip::mousePressEvent(QMouseEvent* event) {
    frame_.showAutoSaveState(ProjectFrame::Pane::TreeStrip);
    QWidget::mousePressEvent(event);
}

// ---- frame --------------------------------------------------------------------

ProjectFrame::ProjectFrame(AppContext& ctx, store::KRVPIO& io, store::SYSIO& settings, int kind)
    : ctx_(ctx), io_(io), doc_(std::make_unique<store::ProjectDocument>(io, settings, static_cast<store::ProjectDocumentHost&>(*this), kind)) {
    setObjectName("projectFrame");
    // The frame owns the importer and the document gets only a plain pointer to it, so the
    // importer has to stay alive as long as the document may use it.
    if (kind == store::ProjectDocument::kOldProjectKind) {
        oldProjects_ = std::make_unique<store::KrvpioOldProjectImporter>();
        doc_->setImporter(oldProjects_.get());
    }
    // An accepted close deletes the frame, so it must be created with new and no pointer to it may
    // be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // File > Close owns the closing keys: the same keys on every project
    // window's own menu would make them ambiguous, and then they do nothing.
    if (QMenu* own = systemMenu())
        for (QAction* a : own->actions())
            a->setShortcuts({});
    // The switches start from the stored settings and are this window's own from then on;
    // setListSwitch() changes them without writing the settings back.
    viewByDivision = settings.settings().ViewSectionListByDivision ? 1 : 0;
    structuredSections = settings.settings().ViewStructuredSections ? 1 : 0;
    retiredSections = settings.settings().ViewRetiredSections ? 1 : 0;
    if (ctx_.mainWindow) {
        ctx_.mainWindow->setPaneText(1, {});
        ctx_.mainWindow->setPaneText(3, {});
    }

    main_ = new QSplitter(Qt::Horizontal);
    main_->setObjectName("mainSplitter");
    main_->setChildrenCollapsible(false);
    // The order in which the columns enter the splitter fixes their index: list 0, tree 1, preview
    // 2. pane(), setPane() and the width functions rely on it.
    listColumn_ = new QSplitter(Qt::Vertical, main_);
    treeColumn_ = new QSplitter(Qt::Vertical, main_);
    listColumn_->setObjectName("listColumn");
    treeColumn_->setObjectName("treeColumn");
    listStrip_ = new ListStrip(ctx_, *this);
    treeStrip_ = new TreeStrip(ctx_, *this);
    // Both strips take the list strip's height, so the panes below them start on the same line.
    treeStrip_->setFixedHeight(listStrip_->sizeHint().height());
    listStrip_->setFixedHeight(listStrip_->sizeHint().height());
    listColumn_->addWidget(listStrip_);
    listColumn_->addWidget(placeholder("listPane"));
    treeColumn_->addWidget(treeStrip_);
    treeColumn_->addWidget(placeholder("treePane"));
    main_->addWidget(placeholder("previewPane"));
    for (QSplitter* column : {listColumn_, treeColumn_}) {
        column->setChildrenCollapsible(false);
        // The strip in row 0 gets no share of extra height; the pane in row 1 takes it all.
        column->setStretchFactor(0, 0);
        column->setStretchFactor(1, 1);
    }
    main_->setSizes({kListInitialWidth, kTreeInitialWidth, kPreviewWidth});
    // The splitter was created without a parent; from here the subwindow owns it and everything in
    // it.
    setWidget(main_);
    main_->installEventFilter(this);
    // Until this is set scheduleColumnSizing() does nothing, so resize events during construction
    // cannot start a sizing pass.
    clientCreated_ = true;
    // The focus lands on a view inside a pane (the list's is inside its pane).
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus that goes to a strip, another window or nowhere matches no pane and leaves the
        // status text alone.
        if (std::optional<Pane> p = paneHolding(now))
            showAutoSaveState(*p);
    });
}

// Left to the QObject base, the connection would outlast this class's members, and a focus change
// while the child widgets are deleted would run the handler on a half-destroyed frame.
ProjectFrame::~ProjectFrame() {
    // The panes go with the window; focus moves as they do.
    disconnect(focusWatch_);
}

// A pane whose maker returns null keeps its placeholder, so pane() still finds a widget there.
void ProjectFrame::fillPanes() {
    if (!ctx_.panes)
        return;
    if (QWidget* w = ctx_.panes->makeListView(*this))
        setPane(Pane::List, w);
    if (QWidget* w = ctx_.panes->makeTreeView(*this))
        setPane(Pane::Tree, w);
    if (QWidget* w = ctx_.panes->makePreview(*this))
        setPane(Pane::Preview, w);
}

// Views are looked up by their place in the splitters and not remembered, so a view swapped in by
// setPane() is found at once. Index 1 in a column is the pane below its strip.
QWidget* ProjectFrame::pane(Pane which) const {
    switch (which) {
    case Pane::ListStrip: return listStrip_;
    case Pane::List: return listColumn_->widget(1);
    case Pane::TreeStrip: return treeStrip_;
    case Pane::Tree: return treeColumn_->widget(1);
    case Pane::Preview: return main_->widget(2);
    }
    return nullptr;
}

// Replaces the list, tree or preview and deletes what was there. Strips and a null widget are
// refused before the holder and index worked out above the test are used.
void ProjectFrame::setPane(Pane which, QWidget* w) {
    QSplitter* holder = which == Pane::List ? listColumn_ : which == Pane::Tree ? treeColumn_ : main_;
    const int index = which == Pane::Preview ? 2 : 1;
    if (which == Pane::ListStrip || which == Pane::TreeStrip || !w)
        return;
    const QList<int> sizes = holder->sizes();
    // replaceWidget() hands the old widget back without a parent, so it has to be deleted here.
    // The sizes saved before are put back so that the new view's size hint does not shift its
    // neighbours.
    QWidget* old = holder->replaceWidget(index, w);
    delete old;
    holder->setSizes(sizes);
    // The size rules, not the views' own size hints, decide how narrow a column gets.
    w->setMinimumWidth(kMinColumn);
    if (which == Pane::List)
        hasListView_ = true;
}

// The width the three columns share: the splitter's, less its two handles.
int ProjectFrame::clientWidth() const {
    // With a splitter 1010 wide and handles of 5, the columns share 1000.
    return main_ ? std::max(0, main_->width() - 2 * main_->handleWidth()) : width();
}

// Until a real list view is in place there are no columns or title to measure, and the fixed
// kListCap applies.
int ProjectFrame::listCap() {
    QWidget* list = pane(Pane::List);
    if (!ctx_.panes || !hasListView_ || !list)
        return kListCap;
    return listColumnCap(ctx_.panes->listFixedColumnsWidth(*this), list->fontMetrics().averageCharWidth(),
                         ctx_.panes->listTitleWidth(*this));
}

// Measures with each pane's own font. The tree pane needs no null test, as its place holds at
// least the placeholder.
ColumnMinimums ProjectFrame::columnMinimums() {
    QWidget* list = pane(Pane::List);
    if (!ctx_.panes || !hasListView_ || !list)
        return {};
    const int average = list->fontMetrics().averageCharWidth();
    return {listMinimum(ctx_.panes->listFixedColumnsWidth(*this), average, ctx_.panes->listTitleWidth(*this)),
            treeMinimum(ctx_.panes->treeContentWidth(*this), pane(Pane::Tree)->fontMetrics().averageCharWidth())};
}

ColumnWidths ProjectFrame::columnWidths() const {
    const QList<int> s = main_->sizes();
    return {s.value(0), s.value(1), s.value(2)};
}

void ProjectFrame::applyColumnWidths(const ColumnWidths& w) {
    const int total = clientWidth();
    // The preview keeps a width a rule gave it when the three fill the
    // window; otherwise it takes what remains, as a splitter's last column does.
    const int rest = std::max(kMinColumn, total - w.list - w.tree);
    // With a total of 1000, widths of 300, 250 and 450 fill the window and the preview keeps 450.
    // With 300, 250 and 400 the sum is 950, so the preview gets the rest, 1000 - 300 - 250 = 450.
    main_->setSizes({w.list, w.tree, w.list + w.tree + w.preview == total ? w.preview : rest});
}

void ProjectFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    scheduleColumnSizing();
}

void ProjectFrame::scheduleColumnSizing() {
    // The splitter takes its new width when the frame's layout runs; the
    // columns follow once it has.
    if (clientCreated_ && !resizePending_) {
        // Further resizes before the timer fires find this set and add nothing, so a burst of them
        // costs one pass.
        resizePending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the widths are applied, so a resize that follows from them can
            // schedule a new pass.
            resizePending_ = false;
            const int w = clientWidth();
            // The minimums come last, so they are applied to the widths sizeColumns() arrived at.
            // The present widths are read here and not when the pass was scheduled, so the pass
            // works on the layout as it now is.
            applyColumnWidths(keepUsable(w, sizeColumns(w, columnWidths(), listCap()), columnMinimums()));
        });
    }
}

// Activating a strip moves the focus to the view below, which comes back here through the focus
// watch with that view's pane. It ends there, because only strips pass the focus on.
void ProjectFrame::showAutoSaveState(Pane activated) {
    MainWindow* mw = ctx_.mainWindow.get();
    // The columns stay as they are: a click or a tab into a pane that moved
    // the others would take the list's titles away under the user's hand.
    if (activated == Pane::ListStrip || activated == Pane::TreeStrip) {
        // A strip hands the activation to the view below it.
        if (QWidget* below = pane(activated == Pane::ListStrip ? Pane::List : Pane::Tree))
            below->setFocus(Qt::OtherFocusReason);
    }
    if (!mw)
        return;
    // Slot 0 means no project. It and an invalid slot are ruled out here, before io_.slot() is
    // read below.
    if (activated == Pane::Preview || doc_->slot() == 0 || !io_.isValidSlot(doc_->slot())) {
        mw->setPaneText(2, {});
        return;
    }
    mw->setPaneText(2, autoSaveText(io_.slot(doc_->slot()).autoSave != 0, ctx_.french));
}

bool ProjectFrame::eventFilter(QObject* watched, QEvent* event) {
    // The splitter can change width after the frame's own resize event, so its resizes are watched
    // too. The event is not consumed, and the base class still gets it because QMdiSubWindow does
    // its own filtering.
    if (watched == main_ && event->type() == QEvent::Resize)
        scheduleColumnSizing();
    return QMdiSubWindow::eventFilter(watched, event);
}

// Accepts the pane's widget itself or anything inside it. The strips are left out, and a null
// widget, as when the application loses focus, gives no pane.
std::optional<ProjectFrame::Pane> ProjectFrame::paneHolding(const QWidget* w) const {
    for (Pane p : {Pane::List, Pane::Tree, Pane::Preview})
        if (QWidget* holder = pane(p); w && holder && (w == holder || holder->isAncestorOf(w)))
            return p;
    return std::nullopt;
}

void ProjectFrame::updateTitle() {
    std::string title = doc_->title();
    // The read-only mark comes from the project's header, which is read only for a valid slot;
    // otherwise the document's title stands unmarked.
    if (doc_->slot() != 0 && io_.isValidSlot(doc_->slot()))
        title = readOnlyTitle(title, io_.slot(doc_->slot()).header->readOnly, ctx_.french);
    setWindowTitle(q(title));
}

// The document decides first. If it refuses, the event is ignored and the window stays open with
// its status text untouched and the closed hook not called.
void ProjectFrame::closeEvent(QCloseEvent* event) {
    if (!doc_->close()) {
        event->ignore();
        return;
    }
    if (ctx_.mainWindow)
        ctx_.mainWindow->setPaneText(2, {});
    // Called before the base class accepts the close, while the frame and its document are still
    // whole.
    if (closed)
        closed(*this);
    QMdiSubWindow::closeEvent(event);
}

bool ProjectFrame::hasListView() const { return hasListView_; }

int ProjectFrame::listSwitch(int which) const {
    switch (which) {
    case 1: return viewByDivision;
    case 2: return structuredSections;
    case 4: return retiredSections;
    default: return 0;
    }
}

// Only stores the value; the views show it after the next refreshViews(). An unknown number is
// ignored, as listSwitch() answers 0 for one.
void ProjectFrame::setListSwitch(int which, int value) {
    switch (which) {
    case 1: viewByDivision = value; break;
    case 2: structuredSections = value; break;
    case 4: retiredSections = value; break;
    default: break;
    }
}

void ProjectFrame::refreshViews() {
    if (ctx_.panes)
        ctx_.panes->refreshViews(*this, refitPending);
    // Grouped by division or showing retired sections, the list and the
    // tree may need other widths.
    if (refitPending)
        scheduleColumnSizing();
    // Reset last, because both steps above read it; one request for a refit thus serves one
    // refresh.
    refitPending = false;
}

// ---- the document's host --------------------------------------------------

std::optional<std::string> ProjectFrame::promptSavePath(const std::string& proposed) {
    // A hook that is set replaces the dialog entirely. Without one, a dismissed dialog gives an
    // empty name, which is returned as no path.
    if (promptSave)
        return promptSave(proposed);
    const QString filter = ctx_.french ? "Projets KRV-Edit (*.spp)" : "KRV-Edit Projects (*.spp)";
    const QString chosen = QFileDialog::getSaveFileName(ctx_.mainWindow.get(), QString(), q(proposed), filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.toStdString();
}

platform::MsgAnswer ProjectFrame::askSaveChanges(const std::string& title) {
    if (askSave)
        return askSave(title);
    const QString text = ctx_.french ? QString("Enregistrer les modifications de %1 ?").arg(q(title))
                                     : QString("Save changes to %1?").arg(q(title));
    switch (QMessageBox::question(ctx_.mainWindow.get(), ctx_.french ? "PVB-Edit Professionnel" : "KRV-Edit Professional",
                                  text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return platform::MsgAnswer::Yes;
    case QMessageBox::No: return platform::MsgAnswer::No;
    // Escape or closing the box counts as Cancel, not as No, so changes are not dropped by
    // accident.
    default: return platform::MsgAnswer::Cancel;
    }
}

std::vector<uint16_t> ProjectFrame::listedSectionCodes() {
    return ctx_.panes ? ctx_.panes->listedSectionCodes(*this) : std::vector<uint16_t>{};
}

// Without a main window the answer is false, the same as when no editor was found.
bool ProjectFrame::closeSectionEditor(uint16_t codenum) {
    return ctx_.mainWindow && ctx_.mainWindow->closeSectionEditor(codenum);
}

// The shell:: qualifier is needed, since the plain name would find this member and not the free
// function.
int ProjectFrame::openLinkedProjects(int slot) { return shell::openLinkedProjects(io_, slot); }

// The document's form of the call; its argument is not used, because a frame shows just its own
// document.
void ProjectFrame::refreshViews(int) {
    updateTitle();
    refreshViews();
}

void ProjectFrame::savedAs(const std::string& path) {
    updateTitle();
    // The path has to be in the list before the File menu is rebuilt from it.
    ctx_.recentFiles.add(path);
    if (ctx_.mainWindow)
        ctx_.mainWindow->refreshRecentFiles();
}

bool ProjectFrame::headerDesignerTakeChanges() {
    // The cast gives null for a placeholder or another kind of view, and the answer is then false.
    auto* list = dynamic_cast<workspace::SectionListPane*>(pane(Pane::List));
    return list && list->headerDesignerTakeChanges();
}

}  // namespace orvalin::shell
