/*
 * Tests the header layout record, a fixed block of 160 bytes that places up to eight items on a
 * grid of 10 rows by 160 columns. A layout is usually built by setting the defaults, clearing the
 * items and filling them for a kind; after that it can be checked, grown, fitted to a width, or
 * packed into one 32-bit word per family and unpacked again. KRV layouts use five items and CSC
 * layouts six, and both families share the same item records, so a shape has to be packed before
 * the other family is unpacked over it. Items are numbered from 1 in calls but from 0 in the items
 * array.
 */
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/lineformat/ProjectConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace orvalin::text;

namespace {

// Geometry of one item: columns, rows, gap, alignment.
struct Geom {
    int firstCol, lastCol, firstRow, lastRow, gap, align;
};

// Puts an item's geometry into the trace text, so that a failed comparison shows the whole item
// and not just one number.
std::string show(const HdrLayoutItem& it) {
    return "cols " + std::to_string(it.firstCol) + "-" + std::to_string(it.lastCol) + " rows " +
           std::to_string(it.firstRow) + "-" + std::to_string(it.lastRow) + " gap " +
           std::to_string(it.gap) + " align " + std::to_string(it.align);
}

// Compares the first want.size() items and leaves later records unchecked; callers that care about
// those test them separately. The list may hold at most eight entries, because item() returns null
// beyond that. Codes follow the item number: item 1 has code 17 and item 6 has code 22.
void expectGeometry(const HdrLayout& l, const std::vector<Geom>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const HdrLayoutItem& it = *l.item(n);
        const Geom& g = want[i];
        SCOPED_TRACE("item " + std::to_string(n) + ": " + show(it));
        EXPECT_EQ(it.code, 16 + n);
        EXPECT_EQ(it.firstCol, g.firstCol);
        EXPECT_EQ(it.lastCol, g.lastCol);
        EXPECT_EQ(it.firstRow, g.firstRow);
        EXPECT_EQ(it.lastRow, g.lastRow);
        EXPECT_EQ(it.gap, g.gap);
        EXPECT_EQ(it.align, g.align);
    }
}

// Columns only, for the width operations.
void expectColumns(const HdrLayout& l, const std::vector<std::pair<int, int>>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        const HdrLayoutItem& it = *l.item(static_cast<int>(i) + 1);
        SCOPED_TRACE("item " + std::to_string(i + 1) + ": " + show(it));
        EXPECT_EQ(it.firstCol, want[i].first);
        EXPECT_EQ(it.lastCol, want[i].second);
    }
}

void expectRows(const HdrLayout& l, const std::vector<std::pair<int, int>>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        const HdrLayoutItem& it = *l.item(static_cast<int>(i) + 1);
        SCOPED_TRACE("item " + std::to_string(i + 1) + ": " + show(it));
        EXPECT_EQ(it.firstRow, want[i].first);
        EXPECT_EQ(it.lastRow, want[i].second);
    }
}

// Expected geometry in item order: P, S, S#, Pg, Dt, and for CSC also P2. A gap counts the blank
// cells to the left neighbour, so S starting in column 27 after P ending in 25 has gap 27 - 25 - 1
// = 1.
const std::vector<Geom> kKrvStandard = {
    {1, 25, 1, 3, 0, 1}, {27, 55, 1, 3, 1, 1}, {57, 72, 1, 1, 1, 1}, {57, 72, 2, 2, 1, 1}, {57, 72, 3, 3, 1, 1}};
// The wide variant moves three columns from S to the right-hand items: S shrinks from 29 to 26
// cells, and they grow from 16 to 19.
const std::vector<Geom> kKrvWide = {
    {1, 25, 1, 3, 0, 1}, {27, 52, 1, 3, 1, 1}, {54, 72, 1, 1, 1, 1}, {54, 72, 2, 2, 1, 1}, {54, 72, 3, 3, 1, 1}};
// Here the left neighbour is not the previous item: S# in column 51 is measured from Dt ending in
// 49, and Pg in 66 from P2 ending in 64.
const std::vector<Geom> kCsc = {{1, 20, 2, 2, 0, 1},  {22, 72, 2, 2, 1, 3}, {51, 72, 1, 1, 1, 3},
                                {66, 72, 3, 3, 1, 3}, {1, 49, 1, 1, 0, 1},  {1, 64, 3, 3, 0, 1}};

HdrLayout defaults() {
    HdrLayout l;
    return setHdrLayoutDefaults(l);
}

// Clears the items between defaults and filling, because filling touches only the records the kind
// uses and would leave old ones behind it.
HdrLayout layoutOfKind(uint8_t kind, bool wide = false) {
    HdrLayout l = defaults();
    clearHdrLayoutItems(l);
    setHdrLayoutItems(l, kind, wide);
    return l;
}

// Extracts one bit field from a packed word. The width must stay below 32, since shifting a 32-bit
// one by 32 is undefined.
uint32_t bits(uint32_t w, int shift, int width) { return (w >> shift) & ((1u << width) - 1u); }

}  // namespace

// ---- bytes ----

TEST(HdrLayout, DefaultsHaveTheStoredBytes) {
    // Start from a record full of junk so that every byte the defaults own is seen to be set.
    std::array<uint8_t, 160> junk;
    junk.fill(0xAB);
    HdrLayout l = HdrLayout::fromBytes(junk.data());
    setHdrLayoutDefaults(l);

    std::array<uint8_t, 160> want{};
    // The first byte, 6, is line style 3 shifted left by one, meaning top and bottom lines. Kind 0
    // and two reserved bytes follow, then 3 rows, 72 columns and 5 items.
    const uint8_t head[8] = {6, 0, 0, 0, 3, 72, 5, 1};
    std::memcpy(want.data(), head, 8);
    // code, reserved, gap, align, firstCol, firstRow, lastCol, lastRow
    const uint8_t items[5][8] = {{17, 0, 0, 1, 1, 1, 25, 3},
                                 {18, 0, 1, 1, 27, 1, 55, 3},
                                 {19, 0, 1, 1, 57, 1, 72, 1},
                                 {20, 0, 1, 1, 57, 2, 72, 2},
                                 {21, 0, 1, 1, 57, 3, 72, 3}};
    // Item records are 16 bytes long and start at offset 8; only their first 8 bytes carry
    // geometry. The rest of the expected record stays zero, so the defaults must also clear the
    // unused items, the reserved bytes and both packed words.
    for (int i = 0; i < 5; ++i)
        std::memcpy(want.data() + 8 + 16 * i, items[i], 8);
    EXPECT_EQ(l.toBytes(), want);
}

