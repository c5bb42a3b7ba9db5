// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One language bundle ("KRVResE.rcc", "KRVResF.rcc", ...) loaded from the
// program's folder: the numbered strings and the texts of menus and toolbar
// in one language.
//
// The bundle is mapped under ":/bundle" while the object lives. It holds
// "strings.txt" (one "id<TAB>text" a line, the id decimal or 0x hex, with
// \n, \t and \\ as escapes; lines starting with '#' are comments) and
// "ui.txt" ("key<TAB>text", the same escapes). As numbered strings it answers
// from the bundle and, for an id the bundle lacks, from the built-in table in
// the bundle's language. A bundle that cannot be loaded leaves the object
// empty: every text then comes from the built-in table.

#include "platform/NumberedStrings.h"

#include <map>
#include <string>

namespace orvalin::shell {

class LanguageBundle : public platform::NumberedStrings {
public:
    // Loads folder + "/" + name + ".rcc". The language is French when the name ends in "F".
    LanguageBundle(const std::string& folder, const std::string& name);
    ~LanguageBundle() override;
    LanguageBundle(const LanguageBundle&) = delete;
    LanguageBundle& operator=(const LanguageBundle&) = delete;

    bool loaded() const { return loaded_; }
    const std::string& name() const { return name_; }

    std::string text(int id) const override;
    platform::Language language() const override { return language_; }
    // A menu or toolbar text by key; fallback when the bundle has none.
    std::string uiText(const std::string& key, const std::string& fallback = {}) const;
    size_t stringCount() const { return strings_.size(); }
    bool hasOwnString(int id) const { return strings_.count(id) != 0; }

    // The parsers of the two files (bad lines are skipped).
    static std::map<int, std::string> parseStrings(const std::string& bytes);
    static std::map<std::string, std::string> parseUiTexts(const std::string& bytes);

private:
    std::string path_;
    std::string name_;
    platform::Language language_;
    bool loaded_ = false;
    std::map<int, std::string> strings_;
    std::map<std::string, std::string> ui_;
};

}  // namespace orvalin::shell
