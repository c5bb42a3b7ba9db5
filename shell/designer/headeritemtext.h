// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a header item pane shows and what it decides, without the widget:
// the width-marker line under an item, the padded window text, the overflow
// tests, the row ruler's text, the designer frame's height and its texts.

#include <string>
#include <string_view>
#include <vector>

namespace orvalin::shell::designer {

// The width-marker line of an item w columns wide, exactly w characters
// ("<-7-->", "<-------25 cols------->"); empty below 3 columns.
std::string markerLine(int w);

struct ItemTextShape {
    int rows = 1;             // the rows the text is shown in
    bool countBreaks = true;  // every line feed of the text is a line (false: the text is one line)
    int width = 1;            // the item's columns
    bool marker = false;      // show the marker line below the item
    bool rightAligned = false;
};
// The pane's window text: the (right-aligned) text, line feeds down to the
// row below the item's last row, then the marker line.
std::string itemWindowText(const std::string& text, const ItemTextShape& shape);

// The pane's lines as shown; marker: the last line is the marker line.
// Too wide: the longest line has more than columns + 1 characters.
bool itemTooWide(const std::vector<std::string>& lines, int columns, bool marker);
// Too tall: more non-empty lines from the top (up to the first empty one) than rows.
bool itemTooTall(const std::vector<std::string>& lines, int rows, bool marker);
// The pane's lines joined by line feeds, trailing line feeds dropped.
std::string joinPaneLines(const std::vector<std::string>& lines);
std::vector<std::string> splitLines(std::string_view text);

// The row ruler: "^", the rows, a "|" for each row beyond 3, "v".
std::string rowRulerText(int rows);

// The designer frame's height: 116 (KRV) or 124 (CSC) pixels for three rows,
// 18 more for every further row.
int designerFrameHeight(int family, int rows);

std::string designerTitle(bool french, const std::string& projectTitle);
// Shown when the designer is closed in the middle of a change or resize.
std::string unsavedHeaderWarning(bool french);
std::string resizeCaption(bool french, bool inMode);
std::string changeCaption(bool french, bool inMode);

}  // namespace orvalin::shell::designer
