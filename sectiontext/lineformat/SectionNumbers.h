// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms in which a section number is shown in a running header.

#include <string>
#include <string_view>

namespace orvalin::text {

// Spaced form of a number text by its length (up to its first NUL): 6 -> "01 23
// 45"; 8 -> "01 23 45.67" (unchanged when its third character is a blank);
// 9 -> the same, its seventh character skipped; 10 -> "01 23 45.67.89"; any
// other length unchanged.
std::string formatSectionNumberText(std::string_view text);

// Number-format modes of the running header.
enum SectionNumberMode : int { kNumberAsStored = 1, kNumberExpanded = 2, kNumberExpandedWide = 3 };

// The number text shown in a running header and the width of its column, for
// the number-format mode (which may change from 2 to 1 where the expanded
// form needs no more room). Lengths 7, 9, 12, 13 and above 14 give "". The
// width is at least 8. Null out-arguments are allowed.
std::string fitSectionNumber(std::string_view text, int* width, int* mode);

}  // namespace orvalin::text
