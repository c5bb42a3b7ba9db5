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
constexpr size_t kStampAt = 456;
constexpr size_t kRecordOffsetAt = 476;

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

// Sequential output of a save-as, gathered into large writes.
class CopyOutput {
public:
    CopyOutput(BinaryFile* file, ProjectArchive* archive) : file_(file), archive_(archive) {
        buffer_.reserve(kCopyBuffer);
    }
    int put(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        if (buffer_.size() + n > kCopyBuffer) {
            if (const int rc = flush(); rc != 0)
                return rc;
        }
        if (n >= kCopyBuffer)
            return emit(p, n);
        buffer_.insert(buffer_.end(), p, p + n);
        return kStoreOk;
    }
    int put(const std::vector<uint8_t>& bytes) { return put(bytes.data(), bytes.size()); }
    int flush() {
        if (buffer_.empty())
            return kStoreOk;
        const int rc = emit(buffer_.data(), buffer_.size());
        buffer_.clear();
        return rc;
    }
    uint64_t position() const { return at_ + buffer_.size(); }

private:
    int emit(const uint8_t* p, size_t n) {
        const int rc = file_ ? file_->writeAt(at_, p, n) : archive_->writeAt(at_, p, n);
        if (rc != 0)
            return kWriteFailed;
        at_ += n;
        return kStoreOk;
    }
    BinaryFile* file_;
    ProjectArchive* archive_;
    std::vector<uint8_t> buffer_;
    uint64_t at_ = 0;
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

int KRVPIO::isEntryKept(int s, unsigned g, unsigned e, int* dropped) const {
    return keptEntry(s, g, e, dropped, nullptr, nullptr);
}

int KRVPIO::keptEntry(int s, unsigned g, unsigned e, int* dropped, SectionRecordHeader* recordOut,
                      int* recordResult) const {
    if (recordResult)
        *recordResult = 1;  // no body read
    const SectionGroup* grp = group(s, g);
    if (!grp || e < 1 || e > grp->entryCount())
        return 0;
    const uint8_t* b = grp->bytes().data() + kGroupEntriesOffset + (e - 1) * kEntrySize;
    const bool stamped = b[kStampAt] != 0;
    const uint32_t state = platform::loadU32(b + kStateAt);
    const uint32_t type = platform::loadU32(b + kTypeAt);
    const uint8_t flags = b[kFlagsAt];
    if (stamped && state == kStateSuperseded)
        return 0;
    if (!(type == kTypeExternal && !(flags & kFlagExternalBody))) {
        const uint32_t offset = platform::loadU32(b + kRecordOffsetAt);
        SectionRecordHeader h;
        const int rc = offset == 0 ? kNoStoredBody
                                   : readSectionRecord(s, slots_[s - 1].directory->groupOffset[g - 1] + offset,
                                                       &h, nullptr, nullptr, nullptr);
        if (rc != 0)
            return 0;
        if (recordOut)
            *recordOut = h;
        if (recordResult)
            *recordResult = 0;
    }
    if (!stamped)
        return 1;
    if (flags & kFlagsDroppedVersions) {
        if (dropped)
            ++*dropped;
        return 0;
    }
    if (platform::loadU32(b + kRoleAt) == kRoleLeftOutWhenStamped || state == kStateTemporaryContents)
        return 0;
    return 1;
}

namespace {

// One entry of the copy: where it comes from and what its body takes.
struct CopiedEntry {
    unsigned sourceGroup = 0;
    unsigned sourceEntry = 0;
    bool hasBody = false;
    SectionRecordHeader record;
    uint64_t sourceBodyAt = 0;  // file offset of part 1 in the source
};

// Writes the copy laid out in target: the header, the event record, then
// each group followed by the bodies of its entries in entry order. A body
// is copied as stored, behind a fresh record header that keeps its format line.
int writeCompactCopy(const ProjectSlot& source, const ProjectSlot& target, const std::vector<CopiedEntry>& kept,
                     BinaryFile* file, ProjectArchive* archive) {
    CopyOutput out(file, archive);
    if (const int rc = out.put(store::writeProjectHeader(*target.header)); rc != 0)
        return rc;
    if (target.events->eventCount == 0)
        return out.flush();
    if (const int rc = out.put(store::writeEventRecord(*target.events->event[0])); rc != 0)
        return rc;
    const GroupDirectory& td = *target.directory;
    std::vector<uint8_t> body;
    static const uint8_t kPadding[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (size_t k = 0; k < kept.size(); ++k) {
        const unsigned tg = static_cast<unsigned>(k / kEntriesPerGroup) + 1;
        if (k % kEntriesPerGroup == 0) {
            if (out.position() != td.groupOffset[tg - 1])
                return kWriteFailed;
            if (const int rc = out.put(writeSectionGroup(*td.group[tg - 1])); rc != 0)
                return rc;
        }
        const CopiedEntry& c = kept[k];
        if (!c.hasBody)
            continue;
        SectionRecordHeader h;
        h.len1 = c.record.len1;
        h.len2 = c.record.len2;
        h.formatLine = c.record.formatLine;
        // The stored lengths were checked against the source file before the
        // copy was laid out; the body is still copied piece by piece, so no
        // stored length ever sizes memory.
        const uint64_t n = uint64_t(h.len1) + h.len2;
        if (!source.file || c.sourceBodyAt + n > source.fileEnd)
            return kShortRead;
        if (const int rc = out.put(writeSectionRecordHeader(h)); rc != 0)
            return rc;
        for (uint64_t done = 0; done < n;) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, kCopyBuffer));
            body.resize(piece);
            if (const int rc = source.file->readAt(c.sourceBodyAt + done, body.data(), piece); rc != 0)
                return rc == platform::kFileShortRead ? kShortRead : kReadFailed;
            if (const int rc = out.put(body.data(), piece); rc != 0)
                return rc;
            done += piece;
        }
        if (const size_t pad = static_cast<size_t>((16 - n % 16) % 16); pad != 0)
            if (const int rc = out.put(kPadding, pad); rc != 0)
                return rc;
    }
    return out.flush();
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

