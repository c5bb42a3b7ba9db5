// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the running header of a line-format section text: finding its
// lines, fitting the item rows and borders to the text found, and cutting
// each line into the items by the letter grid.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/lineformat/ProjectConstants.h"

namespace orvalin::text {

namespace {

// Besides leading attribute lines, this value is the threshold in collectHeaderLines: a line whose
// code lies below it is stored as header text even when its body holds nothing but marks.
constexpr unsigned char kAttrLead = '@';
constexpr unsigned char kHardSpace = 0xB0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes of s from at as one word.
uint64_t wordAt(std::string_view s, size_t at) {
    // Copying through memcpy keeps the read legal at an unaligned address. There is no bounds
    // check, so the caller must make sure that at + 8 <= s.size().
    uint64_t w;
    std::memcpy(&w, s.data() + at, sizeof w);
    return w;
}

// The multiplication puts c into all eight bytes, so '_' (0x5F) gives 0x5F5F5F5F5F5F5F5F. As the
// bytes are equal, comparing with wordAt does not depend on byte order. The cast to unsigned char
// keeps a byte above 0x7F from being sign-extended into the product.
constexpr uint64_t repeated(char c) { return 0x0101010101010101u * static_cast<unsigned char>(c); }

// s less its trailing bytes c; a rule line of underscores or a line padded
// with blanks is gone over eight bytes at a time.
std::string_view trimRight(std::string_view s, char c) {
    const uint64_t all = repeated(c);
    // Whole words go first and the byte loop below finishes the rest, at most seven bytes: 19
    // trailing blanks take two words and three single bytes.
    while (s.size() >= 8 && wordAt(s, s.size() - 8) == all)
        s.remove_suffix(8);
    while (!s.empty() && s.back() == c)
        s.remove_suffix(1);
    return s;
}

// Whether every byte of s is a bold, underline or (with blanks) blank
// mark; runs of underscores and blanks (the rules and the padding of a
// header) are gone over eight bytes at a time.
bool onlyMarks(std::string_view s, bool blanks) {
    // A blank counts as a mark just when the caller asks for it: isClosingRule must reject a rule
    // with blanks inside, while holdsTextBesideMarks must look past them.
    const auto mark = [blanks](char c) { return c == '_' || c == '*' || c == '%' || (blanks && c == ' '); };
    size_t at = 0;
    for (; at + 8 <= s.size(); at += 8) {
        const uint64_t w = wordAt(s, at);
        if (w == repeated('_') || (blanks && w == repeated(' ')))
            continue;
        // A word that is not a uniform run may still be a mix of marks such as "__**__%%", so its
        // bytes are tested singly before the line is rejected.
        for (size_t i = at; i < at + 8; ++i)
            if (!mark(s[i]))
                return false;
    }
    for (; at < s.size(); ++at)
        if (!mark(s[at]))
            return false;
    // An empty s ends up here too and counts as marks only. That is why a bare '@' line passes
    // isClosingRule.
    return true;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return trimRight(s, ' ');
}

// The next line of text from at, without its LF (nor the CR before it) and
// cut to the longest line kept; false when no LF follows (reading stops).
bool nextLine(std::string_view text, size_t& at, std::string_view& line) {
    if (at >= text.size())
        return false;
    // A last line without LF is not delivered, and at stays where it was. Callers therefore see an
    // unterminated tail as the end of the text.
    const size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos)
        return false;
    line = text.substr(at, lf - at);
    at = lf + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // The cut can fall inside a run of padding, so blanks are trimmed again, but just for lines
    // that were cut.
    if (line.size() > kMaxCopiedLine)
        line = trimRight(line.substr(0, kMaxCopiedLine), ' ');
    return true;
}

// An empty line and a line starting with a zero byte both give code 0, so the tests for code 0
// below treat them alike.
unsigned char codeOf(std::string_view line) { return line.empty() ? 0 : static_cast<unsigned char>(line[0]); }
std::string_view bodyOf(std::string_view line) { return line.empty() ? line : line.substr(1); }

// A '@' line holding nothing but underscores (and trailing blanks).
bool isRuleLine(std::string_view line) {
    // Blanks have to go before the underscores, because padding after the rule would otherwise
    // stop the second trim. A '@' with an empty body also counts as a rule.
    return codeOf(line) == kAttrLead && trimRight(trimRight(bodyOf(line), ' '), '_').empty();
}

// A '@' line of underscores, or of underscores, '*' and '%'.
bool isClosingRule(std::string_view line) {
    return codeOf(line) == kAttrLead && onlyMarks(trimRight(bodyOf(line), ' '), false);
}

bool isIdLine(std::string_view line) {
    return codeOf(line) == 0 &&
           ((line.size() > 2 && line[2] == '-') || line.find("Sect") == std::string_view::npos);
}

bool isFormatLine(std::string_view line) { return codeOf(line) == 0 && line.size() > 1 && line[1] == 3; }

// The line as the editor shows it: blanks up to the start column of its code
// (or attribute lead), hard spaces as blanks, no trailing blanks.
// Written into out, which keeps its room from line to line.
void displayText(std::string& out, std::string_view line, int family) {
    // Codes 1 to 11 and the letters 'A' to 'K' lead to the same eleven tab stops, so a text line
    // and its attribute line start in the same column. Other codes, '@' among them, leave column
    // at 0 and get no indent.
    const unsigned char code = codeOf(line);
    const std::string_view body = bodyOf(line);
    const int row = family == kHdrFamilyCSC ? 1 : 0;
    int column = 0;
    if (code >= 1 && code <= 11)
        column = projectTabStop(row, code - 1);
    else if (code >= 'A' && code <= 'K')
        column = projectTabStop(row, code - 'A');
    // Columns count from 1, so a start column of 9 means eight blanks in front of the body. The
    // assign also drops the text left in out from the previous line.
    out.assign(column > 1 ? size_t(column - 1) : 0, ' ');
    out.append(body);
    // Hard spaces are rare in a header: looked for before going over the line.
    if (out.find(static_cast<char>(kHardSpace)) != std::string::npos)
        for (char& c : out)
            if (static_cast<unsigned char>(c) == kHardSpace)
                c = ' ';
    // Trimming comes after the hard spaces were turned into blanks; a line ending in hard spaces
    // would otherwise keep a false length, and the border checks rely on line lengths.
    out.resize(trimRight(out, ' ').size());
}

// Whether a line holds more than bold, underline and blank marks.
bool holdsTextBesideMarks(std::string_view body) { return !onlyMarks(body, true); }

// The letters "page", one or more blanks and digits that end the line.
bool pageTextAt(std::string_view line, size_t p) {
    static constexpr std::string_view kPage = "page";
    if (p + 4 > line.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(line[p + i])) != kPage[i])
            return false;
    // At least one blank must follow the word and the digits must reach the end of the line: "Page
    // 12" matches, "Pages 12", "Page 12a" and "Page 12 " do not. Display lines carry no trailing
    // blanks, so the last case does not arise for them.
    size_t q = p + 4;
    if (q >= line.size() || line[q] != ' ')
        return false;
    while (q < line.size() && line[q] == ' ')
        ++q;
    if (q >= line.size())
        return false;
    for (; q < line.size(); ++q)
        if (!isDigit(line[q]))
            return false;
    return true;
}

