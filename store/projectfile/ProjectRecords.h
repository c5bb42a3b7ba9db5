// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of a project file (".spp"), each with one reader and one writer.
//
// A project file is a ProjectHeader at 0, a chain of EventRecords from 672, a
// chain of SectionGroups (64 SectionEntry each) from 1648, and section records
// (stored bodies) appended behind them. Directory records are rewritten in
// place; everything new is appended; nothing is removed in place. Links hold
// the forward distance from the start of a record to the next one of its
// chain, 0 for the last. All numbers are little-endian.
//
// Every record starts with the same 8-byte prefix:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     3  tag: "HWX" header, "EVT" event, "PXZ" group, "KRV" section record
//        3     1  0x11
//        4     1  version: header 0..2, the others 0
//        5     1  1
//        6     2  record size: 672, 976, 33152, 160
//
// ProjectHeader (672 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0     8  prefix "HWX" 0x11 <version> 1 672
//        8     4  kind: 3 ordinary project, 6 installer project
//       12     1  language: 0 English, 1 French
//       13    81  title, NUL-terminated ("NewProject")
//       94     2  reserved
//       96     1  read-only mark (1: may not be changed)
//       97     1  header options: bits 0-2 default layout kind, bit 7 widen number item
//       98     1  custom header: 1 = the layout at 100 is the project's own
//       99     1  reserved, kept by save-as
//      100   160  HdrLayout of the project
//      260   160  second layout, kept
//      420     4  reserved, kept
//      424     8  reserved, not kept
//      432     2  reserved, kept
//      434     2  PFlagsSet
//      436     2  PFlagsValues
//      438     2  copy counter
//      440     4  reserved, kept
//      444    28  reserved, not kept
//      472     8  four print margins (25 each)
//      480     1  list-of-contents options (7)
//      481     1  reserved, not kept
//      482     2  reserved, kept
//      484     4  reserved, kept
//      488     4  list-of-contents number suffix, NUL-terminated
//      492    24  reserved, not kept
//      516    64  default SectionFormat
//      580     2  reserved, kept (0)
//      582     2  reserved, kept (10)
//      584     4  reserved, kept (2)
//      588    80  reserved, not kept
//      668     4  trailer 0x11 "MET"
//
// EventRecord (976 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0     8  prefix "EVT" 0x11 0 1 976
//        8     4  link to the next event record, 0 for the last
//       12     1  number of events held (full at 24)
//       13     1  full flag
//       14     2  0
//       16   192  event storage
//      208   768  event storage
//
// SectionGroup (33152 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0     8  prefix "PXZ" 0x11 0 1 33152
//        8     4  link to the next group record, 0 for the last
//       12     8  0
//       20     2  0
//       22     2  entries in use, 0..64, filled in order
//       24   360  0
//      384 64x512 SectionEntry 1..64
//
// SectionEntry (512 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0   224  SectionDescriptor
//      224    64  SectionFormat: values that override the project's
//      288   160  HdrLayout of the section
//      448     2  parent word: 0x8000 | low 12 bits of the earlier version, 0 = none
//      450     2  kept
//      452     2  copy serial
//      454     2  0
//      456    20  stamp "yyyy/mm/dd\0" "hh:mm:ss\0"; empty for the current version
//      476     4  section record offset from the start of the group record; 0 = no body
//      480    32  0
//
// SectionDescriptor (224 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0     4  role (0 section, 1/2 list-of-contents texts, 4 link, 6)
//        4     4  type (0 line format, 1 structured, 5 external, 7 link, 8, 9)
//        8     4  state (0 master ... 5 saved, 6 superseded ... 13 link entry)
//       12    11  body date "yyyy/mm/dd"
//       23     9  body time "hh:mm:ss"
//       32     1  flags
//       33     1  page count of the last print
//       34     1  first number suffix (bit 7 present, bits 0-6 value)
//       35     1  second number suffix
//       36     4  cleared at check-in
//       40     6  kept
//       46     1  marker byte
//       47     1  kept
//       48     1  option-set byte
//       49     1  option-value byte
//       50     2  cleared at check-in
//       52     4  cleared at check-in
//       56     1  cleared at check-in
//       57     7  section number, NUL-terminated
//       64    16  running-header date text
//       80    80  title, NUL-terminated
//      160    48  header number / linked project / source base name
//      208    16  kept
//
// SectionFormat (64 bytes)
//   OFFSET  SIZE  DESCRIPTION
//        0     2  width: bits 0-14 document width (660), bit 15 keep width
//        2    31  font name ("Courier New")
//       33     1  auxiliary flags
//       34     1  font size (11)
//       35     1  flags (bit 7: the record holds values)
//       36    28  tab and indent block
//
// Section record (160 + len1 + len2, padded with 0xFF to a multiple of 16)
//   OFFSET  SIZE  DESCRIPTION
//        0     8  prefix "KRV" 0x11 0 1 160 (readers check only "KRV")
//        8     2  len1: length of part 1
//       10     2  0
//       12     4  len2: length of part 2
//       16    48  0
//       64    96  FormatLine
//      160  len1  part 1: source path, no NUL
//   160+len1 len2 part 2: section text without its format line
//
// Fixed-width text fields are kept as std::string of exactly their width, so
// bytes behind the NUL survive a read and a write unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ByteCodec.h"
#include "platform/Clock.h"

