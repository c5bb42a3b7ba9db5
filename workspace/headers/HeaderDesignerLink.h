// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a project's section list needs of the running-header designer: the
// designer window is the shell's, the list reaches it through this link.
// The list draws the selected section's header into the designer's item
// panes, drives its Change and Resize commands and asks it to close; the
// designer reports a changed or resized header back through the callback
// the list hands it when it is made.

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace orvalin::workspace {

// The designer's report: (text or null, code). Code's low 16 bits: 254 the
// project's layout was replaced; 255 a text change begins; 1, 5, 6 the new
// text of P, Dt, P2 (bits 16-23: 1 when it differs from the text shown;
// line breaks as code 14); 0 the text change ends.
using HeaderChangeCallback = std::function<void(const std::string* text, uint32_t code)>;

class HeaderDesignerLink {
public:
    virtual ~HeaderDesignerLink() = default;
    // 1 KRV (P, S and a column of S#, Pg, Dt), 2 CSC (three bands).
    virtual int family() const = 0;
    virtual bool hasItemPane(int item) const = 0;
    // Shows an item's text (UTF-8, line feeds between rows) in the item's rows.
    virtual void showItemText(int item, const std::string& text) = 0;
    virtual void setRowRuler(int rows) = 0;
    // Marks the items whose text does not fit.
    virtual void checkItemWidths() = 0;
    // 0 idle, 1 Resize, 2 Change.
    virtual int mode() const = 0;
    virtual void changeOrOk() = 0;
    virtual void resizeOrCancel() = 0;
    // Closes the window unless a change or resize is under way (then it says
    // so and stays): true when it closed.
    virtual bool requestClose() = 0;
    // Writes the layout the section is printed with into the status line.
    virtual void showLayoutStatus(uint16_t code) = 0;
    // The project's font or layout changed: take them again.
    virtual void projectHeaderChanged() = 0;
    virtual QWidget* designerWidget() = 0;
};

// Makes a designer window for a project slot, showing the layout of section
// code (0x8000 the project's); null when none can be made.
using HeaderDesignerFactory =
    std::function<HeaderDesignerLink*(int slot, uint16_t code, HeaderChangeCallback onChange, QWidget* parent)>;

}  // namespace orvalin::workspace