// Reads four bytes from p without a bounds check; holdsHeaderDate makes sure they exist. Years
// 1000 to 2999 pass.
bool yearAt(std::string_view s, size_t p) {
    return (s[p] == '1' || s[p] == '2') && isDigit(s[p + 1]) && isDigit(s[p + 2]) && isDigit(s[p + 3]);
}

bool monthAt(std::string_view s, size_t p) {
    if (!isDigit(s[p]) || !isDigit(s[p + 1]))
        return false;
    const int month = (s[p] - '0') * 10 + (s[p + 1] - '0');
    return month >= 1 && month <= 12;
}

bool dayAt(std::string_view s, size_t p) {
    if (!isDigit(s[p]) || !isDigit(s[p + 1]))
        return false;
    const int day = (s[p] - '0') * 10 + (s[p + 1] - '0');
    return day >= 1 && day <= 31;
}

}  // namespace

// Returns the column counted from 1, which leaves 0 free for "not found". Capital 'P' is tried
// over the whole line before small 'p', so the result need not be the leftmost match in a line
// holding both.
int findPageText(std::string_view line) {
    for (char first : {'P', 'p'})
        for (size_t p = line.find(first); p != std::string_view::npos; p = line.find(first, p + 1))
            if (pageTextAt(line, p))
                return int(p) + 1;
    return 0;
}

// Slides a window of ten bytes over s and tries three orders: 2024-03-15, 03/15/2024 and
// 15/03/2024. The two separator bytes are not looked at, and the day is checked against 31
// whatever the month.
bool holdsHeaderDate(std::string_view s) {
    if (s.size() < 10)
        return false;
    // The bound keeps ten bytes available from p, which the unchecked reads in yearAt, monthAt and
    // dayAt need: the furthest one is at p + 9.
    for (size_t p = 0; p + 10 <= s.size(); ++p) {
        if (yearAt(s, p) && monthAt(s, p + 5) && dayAt(s, p + 8))
            return true;
        if (monthAt(s, p) && dayAt(s, p + 3) && yearAt(s, p + 6))
            return true;
        if (dayAt(s, p) && monthAt(s, p + 3) && yearAt(s, p + 6))
            return true;
    }
    return false;
}

// ---- collecting the lines ---------------------------------------------------

