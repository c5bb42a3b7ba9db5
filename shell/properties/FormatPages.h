// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page-format and paragraph-format pages of the project sheet as plain
// code. Widths and margins are typed in inches and held in hundredths of an
// inch; a typed value is read as a decimal number with at most two decimals
// and must fit the 15 bits of the stored word (a width must also be above
// 0), so a wrong entry is reported instead of being stored as 0 or wrapped.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/properties/ProjectPages.h"

namespace orvalin::shell::properties {

// Hundredths of an inch from a typed text ("7" 700, "6.6" 660, " 0.3 " 30);
// nullopt for anything else, more than two decimals, or above 327.67.
std::optional<int> parseHundredths(const std::string& text);
// "%4.2f" for widths, "%3.2f" for margins.
std::string formatWidth(int hundredths);
std::string formatMargin(int hundredths);

struct PageFormatValues {
    int topLine = 0;
    int topLineInitial = 0;
    int formatFlag = 0;  // checked: bit 0x01 of the default format clear
    int formatFlagInitial = 0;
    std::string width;
    std::array<std::string, 4> margins;
    std::string lineLengthText;

    // n: the printed line length (-1 without a printer).
    void load(const ProjectSheetTarget& t, int n, bool french);
    // The first entry that cannot be stored ("" when all can), in the
    // interface language.
    std::string check(bool french) const;
    // True when the document width changed. Entries are checked first.
    bool apply(const ProjectSheetTarget& t) const;
};

// The 29 shown values of the tab block: first column "SpecNote", "Title" and
// rows 1 to 9 (bytes 0 to 10), then nine second-column and nine third-column
// values (high and low four bits of bytes 15 to 23).
using TabValues = std::array<int, 29>;

TabValues tabValuesOf(const std::array<uint8_t, 28>& block);
// The block the page stores: the default block with the shown values in it.
std::array<uint8_t, 28> tabBlockOf(const TabValues& values);
// The preset of a scheme (3 the default, 2 the narrow one).
std::array<uint8_t, 28> presetTabBlock(int scheme);
// 3 or 2 when the block is that preset, else 0.
int presetOf(const std::array<uint8_t, 28>& block);

struct ParaFormatValues {
    int justified = 0;
    TabValues tabs{};

    void load(const ProjectSheetTarget& t);
    void apply(const ProjectSheetTarget& t) const;
};

}  // namespace orvalin::shell::properties
