// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/FormatOverrides.h"

#include <cstdio>
#include <span>

#include "store/projectfile/KRVPIO.h"
#include "workspace/commands/SectionCommandRules.h"

namespace orvalin::workspace {

namespace {

// Shows how a section's format and header layout differ from its project's, and runs the commands
// that undo those differences. Format values are governed by flag bits, so undoing one clears its
// bit; header values are compared with the project's effective layout and copied from it. The
// state function and the run function share the same command mappings and the same effective
// layout, so a command that copies a value is disabled once the two agree. Changes to the section
// are made inside one transaction, which must be closed or ended on every way out.
constexpr uint16_t kResetOverride = 19;  // "RESETOverride"
constexpr size_t kEntryLayoutAt = 288;   // the section's layout inside its 512-byte entry

// Format flags: bit 7 says the flags are set; the others name the section's own values.
constexpr uint8_t kValuesSet = 0x80;
constexpr uint8_t kOwnJustification = 0x04;
constexpr uint8_t kOwnWidth = 0x08;
constexpr uint8_t kOwnFont = 0x10;
constexpr uint8_t kOwnSize = 0x20;
constexpr uint8_t kOwnTabs = 0x40;
// The justification value itself, on or off; kOwnJustification tells whether that value is the
// section's own.
constexpr uint8_t kJustify = 0x02;
// Comes to 0x7C, so clearing this mask touches neither bit 7 nor the justification value in bit 1.
constexpr uint8_t kOwnFormatValues = kOwnJustification | kOwnWidth | kOwnFont | kOwnSize | kOwnTabs;
// Same number as kOwnJustification but in another byte, so the two must not be tested against the
// same flags.
constexpr uint8_t kOwnHeaderLayout = 0x04;  // in the auxiliary flags

// Given a mask of several bits, it is true when at least one is set; the "use all project values"
// rule relies on this. Without bit 7 the other bits count for nothing.
bool own(uint8_t flags, uint8_t bit) { return (flags & kValuesSet) && (flags & bit); }

// 0 means the command is no format command; both callers use it as the test that sends the rest on
// to the header-layout branch.
uint8_t formatBitOf(int command) {
    switch (command) {
    case kCmdResetWidth: return kOwnWidth;
    case kCmdResetFont: return kOwnFont;
    case kCmdResetFontSize: return kOwnSize;
    case kCmdResetJustification: return kOwnJustification;
    case kCmdResetTabs: return kOwnTabs;
    default: return 0;
    }
}

// The header item whose rectangle a command copies, or 0.
int itemOf(int command) {
    switch (command) {
    case kCmdHeaderItemProject: return 1;
    case kCmdHeaderItemSection: return 2;
    case kCmdHeaderItemNumber: return 3;
    case kCmdHeaderItemPage: return 4;
    case kCmdHeaderItemDate: return 5;
    case kCmdHeaderItemAltTitle: return 6;
    default: return 0;
    }
}

const char* itemLabel(int item) {
    // The empty first entry lets item numbers 1 to 6 index the table directly.
    static const char* const labels[] = {"", "Project", "Section", "Number", "Page#", "Date", "AltPTitle"};
    return item >= 1 && item <= 6 ? labels[item] : "";
}

// Compares the four corners and nothing else of an item, the same four fields that the item
// commands copy.
bool sameRect(const text::HdrLayoutItem& a, const text::HdrLayoutItem& b) {
    return a.firstCol == b.firstCol && a.firstRow == b.firstRow && a.lastCol == b.lastCol && a.lastRow == b.lastRow;
}

// The ten stops are bytes 2 to 11. The first named pattern is 22, 27 and so on to 67, the second
// 5, 10 and so on to 50, the third all zeros. One stop off the pattern makes the tabs custom, and
// as the first stops differ, at most one pattern can match.
std::string tabsText(const std::array<uint8_t, 28>& tabs, bool french) {
    bool krv = true, csc = true, zero = true;
    for (int i = 0; i < 10; ++i) {
        const uint8_t t = tabs[size_t(2 + i)];
        krv = krv && t == 22 + 5 * i;
        csc = csc && t == 5 + 5 * i;
        zero = zero && t == 0;
    }
    if (krv)
        return french ? "Tabulations : format PVB" : "Tabs: KRV format";
    if (csc)
        return french ? "Tabulations : format DAV" : "Tabs: CSC format";
    if (zero)
        return french ? "Tabulations : non défini" : "Tabs: undefined";
    return french ? "Tabulations : format fait sur commande" : "Tabs: custom format";
}

std::string widthText(uint16_t width) {
    char buf[32];
    // The low 15 bits hold the width in hundredths, so 650 shows as 6.50 with or without the top
    // bit set.
    std::snprintf(buf, sizeof buf, "%4.2f", double(width & 0x7FFF) / 100.0);
    std::string s = buf;
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

text::HdrLayout sectionLayout(const store::KRVPIO& io, uint16_t code) {
    const store::SectionEntry e = io.sectionEntry(code);
    return text::HdrLayout::fromBytes(e.layout.data());
}

// Writes the section's layout back into its entry and marks it changed.
void storeSectionLayout(store::KRVPIO& io, uint16_t code, const text::HdrLayout& layout) {
    std::span<uint8_t> entry = io.getSectionEntry(code);
    // An entry too short for a whole layout, an empty one included, is left alone and not marked
    // as changed.
    if (entry.size() < kEntryLayoutAt + text::HdrLayout::kSize)
        return;
    layout.toBytes(entry.data() + kEntryLayoutAt);
    io.markSectionDirty(code);
}

}  // namespace

int layoutKindClass(int kind) { return kind > 1 ? 2 : 1; }

// A bad slot gets the program's default layout as it is. Otherwise a custom layout wins, and
// without one the low three bits of headerOptions choose the class: 0 and 1 give class 1, 2 to 7
// give class 2.
text::HdrLayout projectEffectiveLayout(const store::KRVPIO& io, int slot) {
    text::HdrLayout layout = text::HdrLayout::fromBytes(io.defaultLayout().data());
    if (!io.isValidSlot(slot))
        return layout;
    const store::ProjectHeader& h = *io.slot(slot).header;
    if (h.customHeader)
        return text::HdrLayout::fromBytes(h.layout.data());
    text::setHdrLayoutKind(layout, uint8_t((h.headerOptions & 7) > 1 ? 2 : 1), false);
    return layout;
}

bool sectionHeaderMatchesProject(const text::HdrLayout& s, const text::HdrLayout& p) {
    // Kinds are compared by class, so kinds 0 and 1 count as equal here.
    if (s.lineStyle() != p.lineStyle() || layoutKindClass(s.kind) != layoutKindClass(p.kind) || s.rows != p.rows ||
        s.columns != p.columns)
        return false;
    for (int n = 1; n <= 6; ++n)
        if (!sameRect(*s.item(n), *p.item(n)))
            return false;
    return true;
}

CommandState overrideCommandState(int command, const store::KRVPIO& io, uint16_t code, bool current,
                                  bool editable, bool single, bool french) {
    CommandState st;
    if (code & store::kNoSection)
        return st;
    const store::SectionEntry e = io.sectionEntry(code);
    const uint8_t flags = e.format.flags;
    const uint8_t aux = e.format.auxFlags;
    // Every command handled here needs a single, current and editable section; the texts and check
    // marks are filled in regardless.
    const bool usable = single && current && editable;
    const int slot = store::decodeCodenum(code).slot;

    if (command == kCmdResetFormat) {
        // One own value of either sort is enough, since the command clears the format bits and the
        // header-layout bit together.
        st.enabled = usable && (own(flags, kOwnFormatValues) || own(aux, kOwnHeaderLayout));
        return st;
    }
    if (command == kCmdHeaderOwnLayout) {
        st.enabled = usable && own(aux, kOwnHeaderLayout);
        st.checked = own(aux, kOwnHeaderLayout);
        return st;
    }
    // A format command is checked when the value is the section's own and can then be run to drop
    // it. The text shows the stored value either way, except for justification, which reads
    // "undefined" when it is not the section's own.
    if (const uint8_t bit = formatBitOf(command)) {
        st.checked = own(flags, bit);
        st.enabled = usable && st.checked;
        switch (command) {
        case kCmdResetWidth:
            st.text = std::string(french ? "Largeur du document : " : "Document Width: ") + widthText(e.format.width);
            break;
        case kCmdResetFont:
            st.text = std::string(french ? "Caractères : " : "Font: ") + io.getSectionFontName(code);
            break;
        case kCmdResetFontSize:
            st.text = std::string(french ? "Dimensions des caractères : " : "Font Size: ") +
                      std::to_string(e.format.fontSize);
            break;
        case kCmdResetJustification:
            st.text = std::string("Justification: ") +
                      (st.checked ? ((flags & kJustify) ? "ON" : "off") : "undefined");
            break;
        case kCmdResetTabs: st.text = tabsText(e.format.tabs, french); break;
        }
        return st;
    }

    const text::HdrLayout s = text::HdrLayout::fromBytes(e.layout.data());
    const text::HdrLayout p = projectEffectiveLayout(io, slot);
    char buf[96];
    bool differs = false;
    switch (command) {
    case kCmdHeaderRows: {
        const bool csc = layoutKindClass(s.kind) == 2;
        // Counts rows inclusively: first row 2 and last row 5 give 4 lines. Class 2 spans from the
        // top of item 5 to the bottom of item 6, class 1 takes item 1 alone.
        const int lines = int(s.item(csc ? 6 : 1)->lastRow) - int(s.item(csc ? 5 : 1)->firstRow) + 1;
        std::snprintf(buf, sizeof buf, "Height: %d lines", lines);
        differs = s.rows != p.rows;
        break;
    }
    case kCmdHeaderColumns:
        std::snprintf(buf, sizeof buf, "Width: %d columns", int(s.columns));
        differs = s.columns != p.columns;
        break;
    case kCmdHeaderLayoutKind:
        std::snprintf(buf, sizeof buf, "Layout: %s", layoutKindClass(s.kind) == 2 ? "LayoutCSC" : "LayoutKRV");
        differs = layoutKindClass(s.kind) != layoutKindClass(p.kind);
        break;
    case kCmdHeaderUnderline:
        std::snprintf(buf, sizeof buf, "Underline: %s", text::lineStyleName(s.lineStyle()));
        differs = s.lineStyle() != p.lineStyle();
        break;
    default: {
        const int item = itemOf(command);
        if (item == 0)
            return st;
        const text::HdrLayoutItem& it = *s.item(item);
        std::snprintf(buf, sizeof buf, "%s: (%d,%d)-(%d,%d)", itemLabel(item), int(it.firstCol), int(it.firstRow),
                      int(it.lastCol), int(it.lastRow));
        differs = !sameRect(it, *p.item(item));
        // For a class 1 section the sixth item never enables its command, even where the
        // rectangles differ.
        if (item == 6 && layoutKindClass(s.kind) != 2)
            differs = false;
        // Heading the item submenu, the command stands for all six items.
        break;
    }
    }
    st.text = buf;
    st.enabled = usable && differs;
    return st;
}

int runOverrideCommand(int command, store::KRVPIO& io, uint16_t code) {
    // Tested before the transaction opens, so this refusal has nothing to end.
    if ((code & store::kNoSection) || !io.sectionExists(code))
        return -39;
    const int slot = store::decodeCodenum(code).slot;
    // Another operation holds the project's label: nothing is changed.
    if (!io.openTransaction(kResetOverride))
        return store::kNoTransaction;
    if (command == kCmdResetFormat) {
        io.setSectionFlag(code, kOwnFormatValues, false);
        io.setSectionAuxFlag(code, kOwnHeaderLayout, false);
    } else if (command == kCmdHeaderOwnLayout) {
        io.setSectionAuxFlag(code, kOwnHeaderLayout, false);
    } else if (const uint8_t bit = formatBitOf(command)) {
        io.setSectionFlag(code, bit, false);
    } else {
        // A working copy: the cases below change it in memory, and nothing reaches the entry until
        // storeSectionLayout writes it back.
        text::HdrLayout s = sectionLayout(io, code);
        const text::HdrLayout p = projectEffectiveLayout(io, slot);
        switch (command) {
        case kCmdHeaderRows: s.rows = p.rows; break;
        case kCmdHeaderColumns: s.columns = p.columns; break;
        case kCmdHeaderUnderline: s.setLineStyle(p.lineStyle()); break;
        case kCmdHeaderLayoutKind: {
            // Rows, columns and line style have commands of their own, so they are kept aside and
            // put back around the item reset. Changing the kind therefore leaves them as they
            // were.
            const uint8_t rows = s.rows, columns = s.columns;
            const int style = s.lineStyle();
            const uint8_t kind = uint8_t(layoutKindClass(p.kind));
            // Tests the raw kind against a class number, so a section of kind 0 gets its items set
            // again even when the project is of class 1.
            if (s.kind != kind)
                text::setHdrLayoutItems(s, kind, false);
            s.rows = rows;
            s.columns = columns;
            s.setLineStyle(style);
            break;
        }
        default: {
            const int item = itemOf(command);
            if (item == 0) {
                // The transaction is already open here, so it must be ended before the refusal
                // returns, or the project would stay held.
                io.endTransaction(kResetOverride);
                return -39;
            }
            const text::HdrLayoutItem& from = *p.item(item);
            text::HdrLayoutItem& to = *s.item(item);
            to.firstCol = from.firstCol;
            to.firstRow = from.firstRow;
            to.lastCol = from.lastCol;
            to.lastRow = from.lastRow;
            break;
        }
        }
        storeSectionLayout(io, code, s);
    }
    // Reached by each command that was carried out; the result of the close is the command's
    // result.
    return io.closeTransactionSectionProperties(code);
}

}  // namespace orvalin::workspace
