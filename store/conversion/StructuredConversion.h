// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's structured conversions done by the structured master reader: a
// structured section body becomes line-format text (its ruler line first, as
// the store expects). The parser is borrowed: the program has one, and one
// parse runs at a time.

#include <string>

#include "sgml/SGMLParser.h"
#include "store/projectfile/StoreServices.h"

namespace orvalin::store {

class ParserStructuredConverter : public StructuredConverter {
public:
    explicit ParserStructuredConverter(sgml::SGMLParser& parser) : parser_(parser) {}
    // The output grows as the text needs; a parse that writes nothing is an
    // error (kConversionFailed), never an empty section.
    int convertSection(std::string_view structured, const OutputFilter& filter, bool french, int numberFormatMode,
                       std::string* lineText) override;

private:
    sgml::SGMLParser& parser_;
    std::string text_;
};

}  // namespace orvalin::store
