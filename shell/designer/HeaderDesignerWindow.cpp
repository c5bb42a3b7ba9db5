// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/HeaderDesignerWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

#include "platform/MessageSink.h"
#include "shell/designer/HeaderPanes.h"
#include "shell/designer/SnapSplitter.h"
#include "shell/designer/headeritemtext.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"

namespace orvalin::shell::designer {

namespace {

// Builds the tree of splitters and item panes for the two header families and keeps their pixel
// sizes in step with the working layout held in designer_. A drag goes from a splitter through the
// snap context to the designer, which calls back into the pane methods here to switch modes,
// refresh texts and fit sizes again. Panes read their geometry from records inside that same
// layout. The order is fixed: the layout is loaded first, the panes are built from it, then fonts
// are taken, cells measured and sizes fitted, each step using the one before.
constexpr int kColumnBar = 11;
// On a narrow desktop the header is shown in a smaller font.
constexpr int kNarrowDesktop = 900;
// An upper bound, not a fixed size: on a desktop 899 pixels wide a 12-point project font becomes 9
// points, while 8 points stay 8.
constexpr int kNarrowMaxPoints = 9;

}  // namespace

// io and settings are kept as references, so both must outlive the window.
HeaderDesignerWindow::HeaderDesignerWindow(store::KRVPIO& io, const store::SystemSettings& settings, int slot,
                                           uint16_t code, bool french, workspace::HeaderChangeCallback onChange,
                                           QWidget* parent)
    : QWidget(parent), io_(io), settings_(settings), french_(french) {
    setObjectName("headerDesigner");
    designer_.setFrench(french);
    designer_.setStore(&io);
    designer_.setOwner(std::move(onChange));
    designer_.status = [](const std::string& text) { platform::messageSink().statusText(text); };
    // Loaded before setPanes(), while there are no panes to call, and before build(), which picks
    // the splitter tree by family() and needs rows_ for the ruler and the window height.
    designer_.loadLayout(io, slot, code, settings.ViewHeaderSectionLayout != 0, &rows_);
    designer_.setPanes(this);
    const std::string title = io.isValidSlot(slot) ? io.slot(slot).header->titleText() : std::string();
    setWindowTitle(QString::fromStdString(designerTitle(french, title)));
    build();
}

// The link is cut before the members and child widgets go, so the designer cannot reach this
// object as its panes while it is being torn down.
HeaderDesignerWindow::~HeaderDesignerWindow() { designer_.setPanes(nullptr); }

SnapSplitter* HeaderDesignerWindow::makeSplitter(const char* name, Qt::Orientation o) {
    auto* s = new SnapSplitter(name, o, o == Qt::Horizontal ? kColumnBar : 2,
                               [this] { return designer_.snapContext(); });
    // The order of creation matters: relayout() starts from the front entry, so the outermost
    // splitter has to be made first.
    splitters_.push_back(s);
    return s;
}

// The pane keeps a pointer to the item's record in the working layout and so sees later geometry
// changes without being told; the record must stay at the same address. panes_ holds one pane per
// item number. The parent argument is unused, because addWidget() gives the pane its parent.
HeaderItemPane* HeaderDesignerWindow::makePane(int item, bool marker, QWidget*) {
    auto* pane = new HeaderItemPane(item, marker);
    pane->setRecord(designer_.layout().item(item));
    panes_[item] = pane;
    return pane;
}

void HeaderDesignerWindow::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    band_ = new BandSplitter([this] { return designer_.snapContext(); }, this);
    // A drag of the band changes the row count first and fits the panes afterwards, so that the
    // fit already sees the new layout.
    band_->rowsChanged = [this](int n) {
        designer_.setRows(n);
        relayout();
    };
    outer->addWidget(band_);
    controls_ = new HeaderControls(french_);
    controls_->control = [this](int code) { return designer_.onControl(code); };
    controls_->sectionLayoutsViewed = [this] { return settings_.ViewHeaderSectionLayout != 0; };
    const text::HdrLayout& l = designer_.layout();
    auto columnsOf = [&](int item) { return text::hdrItemWidth(l, item); };
    SnapSplitter* columns = makeSplitter("Hrzontal", Qt::Horizontal);
    // The last column holds the controls, not an item, so its width is never turned into character
    // columns.
    columns->model().leaveOutLast = true;
    SnapSplitter* stack = makeSplitter("Vertical", Qt::Vertical);
    if (designer_.family() != 2) {
        columns->addWidget(makePane(text::kHdrItemP, true, columns));
        columns->addWidget(makePane(text::kHdrItemS, true, columns));
        columns->addWidget(stack);
        columns->addWidget(controls_);
        stack->addWidget(makePane(text::kHdrItemSN, false, stack));
        stack->addWidget(makePane(text::kHdrItemPg, false, stack));
        stack->addWidget(makePane(text::kHdrItemDt, true, stack));
        // The model's panes must be in the same order as the widgets just added, because sizes are
        // matched by index. The last number is a preset in pixels used while no cell has been
        // measured: an item of 20 columns gets 10 * 20 + 18 = 218.
        columns->model().panes = {{text::kHdrItemP, true, nullptr, 10 * columnsOf(1) + 18},
                                  {text::kHdrItemS, true, nullptr, 10 * columnsOf(2) + 18},
                                  {kNestedPane, false, &stack->model(), 10 * columnsOf(3) + 18},
                                  {0, false, nullptr, 96}};
        stack->model().panes = {{text::kHdrItemSN, false, nullptr, 18},
                                {text::kHdrItemPg, false, nullptr, 18},
                                {text::kHdrItemDt, true, nullptr, 18}};
    } else {
        columns->addWidget(stack);
        columns->addWidget(controls_);
        // In this family the items sit in three bands of two, each band a horizontal splitter
        // nested in the vertical one, which makes the stack three levels deep with the outer
        // columns.
        columns->model().panes = {{kNestedPane, false, &stack->model(), 10 * l.columns + 33}, {0, false, nullptr, 96}};
        const int bands[3][2] = {{text::kHdrItemDt, text::kHdrItemSN},
                                 {text::kHdrItemP, text::kHdrItemS},
                                 {text::kHdrItemP2, text::kHdrItemPg}};
        const char* names[3] = {"Hrz1ntal", "Hrz2ntal", "Hrz3ntal"};
        for (int b = 0; b < 3; ++b) {
            SnapSplitter* s = makeSplitter(names[b], Qt::Horizontal);
            // Only the bottom band carries the marker line, so it appears once, below the whole
            // stack.
            const bool marker = b == 2;
            s->addWidget(makePane(bands[b][0], marker, s));
            s->addWidget(makePane(bands[b][1], marker, s));
            s->model().panes = {{bands[b][0], marker, nullptr, 10 * columnsOf(bands[b][0]) + 18},
                                {bands[b][1], marker, nullptr, 10 * columnsOf(bands[b][1]) + 18}};
            stack->addWidget(s);
            // The stack refers to the band's model by address, so fitting the stack reads the
            // band's current panes.
            stack->model().panes.push_back({kNestedPane, false, &s->model(), 18});
        }
    }
    for (SnapSplitter* s : splitters_) {
        s->refreshed = [this] { checkItemWidths(); };
        // Room beyond the items goes to the last pane (the controls, the last row or band column).
        for (int i = 0; i < s->count(); ++i)
            s->setStretchFactor(i, i + 1 == s->count() ? 1 : 0);
    }
    band_->addWidget(columns);
    // The filler takes the height left below the header band.
    auto* filler = new QWidget;
    filler->setObjectName("headerFiller");
    band_->addWidget(filler);
    takeProjectFont();
    measureCells();
    controls_->setRowRuler(rows_);
    relayout();
    // The window opens wide enough for at least 72 columns: with cells of 8 pixels that is 576 + 4
    // * (11 + 2) + 120 = 748 pixels, and 600 is the lower limit.
    const int cells = std::max(1, designer_.charWidth) * std::max<int>(72, l.columns);
    resize(std::max(600, cells + 4 * (kColumnBar + designer_.paneExtra) + 120),
           std::max(designerFrameHeight(designer_.family(), rows_),
                    (headerBandLines(designer_.layout()) + 1) * std::max(1, designer_.lineHeight) + 16));
}

