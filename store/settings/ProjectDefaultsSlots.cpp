// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/settings/ProjectDefaultsSlots.h"

#include "store/projectfile/KRVPIO.h"
#include "store/settings/ProjectDefaults.h"
#include "store/settings/SYSIO.h"

namespace orvalin::store {

namespace {

// The slot's header, or null when the slot is not an open project.
ProjectHeader* headerOf(KRVPIO& io, int slot) {
    // The range test must come first, since slot() is called only for an index that passed it. The
    // returned pointer stays owned by the slot.
    if (!io.isValidSlot(slot) || !io.slot(slot).header)
        return nullptr;
    return io.slot(slot).header.get();
}

// Runs op on the slot's header and marks the header dirty when op changed it.
template <typename Op>
int onSlotHeader(KRVPIO& io, int slot, Op op) {
    ProjectHeader* h = headerOf(io, slot);
    if (!h)
        return kBadSlot;
    // Comparing with a full copy spares each operation from reporting its changes. A failed read
    // that altered nothing therefore leaves the dirty mark alone.
    const ProjectHeader before = *h;
    const int rc = op(*h);
    if (!(*h == before))
        io.slot(slot).headerDirty = 1;
    return rc;
}

}  // namespace

int applyRegistryProjectDefaults(KRVPIO& io, int slot, const Profile& profile) {
    return onSlotHeader(io, slot, [&](ProjectHeader& h) {
        applyRegistryProjectDefaults(h, profile);
        // The header operation returns nothing, so 0 is supplied to tell success from kBadSlot.
        return 0;
    });
}

int applyDatabaseProjectDefaults(KRVPIO& io, int slot, ProjectDefaultsSource& source) {
    return onSlotHeader(io, slot, [&](ProjectHeader& h) { return applyDatabaseProjectDefaults(h, source); });
}

int storeProjectAsDefaults(KRVPIO& io, SYSIO& sysio, int slot) {
    return onSlotHeader(io, slot, [&](ProjectHeader& h) { return sysio.storeProjectAsDefaults(h); });
}

int saveProjectDefaults(KRVPIO& io, SYSIO& sysio, int slot) {
    // The built-in marker is handled before any slot lookup, which would otherwise take 0xFFFF for
    // a slot number.
    if (slot == kBuiltInProject)
        return sysio.saveProjectDefaults(nullptr);
    // The header is only read here, so onSlotHeader's copy and dirty check are not needed.
    const ProjectHeader* h = headerOf(io, slot);
    return h ? sysio.saveProjectDefaults(h) : kBadSlot;
}

int projectMatchesDefaults(KRVPIO& io, SYSIO& sysio, int slot) {
    if (slot == kBuiltInProject)
        return sysio.projectMatchesDefaults(nullptr);
    // This goes through onSlotHeader although it is a query, because the comparison clears the
    // word at 484.
    return onSlotHeader(io, slot, [&](ProjectHeader& h) { return sysio.projectMatchesDefaults(&h); });
}

}  // namespace orvalin::store