TEST(HdrLayout, BytesRoundTripExactlyWhateverTheyHold) {
    std::array<uint8_t, 160> bytes;
    // Multiplying by 7, an odd number, gives 160 different byte values, so two fields swapped on
    // the way through would show up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const HdrLayout l = HdrLayout::fromBytes(bytes.data());
    EXPECT_EQ(l.toBytes(), bytes);

    uint8_t out[160 + 2];
    out[160] = out[161] = 0x5A;  // guard bytes: toBytes writes exactly 160
    l.toBytes(out);
    EXPECT_EQ(std::memcmp(out, bytes.data(), 160), 0);
    EXPECT_EQ(out[160], 0x5A);
}

TEST(HdrLayout, FieldsSitAtTheirOffsetsLittleEndian) {
    HdrLayout l = layoutOfKind(kHdrKindCSC);
    l.reserved0 = 0x0102;
    l.krvWord = 0x11223344;
    l.cscWord = 0xA0B0C0D0;
    // The last reserved byte of item 3 lands at 8 + 32 + 15 = 55, the end of its 16-byte record.
    l.items[2].reserved2[7] = 0x77;
    l.reserved1[15] = 0x99;
    const auto b = l.toBytes();
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 0x02);
    EXPECT_EQ(b[3], 0x01);
    EXPECT_EQ(b[6], 6);
    EXPECT_EQ(b[8 + 16 * 5], 22);     // item 6 code
    EXPECT_EQ(b[8 + 16 * 5 + 6], 64);  // item 6 lastCol
    EXPECT_EQ(b[8 + 16 * 2 + 15], 0x77);
    // The eight item records end at 8 + 8 * 16 = 136, the reserved block fills 136-151, and the
    // two words take up the last eight bytes.
    EXPECT_EQ(b[151], 0x99);
    EXPECT_EQ((std::vector<uint8_t>{b[152], b[153], b[154], b[155]}),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ((std::vector<uint8_t>{b[156], b[157], b[158], b[159]}),
              (std::vector<uint8_t>{0xD0, 0xC0, 0xB0, 0xA0}));
    EXPECT_EQ(HdrLayout::fromBytes(b.data()), l);
}

TEST(HdrLayout, ReadReportsShortAndOutOfGridRecordsWithTheirOffset) {
    const auto good = defaults().toBytes();
    {
        // One byte short: the reported offset is the number of bytes that were there.
        const HdrLayoutRead r = readHdrLayout(std::span<const uint8_t>(good.data(), 159));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.check.fault, HdrLayoutFault::Truncated);
        EXPECT_EQ(r.check.offset, 159u);
    }
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        HdrLayoutFault fault;
        size_t at;
        int item;
    };
    // Each case damages one byte of a good record. The reported offset is where the fault is seen,
    // not always the byte that was changed: raising item 5's first row to 4 sets byte 77, but the
    // reversed pair is reported at its last row, byte 79. Faults in the record's head give item 0.
    const Case cases[] = {
        {"sound defaults", 0, 6, HdrLayoutFault::None, 0, 0},
        {"kind 3", 1, 3, HdrLayoutFault::Kind, 1, 0},
        {"11 rows", 4, 11, HdrLayoutFault::Rows, 4, 0},
        {"161 columns", 5, 161, HdrLayoutFault::Columns, 5, 0},
        {"nine items", 6, 9, HdrLayoutFault::ItemCount, 6, 0},
        {"item 2 first column 0", 8 + 16 + 4, 0, HdrLayoutFault::ItemColumns, 28, 2},
        {"item 2 last column 161", 8 + 16 + 6, 161, HdrLayoutFault::ItemColumns, 30, 2},
        {"item 2 columns reversed", 8 + 16 + 6, 26, HdrLayoutFault::ItemColumns, 30, 2},
        {"item 3 last row 11", 8 + 32 + 7, 11, HdrLayoutFault::ItemRows, 47, 3},
        {"item 1 first row 0", 8 + 5, 0, HdrLayoutFault::ItemRows, 13, 1},
        {"item 5 rows reversed", 8 + 64 + 5, 4, HdrLayoutFault::ItemRows, 79, 5},
        // Records beyond itemCount are not in use and are not checked.
        {"unused item 7 out of grid", 8 + 96 + 6, 200, HdrLayoutFault::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        bytes[c.offset] = c.value;
        const HdrLayoutRead r = readHdrLayout(bytes);
        EXPECT_EQ(r.check.fault, c.fault) << r.check.description();
        EXPECT_EQ(r.check.offset, c.at);
        EXPECT_EQ(r.check.item, c.item);
        // The layout is filled in even when a fault is reported, so a caller has to look at the
        // check before using it.
        EXPECT_EQ(r.layout.toBytes(), bytes);  // nothing is changed by reading
    }
}

TEST(HdrLayout, AnAllZeroRecordIsSoundAndHasNoItems) {
    // With an item count of 0 the zero item records are not in use; otherwise their column 0 would
    // be a fault.
    const std::array<uint8_t, 160> zero{};
    const HdrLayoutRead r = readHdrLayout(zero);
    EXPECT_TRUE(r);
    EXPECT_EQ(r.layout.usableItemCount(), 0);
}

TEST(HdrLayout, UsableItemCountNeverExceedsTheRecords) {
    HdrLayout l = defaults();
    // The stored count is left as it is and only the usable count is limited to the eight records,
    // so loops should run to the latter.
    l.itemCount = 200;
    EXPECT_EQ(l.usableItemCount(), 8);
    l.itemCount = 6;
    EXPECT_EQ(l.usableItemCount(), 6);
}

// ---- items and kinds ----

