// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Constant tables that describe projects: running-header item tables, layout
// and line-style names, the master specification's title lines, project
// property keys, layout-format and numbering-mode names, transaction names
// and file extensions.
//
// Every table is read-only data defined once here. Tables indexed by a
// running-header layout kind or column variant keep a row for every number
// from 0, so that kind k is row k; row 0 (the unknown layout) is all zeros.
// Tables indexed by item number keep item 0 (unused, 0). The accessors never
// index past a table: a value out of range gives 0 or an empty name.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvalin::text {

// ---------------------------------------------------------------------------
// Running-header items and layouts

// Item numbers of a running-header layout.
enum HeaderItem : int {
    headerItemNone = 0,
    headerItemProjectName = 1,
    headerItemSectionTitle = 2,
    headerItemSectionNumber = 3,
    headerItemPage = 4,
    headerItemDate = 5,
    headerItemProjectLine2 = 6,
};
inline constexpr int headerItemNumberCount = 7;  // 0 to 6

// Running-header layout kinds.
enum HeaderLayoutKind : int { layoutUnknown = 0, layoutKRV = 1, layoutCSC = 2 };
// Column variants of the item tables: the two kinds plus the KRV layout with
// the wide section-number field.
inline constexpr int layoutKRVWide = 3;

// Line styles of a running-header layout.
enum HeaderLineStyle : int { lineStyleNone = 0, lineStyleTop = 1, lineStyleBottom = 2, lineStyleBoth = 3 };

// Alignments in headerItemAlign.
inline constexpr std::int32_t headerAlignLeft = 1;
inline constexpr std::int32_t headerAlignRight = 3;

// Slot in a layout's item array of each item number.
inline constexpr std::array<std::int32_t, headerItemNumberCount> headerItemSlots{0, 1, 2, 3, 4, 5, 6};

// Two-bit code packed into the top bits of a layout's packed words, by line style.
inline constexpr std::array<std::int32_t, 4> headerLineStyleCodes{0, 2, 1, 3};

// Number of items of a layout kind (row 0: unknown layout).
inline constexpr std::array<std::int32_t, 3> headerItemCounts{0, 5, 6};

using HeaderItemRow = std::array<std::int32_t, headerItemNumberCount>;

// Rows by column variant 0 (none), 1 KRV, 2 CSC, 3 KRV wide.
inline constexpr std::array<HeaderItemRow, 4> headerItemFirstColumn{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 1, 27, 57, 57, 57, 0},
    {0, 1, 22, 51, 66, 1, 1},
    {0, 1, 27, 54, 54, 54, 0},
}};
inline constexpr std::array<HeaderItemRow, 4> headerItemLastColumn{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 25, 55, 72, 72, 72, 0},
    {0, 20, 72, 72, 72, 49, 64},
    {0, 25, 52, 72, 72, 72, 0},
}};

// Rows by layout kind 0 (none), 1 KRV, 2 CSC.
inline constexpr std::array<HeaderItemRow, 3> headerItemFirstRow{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 2, 3, 0},
    {0, 2, 2, 1, 3, 1, 3},
}};
inline constexpr std::array<HeaderItemRow, 3> headerItemLastRow{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 3, 3, 1, 2, 3, 0},
    {0, 2, 2, 1, 3, 1, 3},
}};
inline constexpr std::array<HeaderItemRow, 3> headerItemGap{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 0},
    {0, 0, 1, 1, 1, 0, 0},
}};
inline constexpr std::array<HeaderItemRow, 3> headerItemAlign{{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 1, 1},
    {0, 1, 3, 3, 3, 1, 1},
}};

// One value of a running-header item table by row (variant or kind) and item
// number; 0 when either is out of range.
template <std::size_t Rows>
constexpr std::int32_t headerItemValue(const std::array<HeaderItemRow, Rows>& table, int row, int item) {
    if (row < 0 || static_cast<std::size_t>(row) >= Rows || item < 0 || item >= headerItemNumberCount)
        return 0;
    return table[static_cast<std::size_t>(row)][static_cast<std::size_t>(item)];
}

// Two item numbers per layout kind; a field spans from the first column of the
// first item to the last column of the second.
struct HeaderItemPair {
    std::int32_t first;
    std::int32_t second;
};
inline constexpr std::array<HeaderItemPair, 3> headerFieldItemPair{{{1, 1}, {1, 1}, {5, 6}}};

