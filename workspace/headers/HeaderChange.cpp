// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/headers/HeaderChange.h"

#include <QString>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/StoreResult.h"
#include "workspace/editing/EditorResults.h"

namespace orvalin::workspace {

namespace {

// Carries the designer's header edits into a project's plain sections, making a new version of
// each. onDesigner gathers the reported texts in pending_ between code 255 and code 0, which
// starts the walk; code 254 starts a resize walk at once and needs no texts. For each section of
// type 0, walk opens it, merges the header and closes it as a new version. Afterwards it saves
// what was made, rebuilds the links and moves the preview along. olds and news grow together, so
// the same index names a section and its successor.
constexpr uint16_t kHeaderChangeKind = 1;  // "HEADERChange"
constexpr uint16_t kHeaderResizeKind = 2;  // "HEADERResize"
constexpr uint16_t kKeepWidthBit = 0x8000;
constexpr size_t kDateLength = 64;
constexpr size_t kLine2Length = 120;

// The designer's UTF-8 text in the OEM code page of section text.
std::string displayToOem(const std::string& utf8) {
    static const text::ANSI_OEM_Cnvrt convert;
    std::string ansi;
    for (QChar c : QString::fromStdString(utf8)) {
        const char16_t u = c.unicode();
        // Only code units below 0x100 fit in one byte: U+00E9 becomes byte E9 and then goes
        // through toOem, while U+20AC becomes '?'. A character outside the basic plane takes two
        // units and so gives two question marks.
        ansi += u < 0x100 ? char(u) : '?';
    }
    return convert.toOem(ansi);
}

// rc is text because a failed merge has no number to show and passes "FAILURE". The place is put
// together as in "PFileViewers::changeHeader::closeSection::" followed by the section number.
void failure(const std::string& rc, bool change, const char* step, const std::string& number) {
    const std::string where = std::string(change ? "PFileViewers::changeHeader::" : "PFileViewers::resizeHeader::") +
                              step + "::" + number;
    platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(160, {rc, where}));
}

}  // namespace

HeaderChange::~HeaderChange() = default;

void HeaderChange::onDesigner(const std::string* text, uint32_t code) {
    // Code 0x00010005, for example, is step 5 (the date) with the differs mark set.
    const uint32_t step = code & 0xFFFF;
    const bool present = ((code >> 16) & 0xFF) != 0;
    if (step == 254) {
        applyResize();
        return;
    }
    if (step == 255) {
        // A fresh block drops whatever an unfinished earlier report had left behind.
        pending_ = std::make_unique<text::HdrDataBlock>();
        pending_->language = 0;
        return;
    }
    if (step == 0) {
        applyChange();
        return;
    }
    // Texts that arrive outside a 255 to 0 sequence have no block to go into and are ignored.
    if (!pending_ || !text)
        return;
    text::HdrData& d = pending_->data;
    const std::string oem = displayToOem(*text);
    if (step == 1) {
        // The text is stored either way; the presence bit is added only when the designer marked
        // it as different.
        d.setHdrProjectName(oem, false);
        if (present)
            d.presence |= text::kHdrHasProject;
    } else if (step == 5) {
        // Cut after the conversion, so the limit counts OEM bytes and not UTF-8 ones.
        d.date = oem.substr(0, kDateLength);
        if (present)
            d.presence |= text::kHdrHasDate;
    } else if (step == 6) {
        d.projectLine2 = oem.substr(0, kLine2Length);
        if (present)
            d.presence |= text::kHdrHasProjectLine2;
    }
}

int HeaderChange::applyChange() {
    const int made = walk(true);
    // The texts serve one walk only; the next change must begin with code 255 again.
    pending_.reset();
    return made;
}

int HeaderChange::applyResize() { return walk(false); }

