// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/ProjectConstants.h"

namespace orvalin::text {

namespace {

// Shapes that the users of the tables rely on.
static_assert(sizeof pageOneText == 8);
static_assert(projectPropertyKeys.size() == 33);
// The first item key is 25, so this checks entry 32, the last; a name left out of the list would
// shift it.
static_assert(projectPropertyKeys[keyProjectHdrCustomItem1 + 7] == "ProjectHdrCustomItem8");
static_assert(masterTitleEnglish.size() == 15 + 1 + 26);
static_assert(masterTitleEnglish[15] == headerLineSeparator);

constexpr bool extensionsFitTheirFields() {
    // The strict limit leaves at least one byte of the field beyond each extension.
    for (std::string_view ext : fileExtensions)
        if (ext.size() >= fileExtensionFieldSize)
            return false;
    return true;
}
static_assert(extensionsFitTheirFields());

}  // namespace

std::string_view projectPropertyKey(int index) {
    // Negative values must be rejected before the cast, which would turn them into huge indexes.
    if (index < 0 || index >= projectPropertyKeyCount)
        return {};
    return projectPropertyKeys[static_cast<std::size_t>(index)];
}

std::string_view transactionName(int kind) {
    // Kind 40 gives an empty name, but unassigned kind 4 is in range and gives its placeholder.
    if (kind < 0 || kind >= transactionKindCount)
        return {};
    return transactionNames[static_cast<std::size_t>(kind)];
}

}  // namespace orvalin::text
