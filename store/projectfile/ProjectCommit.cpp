// SPDX-License-Identifier: GPL-3.0-or-later
// Commit, save-as and discard: how a project's changes reach its file, how a
// compact copy of a project is written under a new name, and how a project
// is given up back to its last commit.
//
// A commit never rewrites a directory record before the bodies it refers to
// are on disk or in its journal, and never rewrites several records in place
// without a journal that completes them after a crash. A save-as never
// writes into the file it replaces: it writes a new file beside it and
// renames it over the target once it is complete and synced.

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/documents/StaleFiles.h"
#include "store/projectfile/TransactionRecord.h"

namespace orvalin::store {

using platform::BinaryFile;

namespace {

constexpr size_t kCopyBuffer = 1u << 20;

// Descriptor fields save-as looks at (offsets in the entry).
constexpr size_t kFlagsAt = 32;
constexpr size_t kParentAt = 448;
constexpr size_t kReservedWordAt = 454;
constexpr size_t kStampAt = 456;
constexpr size_t kRecordOffsetAt = 476;
constexpr size_t kReservedTailAt = 480;

constexpr uint32_t kTypeLink = 7;
constexpr uint32_t kTypeCheckInKind = 8;
constexpr uint32_t kTypeCopiedLink = 9;
constexpr uint32_t kRoleLeftOutWhenStamped = 6;
constexpr uint8_t kFlagExternalBody = 0x20;
constexpr uint8_t kFlagsDroppedVersions = 0x03;

void warnFileError(const char* what, const std::string& path) {
    platform::MessageBoxRequest box;
    box.text = std::string("An error occurred while ") + what + " '" + path + "'.";
    box.buttons = platform::MsgButtons::Ok;
    box.icon = platform::MsgIcon::Warning;
    platform::messageSink().messageBox(box);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file name without its folder and without its last extension.
std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Folder and base name of the given path with ".spp"; the source's base
// name when the given path names only a folder.
std::string saveAsTarget(const std::string& given, const std::string& sourcePath) {
    const auto slash = given.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : given.substr(0, slash + 1);
    std::string base = baseNameOf(given);
    if (base.empty())
        base = baseNameOf(sourcePath);
    return folder + base + ".spp";
}

// True when target is the source's file: the same device and inode, however
// the path is spelled (links, "..", a second hard link).
bool isSourceFile(const ProjectSlot& source, const std::string& target) {
    const std::optional<platform::FileStatus> t = platform::fileStatus(target);
    if (!t)
        return false;
    std::optional<platform::FileStatus> s;
    if (source.file && source.file->isOpen())
        s = platform::fileStatus(*source.file);
    else if (source.path)
        s = platform::fileStatus(*source.path);
    return s && s->sameFileAs(*t);
}

// Save-as labels the program-wide transaction and keeps it disabled while it
// runs; every way out puts it back.
class SaveAsLabel {
public:
    explicit SaveAsLabel(TransactionRecord* t) : t_(t) {
        if (t_ && t_->kind == 0)
            t_->takeAndDisable(TransactionRecord::kSaveAsKind);
    }
    ~SaveAsLabel() {
        if (t_ && t_->kind == TransactionRecord::kSaveAsKind)
            t_->enableAndEnd();
    }
    SaveAsLabel(const SaveAsLabel&) = delete;
    SaveAsLabel& operator=(const SaveAsLabel&) = delete;

private:
    TransactionRecord* t_;
};

// The target's name, held from the start of a save-as until the copy has
// replaced it: an existing target is locked against other writers, and a
// missing one is made as an empty file and locked. No other program can
// then create a project there, commit into it and lose everything to the
// rename. An empty file made here goes again when the save-as fails.
class TargetHold {
public:
    TargetHold() = default;
    TargetHold(const TargetHold&) = delete;
    TargetHold& operator=(const TargetHold&) = delete;
    ~TargetHold() {
        if (made_ && !replaced_) {
            const auto held = platform::fileStatus(file_);
            const auto atPath = platform::fileStatus(path_);
            if (held && atPath && held->sameFileAs(*atPath) && atPath->size == 0)
                platform::removeFile(path_);
        }
    }

    // 0, or -48 when another program holds the name or it cannot be made.
    int take(const std::string& target) {
        path_ = target;
        // The file locked must be the file at the path: a name replaced or
        // removed between the open and the lock is taken again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const bool existed = platform::fileStatus(target).has_value();
            // A link that leads nowhere reads as no file, but creating the
            // name would make a file where the link points: refused.
            std::error_code ec;
            if (!existed && std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
                return kOpenFailed;
            file_ = BinaryFile();
            if (file_.open(target, existed ? BinaryFile::Mode::Read : BinaryFile::Mode::Create) != 0) {
                if (existed)
                    continue;
                return kOpenFailed;
            }
            if (!file_.tryLockExclusive())
                return kOpenFailed;
            const auto held = platform::fileStatus(file_);
            const auto atPath = platform::fileStatus(target);
            if (held && atPath && held->sameFileAs(*atPath)) {
                existed_ = existed && held->size > 0;
                made_ = !existed && held->size == 0;
                permissions_ = held->permissions;
                return kStoreOk;
            }
        }
        return kOpenFailed;
    }

    // The target held a file before the save-as (not one it made itself).
    bool existed() const { return existed_; }
    uint32_t permissions() const { return permissions_; }

    // The directory journal at the target's path belongs to the file being
    // replaced. It is finished into that file (or dropped), and removed,
    // while the name is still held: left beside the copy, it would be
    // replayed into the new file at its next open.
    void settleJournal() {
        const std::string journal = journalPathFor(path_);
        if (!platform::pathExists(journal))
            return;
        if (existed_) {
            BinaryFile old;
            const auto held = platform::fileStatus(file_);
            if (old.open(path_, BinaryFile::Mode::ReadWrite) == 0) {
                const auto opened = platform::fileStatus(old);
                if (held && opened && held->sameFileAs(*opened) && replayDirectoryJournal(journal, old) == 0 &&
                    !platform::pathExists(journal))
                    return;
            }
        }
        removeDirectoryJournal(journal);
    }

    // The copy has been renamed over the target.
    void replaced() { replaced_ = true; }
    void close() { file_.close(); }

private:
    BinaryFile file_;
    std::string path_;
    bool existed_ = false;
    bool made_ = false;
    bool replaced_ = false;
    uint32_t permissions_ = 0;
};

// The copy of a save-as, streamed in one pass over the source.
//
// Source bytes are read in large runs straight into one buffer, and the
// records the copy keeps are written from there: each record's header is
// replaced in place by the copy's own and its padding set, and the bytes
// between kept records (records left out, the source's own directory) are
// passed over. The copy's header, event record and groups are written once
// every entry is decided, into places left for them; the source bytes that
// lie before a record in the buffer fill such a place meanwhile, so that
// the copy is written in whole runs and its directory overwrites bytes
// already there rather than filling holes. So each body byte is read once
// and written once, in writes of up to the buffer's size.
//
// Buffer: [0, cur_) is taken (written or passed over), [cur_, filled_) holds
// the source bytes from curAt_ on that are not taken yet. pieces_ are the
// taken ranges still to be written, each with its target offset.
class CopyStream {
public:
    CopyStream(BinaryFile* file, ProjectArchive* archive, const BinaryFile* source, uint64_t sourceEnd)
        : file_(file), archive_(archive), source_(source), sourceEnd_(sourceEnd),
          buffer_(std::make_unique_for_overwrite<uint8_t[]>(kCopyBuffer)) {}

    // Target offset of the next byte put.
    uint64_t position() const { return target_; }
    // Leaves n bytes at the current position to be written later.
    void leave(uint64_t n) {
        target_ += n;
        left_ += n;
    }

    // Reads and decodes the record header at source offset at, with the
    // result codes of a record read. Reading may run on up to readTo, where
    // the records that follow are expected.
    int readHeader(uint64_t at, uint64_t readTo, SectionRecordHeader& h) {
        if (!source_)
            return kSeekFailed;
        if (at < kHeaderSize || at + kSectionRecordHeaderSize > sourceEnd_)
            return kSeekFailed;
        if (at >= curAt_ && at - curAt_ < ahead()) {
            cur_ += static_cast<size_t>(at - curAt_);  // passes over what lies between
            curAt_ = at;
        } else {
            // A new run. With a place left before the record, it starts
            // early enough for the bytes before the record to fill it.
            const uint64_t lead = left_ <= kCopyBuffer / 4 && left_ <= at ? left_ : 0;
            filled_ = cur_;
            curAt_ = at - lead;
            if (const int rc = fill(lead + kSectionRecordHeaderSize, readTo); rc != 0)
                return rc;
            const size_t passed = static_cast<size_t>(std::min<uint64_t>(lead, ahead()));
            cur_ += passed;
            curAt_ += passed;
            if (curAt_ != at)
                return kShortRead;
        }
        if (ahead() < kSectionRecordHeaderSize)
            if (const int rc = fill(kSectionRecordHeaderSize - ahead(), readTo); rc != 0)
                return rc;
        if (ahead() < kSectionRecordHeaderSize)
            return kShortRead;
        if (const RecordResult r = readSectionRecordHeader(
                std::span<const uint8_t>(buffer_.get() + cur_, kSectionRecordHeaderSize), h);
            !r)
            return r.code;
        return kStoreOk;
    }

    // Puts the record whose header readHeader has just read: the copy's
    // header, the body of bodyLength bytes as stored, the padding. The
    // caller has checked that the body lies inside the source file.
    int putRecord(const SectionRecordHeader& header, uint64_t bodyLength, uint64_t readTo) {
        // The place left before the record is filled with the bytes that
        // lie before it in the buffer, when they are still there.
        const size_t taken = pieces_.empty() ? 0 : pieces_.back().from + pieces_.back().length;
        if (left_ != 0 && left_ <= cur_ - taken)
            addPiece(cur_ - static_cast<size_t>(left_), static_cast<size_t>(left_), target_ - left_);
        left_ = 0;
        const std::vector<uint8_t> bytes = writeSectionRecordHeader(header);
        std::memcpy(buffer_.get() + cur_, bytes.data(), bytes.size());
        take(bytes.size());
        for (uint64_t rest = bodyLength; rest > 0;) {
            if (ahead() == 0) {
                if (const int rc = fill(rest, readTo); rc != 0)
                    return rc;
                if (ahead() == 0)
                    return kShortRead;  // the file was cut meanwhile
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(rest, ahead()));
            take(n);
            rest -= n;
        }
        const size_t pad = static_cast<size_t>((16 - bodyLength % 16) % 16);
        if (pad == 0)
            return kStoreOk;
        if (ahead() < pad) {
            filled_ = cur_;
            if (kCopyBuffer - filled_ < pad)
                if (const int rc = flush(); rc != 0)
                    return rc;
            filled_ += pad;
        }
        std::memset(buffer_.get() + cur_, 0xFF, pad);
        take(pad);
        return kStoreOk;
    }

    // Writes what is taken and not yet written.
    int flush() {
        for (const Piece& p : pieces_)
            if (const int rc = writeAt(p.target, buffer_.get() + p.from, p.length); rc != 0)
                return rc;
        pieces_.clear();
        const size_t keep = ahead();
        std::memmove(buffer_.get(), buffer_.get() + cur_, keep);
        cur_ = 0;
        filled_ = keep;
        return kStoreOk;
    }

    int writeAt(uint64_t offset, const void* data, size_t n) {
        const int rc = file_ ? file_->writeAt(offset, data, n) : archive_->writeAt(offset, data, n);
        return rc == 0 ? kStoreOk : kWriteFailed;
    }
    int writeAt(uint64_t offset, std::span<const uint8_t> bytes) { return writeAt(offset, bytes.data(), bytes.size()); }

private:
    struct Piece {
        size_t from;
        size_t length;
        uint64_t target;
    };

    size_t ahead() const { return filled_ - cur_; }

    void addPiece(size_t from, size_t n, uint64_t target) {
        if (!pieces_.empty() && pieces_.back().from + pieces_.back().length == from &&
            pieces_.back().target + pieces_.back().length == target)
            pieces_.back().length += n;
        else
            pieces_.push_back({from, n, target});
    }

    // Moves n bytes of what was read ahead into the copy.
    void take(size_t n) {
        addPiece(cur_, n, target_);
        cur_ += n;
        curAt_ += n;
        target_ += n;
    }

    // Reads at least need more bytes after those read ahead (fewer only at
    // the end of the source), and on up to readTo as far as the buffer holds.
    int fill(uint64_t need, uint64_t readTo) {
        constexpr size_t kLeastRead = kCopyBuffer / 4;
        if (kCopyBuffer - filled_ < std::min<uint64_t>(std::max<uint64_t>(need, kLeastRead), kCopyBuffer - ahead()))
            if (const int rc = flush(); rc != 0)
                return rc;
        const uint64_t from = curAt_ + ahead();
        if (from >= sourceEnd_)
            return kStoreOk;
        uint64_t want = std::max(need, readTo > from ? readTo - from : 0);
        want = std::min<uint64_t>({want, kCopyBuffer - filled_, sourceEnd_ - from});
        const long long got = source_->readSomeAt(from, buffer_.get() + filled_, static_cast<size_t>(want));
        if (got < 0)
            return kReadFailed;
        filled_ += static_cast<size_t>(got);
        return kStoreOk;
    }

    BinaryFile* file_;
    ProjectArchive* archive_;
    const BinaryFile* source_;
    uint64_t sourceEnd_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t cur_ = 0;
    size_t filled_ = 0;
    uint64_t curAt_ = 0;
    uint64_t target_ = 0;
    uint64_t left_ = 0;  // bytes just before target_ left to be written later
    std::vector<Piece> pieces_;
};

}  // namespace

// ---- commit ----------------------------------------------------------------

namespace {

// Appended bytes up to this many travel in the journal instead of being
// synced on their own: copying them costs less than another sync.
constexpr uint64_t kCarriedTailLimit = 64 * 1024;
// The pieces they travel in (a journal record is at most a group long).
constexpr size_t kTailPiece = 32 * 1024;

// The bytes appended since the file was last synced, read back as journal
// records. False when the file is to be synced instead: there are too many,
// they cannot be read, or nobody knows since the open what is on disk (a
// writer killed before this one may have appended bytes it never synced).
bool readUnsyncedTail(const ProjectSlot& sl, std::vector<JournalRecord>& out) {
    if (sl.syncedEnd == 0 || sl.syncedEnd > sl.fileEnd || sl.fileEnd - sl.syncedEnd > kCarriedTailLimit)
        return false;
    for (uint64_t at = sl.syncedEnd; at < sl.fileEnd;) {
        JournalRecord r;
        r.offset = at;
        r.bytes.resize(static_cast<size_t>(std::min<uint64_t>(kTailPiece, sl.fileEnd - at)));
        if (sl.file->readAt(at, r.bytes.data(), r.bytes.size()) != 0)
            return false;
        at += r.bytes.size();
        out.push_back(std::move(r));
    }
    return true;
}

// True when the slot's file is still the file at the slot's path: a file
// that another program renamed over (or removed) is no longer the project.
bool holdsFileAtPath(const ProjectSlot& sl) {
    return !sl.path || platform::isFileAt(*sl.file, *sl.path);
}

}  // namespace

// How a commit reaches the disk, and why every moment of it is safe.
//
// With T the bytes appended since the file was last synced (new bodies,
// groups and event records; often none), a commit
//   1. reads T back into the journal, ahead of the records. When T is
//      large, or unknown (the first commit after the open), the project
//      is synced instead and T is empty;
//   2. writes the journal over the one kept from its last commit (or makes
//      a new file and syncs the folder) and syncs it;          sync one
//   3. writes the records in place and syncs the project;      sync two
//   4. marks the journal done, without a sync, and keeps it.
// Readers of the directory are kept out from step 2 to step 4.
//
// A killed process leaves every write it made in the page cache; only a
// power cut loses writes. What it may leave, from the moment it strikes:
//   - Before sync one is through: nothing has been written in place, so
//     the project holds the last commit's directory, with any part of T
//     appended. The journal is this commit's (replayed: the new state), or
//     the last commit's (below), or a mix that fails its checksum and is
//     thrown away (the old state).
//   - After sync one, before sync two is through: the journal is complete.
//     The project holds any part of the records and of T, and may even end
//     before T (the file's new length was not synced either). The journal
//     holds every byte from that end on, so it is taken for this file's
//     (DirectoryJournal.h) and its replay writes T and every record: the
//     new state.
//   - After sync two: the project holds the new state. Should the mark of
//     step 4 not have reached the disk, the complete journal is replayed at
//     the next open and writes exactly the bytes the file holds: T and the
//     records lie below the file's end at this commit, later appends go
//     past that end, the next commit to write anything in place overwrites
//     the journal first (step 2), and a discard, the one thing that cuts the
//     file, first finishes or removes the journal.
//   - The next commit's step 2 overwrites this journal: as above, whichever
//     of the two the disk holds whole is replayed, and a mix is thrown away.
// So a commit costs two syncs, and the folder is synced only when the
// journal file is made (a slot's first commit) or removed (at close).
//
// After a commit failed (a full disk, most often), its journal stands for
// the records it may have half written, until a commit succeeds, a discard
// or the next open finishes it. The commit that succeeds then removes the
// journal rather than keeping it, giving its space back.
int KRVPIO::writeDirectoryRecords(int s, DirectoryJournal journal) {
    ProjectSlot& sl = slots_[s - 1];
    if (!sl.file) {
        if (!sl.archive)
            return kWriteFailed;
        for (const auto& r : journal.records)
            if (sl.archive->writeAt(r.offset, r.bytes.data(), r.bytes.size()) != 0)
                return kWriteFailed;
        return sl.archive->flush() == 0 ? kStoreOk : kWriteFailed;
    }
    // What is written into a file that is no longer the project would be
    // lost with it.
    if (!holdsFileAtPath(sl))
        return kBadRecordTag;
    // The slot's path, not the handle's: after a save-as the handle still
    // carries the temporary name it was opened under.
    const std::string journalPath = journalPathFor(sl.path.value_or(sl.file->path()));

    // 1. No record reaches the disk before the bodies and records it refers
    // to: they travel with it in the journal, or are synced now.
    std::vector<JournalRecord> tail;
    if (!readUnsyncedTail(sl, tail)) {
        tail.clear();
        if (sl.file->sync() != 0)
            return kWriteFailed;
        sl.syncedEnd = sl.fileEnd;
    }
    const size_t carried = tail.size();
    journal.records.insert(journal.records.begin(), std::make_move_iterator(tail.begin()),
                           std::make_move_iterator(tail.end()));

    // Programs reading the directory wait from before the journal is
    // written until the rewrite is done; when they keep the rewrite out too
    // long, the commit fails with nothing written.
    DirectoryRewriteLock rewrite(*sl.file);
    if (!rewrite.held())
        return kWriteFailed;
    // 2. From here a complete journal stands for the records: when a write
    // fails, it stays for the next try, the discard or the next open.
    if (const int rc = sl.journal.write(journalPath, journal); rc != 0)
        return rc == kOpenFailed ? kWriteFailed : rc;
    // 3. The bytes carried in the journal are in the file already.
    sl.readAhead.drop();
    for (size_t i = carried; i < journal.records.size(); ++i) {
        const JournalRecord& r = journal.records[i];
        if (sl.file->writeAt(r.offset, r.bytes.data(), r.bytes.size()) != 0)
            return kWriteFailed;
    }
    if (sl.file->sync() != 0)
        return kWriteFailed;
    sl.syncedEnd = static_cast<uint32_t>(std::max<uint64_t>(sl.fileEnd, journal.fileLength));
    // 4.
    sl.journal.finish(journalPath);
    return kStoreOk;
}

void KRVPIO::dropKeptJournal(int s) {
    ProjectSlot& sl = slots_[s - 1];
    // Only while the slot holds the file at its path: the name may lead to
    // another program's project by now, with a journal of its own.
    if (sl.journal.state() == JournalFile::State::Kept && sl.file && sl.file->isOpen() && holdsFileAtPath(sl))
        sl.journal.drop(journalPathFor(sl.path.value_or(sl.file->path())));
}

int KRVPIO::commit(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    ProjectSlot& sl = slots_[s - 1];
    if (!sl.temporary && sl.file && sl.file->isOpen() && sl.fileEnd >= kHeaderSize) {
        // Catches a file that was replaced under us.
        const int rc = checkProjectHeader(*sl.file, nullptr);
        if (rc != 0)
            return rc;
    }

    // Gather every dirty record first: nothing is marked clean until all of
    // them are on disk.
    GroupDirectory& dir = *sl.directory;
    EventList& ev = *sl.events;
    DirectoryJournal journal;
    // A new project's file stays empty until its first append; a commit
    // before that writes the header, so that a project saved or closed at
    // once is a whole project file that opens again. The header is not
    // marked dirty for it: the project has no change of its own.
    const bool emptyFile = sl.file && sl.fileEnd < kHeaderSize;
    if (sl.headerDirty || emptyFile) {
        ProjectHeader written = *sl.header;
        if (dir.groupCount > kSmallProjectGroupLimit) {
            if (sl.header->version < kProjectFormatVersion)
                sl.header->version = written.version = kProjectFormatVersion;
        } else if (written.version >= kProjectFormatVersion) {
            written.version = kSmallProjectFormatVersion;  // in memory it stays as it is
        }
        journal.records.push_back({0, store::writeProjectHeader(written)});
    }
    for (unsigned i = 1; i <= ev.eventCount; ++i)
        if (ev.eventDirty[i - 1])
            journal.records.push_back({ev.eventOffset[i - 1], store::writeEventRecord(*ev.event[i - 1])});
    for (unsigned g = 1; g <= dir.groupCount; ++g) {
        const auto& st = *dir.state[g - 1];
        if (st.groupDirty || st.nextLinkDirty || st.countDirty || st.anyEntryDirty())
            journal.records.push_back({dir.groupOffset[g - 1], writeSectionGroup(*dir.group[g - 1])});
    }

    if (!journal.records.empty()) {
        if (sl.openMode == 1)
            return kOpenedReadOnly;  // a reader never writes, nor leaves a journal
        journal.fileLength = sl.fileEnd;
        for (const auto& r : journal.records)
            journal.fileLength = std::max<uint64_t>(journal.fileLength, r.offset + r.bytes.size());
        if (const int rc = writeDirectoryRecords(s, std::move(journal)); rc != 0)
            return rc;
        if (sl.fileEnd < kHeaderSize && (sl.headerDirty || emptyFile))
            sl.fileEnd = kHeaderSize;
        sl.headerDirty = 0;
        ev.eventDirty.fill(0);
        for (unsigned g = 1; g <= dir.groupCount; ++g) {
            auto& st = *dir.state[g - 1];
            if (st.groupDirty || st.nextLinkDirty || st.countDirty || st.anyEntryDirty())
                st.countOnDisk = dir.group[g - 1]->entryCount();
            st.groupDirty = st.nextLinkDirty = st.countDirty = 0;
            st.entryDirty.fill(0);
        }
    }
    setCommittedLength(s);
    return kStoreOk;
}

int KRVPIO::commitProject(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    if (!acceptsChanges(s))
        return kStoreOk;
    // A failed commit keeps the project open with its changes, so that the
    // user can save it elsewhere or try again.
    if (const int rc = commit(s); rc != 0)
        return rc;
    rebuildSectionLinks(s);
    return kStoreOk;
}

// ---- discard -----------------------------------------------------------------

int KRVPIO::discardProject(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    ProjectSlot& sl = slots_[s - 1];
    if (sl.file && sl.file->isOpen() && sl.openMode != 1 && !sl.privateTemporary) {
        uint64_t keep = sl.committedLength;
        bool truncate = true;
        // A commit that failed after its journal was complete has directory
        // records on disk that only the journal makes whole: finish it, and
        // keep the bodies it refers to.
        const std::string filePath = sl.path.value_or(sl.file->path());
        const std::string journalPath = journalPathFor(filePath);
        if (platform::pathExists(journalPath)) {
            JournalReplay what = JournalReplay::None;
            uint64_t length = 0;
            if (replayDirectoryJournal(journalPath, *sl.file, &what, &length) != 0)
                truncate = false;  // the journal stays, and so do the bodies it needs
            else if (what == JournalReplay::Replayed)
                keep = std::max(keep, length);
        }
        const long long length = sl.file->size();
        if (length < 0)
            warnFileError("reading the length of", filePath);
        if (truncate && (length < 0 || keep < static_cast<unsigned long long>(length)) &&
            sl.file->truncate(keep) != 0)
            warnFileError("truncating", filePath);
    }
    const bool removeFile = sl.temporary && sl.privateTemporary && sl.path;
    const std::string path = sl.path.value_or("");
    freeSlot(s);
    if (removeFile)
        platform::removeFile(path);
    return kStoreOk;
}

// ---- save-as -----------------------------------------------------------------

namespace {

// What save-as makes of an entry from its directory bytes alone.
struct KeepRule {
    enum Verdict { Kept, LeftOut, DroppedVersion };
    bool considered = false;    // false: left out before its record is looked at
    bool checksRecord = false;  // kept only when its record reads back
    Verdict verdict = LeftOut;  // once the record, if checked, has read back
    uint32_t recordOffset = 0;

