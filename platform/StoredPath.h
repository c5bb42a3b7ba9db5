// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as the program stores them (Windows spelling: drive letters, "\",
// any case) turned into paths that can be used here.
//
// Stored bytes are never rewritten; these functions make a usable path when
// one is needed. A path built from stored data is confined to the folder it
// is meant for: a path that would leave that folder (through "..", an
// absolute path elsewhere, or a symbolic link pointing out) is refused.

#include <optional>
#include <string>
#include <string_view>

namespace orvalin::platform {

// "\" becomes "/", a leading drive ("C:") is dropped, repeated separators
// collapse. "C:\Temp\a.spp" -> "/Temp/a.spp"; "sub\b.spd" -> "sub/b.spd".
std::string translateStoredPath(std::string_view stored);

// The last component of a stored path: "C:\x\Sect.MAS" -> "Sect.MAS".
std::string storedFileName(std::string_view stored);

// For each component that does not exist as spelled, takes the one entry of
// its folder that matches without regard to case (the first in name order
// when several do). Components after the first missing one stay as they are.
std::string matchPathCase(const std::string& path);

// The stored path made usable inside folder (an absolute path), or nothing
// when it would leave that folder. A relative path is taken from the folder;
// an absolute one is accepted only when it already lies in the folder.
// Components are matched without regard to case; an existing symbolic link
// must not lead out of the folder.
std::optional<std::string> confinePath(const std::string& folder, std::string_view stored);

// True when path is folder itself or lies beneath it (after resolving what
// exists of both).
bool isInsideFolder(const std::string& folder, const std::string& path);

}  // namespace orvalin::platform
