// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Upper-casing a section's title: in the running header (the section-title
// item of the section's header layout), in the body's title lines, or both.
// The section is read into memory, rewritten through the line-format
// exporter with upper-casing switched on where asked, and stored as a new
// revision ("U-CASETitles"); the old revision stays, superseded.
//
// The section is never left checked out: every failure after the read
// drops the work data again. A header-only run on a section in which no
// running header is found stores nothing.

#include <cstdint>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

enum TitleScope : int { kTitlesHeaderAndBody = 0, kTitlesHeader = 1, kTitlesBody = 2 };

// No running header was found for a header-only run; nothing was stored.
inline constexpr int kNoHeaderToUppercase = 1;

// 0 (a new revision is stored), kNoHeaderToUppercase, or the first failing
// result (store failures: -29 reported with string 213, others quietly).
int upperCaseSectionTitles(store::KRVPIO& io, uint16_t code, int scope);

}  // namespace orvalin::workspace
