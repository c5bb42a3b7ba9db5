// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/headers/HdrData.h"

namespace orvalin::text {

// Copies header texts into width-limited strings, one setter per item, and records in the presence
// word which items were set. Setters here only add bits, so a reused record keeps earlier ones
// until clearHdrData resets it.
std::string cutHdrText(std::string_view text, size_t width) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // substr stops at the end of the text, so a text shorter than width is copied whole.
    return std::string(text.substr(0, width));
}

void HdrData::setHdrProjectName(std::string_view text, bool french) {
    (french ? projectFrench : projectEnglish) = cutHdrText(text, kHdrProjectWidth);
}

void HdrData::setHdrProjectLine2(std::string_view text) {
    projectLine2 = cutHdrText(text, kHdrProjectLine2Width);
    // The bit is set even for an empty text, so it tells that the item was set, not that it has
    // characters.
    presence |= kHdrHasProjectLine2;
}

void HdrData::setHdrSectionNumber(std::string_view text) {
    sectionNumber = cutHdrText(text, kHdrNumberWidth);
    presence |= kHdrHasNumber;
}

void HdrData::setHdrPage(std::string_view text) {
    page = cutHdrText(text, kHdrPageWidth);
    presence |= kHdrHasPage;
}

void HdrData::setHdrDate(std::string_view text) {
    date = cutHdrText(text, kHdrDateWidth);
    presence |= kHdrHasDate;
}

void HdrDataBlock::setHdrSectionTitle(std::string_view text) {
    (french() ? data.titleFrench : data.titleEnglish) = cutHdrText(text, kHdrTitleWidth);
    data.presence |= kHdrHasTitle;
}

void HdrDataBlock::setHeaderBlockProjectName(std::string_view text) {
    data.setHdrProjectName(text, french());
    data.presence |= kHdrHasProject;
}

}  // namespace orvalin::text