// An invalid slot leaves the face empty and the size at 10 points; the pane then falls back on its
// own default face. A stored size of 0 also means 10.
void HeaderDesignerWindow::takeProjectFont() {
    QString face;
    int points = 10;
    if (io_.isValidSlot(designer_.slot())) {
        const store::ProjectHeader& h = *io_.slot(designer_.slot()).header;
        face = QString::fromStdString(h.defaultFormat.fontText());
        if (h.defaultFormat.fontSize)
            points = h.defaultFormat.fontSize;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int maxPoints = screen && screen->geometry().width() < kNarrowDesktop ? kNarrowMaxPoints : 255;
    for (auto& [item, pane] : panes_)
        pane->setItemFont(face, points, maxPoints);
    // The ruler takes the font of a pane, so that its row numbers keep the same line pitch as the
    // texts beside them.
    if (!panes_.empty())
        controls_->setRulerFont(panes_.begin()->second->font());
}

void HeaderDesignerWindow::measureCells() {
    if (panes_.empty())
        return;
    // The cell as the panes lay text out: two short lines in the pane's font.
    const QFont font = panes_.begin()->second->font();
    // A scratch document gives the real distance between two lines as the layout engine sets them,
    // which may be more than the font metrics report. Tops of 0 and 16.2 with a line spacing of 16
    // give a line height of 17.
    QTextDocument probe;
    probe.setDefaultFont(font);
    probe.setDocumentMargin(panes_.begin()->second->document()->documentMargin());
    probe.setPlainText("  \n ");
    QAbstractTextDocumentLayout* layout = probe.documentLayout();
    const qreal first = layout->blockBoundingRect(probe.begin()).top();
    const qreal second = layout->blockBoundingRect(probe.begin().next()).top();
    const QFontMetrics m(font);
    // The width of one digit stands for every character, which holds because the panes use a
    // fixed-pitch font.
    designer_.charWidth = std::max(1, m.horizontalAdvance(QLatin1Char('0')));
    designer_.lineHeight = std::max(m.lineSpacing(), int(std::ceil(second - first)));
    designer_.columns = designer_.layout().columns;
    // The pane's document margin on both sides and the cursor's room.
    designer_.paneExtra = 2;
    // The bars between the rows of the stacked items.
    designer_.rowExtra = 2 * 2;
}

// Null when the current family has no pane for the item; callers must test for it.
HeaderItemPane* HeaderDesignerWindow::itemPane(int item) const {
    const auto it = panes_.find(item);
    return it == panes_.end() ? nullptr : it->second;
}

void HeaderDesignerWindow::snapAll(bool force) {
    for (SnapSplitter* s : splitters_)
        s->snap(false, force);
}

void HeaderDesignerWindow::setMode(int mode) {
    for (auto& [item, pane] : panes_)
        pane->setMode(mode);
    band_->fitBand();
}

// An item without a pane counts as fitting.
bool HeaderDesignerWindow::tooWide(int item) const {
    const HeaderItemPane* p = itemPane(item);
    return p && p->tooWide();
}

// For an item without a pane, out is emptied and the result is false, the same answer as for an
// unchanged text.
bool HeaderDesignerWindow::readText(int item, std::string& out) const {
    const HeaderItemPane* p = itemPane(item);
    out.clear();
    return p && p->readText(out);
}

void HeaderDesignerWindow::refreshItem(int item) {
    // The marker is left out in Change mode, so that it does not get into a text being typed.
    if (HeaderItemPane* p = itemPane(item))
        p->refreshText(p->mode() == kDesignerChange);
}

void HeaderDesignerWindow::showRows(int rows) {
    rows_ = rows;
    controls_->setRowRuler(rows);
}

void HeaderDesignerWindow::relayout() {
    if (!splitters_.empty())
        splitters_.front()->fit();
    band_->fitBand();
    checkItemWidths();
}

void HeaderDesignerWindow::showItemText(int item, const std::string& text) {
    if (HeaderItemPane* p = itemPane(item))
        p->showItemText(QString::fromStdString(text), -1);
}

void HeaderDesignerWindow::checkItemWidths() {
    const text::HdrLayout& l = designer_.layout();
    for (auto& [item, pane] : panes_) {
        pane->checkWidth(text::hdrItemWidth(l, item));
        pane->checkHeight(text::hdrItemHeight(l, item));
        // Only an idle pane is repainted here; during Resize or Change the background shows the
        // mode and must not be replaced by the overflow tint.
        if (pane->mode() == 0)
            pane->updateBackground();
    }
}

void HeaderDesignerWindow::changeOrOk() { controls_->changeOrOk(); }
void HeaderDesignerWindow::resizeOrCancel() { controls_->resizeOrCancel(); }

// False when closeEvent() ignored the event, that is while the mode is not 0.
bool HeaderDesignerWindow::requestClose() { return close(); }

void HeaderDesignerWindow::closeEvent(QCloseEvent* event) {
    if (designer_.mode() != 0) {
        platform::showMessage(platform::MsgIcon::Warning, unsavedHeaderWarning(french_));
        event->ignore();
        return;
    }
    event->accept();
}

void HeaderDesignerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // band_ is null until build() has made it, and a resize event may come earlier, hence the test
    // on both branches.
    if (band_ && designer_.mode() == kDesignerResize)
        band_->takeBand(110, true);
    else if (band_)
        band_->fitBand();
}

void HeaderDesignerWindow::showLayoutStatus(uint16_t code) {
    const std::string text =
        headerLayoutStatus(io_, designer_.slot(), code, settings_.ViewHeaderSectionLayout != 0);
    // An empty description is not sent, so the status line keeps what it shows.
    if (!text.empty())
        platform::messageSink().statusText(text);
}

void HeaderDesignerWindow::projectHeaderChanged() {
    takeProjectFont();
    measureCells();
    // The layout is reloaded only when idle and when the project's own layout is shown (bit 15
    // set). Otherwise a resize under way or a section's layout would be overwritten; the font and
    // the cell sizes are taken anew in either case.
    if (designer_.mode() == 0 && (designer_.section() & 0x8000) && io_.isValidSlot(designer_.slot()))
        designer_.loadLayout(io_, designer_.slot(), 0x8000, false, &rows_);
    controls_->setRowRuler(designer_.layout().rows);
    relayout();
}

}  // namespace orvalin::shell::designer
