// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/SectionOutput.h"

namespace orvalin::workspace {

using store::KRVPIO;
using store::kNoSection;

namespace {

// Turns a run's choices, or a list of codes, into selection marks kept in the store for one
// project slot, and looks marked sections up again. Without a list, the choices become query
// criteria and the matching sections are walked and marked; with one, the codes are marked
// directly. No state is kept here, so marks last until the store's selection is next changed.
store::SectionCriterion criterion(uint32_t role, uint32_t type, uint32_t state, uint8_t flagMask) {
    store::SectionCriterion c;
    c.role = role;
    c.type = type;
    c.state = state;
    c.flagMask = flagMask;
    c.followLinks = 1;
    return c;
}

// Either dialog can ask for structured masters; 3 is the third radio index plus 1.
bool structuredRun(const OutputChoice& choice) { return choice.sectionChoice == 3 || choice.printChoice == 3; }

}  // namespace

store::SectionQuery outputQuery(const KRVPIO& io, int slot, const OutputChoice& choice) {
    store::SectionQuery q;
    store::initSectionQuery(q);
    if (structuredRun(choice)) {
        store::SectionCriterion c = criterion(0, 1, 0, store::kAnyFlags);
        // An installer project lists only the masters of its release.
        if (io.isValidSlot(slot) && io.slot(slot).header && io.slot(slot).header->kind == 6)
            c.needMarker = 1;
        q.criteria[size_t(q.count++)] = c;
    } else {
        // Choice 1 from either dialog narrows the state to 4; every other choice that gets here, 0
        // included, takes any state.
        const bool editedOnly = choice.sectionChoice == 1 || choice.printChoice == 1;
        q.criteria[size_t(q.count++)] = criterion(0, 0, editedOnly ? 4 : store::kAnyState, store::kAnyFlags);
    }
    if (choice.includeExternal) {
        // sectionChoice is nonzero for an export, which uses masks 0x60 and 0x08; a print series
        // leaves it 0 and gets 0x20 and 0x10.
        const bool chosen = choice.sectionChoice != 0;
        store::SectionCriterion c = criterion(3, 5, 7, chosen ? 0x60 : 0x20);
        c.optionMask = chosen ? 0x08 : 0x10;
        c.optionValues = c.optionMask;
        q.criteria[size_t(q.count++)] = c;
    }
    return q;
}

OutputMarks markSectionsForOutput(KRVPIO& io, int slot, const OutputChoice& choice,
                                  const std::vector<uint16_t>* codes) {
    OutputMarks out;
    if (!io.isValidSlot(slot))
        return out;
    // Happens after the slot check, so a call with an invalid slot returns zero counts and clears
    // nothing.
    io.clearSectionSelection(slot);
    const bool force = structuredRun(choice);
    auto take = [&](uint16_t code) {
        if (io.isSectionInLanguage(code, choice.language))
            out.marked += io.selectSection(code, choice.versionMode, force);
        else
            ++out.notInLanguage;
    };
    // An empty list still counts as a list: nothing is marked, and the query is not used instead.
    if (codes) {
        for (uint16_t code : *codes)
            take(code);
        return out;
    }
    const store::SectionQuery q = outputQuery(io, slot, choice);
    // The end is recognised by the kNoSection bits in the returned code, not by comparing the
    // whole value.
    for (uint16_t c = io.firstSection(slot, true, q); !(c & kNoSection); c = io.nextSection(c, true, q))
        take(c);
    return out;
}

// Does not unmark what it finds, so repeating the call gives the same section until marks or flags
// change. A mask of 0 matches nothing.
uint16_t findSelectedSection(const KRVPIO& io, int slot, uint8_t mask) {
    if (!io.isValidSlot(slot))
        return kNoSection;
    const store::ProjectSlot& sl = io.slot(slot);
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        const store::SectionGroup& grp = *sl.directory->group[g - 1];
        const store::SectionGroupState& st = *sl.directory->state[g - 1];
        // Groups and entries count from 1 but the arrays from 0, hence the - 1. Entries past 64
        // are not looked at.
        for (unsigned e = 1; e <= grp.entryCount() && e <= 64; ++e)
            if (st.selection[e - 1] && (grp.entry(e).descriptor.flags & mask))
                return store::makeCodenum(slot, g, e);
    }
    return kNoSection;
}

// Unlike markSectionsForOutput(), this applies no language test. Existence is checked before the
// entry is read, so codes of sections that are gone are passed over.
int markSelectedSections(KRVPIO& io, int slot, const std::vector<uint16_t>& codes, int versionMode,
                         bool includeBase) {
    if (!io.isValidSlot(slot))
        return 0;
    io.clearSectionSelection(slot);
    int marked = 0;
    for (uint16_t code : codes)
        if (io.sectionExists(code) && io.sectionEntry(code).descriptor.marker == 0)
            marked += io.selectSection(code, versionMode, includeBase);
    return marked;
}

}  // namespace orvalin::workspace
