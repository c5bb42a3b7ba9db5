// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/HeaderWindow.h"

#include <QFontDatabase>

#include "sectiontext/headers/HDRUtils.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/list/SectionListView.h"
#include "workspace/reports/SectionReading.h"

namespace orvalin::workspace {

// Finds the running header in a section's stored text and shows it in a read-only window. The
// lines are parsed afresh from the text at each call, with the layout in the section's entry and
// the section's language, and converted from the OEM code page just before display. A missing
// section, an external file, a failed read and a text without a header all give no lines, so the
// window is simply empty.
std::vector<std::string> sectionHeaderLines(store::KRVPIO& io, uint16_t code) {
    if ((code & store::kNoSection) || !io.sectionExists(code))
        return {};
    const store::SectionEntry e = io.sectionEntry(code);
    if (e.descriptor.type == store::kTypeExternal)
        return {};
    std::string text(64 * 1024, '\0');
    size_t length = 0;
    if (io.readSectionText(code, text, &length) != 0)
        return {};
    text.resize(length);
    text::HDRUtils h =
        text::HDRUtils::forLayout(text::HdrLayout::fromBytes(e.layout.data()), sectionIsFrench(io, code) ? 1 : 0);
    if (h.getHdrData(nullptr, text, text::kLineFormatText, false) == 0 || !h.headerRead())
        return {};
    std::vector<std::string> lines;
    const int count = h.position().lineCount;
    // Header lines start at index 1, so entry 0 is skipped. The second bound stops the loop when
    // the line area holds fewer entries than the count says.
    for (int i = 1; i <= count && i < int(h.lineArea().lines.size()); ++i)
        lines.push_back(h.lineArea().lines[size_t(i)]);
    return lines;
}

uint16_t headerWindowSection(store::KRVPIO& io, int slot, uint16_t code) {
    // An existing section is returned whatever its type or state; the query serves the other
    // codes.
    if (!(code & store::kNoSection) && io.sectionExists(code))
        return code;
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, 0, store::kAnyState, store::kAnyFlags, false);
    return io.firstSection(slot, true, q);
}

HeaderWindow::HeaderWindow(bool frenchUi, QWidget* parent) : QPlainTextEdit(parent), french_(frenchUi) {
    setReadOnly(true);
    // Wrapping would break a header line in two, and a proportional font would shift its columns.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setWindowTitle(french_ ? "En-tête" : "Header");
    setObjectName("headerWindow");
    resize(640, 160);
}

void HeaderWindow::showSection(store::KRVPIO& io, uint16_t code) {
    QString shown;
    for (const std::string& line : sectionHeaderLines(io, code))
        shown += oemToDisplay(line) + "\n";
    setPlainText(shown);
    // Checked again because the number text is asked for by code, which may name no section.
    if (!(code & store::kNoSection) && io.sectionExists(code))
        setWindowTitle(QString::fromStdString((french_ ? "En-tête - " : "Header - ") + io.getSectionNumberText(code)));
}

}  // namespace orvalin::workspace
