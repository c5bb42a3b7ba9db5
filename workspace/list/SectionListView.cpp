// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/SectionListView.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "platform/MessageSink.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "platform/NumberedStrings.h"

namespace orvalin::workspace {

namespace {

struct ColumnInfo {
    const char* english;
    const char* french;
    Qt::Alignment align;
};

const ColumnInfo kColumnInfo[kColumns] = {
    {"Section", "Section", Qt::AlignHCenter},
    {"L", "L", Qt::AlignHCenter},
    {"History", "Histoire", Qt::AlignHCenter},
    {"User#", "Usagé", Qt::AlignRight},
    {"Last Edited", "Dernière modification", Qt::AlignHCenter},
    {"Pages", "Pages", Qt::AlignRight},
    {"Hdr Date", "Dat en-tête", Qt::AlignHCenter},
    {"Title", "Titre", Qt::AlignLeft},
};

// A colour and a letter for each list image: sections, masters, structured,
// external files, divisions and projects each look their own.
struct IconLook {
    QColor colour;
    char letter;
};

IconLook lookOf(int image) {
    switch (image) {
    case 1: return {QColor(70, 110, 180), 'S'};
    case 2: return {QColor(200, 120, 30), 'O'};
    case 3: return {QColor(40, 150, 70), 'V'};
    case 4: return {QColor(190, 40, 40), '!'};
    case 6: return {QColor(120, 90, 160), 'M'};
    case 7: return {QColor(90, 60, 140), 'B'};
    case 8: return {QColor(60, 140, 150), 'F'};
    case 9: case 10: return {QColor(70, 110, 180), 'H'};
    case 11: return {QColor(110, 110, 110), 'T'};
    case 12: case 13: case 14: case 15: return {QColor(150, 120, 60), 'X'};
    case 16: return {QColor(30, 30, 30), 'D'};
    case 17: case 18: return {QColor(60, 120, 60), 'P'};
    default: return {QColor(128, 128, 128), '?'};
    }
}

}  // namespace

QString oemToDisplay(std::string_view oem) {
    // Every OEM byte's character on the screen, worked out once: a project's
    // titles pass through here for each list and tree it fills.
    static const std::array<char16_t, 256> kShown = [] {
        const text::ANSI_OEM_Cnvrt convert;
        std::array<char16_t, 256> shown{};
        for (unsigned b = 0; b < 256; ++b)
            shown[b] = char16_t(text::ansiCodePoint(convert.toAnsi(static_cast<unsigned char>(b))));
        return shown;
    }();
    QString out(qsizetype(oem.size()), Qt::Uninitialized);
    QChar* at = out.data();
    for (char c : oem)
        *at++ = QChar(kShown[static_cast<unsigned char>(c)]);
    return out;
}

QIcon sectionListIcon(int image) {
    if (image <= 0)
        return {};
    static std::vector<QIcon> cache(32);
    if (image < int(cache.size()) && !cache[size_t(image)].isNull())
        return cache[size_t(image)];
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const IconLook look = lookOf(image);
    p.setBrush(look.colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(look.letter)));
    p.end();
    QIcon icon(pm);
    if (image < int(cache.size()))
        cache[size_t(image)] = icon;
    return icon;
}

// ---- model -------------------------------------------------------------------

SectionListModel::SectionListModel(PFileViewers& viewers, QObject* parent)
    : QAbstractTableModel(parent), viewers_(viewers) {}

int SectionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(viewers_.rows().size());
}

int SectionListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant SectionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= viewers_.rows().size())
        return {};
    const SectionRow& row = viewers_.rows()[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        // Section rows' titles and header dates are section text; labels and headings are not.
        const std::string cell = viewers_.cellText(row, column);
        const bool oem = !row.isHeader() && (column == kColTitle || column == kColHeaderDate);
        QString text = oem ? oemToDisplay(cell) : QString::fromStdString(cell);
        if (column == kColNumber && row.indent > 0)
            text.prepend(QString(row.indent * 2, ' '));
        return text;
    }
    case Qt::DecorationRole:
        if (column != kColNumber)
            return {};
        return icons_ ? QVariant(icons_(row.image, row.overlay)) : QVariant(sectionListIcon(row.image));
    case Qt::ForegroundRole:
        return row.cut ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::FontRole:
        if (row.isHeader()) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumnInfo[column].align | Qt::AlignVCenter);
    case Qt::UserRole:
        return int(row.codenum);
    default:
        return {};
    }
}

