// SPDX-License-Identifier: GPL-3.0-or-later
// The store's side of the transaction record, and the commit of single
// changed section entries: the entries reach the file in place and the
// committed length moves past everything appended so far, so that a later
// discard of the project keeps them.
//
// An entry commit rewrites several pieces of the directory (entries, a
// group's entry count, the link to a new group). They go through the same
// side journal as a project commit (DirectoryJournal.h, and the order of
// writes and syncs at KRVPIO::writeDirectoryRecords): the few pieces, with
// the bodies appended since the last sync, are journaled and rewritten in
// place. A process that dies on the way, or a power cut, leaves a project
// that opens with all of the pieces or none of them. Dirty flags are cleared
// only once every piece is on disk.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"

namespace orvalin::store {

namespace {

// Numbered status texts shown while entries are written and after.
constexpr int kStatusWritingEntries = 203;
constexpr int kStatusEntriesWritten = 204;

// The codenum's group, slot bits included.
uint16_t groupKey(uint16_t codenum) { return codenum & 0x7FC0; }

// The pieces of the directory one entry commit rewrites, gathered from the
// in-memory records, each with the dirty flag it clears once it is on disk.
// A piece whose flag is clear is left out, as is a piece already gathered.
class EntryWrites {
public:
    explicit EntryWrites(KRVPIO& io) : io_(io) {}

    void entry(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        SectionGroupState* st = io_.groupState(a.slot, a.group);
        if (!st || !st->entryDirty[a.entry - 1])
            return;
        const auto bytes = io_.group(a.slot, a.group)->entryBytes(a.entry);
        add(groupAt(a) + kGroupEntriesOffset + (a.entry - 1) * uint64_t(kEntrySize),
            std::vector<uint8_t>(bytes.begin(), bytes.end()), &st->entryDirty[a.entry - 1]);
    }

    // The group's entry count. Entries past the count the file holds are
    // new: each one not yet on disk goes with the count, so that the file
    // never counts an entry whose bytes it lacks (a blank entry after a
    // crash or a discard). They all have their bodies already: an entry is
    // only kept in the directory once its body is stored.
    void count(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        SectionGroupState* st = io_.groupState(a.slot, a.group);
        if (!st || !st->countDirty)
            return;
        const SectionGroup& grp = *io_.group(a.slot, a.group);
        const unsigned n = grp.entryCount();
        for (unsigned e = unsigned(st->countOnDisk) + 1; e <= n; ++e)
            entry(makeCodenum(a.slot, a.group, e));
        const auto bytes = grp.bytes().subspan(kGroupCountOffset, 2);
        if (add(groupAt(a) + kGroupCountOffset, std::vector<uint8_t>(bytes.begin(), bytes.end()), &st->countDirty))
            counts_.push_back({st, static_cast<uint16_t>(n)});
    }

    // Everything the file needs to reach the codenum's group: the link of
    // every group before it that is not on disk yet, and the count (with
    // the new entries) of every group before it that grew. A group appended
    // since the last commit is otherwise out of the chain, and so is every
    // group after it: an entry in the third new group would be lost with
    // the first new group's link. The earlier groups fill up before a later
    // one is made, so the file holds whole groups before the codenum's group.
    void chainTo(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        for (unsigned g = 1; g < a.group; ++g) {
            count(makeCodenum(a.slot, g, 1));
            link(makeCodenum(a.slot, g + 1, 1));
        }
    }

    // Hands the gathered pieces to write (the journaled rewrite, which takes
    // them over) and marks them clean when it succeeds. A slot without a
    // file writes nothing and keeps its flags. Callers have made sure the
    // slot accepts changes.
    template <typename Write>
    int writeThrough(int s, Write&& write) {
        if (journal_.records.empty())
            return kStoreOk;
        const ProjectSlot& sl = io_.slot(s);
        if (!sl.file)
            return kStoreOk;
        journal_.fileLength = sl.fileEnd;
        for (const auto& r : journal_.records)
            journal_.fileLength = std::max<uint64_t>(journal_.fileLength, r.offset + r.bytes.size());
        if (const int rc = write(std::move(journal_)); rc != 0)
            return rc;
        for (uint32_t* flag : clears_)
            *flag = 0;
        for (const auto& [state, n] : counts_)
            state->countOnDisk = n;
        return kStoreOk;
    }

