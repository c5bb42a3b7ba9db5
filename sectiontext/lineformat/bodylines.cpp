// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/bodylines.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/bodyrecognisers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// substr throws when the offset lies beyond the text, so a short line, or an attribute display
// shorter than its text, has to be caught here and gives an empty view.
std::string_view from(std::string_view text, std::size_t offset) {
    return offset < text.size() ? text.substr(offset) : std::string_view();
}

std::string_view upTo(std::string_view text, std::size_t count) {
    return text.substr(0, std::min(count, text.size()));
}

}  // namespace

// Cuts the byte 32 only, so a hard space at the end stays. The view shares the storage of the text
// passed in.
std::string_view cutBlanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

int paragraphLevelOf(const KRVLine& line, int layout) {
    return paragraphLevelOfText(line.code, line.code != 0 ? std::string_view(line.text) : std::string_view(line.display),
                                layout);
}

int paragraphLevelOfText(std::uint8_t code, std::string_view text, int layout) {
    // A coded line has its indent in the code, so its text starts directly with the number: code 3
    // with ".1 Text" gives 3, while text without the point gives -1.
    if (code != 0)
        return !text.empty() && text[0] == '.' ? (code & 0x0F) : -1;
    const auto c = static_cast<std::size_t>(firstTabColumn(layout));
    // In layout 0, where c is 22, a display of 22 characters still gives -26; it takes a 23rd to
    // go on.
    if (text.size() <= c)
        return -26;
    const std::size_t p = firstNonBlankFrom(text, c);
    // When only blanks follow, p is the text length + 1, and this test must come before the
    // character is read. p is at least 1, so p - 1 cannot wrap.
    if (p > text.size() || text[p - 1] != '.')
        return -1;
    // Level j belongs to tab stop j - 1. Going down from the deepest level finds the last stop
    // that the point has reached; a point left of the first stop falls through to -1.
    for (int j = 7; j >= 1; --j)
        if (static_cast<std::size_t>(tabStopColumn(layout, static_cast<std::size_t>(j - 1))) <= p)
            return j;
    return -1;
}

// The views point into the line, which must outlive them. Columns are at least 1 for coded lines,
// so that callers can subtract 1.
LineText textAfterIndentText(const KRVLine& line, int layout) {
    LineText piece;
    if (line.code != 0) {
        // The maximum is taken while the value is still an int; a negative column cast first would
        // become a huge one.
        piece.column = static_cast<std::size_t>(std::max(1, tabColumnForCode(layout, line.code)));
        piece.text = line.text;
    } else {
        piece.column = paragraphColumn(line, layout);
        // For a display shorter than c, paragraphColumn gives c itself, and from turns that into
        // an empty text.
        piece.text = from(line.display, piece.column - 1);
    }
    return piece;
}

LinePiece textAfterIndent(const KRVLine& line, int layout) {
    const LineText text = textAfterIndentText(line, layout);
    LinePiece piece;
    piece.column = text.column;
    piece.text = text.text;
    // The attributes are cut by display column for coded lines too, although their text comes from
    // the line's text and is not cut.
    piece.attributes = from(line.attributeDisplay, piece.column - 1);
    return piece;
}

std::string_view marginText(const KRVLine& line, int layout) {
    if (checkedTextLayout(layout) == 1)
        return wholeDisplayText(line);
    // With c at 22 this keeps columns 1 to 21, with c at 5 columns 1 to 4.
    return cutBlanks(upTo(line.display, static_cast<std::size_t>(firstTabColumn(layout) - 1)));
}

LinePiece marginPart(const KRVLine& line, int layout) {
    if (checkedTextLayout(layout) == 1)
        return wholeDisplay(line);
    const auto width = static_cast<std::size_t>(firstTabColumn(layout) - 1);
    LinePiece piece;
    piece.text = marginText(line, layout);
    // Text and attributes lose their trailing blanks separately, so the two strings can differ in
    // length.
    piece.attributes = cutBlanks(upTo(line.attributeDisplay, width));
    return piece;
}

std::string_view wholeDisplayText(const KRVLine& line) { return cutBlanks(line.display); }

