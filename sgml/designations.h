// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard designations in running text ("CSA A23.1-04", "ASTM A123/A123M",
// "CAN/CGSB-1.181-M88 (R1999)"): finding an organisation acronym, matching
// the organisation's spelling, measuring how far the designation reaches,
// normalising its spacing and splitting it into number, year, revision and
// rest.
//
// Texts are 8-bit OEM bytes read in one of two modes. SGML mode: entity
// references ("&nbsp;", "&deg;") and action elements "<action>" ...
// "</action>". Section-text mode: hard space 0xB0, line breaks written
// "<br>", actions in brackets "[" ... "]". Every routine reads only inside the
// views it is given and writes only into strings that it sizes itself.
//
// An organisation is named by a StandardOrgCode: the record of
// standardsOrgTable in bits 0-5, the entry in bits 6-7 and the spelling
// index minus 1 in bits 8-9. Its low byte names the entry.

#include "sectiontext/lineformat/texthelpers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::sgml {

using StandardOrgCode = std::uint16_t;

constexpr StandardOrgCode makeStandardOrgCode(int record, int entry, int spelling) {
    return static_cast<StandardOrgCode>((record & 0x3F) | ((entry & 3) << 6) | (((spelling - 1) & 3) << 8));
}
constexpr int orgRecordOf(StandardOrgCode code) { return code & 0x3F; }
constexpr int orgEntryOf(StandardOrgCode code) { return (code >> 6) & 3; }
// 1 to 4.
constexpr int orgSpellingOf(StandardOrgCode code) { return ((code >> 8) & 3) + 1; }

// The spelling a code names; empty when the code names none.
std::string_view standardOrgSpelling(StandardOrgCode code);
// The display name of the code's entry ("CSA", "ASTM", ...); empty when none.
std::string_view standardOrgName(StandardOrgCode code);

// The first entry, in table order, whose display name begins referenceId
// without regard to case: its code with spelling 1. Nothing when none does.
std::optional<StandardOrgCode> standardOrgEntryNamedBy(std::string_view referenceId);

// The longest designation that is measured or normalised, and the longest
// normalised form.
inline constexpr std::size_t maxDesignationLength = 84;
inline constexpr std::size_t maxNormalizedLength = 85;
// The longest revision and rest that parseStandardNumber hands back: no
// stored field holds more than a designation.
inline constexpr std::size_t maxStandardPartLength = 60;

struct OrgAcronym {
    std::size_t position;  // offset in the buffer
    int delimiter;         // the delimiter byte before it, -1 at the line start
};

// The earliest organisation acronym in buffer[from, end) that begins before
// limit and stands at lineStart or right after a delimiter (blank, '>', ')',
// '(', ';', ':', ',', 0xB0, and in section-text mode '['). Only the first
// occurrence of each acronym counts. Nothing when there is none.
std::optional<OrgAcronym> findStandardOrgAcronym(std::string_view buffer, std::size_t from,
                                                 std::size_t limit, std::size_t lineStart,
                                                 bool sectionTextMode);

// Whether text begins with a known spelling (without regard to case) whose
// number form the text then meets; code receives the first spelling that
// matched even when its form is not met.
bool matchStandardOrgPrefix(StandardOrgCode& code, std::string_view text, bool sectionTextMode);

// The length of the designation at the start of text, which begins with the
// spelling that code names; a joint designation ("A23.1/A23.2") is measured
// whole. 0 when there is none. At most 84 characters are looked at when the
// text runs on for more than 85.
std::size_t matchStandardNumberBody(StandardOrgCode code, std::string_view text, bool sectionTextMode);

// Drops a final '.' or '-' from a measured length.
void trimStandardNumberEnd(std::string_view text, std::size_t& length);

// Writes designation into out with hard spaces where the organisation wants
// them; out never exceeds 85 characters. Returns -1 when the designation is
// empty or longer than 84 characters, else the position (from 1) where the
// number begins in out (0 when the code names no organisation).
int normalizeStandardNumber(std::string& out, std::string_view designation, StandardOrgCode code);

struct StandardNumberParts {
    int numberLength = 0;  // length of the identifying number in the designation
    int spare = 0;         // always 0
    int slashAt = 0;       // offset of the '/' of a joint or dual designation
    int afterSlash = 0;    // slashAt + 2
    std::string french;    // "F" for a French edition
    std::string year;      // four digits
    std::string revision;  // reaffirmation year or the text after a metric year
    std::string rest;      // what remains
};

// Splits the designation that follows the organisation's spelling; the
// designation may be changed (a French marker or a merged joint year is
// taken out). Returns 1 when it is not empty (parts filled), 0 otherwise.
//
// Two-digit years: "0" and "7" to "9" lead the years 2000-2009 and 1970-1999
// ("0" and "4" to "9" for ASTM); a designation ending in exactly two other
// digits is read as a year of this century, so "A23.1-14" is of 2014.
int parseStandardNumber(StandardNumberParts& parts, std::string& designation, StandardOrgCode code);

// The recognition in section-text mode that the section text's reference
// scanner is given.
class SectionTextDesignations : public text::StandardDesignationMatcher {
public:
    std::optional<std::size_t> findAcronym(std::string_view text, std::size_t from) const override;
    std::optional<std::uint16_t> matchPrefix(std::string_view text, std::size_t offset) const override;
    std::size_t measureDesignation(std::uint16_t code, std::string_view text, std::size_t offset) const override;
};

}  // namespace orvalin::sgml
