// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/app/windowplacement.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::shell {

namespace {

// C-style decimal reading, kept within a range that no screen comes near so
// that a long digit string cannot overflow.
long long decimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    // The cap is applied after each digit, so the product never passes 10,000,000,009 and cannot
    // overflow, however many digits follow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1'000'000'000LL);
    return negative ? -v : v;
}

}  // namespace

ParsedPlacement parseWindowPos(const std::string& text, PlacementRect current) {
    ParsedPlacement out{current, 0};
    std::string rest = text;
    // "10,20,800,600" gives bottom 600, right 800, top 20 and, after the loop, left 10. "800,600"
    // sets only the bottom to 600, because the remaining "800" has no comma, and returns with
    // fieldsRead 1.
    long long* fromEnd[] = {&out.rect.bottom, &out.rect.right, &out.rect.top};
    for (long long* field : fromEnd) {
        size_t comma = rest.rfind(',');
        if (comma == std::string::npos)
            return out;
        *field = decimal(rest.substr(comma + 1));
        rest.resize(comma);
        ++out.fieldsRead;
    }
    out.rect.left = decimal(rest);
    ++out.fieldsRead;
    return out;
}

std::string formatWindowPos(const PlacementRect& r) {
    // Four numbers of at most 20 characters, three commas and the terminator need 84 bytes.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld,%lld,%lld,%lld", r.left, r.top, r.right, r.bottom);
    return buf;
}

bool placementUsable(const PlacementRect& r, const std::vector<PlacementRect>& screens) {
    constexpr long long kMaxSide = 100'000;
    if (r.width() <= 0 || r.height() <= 0 || r.width() > kMaxSide || r.height() > kMaxSide)
        return false;
    for (const PlacementRect& s : screens) {
        // Sides of the overlap; a screen apart from r gives a negative one. With r from 1900 to
        // 2700 and a screen from 0 to 1920, w is 20, less than the 32 needed.
        long long w = std::min(r.right, s.right) - std::max(r.left, s.left);
        long long h = std::min(r.bottom, s.bottom) - std::max(r.top, s.top);
        if (w >= kMinVisible && h >= kMinVisible)
            return true;
    }
    return false;
}

}  // namespace orvalin::shell
