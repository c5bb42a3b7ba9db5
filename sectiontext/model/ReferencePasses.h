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
#include "sectiontext/lineformat/texthelpers.h"
#include "sgml/designations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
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

// A callable lent for the time of one call and never kept: unlike
// std::function it never copies what a lambda captures to the heap, which
// counts for callbacks made for every reference of every record.
template <class Signature>
class CallbackRef;
template <class R, class... Args>
class CallbackRef<R(Args...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, CallbackRef> && std::is_invocable_r_v<R, F&, Args...>)
    CallbackRef(F&& f) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

// A section-number reference as the compile pass keeps it: where its
// number starts in the text (0-based), its key (the number as written, cut
// to the length of its form, hard spaces as blanks), the title written after
// it (line breaks as blanks) and what the scan found.
struct SectionCitation {
    std::size_t start = 0;
    std::string key;
    std::string title;
    SectionReferenceInfo info;
};

// What the designation rules make of a reference as written: the
// designation without the organisation's spelling, brackets, hard spaces and
// line breaks (cut to its significant length, blanks removed, when the parser
// found one), the parser's parts, the significant length (0 when none) and
// the key: the code's low byte as three digits, then the designation.
struct StandardDesignation {
    std::string designation;
    sgml::StandardNumberParts parts;
    int significant = 0;
    std::string key;
};

// A standard designation as the compile pass keeps it: where it starts in
// the text (0-based), the reference as written, the organisation code and
// what the rules made of it (valid for the call it is given to; the
// reference views the text or what was kept of a text read before).
struct StandardCitation {
    std::size_t start = 0;
    std::string_view reference;
    std::uint16_t orgCode = 0;
    const StandardDesignation* read = nullptr;
};

// What the designation rules made of the references read so far, by
// organisation code and reference as written: a standard is cited alike in
// many places, and its designation is then taken apart once.
class DesignationMemo;

// The references of one text in text order, as the compile pass takes them;
// found is called with each (the citation is reused between calls).
void forEachSectionCitation(std::string_view text, bool admitPlainNumbers,
                            CallbackRef<void(const SectionCitation&)> found);
void forEachStandardCitation(std::string_view text, CallbackRef<void(const StandardCitation&)> found,
                             DesignationMemo* memo = nullptr);

// Whether a text may hold a citation the finders take, false only when it
// holds none: a section number is taken (plain numbers not admitted) only
// with "[" or the word Section before it, a standard only where an
// organisation's acronym (two capitals side by side at least) stands. A text
// joined from pieces with "<br>" may hold one only when one of its pieces
// may: a reader can test each line as it comes.
bool mayCiteSections(std::string_view text);
bool mayCiteStandards(std::string_view text);

// What a collector keeps beside the elements. A reader that wants the
// elements alone (a report over a whole project) does without the maps,
// whose users are the passes that follow the compile pass, and may do
// without the section-number occurrences.
struct CollectorKeeps {
    bool maps = true;
    bool sectionOccurrences = true;
};

// What a report prints of one text's citations, kept without element
// objects: the section numbers and standards the compile pass would make
// elements of (in the order of first citation, with the same keys, counts,
// titles and designations) and the places of the standards' citations (with
// the same reference text, parser parts, location and part). A reader of
// every section of a project fills one in turn for each section.
class ReportCitations {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // As a section-number element.
    struct Section {
        std::string number;  // the key: the number as written, hard spaces as blanks
        std::string title;   // in the ANSI code page, at most 140 characters
        int count = 0;       // at most 255
    };
    // As a standard element.
    struct Standard {
        std::string key;  // the collector's key (not cut)
        std::uint16_t orgCode = 0;
        std::string designation;  // at most 60 characters
        int count = 0;            // at most 255
        bool parsed = false;      // the parser found a significant length
        std::size_t firstPlace = none;
        std::size_t lastPlace = none;
        // The organisation code's low byte as three digits, then the designation.
        std::string keyText() const;
    };
    // As a standard's occurrence.
    struct Place {
        std::string reference;  // as written, at most 60 characters
        std::array<std::string, 4> parts;
        std::string location;
        int partNumber = 0;
        std::size_t next = none;  // the next place of the same standard
    };

    std::vector<Section> sections;
    std::vector<Standard> standards;
    std::vector<Place> places;

