// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small reader of OLE compound files (structured storage), just enough to
// tell what a document is: whether it has a stream of a given name, and the
// first bytes of a stream.
//
// It works on the file's bytes in memory and checks every sector number,
// offset and chain against them: a damaged or crafted file gives "not a
// compound file" or "no such stream", never a read outside the bytes. Sector
// chains are followed at most as many steps as the file has sectors, so a
// chain that loops ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

// The eight bytes every compound file begins with.
inline constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

class CompoundFile {
public:
    // Reads the header, the sector table and the directory; valid() is false
    // when the bytes are not a readable compound file.
    explicit CompoundFile(std::string_view bytes);

    bool valid() const { return valid_; }
    // Names are compared as stored (UTF-16 code units of Latin-1 characters).
    bool hasStream(std::string_view name) const;
    // Up to count bytes from the start of the stream; nothing when there is
    // no such stream or its first sector is unreadable.
    std::optional<std::string> streamStart(std::string_view name, std::size_t count) const;

private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };
    const Entry* find(std::string_view name) const;
    std::optional<std::uint32_t> nextSector(std::uint32_t sector) const;
    std::optional<std::size_t> sectorOffset(std::uint32_t sector) const;
    std::vector<std::uint32_t> chain(std::uint32_t start) const;

    std::string_view bytes_;
    bool valid_ = false;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t miniSectorSize_ = 64;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fatSectors_;
    std::vector<Entry> entries_;
};

}  // namespace orvalin::text
