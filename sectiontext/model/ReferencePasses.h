// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reference passes over a section's record list. They write no output
// lines; each works on the section-number and standard references that
// stand in the text of paragraph and note records.
//
//  - CompileMetaDataReferences collects the references into the caller's
//    two lists (one element per distinct section number or standard, in
//    the order of first occurrence) and its own two maps, recording every
//    occurrence with its place in the record's text.
//  - HyperlinkMetaDataReferences wraps every standard reference in an HTML
//    anchor to the standards store's product page, with the catalogue's
//    title, edition and revision as its tooltip. It remembers where it put
//    each anchor (LinkMarks): the HTML export passes only those anchors
//    through as markup, so no markup typed into section text can pass.
//  - UpdateMetaDataReferences rewrites the section numbers and titles of
//    the references with the new ones the renumbering put into the
//    elements of a compile pass, and wraps the changed records again with
//    their attribute marks kept under the characters they belong to.
//
// Each pass borrows the list (it never frees it) and is run once through
// the record driver (exportToList or exportMetaData). The update pass
// needs the elements of a compile pass over the same, unchanged list; the
// hyperlink pass runs after the compile pass, last before the HTML export.
//
// Counts of an element stop at 255 (they are one byte); the occurrence
// lists hold every occurrence.

#include "sectiontext/model/CMapStringToElement.h"
#include "sectiontext/export/DocExportMetaEmission.h"
#include "sectiontext/model/ItemElement.h"
#include "sectiontext/model/StandardsCatalogue.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvalin::text {

// A pass that walks the records and counts PART headings.
class ReferencePass : public DocExportMetaEmission {
public:
    explicit ReferencePass(MyMetaList& list);

    void emitHeader(bool) override {}
    void emitPart(bool) override { ++partCount; }
    void emitTitle(bool) override {}
    void emitTextLines(int, bool) override {}
    bool headerLine(std::string&, std::string, std::string, bool) override { return true; }

    // PART headings passed so far: 1 while the walk is in PART 1.
    int partCount = 0;

protected:
    bool takesTextRecordsWhole() const override { return true; }
};

class CompileMetaDataReferences : public ReferencePass {
public:
    static constexpr std::size_t maxTitle = 140;
    static constexpr std::size_t maxDesignation = 60;
    static constexpr std::size_t maxLocation = 29;

    CompileMetaDataReferences(MyMetaList& list, CListRefIDElement& referenceIds, CListStdNoElement& standards);

    void emitParagraph(bool lineFormat, int zero) override;

    CMapStringToReferenceID& referenceIdMapOfPass() { return referenceIdMap_; }
    CMapStringToStandardNo& standardNoMap() { return standardNoMap_; }

    // Also admit plain section numbers without the word "Section" (kinds 0 and 7).
    bool admitPlainNumbers = false;

private:
    void collectSectionReferences(DocMeta& record);
    void collectStandardReferences(DocMeta& record);
    std::string locationOf(const DocMeta& record);

    CListRefIDElement& referenceIds_;
    CListStdNoElement& standards_;
    CMapStringToReferenceID referenceIdMap_;
    CMapStringToStandardNo standardNoMap_;
    std::optional<MetaPosition> lastLocated_;
    // What the walk back from the last record located took (paragraphs and
    // at most one note, nearest first) and the title it ended at: the next
    // walk stops when it reaches that record and goes on with what it took,
    // so a long run of paragraphs is not walked again for each of them.
    struct LocationWalk {
        const DocMeta* record = nullptr;
        std::vector<const DocMeta*> taken;
        const DocMeta* title = nullptr;
        int bound = 99;
    };
    LocationWalk lastWalk_;
};

// Where the hyperlink pass put markup: per record, the offsets and lengths
// of its anchors' opening and closing tags in the record's text.
class LinkMarks {
public:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };

    void add(const DocMeta* record, std::size_t offset, std::size_t length);
    // Moves the marks of the record at or after `from` by `delta` characters.
    void shift(const DocMeta* record, std::size_t from, std::ptrdiff_t delta);
    // The length of the mark that starts at `offset` of the record's text; 0 when none.
    std::size_t markAt(const DocMeta* record, std::size_t offset) const;
    const std::vector<Span>* marksOf(const DocMeta* record) const;
    bool empty() const { return marks_.empty(); }

private:
    std::map<const DocMeta*, std::vector<Span>> marks_;
};

class HyperlinkMetaDataReferences : public ReferencePass {
public:
    // The scheme and host of the standards store's product pages.
    static constexpr const char* defaultStoreAddress = "https://store.standards.example";
    static constexpr const char* productPath = "/cgi-bin/joint.cgi/halvo/cgi-bin/detail?product_id=0000000";

    // catalogue may be null (links off, or no standards database).
    HyperlinkMetaDataReferences(MyMetaList& list, bool linksOn, StandardsCatalogue* catalogue, bool popUp,
                                CListStdNoElement& standards, CMapStringToStandardNo& standardMap,
                                std::string storeAddress = defaultStoreAddress);

    void emitParagraph(bool lineFormat, int zero) override;

    // The anchor template (also the export's output name).
    const std::string& anchorTemplate() const { return outputNameText; }
    const LinkMarks& marks() const { return marks_; }

private:
    std::string openingFor(const StdNoItemInstance& instance, const std::string& normalized, int numberStart);

    StandardsCatalogue* catalogue_;
    bool popUp_;
    CListStdNoElement& standards_;
    CMapStringToStandardNo& standardMap_;
    LinkMarks marks_;
};

class UpdateMetaDataReferences : public ReferencePass {
public:
    UpdateMetaDataReferences(MyMetaList& list, CListRefIDElement& referenceIds, CMapStringToReferenceID& referenceIdMap);

    void emitParagraph(bool lineFormat, int zero) override;

private:
    CListRefIDElement& referenceIds_;
    CMapStringToReferenceID& referenceIdMap_;
};

// Text from the catalogue made safe for an HTML attribute value: markup
// characters and quotes as entities, other characters outside ASCII as
// numeric references (invalid UTF-8 bytes as "?").
std::string escapeAttributeText(std::string_view utf8);

// The new number as the text shows it: more than five characters as two
// pairs and the rest separated by hard spaces, otherwise as it is.
std::string displayedSectionNumber(std::string_view newNumber);

}  // namespace orvalin::text
