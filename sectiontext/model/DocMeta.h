// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The structural model of a section: an ordered list of records, one per
// running header, PART heading, article title, paragraph, specifier's note,
// unnumbered paragraph line, run of plain text, blank line and footer.
//
// A record's kind is a block kind of the export interface: -11 header, -9
// footer, -7 text run, -6 title, -5 PART heading, -3 line in paragraph
// position without a number, -2 blank line, -1 specifier's note, 1 to 11 a
// numbered paragraph of that level. Its type (0 to 28) follows from the kind
// (docMetaTypeOfBlockKind). A record's text and attribute text hold its
// lines joined by "<br>"; line i of the attribute text stands under line i
// of the text (a line without attributes has an empty segment).
//
// MyMetaList owns its records. It is a linked list, so a position (an
// iterator) stays valid while records are inserted or other records removed;
// the section comparison and the passes hold positions across insertions.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::text {

// The occurrences of references that a reference pass found in one record.
// The containers that hold them belong to the reference passes; a record
// only owns the list. When the list's owner is told that another holder
// owns the occurrences, it calls releaseOccurrences() before deleting it.
class RecordReferences {
public:
    virtual ~RecordReferences() = default;
    // Forgets the occurrences without deleting them.
    virtual void releaseOccurrences() = 0;
};

class DocMeta;
using MetaRecords = std::list<std::unique_ptr<DocMeta>>;
using MetaPosition = MetaRecords::iterator;

class DocMeta {
public:
    // How the record's first line was taken.
    enum Variant : int { wholeDisplay = 0, marginPart = 1, continuation = 2, afterIndent = 3 };

    DocMeta(int kind, int variant, std::string number = {}, std::string attributeNumber = {});
    DocMeta(const DocMeta&) = delete;
    DocMeta& operator=(const DocMeta&) = delete;

    std::string numberText() const { return number; }
    // Stores both texts with trailing blanks cut and puts the cursors at their starts.
    void setTexts(std::string_view text, std::string_view attributeText);
    // Copies every field except the reference lists, which become empty;
    // the cursors go to the start of the copied texts.
    void copyFrom(const DocMeta& other);

    int type = 0;
    int kind = 0;
    int variant = 0;
    int compareState = 0;
    std::uint8_t passByte1 = 0;  // kept and copied for the reference passes
    std::uint8_t passByte2 = 0;
    std::uint8_t titleGap = 0;   // variant 1: blanks between article number and title
    std::optional<MetaPosition> matchPosition;  // the matched record of the other list
    DocMeta* partner = nullptr;                 // the record of a parallel list that stands for this one
    std::unique_ptr<RecordReferences> sectionRefs;
    std::unique_ptr<RecordReferences> standardRefs;
    std::string number;
    std::string attributeNumber;
    std::string text;
    std::size_t textCursor = 0;
    std::string attributeText;
    std::size_t attributeCursor = 0;
};

// The records of one section, with the text layout they were read in and the
// location text that the reference passes record with each occurrence.
class MyMetaList {
public:
    explicit MyMetaList(int layout = 0) : layout(layout) {}

    MetaRecords records;
    int layout = 0;
    std::string location;

    std::string locationText() const { return location; }
    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    MetaPosition begin() { return records.begin(); }
    MetaPosition end() { return records.end(); }
    DocMeta& append(std::unique_ptr<DocMeta> record);
    // Inserts before `at`; every other position stays valid.
    MetaPosition insert(MetaPosition at, std::unique_ptr<DocMeta> record);
};

// Frees a list: each record's reference lists (their occurrences too when
// the flag says the list owns them), the records, then the list. A null list
// is ignored.
void deleteMetaList(std::unique_ptr<MyMetaList> list, bool ownSectionItems, bool ownStandardItems);

}  // namespace orvalin::text
