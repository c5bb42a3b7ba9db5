// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decisions of the header designer's snapping splitters, without any
// widget. A snapping splitter shows one header item per column (or row); its
// sizes are always whole character cells. When a bar was dragged in Resize
// mode the engine turns the sizes before and after the drag into geometry
// operations on the working layout and into the sizes the splitter must
// take; outside Resize mode every pane springs back to its item's size.
//
// A splitter is described by a SnapModel: per pane the item it shows (1 to 6,
// kNestedPane for a pane that is itself a splitter, 0 for none), whether the
// pane shows the width-marker line, and the preset size of a pane without an
// item. The engine calls SnapContext::apply for every geometry operation at
// once, so that later steps see the layout as the operation left it.

#include <functional>
#include <string>
#include <vector>

#include "sectiontext/headers/HdrLayout.h"

namespace orvalin::shell::designer {

inline constexpr int kNestedPane = -1;
inline constexpr int kDesignerResize = 1;
inline constexpr int kDesignerChange = 2;
// More header lines than this are never taken from a dragged band.
inline constexpr int kMaxBandLines = 10;

enum GeometryCode : int {
    kSetWidth = 0,     // width := d columns
    kTrimRight = 1,    // last column -= d
    kSetRows = 2,      // height := d rows
    kTrimBottom = 3,   // last row -= d
    kShiftSide = 4,    // first and last column += d
    kRestack = 5,      // CSC bands follow each other again; item = band 0..2
    kShiftDown = 6,    // first and last row += d
};

struct GeometryOp {
    int code = 0;
    int item = 0;
    int d = 0;
    bool operator==(const GeometryOp&) const = default;
};

struct SnapModel;

struct SnapPane {
    int item = 0;
    bool marker = false;
    SnapModel* nested = nullptr;  // with item kNestedPane
    int preset = 0;               // pixels, for a pane without an item
};

struct SnapModel {
    std::string name;
    bool rows = false;            // panes stacked in rows
    bool leaveOutLast = false;    // the last column (the designer's controls) is not snapped
    std::vector<SnapPane> panes;
    // Sizes the splitter last took (pixels, -1 unknown); kept by its owner.
    std::vector<int> sizes;
};

struct SnapContext {
    text::HdrLayout* layout = nullptr;
    int charWidth = -1;   // pixels per cell, negative until measured
    int lineHeight = -1;  // pixels per line, negative until measured
    int mode = 0;
    int paneExtra = 0;    // pixels an item column has beyond its cells (frame, margins)
    int rowExtra = 0;     // pixels the header band has beyond its lines (the bars between rows)
    int bandExtra = 7;    // pixels a nested band has beyond its columns
    std::function<void(const GeometryOp&)> apply;
    // The column-total rule found the items not spanning the layout's
    // columns: the status text to show.
    std::function<void(const std::string&)> status;
    bool french = false;  // the language of the status text
};

// Cells in a size, rounded half up (2.5 cells -> 3, 2.4 -> 2).
int cellsIn(int pixels, int cell);

// Applies one geometry operation to a layout. An item is never left narrower
// or lower than one cell.
void applyGeometryOp(text::HdrLayout& layout, const GeometryOp& op);

// The size a pane should have for its item now (its preset without item).
int fitPane(const SnapModel& m, size_t index, const SnapContext& c);
// The sizes of all panes for their items.
std::vector<int> fitAll(const SnapModel& m, const SnapContext& c);

// One layout step of a snapping splitter: before and after are the pane sizes
// before and after the drag (or the frame's resize). programmatic: the sizes
// changed without the user (no geometry operation then); force: every pane
// is taken as changed. Returns the sizes the splitter must take.
struct SnapOutcome {
    std::vector<int> sizes;
    bool changed = false;
};
SnapOutcome snapStep(SnapModel& m, const std::vector<int>& before, const std::vector<int>& after,
                     const SnapContext& c, bool programmatic, bool force);

// The header band (the first row of the designer's outer splitter).
// Lines of header the layout needs: rows from the top item's first row to the
// bottom item's last row, plus one.
int headerBandLines(const text::HdrLayout& layout);
// The band after a drag to pixels: lines rounded half up, 1 to kMaxBandLines;
// with a user's drag in Resize mode rowsChanged gets the new rows when they
// differ. Returns the band's new height in pixels.
int takeHeaderBand(int pixels, const SnapContext& c, bool programmatic,
                   const std::function<void(int rows)>& rowsChanged);

// The status text of the column-total rule: the layout's columns, or 72 while
// they are not known.
std::string columnTotalText(int columns, bool french);

}  // namespace orvalin::shell::designer
