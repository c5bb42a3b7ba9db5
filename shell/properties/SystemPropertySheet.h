// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "System Preferences" sheet over the live settings record, and the
// "Installer Preferences" sheet over the installer's own copy of the
// Word-export defaults. Both load their pages when built and write them back
// only after OK; the settings reach the profile later, when the program
// saves its settings.

#include "shell/properties/PreferencePages.h"
#include "shell/properties/PropertySheet.h"

#include <functional>
#include <string>
#include <vector>

namespace orvalin::shell::properties {

// What the system sheet needs of the rest of the program (unset: nothing).
struct SystemSheetHooks {
    std::function<bool()> hasDatabaseDefaults;
    // The title of the project of the active project window ("" none).
    std::function<std::string()> activeProjectTitle;
    std::function<void()> listOptionsChanged;
    std::function<void()> closeHeaderDesigner;
    std::function<void(int topic)> help;
};

class SystemPropertySheet : public PropertySheet {
    Q_OBJECT
public:
    SystemPropertySheet(store::SystemSettings& live, bool french, SystemSheetHooks hooks, QWidget* parent = nullptr);

    // Shows the sheet; on OK applies the pages. The dialog's result.
    int run();
    // Applies every page in the program's order (what OK does).
    void applyPages();

    PreferencePageWidget* preferencePage(PreferencePage page) const;
    WordExportPage* wordExportPage() const { return wordExport_; }

private:
    store::SystemSettings& live_;
    SystemSheetHooks hooks_;
    std::vector<PreferencePageWidget*> pages_;
    WordExportPage* wordExport_ = nullptr;
};

class InstallerPropertySheet : public PropertySheet {
    Q_OBJECT
public:
    // settings: the installer's own record; only it is changed.
    InstallerPropertySheet(store::SystemSettings& settings, bool french, QWidget* parent = nullptr);
    int run();
    WordExportPage* page() const { return page_; }

private:
    store::SystemSettings& settings_;
    WordExportPage* page_ = nullptr;
};

QString systemSheetTitle(bool french);
QString installerSheetTitle(bool french);

}  // namespace orvalin::shell::properties
