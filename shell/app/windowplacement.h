// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's saved placement: "Settings"/"WindowPos" holds
// "left,top,right,bottom" of the restored rectangle, "WindowMaximised" 1 when
// the window was maximised.
//
// The text is read from its end: the number after the last comma is the
// bottom, then right, then top, and what remains is the left; a missing comma
// ends the reading and leaves the remaining fields as they were. Each number
// is read like a C decimal (leading blanks, a sign, digits up to the first
// other character; none is 0). A rectangle is used only when it has a
// positive size and lies at least partly on one of the screens; anything
// else (a value edited by hand, a screen that is gone) gives the default
// placement instead.

#include <string>
#include <vector>

namespace orvalin::shell {

struct PlacementRect {
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;
    long long width() const { return right - left; }
    long long height() const { return bottom - top; }
    bool operator==(const PlacementRect&) const = default;
};

struct ParsedPlacement {
    PlacementRect rect;
    int fieldsRead = 0;  // 0 to 4, from bottom to left
};

// Reads "WindowPos" over the current rectangle.
ParsedPlacement parseWindowPos(const std::string& text, PlacementRect current);

std::string formatWindowPos(const PlacementRect& r);

// True when r has a positive, sane size and overlaps one of the screens by at
// least kMinVisible pixels in each direction.
bool placementUsable(const PlacementRect& r, const std::vector<PlacementRect>& screens);
constexpr long long kMinVisible = 32;

}  // namespace orvalin::shell
