// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/ExportCommands.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/files/FileUtilities.h"
#include "workspace/exports/SectionOutput.h"
#include "workspace/exports/WordExportDefaults.h"

namespace orvalin::workspace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Pass answer only when the choice matters; without it the reply is dropped.
void box(MsgIcon icon, MsgButtons buttons, const std::string& text, MsgAnswer* answer = nullptr) {
    const MsgAnswer a = platform::messageSink().messageBox({text, "", buttons, icon});
    if (answer)
        *answer = a;
}

// Gives 1 for unexpanded numbers, 2 for expanded ones and 3 for expanded ones with width
// adjustment. The width setting has no effect while expansion is off.
int numberFormatMode(const store::SystemSettings& s) {
    if (!s.HeaderSectionNumberFormatExpanded)
        return 1;
    return s.HeaderSectionNumberWidthAdjust ? 3 : 2;
}

// The flag counts as on only when it is both set and has the value on, so a flag that was not set
// reads as off.
bool projectFlagOn(const store::KRVPIO& io, int slot, uint16_t mask) {
    return io.testProjectFlagsSet(slot, mask) && io.testProjectFlagsValues(slot, mask);
}

// The tests run left to right, so the slot is looked up only once it is known valid and the header
// read only when there is one; failing either gives 0, as for English.
int projectFrench(const store::KRVPIO& io, int slot) {
    return io.isValidSlot(slot) && io.slot(slot).header && io.slot(slot).header->language ? 1 : 0;
}

// The report of a run: written, left out for their language, external files met.
void report(int written, int notInLanguage, int external) {
    // Text 156 takes one number and 228 takes two, so the count of sections left out for their
    // language appears only when there are some.
    std::string text = notInLanguage < 1
                           ? platform::formatNumbered(156, {std::to_string(written)})
                           : platform::formatNumbered(228, {std::to_string(written), std::to_string(notInLanguage)});
    if (external >= 1)
        text.append("\n").append(platform::formatNumbered(233, {std::to_string(external)}));
    box(MsgIcon::Information, MsgButtons::Ok, text);
}

}  // namespace

// An empty folder stays empty, as adding a separator would turn "not chosen yet" into the root
// folder. "/out" becomes "/out/", and "/out/" is returned as it is.
std::string folderWithSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

// Starts from cleared and reset options, then lays the project's language and flags and the user's
// settings over them. The order matters, since later assignments replace earlier ones.
store::WordExportOptions projectExportOptions(const store::KRVPIO& io, int slot,
                                              const store::SystemSettings& settings, bool word) {
    store::WordExportOptions o = clearedWordExportOptions();
    resetWordExportSettings(o);
    o.numberFormatMode = 2;
    o.doubleSidedMargins = 1;
    o.headerTabOut = 1;
    o.outputKind = o.exportType = word ? 2 : 1;
    o.language = projectFrench(io, slot);
    o.filterKind = settings.DefaultFiltertoPrivatePublic;
    o.numberFormatMode = numberFormatMode(settings);
    o.autoNumberParagraphs = settings.DefaultWordExportAutoNumberParagraphs;
    o.headerTabOut = projectFlagOn(io, slot, 0x04) ? 1 : 0;
    o.fontChoice = settings.DefaultWordExportUseProjectAttributes ? 2 : 1;
    // Runs last, so whatever it writes into the options wins over the values set above.
    applyWordExportDefaults(o, settings);
    return o;
}

ExportCommands::ExportCommands(store::KRVPIO& io, store::SystemSettings& settings, int slot, ExportPrompts prompts)
    : io_(io), settings_(settings), slot_(slot), prompts_(std::move(prompts)) {}

// Returns a reference into the settings object, so assigning to the result is what remembers a
// folder for that kind. LineFormat leaves the switch and gets the final return.
std::string& ExportCommands::rememberedFolder(ExportKind kind) {
    switch (kind) {
    case ExportKind::Word:
        return settings_.ExportWordPath;
    case ExportKind::External:
        return settings_.ExportExternalFilePath;
    case ExportKind::LineFormat:
        break;
    }
    return settings_.ExportEditorFormatPath;
}

