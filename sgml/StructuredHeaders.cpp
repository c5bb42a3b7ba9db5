// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/StructuredHeaders.h"

#include <climits>

namespace orvalin::sgml {

void ParserHeaderReader::take(text::StructuredHeaderFields& out) const {
    out.titleEnglish = parser_.titleEN;
    out.titleFrench = parser_.titleFR;
    out.number = parser_.number;
    out.issueDate = parser_.issueDate;
}

int ParserHeaderReader::readHeaderFromFile(const std::string& path, text::StructuredHeaderFields& out) {
    // Cleared first, so a failed read leaves empty fields instead of those of an earlier call.
    out = {};
    parser_.setInputFile(path);
    const int rc = parser_.readHeaderFromFile(0);
    if (rc == 0)
        take(out);
    return rc;
}

int ParserHeaderReader::readHeaderFromBuffer(std::string_view text, text::StructuredHeaderFields& out) {
    out = {};
    // The parser takes the length as an int, so a longer text is refused before the cast below
    // could change its value; out is already cleared by then.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return kParseRefused;
    text_.assign(text);
    parser_.setInputBuffer(text_.data(), static_cast<int>(text_.size()));
    const int rc = parser_.readHeaderFromBuffer();
    if (rc == 0)
        take(out);
    return rc;
}

}  // namespace orvalin::sgml
