// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Version links between the revisions of a section, and copies of sections
// from one open project into another.
//
// The only link a project file stores is each entry's parent word (the low
// 12 bits of the entry it was made from, bit 15 set). The in-memory links of
// SectionGroupState are rebuilt from those words: two child links, the
// basecode (newest version of the chain), the master code (the structured
// master the chain started from) and the reassigned mark (set on the newest
// entry of a line that a second line of versions took over from). The
// rebuild is two straight passes over the directory, so damaged parent words
// (naming no entry, the entry itself, or running round in a loop) cost at most
// wrong links, never a hang. Walks up the parents remember what they saw and
// stop at an entry met before.
//
// A copy run either copies every selected section or, when one copy fails,
// takes back the copies it made: the target never keeps a copy whose parent
// word names an entry that is not there.
//
// The KRVPIO operations of this unit are declared in store/KRVPIO.h
// ("Version links and section copies").

#include <cstdint>

#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/SectionDirectory.h"

namespace orvalin::store {

// Empties a list of new codenums.
void freeSectionCodeList(CodenumList& list);
// The difference of two list items (ascending order of codenums).
int compareSectionCodes(uint32_t a, uint32_t b);

// Gives a project another's header properties: running-header options and
// layouts (the layout as stored, rows not yet synced), page flags, margins,
// default format and localisation. Kind, language, title and counters stay.
void takeHeaderProperties(ProjectHeader& to, const ProjectHeader& from);

// The default running-header layout of a family (kind 1 or 2), made from
// the store's standard layout.
HdrLayoutBytes familyDefaultLayout(const HdrLayoutBytes& standard, uint8_t familyKind);

// Whether a section's running-header layout differs from what the project
// asks for: its custom layout byte for byte when it has one; otherwise the
// default layout of the project's family (made from `standard`); a layout of
// the other family always differs.
bool hdrLayoutDiffersFromProject(const ProjectHeader& project, const HdrLayoutBytes& section,
                                 const HdrLayoutBytes& standard);

}  // namespace orvalin::store
