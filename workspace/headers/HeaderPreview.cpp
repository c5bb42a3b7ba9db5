// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/headers/HeaderPreview.h"

#include <algorithm>
#include <cstdio>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/headers/HDRUtils.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/settings/SYSIO.h"
#include "workspace/commands/FormatOverrides.h"
#include "workspace/commands/HeaderWindow.h"
#include "workspace/headers/HeaderDesignerLink.h"
#include "workspace/list/SectionListView.h"

namespace orvalin::workspace {

namespace {

// Turns one section's running header into text rows for the designer's panes. drawAHeader checks
// the section, lets buildHeaderPreview fill a HeaderPreview and passes the items on.
// buildHeaderPreview opens the section, reads the header from the start of its text, gives the
// section back, chooses the layout and fits each item into its rows. Code 14 inside an item text
// marks a line break, which the row helpers either keep or turn into a blank. Texts stay in the
// OEM code page until drawAHeader converts them for display.
constexpr char kSeparator = 14;
constexpr size_t kHeaderBytes = 1024;

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// The result has at least one part, even for an empty text, so callers may use parts[0] unchecked.
// A separator at the end gives an empty last part.
std::vector<std::string> splitParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(kSeparator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Breaks at the last blank that fits: "ALPHA BETA" at width 7 gives "ALPHA" and "BETA". A word
// longer than the row is cut hard, so "ABCDEFGHIJ" at width 4 gives "ABCD", "EFGH" and "IJ". The
// width must be at least 1, or the loop would not advance.
std::vector<std::string> wrapWords(std::string text, int width) {
    std::replace(text.begin(), text.end(), kSeparator, ' ');
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at >= text.size())
            break;
        size_t end = std::min(text.size(), at + size_t(width));
        // A blank right at the limit means the row ends on a whole word and needs no search
        // backwards.
        if (end < text.size() && text[end] != ' ') {
            const size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > at)
                end = blank;
        }
        rows.push_back(trimRight(text.substr(at, end - at)));
        at = end;
    }
    return rows;
}

}  // namespace

std::string sectionNumberCaption(const store::SectionDescriptor& d, int width, bool expanded) {
    const std::string number = store::sectionNumberOf(d);
    char buf[64];
    if (number.size() >= 6) {
        std::string shown = store::sectionNumberText(d);
        const std::string compact = store::sectionFileNumber(d, false);
        // Columns left beside the seven letters of "Section". With a 12-character number, width 21
        // leaves 2 and gives two blanks, width 20 leaves 1 and gives one, and anything narrower
        // needs a shorter form.
        int e = width - int(shown.size()) - 7;
        if (e >= 2)
            return "Section  " + shown;
        if (e == 1)
            return "Section " + shown;
        if (expanded) {
            // "Sect" is three letters shorter than "Section", hence the 3 added to the spare
            // columns.
            if (e + 3 >= 2)
                return "Sect  " + shown;
            if (e + 3 == 1)
                return "Sect " + shown;
            // The last resort is not measured against the width, so the result may still be wider
            // than the item.
            return "Sect " + compact;
        }
        shown = compact;
        e = width - int(shown.size()) - 7;
        if (e >= 2)
            return "Section  " + shown;
        if (e == 1)
            return "Section " + shown;
        return "Sect " + shown;
    }
    static const std::string caption = "Section   ";
    // Numbers of up to five characters are right-aligned in five columns and the caption gives
    // way. Width 13 keeps "Section " and fills 13 columns, width 12 keeps "Sectio" plus a blank,
    // and width 6 or less shows the number alone. From width 15 on the caption is whole and the
    // text stays at 15 columns.
    if (width > 12)
        std::snprintf(buf, sizeof buf, "%s%5.5s", caption.substr(0, size_t(width - 5)).c_str(), number.c_str());
    else if (width > 6)
        std::snprintf(buf, sizeof buf, "%s %5.5s", caption.substr(0, size_t(width - 6)).c_str(), number.c_str());
    else
        std::snprintf(buf, sizeof buf, "%5.5s", number.c_str());
    return buf;
}