namespace orvalin::store {

// Format of the directory records, as written in the header's version byte.
//   0  earliest files; read as they are
//   1  written by a commit while the project has 16 groups or fewer
//   2  more than 16 groups; also the in-memory version of a new project
// Files above this version come from a newer program and are refused (-32).
constexpr uint8_t kProjectFormatVersion = 2;
// The version written while a project has at most this many groups.
constexpr uint8_t kSmallProjectFormatVersion = 1;
constexpr unsigned kSmallProjectGroupLimit = 16;

constexpr size_t kHeaderSize = 672;
constexpr size_t kEventRecordSize = 976;
constexpr size_t kGroupSize = 33152;
constexpr size_t kEntrySize = 512;
constexpr size_t kDescriptorSize = 224;
constexpr size_t kSectionFormatSize = 64;
constexpr size_t kHdrLayoutSize = 160;
constexpr size_t kSectionRecordHeaderSize = 160;
constexpr size_t kFormatLineSize = 96;
constexpr size_t kGroupLinkOffset = 8;
constexpr size_t kGroupCountOffset = 22;
constexpr size_t kGroupEntriesOffset = 384;
constexpr size_t kEntriesPerGroup = 64;
constexpr size_t kMaxGroups = 64;
constexpr size_t kMaxEventRecords = 11;
constexpr uint8_t kEventsPerRecord = 24;

// Where the descriptor that opens every directory entry keeps its role, type
// and state words, and the values of them that the program acts on.
constexpr size_t kRoleAt = 0;
constexpr size_t kTypeAt = 4;
constexpr size_t kStateAt = 8;
constexpr int kTypeStructured = 1;  // a structured (SGML) master section
constexpr int kTypeExternal = 5;    // stands for a file outside the project
constexpr int kStateCurrentBase = 2;
constexpr int kStateSuperseded = 6;
constexpr int kStateTemporaryContents = 8;
constexpr int kRoleOwnData = 6;  // the section's own data, left out when stamped

constexpr uint32_t kFirstEventOffset = 672;
constexpr uint32_t kFirstGroupOffset = 1648;

static_assert(kGroupEntriesOffset + kEntriesPerGroup * kEntrySize == kGroupSize);
static_assert(kFirstGroupOffset == kHeaderSize + kEventRecordSize);

using HdrLayoutBytes = std::array<uint8_t, kHdrLayoutSize>;
using FormatLineBytes = std::array<uint8_t, kFormatLineSize>;

// Result of a record reader: the store's code (0 when good) and the byte
// offset inside the record where the problem lies.
struct RecordResult {
    int code = 0;
    size_t offset = 0;
    explicit operator bool() const { return code == 0; }
};

// ---- SectionFormat -------------------------------------------------------

struct SectionFormat {
    uint16_t width = 0;
    std::string fontName = std::string(31, '\0');  // 31 bytes
    uint8_t auxFlags = 0;
    uint8_t fontSize = 0;
    uint8_t flags = 0;
    std::array<uint8_t, 28> tabs{};

