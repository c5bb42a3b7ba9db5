// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header of a structured section as the running-header code asks for it:
// the parser reads up to the first section heading and hands over its number,
// titles and issue date. The parser is borrowed.

#include <string>

#include "sectiontext/headers/HDRUtils.h"
#include "sgml/SGMLParser.h"

namespace orvalin::sgml {

class ParserHeaderReader : public text::StructuredHeaderReader {
public:
    explicit ParserHeaderReader(SGMLParser& parser) : parser_(parser) {}
    int readHeaderFromFile(const std::string& path, text::StructuredHeaderFields& out) override;
    int readHeaderFromBuffer(std::string_view text, text::StructuredHeaderFields& out) override;

private:
    void take(text::StructuredHeaderFields& out) const;
    SGMLParser& parser_;
    std::string text_;  // the text the parser reads, kept until the next read
};

}  // namespace orvalin::sgml
