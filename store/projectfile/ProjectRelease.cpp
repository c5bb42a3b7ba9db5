// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/ProjectRelease.h"

#include <iterator>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

namespace {

constexpr const char* kReleaseYears[] = {
    "1900", "1996", "1996", "1998", "1999", "2000", "2001", "2002", "2003", "2004", "2004", "2004",
    "2004", "2005", "2005", "2005", "2005", "2006", "2006", "2006", "2006", "2007", "2007", "2007",
    "2007", "2008", "2008", "2009", "2009", "2010", "2010", "2011", "2011", "2012", "2012",
};
constexpr int kReleaseCount = int(std::size(kReleaseYears));

// The index bits 8 to 15 hold when bit 28 is set; -1 without it.
int recordedIndexOf(uint32_t field) { return (field & kReleaseKnownBit) ? int((field >> 8) & 0xFF) : -1; }

}  // namespace

int releaseIndexOf(uint32_t field) {
    const int index = recordedIndexOf(field);
    // An index beyond the table reads as the default release rather than
    // past its end.
    return index >= 0 && index < kReleaseCount ? index : kDefaultReleaseIndex;
}

std::string releaseYear(int index) {
    return index >= 0 && index < kReleaseCount ? kReleaseYears[index] : kReleaseYears[kDefaultReleaseIndex];
}

std::string releaseName(int index) {
    if (index < 0 || index >= kReleaseCount)
        return {};
    if (index == 0)
        return "unknown";
    if (index == 1)
        return "June 1996";
    if (index == 2)
        return "December 1996";
    if (index == kReleaseCount - 1)
        return "June 2012";
    return kReleaseYears[index];
}

uint32_t releaseFieldOf(const ProjectHeader& header) { return header.reserved420; }
void setReleaseField(ProjectHeader& header, uint32_t field) { header.reserved420 = field; }

std::string headerReleaseName(const ProjectHeader& header) {
    // A release past the table is one this program does not know: it has
    // no name here, rather than the default's.
    const int index = recordedIndexOf(releaseFieldOf(header));
    return index < 0 ? std::string() : releaseName(index);
}

}  // namespace orvalin::store