TEST(HdrLayout, SetItemsFillsTheDefaultsOfEachFamilyAndVariant) {
    struct Case {
        uint8_t kind;
        bool wide;
        int count;
        const std::vector<Geom>* geom;
    };
    // The wide flag matters only for KRV, and the kind is stored as given: kind 7 stays 7 although
    // it gets the CSC items.
    const Case cases[] = {
        {0, false, 5, &kKrvStandard}, {1, false, 5, &kKrvStandard}, {0, true, 5, &kKrvWide},
        {1, true, 5, &kKrvWide},      {2, false, 6, &kCsc},         {2, true, 6, &kCsc},
        {7, false, 6, &kCsc},  // any kind above 1 is taken as CSC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.wide ? " wide" : ""));
        HdrLayout l = defaults();
        clearHdrLayoutItems(l);
        setHdrLayoutItems(l, c.kind, c.wide);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.itemCount, c.count);
        expectGeometry(l, *c.geom);
        for (int n = c.count + 1; n <= 8; ++n)
            EXPECT_EQ(*l.item(n), HdrLayoutItem{}) << "item " << n;
    }
}

TEST(HdrLayout, SetItemsLeavesReservedBytesAndLaterRecordsAlone) {
    HdrLayout l = layoutOfKind(kHdrKindCSC);  // item 6 is P2
    l.items[0].reserved1 = 0x55;
    l.items[1].reserved2[3] = 0x66;
    setHdrLayoutItems(l, kHdrKindKRV, false);
    EXPECT_EQ(l.itemCount, 5);
    EXPECT_EQ(l.items[0].reserved1, 0x55);
    EXPECT_EQ(l.items[1].reserved2[3], 0x66);
    EXPECT_EQ(l.item(6)->code, kHdrCodeProject2);  // left over: callers clear first
}

TEST(HdrLayout, SetKindRefillsOnlyWhenTheKindChanges) {
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    l.item(kHdrItemS)->lastCol = 50;
    // The kind is already KRV, so the call does nothing: the edited column survives and the wide
    // flag is ignored.
    setHdrLayoutKind(l, kHdrKindKRV, true);
    EXPECT_EQ(l.item(kHdrItemS)->lastCol, 50);

    setHdrLayoutKind(l, kHdrKindCSC, false);
    EXPECT_EQ(l.kind, kHdrKindCSC);
    expectGeometry(l, kCsc);

    setHdrLayoutKind(l, kHdrKindKRV, true);
    expectGeometry(l, kKrvWide);
    EXPECT_EQ(l.itemCount, 5);
}

