// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/files/FileUtilities.h"

#include "platform/Clock.h"
#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "platform/TextViewer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace orvalin::store {

using namespace orvalin::platform;

namespace {

// Covers the access values 0 to 2 of OpenFlag. kOpenRead is 0, so a nonzero result under this mask
// means the caller asks to write.
constexpr unsigned kAccessMask = 0x0003;
// The share modes are values, not separate bits: kShareDenyRead (0x30) contains the bits of
// kShareExclusive and kShareDenyWrite. So a mode has to be masked out and compared whole, never
// tested bit by bit.
constexpr unsigned kShareMask = 0x0070;
constexpr size_t kMaxPrefix = 1024;
constexpr size_t kCopyChunk = 1 << 20;
// On a real-time clock, kOpenRetryMs of 2000 allows roughly a hundred attempts at this pause.
constexpr int kRetryPauseMs = 20;
const char* const kCaption = "KRV-Edit Professional";

// Readers never create, empty or write what they read.
unsigned readerFlags(unsigned flags) {
    // Clearing the access bits leaves kOpenRead, which is 0; the share mode passes through. For
    // example kOpenCreate | kOpenReadWrite | kShareDenyNone (0x1042) becomes 0x0040.
    return flags & ~(kAccessMask | kOpenCreate);
}

// Writers always need write access, whatever mode bits they were given.
unsigned writerFlags(unsigned flags) {
    // The old access value is cleared first because kOpenWrite | kOpenReadWrite would give 3,
    // which is none of the access values.
    return (flags & ~kAccessMask) | kOpenReadWrite;
}

// The folder part of a path: before the last "/" ("/" itself for a file at
// the root, "." when there is no folder part).
std::string folderPart(const std::string& path) {
    // A trailing "/" makes the whole path count as folder: "/a/b.txt" gives "/a", and "/a/b/"
    // gives "/a/b".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Every line gets its "\r\n", the last one included, so {"ab", ""} gives 2 + 2 + 0 + 2 = 6 bytes
// and an empty list gives none. The first loop sums the sizes so that the text is allocated once.
std::string textOf(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const std::string& l : lines)
        total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// Writes bytes as the whole content of the file. A missing folder is
// kFileNoFolder when the caller reports it, else kFileOpenFailed (as the
// text writers always have).
int writeWhole(const std::string& path, std::string_view bytes, unsigned flags, bool reportNoFolder) {
    if (path.empty())
        return kFileBadArgument;
    if (!(flags & kOpenCreate) && !fileExists(path))
        return kFileNotFound;
    FileHandle f;
    const int rc = f.open(path, writerFlags(flags));
    // The file can vanish between the check above and the open, so kFileNotFound is still passed
    // on here. Other failures, such as a refused lock, become kFileOpenFailed.
    if (rc == kFileNotFound || (reportNoFolder && rc == kFileNoFolder))
        return rc;
    if (rc != kFileOk)
        return kFileOpenFailed;
    if (f.file().writeAt(0, bytes.data(), bytes.size()) != kFileOk)
        return kFileWriteError;
    // Without kOpenCreate, or with kOpenNoTruncate, the old bytes are still in the file: 3 bytes
    // written over 10 would leave 7 stale ones after them.
    if (f.file().truncate(bytes.size()) != kFileOk)
        return kFileWriteError;
    return kFileOk;
}

int writeText(const std::string& path, std::string_view bytes, unsigned flags) {
    return writeWhole(path, bytes, flags, false);
}

// An empty name passes this test, so both callers deal with it first: showLinesInNotepad makes a
// unique name and makeTempFileName falls back to kTempPrefix. A NUL is refused because a system
// path ends at the first one.
bool isPlainFileName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name != "." && name != "..";
}

// "scheme:..." with a scheme of two or more letters, digits, "+", "-", ".".
bool looksLikeUrl(const std::string& s) {
    auto colon = s.find(':');
    // At least two characters must stand before the colon, so "C:" followed by a path is treated
    // as a file, not as a scheme.
    if (colon == std::string::npos || colon < 2)
        return false;
    // The cast matters: the <cctype> functions are undefined for negative values, which plain char
    // can hold for bytes above 127.
    if (!std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// xdg-open's exit codes in the numbering of the shell's results.
int openerCodeToShellCode(int exitCode) {
    // The results are keys into shellErrorText, which has no case for -1 and so answers with its
    // general message.
    switch (exitCode) {
    case 2: return 2;    // the file does not exist
    case 3: return 31;   // no tool for this kind of file
    case 4: return 27;   // the associated tool failed to open it
    case 5: return 5;    // no permission to read the file
    default: return -1;  // syntax error or anything else
    }
}

// Turns the errno of a failed start into the same numbering. The 0 for EAGAIN is not success:
// shellErrorText reads it as out of memory or resources.
int startErrorToShellCode(int error) {
    switch (error) {
    case ENOENT: return 31;  // no opener installed: nothing is associated
    case ENOMEM: return 8;
    case EAGAIN: return 0;
    default: return -1;
    }
}

// Built on first use, so it is ready even when called during static initialisation. The language
// guards only that construction; setDocumentOpener must not run while another thread uses the
// slot.
DocumentOpener& openerSlot() {
    static DocumentOpener opener;
    return opener;
}

void warn(const std::string& text, MsgIcon icon = MsgIcon::Warning) {
    messageSink().messageBox({text, kCaption, MsgButtons::Ok, icon});
}

}  // namespace

// Works in a fixed order: open, lock, then empty. A failure after the file is open closes it
// again, so no lock is left behind by a failed call.
int FileHandle::open(const std::string& path, unsigned flags) {
    // A reused handle gives up its earlier file and lock even when the new path is then rejected.
    file_.close();
    if (path.empty())
        return kFileBadArgument;
    const bool create = (flags & kOpenCreate) != 0;
    // kOpenCreate counts as writing even when the access value is kOpenRead, which also makes the
    // lock below exclusive.
    const bool writes = create || (flags & kAccessMask) != 0;
    // Mode::Create is chosen rather than a truncating mode, since emptying the file has to wait
    // for the lock.
    BinaryFile::Mode mode = create   ? BinaryFile::Mode::Create
                            : writes ? BinaryFile::Mode::ReadWrite
                                     : BinaryFile::Mode::Read;
    int rc = file_.open(path, mode);
    if (rc != kFileOk)
        return rc;
    const unsigned share = flags & kShareMask;
    if (share != kShareDenyNone) {
        // A plain reader with kShareCompat or kShareDenyWrite takes a shared lock, so several of
        // them can hold the file together while a locking writer is refused. A reader asking for
        // kShareExclusive or kShareDenyRead locks like a writer.
        const bool exclusive = writes || share == kShareExclusive || share == kShareDenyRead;
        const bool locked = exclusive ? file_.tryLockExclusive() : file_.tryLockShared();
        // The lock is tried once without waiting; openWithRetry is the function that keeps asking.
        if (!locked) {
            file_.close();
            return kFileOpenFailed;
        }
    }
    // Emptied only now that the lock is held.
    if (create && !(flags & kOpenNoTruncate) && file_.discardContents() != kFileOk) {
        file_.close();
        return kFileOpenFailed;
    }
    return kFileOk;
}

bool fileExists(const std::string& path, uint64_t* size) {
    const std::optional<FileStatus> st = fileStatus(path);
    if (size)
        *size = st ? st->size : 0;
    return st.has_value();
}

bool folderExists(const std::string& path) {
    // An empty path is ruled out first because folderPart would turn it into ".", the current
    // folder.
    return !path.empty() && isFolder(folderPart(path));
}

int readFile(const std::string& path, std::string& out, size_t maxBytes, unsigned flags) {
    out.clear();
    if (path.empty())
        return kFileBadArgument;
    uint64_t size = 0;
    if (!fileExists(path, &size))
        return kFileNotFound;
    // An empty file is answered without being opened, so a lock held on it by another program does
    // not make this fail.
    if (size == 0)
        return kFileOk;
    // With a size of 100, maxBytes of 30 gives n = 30 and maxBytes of 0 gives n = 100. The short
    // read test below compares with n, so stopping at the caller's limit is not an error.
    uint64_t n = size;
    if (maxBytes != 0 && maxBytes < n)
        n = maxBytes;
    FileHandle f;
    if (f.open(path, readerFlags(flags)) != kFileOk)
        return kFileOpenFailed;
    // The size comes from the file's status and may be more than memory can hold; the exception is
    // turned into a result code because these functions report by number.
    try {
        out.resize(static_cast<size_t>(n));
    } catch (const std::exception&) {
        out.clear();
        return kFileReadError;
    }
    long long got = f.file().readSomeAt(0, out.data(), out.size());
    if (got < 0) {
        out.clear();
        return kFileReadError;
    }
    if (static_cast<uint64_t>(got) < n) {
        out.clear();
        return kFileShortRead;
    }
    return kFileOk;
}

int readTextLines(const std::string& path, std::vector<std::string>& lines, unsigned flags) {
    lines.clear();
    uint64_t size = 0;
    if (!fileExists(path, &size))
        return kFileNotFound;
    if (size == 0)
        return kFileOk;
    FileHandle f;
    if (f.open(path, readerFlags(flags)) != kFileOk)
        return kFileOpenFailed;
    // Read what the status announced (a file that ends earlier simply has
    // fewer lines), never more.
    std::string data;
    std::string chunk(std::min<uint64_t>(size, 64 * 1024), '\0');
    uint64_t at = 0;
    // Advances by what was really read, so a short read only costs another round. A size of 100000
    // normally takes two reads, 65536 and then 34464 bytes.
    while (at < size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
        long long got = f.file().readSomeAt(at, chunk.data(), want);
        if (got < 0) {
            lines.clear();
            return kFileReadError;
        }
        if (got == 0)
            break;
        data.append(chunk.data(), static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    size_t start = 0;
    // A final line end does not start another line: "a\n" gives just "a", while "a\n\n" gives "a"
    // and an empty line. Text after the last "\n" is still taken as a line.
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        size_t end = nl == std::string::npos ? data.size() : nl;
        size_t len = end - start;
        // A "\r" is dropped only in front of "\n"; one at the very end of the file stays in its
        // line. The length test keeps end - 1 from wrapping when the file begins with "\n".
        if (nl != std::string::npos && len > 0 && data[end - 1] == '\r')
            --len;
        lines.emplace_back(data, start, len);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return kFileOk;
}

int writeFile(const std::string& path, std::string_view data, unsigned flags) {
    return writeWhole(path, data, flags, true);
}

int writeTextFile(const std::string& path, const std::vector<std::string>& lines, unsigned flags) {
    return writeText(path, textOf(lines), flags);
}

int writeTextFiles(const std::string& path, const std::vector<std::vector<std::string>>& lists,
                   unsigned flags) {
    // Joined in memory first, because writeText replaces the whole content: writing list by list
    // would leave only the last one.
    std::string all;
    for (const auto& list : lists)
        all += textOf(list);
    return writeText(path, all, flags);
}

int joinLines(std::string& out, size_t& length, const std::vector<std::string>& lines) {
    // length is both input and output: 4 with the line "ab" gives four zeros and "ab\r\n", and
    // length becomes 8. It must be set again before another call. When refused, out and length
    // stay as they were.
    if (length > kMaxPrefix)
        return kFileBadArgument;
    out.assign(length, '\0');
    out += textOf(lines);
    length = out.size();
    return kFileOk;
}

bool showLinesInNotepad(const std::vector<std::string>& lines, std::string_view name,
                        bool waitAndDelete) {
    std::string path;
    if (name.empty()) {
        // This already creates the file, empty, so a failed write below has something to remove.
        auto made = makeTempFileName(kTempPrefix, ".txt");
        if (!made)
            return false;
        path = *made;
    } else {
        const std::string folder = getTempFolder();
        if (folder.empty() || !isPlainFileName(name))
            return false;
        path = folder + std::string(name) + ".txt";
    }
    if (writeTextFile(path, lines, kOpenCreate | kOpenReadWrite) != kFileOk) {
        // Only a file made by this call is removed; a named one may have existed before it.
        if (name.empty())
            platform::removeFile(path);
        return false;
    }
    std::function<void()> whenClosed;
    // The path is captured by value because the viewer may call this after the function has
    // returned. Without waitAndDelete the callback stays empty and the file is kept.
    if (waitAndDelete)
        whenClosed = [path] { platform::removeFile(path); };
    const bool shown = textViewer().show(path, lines, whenClosed);
    if (!shown && waitAndDelete)
        platform::removeFile(path);
    return shown;
}

int openWithRetry(FileHandle& file, const std::string& path, unsigned flags) {
    const Clock& clock = currentClock();
    const int64_t start = clock.tickMs();
    // Tested once, before the loop, so a missing file is reported without waiting. One that
    // disappears later is retried like any other failure and ends as kFileOpenFailed.
    if (!(flags & kOpenCreate) && !fileExists(path))
        return kFileNotFound;
    for (;;) {
        if (file.open(path, flags) == kFileOk)
            return kFileOk;
        // The time is looked at after an attempt, so at least one is always made. The reason for a
        // failure is not examined: a missing folder is retried for the full time too.
        if (clock.tickMs() - start >= kOpenRetryMs)
            return kFileOpenFailed;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
}

std::optional<std::string> makeTempFileName(std::string_view prefix, std::string_view suffix) {
    if (prefix.empty())
        prefix = kTempPrefix;
    // The suffix may be empty, "." or "..", since it only follows a prefix that is never empty
    // here and cannot name a folder by itself.
    if (!isPlainFileName(prefix) || suffix.find('/') != std::string_view::npos ||
        suffix.find('\0') != std::string_view::npos)
        return std::nullopt;
    return makeUniqueFile(prefix, suffix);
}

std::string getTempFolder() {
    std::string folder = privateTempFolder();
    // An empty result must stay empty: adding the "/" would turn it into the root folder.
    return folder.empty() ? folder : folder + "/";
}

bool copyFile(const std::string& target, const std::string& source) {
    if (target.empty())
        return false;
    const std::optional<FileStatus> src = fileStatus(source);
    if (!src)
        return false;
    // Sameness is judged from the files' status, not by comparing the two path texts.
    if (const std::optional<FileStatus> dst = fileStatus(target); dst && dst->sameFileAs(*src)) {
        // Copying a file onto itself must not empty it first.
        return setFileTime(target, static_cast<std::time_t>(src->modifiedSeconds));
    }
    FileHandle in;
    // The source is opened without a lock, so one that another program holds locked can still be
    // copied. The target, opened below with the default share mode, is locked exclusively.
    if (in.open(source, kShareDenyNone) != kFileOk)
        return false;
    FileHandle out;
    if (out.open(target, kOpenCreate | kOpenReadWrite) != kFileOk)
        return false;
    std::string chunk(kCopyChunk, '\0');
    uint64_t at = 0;
    // Runs until a read returns nothing rather than up to the size in src, so a source that
    // changes length is followed to its actual end. A failure on the way leaves the target with
    // what was written so far.
    for (;;) {
        long long got = in.file().readSomeAt(at, chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (out.file().writeAt(at, chunk.data(), static_cast<size_t>(got)) != kFileOk)
            return false;
        at += static_cast<uint64_t>(got);
    }
    // Closed before the times are set, so that nothing done through this handle can change them
    // afterwards.
    out.close();
    return setFileTimes(target, src->modifiedSeconds, src->modifiedNanoseconds);
}

// The qualification is needed: an unqualified call would find this function itself and recurse
// without end.
bool removeFile(const std::string& path) { return platform::removeFile(path); }

bool renameFile(const std::string& oldPath, const std::string& newPath) {
    return renameNoReplace(oldPath, newPath);
}

bool createFolderPath(const std::string& path) {
    if (path.empty())
        return false;
    const std::string folder = folderPart(path);
    if (isFolder(folder))
        return true;
    // Makes one folder per name, parents first. For "/a//b/c.txt" the folder part is "/a//b": "/a"
    // is made at i = 2, i = 3 is skipped as a repeated "/", and "/a//b" is made at i = 5. Parents
    // that exist already go through makeFolder too, so it has to accept them.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/')
            continue;
        if (folder[i - 1] == '/')
            continue;  // repeated "/"
        const std::string part = folder.substr(0, i);
        if (!makeFolder(part))
            return false;
    }
    return isFolder(folder);
}

bool setFileTime(const std::string& path, std::time_t time) {
    return fileStatus(path) && setFileTimes(path, time);
}

bool spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                  bool wait, bool zeroIsSuccess, bool quietWhenNotFound) {
    Process p = Process::start(program, arguments);
    const int error = p.startError();
    // Stays -1 when the program does not start; otherwise it becomes the exit code with wait, or
    // the process id without it.
    int result = -1;
    if (p.started()) {
        if (wait) {
            result = p.wait();
        } else {
            result = static_cast<int>(p.pid());
            p.detach();
        }
    }
    if (zeroIsSuccess && result == 0)
        return true;
    // The start error decides, not the exit code: a program that ran and ended with 3 still gives
    // true.
    switch (error) {
    case 0:
        return true;
    case ENOENT:
        if (!quietWhenNotFound)
            warn("Error locating / running executable!");
        break;
    case E2BIG: warn("Error: command interpreter argument list is too big!"); break;
    case ENOEXEC: warn("Specified file not executable!"); break;
    case ENOMEM: warn("Error allocating memory for command interpreter!"); break;
    case EACCES: warn("Error: file access permission violation!"); break;
    case EINVAL: warn("Error: mode argument is invalid!"); break;
    default: {
        // Two numbers of up to 11 characters make the longest text 71 characters, so it fits.
        char text[96];
        std::snprintf(text, sizeof text, "Error (unknown: %d - %d) running command interpreter!",
                      result, error);
        warn(text, MsgIcon::Error);
        break;
    }
    }
    return false;
}

std::string shellErrorText(int code) {
    switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to perform the specified action.";
    // The bytes C2 AE are UTF-8 for the registered sign. A hex escape takes in every hex digit
    // that follows it, so the space after it also ends the escape.
    case 11: return "The .exe file is invalid (non-Win32\xC2\xAE .exe or error in .exe image).";
    case 26:
    case 32: return "A sharing violation occurred.";
    case 27: return "The file name association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not be completed because other DDE transactions were "
               "being processed.";
    case 31: return "There is no application associated with the given file name extension.";
    default: return "Error (unknown) running ShellExecute!";
    }
}

bool shellExecuteFile(std::string_view verb, const std::string& file, std::string_view parameters,
                      const std::string& folder, std::string& message) {
    (void)parameters;
    message.clear();
    auto fail = [&message](int code) {
        message = shellErrorText(code);
        return false;
    };
    if (!verb.empty() && verb != "open")
        return fail(31);
    if (file.empty())
        return fail(2);
    std::string target = file;
    // A URL skips the file and folder checks, though a given folder still becomes the opener's
    // working folder.
    if (!looksLikeUrl(file)) {
        if (!folder.empty() && !isFolder(folder))
            return fail(3);
        // The joined path serves only for checking. With file "a.txt" and folder "/d", "/d/a.txt"
        // is tested, but the opener is given "a.txt" and runs in "/d".
        const std::string full = (file[0] == '/' || folder.empty()) ? file : folder + "/" + file;
        if (!fileExists(full))
            return fail(isFolder(folderPart(full)) ? 2 : 3);
        // An argument starting with "-" would be taken for an option.
        if (target[0] == '-')
            target = "./" + target;
    }
    // Taken as a copy, so a later setDocumentOpener does not change the settings this call is
    // using.
    const DocumentOpener opener = documentOpener();
    Process::Options options;
    if (!folder.empty())
        options.workingFolder = folder;
    Process p = Process::start(opener.program, {target}, options);
    if (!p.started())
        return fail(startErrorToShellCode(p.startError()));
    std::optional<int> exitCode = p.waitFor(opener.verdictWaitMs);
    if (!exitCode) {
        p.detach();
        return true;
    }
    if (*exitCode == 0)
        return true;
    return fail(openerCodeToShellCode(*exitCode));
}

void setDocumentOpener(const DocumentOpener& opener) { openerSlot() = opener; }

const DocumentOpener& documentOpener() { return openerSlot(); }

}  // namespace orvalin::store
