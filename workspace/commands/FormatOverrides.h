// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A section's own format and running-header layout values against the
// project's: the menu texts that show the section's values, the rules that
// enable a command only where the section's value is its own or differs
// from the project's, and the commands that drop a value or take it from
// the project (each labelled "RESETOverride" and saved by the transaction's
// close when the project auto-saves).
//
// The line style (bits 1 and 2 of the layout's flags: 1 top line, 2 bottom
// line) is the same encoding in the project's layout and in the section's,
// so it is compared and copied as it is: taking the project's style makes
// the two equal, and the command is then disabled.

#include <cstdint>
#include <string>

#include "sectiontext/headers/HdrLayout.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

struct CommandState;

// The project's effective layout: its own custom layout when it has one,
// else the program's default layout in the project's layout kind class.
text::HdrLayout projectEffectiveLayout(const store::KRVPIO& io, int slot);

// 1 for kinds 0 and 1 ("LayoutKRV"), 2 above ("LayoutCSC").
int layoutKindClass(int kind);

// Both layouts match in line style, class, rows, columns and item rectangles 1 to 6.
bool sectionHeaderMatchesProject(const text::HdrLayout& section, const text::HdrLayout& project);

// The rule and text of a format (32852 to 32857) or header-layout (32865 to
// 32875) command for the section; current and editable as the list's
// selection says. French: the interface's texts.
CommandState overrideCommandState(int command, const store::KRVPIO& io, uint16_t code, bool current, bool editable,
                                  bool single, bool french);

// Runs a format or header-layout command on the section: 0, or the
// transaction's auto-save result; -39 for a number that is no such command.
int runOverrideCommand(int command, store::KRVPIO& io, uint16_t code);

}  // namespace orvalin::workspace
