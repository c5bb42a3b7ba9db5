// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/SystemPropertySheet.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"

namespace orvalin::shell::properties {

// Assembles the system and installer preference sheets and writes their pages to the settings
// after OK. The system sheet creates its pages in tab order from the live settings, and run shows
// the dialog and calls applyPages only when it was accepted. Each page is applied in turn to the
// same record, and its returned effects become a message or a call to a hook. The installer sheet
// follows the same path with a single Word-export page and no hooks.
QString systemSheetTitle(bool french) {
    return french ? QStringLiteral("Préférences du système") : QStringLiteral("System Preferences");
}

QString installerSheetTitle(bool french) {
    return french ? QStringLiteral("Préférences du installer") : QStringLiteral("Installer Preferences");
}

namespace {

// The pages before the Word-export page, and the one after it, in sheet order.
constexpr PreferencePage kBefore[] = {PreferencePage::System, PreferencePage::Project, PreferencePage::SectFilter,
                                      PreferencePage::Printing, PreferencePage::ListTree, PreferencePage::SectVwr};

std::string autoSaveText(int id, const std::string& title) {
    std::string text = platform::formatNumbered(id, {title});
    // The numbered text wins when there is one, except for 205 without a project title: that text
    // would be formatted with an empty name, so the sentence without a project is used instead.
    if (!text.empty() && !(id == 205 && title.empty()))
        return text;
    // The fallback follows the language of the numbered strings, not the language flag given to
    // the sheet.
    const bool french = platform::numberedStrings().language() == platform::Language::French;
    if (id == 205 && title.empty())
        return french ? "Les modifications des sections seront enregistrées automatiquement."
                      : "Section edits will now be saved automatically.";
    if (id == 205)
        return french ? "Les modifications des sections seront enregistrées automatiquement dans le projet '" +
                            title + "'."
                      : "Section edits will now be saved automatically in the project '" + title + "'.";
    return french ? "Les modifications des sections ne seront plus enregistrées automatiquement."
                  : "Section edits will no longer be saved automatically.";
}

}  // namespace

SystemPropertySheet::SystemPropertySheet(store::SystemSettings& live, bool french, SystemSheetHooks hooks,
                                         QWidget* parent)
    : PropertySheet(systemSheetTitle(french), french, parent), live_(live), hooks_(std::move(hooks)) {
    // Taken from the member because the parameter has already been moved from.
    help = hooks_.help;
    for (PreferencePage p : kBefore) {
        auto* page = new PreferencePageWidget(p, live_, french, this);
        page->hasDatabaseDefaults = hooks_.hasDatabaseDefaults;
        pages_.push_back(page);
        const PreferencePageSpec& spec = preferencePageSpec(p);
        addPage(page, QString::fromUtf8(french ? spec.french : spec.english));
    }
    wordExport_ = new WordExportPage(live_, false, french, this);
    addPage(wordExport_, french ? QStringLiteral("Exportation Word") : QStringLiteral("Word export"));
    auto* edit = new PreferencePageWidget(PreferencePage::SectEdit, live_, french, this);
    // The section editor page must stay last in pages_, since applyPages takes it with back() to
    // apply it after the Word-export page.
    pages_.push_back(edit);
    const PreferencePageSpec& spec = preferencePageSpec(PreferencePage::SectEdit);
    addPage(edit, QString::fromUtf8(french ? spec.french : spec.english));
}

PreferencePageWidget* SystemPropertySheet::preferencePage(PreferencePage page) const {
    for (PreferencePageWidget* p : pages_)
        if (p->values().spec().page == page)
            return p;
    return nullptr;
}

void SystemPropertySheet::applyPages() {
    auto applyOne = [this](PreferencePageWidget* page) {
        // The settings are written before any message or hook below, so whatever those trigger
        // comes after this page's change. Each page starts from the record the previous one left,
        // so their changes add up.
        const PreferenceEffects e = page->values().apply(live_);
        if (e.autoSaveMessage) {
            const std::string title = hooks_.activeProjectTitle ? hooks_.activeProjectTitle() : std::string();
            platform::showMessage(platform::MsgIcon::Information, autoSaveText(e.autoSaveMessage, title));
        }
        if (e.headerLayoutChoiceChanged && hooks_.closeHeaderDesigner)
            hooks_.closeHeaderDesigner();
        if (e.listOptionsChanged && hooks_.listOptionsChanged)
            hooks_.listOptionsChanged();
    };
    // Stops one short of the end: with seven entries, 0 to 5 are applied here and 6 after the Word
    // export, matching the tab order. Writing i + 1 also avoids the unsigned wrap of size() - 1 on
    // an empty list.
    for (size_t i = 0; i + 1 < pages_.size(); ++i)
        applyOne(pages_[i]);
    wordExport_->values().apply(live_);
    applyOne(pages_.back());
}

int SystemPropertySheet::run() {
    const int result = exec();
    if (result == QDialog::Accepted)
        applyPages();
    return result;
}

InstallerPropertySheet::InstallerPropertySheet(store::SystemSettings& settings, bool french, QWidget* parent)
    : PropertySheet(installerSheetTitle(french), french, parent), settings_(settings) {
    page_ = new WordExportPage(settings_, true, french, this);
    addPage(page_, french ? QStringLiteral("Exportation Word") : QStringLiteral("Word export"));
}

int InstallerPropertySheet::run() {
    const int result = exec();
    // Cancel skips this, leaving the settings as they were.
    if (result == QDialog::Accepted)
        page_->values().apply(settings_);
    return result;
}

}  // namespace orvalin::shell::properties
