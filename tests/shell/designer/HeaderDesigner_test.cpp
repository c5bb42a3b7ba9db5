// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/HeaderDesigner.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::designer {
namespace {

using text::HdrLayout;

// Stands in for the window: it records what the designer asks for and answers from the maps that a
// test fills, so that the designer runs without widgets.
class FakePanes : public DesignerPanes {
public:
    void setMode(int m) override { modes.push_back(m); }
    // The presence of the key counts, not the value stored with it.
    bool tooWide(int item) const override { return wide.count(item) != 0; }
    // False means that nothing was typed into the item; out is emptied then, so no older text
    // remains in it.
    bool readText(int item, std::string& out) const override {
        const auto it = typed.find(item);
        out = it == typed.end() ? std::string() : it->second;
        return it != typed.end();
    }
    void refreshItem(int) override {}
    void showRows(int r) override { rows.push_back(r); }
    void relayout() override { ++relayouts; }
    // P2 is reported as present when csc is set; the other items are reported as present in any
    // case.
    bool hasItem(int item) const override { return item != text::kHdrItemP2 || csc; }

    std::vector<int> modes, rows;
    std::map<int, bool> wide;
    std::map<int, std::string> typed;
    int relayouts = 0;
    bool csc = false;
};

// hasText keeps a null text apart from an empty one, as the owner is sent both. The defaulted
// comparison lets a test compare whole lists of reports.
struct Report {
    std::string text;
    uint32_t code;
    bool hasText;
    bool operator==(const Report&) const = default;
};

// The designer under test is wired to fake panes and to an owner that keeps the reports. Its
// layout is loaded once in SetUp, so a test that changes the header afterwards needs a new
// designer to see the change loaded.
class Designer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        // Lets a test check that no transaction is left open after a write.
        io.setTransactionRecord(&tr);
        d.setPanes(&panes);
        d.setOwner([this](const std::string* text, uint32_t code) {
            reports.push_back({text ? *text : std::string(), code, text != nullptr});
        });
        d.loadLayout(io, slot, 0x8000, false);
    }
    // Refers to the header inside the slot, so changes made through it go straight into the open
    // project.
    store::ProjectHeader& header() { return *io.slot(slot).header; }

    testing::TestFolder folder;
    store::KRVPIO io;
    store::TransactionRecord tr;
    int slot = 0;
    FakePanes panes;
    HeaderDesigner d;
    std::vector<Report> reports;
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scope{sink};
};

// Cancel must undo both a new width and a new number of rows, tell the panes the old count of 3,
// and leave the project header and the owner alone.
TEST_F(Designer, ResizeThenCancelPutsTheLayoutBackExactly) {
    const HdrLayout was = d.layout();
    EXPECT_EQ(d.onControl(kControlResize), 1);
    EXPECT_EQ(d.mode(), kDesignerResize);
    d.applyOp({kSetWidth, text::kHdrItemP, 30});
    d.setRows(5);
    EXPECT_NE(d.layout(), was);
    EXPECT_EQ(d.onControl(kControlCancel), 1);
    EXPECT_EQ(d.layout(), was);
    EXPECT_EQ(panes.rows.back(), 3);
    EXPECT_EQ(d.mode(), 0);
    // Mode 1 came with Resize and mode 0 with Cancel, with no other change between them.
    EXPECT_EQ(panes.modes, (std::vector<int>{1, 0}));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(header().customHeader, 0);
}

