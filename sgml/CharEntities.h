// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Character entities of the KRV document type ("&eacute;", "&nbsp;", ...)
// and their characters in the 8-bit section-text character set (the OEM set
// of the line format; 0xB0 is the hard space).
//
// A reference is looked up by the first 6 characters of its name; where the
// table names one entity twice, the first entry is the one found.

#include <string>
#include <string_view>

namespace orvalin::sgml {

class ParseLog;

struct CharEntity {
    std::string_view name;
    unsigned char code;
};

// The table in lookup order.
std::string_view charEntityName(int index);
int charEntityCount();

// The character of a name (its first 6 characters), or -1 when the table
// has no such name.
int findCharEntity(std::string_view name);

// Appends in to out with its character entities decoded; unknown names give
// '?'. Decoding stops at the first '&' that does not begin a reference (an '&'
// followed by a blank, by one character and a point, or without a name of 2 to
// 8 characters before the next ';'): the rest is copied as it stands.
// A hard space decoded before anything else is written gets a paragraph mark
// (0xB6) in front, so that it survives the trimming of run starts.
// At most limit bytes are appended; the return tells whether all of the
// decoded text fitted.
bool decodeEntities(std::string& out, std::string_view in, ParseLog* log, size_t limit = std::string::npos);

}  // namespace orvalin::sgml
