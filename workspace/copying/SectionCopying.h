// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copying the selected sections of one project into another: into a new
// project made at once, or by a drag that the next click in any project's
// list ends. The store copies (KRVPIO::copySelectedSectionsToProject); here
// are the marking of the sections, the drag's state and the drop.
//
// Drag state: idle (no source) until copyToProject starts a drag; a drag
// ends at the next button press in any project list, which first clears the
// state and then, for a left click, drops. A drop never copies into the
// source project or into a project that may not be written: both are
// refused with a message and the source is left as it was.

#include <cstdint>
#include <functional>
#include <vector>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::workspace {

struct CopyChoice;

struct CopyDragState {
    bool inProgress = false;
    uint8_t options = 0;
    int sourceSlot = 0xFFFF;
};

struct CopyHooks {
    // Makes a new project window; its slot, or 0 when none was made.
    std::function<int()> newProject;
    // Rebuilds the list of a project and shows the copied count there.
    std::function<void(int slot, int copied)> showCopied;
    // Starts the drag image (the state is the caller's).
    std::function<void(const CopyDragState&)> startDrag;
    // Shows the selected count of the source list.
    std::function<void()> showSelected;
};

// Command "copy to project": marks the rows' sections in slot, then copies
// into a new project or starts a drag. The store's result (0 when a drag
// started or nothing was marked).
int copySectionsToProject(store::KRVPIO& io, int slot, const CopyChoice& choice,
                          const std::vector<uint16_t>& selectedRows, const CopyHooks& hooks);

// A left click in the list of targetSlot while drag holds a drag: copies the
// marked sections of the drag's source. The copied count (0 when refused or
// nothing was copied, or no drag); -1 when the store failed.
int dropSections(store::KRVPIO& io, int targetSlot, const CopyDragState& drag, const CopyHooks& hooks);

}  // namespace orvalin::workspace
