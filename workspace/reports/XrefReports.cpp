// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/XrefReports.h"

#include "platform/MessageSink.h"
#include "sectiontext/model/ReferenceScan.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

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

// A section's block of report text: its references or its standards and
// the rule under them.
void appendSectionBlock(std::string& block, bool standards, const SectionRecord& record,
                        const text::ReportCitations& cited) {
    if (!standards)
        appendSectionReferences(block, record, cited);
    else
        formatSectionStandards(block, cited);
    block.append("\n\n").append(kReportWidth, '-').append("\n");
}

// What reads one section's header and references: a header reader for the
// run and a scan keeping only what the report lists (section numbers or
// standards). Each thread reading for a report run has its own.
struct SectionReader {
    // The reports list no occurrence of a section number.
    explicit SectionReader(bool standards)
        : standards(standards), scan(!standards, standards, /*sectionOccurrences=*/false) {}
    bool standards;
    // Both languages: the title is read from the English title item, as
    // the header of a section of either language gives it.
    SectionHeaderReader headers{2};
    text::ReferenceScan scan;

    // The number and title of the header read last into the record.
    void takeHeader(SectionRecord& record) const {
        const std::string_view number = headers.number();
        record.number.assign(number.substr(0, std::min(number.size(), SectionRecord::kNumberWidth)));
        record.title = oemToUtf8(headers.title());
        if (record.title.size() > SectionRecord::kTitleWidth)
            record.title.resize(SectionRecord::kTitleWidth);
    }
};

// Up to kBatch sections of a report run: their texts, taken from the store
// one after another, and then their headers and references, read by
// whichever of the run's readers comes first.
struct SectionBatch {
    static constexpr size_t kBatch = 32;
    // A section of the batch: how its reading went, its text, what it
    // cites and its block of report text (their room kept from batch to
    // batch).
    struct Taken {
        int result = 0;
        std::string text;
        text::ReportCitations cited;
        std::string block;
        std::exception_ptr failure;
    };
    // No section is left to be claimed: so it stays while the texts are
    // taken, so that a reader still busy with the batch before claims none.
    static constexpr size_t kClosed = size_t(1) << 40;

    std::array<Taken, kBatch> items;
    std::array<SectionRecord*, kBatch> records{};
    const ReportSection* sections = nullptr;
    // The sections in the batch. A reader still busy with the batch before
    // may look at it while the next batch's texts are taken.
    std::atomic<size_t> count{0};
    // The next section to claim: opened (set to 0) once the texts are taken,
    // which a reader's claim then sees.
    std::atomic<size_t> next{kClosed};
    std::atomic<size_t> done{0};  // sections read

    // Reads the k-th section's header and references.
    void read(size_t k, SectionReader& reader) {
        Taken& taken = items[k];
        if (taken.result != 0)
            return;
        try {
            if (!reader.headers.read(sections[k].layout, taken.text)) {
                taken.result = -65;
                return;
            }
            reader.takeHeader(*records[k]);
            reader.scan.scanForReport(taken.text, true, taken.cited);
            records[k]->read = true;
            taken.block.clear();
            appendSectionBlock(taken.block, reader.standards, *records[k], taken.cited);
        } catch (...) {
            taken.failure = std::current_exception();
        }
    }
    // Claims and reads sections until none is left; true when it read the last.
    bool readClaimed(SectionReader& reader) {
        bool last = false;
        const auto claim = [&] { return next.fetch_add(1, std::memory_order_acquire); };
        for (size_t k = claim(); k < count.load(std::memory_order_relaxed); k = claim()) {
            read(k, reader);
            last = done.fetch_add(1, std::memory_order_acq_rel) + 1 == count.load(std::memory_order_relaxed);
        }
        return last;
    }
    // Opens the batch, its texts taken, to be claimed.
    void open() { next.store(0, std::memory_order_release); }
    void close() { next.store(kClosed, std::memory_order_relaxed); }
    bool read() const { return done.load(std::memory_order_acquire) >= count.load(std::memory_order_relaxed); }
};

std::atomic<int> readingThreadsSetting{-1};

