// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting the program the desktop associates with a file type, the way the
// desktop itself does (the XDG MIME-applications and desktop-entry rules),
// with an argument vector and never through a shell.
//
// The editor's index files (".spd", ".spe") have their own type,
// kSectionIndexMimeType; the program that is associated with it (the
// external section editor) is started with the index file as its argument.
// The default application comes from the mimeapps.list files in the user's
// and the system's configuration and data folders (first default that
// exists; then the added associations; then any desktop entry listing the
// type). The desktop entry's Exec line is split as the desktop does:
// double quotes with backslash escapes, %f %F %u %U replaced by the file
// (appended when there is none), %% a percent sign, other field codes dropped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::workspace {

inline constexpr const char* kSectionIndexMimeType = "application/x-orvalin-section-index";

// The type of a file by its extension: the index type for ".spd" and ".spe"
// (any case), else "".
std::string indexFileMimeType(std::string_view path);

// The Exec value of a desktop entry split into arguments with file in place;
// nothing when the value is malformed (an open quote) or empty.
std::optional<std::vector<std::string>> desktopExecArguments(std::string_view exec, const std::string& file);

// The argument vector of the default application for mimeType opening file;
// nothing when there is no usable association.
std::optional<std::vector<std::string>> associatedCommand(const std::string& mimeType, const std::string& file);

// Starts the associated program on file and lets it run. False, with the
// reason in message, when there is no association or it cannot be started.
bool startAssociatedProgram(const std::string& file, std::string& message);

}  // namespace orvalin::workspace
