// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as the program stores them (Windows spelling: drive letters, "\",
// any case) turned into paths that can be used here.
//
// Stored bytes are never rewritten; these functions make a usable path when
// one is needed. A path built from stored data is confined to the folder it
// is meant for: a path that would leave that folder (through "..", an
// absolute path elsewhere, or a symbolic link pointing out) is refused.
//
// confinePath answers with a name, which is only good for showing or for
// comparing: between a check of a name and an open of it, a folder or the
// file on the way can be swapped for a link. A confined file is therefore
// opened, created or removed with openConfined and removeConfined, which
// take every step below the folder themselves and check what they reach.

#include <optional>
#include <string>
#include <string_view>

namespace orvalin::platform {

class BinaryFile;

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

// ---- opening inside a folder ----

// What openConfined, probeConfined and removeConfined found.
enum class Confined {
    Done,      // opened, created, removed, or (probe) something has the name
    Missing,   // no such file (or no folder on the way)
    NoFolder,  // creating: a folder on the way does not exist
    Taken,     // creating: something already has the name, a link included
    Outside,   // the path, or a link met on the way, leads out of the folder
    NotAFile,  // the name is a folder, a device or another kind of file
    Failed,    // the system refused (permissions, a loop of links, ...)
};

enum class ConfinedMode {
    Read,       // an existing regular file, for reading
    CreateNew,  // a new file, for reading and writing; never one that exists
};

// Opens the stored path (as confinePath takes it) inside folder into file.
// The folder is opened first and every folder below it in turn, each
// relative to the one before and without following a link; a link met on
// the way is read and followed by hand, and only as long as it stays inside
// the folder. The last name is opened without following a link either, so
// a name swapped for a link at any moment is never taken to a file outside.
// Names are matched without regard to case when no exact one exists.
// CreateNew never replaces: an existing name, a dangling link included,
// gives Taken; with makeFolders the missing folders on the way are made.
// openedPath, when given, receives the path of what was reached (also for
// Taken, so that a caller can name the file it met).
Confined openConfined(const std::string& folder, std::string_view stored, ConfinedMode mode, BinaryFile& file,
                      std::string* openedPath = nullptr, bool makeFolders = false);

// Whether something (a dangling link included) has the stored name inside
// folder: Done, Missing, Outside or Failed; path receives its path.
Confined probeConfined(const std::string& folder, std::string_view stored, std::string* path = nullptr);

// Removes the name (a file or a link, never what a link points to, never a
// folder) inside folder: Done, Missing, Outside, NotAFile or Failed.
Confined removeConfined(const std::string& folder, std::string_view stored, std::string* path = nullptr);

// Whether the open file lies in folder or below it, judged by where the
// open file really is rather than by any name: for a file that some other
// routine had to open by name, so that a name swapped for a link before the
// open is caught after it. False for a file removed meanwhile.
bool openFileInsideFolder(const std::string& folder, const BinaryFile& file);

// The file result (platform/FileResult.h) that stands for what was found:
// Done 0, Missing -40, NoFolder -49, Outside -59, the others -48.
int fileResultOf(Confined c);

}  // namespace orvalin::platform
