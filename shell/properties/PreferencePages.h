// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widgets of the preference pages: each shows the working values of its
// plain-code page (SystemPreferences.h, WordExportPreferences.h) and keeps
// them in step with its check boxes and radio buttons. Controls are named by
// their ids ("check1016", "radio1245" ...) so tests and help find them.

#include "shell/properties/PropertySheet.h"
#include "shell/properties/SystemPreferences.h"
#include "shell/properties/WordExportPreferences.h"

#include <functional>
#include <map>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

namespace orvalin::shell::properties {

class PreferencePageWidget : public PropertyPage {
    Q_OBJECT
public:
    PreferencePageWidget(PreferencePage page, const store::SystemSettings& live, bool french,
                         QWidget* parent = nullptr);
    PreferenceValues& values() { return values_; }
    int helpTopic() const override { return 119; }
    void activate() override;
    // Enables the third saved-properties choice (system page only).
    std::function<bool()> hasDatabaseDefaults;

private:
    PreferenceValues values_;
    std::map<int, QButtonGroup*> groups_;
};

class WordExportPage : public PropertyPage {
    Q_OBJECT
public:
    WordExportPage(const store::SystemSettings& live, bool installerMode, bool french, QWidget* parent = nullptr);
    WordExportValues& values() { return values_; }
    int helpTopic() const override { return 119; }
    // Shows the working values and enable states.
    void refresh();

private:
    WordExportValues values_;
    std::map<int, QButtonGroup*> pairs_;
    std::map<int, QCheckBox*> checks_;
    bool refreshing_ = false;
};

// Selects button index of an exclusive group, or none for -1.
void setGroupIndex(QButtonGroup* group, int index);

}  // namespace orvalin::shell::properties
