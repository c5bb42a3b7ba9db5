// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/ProjectRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "store/projectfile/StoreResult.h"

namespace orvalin::store {

using platform::ByteReader;
using platform::ByteWriter;
using platform::loadU16;
using platform::loadU32;
using platform::storeU16;
using platform::storeU32;

namespace {

// Turns the header, event, group, entry and section records of a project file into structs and
// back. Whole-record readers check length and identifying bytes before filling their output, and
// report a code with the byte offset of the problem. Nested parts, the descriptor and the format,
// share one ByteReader or ByteWriter with their container, so each starts where the previous one
// stopped. Reader and writer of a record must therefore list the same fields, in the same order
// and widths. A section group is different: it stays a raw byte image whose entries are decoded or
// encoded on request.
struct Prefix {
    char tag[3];
    uint8_t version;
    uint16_t size;
};

// The version here is the newest one, so an exact match with this prefix covers current files
// alone; readProjectHeader accepts older versions by a second route.
constexpr Prefix kHeaderPrefix{{'H', 'W', 'X'}, kProjectFormatVersion, kHeaderSize};
constexpr Prefix kEventPrefix{{'E', 'V', 'T'}, 0, kEventRecordSize};
constexpr Prefix kGroupPrefix{{'P', 'X', 'Z'}, 0, kGroupSize};
constexpr uint8_t kTrailer[4] = {0x11, 'M', 'E', 'T'};

// The version comes from the argument and p.version is ignored, because a header must go out with
// the version it carries. The default byte5 of 1 is what prefixIs demands of event and group
// records.
void writePrefix(ByteWriter& w, const Prefix& p, uint8_t version, uint8_t byte5 = 1) {
    w.bytes(p.tag, 3);
    w.u8(0x11);
    w.u8(version);
    w.u8(byte5);
    w.u16(p.size);
}

// The whole 8 bytes equal the prefix (the version byte included).
bool prefixIs(std::span<const uint8_t> b, const Prefix& p) {
    // The length test has to stay first: it guards the reads of bytes 3 to 7 that follow.
    return b.size() >= 8 && std::memcmp(b.data(), p.tag, 3) == 0 && b[3] == 0x11 &&
           b[4] == p.version && b[5] == 1 && loadU16(b.data() + 6) == p.size;
}

// The offset reported is the number of bytes given, which is where the data ends.
RecordResult shortRecord(std::span<const uint8_t> bytes) {
    return {kShortRead, bytes.size()};
}

// A reader that ran past its span means the caller handed too few bytes.
RecordResult finish(const ByteReader& r) {
    if (r.failed())
        return {kShortRead, r.failedAt()};
    return {};
}

}  // namespace

// ---- helpers -------------------------------------------------------------

std::string fieldText(const std::string& field) {
    // A field filled to its last byte has no NUL, and then the whole field is the text.
    const size_t nul = field.find('\0');
    return nul == std::string::npos ? field : field.substr(0, nul);
}

std::string makeField(std::string_view text, size_t width) {
    std::string f(width, '\0');
    // One byte is held back so that a NUL always follows the text: "NewProject" at width 81 copies
    // min(10, 80) = 10 bytes and leaves 71 NULs. Width 0 is handled apart because width - 1 would
    // wrap to a huge number.
    const size_t n = std::min(text.size(), width ? width - 1 : 0);
    std::memcpy(f.data(), text.data(), n);
    return f;
}

std::string formatStampDate(const platform::LocalDateTime& t) {
    char buf[32];
    // Zero padding keeps the parts in fixed columns: year 2024, month 3, day 7 gives "2024/03/07",
    // 10 characters, which with the NUL fill the 11-byte field exactly.
    std::snprintf(buf, sizeof buf, "%4.4d/%2.2d/%2.2d", t.year, t.month, t.day);
    return makeField(buf, 11);
}

std::string formatStampTime(const platform::LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", t.hour, t.minute, t.second);
    return makeField(buf, 9);
}

// ---- SectionFormat -------------------------------------------------------

std::array<uint8_t, 28> SectionFormat::defaultTabs() {
    std::array<uint8_t, 28> t{};
    t[0] = 0;
    t[1] = 3;
    // k runs from 0 to 12, so this fills t[2] = 22 up to t[14] = 22 + 60 = 82, and index 15 is the
    // next one free.
    for (int k = 0; k < 13; ++k)
        t[2 + k] = static_cast<uint8_t>(22 + 5 * k);
    t[15] = 17;
    return t;
}

SectionFormat SectionFormat::defaults() {
    SectionFormat f;
    f.width = 660;
    f.fontName = makeField("Courier New", 31);
    f.fontSize = 11;
    f.flags = 0x80;
    f.tabs = defaultTabs();
    return f;
}

std::string SectionFormat::fontText() const { return fieldText(fontName); }

// Takes 64 bytes from wherever the reader stands. The failure test comes once at the end, so it
// also reports a failure that happened before this call on the same reader.
RecordResult readSectionFormat(ByteReader& in, SectionFormat& f) {
    f.width = in.u16();
    f.fontName = in.fixed(31);
    f.auxFlags = in.u8();
    f.fontSize = in.u8();
    f.flags = in.u8();
    in.bytes(f.tabs.data(), f.tabs.size());
    if (in.failed()) {
        // Brings the name back to 31 bytes after a failed read, since text fields are kept at
        // exactly their record width.
        f.fontName.resize(31, '\0');
        return {kShortRead, in.failedAt()};
    }
    return {};
}

void writeSectionFormat(ByteWriter& out, const SectionFormat& f) {
    out.u16(f.width);
    out.fixed(f.fontName, 31);
    out.u8(f.auxFlags);
    out.u8(f.fontSize);
    out.u8(f.flags);
    out.bytes(f.tabs.data(), f.tabs.size());
}

// ---- ProjectHeader -------------------------------------------------------

ProjectHeader ProjectHeader::defaults(const HdrLayoutBytes& defaultLayout) {
    ProjectHeader h;
    h.setTitle("NewProject");
    h.layout = defaultLayout;
    return h;
}

std::string ProjectHeader::titleText() const { return fieldText(title); }

// Of the 81 bytes, 80 can hold text; a longer title is cut without notice.
void ProjectHeader::setTitle(std::string_view text) { title = makeField(text, 81); }

// Needs just four bytes and ignores version and size, so it also recognises a header that
// readProjectHeader would refuse as too new.
bool hasHeaderTag(std::span<const uint8_t> b) {
    return b.size() >= 4 && std::memcmp(b.data(), kHeaderPrefix.tag, 3) == 0 && b[3] == 0x11;
}

// All checks come before the first assignment, so a refused record leaves h untouched. The trailer
// is tested first: a record with both a bad trailer and a newer version is reported as a bad tag
// at 668.
RecordResult readProjectHeader(std::span<const uint8_t> b, ProjectHeader& h) {
    if (b.size() < kHeaderSize)
        return shortRecord(b);
    // A good trailer and the exact current prefix; or a good trailer, tag,
    // marker and size with a version the reader knows.
    if (std::memcmp(b.data() + 668, kTrailer, 4) != 0)
        return {kBadRecordTag, 668};
    // A version 1 header fails the exact match because byte 4 is not 2, passes the tag and size
    // tests, and is decoded since 1 is not above 2. Version 3 ends in kNewerVersion at offset 4. A
    // byte 5 other than 1 also lands here and is accepted.
    if (!prefixIs(b, kHeaderPrefix)) {
        if (!hasHeaderTag(b))
            return {kBadRecordTag, 0};
        if (loadU16(b.data() + 6) != kHeaderSize)
            return {kBadRecordTag, 6};
        // Tested last, so that this code means the tag, size and trailer were good and the version
        // is the sole objection.
        if (b[4] > kProjectFormatVersion)
            return {kNewerVersion, 4};
    }

    // Limits the reader to one record even when the caller passes a longer span.
    ByteReader r(b.first(kHeaderSize));
    r.skip(4);
    h.version = r.u8();
    h.prefixByte5 = r.u8();
    // The size word was already found to be kHeaderSize and the writer puts it back from the
    // prefix, so it is not stored.
    r.skip(2);
    h.kind = r.i32();
    h.language = r.u8();
    h.title = r.fixed(81);
    h.reserved94 = r.u16();
    h.readOnly = r.u8();
    h.headerOptions = r.u8();
    h.customHeader = r.u8();
    h.reserved99 = r.u8();
    r.bytes(h.layout.data(), h.layout.size());
    r.bytes(h.secondLayout.data(), h.secondLayout.size());
    h.reserved420 = r.u32();
    for (auto& v : h.reserved424)
        v = r.u32();
    h.reserved432 = r.u16();
    h.pFlagsSet = r.u16();
    h.pFlagsValues = r.u16();
    h.copyCounter = r.u16();
    h.reserved440 = r.u32();
    h.reserved444 = r.fixed(28);
    for (auto& m : h.margins)
        m = r.u16();
    h.locOptions = r.u8();
    h.reserved481 = r.u8();
    r.bytes(h.reserved482.data(), 2);
    h.reserved484 = r.u32();
    h.locSuffix = r.fixed(4);
    h.reserved492 = r.fixed(24);
    // The result can be dropped because a failure stays visible in r and finish reports it. The
    // fields end at byte 668; the trailer behind them was checked above.
    readSectionFormat(r, h.defaultFormat);
    h.reserved580 = r.u16();
    h.reserved582 = r.u16();
    h.reserved584 = r.u32();
    h.reserved588 = r.fixed(80);
    return finish(r);
}

// Writes h.version as it stands, so the caller has to set the version wanted in the file
// beforehand. Reserved fields are written from the struct too, which lets a header that was read
// go out again with its unknown content intact.
std::vector<uint8_t> writeProjectHeader(const ProjectHeader& h) {
    ByteWriter w(kHeaderSize);
    writePrefix(w, kHeaderPrefix, h.version, h.prefixByte5);
    w.i32(h.kind);
    w.u8(h.language);
    w.fixed(h.title, 81);
    w.u16(h.reserved94);
    w.u8(h.readOnly);
    w.u8(h.headerOptions);
    w.u8(h.customHeader);
    w.u8(h.reserved99);
    w.bytes(h.layout.data(), h.layout.size());
    w.bytes(h.secondLayout.data(), h.secondLayout.size());
    w.u32(h.reserved420);
    for (auto v : h.reserved424)
        w.u32(v);
    w.u16(h.reserved432);
    w.u16(h.pFlagsSet);
    w.u16(h.pFlagsValues);
    w.u16(h.copyCounter);
    w.u32(h.reserved440);
    w.fixed(h.reserved444, 28);
    for (auto m : h.margins)
        w.u16(m);
    w.u8(h.locOptions);
    w.u8(h.reserved481);
    w.bytes(h.reserved482.data(), 2);
    w.u32(h.reserved484);
    w.fixed(h.locSuffix, 4);
    w.fixed(h.reserved492, 24);
    writeSectionFormat(w, h.defaultFormat);
    w.u16(h.reserved580);
    w.u16(h.reserved582);
    w.u32(h.reserved584);
    w.fixed(h.reserved588, 80);
    w.bytes(kTrailer, 4);
    return w.take();
}

// ---- EventRecord ---------------------------------------------------------

bool hasEventPrefix(std::span<const uint8_t> b) { return prefixIs(b, kEventPrefix); }

// The prefix is judged before the full length. Fewer than 8 bytes therefore count as a bad tag,
// while a good prefix with a cut-off body is a short read.
RecordResult readEventRecord(std::span<const uint8_t> b, EventRecord& e) {
    if (b.size() < 8)
        return {kBadRecordTag, 0};
    if (!hasEventPrefix(b))
        return {kBadRecordTag, 0};
    if (b.size() < kEventRecordSize)
        return shortRecord(b);
    ByteReader r(b.first(kEventRecordSize));
    r.skip(8);
    e.link = r.u32();
    e.count = r.u8();
    e.full = r.u8();
    e.reserved14 = r.u16();
    // Both storage areas are carried as opaque bytes; nothing here ties them to count or full.
    e.storage16 = r.fixed(192);
    e.storage208 = r.fixed(768);
    return finish(r);
}

std::vector<uint8_t> writeEventRecord(const EventRecord& e) {
    ByteWriter w(kEventRecordSize);
    writePrefix(w, kEventPrefix, 0);
    w.u32(e.link);
    w.u8(e.count);
    w.u8(e.full);
    w.u16(e.reserved14);
    w.fixed(e.storage16, 192);
    w.fixed(e.storage208, 768);
    return w.take();
}

// ---- SectionDescriptor and SectionEntry ---------------------------------

RecordResult readSectionDescriptor(ByteReader& r, SectionDescriptor& d) {
    d.role = r.i32();
    d.type = r.i32();
    d.state = r.i32();
    d.date = r.fixed(11);
    d.time = r.fixed(9);
    d.flags = r.u8();
    d.pageCount = r.u8();
    d.suffix1 = r.u8();
    d.suffix2 = r.u8();
    d.cleared36 = r.u32();
    d.kept40 = r.fixed(6);
    d.marker = r.u8();
    d.kept47 = r.u8();
    d.optionSet = r.u8();
    d.optionValue = r.u8();
    d.cleared50 = r.u16();
    d.cleared52 = r.u32();
    d.cleared56 = r.u8();
    d.number = r.fixed(7);
    d.headerDate = r.fixed(16);
    d.title = r.fixed(80);
    d.headerNumber = r.fixed(48);
    d.kept208 = r.fixed(16);
    if (r.failed()) {
        // Resets the whole descriptor instead of leaving it half filled, which also restores every
        // text field to its full width.
        d = SectionDescriptor();
        return {kShortRead, r.failedAt()};
    }
    return {};
}

void writeSectionDescriptor(ByteWriter& w, const SectionDescriptor& d) {
    w.i32(d.role);
    w.i32(d.type);
    w.i32(d.state);
    w.fixed(d.date, 11);
    w.fixed(d.time, 9);
    w.u8(d.flags);
    w.u8(d.pageCount);
    w.u8(d.suffix1);
    w.u8(d.suffix2);
    w.u32(d.cleared36);
    w.fixed(d.kept40, 6);
    w.u8(d.marker);
    w.u8(d.kept47);
    w.u8(d.optionSet);
    w.u8(d.optionValue);
    w.u16(d.cleared50);
    w.u32(d.cleared52);
    w.u8(d.cleared56);
    w.fixed(d.number, 7);
    w.fixed(d.headerDate, 16);
    w.fixed(d.title, 80);
    w.fixed(d.headerNumber, 48);
    w.fixed(d.kept208, 16);
}

// The length is checked once for all 512 bytes: 224 for the descriptor, 64 for the format, 160 for
// the layout and 64 for the rest. That is why the two nested results are not looked at; finish
// would still catch a failure in the shared reader.
RecordResult readSectionEntry(std::span<const uint8_t> b, SectionEntry& e) {
    if (b.size() < kEntrySize)
        return shortRecord(b);
    ByteReader r(b.first(kEntrySize));
    readSectionDescriptor(r, e.descriptor);
    readSectionFormat(r, e.format);
    r.bytes(e.layout.data(), e.layout.size());
    e.parentWord = r.u16();
    r.bytes(e.kept450.data(), 2);
    e.copySerial = r.u16();
    e.reserved454 = r.u16();
    e.stamp = r.fixed(20);
    e.recordOffset = r.u32();
    e.reserved480 = r.fixed(32);
    return finish(r);
}

std::vector<uint8_t> writeSectionEntry(const SectionEntry& e) {
    ByteWriter w(kEntrySize);
    writeSectionDescriptor(w, e.descriptor);
    writeSectionFormat(w, e.format);
    w.bytes(e.layout.data(), e.layout.size());
    w.u16(e.parentWord);
    w.bytes(e.kept450.data(), 2);
    w.u16(e.copySerial);
    w.u16(e.reserved454);
    w.fixed(e.stamp, 20);
    w.u32(e.recordOffset);
    w.fixed(e.reserved480, 32);
    return w.take();
}

// ---- SectionGroup --------------------------------------------------------

SectionGroup::SectionGroup() : bytes_(kGroupSize) {}

// The zero fill supplies a link of 0, an entry count of 0 and empty entries, so just the prefix
// and the layouts need writing.
SectionGroup::SectionGroup(const HdrLayoutBytes& defaultLayout) : bytes_(kGroupSize, 0) {
    ByteWriter w(8);
    writePrefix(w, kGroupPrefix, 0);
    std::memcpy(bytes_.data(), w.data().data(), 8);
    // The layout sits 288 bytes into an entry, behind the descriptor (224) and format (64). For
    // entry 1 that is 384 + 288 = 672 in the group. Unused entries get it as well, though the
    // count stays 0.
    for (unsigned e = 1; e <= kEntriesPerGroup; ++e)
        std::memcpy(bytes_.data() + kGroupEntriesOffset + (e - 1) * kEntrySize + 288,
                    defaultLayout.data(), kHdrLayoutSize);
}

void SectionGroup::setEntryCount(uint16_t n) {
    // Clamping keeps the count within 0..64, the same range readSectionGroup enforces on input: 70
    // is stored as 64.
    storeU16(bytes_.data() + kGroupCountOffset, std::min<uint16_t>(n, kEntriesPerGroup));
}

// Returns a decoded copy, so changes reach the group only through setEntry. For a number outside
// 1..64 entryBytes is empty, the reader refuses it, and the caller gets a default SectionEntry.
SectionEntry SectionGroup::entry(unsigned e) const {
    SectionEntry out;
    readSectionEntry(entryBytes(e), out);
    return out;
}

// Replaces all 512 bytes of the slot and does nothing for a number outside 1..64. The entry count
// is not touched, so filling a new slot also takes a call to setEntryCount.
void SectionGroup::setEntry(unsigned e, const SectionEntry& entry) {
    if (e < 1 || e > kEntriesPerGroup)
        return;
    const auto b = writeSectionEntry(entry);
    std::memcpy(bytes_.data() + kGroupEntriesOffset + (e - 1) * kEntrySize, b.data(), kEntrySize);
}


bool hasGroupPrefix(std::span<const uint8_t> b) { return prefixIs(b, kGroupPrefix); }

RecordResult readSectionGroup(std::span<const uint8_t> b, SectionGroup& g) {
    if (!hasGroupPrefix(b))
        return {kBadRecordTag, 0};
    if (b.size() < kGroupSize)
        return shortRecord(b);
    // This must hold before the copy, because code that walks entries up to entryCount() relies on
    // at most 64.
    if (loadU16(b.data() + kGroupCountOffset) > kEntriesPerGroup)
        return {kBadRecordTag, kGroupCountOffset};
    // Overwrites the entire image, which is what makes the unzeroed default constructor usable. On
    // the error returns above, g keeps the bytes it had.
    std::memcpy(g.mutableBytes().data(), b.data(), kGroupSize);
    return {};
}

std::vector<uint8_t> writeSectionGroup(const SectionGroup& g) {
    return std::vector<uint8_t>(g.bytes().begin(), g.bytes().end());
}

// ---- Section record ------------------------------------------------------

RecordResult readSectionRecordHeader(std::span<const uint8_t> b, SectionRecordHeader& h) {
    if (b.size() < kSectionRecordHeaderSize)
        return shortRecord(b);
    const uint8_t* p = b.data();
    // The tag helper reads through a bare pointer and cannot check length itself, so it has to
    // follow the size test.
    if (!hasSectionRecordTag(p))
        return {kBadRecordTag, 0};
    // Field by field at fixed offsets, the length checked above.
    std::memcpy(h.prefixRest.data(), p + 3, h.prefixRest.size());
    h.len1 = sectionRecordLen1(p);
    h.reserved10 = loadU16(p + 10);
    h.len2 = sectionRecordLen2(p);
    std::memcpy(h.reserved16.data(), p + 16, h.reserved16.size());
    std::memcpy(h.formatLine.data(), p + kSectionRecordFormatLineOffset, h.formatLine.size());
    return {};
}

// Bytes 3 to 7 come from prefixRest, not from a fixed prefix, because the reader accepts any
// values there and they should survive a rewrite.
std::vector<uint8_t> writeSectionRecordHeader(const SectionRecordHeader& h) {
    ByteWriter w(kSectionRecordHeaderSize);
    w.bytes("KRV", 3);
    w.bytes(h.prefixRest.data(), h.prefixRest.size());
    w.u16(h.len1);
    w.u16(h.reserved10);
    w.u32(h.len2);
    w.bytes(h.reserved16.data(), h.reserved16.size());
    w.bytes(h.formatLine.data(), h.formatLine.size());
    return w.take();
}

// Rounds the two parts together up to a multiple of 16; the header, at 160, is one already.
// Lengths 10 and 25 give (35 + 15) / 16 = 3 blocks, so 160 + 48 = 208. Two empty parts take 160.
uint64_t sectionRecordSpace(uint64_t len1, uint64_t len2) {
    return kSectionRecordHeaderSize + ((len1 + len2 + 15) / 16) * 16;
}

std::vector<uint8_t> writeSectionRecord(const SectionRecordHeader& h, std::string_view part1,
                                        std::string_view part2) {
    // The lengths in h are replaced by the real part sizes, so callers need not set them. Part 1
    // must fit a 16-bit length and part 2 a 32-bit one.
    SectionRecordHeader copy = h;
    copy.len1 = static_cast<uint16_t>(part1.size());
    copy.len2 = static_cast<uint32_t>(part2.size());
    auto out = writeSectionRecordHeader(copy);
    out.reserve(sectionRecordSpace(part1.size(), part2.size()));
    out.insert(out.end(), part1.begin(), part1.end());
    out.insert(out.end(), part2.begin(), part2.end());
    // With 35 bytes of content, 35 % 16 = 3 and the pad is 13, giving the 48 that
    // sectionRecordSpace counts. The outer % 16 turns a pad of 16 into 0 when the content already
    // ends on a boundary.
    const size_t pad = (16 - (part1.size() + part2.size()) % 16) % 16;
    out.insert(out.end(), pad, 0xFF);
    return out;
}

}  // namespace orvalin::store
