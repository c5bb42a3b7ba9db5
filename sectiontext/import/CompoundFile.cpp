// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/import/CompoundFile.h"

#include <algorithm>

namespace orvalin::text {

// Header (offset, size, field) of a compound file:
//     0   8  signature D0 CF 11 E0 A1 B1 1A E1
//    30   2  sector shift (9: 512-byte sectors, 12: 4096)
//    32   2  mini sector shift (6: 64 bytes)
//    44   4  number of sector-table (FAT) sectors
//    48   4  first directory sector
//    56   4  mini stream cutoff (4096)
//    68   4  first DIFAT sector        72 4 number of DIFAT sectors
//    76 436  the first 109 FAT sector numbers
// Directory entry (128 bytes): 0 64 name (UTF-16LE), 64 2 name length in
// bytes with the terminating NUL, 66 1 type, 116 4 start sector, 120 8 size.

namespace {

// Finds named streams in a compound file held in memory and returns their first bytes. The
// constructor collects the FAT sector numbers, then walks the directory chain into entries_, and
// sets valid_ last, so an early return leaves the object invalid. Lookups go through find, then
// turn a sector number into a byte offset with sectorOffset, which also does the bounds check.
// chain and nextSector follow the FAT and need fatSectors_ filled beforehand. The object keeps a
// view, so the bytes must outlive it.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;

// Reads little-endian; the caller makes sure that four bytes exist at that place. The casts to
// unsigned char keep bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, 8) != kCompoundFileSignature)
        return;
    const std::uint16_t shift = u16(bytes, 30);
    const std::uint16_t miniShift = u16(bytes, 32);
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return;
    // Set before the first sectorOffset call, which computes with it.
    sectorSize_ = 1u << shift;
    miniSectorSize_ = 1u << miniShift;
    miniCutoff_ = u32(bytes, 56);
    const std::size_t sectorCount = bytes.size() / sectorSize_;  // the header counts as one
    const std::uint32_t fatCount = u32(bytes, 44);
    // A file cannot hold more FAT sectors than sectors, so a larger count is refused; this also
    // bounds how far fatSectors_ grows.
    if (fatCount == 0 || fatCount > sectorCount)
        return;
    for (std::size_t i = 0; i < 109 && fatSectors_.size() < fatCount; ++i) {
        const std::uint32_t s = u32(bytes, 76 + 4 * i);
        if (s == kFreeSector || s == kEndOfChain)
            break;
        fatSectors_.push_back(s);
    }
    // Further FAT sector numbers in the DIFAT chain: each sector holds
    // sectorSize/4 - 1 numbers and the next DIFAT sector last.
    std::uint32_t difat = u32(bytes, 68);
    // Ends when the announced count is reached, at a reserved sector number, or after as many
    // steps as the file has sectors, which stops a looping chain.
    for (std::size_t steps = 0; fatSectors_.size() < fatCount && difat < kEndOfChain - 4 && steps < sectorCount;
         ++steps) {
        const auto at = sectorOffset(difat);
        if (!at)
            return;
        const std::size_t per = sectorSize_ / 4 - 1;
        for (std::size_t i = 0; i < per && fatSectors_.size() < fatCount; ++i) {
            const std::uint32_t s = u32(bytes, *at + 4 * i);
            if (s == kFreeSector)
                break;
            fatSectors_.push_back(s);
        }
        difat = u32(bytes, *at + 4 * per);
    }
    // One FAT sector outside the file makes the whole file invalid, before any chain is followed.
    for (std::uint32_t s : fatSectors_) {
        if (!sectorOffset(s))
            return;
    }
    for (std::uint32_t s : chain(u32(bytes, 48))) {
        // Dereferenced without a check because chain returns just those sectors for which
        // sectorOffset gave a value.
        const std::size_t at = *sectorOffset(s);
        for (std::size_t e = 0; e + kEntrySize <= sectorSize_; e += kEntrySize) {
            const std::string_view raw = bytes.substr(at + e, kEntrySize);
            Entry entry;
            entry.type = static_cast<std::uint8_t>(raw[66]);
            // Unused slots are dropped, so an index in entries_ is not the entry's number in the
            // directory.
            if (entry.type == 0)
                continue;
            // The stored length is capped at the 64 bytes of the name field. "WordDocument" is
            // stored as 26 bytes; the loop stops at the NUL at byte 24 and keeps 12 characters.
            const std::size_t nameBytes = std::min<std::size_t>(u16(raw, 64), 64);
            for (std::size_t k = 0; k + 1 < nameBytes; k += 2) {
                const char16_t c = u16(raw, k);
                if (c == 0)
                    break;
                entry.name.push_back(c);
            }
            entry.start = u32(raw, 116);
            entry.size = u32(raw, 120);
            entries_.push_back(std::move(entry));
        }
    }
    // The first kept entry must be the root, since streamStart takes the mini stream's start from
    // entries_.front().
    valid_ = !entries_.empty() && entries_.front().type == 5;
}

// Sector 0 starts one sector into the file, after the header: with 512-byte sectors, sector 3 is
// at 4 x 512 = 2048. Computed in 64 bits so that large sector numbers cannot wrap round to a low
// offset. The reserved numbers, end of chain among them, give nothing.
std::optional<std::size_t> CompoundFile::sectorOffset(std::uint32_t sector) const {
    const std::uint64_t at = (static_cast<std::uint64_t>(sector) + 1) * sectorSize_;
    if (sector >= kEndOfChain - 4 || at + sectorSize_ > bytes_.size())
        return std::nullopt;
    return static_cast<std::size_t>(at);
}

// With 512-byte sectors a FAT sector holds 128 numbers, so the successor of sector 300 is in FAT
// sector 2, slot 44, byte 176.
std::optional<std::uint32_t> CompoundFile::nextSector(std::uint32_t sector) const {
    const std::size_t per = sectorSize_ / 4;
    const std::size_t index = sector / per;
    if (index >= fatSectors_.size())
        return std::nullopt;
    const auto at = sectorOffset(fatSectors_[index]);
    if (!at)
        return std::nullopt;
    return u32(bytes_, *at + 4 * (sector % per));
}

// A damaged chain yields the sectors before the damage, not an error; an unusable start yields an
// empty list.
std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start) const {
    std::vector<std::uint32_t> out;
    const std::size_t limit = bytes_.size() / sectorSize_;
    std::uint32_t s = start;
    while (out.size() < limit && sectorOffset(s)) {
        out.push_back(s);
        const auto next = nextSector(s);
        if (!next)
            break;
        s = *next;
    }
    return out;
}

