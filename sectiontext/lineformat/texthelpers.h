// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small routines that the section model, the exporters and the reference
// passes share: fitting a text into a field, finding section-number and
// standard-designation references in text, reading the first token or the
// part number of a line, and reducing marked-up record text to plain text.
//
// Texts are OEM bytes with explicit lengths. Positions given to and returned
// by these routines are 1-based where the name says "position" and 0-based
// where it says "offset". Separators between the parts of a reference are
// the bytes 0, 32 (blank), 176 (hard space) and 255, and the four characters
// "<br>". No routine looks at a byte outside its text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalin::text {

// The widest field a line of section text has.
inline constexpr std::size_t maxFieldWidth = 160;

// Writes line `lineNumber` (from 1) of `text`, word-wrapped to `width`
// columns, into `field` (replacing it); returns its length without trailing
// blanks, or 0 when the text has fewer lines or is empty. A line breaks after
// the last blank that fits; a word longer than the width is cut. Widths above
// 160 count as 160.
std::size_t fitTextToWidth(std::string& field, std::size_t width, std::string_view text, int lineNumber);
// Every line of that wrap in one pass: element n - 1 is the field that
// fitTextToWidth(field, width, text, n) writes. Callers that need all the
// lines of a long text use it: asking for them one by one wraps the text
// from its start every time.
std::vector<std::string> fitTextLines(std::size_t width, std::string_view text);

// Where text breaks into lines: the [begin, end) offsets of each piece,
// trailing blanks still in it. The first piece holds at most firstWidth
// columns, the others nextWidth (255: the first width), both limited to 120
// columns from leftColumn. A piece ends at the last blank or break point
// (0xFA) that fits; a word longer than the line runs to the next blank, but
// not past maxWord characters. Blanks at the start of a later piece are
// skipped. Every character of text is placed.
std::vector<std::pair<std::size_t, std::size_t>> wrapTextSpans(std::string_view text, int firstWidth, int nextWidth,
                                                               int leftColumn,
                                                               std::size_t maxWord = std::string_view::npos);

// A section number recognised in text.
struct SectionNumberMatch {
    std::size_t offset = 0;  // where the number starts (a division letter included)
    std::size_t length = 0;  // 5, 8, 11 or 14
    int lengthForm = 0;      // 1 five characters, 3 three pairs, 4 one suffix, 5 two suffixes
};

// Tests whether a section number starts at `offset` of `text`: a division
// letter (one of "ABCDEFGZ" just before the offset) and four digits; five
// digits whose first two are "0" or "1" then "0" to "6"; or three pairs of
// digits separated by one blank, hard space or byte 255, with up to two
// suffixes ".dd". It must stand at the text's start or after a separator or
// "[", and be followed by a separator, "<br>", "-", "]" or the end. `offset`
// moves past what was examined (past the number on success).
std::optional<SectionNumberMatch> recogniseSectionNumber(std::string_view text, std::size_t& offset);

// What scanSectionReference found.
struct SectionReferenceInfo {
    std::size_t position = 0;       // of the number, 1-based from the text's start
    std::size_t length = 0;         // of the number
    int lengthForm = 0;             // as SectionNumberMatch::lengthForm
    std::size_t titlePosition = 0;  // 1-based; 0 when there is no title
    std::size_t titleLength = 0;    // at most 140
    // 0 a plain number; 1 "[" before the word Section and the number, not
    // closed; 2 closed by "]" and followed by "-"; 3 closed and not followed
    // by "-"; 4 "[" right before the number; 5 the number in square brackets;
    // 7 a number followed by "[".
    int kind = 0;
    bool sectionWord = false;  // the word "Section" (any case) stands before the number
};

inline constexpr std::size_t maxReferenceTitle = 140;

// Finds the next section-number reference in `text` at or after position
// `from` (1-based) and before position `limit` (0: the text's end). Returns
// the offset of the number, or nothing. On success `title` holds the title
// that follows the reference ("<br>" turned into blanks, at most 140
// characters), `info` the rest, and `limit` the position at which the scan
// stopped, from which the next scan may start.
std::optional<std::size_t> scanSectionReference(std::string_view text, std::size_t from, std::size_t& limit,
                                                std::string& title, SectionReferenceInfo& info);

// The recognition of standard designations in section-text mode, which the
// structured master reader owns. scanStandardReference is given one.
class StandardDesignationMatcher {
public:
    virtual ~StandardDesignationMatcher() = default;
    // Offset of the earliest organisation acronym in text at or after
    // `from`; nothing when there is none.
    virtual std::optional<std::size_t> findAcronym(std::string_view text, std::size_t from) const = 0;
    // The organisation code of the spelling that begins at `offset`, when its
    // number form is met; nothing otherwise.
    virtual std::optional<std::uint16_t> matchPrefix(std::string_view text, std::size_t offset) const = 0;
    // Length of the designation that begins at `offset` with the spelling
    // that `code` names; 0 when there is none.
    virtual std::size_t measureDesignation(std::uint16_t code, std::string_view text, std::size_t offset) const = 0;
};

struct StandardReferenceInfo {
    std::string_view text;      // the text scanned
    std::size_t position = 0;   // of the designation, 1-based from the text's start
    std::size_t length = 0;     // of the designation
    std::uint16_t orgCode = 0;  // the organisation code of its spelling
};

// Finds the next standard designation in `text` at or after position `from`
// and before position `limit` (0: the text's end). Returns its offset or
// nothing; on success `limit` is the position after the designation.
std::optional<std::size_t> scanStandardReference(const StandardDesignationMatcher& matcher, std::string_view text,
                                                 std::size_t from, std::size_t& limit, StandardReferenceInfo& info);

// Finds "PARTIE" (french) or "PART" in `text`, skips the blanks after it and
// copies the next token (up to a blank or the end) into `number`; with
// `skipDash` it also skips blanks and one "-" with the blanks after it.
// Returns the offset where it stopped, or 0 when the word is absent.
std::size_t readPartNumber(std::string& number, std::string_view text, bool french, bool skipDash);

// Skips leading blanks and copies the next token into `token`; returns the
// offset after the token (0 for no text). firstTokenSkipBlanks also skips
// the blanks after the token.
std::size_t firstToken(std::string& token, std::string_view text);
std::size_t firstTokenSkipBlanks(std::string& token, std::string_view text);

// The value of a hexadecimal digit (either case), -1 for any other character:
// RTF writes the bytes of its "\'hh" escapes this way.
int hexDigitValue(char c);

// Replaces every occurrence of what (not empty) by with, left to right; a
// replacement is not searched again. One pass over the text, however many
// occurrences it holds.
void replaceAll(std::string& text, std::string_view what, std::string_view with);

// The text with every "&nbsp;" removed, every "<br> " and then every "<br>"
// replaced by one blank, and leading and trailing white space cut.
std::string plainText(std::string_view text);

// Upper case in the OEM code page: ASCII letters and the accented small
// letters that have a capital; every other byte stays.
unsigned char oemUpperCase(unsigned char c);
void upperCaseOem(std::string& text);

// Where a running-header line shows its page number: after "PAGE " (any
// case) and any blanks, a run of digits. Its offset and length; nothing
// when the line has none.
std::optional<std::pair<std::size_t, std::size_t>> findPageNumber(std::string_view text);

}  // namespace orvalin::text