std::vector<std::string> layoutItemRows(const std::string& text, int width, int rows, bool wrapParts) {
    width = std::max(1, width);
    if (trimRight(text).empty())
        return {};
    const std::vector<std::string> parts = splitParts(text);
    // The given line breaks are kept only if every part fits the width; one part that is too wide
    // makes the whole text wrap anew. At width 12, "NORTH" and "SOUTH" stay two rows, but with
    // wrapParts they become the single row "NORTH SOUTH".
    const bool fits = !wrapParts && parts.size() > 1 &&
                      std::all_of(parts.begin(), parts.end(), [&](const std::string& p) {
                          return int(trimRight(p).size()) <= width;
                      });
    std::vector<std::string> out;
    if (fits)
        for (const std::string& p : parts)
            out.push_back(trimRight(p));
    else if (parts.size() == 1 && int(trimRight(text).size()) <= width)
        out.push_back(trimRight(text));
    else
        out = wrapWords(text, width);
    // Rows beyond the item's height are dropped; the inner max keeps a negative height from
    // turning into a huge size.
    if (int(out.size()) > rows)
        out.resize(size_t(std::max(0, rows)));
    return out;
}

CscProjectRows layoutCscProjectRows(const std::string& text, const text::HdrLayoutItem& project,
                                    const text::HdrLayoutItem& line2) {
    CscProjectRows out;
    const int width = text::hdrItemWidth(project);
    const int rows = text::hdrItemHeight(project);
    std::string rest = text;
    const std::vector<std::string> parts = splitParts(text);
    if (parts.size() > 1 && int(trimRight(parts[0]).size()) <= width) {
        // The first part has its row; the other parts run on as one wrapped text.
        out.project.push_back(trimRight(parts[0]));
        // The 1 skips the separator after the first part.
        rest = text.substr(parts[0].size() + 1);
    }
    std::replace(rest.begin(), rest.end(), kSeparator, ' ');
    std::vector<std::string> wrapped = wrapWords(rest, width);
    size_t used = 0;
    // The first part may already hold a row, so only the remaining rows are filled here. With two
    // rows, one taken, and three wrapped ones, one goes to the project and two go on to the
    // continuation.
    while (int(out.project.size()) < rows && used < wrapped.size())
        out.project.push_back(wrapped[used++]);
    std::string left;
    for (size_t i = used; i < wrapped.size(); ++i)
        left += (left.empty() ? "" : " ") + wrapped[i];
    // The leftover is joined again and wrapped afresh, because the second line's item may have
    // another width.
    out.continuation = layoutItemRows(left, text::hdrItemWidth(line2), text::hdrItemHeight(line2), true);
    return out;
}