// Looks at streams alone, so a storage of the same name is passed over. The storage a stream lies
// in is not considered: the first match in directory order is returned.
const CompoundFile::Entry* CompoundFile::find(std::string_view name) const {
    for (const Entry& e : entries_) {
        if (e.type != 2 || e.name.size() != name.size())
            continue;
        if (std::equal(name.begin(), name.end(), e.name.begin(),
                       [](char a, char16_t b) { return static_cast<unsigned char>(a) == b; }))
            return &e;
    }
    return nullptr;
}

bool CompoundFile::hasStream(std::string_view name) const { return valid_ && find(name) != nullptr; }

// Reads from the stream's first sector or mini sector and does not follow its chain, so the result
// can be shorter than count even when the stream is longer.
std::optional<std::string> CompoundFile::streamStart(std::string_view name, std::size_t count) const {
    const Entry* e = valid_ ? find(name) : nullptr;
    if (!e)
        return std::nullopt;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, e->size));
    if (e->size >= miniCutoff_) {
        const auto at = sectorOffset(e->start);
        if (!at)
            return std::nullopt;
        return std::string(bytes_.substr(*at, std::min<std::size_t>(count, sectorSize_)));
    }
    // A small stream lives in the mini stream, which the root entry's chain holds.
    const std::vector<std::uint32_t> mini = chain(entries_.front().start);
    // Start 20 means byte 1280 of the mini stream: sector index 2 of its chain, 256 bytes in.
    // Sector sizes are multiples of 64, so a mini sector lies within one sector.
    const std::uint64_t offset = static_cast<std::uint64_t>(e->start) * miniSectorSize_;
    const std::uint64_t index = offset / sectorSize_;
    if (index >= mini.size())
        return std::nullopt;
    const std::size_t at = *sectorOffset(mini[index]) + static_cast<std::size_t>(offset % sectorSize_);
    return std::string(bytes_.substr(at, std::min<std::size_t>(count, miniSectorSize_)));
}

}  // namespace orvalin::text
