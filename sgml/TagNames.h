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

// The id of a tag name (its first 8 characters, without regard to case).
TagLookup lookupTagId(std::string_view name);

// The table name of an id, "" out of range.
std::string_view tagName(int id);

}  // namespace orvalin::sgml
