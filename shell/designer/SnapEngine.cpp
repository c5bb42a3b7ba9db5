// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/SnapEngine.h"

#include <algorithm>

namespace orvalin::shell::designer {

namespace {

using text::HdrLayout;
using text::hdrItemHeight;
using text::hdrItemWidth;

// Turns the pixel sizes of dragged splitter panes into whole character cells, and cells back into
// exact pixel sizes. snapStep() compares the sizes before and after; for a user's drag in Resize
// mode the row or column pass sends geometry operations through the context's apply, and the fit
// functions then read the layout again for the final sizes. So apply must have changed the layout
// by the time it returns, since each later step builds on it. Otherwise panes only go back to the
// size their items call for.
bool hasItem(const SnapPane& p) { return p.item >= 1 && p.item <= 6; }
bool isNested(const SnapPane& p) { return p.item == kNestedPane && p.nested; }

// Cell positions are one-based bytes: 0 becomes 1 and 300 becomes 255, where a plain cast would
// wrap round.
uint8_t clampCell(int v) { return uint8_t(std::clamp(v, 1, 255)); }

// Items whose geometry one pane stands for: its own, or those of a nested
// splitter's panes (its rows, or its columns).
std::vector<int> itemsOf(const SnapPane& p) {
    if (hasItem(p))
        return {p.item};
    // Looks one level down only. For a stack whose panes are themselves bands the list is empty,
    // and the callers then use the pane's preset.
    std::vector<int> items;
    if (isNested(p))
        for (const SnapPane& q : p.nested->panes)
            if (hasItem(q))
                items.push_back(q.item);
    return items;
}

int firstItemOf(const SnapPane& p) {
    const std::vector<int> items = itemsOf(p);
    return items.empty() ? 0 : items.front();
}

// A last pane left out is neither snapped nor counted in the column total.
bool considered(const SnapModel& m, size_t i) { return !(m.leaveOutLast && i + 1 == m.panes.size()); }

// An item of 20 columns with cells of 8 pixels and 2 pixels extra is 162 pixels wide.
int fitColumn(const SnapModel& m, size_t i, const SnapContext& c) {
    const SnapPane& p = m.panes[i];
    if (hasItem(p))
        return hdrItemWidth(*c.layout, p.item) * c.charWidth + c.paneExtra;
    if (isNested(p)) {
        const SnapModel& n = *p.nested;
        if (n.rows) {  // as wide as its first row
            const int item = firstItemOf(p);
            return item ? hdrItemWidth(*c.layout, item) * c.charWidth + c.paneExtra : p.preset;
        }
        // Columns side by side add up, each with its own extra, and bandExtra is added once for
        // the whole band.
        int sum = 0;
        for (size_t k = 0; k < n.panes.size(); ++k)
            sum += fitPane(n, k, c);
        return sum + c.bandExtra;
    }
    return p.preset;
}

int fitRow(const SnapModel& m, size_t i, const SnapContext& c) {
    const SnapPane& p = m.panes[i];
    // The marker takes a line of its own: 3 rows with a marker at 16 pixels a line make 64 pixels.
    if (hasItem(p))
        return (hdrItemHeight(*c.layout, p.item) + (p.marker ? 1 : 0)) * c.lineHeight;
    if (isNested(p)) {
        const SnapModel& n = *p.nested;
        if (!n.rows) {  // a band: as high as its first item
            const int item = firstItemOf(p);
            // A nonzero item proves that the band has panes, so panes[0] can be read.
            return item ? (hdrItemHeight(*c.layout, item) + (n.panes[0].marker ? 1 : 0)) * c.lineHeight : p.preset;
        }
        int sum = 0;
        for (size_t k = 0; k < n.panes.size(); ++k)
            sum += fitPane(n, k, c);
        return sum;
    }
    return p.preset;
}

// The columns a pane's size stands for; explicit >= 0 gives them instead.
// Geometry operations go out for a user's drag. Returns new minus old
// columns of the last item looked at.
int takeColumnWidth(const SnapModel& m, size_t i, int pixels, const SnapContext& c, bool programmatic,
                    int explicitCount) {
    const SnapPane& p = m.panes[i];
    // The reverse of fitColumn(): 162 pixels less 2 extra, at 8 pixels a cell, give 20 columns
    // again.
    const int count = explicitCount >= 0 ? explicitCount : cellsIn(pixels - c.paneExtra, c.charWidth);
    int change = 0;
    // Items stacked in rows share one width and all take the new count. A band of columns gives no
    // items here, since one width cannot stand for several columns.
    for (int item : (hasItem(p) || (isNested(p) && p.nested->rows)) ? itemsOf(p) : std::vector<int>{}) {
        const int old = hdrItemWidth(*c.layout, item);
        const int fresh = std::max(1, count);
        if (!programmatic && fresh != old && c.apply)
            c.apply({kSetWidth, item, fresh});
        change = fresh - old;
    }
    return change;
}

int takeRowHeight(const SnapModel& m, size_t i, size_t last, int pixels, const SnapContext& c, bool programmatic,
                  size_t bandIndex) {
    const SnapPane& p = m.panes[i];
    int rows = cellsIn(pixels, c.lineHeight) - (i == last ? 1 : 0);
    // A pane dragged almost shut still keeps one row.
    rows = std::max(1, rows);
    int change = 0;
    if (hasItem(p)) {
        const int old = hdrItemHeight(*c.layout, p.item);
        if (!programmatic && rows != old && c.apply)
            c.apply({kSetRows, p.item, rows});
        change = rows - old;
    } else if (isNested(p)) {
        bool any = false;
        // All items of a band take the same height, so that its columns stay level.
        for (int item : itemsOf(p)) {
            const int old = hdrItemHeight(*c.layout, item);
            if (!programmatic && rows != old && c.apply) {
                c.apply({kSetRows, item, rows});
                any = true;
            }
            change = rows - old;
        }
        // Sent once, after the last item has its new height, because restacking needs the final
        // heights. It carries the band's index where the other operations carry an item number.
        if (any && c.apply)
            c.apply({kRestack, int(bandIndex), 0});
    }
    return change;
}

void shift(const SnapPane& p, int d, bool keep, bool rows, const SnapContext& c) {
    if (!c.apply || d == 0)
        return;
    for (int item : itemsOf(p)) {
        // Shifting by d and trimming by the same d leaves the far edge in place: columns 10 to 20
        // with d = 3 become 13 to 23, then 13 to 20. With d = -2 they become 8 to 18, then 8 to
        // 20.
        c.apply({rows ? kShiftDown : kShiftSide, item, d});
        if (keep)
            c.apply({rows ? kTrimBottom : kTrimRight, item, d});
    }
}

std::vector<bool> changedPanes(const std::vector<int>& before, const std::vector<int>& after) {
    std::vector<bool> changed(after.size(), false);
    // A pane without an earlier size, or with -1 for it, does not count as changed, so the first
    // layout pass is not taken for a drag.
    for (size_t i = 0; i < after.size(); ++i)
        changed[i] = i < before.size() && before[i] != -1 && before[i] != after[i];
    return changed;
}

SnapOutcome snapRows(SnapModel& m, const std::vector<int>& before, const std::vector<int>& after,
                     const SnapContext& c, bool programmatic, bool force) {
    SnapOutcome out{after, false};
    std::vector<bool> changed = changedPanes(before, after);
    const size_t n = m.panes.size();
    if (n == 0 || c.lineHeight <= 0)
        return out;
    const size_t last = n - 1;
    // If a pane is down to half a line or less, no heights are taken from this drag; the panes
    // just return to their fitted sizes. At 16 pixels a line the limit is 8 pixels.
    bool squeezed = false;
    if (c.mode == kDesignerResize)
        for (size_t i = 0; i < n; ++i)
            squeezed = squeezed || after[i] <= c.lineHeight / 2;
    int d = 0;
    size_t first = n;
    // The last row is left out here and gets its size at the end.
    for (size_t i = 0; i < last; ++i) {
        if (!force && !changed[i])
            continue;
        out.changed = true;
        if (c.mode == kDesignerResize && !squeezed && !programmatic) {
            const int change = takeRowHeight(m, i, last, after[i], c, programmatic, i);
            // Only the first changed pane decides how far the rows below it move; otherwise the
            // space its neighbour lost would be counted as a second drag.
            if (first == n) {
                first = i;
                d = change;
            }
        }
        out.sizes[i] = fitRow(m, i, c);
    }
    // d stays 0 unless a user's drag changed the first row by at least one cell, so other snaps
    // move nothing.
    if (d != 0 && first + 1 < n) {
        if (!changed[first + 1] && changed[last])
            changed[first + 1] = true;
        for (size_t r = first + 1; r + 1 < n; ++r) {
            shift(m.panes[r], d, changed[r], true, c);
            out.sizes[r] = fitRow(m, r, c);
        }
        // The last row moves only when it directly follows the dragged one.
        if (first + 1 == last) {
            shift(m.panes[last], d, changed[last], true, c);
            out.sizes[last] = fitRow(m, last, c);
        }
    }
    // Fitted even when nothing else changed, without setting out.changed.
    out.sizes[last] = fitRow(m, last, c);
    return out;
}

SnapOutcome snapColumns(SnapModel& m, const std::vector<int>& before, const std::vector<int>& after,
                        const SnapContext& c, bool programmatic, bool force) {
    SnapOutcome out{after, false};
    const std::vector<bool> changed = changedPanes(before, after);
    const size_t n = m.panes.size();
    if (n == 0 || c.charWidth <= 0)
        return out;
    int d = 0;
    size_t first = n;
    for (size_t i = 0; i < n; ++i) {
        if (!considered(m, i) || (!force && !changed[i]))
            continue;
        out.changed = true;
        // Outside Resize mode, or for a size set by code, the layout is left alone and the pane
        // goes back to its item's width.
        if (c.mode == kDesignerResize && !programmatic) {
            const int change = takeColumnWidth(m, i, after[i], c, programmatic, -1);
            if (first == n) {
                first = i;
                d = change;
            }
        }
        out.sizes[i] = fitColumn(m, i, c);
    }
    // A drag of less than half a cell rounds back to the old width, so neither the neighbour nor
    // the total needs attention.
    if (d == 0)
        return out;
    // The column after the dragged bar moves over; when it was not itself
    // resized its right edge stays where it was.
    const size_t next = first + 1;
    if (next < n && considered(m, next) && (hasItem(m.panes[next]) || isNested(m.panes[next]))) {
        shift(m.panes[next], d, !changed[next], false, c);
        out.sizes[next] = fitColumn(m, next, c);
    }
    // The items together always span the layout's columns: the last item
    // column gives or takes the difference.
    int total = 0;
    size_t lastItemColumn = n;
    for (size_t i = 0; i < n; ++i) {
        if (!considered(m, i))
            continue;
        const int item = firstItemOf(m.panes[i]);
        if (item == 0)
            continue;
        const text::HdrLayoutItem& it = *c.layout->item(item);
        // Gaps count as well: with 72 columns, widths of 20, 30 and 16 and two gaps of 2 make 70,
        // so the last item grows from 16 to 18.
        total += it.gap + hdrItemWidth(it);
        // Ends up as the last column that holds an item, which need not be the last pane.
        lastItemColumn = i;
    }
    if (lastItemColumn < n && total != c.layout->columns) {
        if (c.status)
            c.status(columnTotalText(c.layout->columns, c.french));
        const int item = firstItemOf(m.panes[lastItemColumn]);
        // May come out at 0 or below when the other items take too much; takeColumnWidth() then
        // still leaves one column.
        const int width = hdrItemWidth(*c.layout, item) + (c.layout->columns - total);
        // Passed as a user's change so that the operation goes out; d being nonzero already shows
        // that a user dragged.
        takeColumnWidth(m, lastItemColumn, 0, c, false, width);
        out.sizes[lastItemColumn] = fitColumn(m, lastItemColumn, c);
    }
    return out;
}

}  // namespace

// Rounds to the nearest cell, halves upward: at 8 pixels a cell, 83 pixels give 10 and 84 give 11.
// Negative pixels count as 0, and an unmeasured cell size gives 0.
int cellsIn(int pixels, int cell) {
    if (cell <= 0)
        return 0;
    return (2 * std::max(0, pixels) + cell) / (2 * cell);
}

// Changes one item and leaves its neighbours alone; an item number the layout does not know is
// ignored.
void applyGeometryOp(HdrLayout& layout, const GeometryOp& op) {
    if (op.code == kRestack)
        return;  // the designer restacks the bands: it knows which items they hold
    text::HdrLayoutItem* it = layout.item(op.item);
    if (!it)
        return;
    const int width = hdrItemWidth(*it);
    const int height = hdrItemHeight(*it);
    switch (op.code) {
    case kSetWidth:
        // Both edges are inclusive: first column 5 with width 10 ends at 14. A width below 1
        // counts as 1.
        it->lastCol = clampCell(it->firstCol + std::max(1, op.d) - 1);
        break;
    case kTrimRight:
        // Never down to nothing: at least one column stays.
        if (op.d < width)
            it->lastCol = clampCell(it->lastCol - op.d);
        break;
    case kSetRows:
        it->lastRow = clampCell(it->firstRow + std::max(1, op.d) - 1);
        break;
    case kTrimBottom:
        if (op.d < height)
            it->lastRow = clampCell(it->lastRow - op.d);
        break;
    case kShiftSide:
        // Each edge is limited by itself, so at the end of the range an item gets narrower: 250 to
        // 255 moved by 3 becomes 253 to 255.
        it->firstCol = clampCell(it->firstCol + op.d);
        it->lastCol = clampCell(it->lastCol + op.d);
        break;
    case kShiftDown:
        it->firstRow = clampCell(it->firstRow + op.d);
        it->lastRow = clampCell(it->lastRow + op.d);
        break;
    default:
        break;
    }
}

int fitPane(const SnapModel& m, size_t index, const SnapContext& c) {
    if (index >= m.panes.size() || !c.layout)
        return 0;
    const SnapPane& p = m.panes[index];
    // Item 0 is a pane without header geometry, such as the controls, and keeps its preset
    // whatever the cell size.
    if (p.item == 0)
        return p.preset;
    if (m.rows)
        return c.lineHeight <= 0 ? p.preset : fitRow(m, index, c);
    return c.charWidth <= 0 ? p.preset : fitColumn(m, index, c);
}

std::vector<int> fitAll(const SnapModel& m, const SnapContext& c) {
    std::vector<int> sizes;
    for (size_t i = 0; i < m.panes.size(); ++i)
        sizes.push_back(fitPane(m, i, c));
    return sizes;
}

SnapOutcome snapStep(SnapModel& m, const std::vector<int>& before, const std::vector<int>& after,
                     const SnapContext& c, bool programmatic, bool force) {
    // Without a layout, or when the number of sizes does not match the panes, the sizes go back
    // untouched and the model keeps its old ones.
    if (!c.layout || after.size() != m.panes.size())
        return {after, false};
    SnapOutcome out = m.rows ? snapRows(m, before, after, c, programmatic, force)
                             : snapColumns(m, before, after, c, programmatic, force);
    // The model remembers the snapped sizes, not the dragged ones.
    m.sizes = out.sizes;
    return out;
}

int headerBandLines(const HdrLayout& layout) {
    const bool csc = layout.family() == text::kHdrFamilyCSC;
    // In the CSC family the band runs from the top of Dt to the bottom of P2; otherwise P alone
    // spans it. Rows 1 to 4 give 4 rows and one further line, so 5.
    const text::HdrLayoutItem* top = layout.item(csc ? text::kHdrItemDt : text::kHdrItemP);
    const text::HdrLayoutItem* bottom = layout.item(csc ? text::kHdrItemP2 : text::kHdrItemP);
    const int rows = std::max(1, int(bottom->lastRow) - int(top->firstRow) + 1);
    return rows + 1;
}

int takeHeaderBand(int pixels, const SnapContext& c, bool programmatic,
                   const std::function<void(int rows)>& rowsChanged) {
    if (c.lineHeight <= 0 || !c.layout)
        return pixels;
    // Less than two lines would leave no header row at all.
    const int lines = std::clamp(cellsIn(pixels - c.rowExtra, c.lineHeight), 2, kMaxBandLines);
    // The band has one line more than the layout has rows. At 16 pixels a line with 4 extra, 90
    // pixels round to 5 lines, so 4 rows are reported and 84 pixels returned.
    if (!programmatic && c.mode == kDesignerResize && lines != c.layout->rows + 1 && rowsChanged)
        rowsChanged(lines - 1);
    return lines * c.lineHeight + c.rowExtra;
}

std::string columnTotalText(int columns, bool french) {
    // A layout without a column count is described as having 72.
    const std::string n = std::to_string(columns > 0 ? columns : 72);
    return french ? "Les éléments de l'en-tête doivent couvrir ses " + n + " colonnes : le dernier élément a été ajusté."
                  : "The header items must span the header's " + n + " columns: the last item was fitted.";
}

}  // namespace orvalin::shell::designer
