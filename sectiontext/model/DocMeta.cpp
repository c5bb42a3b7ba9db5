// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/DocMeta.h"

#include "sectiontext/lineformat/FormatConstants.h"

namespace orvalin::text {

namespace {

// Implements the section records and the list that owns them. Texts enter a record through
// setTexts, which trims them and rewinds the cursors, and copyFrom duplicates a record without its
// reference lists. When a list is deleted, each record's references are detached or freed before
// the record itself goes.
std::string_view cutTrailingBlanks(std::string_view s) {
    const std::size_t last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace

// The initialisers read the parameters, which hide the members of the same names, so type does not
// depend on kind being set first.
DocMeta::DocMeta(int kind, int variant, std::string number, std::string attributeNumber)
    : type(docMetaTypeOfBlockKind(kind)),
      kind(kind),
      variant(variant),
      number(std::move(number)),
      attributeNumber(std::move(attributeNumber)) {}

// Only blanks at the very end go: " A  " becomes " A", and blanks before an inner "<br>" stay.
void DocMeta::setTexts(std::string_view newText, std::string_view newAttributeText) {
    text.assign(cutTrailingBlanks(newText));
    attributeText.assign(cutTrailingBlanks(newAttributeText));
    textCursor = 0;
    attributeCursor = 0;
}

void DocMeta::copyFrom(const DocMeta& other) {
    type = other.type;
    kind = other.kind;
    variant = other.variant;
    compareState = other.compareState;
    passByte1 = other.passByte1;
    passByte2 = other.passByte2;
    titleGap = other.titleGap;
    // Both links are copied as they stand and own nothing, so the copy refers to the same
    // counterparts as the original.
    matchPosition = other.matchPosition;
    partner = other.partner;
    sectionRefs.reset();
    standardRefs.reset();
    number = other.number;
    attributeNumber = other.attributeNumber;
    text = other.text;
    attributeText = other.attributeText;
    textCursor = 0;
    attributeCursor = 0;
}

DocMeta& MyMetaList::append(std::unique_ptr<DocMeta> record) {
    records.push_back(std::move(record));
    return *records.back();
}

// Returns the position of the new record; passing end() appends it.
MetaPosition MyMetaList::insert(MetaPosition at, std::unique_ptr<DocMeta> record) {
    return records.insert(at, std::move(record));
}

void deleteMetaList(std::unique_ptr<MyMetaList> list, bool ownSectionItems, bool ownStandardItems) {
    if (!list)
        return;
    for (std::unique_ptr<DocMeta>& record : list->records) {
        // The release must come before the resets below, which destroy the lists.
        if (record->sectionRefs && !ownSectionItems)
            record->sectionRefs->releaseOccurrences();
        if (record->standardRefs && !ownStandardItems)
            record->standardRefs->releaseOccurrences();
        record->sectionRefs.reset();
        record->standardRefs.reset();
        record.reset();
    }
    list.reset();
}

}  // namespace orvalin::text
