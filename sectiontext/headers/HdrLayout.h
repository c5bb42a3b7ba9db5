// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running-header layout: where the project name, section title, section
// number, page and date of a section's running header go in a grid of
// character cells (10 lines of 160 cells, coordinates 1-based and inclusive).
//
// A layout is a plain 160-byte value: one copy in the project header, one in
// every section entry, one in the header designer. The bytes are decoded and
// encoded field by field, little-endian, and a decode followed by an encode
// gives the same 160 bytes whatever they hold, so a stored layout is never
// altered by being read.
//
// Record (offset, size, field):
//     0    1  flags      bits 1-2 line style (1 top, 2 bottom, 3 both), other bits 0
//     1    1  kind       0 unknown, 1 KRV, 2 CSC; any value above 1 is taken as CSC
//     2    2  reserved
//     4    1  rows       header lines (default 3)
//     5    1  columns    header width in cells (default 72)
//     6    1  itemCount  5 for the KRV family, 6 for the CSC family
//     7    1  revision   1
//     8  128  items      eight HdrLayoutItem records, item n at 8 + 16 (n - 1)
//   136   16  reserved
//   152    4  krvWord    packed KRV-family geometry, 0 = none
//   156    4  cscWord    packed CSC-family geometry, 0 = none
//
// HdrLayoutItem (offset, size, field):
//     0 1 code (16 + item number)   1 1 reserved   2 1 gap (blank cells after
//     the left neighbour)   3 1 align (1 left, 3 right)   4 1 firstCol
//     5 1 firstRow   6 1 lastCol   7 1 lastRow   8 8 reserved
//
// Families: the KRV family (kinds 0 and 1) has five items, P and S side by side
// over the whole height and a column stacking S#, Pg and Dt; the CSC family
// (kind 2) has six items in three bands: Dt and S#, then P and S, then P2 and Pg.
//
// Packed words (bit 0 first). KRV: 0-5 width(P)-1, 6-11 width(S)-1,
// 12-17 width(S#)-1, 18-20 height(S#), 21-23 height(Pg), 24-26 height(Dt),
// 30-31 line code. CSC: 0-3 min(width(S#),15)-1, 4-9 min(width(P),63)-1,
// 10-16 width(S)-1, 17-20 min(width(Pg),15)-1, 21-23 height(Dt),
// 24-26 height(P), 27-29 height(P2), 30-31 line code. Every value is clamped to
// its field (widths at least 1, heights 1 to 7), so an over-large value never
// spills into the next field. Line code: line style 0, 1, 2, 3 -> 0, 2, 1, 3
// (bit 30 the bottom line, bit 31 the top line). Unpacking leaves the flags
// byte alone.
//
// Item numbers and the kind byte of a stored layout index tables; every
// operation here checks them first (an item number outside 1 to 8 is ignored).
// Item rows and columns are kept as stored: checkHdrLayout tells whether every
// item lies inside the grid, and code that indexes a grid by them calls it (or
// hdrItemFitsGrid) first. Geometry that an operation computes is held within
// 0..255 rather than wrapping round.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sectiontext/lineformat/ProjectConstants.h"

