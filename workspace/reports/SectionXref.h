// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What renumbering needs of the section cross-reference table, which maps
// section numbers of the 1995 numbering to the 2004 numbering with the
// English and French titles of both editions. The table itself (a database
// the shell opens) lives above this layer and implements this interface.
//
// A table is opened for one operation, asked any number of times and closed
// with its object. Opening fails when the file is missing or damaged, or when
// the table holds no row: the reason is then in the error text, and callers
// report it as a failure, never as "nothing to convert".

#include <memory>
#include <string>
#include <string_view>

namespace orvalin::workspace {

// The index the callers look numbers up in: the 1995 number.
inline constexpr const char* kXrefIndex1995 = "MF_1995";

// One row as a lookup returns it for one language.
struct SectionXrefRow {
    std::string number1995;
    std::string number2004;
    std::string title1995;
    std::string title2004;
    // The title change mark of the language asked for.
    bool titleChanged = false;
};

class SectionXref {
public:
    virtual ~SectionXref() = default;
    // The first row whose value in the named index equals key exactly;
    // language 0 English, 1 French. False (out unchanged) when there is none
    // or the index is not known.
    virtual bool lookup(int language, std::string_view index, std::string_view key, SectionXrefRow& out) = 0;
};

class SectionXrefSource {
public:
    virtual ~SectionXrefSource() = default;
    // The open table, or null with the reason in error.
    virtual std::unique_ptr<SectionXref> open(std::string& error) = 0;
};

}  // namespace orvalin::workspace
