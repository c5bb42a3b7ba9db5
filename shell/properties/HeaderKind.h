// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header page of the project sheet as plain code: the running-header
// kind (1 KRV, 2 CSC) and the resets of each kind's custom layout.
//
// A project keeps one live header layout, a custom-header flag telling
// whether the live layout is the project's own, and one packed word per kind
// inside the layout that holds a saved custom layout of that kind. Switching
// the kind packs the live custom layout into its kind's word and rebuilds
// the live one from the other kind's word; a reset drops a kind's custom
// layout and may first offer a document width that fits the 72-column
// standard header.

#include <array>
#include <functional>
#include <string>

#include "shell/properties/ProjectPages.h"

namespace orvalin::shell::properties {

struct HeaderKindValues {
    int selected = 0;    // 1 KRV, 2 CSC
    int customKind = 0;  // kind of the live custom layout, 0 none
    std::array<bool, 3> resetRequested{};  // by kind 1 and 2
    std::array<bool, 3> available{};       // a custom layout of the kind exists

    void load(const ProjectSheetTarget& t);
    // A radio button: the reset button's enable state for the kind.
    bool select(int kind);
    // The reset button after its confirmation: nothing is changed before OK.
    void requestReset();

    // What apply asks of the page's surroundings (unset: nothing; the width
    // question then counts as Cancel).
    struct Prompts {
        std::function<void()> closeHeaderDesigner;
        // Question 201 with the width in inches ("%4.2f"); true for OK.
        std::function<bool(const std::string& inches)> confirmWidth;
    };
    // True when the kind changed and no reset is asked for the new kind.
    bool apply(const ProjectSheetTarget& t, const Prompts& prompts) const;
};

}  // namespace orvalin::shell::properties
