// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/copying/SectionCopying.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/exports/Copy2Project.h"
#include "workspace/exports/SectionOutput.h"

namespace orvalin::workspace {

namespace {

// Marks sections in a source project and has the store copy them, at once into a new project or
// later at a drop. The marks live in the store, not in the drag state, so dropSections() needs
// only the source slot and options that copySectionsToProject() handed to startDrag. Both ways end
// in copyMarked(), which reports store failures.
constexpr uint16_t kCopyKind = 13;  // "COPYToProj"
constexpr int kTargetFull = -29;

// The store's copy, labelled as a copy transaction.
int copyMarked(store::KRVPIO& io, int target, int source, int* copied, uint8_t options, const char* where) {
    const int rc = labelledStoreCall(
        io, kCopyKind, [&] { return io.copySelectedSectionsToProject(target, source, copied, options); });
    if (rc == kTargetFull)
        warn(platform::formatNumbered(213));
    else if (rc != 0)
        warn(std::string("COrvalinPView::") + where +
             "::copySelectedSectionsToProject - error copying sections, rc=" + std::to_string(rc));
    return rc;
}

}  // namespace

int copySectionsToProject(store::KRVPIO& io, int slot, const CopyChoice& choice,
                          const std::vector<uint16_t>& selectedRows, const CopyHooks& hooks) {
    auto showSelected = [&] {
        if (hooks.showSelected)
            hooks.showSelected();
    };
    const uint8_t options = choice.copyOptions();
    if (markSelectedSections(io, slot, selectedRows, choice.versionMode(), choice.includeStructured != 0) == 0) {
        showSelected();
        return 0;
    }
    // Bit 0x04 of the options selects the new project; without it nothing is copied yet, and the
    // options travel with the drag until the drop.
    if (!(options & 0x04)) {
        CopyDragState drag;
        drag.inProgress = true;
        drag.options = options;
        drag.sourceSlot = slot;
        if (hooks.startDrag)
            hooks.startDrag(drag);
        showSelected();
        return 0;
    }
    // A missing hook gives 0, the same answer as when no window was made, and the copy ends
    // without an error.
    const int target = hooks.newProject ? hooks.newProject() : 0;
    if (!io.isValidSlot(target)) {
        showSelected();
        return 0;
    }
    int copied = 0;
    const int rc = copyMarked(io, target, slot, &copied, options, "OnProjfileCopyToSPP");
    if (rc == 0) {
        if (hooks.showCopied)
            hooks.showCopied(target, copied);
    } else {
        showSelected();
    }
    return rc;
}

// The count and the failure share one return value, so a store error such as -29 is folded into -1
// after copyMarked() has told the user.
int dropSections(store::KRVPIO& io, int targetSlot, const CopyDragState& drag, const CopyHooks& hooks) {
    // A drag whose project was closed meanwhile has nothing left to copy.
    if (!drag.inProgress || !io.isValidSlot(drag.sourceSlot))
        return 0;
    // The refusals come before the store call, so neither project is touched.
    if (targetSlot == drag.sourceSlot) {
        warn(platform::formatNumbered(241));
        return 0;
    }
    if (!io.acceptsChanges(targetSlot)) {
        warn(platform::formatNumbered(242));
        return 0;
    }
    int copied = 0;
    const int rc = copyMarked(io, targetSlot, drag.sourceSlot, &copied, drag.options, "OnLButtonDown");
    if (rc != 0)
        return -1;
    if (hooks.showCopied)
        hooks.showCopied(targetSlot, copied);
    return copied;
}

}  // namespace orvalin::workspace