    // Save-as reads the entry's record, to check it or to copy it.
    bool readsRecord() const { return considered && verdict == Kept && recordOffset != 0; }
};

KeepRule keepRule(const uint8_t* b) {
    KeepRule r;
    const bool stamped = b[kStampAt] != 0;
    const uint32_t state = platform::loadU32(b + kStateAt);
    const uint32_t type = platform::loadU32(b + kTypeAt);
    const uint8_t flags = b[kFlagsAt];
    r.recordOffset = platform::loadU32(b + kRecordOffsetAt);
    if (stamped && state == kStateSuperseded)
        return r;
    r.considered = true;
    r.checksRecord = !(type == kTypeExternal && !(flags & kFlagExternalBody));
    if (!stamped)
        r.verdict = KeepRule::Kept;
    else if (flags & kFlagsDroppedVersions)
        r.verdict = KeepRule::DroppedVersion;
    else if (platform::loadU32(b + kRoleAt) == kRoleLeftOutWhenStamped || state == kStateTemporaryContents)
        r.verdict = KeepRule::LeftOut;
    else
        r.verdict = KeepRule::Kept;
    return r;
}

const uint8_t* entryBytes(const SectionGroup& g, unsigned e) {
    return g.bytes().data() + kGroupEntriesOffset + (e - 1) * kEntrySize;
}

// The copy's entry: the source's bytes as they stand, with the type of a
// link or a check-in kind changed, the copy's parent word and record
// offset, and the words the copy does not keep cleared.
void copyEntry(uint8_t* to, const uint8_t* from, uint16_t parentWord, uint32_t recordOffset) {
    std::memcpy(to, from, kEntrySize);
    const uint32_t type = platform::loadU32(from + kTypeAt);
    if (type == kTypeLink)
        platform::storeU32(to + kTypeAt, kTypeCopiedLink);
    else if (type == kTypeCheckInKind)
        platform::storeU32(to + kTypeAt, 0);
    platform::storeU16(to + kParentAt, parentWord);
    platform::storeU16(to + kReservedWordAt, 0);
    platform::storeU32(to + kRecordOffsetAt, recordOffset);
    std::memset(to + kReservedTailAt, 0, kEntrySize - kReservedTailAt);
}

}  // namespace

int KRVPIO::isEntryKept(int s, unsigned g, unsigned e, int* dropped) const {
    const SectionGroup* grp = group(s, g);
    if (!grp || e < 1 || e > grp->entryCount())
        return 0;
    const KeepRule rule = keepRule(entryBytes(*grp, e));
    if (!rule.considered)
        return 0;
    if (rule.checksRecord &&
        (rule.recordOffset == 0 || readSectionRecord(s, slots_[s - 1].directory->groupOffset[g - 1] + rule.recordOffset,
                                                     nullptr, nullptr, nullptr, nullptr) != 0))
        return 0;
    if (rule.verdict == KeepRule::DroppedVersion) {
        if (dropped)
            ++*dropped;
        return 0;
    }
    return rule.verdict == KeepRule::Kept ? 1 : 0;
}

namespace {

// One entry of the copy: where it comes from and where its record went.
struct CopiedEntry {
    unsigned sourceGroup = 0;
    unsigned sourceEntry = 0;
    bool hasBody = false;
    uint64_t recordAt = 0;  // target offset of its record
};

// Where the records save-as reads lie in the source, in the order it reads
// them, and how far a read starting at each may run. Records that follow
// one another in the file are read together; a record that does not lead
// on to the next one read is read only up to whatever the directory says
// starts after it, so that a project whose records lie in any order is not
// read more than once.
struct ReadPlan {
    std::vector<uint64_t> at;      // record offsets, in directory order
    std::vector<uint64_t> readTo;  // same index: the end of the run it starts
};

ReadPlan planReads(const ProjectSlot& so) {
    ReadPlan plan;
    std::vector<uint64_t> starts;  // everything the directory places in the file
    const GroupDirectory& sd = *so.directory;
    for (unsigned g = 1; g <= sd.groupCount; ++g) {
        const SectionGroup& grp = *sd.group[g - 1];
        starts.push_back(sd.groupOffset[g - 1]);
        for (unsigned e = 1; e <= grp.entryCount(); ++e) {
            const KeepRule rule = keepRule(entryBytes(grp, e));
            if (rule.recordOffset == 0)
                continue;
            const uint64_t at = uint64_t(sd.groupOffset[g - 1]) + rule.recordOffset;
            starts.push_back(at);
            if (rule.readsRecord())
                plan.at.push_back(at);
        }
    }
    for (unsigned i = 0; i < so.events->eventCount; ++i)
        starts.push_back(so.events->eventOffset[i]);
    std::sort(starts.begin(), starts.end());
    plan.readTo.resize(plan.at.size());
    for (size_t i = plan.at.size(); i-- > 0;) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), plan.at[i]);
        const uint64_t bound = next == starts.end() ? so.fileEnd : std::min<uint64_t>(*next, so.fileEnd);
        // Reading on over a gap as long as a group costs less than another read.
        const bool leadsOn = i + 1 < plan.at.size() && plan.at[i + 1] > plan.at[i] &&
                             plan.at[i + 1] - std::min(bound, plan.at[i + 1]) <= kGroupSize;
        plan.readTo[i] = leadsOn ? plan.readTo[i + 1] : bound;
    }
    return plan;
}

}  // namespace

