// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/SectionCommandMenu.h"

#include <QAction>
#include <QMenu>

namespace orvalin::workspace {

namespace {

// Builds the section menus and keeps their actions in step with the selected section. Filling a
// menu creates one action per command number and records the submenus in the order they are made;
// a click comes back as one signal carrying the number. Each update asks the rules for every
// action's state and text, then grays the submenus that have nothing to offer. Actions start
// disabled, so a menu must be updated after it is filled before anything in it can be chosen.
struct CommandText {
    int command;
    const char* english;
    const char* french;
};

// The texts a command shows until its rule names it.
const CommandText kTexts[] = {
    {kCmdOpenClose, "&Open Section", "&Ouvrir la section"},
    {kCmdOpenOtherLanguage, "Open in &French", "Ouvrir en &français"},
    {kCmdEditReplace, "Global &Replace", "&Remplacement global"},
    {kCmdEditStandards, "&Standards Check", "Vérification des &normes"},
    {kCmdEditSpelling, "S&pelling Check", "Vérification de l'&orthographe"},
    {kCmdDropSpecs, "Drop &Specifier's Notes", "Supprimer les notes au &rédacteur"},
    {kCmdDropOptions, "Drop &Options", "Supprimer les &options"},
    {kCmdReformat, "Re&format", "Re&formater"},
    {kCmdRenumber, "Re&number", "Re&numéroter"},
    {kCmdSeparateYes, "Separate (&Yes)", "Séparer (&oui)"},
    {kCmdSeparateNo, "Separate (&No)", "Séparer (&non)"},
    {kCmdUnseparate, "&Unseparate", "Ré&unir"},
    {kCmdExecuteFile, "E&xecute File", "E&xécuter le fichier"},
    {kCmdRetire, "Re&tire Section", "Re&tirer la section"},
    {kCmdRestore, "Re&store Section", "&Rétablir la section"},
    {kCmdRetireRestore, "Re&tire", "Re&tirer"},
    {kCmdRebuildLinks, "Rebuild &Version Links", "Reconstruire les liens de &versions"},
    {kCmdCopyToProject, "&Copy to Project...", "&Copier vers un projet..."},
    {kCmdTitlesUppercase, "&Upper-Case Titles...", "Titres en &majuscules..."},
    {kCmdRenumber2004, "Renumber to &2004 Numbering", "Renuméroter selon la numérotation &2004"},
    {kCmdRenumberProject, "Renumber &Project...", "Renuméroter le &projet..."},
    {kCmdConvertNumbersInFile, "Convert Numbers in a Text &File...", "Convertir les numéros d'un &fichier texte..."},
    {kCmdAddExternal, "Add E&xternal Section...", "Ajouter une section e&xterne..."},
    {kCmdLinkProject, "&Link to Project...", "&Lier à un projet..."},
    {kCmdHeaderWindow, "Open &Header Window", "Ouvrir la fenêtre d'&en-tête"},
    {kCmdDesignerChange, "Change", "Modifier"},
    {kCmdDesignerResize, "Resize", "Redimensionner"},
    {kCmdResetFormat, "Use &All Project Values", "Utiliser &toutes les valeurs du projet"},
    {kCmdResetWidth, "Document Width", "Largeur du document"},
    {kCmdResetFont, "Font", "Caractères"},
    {kCmdResetFontSize, "Font Size", "Dimensions des caractères"},
    {kCmdResetJustification, "Justification", "Justification"},
    {kCmdResetTabs, "Tabs", "Tabulations"},
    {kCmdHeaderOwnLayout, "Use the Project's &Header Layout", "Utiliser la disposition d'&en-tête du projet"},
    {kCmdHeaderRows, "Height", "Hauteur"},
    {kCmdHeaderColumns, "Width", "Largeur"},
    {kCmdHeaderLayoutKind, "Layout", "Disposition"},
    {kCmdHeaderUnderline, "Underline", "Soulignement"},
    {kCmdHeaderItemProject, "Project", "Projet"},
    {kCmdHeaderItemSection, "Section", "Section"},
    {kCmdHeaderItemNumber, "Number", "Numéro"},
    {kCmdHeaderItemPage, "Page#", "Page#"},
    {kCmdHeaderItemDate, "Date", "Date"},
    {kCmdHeaderItemAltTitle, "AltPTitle", "AltPTitle"},
    {kCmdListOfContents, "&List of Contents", "&Table des matières"},
    {kCmdContentsProjectLanguage, "English Sections", "Sections anglais"},
    {kCmdContentsOtherLanguage, "French Sections", "Sections français"},
    {kCmdRelatedSections, "&Related Sections", "Sections &connexes"},
    {kCmdRelatedProjectLanguage, "English Sections", "Sections anglais"},
    {kCmdRelatedOtherLanguage, "French Sections", "Sections français"},
    {kCmdStandardsReport, "Referenced &Standards", "&Normes citées"},
    {kCmdStandardsProjectLanguage, "English Standards", "Normes à jour anglais"},
    {kCmdStandardsOtherLanguage, "French Standards", "Normes à jour français"},
    {kCmdPrintSection, "&Print Section", "&Imprimer la section"},
    {kCmdPrintRange, "Print Page &Range...", "Imprimer des &pages..."},
    {kCmdPrintSectionOrDivision, "Print Section or &Division", "Imprimer la section ou la &division"},
    {kCmdPrintSeries, "Print &Series", "Imprimer une &série"},
    {kCmdPrintSeriesProjectLanguage, "English Sections", "Sections anglais"},
    {kCmdPrintSeriesOtherLanguage, "French Sections", "Sections français"},
    {kCmdExportLineFormat, "Export in the &Editor's Format...", "Exporter au format de l'&éditeur..."},
    {kCmdExportWord, "Export as &Word RTF...", "Exporter en RTF &Word..."},
    {kCmdExportDivisionLineFormat, "Export Division in the Editor's Format...",
     "Exporter la division au format de l'éditeur..."},
    {kCmdExportDivisionWord, "Export Division as Word RTF...", "Exporter la division en RTF Word..."},
};

// Returns null for a command without an entry; make then shows "?" instead of failing.
const CommandText* textOf(int command) {
    for (const CommandText& t : kTexts)
        if (t.command == command)
            return &t;
    return nullptr;
}

}  // namespace

SectionCommandMenu::SectionCommandMenu(bool frenchUi, QObject* parent) : QObject(parent), french_(frenchUi) {}

QAction* SectionCommandMenu::make(int command) {
    // Reuses the action when the command was made before. Two menus filled by the same object then
    // share it, and one update serves both.
    if (QAction* a = action(command))
        return a;
    const CommandText* t = textOf(command);
    auto* a = new QAction(QString::fromUtf8(t ? (french_ ? t->french : t->english) : "?"), this);
    // The name is built from the command number, so 32852 gives "section32852", and it doesn't
    // change with the language or with the text a rule sets.
    a->setObjectName(QStringLiteral("section%1").arg(command));
    a->setData(command);
    // Stays off until update has consulted the rules for a real context.
    a->setEnabled(false);
    // The number is captured by value, so each action reports its own command after this call has
    // returned.
    connect(a, &QAction::triggered, this, [this, command] { emit triggered(command); });
    actions_[command] = a;
    return a;
}

QAction* SectionCommandMenu::action(int command) const {
    // Looks up with find, so asking for an unknown command adds no empty entry that update would
    // later follow.
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* SectionCommandMenu::submenu(QMenu* parent, const char* name, const char* english, const char* french) {
    QMenu* m = parent->addMenu(QString::fromUtf8(french_ ? french : english));
    m->setObjectName(QString::fromUtf8(name));
    // The recording order matters: a parent is always listed before the menus nested in it, and
    // updateSubmenus walks the list backwards. Qt's parent menu owns the new one, so it must still
    // exist when an update runs.
    submenus_.push_back(m);
    return m;
}

// The order of the calls here is the order on screen. Both layouts share the format, header, print
// and export submenus; the main menu adds the editor runs, the header window, renumbering, adding
// and linking, and the reports.
void SectionCommandMenu::fill(QMenu* menu, Layout layout) {
    // A 0 in the list stands for a separator, so no command may have the number 0.
    auto add = [this](QMenu* m, std::initializer_list<int> commands) {
        for (int c : commands) {
            if (c == 0)
                m->addSeparator();
            else
                m->addAction(make(c));
        }
    };
    const bool main = layout == Layout::MainMenu;
    add(menu, {kCmdOpenClose, kCmdOpenOtherLanguage});
    if (main) {
        QMenu* run = submenu(menu, "menuEditorRuns", "&Run in the Editor", "&Lancer dans l'éditeur");
        add(run, {kCmdEditReplace, kCmdEditStandards, kCmdEditSpelling, 0, kCmdDropSpecs, kCmdDropOptions,
                  kCmdReformat, kCmdRenumber, kCmdSeparateYes, kCmdSeparateNo, kCmdUnseparate, 0, kCmdExecuteFile});
    }
    menu->addSeparator();
    // The main menu has separate commands to retire and to restore; the other layout has one entry
    // for both, whose text starts as "Retire".
    if (main)
        add(menu, {kCmdRetire, kCmdRestore});
    else
        add(menu, {kCmdRetireRestore});
    add(menu, {kCmdTitlesUppercase, kCmdCopyToProject});
    QMenu* format = submenu(menu, "menuSectionFormat", "Section &Format", "&Format de la section");
    add(format, {kCmdResetFormat, 0, kCmdResetWidth, kCmdResetFont, kCmdResetFontSize, kCmdResetJustification,
                 kCmdResetTabs});
    QMenu* header = submenu(menu, "menuSectionHeader", "Section &Header Layout", "Disposition de l'&en-tête");
    add(header, {kCmdHeaderOwnLayout, 0, kCmdHeaderRows, kCmdHeaderColumns, kCmdHeaderLayoutKind,
                 kCmdHeaderUnderline});
    // Nested in the header submenu, so it is made from that menu and recorded after it.
    QMenu* items = submenu(header, "menuSectionHeaderItems", "&Items", "É&léments");
    add(items, {kCmdHeaderItemProject, kCmdHeaderItemSection, kCmdHeaderItemNumber, kCmdHeaderItemPage,
                kCmdHeaderItemDate, kCmdHeaderItemAltTitle});
    if (main) {
        add(menu, {kCmdHeaderWindow, 0, kCmdRebuildLinks});
        QMenu* renumber = submenu(menu, "menuRenumber", "Re&numbering", "Re&numérotation");
        add(renumber, {kCmdRenumber2004, kCmdRenumberProject, kCmdConvertNumbersInFile});
        // The closing 0 sets the reports submenu apart from the commands above it.
        add(menu, {kCmdAddExternal, kCmdLinkProject, 0});
        QMenu* reports = submenu(menu, "menuReports", "Re&ports", "Ra&pports");
        add(reports, {kCmdListOfContents, kCmdContentsProjectLanguage, kCmdContentsOtherLanguage, 0,
                      kCmdRelatedSections, kCmdRelatedProjectLanguage, kCmdRelatedOtherLanguage, 0,
                      kCmdStandardsReport, kCmdStandardsProjectLanguage, kCmdStandardsOtherLanguage});
    } else {
        // The leading 0 gives the separator that the main layout gets in its own list above.
        add(menu, {0, kCmdRebuildLinks});
    }
    QMenu* print = submenu(menu, "menuSectionPrint", "&Print", "&Imprimer");
    add(print, {kCmdPrintSection, kCmdPrintRange, kCmdPrintSectionOrDivision, 0, kCmdPrintSeries,
                kCmdPrintSeriesProjectLanguage, kCmdPrintSeriesOtherLanguage});
    QMenu* exports = submenu(menu, "menuSectionExport", "E&xport", "E&xporter");
    add(exports, {kCmdExportLineFormat, kCmdExportWord, kCmdExportDivisionLineFormat, kCmdExportDivisionWord});
}

// Without a context every action is disabled but keeps its last text and check mark. The submenus
// are still worked out afterwards, so they go gray too.
void SectionCommandMenu::update(const RuleContext* context) {
    for (auto& [command, a] : actions_) {
        if (!context) {
            a->setEnabled(false);
            continue;
        }
        const CommandState st = commandState(command, *context);
        // When the callback is set and gives an answer, that answer decides, even against the
        // rule: false disables a command the rule would allow. An empty answer leaves the decision
        // to the rule. Text and check mark come from the rule in both cases.
        const std::optional<bool> elsewhere = externalEnabled ? externalEnabled(command) : std::nullopt;
        a->setEnabled(elsewhere ? *elsewhere : st.enabled);
        // A test on a range of numbers: the five single format resets must stay together, from
        // width to tabs, and a command numbered between them would become checkable as well.
        const bool checkable = command >= kCmdResetWidth && command <= kCmdResetTabs;
        // Set before the check mark, since a QAction has to be checkable to show one.
        a->setCheckable(checkable);
        if (checkable)
            a->setChecked(st.checked);
        // An empty text means the rule has no wording of its own, and the action keeps the text it
        // has. Rule texts are read as UTF-8, like the table's.
        if (!st.text.empty())
            a->setText(QString::fromStdString(st.text));
    }
    // Must follow the loop, because it reads the enabled states just set.
    updateSubmenus();
}

void SectionCommandMenu::updateSubmenus() {
    // A submenu with nothing enabled in it is grayed as a whole.
    // Nested ones first: they were made after the menu that holds them.
    for (auto it = submenus_.rbegin(); it != submenus_.rend(); ++it) {
        // A nested menu appears among its parent's actions as its menu action. If the date item
        // alone is enabled, the items menu is enabled first, and the header menu then finds that
        // action enabled and stays open to the user.
        QMenu* m = *it;
        bool any = false;
        for (QAction* a : m->actions())
            any = any || (a->isEnabled() && !a->isSeparator());
        // Disables the entry in the parent menu that opens this one. The menu passed to fill is
        // not in the list, so it is never grayed here.
        m->menuAction()->setEnabled(any);
    }
}

}  // namespace orvalin::workspace
