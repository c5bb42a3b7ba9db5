// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's file utilities: whole files and text files read and written
// with numbered results, temporary names, copy, remove, rename, folders, file
// times, other programs started, and documents opened with the desktop's
// associations.
//
// Paths are usable Linux paths; a path stored in Windows spelling is turned
// into one by the caller (platform/StoredPath.h) before it comes here.
// Results are the file result codes of platform/FileResult.h (0 or -40, -48,
// -49, -53, -54, -55, -59); the functions that answer yes or no return bool.
// Nothing throws. Section text is bytes: a line or a buffer is a std::string
// whose length counts, embedded NULs included.
//
// Share modes are kept with advisory locks (flock): a file opened with any
// share mode but "deny none" holds a lock while it is open, exclusive when it
// is opened for writing (or denies others reading), shared otherwise. A file
// another program has locked so cannot be opened (-48); "deny none" takes no
// lock and is never refused for that reason.

#include "platform/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::store {

// Open flags, as the program's callers pass them: one access mode, one share
// mode and any of the other bits (for example kOpenCreate | kOpenReadWrite to
// write a new file, kOpenBinary | kShareDenyNone to read a shared one).
enum OpenFlag : unsigned {
    kOpenRead = 0x0000,
    kOpenWrite = 0x0001,
    kOpenReadWrite = 0x0002,
    kShareCompat = 0x0000,
    kShareExclusive = 0x0010,
    kShareDenyWrite = 0x0020,
    kShareDenyRead = 0x0030,
    kShareDenyNone = 0x0040,
    kOpenCreate = 0x1000,      // create when missing, else empty the file
    kOpenNoTruncate = 0x2000,  // with kOpenCreate: keep what an existing file holds
    kOpenText = 0x4000,
    kOpenBinary = 0x8000,
};

// The prefix of the utilities' temporary names.
inline constexpr std::string_view kTempPrefix = "kvx";

// How long openWithRetry keeps trying, in milliseconds of the clock in force.
inline constexpr int kOpenRetryMs = 2000;

// A file opened with open flags, holding the lock its share mode asks for
// until it is closed. An existing file opened with kOpenCreate is emptied
// only once the lock is held, so a file another program holds is never cut.
class FileHandle {
public:
    // 0, or kFileNotFound (missing, no create flag), kFileNoFolder (the
    // folder is missing), kFileOpenFailed (refused, a folder, or locked by
    // another program), kFileBadArgument (empty path).
    int open(const std::string& path, unsigned flags);
    void close() { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    platform::BinaryFile& file() { return file_; }

private:
    platform::BinaryFile file_;
};

// True when the file's status can be read; size receives its length (0 when not).
bool fileExists(const std::string& path, uint64_t* size = nullptr);

// True when the folder part of path (everything before the last "/"; the
// current folder when there is none) is an existing folder.
bool folderExists(const std::string& path);

// Reads the file into out: at most maxBytes (0 = the whole file, as long as
// its status says). out is empty unless the result is 0.
// 0, kFileBadArgument (no path), kFileNotFound, kFileOpenFailed,
// kFileReadError, kFileShortRead (the file ended before its status said).
int readFile(const std::string& path, std::string& out, size_t maxBytes, unsigned flags);

// Replaces lines with the file's lines, without their line ends ("\n" or
// "\r\n"). 0, kFileNotFound, kFileOpenFailed, kFileReadError.
int readTextLines(const std::string& path, std::vector<std::string>& lines, unsigned flags = 0);

// Writes data as the whole content of the file (a longer old content does
// not survive past it). 0, kFileNotFound (missing and no create flag),
// kFileNoFolder (its folder is missing), kFileOpenFailed, kFileWriteError.
int writeFile(const std::string& path, std::string_view data, unsigned flags);

// Writes each line followed by "\r\n" as the whole content of the file.
// 0, kFileNotFound, kFileOpenFailed (also for a missing folder), kFileWriteError.
int writeTextFile(const std::string& path, const std::vector<std::string>& lines, unsigned flags);
// The same with several lists written one after another.
int writeTextFiles(const std::string& path, const std::vector<std::vector<std::string>>& lists,
                   unsigned flags);

// Builds out as a prefix area of length bytes (zeros, for the caller to
// fill) followed by every line and "\r\n"; length becomes the total.
// kFileBadArgument when the prefix is over 1024 bytes.
int joinLines(std::string& out, size_t& length, const std::vector<std::string>& lines);

// Writes lines to "<temporary folder>/<name>.txt" (a new unique "kvx" name
// when name is empty) and hands the file to the text viewer in force
// (platform/TextViewer.h). With waitAndDelete the file is deleted once the
// viewer is done with it. False when the file cannot be written, the name
// is not a plain file name, or the viewer refuses it.
bool showLinesInNotepad(const std::vector<std::string>& lines, std::string_view name,
                        bool waitAndDelete);

// Opens file as FileHandle::open does, trying again while it fails until
// kOpenRetryMs have passed on the clock in force (platform/Clock.h; a test
// clock must advance). 0, kFileNotFound (missing and no create flag) or
// kFileOpenFailed.
int openWithRetry(FileHandle& file, const std::string& path, unsigned flags);

// Creates a new empty file "<prefix>XXXXXX<suffix>" with an unpredictable
// name in the private temporary folder and returns its path; an empty
// prefix means kTempPrefix. Nothing when it cannot be made or prefix or
// suffix holds a "/". Ask for the suffix here rather than appending one to
// the name, which would leave the empty file behind.
std::optional<std::string> makeTempFileName(std::string_view prefix = kTempPrefix,
                                            std::string_view suffix = {});

// The private temporary folder with a trailing "/"; "" when none can be made.
std::string getTempFolder();

// Copies source to target (created or replaced) and gives target the
// source's modification time as its access and modification time.
bool copyFile(const std::string& target, const std::string& source);

bool removeFile(const std::string& path);

// Renames oldPath to newPath; false when newPath already exists, which is
// never replaced.
bool renameFile(const std::string& oldPath, const std::string& newPath);

// Creates the folder part of path with every missing parent; true when it
// exists afterwards.
bool createFolderPath(const std::string& path);

// Sets the file's access and modification time.
bool setFileTime(const std::string& path, std::time_t time);

// Starts program (looked up on PATH unless it holds a "/") with arguments,
// each passed as it stands; with wait, returns once it has ended. True when
// it ran (whatever its exit code). When it cannot be started, a warning box
// names why (none for a missing program when quietWhenNotFound is set) and
// the result is false.
bool spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                  bool wait, bool zeroIsSuccess, bool quietWhenNotFound);

// Opens file (or a URL such as "https://...") with the application the
// desktop associates with it. verb is "open" (or empty, the same); other
// verbs have no handler here. folder, when given, is the folder a relative
// file is taken from. parameters are not passed on: the opener takes none.
// True, or false with message set to the reason.
bool shellExecuteFile(std::string_view verb, const std::string& file, std::string_view parameters,
                      const std::string& folder, std::string& message);

// The message for a result code of the desktop's opener, in the numbering
// of shellExecuteFile's callers (2 file not found, 31 no association, ...).
std::string shellErrorText(int code);

// The program that opens documents, and how long shellExecuteFile waits for
// its verdict: one still running after that is taken to have opened the
// document (some openers stay until the application they started ends).
struct DocumentOpener {
    std::string program = "xdg-open";
    int verdictWaitMs = 2000;
};
void setDocumentOpener(const DocumentOpener& opener);
const DocumentOpener& documentOpener();

}  // namespace orvalin::store
