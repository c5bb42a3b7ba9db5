// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page and paragraph format of a section in its two forms: the 64-byte
// SectionFormat the store keeps, and the FormatLine, the first line of a
// section text (code byte 0, then 3) that the external editor reads and
// writes. Whenever a body is stored its format line is cut off into the
// record and turned into SectionFormat values; whenever a body is read a
// fresh line is built from the effective format and put in front.
//
// FormatLine (96 bytes in a record; every value byte holds value + 32, so the
// line is printable; "!" means yes and a blank no where a flag is stored):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     1  0 (code byte)
//        1     1  3
//      2-3     2  "!" normally; blanks when auxiliary flag 0x40 is set
//        4     1  kept ("6")
//        5     1  justified
//     6-20    15  tab stops 1-15 as column + 32 (13 from the format, each at
//                 most the width byte; 14 and 15 repeat 13)
//       21     1  width in columns + 32 ("h" = 72)
//       22     1  kept ("!")
//       23     1  "!" the line holds a format, "U" the text has none
//    24-27     4  kept (" ! !")
//       28     1  tab block byte 0 + 32
//       29     1  tab block byte 1 + 32
//    30-44    15  low nibble of tab block byte 15 + k, + 32 (43, 44 blank)
//       45     1  French
//    46-60    15  high nibble of tab block byte 15 + k, + 32 (59, 60 blank);
//                 byte 46 nonzero marks the long form (font part present)
//       61     1  font size + 32
//    62-93    32  font name, NUL-terminated (at most 31 characters)
//    94-95     2  0
//
// As text, the short form is bytes 0-45 and CR LF (48 bytes), the long form
// bytes 0 to 62 + n (n the font name's length with its NUL) and CR LF. In a
// record, bytes from the line's CR position on are 0xFE (long form), or the
// font part is zero (short form).
//
// SectionFormat flags: bit 0 French, bit 1 justified, bits 2-6 the section
// holds its own justification, width, font, size and tab block, bit 7 the
// record holds values at all (clear: the project's default applies whole).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/StoreDependencies.h"

namespace orvalin::store {

constexpr size_t kShortFormatLineLength = 48;  // 46 bytes and CR LF

// SectionFormat flag bits.
enum SectionFormatFlag : uint8_t {
    kFormatFrench = 0x01,
    kFormatJustified = 0x02,
    kOwnJustification = 0x04,
    kOwnWidth = 0x08,
    kOwnFont = 0x10,
    kOwnSize = 0x20,
    kOwnTabs = 0x40,
    kFormatHoldsValues = 0x80,
};
constexpr uint8_t kAuxNoFormatMarks = 0x40;  // auxiliary flag: blanks at line bytes 2 and 3
constexpr uint16_t kKeepWidth = 0x8000;     // width bit: a stored line does not change it

// The FormatLine of a new section record (its byte 23 "U": no format yet).
// A new section format is SectionFormat::defaults().
FormatLineBytes defaultFormatLine();

// Parses the format line at the head of text into line and returns how many
// bytes of text it used: 0 (line marked "U", the rest of it unchanged) when
// the text does not begin with 0, 3; else 48 for a short form, or the CR's
// position + 2 for a long form whose CR stands at 63 to 95. Never reads past
// the text; a result above the text's length is cut to it.
size_t parseFormatLine(FormatLineBytes& line, std::string_view text);

// The line's text with CR LF; empty for a "U" line or bytes that do not begin 0, 3.
std::string formatLineText(const FormatLineBytes& line);

// Fills format from line; charSize is the column width base (0 = 66).
// 1 when the line held a format (flags bit 7 set), else 0 (bit 7 cleared).
int formatFromLine(SectionFormat& format, const FormatLineBytes& line, int charSize);

// Fills line from format; a format without values only marks the line "U".
void lineFromFormat(FormatLineBytes& line, const SectionFormat& format);

// The format that applies to a section: out is left as the caller filled it
// only when neither the section nor the project holds values.
void effectiveFormat(SectionFormat& out, const SectionFormat& projectDefault,
                     const SectionFormat& own);

// Merges the format read from a stored line into the entry's format, with an
// optional override whose values count as the section's own.
void mergeLineIntoEntryFormat(SectionFormat& entry, const SectionFormat* override,
                              const SectionFormat& fromLine);

// Font names compare as strings when NUL-terminated, as 31-byte blocks when not.
bool sameFontName(const std::string& a, const std::string& b);

// The font name as text: up to its NUL, all 31 bytes when none ends it.
std::string getFontName(const SectionFormat& format);

// The real format-line conversions for the store.
class KRVFormatLines : public FormatLineService {
public:
    FormatLineBytes defaultFormatLine() const override;
    size_t parseFormatLine(FormatLineBytes& line, std::string_view text) const override;
    int formatFromLine(SectionFormat& format, const FormatLineBytes& line,
                       int charSize) const override;
    void lineFromFormat(FormatLineBytes& line, const SectionFormat& format) const override;
    std::string formatLineText(const FormatLineBytes& line) const override;
};

}  // namespace orvalin::store
