// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Result codes of the project store. 0 is success; each failure is a small
// negative number. The file codes (-40 ... -59, platform/FileResult.h) keep
// their meanings here; the store adds its own around them.

#include "platform/FileResult.h"

namespace orvalin::store {

enum StoreResult : int {
    kStoreOk = 0,
    kOpenedReadOnly = -11,      // a writer open fell back to reading, or was refused (read-only mark, held lock)
    kOldImageUnconvertible = -12,
    kOldUnknownResourceTag = -13,
    kNoFreeSlot = -19,
    kNoStoredBody = -21,
    kCheckedOut = -22,
    kNoWorkData = -23,
    kAlreadyStamped = -24,
    kGroupsFull = -29,
    kBadRecordTag = -31,        // a record does not look like what the reader expects
    kNewerVersion = -32,
    kBadSlot = -33,
    kNoTransaction = -34,
    kOldImageMissing = -40,
    kNoTempName = -41,
    kProjectMissing = -42,
    kOpenFailed = platform::kFileOpenFailed,  // -48
    kSeekFailed = platform::kFileSeekError,   // -52: also a position outside the file
    kReadFailed = platform::kFileReadError,   // -53
    kShortRead = platform::kFileShortRead,    // -54: also an empty file
    kWriteFailed = platform::kFileWriteError, // -55
    kWorkFileInUse = -58,
    kGroupChainDamaged = -64,   // the project stays loaded with the groups read before the damage
    // An operation whose part of the store is not in this build yet. Callers
    // treat it like any other failure; nothing was changed.
    kNotAvailable = -90,
};

}  // namespace orvalin::store