namespace orvalin::text {

inline constexpr size_t kHdrLayoutSize = 160;
inline constexpr size_t kHdrLayoutItemSize = 16;
inline constexpr int kHdrLayoutItemSlots = 8;
inline constexpr int kHdrGridLines = 10;
inline constexpr int kHdrGridCells = 160;
inline constexpr int kHdrMaxRows = 9;  // the most lines growHdrLayoutRows makes

// Item numbers (1-based place in the item array), layout kinds, alignments and
// line styles are the program-wide running-header numbers; the names here are
// the short ones the layout code uses.
enum HdrItem : int {
    kHdrItemP = headerItemProjectName,     // project name
    kHdrItemS = headerItemSectionTitle,    // section title
    kHdrItemSN = headerItemSectionNumber,  // section number
    kHdrItemPg = headerItemPage,           // page
    kHdrItemDt = headerItemDate,           // date
    kHdrItemP2 = headerItemProjectLine2,   // second project line (CSC family)
};

// Item codes: item n always carries 16 + n.
inline constexpr int kHdrItemCodeBase = 16;
enum HdrItemCode : uint8_t {
    kHdrCodeProject = kHdrItemCodeBase + kHdrItemP,
    kHdrCodeTitle = kHdrItemCodeBase + kHdrItemS,
    kHdrCodeNumber = kHdrItemCodeBase + kHdrItemSN,
    kHdrCodePage = kHdrItemCodeBase + kHdrItemPg,
    kHdrCodeDate = kHdrItemCodeBase + kHdrItemDt,
    kHdrCodeProject2 = kHdrItemCodeBase + kHdrItemP2,
};

enum HdrLayoutKind : uint8_t { kHdrKindUnknown = layoutUnknown, kHdrKindKRV = layoutKRV, kHdrKindCSC = layoutCSC };
// A family is the row of the per-kind item tables that its layouts take.
enum HdrFamily : int { kHdrFamilyKRV = layoutKRV, kHdrFamilyCSC = layoutCSC };
// The family of a kind byte: any kind above 1 is laid out as CSC.
constexpr HdrFamily hdrFamilyOfKind(int kind) { return kind > kHdrKindKRV ? kHdrFamilyCSC : kHdrFamilyKRV; }
enum HdrAlign : uint8_t { kHdrAlignLeft = headerAlignLeft, kHdrAlignRight = headerAlignRight };
enum HdrLineStyle : int {
    kHdrNoLines = lineStyleNone,
    kHdrTopLine = lineStyleTop,
    kHdrBottomLine = lineStyleBottom,
    kHdrTopAndBottomLines = lineStyleBoth,
};

// Results of matchStdHdrLayout.
enum HdrLayoutMatch : int {
    kHdrMatchCSC = 0,
    kHdrMatchStandard = 1,
    kHdrMatchWide = 2,
    kHdrMatchCustom = 3,
};

struct HdrLayoutItem {
    uint8_t code = 0;
    uint8_t reserved1 = 0;
    uint8_t gap = 0;
    uint8_t align = 0;
    uint8_t firstCol = 0;
    uint8_t firstRow = 0;
    uint8_t lastCol = 0;
    uint8_t lastRow = 0;
    std::array<uint8_t, 8> reserved2{};

    bool operator==(const HdrLayoutItem&) const = default;
};

struct HdrLayout {
    static constexpr size_t kSize = kHdrLayoutSize;

    uint8_t flags = 0;
    uint8_t kind = 0;
    uint16_t reserved0 = 0;
    uint8_t rows = 0;
    uint8_t columns = 0;
    uint8_t itemCount = 0;
    uint8_t revision = 0;
    std::array<HdrLayoutItem, kHdrLayoutItemSlots> items{};
    std::array<uint8_t, 16> reserved1{};
    uint32_t krvWord = 0;
    uint32_t cscWord = 0;

    // p points at 160 bytes. Every byte is kept, so toBytes gives them back.
    static HdrLayout fromBytes(const uint8_t* p);
    // Writes 160 bytes at out.
    void toBytes(uint8_t* out) const;
    std::array<uint8_t, kHdrLayoutSize> toBytes() const;

    // Item n (1 to 8), or null for any other number.
    HdrLayoutItem* item(int n);
    const HdrLayoutItem* item(int n) const;

    int lineStyle() const { return (flags >> 1) & 3; }
    void setLineStyle(int style);
    HdrFamily family() const { return hdrFamilyOfKind(kind); }
    // itemCount, but never more than the eight records there are.
    int usableItemCount() const { return itemCount < kHdrLayoutItemSlots ? itemCount : kHdrLayoutItemSlots; }

    // Equal layouts have equal bytes, every reserved byte included.
    bool operator==(const HdrLayout&) const = default;
};

// What checkHdrLayout found wrong, with the offset of the field in the record.
enum class HdrLayoutFault {
    None,
    Truncated,    // fewer than 160 bytes were given
    Kind,         // kind above 2
    ItemCount,    // more than eight items
    Rows,         // more lines than the grid has
    Columns,      // wider than the grid
    ItemColumns,  // an item's columns outside 1..160 or reversed
    ItemRows,     // an item's rows outside 1..10 or reversed
};

struct HdrLayoutCheck {
    HdrLayoutFault fault = HdrLayoutFault::None;
    size_t offset = 0;  // byte offset of the faulty field in the record
    int item = 0;       // the faulty item, 0 when the fault is not in an item

    explicit operator bool() const { return fault == HdrLayoutFault::None; }
    const char* description() const;
};

struct HdrLayoutRead {
    HdrLayout layout;
    HdrLayoutCheck check;

