// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Result codes of file access, shared by the platform stand-ins, the file
// utilities and the project store: 0 is success, each failure a small negative
// number. The store adds its own codes in the same range without reusing these
// meanings.

namespace orvalin::platform {

enum FileResult : int {
    kFileOk = 0,
    kFileNotFound = -40,     // the file does not exist and no create flag was given
    kFileOpenFailed = -48,   // opening or creating failed (or not within the retry time)
    kFileNoFolder = -49,     // creating failed because the folder does not exist
    kFileSeekError = -52,    // a position outside the file, or the seek itself failed
    kFileReadError = -53,
    kFileShortRead = -54,    // fewer bytes than asked for
    kFileWriteError = -55,
    kFileBadArgument = -59,  // no path, or an argument out of range
};

// A short English description of a file result, for diagnostics.
const char* describeFileResult(int rc);

}  // namespace orvalin::platform
