// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update rules of the section commands of a project window: whether a
// command is enabled, checked, and what its menu text reads, as a plain
// function of the list's selection and the project store.
//
// The rules are evaluated whenever a menu shows the commands and whenever
// the selection changes; the command runner asks them again right before a
// command runs, so a command that is disabled never runs, whatever started
// it (menu, context menu, shortcut, key or double click).
//
// No widgets here: the menus (SectionCommandMenu) show what these say.

#include <cstdint>
#include <string>

#include "workspace/list/PFileViewers.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// The commands of the section list, by their command numbers.
enum SectionCommandId : int {
    kCmdAddExternal = 32775,
    kCmdRetire = 32776,
    kCmdDesignerChange = 32777,
    kCmdListOfContents = 32780,
    kCmdRelatedSections = 32781,
    kCmdPrintSeries = 32785,
    kCmdEditSpelling = 32798,
    kCmdEditStandards = 32797,
    kCmdEditReplace = 32800,
    kCmdPrintSectionOrDivision = 32801,
    kCmdDropSpecs = 32802,
    kCmdDropOptions = 32803,
    kCmdReformat = 32804,
    kCmdRenumber = 32805,
    kCmdSeparateYes = 32806,
    kCmdUnseparate = 32807,
    kCmdSeparateNo = 32808,
    kCmdExecuteFile = 32809,
    kCmdOpenClose = 32812,
    kCmdOpenOtherLanguage = 32821,
    kCmdRestore = 32822,
    kCmdRetireRestore = 32823,
    kCmdExportDivisionWord = 32824,
    kCmdCopyToProject = 32830,
    kCmdPrintSection = 32835,
    kCmdPrintRange = 32836,
    kCmdExportLineFormat = 32837,
    kCmdExportWord = 32838,
    kCmdRebuildLinks = 32839,
    kCmdDesignerResize = 32842,
    kCmdExportDivisionLineFormat = 32847,
    kCmdHeaderWindow = 32850,
    kCmdResetFormat = 32852,
    kCmdResetWidth = 32853,
    kCmdResetFont = 32854,
    kCmdResetFontSize = 32855,
    kCmdResetJustification = 32856,
    kCmdResetTabs = 32857,
    kCmdTitlesUppercase = 32859,
    kCmdRenumber2004 = 32860,
    kCmdRenumberProject = 32862,
    kCmdConvertNumbersInFile = 32863,
    kCmdHeaderRows = 32865,
    kCmdHeaderLayoutKind = 32866,
    kCmdHeaderColumns = 32867,
    kCmdHeaderUnderline = 32868,
    kCmdHeaderItemProject = 32869,
    kCmdHeaderItemAltTitle = 32870,
    kCmdHeaderItemSection = 32871,
    kCmdHeaderItemNumber = 32872,
    kCmdHeaderItemPage = 32873,
    kCmdHeaderItemDate = 32874,
    kCmdHeaderOwnLayout = 32875,
    kCmdLinkProject = 32877,
    kCmdPrintSeriesProjectLanguage = 32890,
    kCmdPrintSeriesOtherLanguage = 32891,
    kCmdPrintSeriesAll = 32894,
    kCmdContentsProjectLanguage = 32895,
    kCmdContentsOtherLanguage = 32896,
    kCmdRelatedProjectLanguage = 32897,
    kCmdRelatedOtherLanguage = 32898,
    kCmdStandardsReport = 32901,
    kCmdStandardsProjectLanguage = 32902,
    kCmdStandardsOtherLanguage = 32903,
};

// What the rules read: the selection record, how many rows are selected,
// the list's counts and the interface language.
struct RuleContext {
    const store::KRVPIO* io = nullptr;
    int slot = 0;
    SectionSelection selection;
    int selectedRows = 0;
    // Selected section rows that are editable (no work data, state not 6).
    int editableSelected = 0;
    SectionCounts counts{};
    bool frenchUi = false;
    // A header window of this project is open.
    bool headerWindowOpen = false;
    // It is the header designer, in this mode (0 idle, 1 Resize, 2 Change).
    bool designerOpen = false;
    int designerMode = 0;
    // The designer shows each section's own layout (ViewHeaderSectionLayout).
    bool sectionLayoutsViewed = false;
    // The project has section entries.
    bool projectHasSections = false;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    // The menu text the rule sets; empty: the menu's own text stays.
    std::string text;
};

// The rule of a command; a number that is not a section command is disabled.
CommandState commandState(int command, const RuleContext& context);

// The editor run mode a run-mode command starts (32800 to 32809), or -1.
int runModeOfCommand(int command);

// A section's copy is French: its format flags have bits 7 and 0 set.
bool copyIsFrench(const store::KRVPIO& io, uint16_t code);

}  // namespace orvalin::workspace