    explicit operator bool() const { return static_cast<bool>(check); }
};

// Reads a stored layout and checks it against the header grid. A short span
// gives Truncated at its length and an all-zero layout; otherwise the layout
// holds the bytes as they are, whatever the check says.
HdrLayoutRead readHdrLayout(std::span<const uint8_t> bytes);

// Whether the kind, item count, rows, columns and items 1..itemCount fit the
// 10 x 160 header grid; the first field that does not is reported.
HdrLayoutCheck checkHdrLayout(const HdrLayout& layout);
bool hdrItemFitsGrid(const HdrLayoutItem& item);

// "LayoutUnknown", "LayoutKRV", "LayoutCSC"; "LayoutUnknown" for other kinds.
const char* layoutKindName(int kind);
// "No Lines" .. "Top/Bottom Underlined"; only the two low bits of style count.
const char* lineStyleName(int style);
// Left neighbour of an item in a layout kind's family (0 = none).
int hdrLeftNeighbour(int kind, int item);

// Defaults: flags 6, kind 0, 3 rows, 72 columns, 5 items, revision 1, packed
// words 0, the KRV items with the standard columns, reserved bytes 0.
HdrLayout& setHdrLayoutDefaults(HdrLayout& layout);
// Zeroes all eight item records.
void clearHdrLayoutItems(HdrLayout& layout);
// Stores kind and itemCount and fills items 1..itemCount with the family's
// defaults (the wide section-number column when wide is set, KRV only).
// Reserved item bytes and the records after itemCount are left as they are.
void setHdrLayoutItems(HdrLayout& layout, uint8_t kind, bool wide);
// setHdrLayoutItems when kind differs from the stored kind; else nothing.
void setHdrLayoutKind(HdrLayout& layout, uint8_t kind, bool wide);
// kHdrMatchCSC for the CSC family; kHdrMatchStandard or kHdrMatchWide when all
// 160 bytes equal the kind-1 default with those columns; else kHdrMatchCustom.
int matchStdHdrLayout(const HdrLayout& layout);

// 1 when firstCol - gap - 1 equals the left neighbour's lastCol (with atLeast:
// is at least that), or when the item has no left neighbour; else 0. 0 for an
// item number outside 1..8.
int checkHdrItemGap(const HdrLayout& layout, int item, bool atLeast);
// gap = firstCol - neighbour's lastCol - 1 (0 without a neighbour, and never
// below 0); returns 1, or 0 for an item number outside 1..8.
int fixHdrItemGap(HdrLayout& layout, int item);

// Adds header lines up to newRows (only when rows < newRows <= 9); shortRow is
// the shortest line, which decides which item of the right column grows.
void growHdrLayoutRows(HdrLayout& layout, int newRows, int shortRow);
// Moves and stretches the items so that they span exactly layout.columns.
void fitHdrLayoutToWidth(HdrLayout& layout);

// The words as packHdrLayoutKRV / packHdrLayoutCSC would store them.
uint32_t packedHdrLayoutKRV(const HdrLayout& layout);
uint32_t packedHdrLayoutCSC(const HdrLayout& layout);
void packHdrLayoutKRV(HdrLayout& layout);
void packHdrLayoutCSC(HdrLayout& layout);
// Rebuild the family's items from its packed word (kind becomes 1 or 2). A
// zero word leaves the family's defaults and gives 0; else 1. The packed words
// and the flags byte are kept.
int unpackHdrLayoutKRV(HdrLayout& layout, bool wide);
int unpackHdrLayoutCSC(HdrLayout& layout);

// Width and height as 8-bit values (lastCol - firstCol + 1 and so on); 0 for
// an item number outside 1..8.
uint8_t hdrItemWidth(const HdrLayout& layout, int item);
uint8_t hdrItemHeight(const HdrLayout& layout, int item);
uint8_t hdrItemWidth(const HdrLayoutItem& item);
uint8_t hdrItemHeight(const HdrLayoutItem& item);
void setHdrItemWidth(HdrLayoutItem& item, int cells);
void setHdrItemHeight(HdrLayoutItem& item, int cells);
// Moves the item to start at column (row), keeping its width (height);
// moveHdrItemToColumn returns column - the old firstCol.
int moveHdrItemToColumn(HdrLayoutItem& item, int column);
void moveHdrItemToRow(HdrLayoutItem& item, int row);

}  // namespace orvalin::text
