// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/HeaderDesigner.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/commands/FormatOverrides.h"

namespace orvalin::shell::designer {

namespace {

using text::HdrLayout;
using text::hdrItemHeight;

constexpr uint16_t kHeaderProjectSet = 3;  // "HEADERPrjSet"

HdrLayout defaultLayout() {
    HdrLayout l;
    text::setHdrLayoutDefaults(l);
    return l;
}

// The result is compared with a family number of 1 or 2 in headerLayoutStatus. The slot must be
// valid, because its header is dereferenced unchecked.
int projectDefaultKind(const store::KRVPIO& io, int slot) {
    return workspace::layoutKindClass(io.slot(slot).header->headerOptions & 7);
}

}  // namespace

// saved_ is copied from layout_, so layout_ has to be declared before it in the class: members are
// initialised in declaration order.
HeaderDesigner::HeaderDesigner() : layout_(defaultLayout()), saved_(layout_) {}

// Answers the family, 1 or 2, that setRows and handTexts branch on later. When nothing can be read
// for the slot or section, layout_ keeps what it held before and the family is worked out from
// that.
int HeaderDesigner::loadLayout(store::KRVPIO& io, int slot, uint16_t code, bool viewSectionLayout, int* rows) {
    io_ = &io;
    slot_ = slot;
    // The high bit stands for the project's layout. It is forced on when section layouts are not
    // being viewed, and a code that already carries it takes the same path.
    section_ = viewSectionLayout ? code : uint16_t(0x8000);
    if (section_ & 0x8000) {
        store::HdrLayoutBytes* bytes = nullptr;
        if (io.isValidSlot(slot) && io.getProjectHdrLayout(slot, &bytes) && bytes) {
            // Converted before decoding, so that layout_ is built from the bytes as the conversion
            // leaves them.
            io.convertProjectHdrLayout(slot);
            layout_ = HdrLayout::fromBytes(bytes->data());
            // Gaps are repaired in the working copy; the stored bytes stay as they are until
            // writeLayout runs.
            for (int item = 1; item <= 6; ++item)
                if (!text::checkHdrItemGap(layout_, item, false))
                    text::fixHdrItemGap(layout_, item);
        } else if (io.isValidSlot(slot)) {
            layout_ = workspace::projectEffectiveLayout(io, slot);
        }
    } else if (io.sectionExists(section_)) {
        std::span<uint8_t> bytes;
        if (io.getSectionHdrLayout(section_, &bytes) && bytes.size() >= text::kHdrLayoutSize)
            layout_ = HdrLayout::fromBytes(bytes.data());
    }
    saved_ = layout_;
    // Kinds 0 and 1 both count as family 1, anything above as family 2.
    family_ = layout_.kind > 1 ? 2 : 1;
    if (rows)
        *rows = layout_.rows;
    return family_;
}

// The context points at the live layout_ and its callback captures this, so it must not outlive
// the designer. The mode is the one at the time of the call, so a context made before onControl
// switches modes is out of date.
SnapContext HeaderDesigner::snapContext() {
    SnapContext c;
    c.layout = &layout_;
    c.charWidth = charWidth;
    c.lineHeight = lineHeight;
    c.mode = mode_;
    c.paneExtra = paneExtra;
    c.rowExtra = rowExtra;
    c.french = french_;
    c.apply = [this](const GeometryOp& op) { applyOp(op); };
    c.status = status;
    return c;
}

void HeaderDesigner::applyOp(const GeometryOp& op) {
    // Restacking works downwards, since each step reads the last row the one above has just set.
    // With item 0 and Dt ending on row 2, P and S move to row 3; if P then ends on row 4, P2 and
    // Pg move to row 5. Item 1 leaves P and S in place and moves the bottom pair alone.
    if (op.code == kRestack) {
        text::HdrLayoutItem& dt = *layout_.item(text::kHdrItemDt);
        text::HdrLayoutItem& p = *layout_.item(text::kHdrItemP);
        text::HdrLayoutItem& s = *layout_.item(text::kHdrItemS);
        text::HdrLayoutItem& p2 = *layout_.item(text::kHdrItemP2);
        text::HdrLayoutItem& pg = *layout_.item(text::kHdrItemPg);
        if (op.item == 0) {
            text::moveHdrItemToRow(p, dt.lastRow + 1);
            text::moveHdrItemToRow(s, dt.lastRow + 1);
        }
        if (op.item == 0 || op.item == 1) {
            text::moveHdrItemToRow(p2, p.lastRow + 1);
            text::moveHdrItemToRow(pg, p.lastRow + 1);
        }
        // Dt, P and P2 form one vertical stack, so their heights add up to the header's: 1 + 3 + 1
        // gives 5 rows. The items beside them are not counted.
        layout_.rows = uint8_t(hdrItemHeight(dt) + hdrItemHeight(p) + hdrItemHeight(p2));
        if (panes_)
            for (int item = 1; item <= 6; ++item)
                panes_->refreshItem(item);
        return;
    }
    applyGeometryOp(layout_, op);
    if (panes_ && op.code != kShiftDown)
        panes_->refreshItem(op.item);
}

void HeaderDesigner::setRows(int n) {
    const int was = layout_.rows;
    // Three items stand above each other in both families: fewer rows have no room for them.
    n = std::clamp(n, 3, text::kHdrMaxRows);
    // An item keeps at least one row even if the computed last row falls above its first.
    auto span = [](text::HdrLayoutItem& it, int first, int last) {
        it.firstRow = uint8_t(first);
        it.lastRow = uint8_t(std::max(first, last));
    };
    text::HdrLayoutItem& p = *layout_.item(text::kHdrItemP);
    text::HdrLayoutItem& s = *layout_.item(text::kHdrItemS);
    text::HdrLayoutItem& sn = *layout_.item(text::kHdrItemSN);
    text::HdrLayoutItem& pg = *layout_.item(text::kHdrItemPg);
    text::HdrLayoutItem& dt = *layout_.item(text::kHdrItemDt);
    // Here P and S run the full height, while S#, Pg and Dt share the rows of the remaining
    // column, S# taking one.
    if (family_ != 2) {
        span(p, 1, n);
        span(s, 1, n);
        span(sn, sn.firstRow, sn.firstRow);
        const int g = hdrItemHeight(pg);
        const int pgFirst = sn.lastRow + 1;
        // Pg keeps its height if Dt still gets a row below it. With n = 6, S# on row 1 and Pg 2
        // high, Pg takes rows 2-3 and Dt 4-6. Otherwise, or when growing from 3 rows, Dt gets the
        // last row and Pg what lies between: from 3 to 5 rows, Pg takes 2-4 and Dt 5.
        if (was != 3 && n - g - 1 >= 1 && pgFirst + g - 1 < n) {
            span(pg, pgFirst, pgFirst + g - 1);
            span(dt, pg.lastRow + 1, n);
        } else {
            span(pg, pgFirst, n - 1);
            span(dt, n, n);
        }
    } else {
        text::HdrLayoutItem& p2 = *layout_.item(text::kHdrItemP2);
        span(sn, sn.firstRow, sn.firstRow);
        span(dt, dt.firstRow, dt.firstRow);
        // The top and bottom pairs stay one row high, so P and S absorb the change with n - 2
        // rows. For n = 5 and P starting on row 2, P covers 2-4 and P2 lands on row 5. P must be
        // set before P2 and Pg, which are placed from its last row.
        span(p, p.firstRow, p.firstRow + n - 3);
        span(s, s.firstRow, s.firstRow + n - 3);
        span(p2, p.lastRow + 1, p.lastRow + 1);
        span(pg, p.lastRow + 1, p.lastRow + 1);
    }
    layout_.rows = uint8_t(n);
    if (panes_) {
        for (int item = 1; item <= 6; ++item)
            panes_->refreshItem(item);
        panes_->showRows(n);
    }
}

// Returns 0 when Ok is refused, with the mode unchanged so that resizing goes on; otherwise 1. A
// code that starts no mode leaves next at 0, which ends the current one. Cancelling a text change
// therefore needs no branch: nothing has been handed over yet.
int HeaderDesigner::onControl(int code) {
    int next = 0;
    if (code == kControlResize) {
        // Taken afresh as each resize starts, so Cancel goes back to this point and not to the
        // layout first loaded.
        saved_ = layout_;
        next = kDesignerResize;
    } else if (code == kControlChange) {
        next = kDesignerChange;
    } else if (mode_ == kDesignerResize && code == kControlOk) {
        if (panes_ && panes_->tooWide(text::kHdrItemSN)) {
            platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(161));
            return 0;
        }
        writeLayout();
    } else if (mode_ == kDesignerChange && code == kControlOk) {
        handTexts();
    } else if (mode_ == kDesignerResize && code == kControlCancel) {
        layout_ = saved_;
        if (panes_) {
            panes_->relayout();
            for (int item = 1; item <= 6; ++item)
                panes_->refreshItem(item);
            panes_->showRows(layout_.rows);
        }
    }
    // Set after the branches, which test the mode being left.
    mode_ = next;
    if (panes_)
        panes_->setMode(mode_);
    return 1;
}