// The threads that read headers and references beside the caller's while it
// takes the next batch's texts from the store (which only the caller's
// thread reads) and lays out the batch before.
class ReadingCrew {
public:
    ReadingCrew(bool standards, unsigned threads) {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this, standards] { work(standards); });
    }
    ~ReadingCrew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    ReadingCrew(const ReadingCrew&) = delete;
    ReadingCrew& operator=(const ReadingCrew&) = delete;

    // The batch, its texts taken, open to the crew.
    void hand(SectionBatch& batch) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch.open();
            queue_.push_back(&batch);
            queued_.store(queue_.size(), std::memory_order_release);
        }
        wake_.notify_all();
    }
    // Reads what the crew has not claimed of the batch with own, then waits
    // until the crew's sections are read as well.
    void finish(SectionBatch& batch, SectionReader& own) {
        batch.readClaimed(own);
        // What is left is being read: a few microseconds.
        const auto read = [&] { return batch.read(); };
        spinUntil(read);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, read);
        std::erase(queue_, &batch);
        queued_.store(queue_.size(), std::memory_order_release);
    }

private:
    // Waiting a little before sleeping: between two batches a thread would
    // otherwise sleep, and the wake-up costs more than the wait.
    template <typename Ready>
    static void spinUntil(Ready ready) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned i = 1; !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                return;
        }
    }

    void work(bool standards) {
        SectionReader reader(standards);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queue_.empty() && !stop_) {
                lock.unlock();
                spinUntil([&] { return queued_.load(std::memory_order_acquire) > 0; });
                lock.lock();
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            }
            if (stop_)
                return;
            SectionBatch* batch = queue_.front();
            lock.unlock();
            const bool last = batch->readClaimed(reader);
            lock.lock();
            if (last)
                done_.notify_all();
            // Nothing left to claim: off the queue (it may be back as a new
            // batch, open again, which stays).
            if (!queue_.empty() && queue_.front() == batch &&
                batch->next.load(std::memory_order_relaxed) >= batch->count.load(std::memory_order_relaxed)) {
                queue_.pop_front();
                queued_.store(queue_.size(), std::memory_order_release);
            }
        }
    }

    static constexpr std::chrono::microseconds kSpin{200};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<SectionBatch*> queue_;
    std::atomic<size_t> queued_{0};  // queue_'s size, for the threads that wait
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Reads the sections of one report run: each section's text once, its
// running header and only the references the report lists.
class SectionCollector {
public:
    static constexpr size_t kBatch = SectionBatch::kBatch;
    // Batches at once: one laid out while the crew reads the others, whose
    // texts the caller took before.
    static constexpr size_t kSlots = 3;

    explicit SectionCollector(bool standards) : standards_(standards), own_(standards) {}
    // What the section cites is kept in cited(), valid until the next read;
    // with elements, in the record's element lists instead.
    int read(store::KRVPIO& io, const ReportSection& section, SectionRecord& record, std::string& block,
             bool elements = false);

    // A report over many sections reads them batch by batch: the caller's
    // thread takes a batch's texts from the store and hands the batch to
    // the crew, which reads the headers and references while the caller
    // takes the next batch's texts and lays out the batch before. A run of
    // `batches` batches begins with begin.
    void begin(size_t batches);
    // The batch of the b-th batch of the run.
    SectionBatch& batch(size_t b) { return slots_[b % slots_.size()]; }
    // Takes the texts of the count (at most kBatch) sections into the batch
    // and hands it on to be read.
    void take(store::KRVPIO& io, SectionBatch& batch, const ReportSection* sections, size_t count);
    // Waits until the batch is read, which the steps below then ask about.
    void finish(SectionBatch& batch);

    // The k-th section of the batch finished last laid out at the end of
    // block: 0, or the result that kept it from being read (block left
    // alone).
    int layOut(size_t k, std::string& block);
    // 0 when the k-th section of the batch was read, else what kept it from being read.
    int resultOf(size_t k) const { return current_->items[k].result; }
    // What the k-th section of the batch cites, until the next batch.
    const text::ReportCitations& citedIn(size_t k) const { return current_->items[k].cited; }

private:
    bool standards_;
    SectionReader own_;
    text::ReportCitations cited_;
    std::array<SectionBatch, kSlots> slots_;
    SectionBatch* current_ = nullptr;
    // Made last, so that its threads stop before the batches go.
    std::unique_ptr<ReadingCrew> crew_;
};

void SectionCollector::begin(size_t batches) {
    crew_.reset();
    // Threads pay for themselves only over a few batches.
    int threads = readingThreadsSetting.load(std::memory_order_relaxed);
    if (threads < 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        threads = batches < 3 || cores < 2 ? 0 : int(std::min(3u, cores - 1));
    }
    if (threads > 0 && batches > 1)
        crew_ = std::make_unique<ReadingCrew>(standards_, unsigned(threads));
}

