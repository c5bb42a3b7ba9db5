// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The List of Contents (LOC) of a project: a line-format section with a
// running header like every other section, listing the project's sections
// grouped by division with their numbers, titles and page counts. It is
// stored as a new version of the project's LOC in its language, as a new
// section when there is none, or (for a print series) as a stamped
// temporary section. A rebuild that would store the same text stores nothing.
//
// Whatever way a build ends, its lines are freed, the transaction it opened
// is closed and no section stays lent out.

#include <cstdint>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

class DivisionTitleCache;

struct LocRequest {
    int slot = 1;
    // 1 English, 2 French, 3 the project's language.
    int language = 3;
    // Made for a print series: only the sections printed in the last
    // series, with those page counts, stored as a temporary section.
    bool series = false;
    // The section-number width class of the project list (3 six digits, 4
    // one suffix, 5 two suffixes, else five characters); 0: found here.
    int widthClass = 0;
    // The division titles; none prints "Unknown"-free empty titles.
    DivisionTitleCache* divisionTitles = nullptr;
};

// The code of the stored LOC, or 0x8000 when nothing was stored.
uint16_t buildLOC(store::KRVPIO& io, const LocRequest& request);

// The width class of the slot's current sections.
int sectionNumberWidthClass(store::KRVPIO& io, int slot);

}  // namespace orvalin::workspace
