// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run of character data of an element, in section-text bytes.

#include <string>
#include <string_view>

#include "sgml/LayoutTypes.h"
#include "sgml/Tag.h"

namespace orvalin::sgml {

class Text : public Node {
public:
    explicit Text(std::string_view text = {}) : text_(text) {}

    const char* className() const override { return "Text"; }
    bool isText() const override { return true; }

    const std::string& text() const { return text_; }
    std::string& text() { return text_; }
    int length() const { return static_cast<int>(text_.size()); }

    // Lays the text out with the top text attribute of the parser's engine.
    void outputTo(SGMLParser& parser, LineWriter& writer) const;
    // Hands the text to the label writer as paragraph text.
    void outputLabelsTo(LabelWriter* writer) const;

    // Drops leading and/or trailing occurrences of c; with collapse, every
    // run of two or more blanks becomes one blank. True when anything went.
    bool trim(bool leading, bool collapse, bool trailing, char c = ' ');

private:
    std::string text_;
};

}  // namespace orvalin::sgml
