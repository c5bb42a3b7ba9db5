// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Text.h"

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"

namespace orvalin::sgml {

void Text::outputTo(SGMLParser& parser, LineWriter& writer) const {
    parser.layout().layoutText(text(), writer);
}

void Text::outputLabelsTo(LabelWriter* writer) const {
    if (writer)
        (*writer)(nullptr, getText(), 0);
}

bool Text::trim(bool leading, bool collapse, bool trailing, char c) {
    std::string out(text());
    if (out.empty())
        return false;
    const size_t before = out.size();
    if (leading) {
        size_t i = 0;
        while (i < out.size() && out[i] == c)
            ++i;
        out.erase(0, i);
    }
    if (collapse) {
        std::string joined;
        joined.reserve(out.size());
        for (char ch : out) {
            if (ch == ' ' && !joined.empty() && joined.back() == ' ')
                continue;
            joined += ch;
        }
        out = std::move(joined);
    }
    if (trailing) {
        while (!out.empty() && out.back() == c)
            out.pop_back();
    }
    if (out.size() == before)
        return false;
    assign(UString(out));
    return true;
}

}  // namespace orvalin::sgml
