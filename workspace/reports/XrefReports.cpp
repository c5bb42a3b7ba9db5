// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefReports.h"

#include "platform/MessageSink.h"
#include "sectiontext/model/ReferenceScan.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

namespace orvalin::workspace {

namespace {

constexpr char kHardSpace = static_cast<char>(0xB0);

std::string cut(std::string s, size_t n) {
    if (s.size() > n)
        s.resize(n);
    return s;
}

// Numbers compare without their blanks, hard spaces and fill bytes, so that
// "01 33 00" cited in text finds the section numbered "013300".
std::string numberKey(std::string_view number) {
    std::string key(number.size(), '\0');
    size_t length = 0;
    for (const char c : number)
        if (c != ' ' && c != kHardSpace && c != static_cast<char>(0xFF) && c != '\0')
            key[length++] = c;
    key.resize(length);
    return key;
}

std::string padded(const std::string& number) { return number.size() == 5 ? number + "   " : number; }

void reportNothing() {
    platform::MessageBoxRequest r;
    r.text = reportString(192);
    r.icon = platform::MsgIcon::Information;
    platform::messageSink().messageBox(r);
}

std::string projectTitle(store::KRVPIO& io, int slot) {
    return io.slot(slot).header ? io.slot(slot).header->titleText() : std::string();
}

// The key of a section's block, made from the key of its number.
std::string blockKey(const ReportSection& section, std::string numberKey) {
    // The number with its first suffix, and the code so that two sections of
    // one number keep a block each.
    numberKey += section.numberWithSuffix;
    numberKey += '#';
    numberKey += std::to_string(section.code);
    return numberKey;
}

// Reads the sections of one report run: each section's text once, its
// running header through one reader for the run, and only the references
// the report lists (section numbers or standards).
class SectionCollector {
public:
    // The reports list no occurrence of a section number.
    explicit SectionCollector(bool standards)
        : standards_(standards), scan_(!standards, standards, /*sectionOccurrences=*/false) {}
    // What the section cites is kept in cited(), valid until the next read;
    // with elements, in the record's element lists instead.
    int read(store::KRVPIO& io, const ReportSection& section, SectionRecord& record, std::string& block,
             bool elements = false);
    const text::ReportCitations& cited() const { return cited_; }

