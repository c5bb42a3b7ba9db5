// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text held in memory split into its lines, with the length of the longest.
//
// Lines end with CR LF or a bare LF (neither is kept). A line holds at most
// 255 characters (the window): a longer line is cut there and goes on as
// the next line, so one over-long line never swallows the text after it. A
// line of exactly 255 keeps its own line end. Text after the last line end
// is the last line. The text is not kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::workspace {

class FileParser {
public:
    static constexpr size_t kWindow = 255;

    explicit FileParser(std::string_view text);

    const std::vector<std::string>& lines() const { return lines_; }
    // The longest line that ended with a line feed or at the window.
    size_t longestLine() const { return longest_; }

private:
    std::vector<std::string> lines_;
    size_t longest_ = 0;
};

}  // namespace orvalin::workspace