TEST(HdrLayout, MatchesTheStandardLayoutsByEveryByte) {
    struct Case {
        const char* what;
        std::function<void(HdrLayout&)> make;
        int match;
    };
    // For kinds 0 and 1 the whole record is compared, so one differing byte makes a layout custom.
    // Fresh defaults have the standard geometry but kind 0 where the standard has 1, and so do not
    // match. From kind 2 up the kind alone decides, whatever the items hold.
    const Case cases[] = {
        {"fresh defaults (kind 0)", [](HdrLayout&) {}, kHdrMatchCustom},
        {"kind 1 standard", [](HdrLayout& l) { setHdrLayoutItems(l, 1, false); }, kHdrMatchStandard},
        {"kind 1 wide", [](HdrLayout& l) { setHdrLayoutItems(l, 1, true); }, kHdrMatchWide},
        {"kind 2", [](HdrLayout& l) { setHdrLayoutItems(l, 2, false); }, kHdrMatchCSC},
        {"kind 2 with junk items",
         [](HdrLayout& l) {
             l.kind = 2;
             l.items[3].lastCol = 200;
         },
         kHdrMatchCSC},
        {"kind 9 counts as CSC", [](HdrLayout& l) { l.kind = 9; }, kHdrMatchCSC},
        {"standard with top line only",
         [](HdrLayout& l) {
             setHdrLayoutItems(l, 1, false);
             l.flags = 2;
         },
         kHdrMatchCustom},
        {"standard 80 wide",
         [](HdrLayout& l) {
             setHdrLayoutItems(l, 1, false);
             l.columns = 80;
         },
         kHdrMatchCustom},
        {"standard with a packed word",
         [](HdrLayout& l) {
             setHdrLayoutItems(l, 1, false);
             l.cscWord = 1;
         },
         kHdrMatchCustom},
        {"standard with a reserved byte set",
         [](HdrLayout& l) {
             setHdrLayoutItems(l, 1, false);
             l.reserved1[4] = 1;
         },
         kHdrMatchCustom},
        {"standard with a stale item 6",
         [](HdrLayout& l) {
             setHdrLayoutItems(l, 1, false);
             l.items[5].code = 22;
         },
         kHdrMatchCustom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = defaults();
        c.make(l);
        EXPECT_EQ(matchStdHdrLayout(l), c.match);
    }
}

// ---- neighbours and gaps ----

TEST(HdrLayout, LeftNeighboursFollowTheFamily) {
    // Indexed by item number, with 0 for no neighbour. In KRV the items S#, Pg and Dt all stand to
    // the right of S; in CSC each row has its own pair: P and S, Dt and S#, P2 and Pg.
    const int krv[] = {0, 0, 1, 2, 2, 2, 0};
    const int csc[] = {0, 0, 1, 5, 6, 0, 0};
    for (int item = 0; item <= 6; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(hdrLeftNeighbour(0, item), krv[item]);
        EXPECT_EQ(hdrLeftNeighbour(1, item), krv[item]);
        EXPECT_EQ(hdrLeftNeighbour(2, item), csc[item]);
        EXPECT_EQ(hdrLeftNeighbour(200, item), csc[item]);
    }
    for (int item : {-1, 7, 8, 1000})
        EXPECT_EQ(hdrLeftNeighbour(1, item), 0) << item;
}

TEST(HdrLayout, RightNeighbourListsAreTheInverseOfTheLeftNeighbours) {
    // The table holds the right-hand lists of both families first and their left neighbours after
    // them, hence the index fam + 2.
    for (int fam = 0; fam < 2; ++fam) {
        const auto& right = headerTextItemTable[static_cast<size_t>(fam)];
        const auto& left = headerTextItemTable[static_cast<size_t>(fam + 2)];
        int pairs = 0, lefts = 0;
        for (int item = 1; item <= 6; ++item) {
            lefts += left[static_cast<size_t>(item)][0] != 0;
            for (int32_t r : right[static_cast<size_t>(item)]) {
                if (r == 0)
                    continue;
                ++pairs;
                EXPECT_EQ(left[static_cast<size_t>(r)][0], item) << "family " << fam << " item " << item;
            }
        }
        // The loop proves that each right-hand entry has its matching left entry. Equal totals,
        // four for KRV and three for CSC, also reveal a left neighbour that is missing from the
        // lists.
        EXPECT_EQ(pairs, lefts) << "family " << fam;
    }
}

TEST(HdrLayout, CheckGapComparesWithTheLeftNeighbour) {
    struct Case {
        const char* what;
        uint8_t kind;
        int item;
        int firstCol;  // 0 = leave as the defaults have it
        int strict, atLeast;
    };
    // The strict result demands exactly the stored gap, the other at least that much. S in column
    // 28 leaves 28 - 25 - 1 = 2 cells where 1 is stored, so it fails the first and passes the
    // second. An item without a left neighbour passes both; a number outside 1 to 8 fails both.
    const Case cases[] = {
        {"KRV P has no neighbour", 1, kHdrItemP, 40, 1, 1},
        {"KRV S default", 1, kHdrItemS, 0, 1, 1},
        {"KRV S one further right", 1, kHdrItemS, 28, 0, 1},
        {"KRV S overlapping P", 1, kHdrItemS, 26, 0, 0},
        {"KRV Dt default", 1, kHdrItemDt, 0, 1, 1},
        {"KRV Pg too far left", 1, kHdrItemPg, 56, 0, 0},
        {"CSC S# after Dt", 2, kHdrItemSN, 0, 1, 1},
        {"CSC Pg after P2", 2, kHdrItemPg, 0, 1, 1},
        {"CSC Pg moved right", 2, kHdrItemPg, 68, 0, 1},
        {"CSC Dt has no neighbour", 2, kHdrItemDt, 30, 1, 1},
        {"item 7 has no neighbour", 1, 7, 0, 1, 1},
        {"item 0 is no item", 1, 0, 0, 0, 0},
        {"item 9 is no item", 1, 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = layoutOfKind(c.kind);
        if (c.firstCol)
            l.item(c.item)->firstCol = static_cast<uint8_t>(c.firstCol);
        EXPECT_EQ(checkHdrItemGap(l, c.item, false), c.strict);
        EXPECT_EQ(checkHdrItemGap(l, c.item, true), c.atLeast);
    }
}

TEST(HdrLayout, FixGapMeasuresFromTheLeftNeighbour) {
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    l.item(kHdrItemP)->gap = 5;
    // P has no left neighbour, so its gap becomes 0 whatever was stored.
    EXPECT_EQ(fixHdrItemGap(l, kHdrItemP), 1);
    EXPECT_EQ(l.item(kHdrItemP)->gap, 0);

    l.item(kHdrItemS)->firstCol = 30;
    EXPECT_EQ(fixHdrItemGap(l, kHdrItemS), 1);
    // 30 - 25 - 1 = 4 blank cells. The stored gap now agrees with the position, which is why the
    // strict check passes again.
    EXPECT_EQ(l.item(kHdrItemS)->gap, 4);
    EXPECT_EQ(checkHdrItemGap(l, kHdrItemS, false), 1);

    // An overlap is no gap at all, not 254 blank cells.
    l.item(kHdrItemS)->firstCol = 20;
    fixHdrItemGap(l, kHdrItemS);
    EXPECT_EQ(l.item(kHdrItemS)->gap, 0);

    const HdrLayout before = l;
    // A number that is no item returns 0 and must leave the layout untouched.
    EXPECT_EQ(fixHdrItemGap(l, 0), 0);
    EXPECT_EQ(fixHdrItemGap(l, 9), 0);
    EXPECT_EQ(l, before);
}

// ---- rows ----

TEST(HdrLayout, GrowRowsStretchesTheKrvColumnByTheShortRow) {
    struct Case {
        int newRows, shortRow;
        std::vector<std::pair<int, int>> rows;  // P, S, S#, Pg, Dt
    };
    // P and S stretch to the full height, while the extra lines go to just one of the right-hand
    // items and push those below it down. Growing from 3 to 4 with short row 3 makes Pg cover 2-3
    // and moves Dt to 4; growing to 9 with short row 9 gives all six extra lines to Dt, rows 3-9.
    const Case cases[] = {
        {4, 4, {{1, 4}, {1, 4}, {1, 1}, {2, 2}, {3, 4}}},
        {4, 3, {{1, 4}, {1, 4}, {1, 1}, {2, 3}, {4, 4}}},
        {4, 1, {{1, 4}, {1, 4}, {1, 2}, {3, 3}, {4, 4}}},
        {4, 2, {{1, 4}, {1, 4}, {1, 2}, {3, 3}, {4, 4}}},
        {9, 9, {{1, 9}, {1, 9}, {1, 1}, {2, 2}, {3, 9}}},
        {6, 0, {{1, 6}, {1, 6}, {1, 1}, {2, 5}, {6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("grow to " + std::to_string(c.newRows) + " short " + std::to_string(c.shortRow));
        HdrLayout l = layoutOfKind(kHdrKindKRV);
        growHdrLayoutRows(l, c.newRows, c.shortRow);
        EXPECT_EQ(l.rows, c.newRows);
        expectRows(l, c.rows);
    }
}

TEST(HdrLayout, GrowRowsOutsideItsRangeChangesNothing) {
    // From three rows only 4 to 9 are accepted: the current count, anything smaller and anything
    // from 10 up are ignored, and so are values that do not fit in a byte.
    for (int newRows : {10, 3, 2, 0, -1, 300}) {
        SCOPED_TRACE(newRows);
        HdrLayout l = layoutOfKind(kHdrKindKRV);
        const HdrLayout before = l;
        growHdrLayoutRows(l, newRows, 1);
        EXPECT_EQ(l, before);
    }
}

TEST(HdrLayout, GrowRowsOfACscLayoutOnlyCountsLines) {
    HdrLayout l = layoutOfKind(kHdrKindCSC);
    // Only the row count changes here; the CSC items keep their three bands.
    growHdrLayoutRows(l, 5, 5);
    EXPECT_EQ(l.rows, 5);
    expectGeometry(l, kCsc);
}

// ---- width ----

TEST(HdrLayout, FitToWidthMovesTheRightColumnAndStretchesTheTitle) {
    struct Case {
        const char* what;
        uint8_t kind;
        bool wide;
        int columns;
        std::vector<std::pair<int, int>> cols;
    };
    // The right-hand items keep their width and move to the new edge, and the item to their left
    // takes up the difference. KRV at 80: 16 cells give 65-80, one blank cell before them leaves S
    // ending in 63. CSC at 80: S# keeps 22 cells, 59-80, so Dt ends in 57.
    const Case cases[] = {
        {"KRV to 80", 1, false, 80, {{1, 25}, {27, 63}, {65, 80}, {65, 80}, {65, 80}}},
        {"KRV wide to 80", 1, true, 80, {{1, 25}, {27, 60}, {62, 80}, {62, 80}, {62, 80}}},
        {"KRV to 60", 0, false, 60, {{1, 25}, {27, 43}, {45, 60}, {45, 60}, {45, 60}}},
        {"KRV unchanged at 72", 1, false, 72, {{1, 25}, {27, 55}, {57, 72}, {57, 72}, {57, 72}}},
        {"CSC to 80", 2, false, 80, {{1, 20}, {22, 80}, {59, 80}, {74, 80}, {1, 57}, {1, 72}}},
        {"CSC to 66", 2, false, 66, {{1, 20}, {22, 66}, {45, 66}, {60, 66}, {1, 43}, {1, 58}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = layoutOfKind(c.kind, c.wide);
        // The new width goes into the layout first; the fit reads it from there.
        l.columns = static_cast<uint8_t>(c.columns);
        fitHdrLayoutToWidth(l);
        expectColumns(l, c.cols);
        EXPECT_EQ(l.columns, c.columns);
    }
}

TEST(HdrLayout, FitToWidthRebuildsGapsThatDisagreeWithThePositions) {
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    // The positions are sound and only the stored gaps are wrong. If the fit trusted them, S# with
    // gap 5 would push the end of S from 55 back to 51; instead the gaps are worked out again from
    // the columns.
    l.item(kHdrItemP)->gap = 3;
    l.item(kHdrItemSN)->gap = 5;
    l.item(kHdrItemPg)->gap = 7;
    fitHdrLayoutToWidth(l);  // still 72 wide
    expectGeometry(l, kKrvStandard);

    HdrLayout c = layoutOfKind(kHdrKindCSC);
    c.item(kHdrItemP)->gap = 4;
    c.item(kHdrItemDt)->gap = 2;
    c.item(kHdrItemPg)->gap = 9;
    fitHdrLayoutToWidth(c);
    expectGeometry(c, kCsc);
}

TEST(HdrLayout, FitToWidthNeverWrapsAColumnRound) {
    // Shrinking far below what the items need drives columns towards 0; they
    // stop at 0 instead of reappearing at the far right of the header.
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    l.columns = 10;
    fitHdrLayoutToWidth(l);
    EXPECT_EQ(l.item(kHdrItemS)->lastCol, 0);
    EXPECT_LE(l.item(kHdrItemSN)->lastCol, 10);
    // The layout is no longer usable after such a shrink, and the check says so; a caller that
    // narrows a header has to run it.
    EXPECT_FALSE(checkHdrLayout(l));
}

// ---- packed words ----

TEST(HdrLayout, PackKrvStandardGivesItsWidthsHeightsAndLines) {
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    packHdrLayoutKRV(l);
    const uint32_t w = l.krvWord;
    // Widths are stored less one, so that six bits cover 1 to 64 cells: 25, 29 and 16 become 24,
    // 28 and 15. Heights are stored as they are, and bits 27-29 stay zero.
    EXPECT_EQ(bits(w, 0, 6), 24u);
    EXPECT_EQ(bits(w, 6, 6), 28u);
    EXPECT_EQ(bits(w, 12, 6), 15u);
    EXPECT_EQ(bits(w, 18, 3), 1u);
    EXPECT_EQ(bits(w, 21, 3), 1u);
    EXPECT_EQ(bits(w, 24, 3), 1u);
    EXPECT_EQ(bits(w, 27, 3), 0u);
    EXPECT_EQ(bits(w, 30, 2), 3u);
    EXPECT_EQ(l.cscWord, 0u);
}

TEST(HdrLayout, LineCodeSwapsTopAndBottom) {
    // The packed code has the two line bits in the opposite order from the style: style 1 is
    // packed as 2 and style 2 as 1, while 0 and 3 look the same either way.
    const uint32_t code[] = {0, 2, 1, 3};
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(lineStyleName(style));
        HdrLayout l = layoutOfKind(kHdrKindKRV);
        l.setLineStyle(style);
        EXPECT_EQ(l.lineStyle(), style);
        EXPECT_EQ(l.flags, style << 1);
        EXPECT_EQ(packedHdrLayoutKRV(l) >> 30, code[style]);
        EXPECT_EQ(packedHdrLayoutCSC(l) >> 30, code[style]);
    }
}

TEST(HdrLayout, KrvWordRoundTripsItsGeometry) {
    struct Case {
        const char* what;
        std::function<void(HdrLayout&)> shape;
        bool wide;
    };
    const Case cases[] = {
        {"standard", [](HdrLayout&) {}, false},
        {"wide", [](HdrLayout&) {}, true},
        {"80 wide, five lines with a tall date",
         [](HdrLayout& l) {
             l.columns = 80;
             fitHdrLayoutToWidth(l);
             growHdrLayoutRows(l, 5, 5);
         },
         false},
        {"four lines with a tall section number", [](HdrLayout& l) { growHdrLayoutRows(l, 4, 1); }, true},
        {"64-cell items at the field limit",
         [](HdrLayout& l) {
             l.item(kHdrItemP)->lastCol = 64;
             moveHdrItemToColumn(*l.item(kHdrItemS), 66);
             setHdrItemWidth(*l.item(kHdrItemS), 64);
             for (int n : {3, 4, 5}) {
                 moveHdrItemToColumn(*l.item(n), 131);
                 setHdrItemWidth(*l.item(n), 20);
             }
             l.columns = 150;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = layoutOfKind(kHdrKindKRV, c.wide);
        c.shape(l);
        packHdrLayoutKRV(l);
        HdrLayout back = l;
        back.flags = 0;  // unpacking does not restore the line style
        EXPECT_EQ(unpackHdrLayoutKRV(back, c.wide), 1);
        // The flags are put back so that the comparison covers the remaining bytes of the record.
        back.flags = l.flags;
        EXPECT_EQ(back, l);
    }
}

TEST(HdrLayout, CscWordRoundTripsItsGeometry) {
    // The CSC defaults' S# is 22 cells: packing keeps 15 of them. From then on
    // the word and the layout agree.
    HdrLayout l = layoutOfKind(kHdrKindCSC);
    packHdrLayoutCSC(l);
    EXPECT_EQ(unpackHdrLayoutCSC(l), 1);
    // S# keeps its right edge and starts at 72 - 15 + 1 = 58; Dt grows to 56 to keep the single
    // blank cell between them.
    expectGeometry(l, {{1, 20, 2, 2, 0, 1},
                       {22, 72, 2, 2, 1, 3},
                       {58, 72, 1, 1, 1, 3},
                       {66, 72, 3, 3, 1, 3},
                       {1, 56, 1, 1, 0, 1},
                       {1, 64, 3, 3, 0, 1}});
    EXPECT_EQ(l.columns, 72);
    EXPECT_EQ(l.rows, 3);

    const HdrLayout once = l;
    packHdrLayoutCSC(l);
    const uint32_t word = l.cscWord;
    EXPECT_EQ(unpackHdrLayoutCSC(l), 1);
    // The second pass must reproduce the geometry. The stored word is set back to the first one so
    // that the records can be compared as a whole, and the word is then checked on its own against
    // a fresh packing.
    l.cscWord = once.cscWord;
    EXPECT_EQ(l, once);
    EXPECT_EQ(packedHdrLayoutCSC(l), word);
}

TEST(HdrLayout, CscWordCarriesBandHeights) {
    HdrLayout l = layoutOfKind(kHdrKindCSC);
    // Heights: first band 2, second 3, third 1; everything else from the defaults.
    l.cscWord = (packedHdrLayoutCSC(l) & ~(0x1FFu << 21)) | (2u << 21) | (3u << 24) | (1u << 27);
    EXPECT_EQ(unpackHdrLayoutCSC(l), 1);
    expectRows(l, {{3, 5}, {3, 5}, {1, 2}, {6, 6}, {1, 2}, {6, 6}});
    EXPECT_EQ(l.rows, 6);
}

TEST(HdrLayout, CscPackKeepsAtMostFifteenCellsOfSectionNumber) {
    HdrLayout l = layoutOfKind(kHdrKindCSC);
    l.item(kHdrItemSN)->firstCol = 53;  // 20 cells, 53-72
    fixHdrItemGap(l, kHdrItemSN);
    packHdrLayoutCSC(l);
    // 20 cells are cut to 15 and stored less one, as 14. Unpacking places them against the right
    // edge, so the cells given up are on the left.
    EXPECT_EQ(bits(l.cscWord, 0, 4), 14u);
    unpackHdrLayoutCSC(l);
    EXPECT_EQ(hdrItemWidth(l, kHdrItemSN), 15);
    EXPECT_EQ(l.item(kHdrItemSN)->lastCol, l.columns);
}

TEST(HdrLayout, UnpackingAZeroWordLeavesTheFamilyDefaults) {
    // A zero word means that no shape was saved. The unpack then returns 0 and fills in the
    // defaults of its family; the other family's word and the line flags must survive this.
    HdrLayout fromCsc = layoutOfKind(kHdrKindCSC);
    fromCsc.columns = 90;
    fromCsc.cscWord = 0x1234;
    fromCsc.flags = 2;
    EXPECT_EQ(unpackHdrLayoutKRV(fromCsc, true), 0);
    EXPECT_EQ(fromCsc.kind, kHdrKindKRV);
    EXPECT_EQ(fromCsc.itemCount, 5);
    expectGeometry(fromCsc, kKrvWide);
    EXPECT_EQ(*fromCsc.item(6), HdrLayoutItem{});  // P2 does not linger
    EXPECT_EQ(fromCsc.cscWord, 0x1234u);
    EXPECT_EQ(fromCsc.flags, 2);

    HdrLayout fromKrv = layoutOfKind(kHdrKindKRV);
    fromKrv.krvWord = 0x4321;
    EXPECT_EQ(unpackHdrLayoutCSC(fromKrv), 0);
    EXPECT_EQ(fromKrv.kind, kHdrKindCSC);
    EXPECT_EQ(fromKrv.itemCount, 6);
    expectGeometry(fromKrv, kCsc);
    EXPECT_EQ(fromKrv.krvWord, 0x4321u);
}

TEST(HdrLayout, SwitchingFamiliesThroughTheWordsKeepsBothShapes) {
    HdrLayout l = layoutOfKind(kHdrKindKRV);
    l.columns = 80;
    fitHdrLayoutToWidth(l);
    growHdrLayoutRows(l, 4, 3);
    const HdrLayout krvShape = l;

    // Unpacking overwrites the item records, so the KRV shape has to be in its word before CSC
    // takes over.
    packHdrLayoutKRV(l);
    unpackHdrLayoutCSC(l);  // no CSC shape saved yet: CSC defaults
    EXPECT_EQ(l.kind, kHdrKindCSC);
    l.columns = 90;
    fitHdrLayoutToWidth(l);
    // A section number of at most 15 cells, so that the word holds all of it.
    l.item(kHdrItemSN)->firstCol = 78;
    l.item(kHdrItemDt)->lastCol = 76;
    const HdrLayout cscShape = l;

    packHdrLayoutCSC(l);
    unpackHdrLayoutKRV(l, false);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(*l.item(n), *krvShape.item(n)) << "item " << n;
    // The word has no field for the total width; it comes back as the sum of the parts: 25 + 1 +
    // 37 + 1 + 16 = 80.
    EXPECT_EQ(l.columns, 80);
    EXPECT_EQ(l.rows, 4);

    unpackHdrLayoutCSC(l);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(*l.item(n), *cscShape.item(n)) << "item " << n;
    EXPECT_EQ(l.columns, 90);
}

// A value too large for its field is held at the field's limit; the fields
// beside it keep their own values.
TEST(HdrLayout, PackClampsEachValueToItsOwnField) {
    struct Field {
        int shift, width;
    };
    // Start bit and size of each field. Both lists cover all 32 bits, so a value spilling over
    // into any other field is noticed.
    const std::vector<Field> krvFields = {{0, 6}, {6, 6}, {12, 6}, {18, 3}, {21, 3}, {24, 3}, {27, 3}, {30, 2}};
    const std::vector<Field> cscFields = {{0, 4},  {4, 6},  {10, 7}, {17, 4},
                                          {21, 3}, {24, 3}, {27, 3}, {30, 2}};
    struct Case {
        const char* what;
        bool csc;
        std::function<void(HdrLayout&)> damage;
        int shift;
        uint32_t stored;
    };
    // The limit is not always a field full of ones: CSC P stops at 62 and CSC Pg at 14. A reversed
    // item depends on the family: KRV S# with 56 - 57 + 1 = 0 cells is stored as 0, whereas CSC S#
    // with 40 - 51 + 1 = -10 is seen as the byte 246 and cut to 15 cells, stored as 14. A KRV
    // height of 0 is raised to 1.
    const Case cases[] = {
        {"KRV P 100 wide", false, [](HdrLayout& l) { l.item(1)->lastCol = 100; }, 0, 63},
        {"KRV S 200 wide", false, [](HdrLayout& l) { setHdrItemWidth(*l.item(2), 200); }, 6, 63},
        {"KRV S# 90 wide", false, [](HdrLayout& l) { setHdrItemWidth(*l.item(3), 90); }, 12, 63},
        {"KRV S# reversed", false, [](HdrLayout& l) { l.item(3)->lastCol = 56; }, 12, 0},
        {"KRV S# 9 high", false, [](HdrLayout& l) { setHdrItemHeight(*l.item(3), 9); }, 18, 7},
        {"KRV Pg 0 high", false, [](HdrLayout& l) { setHdrItemHeight(*l.item(4), 0); }, 21, 1},
        {"KRV Dt 8 high", false, [](HdrLayout& l) { setHdrItemHeight(*l.item(5), 8); }, 24, 7},
        {"CSC S# no cells", true, [](HdrLayout& l) { l.item(3)->lastCol = 50; }, 0, 0},
        {"CSC S# reversed (8-bit width 246)", true, [](HdrLayout& l) { l.item(3)->lastCol = 40; }, 0, 14},
        {"CSC P 100 wide", true, [](HdrLayout& l) { setHdrItemWidth(*l.item(1), 100); }, 4, 62},
        {"CSC S 200 wide", true, [](HdrLayout& l) { setHdrItemWidth(*l.item(2), 200); }, 10, 127},
        {"CSC S 0 wide", true, [](HdrLayout& l) { setHdrItemWidth(*l.item(2), 0); }, 10, 0},
        {"CSC Pg 40 wide", true, [](HdrLayout& l) { setHdrItemWidth(*l.item(4), 40); }, 17, 14},
        {"CSC Dt 8 high", true, [](HdrLayout& l) { setHdrItemHeight(*l.item(5), 8); }, 21, 7},
        {"CSC P 12 high", true, [](HdrLayout& l) { setHdrItemHeight(*l.item(1), 12); }, 24, 7},
        {"CSC P2 9 high", true, [](HdrLayout& l) { setHdrItemHeight(*l.item(6), 9); }, 27, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = layoutOfKind(c.csc ? kHdrKindCSC : kHdrKindKRV);
        // Taken before the damage, as the reference for the fields that must not change.
        const uint32_t before = c.csc ? packedHdrLayoutCSC(l) : packedHdrLayoutKRV(l);
        c.damage(l);
        const uint32_t after = c.csc ? packedHdrLayoutCSC(l) : packedHdrLayoutKRV(l);
        for (const Field& f : c.csc ? cscFields : krvFields) {
            SCOPED_TRACE("bits from " + std::to_string(f.shift));
            if (f.shift == c.shift)
                EXPECT_EQ(bits(after, f.shift, f.width), c.stored);
            else
                EXPECT_EQ(bits(after, f.shift, f.width), bits(before, f.shift, f.width));
        }
    }
}

TEST(HdrLayout, ADamagedWordUnpacksWithoutWrappingAndIsCaughtByTheCheck) {
    struct Case {
        const char* what;
        bool csc;
        uint32_t word;
        HdrLayoutFault fault;
    };
    // Unpacking returns 1 for any word but zero, even a damaged one, so the check has to follow
    // it. All KRV widths at their limit add up to 64 + 1 + 64 + 1 + 64 = 194 columns, over the
    // limit of 160; three heights of 7 make 21 rows, over the limit of 10.
    const Case cases[] = {
        {"KRV all ones", false, 0xFFFFFFFFu, HdrLayoutFault::Rows},
        {"KRV all widths", false, 0x0003FFFFu, HdrLayoutFault::Columns},
        {"KRV zero heights", false, 0xC0000000u, HdrLayoutFault::ItemRows},
        {"CSC all ones", true, 0xFFFFFFFFu, HdrLayoutFault::Rows},
        // S# 16 cells in a header 3 cells wide: S# would start left of column 1.
        {"CSC section number wider than the header", true, 0xFu | (1u << 21) | (1u << 24) | (1u << 27),
         HdrLayoutFault::ItemColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HdrLayout l = defaults();
        if (c.csc) {
            l.cscWord = c.word;
            EXPECT_EQ(unpackHdrLayoutCSC(l), 1);
        } else {
            l.krvWord = c.word;
            EXPECT_EQ(unpackHdrLayoutKRV(l, false), 1);
        }
        const HdrLayoutCheck check = checkHdrLayout(l);
        EXPECT_EQ(check.fault, c.fault) << check.description();
        for (int n = 1; n <= l.itemCount; ++n) {
            const HdrLayoutItem& it = *l.item(n);
            // Held at an end of 0..255, never wrapped past it.
            EXPECT_LE(it.firstCol, 200) << "item " << n << " " << show(it);
            EXPECT_LE(it.firstRow, 21) << "item " << n << " " << show(it);
        }
    }
}

// ---- item geometry ----

TEST(HdrLayout, ItemWidthAndHeight) {
    const HdrLayout l = layoutOfKind(kHdrKindKRV);
    EXPECT_EQ(hdrItemWidth(l, kHdrItemP), 25);
    EXPECT_EQ(hdrItemWidth(l, kHdrItemS), 29);
    EXPECT_EQ(hdrItemHeight(l, kHdrItemS), 3);
    EXPECT_EQ(hdrItemHeight(l, kHdrItemPg), 1);
    EXPECT_EQ(hdrItemWidth(l, 6), 1);  // a zero record: 0 - 0 + 1
    for (int n : {0, 9, -3}) {
        EXPECT_EQ(hdrItemWidth(l, n), 0) << n;
        EXPECT_EQ(hdrItemHeight(l, n), 0) << n;
        EXPECT_EQ(l.item(n), nullptr) << n;
    }
    // The width is computed in 8 bits: 8 - 10 + 1 = -1 comes out as 255, so a reversed item looks
    // very wide instead of empty.
    HdrLayoutItem reversed;
    reversed.firstCol = 10;
    reversed.lastCol = 8;
    EXPECT_EQ(hdrItemWidth(reversed), 255);  // an 8-bit value
}

TEST(HdrLayout, SetSizeAndMoveKeepTheOtherDimension) {
    HdrLayoutItem it;
    it.firstCol = 27;
    it.lastCol = 55;
    it.firstRow = 2;
    it.lastRow = 3;
    // Resizing keeps the first cell and moves the last: 27 + 10 - 1 = 36 for the column, 2 + 4 - 1
    // = 5 for the row.
    setHdrItemWidth(it, 10);
    EXPECT_EQ(it.lastCol, 36);
    setHdrItemHeight(it, 4);
    EXPECT_EQ(it.lastRow, 5);

    // The move returns the signed distance, 40 - 27 = 13, and shifts both ends by it, so the width
    // of 10 stays.
    EXPECT_EQ(moveHdrItemToColumn(it, 40), 13);
    EXPECT_EQ(it.firstCol, 40);
    EXPECT_EQ(it.lastCol, 49);
    EXPECT_EQ(moveHdrItemToColumn(it, 5), -35);
    EXPECT_EQ(it.lastCol, 14);

    moveHdrItemToRow(it, 1);
    EXPECT_EQ(it.firstRow, 1);
    EXPECT_EQ(it.lastRow, 4);
    EXPECT_TRUE(hdrItemFitsGrid(it));

    // 5 + 400 - 1 = 404 does not fit in a byte; the end stops at 255, which the grid test then
    // rejects as beyond column 160.
    setHdrItemWidth(it, 400);  // held at the last byte value
    EXPECT_EQ(it.lastCol, 255);
    EXPECT_FALSE(hdrItemFitsGrid(it));
}

// ---- names ----

TEST(HdrLayout, NamesOfKindsAndLineStylesAreLookedUpSafely) {
    EXPECT_STREQ(layoutKindName(0), "LayoutUnknown");
    EXPECT_STREQ(layoutKindName(1), "LayoutKRV");
    EXPECT_STREQ(layoutKindName(2), "LayoutCSC");
    EXPECT_STREQ(layoutKindName(3), "LayoutUnknown");
    EXPECT_STREQ(layoutKindName(255), "LayoutUnknown");
    EXPECT_STREQ(layoutKindName(-1), "LayoutUnknown");
    EXPECT_STREQ(lineStyleName(0), "No Lines");
    EXPECT_STREQ(lineStyleName(3), "Top/Bottom Underlined");
    EXPECT_STREQ(lineStyleName(HdrLayout::fromBytes(defaults().toBytes().data()).lineStyle()),
                 "Top/Bottom Underlined");
    // 6 has the low bits 10, so it is read as style 2.
    EXPECT_STREQ(lineStyleName(6), "Bottom Underlined");  // only the two low bits count
}

// Stored layouts may hold anything: every operation must take any record
// without reading or writing outside it (the sanitizers watch this run).
TEST(HdrLayout, EveryOperationTakesArbitraryBytes) {
    // A fixed seed makes each run use the same records, so a failure can be repeated. The byte is
    // taken from the top of the generator's state because the low bits of such a generator repeat
    // after short cycles.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int round = 0; round < 2000; ++round) {
        std::array<uint8_t, 160> bytes;
        for (uint8_t& b : bytes)
            b = next();
        HdrLayout l = HdrLayout::fromBytes(bytes.data());
        ASSERT_EQ(l.toBytes(), bytes);
        (void)checkHdrLayout(l);
        (void)matchStdHdrLayout(l);
        (void)layoutKindName(l.kind);
        (void)lineStyleName(l.lineStyle());
        // Runs past both ends of 1 to 8 on purpose, to cover numbers that are no item.
        for (int n = -1; n <= 9; ++n) {
            (void)checkHdrItemGap(l, n, round % 2 != 0);
            (void)hdrItemWidth(l, n);
            (void)hdrItemHeight(l, n);
        }
        // Each group of changing calls works on its own copy, so that it starts from the raw
        // random record and not from one already tidied by the calls before it.
        HdrLayout g = l;
        growHdrLayoutRows(g, 1 + round % 9, round % 11);
        fitHdrLayoutToWidth(g);
        for (int n = 1; n <= 8; ++n)
            fixHdrItemGap(g, n);
        HdrLayout k = l;
        packHdrLayoutKRV(k);
        packHdrLayoutCSC(k);
        // Packing raises heights to at least 1, so the KRV word just packed cannot be zero and the
        // unpack must return 1.
        EXPECT_EQ(unpackHdrLayoutKRV(k, round % 3 == 0), 1);
        EXPECT_EQ(k.kind, kHdrKindKRV);
        HdrLayout c = l;
        c.cscWord |= 1;  // never "none"
        EXPECT_EQ(unpackHdrLayoutCSC(c), 1);
        EXPECT_EQ(c.kind, kHdrKindCSC);
    }
}
