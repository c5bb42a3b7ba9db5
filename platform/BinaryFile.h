// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file opened for binary, positioned reads and writes, with the program's
// file result codes (platform/FileResult.h) instead of exceptions.
//
// The object owns its descriptor and closes it when it dies. A file opened for
// writing can hold an exclusive advisory lock (flock) for as long as it is
// open, which is how two programs are kept from writing one project at once.
//
// Every write goes through one seam, the write hook, so that tests can fail
// the Nth write or stop the process at a chosen point and then check that
// what was stored survives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvalin::platform {

class BinaryFile {
public:
    enum class Mode {
        Read,            // existing file, read only
        ReadWrite,       // existing file, read and write
        Create,          // read and write, created when missing, kept when present
        CreateTruncate,  // read and write, created or emptied
    };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // 0, kFileNotFound (no such file and the mode does not create),
    // kFileNoFolder (the folder does not exist) or kFileOpenFailed.
    int open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Exactly n bytes at offset: 0, kFileShortRead when the file ends first,
    // kFileReadError on an I/O error.
    int readAt(uint64_t offset, void* out, size_t n) const;
    // Up to n bytes at offset; the count read, or -1 on an I/O error.
    long long readSomeAt(uint64_t offset, void* out, size_t n) const;
    // 0 or kFileWriteError.
    int writeAt(uint64_t offset, const void* data, size_t n);
    // Writes at the end of the file; offset receives where the bytes start.
    int append(const void* data, size_t n, uint64_t* offset = nullptr);
    // The file's length, or -1.
    long long size() const;
    int truncate(uint64_t length);
    // Empties a file just opened, before the program writes to it: 0 or
    // kFileWriteError. It stands for the emptying of an open for writing,
    // so the write hook does not see it; truncate is the write that does.
    int discardContents();
    // Flushes the file's data to the disk: 0 or kFileWriteError.
    int sync();

    // Takes an exclusive lock without waiting; false when another open file holds one.
    bool tryLockExclusive();
    // Takes a shared lock without waiting; false when a writer holds the exclusive one.
    bool tryLockShared();
    void unlock();

    int descriptor() const { return fd_; }
    // Takes over an open descriptor (closing what was open before), for a
    // file opened some other way, such as inside a confined folder.
    void adopt(int fd, std::string path);
    // Gives the descriptor up to the caller, who closes it; -1 when none is open.
    int release();

    // The write seam. The hook sees every write before it happens and returns
    // false to make it fail with kFileWriteError. Null restores normal writes.
    using WriteHook = std::function<bool(const std::string& path, uint64_t offset, size_t n)>;
    static void setWriteHook(WriteHook hook);

private:
    int fd_ = -1;
    std::string path_;
};

// Syncs the folder that holds path, so that a rename or a new name in it is durable.
int syncParentFolder(const std::string& path);

}  // namespace orvalin::platform
