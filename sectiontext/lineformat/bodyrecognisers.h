// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recognisers of the structure of a section body: PART headings, paragraph
// numbers and specifier's notes, margin (title) text, article numbers and
// editor directives. The metadata loader and the export driver share them.
//
// Positions are 1-based. For a line with a code they count in the line's
// text, for a line with code 0 in its display form (which, as read, is the
// text itself). c is the first tab column of the layout (22 in layout 0, 5 in
// layouts 1 and 2). Every look at a text is bounded by its length; NUL bytes
// are ordinary bytes. "Blank" is the byte 32 only: the hard space (176) is
// text.

#include "sectiontext/lineformat/KRVLine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvalin::text {

// The text in which positions of this line count.
std::string_view positionText(const KRVLine& line);

// The line's display is empty once trailing blanks are cut.
bool isBlankLine(const KRVLine& line);

// First position at or after `position` that is not a blank; text length + 1 when none.
std::size_t firstNonBlankFrom(std::string_view text, std::size_t position);

// Code 0, text beginning "PART " or "PARTIE " (exact case), and after the
// blanks that follow the word the character "1", "2" or "3".
bool isPartHeading(const KRVLine& line);
// The same rule for a line's code and its displayed text.
bool isPartHeadingText(std::uint8_t code, std::string_view text);

// The text at `position` begins with "SPEC NOTE", "REDACTEUR" or the same
// French word with its E acute, written as the byte 201 or the byte 144
// (exact case).
bool isNoteWord(std::string_view text, std::size_t position);

// `position` lies before the text's last character, and there either "."
// followed by a digit or a note word begins.
bool isParagraphMark(std::string_view text, std::size_t position);

// Where a paragraph number is looked for: 1 for a line with a code; for
// code 0, the first non-blank position at or after c (c itself when the text
// is shorter than c).
std::size_t paragraphColumn(const KRVLine& line, int layout);

// isParagraphMark at paragraphColumn.
bool isParagraphStart(const KRVLine& line, int layout);

// Code 0 and a non-blank character in display columns 1 to c - 1.
bool hasMarginText(const KRVLine& line, int layout);

// An article number (layout 1): the text begins with "1" to "3" (equal to
// `partNumber` when that is not 0), continues with digits and points, each
// point that is not the text's last character being followed by a digit 1 to
// 9, and the run is followed by a blank or a hard space. The article number
// is made of all digits after the first point. When `previousArticle` is
// given, a number above 1 that exceeds it by more than one fails, and on
// success it is replaced by the number.
bool isArticleNumber(std::string_view text, int partNumber = 0, int* previousArticle = nullptr);

// hasMarginText, and a paragraph mark at the first non-blank position at or
// after c; in layout 1 also when the text is an article number.
bool isTitleLine(const KRVLine& line, int layout);

// The line's text begins with "$table", "$cols", "$end", "$space", "$reset",
// "$foot" or "$page" in any case: a directive for the external editor.
bool isDirective(const KRVLine& line);

}  // namespace orvalin::text
