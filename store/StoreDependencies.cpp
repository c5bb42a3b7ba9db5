// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreDependencies.h"

#include "sectiontext/HdrLayout.h"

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

HdrLayoutBytes StandardHdrLayoutDefaults::defaultLayout() const {
    static_assert(text::kHdrLayoutSize == kHdrLayoutSize);
    text::HdrLayout layout;
    text::setHdrLayoutDefaults(layout);
    HdrLayoutBytes bytes{};
    layout.toBytes(bytes.data());
    return bytes;
}

}  // namespace orvalin::store
