// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/FileParser.h"

#include <algorithm>

namespace orvalin::workspace {

FileParser::FileParser(std::string_view text) {
    lines_.reserve(10);
    size_t at = 0;
    while (at < text.size()) {
        const size_t rest = text.size() - at;
        // A line of a full window still owns the CR LF right after it.
        const std::string_view part = text.substr(at, std::min(kWindow + 2, rest));
        size_t lf = part.find('\n');
        size_t length = lf;
        if (lf != std::string_view::npos) {
            if (length > 0 && part[length - 1] == '\r')
                --length;
            if (length > kWindow)
                lf = std::string_view::npos;
        }
        if (lf == std::string_view::npos) {
            if (rest < kWindow) {
                lines_.emplace_back(part);  // the rest, without a line end
                break;
            }
            length = kWindow;
        }
        lines_.emplace_back(part.substr(0, length));
        longest_ = std::max(longest_, length);
        at += lf == std::string_view::npos ? kWindow : lf + 1;
    }
}

}  // namespace orvalin::workspace
