// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/TagNames.h"

#include <cstdint>
#include <cstring>

namespace orvalin::sgml {

// A name's position is its id, and the TagId enum repeats those positions, so a name inserted in
// the middle shifts the later ids away from the enum. Too many names fail to compile; too few
// leave empty views at the end.
constexpr std::array<std::string_view, kTagNameCount> kTagNames{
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

// Matched by the same upper-cased eight-byte key as the names above, so LoC puts its flag on the
// slot of loc (45). headxr is not in the name table: its slot gets the flag but stays unknown,
// with id 0.
constexpr std::array<std::string_view, 12> kNoEndTagNames{
    "!doctype", "!entity", "colspec", "ContactI", "effdt", "empty",
    "graphic", "LoC", "LoR", "newsltr", "spanspec", "headxr"};

namespace {

// tagkeys::keyOf at compile time: byte by byte.
constexpr std::uint64_t constKeyOf(std::string_view name) {
    // Must give the same number as keyOf does at run time, or lookups miss. The first character
    // goes into the lowest byte, as an eight-byte load does on a little-endian machine: "no"
    // becomes 0x2020202020204F4E.
    std::uint64_t key = 0;
    for (size_t i = 0; i < kTagNameWidth; ++i) {
        const char c = i < name.size() ? name[i] : ' ';
        const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        key |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    return key;
}

// The table built at compile time: names in table order (a name in two
// slots keeps its first id), then the no-end-tag names.
constexpr std::array<tagkeys::Slot, tagkeys::kSlots> buildKeyTable() {
    std::array<tagkeys::Slot, tagkeys::kSlots> table{};
    // Finds the slot of a key or claims the first free one by linear probing. Fewer than 200 keys
    // in 1024 slots leave free slots, so this search and the one in lookupTagId end.
    auto slotFor = [&table](std::uint64_t key) -> tagkeys::Slot& {
        size_t i = tagkeys::home(key);
        while (table[i].key != 0 && table[i].key != key)
            i = (i + 1) % tagkeys::kSlots;
        table[i].key = key;
        return table[i];
    };
    for (int i = 0; i < kTagNameCount; ++i) {
        tagkeys::Slot& slot = slotFor(constKeyOf(kTagNames[static_cast<size_t>(i)]));
        // ORGNAME at 90 lands on the slot that orgname filled, and 12 stays.
        if (!slot.found.known) {
            slot.found.id = i;
            slot.found.known = true;
        }
    }
    for (std::string_view name : kNoEndTagNames)
        slotFor(constKeyOf(name)).found.noEndTag = true;
    return table;
}

}  // namespace

constexpr std::array<tagkeys::Slot, tagkeys::kSlots> tagkeys::kTable = buildKeyTable();

std::string_view tagName(int id) {
    if (id < 0 || id >= kTagNameCount)
        return {};
    return kTagNames[id];
}

}  // namespace orvalin::sgml
