// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Defaults for new projects: print margins, the default paragraph format,
// list-of-contents options and the running-header layout, taken from the
// profile's "Settings\Project" values or from the first row of the data
// source's [Project] table instead of the built-in header.
//
// Both sources use the 33 names of projectPropertyKeys. A value is applied
// only when it is found and converts; a value that would become a layout
// row or column, a width, a font size, a tab byte or an item geometry is also
// checked against its range, and one outside it counts as not found. The
// writers store a value only when it differs from what the profile holds.
//
// Stored 241 and 242 for ProjectHdrDefaultLayout (the kind plus 240 with the
// number-width flag) are read back as 0x81 and 0x82, so that a project made
// from the stored defaults matches them again.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "store/settings/OdbcDefaults.h"
#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

class Profile;

// The built-in project header: kind 0, language 0, empty title, header
// options 0, the default running-header layout, margins 25, list-of-contents
// options 7 and the default format.
ProjectHeader builtInProjectHeader();

// Fills the header from a data-source row, or from "Settings\Project" when
// row is null.
void applyProjectDefaults(ProjectHeader& header, const ProjectDefaultsRow* row,
                          const Profile& profile);
void applyRegistryProjectDefaults(ProjectHeader& header, const Profile& profile);
// Applies the data source's first row. 1 when it was applied, 0 when the table
// is empty, -1 when the data source could not be read (reported to the user;
// the header is left alone).
int applyDatabaseProjectDefaults(ProjectHeader& header, ProjectDefaultsSource& source);

// Stores the header's values as "Settings\Project"; true when every write succeeded.
bool writeProjectDefaults(const ProjectHeader& header, Profile& profile);

// The tab block as stored: 41 "%3.3d" fields (bytes 0-14, then the high and
// the low nibbles of bytes 15-27), and back; nothing when a field is missing,
// not a number or out of range.
std::string formatTabBlock(const std::array<uint8_t, 28>& tabs);
std::optional<std::array<uint8_t, 28>> parseTabBlock(const std::string& text);

}  // namespace orvalin::store
