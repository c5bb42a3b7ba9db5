// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Text.h"

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"

namespace orvalin::sgml {

// Passes a run of character data on to the layout engine or a label writer, and trims it by
// narrowing a view of the current characters that is stored back once, at the end, only if
// something was removed.
void Text::outputTo(SGMLParser& parser, LineWriter& writer) const {
    parser.layout().layoutText(text(), writer);
}

void Text::outputLabelsTo(LabelWriter* writer) const {
    if (writer)
        (*writer)(nullptr, getText(), 0);
}

bool Text::trim(bool leading, bool collapse, bool trailing, char c) {
    std::string_view out = text();
    if (out.empty())
        return false;
    const size_t before = out.size();
    if (leading) {
        size_t i = 0;
        while (i < out.size() && out[i] == c)
            ++i;
        out.remove_prefix(i);
    }
    // Only a run of blanks needs a new string; otherwise the kept characters
    // are a slice of the old ones.
    std::string joined;
    // Blanks are collapsed whatever c is: with c a blank, "  a  b " becomes "a  b " above, "a b "
    // here and "a b" below.
    if (collapse && out.find("  ") != std::string_view::npos) {
        joined.reserve(out.size());
        for (char ch : out) {
            if (ch == ' ' && !joined.empty() && joined.back() == ' ')
                continue;
            joined += ch;
        }
        out = joined;
    }
    if (trailing) {
        while (!out.empty() && out.back() == c)
            out.remove_suffix(1);
    }
    // The steps above only remove characters, so an equal size means unchanged text.
    if (out.size() == before)
        return false;
    replaceText(out);
    return true;
}

}  // namespace orvalin::sgml