TEST_F(Designer, ResizeOkWritesTheProjectLayoutKeepingTheOtherFamilysWord) {
    {
        // Done after SetUp has loaded the layout, so the designer's copy does not hold this value.
        // It can survive OK just by being kept from the bytes in the header.
        HdrLayout l = HdrLayout::fromBytes(header().layout.data());
        l.cscWord = 0x12345;
        l.toBytes(header().layout.data());
    }
    // Creating the project may have set the flag; cleared here, it shows what OK does.
    io.slot(slot).headerDirty = 0;
    d.onControl(kControlResize);
    d.applyOp({kSetWidth, text::kHdrItemP, 20});
    EXPECT_EQ(d.onControl(kControlOk), 1);
    EXPECT_EQ(d.mode(), 0);
    EXPECT_EQ(header().customHeader, 1);
    EXPECT_EQ(io.slot(slot).headerDirty, 1);
    const HdrLayout stored = HdrLayout::fromBytes(header().layout.data());
    EXPECT_EQ(text::hdrItemWidth(stored, text::kHdrItemP), 20);
    EXPECT_EQ(stored.cscWord, 0x12345u);
    EXPECT_EQ(reports, (std::vector<Report>{{"", kOwnerLayoutReplaced, false}}));
    EXPECT_FALSE(tr.isOpen());

    // The same layout again: nothing is written, the owner still hears of it.
    io.slot(slot).headerDirty = 0;
    d.onControl(kControlResize);
    d.onControl(kControlOk);
    EXPECT_EQ(io.slot(slot).headerDirty, 0);
    // One report for each OK, although the second OK wrote nothing.
    EXPECT_EQ(reports.size(), 2u);
}

// OK returns 0, shows a warning and stays in Resize mode. The recorded modes hold the 1 alone, so
// the panes were never told to leave it, and the project keeps its layout.
TEST_F(Designer, ResizeOkIsRefusedWhileTheNumberIsTooWide) {
    d.onControl(kControlResize);
    panes.wide[text::kHdrItemSN] = true;
    EXPECT_EQ(d.onControl(kControlOk), 0);
    EXPECT_EQ(d.mode(), kDesignerResize);
    EXPECT_EQ(panes.modes, (std::vector<int>{1}));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].icon, platform::MsgIcon::Warning);
    EXPECT_EQ(header().customHeader, 0);
}

// The owner gets a begin report, one report for each of P, Dt and P2, and an end report. P2 is
// included although the fake panes have no such item here.
TEST_F(Designer, ChangeOkHandsTheTypedTextsBracketed) {
    d.onControl(kControlChange);
    panes.typed[text::kHdrItemDt] = "2026-01-01\nRev. 2\nIssued";
    d.onControl(kControlOk);
    // Line feeds in the typed text reach the owner as kOwnerLineBreak.
    const std::string date = std::string("2026-01-01") + kOwnerLineBreak + "Rev. 2" + kOwnerLineBreak + "Issued";
    // The bit at position 16 marks Dt, whose text was typed. The other two come with an empty text
    // and without the bit.
    EXPECT_EQ(reports, (std::vector<Report>{{"", kOwnerTextsBegin, false},
                                            {"", text::kHdrItemP, true},
                                            {date, text::kHdrItemDt | 1u << 16, true},
                                            {"", text::kHdrItemP2, true},
                                            {"", kOwnerTextsEnd, false}}));
}

// Unlike a refused Resize this ends the mode and returns 1; the user gets an information box and
// the owner gets nothing.
TEST_F(Designer, ChangeOkWithoutAnyChangeSaysSoAndEnds) {
    d.onControl(kControlChange);
    EXPECT_EQ(d.onControl(kControlOk), 1);
    EXPECT_EQ(d.mode(), 0);
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].icon, platform::MsgIcon::Information);
}

TEST_F(Designer, RowsOfTheKrvFamily) {
    // pg and dt are the first and last rows expected. With 5 rows SN keeps row 1, Dt moves to row
    // 5 and Pg stretches over 2 to 4. A request for 1 row still ends with 3, because the three
    // stacked items need a row each.
    const struct {
        int from, to;
        int pg[2], dt[2];
    } cases[] = {{3, 5, {2, 4}, {5, 5}}, {3, 3, {2, 2}, {3, 3}}, {3, 1, {2, 2}, {3, 3}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.to);
        // A new designer for each case, so rows set by one do not carry over. It has no panes, and
        // setRows must work without them.
        HeaderDesigner x;
        x.loadLayout(io, slot, 0x8000, false);
        x.setRows(k.to);
        const HdrLayout& l = x.layout();
        EXPECT_EQ(l.item(text::kHdrItemP)->lastRow, l.rows);
        EXPECT_EQ(l.item(text::kHdrItemSN)->lastRow, 1);
        EXPECT_EQ(l.item(text::kHdrItemPg)->firstRow, k.pg[0]);
        EXPECT_EQ(l.item(text::kHdrItemPg)->lastRow, k.pg[1]);
        EXPECT_EQ(l.item(text::kHdrItemDt)->firstRow, k.dt[0]);
        EXPECT_EQ(l.item(text::kHdrItemDt)->lastRow, k.dt[1]);
    }
}

