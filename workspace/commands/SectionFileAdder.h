// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adding one file to a project as a section: a master (".mas"), a
// structured section (".sgm"), a line-format section or word-processor
// document, or the line-format text an import made of a document.
//
// The file's running header gives the section its number, title, header
// date and format; the file's own modification time becomes the section's
// date. The header layout the file was written in is carried into the new
// entry, the entry is saved at once when the project auto-saves, and a
// project grown past 3896 entries is pointed out.
//
// Every failure is told to the user in the interface's language, naming
// the file: a file that does not exist or cannot be read is never taken
// for a success.

#include <cstdint>
#include <string>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// What the caller adds: a file as it is (0), a document's converted text
// (2), or a file whose layout is taken only when its header is in the line format (8).
enum AddFileKind : int { kAddFileAsIs = 0, kAddConvertedDocument = 2, kAddFileLineFormatLayout = 8 };

inline constexpr int kHeaderNotDecoded = -72;
inline constexpr int kManyEntries = 3896;

// Points out a project grown past kManyEntries entries (string 207).
void pointOutManyEntries(const store::KRVPIO& io, int slot);

// Adds path (or, with buffer, the text made of it) to the project in slot.
// 0 with *codeOut; -40 missing, -48 unreadable, -72 no header could be
// decoded, -29 no room for another group, or the store's result.
int addSectionFile(store::KRVPIO& io, int slot, const std::string& path, int kind, const std::string* buffer,
                   uint16_t* codeOut = nullptr);

}  // namespace orvalin::workspace
