// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/cells.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalin::sgml {

// Fills, copies and unpacks rows of character and attribute cells, and wraps such rows at blanks
// to a given width. The two public wrap copies share one routine, which clamps the bounds to the
// spans, asks wrapEnd for the last cell and leaves the writing to a callback. A caller wraps a
// long row by calling again with the start that the previous call moved on.
Cell* fillCells(Cell* cells, std::uint8_t character, std::uint8_t attribute, int count) {
    for (int i = 0; i < count; ++i)
        *cells++ = Cell{character, attribute};
    return cells;
}

void replaceCellChar(Cell* cells, std::uint8_t from, std::uint8_t to, int count) {
    for (int i = 0; i < count; ++i)
        if (cells[i].ch == from)
            cells[i].ch = to;
}

void copyCells(Cell* destination, const Cell* source, int count) {
    if (count > 0)
        std::memmove(destination, source, static_cast<std::size_t>(count) * sizeof(Cell));
}

std::string cellsToString(const Cell* cells, int length) {
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        cellsToChars(text.data(), cells, length);
    }
    return text;
}

// Sixteen cells at a time packed to their characters: every line of editor
// text is written so.
const Cell* cellsToChars(char* characters, const Cell* cells, int length) {
#if defined(__SSE2__)
    if (length >= 16) {
        // The mask clears the attribute, the high byte of each 16-bit lane; otherwise the
        // saturating pack would turn nearly every character into 0xFF.
        const __m128i low = _mm_set1_epi16(0x00FF);
        // A length of 20 runs the step at 0 and at 4; cells 4 to 15 are converted twice with the
        // same result.
        bySixteen(length, [&](int i) {
            const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i)), low);
            const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i + 8)), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(characters + i), _mm_packus_epi16(a, b));
        });
        return cells + length;
    }
#endif
    for (int i = 0; i < length; ++i)
        *characters++ = static_cast<char>((cells++)->ch);
    return cells;
}

void cellsToStringAndAttrs(std::string& text, std::string& attributes, const Cell* cells, int length) {
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    text.resize(n);
    attributes.resize(n);
    splitCells(text.data(), attributes.data(), cells, length);
}

const Cell* splitCells(char* characters, char* attributes, const Cell* cells, int length) {
    for (int i = 0; i < length; ++i, ++cells) {
        *characters++ = static_cast<char>(cells->ch);
        *attributes++ = static_cast<char>(cells->attr);
    }
    return cells;
}

namespace {

// Where the wrap copy of source[start..last] into a room of `room` further
// cells ends: the index of the last cell to copy (start - 1 for none).
int wrapEnd(std::span<const Cell> source, int start, int last, int room, bool cut) {
    if (last - start <= room)
        return last;
    // The rest is longer than the room here, so end + 1 is at most last and can be read. For "ab
    // cd ef" from 0, room 4 ends at the d because a blank follows, while room 3 falls on the c and
    // goes back to the blank at 2.
    int end = start + room;
    if (isBreakChar(source[static_cast<std::size_t>(end) + 1].ch) ||
        isBreakChar(source[static_cast<std::size_t>(end)].ch))
        return end;
    // A blank at start itself does not count as a break.
    for (int i = end - 1; i > start; --i)
        if (isBreakChar(source[static_cast<std::size_t>(i)].ch))
            return i;
    return cut ? end : start - 1;
}

// The shared rule of both copies; put(offset, cells, n) writes n copied
// cells from offset on.
template <typename Put>
int wrapCopy(std::span<const Cell> source, int& start, int last, int index, int& limit, bool cut,
             std::size_t destinationSize, Put put) {
    const int s = start;
    // Both bounds are clamped in 64 bits before any cell is touched; an empty source gives last =
    // -1 and so counts as fully copied.
    last = std::min<long long>(last, static_cast<long long>(source.size()) - 1);
    limit = static_cast<int>(std::min<long long>(limit, static_cast<long long>(destinationSize) - 1));
    if (s < 0 || index < 0) {
        limit = index - 1;
        return 0;
    }
    int end;
    // An end of s - 1 makes n zero. Here it is also at least last, so the result is 1; with no
    // room it lies below last and the result is 0.
    if (s > last)
        end = s - 1;  // nothing left to copy
    else if (limit < index)
        end = s - 1;  // no room at all
    else
        end = wrapEnd(source, s, last, limit - index, cut);
    const int n = std::max(0, end - s + 1);
    if (n > 0)
        put(index, source.data() + s, n);
    limit = index + n - 1;
    if (end >= last)
        return 1;
    // When nothing was copied start stays, so repeating the call with the same room and cut would
    // copy nothing again.
    if (n > 0)
        start = end + 1;
    return 0;
}

}  // namespace

int wrapCellsInto(std::span<const Cell> source, int& start, int last, std::span<Cell> destination,
                  int index, int& limit, bool cut) {
    // The clamped limit keeps at + n within the destination, as subspan requires.
    return wrapCopy(source, start, last, index, limit, cut, destination.size(), [&](int at, const Cell* from, int n) {
        copyCells(destination.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n)).data(), from, n);
    });
}

int wrapCellsToWidth(std::span<const Cell> source, int& start, int last, std::span<char> destination,
                     int& lastIndex, bool cut) {
    return wrapCopy(source, start, last, 0, lastIndex, cut, destination.size(), [&](int at, const Cell* from, int n) {
        cellsToChars(destination.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n)).data(), from, n);
    });
}

}  // namespace orvalin::sgml
