// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/SectionCommandRules.h"

#include "platform/NumberedStrings.h"
#include "workspace/exports/OutputMenu.h"

#include "store/projectfile/KRVPIO.h"
#include "workspace/commands/FormatOverrides.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/reports/SectionReading.h"

namespace orvalin::workspace {

namespace {
// The designer's captions in the menu texts of its two commands.
constexpr int kStrHeaderChange = 57351;
constexpr int kStrHeaderResize = 57352;
constexpr int kStrDesignerOk = 57353;
constexpr int kStrDesignerCancel = 57354;
}  // namespace

namespace {

// Compared with the project header's kind. In such a project the rules below keep structured
// sections from being opened and the header window from being offered.
constexpr int kInstallerProject = 6;
constexpr int kStateExternalFile = 7;

// The terms every rule shares, read once.
struct Terms {
    bool section = false;   // a section row is the current one
    bool single = false;    // at most one row selected
    bool current = false;   // no date/time stamp
    bool editable = false;  // no work data, state not 6
    // The rules tell 0, 1 and 2 derived copies apart, so a change in how copies are counted
    // changes what can be opened or retired.
    int copies = 0;
    // Stays -1 when no section is current. A rule that tests for "not structured" would pass on
    // -1, so it has to test section first.
    int type = -1;
    int state = -1;
    bool locMark = false;    // a list of contents (descriptor flag 0x04)
    bool projectFrench = false;
    bool installer = false;
    // The single derived copy is in the project's language.
    bool copyInProjectLanguage = false;
    // An external entry with a file that may be opened (flag 0x20, option 0x10 set and on).
    bool externalOpens = false;
    bool writable = false;  // the project takes edits
};

// Fills the terms in two stages, the project's and then the section's. The early return between
// them leaves section false but keeps the project terms, which the commands that need no current
// row still read.
Terms termsOf(const RuleContext& c) {
    Terms t;
    const SectionSelection& s = c.selection;
    // An empty selection counts as single too, so rules pair this with section.
    t.single = c.selectedRows <= 1;
    if (c.io && c.io->isValidSlot(c.slot)) {
        const store::ProjectHeader& h = *c.io->slot(c.slot).header;
        t.projectFrench = h.language == 1;
        t.installer = h.kind == kInstallerProject;
        t.writable = c.io->acceptsEdits(c.slot);
    }
    // kNoSection is tested as a bit mask, not by equality: a code sharing a bit with it counts as
    // no section before the store is asked whether the section exists.
    if (!c.io || (s.current & store::kNoSection) || !c.io->sectionExists(s.current))
        return t;
    t.section = true;
    t.current = s.currentVersion != 0;
    t.editable = s.editable != 0;
    t.copies = s.derivedCopies;
    const store::SectionEntry e = c.io->sectionEntry(s.current);
    t.type = e.descriptor.type;
    t.state = e.descriptor.state;
    t.locMark = (e.descriptor.flags & 0x04) != 0;
    // All three bits must be set. An entry with 0x10 in optionSet but not in optionValue has the
    // option switched off and does not open.
    t.externalOpens = (e.descriptor.flags & 0x20) && (e.descriptor.optionSet & 0x10) &&
                      (e.descriptor.optionValue & 0x10);
    // The language of a copy only decides anything when there is exactly one. With none or two the
    // term stays false and the rules go by the count.
    if (t.copies == 1)
        if (const store::EntryAt r = store::entryAt(*c.io, s.current)) {
            // The single copy may hang on either link; 0 means the link is empty, so the second is
            // read only when the first is unused.
            const uint16_t link =
                r.state->childLink1[r.index] ? r.state->childLink1[r.index] : r.state->childLink2[r.index];
            // A link gives only the low 12 bits of a code; the top 4 come from the section itself.
            // For section 0x2005 and link 0x0013 the copy is 0x2013.
            t.copyInProjectLanguage = copyIsFrench(*c.io, uint16_t((s.current & 0xF000) | (link & 0x0FFF))) ==
                                      t.projectFrench;
        }
    return t;
}

// Texts A to D: the project's language or the other one, in the interface's language.
std::string sectionsText(bool frenchSections, bool frenchUi) {
    if (frenchUi)
        return frenchSections ? "Sections français" : "Sections anglais";
    return frenchSections ? "French Sections" : "English Sections";
}

std::string standardsText(bool frenchSections, bool frenchUi) {
    if (frenchUi)
        return frenchSections ? "Normes à jour français" : "Normes à jour anglais";
    return frenchSections ? "French Standards" : "English Standards";
}

// The order of the tests matters: a section that is already out is answered before its type, state
// or copies are looked at, so it can be closed even where opening it would be refused.
bool openCloseRule(const Terms& t) {
    if (!t.section || !t.single || !t.current)
        return false;
    if (!t.editable)
        return true;  // open: it can be closed
    // An external file opens in the desktop's program for its type, when its entry lets it.
    if (t.state == kStateExternalFile)
        return t.externalOpens;
    if (t.type == store::kTypeStructured && t.installer)
        return false;
    // Without copies the section itself is what opens, whatever its type.
    if (t.copies == 0)
        return true;
    // From here on there are copies, and only a structured section can still gain one in the other
    // language.
    if (t.type != store::kTypeStructured)
        return false;
    // The plain open command makes the copy in the project's language, so it needs that place
    // free. In a French project one English copy gives true and one French copy gives false; two
    // copies fill both places.
    return t.copies == 1 && !t.copyInProjectLanguage;
}

// A single copy blocks retiring; the section must have no copies or both.
bool retireRule(const Terms& t) {
    return t.section && t.single && t.current && t.editable && (t.copies == 0 || t.copies == 2);
}

// The reverse of retiring, so it asks for a section that does carry a stamp. The store can be used
// without a null check here, because section is only true when there is one.
bool restoreRule(const Terms& t, const RuleContext& c) {
    if (!t.section || !t.single || !t.editable || t.current)
        return false;
    if (t.copies == 0)
        return true;
    uint16_t open = store::kNoSection;
    // With copies present the result code decides: only 0 from findOpenVersion allows the restore.
    return c.io->findOpenVersion(c.selection.current, &open) == 0;
}

}  // namespace

// A code without a section gives false, the same answer as a copy that is not French, so callers
// that must tell the two apart have to check existence themselves.
bool copyIsFrench(const store::KRVPIO& io, uint16_t code) {
    return io.sectionExists(code) && sectionIsFrench(io, code);
}

int runModeOfCommand(int command) {
    switch (command) {
    case kCmdEditReplace: return kRunReplace;
    case kCmdEditStandards: return kRunUpStds;
    case kCmdEditSpelling: return kRunSpell;
    case kCmdDropSpecs: return kRunDropSpec;
    case kCmdDropOptions: return kRunDropOpt;
    case kCmdReformat: return kRunReform;
    case kCmdRenumber: return kRunRenumb;
    case kCmdSeparateYes: return kRunSeparY;
    case kCmdSeparateNo: return kRunSeparN;
    case kCmdUnseparate: return kRunUnsepar;
    case kCmdExecuteFile: return kRunExecFile;
    default: return -1;
    }
}

// The state starts disabled with an empty text, so a case that returns it untouched means
// "disabled, keep the menu's own text". The terms are read afresh on each call, and nothing is
// kept between calls.
CommandState commandState(int command, const RuleContext& c) {
    const Terms t = termsOf(c);
    CommandState st;
    const bool fr = c.frenchUi;
    switch (command) {
    case kCmdOpenClose:
        st.enabled = openCloseRule(t);
        // With no current section the text falls back to the opening one, while the rule above
        // keeps the command disabled.
        st.text = t.section && !t.editable ? (fr ? "Fermer la section" : "Close Section")
                                           : (fr ? "Ouvrir la section" : "Open Section");
        return st;
    case kCmdOpenOtherLanguage:
        // The counterpart of the last line of openCloseRule: here the single copy must be in the
        // project's language, which leaves the other one free. With one copy, at most one of the
        // two opening commands is therefore enabled.
        st.enabled = t.section && t.single && t.current && t.editable && t.type == store::kTypeStructured &&
                     !t.installer && (t.copies == 0 || (t.copies == 1 && t.copyInProjectLanguage));
        st.text = t.projectFrench ? (fr ? "Ouvrir en anglais" : "Open in English")
                                  : (fr ? "Ouvrir en français" : "Open in French");
        return st;
    case kCmdEditReplace:
    case kCmdEditStandards:
    case kCmdEditSpelling:
        return st;  // the editor offers these itself
    // This group looks at the current section alone and not at how many rows are selected.
    case kCmdDropSpecs:
    case kCmdDropOptions:
    case kCmdReformat:
    case kCmdRenumber:
    case kCmdSeparateYes:
    case kCmdSeparateNo:
    case kCmdUnseparate:
    case kCmdExecuteFile:
        // The editor refuses what may not be edited and says why.
        st.enabled = t.section;
        return st;
    case kCmdRetire:
        st.enabled = retireRule(t);
        return st;
    case kCmdRestore:
        st.enabled = restoreRule(t, c);
        return st;
    case kCmdRetireRestore:
        // The stamp picks the rule, and SectionCommands::run picks the action by the same stamp;
        // the two must stay in step or the wrong rule would guard the action.
        st.enabled = t.section && t.single && (t.current ? retireRule(t) : restoreRule(t, c));
        st.text = t.section && !t.current ? (fr ? "Rétablir" : "Restore") : (fr ? "Retirer" : "Retire");
        return st;
    case kCmdRebuildLinks:
        st.enabled = c.io && c.io->isValidSlot(c.slot);
        return st;
    case kCmdAddExternal:
    case kCmdLinkProject:
        // Only the project has to take edits, so these work with no row selected, for example in
        // an empty list.
        st.enabled = t.writable;
        return st;
    case kCmdTitlesUppercase:
        // The section test has to be there: without it the type of -1 would pass both type
        // comparisons.
        st.enabled = t.section && t.single && t.current && t.editable && t.type != store::kTypeStructured &&
                     t.type != store::kTypeExternal;
        return st;
    case kCmdHeaderWindow:
        st.enabled = c.io && c.io->isValidSlot(c.slot) && !t.installer;
        st.text = c.headerWindowOpen ? (fr ? "Fermer la fenêtre d'en-tête" : "Close Header Window")
                                     : (fr ? "Ouvrir la fenêtre d'en-tête" : "Open Header Window");
        return st;
    case kCmdDesignerChange:
    case kCmdDesignerResize: {
        st.enabled = c.projectHasSections && c.designerOpen && !c.sectionLayoutsViewed;
        const bool change = command == kCmdDesignerChange;
        // When idle, each command shows its own caption. In a running mode both show the caption
        // of the operation under way.
        if (c.designerMode == 0) {
            st.text = platform::formatNumbered(change ? kStrHeaderChange : kStrHeaderResize);
        } else {
            // In mode 2 the Change command reads as the change caption followed by OK, and the
            // Resize command as the same change caption followed by Cancel. In mode 1 both start
            // with the resize caption instead.
            st.text = "   " + platform::formatNumbered(c.designerMode == 2 ? kStrHeaderChange : kStrHeaderResize) + ": " +
                      platform::formatNumbered(change ? kStrDesignerOk : kStrDesignerCancel);
        }
        return st;
    }
    case kCmdResetFormat:
    case kCmdResetWidth:
    case kCmdResetFont:
    case kCmdResetFontSize:
    case kCmdResetJustification:
    case kCmdResetTabs:
    case kCmdHeaderRows:
    case kCmdHeaderLayoutKind:
    case kCmdHeaderColumns:
    case kCmdHeaderUnderline:
    case kCmdHeaderItemProject:
    case kCmdHeaderItemAltTitle:
    case kCmdHeaderItemSection:
    case kCmdHeaderItemNumber:
    case kCmdHeaderItemPage:
    case kCmdHeaderItemDate:
    case kCmdHeaderOwnLayout:
        // The store is handed on by reference below, so a null one must leave here.
        if (!t.section || !c.io)
            return st;
        return overrideCommandState(command, *c.io, c.selection.current, t.current, t.editable, t.single, fr);

    // Texts by project and interface language; the commands themselves are
    // not offered yet.
    case kCmdContentsProjectLanguage:
    case kCmdRelatedProjectLanguage:
    case kCmdPrintSeriesProjectLanguage:
        if (isOutputCommand(command))
            st = outputCommandState(command, c);
        // Set after the output rule, whose result replaces the whole state and would otherwise
        // overwrite this text.
        st.text = sectionsText(t.projectFrench, fr);
        return st;
    case kCmdContentsOtherLanguage:
    case kCmdRelatedOtherLanguage:
    case kCmdPrintSeriesOtherLanguage:
        if (isOutputCommand(command))
            st = outputCommandState(command, c);
        st.text = sectionsText(!t.projectFrench, fr);
        return st;
    case kCmdStandardsProjectLanguage:
        st.text = standardsText(t.projectFrench, fr);
        return st;
    case kCmdStandardsOtherLanguage:
        st.text = standardsText(!t.projectFrench, fr);
        return st;
    default:
        // The export, copy and print commands have their rules with them.
        return isOutputCommand(command) ? outputCommandState(command, c) : st;
    }
}

}  // namespace orvalin::workspace
