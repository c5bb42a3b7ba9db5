// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section list's side of the editor operations, over the list builder:
// a row's image is what the list shows for the section (2 while it is out
// to an editor, 3 for a revision saved from a running editor), and both a
// new row image and a refresh rebuild the list from the store, which holds
// the check-out the image stands for.

#include "workspace/list/PFileViewers.h"
#include "workspace/editing/SectionEditing.h"

#include <functional>

namespace orvalin::workspace {

class ListSectionRows : public SectionRows {
public:
    explicit ListSectionRows(PFileViewers& viewers) : viewers_(viewers) {}

    int rowImage(uint16_t code) override;
    void setRowImage(uint16_t code, int image) override;
    void refresh() override;
    int chooseFilter(uint16_t code) override { return filterChooser ? filterChooser(code) : 0; }
    void markModified() override {
        if (modified)
            modified(true);
    }
    void clearModified() override {
        if (modified)
            modified(false);
    }

    // The section filter dialog of a structured section (-1 cancelled); none: no filter.
    std::function<int(uint16_t code)> filterChooser;
    // The project document's modified mark.
    std::function<void(bool)> modified;
    // How the list is shown again after a change (none: the rows are rebuilt).
    std::function<void()> refreshList;

private:
    PFileViewers& viewers_;
};

}  // namespace orvalin::workspace