    // Which entries are kept, and their places in the copy: the k-th kept
    // entry becomes entry k % 64 + 1 of group k / 64 + 1. Every decision is
    // made before any parent is looked up, so a parent later in the
    // directory is mapped as well as an earlier one.
    std::vector<CopiedEntry> kept;
    int dropped = 0;
    for (unsigned g = 1; g <= so.directory->groupCount; ++g) {
        SectionGroupState& gs = *so.directory->state[g - 1];
        for (unsigned e = 1; e <= so.directory->group[g - 1]->entryCount(); ++e) {
            CopiedEntry c;
            int recordRead = 1;
            if (!keptEntry(src, g, e, &dropped, &c.record, &recordRead)) {
                gs.copyMap[e - 1] = 0x8000;
                continue;
            }
            if (gs.workData[e - 1])
                return fail(kCheckedOut);
            c.sourceGroup = g;
            c.sourceEntry = e;
            const uint32_t offset = so.directory->group[g - 1]->recordOffset(e);
            if (offset != 0) {
                const uint64_t at = uint64_t(so.directory->groupOffset[g - 1]) + offset;
                if (recordRead != 0)  // an external entry kept without its check
                    if (const int rc = readSectionRecord(src, static_cast<uint32_t>(at), &c.record, nullptr,
                                                         nullptr, nullptr);
                        rc != 0)
                        return fail(rc);
                c.hasBody = true;
                c.sourceBodyAt = at + kSectionRecordHeaderSize;
                // A damaged length is found here, before anything is laid
                // out or allocated: the body must lie inside the file.
                if (c.sourceBodyAt + c.record.len1 + c.record.len2 > so.fileEnd)
                    return fail(kShortRead);
            }
            const size_t k = kept.size();
            if (k >= kMaxGroups * kEntriesPerGroup)
                return fail(kGroupsFull);
            gs.copyMap[e - 1] = static_cast<uint16_t>((k / kEntriesPerGroup) << 6 | (k % kEntriesPerGroup));
            kept.push_back(c);
        }
    }

    // The directory of the copy, with every offset fixed before a byte is written.
    GroupDirectory& td = *st.directory;
    uint64_t end = kHeaderSize;
    if (!kept.empty()) {
        st.events->eventCount = 1;
        st.events->event[0] = std::make_unique<EventRecord>();
        st.events->eventOffset[0] = static_cast<uint32_t>(end);
        end += kEventRecordSize;
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const CopiedEntry& c = kept[k];
        const unsigned tg = static_cast<unsigned>(k / kEntriesPerGroup) + 1;
        const unsigned te = static_cast<unsigned>(k % kEntriesPerGroup) + 1;
        if (te == 1) {
            td.groupCount = static_cast<uint16_t>(tg);
            td.group[tg - 1] = std::make_unique<SectionGroup>(defaultLayout_);
            td.state[tg - 1] = std::make_unique<SectionGroupState>();
            td.groupOffset[tg - 1] = static_cast<uint32_t>(end);
            if (tg >= 2)
                td.group[tg - 2]->setLink(static_cast<uint32_t>(end - td.groupOffset[tg - 2]));
            end += kGroupSize;
        }
        const SectionEntry se = so.directory->group[c.sourceGroup - 1]->entry(c.sourceEntry);
        SectionEntry ne;
        ne.descriptor = se.descriptor;
        if (ne.descriptor.type == int32_t(kTypeLink))
            ne.descriptor.type = kTypeCopiedLink;
        if (ne.descriptor.type == int32_t(kTypeCheckInKind))
            ne.descriptor.type = 0;
        ne.stamp = se.stamp;
        ne.format = se.format;
        ne.layout = se.layout;
        ne.kept450 = se.kept450;
        ne.copySerial = se.copySerial;
        uint16_t parent = 0;
        if (getParentSection(makeCodenum(src, c.sourceGroup, c.sourceEntry), true, &parent, true)) {
            const auto pa = decodeCodenum(parent);
            const uint16_t mapped = getCopyTarget(makeCodenum(src, pa.group, pa.entry));
            // A damaged parent word naming the entry itself is not copied.
            const uint16_t own = static_cast<uint16_t>((tg - 1) << 6 | (te - 1));
            if (!(mapped & 0x8000) && (mapped & 0x0FFF) != own)
                ne.parentWord = static_cast<uint16_t>(0x8000 | (mapped & 0x0FFF));
        }
        if (c.hasBody) {
            ne.recordOffset = static_cast<uint32_t>(end - td.groupOffset[tg - 1]);
            end += sectionRecordSpace(c.record.len1, c.record.len2);
        }
        td.group[tg - 1]->setEntry(te, ne);
        td.group[tg - 1]->setEntryCount(static_cast<uint16_t>(te));
        td.state[tg - 1]->countOnDisk = static_cast<uint16_t>(te);  // the copy writes every group whole
        if (end > kMaxProjectFileLength)
            return fail(kWriteFailed);
    }
    th.version = td.groupCount <= kSmallProjectGroupLimit ? kSmallProjectFormatVersion : kProjectFormatVersion;

    // Write the copy: into the caller's archive, or into a new file beside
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
            const auto held = platform::fileStatus(out);
            const auto atPath = platform::fileStatus(*made);
            if (locked && held && atPath && held->sameFileAs(*atPath)) {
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
    int rc = writeCompactCopy(so, st, kept, archive ? nullptr : &out, archive);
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
