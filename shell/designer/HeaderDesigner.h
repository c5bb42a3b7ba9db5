// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running-header designer's controller, without widgets: it owns the
// working layout, loads it from the project (or shows a section's own),
// turns the snapping splitters' geometry operations into layout changes,
// runs the Change/Resize/OK/Cancel state machine and writes a resized
// layout back into the project header.
//
// States (mode): 0 idle; 1 Resize (entered by 1131; the layout is saved
// first and put back by Cancel); 2 Change (entered by 1132; OK hands the
// typed texts of P, Dt and P2 to the owner). OK in Resize mode is refused
// while the section-number item shows a text wider than it; nothing else is
// ever refused.
//
// The panes are reached through DesignerPanes, so that the state machine is
// driven by fakes in tests and by the designer window's widgets otherwise.

#include <functional>
#include <string>

#include "sectiontext/headers/HdrLayout.h"
#include "shell/designer/SnapEngine.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::shell::designer {

inline constexpr int kControlOk = 1;
inline constexpr int kControlCancel = 2;
inline constexpr int kControlResize = 1131;
inline constexpr int kControlChange = 1132;

// What the owner (the project's section list) is told.
inline constexpr uint32_t kOwnerLayoutReplaced = 254;
inline constexpr uint32_t kOwnerTextsBegin = 255;
inline constexpr uint32_t kOwnerTextsEnd = 0;
inline constexpr char kOwnerLineBreak = 14;

class DesignerPanes {
public:
    virtual ~DesignerPanes() = default;
    // Every item pane enters the mode (colours, editability, marker line).
    virtual void setMode(int mode) = 0;
    virtual bool tooWide(int item) const = 0;
    // The text typed in an item's pane; true when it differs from the text shown.
    virtual bool readText(int item, std::string& out) const = 0;
    // The item's geometry changed: show its text again.
    virtual void refreshItem(int item) = 0;
    virtual void showRows(int rows) = 0;
    // Fit every pane to the working layout.
    virtual void relayout() = 0;
    virtual bool hasItem(int item) const = 0;
};

class HeaderDesigner {
public:
    using OwnerCallback = std::function<void(const std::string* text, uint32_t code)>;

    HeaderDesigner();

    // Loads the layout shown: the project's (code with bit 15, or always
    // while section layouts are not viewed), else the section's own. Returns
    // the family (1 KRV, 2 CSC); rows gets the layout's row count.
    int loadLayout(store::KRVPIO& io, int slot, uint16_t code, bool viewSectionLayout, int* rows = nullptr);

    // The state machine; 1 accepted, 0 refused.
    int onControl(int code);
    // A geometry operation of a snapping splitter.
    void applyOp(const GeometryOp& op);
    // The header band was dragged to n rows (Resize mode).
    void setRows(int n);

    void setPanes(DesignerPanes* panes) { panes_ = panes; }
    void setOwner(OwnerCallback owner) { owner_ = std::move(owner); }
    void setStore(store::KRVPIO* io) { io_ = io; }
    void setFrench(bool french) { french_ = french; }

    // The splitters' view of the designer.
    SnapContext snapContext();

    int mode() const { return mode_; }
    int family() const { return family_; }
    int slot() const { return slot_; }
    uint16_t section() const { return section_; }
    text::HdrLayout& layout() { return layout_; }
    const text::HdrLayout& layout() const { return layout_; }
    int charWidth = -1;
    int lineHeight = -1;
    int columns = -1;
    int paneExtra = 0;
    int rowExtra = 0;
    // Shows a status text (the column-total rule); may be empty.
    std::function<void(const std::string&)> status;

private:
    void writeLayout();
    void handTexts();

    store::KRVPIO* io_ = nullptr;
    DesignerPanes* panes_ = nullptr;
    OwnerCallback owner_;
    int slot_ = 0;
    uint16_t section_ = 0x8000;
    text::HdrLayout layout_;
    text::HdrLayout saved_;
    int mode_ = 0;
    int family_ = 0;
    bool french_ = false;
};

// The status-line description of the header layout a section is printed
// with ("Prj: ..." or, with section layouts viewed, "Sec: ..."); empty for
// no section.
std::string headerLayoutStatus(store::KRVPIO& io, int slot, uint16_t code, bool viewSectionLayout);

}  // namespace orvalin::shell::designer