// On entry name is the wanted file name; on return it holds what the store made of it, which the
// messages show and the caller uses. A refused overwrite returns kExportTargetExists with no
// further message.
int ExportCommands::exportWithMessages(uint16_t code, const store::WordExportOptions* options, std::string& name,
                                       const std::string& folder) {
    // The export may change name, so the wanted text is kept for a second try; passing the found
    // target back in would hand the store a path where it expects a name.
    const std::string wanted = name;
    int rc = io_.exportSection(code, name, folder, options, true, 0, false, nullptr);
    if (rc == store::kExportTargetExists) {
        MsgAnswer answer = MsgAnswer::No;
        box(MsgIcon::Question, MsgButtons::YesNo, platform::formatNumbered(176, {name}), &answer);
        if (answer != MsgAnswer::Yes)
            return rc;
        // name holds the confined target the export found.
        if (!store::removeFile(name)) {
            // The old file could not be removed, so there is no second export and the warning
            // below shows this code.
            rc = store::kExportedFileInUse;
        } else {
            name = wanted;
            // The question is asked once: if the target exists again by now, that code goes to the
            // warning like any other failure.
            rc = io_.exportSection(code, name, folder, options, true, 0, false, nullptr);
        }
    }
    if (rc != 0)
        box(MsgIcon::Warning, MsgButtons::Ok, platform::formatNumbered(155, {std::to_string(rc), folder}));
    else
        box(MsgIcon::Information, MsgButtons::Ok, platform::formatNumbered(175, {name}));
    return rc;
}

// Returns 0 both after a successful export and when the user cancels the folder choice, so 0 does
// not prove that a file was written.
int ExportCommands::exportSectionFile(uint16_t code, ExportKind kind) {
    if (!io_.sectionExists(code))
        return store::kBadSlot;
    const store::SectionEntry entry = io_.sectionEntry(code);
    const store::SectionDescriptor& d = entry.descriptor;
    store::WordExportOptions o = clearedWordExportOptions();
    resetWordExportSettings(o);
    store::HdrLayoutBytes layout = io_.defaultLayout();
    // The options hold a pointer to this local, so the layout assigned below for Word is seen
    // through it, and the options must not be used after this method returns.
    o.layout = &layout;
    const char* label = "External";
    if (kind != ExportKind::External) {
        label = kind == ExportKind::Word ? "Word" : "KRV-Edit/Plus";
        o.numberFormatMode = numberFormatMode(settings_);
        o.outputKind = o.exportType = kind == ExportKind::Word ? 2 : 1;
    }
    if (kind == ExportKind::Word) {
        layout = entry.layout;
        // A structured master may need another number width, so its copied layout is adjusted for
        // the number mode before the export reads it.
        if (d.type == store::kTypeStructured)
            io_.adjustHeaderNumberWidth(code, layout, o.numberFormatMode);
        o.autoNumberParagraphs = settings_.DefaultWordExportAutoNumberParagraphs;
        o.fontChoice = settings_.DefaultWordExportUseProjectAttributes ? 2 : 1;
        o.headerTabOut = projectFlagOn(io_, slot_, 0x04) ? 1 : 0;
        applyWordExportDefaults(o, settings_);
    }
    std::string& remembered = rememberedFolder(kind);
    if (!prompts_.chooseFolder)
        return 0;
    const std::optional<std::string> folder =
        prompts_.chooseFolder(std::string("Select target folder for ") + label + " sections", remembered);
    if (!folder)
        return 0;

    const store::WordExportOptions* given = nullptr;
    // Options go to the store only for structured masters and Word exports; otherwise the pointer
    // stays null. For a structured master exported as line format, exportType stays 1 while
    // outputKind becomes 2.
    if (d.type == store::kTypeStructured) {
        // A structured master is converted in the project's language and
        // filter; the kind chosen decides the file's format.
        o.outputKind = 2;
        o.language = projectFrench(io_, slot_);
        o.filterKind = settings_.DefaultFiltertoPrivatePublic;
        given = &o;
    } else if (kind == ExportKind::Word) {
        given = &o;
    }
    std::string name;
    const int rc = exportWithMessages(code, given, name, *folder);
    if (rc != 0)
        return rc;
    // An exported external file gets the time recorded in its descriptor instead of the time of
    // the copy; -1 means there is no usable time and leaves the file's own.
    if (d.type == store::kTypeExternal) {
        const std::time_t t = store::descriptorTime(d);
        if (t != -1)
            store::setFileTime(name, t);
    }
    // Reached only after success, so a cancelled, refused or failed export leaves the remembered
    // folder as it was.
    remembered = folderWithSeparator(*folder);
    return 0;
}