    // A report reads its sections in batches, one step at a time over a
    // batch: their texts taken, their headers read, their references found;
    // each is then laid out in turn. Every step is a good deal of code, and
    // a step's code then stays in the processor's caches for a whole batch
    // instead of being fetched again for every section.
    static constexpr size_t kBatch = 32;
    // Reads the count (at most kBatch) sections into their records.
    void readBatch(store::KRVPIO& io, const ReportSection* sections, SectionRecord* const* records, size_t count);
    // The k-th section of the batch read last laid out into block: 0, or
    // the result that kept it from being read (block left alone). The
    // standards are appended to block.
    int layOut(size_t k, const SectionRecord& record, std::string& block);
    // 0 when the k-th section of the batch was read, else what kept it from being read.
    int resultOf(size_t k) const { return batch_[k].result; }
    // What the k-th section of the batch cites, until the next batch.
    const text::ReportCitations& citedIn(size_t k) const { return batch_[k].cited; }

private:
    bool standards_;
    SectionHeaderReader headers_{2};
    text::ReferenceScan scan_;
    text::ReportCitations cited_;
    // A section of the batch: how its reading went, its text and what it
    // cites (their room kept from batch to batch).
    struct Taken {
        int result = 0;
        std::string text;
        text::ReportCitations cited;
    };
    std::array<Taken, kBatch> batch_;
};

void SectionCollector::readBatch(store::KRVPIO& io, const ReportSection* sections, SectionRecord* const* records,
                                 size_t count) {
    count = std::min(count, kBatch);
    // The texts, each given back as soon as it is copied.
    for (size_t k = 0; k < count; ++k) {
        Taken& taken = batch_[k];
        LentSection lent(io, sections[k].code);
        taken.result = lent.result();
        if (taken.result == 0)
            taken.text.assign(lent.text());
    }
    for (size_t k = 0; k < count; ++k) {
        Taken& taken = batch_[k];
        if (taken.result != 0)
            continue;
        const text::HDRUtils* header = headers_.read(sections[k].layout, taken.text);
        if (!header) {
            taken.result = -65;
            continue;
        }
        const text::HdrData& data = header->data();
        records[k]->title = cut(oemToUtf8(header->block().french() ? data.titleFrench : data.titleEnglish),
                                SectionRecord::kTitleWidth);
        records[k]->number = cut(headerSectionNumber(*header), SectionRecord::kNumberWidth);
    }
    for (size_t k = 0; k < count; ++k) {
        Taken& taken = batch_[k];
        if (taken.result != 0)
            continue;
        scan_.scanForReport(taken.text, true, taken.cited);
        records[k]->read = true;
    }
}

int SectionCollector::layOut(size_t k, const SectionRecord& record, std::string& block) {
    const Taken& taken = batch_[k];
    if (taken.result != 0)
        return taken.result;
    if (!standards_)
        formatSectionReferences(block, record, taken.cited);
    else
        formatSectionStandards(block, taken.cited);
    block.append("\n\n").append(kReportWidth, '-').append("\n");
    return 0;
}

int SectionCollector::read(store::KRVPIO& io, const ReportSection& section, SectionRecord& record,
                           std::string& block, bool elements) {
    LentSection lent(io, section.code);
    if (lent.result() != 0)
        return lent.result();
    const text::HDRUtils* header = headers_.read(section.layout, lent.text());
    if (!header)
        return -65;
    const text::HdrData& data = header->data();
    record.title = cut(oemToUtf8(header->block().french() ? data.titleFrench : data.titleEnglish),
                       SectionRecord::kTitleWidth);
    record.number = cut(headerSectionNumber(*header), SectionRecord::kNumberWidth);

    if (elements)
        scan_.scanLines(lent.text(), true, record.references, record.standards);
    else
        scan_.scanForReport(lent.text(), true, cited_);
    lent.release();
    record.read = true;

    if (elements)
        cited_ = reportCitationsOf(record);
    if (!standards_)
        formatSectionReferences(block, record, cited_);
    else
        formatSectionStandards(block, cited_);
    block.append("\n\n").append(kReportWidth, '-').append("\n");
    return 0;
}

// The blocks of the sections of a report, joined in the order of their keys
// once all are read (a later block of one key in place of an earlier one).
class SectionBlocks {
public:
    void reserve(size_t sections) { blocks_.reserve(sections); }
    void add(std::string key, std::string block) { blocks_.emplace_back(std::move(key), std::move(block)); }
    std::string joined() {
        // Their places sorted, not the blocks moved about.
        std::vector<size_t> order(blocks_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        sortByKeys(order, [&](size_t i) { return std::string_view(blocks_[i].first); });
        std::string all;
        size_t size = 0;
        for (const auto& block : blocks_)
            size += block.second.size();
        all.reserve(size);
        for (size_t i = 0; i < order.size(); ++i)
            if (i + 1 == order.size() || blocks_[order[i + 1]].first != blocks_[order[i]].first)
                all += blocks_[order[i]].second;
        return all;
    }

private:
    std::vector<std::pair<std::string, std::string>> blocks_;
};

// The cited items of one run, by key: found through a hashed index as
// citations come, and put in the order of their keys once, when the report
// is laid out (a tree kept in order all along cost more than the reading).
template <class Item>
class CitedItems {
public:
    // The item filed under key, made when there is none (created says which).
    Item& take(const std::string& key, bool& created) {
        const auto [at, added] = index_.try_emplace(key, items_.size());
        created = added;
        if (added)
            items_.emplace_back(at->first, Item());
        return items_[at->second].second;
    }
    bool empty() const { return items_.empty(); }
    // The keys and items, in the order of their keys.
    std::vector<std::pair<std::string_view, Item*>> sorted() {
        std::vector<std::pair<std::string_view, Item*>> all;
        all.reserve(items_.size());
        for (auto& [key, item] : items_)
            all.emplace_back(key, &item);
        sortByKeys(all, [](const auto& keyed) { return keyed.first; });
        return all;
    }

private:
    // Keys stay where the index put them (its nodes do not move), items
    // where they were made (a deque grows without moving them).
    std::unordered_map<std::string, size_t> index_;
    std::deque<std::pair<std::string_view, Item>> items_;
};

// What one read section cites, as keys: in the order of first citation,
// and sorted to ask whether it cites a number.
struct CitedKeys {
    // A section cites few numbers as a rule: they are then compared in
    // turn, and sorted only when there are many.
    static constexpr size_t kListed = 16;
    std::vector<std::string> inOrder;
    std::vector<std::string> sorted;  // when there are kListed or more
    void seal() {
        if (inOrder.size() >= kListed) {
            sorted = inOrder;
            std::sort(sorted.begin(), sorted.end());
        }
    }
    bool cites(std::string_view key) const {
        if (inOrder.size() < kListed)
            return std::find(inOrder.begin(), inOrder.end(), key) != inOrder.end();
        return std::binary_search(sorted.begin(), sorted.end(), key);
    }
};

// Reads the sections batch by batch into new records of report and hands
// each to each(k, i, record) in their order, k its place in the batch and i
// in sections, after telling progress.
template <typename Each>
void readInBatches(store::KRVPIO& io, const std::vector<ReportSection>& sections, CSuperStandRefIDList& report,
                   SectionCollector& collector, const ReportProgress& progress, Each each) {
    for (size_t first = 0; first < sections.size(); first += SectionCollector::kBatch) {
        const size_t count = std::min(SectionCollector::kBatch, sections.size() - first);
        std::array<SectionRecord*, SectionCollector::kBatch> records{};
        for (size_t k = 0; k < count; ++k)
            records[k] = &report.addTail();
        collector.readBatch(io, &sections[first], records.data(), count);
        for (size_t k = 0; k < count; ++k) {
            if (progress)
                progress(int(first + k), int(sections.size()));
            each(k, first + k, *records[k]);
        }
    }
}

}  // namespace

int collectSectionReferences(store::KRVPIO& io, uint16_t code, std::string& block, SectionRecord& record,
                             bool standards) {
    const store::SectionEntry e = io.sectionEntry(code);
    SectionCollector collector(standards);
    return collector.read(io, {code, e.layout, store::formatSectionNumber(e.descriptor)}, record, block,
                          /*elements=*/true);
}

std::optional<ReportText> buildXREFRelatedSections(store::KRVPIO& io, int slot, int language,
                                                   const ReportProgress& progress) {
    CSuperStandRefIDList report;
    report.mode = CSuperStandRefIDList::kReferences;
    CitedItems<CListSectionNbrElement> cited;
    SectionBlocks blocks;
    const std::vector<ReportSection> sections = reportSectionEntries(io, slot, language);
    SectionCollector collector(false);
    std::vector<CitedKeys> keysOf(sections.size());  // by record
    blocks.reserve(sections.size());
    int sectionsRead = 0;
    readInBatches(io, sections, report, collector, progress, [&](size_t k, size_t i, SectionRecord& record) {
        std::string block;
        if (collector.layOut(k, record, block) != 0)
            return;
        std::string recordKey = numberKey(record.number);
        report.sectionMap.setAt(recordKey, &record);
        CitedKeys& keys = keysOf[record.index];
        const text::ReportCitations& citations = collector.citedIn(k);
        keys.inOrder.reserve(citations.sections.size());
        for (const text::ReportCitations::Section& r : citations.sections) {
            keys.inOrder.push_back(numberKey(r.number));
            bool created = false;
            CListSectionNbrElement& item = cited.take(keys.inOrder.back(), created);
            if (created) {
                item.number = cut(r.number, SectionRecord::kNumberWidth);
                item.title = cut(titleToUtf8(r.title), SectionRecord::kTitleWidth);
            }
            item.addTail(&record);
        }
        keys.seal();
        ++sectionsRead;
        blocks.add(blockKey(sections[i], std::move(recordKey)), std::move(block));
    });
    if (progress)
        progress(int(sections.size()), int(sections.size()));
    if (sectionsRead == 0 || cited.empty()) {
        reportNothing();
        return std::nullopt;
    }

    std::string index, missing;
    for (const auto& [key, item] : cited.sorted()) {
        item->inProject = report.sectionMap.lookup(key) != nullptr;
        std::string citers;
        for (const std::string_view n : item->sortedCiterNumbers()) {
            if (!citers.empty())
                citers += ",  ";
            citers += formatSectionNumberSpaced(n);
        }
        const size_t start = index.size();
        index += '\n';
        appendReportString(index, 188, {padded(item->number), citers});
        if (!item->inProject)
            missing.append(index, start, std::string::npos);
    }

    ReportText& text = report.text;
    addReportBanner(237, 235, projectTitle(io, slot), text);
    bool added = false;
    if (!missing.empty()) {
        text.push_back(std::string("\n").append(reportString(189)).append("\n").append(missing));
        added = true;
    }
    // A section k cites t, a section of the project, and no section numbered
    // t cites k back.
    std::string notReturned;
    std::vector<std::string_view> seen;  // the targets of one k, which are few
    for (const std::string_view k : report.sectionMap.sortedKeys()) {
        seen.clear();
        for (const SectionRecord* citing : *report.sectionMap.lookup(k))
            for (const std::string& t : keysOf[citing->index].inOrder) {
                const auto* targets = t.empty() || t == k ? nullptr : report.sectionMap.lookup(t);
                if (!targets || std::find(seen.begin(), seen.end(), t) != seen.end())
                    continue;
                seen.push_back(t);
                const bool citesBack = std::any_of(targets->begin(), targets->end(),
                                                   [&](const SectionRecord* s) { return keysOf[s->index].cites(k); });
                if (!citesBack) {
                    notReturned += '\n';
                    appendReportString(notReturned, 191, {padded(targets->front()->number), padded(citing->number)});
                }
            }
    }
    if (!notReturned.empty()) {
        text.push_back(std::string("\n").append(reportString(190)).append("\n").append(notReturned));
        added = true;
    }
    if (added)
        addReportSeparator(text);
    text.push_back(blocks.joined());
    if (!index.empty()) {
        text.push_back(reportString(197) + "\n" + index);
        addReportSeparator(text);
        text.emplace_back();
    }
    text.push_back(reportString(196, {std::to_string(sectionsRead)}));
    return std::move(report.text);
}

std::optional<ReportText> buildXREFReferencedStandards(store::KRVPIO& io, int slot, int language,
                                                       StandardsEditions* catalogue,
                                                       const ReportProgress& progress) {
    CSuperStandRefIDList report;
    report.mode = CSuperStandRefIDList::kStandards;
    CitedItems<CListStandardNumElement> cited;
    SectionBlocks blocks;
    std::set<std::string> outdatedSections;
    text::StandardsCatalogue* open = catalogue ? catalogue->open() : nullptr;
    const std::vector<ReportSection> sections = reportSectionEntries(io, slot, language);
    SectionCollector collector(true);
    blocks.reserve(sections.size());
    int sectionsRead = 0;
    readInBatches(io, sections, report, collector, progress, [&](size_t k, size_t i, SectionRecord& record) {
        if (collector.resultOf(k) != 0)
            return;
        std::string recordKey = numberKey(record.number);
        report.sectionMap.setAt(recordKey, &record);
        // The designations as written, in the code page of the section text
        // (where 0xB0 is the hard space that keeps one on a line).
        std::string outdated;
        const text::ReportCitations& citations = collector.citedIn(k);
        for (const text::ReportCitations::Standard& s : citations.standards) {
            const std::string key = s.keyText();
            bool created = false;
            CListStandardNumElement& item = cited.take(key, created);
            if (created) {
                item.key = cut(key, SectionRecord::kNumberWidth);
                if (open) {
                    text::StandardLookup found;
                    open->lookupStandard(found, s.orgCode & 0xFF, s.designation);
                    item.title = found.title;
                    if (found.matchedOrgCode != -99) {
                        item.revision = cut(found.revision, 12);
                        item.edition = cut(found.edition, 10);
                    }
                    if (found.matchedOrgCode >= 0 && found.matchedOrgCode != (s.orgCode & 0xFF))
                        item.foundUnder = found.matchedOrgCode;
                }
            }
            item.addTail(&record);
            if (!open || item.revision.empty())
                continue;
            for (size_t at = s.firstPlace; at != text::ReportCitations::none; at = citations.places[at].next) {
                const text::ReportCitations::Place& c = citations.places[at];
                if (c.parts[1].empty())
                    continue;
                if (catalogue->editionAtLeast(c.parts[1], c.parts[2], item.revision, item.edition) == 0) {
                    if (!outdated.empty())
                        outdated += ",  ";
                    std::string written = c.reference;
                    std::replace(written.begin(), written.end(), ' ', kHardSpace);
                    outdated += written;
                }
            }
        }
        ++sectionsRead;
        std::string note;
        if (!outdated.empty()) {
            wrapReportText(outdated, 1);
            std::replace(outdated.begin(), outdated.end(), kHardSpace, ' ');
            note = "\n\n" + reportString(249) + "\n\n\t" + oemToUtf8(outdated);
            outdatedSections.insert(recordKey);
        }
        std::string block;
        block += '\n';
        appendReportString(block, 193, {formatSectionNumberSpaced(record.number), record.title});
        block += note;
        collector.layOut(k, record, block);
        blocks.add(blockKey(sections[i], std::move(recordKey)), std::move(block));
    });
    if (progress)
        progress(int(sections.size()), int(sections.size()));
    if (open)
        catalogue->close();
    if (cited.empty()) {
        reportNothing();
        return std::nullopt;
    }

    std::string standardsText;
    for (const auto& [key, item] : cited.sorted()) {
        std::string block;
        if (formatStandardBlock(block, *item, report))
            standardsText += (standardsText.empty() ? "\n" : "\n\n") + block;
    }
    ReportText& text = report.text;
    addReportBanner(245, 235, projectTitle(io, slot), text);
    if (!outdatedSections.empty()) {
        // Each number kept on one line by hard spaces, in the section text's code page.
        std::string list;
        for (const std::string& n : outdatedSections) {
            std::string shown = formatSectionNumberSpaced(n);
            std::replace(shown.begin(), shown.end(), ' ', kHardSpace);
            list += (list.empty() ? "" : ",  ") + shown;
        }
        wrapReportText(list, 1);
        std::replace(list.begin(), list.end(), kHardSpace, ' ');
        std::string entry = "\n";
        entry += reportString(248);
        entry += "\n\n\t";
        entry += oemToUtf8(list);
        text.push_back(std::move(entry));
    }
    if (!standardsText.empty()) {
        std::string entry = "\n";
        entry += reportString(247);
        entry += reportsInFrench() ? "\trévision (édition) courante" : "\tcurrent-revision (edition)";
        entry += "\n";
        entry += standardsText;
        text.push_back(std::move(entry));
    }
    addReportSeparator(text);
    text.push_back(blocks.joined());
    text.push_back(reportString(196, {std::to_string(sectionsRead)}));
    return std::move(report.text);
}

std::string relatedSectionsReportName() {
    return reportsInFrench() ? "Référence croisée Rapport des sections connexes" : "XREF Related Sections Report";
}

std::string referencedStandardsReportName() {
    return reportsInFrench() ? "Référence croisée Rapport des normes citées" : "XREF Referenced Standards Report";
}

bool showXrefReport(const ReportText& report, const std::string& name) {
    return store::showLinesInNotepad(report, name, true);
}

}  // namespace orvalin::workspace
