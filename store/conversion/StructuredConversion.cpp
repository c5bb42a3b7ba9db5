// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/conversion/StructuredConversion.h"

#include <climits>

namespace orvalin::store {

int ParserStructuredConverter::convertSection(std::string_view structured, const OutputFilter& filter, bool french,
                                              int numberFormatMode, std::string* lineText) {
    if (lineText)
        lineText->clear();
    if (structured.empty() || structured.size() > static_cast<size_t>(INT_MAX))
        return kConversionFailed;
    // The parser reads the text after this call too (statistics, summaries
    // and header fields stay for the workspace), so it gets a copy that
    // lives until the next conversion.
    text_.assign(structured);
    const int length = static_cast<int>(text_.size());
    parser_.setInputBuffer(text_.data(), length);
    sgml::OutputFilter parserFilter;
    parserFilter.filter = filter.kind;
    std::string out;
    const int rc = parser_.convertSection(french ? 1 : 0, 0, 0, numberFormatMode, lineText ? &out : nullptr, length,
                                          &parserFilter);
    if (rc == sgml::kNothingConverted)
        return kConversionFailed;
    if (rc != 0)
        return rc < 0 ? rc : kConversionFailed;
    if (lineText)
        *lineText = std::move(out);
    return 0;
}

}  // namespace orvalin::store
