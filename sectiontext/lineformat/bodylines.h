// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the section model and the export driver take the parts of a body
// line: its paragraph level, the text after its indent, its margin part and
// the paragraph number split off its first line. Both read a section's body
// the same way, so they share these.
//
// Columns are display columns, 1-based; c is the first tab column of the
// layout. Every cut is bounded by the line's length.

#include "sectiontext/lineformat/KRVLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin::text {

// The level of a paragraph that starts on this line. With a code: the code
// (its low four bits) when the text begins with ".", else -1. With code 0:
// -26 when the display does not reach beyond column c; else, at the first
// non-blank column from c, -1 unless a "." stands there, and otherwise the
// largest j from 7 down to 1 whose tab column is not beyond that column.
int paragraphLevelOf(const KRVLine& line, int layout);
// The same rule for a line's code and its text: the line's text with a
// code, its display with code 0.
int paragraphLevelOfText(std::uint8_t code, std::string_view text, int layout);

// A piece of a line with the attribute characters under it.
struct LinePiece {
    std::string text;
    std::string attributes;
    std::size_t column = 1;  // display column of the text's first character
};

// The text after the indent: for a line with a code its text; for code 0 the
// display from the first non-blank column at or after c (empty when the line
// has text only in the margin). The attributes are cut at the same column.
LinePiece textAfterIndent(const KRVLine& line, int layout);

// Display columns 1 to c - 1 (the whole display in layout 1) and the same
// columns of the attribute display, trailing blanks cut.
LinePiece marginPart(const KRVLine& line, int layout);

// The whole display and attribute display, trailing blanks cut.
LinePiece wholeDisplay(const KRVLine& line);

// The text parts of the three pieces as views of the line, for readers that
// want no attributes and no copies: textAfterIndentText(...).text equals
// textAfterIndent(...).text, and so on.
struct LineText {
    std::string_view text;
    std::size_t column = 1;
};
LineText textAfterIndentText(const KRVLine& line, int layout);
std::string_view marginText(const KRVLine& line, int layout);
std::string_view wholeDisplayText(const KRVLine& line);

// The display has a non-blank character at or after column c.
bool hasTextFromFirstColumn(const KRVLine& line, int layout);

// A paragraph number split off the first line of a paragraph.
struct ParagraphNumber {
    std::string number;            // empty when the text has none
    std::string attributeNumber;   // the attribute characters under it
    std::size_t removed = 0;       // characters removed from the text and its attributes
    bool standsAlone = false;      // the text began with "." but had no blank
};

// Splits the number (up to the first blank) off a paragraph text that begins
// with "." together with the blanks after it; when the text after those
// blanks starts beyond the limit column (the next tab column), the blanks
// from the limit column on are kept.
ParagraphNumber splitParagraphNumber(const KRVLine& line, int layout, const LinePiece& piece);
// The same for a text without attributes (attributeNumber stays empty).
ParagraphNumber splitParagraphNumber(const KRVLine& line, int layout, const LineText& piece);
// The characters that splitting removes from piece: the number up to its
// first blank (at blank) and the blanks after it, less those that would
// pull the text left of its tab column.
std::size_t numberRemoved(std::uint8_t code, int layout, const LineText& piece, std::size_t blank);

// What a body line that is neither blank nor a PART heading begins.
enum class BodyElement { none, title, paragraph, textLine };

// A title when the margin holds one (in layout 1 an article number or a
// paragraph mark in the margin; otherwise isTitleLine), else a paragraph
// when the line starts one, else a text line.
BodyElement bodyElementAt(const KRVLine& line, int layout);

// What follows a title that was read from `line`, its first line read
// again: in layout 1 nothing (the title took whole lines); otherwise the
// paragraph or text line that shares the title's first line.
BodyElement bodyElementAfterTitle(const KRVLine& line, int layout);

// Trailing blanks cut.
std::string_view cutBlanks(std::string_view text);

}  // namespace orvalin::text
