// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the last parse of a structured section left behind, as the section
// filter and its two lists show it, and the texts of those dialogs.
//
// The parser hands its results over through SectionStatisticsSource
// (ParserStatistics.h); a source without results answers "not available"
// (-90) and no dialog is shown. Everything here is plain code; the dialogs
// (SectFilterDialogs.h) only put these texts into widgets.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvalin::workspace {

// Counters of one data type of one part: private, public and both audiences.
struct StatGroup {
    int privateCount = 0;
    int publicCount = 0;
    int bothCount = 0;
};

// Data types of a part, in the statistics block's order.
enum StatType { kStatParagraph = 0, kStatSubParagraph = 1, kStatSpecNote = 2, kStatOptionField = 3 };

struct SectionStatisticsBlock {
    StatGroup introNotes;                         // specifier's notes before PART 1
    std::array<std::array<StatGroup, 4>, 3> parts;  // PART 1 to 3, by StatType
    int standardsReferences = 0;
    int sectionReferences = 0;
};

struct SectionReferenceItem {
    std::string number;
    std::string title;
    bool inPart1 = false;
    int uses = 0;  // an 8-bit count as the parser keeps it
};

struct StandardReferenceItem {
    std::string organisation;
    int separator = 0;  // 1 and 3 a blank, 2 a hyphen
    std::array<std::string, 3> numbers;
    bool inPart1 = false;
    int uses = 0;
};

template <typename Item>
struct ReferenceSummary {
    int inPart1 = 0;
    int elsewhere = 0;
    std::vector<Item> items;
};

struct SectionParseResults {
    std::string numberText;
    SectionStatisticsBlock statistics;
    ReferenceSummary<StandardReferenceItem> standards;
    ReferenceSummary<SectionReferenceItem> englishReferences;
    ReferenceSummary<SectionReferenceItem> frenchReferences;
};

class SectionStatisticsSource {
public:
    virtual ~SectionStatisticsSource() = default;
    // The results of the last parse. 0, or -90 when no parser is there.
    virtual int lastParse(SectionParseResults& out) = 0;
};

class UnavailableSectionStatistics : public SectionStatisticsSource {
public:
    int lastParse(SectionParseResults&) override { return -90; }
};

// A count as shown: empty for 0 (and for a count below 0, such as a use
// count that wrapped), at most "999".
std::string formatCount(int count);

// ---- the filter dialog ------------------------------------------------------

struct FilterDialogTexts {
    std::string title;
    // The six counts: standards in Part 1, elsewhere, all standards
    // references; section references in Part 1, elsewhere, all.
    std::array<std::string, 6> counts;
    bool standardsButton = false;
    bool referencesButton = false;
    std::array<std::string, 6> columnTitles;
    std::array<int, 6> columnWidths{};  // the last fills the list
    // 16 rows of six cells (rows 1, 6 and 11 empty).
    std::vector<std::array<std::string, 6>> rows;
};
FilterDialogTexts filterDialogTexts(const SectionParseResults& r, bool frenchUi);

// The caption of a filter choice. The index is the conversion's filter kind
// (the copy keeps text for everyone and, with 1, the private or, with 2, the
// public text), so choice 0 is the whole section.
const char* filterChoiceCaption(int index, bool frenchUi);

// The filter choice: starts as the preference (0, 1 or 2); OK writes the
// chosen index into the caller's byte, Cancel leaves the preference there.
class FilterChoice {
public:
    FilterChoice(unsigned char* result, int preference);
    int index() const { return index_; }
    void choose(int index);
    void accept();

private:
    unsigned char* result_;
    int index_;
};

// What opening a structured section asks: the filter dialog over the last
// parse (the section's own, as the store has just read it), started on the
// preference. ask shows it and answers true on OK, having written the chosen
// index into its byte. The result is the choice (0, 1 or 2) or -1 when the
// dialog was cancelled; without parse results nothing is shown and the
// preference is the choice.
using FilterAsk = std::function<bool(const SectionParseResults& results, unsigned char* choice, int preference)>;
int chooseSectionFilter(SectionStatisticsSource& source, int preference, const FilterAsk& ask);

// ---- the two lists ------------------------------------------------------------

struct ReferenceListTexts {
    std::string title;
    std::array<std::string, 3> columnTitles;
    std::array<int, 3> columnWidths{};
    std::vector<std::array<std::string, 3>> rows;
};
// The section references of one language (0 English, 1 French).
ReferenceListTexts referenceListTexts(const SectionParseResults& r, int language, bool frenchUi);
ReferenceListTexts standardsListTexts(const SectionParseResults& r, bool frenchUi);

}  // namespace orvalin::workspace