// Neighbours of each item: four groups of seven records (item 0 to 6) of six
// item numbers, 0 meaning none.
using HeaderNeighbours = std::array<std::int32_t, 6>;
using HeaderNeighbourGroup = std::array<HeaderNeighbours, headerItemNumberCount>;
enum HeaderNeighbourGroupIndex : int {
    rightNeighboursKRV = 0,  // layout kinds 0 and 1
    rightNeighboursCSC = 1,  // layout kind 2
    leftNeighbourKRV = 2,    // first value only
    leftNeighbourCSC = 3,
};
inline constexpr std::array<HeaderNeighbourGroup, 4> headerTextItemTable{{
    {{{}, {2}, {3, 4, 5}, {}, {}, {}, {}}},
    {{{}, {2}, {}, {}, {}, {3}, {4}}},
    {{{}, {}, {1}, {2}, {2}, {2}, {}}},
    {{{}, {}, {1}, {5}, {6}, {}, {}}},
}};

// The right-neighbour and left-neighbour groups of a layout kind.
constexpr int headerRightNeighbourGroup(int layoutKind) {
    return layoutKind == layoutCSC ? rightNeighboursCSC : rightNeighboursKRV;
}
constexpr int headerLeftNeighbourGroup(int layoutKind) {
    return layoutKind == layoutCSC ? leftNeighbourCSC : leftNeighbourKRV;
}

inline constexpr std::array<std::string_view, 3> layoutKindNames{"LayoutUnknown", "LayoutKRV", "LayoutCSC"};

inline constexpr std::array<std::string_view, 4> lineStyleNames{
    "No Lines", "Top Underlined", "Bottom Underlined", "Top/Bottom Underlined"};

// The page text that generated running headers show: an 8-byte field.
inline constexpr char pageOneText[8] = "Page  1";

// The master specification's title: two lines separated by the byte 14.
inline constexpr char headerLineSeparator = '\x0E';
inline constexpr std::string_view masterTitleEnglish = "Kreviano Master\x0E" "Construction Specification";
inline constexpr std::string_view masterTitleFrench = "Cahier pavborin de la construction\x0E" "Kreviano";

// Tab stops by which the running-header reader places lines: row 0 for the
// 22-column layout, row 1 for the 5-column layout; index code - 1 for a code
// byte and lead - 'A' for an attribute lead. The last two entries are 0.
inline constexpr std::array<std::array<std::uint8_t, 12>, 2> projectTabStops{{
    {22, 27, 32, 37, 42, 47, 52, 57, 62, 67, 0, 0},
    {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 0, 0},
}};

