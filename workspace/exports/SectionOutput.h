// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which sections an export, print or copy run takes. The runs read the
// store's per-entry selection marks; these functions set them: from a list
// of codes (the rows the user selected) or from the kinds of section the
// run's dialog asked for. Each first clears the slot's marks, so a run
// never takes a section that an earlier run marked.

#include <cstdint>
#include <vector>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::workspace {

// What a run asks for.
struct OutputChoice {
    int versionMode = 0;     // handed to KRVPIO::selectSection: 0 the section, 1 and its base, 2 every version
    int sectionChoice = 0;   // export dialog: 1 edited only, 2 all, 3 structured masters, 0 none
    int printChoice = 0;     // the same for a print series
    bool includeExternal = false;
    int language = store::kLanguageEither;  // 1 English, 2 French, 3 either
};

struct OutputMarks {
    int marked = 0;           // what KRVPIO::selectSection counted
    int notInLanguage = 0;    // candidates left out because of their language
};

// The store query of a run without a list: structured masters, or
// line-format sections (Edited only for choice 1), and with includeExternal
// the external-file entries the run may take.
store::SectionQuery outputQuery(const store::KRVPIO& io, int slot, const OutputChoice& choice);

// Marks the listed codes (the criteria are not applied to a list), or with
// no list the slot's current sections that match outputQuery(), each only
// when it is in the asked language.
OutputMarks markSectionsForOutput(store::KRVPIO& io, int slot, const OutputChoice& choice,
                                  const std::vector<uint16_t>* codes);

// The first marked section (groups and entries in order) whose flags byte
// has a bit of mask, or kNoSection.
uint16_t findSelectedSection(const store::KRVPIO& io, int slot, uint8_t mask);

// The copy run: marks the listed rows' sections whose marker byte is 0 with
// the version mode and include-base flag. Returns what selectSection counted.
int markSelectedSections(store::KRVPIO& io, int slot, const std::vector<uint16_t>& codes, int versionMode,
                         bool includeBase);

}  // namespace orvalin::workspace