QVariant SectionListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(viewers_.frenchUi() ? kColumnInfo[section].french : kColumnInfo[section].english);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumnInfo[section].align | Qt::AlignVCenter);
    return {};
}

// ---- view ---------------------------------------------------------------------

SectionListView::SectionListView(PFileViewers& viewers, QWidget* parent)
    : QTreeView(parent),
      viewers_(viewers),
      model_(new SectionListModel(viewers, this)),
      afterPaint_(new PaintFollower(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
    connect(header(), &QHeaderView::sectionClicked, this, &SectionListView::onHeaderClicked);
    connect(header(), &QHeaderView::sectionMoved, this, [this] { saveColumnOrder(); });
    viewers_.refitColumns = [this] { refitColumns(); };
}

SectionListView::~SectionListView() { viewers_.refitColumns = nullptr; }

void SectionListView::setupColumns() {
    if (viewers_.widthClass() == 0) {
        model_->beginRebuild();
        viewers_.refreshViews(false, 99);
        model_->endRebuild();
    }
    restoreColumnOrder();
    sizeColumns(lastWidth_ >= 0 ? lastWidth_ : 581);
}

SectionListView::FitBasis SectionListView::fitBasis() const {
    return {font(),
            header()->font(),
            logicalDpiX(),
            style(),
            iconSize(),
            header()->isSortIndicatorShown(),
            viewers_.frenchUi()};
}

ColumnSizing SectionListView::fittedSizing() const {
    FitBasis basis = fitBasis();
    if (!fitted_ || !(fitted_->basis == basis)) {
        ColumnSizing fitted;
        fitColumnWidths(fitted, textMeasure(), basis.french);
        fitted_ = Fitted{std::move(basis), fitted};
    }
    ColumnSizing s = fitted_->sizing;
    s.widthClass = viewers_.widthClass();
    s.grouped = viewers_.grouped();
    s.retired = viewers_.retiredShown();
    s.anySuperseded = viewers_.anySuperseded();
    for (int c = 0; c < kColumns; ++c)
        s.enabled[size_t(c)] = viewers_.columnEnabled(c);
    return s;
}

void SectionListView::sizeColumns(int width) {
    lastWidth_ = width;
    const ColumnSizing s = fittedSizing();
    const auto widths = workspace::sizeColumns(width, s);
    for (int c = 0; c < kColumns; ++c) {
        setColumnHidden(c, widths[size_t(c)] == 0 && !s.enabled[size_t(c)]);
        setColumnWidth(c, widths[size_t(c)]);
    }
}

int SectionListView::fixedColumnsWidth() const {
    ColumnSizing s = fittedSizing();
    // The widest the section column gets, so that the switches do not move
    // the window's columns.
    s.grouped = s.retired = s.anySuperseded = true;
    constexpr int kAmple = 1 << 20;
    const auto widths = workspace::sizeColumns(kAmple, s);
    int total = 0;
    for (int c = 0; c < kColumns - 1; ++c)
        total += widths[size_t(c)];
    return total + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

SectionListView::TitleWidth SectionListView::titleBasis() const {
    return {viewers_.rowsVersion(), font(), logicalDpiX(), style(), 0};
}

int SectionListView::titleContentWidth() const {
    if (!viewers_.columnEnabled(kColTitle))
        return 0;
    // Thousands of titles take long to measure: they are measured once for
    // each build of the rows, not each time the columns are sized, and a long
    // list's first measure takes only the rows it shows first.
    TitleWidth basis = titleBasis();
    if (titleWidth_ && titleWidth_->holdsFor(basis))
        return titleWidth_->width;
    const int rows = model_->rowCount();
    int widest = 0;
    if (rows <= kTitlesMeasuredAtOnce) {
        widest = widestTitle(0, rows);
    } else {
        const int top = std::max(indexAt(QPoint(0, 0)).row(), 0);
        const int bottom = indexAt(QPoint(0, viewport()->height() - 1)).row();
        widest = std::max(widestTitle(0, kTitlesMeasuredAtOnce),
                          widestTitle(top, bottom >= 0 ? bottom + 1 : std::min(rows, top + kTitlesMeasuredAtOnce)));
        // The view is never const itself; its measures are kept as they are asked for.
        afterPaint_->follow([self = const_cast<SectionListView*>(this)] { self->measureAllTitles(); });
    }
    basis.width = widest > 0 ? widest + cellPadding() : 0;
    titleWidth_ = basis;
    return basis.width;
}

void SectionListView::measureAllTitles() {
    // Rows rebuilt since are measured anew when the columns next ask.
    if (!titleWidth_ || !titleWidth_->holdsFor(titleBasis()) || !viewers_.columnEnabled(kColTitle))
        return;
    const int widest = widestTitle(0, model_->rowCount());
    const int width = widest > 0 ? widest + cellPadding() : 0;
    if (width == titleWidth_->width)
        return;
    titleWidth_->width = width;
    emit titleWidthChanged();
}

int SectionListView::widestTitle(int from, int to) const {
    const QFontMetrics plain = fontMetrics();
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    int widest = 0;
    for (int row = from; row < to; ++row) {
        const QString text = model_->index(row, kColTitle).data().toString();
        widest = std::max(widest, (viewers_.rows()[size_t(row)].isHeader() ? bold : plain).horizontalAdvance(text));
    }
    return widest;
}

int SectionListView::cellPadding() const {
    // An item view keeps a margin on each side of a cell's text and of its
    // icon; two more pixels keep the text off the next column.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
}

void SectionListView::TextWidths::use(const QFont& f, int d) {
    if (f == font && d == dpi)
        return;
    widths.clear();
    font = f;
    dpi = d;
}

std::function<int(std::string_view)> SectionListView::TextWidths::measure(const QFontMetrics& metrics) {
    return [metrics, this](std::string_view text) {
        const auto [at, fresh] = widths.try_emplace(std::string(text), 0);
        if (fresh)
            at->second = metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return at->second;
    };
}

ColumnTextMeasure SectionListView::textMeasure() const {
    ColumnTextMeasure m;
    const QFontMetrics cells = fontMetrics();
    cellWidths_.use(font(), logicalDpiX());
    m.textWidth = cellWidths_.measure(cells);
    // The icon has the same margins as the text.
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    m.cellPadding = cellPadding();
    m.iconWidth = iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m.iconWidth += 2 * textMargin;
    QFont headingFont = font();
    headingFont.setBold(true);
    headingWidths_.use(headingFont, logicalDpiX());
    m.headingTextWidth = headingWidths_.measure(QFontMetrics(headingFont));
    const QHeaderView* h = header();
    const QFontMetrics titles = h->fontMetrics();
    const int headerMargins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 2 +
                              (h->isSortIndicatorShown() ? style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) : 0);
    for (int c = 0; c < kColumns; ++c)
        m.titleWidths[size_t(c)] = titles.horizontalAdvance(model()->headerData(c, Qt::Horizontal).toString()) + headerMargins;
    return m;
}

void SectionListView::refitColumns() {
    if (lastWidth_ >= 0)
        sizeColumns(lastWidth_);
}

void SectionListView::saveColumnOrder() {
    if (header()->count() == 0)
        return;
    for (int visual = 0; visual < kColumns && visual < header()->count(); ++visual)
        viewers_.columnOrder[size_t(visual)] = header()->logicalIndex(visual);
}

void SectionListView::restoreColumnOrder() {
    bool same = true;
    for (int visual = 0; visual < kColumns; ++visual)
        same = same && header()->logicalIndex(visual) == viewers_.columnOrder[size_t(visual)];
    if (same)
        return;
    // Only a permutation of the eight columns can be applied.
    std::array<int, kColumns> order{};
    for (int i = 0; i < kColumns; ++i)
        order[size_t(i)] = viewers_.columnOrder[size_t(i)];
    std::array<int, kColumns> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kColumns; ++i)
        if (sorted[size_t(i)] != i)
            return;
    const QSignalBlocker block(header());
    for (int visual = 0; visual < kColumns; ++visual)
        header()->moveSection(header()->visualIndex(order[size_t(visual)]), visual);
}

