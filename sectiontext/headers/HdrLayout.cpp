// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/headers/HdrLayout.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>

namespace orvalin::text {

using platform::loadU16;
using platform::loadU32;
using platform::storeU16;
using platform::storeU32;

// Decodes and encodes the 160-byte header layout, checks it against the grid, fills in default
// items, adjusts their geometry and converts it to and from two packed words. Reading keeps the
// bytes as stored, and checkHdrLayout reports the first field that does not fit. The geometry
// operations work in place on the item records of one HdrLayout and pass computed positions
// through cell. Unpacking first loads the family's defaults, because a packed word holds widths
// and heights but no gaps, then places the items from left to right and from top to bottom.
static_assert(sizeof(HdrLayoutItem) == kHdrLayoutItemSize);
static_assert(sizeof(HdrLayout) == kHdrLayoutSize);
// The parts add up as 8 + 8 * 16 + 16 + 4 + 4 = 160, which ties the fixed offsets below to the
// record size.
static_assert(8 + kHdrLayoutItemSlots * kHdrLayoutItemSize + 16 + 4 + 4 == kHdrLayoutSize);

namespace {

constexpr size_t kItemsOffset = 8;
constexpr size_t kKrvWordOffset = 152;
constexpr size_t kCscWordOffset = 156;

// Item numbers start at 1, so item 3 lies at 8 + 16 * 2 = 40. n is not checked here; callers pass
// 1 to 8.
size_t itemOffset(int n) { return kItemsOffset + kHdrLayoutItemSize * static_cast<size_t>(n - 1); }

// Geometry is held in bytes; a computed value that leaves 0..255 is held at the
// nearer end instead of wrapping round to the other side of the header.
uint8_t cell(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Guards the item array: item() turns a number that fails this into null.
bool validItem(int n) { return n >= 1 && n <= kHdrLayoutItemSlots; }

// Row of the column tables: the CSC columns, or the KRV ones, standard or with
// the wide section-number field.
int columnVariant(HdrFamily f, bool wide) {
    // CSC has a single set of columns, so wide is ignored for it.
    if (f == kHdrFamilyCSC)
        return layoutCSC;
    return wide ? layoutKRVWide : layoutKRV;
}

// The name tables are handed out as C strings, so each name must end in a NUL.
template <std::size_t N>
constexpr bool namesAreTerminated(const std::array<std::string_view, N>& names) {
    // Looks at the byte just after each view, which is where a C string reader expects the
    // terminator.
    for (std::string_view name : names)
        if (name.data()[name.size()] != '\0')
            return false;
    return true;
}
// Checked while compiling, so a table entry without its NUL stops the build instead of letting a
// reader run past the name.
static_assert(namesAreTerminated(layoutKindNames) && namesAreTerminated(lineStyleNames));

// Clamps v into [lo, hi] and places it at bit `shift` of a field `bits` wide.
uint32_t field(int v, int lo, int hi, int shift) {
    // The clamp comes before the shift, so a value too large for its field cannot reach the
    // neighbouring bits. A width of 70 stored as 69 in a 0 to 63 field becomes 63 and unpacks as
    // 64 cells.
    return static_cast<uint32_t>(std::clamp(v, lo, hi)) << shift;
}

// Counterpart of field: shifts the wanted bits down and masks off the rest. For 0x745, shift 6 and
// width 6 give 29. The width must stay below 32 for the mask shift to be valid.
uint32_t bitsAt(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

uint32_t lineCode(const HdrLayout& layout) {
    // lineStyle() yields 0 to 3, so the table index needs no further check. Top line only, style
    // 1, has code 2 and therefore sets bit 31.
    return static_cast<uint32_t>(headerLineStyleCodes[static_cast<size_t>(layout.lineStyle())]) << 30;
}

// Both ends are clamped separately, so a move that meets the 0 or 255 limit shortens the item: 250
// to 252 moved by 5 becomes 255 to 255.
void moveHdrItemBy(HdrLayoutItem& it, int d) {
    it.firstCol = cell(it.firstCol + d);
    it.lastCol = cell(it.lastCol + d);
}

void moveHdrItemDown(HdrLayoutItem& it, int d) {
    it.firstRow = cell(it.firstRow + d);
    it.lastRow = cell(it.lastRow + d);
}

// Leaves out untouched when the item fits. Columns are tested before rows, so an item wrong in
// both reports its columns. The offset names the field at fault: item 2 with lastCol 170 gives 24
// + 6 = 30.
void checkItem(const HdrLayoutItem& it, int n, HdrLayoutCheck& out) {
    if (it.firstCol < 1 || it.lastCol < it.firstCol || it.lastCol > kHdrGridCells)
        out = {HdrLayoutFault::ItemColumns, itemOffset(n) + (it.firstCol < 1 ? 4 : 6), n};
    else if (it.firstRow < 1 || it.lastRow < it.firstRow || it.lastRow > kHdrGridLines)
        out = {HdrLayoutFault::ItemRows, itemOffset(n) + (it.firstRow < 1 ? 5 : 7), n};
}

}  // namespace

// ---- bytes ----

HdrLayout HdrLayout::fromBytes(const uint8_t* p) {
    HdrLayout l;
    l.flags = p[0];
    l.kind = p[1];
    // The reserved fields are carried along too; dropping one would break the exact round trip and
    // the whole-record comparison in matchStdHdrLayout.
    l.reserved0 = loadU16(p + 2);
    l.rows = p[4];
    l.columns = p[5];
    l.itemCount = p[6];
    l.revision = p[7];
    for (int n = 1; n <= kHdrLayoutItemSlots; ++n) {
        // All eight records are read whatever itemCount says, so bytes in unused slots survive.
        const uint8_t* q = p + itemOffset(n);
        HdrLayoutItem& it = l.items[static_cast<size_t>(n - 1)];
        it.code = q[0];
        it.reserved1 = q[1];
        it.gap = q[2];
        it.align = q[3];
        it.firstCol = q[4];
        it.firstRow = q[5];
        it.lastCol = q[6];
        it.lastRow = q[7];
        std::memcpy(it.reserved2.data(), q + 8, it.reserved2.size());
    }
    // The second reserved block starts right after the items, at 8 + 128 = 136.
    std::memcpy(l.reserved1.data(), p + 136, l.reserved1.size());
    l.krvWord = loadU32(p + kKrvWordOffset);
    l.cscWord = loadU32(p + kCscWordOffset);
    return l;
}

// Mirrors fromBytes offset for offset; a change to one must be made in the other.
void HdrLayout::toBytes(uint8_t* out) const {
    out[0] = flags;
    out[1] = kind;
    storeU16(out + 2, reserved0);
    out[4] = rows;
    out[5] = columns;
    out[6] = itemCount;
    out[7] = revision;
    for (int n = 1; n <= kHdrLayoutItemSlots; ++n) {
        uint8_t* q = out + itemOffset(n);
        const HdrLayoutItem& it = items[static_cast<size_t>(n - 1)];
        q[0] = it.code;
        q[1] = it.reserved1;
        q[2] = it.gap;
        q[3] = it.align;
        q[4] = it.firstCol;
        q[5] = it.firstRow;
        q[6] = it.lastCol;
        q[7] = it.lastRow;
        std::memcpy(q + 8, it.reserved2.data(), it.reserved2.size());
    }
    std::memcpy(out + 136, reserved1.data(), reserved1.size());
    storeU32(out + kKrvWordOffset, krvWord);
    storeU32(out + kCscWordOffset, cscWord);
}

std::array<uint8_t, kHdrLayoutSize> HdrLayout::toBytes() const {
    std::array<uint8_t, kHdrLayoutSize> out{};
    toBytes(out.data());
    return out;
}

// The pointer refers into this layout's own array, so it is good only as long as the layout lives.
HdrLayoutItem* HdrLayout::item(int n) {
    return validItem(n) ? &items[static_cast<size_t>(n - 1)] : nullptr;
}

const HdrLayoutItem* HdrLayout::item(int n) const {
    return validItem(n) ? &items[static_cast<size_t>(n - 1)] : nullptr;
}

void HdrLayout::setLineStyle(int style) {
    // Replaces bits 1 and 2 and keeps the other flag bits. With flags 6, style 1 gives 2; only the
    // low two bits of style are used.
    flags = static_cast<uint8_t>((flags & ~0x06) | ((style & 3) << 1));
}

HdrLayoutRead readHdrLayout(std::span<const uint8_t> bytes) {
    HdrLayoutRead r;
    // The length is tested before decoding because fromBytes reads 160 bytes without a check of
    // its own.
    if (bytes.size() < kHdrLayoutSize) {
        r.check = {HdrLayoutFault::Truncated, bytes.size(), 0};
        return r;
    }
    r.layout = HdrLayout::fromBytes(bytes.data());
    r.check = checkHdrLayout(r.layout);
    return r;
}

bool hdrItemFitsGrid(const HdrLayoutItem& it) {
    HdrLayoutCheck c;
    // The number 1 only affects the reported offset and item, which are discarded here.
    checkItem(it, 1, c);
    return static_cast<bool>(c);
}

HdrLayoutCheck checkHdrLayout(const HdrLayout& layout) {
    HdrLayoutCheck c;
    if (layout.kind > kHdrKindCSC)
        return {HdrLayoutFault::Kind, 1, 0};
    if (layout.rows > kHdrGridLines)
        return {HdrLayoutFault::Rows, 4, 0};
    if (layout.columns > kHdrGridCells)
        return {HdrLayoutFault::Columns, 5, 0};
    // Must come before the loop: it ensures that item(n) is never null there.
    if (layout.itemCount > kHdrLayoutItemSlots)
        return {HdrLayoutFault::ItemCount, 6, 0};
    // The loop ends at the first item that fails, since c turns false, so a later item cannot
    // overwrite the report.
    for (int n = 1; n <= layout.itemCount && c; ++n)
        checkItem(*layout.item(n), n, c);
    return c;
}

const char* HdrLayoutCheck::description() const {
    switch (fault) {
    case HdrLayoutFault::None: return "header layout is sound";
    case HdrLayoutFault::Truncated: return "header layout record is shorter than 160 bytes";
    case HdrLayoutFault::Kind: return "header layout kind is not 0, 1 or 2";
    case HdrLayoutFault::ItemCount: return "header layout has more than eight items";
    case HdrLayoutFault::Rows: return "header layout has more than ten lines";
    case HdrLayoutFault::Columns: return "header layout is wider than 160 cells";
    case HdrLayoutFault::ItemColumns: return "header item columns lie outside 1 to 160 or are reversed";
    case HdrLayoutFault::ItemRows: return "header item rows lie outside 1 to 10 or are reversed";
    }
    // Reached only when fault holds a value outside the enumerators.
    return "header layout fault";
}

// ---- names and neighbours ----

const char* layoutKindName(int kind) {
    if (kind < 0 || kind >= static_cast<int>(layoutKindNames.size()))
        return layoutKindNames[0].data();
    return layoutKindNames[static_cast<size_t>(kind)].data();
}

const char* lineStyleName(int style) { return lineStyleNames[static_cast<size_t>(style & 3)].data(); }

int hdrLeftNeighbour(int kind, int item) {
    // Both bounds are tested before the table lookup; the kind needs no test because it is first
    // reduced to one of two families.
    if (item < 1 || item >= headerItemNumberCount)
        return 0;
    const int group = headerLeftNeighbourGroup(hdrFamilyOfKind(kind));
    return headerTextItemTable[static_cast<size_t>(group)][static_cast<size_t>(item)][0];
}

// ---- defaults and kinds ----

HdrLayout& setHdrLayoutDefaults(HdrLayout& layout) {
    // Both line-style bits are set, which is style 3, a line above and below.
    layout.flags = 6;
    layout.kind = kHdrKindUnknown;
    layout.reserved0 = 0;
    layout.rows = 3;
    layout.columns = 72;
    layout.itemCount = 5;
    layout.revision = 1;
    layout.krvWord = 0;
    layout.cscWord = 0;
    // The clearing has to come first: setHdrLayoutItems leaves reserved item bytes and unused
    // slots alone, so old contents would otherwise remain.
    clearHdrLayoutItems(layout);
    setHdrLayoutItems(layout, kHdrKindUnknown, false);
    layout.reserved1.fill(0);
    return layout;
}

void clearHdrLayoutItems(HdrLayout& layout) { layout.items.fill(HdrLayoutItem{}); }

void setHdrLayoutItems(HdrLayout& layout, uint8_t kind, bool wide) {
    // Stored before family() is called, because the family is worked out from this byte.
    layout.kind = kind;
    const HdrFamily f = layout.family();
    const int v = columnVariant(f, wide);
    const int count = headerItemCounts[static_cast<size_t>(f)];
    layout.itemCount = static_cast<uint8_t>(count);
    for (int n = 1; n <= count; ++n) {
        // The slot table gives the record for item n, while the code and the values below are
        // taken from n itself.
        HdrLayoutItem& it = *layout.item(headerItemSlots[static_cast<size_t>(n)]);
        it.code = static_cast<uint8_t>(kHdrItemCodeBase + n);
        it.gap = static_cast<uint8_t>(headerItemValue(headerItemGap, f, n));
        it.align = static_cast<uint8_t>(headerItemValue(headerItemAlign, f, n));
        // Columns are looked up by variant v, since the wide layout differs there; gap, alignment
        // and rows depend on the family alone.
        it.firstCol = static_cast<uint8_t>(headerItemValue(headerItemFirstColumn, v, n));
        it.lastCol = static_cast<uint8_t>(headerItemValue(headerItemLastColumn, v, n));
        it.firstRow = static_cast<uint8_t>(headerItemValue(headerItemFirstRow, f, n));
        it.lastRow = static_cast<uint8_t>(headerItemValue(headerItemLastRow, f, n));
    }
}

void setHdrLayoutKind(HdrLayout& layout, uint8_t kind, bool wide) {
    // An equal kind keeps adjusted geometry and ignores wide. Going from kind 0 to 1 still resets
    // the items, although both belong to one family.
    if (layout.kind != kind)
        setHdrLayoutItems(layout, kind, wide);
}

// Compares whole records, so anything but the item columns also counts: a layout of kind 0, one
// with flags other than 6, or one with a nonzero packed word is custom even if its items are
// standard.
int matchStdHdrLayout(const HdrLayout& layout) {
    if (layout.family() == kHdrFamilyCSC)
        return kHdrMatchCSC;
    HdrLayout standard;
    setHdrLayoutDefaults(standard);
    clearHdrLayoutItems(standard);
    setHdrLayoutItems(standard, kHdrKindKRV, false);
    if (layout == standard)
        return kHdrMatchStandard;
    clearHdrLayoutItems(standard);
    setHdrLayoutItems(standard, kHdrKindKRV, true);
    if (layout == standard)
        return kHdrMatchWide;
    return kHdrMatchCustom;
}

// ---- gaps ----

int checkHdrItemGap(const HdrLayout& layout, int item, bool atLeast) {
    const HdrLayoutItem* it = layout.item(item);
    if (!it)
        return 0;
    const int left = hdrLeftNeighbour(layout.kind, item);
    if (left == 0)
        return 1;
    // The column where the left neighbour should end. With firstCol 41 and gap 2 that is 38. The
    // sum is done in int, so a large gap goes negative instead of wrapping.
    const int start = it->firstCol - it->gap - 1;
    const int edge = layout.item(left)->lastCol;
    return (atLeast ? start >= edge : start == edge) ? 1 : 0;
}

int fixHdrItemGap(HdrLayout& layout, int item) {
    HdrLayoutItem* it = layout.item(item);
    if (!it)
        return 0;
    const int left = hdrLeftNeighbour(layout.kind, item);
    // Neighbour ending at 38 and item starting at 41 give gap 2. If the two overlap, the
    // difference is negative and cell holds the gap at 0.
    it->gap = left == 0 ? 0 : cell(it->firstCol - layout.item(left)->lastCol - 1);
    return 1;
}

// ---- rows and width ----

void growHdrLayoutRows(HdrLayout& layout, int newRows, int shortRow) {
    if (!(layout.rows < newRows && newRows <= kHdrMaxRows))
        return;
    if (layout.family() == kHdrFamilyKRV) {
        HdrLayoutItem& p = *layout.item(kHdrItemP);
        HdrLayoutItem& s = *layout.item(kHdrItemS);
        HdrLayoutItem& sn = *layout.item(kHdrItemSN);
        HdrLayoutItem& pg = *layout.item(kHdrItemPg);
        HdrLayoutItem& dt = *layout.item(kHdrItemDt);
        p.lastRow = cell(p.firstRow + newRows - 1);
        s.lastRow = cell(s.firstRow + newRows - 1);
        // Uses the old row count, which is why layout.rows is stored only at the end.
        const int d = newRows - layout.rows;
        // S# takes the new lines and the items below it slide down. From 3 to 5 rows, with S#, Pg
        // and Dt on rows 1, 2 and 3, S# covers 1 to 3, Pg moves to 4 and Dt to 5.
        if (shortRow == 1 || shortRow == 2) {
            sn.lastRow = cell(sn.lastRow + d);
            moveHdrItemDown(pg, d);
            moveHdrItemDown(dt, d);
        } else if (shortRow == newRows) {
            // Dt is the lowest of the stack, so nothing below it has to move.
            dt.lastRow = cell(dt.lastRow + d);
        } else {
            pg.lastRow = cell(pg.lastRow + d);
            moveHdrItemDown(dt, d);
        }
    }
    // The CSC family gets only the new row count; its items stay where they are.
    layout.rows = static_cast<uint8_t>(newRows);
}

void fitHdrLayoutToWidth(HdrLayout& layout) {
    HdrLayoutItem& p = *layout.item(kHdrItemP);
    HdrLayoutItem& s = *layout.item(kHdrItemS);
    HdrLayoutItem& sn = *layout.item(kHdrItemSN);
    HdrLayoutItem& pg = *layout.item(kHdrItemPg);
    HdrLayoutItem& dt = *layout.item(kHdrItemDt);
    if (layout.family() == kHdrFamilyKRV) {
        // Captures the items by reference, so a later call sees gaps corrected in between.
        auto span = [&] {
            return hdrItemWidth(p) + hdrItemWidth(s) + hdrItemWidth(sn) + p.gap + s.gap + sn.gap;
        };
        // When the gaps agree with the positions and P starts at column 1, the sum equals the last
        // column of S#. A difference means the stored gaps are out of date and are rebuilt from
        // the columns.
        if (span() != sn.lastCol) {
            p.gap = 0;
            s.gap = cell(s.firstCol - p.lastCol - 1);
            const uint8_t g = cell(sn.firstCol - s.lastCol - 1);
            // S#, Pg and Dt share one column stack, so a corrected gap goes to all three.
            if (g != sn.gap)
                sn.gap = pg.gap = dt.gap = g;
        }
        // S takes up the whole difference and the right stack moves with its edge. A span of 72
        // fitted to 80 columns widens S by 8 and shifts S#, Pg and Dt by 8; a negative d narrows
        // S.
        const int d = layout.columns - span();
        if (d != 0) {
            s.lastCol = cell(s.lastCol + d);
            moveHdrItemBy(sn, d);
            moveHdrItemBy(pg, d);
            moveHdrItemBy(dt, d);
        }
        return;
    }
    HdrLayoutItem& p2 = *layout.item(kHdrItemP2);
    auto span = [&] {
        // P counts for at most 63 cells, the same limit packedHdrLayoutCSC applies to its width.
        return std::min<int>(hdrItemWidth(p), 63) + p.gap + hdrItemWidth(s) + s.gap;
    };
    // S# ends at the right edge in its own band, so its last column is compared with the extent of
    // the P and S band.
    if (span() != sn.lastCol) {
        p.gap = dt.gap = p2.gap = 0;
        sn.gap = cell(sn.firstCol - dt.lastCol - 1);
        s.gap = cell(s.firstCol - p.lastCol - 1);
        pg.gap = cell(pg.firstCol - p2.lastCol - 1);
    }
    const int d = layout.columns - span();
    // Each band has one item that stretches, Dt, S and P2, while S# and Pg keep their widths and
    // move. P keeps both its place and its width.
    if (d != 0) {
        dt.lastCol = cell(dt.lastCol + d);
        s.lastCol = cell(s.lastCol + d);
        p2.lastCol = cell(p2.lastCol + d);
        moveHdrItemBy(sn, d);
        moveHdrItemBy(pg, d);
    }
}

// ---- packed words ----

uint32_t packedHdrLayoutKRV(const HdrLayout& l) {
    return field(hdrItemWidth(l, kHdrItemP) - 1, 0, 63, 0) |
           field(hdrItemWidth(l, kHdrItemS) - 1, 0, 63, 6) |
           field(hdrItemWidth(l, kHdrItemSN) - 1, 0, 63, 12) |
           field(hdrItemHeight(l, kHdrItemSN), 1, 7, 18) |
           field(hdrItemHeight(l, kHdrItemPg), 1, 7, 21) |
           field(hdrItemHeight(l, kHdrItemDt), 1, 7, 24) | lineCode(l);
}

// S# and Pg are capped at 15 cells and P at 63, so their highest stored values are 14 and 62. S
// has seven bits and can hold up to 128 cells.
uint32_t packedHdrLayoutCSC(const HdrLayout& l) {
    return field(std::min<int>(hdrItemWidth(l, kHdrItemSN), 15) - 1, 0, 14, 0) |
           field(std::min<int>(hdrItemWidth(l, kHdrItemP), 63) - 1, 0, 62, 4) |
           field(hdrItemWidth(l, kHdrItemS) - 1, 0, 127, 10) |
           field(std::min<int>(hdrItemWidth(l, kHdrItemPg), 15) - 1, 0, 14, 17) |
           field(hdrItemHeight(l, kHdrItemDt), 1, 7, 21) |
           field(hdrItemHeight(l, kHdrItemP), 1, 7, 24) |
           field(hdrItemHeight(l, kHdrItemP2), 1, 7, 27) | lineCode(l);
}

void packHdrLayoutKRV(HdrLayout& layout) { layout.krvWord = packedHdrLayoutKRV(layout); }

void packHdrLayoutCSC(HdrLayout& layout) { layout.cscWord = packedHdrLayoutCSC(layout); }

int unpackHdrLayoutKRV(HdrLayout& layout, bool wide) {
    clearHdrLayoutItems(layout);
    // Supplies the starting columns, gaps and alignments that the word does not carry, so wide
    // still matters when the word is nonzero.
    setHdrLayoutItems(layout, kHdrKindKRV, wide);
    const uint32_t w = layout.krvWord;
    if (w == 0)
        return 0;
    HdrLayoutItem& p = *layout.item(kHdrItemP);
    HdrLayoutItem& s = *layout.item(kHdrItemS);
    HdrLayoutItem& sn = *layout.item(kHdrItemSN);
    HdrLayoutItem& pg = *layout.item(kHdrItemPg);
    HdrLayoutItem& dt = *layout.item(kHdrItemDt);

    // The field holds width - 1 and lastCol is inclusive, so adding it to firstCol is enough:
    // start 1 and field 29 end at column 30.
    p.lastCol = cell(p.firstCol + static_cast<int>(bitsAt(w, 0, 6)));
    // P's end must be final before S is placed, and S's end before the right stack is.
    moveHdrItemToColumn(s, p.lastCol + s.gap + 1);
    s.lastCol = cell(s.firstCol + static_cast<int>(bitsAt(w, 6, 6)));
    for (HdrLayoutItem* it : {&sn, &pg, &dt}) {
        // The three stacked items share the width stored for S#, but each starts after its own
        // gap.
        moveHdrItemToColumn(*it, s.lastCol + it->gap + 1);
        it->lastCol = cell(it->firstCol + static_cast<int>(bitsAt(w, 12, 6)));
    }
    // S# ends at the right edge, so its last column is the header width.
    layout.columns = sn.lastCol;

    // Heights go from top to bottom, because each item starts on the row after the one above it.
    setHdrItemHeight(sn, static_cast<int>(bitsAt(w, 18, 3)));
    moveHdrItemToRow(pg, sn.lastRow + 1);
    setHdrItemHeight(pg, static_cast<int>(bitsAt(w, 21, 3)));
    moveHdrItemToRow(dt, pg.lastRow + 1);
    setHdrItemHeight(dt, static_cast<int>(bitsAt(w, 24, 3)));

    // Known only once Dt has its height; P and S are then stretched over all rows.
    layout.rows = dt.lastRow;
    setHdrItemHeight(p, layout.rows);
    setHdrItemHeight(s, layout.rows);
    return 1;
}

int unpackHdrLayoutCSC(HdrLayout& layout) {
    clearHdrLayoutItems(layout);
    setHdrLayoutItems(layout, kHdrKindCSC, false);
    const uint32_t w = layout.cscWord;
    if (w == 0)
        return 0;
    HdrLayoutItem& p = *layout.item(kHdrItemP);
    HdrLayoutItem& s = *layout.item(kHdrItemS);
    HdrLayoutItem& sn = *layout.item(kHdrItemSN);
    HdrLayoutItem& pg = *layout.item(kHdrItemPg);
    HdrLayoutItem& dt = *layout.item(kHdrItemDt);
    HdrLayoutItem& p2 = *layout.item(kHdrItemP2);

    // The width of S# is set first, because its final column is counted back from a right edge
    // that is not yet known.
    sn.lastCol = cell(sn.firstCol + static_cast<int>(bitsAt(w, 0, 4)));
    p.lastCol = cell(p.firstCol + static_cast<int>(bitsAt(w, 4, 6)));
    moveHdrItemToColumn(s, p.lastCol + s.gap + 1);
    s.lastCol = cell(s.firstCol + static_cast<int>(bitsAt(w, 10, 7)));
    // P and S fill the middle band, so the end of S gives the width to which the other two bands
    // are aligned.
    layout.columns = s.lastCol;

    // Right-aligned: with 72 columns and a width of 10, S# covers 63 to 72. Dt then ends just
    // before the gap in front of it.
    moveHdrItemToColumn(sn, layout.columns - hdrItemWidth(sn) + 1);
    dt.lastCol = cell(sn.firstCol - sn.gap - 1);

    const int pgWidth = static_cast<int>(bitsAt(w, 17, 4)) + 1;
    // Pg is placed from the right as well. With 72 columns, width 5 and gap 2, P2 ends at 65 and
    // Pg covers 68 to 72.
    p2.lastCol = cell(layout.columns - pgWidth - pg.gap);
    moveHdrItemToColumn(pg, p2.lastCol + pg.gap + 1);
    // The move kept the default width, so the stored one is applied afterwards.
    setHdrItemWidth(pg, pgWidth);

    // The bands are stacked in order, each starting below the last row of the one before. Both
    // items of a band get the same height.
    for (HdrLayoutItem* it : {&dt, &sn}) {
        moveHdrItemToRow(*it, 1);
        setHdrItemHeight(*it, static_cast<int>(bitsAt(w, 21, 3)));
    }
    for (HdrLayoutItem* it : {&p, &s}) {
        moveHdrItemToRow(*it, dt.lastRow + 1);
        setHdrItemHeight(*it, static_cast<int>(bitsAt(w, 24, 3)));
    }
    for (HdrLayoutItem* it : {&p2, &pg}) {
        moveHdrItemToRow(*it, p.lastRow + 1);
        setHdrItemHeight(*it, static_cast<int>(bitsAt(w, 27, 3)));
    }
    // The lowest band ends the header, so its last row is the row count.
    layout.rows = pg.lastRow;
    return 1;
}

// ---- item geometry ----

uint8_t hdrItemWidth(const HdrLayoutItem& it) { return static_cast<uint8_t>(it.lastCol - it.firstCol + 1); }

// The cast wraps for a reversed item: rows 5 to 3 give 255, not -1. Check the item first if its
// rows come from a stored record.
uint8_t hdrItemHeight(const HdrLayoutItem& it) { return static_cast<uint8_t>(it.lastRow - it.firstRow + 1); }

uint8_t hdrItemWidth(const HdrLayout& layout, int item) {
    // Tested for null so that a bad item number gives 0 rather than a read outside the array.
    const HdrLayoutItem* it = layout.item(item);
    return it ? hdrItemWidth(*it) : 0;
}

uint8_t hdrItemHeight(const HdrLayout& layout, int item) {
    const HdrLayoutItem* it = layout.item(item);
    return it ? hdrItemHeight(*it) : 0;
}

// lastCol is inclusive, hence the - 1: 10 cells from column 63 end at 72.
void setHdrItemWidth(HdrLayoutItem& it, int cells) { it.lastCol = cell(it.firstCol + cells - 1); }

void setHdrItemHeight(HdrLayoutItem& it, int cells) { it.lastRow = cell(it.firstRow + cells - 1); }

int moveHdrItemToColumn(HdrLayoutItem& it, int column) {
    // Taken before the move, which changes firstCol. The result is the distance asked for, even if
    // cell limited the actual move.
    const int d = column - it.firstCol;
    moveHdrItemBy(it, d);
    return d;
}

void moveHdrItemToRow(HdrLayoutItem& it, int row) { moveHdrItemDown(it, row - it.firstRow); }

}  // namespace orvalin::text
