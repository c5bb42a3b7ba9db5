// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"

#include "platform/BinaryFile.h"
#include "platform/FileResult.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvalin::platform {

namespace {

// Looks up files and changes their names, times and modes through POSIX calls. Both fileStatus
// forms share statusOf, and isFolder builds on them, while isFileAt goes through identityOf to
// leave the file times alone. Failures come back as false, an empty value or a result code.
// renameReplacing also syncs the folder after its rename.
FileStatus statusOf(const struct stat& st) {
    FileStatus s;
    s.size = static_cast<uint64_t>(st.st_size);
    s.permissions = static_cast<uint32_t>(st.st_mode & 07777);
    s.folder = S_ISDIR(st.st_mode);
    s.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.modifiedNanoseconds = st.st_mtim.tv_nsec;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return statusOf(st);
}

std::optional<FileStatus> fileStatus(const BinaryFile& file) {
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0)
        return std::nullopt;
    return statusOf(st);
}

namespace {

// The device and inode of fd, or of path when fd is AT_FDCWD. statx is
// asked for the inode alone; a system that refuses statx answers through
// stat, times and all.
bool identityOf(int fd, const char* path, uint64_t& device, uint64_t& inode) {
    struct statx sx {};
    // AT_EMPTY_PATH makes statx describe fd itself when the path is empty, as isFileAt passes it.
    const int flags = fd == AT_FDCWD ? 0 : AT_EMPTY_PATH;
    if (::statx(fd, path, flags, STATX_INO, &sx) == 0 && (sx.stx_mask & STATX_INO)) {
        // makedev joins the two halves into the form st_dev has, so identities from statx and from
        // the fallback below can be compared.
        device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        inode = sx.stx_ino;
        return true;
    }
    // These two errors mean that statx itself is unavailable or refused. Others, such as ENOENT,
    // are the real answer and stat would not change it.
    if (errno != ENOSYS && errno != EPERM)
        return false;
    struct stat st {};
    if ((fd == AT_FDCWD ? ::stat(path, &st) : ::fstat(fd, &st)) != 0)
        return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

}  // namespace

bool isFileAt(const BinaryFile& file, const std::string& path) {
    uint64_t heldDevice = 0, heldInode = 0, namedDevice = 0, namedInode = 0;
    // The order matters: the identities are compared only after both lookups succeeded, so the
    // initial zeros never count as a match.
    return file.isOpen() && !path.empty() && identityOf(file.descriptor(), "", heldDevice, heldInode) &&
           identityOf(AT_FDCWD, path.c_str(), namedDevice, namedInode) && heldDevice == namedDevice &&
           heldInode == namedInode;
}

bool pathExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> namesInFolder(const std::string& folder, std::string_view prefix,
                                       std::string_view suffix, size_t length) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        // The view points into the entry that readdir owns, which the next readdir may overwrite,
        // so a matching name is copied into names.
        const std::string_view n(e->d_name);
        // The exact length keeps prefix and suffix from matching too much: "p", ".tmp" and 9 admit
        // "p1234.tmp" but not "p12.tmp".
        if (n.size() == length && n != "." && n != ".." && n.starts_with(prefix) && n.ends_with(suffix))
            names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

bool isFolder(const std::string& path) {
    const std::optional<FileStatus> s = fileStatus(path);
    return s && s->folder;
}

bool removeFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

bool makeFolder(const std::string& path) {
    // EEXIST is also reported when a plain file has the name, so true does not prove that path is
    // a folder; isFolder does.
    return !path.empty() && (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST);
}

bool renameNoReplace(const std::string& oldPath, const std::string& newPath) {
    if (oldPath.empty() || newPath.empty())
        return false;
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS say that the flag or the call is not supported. Any other error, EEXIST
    // included, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: check, then rename.
    struct stat st {};
    // lstat does not follow links, so a dangling link at newPath also counts as taken; rename
    // would otherwise replace it.
    if (::lstat(newPath.c_str(), &st) == 0)
        return false;
    return ::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

int renameReplacing(const std::string& oldPath, const std::string& newPath) {
    if (oldPath.empty() || newPath.empty() || ::rename(oldPath.c_str(), newPath.c_str()) != 0)
        return kFileWriteError;
    // A failure from here comes after the rename took effect: newPath already names the new file,
    // but the change may not be on disk.
    return syncParentFolder(newPath);
}

bool setFileTimes(const std::string& path, int64_t seconds, long nanoseconds) {
    if (path.empty())
        return false;
    const struct timespec at = {static_cast<time_t>(seconds), nanoseconds};
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {at, at};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool setFileMode(const BinaryFile& file, uint32_t mode) {
    // The mask drops the file type bits, so a whole st_mode value may be passed.
    return file.isOpen() && ::fchmod(file.descriptor(), static_cast<mode_t>(mode & 07777)) == 0;
}

uint32_t newFileMode() {
    // The umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A umask of 022 gives 0644.
    return 0666 & ~mask;
}

uint32_t currentUserId() { return static_cast<uint32_t>(::getuid()); }

std::string userName() {
    // The entry lies in storage the C library reuses, so the name is returned as a copy.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return pw->pw_name;
    if (const char* env = std::getenv("USER"))
        return env;
    return {};
}

std::string hostName() {
    // The buffer is zeroed and one byte longer than the size passed on, so even a name that fills
    // it ends with a NUL.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

}  // namespace orvalin::platform
