// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windows/framelayout.h"

#include <algorithm>

namespace orvalin::shell {

namespace {

int atLeast5(int v) { return std::max(v, kMinColumn); }

constexpr int kMaxSections = 64 * 64;
constexpr int kShareBelow = 596;

}  // namespace

int listColumnCap(int fixedColumns, int averageCharWidth) {
    if (fixedColumns <= 0 || averageCharWidth <= 0)
        return kListCap;
    return std::max(kListCap, fixedColumns + kTitleRoomChars * averageCharWidth);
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
    if (l == current.list)
        return current;
    current.list = atLeast5(l);
    current.tree = atLeast5((w - l) / 5);
    return current;
}

ColumnWidths fitPreviewColumn(int w, ColumnWidths current) {
    if (w >= 778) {
        current.preview = kPreviewWidth;
        current.tree = std::max(current.tree, 190);
        current.list = atLeast5(w - current.tree - kPreviewWidth);
    } else if (w >= 588) {
        current.preview = kPreviewWidth;
        current.tree = atLeast5(w - kPreviewWidth);
        current.list = kMinColumn;
    } else {
        current.tree = atLeast5(w * 2 / 5);
        current.list = kMinColumn;
    }
    return current;
}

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
