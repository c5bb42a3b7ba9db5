// SPDX-License-Identifier: GPL-3.0-or-later
// Laying header data out into header lines, and rebuilding a section text
// with a freshly laid-out header block in place of its old one.
#include <algorithm>
#include <vector>

#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/lineformat/ProjectConstants.h"
#include "sgml/cells.h"

namespace orvalin::text {

namespace {

// Fills the fields of a page header with project, title, number, page and date texts and puts the
// finished lines into a section text in place of the old header. rebuildSectionWithHeader drives
// the work: it sets the family and the layout grid, has setHdrDataIntoLayout write the texts into
// area_, then joins the lines before the old block, the new block and the remaining text.
// position_ and block_ must already describe the header of that same section text. Rows and
// columns count from 1. Within a field, text splits at kHdrLineBreak marks if the marked parts
// fit, otherwise at blanks.
constexpr char kHardSpace = '\xB0';

// The result is a view into s, so it lasts no longer than the characters behind s.
std::string_view trimRight(std::string_view s, char c) {
    while (!s.empty() && s.back() == c)
        s.remove_suffix(1);
    return s;
}

// The next piece of text from pos that fits width cells, broken after the
// last blank before the limit. A word wider than the whole field is cut
// rather than left out, so no text of the header is lost.
std::string wrapToWidth(std::string_view text, size_t& pos, size_t width) {
    // pos does not move on this path, so a calling loop needs a bound of its own;
    // setHdrDataIntoLayout has its row limit.
    if (width == 0 || pos >= text.size())
        return {};
    std::vector<sgml::Cell> cells(text.size());
    sgml::textToCells(cells.data(), text, ' ');
    std::string piece(width, ' ');
    // start and last go in as the first text index and the last index of piece; after the call
    // they are read back as the place to continue from and the last index filled.
    int start = int(pos);
    int last = int(width) - 1;
    const int done = sgml::wrapCellsToWidth(cells, start, int(text.size()) - 1, piece, last, true);
    piece.resize(size_t(last + 1));
    pos = done ? text.size() : size_t(start);
    return piece;
}

// The project text of the master specification, or a leading part of it.
bool isMasterTitleText(std::string_view text) {
    if (text.empty() || text.size() > masterTitleEnglish.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A break mark and a blank compare as equal, so the answer does not depend on whether
        // breaksToBlanks has already run on the text.
        const char a = text[i] == kHdrLineBreak ? ' ' : text[i];
        const char b = masterTitleEnglish[i] == kHdrLineBreak ? ' ' : masterTitleEnglish[i];
        if (a != b)
            return false;
    }
    return true;
}

// Swaps one character for one, so a position already reached in the text stays right when this is
// called halfway through a field.
void breaksToBlanks(std::string& text, size_t from = 0) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == kHdrLineBreak)
            text[i] = ' ';
}

}  // namespace

// Decides whether a text is split at its own break marks (1) or wrapped (0). With width 5 and "|"
// for the mark, "AB|CDEFGH" gives 1, as the last part is left to wrapping; "ABCDEF|GH" gives 0,
// because 6 exceeds 5, and the text itself becomes "ABCDEF GH".
int checkSplitFields(std::string& text, int height, int width) {
    if (text.find(kHdrLineBreak) == std::string::npos)
        return 0;
    size_t start = 0;
    for (int part = 0; part < height; ++part) {
        const size_t brk = text.find(kHdrLineBreak, start);
        if (brk == std::string::npos)
            break;  // the part after the last break is not measured
        if (int(brk - start) > width) {
            breaksToBlanks(text);
            return 0;
        }
        start = brk + 1;
    }
    return 1;
}

// Takes the part up to the next break mark and moves start past the mark. The last part returns 0
// with start at the end of the text.
int nextSplitField(std::string& field, size_t& start, std::string_view text) {
    if (start > text.size())
        start = text.size();
    const size_t brk = text.find(kHdrLineBreak, start);
    if (brk == std::string_view::npos) {
        field.assign(text.substr(start));
        start = text.size();
        return 0;
    }
    field.assign(text.substr(start, brk - start));
    start = brk + 1;
    return 1;
}

