// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/framelayout.h"

#include <algorithm>

namespace orvalin::shell {

namespace {

// Works out column widths as plain values, keeping no state between calls. sizeColumns or
// fitListColumn first sets the list and tree from the window's width; keepUsable can then raise
// them to the minimums and settles the preview, which the first two leave alone. The cap and the
// minimums those steps take can be computed from font and content widths by the functions at the
// top.
int atLeast5(int v) { return std::max(v, kMinColumn); }

constexpr int kMaxSections = 64 * 64;
constexpr int kShareBelow = 596;

}  // namespace

int listColumnCap(int fixedColumns, int averageCharWidth, int titleWidth) {
    if (fixedColumns <= 0 || averageCharWidth <= 0)
        return kListCap;
    // With 500 pixels of fixed columns, 8-pixel characters and a 180-pixel title, the title room
    // is 27 * 8 = 216 and the cap 716.
    return std::max(kListCap, fixedColumns + std::max(kTitleRoomChars * averageCharWidth, titleWidth));
}

int listMinimum(int fixedColumns, int averageCharWidth, int titleWidth) {
    if (fixedColumns <= 0 || averageCharWidth <= 0)
        return 0;
    // With the same columns and a 60-pixel title, the lower bound of 12 * 8 = 96 applies, giving
    // 596.
    return fixedColumns + std::clamp(titleWidth, kTitleMinChars * averageCharWidth, kTitleRoomChars * averageCharWidth);
}

int treeMinimum(int contentWidth, int averageCharWidth) {
    if (contentWidth <= 0)
        return 0;
    return averageCharWidth > 0 ? std::min(contentWidth, kTreeRoomChars * averageCharWidth) : contentWidth;
}

ColumnWidths sizeColumns(int w, ColumnWidths current, int listCap) {
    if (w > kShareBelow)
        return fitListColumn(w, current, listCap);
    current.list = atLeast5(w * 2 / 5);
    current.tree = atLeast5(w / 5);
    return current;
}

ColumnWidths fitListColumn(int w, ColumnWidths current, int listCap) {
    const int l = std::min(w - 5, listCap);
    // A list already at its width leaves the tree as it is too, so a tree width set elsewhere
    // survives resizing while the list stays at its cap.
    if (l == current.list)
        return current;
    current.list = atLeast5(l);
    current.tree = atLeast5((w - l) / 5);
    return current;
}

ColumnWidths keepUsable(int w, ColumnWidths c, ColumnMinimums m) {
    // Taken from w, not from c.preview, which may be out of date.
    int preview = std::max(w - c.list - c.tree, kMinColumn);
    // Moves up to need pixels into a column from one that keeps at least floor.
    auto give = [](int need, int& from, int floor) {
        // A column already below its floor gives nothing, and a need of zero or less takes
        // nothing.
        const int d = std::clamp(from - floor, 0, std::max(need, 0));
        from -= d;
        return d;
    };
    // For w 700, list 280, tree 140 and minimums 600 and 60, the list needs 320: the preview gives
    // 275 of its 280, the tree 45, leaving 600, 95 and 5.
    if (c.list < m.list) {
        const int need = m.list - c.list;
        const int got = give(need, preview, kMinColumn);
        c.list += got + give(need - got, c.tree, std::max(m.tree, kMinColumn));
    }
    // The list lends only what it has above its own minimum, so this step does not undo the one
    // before.
    if (c.tree < m.tree) {
        const int need = m.tree - c.tree;
        const int got = give(need, preview, kMinColumn);
        c.tree += got + give(need - got, c.list, std::max(m.list, kMinColumn));
    }
    // In a window too narrow for all three, the floor of 5 makes the sum exceed w.
    c.preview = std::max(w - c.list - c.tree, kMinColumn);
    return c;
}

// The division drops the fraction: 40 sections of 4096 give 0, and so no capacity text, while 41
// give 1.
int capacityPercent(int sectionCount) { return sectionCount <= 0 ? 0 : sectionCount * 100 / kMaxSections; }

std::string capacityText(int sectionCount, bool french) {
    const int p = capacityPercent(sectionCount);
    if (p < 1)
        return {};
    return french ? "capacité % " + std::to_string(p) : std::to_string(p) + "% capacity";
}

std::string autoSaveText(bool on, bool french) {
    if (french)
        return on ? "AutoSave ACTIVE" : "AutoSave inactive";
    return on ? "AutoSave ON" : "AutoSave off";
}

}  // namespace orvalin::shell
