// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/SectionHeaders.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"

namespace orvalin::store {

namespace {

// Moves header data between section texts and directory records. Reading parses a header through
// HDRUtils and copies number, date and title into a SectionDescriptor. In the other direction,
// mergeProjectHeaderIntoSection puts the project's name and date into an open section's header and
// rebuilds its working copy, and openSectionForOutput opens a section and converts structured text
// for export. Both of these work on the slot's workData and must keep workLength equal to its
// size. KrvpioHeaderServices passes the same operations on to callers that use the service
// interface.
constexpr size_t kNumberChars = 7;      // 5 or 6 characters and a NUL
constexpr size_t kHeaderDateChars = 16;
constexpr size_t kTitleChars = 80;
constexpr size_t kHeaderNumberChars = 48;
constexpr size_t kJoinedNameMax = 180;

std::string oemToAnsi(std::string_view text) {
    // One converter is built on the first call and shared by all later ones.
    static const text::ANSI_OEM_Cnvrt codePages;
    return codePages.toAnsi(text);
}

// Stops at the first non-digit or the end of the text, so "7x" gives 7 and no digit at all gives
// 0. The result never exceeds 99 and so fits the seven value bits of a suffix.
int twoDigitValue(std::string_view text, size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 2 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool noBlank(std::string_view s) { return s.find(' ') == std::string_view::npos; }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Name and line joined by the line-break byte; the one alone when the other
// is empty; nothing when both together exceed the field.
std::optional<std::string> joinNameAndLine(std::string_view name, std::string_view line) {
    name = name.substr(0, std::min(name.size(), kJoinedNameMax));
    line = line.substr(0, std::min(line.size(), kJoinedNameMax));
    if (line.empty())
        return std::string(name);
    if (name.empty())
        return std::string(line);
    // The break byte counts too: 90 and 89 bytes make exactly 180 and fit, 90 and 90 make 181 and
    // do not. Callers then leave the header's name as it is.
    if (name.size() + 1 + line.size() > kJoinedNameMax)
        return std::nullopt;
    return std::string(name) + text::kHdrLineBreak + std::string(line);
}

void takeHeaderIntoDescriptor(const text::HDRUtils& h, bool french, SectionDescriptor& d) {
    // Where no header was read (an RTF or Word section, a structured one
    // without its reader) the descriptor keeps what it had, and a header
    // without a number or a title leaves the section's: neither is ever wiped.
    if (!h.headerRead())
        return;
    const std::string number = h.getHeaderNumberText();
    if (!number.empty()) {
        // The descriptor's number is parsed from the formatted text, while headerNumber keeps the
        // number as it stood in the header.
        parseSectionNumber(d, formatSectionNumberText(number));
        d.headerNumber = makeField(number, kHeaderNumberChars);
    }
    // Unlike number and title, the date is taken over even when it is empty.
    d.headerDate = makeField(h.data().date, kHeaderDateChars);
    // The conversion comes before the cut to the field size, so the limit applies to the converted
    // text.
    const std::string title = oemToAnsi(french ? h.data().titleFrench : h.data().titleEnglish);
    if (!title.empty())
        d.title = makeField(title, kTitleChars);
}

}  // namespace

// Number and both suffixes are always overwritten, so nothing of an earlier number remains. The
// result is 1 only when a second suffix was taken.
int parseSectionNumber(SectionDescriptor& d, std::string_view text) {
    size_t end;
    std::string number;
    // A run of n characters counts only if no letter or digit follows it; this keeps "150100" from
    // being read as the five-character "15010".
    const auto alone = [&](size_t n) { return text.size() >= n && noBlank(text.substr(0, n)) &&
                                              (text.size() == n || !isAlnum(text[n])); };
    if (alone(5)) {
        number = std::string(text.substr(0, 5));
        end = 5;
    } else if (alone(6)) {
        number = std::string(text.substr(0, 6));
        end = 6;
    } else {
        // The spaced form "01 23 45" has its blanks at 2 and 5, which are skipped to give
        // "012345". A shorter text gives as many characters as it has.
        for (size_t i : {0, 1, 3, 4, 6, 7})
            if (i < text.size())
                number += text[i];
        end = 8;
    }
    d.number = makeField(number, kNumberChars);
    d.suffix1 = 0;
    d.suffix2 = 0;
    // One separator and two more characters must follow the number. In "01 23 45.67" end is 8, the
    // digits start at 9, and suffix1 becomes 0x80 | 67 = 0xC3.
    if (text.size() > end + 2)
        d.suffix1 = static_cast<uint8_t>(0x80 | twoDigitValue(text, end + 1));
    // Position 12 is where the second suffix starts after a spaced number with a first one: "01 23
    // 45.67.89" has 14 characters and gives 89.
    if (text.size() >= 14) {
        d.suffix2 = static_cast<uint8_t>(0x80 | twoDigitValue(text, 12));
        return 1;
    }
    return 0;
}

// The descriptor's type must be set before the call, because it tells the parser the text format.
// On 0 the descriptor is untouched; on 1 it may still be unchanged if no header was read.
int KRVPIO::readSectionHeader(bool french, std::string_view text, const HdrLayoutBytes& layout,
                              SectionDescriptor& d) {
    text::HDRUtils h = text::HDRUtils::forLayout(text::HdrLayout::fromBytes(layout.data()), french ? 1 : 0);
    if (h.getHdrData(nullptr, text, d.type, false) == 0)
        return 0;
    takeHeaderIntoDescriptor(h, french, d);
    return 1;
}

int KRVPIO::readSectionHeaderFromFile(bool french, const std::string& path, const HdrLayoutBytes& layout,
                                      SectionDescriptor* d) {
    text::HDRUtils h = text::HDRUtils::forLayout(text::HdrLayout::fromBytes(layout.data()), french ? 1 : 0);
    if (h.getHdrDataFromFile(path) == 0)
        return 0;
    // With a null d the call only reports whether the file could be processed.
    if (d)
        takeHeaderIntoDescriptor(h, french, *d);
    return 1;
}

void KRVPIO::adjustHeaderNumberWidth(uint16_t codenum, HdrLayoutBytes& bytes, int& numberFormatMode) {
    int needed = 0;
    // This call precedes the family test, so whatever it stores in numberFormatMode reaches the
    // caller even when the layout stays as it is.
    fitSectionNumber(getSectionFileNumber(codenum, false), &needed, &numberFormatMode);
    text::HdrLayout layout = text::HdrLayout::fromBytes(bytes.data());
    const int width = int(layout.item(text::kHdrItemSN)->lastCol) - int(layout.item(text::kHdrItemSN)->firstCol) + 1;
    // The field must be eight columns wider than the number. With width 18 and 12 needed, 12 is
    // more than 10, so the items are widened by 12 + 8 - 18 = 2.
    if (needed <= width - 8 || layout.family() != text::kHdrFamilyKRV)
        return;
    const int d = needed + 8 - width;
    for (int n : {text::kHdrItemSN, text::kHdrItemPg, text::kHdrItemDt}) {
        text::HdrLayoutItem& item = *layout.item(n);
        // Only the first column moves, so the three items grow to the left and keep their right
        // edge; column 1 is the limit.
        item.firstCol = static_cast<uint8_t>(std::max(1, int(item.firstCol) - d));
    }
    text::HdrLayoutItem& title = *layout.item(text::kHdrItemS);
    // The kHdrItemS item gives up the same columns at its right end, but only if it is at least
    // that wide; otherwise lastCol could end up before firstCol.
    if (text::hdrItemWidth(title) >= d)
        title.lastCol = static_cast<uint8_t>(title.lastCol - d);
    layout.toBytes(bytes.data());
}

int KRVPIO::mergeProjectHeaderIntoSection(uint16_t codenum, const text::HdrDataBlock* project, int formatCode,
                                          HdrLayoutBytes* layoutOut, bool useProjectLayout) {
    const EntryAt r = entryAt(*this, codenum);
    // The section must already be open with a nonempty working copy, since the header is replaced
    // there and not in the stored body.
    if (!r || !r.state->workData[r.index] || r.state->workLength[r.index] == 0)
        return 0;
    const SectionEntry e = r.group->entry(r.at.entry);
    std::string& work = *r.state->workData[r.index];
    const text::HdrLayout sectionLayout = text::HdrLayout::fromBytes(e.layout.data());
    text::HDRUtils h = text::HDRUtils::forLayout(sectionLayout, 2);
    if (formatCode == text::kUnknownTextFormat)
        formatCode = e.descriptor.type;
    // The result is not looked at; headerRead decides. Without a header the block is cleared, so
    // the merge starts from empty fields.
    h.getHdrData(nullptr, work, formatCode, true);
    text::HdrDataBlock& block = h.block();
    if (!h.headerRead())
        block.clearHdrDataBlock();

    const ProjectHeader& header = *slot(r.at.slot).header;
    const int defaultKind = header.headerOptions & 7;
    const bool projectKRV = text::hdrFamilyOfKind(defaultKind) == text::kHdrFamilyKRV;
    // A null project skips both the name and the date step, and the header is rebuilt from the
    // section's own data.
    if (project && (project->data.presence & (text::kHdrHasProject | text::kHdrHasProjectLine2))) {
        const bool sectionKRV = sectionLayout.family() == text::kHdrFamilyKRV;
        const bool projectHasName = project->data.presence & text::kHdrHasProject;
        const std::string& current = block.data.projectEnglish;
        // Within the same family, the fields correspond directly. The second line is compared only
        // when the project gives no name.
        if (sectionKRV == projectKRV) {
            if (projectHasName) {
                if (current != project->data.projectEnglish)
                    block.setHeaderBlockProjectName(project->data.projectEnglish);
            } else if (project->data.projectLine2 != block.data.projectLine2) {
                block.data.setHdrProjectLine2(project->data.projectLine2);
            }
        } else if (sectionKRV) {
            // A KRV section takes name and second line as one joined field, so the project's two
            // parts are joined before comparing.
            const std::optional<std::string> joined = joinNameAndLine(
                project->french() ? project->data.projectFrench : project->data.projectEnglish,
                project->data.projectLine2);
            if (joined && *joined != current)
                block.setHeaderBlockProjectName(*joined);
        } else {
            // Here the section's two parts are joined and compared with the project's single name;
            // a section that already says the same is left alone.
            const std::optional<std::string> joined = joinNameAndLine(
                block.french() ? block.data.projectFrench : block.data.projectEnglish, block.data.projectLine2);
            if (joined && projectHasName && *joined != project->data.projectEnglish)
                block.setHeaderBlockProjectName(project->data.projectEnglish);
        }
    }
    if (project && (project->data.presence & text::kHdrHasDate) && project->data.date != block.data.date)
        block.data.setHdrDate(project->data.date);

    text::HdrLayout use = sectionLayout;
    if (useProjectLayout) {
        HdrLayoutBytes* custom = nullptr;
        if (getProjectCustomLayout(r.at.slot, &custom)) {
            // The conversion must run before the bytes are read through custom, so that the layout
            // used is the converted one.
            convertProjectHdrLayout(r.at.slot);
            use = text::HdrLayout::fromBytes(custom->data());
        } else {
            text::setHdrLayoutDefaults(use);
            text::clearHdrLayoutItems(use);
            text::setHdrLayoutItems(use, projectKRV ? text::kHdrKindKRV : text::kHdrKindCSC, false);
        }
    }

    // The result goes into a separate string because work is the input; it replaces the working
    // copy only after success.
    std::string rebuilt;
    if (const int rc = h.rebuildSectionWithHeader(&rebuilt, work, use); rc != 0) {
        std::string message = platform::numberedStrings().text(kHeaderRebuildFailedString);
        message = platform::fillInserts(message, {std::to_string(rc),
                                                  "KRVPIO::mergeProjectHeaderIntoSection::storeKRV1Header::" +
                                                      h.getHeaderNumberText()});
        platform::MessageBoxRequest box;
        box.text = message;
        box.icon = platform::MsgIcon::Warning;
        platform::messageSink().messageBox(box);
        return 0;
    }
    work = std::move(rebuilt);
    r.state->workLength[r.index] = uint32_t(work.size());
    // The caller gets the layout the text was actually built with, which may differ from the one
    // in the entry.
    if (layoutOut)
        use.toBytes(layoutOut->data());
    return 1;
}

int KRVPIO::openSectionForOutput(uint16_t codenum, const WordExportOptions& options) {
    size_t formatLineLength = 0;
    // formatLineLength comes back from openSection and tells the conversion below how long the
    // format line in front of the body is.
    if (const int rc = openSection(codenum, options.language == 1 ? 1 : 0, false, false, options.numberFormatMode, false,
                                   &formatLineLength, false);
        rc != 0)
        return rc;
    const EntryAt r = entryAt(*this, codenum);
    const SectionEntry e = r.group->entry(r.at.entry);
    if (e.descriptor.type != kTypeStructured)
        return kStoreOk;
    std::string& work = *r.state->workData[r.index];
    // A filter kind outside 1 to 3 is passed on as 0.
    const int filter = options.filterKind >= 1 && options.filterKind <= 3 ? options.filterKind : 0;
    const bool marker = e.descriptor.marker != 0;
    if (const int rc = convertStructuredBuffer(work, formatLineLength, marker, !marker, options.numberFormatMode,
                                               filter, options.language == 1);
        rc != 0) {
        // A failed conversion does not leave the section open: its length is zeroed and it is
        // reset before the code is returned.
        r.state->workLength[r.index] = 0;
        resetSection(codenum);
        return rc;
    }
    r.state->workLength[r.index] = uint32_t(work.size());
    return kStoreOk;
}

// ---- the services as the check-in and the export reach them ---------------

int KrvpioHeaderServices::readSectionHeader(bool french, std::string_view text, const HdrLayoutBytes& layout,
                                            SectionDescriptor& d) {
    return io_.readSectionHeader(french, text, layout, d);
}

int KrvpioHeaderServices::readSectionHeaderFromFile(bool french, const std::string& path,
                                                    const HdrLayoutBytes& layout, SectionDescriptor* d) {
    return io_.readSectionHeaderFromFile(french, path, layout, d);
}

int KrvpioHeaderServices::mergeProjectHeaderIntoSection(KRVPIO& io, uint16_t codenum, int formatCode,
                                                        HdrLayoutBytes* layoutOut, bool useProjectLayout) {
    // The null project means that no project name or date is merged; only the layout can change.
    // The io argument is used here, not io_.
    return io.mergeProjectHeaderIntoSection(codenum, nullptr, formatCode, layoutOut, useProjectLayout);
}

int KrvpioHeaderServices::adjustHeaderNumberWidth(uint16_t codenum, HdrLayoutBytes& layout, int& numberFormatMode) {
    io_.adjustHeaderNumberWidth(codenum, layout, numberFormatMode);
    return 0;
}

}  // namespace orvalin::store
