// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The constant tables of the running-header layout: default item geometry per
// layout family and column variant, item neighbours, line-style codes and the
// names shown for layout kinds and line styles.
//
// Read-only data. Item numbers run 1 to 6 (P project name, S section title,
// S# section number, Pg page, Dt date, P2 second project line); column 0 of the
// per-item rows is unused and holds 0. Rows of the column tables are selected
// by column variant (1 KRV, 2 CSC, 3 KRV with the wide section-number column,
// stored at index variant - 1); rows of the other item tables by layout kind
// (1 KRV, 2 CSC, stored at index kind - 1). Callers check a value taken from
// stored bytes against these ranges before indexing; the accessors in
// HdrLayout.h do so.
//
// They live in their own namespace so that they can sit beside the program-wide
// constant blocks until both are merged.

#include <array>
#include <cstdint>

namespace orvalin::text::hdrtables {

inline constexpr int kItemColumns = 7;  // item numbers 0..6, 0 unused
inline constexpr int kColumnVariants = 3;
inline constexpr int kFamilies = 2;

using ItemRow = std::array<int32_t, kItemColumns>;

// Slot in a layout's item array of each item number.
inline constexpr std::array<int32_t, 7> headerItemSlots = {0, 1, 2, 3, 4, 5, 6};

// Two-bit line code of the packed words, by line style 0 none, 1 top, 2 bottom, 3 both.
inline constexpr std::array<uint8_t, 4> headerLineStyleCodes = {0, 2, 1, 3};

// Items of a layout kind; index kind - 1 (kind 1 KRV, kind 2 CSC).
inline constexpr std::array<int32_t, kFamilies> headerItemCounts = {5, 6};

// Index variant - 1: KRV, CSC, KRV wide.
inline constexpr std::array<ItemRow, kColumnVariants> headerItemFirstColumn = {{
    {0, 1, 27, 57, 57, 57, 0},
    {0, 1, 22, 51, 66, 1, 1},
    {0, 1, 27, 54, 54, 54, 0},
}};
inline constexpr std::array<ItemRow, kColumnVariants> headerItemLastColumn = {{
    {0, 25, 55, 72, 72, 72, 0},
    {0, 20, 72, 72, 72, 49, 64},
    {0, 25, 52, 72, 72, 72, 0},
}};

// Index kind - 1: KRV, CSC.
inline constexpr std::array<ItemRow, kFamilies> headerItemFirstRow = {{
    {0, 1, 1, 1, 2, 3, 0},
    {0, 2, 2, 1, 3, 1, 3},
}};
inline constexpr std::array<ItemRow, kFamilies> headerItemLastRow = {{
    {0, 3, 3, 1, 2, 3, 0},
    {0, 2, 2, 1, 3, 1, 3},
}};
inline constexpr std::array<ItemRow, kFamilies> headerItemGap = {{
    {0, 0, 1, 1, 1, 1, 0},
    {0, 0, 1, 1, 1, 0, 0},
}};
// 1 left, 3 right.
inline constexpr std::array<ItemRow, kFamilies> headerItemAlign = {{
    {0, 1, 1, 1, 1, 1, 1},
    {0, 1, 3, 3, 3, 1, 1},
}};

// Two item numbers per layout kind 0, 1, 2; the span from the first column of
// the first to the last column of the second is used as a field width.
inline constexpr std::array<std::array<int32_t, 2>, 3> headerFieldItemPair = {{
    {1, 1},
    {1, 1},
    {5, 6},
}};

// Four groups of seven records (item 0..6), six values each, 0 meaning none:
// group 0 right neighbours in the KRV family, group 1 right neighbours in the
// CSC family, group 2 left neighbour (first value) in the KRV family, group 3
// left neighbour in the CSC family.
using NeighbourRecord = std::array<int32_t, 6>;
using NeighbourGroup = std::array<NeighbourRecord, kItemColumns>;
inline constexpr int kRightNeighboursKRV = 0;
inline constexpr int kRightNeighboursCSC = 1;
inline constexpr int kLeftNeighbourKRV = 2;
inline constexpr int kLeftNeighbourCSC = 3;
inline constexpr std::array<NeighbourGroup, 4> headerTextItemTable = {{
    // KRV right neighbours: P -> S; S -> S#, Pg, Dt.
    {{{}, {2}, {3, 4, 5}, {}, {}, {}, {}}},
    // CSC right neighbours: P -> S; Dt -> S#; P2 -> Pg.
    {{{}, {2}, {}, {}, {}, {3}, {4}}},
    // KRV left neighbours: S <- P; S#, Pg, Dt <- S.
    {{{}, {}, {1}, {2}, {2}, {2}, {}}},
    // CSC left neighbours: S <- P; S# <- Dt; Pg <- P2.
    {{{}, {}, {1}, {5}, {6}, {}, {}}},
}};

// Names by layout kind 0, 1, 2 and by line style 0..3.
inline constexpr std::array<const char*, 3> layoutKindNames = {"LayoutUnknown", "LayoutKRV",
                                                               "LayoutCSC"};
inline constexpr std::array<const char*, 4> lineStyleNames = {
    "No Lines", "Top Underlined", "Bottom Underlined", "Top/Bottom Underlined"};

}  // namespace orvalin::text::hdrtables
