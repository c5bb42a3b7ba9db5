/*
 * Pins the byte layout of the project file's records by writing them, reading them back and
 * looking at raw offsets. The checks fall into three groups: values at fixed positions in freshly
 * built records, unchanged bytes after a read followed by a write, and the code and offset a
 * reader reports for damaged input. The readers fill an output argument and return a result with a
 * code and an offset, while the writers return a byte vector. Expected offsets and sizes are
 * mostly literal numbers, so a layout change in the record code shows up here as a mismatch.
 */
#include "store/projectfile/ProjectRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "store/projectfile/StoreResult.h"

using namespace orvalin::store;
using orvalin::platform::loadU16;
using orvalin::platform::loadU32;
using orvalin::platform::storeU16;
using orvalin::platform::storeU32;

namespace {

// Fills the layout with 1, 2, 3 up to 160, so no byte is zero and none repeats. A layout that was
// left out, shifted or zero-filled therefore can't compare equal.
HdrLayoutBytes sampleLayout() {
    HdrLayoutBytes l{};
    std::iota(l.begin(), l.end(), uint8_t{1});
    return l;
}

// Bytes 0..n-1 filled with a pattern that differs per position, so that a
// field read from or written to the wrong place shows.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    // The step of 7 is odd, so 256 consecutive bytes are all distinct before the sequence wraps
    // and repeats.
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// Overwrites bytes in place without adding a terminator or growing the vector, so the caller must
// make sure that at + s.size() fits.
void put(std::vector<uint8_t>& b, size_t at, std::string_view s) {
    std::memcpy(b.data() + at, s.data(), s.size());
}

}  // namespace

TEST(ProjectRecords, NewHeaderHasTheDocumentedDefaultsAtTheirOffsets) {
    const auto h = ProjectHeader::defaults(sampleLayout());
    const auto b = writeProjectHeader(h);
    // The size check has to be fatal, because the lines below index up to byte 671.
    ASSERT_EQ(b.size(), kHeaderSize);
    // Bytes 6 and 7 hold the record size, low byte first: 0x02A0 is 672, which is where the four
    // trailer bytes starting at 668 end.
    const uint8_t prefix[8] = {'H', 'W', 'X', 0x11, 2, 1, 0xA0, 0x02};
    EXPECT_EQ(0, std::memcmp(b.data(), prefix, 8));
    EXPECT_EQ(loadU32(&b[8]), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[13])), "NewProject");
    EXPECT_EQ(b[97], 1);
    EXPECT_EQ(0, std::memcmp(&b[100], sampleLayout().data(), 160));
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(loadU16(&b[472 + 2 * m]), 25);
    EXPECT_EQ(b[480], 7);
    EXPECT_EQ(loadU16(&b[516]), 660);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[518])), "Courier New");
    EXPECT_EQ(b[550], 11);
    EXPECT_EQ(b[551], 0x80);
    const uint8_t tabs[16] = {0, 3, 22, 27, 32, 37, 42, 47, 52, 57, 62, 67, 72, 77, 82, 17};
    EXPECT_EQ(0, std::memcmp(&b[552], tabs, 16));
    EXPECT_EQ(loadU16(&b[582]), 10);
    EXPECT_EQ(loadU32(&b[584]), 2u);
    const uint8_t trailer[4] = {0x11, 'M', 'E', 'T'};
    EXPECT_EQ(0, std::memcmp(&b[668], trailer, 4));
}