void SectionListView::refresh(bool keepScroll, int sortMode) {
    const int scroll = keepScroll ? verticalScrollBar()->value() : 0;
    std::vector<uint16_t> selected;
    collectSelectedSections(false, false, &selected);
    model_->beginRebuild();
    viewers_.refreshViews(keepScroll, sortMode);
    model_->endRebuild();
    for (uint16_t code : selected)
        selectSectionRow(code);
    if (keepScroll)
        verticalScrollBar()->setValue(scroll);
}

void SectionListView::onHeaderClicked(int column) {
    const int first = firstSelectedRow();
    const uint16_t code = first >= 0 ? viewers_.rows()[size_t(first)].codenum : store::kNoSection;
    model_->beginRebuild();
    viewers_.refreshViews(false, column);
    model_->endRebuild();
    viewers_.currentSelection = code;
    if (!(code & store::kNoSection))
        selectSectionRow(code);
}

int SectionListView::firstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

int SectionListView::selectRow(int row, int mode) {
    viewers_.selection = SectionSelection();
    if (row < 0 || size_t(row) >= viewers_.rows().size())
        return 0;
    const SectionRow& r = viewers_.rows()[size_t(row)];
    viewers_.selection = selectionOfRow(viewers_.store(), r);
    if (!r.isHeader()) {
        viewers_.selectedListCode = r.codenum;
        viewers_.currentSelection = r.codenum;
        emit rowSelected(r.codenum);
    }
    return 1;
}