// projectTabStops[row][index]; 0 when out of range.
constexpr int projectTabStop(int row, int index) {
    if (row < 0 || row >= 2 || index < 0 || index >= 12)
        return 0;
    return projectTabStops[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// Project property keys, in the column order of the defaults table.

enum ProjectPropertyKey : int {
    keyID,
    keyProjectAccess,
    keyProjectARevision,
    keyProjectAUser,
    keyProjectPFlagsSet,
    keyProjectPFlagsValues,
    keyProjectBM,
    keyProjectSFFlags,
    keyProjectSFJust,
    keyProjectSFDocWidth,
    keyProjectSFDefFont,
    keyProjectSFDefFontSize,
    keyProjectSFTIS,
    keyProjectLOCPrintDivTitles,
    keyProjectLOCPrintDivNbrs,
    keyProjectLOCULDivTitles,
    keyProjectLOCNumberSuffix,
    keyProjectHdrDefaultLayout,
    keyProjectHdrCustom,
    keyProjectHdrCustomLayout,
    keyProjectHdrCustomUnderlines,
    keyProjectHdrCustomLines,
    keyProjectHdrCustomColumns,
    keyProjectHdrCustomRevision,
    keyProjectHdrCustomItems,
    keyProjectHdrCustomItem1,  // to keyProjectHdrCustomItem1 + 7
    projectPropertyKeyCount = keyProjectHdrCustomItem1 + 8,
};

inline constexpr std::array<std::string_view, projectPropertyKeyCount> projectPropertyKeys{
    "ID",
    "ProjectAccess",
    "ProjectARevision",
    "ProjectAUser",
    "ProjectPFlagsSet",
    "ProjectPFlagsValues",
    "ProjectBM",
    "ProjectSFFlags",
    "ProjectSFJust",
    "ProjectSFDocWidth",
    "ProjectSFDefFont",
    "ProjectSFDefFontSize",
    "ProjectSFTIS",
    "ProjectLOCPrintDivTitles",
    "ProjectLOCPrintDivNbrs",
    "ProjectLOCULDivTitles",
    "ProjectLOCNumberSuffix",
    "ProjectHdrDefaultLayout",
    "ProjectHdrCustom",
    "ProjectHdrCustomLayout",
    "ProjectHdrCustomUnderlines",
    "ProjectHdrCustomLines",
    "ProjectHdrCustomColumns",
    "ProjectHdrCustomRevision",
    "ProjectHdrCustomItems",
    "ProjectHdrCustomItem1",
    "ProjectHdrCustomItem2",
    "ProjectHdrCustomItem3",
    "ProjectHdrCustomItem4",
    "ProjectHdrCustomItem5",
    "ProjectHdrCustomItem6",
    "ProjectHdrCustomItem7",
    "ProjectHdrCustomItem8",
};

// Key of a property index; empty when out of range.
std::string_view projectPropertyKey(int index);

// ---------------------------------------------------------------------------
// Names by language (0 English, 1 French)

inline constexpr int languageEnglish = 0;
inline constexpr int languageFrench = 1;

struct LayoutFormatNameTable {
    std::array<std::array<std::string_view, 2>, 2> formats;      // [language][0 KRV, 1 CSC]
    std::array<std::array<std::string_view, 3>, 2> cscVariants;  // [language][CSC format variant]
};
inline constexpr LayoutFormatNameTable layoutFormatNames{
    {{{"KRV Format", "CSC Format"}, {"Format PVB", "Format DAV"}}},
    {{{"Unknown", "CSC Legacy Format", "CSC New Pageformat"},
      {"Unknown", "Format legacy DAV", "Format nouveau pageformat"}}},
};

inline constexpr std::array<std::array<std::string_view, 2>, 2> numberingModeNames{{
    {"Manual", "Outline"},
    {"Manuelle", "Automatique"},
}};

// ---------------------------------------------------------------------------
// Transaction kinds

inline constexpr int transactionKindCount = 40;
inline constexpr std::string_view unknownTransactionName = "**UNKNOWN**";
inline constexpr std::string_view unassignedTransactionName = "***ERROR***";

inline constexpr std::array<std::string_view, transactionKindCount> transactionNames{
    "**UNKNOWN**",   "HEADERChange",  "HEADERResize", "HEADERPrjSet",  "***ERROR***",
    "ADDKRVMaster",  "ADDWordMstr",   "ADDExtSectn",  "EDITExtSectn",  "***ERROR***",
    "SAVESectEdit",  "CLOSSectEdit",  "DISCSectEdit", "COPYToProj",    "FILTERMaster",
    "RETIREFile",    "RESTOREFile",   "ADDTmpSection", "RESETSectLvl", "RESETOverride",
    "***ERROR***",   "***ERROR***",   "SETPageCount", "SETPageWidth",  "***ERROR***",
    "LISTContents",  "RENUMBERSect",  "U-CASETitles", "SAVEAsProject", "ImportPlusPRJ",
    "***ERROR***",   "PRJPROP_Gen",   "PRJPROP_LOC",  "PRJPROP_Font",  "PRJPROP_Page",
    "PRJPROP_Para",  "PRJPROP_Hdr",   "***ERROR***",  "***ERROR***",   "***ERROR***",
};

// Name of a transaction kind 0 to 39; empty (no name) for any other kind.
std::string_view transactionName(int kind);

// ---------------------------------------------------------------------------
// File extensions: five 8-byte text fields.

enum FileExtensionIndex : int {
    extensionProject = 0,         // ".spp"
    extensionSectionWork = 1,     // ".spd": section work file, English editor index file
    extensionFrenchIndex = 2,     // ".spe": French editor index file
    extensionOldProject = 3,      // ".prj"
    extensionOldResources = 4,    // ".res"
};
inline constexpr std::size_t fileExtensionFieldSize = 8;
inline constexpr std::array<std::string_view, 5> fileExtensions{".spp", ".spd", ".spe", ".prj", ".res"};

}  // namespace orvalin::text
