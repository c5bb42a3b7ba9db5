// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's section header services: what a section's running header says
// (number, suffixes, title, issue date) is copied into its descriptor, the
// project's header data and layout are merged into a section's in-memory
// text, the number item of a layout is widened for a long number, and a
// section is opened for output in one language and number format.
//
// The header itself is read and laid out by the running-header worker
// (sectiontext/HDRUtils.h); these services decide what is handed to it and
// which of its results the store takes over. A header that cannot be read
// leaves the descriptor as it was; a header that cannot be laid out leaves
// the section's text as it was.
//
// The KRVPIO operations of this unit are declared in store/KRVPIO.h
// ("Section header services").

#include <cstdint>
#include <string>
#include <string_view>

#include "store/projectfile/ProjectRecords.h"
#include "store/revisions/SectionCheckout.h"
#include "store/projectfile/StoreServices.h"

namespace orvalin::store {

class KRVPIO;

// Numbered string of the warning shown when a header cannot be laid out
// (inserts: the error code, the operation).
constexpr int kHeaderRebuildFailedString = 160;

// Reads a number text into the descriptor's number and suffix fields.
// Forms: 5 characters, 6 characters without a blank, or three blank-separated
// pairs ("01 23 45"); each optionally followed by a separator and two digits,
// and a second separator and two digits. Characters the text does not have
// are never read. 1 when two suffixes were stored, else 0.
int parseSectionNumber(SectionDescriptor& d, std::string_view text);

// The section header services of a KRVPIO, for the check-in and the export.
class KrvpioHeaderServices : public SectionHeaderAccess, public SectionHeaderServices {
public:
    explicit KrvpioHeaderServices(KRVPIO& io) : io_(io) {}

    int readSectionHeader(bool french, std::string_view text, const HdrLayoutBytes& layout,
                          SectionDescriptor& d) override;
    int readSectionHeaderFromFile(bool french, const std::string& path, const HdrLayoutBytes& layout,
                                  SectionDescriptor* d) override;
    int mergeProjectHeaderIntoSection(KRVPIO& io, uint16_t codenum, int formatCode, HdrLayoutBytes* layoutOut,
                                      bool useProjectLayout) override;
    int adjustHeaderNumberWidth(uint16_t codenum, HdrLayoutBytes& layout, int& numberFormatMode) override;

private:
    KRVPIO& io_;
};

}  // namespace orvalin::store
