// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section commands of one project list: opening and closing a section
// (with the repair of a stale open mark), opening it in the other language
// or in one of the editor's run modes, retiring and restoring it,
// rebuilding the version links, the section's own format and header values
// and upper-casing its titles.
//
// run() asks the command's rule (SectionCommandRules.h) first and runs the
// command only when the rule enables it; every way of starting a command
// goes through it. Where the command needs the list or the editor it calls
// the hooks the project window gives.
//
// Nothing is lost on a repair: a stale open section whose work file is
// still there is not dropped before the user has chosen to store its
// edits as a new revision, to drop them, or to leave the section as it is.

#include <cstdint>
#include <functional>

#include "workspace/commands/SectionCommandRules.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

class SectionCommands {
public:
    struct Hooks {
        // Opens the section (run mode; language 0 English, 1 French, 2 the project's).
        std::function<int(uint16_t code, int runMode, int language)> openSection;
        // Ends the run of the section's open editor document; false when it has none.
        std::function<bool(uint16_t code)> closeEditor;
        // Rebuilds the list from the store.
        std::function<void()> refresh;
        // Opens or closes the project's header window on the section (kNoSection: none).
        std::function<void(uint16_t code)> toggleHeaderWindow;
        // The header designer's Change-or-OK and Resize-or-Cancel.
        std::function<void()> designerChange;
        std::function<void()> designerResize;
        // The scope of an upper-casing (0 header and body, 1 header, 2 body); -1 cancelled.
        std::function<int()> askTitleScope;
        // Asks for and adds external sections, or a link to another project.
        std::function<void()> addExternalSection;
        std::function<void()> linkToProject;
    };

    SectionCommands(store::KRVPIO& io, Hooks hooks);

    // Runs the command when its rule enables it; false when it did not run.
    // rowImage: the image of the first list row showing the current section.
    bool run(int command, const RuleContext& context, int rowImage);

    // 32812 on the section: closes it when its row shows it open, else opens it.
    int openOrClose(uint16_t code, int rowImage);
    // The open mark of a section that no editor holds any more. 0 repaired;
    // 1 left as it was at the user's word; else the store's result, told to
    // the user (when the mark could not be saved the section stays lent out
    // with its work file).
    int repairStaleOpen(uint16_t code);
    // 0, or a result code (reported to the user).
    int retire(uint16_t code);
    int restore(uint16_t code);

private:
    // Stamps (retire) or clears the stamp (restore) under the transaction
    // kind; a failure is told with the numbered text.
    int changeStamp(uint16_t code, uint16_t kind, int failureText);

    store::KRVPIO& io_;
    Hooks hooks_;
};

}  // namespace orvalin::workspace