    // Width 660, "Courier New", size 11, flags 0x80, the default tab block.
    static SectionFormat defaults();
    // 0, 3, 22, 27, ... 82 (tab stops 5 apart), 17, then zeros.
    static std::array<uint8_t, 28> defaultTabs();
    std::string fontText() const;  // up to the NUL

    bool operator==(const SectionFormat&) const = default;
};

RecordResult readSectionFormat(platform::ByteReader& in, SectionFormat& out);
void writeSectionFormat(platform::ByteWriter& out, const SectionFormat& f);

// ---- ProjectHeader -------------------------------------------------------

struct ProjectHeader {
    uint8_t version = kProjectFormatVersion;
    uint8_t prefixByte5 = 1;  // not checked by readers; carried as read
    int32_t kind = 3;
    uint8_t language = 0;
    std::string title = std::string(81, '\0');
    uint16_t reserved94 = 0;
    uint8_t readOnly = 0;
    uint8_t headerOptions = 1;
    uint8_t customHeader = 0;
    uint8_t reserved99 = 0;
    HdrLayoutBytes layout{};
    HdrLayoutBytes secondLayout{};
    uint32_t reserved420 = 0;
    std::array<uint32_t, 2> reserved424{};
    uint16_t reserved432 = 0;
    uint16_t pFlagsSet = 0;
    uint16_t pFlagsValues = 0;
    uint16_t copyCounter = 0;
    uint32_t reserved440 = 0;
    std::string reserved444 = std::string(28, '\0');
    std::array<uint16_t, 4> margins{25, 25, 25, 25};
    uint8_t locOptions = 7;
    uint8_t reserved481 = 0;
    std::array<uint8_t, 2> reserved482{};
    uint32_t reserved484 = 0;
    std::string locSuffix = std::string(4, '\0');
    std::string reserved492 = std::string(24, '\0');
    SectionFormat defaultFormat = SectionFormat::defaults();
    uint16_t reserved580 = 0;
    uint16_t reserved582 = 10;
    uint32_t reserved584 = 2;
    std::string reserved588 = std::string(80, '\0');

    // A new project's header with the given default running-header layout.
    static ProjectHeader defaults(const HdrLayoutBytes& defaultLayout);
    std::string titleText() const;
    void setTitle(std::string_view text);  // cut to 80 characters

    bool operator==(const ProjectHeader&) const = default;
};

// Checks and decodes 672 bytes. -54 when fewer are given (offset where they
// end); -31 for a wrong tag, marker, size or trailer; -32 for a version above
// kProjectFormatVersion with an otherwise good record.
RecordResult readProjectHeader(std::span<const uint8_t> bytes, ProjectHeader& out);
std::vector<uint8_t> writeProjectHeader(const ProjectHeader& h);
// True when the bytes begin with the header's tag and marker ("HWX", 0x11),
// whatever its version: a file that does is meant to be a project.
bool hasHeaderTag(std::span<const uint8_t> bytes);

// ---- EventRecord ---------------------------------------------------------

struct EventRecord {
    uint32_t link = 0;
    uint8_t count = 0;
    uint8_t full = 0;
    uint16_t reserved14 = 0;
    std::string storage16 = std::string(192, '\0');
    std::string storage208 = std::string(768, '\0');

