// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The element names of the KRV document type and the elements that are
// written without an end tag.
//
// A tag id is a name's position in the name table. Names are compared by
// their first 8 characters, blank-padded and upper-cased, and the first slot
// that matches wins, so a name that occurs twice (ORGNAME, TERM, SUP, FR, NU,
// DE) always gives its first id: ORGNAME reads as orgname (12), TERM as term
// (53) and so on. Code that looks for those elements uses the first id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvalin::sgml {

inline constexpr int kTagNameCount = 169;
inline constexpr int kTagNameWidth = 8;

// Ids used by name in the reader and the element tree.
enum TagId : int {
    tagKrv = 0, tagDoctype = 1, tagEntity = 2, tagFront = 3, tagDiv = 4, tagBm = 5,
    tagOrgname = 12, tagSect = 25, tagSectl2 = 26, tagSectl3 = 27, tagSectl4 = 28,
    tagRevstatu = 29, tagHeader = 30, tagSectcon = 31, tagAprvldt = 32, tagGeneral = 33,
    tagProducts = 34, tagExecutio = 35, tagNo = 36, tagTitle = 37, tagPara = 38, tagSubPara = 39,
    tagSpecNote = 40, tagInfosht = 44, tagLoc = 45, tagText = 46, tagTable = 47,
    tagSectref = 49, tagTermref = 50, tagStandref = 51, tagParentRf = 52, tagTerm = 53,
    tagEng = 55, tagFr = 56, tagSup = 57, tagSub = 58, tagFrac = 59, tagAction = 60,
    tagEmpty = 61, tagOptions = 62, tagGraphic = 63, tagNu = 74, tagDe = 75,
    tagVar = 78, tagDD = 79, tagDT = 80, tagSym = 81, tagRefhead = 83, tagRefref = 84,
    tagReftit = 85, tagDesc = 86, tagRevh = 88, tagRevi = 89, tagOrgnameList = 90,
    tagOrgaddr = 91, tagOL = 92, tagUOL = 93, tagSL = 94, tagNL = 95, tagDL = 96,
    tagRevlist = 97, tagOrglist = 98, tagReflist = 99, tagFootlist = 100, tagSyml = 101,
    tagVarl = 102, tagTermUpper = 103, tagLI = 110, tagRevttl = 160, tagPispec = 166,
    tagDel = 168,
};

// The names by id, as written in the document type.
extern const std::array<std::string_view, kTagNameCount> kTagNames;
// The elements written without an end tag (the reader supplies it).
extern const std::array<std::string_view, 12> kNoEndTagNames;

struct TagLookup {
    int id = 0;          // 0 also for an unknown name (see known)
    bool known = false;  // false: the name is in no slot
    bool noEndTag = false;
};

namespace tagkeys {

// A name's key: its first 8 bytes, blank-padded, the ASCII letters
// upper-cased, as one number (the bytes in memory order). Read in at most
// three loads and upper-cased eight bytes at a time.
inline std::uint64_t keyOf(std::string_view name) {
    constexpr std::uint64_t blanks = 0x2020202020202020ull;
    const size_t n = name.size();
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::uint64_t v = blanks;
    if (n >= kTagNameWidth) {
        std::memcpy(&v, p, sizeof v);
    } else if (n >= 4) {
        // Two reads that overlap cover the n bytes.
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, p, sizeof head);
        std::memcpy(&tail, p + n - 4, sizeof tail);
        v = head | (static_cast<std::uint64_t>(tail) << (8 * (n - 4))) | (blanks << (8 * n));
    } else if (n > 0) {
        v = p[0] | (static_cast<std::uint64_t>(p[n / 2]) << (8 * (n / 2))) |
            (static_cast<std::uint64_t>(p[n - 1]) << (8 * (n - 1))) | (blanks << (8 * n));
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

// Every known key in an open-addressed table; a free slot has key 0 and the
// answer for an unknown name.
struct Slot {
    std::uint64_t key = 0;
    TagLookup found;
};
inline constexpr size_t kSlots = 1024;
extern const std::array<Slot, kSlots> kTable;

constexpr size_t home(std::uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 54);
}

}  // namespace tagkeys

// The id of a tag name (its first 8 characters, without regard to case).
// Inline: the reader asks it for every tag.
inline TagLookup lookupTagId(std::string_view name) {
    const std::uint64_t key = tagkeys::keyOf(name);
    for (size_t i = tagkeys::home(key);; i = (i + 1) % tagkeys::kSlots) {
        const tagkeys::Slot& slot = tagkeys::kTable[i];
        if (slot.key == key || slot.key == 0)
            return slot.found;
    }
}

// The table name of an id, "" out of range.
std::string_view tagName(int id);

}  // namespace orvalin::sgml
