// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/ListSectionRows.h"

namespace orvalin::workspace {

int ListSectionRows::rowImage(uint16_t code) {
    const int row = viewers_.rowOf(code);
    if (row < 0 || static_cast<size_t>(row) >= viewers_.rows().size())
        return -1;
    return viewers_.rows()[static_cast<size_t>(row)].image;
}

// Code and image go unused: the rebuild works the image out again from the stored entry.
void ListSectionRows::setRowImage(uint16_t, int) { refresh(); }

// Without a callback the rebuild keeps the scroll amount and the present sort mode.
void ListSectionRows::refresh() {
    if (refreshList)
        refreshList();
    else
        viewers_.refreshViews(true, viewers_.sortMode());
}

}  // namespace orvalin::workspace