int HDRUtils::collectHeaderLines(HeaderLineArea& area, HeaderPosition& pos, std::string_view text) const {
    enum { Before, In, After } state = Before;
    // The number of the first header line if a format line, an id line and a top rule all precede
    // it. It goes down as one of them proves absent: a format line and an id line followed by text
    // move it from 4 to 3.
    int expected = 4;
    // The first line on which the end of the header is looked for. It moves together with expected
    // and stays two above it, so a blank line or rule among the first two header lines cannot
    // close the header.
    int last = 6;
    // The most rows an item takes, worked out when a blank line asks for it.
    int maxHeight = 0;
    const auto mostRows = [&] {
        if (maxHeight == 0) {
            maxHeight = 1;
            for (int n = 1; n <= itemCount(); ++n)
                if (usable(n))
                    maxHeight = std::max(maxHeight, int(hdrItemHeight(items_[size_t(n - 1)])));
        }
        return maxHeight;
    };

    // Slots count from 1 in the area's arrays. lastHeaderSlot can lag behind slots, because a line
    // too long for one slot uses up two.
    int slots = 0;
    int lastHeaderSlot = 0;
    int attributes = 0;
    int lineNo = 0;
    size_t at = 0;
    int ruleLine = 0;
    const auto end = [&](int linesInBlock, bool closing) {
        state = After;
        pos.lineCount = linesInBlock - attributes;
        pos.blockStart = pos.topRule ? ruleLine : pos.firstLine;
        pos.blockLines = pos.firstLine + linesInBlock + (closing ? 1 : 0) - pos.blockStart;
    };
    std::string display;
    // While no header has begun, reading is bounded by last; once inside, it goes on until an end
    // condition, a full area or the lack of a further LF.
    while (state == In || (state == Before && lineNo < last)) {
        std::string_view line;
        if (!nextLine(text, at, line))
            break;
        ++lineNo;
        const unsigned char code = codeOf(line);
        if (lineNo == 1) {
            // The order of the tests matters: a format line also has code 0 and would mostly pass
            // as an id line. If none of the three matches, expected becomes 1 and the header
            // begins right here.
            if (isFormatLine(line)) {
                pos.formatLine = 1;
            } else if (isIdLine(line)) {
                pos.idLine = 1;
                --expected, --last;
            } else if (isRuleLine(line)) {
                pos.topRule = 1;
                pos.topRuleByte = char(code);
                ruleLine = lineNo;
                expected -= 2, last -= 2;
            } else {
                expected -= 3, last -= 3;
            }
        } else if (lineNo == 2 && state == Before) {
            if (isIdLine(line)) {
                pos.idLine = 1;
            } else if (isRuleLine(line)) {
                pos.topRule = 1;
                pos.topRuleByte = char(code);
                ruleLine = lineNo;
                if (!pos.idLine)
                    --expected, --last;
            } else {
                // The header begins on this line.
                const int shift = expected - 2;
                expected -= shift, last -= shift;
            }
        }
        displayText(display, line, family);
        // A blank line of code 0 among the first three neither starts the header nor takes a slot,
        // even when the header has already begun.
        if (lineNo <= 3 && code == 0 && display.empty())
            continue;
        if (lineNo == 3 && state == Before) {
            if (isRuleLine(line)) {
                pos.topRule = 1;
                pos.topRuleByte = char(code);
                ruleLine = lineNo;
            } else if (last > 5) {
                --expected, --last;
            }
        }
        // A rule within the first three lines belongs to the top of the block, so it must not
        // become the first header line even if its number has reached expected.
        if (state == Before && lineNo >= expected && !(lineNo <= 3 && isRuleLine(line) && pos.topRule)) {
            state = In;
            pos.firstLine = lineNo;
        }
        if (state != In)
            continue;

        const std::string_view body = bodyOf(line);
        if (lineNo >= last) {
            // A blank line ends the header only after as many slots are filled as the tallest
            // usable item has rows. Before that it is stored as an empty row, so that the rows
            // below keep their numbers. The ending blank line is not counted in the block.
            if (code == 0 && trimRight(body, ' ').empty() && slots >= mostRows()) {
                end(lineNo - pos.firstLine, false);
                break;
            }
            // The closing rule counts in blockLines but not in lineCount, hence the true passed to
            // end. Its text is kept apart from the slots.
            if (isClosingRule(line)) {
                pos.bottomRule = 1;
                pos.bottomRuleByte = char(code);
                area.closingText.assign(display, 0, HeaderLineArea::kLineChars);
                end(lineNo - pos.firstLine, true);
                break;
            }
        }
        if (code < kAttrLead || holdsTextBesideMarks(body)) {
            if (slots >= HeaderLineArea::kSlots) {
                // No more room: the header ends before this line.
                end(lineNo - pos.firstLine, false);
                break;
            }
            ++slots;
            lastHeaderSlot = slots;
            area.lines[size_t(slots)].assign(display, 0, HeaderLineArea::kLineChars);
            // A line longer than a slot is cut and also uses up the next slot, which stays as the
            // caller cleared it. An attribute line that follows still goes to the slot with the
            // text, through lastHeaderSlot.
            if (display.size() > HeaderLineArea::kLineChars && slots < HeaderLineArea::kSlots)
                ++slots;
        } else {
            // An attribute line is counted even when no text line precedes it, because end
            // subtracts the count from the lines of the block; its content is kept just when there
            // is a slot to attach it to.
            ++attributes;
            if (lastHeaderSlot > 0) {
                area.attrFlag[size_t(lastHeaderSlot)] = 1;
                area.attrCode[size_t(lastHeaderSlot)] = char(code);
                area.attrText[size_t(lastHeaderSlot)].assign(body.substr(0, HeaderLineArea::kLineChars));
            }
        }
    }
    // The text ran out inside the header. The last line read belongs to the block, so one more is
    // counted than at the ends above, where the current line is left out.
    if (state == In)
        end(lineNo - pos.firstLine + 1, false);
    return slots;
}

int HDRUtils::readLineFormatHeader(std::string_view text, bool join) { return readLineFormatHeader(text, join, nullptr); }

// Returns null for a shape not kept yet; readLineFormatHeader and readTitleAndNumber then do the
// full fitting.
const HdrFitMemo::Fit* HdrFitMemo::find(const std::string& key) const {
    const auto it = fits_.find(key);
    return it == fits_.end() ? nullptr : &it->second;
}

void HdrFitMemo::keep(const std::string& key, Fit fit) {
    // Once kMaxShapes fits are held, new ones are dropped and the old ones stay, so later headers
    // of new shapes are simply fitted again.
    if (fits_.size() < kMaxShapes)
        fits_.emplace(key, std::move(fit));
}