    // writeThrough, after which the committed length moves past everything
    // appended so far and the status line says the entries are written.
    template <typename Write>
    int commit(int s, Write&& write) {
        if (const int rc = writeThrough(s, std::forward<Write>(write)); rc != 0)
            return rc;
        io_.setCommittedLength(s);
        platform::messageSink().statusString(kStatusEntriesWritten);
        return kStoreOk;
    }

private:
    // The link of the group before the codenum's group, which leads to it.
    void link(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        if (a.group < 2)
            return;
        SectionGroupState* previous = io_.groupState(a.slot, a.group - 1);
        if (!previous || !io_.groupState(a.slot, a.group) || !previous->nextLinkDirty)
            return;
        const auto& offsets = io_.slot(a.slot).directory->groupOffset;
        std::vector<uint8_t> b(4);
        platform::storeU32(b.data(), offsets[a.group - 1] - offsets[a.group - 2]);
        add(uint64_t(offsets[a.group - 2]) + kGroupLinkOffset, std::move(b), &previous->nextLinkDirty);
    }

    uint64_t groupAt(const SectionAddress& a) const {
        return io_.slot(a.slot).directory->groupOffset[a.group - 1];
    }
    // False when the piece is gathered already.
    bool add(uint64_t offset, std::vector<uint8_t> bytes, uint32_t* flag) {
        if (std::find(clears_.begin(), clears_.end(), flag) != clears_.end())
            return false;
        journal_.records.push_back({offset, std::move(bytes)});
        clears_.push_back(flag);
        return true;
    }

