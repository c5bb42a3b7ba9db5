// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/SectionCommands.h"

#include <span>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/commands/FormatOverrides.h"
#include "workspace/commands/TitleUppercase.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/editing/SectionEditing.h"

namespace orvalin::workspace {

namespace {

// Told both when a repair cannot open its transaction and when a format or header command reports
// that it got none.
constexpr const char* kBusyText =
    "The project is busy with another operation; the section was left as it is. Please try again.";

// These numbers label the transaction that a store change runs under.
constexpr uint16_t kRetireFile = 15;     // "RETIREFile"
constexpr uint16_t kRestoreFile = 16;    // "RESTOREFile"
constexpr uint16_t kResetSectionLevel = 18;  // "RESETSectLvl"
constexpr uint16_t kSaveSectionClose = 11;
constexpr int kStateEdited = 4;

// The slot is taken from the section's code. An invalid slot gives false, which openOrClose then
// passes on as English.
bool projectFrench(const store::KRVPIO& io, uint16_t code) {
    const int slot = store::decodeCodenum(code).slot;
    return io.isValidSlot(slot) && io.slot(slot).header->language == 1;
}

// The section's name in messages: its number as the list shows it.
std::string sectionName(const store::KRVPIO& io, uint16_t code) {
    const std::string number = io.getSectionNumberText(code);
    // A section without a number still gets a visible mark between the quotes of a message.
    return number.empty() ? "?" : number;
}

// Writes the state straight into the entry's bytes. An entry too short to hold the field is left
// alone, and since no store call makes the change, the section is marked dirty by hand.
void setEntryState(store::KRVPIO& io, uint16_t code, uint32_t state) {
    std::span<uint8_t> entry = io.getSectionEntry(code);
    if (entry.size() < store::kStateAt + 4)
        return;
    // Lowest byte first: state 4 is stored as 04 00 00 00.
    for (int i = 0; i < 4; ++i)
        entry[store::kStateAt + size_t(i)] = uint8_t(state >> (8 * i));
    io.markSectionDirty(code);
}

}  // namespace

// The store is kept by reference and must outlive this object; the hooks are taken over.
SectionCommands::SectionCommands(store::KRVPIO& io, Hooks hooks) : io_(io), hooks_(std::move(hooks)) {}

// True means the command was taken up, not that it succeeded: the result codes of opening,
// retiring and restoring are dropped here, since those methods report to the user themselves.
bool SectionCommands::run(int command, const RuleContext& context, int rowImage) {
    if (!commandState(command, context).enabled)
        return false;
    const uint16_t code = context.selection.current;
    const bool french = context.io && context.io->isValidSlot(context.slot) &&
                        context.io->slot(context.slot).header->language == 1;
    switch (command) {
    case kCmdOpenClose: openOrClose(code, rowImage); return true;
    case kCmdOpenOtherLanguage:
        // Asks for the language the project does not have: 0 for a French project, 1 for any
        // other.
        if (hooks_.openSection)
            hooks_.openSection(code, kRunEditor, french ? 0 : 1);
        return true;
    case kCmdRetire: retire(code); return true;
    case kCmdRestore: restore(code); return true;
    case kCmdRetireRestore:
        if (context.selection.currentVersion)
            retire(code);
        else
            restore(code);
        return true;
    case kCmdRebuildLinks:
        // Works on the whole project slot, not only on the current section.
        io_.rebuildSectionLinks(context.slot);
        if (hooks_.refresh)
            hooks_.refresh();
        return true;
    case kCmdAddExternal:
        if (hooks_.addExternalSection)
            hooks_.addExternalSection();
        return true;
    case kCmdLinkProject:
        if (hooks_.linkToProject)
            hooks_.linkToProject();
        return true;
    case kCmdHeaderWindow:
        if (hooks_.toggleHeaderWindow)
            hooks_.toggleHeaderWindow(code);
        return true;
    case kCmdDesignerChange:
        if (hooks_.designerChange)
            hooks_.designerChange();
        return true;
    case kCmdDesignerResize:
        if (hooks_.designerResize)
            hooks_.designerResize();
        return true;
    case kCmdTitlesUppercase: {
        // Without the hook the scope is 0, header and body. A negative answer is a cancel: nothing
        // changes and the list is not refreshed, yet the command counts as run.
        const int scope = hooks_.askTitleScope ? hooks_.askTitleScope() : 0;
        if (scope < 0)
            return true;
        upperCaseSectionTitles(io_, code, scope);
        if (hooks_.refresh)
            hooks_.refresh();
        return true;
    }
    default:
        break;
    }
    // Run-mode commands pass language 2, leaving the choice to the project, where the two opening
    // commands name a language.
    if (const int mode = runModeOfCommand(command); mode >= 0) {
        if (hooks_.openSection)
            hooks_.openSection(code, mode, 2);
        return true;
    }
    // A result of -39 is read as "not one of these commands" and falls through to false. Other
    // results, failures included, count as run and refresh the list; only the missing transaction
    // is reported here.
    if (const int rc = runOverrideCommand(command, io_, code); rc != -39) {
        if (rc == store::kNoTransaction)
            warn(kBusyText);
        if (hooks_.refresh)
            hooks_.refresh();
        return true;
    }
    return false;
}

int SectionCommands::openOrClose(uint16_t code, int rowImage) {
    // The list row's image decides between closing and opening, not the state in the store, so the
    // caller must pass the image of the row that shows this section.
    if (rowImage == kImageOut || rowImage == kImageSavedOut) {
        // An editor still holds it: ending that run releases the section,
        // whether or not the editor ever answered.
        if (hooks_.closeEditor && hooks_.closeEditor(code))
            return 0;
        return repairStaleOpen(code);
    }
    if (!hooks_.openSection)
        return -39;
    // The hook answers non-zero when it opened the section, while this method reports 0 for
    // success, hence the swap.
    return hooks_.openSection(code, kRunEditor, projectFrench(io_, code) ? 1 : 0) ? 0 : 1;
}

// Works in two stages: first the user decides about a work file that still has content, then the
// mark is saved under its own transaction and the section is discarded or reset. Choosing to save
// leaves early and never reaches the second stage.
int SectionCommands::repairStaleOpen(uint16_t code) {
    platform::messageSink().statusString(142);
    const std::string* work = io_.getSectionWorkData(code);
    // Work data with a length of 0 is taken to be the path of a work file; with any other length
    // the string is not used as a path.
    const bool workFile = work && io_.getSectionWorkDataLength(code) == 0;
    uint64_t size = 0;
    bool dropFile = false;
    // A missing or empty work file holds no edits to lose, so no question is asked and the section
    // goes straight on to the reset.
    if (workFile && store::fileExists(*work, &size) && size > 0) {
        // Copied before the store changes, because the failure message still needs the path after
        // closeSection has run.
        const std::string path = *work;
        platform::MessageBoxRequest ask;
        ask.text = platform::formatNumbered(147, {sectionName(io_, code), path});
        ask.buttons = platform::MsgButtons::YesNoCancel;
        ask.icon = platform::MsgIcon::Question;
        switch (platform::messageSink().messageBox(ask)) {
        case platform::MsgAnswer::Yes: {
            uint16_t fresh = store::kNoSection;
            // Stores the work file as a new revision; fresh receives its code, and the save below
            // works on that one rather than on the old code.
            const int rc = labelledStoreCall(
                io_, kSaveSectionClose, [&] { return io_.closeSection(code, &fresh, false, false); });
            if (rc != 0) {
                // Still checked out, the work file where it was.
                warn(format("KRVPView: Unable to save new section changes '%s', rc=%d.", sectionName(io_, code), rc) +
                     "\n" + path);
                return rc;
            }
            // A save that fails is told by itself; the revision stays in the project.
            const int saved = autoSaveSection(io_, fresh, "the stored section");
            // Done whatever the save returned, since the new revision is in the project either way
            // and the links must take it in.
            io_.rebuildSectionLinks(store::decodeCodenum(code).slot);
            if (hooks_.refresh)
                hooks_.refresh();
            return saved;
        }
        // Nothing is deleted yet: the flag only selects discardSection below, after the mark has
        // been saved. Cancelling returns 1 with everything untouched.
        case platform::MsgAnswer::No: dropFile = true; break;
        default: return 1;
        }
    }
    // Another operation's label is not taken over: the repair waits.
    if (!io_.openTransaction(kResetSectionLevel)) {
        warn(kBusyText);
        return 1;
    }
    // Must come after the transaction is opened and before it is closed, as the close saves the
    // mark. An entry already in this state is not written again.
    if (io_.sectionEntry(code).descriptor.state != kStateEdited)
        setEntryState(io_, code, kStateEdited);
    // A mark that cannot be saved leaves the section lent out, its work file
    // in place: the store has told the user, who may try again.
    if (const int rc = io_.closeTransactionSectionProperties(code); rc != 0) {
        if (hooks_.refresh)
            hooks_.refresh();
        return rc;
    }
    // Read again and copied now, since discarding or resetting may take the work data away while
    // the failure text still has to name the file.
    const std::string* held = io_.getSectionWorkData(code);
    const std::string heldFile = held && io_.getSectionWorkDataLength(code) == 0 ? *held : std::string();
    int rc = dropFile ? io_.discardSection(code) : io_.resetSection(code);
    if (rc == store::kNoWorkData)
        rc = 0;  // nothing was lent out any more: the mark alone needed mending
    if (rc != 0) {
        const char* fmt = dropFile ? "KRVPView: Unable to discard section changes for '%s', rc=%d."
                                   : "KRVPView: Unable to reset section '%s', rc=%d.";
        std::string text = format(fmt, sectionName(io_, code), rc);
        if (!heldFile.empty())
            text += "\n" + heldFile;
        warn(text);
    }
    if (hooks_.refresh)
        hooks_.refresh();
    return rc;
}

// Asks for confirmation only for a structured section with neither link set; a refusal returns 1
// before anything changes. Other sections are stamped without a question.
int SectionCommands::retire(uint16_t code) {
    const store::SectionEntry e = io_.sectionEntry(code);
    const store::EntryAt at = store::entryAt(io_, code);
    const bool copies = at && (at.state->childLink1[at.index] || at.state->childLink2[at.index]);
    if (e.descriptor.type == store::kTypeStructured && !copies) {
        platform::MessageBoxRequest ask;
        ask.text = platform::numberedStrings().text(146);
        ask.buttons = platform::MsgButtons::OkCancel;
        ask.icon = platform::MsgIcon::Question;
        if (platform::messageSink().messageBox(ask) != platform::MsgAnswer::Ok)
            return 1;
    }
    return changeStamp(code, kRetireFile, 148);
}

int SectionCommands::restore(uint16_t code) { return changeStamp(code, kRestoreFile, 149); }

// The checks form a chain, so the first failure sets the result and no transaction is opened for a
// section that is missing or may not be edited. Success and failure both end in the refresh.
int SectionCommands::changeStamp(uint16_t code, uint16_t kind, int failureText) {
    int rc = 0;
    const int slot = store::decodeCodenum(code).slot;
    if (!store::entryAt(io_, code))
        rc = store::kBadSlot;
    else if (!io_.acceptsEdits(slot))
        rc = store::kWriteRefusedReadOnly;
    else if (!io_.openTransaction(kind))
        rc = store::kNoTransaction;
    else {
        const int changed = kind == kRetireFile ? io_.stampSection(code) : io_.clearSectionStamp(code);
        // Closed even when the stamp call reported no change, otherwise the transaction would stay
        // open and block the next one.
        const int saved = io_.closeTransactionSectionProperties(code);
        // A stamp that did not change is a failure even when the save went well: changed 0 and
        // saved 0 give kBadSlot, not 0.
        rc = changed ? saved : store::kBadSlot;
    }
    if (rc != 0)
        warn(platform::formatNumbered(failureText, {sectionName(io_, code), std::to_string(rc)}));
    if (hooks_.refresh)
        hooks_.refresh();
    return rc;
}

}  // namespace orvalin::workspace