void HdrFitMemo::shapeOf(std::string& shape, const HeaderLineArea& area, int count,
                         const std::array<HdrLayoutItem, kHdrLayoutItemSlots>& items) {
    // The items come first in the key, as raw bytes, because the fitting starts from their rows
    // and columns: equal blanks under different items must not share a fit.
    shape.assign(reinterpret_cast<const char*>(items.data()), sizeof(HdrLayoutItem) * items.size());
    for (int k = 1; k <= std::clamp(count, 0, HeaderLineArea::kSlots); ++k) {
        const std::string& line = area.lines[size_t(k)];
        const size_t at = shape.size();
        shape.resize(at + line.size() + 1);
        char* out = shape.data() + at;
        // The border checks and the fitting ask only whether a cell is blank and how long the line
        // is, so other characters become '#': "AB  C" is stored as "##  #|". As '|' cannot come
        // from the text, it marks the line ends without doubt, and headers with different wording
        // can share one fit.
        for (const char c : line)
            *out++ = c == ' ' ? ' ' : '#';
        *out = '|';
    }
}

int HDRUtils::readLineFormatHeader(std::string_view text, bool join, HdrFitMemo* fits) {
    area_.clear();
    position_ = HeaderPosition();
    linesStored_ = 0;
    widthUsed_ = std::max(items_[kHdrItemS - 1].lastCol, items_[kHdrItemSN - 1].lastCol);
    area_.width = widthUsed_;
    const int count = collectHeaderLines(area_, position_, text);
    // checkItemBorders limits its rows by linesStored_, so this must be set before the borders are
    // checked.
    linesStored_ = count;
    // Without header lines the items, the grid and headerRead_ stay as they were, while the area
    // and the position have already been reset.
    if (count == 0)
        return 0;
    // The rows follow the lines' texts (a page, a date); the fitting then
    // follows the rows and where the lines are blank.
    if (count > 3)
        assignHeaderRows(area_, count);
    const HdrFitMemo::Fit* known = nullptr;
    if (fits) {
        // The key is built after the rows are assigned and before the fitting. Row assignment
        // looks at letters and digits that the shape no longer shows, and the fitting changes
        // items_, so a key taken later would not match the next header of this shape.
        HdrFitMemo::shapeOf(fits->shape, area_, count, items_);
        known = fits->find(fits->shape);
    }
    if (known) {
        items_ = known->items;
        grid_ = known->grid;
        extractItemTextsAt(area_, count, join, known->spans);
    } else {
        // Moved rows make the letter grid stale; with three lines or fewer the rows were not
        // touched and the grid can stand.
        if (count > 3)
            markLayoutGrid();
        const ItemBorderCheck check = checkItemBorders(area_);
        // The conflict pass moves item columns, so the grid is marked anew before the second pass,
        // which works on the grid cells alone and would otherwise start from the old borders.
        if (check.conflict && fitItemsToText(area_, count, true))
            markLayoutGrid();
        if (check.conflict || check.gutter)
            fitItemsToText(area_, count, false);
        HdrItemSpans spans;
        itemSpans(spans);
        // Stored under the shape computed above, together with the spans, so that a later hit
        // needs neither the border check nor a walk over the grid.
        if (fits)
            fits->keep(fits->shape, {items_, grid_, spans});
        extractItemTextsAt(area_, count, join, spans);
    }
    headerRead_ = true;
    return 1;
}

// Gets the same title and number as a full read without joining, but leaves this object unchanged.
// Returns 0 with title and number untouched if there is no header. The memo's shape buffer is
// overwritten, and a new shape adds its fit to the memo.
int HDRUtils::readTitleAndNumber(std::string_view text, HdrFitMemo& fits, HeaderLineArea& lines,
                                 std::string& title, std::string& number) const {
    // Only the lines are read here: the rest of the area stays as it is.
    for (std::string& line : lines.lines)
        line.clear();
    HeaderPosition position;
    const int count = collectHeaderLines(lines, position, text);
    if (count == 0)
        return 0;
    // The rows and the fitting as readLineFormatHeader finds them, on a copy
    // of the items alone; a header of a shape not met yet is read whole.
    std::array<HdrLayoutItem, kHdrLayoutItemSlots> items = items_;
    if (count > 3)
        assignRows(items, family, lines, count);
    HdrFitMemo::shapeOf(fits.shape, lines, count, items);
    const HdrFitMemo::Fit* known = fits.find(fits.shape);
    if (!known) {
        // The full read changes items, grid and fields, so it runs on a copy. It also stores the
        // fit in the memo, which lets the next header of this shape take the short way below.
        HDRUtils work = *this;
        const int read = work.readLineFormatHeader(text, false, &fits);
        title = *work.itemField(kHdrItemS);
        number = work.data().sectionNumber;
        return read;
    }
    // Extraction appends to what the fields already hold, so the results start from the stored
    // texts in the current language rather than from empty strings.
    title = languageMode == 1 ? block_.data.titleFrench : block_.data.titleEnglish;
    number = block_.data.sectionNumber;
    appendItemPieces(title, kHdrItemS, lines, count, known->spans);
    appendItemPieces(number, kHdrItemSN, lines, count, known->spans);
    return 1;
}

