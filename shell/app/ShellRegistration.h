// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registration of the ".spp" project type with the desktop: a .desktop file
// in <data>/applications and a MIME type in <data>/mime/packages, where
// <data> is the user's XDG data folder; the type of the editor's index files
// goes beside it, for the section editor to be associated with.
//
// A file is written (atomically) only when it is missing or its content
// differs; only then are the desktop's caches rebuilt, by running
// update-mime-database and update-desktop-database with an argument vector
// when they are installed. Their failures, and a folder that cannot be
// written, are ignored: registration is a convenience, never a reason not
// to start.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace orvalin::shell {

struct RegistrationResult {
    bool desktopWritten = false;
    bool mimeWritten = false;
    bool failed = false;
};

using ProgramRunner = std::function<void(const QString& program, const QStringList& args)>;

// The .desktop text for the program at exePath.
std::string desktopEntryText(const std::string& exePath);
// The MIME type definition for ".spp".
std::string sppMimeText();
// The MIME type of the editor's index files (".spd", ".spe").
std::string sectionIndexMimeText();
// exePath quoted for a desktop entry's Exec key.
std::string desktopExecQuote(const std::string& exePath);

RegistrationResult registerShellFileType(const QString& dataHome, const std::string& exePath,
                                         const ProgramRunner& run);
// Starts program detached, when it is installed.
void runDetachedIfPresent(const QString& program, const QStringList& args);

}  // namespace orvalin::shell
