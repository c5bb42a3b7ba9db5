// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comparison of two record lists of one section: the list of the current
// text (new) and the list of an earlier text (old).
//
// Records are given compare states (compareStateNames): 1 equal at the same
// distance from the start of their segment, 2 from its end, 3 found equal
// further inside, 4 a new title, PART, note or paragraph without an equal
// old record, 5 an old one without an equal new record. Matched records are
// linked to each other both ways (matchPosition). Copies of the old list's
// deleted records, in state 5, are inserted into the new list where they
// stood, so that an export of the new list shows what was added and what
// was removed.
//
// Each list is cut at its PART 1, 2 and 3 headings into four segments, and
// each segment is compared with the same segment of the other list.
// Records equal when their types are equal and their texts are equal once
// "&nbsp;" is removed and line breaks ("<br>") are read as blanks; blank
// records of one type are always equal.
//
// The comparison always ends: every walk stops at its list's end, and the
// merge stops where it can make no more progress.

#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/DocMeta.h"

namespace orvalin::text {

// Compares newList with oldList: sets states and links in both and inserts
// the deleted copies into newList. The old list changes only in its states
// and links.
void compareMetaLists(MyMetaList& newList, MyMetaList& oldList);

// The same for the lists of two loaders (each may lack a list: nothing is done).
void compareMetaLists(DocExportMeta& newLoader, DocExportMeta& oldLoader);

// Whether two records count as the same record.
bool recordsEqual(const DocMeta& a, const DocMeta& b);

}  // namespace orvalin::text