TEST_F(Designer, TheCscBandsFollowEachOther) {
    // The fixture's designer was loaded before this change, so the test makes its own. The low
    // three bits choose the family, and loadLayout returns it.
    header().headerOptions = uint8_t((header().headerOptions & ~7) | 2);
    HeaderDesigner x;
    x.setPanes(&panes);
    ASSERT_EQ(x.loadLayout(io, slot, 0x8000, false), 2);
    auto rowsOf = [&](int item) {
        const text::HdrLayoutItem& it = *x.layout().item(item);
        return std::pair<int, int>(it.firstRow, it.lastRow);
    };
    // The outer bands keep one row each and the middle one takes the rest: 1, then 2 to 4, then 5.
    x.setRows(5);
    EXPECT_EQ(rowsOf(text::kHdrItemDt), std::make_pair(1, 1));
    EXPECT_EQ(rowsOf(text::kHdrItemSN), std::make_pair(1, 1));
    EXPECT_EQ(rowsOf(text::kHdrItemP), std::make_pair(2, 4));
    EXPECT_EQ(rowsOf(text::kHdrItemS), std::make_pair(2, 4));
    EXPECT_EQ(rowsOf(text::kHdrItemP2), std::make_pair(5, 5));
    EXPECT_EQ(rowsOf(text::kHdrItemPg), std::make_pair(5, 5));
    EXPECT_EQ(panes.rows.back(), 5);
    // The date band grows by a row: the two bands below move down after it.
    x.applyOp({kSetRows, text::kHdrItemDt, 2});
    // Dt and SN share the first band, so both are set to two rows before the restack. The middle
    // band then moves to 3 to 5, the last to 6, and the total grows from 5 to 6.
    x.applyOp({kSetRows, text::kHdrItemSN, 2});
    x.applyOp({kRestack, 0, 0});
    EXPECT_EQ(rowsOf(text::kHdrItemP), std::make_pair(3, 5));
    EXPECT_EQ(rowsOf(text::kHdrItemS), std::make_pair(3, 5));
    EXPECT_EQ(rowsOf(text::kHdrItemP2), std::make_pair(6, 6));
    EXPECT_EQ(rowsOf(text::kHdrItemPg), std::make_pair(6, 6));
    EXPECT_EQ(x.layout().rows, 6);
}

TEST_F(Designer, LoadingRepairsTheGapsOfACustomLayout) {
    HdrLayout l;
    text::setHdrLayoutDefaults(l);
    l.item(text::kHdrItemS)->gap = 5;  // S starts two columns after P: the gap is 1
    l.toBytes(header().layout.data());
    // Marks the bytes in the header as a layout of the project's own, so that loadLayout takes
    // them and not the defaults.
    header().customHeader = 1;
    HeaderDesigner x;
    EXPECT_EQ(x.loadLayout(io, slot, 0x8000, false), 1);
    EXPECT_EQ(x.layout().item(text::kHdrItemS)->gap, 1);
}

// The text depends on the flags: with 0x8000 it is empty. A default layout gives its height and
// columns, while a custom one also gives rows times columns and the rows of each item. SN, Pg and
// Dt share columns 57 to 72 and appear as "rest".
TEST_F(Designer, LayoutStatusTexts) {
    EXPECT_EQ(headerLayoutStatus(io, slot, 0x8000, false), "");
    EXPECT_EQ(headerLayoutStatus(io, slot, 0, false), "Prj: 3 ht; cols(default rows): P:1-25; S:27-55; rest:57-72");
    HdrLayout l;
    text::setHdrLayoutDefaults(l);
    l.toBytes(header().layout.data());
    header().customHeader = 1;
    EXPECT_EQ(headerLayoutStatus(io, slot, 0, false),
              "Prj: 3x72; cols(rows): P:1-25(3); S:27-55(3); rest:57-72(S#:1 Pg:1 Dt:1)");
}

}  // namespace
}  // namespace orvalin::shell::designer
