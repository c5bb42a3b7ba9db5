// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project property pages as plain code: the working values of each page,
// loaded from the project header of a slot when the sheet is built and
// written back only when the sheet applies them after OK, with the labels of
// the program-wide transaction record. Every change marks the slot's header
// dirty, so the project's next commit writes it; nothing here commits.

#include <cstdint>
#include <string>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::store {
class SYSIO;
class TransactionRecord;
}

namespace orvalin::shell::properties {

// The project a sheet edits.
struct ProjectSheetTarget {
    store::KRVPIO& io;
    int slot;
    store::TransactionRecord* record = nullptr;

    store::ProjectHeader& header() const { return *io.slot(slot).header; }
    void markDirty() const { io.slot(slot).headerDirty = 1; }
};

// Language, title and the reset of the sections' own formats.
struct GeneralValues {
    int language = -1;  // 0 English, 1 French
    std::string title;
    bool resetSectionFormats = false;

    void load(const ProjectSheetTarget& t);
    void apply(const ProjectSheetTarget& t) const;
};

// Whether the defaults-for-new-projects buttons may act: save (the project
// differs from the stored defaults) and restore (the stored defaults differ
// from the built-in ones). Judged on copies: asking changes no header.
struct DefaultsButtons {
    bool saveEnabled = false;
    bool restoreEnabled = false;
};
DefaultsButtons judgeDefaultsButtons(const store::ProjectHeader& header, store::SYSIO& sysio);
// The two buttons' writes (at once, not undone by Cancel of the sheet).
// Results: the new enable states.
DefaultsButtons saveProjectAsDefaults(const ProjectSheetTarget& t, store::SYSIO& sysio);
DefaultsButtons restoreBuiltInDefaults(const ProjectSheetTarget& t, store::SYSIO& sysio);

// The default font of the project's sections.
struct FontValues {
    std::string face;
    int size = 0;  // points

    void load(const ProjectSheetTarget& t);
    // True when the face or size counted as changed.
    bool apply(const ProjectSheetTarget& t) const;
};

// The project header layout the sheet re-fits after OK: the reference layout
// of the project's kind (or the project's own custom one), given n columns.
// Returns true when the header was re-fitted (the open header designer then
// takes it again). n is the printed line length, -1 without a printer.
bool refitProjectHeader(const ProjectSheetTarget& t, bool widthChanged, bool fontChanged, bool kindChanged, int n);

// The project's kind code: 2 (CSC) when the low three bits of the header's
// layout-kind byte are above 1, else 1 (KRV).
int projectKindCode(const store::ProjectHeader& h);

}  // namespace orvalin::shell::properties
