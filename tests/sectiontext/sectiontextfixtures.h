#pragma once
// Small line-format sections built in the tests: a line is its code byte and
// text, an attribute line its lead and marks, each ended by a line feed.

#include <string>

namespace orvalin::text::testing {

// A text line with code `code`.
inline std::string codeLine(int code, const std::string& text) {
    return std::string(1, static_cast<char>(code)) + text + "\n";
}

// A line without code whose display is `text`.
inline std::string plainLine(const std::string& text) {
    return codeLine(0, text);
}

// An attribute line with lead `lead` ("@" for column 1).
inline std::string attributeLine(char lead, const std::string& marks) {
    return std::string(1, lead) + marks + "\n";
}

// Text placed so that its first character stands in display column `column`.
inline std::string at(std::size_t column, const std::string& text) {
    return std::string(column - 1, ' ') + text;
}

// Margin text in columns 1 to 21, then `body` from column 22 (layout 0).
inline std::string twoColumns(const std::string& margin, const std::string& body) {
    std::string line = margin;
    line.resize(21, ' ');
    return line + body;
}

}  // namespace orvalin::text::testing
