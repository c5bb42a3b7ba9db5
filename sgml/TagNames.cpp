// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/TagNames.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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
    // Packed keys with their ids, sorted for halving; a name in two slots
    // keeps its first id.
    std::vector<std::pair<std::uint64_t, int>> ids;
    std::vector<std::uint64_t> noEndKeys;
    KeyTables() {
        for (int i = 0; i < kTagNameCount; ++i) {
            names[static_cast<size_t>(i)] = keyOf(kTagNames[static_cast<size_t>(i)]);
            ids.emplace_back(packed(names[static_cast<size_t>(i)]), i);
        }
        std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        ids.erase(std::unique(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  ids.end());
        for (size_t i = 0; i < noEnd.size(); ++i) {
            noEnd[i] = keyOf(kNoEndTagNames[i]);
            noEndKeys.push_back(packed(noEnd[i]));
        }
        std::sort(noEndKeys.begin(), noEndKeys.end());
        for (const auto& [key, id] : ids)
            slotFor(key).id = id;
        for (std::uint64_t key : noEndKeys)
            slotFor(key).noEnd = true;
    }

    // Every known key (names and no-end-tag names) in an open-addressed
    // table, so that a lookup costs a multiply and a probe or two.
    struct Slot {
        std::uint64_t key = 0;
        int id = -1;
        bool used = false;
        bool noEnd = false;
    };
    static constexpr size_t kSlots = 1024;
    std::array<Slot, kSlots> slots{};

    static size_t home(std::uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54); }
    Slot& slotFor(std::uint64_t key) {
        size_t i = home(key);
        while (slots[i].used && slots[i].key != key)
            i = (i + 1) % kSlots;
        slots[i].used = true;
        slots[i].key = key;
        return slots[i];
    }
    const Slot* find(std::uint64_t key) const {
        for (size_t i = home(key);; i = (i + 1) % kSlots) {
            if (!slots[i].used)
                return nullptr;
            if (slots[i].key == key)
                return &slots[i];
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
    const std::uint64_t k = packed(key);
    if (const auto* slot = tables.find(k)) {
        if (slot->id >= 0) {
            result.id = slot->id;
            result.known = true;
        }
        result.noEndTag = slot->noEnd;
    }
    return result;
}

std::string_view tagName(int id) {
    if (id < 0 || id >= kTagNameCount)
        return {};
    return kTagNames[id];
}

}  // namespace orvalin::sgml
