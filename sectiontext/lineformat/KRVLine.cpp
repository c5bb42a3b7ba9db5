// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/KRVLine.h"

namespace orvalin::text {

namespace {

std::string indented(std::string_view text, int column) {
    std::string out;
    if (column > 1) {
        out.reserve(static_cast<std::size_t>(column - 1) + text.size());
        out.append(static_cast<std::size_t>(column - 1), ' ');
    }
    out.append(text);
    return out;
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
    display = indented(newText, column);
}

void KRVLine::setAttributeLine(std::uint8_t newLead, std::string_view newText, int column) {
    attributesUsed = false;
    hasAttributes = true;
    lead = newLead;
    attributeText.assign(newText);
    attributeDisplay = indented(newText, column);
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
