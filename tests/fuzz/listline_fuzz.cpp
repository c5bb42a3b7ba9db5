// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: the lines of a list file of external sections (number, title
// and page count split by tabs, commas or blanks), each parsed alone.
// Not built by the test suite: see build.sh.
#include "workspace/external/ExternalSections.h"
#include <cstdint>
#include <cstdlib>
#include <string_view>
using namespace orvalin::workspace;
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    std::string_view all(reinterpret_cast<const char*>(d), n);
    while (!all.empty()) {
        const size_t end = all.find('\n');
        const std::string_view line = all.substr(0, end);
        const ListLine l = parseListLine(line);
        if (l.message != 0 && l.message != 208 && l.message != 209 && l.message != 210 && l.message != 211)
            std::abort();
        if ((l.message == 0 || l.message == 210) && l.number.empty())
            std::abort();
        if (l.number.size() > line.size() || l.title.size() > line.size())
            std::abort();
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    }
    return 0;
}
