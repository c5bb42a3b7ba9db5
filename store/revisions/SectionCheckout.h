// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lending a section out and taking it back. A section is never edited inside
// the project file: it is copied out into a work file (".spd", for the
// external editor) or into memory, and the edited text comes back as a new
// entry with its own body, the next version of the old entry, which is frozen
// with a date and time stamp.
//
// Invariants:
// - A section is checked out while its entry's workData is set: a work file's
//   path (workLength 0) or the text itself (workLength its length).
// - Work files live in the private temporary folder under names created
//   exclusively (mkstemps): the section's file number is only a readable
//   prefix, so two sections with one number, or two programs, never share a
//   work file, and nobody else can plant or predict one.
// - A check-in stores the new body and entry before it touches the old entry:
//   when anything fails on the way the old entry is as it was and the section
//   stays checked out, so the caller may retry or discard.
// - "In use": share modes do not exist here, so the editor side says it still
//   holds a work file by keeping an exclusive flock on it (FileUtilities.h,
//   the store's share-mode convention). Deleting a work file first opens it
//   denying writers, retrying for 2 s; while the exclusive lock stays the open
//   fails and the result is kWorkFileInUse (-58).
//
// The KRVPIO operations of this unit are declared in store/KRVPIO.h
// ("Section check-out and check-in").

#include <cstdint>
#include <string>
#include <string_view>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

class KRVPIO;

// Entry states the check-in and its neighbours set.
enum SectionState : int32_t {
    kEntryFiltered = 2,    // a filtered working copy of a structured master
    kEntryEdited = 4,      // a revision stored when the editor let go of the section
    kEntrySaved = 5,       // a revision stored while the editor kept the section open
    kEntrySuperseded = 6,  // a saved revision that a later one replaced
    kKeepEntryState = 12,       // stampSectionState: leave the state as it is
};

// The running-header services check-out and check-in use: reading what a
// section's header says into its descriptor, and laying the header of a
// section's in-memory work data out anew.
class SectionHeaderAccess {
public:
    virtual ~SectionHeaderAccess() = default;
    // Fills the number, suffixes, header date, title and header number text of
    // d from the running header of text (d's type word gives its format code).
    // 1 when read; 0 leaves d as it was.
    virtual int readSectionHeader(bool french, std::string_view text, const HdrLayoutBytes& layout,
                                  SectionDescriptor& d) = 0;
    // The same from the first bytes of a file; d may be null.
    virtual int readSectionHeaderFromFile(bool french, const std::string& path, const HdrLayoutBytes& layout,
                                          SectionDescriptor* d) = 0;
    // Rebuilds the header of the section's in-memory work data (workData and
    // workLength are replaced) and writes the layout used to layoutOut when
    // given. 1 on success; 0 after a reported failure, work data unchanged.
    virtual int mergeProjectHeaderIntoSection(KRVPIO& io, uint16_t codenum, int formatCode,
                                              HdrLayoutBytes* layoutOut, bool useProjectLayout) = 0;
};

// Until the header services are plugged in: no header is read (descriptors
// keep what they had) and no header is laid out anew (texts stay as stored).
class NoSectionHeaderAccess : public SectionHeaderAccess {
public:
    int readSectionHeader(bool, std::string_view, const HdrLayoutBytes&, SectionDescriptor&) override { return 0; }
    int readSectionHeaderFromFile(bool, const std::string&, const HdrLayoutBytes&, SectionDescriptor*) override {
        return 0;
    }
    int mergeProjectHeaderIntoSection(KRVPIO&, uint16_t, int, HdrLayoutBytes*, bool) override { return 0; }
};

// Whether a section file number has a known form: 5 characters (a digit,
// 'A' to 'G' or 'Z', then four digits) or 6, 8 or 10 digits starting '0' to '4'.
bool isKnownWorkFileNumber(std::string_view fileNumber);

// The readable prefix of a section's work-file name: its file number when of
// a known form, else "KRV". Only digits and those letters ever reach a name.
std::string workFilePrefix(std::string_view fileNumber);

// Whether the header of a section with layout `section` (auxiliary format
// flags `auxFlags`) must be laid out anew to match what the project asks for.
// `standard` is the store's default layout, from which the per-family
// defaults are made.
bool sectionHeaderNeedsAlignment(const ProjectHeader& project, const HdrLayoutBytes& section, uint8_t auxFlags,
                                 const HdrLayoutBytes& standard);

}  // namespace orvalin::store
