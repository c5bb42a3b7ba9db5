// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a program that died left behind, and how a running program marks
// what is still its own.
//
// - A save-as writes its copy as "<folder>/.<base>.XXXXXX.tmp" beside the
//   target and holds an exclusive lock on it until it is renamed over the
//   target. A copy nobody holds is what a killed save-as left: the next open
//   of the project removes it.
// - Work files (sections lent out, new projects not yet saved, other scratch
//   files) live in the private temporary folder. Every running program holds
//   a shared lock on the folder's claim file ".running" for its whole life.
//   A program that starts and finds no other claim removes everything else
//   the folder holds: no running program can hold any of it.

#include <string>

#include "platform/BinaryFile.h"

namespace orvalin::store {

// The name of a save-as copy of the project at projectPath, before its
// random part: "<folder>/.<base>." (the copy's name ends with 6 characters
// and ".tmp").
std::string saveAsCopyPrefix(const std::string& projectPath);

// Removes every save-as copy beside projectPath that no program holds.
// Returns how many were removed.
int removeStaleSaveAsCopies(const std::string& projectPath);

// The running program's claim on the private temporary folder, held from
// construction to destruction.
class TemporaryFolderClaim {
public:
    // Takes the claim; with no other program running, first clears the
    // folder of what earlier runs left.
    TemporaryFolderClaim();
    ~TemporaryFolderClaim() = default;
    TemporaryFolderClaim(const TemporaryFolderClaim&) = delete;
    TemporaryFolderClaim& operator=(const TemporaryFolderClaim&) = delete;

    bool held() const { return held_; }
    // How many entries of the folder the claim cleared.
    int removed() const { return removed_; }

private:
    platform::BinaryFile claim_;
    bool held_ = false;
    int removed_ = 0;
};

}  // namespace orvalin::store