    void clear();
    std::size_t findSection(const std::string& key);
    std::size_t findStandard(const std::string& key);
    Section& addSection();
    Standard& addStandard();
    // A new place of the standard at index, after its others.
    Place& addPlace(std::size_t standard);

private:
    friend class ReferenceCollector;
    // The standard whose key a designation read by the collector gives: its
    // reading is kept once for all its citations, so its address finds the
    // standard again without comparing keys.
    std::size_t findStandardRead(const StandardDesignation* read);
    void noteStandardRead(const StandardDesignation* read, std::size_t at);

    // From kListed entries on, keys are looked up through a hashed index
    // (filled as it is asked); before, they are compared in turn.
    static constexpr std::size_t kListed = 32;
    std::unordered_map<std::string, std::size_t> sectionIndex_;
    std::unordered_map<std::string, std::size_t> standardIndex_;
    std::vector<std::pair<const StandardDesignation*, std::size_t>> reads_;
    std::uint64_t readsOf_ = 0;  // the collector whose readings reads_ holds
};

// What the compile pass keeps of the references in a text: one element per
// distinct section number or standard in the caller's lists (in the order of
// first occurrence) and in the collector's maps, each occurrence in its
// element's list and, when a record is given, in the record's lists.
class ReferenceCollector {
public:
    static constexpr std::size_t maxTitle = 140;
    static constexpr std::size_t maxDesignation = 60;
    static constexpr std::size_t maxLocation = 29;

    using Keeps = CollectorKeeps;

    ReferenceCollector(CListRefIDElement& referenceIds, CListStdNoElement& standards, Keeps keeps = {});
    ~ReferenceCollector();
    ReferenceCollector(const ReferenceCollector&) = delete;
    ReferenceCollector& operator=(const ReferenceCollector&) = delete;
    // From now on into other lists, the maps empty again as for a new
    // collector (the designations read so far stay remembered).
    void restart(CListRefIDElement& referenceIds, CListStdNoElement& standards);

    // inPart1: the text stands in PART 1 (kept by elements made here).
    void collectSections(std::string_view text, DocMeta* record, bool inPart1, bool admitPlainNumbers);
    // place gives the paragraph location of the text; it is asked only for
    // citations whose significant length the parser found.
    void collectStandards(std::string_view text, DocMeta* record, bool inPart1,
                          CallbackRef<std::string()> place);
    // The same into what a report prints, the lists and maps left alone.
    void collectSections(std::string_view text, ReportCitations& into);
    void collectStandards(std::string_view text, ReportCitations& into,
                          CallbackRef<const std::string&()> place);

    CMapStringToReferenceID& referenceIdMap() { return referenceIdMap_; }
    CMapStringToStandardNo& standardNoMap() { return standardNoMap_; }

private:
    // The elements made since the last restart, by key, when no maps are kept.
    class Index {
    public:
        ItemElement* find(const std::string& key) const;
        void add(const std::string& key, ItemElement* element);
        void clear();

    private:
        static constexpr std::size_t kListed = 32;  // searched in turn up to this many
        std::vector<std::pair<std::string, ItemElement*>> listed_;
        std::unordered_map<std::string, ItemElement*> hashed_;
    };

    CListRefIDElement* referenceIds_;
    CListStdNoElement* standards_;
    Keeps keeps_;
    CMapStringToReferenceID referenceIdMap_;
    CMapStringToStandardNo standardNoMap_;
    Index sectionIndex_;
    Index standardIndex_;
    std::unique_ptr<DesignationMemo> memo_;
    // Tells this collector's readings from another's (whose addresses the
    // memory of a collector gone may give again).
    std::uint64_t serial_;
};

class CompileMetaDataReferences : public ReferencePass {
public:
    static constexpr std::size_t maxTitle = ReferenceCollector::maxTitle;
    static constexpr std::size_t maxDesignation = ReferenceCollector::maxDesignation;
    static constexpr std::size_t maxLocation = ReferenceCollector::maxLocation;

    CompileMetaDataReferences(MyMetaList& list, CListRefIDElement& referenceIds, CListStdNoElement& standards);

    void emitParagraph(bool lineFormat, int zero) override;

    CMapStringToReferenceID& referenceIdMapOfPass() { return collector_.referenceIdMap(); }
    CMapStringToStandardNo& standardNoMap() { return collector_.standardNoMap(); }

    // Also admit plain section numbers without the word "Section" (kinds 0 and 7).
    bool admitPlainNumbers = false;

private:
    std::string locationOf(const DocMeta& record);

    ReferenceCollector collector_;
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
