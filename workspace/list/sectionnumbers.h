// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Section numbers as users type them and as the section dialogs check them.
//
// A typed number is five characters, six characters, or three pairs
// separated by blanks ("01 11 00"), optionally followed by a separator and a
// two-digit suffix ("01 11 00.05"). The display forms are the store's
// (store/SectionDirectory.h); the validators here return 1 (accepted) or 0
// (refused) and show their warning only when asked.

#include <string>
#include <string_view>

#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/SectionDirectory.h"

namespace orvalin::workspace {

// Stores a typed number into the descriptor's number text and suffixes. Both
// suffixes are cleared first; a suffix after the pair form is taken as the
// first suffix. 1 when a suffix was taken, else 0.
int setNumberFromText(store::SectionDescriptor& d, std::string_view text);

// The display text of the descriptor's number: six characters in pairs with
// each present suffix as ".nn"; any other number as stored.
inline std::string getNumberText(const store::SectionDescriptor& d) { return store::sectionNumberText(d); }

// The one display rule for a number held as plain text ("112233" -> "11 22 33").
inline std::string formatSectionNumberSpaced(std::string_view text) {
    return store::formatSectionNumberText(text);
}

// A number the user may give a section: at most eight characters whose
// leading digits read 1 to 48999999, and five digits, or six or eight digits
// starting 0 to 4. Otherwise string 173 (warning) when asked.
int validateSectionNumber(std::string_view text, bool showMessage);

// Leading digits reading 0 to 255; otherwise string 174 (warning) when asked.
int validateByteValue(std::string_view text, bool showMessage);

// Completes a typed path from a default full path: a missing file name and
// extension come from the default, a bare name becomes a folder, an empty
// folder becomes the current one, and a drive is dropped unless allowed
// (string 216 when asked). A path without extension after a folder asks
// whether it names a folder only. An empty path is refused (message 215 when
// asked). Both "\" and "/" separate folders; the first separator the path
// (else the default) uses joins what is added. 1 when the path is usable.
int normalizeFilePath(std::string& path, std::string_view defaultFullPath, bool showMessages,
                      bool allowDrive);

}  // namespace orvalin::workspace
