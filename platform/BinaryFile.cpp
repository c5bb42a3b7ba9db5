// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BinaryFile.h"

#include "platform/FileResult.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace orvalin::platform {

namespace {

// Wraps one POSIX descriptor in positioned reads and writes and turns failed system calls into
// result codes. open or adopt fills fd_ and path_, the I/O and lock calls do nothing useful while
// fd_ is -1, and close or release sets it back to -1. Offsets are passed explicitly, so the
// descriptor's own file position plays no part. writeAt, append and truncate first ask one
// process-wide hook, kept behind a mutex, whether they may go ahead.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

BinaryFile::WriteHook& hookSlot() {
    static BinaryFile::WriteHook hook;
    return hook;
}

// Copies the hook under the mutex and calls the copy after unlocking, so a hook may itself call
// setWriteHook without deadlocking. With no hook set, the write is allowed.
bool writeAllowed(const std::string& path, uint64_t offset, size_t n) {
    BinaryFile::WriteHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        hook = hookSlot();
    }
    return !hook || hook(path, offset, n);
}

}  // namespace

const char* describeFileResult(int rc) {
    switch (rc) {
    case kFileOk: return "success";
    case kFileNotFound: return "file not found";
    case kFileOpenFailed: return "open failed";
    case kFileNoFolder: return "folder not found";
    case kFileSeekError: return "seek error";
    case kFileReadError: return "read error";
    case kFileShortRead: return "short read";
    case kFileWriteError: return "write error";
    case kFileBadArgument: return "bad argument";
    default: return "unknown error";
    }
}

void BinaryFile::setWriteHook(WriteHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    hookSlot() = std::move(hook);
}

BinaryFile::~BinaryFile() { close(); }

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
    // Without this test a self-move would close the very descriptor it should keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

int BinaryFile::open(const std::string& path, Mode mode) {
    // Closing comes first, so a failed open leaves the object closed rather than still on the old
    // file. path_ keeps its former value until an open succeeds.
    close();
    if (path.empty())
        return kFileBadArgument;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT; break;
    case Mode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        // With O_CREAT a missing file is made, so ENOENT in the creating modes is taken to mean
        // that the folder is missing.
        if (errno == ENOENT) {
            if (mode == Mode::Read || mode == Mode::ReadWrite)
                return kFileNotFound;
            return kFileNoFolder;
        }
        return kFileOpenFailed;
    }
    struct stat st {};
    // A read-only open succeeds on a folder, so the type is checked on the open descriptor and a
    // folder is refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kFileOpenFailed;
    }
    fd_ = fd;
    path_ = path;
    return kFileOk;
}

void BinaryFile::adopt(int fd, std::string path) {
    close();
    fd_ = fd;
    path_ = std::move(path);
}

// Unlike close, this also clears path_ and leaves the descriptor open for the caller.
int BinaryFile::release() {
    path_.clear();
    return std::exchange(fd_, -1);
}

void BinaryFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

long long BinaryFile::readSomeAt(uint64_t offset, void* out, size_t n) const {
    if (fd_ < 0)
        return -1;
    size_t done = 0;
    auto* p = static_cast<char*>(out);
    // pread may return less than was asked, so the loop fetches the rest: with n = 100 and a first
    // result of 60, the next call asks for 40 bytes at offset + 60. An interrupted call is
    // repeated from the same place, and a result of 0 means the end of the file.
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<long long>(done);
}

int BinaryFile::readAt(uint64_t offset, void* out, size_t n) const {
    long long got = readSomeAt(offset, out, n);
    if (got < 0)
        return kFileReadError;
    return static_cast<size_t>(got) == n ? kFileOk : kFileShortRead;
}

int BinaryFile::writeAt(uint64_t offset, const void* data, size_t n) {
    if (fd_ < 0)
        return kFileWriteError;
    // The hook is asked once for the whole range, however many pwrite calls the loop below needs.
    if (!writeAllowed(path_, offset, n))
        return kFileWriteError;
    size_t done = 0;
    const auto* p = static_cast<const char*>(data);
    while (done < n) {
        ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // Bytes written by earlier rounds stay in the file; a failure does not undo them.
            return kFileWriteError;
        }
        done += static_cast<size_t>(w);
    }
    return kFileOk;
}

int BinaryFile::append(const void* data, size_t n, uint64_t* offset) {
    // The end is looked up first and written to afterwards, so the offset is the true end only
    // while nobody else extends the file in between. The caller's offset is filled before the
    // write and is set even when the write fails.
    long long end = size();
    if (end < 0)
        return kFileWriteError;
    if (offset)
        *offset = static_cast<uint64_t>(end);
    return writeAt(static_cast<uint64_t>(end), data, n);
}

long long BinaryFile::size() const {
    if (fd_ < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

int BinaryFile::truncate(uint64_t length) {
    // The hook receives the new length as its offset and a count of 0.
    if (fd_ < 0 || !writeAllowed(path_, length, 0))
        return kFileWriteError;
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? kFileOk : kFileWriteError;
}

int BinaryFile::discardContents() {
    if (fd_ < 0)
        return kFileWriteError;
    return ::ftruncate(fd_, 0) == 0 ? kFileOk : kFileWriteError;
}

int BinaryFile::sync() {
    if (fd_ < 0)
        return kFileWriteError;
    // fdatasync leaves out metadata that is not needed to read the data back, such as the
    // modification time, but does flush a changed file size.
    return ::fdatasync(fd_) == 0 ? kFileOk : kFileWriteError;
}

bool BinaryFile::tryLockExclusive() {
    return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool BinaryFile::tryLockShared() {
    // flock converts a lock this file already holds, but not atomically: when a conversion fails,
    // the old lock may be gone too.
    return fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
}

void BinaryFile::unlock() {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

int syncParentFolder(const std::string& path) {
    std::string folder = ".";
    auto slash = path.find_last_of('/');
    // "/a/b" gives "/a", "/b" gives "/", and a bare "b" keeps the current folder ".".
    if (slash != std::string::npos)
        folder = slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return kFileOpenFailed;
    int rc = ::fsync(fd) == 0 ? kFileOk : kFileWriteError;
    ::close(fd);
    return rc;
}

}  // namespace orvalin::platform
