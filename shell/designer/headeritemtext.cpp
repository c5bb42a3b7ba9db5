// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/designer/headeritemtext.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::shell::designer {

// Widths 3 to 9 have fixed forms because the count and its word would not fit the general pattern;
// from 10 up the line is put together from its parts.
std::string markerLine(int w) {
    if (w < 3)
        return {};
    const std::string n = std::to_string(w);
    switch (w) {
    case 3: return "<" + n + ">";
    case 4: return "<" + n + "->";
    case 5: return "<-" + n + "->";
    case 6: return "<-" + n + "-->";
    case 7: return "<--" + n + "-->";
    case 8: return "<--" + n + "--->";
    case 9: return "<-" + n + " col->";
    default: break;
    }
    // "<-", hyphens, the count and its word, hyphens, "->": the word is cut
    // down where the count leaves no room for it, so the line is never wider
    // than the item.
    std::string label = n + " cols";
    // The 4 stands for the two arrow ends. At width 10, "10 cols" would need 11 characters, so it
    // becomes "10 col" and the line is "<-10 col->".
    if (int(label.size()) + 4 > w)
        label = n + " col";
    if (int(label.size()) + 4 > w)
        label = n;
    const int fill = std::max(0, w - 4 - int(label.size()));
    // The left side gets its share first and the right side takes what remains, so the total stays
    // w. At width 20 the fill is 9, with 5 hyphens on the left and 4 on the right: 2 + 5 + 7 + 4 +
    // 2 = 20.
    const int left = std::min(fill, std::max(0, (w - 10) / 2));
    return "<-" + std::string(size_t(left), '-') + label + std::string(size_t(fill - left), '-') + "->";
}

std::string itemWindowText(const std::string& text, const ItemTextShape& shape) {
    int lines = text.empty() ? 0 : 1;
    if (shape.countBreaks)
        lines += int(std::count(text.begin(), text.end(), '\n'));
    const std::string marker = shape.marker ? markerLine(shape.width) : std::string();
    std::string padding;
    const int d = lines + (text.empty() ? 1 : 0);
    if (d < shape.rows)
        padding.assign(size_t(shape.rows - d), '\n');
    std::string shown = text;
    // The test also keeps the unsigned subtraction below from wrapping; a text as long as the
    // width or longer stays as it is.
    if (shape.rightAligned && int(text.size()) < shape.width)
        shown = std::string(size_t(shape.width) - text.size(), ' ') + text;
    return shown + padding + (marker.empty() ? std::string() : "\n" + marker);
}

bool itemTooWide(const std::vector<std::string>& lines, int columns, bool marker) {
    // The marker line is not part of the item's text and must not count. The empty test keeps
    // size() - 1 from wrapping to a huge count.
    const size_t count = marker && !lines.empty() ? lines.size() - 1 : lines.size();
    size_t longest = 0;
    for (size_t i = 0; i < count; ++i)
        longest = std::max(longest, lines[i].size());
    return int(longest) > columns + 1;
}

bool itemTooTall(const std::vector<std::string>& lines, int rows, bool marker) {
    const size_t count = marker && !lines.empty() ? lines.size() - 1 : lines.size();
    int filled = 0;
    // The first empty line ends the count, so text below a gap is not seen: "A", "", "B" counts as
    // 1 line.
    for (size_t i = 0; i < count && !lines[i].empty(); ++i)
        ++filled;
    return filled > rows;
}

std::string joinPaneLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    // Empty lines at the end go, such as the padding below a short text, while those at the start
    // or between lines stay: "A", "", "B", "" gives "A", an empty line and "B".
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Returns at least one line: an empty text gives one empty line, and "A" with a line feed after it
// gives "A" and an empty line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos)
            return lines;
        start = nl + 1;
    }
}

std::string rowRulerText(int rows) {
    std::string s = "^\n" + std::to_string(rows);
    // The arrows and the number take three lines, so from 3 rows up the ruler has as many lines as
    // rows: 5 rows give "^", "5", two bars and "v". Fewer rows still give three lines.
    for (int r = 3; r < rows; ++r)
        s += "\n|";
    return s + "\nv";
}

int designerFrameHeight(int family, int rows) {
    const int base = family == 2 ? 124 : 116;
    // Zero rows give the height for three instead of shrinking the frame. Fewer than three do
    // shrink it: 1 row with a base of 116 gives 80.
    return rows != 0 ? base + (rows - 3) * 18 : base;
}

std::string designerTitle(bool french, const std::string& projectTitle) {
    return (french ? "En-tête de sections du projet " : "Section Header of project ") + projectTitle;
}

std::string unsavedHeaderWarning(bool french) {
    return french ? "Attention : vos modifications de l'en-tête n'ont pas été enregistrées ; enregistrez-les ou "
                    "abandonnez-les."
                  : "Warning: Your header change(s) were not saved, please save or discard your changes.";
}

// In the mode the caption is the same in both languages; french counts only outside it.
std::string resizeCaption(bool french, bool inMode) { return inMode ? "Cancel" : (french ? "Tailler" : "Resize"); }
std::string changeCaption(bool french, bool inMode) { return inMode ? "OK" : (french ? "Modifier" : "Change"); }

}  // namespace orvalin::shell::designer
