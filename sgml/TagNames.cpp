// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/TagNames.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace orvalin::sgml {

const std::array<std::string_view, kTagNameCount> kTagNames{
    "krv", "!doctype", "!entity", "front", "div", "bm", "logo", "effdt", "pubttl", "disclaim",
    "copyrt", "KRVdesc", "orgname", "street", "city", "prov", "ctry", "overview", "newsltr", "glossary",
    "revgrp", "LoR", "LoA", "grpname", "ContactI", "sect", "sectl2", "sectl3", "sectl4", "revstatu",
    "header", "sectcon", "aprvldt", "general", "products", "executio", "no", "title", "para", "SubPara",
    "SpecNote", "sndesc", "snenv", "snsuppor", "infosht", "loc", "text", "table", "figure", "sectref",
    "termref", "standref", "PARENTrf", "term", "defn", "eng", "fr", "sup", "sub", "frac",
    "action", "empty", "options", "graphic", "p", "entry", "row", "colspec", "thead", "tgroup",
    "tbody", "tfoot", "tblttl", "spanspec", "nu", "de", "minimast", "minispec", "VAR", "DD",
    "DT", "SYM", "BL", "REFHEAD", "REFREF", "REFTIT", "DESC", "FNLIST", "REVH", "REVI",
    "ORGNAME", "ORGADDR", "OL", "UOL", "SL", "NL", "DL", "REVLIST", "ORGLIST", "REFLIST",
    "FOOTLIST", "SYML", "VARL", "TERM", "MEAS", "ARTWORK", "TOL", "FN", "NOTE", "BIB",
    "LI", "SCALAR", "UNITS", "TABMAT", "TABBODY", "TABHEAD", "TABFOOT", "AROW", "C", "SC",
    "TN", "TABCAP", "TABDESC", "TABCOMM", "HP0", "HP1", "HP2", "HP3", "HP4", "CIT",
    "EQINLINE", "EQDISPLA", "F", "FD", "FL", "RM", "SUP", "INF", "FEN", "RP",
    "FR", "NU", "DE", "G", "RAD", "RCD", "SUM", "LL", "UL", "B",
    "HSP", "NUM", "H0T", "H1T", "H2T", "H3T", "H4T", "H5T", "H6T", "ANTTL",
    "REVTTL", "DIVTTL", "INTROTIT", "TOL.UNIT", "TOL.BASE", "POSNEG", "PISPEC", "INS", "DEL"};

const std::array<std::string_view, 12> kNoEndTagNames{
    "!doctype", "!entity", "colspec", "ContactI", "effdt", "empty",
    "graphic", "LoC", "LoR", "newsltr", "spanspec", "headxr"};

namespace {

using Key = std::array<char, kTagNameWidth>;

Key keyOf(std::string_view name) {
    Key key;
    key.fill(' ');
    for (size_t i = 0; i < key.size() && i < name.size(); ++i)
        key[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
    return key;
}

}  // namespace

namespace {

// A key as one number, for hashing.
std::uint64_t packed(const Key& key) {
    std::uint64_t v = 0;
    std::memcpy(&v, key.data(), sizeof v);
    return v;
}

// The name table and the no-end-tag list as upper-cased, blank-padded keys,
// built once.
struct KeyTables {
    std::array<Key, kTagNameCount> names;
    std::array<Key, kNoEndTagNames.size()> noEnd;
    // Key to id; a name in two slots keeps its first id.
    std::unordered_map<std::uint64_t, int> ids;
    std::unordered_set<std::uint64_t> noEndKeys;
    KeyTables() {
        for (int i = 0; i < kTagNameCount; ++i) {
            names[static_cast<size_t>(i)] = keyOf(kTagNames[static_cast<size_t>(i)]);
            ids.emplace(packed(names[static_cast<size_t>(i)]), i);
        }
        for (size_t i = 0; i < noEnd.size(); ++i) {
            noEnd[i] = keyOf(kNoEndTagNames[i]);
            noEndKeys.insert(packed(noEnd[i]));
        }
    }
};

const KeyTables& keyTables() {
    static const KeyTables tables;
    return tables;
}

}  // namespace

TagLookup lookupTagId(std::string_view name) {
    TagLookup result;
    const Key key = keyOf(name);
    const KeyTables& tables = keyTables();
    if (auto it = tables.ids.find(packed(key)); it != tables.ids.end()) {
        result.id = it->second;
        result.known = true;
    }
    result.noEndTag = tables.noEndKeys.count(packed(key)) != 0;
    return result;
}

std::string_view tagName(int id) {
    if (id < 0 || id >= kTagNameCount)
        return {};
    return kTagNames[id];
}

}  // namespace orvalin::sgml
