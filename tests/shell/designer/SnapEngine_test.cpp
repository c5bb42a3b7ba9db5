// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/SnapEngine.h"

#include <gtest/gtest.h>

namespace orvalin::shell::designer {
namespace {

using text::HdrLayout;

constexpr int kCell = 10;  // pixels per character
constexpr int kLine = 20;  // pixels per line

// The splitters of this family as plain data: P, S, the stacked column of SN, Pg and Dt, and last
// a pane of 96 pixels without an item. row points to the column of the same object, so a copy
// would still point into the original.
struct KrvTrees {
    SnapModel column{"Vertical", true, false, {}, {}};
    SnapModel row{"Hrzontal", false, true, {}, {}};
    KrvTrees() {
        column.panes = {{text::kHdrItemSN, false}, {text::kHdrItemPg, false}, {text::kHdrItemDt, true}};
        row.panes = {{text::kHdrItemP, true}, {text::kHdrItemS, true}, {kNestedPane, false, &column}, {0, false, nullptr, 96}};
    }
};

// A default layout with the context the engine works in. The context points to the layout and its
// callbacks hold this, so a Harness must stay where it was made.
struct Harness {
    HdrLayout layout;
    std::vector<GeometryOp> ops;
    std::vector<std::string> statuses;
    SnapContext c;
    Harness() {
        text::setHdrLayoutDefaults(layout);
        c.layout = &layout;
        c.charWidth = kCell;
        c.lineHeight = kLine;
        c.mode = kDesignerResize;
        // Records the operation and applies it at once, so the layout is up to date when the
        // engine goes on to its next step.
        c.apply = [this](const GeometryOp& op) {
            ops.push_back(op);
            applyGeometryOp(layout, op);
        };
        c.status = [this](const std::string& s) { statuses.push_back(s); };
    }
    const text::HdrLayoutItem& item(int n) const { return *layout.item(n); }
};

// Half a cell counts as a whole one: 25 pixels give 3 cells and 24 give 2. A negative size gives
// 0.
TEST(SnapEngine, CellsRoundHalfUp) {
    const struct {
        int pixels, cells;
    } cases[] = {{25, 3}, {24, 2}, {0, 0}, {4, 0}, {5, 1}, {-7, 0}, {100, 10}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pixels);
        EXPECT_EQ(cellsIn(k.pixels, kCell), k.cells);
    }
    // A cell size of 0 gives 0 and no division by zero.
    EXPECT_EQ(cellsIn(50, 0), 0);
}

TEST(SnapEngine, DraggingTheBarBetweenProjectAndTitleMovesTheTitleAndKeepsItsRightEdge) {
    Harness h;
    KrvTrees t;
    // The pane sizes that fit the layout as it stands, which serve as the state before the drag.
    const std::vector<int> before = fitAll(t.row, h.c);
    const int sLast = h.item(text::kHdrItemS).lastCol;
    const int pWidth = text::hdrItemWidth(h.layout, text::kHdrItemP);
    std::vector<int> after = before;
    after[0] += 3 * kCell;
    after[1] -= 3 * kCell;
    const SnapOutcome out = snapStep(t.row, before, after, h.c, false, false);
    EXPECT_EQ(text::hdrItemWidth(h.layout, text::kHdrItemP), pWidth + 3);
    EXPECT_EQ(h.item(text::kHdrItemS).lastCol, sLast);
    // S started at column 27 and gives up its first three columns, so the total stays the same and
    // no status is shown.
    EXPECT_EQ(h.item(text::kHdrItemS).firstCol, 27 + 3);
    EXPECT_TRUE(h.statuses.empty());
    EXPECT_EQ(out.sizes[0], (pWidth + 3) * kCell);
    EXPECT_EQ(out.sizes[1], text::hdrItemWidth(h.layout, text::kHdrItemS) * kCell);
}

TEST(SnapEngine, ColumnTotalRuleGivesTheLastItemColumnItsWidthBack) {
    Harness h;
    KrvTrees t;
    const std::vector<int> before = fitAll(t.row, h.c);
    std::vector<int> after = before;
    // The stacked items would grow from 16 to 20 columns and the header from 72 to 76. That is
    // over the limit, so they end at 16 again and a status names the 72.
    after[2] += 4 * kCell;  // the bar between the stacked column and the controls
    after[3] -= 4 * kCell;
    snapStep(t.row, before, after, h.c, false, false);
    // Two operations for each of the three stacked items.
    ASSERT_EQ(h.ops.size(), 6u);  // first widened, then given back
    EXPECT_EQ(h.ops[0], (GeometryOp{kSetWidth, text::kHdrItemSN, 20}));
    for (int item : {text::kHdrItemSN, text::kHdrItemPg, text::kHdrItemDt})
        EXPECT_EQ(text::hdrItemWidth(h.layout, item), 16) << item;
    ASSERT_EQ(h.statuses.size(), 1u);
    EXPECT_NE(h.statuses[0].find("72"), std::string::npos);
}

TEST(SnapEngine, DraggingTheBarUnderTheNumberShiftsThePageDown) {
    Harness h;
    // Four rows: the page item two rows high, the date on the last.
    h.layout.rows = 4;
    for (int item : {text::kHdrItemP, text::kHdrItemS})
        h.layout.item(item)->lastRow = 4;
    // By default the page item has one row and could not give one up; here it has rows 2 and 3.
    h.layout.item(text::kHdrItemPg)->lastRow = 3;
    h.layout.item(text::kHdrItemDt)->firstRow = h.layout.item(text::kHdrItemDt)->lastRow = 4;
    KrvTrees t;
    const std::vector<int> before = fitAll(t.column, h.c);
    std::vector<int> after = before;
    after[0] += kLine;
    after[1] -= kLine;
    // Copies, since the step changes the layout they are compared with afterwards.
    const auto pg = h.item(text::kHdrItemPg);
    const auto dt = h.item(text::kHdrItemDt);
    snapStep(t.column, before, after, h.c, false, false);
    // SN grows from one row to two, Pg shrinks from rows 2 and 3 to row 3, and Dt stays on row 4.
    EXPECT_EQ(text::hdrItemHeight(h.layout, text::kHdrItemSN), 2);
    EXPECT_EQ(h.item(text::kHdrItemPg).firstRow, pg.firstRow + 1);
    EXPECT_EQ(h.item(text::kHdrItemPg).lastRow, pg.lastRow);
    EXPECT_EQ(h.item(text::kHdrItemDt), dt);
}

// Two drags of 60 pixels come in a mode that allows no resizing. The third is in Resize mode but
// squeezes the pane to 10 pixels, half a line. In all three the old sizes come back and no
// operation is issued.
TEST(SnapEngine, PanesSpringBackOutsideResizeOrWhenSqueezed) {
    const struct {
        int mode;
        int row0;
    } cases[] = {{0, 3 * kLine}, {kDesignerChange, 3 * kLine}, {kDesignerResize, kLine / 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        Harness h;
        h.c.mode = k.mode;
        KrvTrees t;
        const HdrLayout was = h.layout;
        const std::vector<int> before = fitAll(t.column, h.c);
        std::vector<int> after = before;
        after[0] = k.row0;
        const SnapOutcome out = snapStep(t.column, before, after, h.c, false, false);
        EXPECT_EQ(out.sizes, before);
        EXPECT_EQ(h.layout, was);
        EXPECT_TRUE(h.ops.empty());
    }
}

TEST(SnapEngine, ProgrammaticChangesAndUnmeasuredCellsChangeNoLayout) {
    Harness h;
    KrvTrees t;
    const std::vector<int> before = fitAll(t.row, h.c);
    std::vector<int> after = before;
    after[0] += 5 * kCell;
    // With the programmatic flag set the old sizes are returned.
    EXPECT_EQ(snapStep(t.row, before, after, h.c, true, false).sizes, before);
    // With no measured character width there is nothing to snap to, so the new sizes are returned
    // as they are.
    h.c.charWidth = -1;
    EXPECT_EQ(snapStep(t.row, before, after, h.c, false, false).sizes, after);
    EXPECT_TRUE(h.ops.empty());
}

// Setting a size below one stops at one. A trim that would leave nothing is refused as a whole: 25
// off 25 columns changes nothing, while 24 off leaves 1.
TEST(SnapEngine, AnItemNeverShrinksToNothing) {
    const struct {
        GeometryOp op;
        int width, height;
    } cases[] = {
        {{kSetWidth, text::kHdrItemP, 0}, 1, 3},
        {{kTrimRight, text::kHdrItemP, 25}, 25, 3},  // its whole width: refused
        {{kTrimRight, text::kHdrItemP, 24}, 1, 3},
        {{kSetRows, text::kHdrItemP, -2}, 25, 1},
        {{kTrimBottom, text::kHdrItemP, 3}, 25, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.op.code);
        HdrLayout l;
        text::setHdrLayoutDefaults(l);
        applyGeometryOp(l, k.op);
        EXPECT_EQ(text::hdrItemWidth(l, text::kHdrItemP), k.width);
        EXPECT_EQ(text::hdrItemHeight(l, text::kHdrItemP), k.height);
    }
    // A drag down to under half a cell still leaves one column.
    Harness h;
    KrvTrees t;
    const std::vector<int> before = fitAll(t.row, h.c);
    std::vector<int> after = before;
    // 3 pixels are under half a cell of 10 and would round to no column. The next pane takes up
    // the rest, so the sum stays the same.
    after[1] = 3;
    after[2] += before[1] - 3;
    snapStep(t.row, before, after, h.c, false, false);
    EXPECT_GE(text::hdrItemWidth(h.layout, text::kHdrItemS), 1);
}

TEST(SnapEngine, HeaderBand) {
    Harness h;
    // The band is one line taller than the header's three rows.
    EXPECT_EQ(headerBandLines(h.layout), 4);
    int rows = -1;
    auto note = [&](int r) { rows = r; };
    // 12 lines would mean 11 rows, but the count stops at 9, so the band comes back as 10 lines.
    EXPECT_EQ(takeHeaderBand(12 * kLine, h.c, false, note), 10 * kLine);
    EXPECT_EQ(rows, 9);
    // Set back to -1 to show whether the callback runs.
    rows = -1;
    // 110 pixels are five and a half lines and round up to 6.
    EXPECT_EQ(takeHeaderBand(110, h.c, true, note), 6 * kLine);  // the frame's resize: no new rows
    EXPECT_EQ(rows, -1);
    EXPECT_EQ(takeHeaderBand(kLine / 3, h.c, false, note), 2 * kLine);  // at least one header row
    EXPECT_EQ(rows, 1);
    HdrLayout csc;
    text::setHdrLayoutDefaults(csc);
    text::setHdrLayoutItems(csc, text::kHdrKindCSC, false);
    EXPECT_EQ(headerBandLines(csc), 4);
}

}  // namespace
}  // namespace orvalin::shell::designer