void HeaderDesigner::handTexts() {
    struct Typed {
        int item;
        std::string text;
        bool changed = false;
    };
    Typed typed[] = {{text::kHdrItemP, {}}, {text::kHdrItemDt, {}}, {text::kHdrItemP2, {}}};
    bool any = false;
    for (Typed& t : typed) {
        // A skipped item keeps an empty text and an unset changed flag, but is still sent to the
        // owner below.
        if (!panes_ || (t.item == text::kHdrItemP2 && family_ != 2) || !panes_->hasItem(t.item))
            continue;
        t.changed = panes_->readText(t.item, t.text);
        any = any || t.changed;
    }
    if (!any) {
        platform::showMessage(platform::MsgIcon::Information, platform::formatNumbered(231));
        return;
    }
    if (!owner_)
        return;
    owner_(nullptr, kOwnerTextsBegin);
    // Once one text has changed, all three go out between the begin and end calls. The low 16 bits
    // carry the item and bit 16 the changed flag, so item 5 changed is sent as 65541. The pointer
    // is to a local string, good for the duration of the call.
    for (Typed& t : typed) {
        std::replace(t.text.begin(), t.text.end(), '\n', kOwnerLineBreak);
        owner_(&t.text, uint32_t(t.item) | (t.changed ? 1u << 16 : 0u));
    }
    owner_(nullptr, kOwnerTextsEnd);
}