// Asks through the dialog, marks the sections that fit, asks for the folder, writes and then
// reports. The dialog changes data in place, so its options, filter and choices are the ones used
// afterwards.
void ExportCommands::exportSections(bool word, bool division, int language) {
    ProjectExportData data;
    data.options = projectExportOptions(io_, slot_, settings_, word);
    data.exportLanguage = division ? 4 : language;
    data.projectFrench = projectFrench(io_, slot_);
    data.filter = settings_.DefaultFiltertoPrivatePublic;
    if (!prompts_.projectExport || !prompts_.projectExport(data))
        return;

    OutputChoice choice;
    // Versions 0 and 1 pass through and any other radio value counts as 2, the same rule as
    // CopyChoice::versionMode().
    choice.versionMode = data.versionChoice == 0 ? 0 : data.versionChoice == 1 ? 1 : 2;
    choice.sectionChoice = data.sectionChoice;
    choice.includeExternal = data.includeExternal != 0;
    choice.language = language;
    std::vector<uint16_t> codes;
    if (division && prompts_.selectedSections)
        codes = prompts_.selectedSections(data.sectionChoice == 1);
    // exportSelectedSections() below is given no list, so which sections go out rests on the marks
    // made here. A project export passes null in place of the row codes.
    const OutputMarks marks = markSectionsForOutput(io_, slot_, choice, division ? &codes : nullptr);
    if (marks.marked < 1) {
        box(MsgIcon::Warning, MsgButtons::Ok, platform::formatNumbered(167, {std::to_string(marks.marked)}));
        return;
    }

    const ExportKind kind = word ? ExportKind::Word : ExportKind::LineFormat;
    std::string& remembered = rememberedFolder(kind);
    const std::optional<std::string> folder =
        prompts_.chooseFolder ? prompts_.chooseFolder(std::string("Select target folder for ") +
                                                          (word ? "Word" : "KRV-Edit/Plus") + " sections",
                                                      remembered)
                              : std::nullopt;
    // These stay 0 when no folder is chosen, and the report at the end still shows them.
    int written = 0, external = 0;
    if (folder) {
        // A dialog value outside 1 to 3 becomes 0, which means both private and public.
        const int filter = data.filter >= 1 && data.filter <= 3 ? data.filter : 0;
        // This hook sits on the shared store and captures this object, so it is cleared below
        // before any return can leave it behind.
        if (prompts_.progress)
            io_.exportProgress = [this, total = marks.marked](int done) { return prompts_.progress(done, total); };
        // The first run refuses to overwrite. If it meets an existing file, the user is asked once
        // for the whole folder, and a yes repeats the run with overwriting on.
        int rc = io_.exportSelectedSections(slot_, *folder, &written, &external, data.options, filter, false);
        bool declined = false;
        if (rc == store::kExportTargetExists) {
            MsgAnswer answer = MsgAnswer::No;
            box(MsgIcon::Question, MsgButtons::YesNo, platform::formatNumbered(176, {*folder}), &answer);
            declined = answer != MsgAnswer::Yes;
            // Declining is not an error: rc becomes 0 so no warning appears, while declined keeps
            // the folder from being remembered.
            rc = declined ? 0 : io_.exportSelectedSections(slot_, *folder, &written, &external, data.options,
                                                             filter, true);
        }
        io_.exportProgress = nullptr;
        // Stopped by the user: what was written is reported.
        if (rc == store::kExportCancelled) {
            rc = 0;
            declined = true;
        }
        if (rc == 0 && !declined)
            remembered = folderWithSeparator(*folder);
        // After a failure with some files already written, the user sees this warning first and
        // then the report with the counts.
        if (rc != 0) {
            box(MsgIcon::Warning, MsgButtons::Ok, platform::formatNumbered(155, {std::to_string(rc), *folder}));
            // Files written before the refusal are there: say so.
            if (written < 1 && external < 1)
                return;
        }
    }
    report(written, marks.notInLanguage, external);
}

}  // namespace orvalin::workspace
