// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cell lines: laid-out text as a row of two-byte cells, a character and its
// attribute byte. The line-layout engine builds them, the output writers turn
// them into editor text, and the running-header code and the workspace fit
// their own texts with the word-wrap copies below.
//
// Characters are OEM bytes. Attribute bytes: 0x10 plain text, 0x20 and 0x40
// emphasis bits, 0x60 header cells waiting to be underlined, 0x70 layout
// blanks, 0x80 underline. Routines taking a count do nothing for a count of
// zero or below. The wrap copies take spans and never read or write outside
// them: a last index or limit past a span's end is taken as its last cell.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalin::sgml {

// Columns of a laid-out line.
inline constexpr int cellLineWidth = 72;

// Attribute bytes and bits.
inline constexpr std::uint8_t attrText = 0x10;
inline constexpr std::uint8_t attrEmphasis1 = 0x20;
inline constexpr std::uint8_t attrEmphasis2 = 0x40;
inline constexpr std::uint8_t attrHeaderPending = 0x60;
inline constexpr std::uint8_t attrLayoutBlank = 0x70;
inline constexpr std::uint8_t attrUnderline = 0x80;

// Characters with a role in layout.
inline constexpr std::uint8_t blankChar = 0x20;
inline constexpr std::uint8_t secondBlankChar = 0xFA;
inline constexpr std::uint8_t paragraphMark = 0xB6;
inline constexpr std::uint8_t joinMark = 0xB7;

// A cell starts as a layout blank, the state every cleared buffer is in.
struct Cell {
    std::uint8_t ch = blankChar;
    std::uint8_t attr = attrLayoutBlank;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0, "a cell is a character byte, then an attribute byte");

// A break point of the word wrap: 0x20 or 0xFA.
constexpr bool isBreakChar(std::uint8_t c) { return c == blankChar || c == secondBlankChar; }

// Writes count cells of one character and attribute; returns the cell after them.
Cell* fillCells(Cell* cells, std::uint8_t character, std::uint8_t attribute, int count);
// In the first count cells replaces the character from by to.
void replaceCellChar(Cell* cells, std::uint8_t from, std::uint8_t to, int count);
// Copies count cells (the ranges may overlap).
void copyCells(Cell* destination, const Cell* source, int count);

// For n of at least 16: step(i) for i = 0, 16, 32, ... while sixteen fit,
// then once for the last sixteen (overlapping those before) when some are
// left, so that a group never reads or writes past n.
template <typename Step>
inline void bySixteen(int n, Step step) {
    int i = 0;
    for (; i + 16 <= n; i += 16)
        step(i);
    if (i < n)
        step(n - 16);
}

// One cell per character of text, all with the attribute; returns the cell after them.
// Inline, sixteen (or eight) characters at a time interleaved with the
// attribute byte: the layout engine copies every text run into its lines so.
inline Cell* textToCells(Cell* cells, std::string_view text, std::uint8_t attribute) {
    const int n = static_cast<int>(text.size());
#if defined(__SSE2__)
    const char* chars = text.data();
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attribute));
    if (n >= 16) {
        bySixteen(n, [&](int i) {
            const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(from, attrs));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(from, attrs));
        });
        return cells + n;
    }
    if (n >= 8) {
        auto eight = [&](int i) {
            const __m128i from = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(from, attrs));
        };
        eight(0);
        eight(n - 8);
        return cells + n;
    }
#endif
    for (int i = 0; i < n; ++i)
        cells[i] = Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attribute};
    return cells + n;
}

// The characters of length cells.
std::string cellsToString(const Cell* cells, int length);
// The characters of length cells, without terminator; returns the cell after them.
const Cell* cellsToChars(char* characters, const Cell* cells, int length);
// The characters and the attribute bytes of length cells.
void cellsToStringAndAttrs(std::string& text, std::string& attributes, const Cell* cells, int length);
// The same into two character arrays, without terminators; returns the cell after them.
const Cell* splitCells(char* characters, char* attributes, const Cell* cells, int length);

// Word-wrap copy. Copies source cells from start up to last (inclusive) into
// destination from index, as far as room reaches: limit is the last cell of
// destination that may be written. When the rest does not fit, the copy ends
// at a break point: the cell at the end of the room is kept when it or the one
// after it is a blank, else the copy ends at the nearest earlier blank after
// start (copied as the last cell). A word with no such blank is cut at the end
// of the room when cut is set, and nothing is copied when it is not.
//
// On return limit is the last destination cell written (index - 1 when none).
// The result is 1 when the copy reached last; start is then left as it was.
// Otherwise the result is 0 and start moves to the first cell not copied
// (it stays when nothing was copied).
int wrapCellsInto(std::span<const Cell> source, int& start, int last, std::span<Cell> destination,
                  int index, int& limit, bool cut);

// The same rule copying characters only, into destination from its first
// character; lastIndex is the last usable character on entry and the last one
// written (-1 when none) on return.
int wrapCellsToWidth(std::span<const Cell> source, int& start, int last, std::span<char> destination,
                     int& lastIndex, bool cut);

}  // namespace orvalin::sgml
