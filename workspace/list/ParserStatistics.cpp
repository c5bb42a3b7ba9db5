// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/ParserStatistics.h"

#include "sectiontext/model/ItemElement.h"
#include "sgml/SGMLParser.h"

namespace orvalin::workspace {

namespace {

// Turns the counters and reference summaries that an SGML parser holds after a parse into the
// plain result structure the section filter reads. lastParse() checks that there is a parser and
// hands it to parseResultsOf(), which copies the counters group by group and fills the three item
// lists through the two helpers below. The parser is only read.
StatGroup groupOf(const sgml::StatCounters& c) { return {c.privateCount, c.publicCount, c.commonCount}; }

// The summaries list copies of the reference maps' elements in the maps'
// order; an element of another class is not one of these lists' and is
// passed over.
void sectionItemsOf(const text::SRSummary& summary, std::vector<SectionReferenceItem>& out) {
    for (const auto& element : summary.items)
        if (const auto* ref = dynamic_cast<const text::RefIDElem*>(element.get()))
            out.push_back({ref->sectionNumber, ref->title, ref->inPart1, ref->count});
}

void standardItemsOf(const text::SRSummary& summary, std::vector<StandardReferenceItem>& out) {
    for (const auto& element : summary.items)
        if (const auto* s = dynamic_cast<const text::StandSummElem*>(element.get()))
            out.push_back({s->key, s->joint, s->qualifiers, s->inPart1, s->count});
}

}  // namespace

SectionParseResults parseResultsOf(const sgml::SGMLParser& parser) {
    SectionParseResults r;
    r.numberText = parser.number;
    const sgml::SectionStatistics& s = parser.statistics;
    const sgml::StatBlock* parts[3] = {&s.part1, &s.part2, &s.part3};
    // Index 0 is PART 1, so parts[2] holds what the parser counted in part3.
    for (size_t p = 0; p < 3; ++p) {
        r.statistics.parts[p][kStatParagraph] = groupOf(parts[p]->paragraphs);
        r.statistics.parts[p][kStatSubParagraph] = groupOf(parts[p]->subparagraphs);
        r.statistics.parts[p][kStatSpecNote] = groupOf(parts[p]->specNotes);
        // The fourth group of a Part's block counts its option fields.
        r.statistics.parts[p][kStatOptionField] = groupOf(parts[p]->all);
    }
    r.statistics.introNotes = groupOf(s.notes.specNotes);
    r.statistics.standardsReferences = s.standardRefTotal;
    r.statistics.sectionReferences = s.sectionRefTotal;
    r.standards.inPart1 = parser.standardsSummary.inPart1Count;
    // The summary's otherUses becomes the count for everything outside PART 1.
    r.standards.elsewhere = parser.standardsSummary.otherUses;
    r.englishReferences.inPart1 = parser.referenceSummaryEN.inPart1Count;
    r.englishReferences.elsewhere = parser.referenceSummaryEN.otherUses;
    r.frenchReferences.inPart1 = parser.referenceSummaryFR.inPart1Count;
    r.frenchReferences.elsewhere = parser.referenceSummaryFR.otherUses;
    // The helpers append to the list they are given; each list is filled once here and starts out
    // empty in the new r.
    standardItemsOf(parser.standardsSummary, r.standards.items);
    sectionItemsOf(parser.referenceSummaryEN, r.englishReferences.items);
    sectionItemsOf(parser.referenceSummaryFR, r.frenchReferences.items);
    return r;
}

int ParserStatistics::lastParse(SectionParseResults& out) {
    // With no parser, out is left untouched and the caller has only the code to go by.
    if (!parser_)
        return -90;
    // out is replaced whole, so items of an earlier call do not pile up in it.
    out = parseResultsOf(*parser_);
    return 0;
}

}  // namespace orvalin::workspace
