// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run of character data of an element, in section-text bytes: a counted
// string that lays itself out.

#include <string>
#include <string_view>

#include "sgml/LineWriter.h"
#include "sgml/Tag.h"
#include "sgml/UString.h"

namespace orvalin::sgml {

class Text : public Node, public UString {
public:
    explicit Text(std::string_view text = {}) : UString(text) {}

    bool isText() const override { return true; }

    // Lays the text out with the top text attribute of the parser's engine.
    void outputTo(SGMLParser& parser, LineWriter& writer) const;
    // Hands the text to the label writer as paragraph text.
    void outputLabelsTo(LabelWriter* writer) const;

    // Drops leading and/or trailing occurrences of c; with collapse, every
    // run of two or more blanks becomes one blank. True when anything went;
    // an empty string is left as it is.
    bool trim(bool leading, bool collapse, bool trailing, char c = ' ');
};

}  // namespace orvalin::sgml