// For lines the caller has already collected. The item rows are taken as they are: unlike
// readLineFormatHeader, this does not look for a page or date to place them.
void HDRUtils::readHeaderFromLines(const HeaderLineArea& area, int count) {
    count = std::clamp(count, 0, HeaderLineArea::kSlots);
    linesStored_ = count;
    const ItemBorderCheck check = checkItemBorders(area);
    if (check.conflict && fitItemsToText(area, count, true))
        markLayoutGrid();
    if (check.conflict || check.gutter)
        fitItemsToText(area, count, false);
    extractItemTexts(area, count, false);
    headerRead_ = true;
}

// ---- rows -------------------------------------------------------------------

void HDRUtils::assignHeaderRows(const HeaderLineArea& area, int count) { assignRows(items_, family, area, count); }

void HDRUtils::assignRows(std::array<HdrLayoutItem, kHdrLayoutItemSlots>& items, int family,
                          const HeaderLineArea& area, int count) {
    count = std::clamp(count, 1, HeaderLineArea::kSlots);
    // Rows are held within 1 and kHdrGridLines, so that band - 1 or pageLine - 1 cannot produce
    // row 0, which has no grid line.
    auto row = [](int r) { return uint8_t(std::clamp(r, 1, kHdrGridLines)); };
    auto it = [&items](int n) -> HdrLayoutItem& { return items[size_t(n - 1)]; };
    const auto line = [&](int k) -> const std::string& { return area.lines[size_t(k)]; };
    if (family == kHdrFamilyCSC) {
        int pageLine = 0;
        for (int i = 3; count > 2 && i <= count && !pageLine; ++i)
            if (findPageText(line(i)))
                pageLine = i;
        const int band = pageLine ? pageLine : count;
        for (int n : {kHdrItemPg, kHdrItemP2}) {
            it(n).firstRow = row(band);
            it(n).lastRow = row(pageLine ? count : band);
        }
        for (int n : {kHdrItemP, kHdrItemS}) {
            it(n).lastRow = row(band - 1);
            if (it(n).lastRow < it(n).firstRow)
                it(n).firstRow = it(n).lastRow;
        }
        return;
    }
    it(kHdrItemP).lastRow = it(kHdrItemS).lastRow = row(count);
    HdrLayoutItem& number = it(kHdrItemSN);
    HdrLayoutItem& page = it(kHdrItemPg);
    HdrLayoutItem& date = it(kHdrItemDt);
    int pageLine = 0;
    for (int i = 2; count > 2 && i <= count - 1 && !pageLine; ++i)
        if (findPageText(line(i)))
            pageLine = i;
    number.lastRow = row(pageLine ? pageLine - 1 : 1);
    page.firstRow = row(pageLine ? pageLine : 2);
    if (page.lastRow < page.firstRow)
        page.lastRow = page.firstRow;
    int dateLine = 0;
    for (int j = page.firstRow + 1; j <= count && !dateLine; ++j)
        if (!line(j).empty() && holdsHeaderDate(line(j)))
            dateLine = j;
    if (date.firstRow != page.lastRow + 1) {
        const int start = dateLine ? dateLine : count;
        date.firstRow = row(start);
        // The max keeps the page at least one row high when the date would start on the page's own
        // first row.
        page.lastRow = row(std::max(start - 1, int(page.firstRow)));
    }
    date.lastRow = row(count);
    if (date.firstRow > date.lastRow)
        date.firstRow = date.lastRow;
}

// ---- borders ----------------------------------------------------------------

namespace {

// Columns count from 1, and a column outside the line reads as a blank, so callers need not pad
// short lines.
char charAt(const std::string& line, int column) {
    return column >= 1 && column <= int(line.size()) ? line[size_t(column - 1)] : ' ';
}

bool blankRun(const std::string& line, int from, int to) {
    for (int c = from; c <= to; ++c)
        if (charAt(line, c) != ' ')
            return false;
    return true;
}

bool twoBlanksAround(const std::string& line, int column) {
    // Tests four neighbouring pairs: for column 30 these are 28-29, 29-30, 30-31 and 31-32. The
    // test c >= 1 is needed because charAt would report column 0 or below as blank.
    for (int c = column - 2; c <= column + 1; ++c)
        if (c >= 1 && charAt(line, c) == ' ' && charAt(line, c + 1) == ' ')
            return true;
    return false;
}

}  // namespace

int HDRUtils::leftNeighbour(int n) const {
    const int left = hdrLeftNeighbour(family == kHdrFamilyCSC ? kHdrKindCSC : kHdrKindKRV, n);
    return usable(left) ? left : 0;
}

int HDRUtils::defaultGap(int n) const { return headerItemValue(headerItemGap, family, n); }

// Prefers a usable neighbour whose rows include row; failing that, it returns the first usable one
// in the list, so 0 means that n has no usable right neighbour on whatever row.
int HDRUtils::rightNeighbourAt(int n, int row) const {
    if (n < 1 || n >= headerItemNumberCount)
        return 0;
    const HeaderNeighbours& list =
        headerTextItemTable[size_t(headerRightNeighbourGroup(family))][size_t(n)];
    int first = 0;
    for (int r : list) {
        if (!usable(r))
            continue;
        if (!first)
            first = r;
        const HdrLayoutItem& it = items_[size_t(r - 1)];
        if (row >= it.firstRow && row <= it.lastRow)
            return r;
    }
    return first;
}

