// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/SectionStatistics.h"

#include <algorithm>

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "workspace/list/sectionnumbers.h"

namespace orvalin::workspace {

// Turns the results of a section's last parse into ready texts, widths and rows for the filter
// dialog and the two reference lists. The builders only read the results and pass their counts
// through formatCount, so zeros show as blank cells. chooseSectionFilter fetches the results from
// the source and hands them to the ask callback. The choice travels back in a single byte, which
// FilterChoice fills once when it is built and again when it is accepted.
std::string formatCount(int count) {
    if (count <= 0)
        return {};
    return std::to_string(std::min(count, 999));
}

FilterDialogTexts filterDialogTexts(const SectionParseResults& r, bool fr) {
    FilterDialogTexts t;
    t.title = (fr ? "Section à structure taggée " : "Filter structured section ") +
              formatSectionNumberSpaced(r.numberText);
    // Only the two partial counts depend on the UI language; the sixth count is a single total
    // with no language split.
    const auto& refs = fr ? r.frenchReferences : r.englishReferences;
    t.counts = {formatCount(r.standards.inPart1), formatCount(r.standards.elsewhere),
                formatCount(r.statistics.standardsReferences), formatCount(refs.inPart1),
                formatCount(refs.elsewhere), formatCount(r.statistics.sectionReferences)};
    // This is the test formatCount uses for a blank, so a button is on exactly when its total
    // shows a number.
    t.standardsButton = r.statistics.standardsReferences > 0;
    t.referencesButton = r.statistics.sectionReferences > 0;
    t.columnTitles = {fr ? "Partie" : "Part",   fr ? "Type de données" : "Data Type", fr ? "Privé" : "Private",
                      "Public",                  fr ? "Les deux" : "Both",             "Total"};
    t.columnWidths = fr ? std::array<int, 6>{81, 95, 41, 41, 55, 0} : std::array<int, 6>{70, 90, 48, 48, 48, 0};

    // The total adds the raw counts and is capped only afterwards: 600 private and 600 public show
    // 600, 600, a blank and 999.
    auto dataRow = [](const char* part, const char* type, const StatGroup& g) {
        return std::array<std::string, 6>{part,
                                          type,
                                          formatCount(g.privateCount),
                                          formatCount(g.publicCount),
                                          formatCount(g.bothCount),
                                          formatCount(g.privateCount + g.publicCount + g.bothCount)};
    };
    const char* note = fr ? "Rédacteur" : "Spec Note";
    t.rows.push_back(dataRow("Introduction", note, r.statistics.introNotes));
    const char* partNames[3][2] = {{"GENERAL", "GÉNÉRALITES"}, {"PRODUCTS", "PRODUITS"}, {"EXECUTION", "EXÉCUTION"}};
    // The display order differs from StatType: option fields (3) come before spec notes (2). Each
    // entry therefore carries its own index into the part's counters; indexing by k would swap
    // those two rows.
    const std::pair<StatType, std::array<const char*, 2>> types[4] = {
        {kStatParagraph, {"Paragraph", "Paragraphe"}},
        {kStatSubParagraph, {"Sub-Paragraph", "Sous-paragraphe"}},
        {kStatOptionField, {"Option Field", "Option"}},
        {kStatSpecNote, {"Spec Note", "Rédacteur"}},
    };
    // Each part adds an empty row and four type rows, and only the first of the four names the
    // part. PRODUCTS (p = 1) thus has its empty row at 6 and its data at 7 to 10.
    for (int p = 0; p < 3; ++p) {
        t.rows.push_back({});
        for (int k = 0; k < 4; ++k)
            t.rows.push_back(dataRow(k == 0 ? partNames[p][fr ? 1 : 0] : "", types[k].second[fr ? 1 : 0],
                                     r.statistics.parts[size_t(p)][size_t(types[k].first)]));
    }
    return t;
}

const char* filterChoiceCaption(int index, bool fr) {
    static const char* const captions[3][2] = {{"Both", "Les deux"}, {"Private", "Privé"}, {"Public", "Public"}};
    return captions[std::clamp(index, 0, 2)][fr ? 1 : 0];
}

// The clamped preference is written at once, so cancelling needs no code of its own and the byte
// holds 0 to 2 even if accept() is never called. The pointer may be null; otherwise the byte must
// outlive this object.
FilterChoice::FilterChoice(unsigned char* result, int preference)
    : result_(result), index_(std::clamp(preference, 0, 2)) {
    if (result_)
        *result_ = static_cast<unsigned char>(index_);
}

// An index out of range leaves the current choice alone, unlike the constructor, which clamps.
void FilterChoice::choose(int index) {
    if (index >= 0 && index <= 2)
        index_ = index;
}

void FilterChoice::accept() {
    if (result_)
        *result_ = static_cast<unsigned char>(index_);
}

int chooseSectionFilter(SectionStatisticsSource& source, int preference, const FilterAsk& ask) {
    const int start = std::clamp(preference, 0, 2);
    SectionParseResults r;
    // Without results or without a callback the clamped preference is the answer, never -1, which
    // is kept for a cancelled dialog.
    if (source.lastParse(r) != 0 || !ask)
        return start;
    // Preloaded so that a callback that answers true without writing the byte still yields the
    // preference.
    unsigned char choice = static_cast<unsigned char>(start);
    if (!ask(r, &choice, start))
        return -1;
    return std::clamp(int(choice), 0, 2);
}

namespace {

std::array<std::string, 3> usageCells(std::string first, bool inPart1, int uses, bool fr) {
    // The Part-1 use is shown by the flag; what remains are the other uses.
    const int others = inPart1 ? uses - 1 : uses;
    // With the Part 1 use taken off, 3 uses show "2" and a single use leaves 0, a blank cell.
    return {std::move(first), inPart1 ? (fr ? "oui" : "YES") : (fr ? "non-" : "-no-"), formatCount(others)};
}

}  // namespace

ReferenceListTexts referenceListTexts(const SectionParseResults& r, int language, bool fr) {
    ReferenceListTexts t;
    t.title = (fr ? "Références aux sections dans " : "Section references in ") + r.numberText;
    t.columnTitles = {"Section", fr ? "Partie 1?" : "In Gen'l?", fr ? "Usages" : "# Uses"};
    t.columnWidths = {239, 55, 46};
    // A language of 1 takes the French references and any other value the English ones; fr only
    // sets the wording, so the two can differ.
    for (const auto& item : (language == 1 ? r.frenchReferences : r.englishReferences).items) {
        std::string text = item.number;
        // The reader hands titles over in the ANSI code page; the lists show UTF-8.
        if (!item.title.empty())
            text += " - " + text::ansiToUtf8(item.title);
        t.rows.push_back(usageCells(std::move(text), item.inPart1, item.uses, fr));
    }
    return t;
}

ReferenceListTexts standardsListTexts(const SectionParseResults& r, bool fr) {
    ReferenceListTexts t;
    t.title = (fr ? "Références aux normes dans " : "Standards in section ") + r.numberText;
    t.columnTitles = {fr ? "Norme" : "Standard", fr ? "Partie 1?" : "In Gen'l?", fr ? "Usages" : "# Uses"};
    t.columnWidths = {239, 55, 46};
    for (const auto& item : r.standards.items) {
        std::string text = item.organisation;
        if (item.separator == 1 || item.separator == 3)
            text += ' ';
        else if (item.separator == 2)
            text += '-';
        // Later numbers count only when the first is filled, and gaps among them are skipped:
        // "ABC" with separator 2 and the numbers "12", "" and "7" reads "ABC-[12], [7]".
        if (!item.numbers[0].empty()) {
            text += "[" + item.numbers[0] + "]";
            for (size_t i = 1; i < item.numbers.size(); ++i)
                if (!item.numbers[i].empty())
                    text += ", [" + item.numbers[i] + "]";
        }
        t.rows.push_back(usageCells(std::move(text), item.inPart1, item.uses, fr));
    }
    return t;
}

}  // namespace orvalin::workspace
