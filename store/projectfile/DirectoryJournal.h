// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The side journal of a commit: the directory records a commit is about to
// rewrite in place, kept in a file beside the project ("<project>-journal")
// while the rewrite runs. A project commit journals whole records; an entry
// commit journals only the pieces it rewrites (entries of 512 bytes, a
// group's 2-byte entry count, a group's 4-byte link). The bytes appended to
// the project since it was last synced (new bodies and groups) may travel
// in the journal too, as records of their own ahead of the directory's.
//
// A commit writes and syncs the journal, then rewrites the records in place
// and syncs the project (ProjectCommit.cpp gives the order and why it is
// safe at every point). Whatever the moment a process dies or the power
// goes, the project file together with its journal holds either the last
// committed directory (no journal, or an incomplete one that is thrown away)
// or the new one (a complete journal that the next open replays). The
// ".spp" format itself is unchanged: a program that knows nothing of
// journals reads a project whose last commit finished exactly as before.
//
// A writer keeps its journal file from one commit to the next, so that a
// commit neither creates nor removes a file (and need not sync the folder):
// once a commit is on disk its journal is marked done by overwriting the
// tag with "SPPJDONE", without a sync. A journal marked done reads as no
// journal (a wrong tag), to this program and to one that knows nothing of
// the mark. Should the power take the mark, the complete journal is
// replayed at the next open, which writes the bytes the file already holds.
// The writer removes the file when it closes the project.
//
// Journal file (little-endian):
//   OFFSET  SIZE  DESCRIPTION
//        0     8  "SPPJRNL" 0x1A ("SPPJDONE" once marked done)
//        8     4  journal format version (1)
//       12     4  number of records n
//       16     8  length of the project file the records belong to (its
//                 end when the journal was written; bodies up to it are on
//                 disk or among the records)
//       24     .  n records: offset (8), length (4), the bytes
//      end-16  8  total journal length, this trailer included
//      end-8   8  FNV-1a 64 checksum of every byte before it
//
// A journal is complete when its tag, version, length and checksum hold. It
// belongs to a project file at least fileLength long, or to a shorter one
// when its records hold every byte from the file's end up to fileLength (the
// appended bytes a power cut took, which the journal carries).
//
// Only the project's writer (the holder of its exclusive lock) writes,
// marks, replays or removes a journal.
//
// Readers of the directory (programs that have the project open for reading
// only) are kept apart from the rewrite by region locks on the project file
// (DirectoryReadLock, DirectoryRewriteLock): the writer holds its lock from
// before the journal is written until it is marked done or removed, so a
// reader sees the file either before the rewrite or after it, or with a
// complete journal beside it, and
// reads the journal's records over the file's (the new directory). A journal
// left by a writer that died, or whose rewrite failed, is read the same way.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/BinaryFile.h"
#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

constexpr uint32_t kJournalFormatVersion = 1;

struct JournalRecord {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const JournalRecord&) const = default;
};

struct DirectoryJournal {
    uint64_t fileLength = 0;
    std::vector<JournalRecord> records;
    bool operator==(const DirectoryJournal&) const = default;
};

// "<projectPath>-journal".
std::string journalPathFor(const std::string& projectPath);

// Decodes a journal. -54 when it ends early (a journal cut off by a crash),
// -31 for a wrong tag, version, record bounds or checksum; the offset says
// where. Records reaching past fileLength are refused (-31) too.
RecordResult readDirectoryJournal(std::span<const uint8_t> bytes, DirectoryJournal& out);
std::vector<uint8_t> writeDirectoryJournal(const DirectoryJournal& journal);

// The journal file of one writer, kept beside its project from one commit
// to the next. It stays open while kept: a commit then neither makes nor
// removes a name (which would need the folder synced), nor looks at the
// file's size or times (a look at a file's times makes the kernel give the
// file's next write a finer time, and the sync of its data then has the
// inode to write as well).
//
// States, and the function for each change:
//   None      no journal of this writer's beside the project
//   Standing  complete, standing for records a commit writes in place, or
//             failed to write (then until a commit succeeds, a discard or
//             the next open finishes it)
//   Kept      marked done ("SPPJDONE"), open for the next commit
//   write:  any state -> Standing; None when it fails (the file removed)
//   finish: Standing -> Kept; None when the journal it replaced stood for
//           a failed commit (its space goes back: a full disk is the usual
//           failure) or when it cannot be marked (the file removed)
//   drop:   Kept -> None (the file removed); a standing journal stays
class JournalFile {
public:
    enum class State : uint8_t { None, Standing, Kept };