// Every byte of every record survives a read and a write: reserved and kept
// fields included. The input is a pattern with valid prefixes patched in.
TEST(ProjectRecords, EveryRecordRoundTripsByteForByte) {
    {
        SCOPED_TRACE("header");
        auto b = pattern(kHeaderSize, 3);
        // Version 1 and a 9 in byte 5 differ from the defaults 2 and 1, so a writer that put the
        // defaults back would fail the comparison.
        const uint8_t prefix[8] = {'H', 'W', 'X', 0x11, 1, 9, 0xA0, 0x02};
        std::memcpy(b.data(), prefix, 8);
        put(b, 668, "\x11MET");
        ProjectHeader h;
        ASSERT_TRUE(readProjectHeader(b, h));
        EXPECT_EQ(h.version, 1);
        EXPECT_EQ(writeProjectHeader(h), b);
    }
    {
        SCOPED_TRACE("event record");
        auto b = pattern(kEventRecordSize, 5);
        const uint8_t prefix[8] = {'E', 'V', 'T', 0x11, 0, 1, 0xD0, 0x03};
        std::memcpy(b.data(), prefix, 8);
        EventRecord e;
        ASSERT_TRUE(readEventRecord(b, e));
        EXPECT_EQ(writeEventRecord(e), b);
    }
    {
        SCOPED_TRACE("section entry");
        // An entry has no tag to patch in, so the bare pattern has to be accepted as it is.
        const auto b = pattern(kEntrySize, 11);
        SectionEntry e;
        ASSERT_TRUE(readSectionEntry(b, e));
        EXPECT_EQ(writeSectionEntry(e), b);
    }
    {
        SCOPED_TRACE("group");
        auto b = pattern(kGroupSize, 13);
        const uint8_t prefix[8] = {'P', 'X', 'Z', 0x11, 0, 1, 0x80, 0x81};
        std::memcpy(b.data(), prefix, 8);
        // The pattern would leave 167 in byte 22 and 174 in byte 23, a count far above the limit
        // of 64, and the reader would refuse the group.
        storeU16(&b[22], 64);
        SectionGroup g;
        ASSERT_TRUE(readSectionGroup(b, g));
        EXPECT_EQ(g.entryCount(), 64);
        EXPECT_EQ(writeSectionGroup(g), b);
        // Entry numbers start at 1, so 64 is the last one. Taking it out and putting it back
        // unchanged must not disturb any byte of the group.
        SectionEntry e = g.entry(64);
        g.setEntry(64, e);
        EXPECT_EQ(writeSectionGroup(g), b);
    }
    {
        SCOPED_TRACE("section record header");
        auto b = pattern(kSectionRecordHeaderSize, 17);
        put(b, 0, "KRV");
        SectionRecordHeader h;
        ASSERT_TRUE(readSectionRecordHeader(b, h));
        EXPECT_EQ(writeSectionRecordHeader(h), b);
    }
}

TEST(ProjectRecords, EntryFieldsLieAtTheirOffsets) {
    SectionEntry e;
    e.descriptor.role = 4;
    e.descriptor.type = 5;
    e.descriptor.state = 13;
    e.descriptor.date = formatStampDate({2026, 3, 9});
    e.descriptor.time = formatStampTime({0, 0, 0, 7, 5, 3});
    e.descriptor.flags = 0x20;
    e.descriptor.number = makeField("013100", 7);
    e.descriptor.title = makeField("Concrete", 80);
    e.descriptor.headerNumber = makeField("other.spp", 48);
    e.format = SectionFormat::defaults();
    e.layout = sampleLayout();
    // The top bit shares the word with the parent code: 0x8041 is what gets stored, and
    // parentCode() gives back 0x041 without that bit.
    e.parentWord = 0x8000 | 0x041;
    e.copySerial = 3;
    // The literal is split because "\007" would be read as a single octal escape. The explicit
    // length of 19 (10 + 1 + 8) carries the text past the inner NUL, and the field then pads it to
    // 20.
    e.stamp = makeField(std::string("2026/03/09\0" "07:05:03", 19), 20);
    e.recordOffset = 0x12345;
    const auto b = writeSectionEntry(e);
    ASSERT_EQ(b.size(), kEntrySize);
    EXPECT_EQ(loadU32(&b[0]), 4u);
    EXPECT_EQ(loadU32(&b[4]), 5u);
    EXPECT_EQ(loadU32(&b[8]), 13u);
    // The text fields sit back to back with their terminators: the date takes 11 bytes from 12 to
    // 22, the time 9 bytes from 23 to 31, and the flags follow at 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), "2026/03/09");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[23])), "07:05:03");
    EXPECT_EQ(b[32], 0x20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[57])), "013100");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[80])), "Concrete");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[160])), "other.spp");
    EXPECT_EQ(loadU16(&b[224]), 660);
    EXPECT_EQ(0, std::memcmp(&b[288], sampleLayout().data(), 160));
    EXPECT_EQ(loadU16(&b[448]), 0x8041);
    EXPECT_EQ(loadU16(&b[452]), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[456])), "2026/03/09");
    // The time half of the stamp starts 11 bytes after 456, just past the date and its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[467])), "07:05:03");
    EXPECT_EQ(loadU32(&b[476]), 0x12345u);
    EXPECT_EQ(e.parentCode(), 0x041);
    EXPECT_TRUE(e.isStamped());
}

