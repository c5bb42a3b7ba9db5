// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list-of-contents page of the project sheet as plain code: the option
// bits and number suffix of the header, and the top and bottom texts that
// the project keeps as embedded sections of their own (role 1 and role 2,
// type 8, state 12; the body holds the file's bytes, part 1 its path).
//
// A chosen file is read when it is chosen; on OK a changed text is stored as
// a new embedded section first, and only then is the old one retired, so a
// failure leaves the old text in place.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/properties/ProjectPages.h"

namespace orvalin::shell::properties {

inline constexpr size_t kTopTextMax = 8000;
inline constexpr size_t kBottomTextMax = 80000;

struct EmbeddedText {
    uint16_t code = store::kNoSection;      // the existing section, kNoSection none
    std::string path;                       // shown path
    std::optional<std::string> contents;    // read from a file chosen while the sheet ran
};

enum class ChosenFile { Read, Empty, Unreadable };

struct ContentsValues {
    // Option bits by control: 1133 0x01, 1134 0x02, 1135 0x04, 1136 0x08, 1137 0x10.
    uint8_t options = 0;
    std::string suffix;
    std::array<EmbeddedText, 3> texts;  // by role 1 (top) and 2 (bottom)

    // widthClass: the project list's number-width class (3 and above: six
    // or more digits), which gives an unset suffix the value 111.
    void load(const ProjectSheetTarget& t, int widthClass);
    // Reads a chosen file for the role (at most 8000 or 80000 bytes).
    ChosenFile choose(int role, const std::string& path);
    void apply(const ProjectSheetTarget& t) const;
};

// What storing one embedded text did.
enum class EmbeddedResult { Nothing, Unchanged, Stored, Empty, NoRoom, Failed };

// Stores the role's chosen contents when they differ from the existing
// section's, then retires the existing section. Messages go to the sink in force.
EmbeddedResult saveEmbeddedText(const ProjectSheetTarget& t, int role, const EmbeddedText& text);

}  // namespace orvalin::shell::properties
