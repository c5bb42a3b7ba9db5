// SPDX-License-Identifier: GPL-3.0-or-later
// The store's side of the transaction record, and the commit of single
// changed section entries: the entries reach the file in place and the
// committed length moves past everything appended so far, so that a later
// discard of the project keeps them.

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/MessageSink.h"
#include "store/KRVPIO.h"
#include "store/TransactionRecord.h"

namespace orvalin::store {

namespace {

// Numbered status texts shown while entries are written and after.
constexpr int kStatusWritingEntries = 203;
constexpr int kStatusEntriesWritten = 204;

// The codenum's group, slot bits included.
uint16_t groupKey(uint16_t codenum) { return codenum & 0x7FC0; }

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
    // A read-only project is not an auto-save failure: the user opened it so.
    if (rc != 0 && rc != kWriteRefusedReadOnly) {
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

namespace {
bool readOnly(const ProjectSlot& sl) { return sl.header->readOnly && !sl.saveEvenIfReadOnly; }
}  // namespace

int KRVPIO::saveSectionEntry(uint16_t codenum) {
    const int s = decodeCodenum(codenum).slot;
    if (!isValidSlot(s))
        return kBadSlot;
    if (readOnly(slots_[s - 1]))
        return kWriteRefusedReadOnly;
    if (!sectionExists(codenum))
        return kStoreOk;
    return writeSectionEntry(codenum);  // nothing when the entry is not dirty
}

int KRVPIO::commitSection(uint16_t codenum, uint16_t second) {
    const int s = decodeCodenum(codenum).slot;
    if (!isValidSlot(s))
        return kBadSlot;
    const bool withSecond = !(second & 0x8000);
    const int s2 = decodeCodenum(second).slot;
    // Both entries belong to one project; a second one in a project that may
    // not be written is refused as well.
    if (readOnly(slots_[s - 1]) || (withSecond && isValidSlot(s2) && readOnly(slots_[s2 - 1])))
        return kWriteRefusedReadOnly;
    platform::messageSink().statusString(kStatusWritingEntries);
    int rc = kStoreOk;
    if (withSecond && sectionExists(second))
        rc = writeSectionEntry(second);
    if (rc == 0 && sectionExists(codenum))
        rc = writeSectionEntry(codenum);
    if (rc == 0)
        rc = writeGroupCount(codenum);
    if (rc == 0)
        rc = writeGroupLink(codenum);
    if (rc != 0)
        return rc;
    setCommittedLength(s);
    platform::messageSink().statusString(kStatusEntriesWritten);
    return kStoreOk;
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
    if (readOnly(slots_[s - 1]))
        return kWriteRefusedReadOnly;
    platform::messageSink().statusString(kStatusWritingEntries);

    int rc = kStoreOk;
    bool any = false;
    uint16_t previous = 0;
    for (size_t i = firstAt; i < n; ++i) {
        const uint16_t c = static_cast<uint16_t>(list.items[i]);
        // Holes, and entries of another project, whose read-only state and
        // committed length this commit does not look after.
        if ((c & 0x8000) || decodeCodenum(c).slot != s)
            continue;
        if (rc == 0 && writeGroups) {
            if (any && groupKey(c) != groupKey(previous)) {
                rc = writeGroupCount(previous);
                if (rc == 0)
                    rc = writeGroupLink(c);
            } else if (!any) {
                // The first group's link too: without it a group appended
                // since the last commit is out of the chain that the
                // committed length now keeps.
                rc = writeGroupLink(c);
            }
        }
        if (rc == 0 && sectionExists(c))
            rc = writeSectionEntry(c);
        previous = c;
        any = true;
    }
    if (rc != 0)
        return rc;
    if (writeGroups) {
        rc = writeGroupCount(previous);
        if (rc == 0)
            rc = writeGroupLink(previous);
        if (rc != 0)
            return rc;
    }
    setCommittedLength(s);
    platform::messageSink().statusString(kStatusEntriesWritten);
    return kStoreOk;
}

void KRVPIO::setCommittedLength(int s) {
    if (isValidSlot(s))
        slots_[s - 1].committedLength = slots_[s - 1].fileEnd;
}

}  // namespace orvalin::store
