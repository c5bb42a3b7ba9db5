// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbered strings: the texts the program shows by id, in English and French.
//
// The shell loads them from the language bundle of the interface language;
// until then (and in tests) the built-in table stands in. The lower layers
// ask for a text by id and never care where it came from. Texts are UTF-8 and
// may hold the inserts %1, %2 ... that formatNumbered() fills.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvalin::platform {

enum class Language { English = 0, French = 1 };

class NumberedStrings {
public:
    virtual ~NumberedStrings() = default;
    // The text of id in the current language; "" when there is none.
    virtual std::string text(int id) const = 0;
    virtual Language language() const = 0;
};

// A table of English and French texts, with a current language.
class StringTable : public NumberedStrings {
public:
    struct Entry {
        int id;
        const char* english;
        const char* french;
    };
    StringTable() = default;
    explicit StringTable(const std::vector<Entry>& entries) { add(entries); }
    void add(const std::vector<Entry>& entries);
    void set(int id, std::string english, std::string french);
    void setLanguage(Language l) { language_ = l; }
    Language language() const override { return language_; }
    std::string text(int id) const override;
    std::string text(int id, Language l) const;
    bool contains(int id) const { return texts_.count(id) != 0; }
    std::vector<int> ids() const;
    // Ids that add() was given more than once: the later text replaced the
    // earlier, which is never what two texts of one id mean.
    const std::vector<int>& repeatedIds() const { return repeated_; }

private:
    std::map<int, std::pair<std::string, std::string>> texts_;
    Language language_ = Language::English;
    std::vector<int> repeated_;
};

// The built-in texts of every numbered string that the program uses.
const StringTable& builtinStrings();
// The language of the built-in table (the program-wide language flag sets it).
void setBuiltinLanguage(Language l);

// The strings in force: the built-in table until the shell installs its bundle.
const NumberedStrings& numberedStrings();
void setNumberedStrings(const NumberedStrings* strings);

// text(id) with %1, %2, ... replaced by the arguments in order.
std::string formatNumbered(int id, const std::vector<std::string>& args = {});
std::string fillInserts(std::string text, const std::vector<std::string>& args);

}  // namespace orvalin::platform
