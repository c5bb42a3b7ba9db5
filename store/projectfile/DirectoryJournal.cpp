// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/DirectoryJournal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/ByteCodec.h"
#include "platform/FileRegionLock.h"
#include "platform/FileResult.h"
#include "platform/FileSystem.h"
#include "store/projectfile/StoreResult.h"

namespace orvalin::store {

using platform::BinaryFile;

namespace {

constexpr char kJournalTag[8] = {'S', 'P', 'P', 'J', 'R', 'N', 'L', 0x1A};
// Overwrites the tag of a journal whose commit is on disk.
constexpr char kDoneTag[8] = {'S', 'P', 'P', 'J', 'D', 'O', 'N', 'E'};
constexpr size_t kJournalHead = 24;
constexpr size_t kJournalTrailer = 16;
constexpr size_t kRecordHead = 12;
constexpr size_t kJournalFirstPage = 4096;
// Directory records are at most a group long; anything larger is damage.
constexpr uint32_t kLargestRecord = kGroupSize;
// A commit journals at most the whole directory, as whole records or as
// entry pieces with their heads (a little more than the records they sit
// in); twice the directory holds either. A longer file is not a journal of
// ours, and is never read into memory.
constexpr uint64_t kDirectorySpace =
    kHeaderSize + kMaxEventRecords * kEventRecordSize + kMaxGroups * kGroupSize;
constexpr uint64_t kLargestJournal = kJournalHead + kJournalTrailer + 2 * kDirectorySpace;

// The region locks lie beyond any byte a project file can hold. The gate:
// a rewriter holds it exclusively for its whole rewrite; a reader holds it
// shared only while it takes the readers' byte, so that a rewriter waiting
// for the readers' byte is not kept out by a stream of new readers.
constexpr uint64_t kGateByte = 1ull << 62;
constexpr uint64_t kReadersByte = kGateByte + 1;

using Clock = std::chrono::steady_clock;

bool waitOver(Clock::time_point until) {
    if (Clock::now() >= until)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

uint64_t fnv1a64(std::span<const uint8_t> bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// True when the records hold every byte from `from` up to the journal's
// file length. Records may overlap; empty ones hold nothing.
bool holdsTail(const DirectoryJournal& j, uint64_t from) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(j.records.size());
    for (const auto& r : j.records)
        if (!r.bytes.empty())
            spans.emplace_back(r.offset, r.offset + r.bytes.size());
    std::sort(spans.begin(), spans.end());
    uint64_t reached = from;
    for (const auto& [begin, end] : spans) {
        if (reached >= j.fileLength || begin > reached)
            break;
        reached = std::max(reached, end);
    }
    return reached >= j.fileLength;
}

}  // namespace

std::string journalPathFor(const std::string& projectPath) { return projectPath + "-journal"; }

std::vector<uint8_t> writeDirectoryJournal(const DirectoryJournal& j) {
    size_t total = kJournalHead + kJournalTrailer;
    for (const auto& r : j.records)
        total += kRecordHead + r.bytes.size();
    platform::ByteWriter w(total);
    w.bytes(kJournalTag, sizeof kJournalTag);
    w.u32(kJournalFormatVersion);
    w.u32(static_cast<uint32_t>(j.records.size()));
    w.u64(j.fileLength);
    for (const auto& r : j.records) {
        w.u64(r.offset);
        w.u32(static_cast<uint32_t>(r.bytes.size()));
        w.bytes(r.bytes.data(), r.bytes.size());
    }
    w.u64(total);
    w.u64(fnv1a64(w.data()));
    return w.take();
}

RecordResult readDirectoryJournal(std::span<const uint8_t> bytes, DirectoryJournal& out) {
    if (bytes.size() < kJournalHead + kJournalTrailer)
        return {kShortRead, bytes.size()};
    if (std::memcmp(bytes.data(), kJournalTag, sizeof kJournalTag) != 0)
        return {kBadRecordTag, 0};
    // The trailer first: a journal cut short by a crash ends in record bytes.
    platform::ByteReader tail(bytes.subspan(bytes.size() - kJournalTrailer));
    const uint64_t total = tail.u64();
    const uint64_t sum = tail.u64();
    if (total != bytes.size())
        return {total > bytes.size() ? kShortRead : kBadRecordTag, bytes.size() - kJournalTrailer};
    if (sum != fnv1a64(bytes.first(bytes.size() - 8)))
        return {kBadRecordTag, bytes.size() - 8};

    platform::ByteReader in(bytes.first(bytes.size() - kJournalTrailer));
    in.skip(sizeof kJournalTag);
    if (in.u32() != kJournalFormatVersion)
        return {kBadRecordTag, 8};
    const uint32_t count = in.u32();
    DirectoryJournal j;
    j.fileLength = in.u64();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.offset();
        JournalRecord r;
        r.offset = in.u64();
        const uint32_t n = in.u32();
        // Compared without adding: an offset near 2^64 must not wrap into range.
        if (in.failed() || n > kLargestRecord || n > in.remaining() || r.offset > j.fileLength ||
            n > j.fileLength - r.offset)
            return {kBadRecordTag, at};
        r.bytes.resize(n);
        in.bytes(r.bytes.data(), n);
        j.records.push_back(std::move(r));
    }
    if (in.failed() || in.remaining() != 0)
        return {kBadRecordTag, in.offset()};
    out = std::move(j);
    return {};
}

int JournalFile::write(const std::string& journalPath, const DirectoryJournal& journal) {
    replacedStanding_ = state_ == State::Standing;
    // The kept file is written over while its name is there; a name gone
    // (removed by hand) is made again.
    const bool made = state_ == State::None || !file_.isOpen() || !platform::pathExists(journalPath);
    if (made) {
        file_.close();
        length_ = 0;
        if (file_.open(journalPath, BinaryFile::Mode::CreateTruncate) != 0) {
            remove(journalPath);
            return kOpenFailed;
        }
    }
    const std::vector<uint8_t> bytes = writeDirectoryJournal(journal);
    // The first page is written on its own. Written with the rest in one
    // large write, it would sit in the page cache as part of a large page
    // that outlives the journal's shrinking to a short one, and every later
    // write and sync of the short journal would go over the whole of it.
    const size_t head = std::min(bytes.size(), kJournalFirstPage);
    bool written = file_.writeAt(0, bytes.data(), head) == 0 &&
                   (head == bytes.size() || file_.writeAt(head, bytes.data() + head, bytes.size() - head) == 0);
    // A longer journal from before is cut to this one's length: its
    // trailer must end the file.
    if (written && length_ > bytes.size())
        written = file_.truncate(bytes.size()) == 0;
    if (written)
        written = file_.sync() == 0 && (!made || platform::syncParentFolder(journalPath) == 0);
    if (!written) {
        remove(journalPath);  // incomplete: the project is untouched
        return kWriteFailed;
    }
    length_ = bytes.size();
    state_ = State::Standing;
    return kStoreOk;
}

void JournalFile::finish(const std::string& journalPath) {
    if (state_ != State::Standing)
        return;
    if (replacedStanding_ || file_.writeAt(0, kDoneTag, sizeof kDoneTag) != 0) {
        remove(journalPath);
        return;
    }
    state_ = State::Kept;
}

void JournalFile::drop(const std::string& journalPath) {
    if (state_ == State::Kept)
        remove(journalPath);
}

void JournalFile::remove(const std::string& journalPath) {
    file_.close();
    length_ = 0;
    state_ = State::None;
    removeDirectoryJournal(journalPath);
}

void removeDirectoryJournal(const std::string& journalPath) {
    if (platform::removeFile(journalPath))
        platform::syncParentFolder(journalPath);
}

std::optional<DirectoryJournal> readCompleteJournal(const std::string& journalPath, uint64_t projectLength) {
    BinaryFile jf;
    if (jf.open(journalPath, BinaryFile::Mode::Read) != 0)
        return std::nullopt;
    // The size is checked before anything is allocated: a longer file is
    // not a journal of ours.
    const long long size = jf.size();
    if (size <= 0 || static_cast<uint64_t>(size) > kLargestJournal)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (jf.readSomeAt(0, bytes.data(), bytes.size()) != size)
        return std::nullopt;
    DirectoryJournal j;
    if (!readDirectoryJournal(bytes, j))
        return std::nullopt;
    // What a commit appended reached the disk before its journal did, or
    // travels in the journal; so a file shorter than the journal's length,
    // short of bytes the journal does not hold, is not the file it was
    // written for.
    if (projectLength < j.fileLength && !holdsTail(j, projectLength))
        return std::nullopt;
    return j;
}

int replayDirectoryJournal(const std::string& journalPath, BinaryFile& project, JournalReplay* what,
                           uint64_t* replayedLength) {
    if (what)
        *what = JournalReplay::None;
    if (!platform::pathExists(journalPath))
        return kStoreOk;
    // Readers of the directory wait while the records are written.
    DirectoryRewriteLock rewrite(project);
    if (!rewrite.held())
        return kWriteFailed;
    const long long projectLength = project.size();
    const std::optional<DirectoryJournal> complete =
        projectLength < 0 ? std::nullopt : readCompleteJournal(journalPath, static_cast<uint64_t>(projectLength));
    if (!complete) {
        removeDirectoryJournal(journalPath);
        if (what)
            *what = JournalReplay::Discarded;
        return kStoreOk;
    }
    const DirectoryJournal& j = *complete;
    for (const auto& r : j.records)
        if (project.writeAt(r.offset, r.bytes.data(), r.bytes.size()) != 0)
            return kWriteFailed;
    if (project.sync() != 0)
        return kWriteFailed;
    removeDirectoryJournal(journalPath);
    if (what)
        *what = JournalReplay::Replayed;
    if (replayedLength)
        *replayedLength = j.fileLength;
    return kStoreOk;
}

int recoverInterruptedCommit(const std::string& projectPath) {
    const std::string journal = journalPathFor(projectPath);
    if (!platform::pathExists(journal))
        return kStoreOk;
    BinaryFile project;
    if (project.open(projectPath, BinaryFile::Mode::ReadWrite) != 0 || !project.tryLockExclusive())
        return kStoreOk;
    return replayDirectoryJournal(journal, project);
}

}  // namespace orvalin::store

