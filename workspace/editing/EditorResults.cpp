// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/EditorResults.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/SectionFormats.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/editing/COrvalinDoc.h"

#include <cstdio>

namespace orvalin::workspace {

using store::kRoleOwnData;

namespace {

constexpr uint16_t kSaveSectEdit = 10;
constexpr uint16_t kClosSectEdit = 11;
constexpr uint16_t kDiscSectEdit = 12;
constexpr uint16_t kSetPageCount = 22;
constexpr uint16_t kSetPageWidth = 23;

}  // namespace

// fmt must take a string and then an int, in that order. Text beyond 511 characters is cut off,
// not overrun.
std::string format(const char* fmt, const std::string& text, int rc) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, text.c_str(), rc);
    return buf;
}

std::string format(const char* fmt, int rc) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, rc);
    return buf;
}

void warn(const std::string& text) {
    platform::messageSink().messageBox({text, "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
}

void warnId(int id) { warn(platform::numberedStrings().text(id)); }

// op runs in every case; only the label is conditional. Without a record, with a disabled one, or
// inside a transaction that is already open, it runs unlabelled or under the outer transaction,
// which this call then leaves open for its owner.
int labelledStoreCall(store::KRVPIO& io, uint16_t kind, const std::function<int()>& op) {
    store::TransactionRecord* t = io.transactionRecord();
    const bool mine = t && t->enabled && !t->isOpen() && t->open(kind, store::TransactionRecord::kStorePhase);
    const int rc = op();
    // op may itself have ended or changed the transaction, so it is ended here only while it still
    // carries this kind.
    if (mine && t->kind == kind)
        t->endTransaction(kind);
    return rc;
}

// Null when the code has no entry, when no document is marked there, or when the marked object is
// of another type.
COrvalinDoc* markedEditorDocument(const store::KRVPIO& io, uint16_t code) {
    const store::EntryAt r = store::entryAt(io, code);
    return r ? dynamic_cast<COrvalinDoc*>(r.state->editorDocument[r.index]) : nullptr;
}

int autoSaveSection(store::KRVPIO& io, uint16_t code, const std::string& description) {
    const int slot = store::decodeCodenum(code).slot;
    if (!io.isValidSlot(slot) || !io.slot(slot).autoSave)
        return 0;
    // kNoSection stands where applyEditorCommand passes the code of the replaced revision: here no
    // second entry is involved.
    const int rc = io.commitSection(code, store::kNoSection);
    if (rc != 0)
        warn(format("KRVPView: Error auto-saving '%s', rc=%d.", description, rc));
    return rc;
}

namespace {

// Changes the stored entry through its decoded copy and marks it changed.
void changeEntry(store::KRVPIO& io, uint16_t code, const std::function<void(store::SectionEntry&)>& change) {
    // The span points into the store's own bytes. A size other than 512 means there is no entry to
    // change, and the call then does nothing and marks nothing.
    std::span<uint8_t> bytes = io.getSectionEntry(code);
    if (bytes.size() != 512)
        return;
    store::SectionEntry e = io.sectionEntry(code);
    change(e);
    const std::vector<uint8_t> written = store::writeSectionEntry(e);
    std::copy(written.begin(), written.end(), bytes.begin());
    io.markSectionDirty(code);
}

void setPageCount(store::KRVPIO& io, uint16_t code, int pages) {
    labelledStoreCall(io, kSetPageCount, [&] {
        // An equal count is left alone, so that a report without news does not mark the entry
        // dirty. The cast loses nothing for applyEditorCommand, which passes at most 255.
        if (io.sectionEntry(code).descriptor.pageCount != pages)
            changeEntry(io, code, [&](store::SectionEntry& e) { e.descriptor.pageCount = static_cast<uint8_t>(pages); });
        return 0;
    });
}

}  // namespace

void setSectionWidth(store::KRVPIO& io, uint16_t newCode, int width, bool ownWidth, int oldWidth) {
    // An unchanged width leaves the own-width flag as it is, too.
    if ((io.sectionEntry(newCode).format.width & 0x7FFF) == width)
        return;
    changeEntry(io, newCode, [&](store::SectionEntry& e) { e.format.width = static_cast<uint16_t>(width); });
    // The replaced revision already had a width of its own, so the flag needs no new decision.
    if (ownWidth)
        return;
    const int slot = store::decodeCodenum(newCode).slot;
    const int projectWidth = io.slot(slot).header ? io.slot(slot).header->defaultFormat.width & 0x7FFF : 0;
    // The flag is set only for a width that differs from both the old one and the project's. With
    // 80 for both, a reported 96 becomes the revision's own; going from 96 back to a project width
    // of 80 clears the flag. A project without a header counts as width 0.
    io.setSectionFlag(newCode, store::kOwnWidth, width != oldWidth && width != projectWidth);
}

// The store call comes first, then the reported page count and width, and the auto-save last so
// that it includes them. A failing step returns its code and skips the rest. Only commands 1 and 2
// produce a new code; 3 and 5 go on working with the one passed in.
int applyEditorCommand(store::KRVPIO& io, int command, uint16_t code, COrvalinDoc* doc, uint32_t value) {
    // For example, 0x0A0C0060 gives width 0x60 = 96 and page count 0x0C = 12; the top byte is not
    // used here. Zero in either field means nothing was reported, and the stored value then stays.
    const int width = static_cast<int>(value & 0xFFFF);
    const int pages = static_cast<int>((value >> 16) & 0xFF);
    const int slot = store::decodeCodenum(code).slot;
    const bool autoSave = io.isValidSlot(slot) && io.slot(slot).autoSave;
    const std::string number = io.getSectionNumberText(code);

    // A check-in that fails keeps the section lent out: say where the edit
    // is, and keep that file until it is stored or discarded on purpose.
    auto keptWork = [&](std::string text) {
        const std::string* work = io.getSectionWorkData(code);
        // Work data with length 0 is a file path, not text in memory. The message names that file
        // only once keepWorkData has succeeded, because openSection relies on that mark to reopen
        // the section on it.
        if (work && io.getSectionWorkDataLength(code) == 0 && io.keepWorkData(code) == 0)
            text += " The edited text is kept in '" + *work + "'; open the section again to store it.";
        warn(text);
    };

    switch (command) {
    case 1:
    case 2: {
        const bool save = command == 1;
        // Taken as a copy before the check-in, because the width rules below compare the new
        // revision with the one it replaces.
        const store::SectionEntry before = io.sectionEntry(code);
        // A section that holds its own data has nothing to check in when its run closes.
        if (!save && before.descriptor.role == kRoleOwnData)
            return 0;
        const bool ownWidth = before.format.flags & store::kOwnWidth;
        const int oldWidth = before.format.width & 0x7FFF;
        uint16_t fresh = store::kNoSection;
        // closeSection puts the new revision's code into fresh; everything after it that changes
        // an entry must use fresh, not code.
        const int rc = labelledStoreCall(io, save ? kSaveSectEdit : kClosSectEdit,
                                         [&] { return io.closeSection(code, &fresh, save, false); });
        if (rc == store::kGroupsFull) {
            warnId(213);
            keptWork("");
            return rc;
        }
        if (rc != 0) {
            keptWork(format(save ? "KRVPView: Unable to save new section-changes '%s', rc=%d."
                                 : "KRVPView: Unable to save new section changes '%s', rc=%d.",
                            number, rc));
            return rc;
        }
        // A plain save does not store the page count; only the closing command does.
        if (!save && pages && pages != io.sectionEntry(fresh).descriptor.pageCount)
            setPageCount(io, fresh, pages);
        if (width)
            labelledStoreCall(io, kSetPageWidth, [&] {
                setSectionWidth(io, fresh, width, ownWidth, oldWidth);
                return 0;
            });
        if (save) {
            // Falls back to the store's mark, so that a save still reaches the document when the
            // caller had none to pass.
            COrvalinDoc* d = doc ? doc : markedEditorDocument(io, code);
            if (d) {
                d->latestCode = fresh;
                // 0xFFFF means no save yet, so only the first save records the replaced code. If
                // 0x1000 is saved as 0x1001 and then as 0x1002, firstSaveCode stays 0x1000 while
                // latestCode ends at 0x1002.
                if (d->firstSaveCode == 0xFFFF)
                    d->firstSaveCode = code;
            }
        }
        if (autoSave) {
            // Both codes are passed, the new revision and the one it replaced.
            const int arc = io.commitSection(fresh, code);
            if (arc != 0) {
                warn(format("KRVPView: Error auto-saving the section, rc=%d.", arc));
                return arc;
            }
        }
        return 0;
    }
    case 3: {
        // Without work data the discard is skipped, but a reported page count is still stored and
        // auto-saved.
        if (io.getSectionWorkData(code)) {
            const int rc = labelledStoreCall(io, kDiscSectEdit, [&] { return io.discardSection(code); });
            // This result is passed back without a warning; the caller still sees that the command
            // did not go through.
            if (rc == store::kNoWorkData)
                return rc;
            if (rc != 0) {
                warn(format("KRVPView: Unable to discard section changes for '%s', rc=%d.", number, rc));
                return rc;
            }
        }
        // The text is thrown away but the page count is kept, on the unchanged section.
        if (pages)
            setPageCount(io, code, pages);
        if (autoSave) {
            const int arc = io.saveSectionEntry(code);
            if (arc != 0) {
                warn(format("KRVPView: Error auto-saving 'the closed section', rc=%d.", arc));
                return arc;
            }
        }
        return 0;
    }
    case 5: {
        // The end of a run never throws away an edit that could not be stored.
        if (io.isWorkKept(code))
            return 0;
        const int rc = labelledStoreCall(io, kDiscSectEdit, [&] { return io.discardSection(code); });
        // Unlike in command 3, kNoWorkData counts as success here: the run's end also arrives
        // after the edit has already been checked in.
        if (rc != 0 && rc != store::kNoWorkData) {
            warn(format("KRVPView: Unable to discard-if-open section changes for '%s', rc=%d.", number, rc));
            return rc;
        }
        if (autoSave) {
            const int arc = io.saveSectionEntry(code);
            if (arc != 0) {
                warn(format("KRVPView: Error auto-saving 'the discarded section', rc=%d.", arc));
                return arc;
            }
        }
        return 0;
    }
    default: return kUnknownEditorCommand;
    }
}

}  // namespace orvalin::workspace
