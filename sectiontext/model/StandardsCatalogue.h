// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the section-text layer needs of the catalogue of technical
// standards: looking up a standard cited in section text. The catalogue
// itself (a database the application opens) lives above this layer and
// implements this interface; the hyperlink pass is given one, or none when
// links are off or the program has no standards database.

#include <string>
#include <string_view>

namespace orvalin::text {

// What the catalogue holds for one standard. Texts are as stored (UTF-8).
struct StandardLookup {
    std::string title;
    std::string revision;
    std::string edition;
    std::string suffix;
    // The organisation code under which the row was found by a retry, -98
    // when the first attempt found it, -99 when nothing was found.
    int matchedOrgCode = -99;
};

class StandardsCatalogue {
public:
    // The product identifier that stands for "the store has no page of its own".
    static constexpr long noProductPage = 9999999;

    virtual ~StandardsCatalogue() = default;
    // Looks up the designation (the number part as cited, without the
    // organisation's spelling) under the organisation code (low byte).
    // Returns the product identifier, or 0 when the catalogue does not hold
    // the standard; the title is "unknown" then.
    virtual long lookupStandard(StandardLookup& found, int orgCode, std::string_view designation) = 0;
};

}  // namespace orvalin::text