    State state() const { return state_; }
    // Writes the journal at journalPath and syncs it: over the kept or
    // standing file when it is still there, else into a new file (replacing
    // whatever is at the path) whose folder is synced too, so that its name
    // is on disk before the project is touched. 0, -48 or -55.
    int write(const std::string& journalPath, const DirectoryJournal& journal);
    // The journal's records are on disk in the project: marks it done,
    // without a sync.
    void finish(const std::string& journalPath);
    void drop(const std::string& journalPath);

private:
    void remove(const std::string& journalPath);

    platform::BinaryFile file_;
    uint64_t length_ = 0;  // of the open file
    State state_ = State::None;
    bool replacedStanding_ = false;
};

// What replayDirectoryJournal did.
enum class JournalReplay {
    None,       // no journal
    Discarded,  // incomplete, marked done or not this file's: removed, the project unchanged
    Replayed,   // complete: its records are in the project, synced, the journal removed
};

// Applies the journal at journalPath to project, which the caller holds open
// for writing under its exclusive lock. A complete journal whose length fits
// the file is written in place and synced, then removed; anything else is
// removed unapplied. *replayedLength receives the journal's file length when
// it was replayed. 0, or -55 (the journal is kept for the next try).
int replayDirectoryJournal(const std::string& journalPath, platform::BinaryFile& project,
                           JournalReplay* what = nullptr, uint64_t* replayedLength = nullptr);

// The journal at journalPath when it is complete and fits a project file of
// projectLength bytes: the records that stand for the project's directory.
// Nothing for a missing, incomplete, done or foreign journal.
std::optional<DirectoryJournal> readCompleteJournal(const std::string& journalPath, uint64_t projectLength);

// Keeps a reader of a project's directory apart from a rewrite in place,
// from construction to destruction. It waits for a rewrite under way (at
// most kDirectoryLockWaitMs); held() is false when it had to give up. A file
// system without region locks leaves the reader unguarded (held).
class DirectoryReadLock {
public:
    explicit DirectoryReadLock(const platform::BinaryFile& project);
    ~DirectoryReadLock();
    DirectoryReadLock(const DirectoryReadLock&) = delete;
    DirectoryReadLock& operator=(const DirectoryReadLock&) = delete;
    bool held() const { return held_; }
    // The file is closed (which ends its locks) before the lock object goes.
    void forget() { locked_ = false; }

private:
    const platform::BinaryFile& project_;
    bool held_ = false;
    bool locked_ = false;
};

// The writer's side: waits until no reader reads the directory and keeps
// new readers out; held() is false when readers kept it out too long.
class DirectoryRewriteLock {
public:
    explicit DirectoryRewriteLock(const platform::BinaryFile& project);
    ~DirectoryRewriteLock();
    DirectoryRewriteLock(const DirectoryRewriteLock&) = delete;
    DirectoryRewriteLock& operator=(const DirectoryRewriteLock&) = delete;
    bool held() const { return held_; }

private:
    const platform::BinaryFile& project_;
    bool held_ = false;
    bool locked_ = false;
};

constexpr int kDirectoryLockWaitMs = 20000;

// Finishes or throws away the journal of a commit that another run left half
// done, before the project at projectPath is opened. Only a process that can
// take the project's exclusive lock touches the journal: while a writer holds
// it, its commit may be running and the journal is left alone. 0 (nothing to
// do, done, or not ours to do), or -55 when a complete journal could not be
// written into the project (the journal is kept).
int recoverInterruptedCommit(const std::string& projectPath);

// Removes the journal and syncs its folder so that it does not come back.
void removeDirectoryJournal(const std::string& journalPath);

}  // namespace orvalin::store
