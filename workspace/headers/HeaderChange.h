// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Applying the header designer's edits to a project's sections. A header
// change (new project name, second project line and date) is merged into
// every plain section's running header; a header resize lays every plain
// section's header out again by the project's new layout. Each section so
// touched becomes a new version (flag 0x01 for a change, 0x02 for a resize),
// labelled by the program-wide transaction, and the project auto-saves
// them when it auto-saves.
//
// The walk stops at the first section that fails; the versions made before
// it stay and are saved like the others, and the failed section is never
// left lent out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sectiontext/headers/HdrData.h"

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

inline constexpr uint8_t kFlagHeaderChanged = 0x01;
inline constexpr uint8_t kFlagHeaderResized = 0x02;

class HeaderChange {
public:
    HeaderChange(store::KRVPIO& io, int slot) : io_(io), slot_(slot) {}
    ~HeaderChange();

    // The designer's report (see HeaderChangeCallback).
    void onDesigner(const std::string* text, uint32_t code);

    // The walks; the number of new versions made.
    int applyChange();
    int applyResize();

    void setSlot(int slot) { slot_ = slot; }
    // The section whose header the designer shows (0x8000 none).
    uint16_t previewSection = 0x8000;
    // After a walk that made new versions.
    std::function<void()> refreshViews;
    // The shown section has a new version: show and select it.
    std::function<void(uint16_t code)> followSection;

private:
    int walk(bool change);

    store::KRVPIO& io_;
    int slot_;
    std::unique_ptr<text::HdrDataBlock> pending_;
};

}  // namespace orvalin::workspace
