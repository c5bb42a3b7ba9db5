// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/FileParser.h"

#include <algorithm>

namespace orvalin::workspace {

FileParser::FileParser(std::string_view text) {
    lines_.reserve(10);
    size_t at = 0;
    while (at < text.size()) {
        const size_t window = std::min(kWindow, text.size() - at);
        const std::string_view part = text.substr(at, window);
        const size_t lf = part.find('\n');
        if (lf == std::string_view::npos && window < kWindow) {
            lines_.emplace_back(part);  // the rest, without a line end
            break;
        }
        size_t length = lf == std::string_view::npos ? window : lf;
        if (lf != std::string_view::npos && length > 0 && part[length - 1] == '\r')
            --length;
        lines_.emplace_back(part.substr(0, length));
        longest_ = std::max(longest_, length);
        at += lf == std::string_view::npos ? window : lf + 1;
    }
}

}  // namespace orvalin::workspace