    bool isFull() const { return full != 0 || count >= kEventsPerRecord; }
    bool operator==(const EventRecord&) const = default;
};

// -54 when short, -31 when the 8-byte prefix is not exactly the event prefix.
RecordResult readEventRecord(std::span<const uint8_t> bytes, EventRecord& out);
std::vector<uint8_t> writeEventRecord(const EventRecord& e);
// True when the first 8 bytes are exactly the event prefix.
bool hasEventPrefix(std::span<const uint8_t> bytes);

// ---- SectionDescriptor and SectionEntry ---------------------------------

struct SectionDescriptor {
    int32_t role = 0;
    int32_t type = 0;
    int32_t state = 0;
    std::string date = std::string(11, '\0');
    std::string time = std::string(9, '\0');
    uint8_t flags = 0;
    uint8_t pageCount = 0;
    uint8_t suffix1 = 0;
    uint8_t suffix2 = 0;
    uint32_t cleared36 = 0;
    std::string kept40 = std::string(6, '\0');
    uint8_t marker = 0;
    uint8_t kept47 = 0;
    uint8_t optionSet = 0;
    uint8_t optionValue = 0;
    uint16_t cleared50 = 0;
    uint32_t cleared52 = 0;
    uint8_t cleared56 = 0;
    std::string number = std::string(7, '\0');
    std::string headerDate = std::string(16, '\0');
    std::string title = std::string(80, '\0');
    std::string headerNumber = std::string(48, '\0');
    std::string kept208 = std::string(16, '\0');

    bool operator==(const SectionDescriptor&) const = default;
};

RecordResult readSectionDescriptor(platform::ByteReader& in, SectionDescriptor& out);
void writeSectionDescriptor(platform::ByteWriter& out, const SectionDescriptor& d);

struct SectionEntry {
    SectionDescriptor descriptor;
    SectionFormat format;
    HdrLayoutBytes layout{};
    uint16_t parentWord = 0;
    std::array<uint8_t, 2> kept450{};
    uint16_t copySerial = 0;
    uint16_t reserved454 = 0;
    std::string stamp = std::string(20, '\0');
    uint32_t recordOffset = 0;
    std::string reserved480 = std::string(32, '\0');

    bool isStamped() const { return !stamp.empty() && stamp[0] != '\0'; }
    // The low 12 bits of the parent's codenum, or -1 when the entry has none.
    int parentCode() const { return (parentWord & 0x8000) ? (parentWord & 0x0FFF) : -1; }
    bool operator==(const SectionEntry&) const = default;
};

RecordResult readSectionEntry(std::span<const uint8_t> bytes, SectionEntry& out);
std::vector<uint8_t> writeSectionEntry(const SectionEntry& e);

// ---- SectionGroup --------------------------------------------------------

// The in-memory image of one group record: the exact 33152 bytes of the file,
// read and patched field by field. The entry count is always 0..64.
class SectionGroup {
public:
    // A new group: prefix, no entries, every entry's layout the given default.
    explicit SectionGroup(const HdrLayoutBytes& defaultLayout);
    // Only for a reader to fill: the bytes are left as allocated, not
    // zeroed, since the read overwrites every one of them.
    SectionGroup();

    // The field readers are inline: a load looks at every entry of every group.
    uint32_t link() const { return platform::loadU32(bytes_.data() + kGroupLinkOffset); }
    void setLink(uint32_t distance) { platform::storeU32(bytes_.data() + kGroupLinkOffset, distance); }
    uint16_t entryCount() const { return platform::loadU16(bytes_.data() + kGroupCountOffset); }
    void setEntryCount(uint16_t n);