TEST(ProjectRecords, NewGroupHasItsPrefixNoEntriesAndDefaultLayouts) {
    SectionGroup g(sampleLayout());
    const auto b = writeSectionGroup(g);
    const uint8_t prefix[8] = {'P', 'X', 'Z', 0x11, 0, 1, 0x80, 0x81};
    EXPECT_EQ(0, std::memcmp(b.data(), prefix, 8));
    EXPECT_EQ(g.entryCount(), 0);
    EXPECT_EQ(g.link(), 0u);
    for (unsigned e : {1u, 33u, 64u}) {
        SCOPED_TRACE(e);
        // Entries of 512 bytes follow a 384-byte group header, so entry 1 starts at 384, entry 33
        // at 16768 and entry 64 at 32640. The last one ends at 33152, which is the 0x8180 in the
        // prefix.
        const size_t at = 384 + 512 * (e - 1);
        EXPECT_EQ(0, std::memcmp(&b[at + 288], sampleLayout().data(), 160));
        EXPECT_TRUE(std::all_of(&b[at], &b[at + 288], [](uint8_t v) { return v == 0; }));
    }
}

TEST(ProjectRecords, SectionRecordIsPaddedWithFFToSixteen) {
    struct Case {
        size_t len1, len2, space;
    };
    // The space is 160 header bytes plus both lengths, rounded up to a multiple of 16. With 1 and
    // 32 that is 193, giving 208 and 15 bytes of padding. With 5 and 11 it is exactly 176, so
    // nothing is added.
    for (const Case c : {Case{0, 32, 192}, Case{1, 32, 208}, Case{0, 0, 160}, Case{5, 11, 176}}) {
        SCOPED_TRACE(testing::Message() << c.len1 << "+" << c.len2);
        const std::string p1(c.len1, 'p'), p2(c.len2, 't');
        const auto rec = writeSectionRecord(SectionRecordHeader(), p1, p2);
        ASSERT_EQ(rec.size(), c.space);
        EXPECT_EQ(sectionRecordSpace(c.len1, c.len2), c.space);
        EXPECT_EQ(loadU16(&rec[8]), c.len1);
        EXPECT_EQ(loadU32(&rec[12]), c.len2);
        for (size_t i = 160 + c.len1 + c.len2; i < rec.size(); ++i)
            EXPECT_EQ(rec[i], 0xFF);
    }
}

TEST(ProjectRecords, HeaderVersionsZeroToTwoAreAcceptedAndThreeIsNewer) {
    auto good = writeProjectHeader(ProjectHeader::defaults(sampleLayout()));
    for (uint8_t v : {0, 1, 2, 3, 200}) {
        // The cast makes the trace print a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(v));
        auto b = good;
        b[4] = v;
        ProjectHeader h;
        const auto r = readProjectHeader(b, h);
        EXPECT_EQ(r.code, v <= 2 ? 0 : kNewerVersion);
        if (v > 2)
            EXPECT_EQ(r.offset, 4u);
        else
            EXPECT_EQ(h.version, v);
    }
}

