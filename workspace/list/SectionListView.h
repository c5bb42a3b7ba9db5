// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list view of a project window: one row per section (or division
// heading) that PFileViewers built, in eight columns whose widths follow the
// list's width and whose order the user may change (kept in the settings).
//
// The view owns only the widget side: columns, selection, keys, clicks and
// the context menu. Every rule (rows, keys, sorts, sizes, the selection
// record, what a double click does) is PFileViewers's. Commands on sections
// leave through commandRequested() and openRequested().

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QTreeView>

class QMenu;

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "workspace/copying/SectionCopying.h"
#include "workspace/list/PFileViewers.h"
#include "workspace/list/PaintFollower.h"

namespace orvalin::workspace {

// The list image of an index (0 none).
QIcon sectionListIcon(int image);

// Text held in the OEM code page of section text (titles, header dates,
// project titles), as the screen shows it.
QString oemToDisplay(std::string_view oem);

class SectionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SectionListModel(PFileViewers& viewers, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Brackets a rebuild of the viewers' rows.
    void beginRebuild() { beginResetModel(); }
    void endRebuild() { endResetModel(); }
    // The pictures of the list images (image, overlay 0 none); the drawn ones by default.
    using IconProvider = std::function<QIcon(int image, int overlay)>;
    void setIconProvider(IconProvider provider) { icons_ = std::move(provider); }

private:
    PFileViewers& viewers_;
    IconProvider icons_;
};

class SectionListView : public QTreeView {
    Q_OBJECT
public:
    // The section-list commands of the context menu.
    enum Command { kOpenSection = 32812, kOpenOtherLanguage = 32821, kRetireRestore = 32823 };
    // A list of more rows first measures the titles of these and of the rows
    // on screen, and the rest once its window has painted.
    static constexpr int kTitlesMeasuredAtOnce = 128;

    SectionListView(PFileViewers& viewers, QWidget* parent = nullptr);
    ~SectionListView() override;

    PFileViewers& viewers() { return viewers_; }
    SectionListModel* listModel() const { return model_; }

    // Counts the sections when nothing was counted yet and sizes the columns.
    void setupColumns();
    void sizeColumns(int width);
    void refitColumns();
    // What the section column and the enabled fixed columns need in the
    // list's fonts (the section column at its widest), with the list's frame
    // and vertical scroll bar: the list's width less its title.
    int fixedColumnsWidth() const;
    // What the widest title of the list's rows needs (headings in bold); 0
    // when the title column is off. Measured once for each build of the rows;
    // a long list measures all its rows after its window painted and then
    // says so through titleWidthChanged() when the widest was further down.
    int titleContentWidth() const;
    void saveColumnOrder();
    void restoreColumnOrder();
    // Rebuilds from the store (sort mode 99: the default order), keeping the selection.
    void refresh(bool keepScroll, int sortMode);

    // Takes row as the selected one: fills the selection record. 1 when a row was taken.
    int selectRow(int row, int mode);
    // Selects the sections of a division (-1 every current section but
    // structured masters and externals; 57 the externals) and shows the count.
    void selectDivision(int division);
    // The selected sections in display order (division rows never count).
    int collectSelectedSections(bool onlyEditable, bool onlyEdited, std::vector<uint16_t>* out) const;
    // Adds the first row of a section to the selection; kNoSection clears it.
    void selectSectionRow(uint16_t code);
    int showSelectedCount();
    void showCopiedCount(int count);
    // The first selected row, or -1.
    int firstSelectedRow() const;

    // The drag between project windows, kept by the main window: whether one
    // is in progress, how it ends, and where its image goes (screen point).
    // With dragState a left click in the list drops the drag's sections into
    // this project (copyHooks.showCopied then rebuilds a list).
    std::function<CopyDragState()> dragState;
    CopyHooks copyHooks;
    std::function<bool()> dragInProgress;
    std::function<void()> endDrag;
    std::function<void(const QPoint&)> moveDragImage;
    // The context menu of the section rows, made ready for the selection
    // (null: the list's own short menu).
    std::function<QMenu*()> contextMenuProvider;
    // Where the last right click on a row was (client coordinates); a copy
    // started from the menu drags from there.
    QPoint lastRightClick() const { return lastRightClick_; }

signals:
    void titleWidthChanged();
    void openRequested(uint16_t code, OpenAction action);
    void commandRequested(int command, uint16_t code);
    void rowSelected(uint16_t code);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void onHeaderClicked(int column);
    // How the list's and the header's fonts measure the column texts.
    ColumnTextMeasure textMeasure() const;
    // The list's switches with the fixed widths fitted to its fonts.
    ColumnSizing fittedSizing() const;

    // The margins of a cell's text.
    int cellPadding() const;
    // The widest title of the rows from from up to to, without the margins.
    int widestTitle(int from, int to) const;
    // Measures every row's title; the width known was that of some.
    void measureAllTitles();

    // Widths of texts in one font, each distinct text measured once: a fit
    // reads the same few kind labels hundreds of times, and text shaping is
    // its cost.
    struct TextWidths {
        QFont font;
        int dpi = 0;
        std::unordered_map<std::string, int> widths;
        // Forgets the widths when the font or the screen's resolution changed.
        void use(const QFont& f, int d);
        // Measures with metrics (of that font), through the widths known.
        std::function<int(std::string_view)> measure(const QFontMetrics& metrics);
    };
    // What a fit of the columns depends on. The columns are sized on every
    // resize and switch, but fitted again only when one of these changed.
    struct FitBasis {
        QFont cells;
        QFont header;
        int dpi = 0;
        const QStyle* style = nullptr;
        QSize icons;
        bool sortIndicator = false;
        bool french = false;
        bool operator==(const FitBasis&) const = default;
    };
    FitBasis fitBasis() const;
    struct Fitted {
        FitBasis basis;
        ColumnSizing sizing;
    };
    // The widest title of one build of the rows in one font.
    struct TitleWidth {
        unsigned rowsVersion = 0;
        QFont font;
        int dpi = 0;
        const QStyle* style = nullptr;
        int width = 0;
        // Whether width holds for the rows and font of basis.
        bool holdsFor(const TitleWidth& basis) const {
            return rowsVersion == basis.rowsVersion && font == basis.font && dpi == basis.dpi && style == basis.style;
        }
    };
    TitleWidth titleBasis() const;

    PFileViewers& viewers_;
    SectionListModel* model_;
    mutable TextWidths cellWidths_;
    mutable TextWidths headingWidths_;
    mutable std::optional<Fitted> fitted_;
    mutable std::optional<TitleWidth> titleWidth_;
    PaintFollower* afterPaint_;
    int lastWidth_ = -1;
    bool ctrlHeld_ = false;
    QPoint lastRightClick_;
};

}  // namespace orvalin::workspace

Q_DECLARE_METATYPE(orvalin::workspace::OpenAction)
