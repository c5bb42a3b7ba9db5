// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of one running header: project name (English and French),
// section title (English and French), second project line, section number,
// page text and date, with a word of presence bits.
//
// Every text is OEM bytes. A setter copies its text up to the first NUL and
// cuts it to the field's width, so a field never holds more than its width.
// HdrDataBlock adds the language word that decides which title slot and which
// project-name slot the block's own setters fill.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin::text {

// Presence bits: which items a setter filled.
enum HdrPresence : uint16_t {
    kHdrHasProject = 0x02,
    kHdrHasTitle = 0x04,
    kHdrHasNumber = 0x08,
    kHdrHasPage = 0x10,
    kHdrHasDate = 0x20,
    kHdrHasProjectLine2 = 0x40,
};

// Field widths (characters, without the NUL).
inline constexpr size_t kHdrProjectWidth = 180;
inline constexpr size_t kHdrTitleWidth = 120;
inline constexpr size_t kHdrProjectLine2Width = 120;
inline constexpr size_t kHdrNumberWidth = 28;
inline constexpr size_t kHdrPageWidth = 12;
inline constexpr size_t kHdrDateWidth = 64;

// The byte that breaks an item's text into lines.
inline constexpr char kHdrLineBreak = '\x0E';

struct HdrData {
    uint16_t presence = 0;
    std::string projectEnglish;
    std::string projectFrench;
    std::string titleEnglish;
    std::string titleFrench;
    std::string projectLine2;
    std::string sectionNumber;
    std::string page;
    std::string date;

    void clearHdrData() { *this = HdrData(); }
    // The caller sets kHdrHasProject itself.
    void setHdrProjectName(std::string_view text, bool french);
    void setHdrProjectLine2(std::string_view text);
    void setHdrSectionNumber(std::string_view text);
    void setHdrPage(std::string_view text);
    void setHdrDate(std::string_view text);

    bool operator==(const HdrData&) const = default;
};

// Header data with its language word (1 French, anything else English).
struct HdrDataBlock {
    int language = 0;
    HdrData data;

    bool french() const { return language == 1; }
    void clearHdrDataBlock() { data.clearHdrData(); }
    // Into the title slot of the block's language; sets kHdrHasTitle.
    void setHdrSectionTitle(std::string_view text);
    // Into the project-name slot of the block's language; sets kHdrHasProject.
    void setHeaderBlockProjectName(std::string_view text);
};

// text up to its first NUL, cut to width characters.
std::string cutHdrText(std::string_view text, size_t width);

}  // namespace orvalin::text
