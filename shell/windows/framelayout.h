// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sizing rules of a project window's three columns (section list, section
// tree, preview) and the texts its strip and the status bar show.
//
// Widths are pixels; W is the project window's width. Every width a rule
// sets is at least 5; a column a rule does not set keeps its width.

#include <string>

namespace orvalin::shell {

struct ColumnWidths {
    int list = 0;
    int tree = 0;
    int preview = 0;
    bool operator==(const ColumnWidths&) const = default;
};

// Initial pane sizes of a new project window.
constexpr int kStripHeight = 19;
constexpr int kListInitialWidth = 576;
constexpr int kTreeInitialWidth = 190;
constexpr int kPreviewWidth = 588;
constexpr int kMinColumn = 5;

// The widest the list column becomes, as the layout was drawn for the
// 6-pixel average character of the Windows dialog font: its fixed columns
// (about 420 pixels) and a title of about 27 characters.
constexpr int kListCap = 581;
constexpr int kTitleRoomChars = 27;
// The least title a list shows, and the most of its item texts a tree asks
// room for, in average characters.
constexpr int kTitleMinChars = 12;
constexpr int kTreeRoomChars = 64;

// The list column's cap in this platform's fonts: the layout's own 581, or,
// where the list's fitted columns (fixedColumns pixels, the list's frame
// and scroll bar included) are wider than the layout assumed, those columns
// and a title of kTitleRoomChars characters of averageCharWidth pixels, or
// of the list's widest title (titleWidth pixels) when that is wider.
// Unknown widths (0 or less) leave 581.
int listColumnCap(int fixedColumns, int averageCharWidth, int titleWidth = 0);

// What a column needs to stay usable in this platform's fonts; 0 when not known.
struct ColumnMinimums {
    int list = 0;  // the fixed columns and a readable title
    int tree = 0;  // the tree's item texts
    bool operator==(const ColumnMinimums&) const = default;
};
// The list's fixed columns and its widest title, but no less than
// kTitleMinChars and no more than kTitleRoomChars characters of title.
int listMinimum(int fixedColumns, int averageCharWidth, int titleWidth);
// The tree's item texts (contentWidth, its frame included), at most kTreeRoomChars characters.
int treeMinimum(int contentWidth, int averageCharWidth);

// The window was resized. Up to 596 pixels the list gets two fifths and the
// tree a fifth; beyond, fitListColumn. The threshold stays where it is when
// the cap grows: a wider window still gives the list all it can use, so that
// its columns stay readable rather than shared out among three columns.
ColumnWidths sizeColumns(int w, ColumnWidths current, int listCap = kListCap);
// The list gets as much as it can use (W - 5, at most listCap), the tree a fifth of the rest.
ColumnWidths fitListColumn(int w, ColumnWidths current, int listCap = kListCap);
// The widths the rules gave, raised to the minimums where the window has
// room for them: the preview gives way first (down to 5), then the tree down
// to its minimum for the list, or the list down to its minimum for the tree.
// The preview takes what remains of w.
ColumnWidths keepUsable(int w, ColumnWidths c, ColumnMinimums m);

// The share of the project's room (64 x 64 sections) that count sections
// take, in whole percent.
int capacityPercent(int sectionCount);
// "N% capacity" (French "capacité % N"); empty below 1 %.
std::string capacityText(int sectionCount, bool french);

// The auto-save state in the status bar.
std::string autoSaveText(bool on, bool french);

}  // namespace orvalin::shell
