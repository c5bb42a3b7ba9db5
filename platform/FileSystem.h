// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-file operations on usable paths: a file's status and identity,
// renames that keep or replace what stands under the new name, removal,
// folders, file times and modes, and the names of this user and machine.
//
// Nothing here throws or keeps state. A path is used as it stands (a stored
// path is made usable by platform/StoredPath.h first); an empty path fails.
// Status follows symbolic links, as opening the file would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::platform {

class BinaryFile;

// What a file's status says, in the parts the program looks at.
struct FileStatus {
    uint64_t size = 0;
    uint32_t permissions = 0;  // the mode's permission bits (07777)
    bool folder = false;
    int64_t modifiedSeconds = 0;  // since the epoch
    long modifiedNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    // True when both name one file: the same device and inode, however the
    // paths were spelled (links, "..", a second hard link).
    bool sameFileAs(const FileStatus& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The status of path, or nothing when it cannot be read (missing, no access).
std::optional<FileStatus> fileStatus(const std::string& path);
// The status of an open file, or nothing when it is not open.
std::optional<FileStatus> fileStatus(const BinaryFile& file);

// True when the open file is the file at path (the same device and inode).
// Only the identities are read: a look at a file's times makes the kernel
// give the file's next write a finer time, so that a later sync of its data
// has the inode to write as well.
bool isFileAt(const BinaryFile& file, const std::string& path);

// True when something exists under path (a dangling link does not count).
bool pathExists(const std::string& path);
// True when path is an existing folder.
bool isFolder(const std::string& path);
// The names in folder (never "." or "..") that start with prefix, end with
// suffix and are length bytes long, in one pass over the folder that builds
// nothing for the names passed over; none when the folder cannot be read.
std::vector<std::string> namesInFolder(const std::string& folder, std::string_view prefix,
                                       std::string_view suffix, size_t length);

// Removes the name path (a file, never a folder); false when nothing was removed.
bool removeFile(const std::string& path);

// Creates the one folder path (its parent must exist), with the user's usual
// permissions. True when it was made or something already has that name.
bool makeFolder(const std::string& path);

// Renames oldPath to newPath without ever replacing what newPath names:
// false when newPath exists. On a file system without an atomic no-replace
// rename the check and the rename are two steps.
bool renameNoReplace(const std::string& oldPath, const std::string& newPath);

// Renames oldPath over newPath (an existing file there is replaced in one
// step) and syncs the folder so that the new name survives a crash.
// 0, kFileWriteError when the rename fails, or what syncParentFolder says.
int renameReplacing(const std::string& oldPath, const std::string& newPath);

// Sets the file's access and modification time to seconds + nanoseconds.
bool setFileTimes(const std::string& path, int64_t seconds, long nanoseconds = 0);

// Gives an open file the permission bits mode (07777).
bool setFileMode(const BinaryFile& file, uint32_t mode);
// The permission bits a new file gets here: 0666 less the process's umask.
uint32_t newFileMode();

// The numeric id of the user the program runs as.
uint32_t currentUserId();
// The login name of that user ($USER when the user database has none); "" when unknown.
std::string userName();
// This machine's host name; "" when unknown.
std::string hostName();

}  // namespace orvalin::platform
