// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of section text as read, with the attribute line that followed it.
//
// A KRVLine holds the line's code byte, its text (trailing white space cut)
// and its display form (the text behind as many blanks as its start column
// less one), and the same three for its attribute line when one followed.
// Texts are OEM bytes and may hold NULs. The used marks record that a
// consumer took the display texts; every new line clears them. When
// hasAttributes is false, lead is 0 and both attribute texts are empty.
// A KRVLine is a plain value: copying it copies every field.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin::text {

class KRVLine {
public:
    KRVLine() = default;
    // A line without indent (display equal to the text) and without attribute line.
    KRVLine(std::uint8_t code, std::string_view text);

    // Copies every field of other; returns this line.
    KRVLine& assign(const KRVLine& other);
    void copyFrom(const KRVLine& other) { *this = other; }

    // Sets the text line: used cleared, display = column - 1 blanks and the
    // text when column is above 0, else the text alone.
    void setText(std::uint8_t code, std::string_view text, int column);
    // Sets the attribute line, its display built like the text's.
    void setAttributeLine(std::uint8_t lead, std::string_view text, int column);
    void clearAttributeLine();

    // The display texts, marking them as taken.
    const std::string& takeDisplay();
    const std::string& takeAttributeDisplay();

    bool used = false;
    std::uint8_t code = 0;
    std::string text;
    std::string display;
    bool hasAttributes = false;
    bool attributesUsed = false;
    std::uint8_t lead = 0;  // "@", "A" to "K" (or any byte 64 to 127); 0 when none
    std::string attributeText;
    std::string attributeDisplay;

    friend bool operator==(const KRVLine&, const KRVLine&) = default;
};

}  // namespace orvalin::text
