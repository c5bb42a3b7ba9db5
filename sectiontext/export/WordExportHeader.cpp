// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF export's page setup and running header. The header is a page
// header in style 31 (KRVHdr), made either from the section's header data
// (three lines of two tab-separated fields with optional rules) or from the
// header lines of the text, whose fixed-column fields a pre-scan turns into
// tab-separated fields by the running-header layout. The page number becomes
// a PAGE field either way.
#include "sectiontext/export/WordExport.h"

#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// A tab inserted by the pre-scan: the tab byte and four fillers, as wide as
// the "\tab " it stands for, so that the columns after it move as they would.
const std::string tabMark = std::string("\t") + std::string(4, '\x1F');

std::string upperCopy(std::string text) {
    upperCaseOem(text);
    return text;
}

bool startsWithSect(std::string_view s) {
    if (s.size() < 4)
        return false;
    std::string head(s.substr(0, 4));
    upperCaseOem(head);
    return head == "SECT";
}

}  // namespace

// The field's instruction is PAGE and its stored result is n. The blank after \lang1024 is needed,
// or the digits of n would be read as part of the language number.
std::string WordExport::pageField(int n) const {
    const std::string& f = settings_.fontIdInUse;
    return "{\\field {\\*\\fldinst {" + f + " PAGE }}{\\fldrslt {" + f + "\\lang1024 " + std::to_string(n) + "}}}";
}

// Writes the page setup and opens the header group, which stays open until the second brace of
// endHeader, so the two have to be used as a pair. fontIdInUse and headerSize must be set by then.
void WordExport::beginHeader() {
    std::string margins = "\\margl1440";
    margins += settings_.layoutKind == 2 ? "\\margr720" : "\\margr504";
    margins += "\\margt864\\margb864 \\widowctrl\\ftnbj\\aenddoc";
    if (choices_.mirroredMargins)
        margins += "\\margmirror";
    appendLine(margins);
    appendLine("\\aftnnar\\notabind\\wraptrsp\\transmf\\truncatefontheight\\subfontbysize");
    appendLine("\\hyphcaps0 \\fet0\\sectd \\psz1\\linex0\\headery864\\footery864");
    std::string start = "{\\header \\pard\\plain \\s31 \\ri0\\nowidctlpar";
    // A formatted line has two fields and needs one right-aligned tab; a line taken from the text
    // can get up to three tabs from the pre-scan, hence three stops.
    if (formatted())
        start += twoColumn() ? settings_.headerRightTabTwoColumn : settings_.headerRightTabCsc;
    else
        start += settings_.headerTabs[0] + settings_.headerTabs[1] + settings_.headerTabs[2];
    start += " " + settings_.fontIdInUse + settings_.headerSize;
    if (choices_.headerBold)
        start += "\\b";
    // The header's first line follows on a line of its own; the blank keeps
    // text that begins with a letter from running into the control word.
    appendLine(start + " ");
}

std::string WordExport::endHeader() {
    return "\\pard \\sl-240\\slmult0\\nowidctlpar {" + settings_.fontIdInUse + settings_.textSize + " \\par }}";
}

// The text before the number is flushed as a line of its own, so that it stays ahead of the field
// with which out starts afresh.
void WordExport::pageNumber(int flag, std::string& out) {
    appendLine(out);
    out.clear();
    out += pageField(flag);
}

bool WordExport::headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes) {
    if (formatted()) {
        // The count moves on even when the line comes out empty: with no rule above, the first
        // call returns false and the second writes the project name.
        const int n = headerLineCount_++;
        const std::string line = formattedHeaderLine(n);
        if (line.empty())
            return false;
        out += line;
        return true;
    }
    if (choices_.headerUppercase)
        upperCaseOem(text);
    // characterText turns tab marks into \tab only while this flag is set; elsewhere the same
    // bytes print as blanks.
    inHeaderLine_ = true;
    const bool handled = DocExport::headerLine(out, std::move(text), std::move(attributes), hasAttributes);
    inHeaderLine_ = false;
    return handled;
}

