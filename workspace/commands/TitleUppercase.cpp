// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/TitleUppercase.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/export/KRVEditExport.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/model/DocExportMeta.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "workspace/commands/HeaderWindow.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/reports/SectionReading.h"

namespace orvalin::workspace {

namespace {

constexpr uint16_t kUppercaseTitles = 27;  // "U-CASETitles"

// Where the section's title item stands in the header lines as the
// exporter counts them. Nothing when no header is found in the text.
std::optional<text::HdrEditRange> headerTitleRange(const store::SectionEntry& e, bool french, std::string_view work,
                                                   size_t formatLine) {
    const text::HdrLayout layout = text::HdrLayout::fromBytes(e.layout.data());
    text::HDRUtils h = text::HDRUtils::forLayout(layout, french ? 1 : 0);
    h.getHdrData(nullptr, work, text::kLineFormatText, false);
    if (!h.headerRead())
        return std::nullopt;
    const text::HdrLayoutItem& title = *layout.item(text::kHdrItemS);
    text::HdrEditRange range;
    range.enabled = true;
    range.firstColumn = title.firstCol;
    range.lastColumn = title.lastCol;
    range.firstLine = title.firstRow;
    range.lastLine = title.lastRow;
    // The exporter counts header lines from the first line after the format
    // line; the reader from the first line of the text.
    const int skipped = formatLine > 0 ? 1 : 0;
    const int first = h.position().firstLine - skipped;
    if (first > range.firstLine) {
        const int down = first - range.firstLine;
        range.firstLine += down;
        range.lastLine += down;
    }
    return range;
}

}  // namespace

int upperCaseSectionTitles(store::KRVPIO& io, uint16_t code, int scope) {
    size_t formatLine = 0;
    if (const int rc = io.openSection(code, 0, false, false, 0, false, &formatLine, false); rc != 0)
        return rc;
    // From here on the section holds work data: every way out drops it,
    // except the check-in, which takes it.
    const std::string* held = io.getSectionWorkData(code);
    const std::string work = held ? *held : std::string();
    const store::SectionEntry entry = io.sectionEntry(code);
    const bool french = sectionIsFrench(io, code);

    std::optional<text::HdrEditRange> header;
    if (scope == kTitlesHeaderAndBody || scope == kTitlesHeader) {
        header = headerTitleRange(entry, french, work, formatLine);
        if (!header && scope == kTitlesHeader) {
            io.resetSection(code);
            platform::messageSink().statusString(157);
            return kNoHeaderToUppercase;
        }
    }

    // The section's tab stops, or the project's where it holds none.
    std::array<uint8_t, 28> tabs = entry.format.tabs;
    const int slotOfCode = store::decodeCodenum(code).slot;
    if (std::all_of(tabs.begin() + 2, tabs.begin() + 12, [](uint8_t t) { return t == 0; }) &&
        io.isValidSlot(slotOfCode))
        tabs = io.slot(slotOfCode).header->defaultFormat.tabs;
    text::DocExportMeta loader(text::textLayoutOf(std::span<const uint8_t>(tabs).subspan(2, 10)));
    loader.setBuffer(std::string_view(work).substr(formatLine));
    loader.createMetaList(loader.layout());
    loader.buildMetaList(false);
    text::KRVEditExport exporter(*loader.metaList());
    if (header)
        exporter.titleRange = *header;
    exporter.titleRecordsRange.enabled = scope == kTitlesHeaderAndBody || scope == kTitlesBody;
    if (exporter.run() != 1 || !exporter.output()) {
        io.resetSection(code);
        return store::kWriteFailed;
    }
    // The one buffer that goes to the store: the format line as read, then the lines.
    const std::string text = work.substr(0, formatLine) + text::joinLines(*exporter.output());

    io.openTransaction(kUppercaseTitles);
    uint16_t fresh = store::kNoSection;
    const int rc = io.zcloseSection(code, text, &fresh, false);
    if (rc == 0)
        io.setSectionFlag(fresh, 0x01, french);
    io.endTransaction(kUppercaseTitles);
    const int slot = store::decodeCodenum(code).slot;
    if (rc != 0) {
        // The section stays as it was, not lent out.
        io.resetSection(code);
        if (rc == store::kGroupsFull)
            warnId(213);
    } else if (io.isValidSlot(slot) && io.slot(slot).autoSave) {
        if (const int saved = io.commitSection(fresh, code); saved != 0)
            warn(format("PRJFuncs: Error auto-saving UpperCase'd Section Titles, rc=%d.", saved));
    }
    io.rebuildSectionLinks(slot);
    return rc;
}

}  // namespace orvalin::workspace
