// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The division titles of the two catalogues (two numberings of the
// divisions) in one interface language, for the section list and the list
// of contents.
//
// Empty until load(); nothing loaded (-1) and no current catalogue (-1) then.
// The users choose the current catalogue (0 the first, 1 the second) before
// they look titles up. Titles are UTF-8, as the database holds them; text
// that goes into a section converts them to the section's code page. A catalogue holds at most 40 titles: further rows,
// rows of another catalogue and codes that are not two characters are
// skipped; titles are cut to 80 bytes. A source that cannot be read leaves
// the cache empty with nothing loaded, and the warning says why (once for
// the same failure, however often the lists ask again).

#include <array>
#include <string>
#include <string_view>

#include "workspace/list/DivisionTitleSource.h"

namespace orvalin::workspace {

class DivisionTitleCache {
public:
    static constexpr int kMaxEntries = 40;
    static constexpr size_t kMaxTitle = 80;

    explicit DivisionTitleCache(DivisionTitleSource* source = nullptr) : source_(source) {}
    void setSource(DivisionTitleSource* source) { source_ = source; }

    // Loads the titles of language (0 English, else French) unless that
    // language is loaded already. 0; or the source's code, reported as a
    // warning, with the cache left empty.
    int load(int language);
    // Reads the loaded language again (after the table changed). 0 when
    // nothing is loaded.
    int reload();

    // The title of a code in the current catalogue; "" when nothing is loaded
    // or no catalogue is current, "Unknown" when the catalogue lacks it.
    std::string titleFor(std::string_view code) const;
    // The same in upper case; "" also when the code is absent.
    std::string upperTitleFor(std::string_view code) const;

    void setCurrentCatalogue(int catalogue) { current_ = catalogue; }
    int currentCatalogue() const { return current_; }
    int loadedLanguage() const { return language_; }
    int count(int catalogue) const { return catalogue == 0 || catalogue == 1 ? counts_[catalogue] : 0; }
    // Rows of the last load that did not fit.
    int skipped() const { return skipped_; }

private:
    const std::string* find(std::string_view code) const;

    DivisionTitleSource* source_;
    std::array<std::array<std::string, kMaxEntries>, 2> codes_;
    std::array<std::array<std::string, kMaxEntries>, 2> titles_;
    std::array<int, 2> counts_{};
    int current_ = -1;
    int language_ = -1;
    int skipped_ = 0;
    std::string lastError_;  // the failure last reported
};

}  // namespace orvalin::workspace
