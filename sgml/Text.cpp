// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Text.h"

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"

namespace orvalin::sgml {

void Text::outputTo(SGMLParser& parser, LineWriter& writer) const {
    LayoutEngine& engine = parser.layout();
    engine.layoutText(text_, engine.textAttr(), writer);
}

void Text::outputLabelsTo(LabelWriter* writer) const {
    if (writer)
        (*writer)(nullptr, text_.c_str(), 0);
}

bool Text::trim(bool leading, bool collapse, bool trailing, char c) {
    if (text_.empty())
        return false;
    const size_t before = text_.size();
    if (leading) {
        size_t i = 0;
        while (i < text_.size() && text_[i] == c)
            ++i;
        text_.erase(0, i);
    }
    if (collapse) {
        std::string out;
        out.reserve(text_.size());
        for (char ch : text_) {
            if (ch == ' ' && !out.empty() && out.back() == ' ')
                continue;
            out += ch;
        }
        text_ = std::move(out);
    }
    if (trailing) {
        while (!text_.empty() && text_.back() == c)
            text_.pop_back();
    }
    text_.shrink_to_fit();
    return text_.size() != before;
}

}  // namespace orvalin::sgml