void HeaderDesigner::writeLayout() {
    if (io_ && io_->isValidSlot(slot_)) {
        store::TransactionRecord* tr = io_->transactionRecord();
        // The layout is written even when no transaction opens; the flag makes sure that only one
        // opened here is ended.
        const bool labelled = tr && tr->open(kHeaderProjectSet, 1);
        store::ProjectSlot& ps = io_->slot(slot_);
        store::ProjectHeader& h = *ps.header;
        // The other family's packed word is the project's, whatever the designer holds.
        const HdrLayout old = HdrLayout::fromBytes(h.layout.data());
        HdrLayout fresh = layout_;
        if (fresh.kind <= 1)
            fresh.cscWord = old.cscWord;
        else
            fresh.krvWord = old.krvWord;
        const auto bytes = fresh.toBytes();
        // An identical layout that is already custom does not mark the header dirty. Equal bytes
        // alone are not enough, as the custom flag may still have to be set.
        if (!(h.customHeader && h.layout == bytes)) {
            h.layout = bytes;
            h.customHeader = 1;
            ps.headerDirty = 1;
        }
        if (labelled)
            tr->endTransaction(kHeaderProjectSet);
    }
    // The owner is told even if the stored bytes did not change or there was no valid slot to
    // write to.
    if (owner_)
        owner_(nullptr, kOwnerLayoutReplaced);
}

// Gives an empty string for a project code, an invalid slot or an unreadable section layout.
std::string headerLayoutStatus(store::KRVPIO& io, int slot, uint16_t code, bool viewSectionLayout) {
    if ((code & 0x8000) || !io.isValidSlot(slot))
        return {};
    char buf[256];
    auto describe = [&](const char* prefix, const HdrLayout& l) {
        auto it = [&](int n) { return *l.item(n); };
        auto h = [&](int n) { return int(hdrItemHeight(l, n)); };
        if (l.kind > 1)
            std::snprintf(buf, sizeof buf,
                          "%s: %dx%d; Dt:%d-%d S#:%d-%d (%d); P:%d-%d S:%d-%d (%d); P2:%d-%d Pg:%d-%d (%d)", prefix,
                          l.rows, l.columns, it(5).firstCol, it(5).lastCol, it(3).firstCol, it(3).lastCol, h(5),
                          it(1).firstCol, it(1).lastCol, it(2).firstCol, it(2).lastCol, h(1), it(6).firstCol,
                          it(6).lastCol, it(4).firstCol, it(4).lastCol, h(6));
        else
            std::snprintf(buf, sizeof buf,
                          "%s: %dx%d; cols(rows): P:%d-%d(%d); S:%d-%d(%d); rest:%d-%d(S#:%d Pg:%d Dt:%d)", prefix,
                          l.rows, l.columns, it(1).firstCol, it(1).lastCol, h(1), it(2).firstCol, it(2).lastCol,
                          h(2), it(3).firstCol, it(3).lastCol, h(3), h(4), h(5));
        return std::string(buf);
    };
    if (viewSectionLayout) {
        std::span<uint8_t> bytes;
        if (!io.sectionExists(code) || !io.getSectionHdrLayout(code, &bytes) || bytes.size() < text::kHdrLayoutSize)
            return {};
        return describe("Sec", HdrLayout::fromBytes(bytes.data()));
    }
    const int kind = projectDefaultKind(io, slot);
    store::HdrLayoutBytes* custom = nullptr;
    if (io.getProjectCustomLayout(slot, &custom) && custom) {
        const HdrLayout l = HdrLayout::fromBytes(custom->data());
        // A custom layout of the other family than the project's default kind is passed over, and
        // the default text below is given instead.
        if ((l.kind > 1 ? 2 : 1) == kind)
            return describe("Prj", l);
    }
    // These columns are fixed text, not read from a layout. Neighbours leave one column free
    // between them, as 1-49 and 51-72 leave column 50.
    if (kind == 2)
        std::snprintf(buf, sizeof buf,
                      "%s: 3 ht; cols(1 row each): Dt:%d-%d S#:%d-%d; P:%d-%d S:%d-%d; P2:%d-%d Pg:%d-%d", "Prj", 1,
                      49, 51, 72, 1, 20, 22, 72, 1, 64, 66, 72);
    else
        std::snprintf(buf, sizeof buf, "%s: 3 ht; cols(default rows): P:%d-%d; S:%d-%d; rest:%d-%d", "Prj", 1, 25,
                      27, 55, 57, 72);
    return buf;
}

}  // namespace orvalin::shell::designer
