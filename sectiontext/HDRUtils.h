// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running-header worker's format detection and the line copy it uses to
// carry a section's text over behind a new header.
//
// This holds only what the project store needs so far: the detection of a
// section text's format (line format, SGML, RTF, OLE compound document,
// WordPerfect or unknown) and copyLinesCRLF. Every read stays inside the
// given bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvalin::text {

// The format code of a section text or file.
enum SectionTextFormat : int {
    kLineFormatText = 0,
    kSgmlText = 1,
    kRtfText = 2,
    kOleDocument = 3,
    kWordPerfectDocument = 4,
    kUnknownTextFormat = 8,
};

// A buffer too short to tell its format (15 bytes or less).
constexpr int kBufferTooShort = -73;

// The longest line copyLinesCRLF keeps before it cuts one.
constexpr std::size_t kMaxCopiedLine = 163;

// The format of the text; 8 when no rule recognises it.
int chkSectionFormat(std::string_view buffer);

// Copies source into dest line by line. A line that ends in LF within its
// first 163 bytes is copied as it is (CR LF or LF). A longer one keeps its
// first 163 bytes less trailing blanks (and less the CR of its own line end)
// and gets CR LF; copying goes on after its real LF. A last line without LF
// is copied as well, unchanged when it fits and cut the same way when it
// does not, so no text is lost. Returns the number of lines written.
std::size_t copyLinesCRLF(std::string& dest, std::string_view source);

class HDRUtils {
public:
    // -73 for a buffer of 15 bytes or less; else detects and keeps the
    // format (formatCode()) and returns 0.
    int chkBufferFormat(std::string_view buffer);
    int formatCode() const { return formatCode_; }

private:
    int formatCode_ = kUnknownTextFormat;
};

}  // namespace orvalin::text