int HeaderChange::walk(bool change) {
    if (!io_.isValidSlot(slot_))
        return 0;
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    store::CodenumList olds, news;
    uint16_t firstNew = store::kNoSection;
    bool failed = false;
    const uint16_t kind = change ? kHeaderChangeKind : kHeaderResizeKind;
    for (uint16_t code = io_.firstSection(slot_, true, q); !(code & store::kNoSection) && !failed;
         code = io_.nextSection(code, true, q)) {
        // The walk must not run into its own results, or it would make new versions of new
        // versions. If the first version made has code 10, the loop ends on reaching code 10.
        if (!(firstNew & store::kNoSection) && code >= firstNew)
            break;
        const store::SectionEntry e = io_.sectionEntry(code);
        if (e.descriptor.type != 0)
            continue;
        const std::string number = io_.getSectionNumberText(code);
        if (const int rc = io_.openSection(code, 2, false, false, 0, false, nullptr, true); rc != 0) {
            failure(std::to_string(rc), change, "ZopenSection", number);
            failed = true;
            break;
        }
        // A resize passes no header data and sets the last argument instead, so one call serves
        // both walks.
        if (!io_.mergeProjectHeaderIntoSection(code, change ? pending_.get() : nullptr, text::kUnknownTextFormat,
                                               nullptr, !change)) {
            failure("FAILURE", change, "mergeProjectHeaderIntoSection", number);
            // The section is open at this point and has to be given back before leaving; a failure
            // to do so is told separately.
            if (const int rc = io_.resetSection(code); rc != 0)
                failure(std::to_string(rc), change, "resetSection", number);
            failed = true;
            break;
        }
        store::SectionFormat* work = io_.getWorkFormat(code);
        // Set before closeSection, the call that yields the new version, and cleared on the old
        // section's format after success. A width of 0x0050 becomes 0x8050 and then 0x0050 again.
        if (change && work)
            work->width |= kKeepWidthBit;
        uint16_t fresh = store::kNoSection;
        const int rc = labelledStoreCall(io_, kind, [&] {
            const int closed = io_.closeSection(code, &fresh, false, !change);
            if (closed == 0) {
                // Done inside the labelled call, so the flags belong to the same transaction as
                // the close. Clearing the other flag leaves the version marked with the latest
                // operation alone.
                io_.setSectionFlag(fresh, change ? kFlagHeaderChanged : kFlagHeaderResized, true);
                io_.setSectionFlag(fresh, change ? kFlagHeaderResized : kFlagHeaderChanged, false);
                io_.markSectionDirty(fresh);
            }
            return closed;
        });
        if (rc != 0) {
            // Never left lent out: the section stays as it was.
            io_.resetSection(code);
            if (rc == store::kGroupsFull)
                warnId(213);
            else
                failure(std::to_string(rc), change, "closeSection", number);
            failed = true;
            break;
        }
        olds.append(code);
        news.append(fresh);
        if (store::SectionFormat* left = io_.getWorkFormat(code); change && left)
            left->width &= uint16_t(~kKeepWidthBit);
        if (firstNew & store::kNoSection)
            firstNew = fresh;
    }
    const int made = int(news.size());
    // What was made is saved, also when the walk stopped on a failure.
    if (made > 0 && io_.slot(slot_).autoSave) {
        // New versions are committed before the old sections. A failure of either commit is only
        // warned about: the second still runs, and the returned count stays the same.
        if (const int rc = io_.commitSections(news, true); rc != 0)
            warn(format(change ? "PFileViewers: Error auto-saving Change Header newly added sections, rc=%d."
                               : "PFileViewers: Error auto-saving Resize-ing Header newly added sections, rc=%d.",
                        rc));
        if (const int rc = io_.commitSections(olds, false); rc != 0)
            warn(format(change ? "PFileViewers: Error auto-saving Change Header existing sections, rc=%d."
                               : "PFileViewers: Error auto-saving Resize-ing Header existing sections, rc=%d.",
                        rc));
    }
    io_.rebuildSectionLinks(slot_);
    if (made > 0 && refreshViews)
        refreshViews();
    if (!(previewSection & store::kNoSection))
        for (size_t i = 0; i < olds.size(); ++i)
            if (olds.items[i] == previewSection) {
                // Relies on olds and news being appended in pairs.
                previewSection = uint16_t(news.items[i]);
                if (followSection)
                    followSection(previewSection);
                break;
            }
    return made;
}

}  // namespace orvalin::workspace
