// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The packages of an installer project's entries, kept in the descriptor's
// 16 kept bytes at offset 208 (SectionDescriptor::kept208), which a check-in
// and a copy carry over unchanged:
//
//   OFFSET  SIZE  DESCRIPTION (offsets within the descriptor)
//      208     4  division mask, little-endian: bits 1-29 division packages,
//                 bit 30 set: the masks are valid (the entry has packages)
//      212     4  discipline mask, little-endian: bits 1-14 discipline packages
//      216     1  delivery formats of a delivery entry: 0x08 structured,
//                 0x10 Word, 0x20 WordPerfect, 0x40 line-format master
//      217     7  kept
//
// Master sections and deletion entries use the masks alike: without bit 30
// an entry belongs to no package.
//
// The release of the master library that an installer project holds is the
// header's release field (ProjectRelease.h).

#include <cstdint>
#include <string>

#include "platform/ByteCodec.h"
#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

constexpr uint32_t kPackagesValid = 1u << 30;

enum DeliveryFormat : uint8_t {
    kDeliverStructured = 0x08,
    kDeliverWord = 0x10,
    kDeliverWordPerfect = 0x20,
    kDeliverLineFormat = 0x40,
};

namespace detail {
inline uint32_t keptWord(const SectionDescriptor& d, size_t at) {
    if (d.kept208.size() < at + 4)
        return 0;
    return platform::loadU32(reinterpret_cast<const uint8_t*>(d.kept208.data() + at));
}
inline void setKeptWord(SectionDescriptor& d, size_t at, uint32_t v) {
    d.kept208.resize(16, '\0');
    platform::storeU32(reinterpret_cast<uint8_t*>(d.kept208.data() + at), v);
}
}  // namespace detail

inline uint32_t installerDivisionMask(const SectionDescriptor& d) { return detail::keptWord(d, 0); }
inline uint32_t installerDisciplineMask(const SectionDescriptor& d) { return detail::keptWord(d, 4); }
inline uint8_t installerDeliveryFormats(const SectionDescriptor& d) {
    return d.kept208.size() > 8 ? static_cast<uint8_t>(d.kept208[8]) : 0;
}
inline bool hasInstallerPackages(const SectionDescriptor& d) {
    return (installerDivisionMask(d) & kPackagesValid) != 0;
}

// Stores the packages; divisionMask gets the valid bit when any package is given.
inline void setInstallerPackages(SectionDescriptor& d, uint32_t divisionMask, uint32_t disciplineMask,
                                 uint8_t deliveryFormats = 0) {
    if ((divisionMask & ~kPackagesValid) != 0 || disciplineMask != 0)
        divisionMask |= kPackagesValid;
    detail::setKeptWord(d, 0, divisionMask);
    detail::setKeptWord(d, 4, disciplineMask);
    d.kept208[8] = static_cast<char>(deliveryFormats);
}

}  // namespace orvalin::store
