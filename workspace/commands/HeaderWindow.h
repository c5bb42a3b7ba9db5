// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header window of a project: the running header of one section as the
// section's text holds it, in the editor's fixed-pitch cells. It shows the
// current section, or the project's first current master section when none
// is chosen; an external file shows nothing.

#include <QPlainTextEdit>

#include "sectiontext/headers/HDRUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {


// The running-header lines of the section's stored text (OEM code page);
// empty when it has none or is an external file.
std::vector<std::string> sectionHeaderLines(store::KRVPIO& io, uint16_t code);

// The section a header window shows: code when it names a section, else
// the slot's first current section of type 0; kNoSection for none.
uint16_t headerWindowSection(store::KRVPIO& io, int slot, uint16_t code);

class HeaderWindow : public QPlainTextEdit {
    Q_OBJECT
public:
    HeaderWindow(bool frenchUi, QWidget* parent = nullptr);
    void showSection(store::KRVPIO& io, uint16_t code);

private:
    bool french_;
};

}  // namespace orvalin::workspace