std::string WordExport::formattedHeaderLine(int n) {
    HdrData& d = headerCopy_;
    const auto shown = [&](std::string text) {
        if (choices_.headerUppercase)
            upperCaseOem(text);
        return rtfText(text);  // the line-break byte comes out as a blank
    };
    switch (n) {
    case 0:
        return (choices_.headerLines & 2) ? "{\\ul \\tab}" : std::string();
    case 1: {
        std::string name = french ? d.projectFrench : d.projectEnglish;
        if (d.projectLine2.empty()) {
            const std::size_t first = name.find(kHdrLineBreak);
            if (first != std::string::npos) {
                const std::size_t second = name.find(kHdrLineBreak, first + 1);
                const std::size_t cut = second != std::string::npos ? second : first;
                d.projectLine2 = cutHdrText(std::string_view(name).substr(cut + 1), kHdrProjectLine2Width);
                name.erase(cut);
            }
        }
        return shown(name) + "\\tab " + shown(d.sectionNumber);
    }
    case 2:
        return shown(d.projectLine2) + "\\tab " + shown(french ? d.titleFrench : d.titleEnglish);
    case 3: {
        std::string line = (choices_.headerLines & 1) ? "\\ul " : "";
        line += shown(d.date) + "\\tab ";
        std::string page = choices_.headerUppercase ? upperCopy(d.page) : d.page;
        // The search runs on the text as it will be printed, since the position and length cut
        // that same string: in Page 12, position 5 and length 2 leave the word and its blank ahead
        // of the field.
        const auto number = findPageNumber(page);
        if (!number)
            return line + rtfText(page);
        // The whole number, however many digits, becomes the field.
        const auto [at, length] = *number;
        return line + rtfText(std::string_view(page).substr(0, at)) + pageField(1) +
               rtfText(std::string_view(page).substr(at + length));
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// The tab pre-scan

void WordExport::insertHeaderTab(std::string& line, int item, int shift) const {
    // Puts a tab mark in place of the blanks before an item; item 0 stands for the end of the
    // line. shift allows for columns already cut out to the left: a firstCol of 50 with a shift of
    // 4 gives index 45.
    const HdrLayout& layout = headerLayout();
    std::size_t point = 0;
    int neighbour = 0;
    if (item == 0) {
        point = layout.columns;
        neighbour = 3;
    } else {
        const HdrLayoutItem* it = layout.item(item);
        if (!it)
            return;
        point = static_cast<std::size_t>(std::max(0, int(it->firstCol) - shift - 1));
        neighbour = hdrLeftNeighbour(layout.kind, item);
    }
    point = std::min(point, line.size());
    std::size_t stop = 0;
    if (neighbour != 0) {
        const HdrLayoutItem* left = layout.item(neighbour);
        const std::size_t leftStart = left ? static_cast<std::size_t>(std::max(0, int(left->firstCol) - 1)) : 0;
        // Blanks are taken back no further than the left neighbour's first column. When that is
        // not before the point, the mark goes in and nothing is removed.
        if (leftStart >= point) {
            line.insert(point, tabMark);
            return;
        }
        stop = leftStart;
    }
    std::size_t from = point;
    while (from > stop && line[from - 1] == ' ')
        --from;
    // With blanks at indexes 2 to 5 and point 6, from ends at 2 and the four blanks become one
    // mark. With no blanks this is a plain insertion.
    line.replace(from, point - from, tabMark);
}

void WordExport::deleteBeforeSect(std::string& line) const {
    const HdrLayoutItem* number = headerLayout().item(kHdrItemSN);
    if (!number || columnAdjust_ <= 0 || sectPosition_ < columnAdjust_)
        return;
    if (line.size() < number->firstCol || static_cast<std::size_t>(sectPosition_) > line.size())
        return;
    line.erase(static_cast<std::size_t>(sectPosition_ - columnAdjust_), static_cast<std::size_t>(columnAdjust_));
}

void WordExport::prepareHeaderLine(std::string& text, bool hasAttributes) {
    // Control bytes would print as blanks; they become blanks here so that
    // none is taken for the tab this scan puts in.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    const HdrLayout& layout = headerLayout();
    if (layout.family() == kHdrFamilyKRV) {
        const int n = ++headerLineCount_;
        const bool tabs = settings_.titleTabFlag != 0;
        const HdrLayoutItem* number = layout.item(kHdrItemSN);
        if (n == 1) {
            if (tabs) {
                if (!choices_.headerTabOut)
                    text.assign(text.size(), ' ');
                // Starts at the end of the line and works back, because an insertion moves what
                // lies after it and would spoil the columns of items still to come.
                insertHeaderTab(text, 0, 0);
                insertHeaderTab(text, 3, 0);
                insertHeaderTab(text, 2, 0);
            }
        } else if (n == 2) {
            if (number && number->firstCol >= 1 && number->firstCol <= text.size()) {
                std::size_t p = number->firstCol - 1;
                while (p > 0 && text[p - 1] != ' ')
                    --p;
                while (p < text.size()) {
                    if (text[p] == ' ') {
                        ++p;
                        continue;
                    }
                    if (startsWithSect(std::string_view(text).substr(p))) {
                        sectPosition_ = static_cast<int>(p);
                        std::size_t end = p;
                        while (end < text.size() && text[end] != ' ')
                            ++end;
                        if (end + 1 < text.size() && text[end] == ' ' && text[end + 1] != ' ') {
                            const std::size_t last = text.find_last_not_of(' ');
                            const int trailing =
                                static_cast<int>(text.size() - (last == std::string::npos ? 0 : last + 1));
                            // With a lastCol of 80 and 5 trailing blanks this gives 80 - 5 - 71 =
                            // 4. A result of zero or less cuts nothing.
                            columnAdjust_ = int(number->lastCol) - trailing - 71;
                        }
                        break;
                    }
                    while (p < text.size() && text[p] != ' ')
                        ++p;
                }
            }
            // The cut comes before the tabs, since item 3 is then looked for columnAdjust_ columns
            // further left.
            deleteBeforeSect(text);
            if (tabs) {
                insertHeaderTab(text, 3, columnAdjust_);
                insertHeaderTab(text, 2, 0);
            }
        } else if (n == 3 || n == 4) {
            deleteBeforeSect(text);
            if (tabs) {
                if (n == 4)
                    insertHeaderTab(text, 0, 0);
                insertHeaderTab(text, n == 3 ? kHdrItemPg : kHdrItemDt, columnAdjust_);
                insertHeaderTab(text, 2, 0);
            }
        }
    }
    // Lengths are taken after the scan, so a tab mark counts as five characters here.
    if (hasAttributes) {
        if (text.size() >= 72)
            text.erase(71, 1);
    } else if (text.size() == 73 || (text.size() == 72 && text.back() == ' ')) {
        const std::size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
}

}  // namespace orvalin::text
