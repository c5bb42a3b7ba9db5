// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of an old-format project: the project image ".prj" (one
// fixed-size record per section, naming the section's own text file) and
// the resource file ".res" beside it, which holds the running-header layout.
//
// OldProjectRecord (791 bytes, little-endian; the image is these records
// back to back, nothing before or after them)
//   OFFSET  SIZE  DESCRIPTION
//        0     4  section number (unsigned)
//        4     1  length of the file name
//        5   255  file name of the section's text
//      260     1  length of the title
//      261   255  title, OEM code page
//      516     1  length of the folder
//      517   255  folder of the section's text file
//      772     1  page count
//      773    14  not read
//      787     2  file time, MS-DOS format (hours 11-15, minutes 5-10, seconds / 2 0-4)
//      789     2  file date, MS-DOS format (year - 1980 9-15, month 5-8, day 0-4)
//
// Resource record (a 10-byte head and its data; at most 20 in a file)
//   OFFSET  SIZE  DESCRIPTION
//        0     4  tag "HEDR", "STR#" or "STR "
//        4     2  resource id
//        6     4  data length n
//       10     n  data
// The "HEDR" record 1000 holds the old header layout as 16 words w0..w15.
//
// Every length is checked against the bytes that hold it: a name, title or
// folder length runs to at most its 255-byte field, and a resource whose
// length runs past the end of the file, or a 21st resource, makes the file
// unreadable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

inline constexpr std::size_t kOldRecordSize = 791;
inline constexpr std::size_t kOldResourceHead = 10;
inline constexpr std::size_t kOldMaxResources = 20;
inline constexpr std::uint16_t kOldHeaderResourceId = 1000;
inline constexpr std::size_t kOldHeaderWords = 16;

struct OldProjectRecord {
    std::uint32_t number = 0;
    std::string fileName;
    std::string title;  // as many bytes as its length byte says (up to 255)
    std::string folder;
    std::uint8_t pageCount = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
};

// Decodes one record from its 791 bytes.
OldProjectRecord readOldProjectRecord(std::span<const std::uint8_t, kOldRecordSize> bytes);
// The 791 bytes of a record (unread bytes zero); names longer than 255 bytes are cut.
std::array<std::uint8_t, kOldRecordSize> writeOldProjectRecord(const OldProjectRecord& record);

enum class OldResourceKind { header = 0, strings = 1, string = 2 };

struct OldResource {
    OldResourceKind kind = OldResourceKind::header;
    std::uint16_t id = 0;
    std::string_view data;  // inside the parsed bytes
};

// The resources of a ".res" file in order; false at the first unknown tag,
// a head or data that runs past the end, or more than 20 records.
bool parseOldResources(std::string_view data, std::vector<OldResource>& table);
// One resource record: head and data.
std::string writeOldResource(std::string_view tag, std::uint16_t id, std::string_view data);

// The custom running-header layout that an old "HEDR" layout of 16 words
// stands for, made from the given default layout.
HdrLayoutBytes oldHeaderLayout(const std::array<std::uint16_t, kOldHeaderWords>& words,
                               const HdrLayoutBytes& defaultLayout);

}  // namespace orvalin::store