int buildHeaderPreview(store::KRVPIO& io, const store::SystemSettings& settings, uint16_t code, bool withP2,
                       HeaderPreview& out) {
    out = HeaderPreview{};
    const int slot = store::decodeCodenum(code).slot;
    const store::SectionEntry entry = io.sectionEntry(code);
    const text::HdrLayout sectionLayout = text::HdrLayout::fromBytes(entry.layout.data());
    const int form = !settings.HeaderSectionNumberFormatExpanded ? 1
                     : settings.HeaderSectionNumberWidthAdjust  ? 3
                                                                : 2;
    text::HdrData data;
    const int rc = io.openSection(code, settings.DefaultViewLanguage == 1 ? 1 : 0, true, false, form, false, nullptr,
                                  false);
    // A checked-out section is no failure: the preview goes on without its text, still showing the
    // number caption and the page. Nothing was opened in that case, so the reset below is left to
    // rc 0.
    if (rc != 0 && rc != store::kCheckedOut) {
        platform::showMessage(platform::MsgIcon::Warning,
                              platform::formatNumbered(160, {std::to_string(rc),
                                                             "PFileViewers::drawAHeader::ZopenSection"}));
        return rc;
    }
    if (rc == 0) {
        const std::string* work = io.getSectionWorkData(code);
        // A copy of the first 1024 bytes, so the parser does not work on the section's own buffer.
        const std::string head = work ? work->substr(0, kHeaderBytes) : std::string();
        // The text is read by the section's own layout, whichever layout is chosen for showing it
        // further down.
        text::HDRUtils h = text::HDRUtils::forLayout(sectionLayout, 2);
        if (h.getHdrData(nullptr, head, text::kUnknownTextFormat, true) && h.headerRead()) {
            data = h.data();
            out.textRead = true;
        }
        io.resetSection(code);
    }
    if (settings.ViewHeaderSectionLayout) {
        out.layout = sectionLayout;
    } else {
        io.convertProjectHdrLayout(slot);
        out.layout = projectEffectiveLayout(io, slot);
    }
    const text::HdrLayout& l = out.layout;
    const bool csc = l.kind >= 2;
    // Counts both end rows: a date starting in row 1 and a second project line ending in row 8
    // make 8 rows.
    out.rows = csc ? int(l.item(text::kHdrItemP2)->lastRow) - int(l.item(text::kHdrItemDt)->firstRow) + 1
                   : text::hdrItemHeight(l, text::kHdrItemP);
    // Both bits, 0x80 and 0x01, must be set. A French section without a French text falls back to
    // the English one.
    const bool french = (entry.format.flags & 0x81) == 0x81;
    std::string project = french && !data.projectFrench.empty() ? data.projectFrench : data.projectEnglish;
    // Layouts below kind 2 show the second project line as part of the project item, joined by one
    // blank.
    if (!csc && !data.projectLine2.empty())
        project = trimRight(project) + " " + data.projectLine2;
    const std::string title = french && !data.titleFrench.empty() ? data.titleFrench : data.titleEnglish;
    char date[80];
    std::snprintf(date, sizeof date, "%10s", data.date.c_str());
    const std::string texts[7] = {"",
                                  project,
                                  title,
                                  sectionNumberCaption(entry.descriptor, text::hdrItemWidth(l, text::kHdrItemSN),
                                                       settings.HeaderSectionNumberFormatExpanded != 0),
                                  "Page  1",
                                  date,
                                  csc && withP2 ? data.projectLine2 : std::string()};
    // In the CSC family the project name continues into the second project
    // line's rows where that line has no text of its own.
    std::vector<std::string> continuation;
    // The order matters: the project item comes first and leaves its overflow in continuation,
    // which the second project line, item 6, picks up later in the same loop.
    for (int item = 1; item <= 6; ++item) {
        if (item == text::kHdrItemP2 && !(csc && withP2))
            continue;
        const text::HdrLayoutItem& it = *l.item(item);
        std::vector<std::string> rows;
        if (csc && item == text::kHdrItemP) {
            const CscProjectRows split = layoutCscProjectRows(texts[item], it, *l.item(text::kHdrItemP2));
            rows = split.project;
            continuation = split.continuation;
        } else if (item == text::kHdrItemP2 && texts[item].empty()) {
            rows = continuation;
        } else {
            rows = layoutItemRows(texts[item], text::hdrItemWidth(it), text::hdrItemHeight(it),
                                  csc && item == text::kHdrItemS);
        }
        // Pads with empty rows up to the layout's height, so two filled rows of four are joined as
        // two texts followed by two bare line feeds.
        if (!csc && (item == text::kHdrItemP || item == text::kHdrItemS))
            rows.resize(std::max(rows.size(), size_t(l.rows)));
        std::string joined;
        for (size_t r = 0; r < rows.size(); ++r)
            joined += (r ? "\n" : "") + rows[r];
        out.items[size_t(item)] = joined;
    }
    return 0;
}

bool drawAHeader(store::KRVPIO& io, const store::SystemSettings& settings, uint16_t code, HeaderDesignerLink& link) {
    if ((code & store::kNoSection) || !io.sectionExists(code))
        return false;
    HeaderPreview p;
    // The second project line is asked for only if the designer is of the CSC family and has a
    // pane for it. On failure no pane has been touched yet, so the designer keeps what it showed.
    if (buildHeaderPreview(io, settings, code, link.family() == 2 && link.hasItemPane(text::kHdrItemP2), p) != 0)
        return false;
    for (int item = 1; item <= 6; ++item)
        if (link.hasItemPane(item))
            link.showItemText(item, oemToDisplay(p.items[size_t(item)]).toStdString());
    link.setRowRuler(p.rows);
    link.checkItemWidths();
    return true;
}

}  // namespace orvalin::workspace