    // Entries are numbered 1..64.
    SectionEntry entry(unsigned e) const;
    void setEntry(unsigned e, const SectionEntry& entry);
    std::span<const uint8_t> entryBytes(unsigned e) const {
        if (e < 1 || e > kEntriesPerGroup)
            return {};
        return std::span<const uint8_t>(bytes_.data() + kGroupEntriesOffset + (e - 1) * kEntrySize, kEntrySize);
    }
    uint16_t parentWord(unsigned e) const {
        const auto b = entryBytes(e);
        return b.empty() ? 0 : platform::loadU16(b.data() + 448);
    }
    uint32_t recordOffset(unsigned e) const {
        const auto b = entryBytes(e);
        return b.empty() ? 0 : platform::loadU32(b.data() + 476);
    }

    std::span<const uint8_t> bytes() const { return bytes_; }
    std::span<uint8_t> mutableBytes() { return bytes_; }

private:
    // Allocates without zeroing: a group is 33 KB and a load reads 64 of them.
    template <class T>
    struct UnzeroedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UnzeroedAllocator<U>;
        };
        UnzeroedAllocator() = default;
        template <class U>
        UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
        template <class U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    std::vector<uint8_t, UnzeroedAllocator<uint8_t>> bytes_;
};

// -54 when short; -31 when the prefix is not exactly the group prefix or the
// entry count is above 64 (offset 22).
RecordResult readSectionGroup(std::span<const uint8_t> bytes, SectionGroup& out);
std::vector<uint8_t> writeSectionGroup(const SectionGroup& g);
bool hasGroupPrefix(std::span<const uint8_t> bytes);

// ---- Section record ------------------------------------------------------

struct SectionRecordHeader {
    std::array<uint8_t, 5> prefixRest{0x11, 0, 1, 160, 0};  // bytes 3..7 as read
    uint16_t len1 = 0;
    uint16_t reserved10 = 0;
    uint32_t len2 = 0;
    std::array<uint8_t, 48> reserved16{};
    FormatLineBytes formatLine{};

    bool operator==(const SectionRecordHeader&) const = default;
};

// -54 when short; -31 when the first three bytes are not "KRV".
RecordResult readSectionRecordHeader(std::span<const uint8_t> bytes, SectionRecordHeader& out);

// The fields of a section record header that a body read needs, read in
// place from the kSectionRecordHeaderSize bytes at b (readSectionRecordHeader
// decodes them all): a walk over the bodies looks at every header.
inline bool hasSectionRecordTag(const uint8_t* b) { return b[0] == 'K' && b[1] == 'R' && b[2] == 'V'; }
inline uint16_t sectionRecordLen1(const uint8_t* b) { return platform::loadU16(b + 8); }
inline uint32_t sectionRecordLen2(const uint8_t* b) { return platform::loadU32(b + 12); }
constexpr size_t kSectionRecordFormatLineOffset = 64;
static_assert(kSectionRecordFormatLineOffset + kFormatLineSize == kSectionRecordHeaderSize);
std::vector<uint8_t> writeSectionRecordHeader(const SectionRecordHeader& h);

// Bytes a record with these part lengths takes in the file, padding included.
uint64_t sectionRecordSpace(uint64_t len1, uint64_t len2);

// Offsets and lengths in the file are 32-bit: nothing may end beyond this.
constexpr uint64_t kMaxProjectFileLength = 0xFFFFFFFFu;
// The whole record: header, part 1, part 2 and the 0xFF padding.
std::vector<uint8_t> writeSectionRecord(const SectionRecordHeader& h, std::string_view part1,
                                        std::string_view part2);

// ---- Time stamps ---------------------------------------------------------

// "yyyy/mm/dd" (11 bytes with its NUL) and "hh:mm:ss" (9 bytes with its NUL).
std::string formatStampDate(const platform::LocalDateTime& t);
std::string formatStampTime(const platform::LocalDateTime& t);

// The text of a fixed-width field up to its first NUL.
std::string fieldText(const std::string& field);
// text cut to width - 1 and padded with NULs to width.
std::string makeField(std::string_view text, size_t width);

}  // namespace orvalin::store