void SectionListView::selectDivision(int division) {
    const std::vector<uint16_t> codes = sectionsOfDivision(viewers_.store(), viewers_.slot(), division);
    if (division == -1)
        clearSelection();
    for (uint16_t c : codes)
        selectSectionRow(c);
    showSelectedCount();
}

int SectionListView::collectSelectedSections(bool onlyEditable, bool onlyEdited, std::vector<uint16_t>* out) const {
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    int count = 0;
    for (int row : rows) {
        const SectionRow& r = viewers_.rows()[size_t(row)];
        if (r.isHeader())
            continue;
        if (onlyEditable || onlyEdited) {
            const EntryFields& e = viewers_.entries()[r.entry];
            if (e.checkedOut || (onlyEditable && e.state == 6) || (onlyEdited && e.state != 4))
                continue;
        }
        ++count;
        if (out)
            out->push_back(r.codenum);
    }
    return count;
}

void SectionListView::selectSectionRow(uint16_t code) {
    if (code & store::kNoSection) {
        clearSelection();
        return;
    }
    const int row = viewers_.rowOf(code);
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

int SectionListView::showSelectedCount() {
    const int n = collectSelectedSections(false, false, nullptr);
    platform::messageSink().statusText(platform::formatNumbered(153, {std::to_string(n)}));
    return n;
}

void SectionListView::showCopiedCount(int count) {
    platform::messageSink().statusText(platform::formatNumbered(154, {std::to_string(count)}));
}

void SectionListView::resizeEvent(QResizeEvent* e) {
    QTreeView::resizeEvent(e);
    sizeColumns(viewport()->width());
}

void SectionListView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    const CopyDragState drag = dragState ? dragState() : CopyDragState();
    // Any click in a project list ends a drag between project windows.
    if (dragInProgress && dragInProgress() && endDrag)
        endDrag();
    if (e->button() == Qt::LeftButton && drag.inProgress) {
        // The drop: the sections marked in the source go into this project.
        const int copied = dropSections(viewers_.store(), viewers_.slot(), drag, copyHooks);
        QTreeView::mousePressEvent(e);
        if (index.isValid()) {
            selectRow(index.row(), 1);
            showSelectedCount();
        } else {
            showCopiedCount(std::max(copied, 0));
        }
        return;
    }
    if (e->button() == Qt::RightButton) {
        // Off the rows the list does not see the click.
        if (!index.isValid())
            return;
        lastRightClick_ = e->position().toPoint();
        if (!selectionModel()->isRowSelected(index.row(), {}))
            QTreeView::mousePressEvent(e);
        selectRow(index.row(), 2);
        return;
    }
    QTreeView::mousePressEvent(e);
    if (index.isValid())
        selectRow(index.row(), 1);
}

void SectionListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QTreeView::mouseDoubleClickEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid())
        return;
    selectRow(index.row(), 1);
    const SectionSelection& s = viewers_.selection;
    const bool projectFrench = viewers_.store().slot(viewers_.slot()).header->language == 1;
    const OpenAction action = doubleClickAction(viewers_.store(), s, projectFrench);
    if (action == OpenAction::None)
        return;
    if (action == OpenAction::AlreadyCopied) {
        platform::messageSink().statusString(177);
        return;
    }
    emit openRequested(s.current, action);
}

void SectionListView::contextMenuEvent(QContextMenuEvent* e) {
    const SectionSelection s = viewers_.selection;
    if (viewers_.grouped() && s.division >= 0)
        selectDivision(s.division);
    if (s.rowIcon == 0)
        return;
    if (contextMenuProvider) {
        if (QMenu* menu = contextMenuProvider())
            menu->exec(e->globalPos());
        return;
    }
    const bool fr = viewers_.frenchUi();
    QMenu menu(this);
    const bool open = s.rowIcon == 1 || (s.rowIcon >= 6 && s.rowIcon <= 15);
    menu.addAction(open ? (fr ? "Ouvrir la section" : "Open Section") : (fr ? "Fermer la section" : "Close Section"))
        ->setData(int(kOpenSection));
    if (s.rowIcon == 7) {
        const bool projectFrench = viewers_.store().slot(viewers_.slot()).header->language == 1;
        menu.addAction(projectFrench ? (fr ? "Ouvrir en anglais" : "Open in English")
                                     : (fr ? "Ouvrir en français" : "Open in French"))
            ->setData(int(kOpenOtherLanguage));
    }
    menu.addAction(s.editable && !s.currentVersion ? (fr ? "Rétablir" : "Restore") : (fr ? "Retirer" : "Retire"))
        ->setData(int(kRetireRestore));
    if (QAction* chosen = menu.exec(e->globalPos()))
        emit commandRequested(chosen->data().toInt(), s.current);
}

void SectionListView::mouseMoveEvent(QMouseEvent* e) {
    if (dragInProgress && dragInProgress() && moveDragImage)
        moveDragImage(e->globalPosition().toPoint() - QPoint(8, 8));
    QTreeView::mouseMoveEvent(e);
}

void SectionListView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Control)
        ctrlHeld_ = true;
    // Ctrl+A selects by the list's own rule, not every row.
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier))
        return;
    // Enter opens (or closes) the current section, as the menu's command does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const int row = firstSelectedRow();
        if (row >= 0) {
            selectRow(row, 1);
            if (!(viewers_.selection.current & store::kNoSection))
                emit commandRequested(kOpenSection, viewers_.selection.current);
        }
        return;
    }
    QTreeView::keyPressEvent(e);
}

void SectionListView::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_A && (ctrlHeld_ || (e->modifiers() & Qt::ControlModifier))) {
        selectDivision(-1);
    } else if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !(e->modifiers() & Qt::KeypadModifier)) {
        const int row = firstSelectedRow();
        if (row >= 0) {
            selectRow(row, 1);
            if (viewers_.grouped() && viewers_.selection.division >= 0)
                selectDivision(viewers_.selection.division);
        }
    }
    ctrlHeld_ = false;
    QTreeView::keyReleaseEvent(e);
}

}  // namespace orvalin::workspace