void SectionCollector::take(store::KRVPIO& io, SectionBatch& batch, const ReportSection* sections,
                            size_t count) {
    count = std::min(count, kBatch);
    batch.sections = sections;
    batch.count.store(count, std::memory_order_relaxed);
    batch.done.store(0, std::memory_order_relaxed);
    // The texts, each given back as soon as it is copied.
    for (size_t k = 0; k < count; ++k) {
        SectionBatch::Taken& taken = batch.items[k];
        taken.failure = nullptr;
        LentSection lent(io, sections[k].code);
        taken.result = lent.result();
        if (taken.result == 0)
            taken.text.assign(lent.text());
    }
    if (crew_)
        crew_->hand(batch);
}

void SectionCollector::finish(SectionBatch& batch) {
    if (crew_) {
        crew_->finish(batch, own_);
    } else {
        batch.open();
        batch.readClaimed(own_);
    }
    batch.close();
    current_ = &batch;
    for (size_t k = 0; k < batch.count; ++k)
        if (batch.items[k].failure)
            std::rethrow_exception(batch.items[k].failure);
}

int SectionCollector::layOut(size_t k, std::string& block) {
    const SectionBatch::Taken& taken = current_->items[k];
    if (taken.result != 0)
        return taken.result;
    block += taken.block;
    return 0;
}

int SectionCollector::read(store::KRVPIO& io, const ReportSection& section, SectionRecord& record,
                           std::string& block, bool elements) {
    LentSection lent(io, section.code);
    if (lent.result() != 0)
        return lent.result();
    if (!own_.headers.read(section.layout, lent.text()))
        return -65;
    own_.takeHeader(record);

    if (elements)
        own_.scan.scanLines(lent.text(), true, record.references, record.standards);
    else
        own_.scan.scanForReport(lent.text(), true, cited_);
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
    // The blocks in the order of their keys, the text given up for them.
    std::string joined() {
        // Sections mostly come in the order of their numbers: then the text
        // already holds the blocks in order, each once.
        if (inOrderOnce())
            return std::move(text_);
        // Their places sorted, not the blocks moved about.
        std::vector<size_t> order(blocks_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        sortByKeys(order, [this](size_t i) { return keyOf(i); });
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
    std::string_view keyOf(const size_t i) const {
        return std::string_view(keys_).substr(blocks_[i].keyFrom, blocks_[i].keyLength);
    }
    // The blocks fill the text one after another, their keys rising.
    bool inOrderOnce() const {
        size_t end = 0;
        for (size_t i = 0; i < blocks_.size(); ++i) {
            if (blocks_[i].from != end || (i > 0 && !(keyOf(i - 1) < keyOf(i))))
                return false;
            end += blocks_[i].length;
        }
        return end == text_.size();
    }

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
// in sections, after telling progress. The next batch's texts are taken
// before a batch is laid out, so that its reading goes on meanwhile.
template <typename Each>
void readInBatches(store::KRVPIO& io, const std::vector<ReportSection>& sections, CSuperStandRefIDList& report,
                   SectionCollector& collector, const ReportProgress& progress, Each each) {
    constexpr size_t kBatch = SectionCollector::kBatch;
    const size_t batches = (sections.size() + kBatch - 1) / kBatch;
    collector.begin(batches);
    const auto take = [&](size_t b) {
        SectionBatch& batch = collector.batch(b);
        const size_t first = b * kBatch;
        const size_t count = std::min(kBatch, sections.size() - first);
        for (size_t k = 0; k < count; ++k)
            batch.records[k] = &report.addTail();
        collector.take(io, batch, &sections[first], count);
    };
    // The texts are taken this many batches ahead of the one laid out.
    constexpr size_t kAhead = SectionCollector::kSlots - 1;
    for (size_t b = 0; b < std::min(batches, kAhead); ++b)
        take(b);
    for (size_t b = 0; b < batches; ++b) {
        if (b + kAhead < batches)
            take(b + kAhead);
        SectionBatch& batch = collector.batch(b);
        collector.finish(batch);
        const size_t first = b * kBatch;
        for (size_t k = 0; k < batch.count; ++k) {
            if (progress)
                progress(int(first + k), int(sections.size()));
            each(k, first + k, *batch.records[k]);
        }
    }
}

}  // namespace

void setReportReadingThreads(int threads) { readingThreadsSetting.store(threads, std::memory_order_relaxed); }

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
        if (collector.layOut(k, blocks.text()) != 0)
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
        collector.layOut(k, block);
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