    KRVPIO& io_;
    DirectoryJournal journal_;
    std::vector<uint32_t*> clears_;
    std::vector<std::pair<SectionGroupState*, uint16_t>> counts_;  // count on disk once written
};

}  // namespace

int KRVPIO::openTransaction(uint16_t kind) {
    TransactionRecord* t = transactionRecord_;
    if (!t || !t->enabled)
        return 1;
    return t->open(kind, TransactionRecord::kStorePhase) ? 1 : 0;
}

int KRVPIO::endTransaction(int kind) {
    return transactionRecord_ ? transactionRecord_->endTransaction(kind) : 1;
}

int KRVPIO::closeTransactionSectionProperties(uint16_t codenum) {
    TransactionRecord* t = transactionRecord_;
    const uint16_t kind = t ? t->kind : 0;
    if (t && t->enabled) {
        if (!t->isOpen())
            return kNoTransaction;
        t->kind = 0;
        t->phase = 0;
    }
    const int s = decodeCodenum(codenum).slot;
    if ((codenum & 0x8000) || !isValidSlot(s) || !slots_[s - 1].autoSave)
        return kStoreOk;
    const int rc = saveSectionEntry(codenum);
    if (rc != 0) {
        const std::string name(TransactionRecord::transactionKindName(kind));
        char text[256];
        std::snprintf(text, sizeof text,
                      "KRVPIO::closeTransactionSectionProperties - Error auto-saving '%s', rc=%d.",
                      name.c_str(), rc);
        platform::MessageBoxRequest box;
        box.text = text;
        box.buttons = platform::MsgButtons::Ok;
        box.icon = platform::MsgIcon::Warning;
        platform::messageSink().messageBox(box);
    }
    return rc;
}

int KRVPIO::saveSectionEntry(uint16_t codenum) {
    const int s = decodeCodenum(codenum).slot;
    if (!isValidSlot(s))
        return kBadSlot;
    // A read-only project keeps the edit in memory; that is no failure.
    if (!acceptsChanges(s))
        return kStoreOk;
    if (!sectionExists(codenum))
        return kStoreOk;
    const auto a = decodeCodenum(codenum);
    uint32_t& dirty = groupState(s, a.group)->entryDirty[a.entry - 1];
    const bool wasDirty = dirty != 0;
    EntryWrites writes(*this);
    writes.entry(codenum);  // nothing when the entry is not dirty
    const auto rewrite = [&](DirectoryJournal j) { return writeDirectoryRecords(s, std::move(j)); };
    if (const int rc = writes.writeThrough(s, rewrite); rc != 0)
        return rc;
    // The entry now on disk may name a body appended since the last commit:
    // a discard must not cut that body off again.
    const ProjectSlot& sl = slots_[s - 1];
    const uint32_t body = group(s, a.group)->recordOffset(a.entry);
    if (wasDirty && !dirty && body != 0 &&
        uint64_t(sl.directory->groupOffset[a.group - 1]) + body >= sl.committedLength)
        setCommittedLength(s);
    return kStoreOk;
}

int KRVPIO::commitSection(uint16_t codenum, uint16_t second) {
    const int s = decodeCodenum(codenum).slot;
    if (!isValidSlot(s))
        return kBadSlot;
    const bool withSecond = !(second & 0x8000);
    const int s2 = decodeCodenum(second).slot;
    // Both entries belong to one project; a second one in a project that may
    // not be written is refused as well.
    if (!acceptsChanges(s) || (withSecond && isValidSlot(s2) && !acceptsChanges(s2)))
        return kStoreOk;
    platform::messageSink().statusString(kStatusWritingEntries);
    // Callers name two entries of one project; a second entry of another
    // project is written first, through that project's own journal.
    if (withSecond && s2 != s && sectionExists(second)) {
        EntryWrites other(*this);
        other.entry(second);
        if (const int rc =
                other.writeThrough(s2, [&](DirectoryJournal j) { return writeDirectoryRecords(s2, std::move(j)); });
            rc != 0)
            return rc;
    }
    EntryWrites writes(*this);
    if (withSecond && s2 == s && sectionExists(second))
        writes.entry(second);
    if (sectionExists(codenum))
        writes.entry(codenum);
    writes.count(codenum);
    writes.chainTo(codenum);
    return writes.commit(s, [&](DirectoryJournal j) { return writeDirectoryRecords(s, std::move(j)); });
}

int KRVPIO::commitSections(const CodenumList& list, bool writeGroups) {
    // Only the items the list really holds are read.
    const size_t n = std::min(list.size(), list.items.size());
    size_t firstAt = 0;
    while (firstAt < n && (list.items[firstAt] & 0x8000))
        ++firstAt;
    if (firstAt == n)
        return kStoreOk;
    const uint16_t first = static_cast<uint16_t>(list.items[firstAt]);
    const int s = decodeCodenum(first).slot;
    if (!isValidSlot(s))
        return kBadSlot;
    if (!acceptsChanges(s))
        return kStoreOk;
    platform::messageSink().statusString(kStatusWritingEntries);

    EntryWrites writes(*this);
    bool any = false;
    uint16_t previous = 0;
    for (size_t i = firstAt; i < n; ++i) {
        const uint16_t c = static_cast<uint16_t>(list.items[i]);
        // Holes, and entries of another project, whose read-only state and
        // committed length this commit does not look after.
        if ((c & 0x8000) || decodeCodenum(c).slot != s)
            continue;
        if (writeGroups) {
            if (any && groupKey(c) != groupKey(previous)) {
                writes.count(previous);
                writes.chainTo(c);
            } else if (!any) {
                // The first group's chain too: without it a group appended
                // since the last commit is out of the chain that the
                // committed length now keeps.
                writes.chainTo(c);
            }
        }
        if (sectionExists(c))
            writes.entry(c);
        previous = c;
        any = true;
    }
    if (writeGroups) {
        writes.count(previous);
        writes.chainTo(previous);
    }
    return writes.commit(s, [&](DirectoryJournal j) { return writeDirectoryRecords(s, std::move(j)); });
}

void KRVPIO::setCommittedLength(int s) {
    if (!isValidSlot(s))
        return;
    ProjectSlot& sl = slots_[s - 1];
    sl.committedLength = sl.fileEnd;
    // A project created at the caller's path now has committed contents of
    // its own there: it is no longer a temporary file that a discard deletes.
    if (sl.file && !sl.privateTemporary)
        sl.temporary = 0;
}

}  // namespace orvalin::store