namespace orvalin::store {

DirectoryReadLock::DirectoryReadLock(const BinaryFile& project) : project_(project) {
    using platform::RegionLock;
    const auto until = Clock::now() + std::chrono::milliseconds(kDirectoryLockWaitMs);
    do {
        const RegionLock gate = platform::tryLockRegion(project_, kGateByte, 1, true);
        if (gate == RegionLock::Unsupported) {
            held_ = true;
            return;
        }
        if (gate == RegionLock::Busy)
            continue;
        const RegionLock readers = platform::tryLockRegion(project_, kReadersByte, 1, true);
        platform::unlockRegion(project_, kGateByte, 1);
        if (readers != RegionLock::Busy) {
            held_ = true;
            locked_ = readers == RegionLock::Taken;
            return;
        }
    } while (!waitOver(until));
}

DirectoryReadLock::~DirectoryReadLock() {
    if (locked_)
        platform::unlockRegion(project_, kReadersByte, 1);
}

DirectoryRewriteLock::DirectoryRewriteLock(const BinaryFile& project) : project_(project) {
    using platform::RegionLock;
    const auto until = Clock::now() + std::chrono::milliseconds(kDirectoryLockWaitMs);
    RegionLock gate;
    while ((gate = platform::tryLockRegion(project_, kGateByte, 1, false)) == RegionLock::Busy)
        if (waitOver(until))
            return;
    if (gate == RegionLock::Unsupported) {
        held_ = true;
        return;
    }
    // New readers are kept out from here; the ones reading now finish.
    RegionLock readers;
    while ((readers = platform::tryLockRegion(project_, kReadersByte, 1, false)) == RegionLock::Busy)
        if (waitOver(until)) {
            platform::unlockRegion(project_, kGateByte, 1);
            return;
        }
    held_ = true;
    locked_ = true;
}

DirectoryRewriteLock::~DirectoryRewriteLock() {
    if (locked_)
        platform::unlockRegion(project_, kGateByte, 2);
}

}  // namespace orvalin::store
