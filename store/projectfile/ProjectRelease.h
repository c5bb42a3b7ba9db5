// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The master release a project was made from, as its header's 32-bit release
// field records it: with bit 28 set, bits 8 to 15 index the release table;
// without it the project names no release.
//
// The table knows each release's year; the months are known only for the
// first two releases (June and December 1996) and the last (June 2012).
// A release name is therefore "<month> <year>" where the month is known and
// the year alone elsewhere; index 0 is "unknown".

#include <cstdint>
#include <string>

namespace orvalin::store {

struct ProjectHeader;

inline constexpr uint32_t kReleaseKnownBit = 0x10000000u;
inline constexpr int kDefaultReleaseIndex = 25;

// The index the field names: bits 8 to 15 when bit 28 is set (an index past
// the table reads as the default), else kDefaultReleaseIndex.
int releaseIndexOf(uint32_t releaseField);
// The year of a release ("1900" for index 0); the default's for an index
// outside the table.
std::string releaseYear(int releaseIndex);
// The name of a release; empty for an index outside the table.
std::string releaseName(int releaseIndex);
// The release name a header records, or empty when bit 28 is not set.
std::string headerReleaseName(const ProjectHeader& header);

// The header's release field (the field kept at offset 420).
uint32_t releaseFieldOf(const ProjectHeader& header);
void setReleaseField(ProjectHeader& header, uint32_t field);

}  // namespace orvalin::store
