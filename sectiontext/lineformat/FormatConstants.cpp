// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// Shapes that the users of the tables rely on.
constexpr bool lineTagsAreTenWide() {
    // Evaluated at compile time, so a tag of the wrong width stops the build.
    for (std::string_view tag : lineTagNames)
        if (tag.size() != lineTagWidth)
            return false;
    return true;
}
static_assert(lineTagsAreTenWide());
// Eleven characters and the closing NUL fill the field exactly.
static_assert(sizeof defaultFontName == 12);
static_assert(firstTabColumn(0) == 22 && firstTabColumn(1) == 5 && firstTabColumn(2) == 5);
static_assert(standardsOrgTable[0].entries[0].names[3] == std::string_view("CAN\xB0/CSA-", 9));
// The literal is split after \xB0 because a hex escape takes in all hex digits that follow, and
// the C of CGSB is one.
static_assert(standardsOrgTable[3].entries[0].names[3] == std::string_view("CAN/\xB0" "CGSB", 9));

}  // namespace

// Spelling 0 is refused because names[0] is the display name. The view returned points into the
// constant table, so it stays valid.
std::string_view standardsOrgSpelling(std::size_t record, std::size_t entry, std::size_t spelling) {
    if (record >= standardsOrgCount || entry >= standardsOrgEntryCount || spelling < 1 ||
        spelling > standardsOrgSpellingCount)
        return {};
    const StandardsOrgEntry& e = standardsOrgTable[record].entries[entry];
    if (e.numberForm == numberFormUnused)
        return {};
    for (std::size_t i = 1; i < spelling; ++i)
        if (e.names[i].empty())
            return {};
    return e.names[spelling];
}

std::string_view standardsOrgDisplayName(std::size_t record, std::size_t entry) {
    if (record >= standardsOrgCount || entry >= standardsOrgEntryCount)
        return {};
    const StandardsOrgEntry& e = standardsOrgTable[record].entries[entry];
    return e.numberForm == numberFormUnused ? std::string_view() : e.names[0];
}

int docMetaTypeOfBlockKind(int blockKind) {
    // Kind -24 gives 3 ("GO1ToW") and -1 gives 26 ("SpecNote"); 0 and kinds below -24 fall through
    // to 1.
    if (blockKind >= -24 && blockKind <= -1)
        return blockKind + 27;
    if (blockKind >= 1)
        return 28;
    return 1;
}

std::string_view docMetaTypeName(int type) {
    if (type < 0 || static_cast<std::size_t>(type) >= docMetaTypeNames.size())
        return {};
    return docMetaTypeNames[static_cast<std::size_t>(type)];
}

std::string_view compareStateName(int state) {
    if (state < 0 || static_cast<std::size_t>(state) >= compareStateNames.size())
        return {};
    return compareStateNames[static_cast<std::size_t>(state)];
}

int textLayoutOf(std::span<const std::uint8_t> tabStops) {
    constexpr std::size_t compared = 10;
    // std::equal below reads ten stops without a bound of its own, so a shorter list must leave
    // here.
    if (tabStops.size() < compared)
        return 2;
    // Row 2 holds the same columns as row 1, so it is not compared: stops 5 to 50 mean layout 1.
    // The eleventh column and any further stops given are ignored.
    for (int layout = 0; layout < 2; ++layout) {
        const TabStopRow& row = tabStopColumns[static_cast<std::size_t>(layout)];
        if (std::equal(row.begin(), row.begin() + compared, tabStops.begin()))
            return layout;
    }
    return 2;
}

namespace {

// Index into a tab-stop row for a 1-based position, clamped to the row.
std::size_t clampedTabIndex(unsigned position) {
    // The position must be at least 1, since 0 would wrap to a huge index; the callers return
    // early for it. Position 200 gives index 10.
    return std::min<std::size_t>(position, tabStopCount) - 1;
}

}  // namespace

int tabColumnForCode(int layout, std::uint8_t code) {
    if (code == 0)
        return 0;
    // In layout 0, code 2 gives column 27 and code 15 gives 72.
    return tabStopColumns[static_cast<std::size_t>(checkedTextLayout(layout))][clampedTabIndex(code)];
}

int tabColumnForLead(int layout, std::uint8_t lead) {
    if (lead <= '@')
        return 0;
    // The test above ensures that the difference is at least 1. Lead "C" is position 3, column 32
    // in layout 0.
    const unsigned position = static_cast<unsigned>(lead - '@');  // "A" is 1
    return tabStopColumns[static_cast<std::size_t>(checkedTextLayout(layout))][clampedTabIndex(position)];
}

int levelKeepFlag(int layout, std::uint8_t code) {
    if (code == 0)
        return 0;
    // In layout 0, code 1 gives 1, so continuation lines take code 2 (column 27), while code 3
    // gives 0 and they keep its column.
    return levelKeepFlags[static_cast<std::size_t>(checkedTextLayout(layout))][clampedTabIndex(code)];
}

}  // namespace orvalin::text
