// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileRegionLock.h"

#include <fcntl.h>

#include <cerrno>

namespace orvalin::platform {

namespace {

// Takes and gives up byte-range locks through one fcntl call, whose type selects shared, exclusive
// or unlock. The error is set only on failure, and tryLockRegion sorts it into Busy or
// Unsupported.
bool setLock(const BinaryFile& file, uint64_t offset, uint64_t length, short type, int* error) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(offset);
    // A length of 0 reaches to the end of the file, however far it grows.
    l.l_len = static_cast<off_t>(length);
    l.l_pid = 0;  // required for open file description locks
    if (::fcntl(file.descriptor(), F_OFD_SETLK, &l) == 0)
        return true;
    *error = errno;
    return false;
}

}  // namespace

RegionLock tryLockRegion(const BinaryFile& file, uint64_t offset, uint64_t length, bool shared) {
    if (!file.isOpen())
        return RegionLock::Unsupported;
    int error = 0;
    if (setLock(file, offset, length, shared ? F_RDLCK : F_WRLCK, &error))
        return RegionLock::Taken;
    // EAGAIN and EACCES both report a conflicting lock; an interrupted call also counts as Busy.
    return error == EAGAIN || error == EACCES || error == EINTR ? RegionLock::Busy : RegionLock::Unsupported;
}

void unlockRegion(const BinaryFile& file, uint64_t offset, uint64_t length) {
    if (!file.isOpen())
        return;
    int error = 0;
    setLock(file, offset, length, F_UNLCK, &error);
}

}  // namespace orvalin::platform
