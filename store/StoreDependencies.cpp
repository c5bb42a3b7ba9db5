// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreDependencies.h"

namespace orvalin::store {

// Code byte 0, 3, then blanks with "U" at 23: a line that says the text has
// no format line of its own.
FormatLineBytes PassThroughFormatLines::defaultFormatLine() const {
    FormatLineBytes line{};
    line[1] = 3;
    for (size_t i = 2; i < 62; ++i)
        line[i] = ' ';
    line[23] = 'U';
    return line;
}

}  // namespace orvalin::store
