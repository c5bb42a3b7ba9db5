// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/SystemPreferences.h"

#include <algorithm>

namespace orvalin::shell::properties {

using store::SystemSettings;

namespace {

// A row over one 0/1 field, stored as it stands.
#define FLAG_ROW(ctrl, field, en, fr)                                                      \
    PreferenceRow {                                                                        \
        ctrl, RowKind::Check, {{en, fr}}, [](const SystemSettings& s) { return s.field; }, \
            [](SystemSettings& s, int v) { s.field = v != 0 ? 1 : 0; }                     \
    }
// A column switch of the section list.
#define COLUMN_ROW(ctrl, column, en, fr)                                                          \
    PreferenceRow {                                                                               \
        ctrl, RowKind::Check, {{en, fr}},                                                         \
            [](const SystemSettings& s) { return s.FileListColumnEnabledSwitches[column] ? 1 : 0; }, \
            [](SystemSettings& s, int v) { s.FileListColumnEnabledSwitches[column] = v != 0 ? 1 : 0; } \
    }

// Turns fields of the settings record into control values and back, driven by one table of rows
// per page. The tables are built once and shared; a PreferenceValues object points at its page's
// table and keeps one working integer per row, in row order. Data goes from the live record
// through each row's load function into those integers, is edited by control number, and returns
// through the store functions when apply runs. Load has to come before apply, because apply writes
// back every storable row, edited or not. By comparing the old and new records, apply also tells
// the caller what else must react.
std::vector<PreferencePageSpec> makeSpecs() {
    std::vector<PreferencePageSpec> specs;
    // Control 1245 stores 0 and 1 as they are and turns anything else into 2, so an unselected
    // group (-1) would be saved as the system-defaults choice. The language row likewise turns
    // anything but 1 into 0.
    specs.push_back({PreferencePage::System, 226, "System", "Système", {
        FLAG_ROW(1016, OpenLastProject, "Open the last project at start-up", "Ouvrir le dernier projet au démarrage"),
        FLAG_ROW(1017, OpenProjectMaximised, "Open projects maximised", "Ouvrir les projets en plein écran"),
        {1090, RowKind::Radio, {{"English interface", "Interface anglaise"}, {"French interface", "Interface française"}},
         [](const SystemSettings& s) { return s.UILanguage ? 1 : 0; },
         [](SystemSettings& s, int v) { s.UILanguage = v == 1 ? 1 : 0; }},
        {1245, RowKind::Radio,
         {{"New projects take the built-in properties", "Nouveaux projets : propriétés d'origine"},
          {"New projects take the saved properties", "Nouveaux projets : propriétés enregistrées"},
          {"New projects take the system-defaults database", "Nouveaux projets : base des valeurs système"}},
         [](const SystemSettings& s) { return s.OpenProjectWithSavedProperties; },
         [](SystemSettings& s, int v) { s.OpenProjectWithSavedProperties = v == 0 ? 0 : v == 1 ? 1 : 2; }},
        FLAG_ROW(1018, AutoSaveSectionEdits, "Save section edits automatically",
                 "Enregistrer automatiquement les modifications"),
    }});
    // The header layout field counts from 1 while radio buttons count from 0: a stored 2 loads as
    // index 1 and goes back as 2. A stored 0 loads as -1, no button selected, and returns as 0, so
    // an unset layout survives OK. The other radio rows here store the index unchanged.
    specs.push_back({PreferencePage::Project, 227, "Project", "Projet", {
        {1077, RowKind::Radio,
         {{"Edit sections with the section editor", "Éditer avec l'éditeur de sections"},
          {"Edit sections with Word", "Éditer avec Word"},
          {"Edit sections with the print application", "Éditer avec l'application d'impression"}},
         [](const SystemSettings& s) { return s.DefaultProjectEditor; },
         [](SystemSettings& s, int v) { s.DefaultProjectEditor = v; }},
        {1081, RowKind::Radio,
         {{"Header designer shows the project's layout", "Le concepteur montre la disposition du projet"},
          {"Header designer shows the section's layout", "Le concepteur montre la disposition de la section"}},
         [](const SystemSettings& s) { return s.ViewHeaderSectionLayout; },
         [](SystemSettings& s, int v) { s.ViewHeaderSectionLayout = v; }},
        FLAG_ROW(1027, AutoOpenHeaderWindow, "Open the header window automatically",
                 "Ouvrir la fenêtre d'en-tête automatiquement"),
        {1085, RowKind::Radio, {{"New projects in English", "Nouveaux projets en anglais"},
                                {"New projects in French", "Nouveaux projets en français"}},
         [](const SystemSettings& s) { return s.DefaultNewProjectLanguage; },
         [](SystemSettings& s, int v) { s.DefaultNewProjectLanguage = v; }},
        {1088, RowKind::Radio, {{"KRV header layout", "Disposition d'en-tête PVB"},
                                {"CSC header layout", "Disposition d'en-tête DAV"}},
         [](const SystemSettings& s) { return s.DefaultNewProjectHeaderLayout - 1; },
         [](SystemSettings& s, int v) { s.DefaultNewProjectHeaderLayout = v == 0 ? 1 : v == 1 ? 2 : 0; }},
    }});
    specs.push_back({PreferencePage::SectFilter, 386, "Section filter", "Filtre de sections", {
        {1087, RowKind::Radio, {{"Private and public text", "Texte privé et public"},
                                {"Private text", "Texte privé"}, {"Public text", "Texte public"}},
         [](const SystemSettings& s) { return s.DefaultFiltertoPrivatePublic; },
         [](SystemSettings& s, int v) { s.DefaultFiltertoPrivatePublic = v; }},
        {1332, RowKind::Radio,
         {{"Section numbers as stored", "Numéros de section tels quels"},
          {"Section numbers expanded", "Numéros de section étendus"},
          {"Expanded, header column widened", "Étendus, colonne d'en-tête élargie"}},
         [](const SystemSettings& s) {
             // Two fields make one choice of three. The width flag counts only when the numbers
             // are expanded: expanded 0 with width 1 still loads as 0, while expanded 1 with width
             // 1 loads as 2.
             return s.HeaderSectionNumberFormatExpanded == 0 ? 0 : s.HeaderSectionNumberWidthAdjust ? 2 : 1;
         },
         [](SystemSettings& s, int v) {
             // An index outside the group, such as -1 for no selection, leaves all three fields
             // untouched.
             if (v < 0 || v > 2)
                 return;
             // The three fields are written together to stay consistent: index 0 gives 0, 0, 0;
             // index 1 gives 1, 0, 1; index 2 gives 1, 1, 1. The third field is not read by the
             // load function, so it simply follows the expansion.
             s.HeaderSectionNumberFormatExpanded = v == 0 ? 0 : 1;
             s.HeaderSectionNumberWidthAdjust = v == 2 ? 1 : 0;
             s.HeaderSectionNumberMatchLongerFormat = v == 0 ? 0 : 1;
         }},
    }});
    // A flag row loads the field's raw value but stores only 0 or 1, so a field holding 5 becomes
    // 1 once the page is applied.
    specs.push_back({PreferencePage::Printing, 388, "Printing", "Impression", {
        FLAG_ROW(1345, DefaultPrintAlignCSCArticleTitles, "Align CSC article titles", "Aligner les titres d'articles DAV"),
        FLAG_ROW(1025, PrintAllSeparatorPages, "Print every separator page", "Imprimer toutes les pages de séparation"),
        FLAG_ROW(1026, PrintFloatingFooter, "Print a floating footer", "Imprimer un pied de page flottant"),
    }});
    // Column switches 0 and 4 have no row, so applying the page keeps their values. The last two
    // rows have no store function and are display only; the second of them is inverted, so an
    // AllowChanges2Imported of 1 shows an unticked read-only box.
    specs.push_back({PreferencePage::ListTree, 229, "List and tree", "Liste et arbre", {
        FLAG_ROW(1018, ViewRetiredSections, "Show retired sections", "Afficher les sections retirées"),
        FLAG_ROW(1019, TrackListToTree, "Tree follows the list", "L'arbre suit la liste"),
        FLAG_ROW(1020, TrackTreeToList, "List follows the tree", "La liste suit l'arbre"),
        FLAG_ROW(1023, ViewSectionListByDivision, "List sections by division", "Lister les sections par division"),
        FLAG_ROW(1025, ViewStructuredSections, "Show structured sections", "Afficher les sections structurées"),
        COLUMN_ROW(1024, 1, "Language column", "Colonne langue"),
        COLUMN_ROW(1026, 2, "History column", "Colonne historique"),
        COLUMN_ROW(1027, 3, "User number column", "Colonne numéro d'utilisateur"),
        COLUMN_ROW(1028, 5, "Last edited column", "Colonne dernière modification"),
        COLUMN_ROW(1029, 6, "Pages column", "Colonne pages"),
        COLUMN_ROW(1030, 7, "Header date column", "Colonne date d'en-tête"),
        COLUMN_ROW(1031, 8, "Title column", "Colonne titre"),
        {1022, RowKind::Check, {{"Show imported sections", "Afficher les sections importées"}},
         [](const SystemSettings& s) { return s.ViewImportedSections ? 1 : 0; }, nullptr},
        {1021, RowKind::Check, {{"Imported sections are read-only", "Sections importées en lecture seule"}},
         [](const SystemSettings& s) { return s.AllowChanges2Imported ? 0 : 1; }, nullptr},
    }});
    // A view language of -1 is shown as the first choice, English. Applying the page then stores
    // 0, so the -1 does not survive OK even when the user leaves the group alone.
    specs.push_back({PreferencePage::SectVwr, 228, "Section viewer", "Visualiseur", {
        {1079, RowKind::Radio, {{"View in English", "Afficher en anglais"}, {"View in French", "Afficher en français"}},
         [](const SystemSettings& s) { return s.DefaultViewLanguage == -1 ? 0 : s.DefaultViewLanguage; },
         [](SystemSettings& s, int v) { s.DefaultViewLanguage = v; }},
        FLAG_ROW(1023, ViewSectionsForTranslation, "View sections for translation", "Afficher pour la traduction"),
        FLAG_ROW(1136, ShowSectionMarkup, "Show section markup", "Afficher le balisage"),
        FLAG_ROW(1137, ShowStandardHyperlinks, "Show links to standards", "Afficher les liens vers les normes"),
        FLAG_ROW(1135, TreeShowsProjectRoot, "Tree shows the project as its root", "L'arbre montre le projet à la racine"),
    }});
    // Control numbers are unique only within a page: 1027 is the repagination switch here, but a
    // column switch on the list page and the header window switch on the project page. Look a
    // control up only through the values of its own page.
    specs.push_back({PreferencePage::SectEdit, 230, "Section editor", "Éditeur", {
        FLAG_ROW(1014, EditFitTextInWindow, "Fit text in the window", "Ajuster le texte à la fenêtre"),
        FLAG_ROW(1013, EditOpenWindowsFull, "Open editor windows full size", "Ouvrir les fenêtres en plein écran"),
        FLAG_ROW(1015, EditShowIconBar, "Show the icon bar", "Afficher la barre d'icônes"),
        FLAG_ROW(1027, SuppressRepaginateOnSave, "No repagination when saving", "Pas de repagination à l'enregistrement"),
        FLAG_ROW(1028, SuppressAutoFormatOnOpenAndPrint, "No reformatting on open and print",
                 "Pas de reformatage à l'ouverture et à l'impression"),
    }});
    return specs;
}

#undef FLAG_ROW
#undef COLUMN_ROW

}  // namespace

const PreferencePageSpec& preferencePageSpec(PreferencePage page) {
    // Built on the first call and never changed afterwards, so the pointers that PreferenceValues
    // objects keep into this vector stay valid for the rest of the program.
    static const std::vector<PreferencePageSpec> specs = makeSpecs();
    // The result is dereferenced without a check for end, which holds because makeSpecs adds an
    // entry for each PreferencePage value. A new enumerator needs its entry there too.
    return *std::find_if(specs.begin(), specs.end(), [page](const PreferencePageSpec& s) { return s.page == page; });
}

SystemSettings builtInSettings() {
    SystemSettings s;
    store::setSystemSettingsDefaults(s);
    return s;
}

SystemSettings settingsWorkingCopy(const SystemSettings& live) {
    SystemSettings copy = builtInSettings();
    copy = live;
    return copy;
}

// spec_ is declared before values_ in the class and so is set first, which the row count used here
// depends on. Until load runs, check boxes hold 0 and radio groups -1, meaning no button selected.
PreferenceValues::PreferenceValues(PreferencePage page)
    : spec_(&preferencePageSpec(page)), values_(spec_->rows.size(), 0) {
    for (size_t i = 0; i < values_.size(); ++i)
        if (spec_->rows[i].kind == RowKind::Radio)
            values_[i] = -1;
}

// Replaces every working value, so edits not yet applied are lost. The load function is called
// without a null check: unlike store, each row must have one.
void PreferenceValues::load(const SystemSettings& live) {
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = spec_->rows[i].load(live);
}

int PreferenceValues::value(int control) const {
    for (size_t i = 0; i < values_.size(); ++i)
        if (spec_->rows[i].control == control)
            return values_[i];
    // The same -1 also stands for a radio group without a selection, so a caller cannot tell that
    // from an unknown control.
    return -1;
}

// The value is kept without a range check and an unknown control is ignored; what happens to an
// odd value is up to the row's store function.
void PreferenceValues::setValue(int control, int v) {
    for (size_t i = 0; i < values_.size(); ++i)
        if (spec_->rows[i].control == control)
            values_[i] = v;
}

PreferenceEffects PreferenceValues::apply(SystemSettings& live) const {
    // Changes go into a copy so that the old and new records can be compared below.
    SystemSettings copy = settingsWorkingCopy(live);
    // Rows the user did not touch are stored too, so a field of this page that changed in the live
    // record after load is set back to the loaded value.
    for (size_t i = 0; i < values_.size(); ++i)
        if (spec_->rows[i].store)
            spec_->rows[i].store(copy, values_[i]);
    PreferenceEffects effects;
    switch (spec_->page) {
    case PreferencePage::System:
        // Only a real switch gives a message: off to on yields 205, on to off 206, and an
        // unchanged setting leaves 0.
        if (!live.AutoSaveSectionEdits && copy.AutoSaveSectionEdits)
            effects.autoSaveMessage = 205;
        else if (live.AutoSaveSectionEdits && !copy.AutoSaveSectionEdits)
            effects.autoSaveMessage = 206;
        break;
    case PreferencePage::Project:
        effects.headerLayoutChoiceChanged = live.ViewHeaderSectionLayout != copy.ViewHeaderSectionLayout;
        break;
    case PreferencePage::ListTree:
        // Only these three fields ask for a rebuild; changes to the tracking and column switches
        // on this page do not raise the flag.
        effects.listOptionsChanged = live.ViewRetiredSections != copy.ViewRetiredSections ||
                                     live.ViewSectionListByDivision != copy.ViewSectionListByDivision ||
                                     live.ViewStructuredSections != copy.ViewStructuredSections;
        break;
    case PreferencePage::SectVwr:
        effects.listOptionsChanged = live.TreeShowsProjectRoot != copy.TreeShowsProjectRoot;
        break;
    default:
        break;
    }
    // This must follow the comparisons above: once the records are equal, no effect would be
    // reported.
    live = copy;
    return effects;
}

}  // namespace orvalin::shell::properties