LinePiece wholeDisplay(const KRVLine& line) {
    LinePiece piece;
    piece.text = wholeDisplayText(line);
    piece.attributes = cutBlanks(line.attributeDisplay);
    return piece;
}

bool hasTextFromFirstColumn(const KRVLine& line, int layout) {
    const auto c = static_cast<std::size_t>(firstTabColumn(layout));
    // firstNonBlankFrom answers length + 1 when it finds nothing, so a position within the length
    // means that there is text.
    return firstNonBlankFrom(line.display, c) <= line.display.size();
}

BodyElement bodyElementAt(const KRVLine& line, int layout) {
    if (checkedTextLayout(layout) == 1) {
        const std::string_view text = positionText(line);
        const auto c = static_cast<std::size_t>(firstTabColumn(1));
        // The margin test comes first and fails for coded lines, so text is the line's display
        // here. An article number is tested without a part or a predecessor.
        if (hasMarginText(line, 1) && (isParagraphMark(text, firstNonBlankFrom(text, c)) || isArticleNumber(text)))
            return BodyElement::title;
    } else if (hasMarginText(line, layout) && isTitleLine(line, layout)) {
        return BodyElement::title;
    }
    return isParagraphStart(line, layout) ? BodyElement::paragraph : BodyElement::textLine;
}

BodyElement bodyElementAfterTitle(const KRVLine& line, int layout) {
    if (checkedTextLayout(layout) == 1)
        return BodyElement::none;
    return isParagraphStart(line, layout) ? BodyElement::paragraph : BodyElement::textLine;
}

ParagraphNumber splitParagraphNumber(const KRVLine& line, int layout, const LineText& piece) {
    ParagraphNumber result;
    const std::string_view text = piece.text;
    if (text.empty() || text[0] != '.')
        return result;
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        // For ".1" without a blank the number stays empty and removed stays 0; this flag tells
        // that case from a text that has no point.
        result.standsAlone = true;
        return result;
    }
    result.number = text.substr(0, blank);
    // For ".1 Text" blank is 2 and the number is ".1". The number leaves out the blanks that
    // follow, while removed can include them.
    result.removed = numberRemoved(line.code, layout, piece, blank);
    return result;
}

std::size_t numberRemoved(std::uint8_t code, int layout, const LineText& piece, std::size_t blank) {
    const std::string_view text = piece.text;
    std::size_t after = blank;
    while (after < text.size() && text[after] == ' ')
        ++after;
    std::size_t removed = after;
    // When nothing but blanks follows the number, no text needs its column kept and the whole
    // piece is removed.
    if (after < text.size()) {
        std::size_t limitColumn;
        if (code != 0) {
            // Stops count from 0 and level j stands at stop j - 1, so the code used as index names
            // the stop after the paragraph's own.
            limitColumn = static_cast<std::size_t>(tabStopColumn(layout, code));
        } else {
            std::size_t before = 0;
            for (std::size_t i = 0; i < tabStopCount; ++i)
                if (static_cast<std::size_t>(tabStopColumn(layout, i)) < piece.column)
                    ++before;
            // Only stops strictly left of the piece are counted. With none or one the index is 2,
            // with three it is 4.
            limitColumn = static_cast<std::size_t>(tabStopColumn(layout, std::max<std::size_t>(before, 1) + 1));
        }
        const std::size_t textColumn = piece.column + after;
        // With the piece at column 5, a limit of 10, blank 2 and after 8, the text stands at
        // column 13, so 5 characters go and 3 blanks stay. The lower bound makes a number longer
        // than the gap go whole; the upper one protects the text.
        if (textColumn > limitColumn && limitColumn > piece.column)
            removed = std::clamp(limitColumn - piece.column, blank, after);
    }
    return removed;
}

ParagraphNumber splitParagraphNumber(const KRVLine& line, int layout, const LinePiece& piece) {
    ParagraphNumber result = splitParagraphNumber(line, layout, LineText{piece.text, piece.column});
    // A number that was split off holds at least its point, so an empty one means that no split
    // took place.
    if (!result.number.empty())
        result.attributeNumber = upTo(piece.attributes, result.number.size());
    return result;
}

}  // namespace orvalin::text
