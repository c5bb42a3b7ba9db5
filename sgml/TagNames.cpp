// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/TagNames.h"

#include <cstdint>
#include <cstring>

namespace orvalin::sgml {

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

constexpr std::array<std::string_view, 12> kNoEndTagNames{
    "!doctype", "!entity", "colspec", "ContactI", "effdt", "empty",
    "graphic", "LoC", "LoR", "newsltr", "spanspec", "headxr"};

namespace {

constexpr std::uint64_t kBlanks = 0x2020202020202020ull;

// The key of a name: its first 8 bytes, blank-padded, the ASCII letters
// upper-cased, as one number (the bytes in memory order).
constexpr std::uint64_t keyOf(std::string_view name) {
    std::uint64_t key = 0;
    for (size_t i = 0; i < kTagNameWidth; ++i) {
        const char c = i < name.size() ? name[i] : ' ';
        const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        key |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    return key;
}

// keyOf for the lookups, without a loop over the bytes: the name's bytes are
// loaded in at most three reads and upper-cased eight at a time.
std::uint64_t fastKeyOf(std::string_view name) {
    const size_t n = name.size();
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::uint64_t v = kBlanks;
    if (n >= kTagNameWidth) {
        std::memcpy(&v, p, sizeof v);
    } else if (n >= 4) {
        // Two reads that overlap cover the n bytes.
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        v = head | (static_cast<std::uint64_t>(tail) << (8 * (n - 4))) | (kBlanks << (8 * n));
    } else if (n > 0) {
        v = p[0] | (static_cast<std::uint64_t>(p[n / 2]) << (8 * (n / 2))) |
            (static_cast<std::uint64_t>(p[n - 1]) << (8 * (n - 1))) | (kBlanks << (8 * n));
    }
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    const std::uint64_t low7 = v & ~high;
    // The high bit of each byte: its low 7 bits are at least 'a' / above 'z'.
    const std::uint64_t atLeastA = low7 + (0x80 - 'a') * ones;
    const std::uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * ones;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~v & high;
    return v ^ (lower >> 2);
}

// Every known key (names and no-end-tag names) in an open-addressed table
// built at compile time, so that a lookup costs a multiply and a probe or
// two. A name in two slots keeps its first id. A free slot has key 0 and
// the answer for an unknown name, so even the key 0 needs no test of its own.
struct KeyTable {
    struct Slot {
        std::uint64_t key = 0;
        TagLookup found;
    };
    static constexpr size_t kSlots = 1024;
    std::array<Slot, kSlots> slots{};

    static constexpr size_t home(std::uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54); }
    constexpr Slot& slotFor(std::uint64_t key) {
        size_t i = home(key);
        while (slots[i].key != 0 && slots[i].key != key)
            i = (i + 1) % kSlots;
        slots[i].key = key;
        return slots[i];
    }
    constexpr TagLookup find(std::uint64_t key) const {
        for (size_t i = home(key);; i = (i + 1) % kSlots) {
            if (slots[i].key == key || slots[i].key == 0)
                return slots[i].found;
        }
    }
};

constexpr KeyTable buildKeyTable() {
    KeyTable table;
    for (int i = 0; i < kTagNameCount; ++i) {
        KeyTable::Slot& slot = table.slotFor(keyOf(kTagNames[static_cast<size_t>(i)]));
        if (!slot.found.known) {
            slot.found.id = i;
            slot.found.known = true;
        }
    }
    for (std::string_view name : kNoEndTagNames)
        table.slotFor(keyOf(name)).found.noEndTag = true;
    return table;
}

constexpr KeyTable kKeyTable = buildKeyTable();

static_assert(kKeyTable.find(keyOf("TERM")).id == 53);
static_assert(kKeyTable.find(keyOf("LoC")).noEndTag);

}  // namespace

TagLookup lookupTagId(std::string_view name) {
    return kKeyTable.find(fastKeyOf(name));
}

std::string_view tagName(int id) {
    if (id < 0 || id >= kTagNameCount)
        return {};
    return kTagNames[id];
}

}  // namespace orvalin::sgml