int KRVPIO::saveProjectAs(int src, const std::string& targetPathIn, int* slotOut, int32_t kind,
                          ProjectArchive* archive) {
    if (slotOut)
        *slotOut = 0;
    if (!isValidSlot(src))
        return kBadSlot;
    const std::string target = saveAsTarget(targetPathIn, slots_[src - 1].path.value_or(""));
    if (isSourceFile(slots_[src - 1], target))
        return kTargetIsSource;

    // Another program writing the target keeps it; otherwise the name is
    // held until the new file has replaced it, so nobody starts writing it
    // meanwhile. The copies that killed runs left beside it go first.
    TargetHold held;
    if (!archive) {
        if (const int rc = held.take(target); rc != 0)
            return rc;
        removeStaleSaveAsCopies(target);
    }

    ProjectSlot& so = slots_[src - 1];
    const ProjectHeader& sh = *so.header;
    int t = 0;
    if (const int rc = createProject(kind, &t, sh.language == 1, 0, (sh.headerOptions & 0x80) != 0, &target,
                                     false);
        rc != 0)
        return rc;
    SaveAsLabel label(transactionRecord_);
    for (unsigned g = 1; g <= so.directory->groupCount; ++g)
        so.directory->state[g - 1]->copyMap.fill(0);

    ProjectSlot& st = slots_[t - 1];
    ProjectHeader& th = *st.header;
    takeHeaderProperties(th, sh);
    th.kind = sh.kind;
    th.language = sh.language;
    th.title = sh.title;
    th.reserved420 = sh.reserved420;
    th.copyCounter = sh.copyCounter;
    th.reserved440 = sh.reserved440;
    th.reserved482 = sh.reserved482;
    th.reserved580 = sh.reserved580;
    th.reserved582 = sh.reserved582;
    th.reserved584 = sh.reserved584;
    th.readOnly = 0;
    syncHdrLayoutRows(th.layout);
    if (sh.titleText() == "NewProject")
        th.setTitle(baseNameOf(target));

    auto fail = [&](int rc) {
        freeSlot(t);
        return rc;
    };

    // The copy goes into the caller's archive, or into a new file beside
    // the target that replaces it only once it is complete and on disk.
    std::string temp;
    BinaryFile out;
    if (!archive) {
        // The copy holds its lock from the moment it is named: a copy that
        // nobody holds is one a killed save-as left, which the next open of
        // the project removes. A name removed so before the lock was taken
        // is given up for another.
        const std::string prefix = saveAsCopyPrefix(target);
        const std::string folder = folderOf(prefix);
        const std::string namePrefix = prefix.substr(folder.size() + 1);
        for (int attempt = 0; attempt < 8 && temp.empty(); ++attempt) {
            auto made = platform::makeUniqueFile(namePrefix, ".tmp", folder);
            if (!made)
                return fail(kOpenFailed);
            const bool locked = out.open(*made, BinaryFile::Mode::ReadWrite) == 0 && out.tryLockExclusive();
            const auto heldCopy = platform::fileStatus(out);
            const auto atPath = platform::fileStatus(*made);
            if (locked && heldCopy && atPath && heldCopy->sameFileAs(*atPath)) {
                temp = *made;
            } else {
                out.close();  // a name left unheld is removed with the other stale copies
            }
        }
        if (temp.empty())
            return fail(kOpenFailed);
        // The new file gets the permissions the replaced one had, or those
        // of a new file.
        platform::setFileMode(out, held.existed() ? held.permissions() : platform::newFileMode());
    }

    // One pass over the directory decides each entry and copies its record:
    // the k-th kept entry becomes entry k % 64 + 1 of group k / 64 + 1, and
    // each group is followed by the records of its entries in entry order.
    // The groups need every decision (a parent may lie later in the
    // directory), so they are written last, into the places left for them.
    // A body is copied as stored, behind a fresh record header that keeps
    // its format line; its stored lengths are checked against the source
    // file before any of it is copied, and no stored length sizes memory.
    std::vector<CopiedEntry> kept;
    std::vector<uint64_t> groupAt;
    uint64_t end = kHeaderSize;
    CopyStream copy(archive ? nullptr : &out, archive, so.file.get(), so.fileEnd);
    auto writeCopy = [&]() -> int {
        const ReadPlan plan = planReads(so);
        size_t planned = 0;
        copy.leave(kHeaderSize);
        bool groupPlaced = false;  // a place is left for the group the next kept entry opens
        for (unsigned g = 1; g <= so.directory->groupCount; ++g) {
            SectionGroupState& gs = *so.directory->state[g - 1];
            const SectionGroup& grp = *so.directory->group[g - 1];
            for (unsigned e = 1; e <= grp.entryCount(); ++e) {
                const KeepRule rule = keepRule(entryBytes(grp, e));
                const bool keptByRule = rule.considered && rule.verdict == KeepRule::Kept;
                if (!keptByRule || (rule.checksRecord && rule.recordOffset == 0)) {
                    gs.copyMap[e - 1] = 0x8000;
                    continue;
                }
                const uint64_t at = uint64_t(so.directory->groupOffset[g - 1]) + rule.recordOffset;
                const uint64_t readTo = rule.readsRecord() ? plan.readTo[planned++] : 0;
                const size_t k = kept.size();
                if (k % kEntriesPerGroup == 0 && !groupPlaced) {
                    if (k == 0)
                        copy.leave(kEventRecordSize);
                    groupAt.push_back(copy.position());
                    copy.leave(kGroupSize);
                    groupPlaced = true;
                }
                SectionRecordHeader h;
                int recordRead = 1;  // no record read yet
                if (rule.checksRecord) {
                    recordRead = copy.readHeader(at, readTo, h);
                    if (recordRead != 0) {
                        gs.copyMap[e - 1] = 0x8000;
                        continue;
                    }
                }
                if (gs.workData[e - 1])
                    return kCheckedOut;
                CopiedEntry c;
                c.sourceGroup = g;
                c.sourceEntry = e;
                if (rule.recordOffset != 0) {
                    if (recordRead != 0)  // an external entry kept without its check
                        if (const int rc = copy.readHeader(at, readTo, h); rc != 0)
                            return rc;
                    // A damaged length is found here, before any of the body
                    // is copied: the body must lie inside the file.
                    const uint64_t bodyLength = uint64_t(h.len1) + h.len2;
                    if (at + kSectionRecordHeaderSize + bodyLength > so.fileEnd)
                        return kShortRead;
                    if (k >= kMaxGroups * kEntriesPerGroup)
                        return kGroupsFull;
                    if (copy.position() + sectionRecordSpace(h.len1, h.len2) > kMaxProjectFileLength)
                        return kWriteFailed;
                    SectionRecordHeader fresh;
                    fresh.len1 = h.len1;
                    fresh.len2 = h.len2;
                    fresh.formatLine = h.formatLine;
                    c.hasBody = true;
                    c.recordAt = copy.position();
                    if (const int rc = copy.putRecord(fresh, bodyLength, readTo); rc != 0)
                        return rc;
                } else if (k >= kMaxGroups * kEntriesPerGroup) {
                    return kGroupsFull;
                }
                if (copy.position() > kMaxProjectFileLength)
                    return kWriteFailed;
                gs.copyMap[e - 1] = static_cast<uint16_t>((k / kEntriesPerGroup) << 6 | (k % kEntriesPerGroup));
                kept.push_back(c);
                groupPlaced = false;
                end = copy.position();
            }
        }
        return copy.flush();
    };
    int rc = writeCopy();

    // The directory of the copy, now that every entry is decided.
    GroupDirectory& td = *st.directory;
    if (rc == 0 && !kept.empty()) {
        st.events->eventCount = 1;
        st.events->event[0] = std::make_unique<EventRecord>();
        st.events->eventOffset[0] = static_cast<uint32_t>(kHeaderSize);
    }
    for (size_t k = 0; rc == 0 && k < kept.size(); ++k) {
        const CopiedEntry& c = kept[k];
        const unsigned tg = static_cast<unsigned>(k / kEntriesPerGroup) + 1;
        const unsigned te = static_cast<unsigned>(k % kEntriesPerGroup) + 1;
        if (te == 1) {
            td.groupCount = static_cast<uint16_t>(tg);
            td.group[tg - 1] = std::make_unique<SectionGroup>(defaultLayout_);
            td.state[tg - 1] = std::make_unique<SectionGroupState>();
            td.groupOffset[tg - 1] = static_cast<uint32_t>(groupAt[tg - 1]);
            if (tg >= 2)
                td.group[tg - 2]->setLink(static_cast<uint32_t>(groupAt[tg - 1] - groupAt[tg - 2]));
        }
        uint16_t parentWord = 0;
        uint16_t parent = 0;
        if (getParentSection(makeCodenum(src, c.sourceGroup, c.sourceEntry), true, &parent, true)) {
            const auto pa = decodeCodenum(parent);
            const uint16_t mapped = getCopyTarget(makeCodenum(src, pa.group, pa.entry));
            // A damaged parent word naming the entry itself is not copied.
            const uint16_t own = static_cast<uint16_t>((tg - 1) << 6 | (te - 1));
            if (!(mapped & 0x8000) && (mapped & 0x0FFF) != own)
                parentWord = static_cast<uint16_t>(0x8000 | (mapped & 0x0FFF));
        }
        copyEntry(td.group[tg - 1]->mutableBytes().data() + kGroupEntriesOffset + (te - 1) * kEntrySize,
                  entryBytes(*so.directory->group[c.sourceGroup - 1], c.sourceEntry), parentWord,
                  c.hasBody ? static_cast<uint32_t>(c.recordAt - groupAt[tg - 1]) : 0);
        td.group[tg - 1]->setEntryCount(static_cast<uint16_t>(te));
        td.state[tg - 1]->countOnDisk = static_cast<uint16_t>(te);  // the copy writes every group whole
    }
    th.version = td.groupCount <= kSmallProjectGroupLimit ? kSmallProjectFormatVersion : kProjectFormatVersion;
    for (unsigned g = 1; rc == 0 && g <= td.groupCount; ++g)
        rc = copy.writeAt(td.groupOffset[g - 1], td.group[g - 1]->bytes());
    if (rc == 0 && st.events->eventCount != 0)
        rc = copy.writeAt(kHeaderSize, std::span<const uint8_t>(store::writeEventRecord(*st.events->event[0])));
    if (rc == 0)
        rc = copy.writeAt(0, std::span<const uint8_t>(store::writeProjectHeader(th)));

    if (rc == 0 && !archive) {
        if (out.sync() != 0) {
            rc = kWriteFailed;
        } else {
            held.settleJournal();
            if (platform::renameReplacing(temp, target) != 0)
                rc = kWriteFailed;
            else
                held.replaced();
        }
    }
    if (rc != 0) {
        if (!archive && !temp.empty()) {
            out.close();
            platform::removeFile(temp);
        }
        return fail(rc);
    }

    st.fileEnd = st.committedLength = static_cast<uint32_t>(end);
    st.readAhead.drop();
    st.headerDirty = 0;
    st.temporary = 0;
    if (archive) {
        st.archive = archive;
    } else {
        // The slot keeps the handle that wrote the copy, and with it the
        // lock: after the rename it is the file at the target, so no other
        // program can take the project between the rename and the open.
        st.openMode = 2;
        st.file = std::make_unique<BinaryFile>(std::move(out));
    }
    held.close();

    releaseLinkedProjects(src);
    discardProject(src);
    if (slotOut)
        *slotOut = t;
    return kStoreOk;
}

}  // namespace orvalin::store