bool HDRUtils::leftBorderClear(const HeaderLineArea& area, int n, int row) const {
    const HdrLayoutItem& it = items_[size_t(n - 1)];
    const std::string& line = area.lines[size_t(row)];
    const int length = int(line.size());
    const int left = leftNeighbour(n);
    // Nothing can collide if the item starts at the edge, the line ends before it, or no item
    // stands to its left.
    if (it.firstCol <= 2 || it.firstCol > length || !left)
        return true;
    const int fc = it.firstCol;
    // Unless the item is right-aligned, its text must begin in its first cell. A blank there with
    // text further on shows that the border lies too far left.
    if (it.align != kHdrAlignRight && !blankRun(line, fc, std::min<int>(it.lastCol, length)) &&
        charAt(line, fc) == ' ')
        return false;
    if (charAt(line, fc - 1) != ' ')
        return false;
    // Items closer than their usual gap need a second blank. With a gap of 1, an item at column 40
    // and its neighbour ending at 39 differ by 1, less than 2, so column 38 must be blank too; a
    // neighbour ending at 38 needs just column 39 blank.
    if (fc - items_[size_t(left - 1)].lastCol < defaultGap(n) + 1 && charAt(line, fc - 2) != ' ')
        return false;
    return true;
}

bool HDRUtils::rightBorderClear(const HeaderLineArea& area, int n, int row) const {
    const HdrLayoutItem& it = items_[size_t(n - 1)];
    const std::string& line = area.lines[size_t(row)];
    const int length = int(line.size());
    const int right = rightNeighbourAt(n, row);
    const int lc = std::min<int>(it.lastCol, length);
    if (lc >= length || !right)
        return true;
    // The mirror of the left check: right-aligned text must reach the item's last cell. The return
    // above has ensured that the line runs past lastCol.
    if (it.align == kHdrAlignRight && !blankRun(line, it.firstCol, lc) && charAt(line, it.lastCol) == ' ')
        return false;
    if (charAt(line, it.lastCol + 1) != ' ')
        return false;
    // The gap is a property of the item on the right, so here the neighbour's value is used,
    // whereas leftBorderClear uses the item's own.
    if (items_[size_t(right - 1)].firstCol - it.lastCol < defaultGap(right) + 1 &&
        charAt(line, it.lastCol + 2) != ' ')
        return false;
    return true;
}

ItemBorderCheck HDRUtils::checkItemBorders(const HeaderLineArea& area) const {
    ItemBorderCheck result;
    const int lines = std::clamp(linesStored_, 0, HeaderLineArea::kSlots);
    for (int n = 1; n <= itemCount(); ++n) {
        if (!usable(n))
            continue;
        const HdrLayoutItem& it = items_[size_t(n - 1)];
        for (int r = it.firstRow; r <= std::min<int>(it.lastRow, lines); ++r) {
            const std::string& line = area.lines[size_t(r)];
            const int length = int(line.size());
            if (!leftBorderClear(area, n, r) || !rightBorderClear(area, n, r))
                result.conflict = true;
            // After a conflict the gutter flag is set below anyway, so the search for blanks can
            // be skipped.
            if (result.conflict)
                continue;
            if (it.firstCol > 2 && twoBlanksAround(line, it.firstCol))
                result.gutter = true;
            const int lc = std::min<int>(it.lastCol, length);
            if (lc > 2 && lc < length && twoBlanksAround(line, lc))
                result.gutter = true;
        }
    }
    if (result.conflict)
        result.gutter = true;
    return result;
}

// ---- fitting ----------------------------------------------------------------

namespace {

// Rows first to last, both included and counted from 1. It holds a reference, so the area must
// outlive it.
struct Rows {
    const HeaderLineArea& area;
    int first;
    int last;
};

// The largest column c in [lowest, start] such that in every row the line is
// shorter than c or the n columns left of c are blank; lowest - 1 for none.
int findGutterLeft(int blanks, int lowest, int start, const Rows& rows) {
    // In "ABC  DEF" with two blanks and start 8, columns 8 and 7 fail and 6 fits, as cells 4 and 5
    // are blank. The callers keep lowest above the number of blanks wanted, so that the tested
    // cells really exist.
    for (int c = start; c >= lowest; --c) {
        bool ok = true;
        for (int r = rows.first; r <= rows.last && ok; ++r) {
            const std::string& line = rows.area.lines[size_t(r)];
            ok = int(line.size()) < c || blankRun(line, c - blanks, c - 1);
        }
        if (ok)
            return c;
    }
    return lowest - 1;
}

// For the smallest a in [start, highest] with a blank run of n at a in every
// row (or the line ending before a + n), a + n; else highest + n + 1.
int findGutterRight(int blanks, int start, int highest, const Rows& rows) {
    for (int a = start; a <= highest; ++a) {
        bool ok = true;
        for (int r = rows.first; r <= rows.last && ok; ++r) {
            const std::string& line = rows.area.lines[size_t(r)];
            ok = int(line.size()) < a + blanks || blankRun(line, a, a + blanks - 1);
        }
        if (ok)
            return a + blanks;
    }
    return highest + blanks + 1;
}

}  // namespace

