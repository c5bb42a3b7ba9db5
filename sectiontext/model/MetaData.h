// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The holder of a section's record list, and the line buffer through which
// a record's text is served line by line.
//
// A MetaData owns its list unless the list is borrowed (set with
// borrowList), in which case someone else frees it. setCurrent() chooses the
// record to serve; nextLine() then serves its lines, split at "<br>", into
// servedLine() and servedAttributes(), each line whole however long. The
// line operations (upper-casing, replacing a section number, fitting a text
// into columns) work on the served line and never write beyond 1600
// characters.
// It also holds the two maps that the reference passes fill: standard
// designations to their summaries, section numbers to their references.

#include "sectiontext/model/CMapStringToElement.h"
#include "sectiontext/model/DocMeta.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvalin::text {

// What replaceSectionNumber did.
struct SectionNumberReplacement {
    enum Status {
        replaced,       // the new number stands where the old one stood
        noSectionWord,  // no "SECTION" in the searched columns
        notFiveDigits,  // no five-digit number after the word
        noRoom          // the new number does not fit; the line is unchanged
    };
    Status status = noSectionWord;
    std::size_t shortfall = 0;  // noRoom: the columns that were missing

    bool ok() const { return status == replaced; }
};

class MetaData {
public:
    // The last column the line operations work in.
    static constexpr std::size_t maxEditColumn = 1600;

    MetaData() = default;
    virtual ~MetaData();
    MetaData(const MetaData&) = delete;
    MetaData& operator=(const MetaData&) = delete;

    // Serves the next line of the current record; 1 when a line was served,
    // 0 when the record's text is exhausted (or there is no record).
    virtual int nextLine();
    // The maps the reference passes fill.
    virtual CMapStringToStandSummary& standardsSummaryMap() { return standardsSummary_; }
    virtual CMapStringToReferenceID& referenceIdMap() { return referenceIds_; }

    // Makes an empty list recording the layout, owned by this object (any
    // list held before is freed first, unless borrowed).
    void createMetaList(int layout);
    // Uses a list that belongs to someone else.
    void borrowList(MyMetaList* list);
    // Hands the owned list over to the caller; this object is left without one.
    std::unique_ptr<MyMetaList> takeList();
    MyMetaList* metaList() const { return list_; }
    bool borrowed() const { return borrowed_; }

    // The record to serve, from its cursors.
    void setCurrent(DocMeta* record);
    DocMeta* current() const { return current_; }

    std::string& servedLine() { return lineText_; }
    std::string& servedAttributes() { return attributeLine_; }
    const std::string& servedLine() const { return lineText_; }
    const std::string& servedAttributes() const { return attributeLine_; }

    // Upper-cases the served line from column `from` to `to` (1-based,
    // inclusive, limited to the line): ASCII letters and the OEM accented
    // small letters.
    void upperCaseLine(std::size_t from, std::size_t to);

    // Replaces the five-digit section number that follows the word "SECTION"
    // (searched from column `from` up to column `limit`, or the line's end
    // when that is further) by `number`. Room for a longer number is taken
    // from the blanks before it (one is kept), then from the blanks after it
    // (one is kept before further text), then from free columns up to
    // `limit`; the text after the number is kept.
    SectionNumberReplacement replaceSectionNumber(std::string_view number, std::size_t from, std::size_t limit);

    // Blanks columns `from` to `to` of the served line and writes there line
    // `lineNumber` of `text` word-wrapped to the field's width. False (and
    // the line unchanged) when the columns are not a field within 1 to 1600.
    bool fitIntoColumns(std::string_view text, int lineNumber, std::size_t from, std::size_t to);

    bool ownsSectionRefItems = true;
    bool ownsStandardRefItems = true;
    // The section is French: part numbers are read after "PARTIE".
    bool frenchParts = false;

private:
    void freeList();

    MyMetaList* list_ = nullptr;
    std::unique_ptr<MyMetaList> owned_;
    bool borrowed_ = false;
    DocMeta* current_ = nullptr;
    std::size_t textCursor_ = 0;
    std::size_t attributeCursor_ = 0;
    std::string lineText_;
    std::string attributeLine_;
    CMapStringToStandSummary standardsSummary_;
    CMapStringToReferenceID referenceIds_;
};

}  // namespace orvalin::text
