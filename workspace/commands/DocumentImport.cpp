// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/DocumentImport.h"

#include <array>
#include <cctype>
#include <span>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/export/KRVEditExport.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/import/WordImportMeta.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/commands/HeaderWindow.h"
#include "workspace/commands/SectionFileAdder.h"

namespace orvalin::workspace {

namespace {

// Turns a word-processor document into a section of a project and builds the header preview of a
// section file. Import runs in a fixed order: the project's 48-byte format line is built, the
// document is read into records, the records are exported as lines, and the joined text is handed
// on to be added. A failure at any of these reading steps comes back as an empty string, which the
// import command turns into a warning. The preview shares none of that path: it reads the file's
// header directly and tidies its number text.
constexpr size_t kFormatLineBytes = 48;
// Lies inside the 48-byte format line, so the mark overwrites a byte of that prefix and shifts
// nothing. The search that sets it starts at byte 48, so the format line itself can't trigger it.
constexpr size_t kMasterMarkAt = 45;

// Folds the case of s alone, so word must be given in lower case.
bool startsWithWord(std::string_view s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i])
            return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For an empty or all-blank string the search gives npos, and the erase then empties the string.
void dropBlanks(std::string& s) { s.erase(0, s.find_first_not_of(' ')); }

}  // namespace

std::string importedSectionText(const store::KRVPIO& io, int slot, const std::string& path,
                                text::TextConverters& converters) {
    std::array<uint8_t, 48> formatLine{};
    if (io.buildProjectFormatLine(slot, formatLine) != 0)
        return {};
    const store::SectionFormat& format = io.slot(slot).header->defaultFormat;
    text::WordImportMeta meta(path, text::textLayoutOf(std::span<const uint8_t>(format.tabs).subspan(2, 10)), nullptr,
                              converters);
    if (meta.importDocument() != text::WordImportMeta::kImported || !meta.metaList())
        return {};
    text::KRVEditExport exporter(*meta.metaList());
    if (exporter.run() != 1 || !exporter.output())
        return {};
    // Built with an explicit length, so zero bytes in the format line are kept and the document's
    // text starts at offset 48.
    std::string text(reinterpret_cast<const char*>(formatLine.data()), kFormatLineBytes);
    text += text::joinLines(*exporter.output());
    // A document of the French master marks its section as one.
    if (text.find("PVB", kFormatLineBytes) != std::string::npos)
        text[kMasterMarkAt] = '!';
    return text;
}

int importDocumentAsSection(store::KRVPIO& io, int slot, const std::string& path, text::TextConverters& converters) {
    // Checked before the import, which reads the header of this slot.
    if (!io.isValidSlot(slot))
        return store::kBadSlot;
    const std::string text = importedSectionText(io, slot, path, converters);
    // Catches both the empty result and a format line with no document text behind it.
    if (text.size() <= kFormatLineBytes) {
        platform::MessageBoxRequest box;
        box.text = platform::formatNumbered(159, {path});
        box.icon = platform::MsgIcon::Warning;
        platform::messageSink().messageBox(box);
        return kHeaderNotDecoded;
    }
    return addSectionFile(io, slot, path, kAddConvertedDocument, &text);
}

std::string previewSectionNumber(std::string text) {
    dropBlanks(text);
    // The longer word is tried first: "sect" also begins "section" and would leave "ion" behind.
    if (startsWithWord(text, "section"))
        text.erase(0, 7);
    else if (startsWithWord(text, "sect"))
        text.erase(0, 4);
    dropBlanks(text);
    auto numberStart = [](const std::string& s) {
        if (s.size() < 2 || !isDigit(s[1]))
            return false;
        const char c = char(std::toupper(static_cast<unsigned char>(s[0])));
        return isDigit(c) || (c >= 'A' && c <= 'G') || c == 'Z';
    };
    // Drops leading words until a number starts or fewer than five characters remain: "Draft No
    // 01010" becomes "No 01010", then "01010". The text has no leading blank here, so each pass
    // removes something and the loop ends.
    while (text.size() >= 5 && !numberStart(text)) {
        const size_t blank = text.find(' ');
        text.erase(0, blank == std::string::npos ? text.size() : blank);
        dropBlanks(text);
    }
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '.')
            compact += c;
    return store::formatSectionNumberText(compact);
}

std::string headerPreview(const store::KRVPIO& io, int slot, const std::string& path, bool* structured) {
    // Set before the slot check, so the early return also leaves a defined answer.
    if (structured)
        *structured = false;
    if (!io.isValidSlot(slot))
        return {};
    const text::HdrLayout layout = text::HdrLayout::fromBytes(io.slot(slot).header->layout.data());
    text::HDRUtils h = text::HDRUtils::forLayout(layout, 2);
    h.getHdrDataFromFile(path);
    static const text::ANSI_OEM_Cnvrt codePages;
    const text::HdrData& d = h.data();
    const bool read = h.headerRead();
    const std::string number = read ? previewSectionNumber(h.getHeaderNumberText()) : std::string();
    // The six tabs are written even without a header, so the date keeps its column and the preview
    // keeps its three-line shape.
    std::string out = number + std::string(6, '\t') + (read ? d.date : std::string()) + "\r\n";
    if (read && h.formatCode() == text::kSgmlText) {
        if (structured)
            *structured = true;
        // Read in both languages (mode 2), a structured header leaves its
        // French title in the English project-name slot: titleFrench stays
        // empty here.
        out += "E:\t" + codePages.toAnsi(d.titleEnglish) + "\r\n";
        out += "F:\t" + codePages.toAnsi(d.projectEnglish) + "\r\n";
    } else if (read) {
        out += codePages.toAnsi(d.titleEnglish.empty() ? d.titleFrench : d.titleEnglish) + "\r\n";
        out += codePages.toAnsi(d.projectEnglish.empty() ? d.projectFrench : d.projectEnglish) + "\r\n";
    } else {
        out += "\r\n\r\n";
    }
    return out;
}

}  // namespace orvalin::workspace