// With conflictMode it moves the columns in items_ and returns true if a border changed, after
// which the caller must mark the grid again. Without it, only letters in grid_ change and the
// result is false.
bool HDRUtils::fitItemsToText(const HeaderLineArea& area, int count, bool conflictMode) {
    count = std::clamp(count, 0, HeaderLineArea::kSlots);
    bool changed = false;
    for (int n = 1; n <= itemCount(); ++n) {
        if (!usable(n))
            continue;
        HdrLayoutItem& it = items_[size_t(n - 1)];
        const int r1 = it.firstRow;
        const int r2 = std::min<int>(it.lastRow, count);
        if (r1 > r2)
            continue;
        const Rows rows{area, r1, r2};
        if (!conflictMode) {
            // The item takes blank cells on its left and gives up the cells
            // after its text where the line runs on.
            const char letter = letterOf(n);
            int left = it.firstCol;
            // A column is taken only if it is free in every row of the item, so its left edge
            // stays straight. With left at 30 the test reads index 28, which is column 29.
            while (left > 1) {
                bool free = true;
                for (int r = r1; r <= r2 && free; ++r)
                    free = grid_[size_t(r - 1)][size_t(left - 2)] == ' ';
                if (!free)
                    break;
                --left;
                for (int r = r1; r <= r2; ++r)
                    grid_[size_t(r - 1)][size_t(left - 1)] = letter;
            }
            for (int r = r1; r <= r2; ++r) {
                const std::string& line = area.lines[size_t(r)];
                if (int(line.size()) <= it.lastCol)
                    continue;
                // If the item's cells in this row are blank, lastText stays before its first cell
                // and the whole row is given up. Freed cells can then be taken on the left by an
                // item handled later in this loop.
                int lastText = left - 1;
                for (int c = left; c <= it.lastCol; ++c)
                    if (charAt(line, c) != ' ')
                        lastText = c;
                for (int c = lastText + 1; c <= it.lastCol; ++c)
                    if (grid_[size_t(r - 1)][size_t(c - 1)] == letter)
                        grid_[size_t(r - 1)][size_t(c - 1)] = ' ';
            }
            continue;
        }
        const int gap = defaultGap(n);
        const int left = leftNeighbour(n);
        if (it.firstCol > 3 && left) {
            HdrLayoutItem& neighbour = items_[size_t(left - 1)];
            for (int r = r1; r <= r2; ++r) {
                if (leftBorderClear(area, n, r))
                    continue;
                if (it.align == kHdrAlignRight)
                    break;
                // j becomes the first column with text in some row of the item, or lastCol + 1 if
                // there is none. The search leftwards from j thus finds a border at the start of
                // the text or before it.
                int j = it.firstCol;
                for (; j <= it.lastCol; ++j) {
                    bool anyText = false;
                    for (int q = r1; q <= r2 && !anyText; ++q)
                        anyText = charAt(area.lines[size_t(q)], j) != ' ';
                    if (anyText)
                        break;
                }
                int low = std::max(3, int(neighbour.firstCol));
                int c = findGutterLeft(2, low, j, rows);
                if (c < low) {
                    low = std::max(2, int(neighbour.firstCol));
                    c = findGutterLeft(1, low, j, rows);
                }
                // The neighbour must keep at least one cell. For an item at 40 whose text really
                // starts at 38 after two blanks, c is 38; with a gap of 1 the neighbour then ends
                // at 36 at the latest.
                if (c >= low && c <= it.lastCol && c - gap - 1 >= neighbour.firstCol) {
                    it.firstCol = uint8_t(c);
                    // The neighbour may span rows that another item already
                    // narrowed it for: it only ever gives up cells here.
                    neighbour.lastCol = uint8_t(std::min(int(neighbour.lastCol), c - gap - 1));
                    changed = true;
                }
                // The gutter was searched over all rows of the item, so a single try settles its
                // left border; further rows would repeat the same search.
                break;
            }
        }
        for (int r = r1; r <= r2; ++r) {
            const int right = rightNeighbourAt(n, r);
            if (!right)
                break;
            if (rightBorderClear(area, n, r))
                continue;
            const int rightGap = defaultGap(right);
            const HdrLayoutItem& neighbour = items_[size_t(right - 1)];
            // A gutter that would leave the item no cell of its own is none.
            const auto fits = [&](int t) { return t - rightGap - 1 >= it.firstCol; };
            int t = findGutterLeft(2, std::max(3, int(it.firstCol)), it.lastCol + 1, rows);
            if (!fits(t) && rightGap == 1)
                t = findGutterLeft(1, std::max(2, int(it.firstCol)), it.lastCol + 1, rows);
            // No gutter inside the item, so its text runs past the border and the search goes
            // right, up to the neighbour's end. With lastCol 30, text up to 32 and a blank at 33,
            // t is 34; a gap of 1 gives the new lastCol 32.
            if (!fits(t)) {
                const int length = int(area.lines[size_t(r)].size());
                const int h = std::min(length - 1, int(neighbour.lastCol));
                const int x = findGutterRight(1, it.lastCol, h, rows);
                t = x < h ? x : 0;
            }
            if (t > 0 && t - rightGap - 1 >= it.firstCol && t <= kHdrGridCells) {
                it.lastCol = uint8_t(t - rightGap - 1);
                // The usable right neighbours on other rows get the same start column, since the
                // item's new border holds for its full height. One that ends before t is left
                // alone, as it would have no cells.
                for (int m : headerTextItemTable[size_t(headerRightNeighbourGroup(family))][size_t(n)])
                    if (usable(m) && t <= items_[size_t(m - 1)].lastCol)
                        items_[size_t(m - 1)].firstCol = uint8_t(t);
                changed = true;
            }
            break;
        }
    }
    return changed;
}

