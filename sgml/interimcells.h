// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Interim cell line, writer types and word-wrap copy (see LayoutTypes.h).

namespace orvalin::sgml::interim {

// A character of section text and its attribute byte.
struct Cell {
    unsigned char ch = ' ';
    unsigned char attr = 0;
};
static_assert(sizeof(Cell) == 2);

// Takes laid-out lines (code below 'n': write count cells from start) and
// answers queries (code 'n' and above: 1 for the writer's own letter).
using LineWriter = int (*)(int code, unsigned char* cells, int start, int count, int flag);

struct ParaKindRecord {
    int kind = 0;
    int isBody = 0;
    int row = 0;
    int column = 0;
};

// Takes labelled paragraph texts.
using LabelWriter = void (*)(const ParaKindRecord* kind, const char* text, int endOfLine);

// Writes nothing; answers 'o'.
int queryOnlyWriter(int code, unsigned char* cells, int start, int count, int flag);

// Copies src[*start..last] into dst from index, as far as *limit (the last
// usable destination index), breaking at a blank (0x20 or 0xFA) when the
// whole does not fit; with cut set a word too long for the room is cut.
// *limit becomes the last cell written (index - 1 when none). 1 when the
// source was copied to its end (start unchanged), else 0 with *start at the
// first cell not copied.
int wrapCellsInto(const Cell* src, int* start, int last, Cell* dst, int index, int* limit, int cut);

}  // namespace orvalin::sgml::interim
