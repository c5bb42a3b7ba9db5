// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefReports.h"

#include "platform/MessageSink.h"
#include "sectiontext/model/ReferenceScan.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <span>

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
void appendNumberKey(std::string& out, std::string_view number) {
    for (const char c : number)
        if (c != ' ' && c != kHardSpace && c != static_cast<char>(0xFF) && c != '\0')
            out += c;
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

// The rest of the key of a section's block after the key of its number:
// the number with its first suffix, and the code so that two sections of
// one number keep a block each.
void appendBlockKeyTail(std::string& key, const ReportSection& section) {
    key += section.numberWithSuffix;
    key += '#';
    char code[8];
    const auto [end, error] = std::to_chars(code, code + sizeof code, section.code);
    key.append(code, size_t(end - code));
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
    // The k-th section of the batch read last laid out at the end of
    // block: 0, or the result that kept it from being read (block left
    // alone).
    int layOut(size_t k, const SectionRecord& record, std::string& block);
    // 0 when the k-th section of the batch was read, else what kept it from being read.
    int resultOf(size_t k) const { return batch_[k].result; }
    // What the k-th section of the batch cites, until the next batch.
    const text::ReportCitations& citedIn(size_t k) const { return batch_[k].cited; }

private:
    // The number and title of the header read last into the record.
    void takeHeader(SectionRecord& record) const {
        const std::string_view number = headers_.number();
        record.number.assign(number.substr(0, std::min(number.size(), SectionRecord::kNumberWidth)));
        record.title = oemToUtf8(headers_.title());
        if (record.title.size() > SectionRecord::kTitleWidth)
            record.title.resize(SectionRecord::kTitleWidth);
    }

    bool standards_;
    // Both languages: the title is read from the English title item, as
    // the header of a section of either language gives it.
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
        if (!headers_.read(sections[k].layout, taken.text)) {
            taken.result = -65;
            continue;
        }
        takeHeader(*records[k]);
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
        appendSectionReferences(block, record, taken.cited);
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
    if (!headers_.read(section.layout, lent.text()))
        return -65;
    takeHeader(record);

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
// Blocks and keys are written one after another into one text each, not
// made one by one.
class SectionBlocks {
public:
    void reserve(size_t sections) {
        expected_ = sections;
        blocks_.reserve(sections);
        keys_.reserve(sections * 24);
    }
    // The text the next block is written at the end of.
    std::string& text() { return text_; }
    // The text the next block's key is written at the end of.
    std::string& keys() { return keys_; }
    // The block written into text() from blockFrom on, with the key written
    // into keys() from keyFrom on.
    void add(size_t keyFrom, size_t blockFrom) {
        blocks_.push_back({keyFrom, keys_.size() - keyFrom, blockFrom, text_.size() - blockFrom});
        // The first blocks tell how much room all will take: it is taken
        // once, not grown into by copying.
        if (blocks_.size() == kProbe && expected_ > kProbe)
            text_.reserve(text_.size() / kProbe * expected_ * 5 / 4);
    }
    std::string joined() const {
        // Their places sorted, not the blocks moved about.
        std::vector<size_t> order(blocks_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto keyOf = [&](size_t i) { return std::string_view(keys_).substr(blocks_[i].keyFrom, blocks_[i].keyLength); };
        sortByKeys(order, keyOf);
        std::string all;
        size_t size = 0;
        for (const Block& block : blocks_)
            size += block.length;
        all.reserve(size);
        for (size_t i = 0; i < order.size(); ++i)
            if (i + 1 == order.size() || keyOf(order[i + 1]) != keyOf(order[i]))
                all.append(text_, blocks_[order[i]].from, blocks_[order[i]].length);
        return all;
    }

private:
    static constexpr size_t kProbe = 32;
    size_t expected_ = 0;
    struct Block {
        size_t keyFrom = 0;
        size_t keyLength = 0;
        size_t from = 0;
        size_t length = 0;
    };
    std::vector<Block> blocks_;
    std::string text_;
    std::string keys_;
};

// The cited items of one run, by key: found through a hashed index of their
// places in one list as citations come (no node made for each), and put in
// the order of their keys once, when the report is laid out.
template <class Item>
class CitedItems {
public:
    // The item filed under key, made when there is none (created says
    // which); valid until the next take.
    Item& take(std::string_view key, bool& created) {
        return take(
            std::hash<std::string_view>{}(key), [&](const std::string& k) { return k == key; },
            [&] { return std::string(key); }, created);
    }
    // The same for a key known by its hash (all keys of the run hashed
    // alike) and a test of equality (isKey), made by makeKey only for an
    // item made.
    template <class IsKey, class MakeKey>
    Item& take(size_t hash, IsKey isKey, MakeKey makeKey, bool& created) {
        if (slots_.empty())
            rehash(kFirstSlots);
        size_t at = hash & (slots_.size() - 1);
        for (; slots_[at] != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
            const uint32_t i = slots_[at];
            if (hashes_[i] == hash && isKey(items_[i].first)) {
                created = false;
                return items_[i].second;
            }
        }
        created = true;
        slots_[at] = uint32_t(items_.size());
        hashes_.push_back(hash);
        items_.emplace_back(makeKey(), Item());
        if (items_.size() * 2 > slots_.size())
            rehash(slots_.size() * 2);
        return items_.back().second;
    }
    void reserve(size_t items) {
        items_.reserve(items);
        hashes_.reserve(items);
        size_t slots = kFirstSlots;
        while (slots < items * 2)
            slots *= 2;
        if (slots > slots_.size())
            rehash(slots);
    }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    // The item at a place in the order they were made.
    Item& at(size_t i) { return items_[i].second; }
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
    static constexpr uint32_t kEmpty = ~uint32_t(0);
    static constexpr size_t kFirstSlots = 64;
    void rehash(size_t slots) {
        slots_.assign(slots, kEmpty);
        for (uint32_t i = 0; i < items_.size(); ++i) {
            size_t at = hashes_[i] & (slots - 1);
            while (slots_[at] != kEmpty)
                at = (at + 1) & (slots - 1);
            slots_[at] = i;
        }
    }
    std::vector<std::pair<std::string, Item>> items_;
    std::vector<size_t> hashes_;  // of the items' keys
    std::vector<uint32_t> slots_;  // places in items_, a power of two of them
};

// A section number cited in the related-sections report. Its citing
// sections are gathered into one list once all are read; the sections come
// in the order of the report, so a section citing it again is the last one
// that did.
struct CitedSection {
    static constexpr uint32_t kNone = ~uint32_t(0);
    std::string number;  // at most 14 characters
    std::string title;   // at most 140
    uint32_t place = 0;           // among the items, in the order they were made
    uint32_t lastCiting = kNone;  // the place of the last section citing it
    uint32_t citingCount = 0;
};

// What the read sections cite, as keys: in the order of first citation,
// and sorted to ask whether one cites a number. The keys of all sections
// are kept in one list.
class CitedKeys {
public:
    explicit CitedKeys(size_t records) : ranges_(records) { keys_.reserve(records * 4); }
    // The keys of the record at index follow, up to seal().
    void start(size_t index) {
        index_ = index;
        ranges_[index].first = keys_.size();
    }
    std::string& add() { return keys_.emplace_back(); }
    void seal() {
        Range& range = ranges_[index_];
        range.count = keys_.size() - range.first;
        if (range.count >= kListed) {
            range.sortedFirst = sorted_.size();
            sorted_.insert(sorted_.end(), keys_.begin() + std::ptrdiff_t(range.first), keys_.end());
            std::sort(sorted_.begin() + std::ptrdiff_t(range.sortedFirst), sorted_.end());
        }
    }
    std::span<const std::string> of(size_t index) const {
        return {keys_.data() + ranges_[index].first, ranges_[index].count};
    }
    bool cites(size_t index, std::string_view key) const {
        const Range& range = ranges_[index];
        if (range.count < kListed) {
            const std::span<const std::string> keys = of(index);
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        }
        const auto first = sorted_.begin() + std::ptrdiff_t(range.sortedFirst);
        return std::binary_search(first, first + std::ptrdiff_t(range.count), key);
    }

private:
    // A section cites few numbers as a rule: they are then compared in
    // turn, and sorted only when there are many.
    static constexpr size_t kListed = 16;
    struct Range {
        size_t first = 0;
        size_t count = 0;
        size_t sortedFirst = 0;  // when there are kListed or more
    };
    std::vector<Range> ranges_;  // by record
    std::vector<std::string> keys_;
    std::vector<std::string> sorted_;
    size_t index_ = 0;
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
    CitedItems<CitedSection> cited;
    SectionBlocks blocks;
    const std::vector<ReportSection> sections = reportSectionEntries(io, slot, language);
    SectionCollector collector(false);
    CitedKeys keysOf(sections.size());  // by record
    // Each cited number's place and the place of a section citing it, in the order read.
    std::vector<std::pair<uint32_t, uint32_t>> citingPairs;
    citingPairs.reserve(sections.size() * 4);
    blocks.reserve(sections.size());
    report.sectionMap.reserve(sections.size());
    cited.reserve(sections.size());
    int sectionsRead = 0;
    readInBatches(io, sections, report, collector, progress, [&](size_t k, size_t i, SectionRecord& record) {
        const size_t blockFrom = blocks.text().size();
        if (collector.layOut(k, record, blocks.text()) != 0)
            return;
        std::string& blockKey = blocks.keys();
        const size_t keyFrom = blockKey.size();
        appendNumberKey(blockKey, record.number);
        report.sectionMap.setAt(std::string_view(blockKey).substr(keyFrom), &record);
        keysOf.start(record.index);
        const text::ReportCitations& citations = collector.citedIn(k);
        for (const text::ReportCitations::Section& r : citations.sections) {
            std::string& key = keysOf.add();
            appendNumberKey(key, r.number);
            bool created = false;
            CitedSection& item = cited.take(key, created);
            if (created) {
                item.place = uint32_t(cited.size() - 1);
                item.number.assign(r.number, 0, SectionRecord::kNumberWidth);
                item.title.assign(titleAsUtf8(r.title), 0, SectionRecord::kTitleWidth);
            }
            if (item.lastCiting != record.index) {
                item.lastCiting = uint32_t(record.index);
                ++item.citingCount;
                citingPairs.emplace_back(item.place, uint32_t(record.index));
            }
        }
        keysOf.seal();
        ++sectionsRead;
        appendBlockKeyTail(blockKey, sections[i]);
        blocks.add(keyFrom, blockFrom);
    });
    if (progress)
        progress(int(sections.size()), int(sections.size()));
    if (sectionsRead == 0 || cited.empty()) {
        reportNothing();
        return std::nullopt;
    }

    // The sections citing each cited number, gathered by number in one list.
    std::vector<uint32_t> citingFrom(cited.size() + 1, 0);
    for (size_t i = 0; i < cited.size(); ++i)
        citingFrom[i + 1] = citingFrom[i] + cited.at(i).citingCount;
    std::vector<std::string_view> citingNumbers(citingPairs.size());
    {
        std::vector<uint32_t> next(citingFrom.begin(), citingFrom.end() - 1);
        for (const auto& [item, record] : citingPairs)
            citingNumbers[next[item]++] = report.record(record).number;
    }
    std::string index, missing;
    for (const auto& [key, item] : cited.sorted()) {
        const bool inProject = !report.sectionMap.lookup(key).empty();
        const auto first = citingNumbers.begin() + citingFrom[item->place];
        const auto last = citingNumbers.begin() + citingFrom[item->place + 1];
        std::sort(first, last);
        std::string citers;
        for (const std::string_view n : std::span<const std::string_view>(first, last)) {
            if (!citers.empty())
                citers += ",  ";
            citers += formatSectionNumberSpaced(n);
        }
        const size_t start = index.size();
        index += '\n';
        appendReportString(index, 188, {padded(item->number), citers});
        if (!inProject)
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
        for (const SectionRecord* citing : report.sectionMap.lookup(k))
            for (const std::string& t : keysOf.of(citing->index)) {
                if (t.empty() || t == k)
                    continue;
                const std::span<SectionRecord* const> targets = report.sectionMap.lookup(t);
                if (targets.empty() || std::find(seen.begin(), seen.end(), t) != seen.end())
                    continue;
                seen.push_back(t);
                const bool citesBack = std::any_of(targets.begin(), targets.end(),
                                                   [&](const SectionRecord* s) { return keysOf.cites(s->index, k); });
                if (!citesBack) {
                    notReturned += '\n';
                    appendReportString(notReturned, 191, {padded(targets.front()->number), padded(citing->number)});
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
    cited.reserve(64);
    int sectionsRead = 0;
    readInBatches(io, sections, report, collector, progress, [&](size_t k, size_t i, SectionRecord& record) {
        if (collector.resultOf(k) != 0)
            return;
        // (This report asks for no section by its number: the section map
        // is left empty.)
        // The designations as written, in the code page of the section text
        // (where 0xB0 is the hard space that keeps one on a line).
        std::string outdated;
        const text::ReportCitations& citations = collector.citedIn(k);
        for (const text::ReportCitations::Standard& s : citations.standards) {
            // Filed under keyText(): the low byte of the code as three
            // digits, then the designation; asked by the two without making it.
            const unsigned low = s.orgCode & 0xFFu;
            const char digits[3] = {char('0' + low / 100), char('0' + low / 10 % 10), char('0' + low % 10)};
            const auto isKey = [&](const std::string& key) {
                return key.size() == 3 + s.designation.size() && std::equal(digits, digits + 3, key.begin()) &&
                       key.compare(3, std::string::npos, s.designation) == 0;
            };
            const size_t hash = std::hash<std::string_view>{}(s.designation) * 31 + low;
            bool created = false;
            CListStandardNumElement& item = cited.take(hash, isKey, [&] { return s.keyText(); }, created);
            if (created) {
                item.key = cut(s.keyText(), SectionRecord::kNumberWidth);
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
        std::string& blockKey = blocks.keys();
        const size_t keyFrom = blockKey.size();
        appendNumberKey(blockKey, record.number);
        std::string& block = blocks.text();
        const size_t blockFrom = block.size();
        block += '\n';
        appendReportString(block, 193, {formatSectionNumberSpaced(record.number), record.title});
        if (!outdated.empty()) {
            wrapReportText(outdated, 1);
            std::replace(outdated.begin(), outdated.end(), kHardSpace, ' ');
            block.append("\n\n").append(reportString(249)).append("\n\n\t").append(oemToUtf8(outdated));
            outdatedSections.emplace(std::string_view(blockKey).substr(keyFrom));
        }
        collector.layOut(k, record, block);
        appendBlockKeyTail(blockKey, sections[i]);
        blocks.add(keyFrom, blockFrom);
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
