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

// The window was resized.
ColumnWidths sizeColumns(int w, ColumnWidths current);
// The list gets as much as it can use (W - 5, at most 581), the tree a fifth of the rest.
ColumnWidths fitListColumn(int w, ColumnWidths current);
// The preview gets its full width (588) where it fits.
ColumnWidths fitPreviewColumn(int w, ColumnWidths current);

// The share of the project's room (64 x 64 sections) that count sections
// take, in whole percent.
int capacityPercent(int sectionCount);
// "N% capacity" (French "capacité % N"); empty below 1 %.
std::string capacityText(int sectionCount, bool french);

// The auto-save state in the status bar.
std::string autoSaveText(bool on, bool french);

}  // namespace orvalin::shell
