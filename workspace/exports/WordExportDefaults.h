// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two fillings of a Word-export options record that the export, print
// and installer commands share: the fixed styling defaults, and the styling
// the user chose in the system preferences.

#include "store/projectfile/SectionBodies.h"
#include "store/settings/SYSIO.h"

namespace orvalin::workspace {

// A record with every field 0 and no layout, header data or title: the
// starting point of the commands' own records.
store::WordExportOptions clearedWordExportOptions();

// Header lines above and below, nothing bold or upper case, part names,
// articles and specifier's notes underlined, no end-of-section line. The
// header format, page layout, layout format and double-sided margins are
// left as they are.
void resetWordExportSettings(store::WordExportOptions& options);

// The styling of the system preferences' DefaultWordExport... values.
void applyWordExportDefaults(store::WordExportOptions& options, const store::SystemSettings& settings);

}  // namespace orvalin::workspace