// Damaged bytes -> the reader's code and the offset it names.
TEST(ProjectRecords, DamagedRecordsGiveTheirCodeAndOffset) {
    const auto header = writeProjectHeader(ProjectHeader::defaults(sampleLayout()));
    const auto event = writeEventRecord(EventRecord());
    const auto group = writeSectionGroup(SectionGroup(sampleLayout()));
    const auto record = writeSectionRecord(SectionRecordHeader(), "a", "text");

    struct Case {
        const char* what;
        const std::vector<uint8_t>* base;
        size_t at;        // byte to change (npos: cut the record to `cut` bytes)
        uint8_t value;
        size_t cut;
        int code;
        size_t offset;
    };
    // Can't be a real index, so it marks the rows that shorten the record instead of changing a
    // byte.
    constexpr size_t npos = size_t(-1);
    // A record cut after its prefix gives kShortRead with the number of bytes present as the
    // offset, such as 900 for the event. A cut inside the prefix, at 7 or 5 bytes, counts as a bad
    // tag at 0. The header names the wrong field's own offset (6 for its size), while the event
    // reports 0 for a wrong size. A 1 in byte 23 makes the group's count 256, so both count rows
    // fail at 22.
    const Case cases[] = {
        {"header tag", &header, 0, 'X', 0, kBadRecordTag, 0},
        {"header marker", &header, 3, 0x12, 0, kBadRecordTag, 0},
        {"header size", &header, 6, 0xA1, 0, kBadRecordTag, 6},
        {"header trailer", &header, 669, 'N', 0, kBadRecordTag, 668},
        {"header wrong trailer and newer version", &header, 671, 'X', 0, kBadRecordTag, 668},
        {"header version 3", &header, 4, 3, 0, kNewerVersion, 4},
        {"header short", &header, npos, 0, 671, kShortRead, 671},
        {"event tag", &event, 1, 'W', 0, kBadRecordTag, 0},
        {"event version 1", &event, 4, 1, 0, kBadRecordTag, 0},
        {"event size", &event, 6, 0xD1, 0, kBadRecordTag, 0},
        {"event short prefix", &event, npos, 0, 7, kBadRecordTag, 0},
        {"event short body", &event, npos, 0, 900, kShortRead, 900},
        {"group tag", &group, 2, 'Y', 0, kBadRecordTag, 0},
        {"group version 1", &group, 4, 1, 0, kBadRecordTag, 0},
        {"group byte 5", &group, 5, 2, 0, kBadRecordTag, 0},
        {"group entry count 65", &group, 22, 65, 0, kBadRecordTag, 22},
        {"group count high byte", &group, 23, 1, 0, kBadRecordTag, 22},
        {"group short", &group, npos, 0, 33151, kShortRead, 33151},
        {"group prefix cut", &group, npos, 0, 5, kBadRecordTag, 0},
        {"record tag", &record, 2, 'W', 0, kBadRecordTag, 0},
        {"record short", &record, npos, 0, 100, kShortRead, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, because several rows share the same base record.
        auto b = *c.base;
        if (c.at == npos)
            b.resize(c.cut);
        else
            b[c.at] = c.value;
        RecordResult r;
        // The address of the base record selects the reader, so a new kind of record needs its own
        // branch here; otherwise it falls through to the section record reader.
        if (c.base == &header) {
            ProjectHeader h;
            r = readProjectHeader(b, h);
        } else if (c.base == &event) {
            EventRecord e;
            r = readEventRecord(b, e);
        } else if (c.base == &group) {
            SectionGroup g;
            r = readSectionGroup(b, g);
        } else {
            SectionRecordHeader h;
            r = readSectionRecordHeader(b, h);
        }
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.offset, c.offset);
    }
}

TEST(ProjectRecords, SectionRecordReaderChecksOnlyTheTag) {
    auto rec = writeSectionRecord(SectionRecordHeader(), "", "x");
    // Bytes 4 and 6 lie in the part that the event and group readers check. Here they are accepted
    // and must come back unchanged from the writer.
    rec[4] = 9;
    rec[6] = 0;
    SectionRecordHeader h;
    EXPECT_TRUE(readSectionRecordHeader(rec, h));
    // The record is 176 bytes long (161 rounded up), but the reader takes just the leading 160, so
    // the comparison stops there.
    EXPECT_EQ(writeSectionRecordHeader(h), std::vector<uint8_t>(rec.begin(), rec.begin() + 160));
}

TEST(ProjectRecords, FixedFieldsCutAndPad) {
    EXPECT_EQ(makeField("abc", 5), std::string("abc\0\0", 5));
    // The last byte of a field is kept for the NUL, so a width of 4 leaves room for three
    // characters.
    EXPECT_EQ(makeField("abcdefg", 4), std::string("abc\0", 4));
    // Text ends at the first NUL, and whatever follows it in the field is ignored.
    EXPECT_EQ(fieldText(std::string("ab\0cd", 5)), "ab");
    ProjectHeader h;
    h.setTitle(std::string(100, 'T'));
    EXPECT_EQ(h.titleText().size(), 80u);
    // The explicit lengths make the trailing NUL part of the expected value: 10 characters plus 1
    // for the date, 8 plus 1 for the time.
    EXPECT_EQ(formatStampDate({2026, 1, 2}), std::string("2026/01/02\0", 11));
    EXPECT_EQ(formatStampTime({0, 0, 0, 3, 4, 5}), std::string("03:04:05\0", 9));
}
