// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/StoreDependencies.h"

#include "sectiontext/headers/HdrLayout.h"

namespace orvalin::store {

// Fills a layout object with the standard defaults and returns its raw bytes; the compile-time
// check keeps both units' layout sizes equal.
HdrLayoutBytes StandardHdrLayoutDefaults::defaultLayout() const {
    static_assert(text::kHdrLayoutSize == kHdrLayoutSize);
    text::HdrLayout layout;
    text::setHdrLayoutDefaults(layout);
    HdrLayoutBytes bytes{};
    layout.toBytes(bytes.data());
    return bytes;
}

}  // namespace orvalin::store