// Writes items 1 to count into area_.lines. Limits are clamped first, so the row and column
// arithmetic below stays within the line slots; slots after the last row are emptied, so no line
// of an earlier layout remains.
int HDRUtils::setHdrDataIntoLayout(int count, int rows, int columns) {
    if (!headerRead_)
        return kNoHeaderRead;
    rows = std::clamp(rows, 0, HeaderLineArea::kSlots);
    columns = std::clamp(columns, 0, int(HeaderLineArea::kLineChars));
    count = std::clamp(count, 0, itemCount());
    for (int k = 1; k <= HeaderLineArea::kSlots; ++k)
        area_.lines[size_t(k)] = k <= rows ? std::string(size_t(columns), ' ') : std::string();

    const HdrData& d = block_.data;
    const bool french = languageMode == 1;
    const std::string& name = french ? d.projectFrench : d.projectEnglish;
    const bool csc = family == kHdrFamilyCSC;
    std::string projectRest;  // CSC: what of the project name P had no room for

    for (int n = 1; n <= count; ++n) {
        std::string text;
        switch (n) {
        case kHdrItemP:
            text = name;
            if (!csc && !d.projectLine2.empty()) {
                // The second line is joined in the way the name is already divided: a break mark
                // added to a name without marks would turn wrapping into splitting.
                text += text.find(kHdrLineBreak) != std::string::npos ? kHdrLineBreak : ' ';
                text += d.projectLine2;
            }
            break;
        case kHdrItemS: text = french ? d.titleFrench : d.titleEnglish; break;
        case kHdrItemSN: text = d.sectionNumber; break;
        case kHdrItemPg: text = d.page; break;
        case kHdrItemDt: text = d.date; break;
        case kHdrItemP2:
            text = projectRest;
            if (!d.projectLine2.empty()) {
                if (!text.empty())
                    text += projectRest.find(kHdrLineBreak) != std::string::npos ? kHdrLineBreak : ' ';
                text += d.projectLine2;
            }
            break;
        default: break;
        }
        if (!usable(n))
            continue;
        const HdrLayoutItem& it = items_[size_t(n - 1)];
        const int fc = it.firstCol;
        const int lc = std::min<int>(it.lastCol, columns);
        const int r1 = it.firstRow;
        const int r2 = std::min<int>(it.lastRow, rows);
        // Cutting the field to the given rows and columns can leave nothing of it. For CSC the
        // whole project name then passes to kHdrItemP2 through projectRest.
        if (fc > lc || r1 > r2) {
            if (n == kHdrItemP && csc)
                projectRest = text;
            continue;
        }
        const int width = lc - fc + 1;
        bool splitting;
        if (csc && n == kHdrItemS) {
            breaksToBlanks(text);
            splitting = false;
        } else {
            splitting = checkSplitFields(text, r2 - r1 + 1, width) == 1;
        }
        const bool masterProject = !csc && n == kHdrItemP && width >= 19 && isMasterTitleText(text);

        size_t pos = 0;
        int row = r1;
        for (; row <= r2 && pos < text.size(); ++row) {
            const int end = masterProject && row == r1 ? 18 : lc;
            const size_t room = size_t(end - fc + 1);
            std::string piece;
            if (splitting && text.find(kHdrLineBreak, pos) != std::string::npos) {
                nextSplitField(piece, pos, text);
                piece.resize(std::min(piece.size(), room));
                // In the CSC family just the first marked part keeps its own row. The marks after
                // it become blanks, so the rest wraps and what is left over can continue in
                // kHdrItemP2.
                if (csc && n == kHdrItemP) {
                    splitting = false;
                    breaksToBlanks(text, pos);
                }
            } else {
                piece = wrapToWidth(text, pos, room);
            }
            // Replaces as many characters as it writes, so the line keeps its length and the
            // neighbouring fields keep their columns.
            area_.lines[size_t(row)].replace(size_t(fc - 1), piece.size(), piece);
            // Blanks at the break are skipped so that the next row starts with text, and so that
            // trailing blanks alone do not use up a row.
            while (pos < text.size() && text[pos] == ' ')
                ++pos;
        }
        if (csc && n == kHdrItemP)
            projectRest = text.substr(std::min(pos, text.size()));
        // Moves the text of the rows just filled to the right edge. In a field 10 wide holding
        // "AB", last is 1 and shift is 8: eight blanks, then the first two characters, again 10 in
        // all.
        if (it.align == kHdrAlignRight)
            for (int r = r1; r < row; ++r) {
                std::string& line = area_.lines[size_t(r)];
                const std::string field = line.substr(size_t(fc - 1), size_t(width));
                const size_t last = field.find_last_not_of(' ');
                if (last == std::string::npos)
                    continue;
                const size_t shift = size_t(width) - 1 - last;
                line.replace(size_t(fc - 1), size_t(width), std::string(shift, ' ') + field.substr(0, size_t(width) - shift));
            }
    }
    // Runs after all fields are placed, since trimming earlier would break the column positions. A
    // blank row becomes one kHardSpace, and a leading blank is replaced by it, so no laid-out line
    // is empty or starts with an ordinary blank.
    for (int k = 1; k <= rows; ++k) {
        std::string& line = area_.lines[size_t(k)];
        line.resize(trimRight(line, ' ').size());
        if (line.empty())
            line = std::string(1, kHardSpace);
        else if (line[0] == ' ')
            line[0] = kHardSpace;
    }
    return 0;
}

