// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/SectionReading.h"

#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <span>
#include <tuple>

namespace orvalin::workspace {

namespace {
// Lists the current line-format sections of a project, lends out their text and reads their
// running headers. Two listings run the same query: one returns bare codes and tests the mark
// below on the decoded entry, the other copies layout and number straight from the entry's raw
// bytes. A caller opens a section's text through the lending object, which gives it back when it
// dies. The text and the stored layout then go to a header reader that keeps one prepared worker
// per layout.
constexpr uint8_t kLocMark = 0x04;
}

std::vector<uint16_t> reportSections(store::KRVPIO& io, int slot, int language) {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, 0, store::kAnyState, store::kAnyFlags, false);
    std::vector<uint16_t> codes;
    for (uint16_t code = io.firstSectionInLanguage(slot, true, query, language); code != store::kNoSection;
         code = io.nextSectionInLanguage(code, true, query, language))
        if (!(io.sectionEntry(code).descriptor.flags & kLocMark))
            codes.push_back(code);
    return codes;
}

namespace {

// Where an entry keeps what a report takes of it.
constexpr size_t kFlagsAt = 32;
constexpr size_t kSuffix1At = 34;
constexpr size_t kNumberAt = 57;
constexpr size_t kLayoutAt = store::kDescriptorSize + 64;
// Ties the layout's offset to the store's record sizes: 64 bytes must remain after it. A changed
// entry size then stops the build instead of making the raw reads take wrong bytes.
static_assert(kLayoutAt + std::tuple_size_v<store::HdrLayoutBytes> + 64 == store::kEntrySize);

// The number with its first suffix as the store formats a descriptor's
// number (formatSectionNumber): six characters spaced in pairs, ".nn"
// after them for a suffix; any other number as it stands, up to a NUL.
void appendNumberWithSuffix(std::string& out, const uint8_t* field, uint8_t suffix1) {
    // The field holds no NUL when all six characters are used, so the count stops at six by
    // itself.
    size_t length = 0;
    while (length < 6 && field[length] != 0)
        ++length;
    const char* text = reinterpret_cast<const char*>(field);
    if (length != 6) {
        out.append(text, length);
        return;
    }
    out.append(text, 2).append(1, ' ').append(text + 2, 2).append(1, ' ').append(text + 4, 2);
    // The high bit says a suffix exists and the low seven bits hold its value, written with at
    // least two digits: 0x85 gives ".05", 0xFB gives ".123", and 0x80 still gives ".00".
    if (suffix1 & 0x80) {
        const unsigned value = suffix1 & 0x7Fu;
        out += '.';
        if (value >= 100)
            out += static_cast<char>('0' + value / 100);
        out += static_cast<char>('0' + value / 10 % 10);
        out += static_cast<char>('0' + value % 10);
    }
}

}  // namespace

bool readReportSection(const store::KRVPIO& io, uint16_t code, ReportSection& out) {
    out.code = code;
    const store::EntryAt at = store::entryAt(io, code);
    const std::span<const uint8_t> bytes =
        at ? at.group->entryBytes(at.at.entry) : std::span<const uint8_t>();
    if (bytes.size() < store::kEntrySize) {
        // As an entry the store cannot find reads: all its fields empty.
        out.layout = {};
        out.numberWithSuffix = store::formatSectionNumber(store::SectionDescriptor());
        return true;
    }
    // On this return only the code in out is new; layout and number are still those of an earlier
    // read, so out must not be used.
    if (bytes[kFlagsAt] & kLocMark)
        return false;
    std::copy_n(bytes.data() + kLayoutAt, out.layout.size(), out.layout.begin());
    // The caller's loop passes the same object again and again, and the append below would
    // otherwise extend the previous number.
    out.numberWithSuffix.clear();
    appendNumberWithSuffix(out.numberWithSuffix, bytes.data() + kNumberAt, bytes[kSuffix1At]);
    return true;
}

std::vector<ReportSection> reportSectionEntries(store::KRVPIO& io, int slot, int language) {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, 0, store::kAnyState, store::kAnyFlags, false);
    std::vector<ReportSection> sections;
    ReportSection section;
    for (uint16_t code = io.firstSectionInLanguage(slot, true, query, language); code != store::kNoSection;
         code = io.nextSectionInLanguage(code, true, query, language))
        if (readReportSection(io, code, section))
            sections.push_back(section);
    return sections;
}

LentSection::LentSection(store::KRVPIO& io, uint16_t code, bool withoutFormatLine) : io_(io), code_(code) {
    rc_ = io_.openSection(code, 2, false, false, 1, withoutFormatLine, nullptr, false);
    // After a failed open text_ stays null, so text() may be called only when result() is 0.
    if (rc_ != 0)
        return;
    lent_ = true;
    text_ = io_.getSectionWorkData(code);
    // Points at the object's own empty string, so text() has something to refer to when the store
    // returns no work data.
    if (!text_)
        text_ = &empty_;
}

LentSection::~LentSection() { release(); }

// Clearing lent_ makes a second call harmless: the destructor after an explicit release, or after
// handedBack(), resets nothing.
void LentSection::release() {
    if (lent_)
        io_.resetSection(code_);
    lent_ = false;
}

bool sectionIsFrench(const store::KRVPIO& io, uint16_t code) {
    const uint8_t flags = io.sectionEntry(code).format.flags;
    // Both bits are needed: 0x81 is French, while 0x01 without the high bit is not.
    return (flags & 0x80) && (flags & 0x01);
}

std::optional<text::HDRUtils> readSectionHeaderData(const store::KRVPIO& io, uint16_t code, std::string_view text,
                                                    int languageMode) {
    const store::SectionEntry e = io.sectionEntry(code);
    const text::HdrLayout layout = text::HdrLayout::fromBytes(e.layout.data());
    text::HDRUtils h = text::HDRUtils::forLayout(layout, languageMode);
    if (h.getHdrData(nullptr, text, text::kLineFormatText, false) == 0 || !h.headerRead())
        return std::nullopt;
    return h;
}

std::string headerSectionNumber(const text::HDRUtils& h) { return h.getHeaderNumberText(); }

bool SectionHeaderReader::read(const store::HdrLayoutBytes& layout, std::string_view text) {
    // Layouts are compared by their bytes. A run of sections with one layout skips the map search;
    // a new layout sets up a worker, and one met before finds its worker again with the fittings
    // it has gathered.
    if (!last_ || *lastLayout_ != layout) {
        auto it = prepared_.find(layout);
        if (it == prepared_.end())
            it = prepared_
                     .emplace(layout, Prepared{text::HDRUtils::forLayout(text::HdrLayout::fromBytes(layout.data()),
                                                                         languageMode_),
                                               {}})
                     .first;
        // Nodes of a map stay where they are.
        lastLayout_ = &it->first;
        last_ = &it->second;
    }
    return last_->worker.readTitleAndNumber(text, last_->fits, lines_, title_, number_) != 0;
}

}  // namespace orvalin::workspace
