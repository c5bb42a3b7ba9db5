// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preference pages of the system property sheet as plain code: each page
// is a table of rows (a check box or a radio group) over fields of the
// settings record, with the conversion of each row. A page's working values
// are loaded from the live record when the sheet is built; applying them
// copies the whole record, changes the page's own fields in the copy and
// copies it back, so fields the page does not own are written back as they
// were. What the change means for the rest of the program is returned, not
// done here.

#include <string>
#include <utility>
#include <vector>

#include "store/settings/SYSIO.h"

namespace orvalin::shell::properties {

enum class RowKind { Check, Radio };

struct PreferenceRow {
    int control = 0;   // the check box, or the first button of the radio group
    RowKind kind = RowKind::Check;
    // English and French label of the check box, or of each radio button.
    std::vector<std::pair<const char*, const char*>> labels;
    int (*load)(const store::SystemSettings&) = nullptr;
    // Null: the row is shown only and never written back.
    void (*store)(store::SystemSettings&, int value) = nullptr;
};

enum class PreferencePage { System, Project, SectFilter, Printing, ListTree, SectVwr, SectEdit };

struct PreferencePageSpec {
    PreferencePage page;
    int dialogTemplate;
    const char* english;
    const char* french;
    std::vector<PreferenceRow> rows;
};

const PreferencePageSpec& preferencePageSpec(PreferencePage page);

// What applying a page means for the rest of the program.
struct PreferenceEffects {
    bool listOptionsChanged = false;      // the main window rebuilds the list and tree
    bool headerLayoutChoiceChanged = false;  // the active header designer closes
    int autoSaveMessage = 0;              // numbered message to show (205 turned on, 206 off)
};

class PreferenceValues {
public:
    explicit PreferenceValues(PreferencePage page);
    const PreferencePageSpec& spec() const { return *spec_; }

    void load(const store::SystemSettings& live);
    PreferenceEffects apply(store::SystemSettings& live) const;

    // The working value of a row by its control (check 0/1, radio index or -1).
    int value(int control) const;
    void setValue(int control, int v);

private:
    const PreferencePageSpec* spec_;
    std::vector<int> values_;
};

// The record holding the built-in preferences.
store::SystemSettings builtInSettings();

// A working copy of the live record as the pattern of the pages makes it:
// built-in defaults first, then the live values over them.
store::SystemSettings settingsWorkingCopy(const store::SystemSettings& live);

}  // namespace orvalin::shell::properties
