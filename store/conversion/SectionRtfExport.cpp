// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/conversion/SectionRtfExport.h"

#include <algorithm>

#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/export/WordExport.h"
#include "store/projectfile/SectionBodies.h"

namespace orvalin::store {

namespace {

// Turns one section's text into RTF lines in a single pass: it settles the options, reads the
// running header out of the text through the section's layout, gathers the results in the choices
// and runs the exporter on them. The choices point at the local layout and header data instead of
// holding copies, so both must live until the export has run. A layout that fails its check
// reaches the grid and the exporter as null.
constexpr std::size_t kTitleChars = 120;

}  // namespace

int WordRtfExporter::exportSection(const RtfExportRequest& request, std::vector<std::string>& rtfLines) {
    rtfLines.clear();
    WordExportOptions options;
    if (request.options)
        options = *request.options;
    // Works on the local copy, so the caller's options stay as they were. It must come before the
    // choices are filled, because they take their values from this copy.
    if (options.cscLayoutFormat == 2)
        setCscWordExportOptions(options);

    // The running header as the text has it, read through the section's layout.
    const text::HdrLayout layout = text::HdrLayout::fromBytes(request.layout.data());
    const bool layoutUsable = static_cast<bool>(text::checkHdrLayout(layout));
    text::HDRUtils header;
    header.languageMode = request.french ? 1 : 0;
    header.family = layout.family();
    header.variantCode = text::matchStdHdrLayout(layout);
    header.reset();
    header.buildLayoutGrid(layoutUsable ? &layout : nullptr);
    header.getHdrData(nullptr, request.text, text::kUnknownTextFormat, true);

    text::WordExportChoices choices;
    // When no header could be read, the title and the header data keep their defaults and the
    // export still runs.
    if (header.headerRead()) {
        const std::string& title = request.french ? header.data().titleFrench : header.data().titleEnglish;
        choices.title = title.substr(0, std::min(title.size(), kTitleChars));
        if (options.headerFormat == 1)
            choices.headerData = &header.data();
    }
    choices.layout = layoutUsable ? &layout : nullptr;
    choices.headerFormat = options.headerFormat;
    choices.headerLines = options.headerLines;
    choices.headerUppercase = options.headerUppercase;
    choices.headerBold = options.headerBold;
    choices.cscPageLayout = options.cscPageLayout;
    choices.layoutKind = std::clamp(options.cscLayoutFormat, 0, 2);
    choices.partBold = options.partNameBold;
    choices.partUnderlined = options.partNameUnderlined;
    choices.articleBold = options.articleBold;
    choices.articleUnderlined = options.articleUnderlined;
    choices.articleUppercase = options.articleUppercase;
    choices.noteBold = options.specNoteBold;
    choices.noteUnderlined = options.specNoteUnderlined;
    choices.noteHidden = options.specNoteHidden;
    choices.sendEndOfSection = options.sendEndOfSection;
    choices.endOfSectionBold = options.endOfSectionBold;
    choices.mirroredMargins = options.doubleSidedMargins;
    choices.autoNumber = options.autoNumberParagraphs;
    choices.headerTabOut = options.headerTabOut;

    // Only font choice 2 passes the section's own font; any other value hands over an empty name
    // and size 0.
    const bool sectionFont = options.fontChoice == 2;
    text::WordExport exporter(choices, request.textLayout, request.french, sectionFont ? request.fontName : "",
                              sectionFont ? request.fontSize : 0);
    if (layoutUsable)
        exporter.settings().setColumnTab(text::hdrItemWidth(layout, text::kHdrItemS));
    return exporter.exportSection(request.text, rtfLines) == 0 ? 0 : kConversionFailed;
}

}  // namespace orvalin::store
