// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/exports/WordExportDefaults.h"

namespace orvalin::workspace {

// Fills Word-export option records for the commands: a cleared start, fixed styling, or the
// preferences' styling. The two fillers overwrite many of the same fields, so whichever runs last
// decides them. Fields a function does not name keep their value, here the one the record is
// constructed with.
store::WordExportOptions clearedWordExportOptions() {
    store::WordExportOptions o;
    o.headerLines = 0;
    o.partNameUnderlined = 0;
    o.articleUnderlined = 0;
    o.specNoteUnderlined = 0;
    o.doubleSidedMargins = 0;
    o.numberFormatMode = 0;
    o.headerTabOut = 0;
    return o;
}

void resetWordExportSettings(store::WordExportOptions& o) {
    // 3 means a line above and one below, in the coding that applyWordExportDefaults() uses.
    o.headerLines = 3;
    o.headerUppercase = 0;
    o.headerBold = 0;
    o.partNameBold = 0;
    o.partNameUnderlined = 1;
    o.articleBold = 0;
    o.articleUnderlined = 1;
    o.articleUppercase = 0;
    o.specNoteBold = 0;
    o.specNoteUnderlined = 1;
    o.specNoteHidden = 0;
    o.sendEndOfSection = 0;
    o.endOfSectionBold = 0;
}

// numberFormatMode and headerTabOut are not written, so the caller's values survive.
void applyWordExportDefaults(store::WordExportOptions& o, const store::SystemSettings& s) {
    o.cscPageLayout = s.DefaultWordExportCSCPageLayout;
    // Without a page layout the format is 0; otherwise a zero preference gives 1 and a nonzero one
    // gives 2.
    o.cscLayoutFormat = s.DefaultWordExportCSCPageLayout == 0 ? 0 : (s.DefaultWordExportCSCLayoutFormat ? 2 : 1);
    o.headerFormat = s.DefaultWordExportHeaderFormat;
    o.headerBold = s.DefaultWordExportHeaderFormatBold;
    o.headerUppercase = s.DefaultWordExportHeaderFormatUppercase;
    const bool above = s.DefaultWordExportHeaderFormatLineAbove != 0;
    const bool below = s.DefaultWordExportHeaderFormatLineBelow != 0;
    // The line above counts 2 and the line below 1, so both give 3 and neither gives 0.
    o.headerLines = above && below ? 3 : above ? 2 : below ? 1 : 0;
    o.partNameBold = s.DefaultWordExportPartNameBold;
    o.partNameUnderlined = s.DefaultWordExportPartNameUnderlined;
    o.articleBold = s.DefaultWordExportArticleBold;
    o.articleUnderlined = s.DefaultWordExportArticleUnderlined;
    o.articleUppercase = s.DefaultWordExportArticleUppercase;
    o.specNoteBold = s.DefaultWordExportSpecNoteBold;
    o.specNoteUnderlined = s.DefaultWordExportSpecNoteUnderlined;
    o.specNoteHidden = s.DefaultWordExportSpecNoteHidden;
    o.sendEndOfSection = s.DefaultWordExportSendEndOfSection;
    o.endOfSectionBold = s.DefaultWordExportSendEndOfSectionBold;
    o.doubleSidedMargins = s.DefaultWordExportDoubleSidedMargins;
}

}  // namespace orvalin::workspace
