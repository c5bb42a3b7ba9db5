// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cell line and the writers the layout engine and the element tree work
// with, and the query-only writer that element blocks are laid out with.

#include "sgml/LineWriter.h"
#include "sgml/cells.h"

namespace orvalin::sgml {

// Writes nothing; answers the query-only letter. Used wherever an element
// is laid out only to read its cells.
class QueryOnlyLineWriter : public LineWriter {
public:
    int write(int code, const Cell*, int, int, int) override {
        if (code >= queryFirst)
            return code == queryOnlyLetter ? 1 : 0;
        return 1;
    }
};

// The one query-only writer (it keeps no state).
LineWriter& queryOnlyLineWriter();

}  // namespace orvalin::sgml
