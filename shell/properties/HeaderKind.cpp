// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/HeaderKind.h"

#include <cstdio>

#include "sectiontext/headers/HdrLayout.h"
#include "shell/properties/PropertyTransaction.h"
#include "store/projectfile/TransactionRecord.h"

namespace orvalin::shell::properties {

namespace {

// Tracks which running-header kind a project uses and which kinds have a custom layout, and
// carries out a switch or reset. Loading derives this from the header, and choosing a kind or
// asking for a reset changes only the working values. Applying first switches the kind, then runs
// the requested resets, all on a local copy of the layout that goes back into the header at the
// end.
int layoutKindCode(const text::HdrLayout& l) { return l.kind > 1 ? 2 : 1; }

// Returns a reference so that callers can both test a kind's saved word and clear it.
uint32_t& wordOf(text::HdrLayout& l, int kind) { return kind == 2 ? l.cscWord : l.krvWord; }

}  // namespace

void HeaderKindValues::load(const ProjectSheetTarget& t) {
    const store::ProjectHeader& h = t.header();
    text::HdrLayout live = text::HdrLayout::fromBytes(h.layout.data());
    selected = projectKindCode(h);
    customKind = 0;
    resetRequested = {};
    available = {};
    // With a custom header, the kind comes from the live layout itself, not from the header
    // option; the other kind is available only if its word is nonzero.
    if (h.customHeader) {
        customKind = layoutKindCode(live);
        available[customKind] = true;
        const int other = customKind == 1 ? 2 : 1;
        available[other] = wordOf(live, other) != 0;
        return;
    }
    // Here the live layout is not the project's own, so the selected kind stays unavailable and
    // only the other can have one saved.
    const int other = selected == 2 ? 1 : 2;
    available[other] = wordOf(live, other) != 0;
}

bool HeaderKindValues::select(int kind) {
    selected = kind == 2 ? 2 : 1;
    return available[selected];
}

void HeaderKindValues::requestReset() {
    available[selected] = false;
    resetRequested[selected] = true;
}

bool HeaderKindValues::apply(const ProjectSheetTarget& t, const Prompts& prompts) const {
    store::ProjectHeader& h = t.header();
    const int oldKind = projectKindCode(h);
    const int newKind = selected == 2 ? 2 : 1;
    // A local copy, because a switch can change which kind the live custom layout belongs to, and
    // the reset loop needs the current answer.
    int custom = customKind;
    if (newKind != oldKind) {
        if (prompts.closeHeaderDesigner)
            prompts.closeHeaderDesigner();
        beginPropertyTransaction(t.record, kPropHeader, 1);
    }
    if (projectKindCode(h) != newKind) {
        // Only the low three bits hold the kind: 0x19 switched to kind 2 becomes 0x1A.
        h.headerOptions = static_cast<uint8_t>((h.headerOptions & ~0x07) | newKind);
        t.markDirty();
    }
    text::HdrLayout live = text::HdrLayout::fromBytes(h.layout.data());
    if (h.customHeader) {
        // The old layout must be packed into its word before the unpack call rebuilds the live one
        // over it.
        if (projectKindCode(h) != layoutKindCode(live)) {
            const int bits = h.headerOptions & 0x07;
            if (bits == 1) {
                text::packHdrLayoutCSC(live);
                text::unpackHdrLayoutKRV(live, false);
            } else if (bits == 2) {
                text::packHdrLayoutKRV(live);
                text::unpackHdrLayoutCSC(live);
            } else {
                h.headerOptions = static_cast<uint8_t>((h.headerOptions & ~0x07) | 1);
                text::unpackHdrLayoutKRV(live, false);
            }
            t.markDirty();
            custom = newKind;
        }
        // With no custom layout for the new kind, the live one is no longer the project's own. If
        // a reset was requested, the flag is left to the loop below, which may first ask about the
        // width.
        if (!resetRequested[newKind] && !available[newKind] && h.customHeader) {
            h.customHeader = 0;
            t.markDirty();
        }
    } else if (newKind != oldKind) {
        const int rebuilt = (h.headerOptions & 0x07) > 1 ? text::unpackHdrLayoutCSC(live)
                                                         : text::unpackHdrLayoutKRV(live, false);
        if (rebuilt) {
            // The saved layout is now the live one, so its word is cleared and the custom flag set
            // instead.
            wordOf(live, newKind) = 0;
            h.customHeader = 1;
            custom = newKind;
        }
        t.markDirty();
    }
    const bool result = newKind != oldKind && !resetRequested[newKind];

    for (int kind = 1; kind <= 2; ++kind) {
        if (!resetRequested[kind])
            continue;
        beginPropertyTransaction(t.record, kPropHeader, 1);
        // Zero columns must be skipped because the count is a divisor below.
        if (live.columns != 72 && live.columns != 0) {
            const int page = h.defaultFormat.width & 0x7FFF;
            // Adding half the divisor rounds to the nearest hundredth: width 850 with 80 columns
            // gives 61240 / 80, or 765, shown as "7.65".
            const int w = (72 * page + live.columns / 2) / live.columns;
            char inches[32];
            std::snprintf(inches, sizeof inches, "%4.2f", w / 100.0);
            // Declining keeps this kind's custom layout; the loop still goes on to the other kind.
            if (!prompts.confirmWidth || !prompts.confirmWidth(inches))
                continue;
            // The width change is this page's own: another operation's label
            // stays where it is.
            if (t.record && t.record->enabled && t.record->kind == kPropHeader)
                t.record->phase = 3;
            else
                beginPropertyTransaction(t.record, kPropHeader, 3);
            if ((h.defaultFormat.width & 0x7FFF) != w && w > 0 && w <= 0x7FFF) {
                t.io.setProjectDocWidth(t.slot, static_cast<uint16_t>(w));
                t.markDirty();
            }
        }
        // Only the kind of the live custom layout owns the flag; the other kind's reset just
        // clears its saved word.
        if (kind == custom && h.customHeader) {
            h.customHeader = 0;
            t.markDirty();
        }
        if (wordOf(live, kind) != 0) {
            wordOf(live, kind) = 0;
            t.markDirty();
        }
    }
    live.toBytes(h.layout.data());
    endPropertyTransaction(t.record, kPropHeader);
    return result;
}

}  // namespace orvalin::shell::properties
