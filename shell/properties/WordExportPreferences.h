// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Word-export defaults as a page edits them, in plain code: one working
// value per control (radio pairs by their first button: index 0, 1 or -1 for
// neither; check boxes 0 or 1), which buttons are enabled, and what each
// page-layout button does to them. The installer edits the same values in
// installer mode, where the use-project-attributes pair is shown at its first
// button, disabled, and never written.

#include <map>
#include <utility>
#include <vector>

#include "store/settings/SYSIO.h"

namespace orvalin::shell::properties {

struct WordExportControl {
    int control;
    bool radio;  // a pair: control and control + 1
    const char* english;   // check label, or the pair's two labels joined by '|'
    const char* french;
};

// The controls of the page in their order on the page.
const std::vector<WordExportControl>& wordExportControls();

class WordExportValues {
public:
    void load(const store::SystemSettings& live, bool installerMode);
    // The enable states when the page is first shown.
    void initControls();
    void krvLayout();       // button 1342
    void cscLayout();       // button 1343
    void firstCscFormat();  // button 1344
    void secondCscFormat(); // button 1345
    // Writes the values into a copy of the live record and copies it back.
    void apply(store::SystemSettings& live) const;

    bool installerMode() const { return installer_; }
    int value(int control) const;
    void setValue(int control, int v) { values_[control] = v; }
    // Enable state of one button (of a radio pair, each button by its id).
    bool enabled(int button) const;

private:
    void lockCscFormatPair();
    void lockHeaderFormatPair();
    void showPreset(bool csc);

    bool installer_ = false;
    std::map<int, int> values_;
    std::map<int, bool> enabled_;
};

}  // namespace orvalin::shell::properties
