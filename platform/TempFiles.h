// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's private temporary folder and unique names in it.
//
// The folder belongs to the user alone (mode 0700, owned by the user); it is
// "$TMPDIR/orvalin-<uid>" (TMPDIR defaulting to /tmp) unless a test points it
// elsewhere. When that name exists but is not a private folder of this user,
// a fresh folder from mkdtemp is used instead, so nobody else can plant files
// in it or predict the names. Unique names come from mkstemps: the file is
// created (empty, mode 0600) when the name is made, so no other process can
// take the name first.

#include <optional>
#include <string>
#include <string_view>

namespace orvalin::platform {

// The private temporary folder, created on first use; "" when none can be made.
std::string privateTempFolder();

// Points the private folder at root (created 0700 when missing); "" restores the default.
void setPrivateTempFolderForTests(const std::string& root);

// Creates a new empty file "<folder>/<prefix>XXXXXX<suffix>" and returns its
// path; the folder defaults to the private temporary folder. Nothing when the
// file cannot be made.
std::optional<std::string> makeUniqueFile(std::string_view prefix, std::string_view suffix = {},
                                          const std::string& folder = {});

// Creates a new private folder "<parent>/<prefix>XXXXXX" (mode 0700).
std::optional<std::string> makeUniqueFolder(std::string_view prefix, const std::string& parent = {});

}  // namespace orvalin::platform
