// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selected section's running header as the designer shows it: the six
// item texts (project name, title, section number with its caption, page,
// date, second project line), each laid out in its item's rows and columns.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sectiontext/headers/HdrLayout.h"

namespace orvalin::store {
class KRVPIO;
struct SectionDescriptor;
struct SystemSettings;
}

namespace orvalin::workspace {

class HeaderDesignerLink;

// The section number with the caption that fits an item of width columns:
// "Section  01 10 00", "Sect 011000", "Sect 01234" ...; expanded: the
// header's expanded number form is in force.
std::string sectionNumberCaption(const store::SectionDescriptor& d, int width, bool expanded);

// An item's text (parts between code-14 separators) laid out in its rows:
// one part a row when every part fits the width, else wrapped at blanks.
std::vector<std::string> layoutItemRows(const std::string& text, int width, int rows, bool wrapParts = false);

// The CSC family's project name: its first part on the first row when the
// text is split, the rest wrapped into its rows; what does not fit runs on
// into the rows of the second project line.
struct CscProjectRows {
    std::vector<std::string> project;
    std::vector<std::string> continuation;
};
CscProjectRows layoutCscProjectRows(const std::string& text, const text::HdrLayoutItem& project,
                                    const text::HdrLayoutItem& line2);

struct HeaderPreview {
    text::HdrLayout layout;
    int rows = 0;
    bool textRead = false;  // false: the section was lent out, only its layout is shown
    // Per item 1 to 6: its rows joined by line feeds (OEM code page).
    std::array<std::string, 7> items;
};

// 0 with the preview filled; else the store's result of reading the section
// (string 160 shown). A section lent out (-22) is shown without texts.
// csc P2: the designer has a P2 pane (CSC family).
int buildHeaderPreview(store::KRVPIO& io, const store::SystemSettings& settings, uint16_t code, bool withP2,
                       HeaderPreview& out);

// Draws the section's header into the designer; false when nothing was drawn.
bool drawAHeader(store::KRVPIO& io, const store::SystemSettings& settings, uint16_t code, HeaderDesignerLink& link);

}  // namespace orvalin::workspace
