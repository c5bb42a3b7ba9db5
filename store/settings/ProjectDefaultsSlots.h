// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project-default operations on an open project of the store: each takes
// the slot's header (or, for kBuiltInProject where allowed, the built-in
// header) and works through the header operations of ProjectDefaults.h and
// SYSIO.
//
// Whatever changes a slot's header in memory marks the header dirty, so the
// next commit writes it: the applies, and the clearing of the
// defaults-changed word (offset 484) when that word was not already 0. A
// slot that is out of range or not in use gives -33 and nothing changes.

#include "store/settings/OdbcDefaults.h"

namespace orvalin::store {

class KRVPIO;
class Profile;
class SYSIO;

// Stands for the built-in header instead of a slot.
inline constexpr int kBuiltInProject = 0xFFFF;

// The "Settings\Project" values onto the slot's header. 0 or -33.
int applyRegistryProjectDefaults(KRVPIO& io, int slot, const Profile& profile);
// The data source's first row onto the slot's header: 1 applied, 0 empty
// table, -1 the data source could not be read (the user is told; nothing
// changes), -33.
int applyDatabaseProjectDefaults(KRVPIO& io, int slot, ProjectDefaultsSource& source);
// Writes the slot's values as the defaults and clears its word at 484:
// 1 when every write succeeded, else 0; -33.
int storeProjectAsDefaults(KRVPIO& io, SYSIO& sysio, int slot);
// Writes the slot's values, or the built-in ones for kBuiltInProject: 1, 0 or -33.
int saveProjectDefaults(KRVPIO& io, SYSIO& sysio, int slot);
// 1 when the slot's header (or the built-in one for kBuiltInProject) equals
// the stored defaults, else 0; clears the slot's word at 484; -33.
int projectMatchesDefaults(KRVPIO& io, SYSIO& sysio, int slot);

}  // namespace orvalin::store