int HDRUtils::rebuildSectionWithHeader(std::string* out, std::string_view text, const HdrLayout& layout) {
    if (!out)
        return kNoResultPlace;
    // Cleared before text is read, so text must not be a view into *out. The result is built apart
    // and moved in at the end; an error return therefore leaves *out empty.
    out->clear();
    // family must be set before setHdrDataIntoLayout, which chooses the CSC rules by it.
    family = hdrFamilyOfKind(layout.kind);
    variantCode = matchStdHdrLayout(layout);
    buildLayoutGrid(&layout);
    const int rows = std::clamp(int(layout.rows), 0, HeaderLineArea::kSlots);
    const int columns = std::clamp(int(layout.columns), 0, int(HeaderLineArea::kLineChars));
    if (const int rc = setHdrDataIntoLayout(layout.usableItemCount(), rows, columns); rc != 0)
        return rc;

    std::string result;
    result.reserve(text.size() + size_t(rows + 1) * 326);
    size_t at = 0;
    // The lines before the old header, as they are.
    for (int i = 1; i < position_.blockStart; ++i) {
        const size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos || lf - at >= kMaxCopiedLine)
            return kLineBeforeHeaderTooLong;
        result.append(text.substr(at, lf - at + 1));
        at = lf + 1;
    }
    // The old header block is left out.
    for (int i = 0; i < position_.blockLines; ++i) {
        const size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos)
            return kTextEndsInHeader;
        at = lf + 1;
    }
    if (position_.topRule) {
        result += position_.topRuleByte;
        result.append(size_t(columns), '_');
        result += "\r\n";
    }
    for (int k = 1; k <= rows; ++k) {
        // Appended as a character, because a string literal holding just NUL would add nothing.
        // Each header text line starts with this byte, and its attribute line, if flagged, follows
        // directly with attrCode as first byte.
        result += '\0';
        result.append(trimRight(area_.lines[size_t(k)], ' '));
        result += "\r\n";
        if (area_.attrFlag[size_t(k)]) {
            result += area_.attrCode[size_t(k)];
            result.append(trimRight(area_.attrText[size_t(k)], ' '));
            result += "\r\n";
        }
    }
    if (position_.bottomRule) {
        // Cut to the width, then filled up with underscores: "END" with 10 columns gives
        // "END_______".
        std::string closing = area_.closingText.substr(0, size_t(columns));
        closing.resize(size_t(columns), '_');
        result += position_.bottomRuleByte;
        result += closing;
        result += "\r\n";
    }
    copyLinesCRLF(result, text.substr(at));
    *out = std::move(result);
    return 0;
}

}  // namespace orvalin::text
