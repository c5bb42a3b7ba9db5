// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Locks on a byte region of an open file, apart from the whole-file lock of
// BinaryFile::tryLockExclusive: a program may hold that one for as long as
// it writes a file and still take and give up region locks on the same
// file, and readers that cannot have the whole-file lock can share a region.
//
// The locks belong to the open file (open file description locks), not to
// the process: two BinaryFile objects on one file conflict even in one
// program, and a lock ends when its file is closed or its process dies.
// The region may lie beyond the file's end; nothing is read or written.

#include <cstdint>

#include "platform/BinaryFile.h"

namespace orvalin::platform {

enum class RegionLock {
    Taken,        // the lock is held
    Busy,         // another open file holds a conflicting lock
    Unsupported,  // the file system keeps no such locks
};

// Takes a shared or an exclusive lock on [offset, offset + length) without
// waiting. Taking a lock of the other kind on a region already held by the
// same open file changes it.
RegionLock tryLockRegion(const BinaryFile& file, uint64_t offset, uint64_t length, bool shared);
// Gives up whatever lock the open file holds on the region.
void unlockRegion(const BinaryFile& file, uint64_t offset, uint64_t length);

}  // namespace orvalin::platform
