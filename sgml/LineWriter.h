// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the element tree writes through: a line writer takes finished cell
// lines from the layout engine, a label writer takes paragraph texts for the
// labelled output. The concrete writers live in sgml/OutputWriters.h.
//
// A line writer also answers queries, by which the element processors find
// out which output is wanted: a code of 'n' or above is a query, and a writer
// answers 1 for its own letter and 0 for any other. A code below 'n' writes
// count cells of the line beginning at cell start and returns 1.

#include "sgml/cells.h"

namespace orvalin::sgml {

// The query letters of the writers.
inline constexpr int queryFirst = 'n';
inline constexpr int queryOnlyLetter = 'o';
inline constexpr int editorTextLetter = 'r';
inline constexpr int traceLetter = 't';
inline constexpr int labelledModeLetter = 'w';

class LineWriter {
public:
    virtual ~LineWriter() = default;
    // flag matters only to the editor-text writer: 1 when emphasis still
    // open at the end of the line is closed there, 0 when it runs on into
    // the next line.
    virtual int write(int code, const Cell* cells, int start, int count, int flag) = 0;
    int operator()(int code, const Cell* cells, int start, int count, int flag) {
        return write(code, cells, start, count, flag);
    }
    // Whether this writer answers the query letter.
    bool answers(int letter) { return letter >= queryFirst && write(letter, nullptr, 0, 0, 0) == 1; }
};

// The paragraph kind of a labelled line: an index of lineTagNames; isBody,
// row and column are used for table entries (kind 13) only.
struct ParaKindRecord {
    int kind = 0;
    int isBody = 0;
    int row = 0;
    int column = 0;
};

class LabelWriter {
public:
    virtual ~LabelWriter() = default;
    // kind and text may be null (not given); text is NUL-terminated.
    virtual void write(const ParaKindRecord* kind, const char* text, int endOfLine) = 0;
    void operator()(const ParaKindRecord* kind, const char* text, int endOfLine) {
        write(kind, text, endOfLine);
    }
};

}  // namespace orvalin::sgml
