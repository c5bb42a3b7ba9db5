// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/KRVLine.h"

namespace orvalin::text {

namespace {

// Sets out to text after column - 1 blanks, in out's own storage: a reader
// fills the same line for every line of a text, so after the first few lines
// no line needs an allocation.
void setIndented(std::string& out, std::string_view text, int column) {
    out.assign(column > 1 ? static_cast<std::size_t>(column - 1) : 0, ' ');
    out.append(text);
}

}  // namespace

KRVLine::KRVLine(std::uint8_t code, std::string_view text) : code(code), text(text), display(text) {}

KRVLine& KRVLine::assign(const KRVLine& other) {
    *this = other;
    return *this;
}

void KRVLine::setText(std::uint8_t newCode, std::string_view newText, int column) {
    used = false;
    code = newCode;
    text.assign(newText);
    setIndented(display, newText, column);
}

void KRVLine::setAttributeLine(std::uint8_t newLead, std::string_view newText, int column) {
    attributesUsed = false;
    hasAttributes = true;
    lead = newLead;
    attributeText.assign(newText);
    setIndented(attributeDisplay, newText, column);
}

void KRVLine::clearAttributeLine() {
    attributesUsed = false;
    hasAttributes = false;
    lead = 0;
    attributeText.clear();
    attributeDisplay.clear();
}

const std::string& KRVLine::takeDisplay() {
    used = true;
    return display;
}

const std::string& KRVLine::takeAttributeDisplay() {
    attributesUsed = true;
    return attributeDisplay;
}

}  // namespace orvalin::text