// ---- texts ------------------------------------------------------------------

std::string* HDRUtils::itemField(int n) {
    HdrData& d = block_.data;
    const bool french = languageMode == 1;
    switch (n) {
    case kHdrItemP: return french ? &d.projectFrench : &d.projectEnglish;
    case kHdrItemS: return french ? &d.titleFrench : &d.titleEnglish;
    case kHdrItemSN: return &d.sectionNumber;
    case kHdrItemPg: return &d.page;
    case kHdrItemDt: return &d.date;
    case kHdrItemP2: return &d.projectLine2;
    default: return nullptr;
    }
}

namespace {
size_t fieldWidth(int n) {
    switch (n) {
    case kHdrItemP: return kHdrProjectWidth;
    case kHdrItemS: return kHdrTitleWidth;
    case kHdrItemSN: return kHdrNumberWidth;
    case kHdrItemPg: return kHdrPageWidth;
    case kHdrItemDt: return kHdrDateWidth;
    default: return kHdrProjectLine2Width;
    }
}

void appendWithin(std::string& field, std::string_view text, size_t width) {
    // The test also keeps width - field.size() from wrapping round when the field is already
    // longer than width; such a field is left as it is.
    if (field.size() < width)
        field.append(text.substr(0, width - field.size()));
}
}  // namespace

// Notes the first unbroken run of each item's letter per grid row, as indexes from 0 with last
// included. A second run further right in the same row is not used. Grid row k belongs to line k +
// 1 of the area.
void HDRUtils::itemSpans(HdrItemSpans& spans) const {
    for (size_t k = 0; k < grid_.size(); ++k) {
        const std::string& grid = grid_[k];
        for (int n = 1; n <= itemCount(); ++n) {
            HdrItemSpan& span = spans[k][size_t(n)];
            const size_t a = grid.find(letterOf(n));
            if (a == std::string::npos) {
                span = HdrItemSpan();
                continue;
            }
            size_t b = a;
            while (b + 1 < grid.size() && grid[b + 1] == letterOf(n))
                ++b;
            span.first = int(a);
            span.last = int(b);
        }
    }
}

void HDRUtils::appendItemPieces(std::string& field, int n, const HeaderLineArea& area, int count,
                                const HdrItemSpans& spans) {
    // What extractItemTextsAt adds to the item's field when not joining:
    // each line's piece, blank-separated, within the field's width.
    count = std::clamp(count, 0, HeaderLineArea::kSlots);
    const size_t width = fieldWidth(n);
    for (int k = 1; k <= count; ++k) {
        const HdrItemSpan& span = spans[size_t(k - 1)][size_t(n)];
        const std::string& line = area.lines[size_t(k)];
        // A line that ends before the item's first cell has no piece; this also keeps line.size()
        // - 1 below from wrapping on an empty line.
        if (span.first < 0 || size_t(span.first) >= line.size())
            continue;
        const size_t a = size_t(span.first);
        const size_t b = size_t(span.last);
        const std::string_view piece =
            trimBlanks(std::string_view(line).substr(a, std::min(b, line.size() - 1) - a + 1));
        if (piece.empty())
            continue;
        if (!field.empty())
            appendWithin(field, " ", width);
        appendWithin(field, piece, width);
    }
}

void HDRUtils::extractItemTexts(const HeaderLineArea& area, int count, bool join) {
    HdrItemSpans spans;
    itemSpans(spans);
    extractItemTextsAt(area, count, join, spans);
}

void HDRUtils::extractItemTextsAt(const HeaderLineArea& area, int count, bool join, const HdrItemSpans& spans) {
    count = std::clamp(count, 0, HeaderLineArea::kSlots);
    // The first line on which an item has cells, whether or not there is text in them. It decides
    // where joining starts to insert line breaks; 0 means not met yet.
    std::array<int, kHdrLayoutItemSlots + 1> firstSeen{};
    for (int k = 1; k <= count; ++k) {
        const std::string& line = area.lines[size_t(k)];
        for (int n = 1; n <= itemCount(); ++n) {
            const HdrItemSpan& span = spans[size_t(k - 1)][size_t(n)];
            if (span.first < 0)
                continue;
            const size_t a = size_t(span.first);
            const size_t b = size_t(span.last);
            std::string_view piece;
            if (a < line.size())
                piece = trimBlanks(std::string_view(line).substr(a, std::min(b, line.size() - 1) - a + 1));
            std::string& field = *itemField(n);
            const size_t width = fieldWidth(n);
            if (!firstSeen[size_t(n)])
                firstSeen[size_t(n)] = k;
            // When joining, a row without text still adds a line break, so the texts below keep
            // their row. The first row takes the other branch, which puts a blank between it and
            // text already in the field.
            if (join && k > firstSeen[size_t(n)]) {
                appendWithin(field, std::string_view(&kHdrLineBreak, 1), width);
                appendWithin(field, piece, width);
            } else if (!piece.empty()) {
                if (!field.empty())
                    appendWithin(field, " ", width);
                appendWithin(field, piece, width);
            }
        }
    }
    // Blank rows at the foot of an item have left line breaks at the end of its field; they are
    // removed here, while those between texts stay.
    if (join)
        for (int n = 1; n <= 6; ++n) {
            std::string& field = *itemField(n);
            field.resize(trimRight(field, kHdrLineBreak).size());
        }
}

}  // namespace orvalin::text
