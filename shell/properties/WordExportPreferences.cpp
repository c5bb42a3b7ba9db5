// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/WordExportPreferences.h"

#include "shell/properties/SystemPreferences.h"

namespace orvalin::shell::properties {

using store::SystemSettings;

namespace {

// The check boxes and the field each one stands for.
struct CheckField {
    // Also the key of the box's working value in the values map, so load and apply reach the box
    // and its record field from one row.
    int control;
    int32_t SystemSettings::*field;
    bool exactlyOne;  // stored 1 only for a check of exactly 1
};

// Load and apply both walk this table, so a box added here is read and written without further
// code. A box the presets should change needs a row in kPresets as well.
const CheckField kChecks[] = {
    {1348, &SystemSettings::DefaultWordExportHeaderFormatBold, false},
    {1350, &SystemSettings::DefaultWordExportHeaderFormatUppercase, false},
    {1349, &SystemSettings::DefaultWordExportHeaderFormatLineAbove, false},
    {1351, &SystemSettings::DefaultWordExportHeaderFormatLineBelow, false},
    {1352, &SystemSettings::DefaultWordExportPartNameBold, false},
    {1353, &SystemSettings::DefaultWordExportPartNameUnderlined, false},
    {1355, &SystemSettings::DefaultWordExportArticleBold, false},
    {1356, &SystemSettings::DefaultWordExportArticleUnderlined, false},
    {1354, &SystemSettings::DefaultWordExportArticleUppercase, false},
    {1358, &SystemSettings::DefaultWordExportSpecNoteBold, false},
    {1359, &SystemSettings::DefaultWordExportSpecNoteUnderlined, false},
    {1357, &SystemSettings::DefaultWordExportSpecNoteHidden, false},
    {1341, &SystemSettings::DefaultWordExportSendEndOfSection, true},
    {1360, &SystemSettings::DefaultWordExportSendEndOfSectionBold, false},
    {1340, &SystemSettings::DefaultWordExportDoubleSidedMargins, true},
};

// The style presets: control, KRV value, CSC value.
const int kPresets[][3] = {
    {1349, 1, 0}, {1351, 1, 0}, {1350, 0, 1}, {1348, 0, 1}, {1352, 0, 1}, {1353, 1, 0}, {1355, 0, 1},
    {1356, 1, 0}, {1354, 0, 1}, {1358, 0, 1}, {1359, 1, 0}, {1357, 0, 1}, {1341, 0, 1}, {1360, 0, 1},
};

}  // namespace

// Built on the first call and kept for the rest of the run, so callers may hold the reference. A
// radio row names just its first button: 1336 also stands for 1337.
const std::vector<WordExportControl>& wordExportControls() {
    static const std::vector<WordExportControl> controls = {
        {1336, true, "Manual paragraph numbers|Outline numbering", "Numéros manuels|Numérotation automatique"},
        {1338, true, "Export options|Project attributes", "Options d'exportation|Attributs du projet"},
        {1342, true, "KRV page layout|CSC page layout", "Mise en page PVB|Mise en page DAV"},
        {1344, true, "CSC legacy format|CSC new page format", "Format legacy DAV|Format nouveau pageformat"},
        {1346, true, "Header as a table|Header as text", "En-tête en tableau|En-tête en texte"},
        {1348, false, "Header bold", "En-tête en gras"},
        {1350, false, "Header upper case", "En-tête en majuscules"},
        {1349, false, "Line above the header", "Ligne au-dessus de l'en-tête"},
        {1351, false, "Line below the header", "Ligne au-dessous de l'en-tête"},
        {1352, false, "Part names bold", "Noms de parties en gras"},
        {1353, false, "Part names underlined", "Noms de parties soulignés"},
        {1355, false, "Articles bold", "Articles en gras"},
        {1356, false, "Articles underlined", "Articles soulignés"},
        {1354, false, "Articles upper case", "Articles en majuscules"},
        {1358, false, "Specifier's notes bold", "Notes au rédacteur en gras"},
        {1359, false, "Specifier's notes underlined", "Notes au rédacteur soulignées"},
        {1357, false, "Specifier's notes hidden", "Notes au rédacteur masquées"},
        {1341, false, "End-of-section line", "Ligne de fin de section"},
        {1360, false, "End-of-section line bold", "Ligne de fin de section en gras"},
        {1340, false, "Double-sided margins", "Marges recto verso"},
    };
    return controls;
}

// Clearing both maps drops the locks of an earlier load. A button without an entry counts as
// enabled, so initControls has to follow to set the locks that fit the new values.
void WordExportValues::load(const SystemSettings& s, bool installerMode) {
    installer_ = installerMode;
    values_.clear();
    enabled_.clear();
    values_[1336] = s.DefaultWordExportAutoNumberParagraphs ? 1 : 0;
    // The condition groups as (field && !installer_) ? 1 : 0, so installer mode gives 0 whatever
    // the record holds.
    values_[1338] = s.DefaultWordExportUseProjectAttributes && !installer_ ? 1 : 0;
    values_[1342] = s.DefaultWordExportCSCPageLayout ? 1 : 0;
    // The format counts only under the CSC layout: a record with layout 0 and format 1 loads 0
    // here, and initControls then turns it into -1.
    values_[1344] = s.DefaultWordExportCSCPageLayout && s.DefaultWordExportCSCLayoutFormat ? 1 : 0;
    values_[1346] = s.DefaultWordExportHeaderFormat ? 1 : 0;
    for (const CheckField& c : kChecks)
        values_[c.control] = s.*c.field;
}

int WordExportValues::value(int control) const {
    auto it = values_.find(control);
    return it == values_.end() ? 0 : it->second;
}

bool WordExportValues::enabled(int button) const {
    auto it = enabled_.find(button);
    return it == enabled_.end() ? true : it->second;
}

// Needs loaded values. Layout 0 locks the CSC format pair; layout 1 with format 1 locks the header
// pair; layout 1 with format 0 leaves both pairs free.
void WordExportValues::initControls() {
    if (value(1342) == 0)
        lockCscFormatPair();
    else if (value(1344) == 1)
        lockHeaderFormatPair();
    if (installer_)
        enabled_[1338] = enabled_[1339] = false;
}

// The header pair is freed here because a lock left by the second CSC format would otherwise
// outlive the change of layout.
void WordExportValues::lockCscFormatPair() {
    enabled_[1344] = enabled_[1345] = false;
    values_[1344] = -1;
    enabled_[1346] = enabled_[1347] = true;
}

// Index 1 is "Header as text", the one choice left while the pair is locked.
void WordExportValues::lockHeaderFormatPair() {
    enabled_[1346] = enabled_[1347] = false;
    values_[1346] = 1;
}

// Sets every check box but 1340, which has no preset row and keeps the user's choice. For example
// 1349 becomes 1 for KRV and 0 for CSC.
void WordExportValues::showPreset(bool csc) {
    for (const auto& p : kPresets)
        values_[p[0]] = csc ? p[2] : p[1];
}

void WordExportValues::krvLayout() {
    values_[1342] = 0;
    lockCscFormatPair();
    values_[1346] = 0;
    showPreset(false);
}

// Leaves the check boxes alone; the CSC preset comes with the second format button. A format of -1
// becomes 0, while 0 or 1 stays, so pressing the button again changes nothing.
void WordExportValues::cscLayout() {
    values_[1342] = 1;
    enabled_[1344] = enabled_[1345] = true;
    if (value(1344) == -1)
        values_[1344] = 0;
}

// Moves the header to text as the second format does, but leaves the pair enabled so the user can
// go back to a table.
void WordExportValues::firstCscFormat() {
    values_[1344] = 0;
    enabled_[1346] = enabled_[1347] = true;
    values_[1346] = 1;
}

void WordExportValues::secondCscFormat() {
    values_[1344] = 1;
    lockHeaderFormatPair();
    showPreset(true);
}

void WordExportValues::apply(SystemSettings& live) const {
    SystemSettings copy = settingsWorkingCopy(live);
    copy.DefaultWordExportAutoNumberParagraphs = value(1336) == 1 ? 1 : 0;
    // Skipping the write in installer mode matters because load forced the value to 0 there, and
    // storing it would lose the record's own setting.
    if (!installer_)
        copy.DefaultWordExportUseProjectAttributes = value(1338) == 1 ? 1 : 0;
    copy.DefaultWordExportCSCPageLayout = value(1342) != 0 ? 1 : 0;
    copy.DefaultWordExportCSCLayoutFormat = value(1344) != 0 ? 1 : 0;
    copy.DefaultWordExportHeaderFormat = value(1346) != 0 ? 1 : 0;
    for (const CheckField& c : kChecks) {
        const int v = value(c.control);
        // The two rules differ for values other than 0 and 1: a 2 is stored as 0 for 1340 and
        // 1341, and as 1 for the other boxes.
        copy.*c.field = c.exactlyOne ? (v == 1 ? 1 : 0) : (v != 0 ? 1 : 0);
    }
    live = copy;
}

}  // namespace orvalin::shell::properties
