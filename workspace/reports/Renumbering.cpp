// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/reports/Renumbering.h"

#include "platform/BinaryFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "sectiontext/export/KRVEditExport.h"
#include "sectiontext/lineformat/texthelpers.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/ReferencePasses.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/editing/EditorResults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace orvalin::workspace {

namespace {

// Replaces five-digit section numbers by their counterparts from a cross-reference table, in
// project sections and in plain text files. For a section, the header and the cited numbers are
// looked up first, the body is then rewritten and stored as a new version, and a report tells what
// each number became. renumberProject does this for one eligible section after another and gathers
// the reports, while renumberSectionCommand handles a single section and shows its report in a
// message. convertNumbersInFile uses the same table on a file, line by line in memory, and touches
// the disk only once the whole text is converted.
constexpr uint16_t kRenumberTransaction = 26;
constexpr size_t kNumberWidth = 14;
constexpr size_t kTitleWidth = 140;

std::string cut(std::string s, size_t n) {
    if (s.size() > n)
        s.resize(n);
    return s;
}

// Compares byte by byte, so the two cases of an accented UTF-8 letter, which are several bytes
// each, are not folded as one letter.
bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void message(platform::MsgIcon icon, const std::string& text, const std::string& caption = {}) {
    platform::MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    platform::messageSink().messageBox(r);
}

std::string unknownText(bool trailingBlank) {
    return std::string(reportsInFrench() ? "inconnu" : "unknown") + (trailingBlank ? " " : "");
}

// What one cited number became, for the report.
struct Citation {
    int occurrences = 0;
    std::string newNumber;  // empty when the table does not know it
    std::string oldTitle;   // UTF-8
    std::string newTitle;   // UTF-8; empty when the citation keeps its title
    // Read from the element's flags after the update pass; until then it is false. The report uses
    // it to choose between "(auto)" and the mark for a title left to the user.
    bool automatic = false;
};

// The section's own row in the report. newTitle equals currentTitle when the header keeps its
// title, and the report then leaves out the "(auto)" mark.
struct Summary {
    std::string oldNumber;
    std::string currentTitle;
    std::string newNumber;
    std::string newTitle;
};

// A header area as the export counts header lines (attribute lines too).
text::HdrEditRange headerArea(const text::HDRUtils& h, int item, int rowShift, std::string replacement) {
    text::HdrEditRange r;
    const text::HdrLayoutItem& it = h.item(item);
    // Rows count from 1, so row 0 means the layout has no such item. The range is then returned
    // untouched, without an item or a text.
    if (it.firstRow == 0 || it.lastRow < it.firstRow || it.lastCol < it.firstCol)
        return r;
    const auto& area = h.lineArea();
    const auto lineOf = [&](int row) {
        int line = row;
        for (int i = 1; i < row && i <= text::HeaderLineArea::kSlots; ++i)
            line += area.attrFlag[size_t(i)] ? 1 : 0;
        return line;
    };
    r.item = item;
    r.firstColumn = it.firstCol;
    r.lastColumn = it.lastCol;
    r.firstLine = lineOf(it.firstRow + rowShift);
    r.lastLine = lineOf(it.lastRow + rowShift);
    r.text = std::move(replacement);
    return r;
}

// Builds the text for both uses: a null report gives the form for a message box, any other the
// indented form for the project report. Each entry of sortedNumbers must be a key of citations,
// since at() throws on a missing one.
std::string buildRenumberReport(const std::vector<std::string>& sortedNumbers, const Summary& summary,
                                const ReportText* report, const std::map<std::string, Citation>& citations,
                                const std::string& notFound, int storeResult) {
    const bool project = report != nullptr;
    std::string text = project ? "\n" + reportString(183, {summary.oldNumber}) : reportString(183, {""});
    std::string shownNumber;
    if (storeResult != 0)
        shownNumber = (reportsInFrench() ? "non renumérotée (erreur " : "not renumbered (error ") +
                      std::to_string(storeResult) + ")";
    else
        shownNumber = summary.newNumber.empty() ? unknownText(false) : formatSectionNumberSpaced(summary.newNumber);
    const std::string title = storeResult != 0 || summary.newTitle == summary.currentTitle
                                  ? summary.currentTitle
                                  : "(auto) " + summary.newTitle;
    const std::string line = reportString(184, {"", summary.oldNumber, shownNumber, title});
    text += project ? "\n\t\t\t" + line : "\n" + line;
    // Nothing was stored, so the cited numbers haven't changed either and are not listed.
    if (storeResult != 0)
        return text;

    // Counted first so that the heading is left out when no cited number was found in the table.
    const auto found = std::count_if(sortedNumbers.begin(), sortedNumbers.end(), [&](const std::string& n) {
        return !citations.at(n).newNumber.empty();
    });
    if (found > 0) {
        text += "\n\n" + reportString(180);
        for (const std::string& n : sortedNumbers) {
            const Citation& c = citations.at(n);
            if (c.newNumber.empty())
                continue;
            std::string shownTitle = c.oldTitle;
            // An empty newTitle means that the citation keeps its title, so the old one is shown
            // without a mark.
            if (!c.newTitle.empty())
                shownTitle = (c.automatic ? "(auto) " : reportsInFrench() ? "(MANUEL) " : "(USER) ") + c.newTitle;
            text += '\n';
            appendReportString(text, 181,
                               {std::to_string(c.occurrences), n, formatSectionNumberSpaced(c.newNumber), shownTitle});
        }
    }
    if (!notFound.empty()) {
        text += "\n\n" + reportString(182);
        for (const std::string& n : sortedNumbers) {
            const Citation& c = citations.at(n);
            if (c.newNumber.empty())
                text += "\n" + reportString(181, {std::to_string(c.occurrences), n, unknownText(true), c.oldTitle});
        }
    }
    return text;
}

// The separator is added even after an empty text, so each section in the report ends in one.
void appendSectionReport(const std::string& text, ReportText& report) {
    if (!text.empty())
        report.push_back(text);
    addReportSeparator(report);
}

}  // namespace

// Returns 0 only when the new version was stored and, with auto-save on, committed as well. The
// early returns come before any store, so the section keeps its old text.
int renumberSectionToMF2004(store::KRVPIO& io, SectionXrefSource& xref, uint16_t code, ReportText* report) {
    LentSection lent(io, code);
    if (lent.result() != 0)
        return lent.result();
    const auto header = readSectionHeaderData(io, code, lent.text(), 2);
    if (!header)
        return kRenumberNoHeader;

    Summary summary;
    // Only the first five characters serve as the key into the table's 1995 index.
    summary.oldNumber = headerSectionNumber(*header).substr(0, 5);
    const text::HdrData& data = header->data();
    summary.currentTitle =
        cut(oemToUtf8(header->block().french() ? data.titleFrench : data.titleEnglish), kTitleWidth);
    const bool french = sectionIsFrench(io, code);
    const int language = french ? 1 : 0;

    std::string error;
    const std::unique_ptr<SectionXref> table = xref.open(error);
    if (!table)
        return kRenumberNoTable;
    SectionXrefRow row;
    // 00000 and 99999 may be missing from the table: they become 000000 and 999999 and keep their
    // title. Any other unknown number stops here, since there is no new number to put in the
    // header.
    if (!table->lookup(language, kXrefIndex1995, summary.oldNumber, row)) {
        if (summary.oldNumber != "00000" && summary.oldNumber != "99999") {
            message(platform::MsgIcon::None, "Section number " + summary.oldNumber + " not found.");
            return kRenumberNumberUnknown;
        }
        row.number2004 = summary.oldNumber == "00000" ? "000000" : "999999";
        row.title1995 = row.title2004 = summary.currentTitle;
        row.titleChanged = false;
    }
    // A title that differs from the table's only in case is kept as typed, so a heading in
    // capitals is not rewritten.
    const bool keepHeaderTitle = !row.titleChanged || equalNoCase(row.title2004, summary.currentTitle);
    summary.newNumber = cut(row.number2004, kNumberWidth);
    summary.newTitle = cut(keepHeaderTitle ? summary.currentTitle : row.title2004, kTitleWidth);

    // The body with its cited numbers (and, where the table says so, titles).
    const std::string& body = lent.text();
    const size_t firstLineEnd = body.find('\n');
    // The first line is set aside with its line end and put back in front of the exported text
    // unchanged. A body without a line end is taken whole.
    const std::string formatLine = firstLineEnd == std::string::npos ? body : body.substr(0, firstLineEnd + 1);
    text::DocExportMeta loader(0);
    loader.setBuffer(body);
    loader.parseSection(true);
    // A reference into loader's own list. The compile pass, the update pass and the exporter all
    // work on it, so loader has to outlive them.
    text::MyMetaList& list = *loader.metaList();
    text::CListRefIDElement ids;
    text::CListStdNoElement standards;
    text::CompileMetaDataReferences compile(list, ids, standards);
    // This pass fills ids with the references found in the body. The update pass below needs both
    // those elements and the id map kept by compile, so the order is fixed.
    compile.exportToList(false, true);

    std::map<std::string, Citation> citations;
    std::string notFound;
    for (const auto& element : ids) {
        auto* r = dynamic_cast<text::RefIDElem*>(element.get());
        if (!r)
            continue;
        // The entry is made before the lookup, so a number the table doesn't know still appears in
        // the report with its count and title. The map also keeps the numbers sorted.
        Citation& c = citations[r->sectionNumber];
        c.occurrences = r->count;
        c.oldTitle = oemToUtf8(r->title);
        SectionXrefRow cited;
        if (!table->lookup(language, kXrefIndex1995, r->sectionNumber, cited)) {
            notFound += (notFound.empty() ? "" : ", ") + r->sectionNumber;
            continue;
        }
        c.newNumber = cut(cited.number2004, kNumberWidth);
        c.oldTitle = cut(cited.title1995, kTitleWidth);
        c.newTitle = cut(cited.title2004, kTitleWidth);
        // The title is dropped only when the table reports no change and the two texts agree. An
        // empty newTitle then stands for "keep the title" both in the element and in the report.
        if (!cited.titleChanged && c.newTitle == c.oldTitle)
            c.newTitle.clear();
        r->newNumber = c.newNumber;
        // Elements take the OEM code page of the section text, while the citation keeps UTF-8 for
        // the report.
        r->title = utf8ToOem(c.oldTitle);
        r->newTitle = utf8ToOem(c.newTitle);
    }
    // Applies the new numbers and titles put into ids to the list itself. The flag titleReplaced
    // is read just after this pass, to report which titles it changed.
    text::UpdateMetaDataReferences update(list, ids, compile.referenceIdMapOfPass());
    update.exportToList(false, true);
    for (const auto& element : ids)
        if (const auto* r = dynamic_cast<const text::RefIDElem*>(element.get()))
            citations[r->sectionNumber].automatic = (r->flags & text::ItemElement::titleReplaced) != 0;

    text::KRVEditExport exporter(list);
    const int rowShift = 0;
    exporter.numberRange = headerArea(*header, text::kHdrItemSN, rowShift, formatSectionNumberSpaced(summary.newNumber));
    // Without a titleRange the exporter leaves the header's title alone.
    if (!keepHeaderTitle)
        exporter.titleRange = headerArea(*header, text::kHdrItemS, rowShift, utf8ToOem(summary.newTitle));
    exporter.run();
    const std::string rewritten = formatLine + text::joinLines(*exporter.output());

    // The new version and its language, stored under one label.
    uint16_t newCode = store::kNoSection;
    int rc = labelledStoreCall(io, kRenumberTransaction, [&] {
        const int stored = io.zcloseSection(code, rewritten, &newCode, false);
        if (stored == 0) {
            // The store has taken the section back, so the loan is over. If the store fails, lent
            // still holds the section until release() below.
            lent.handedBack();
            const uint8_t before = io.sectionEntry(newCode).format.flags;
            // Clears the language bit, sets 0x80 to say that a language is given, then adds 0x01
            // for French: 0x00 becomes 0x81 for a French section, and 0x01 becomes 0x80 for an
            // English one.
            const auto flags = static_cast<uint8_t>((before & ~0x01) | 0x80 | (french ? 0x01 : 0));
            if (flags != before) {
                io.setSectionFlag(newCode, 0x01, french);
                io.setSectionFlag(newCode, 0x80, true);
            }
        }
        return stored;
    });
    if (rc == -29)
        message(platform::MsgIcon::Warning, reportString(213));
    const int slot = store::decodeCodenum(code).slot;
    if (rc == 0 && io.slot(slot).autoSave) {
        // Commits the new version together with the code of the old one. The error goes into rc,
        // so renumberProject doesn't count the section although its new version is in the project.
        if (const int commit = io.commitSection(newCode, code); commit != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "PRJFuncs: Error auto-saving Renumbered Section Titles, rc=%d.", commit);
            message(platform::MsgIcon::Warning, text);
            rc = commit;
        }
    }
    // The loan must end before the links are rebuilt, on the failure path too.
    lent.release();
    io.rebuildSectionLinks(slot);

    std::vector<std::string> sorted;
    for (const auto& [n, c] : citations)
        sorted.push_back(n);
    // Judged by newCode and not by rc alone: after a failed auto-save the new version exists, so
    // the report shows the new number while the caller gets the error. A store that gave neither a
    // code nor an error is reported as -1.
    const int storeResult = newCode == store::kNoSection ? (rc != 0 ? rc : -1) : 0;
    if (report) {
        addReportBanner(236, 235, io.slot(slot).header ? io.slot(slot).header->titleText() : std::string(), *report);
        appendSectionReport(buildRenumberReport(sorted, summary, report, citations, notFound, storeResult), *report);
    } else {
        message(platform::MsgIcon::Information,
                buildRenumberReport(sorted, summary, nullptr, citations, notFound, storeResult),
                "Section " + summary.oldNumber);
    }
    return rc;
}

int renumberSectionCommand(store::KRVPIO& io, SectionXrefSource& xref, uint16_t code) {
    const std::string number = io.getSectionNumberText(code);
    // Six or more characters means the number already has the new form. The user is told, and 0 is
    // returned although nothing was stored.
    if (number.size() >= 6) {
        message(platform::MsgIcon::None, reportString(212));
        return 0;
    }
    return renumberSectionToMF2004(io, xref, code, nullptr);
}

ReportText renumberProject(store::KRVPIO& io, SectionXrefSource& xref, int slot, const ReportProgress& progress) {
    io.clearSectionSelection(slot);
    // The codes are collected before the first section is renumbered, because each store adds a
    // new version to the slot being walked.
    std::vector<uint16_t> eligible;
    for (const uint16_t code : reportSections(io, slot, store::kLanguageEither)) {
        const store::SectionDescriptor d = io.sectionEntry(code).descriptor;
        const std::string number(d.number.c_str());
        // Only sections of type 0 with a number of exactly five characters qualify, so a second
        // run passes over those already converted.
        if (number.size() == 5 && d.type == 0)
            eligible.push_back(code);
    }
    ReportText report;
    if (eligible.empty()) {
        message(platform::MsgIcon::Information, reportString(179));
        return report;
    }
    int renumbered = 0;
    for (size_t i = 0; i < eligible.size(); ++i) {
        if (progress)
            progress(int(i), int(eligible.size()));
        // A section that fails is not counted but doesn't stop the run; its own messages have been
        // shown by then.
        if (renumberSectionToMF2004(io, xref, eligible[i], &report) == 0)
            ++renumbered;
    }
    if (progress)
        progress(int(eligible.size()), int(eligible.size()));
    // If no section was renumbered the gathered report is dropped, so an empty report means that
    // nothing was done.
    if (renumbered == 0)
        return {};
    report.push_back("\n" + reportString(187) + "\n");
    report.push_back(reportString(185, {std::to_string(renumbered)}));
    return report;
}

// The suffix is added to the full name: "spec.txt" gives "spec.txt.bak".
std::string conversionBackupPath(const std::string& path) { return path + ".bak"; }

std::string NumberConversion::message() const {
    switch (status) {
    case kNotAccessible: return "Severe: File is not accessible!";
    case kEmpty: return "Warning: File is empty!";
    case kUnreadable: return "Severe: File cannot be read!";
    case kNoTable: return "Severe: The section cross-reference table cannot be opened (" + detail + ").";
    case kBackupFailed:
        return "Severe: The backup '" + backupPath + "' cannot be written (" + detail + "); the file was not changed.";
    case kWriteFailed:
        return "Severe: The converted file cannot be written (" + detail + "); the file was not changed.";
    case kDone: break;
    }
    return "Converted " + std::to_string(conversions) + " section numbers on " + std::to_string(linesWritten) +
           " lines.";
}

// The stages run from reading through conversion and backup to replacement, and the first failure
// returns with its status. The file itself is replaced only by the rename at the end. A file with
// no number to convert still goes through all of them and keeps its bytes.
NumberConversion convertNumbersInFile(const std::string& path, bool spaces, SectionXrefSource& xref) {
    NumberConversion result;
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // The calls that take ec report errors through it instead of throwing, so a missing path or a
    // folder ends here as not accessible.
    if (ec || !fs::is_regular_file(path, ec)) {
        result.status = NumberConversion::kNotAccessible;
        return result;
    }
    if (size == 0) {
        result.status = NumberConversion::kEmpty;
        return result;
    }
    std::string original;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        if (!in.good() && !in.eof()) {
            result.status = NumberConversion::kUnreadable;
            return result;
        }
        original = all.str();
        // Opened in binary, the file must give exactly the bytes counted above. A short read, or a
        // file that changed in between, is refused, because the result will replace the whole
        // file.
        if (original.size() != size) {
            result.status = NumberConversion::kUnreadable;
            return result;
        }
    }
    std::string error;
    const std::unique_ptr<SectionXref> table = xref.open(error);
    if (!table) {
        result.status = NumberConversion::kNoTable;
        result.detail = error;
        return result;
    }

    // Lines keep their own ends (LF or CR LF); the last may have none.
    std::string converted;
    converted.reserve(original.size() + original.size() / 8);
    for (size_t from = 0; from < original.size();) {
        const size_t nl = original.find('\n', from);
        const size_t end = nl == std::string::npos ? original.size() : nl + 1;
        std::string lineEnd = original.substr(from, end - from);
        std::string line = lineEnd;
        lineEnd.clear();
        // The line end is moved over byte by byte from the back, each one put in front of the
        // last: for "01010\r\n" first LF, then CR, which leaves "01010" and the end in its old
        // order.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            lineEnd.insert(lineEnd.begin(), line.back());
            line.pop_back();
        }
        // The scan position counts from 1, while the start it returns counts from 0.
        std::size_t at = 1;
        for (;;) {
            std::size_t limit = 0;
            std::string title;
            text::SectionReferenceInfo info;
            const auto start = text::scanSectionReference(line, at, limit, title, info);
            if (!start)
                break;
            // The key is 5 characters for length form 1, otherwise the length found, up to 14.
            const std::string key = line.substr(*start, info.lengthForm == 1 ? 5 : std::min<size_t>(14, info.length));
            SectionXrefRow row;
            // Language 0 is used for every line; only the number is taken from the row, never a
            // title.
            if (!table->lookup(0, kXrefIndex1995, key, row)) {
                message(platform::MsgIcon::None, "Section number '" + key + "' not found.");
                // An unknown number stays in the text. The scan goes on past it, at least one
                // whole key further, so the same number can't be found again and again.
                at = std::max(limit, *start + key.size() + 1);
                continue;
            }
            std::string shown = formatSectionNumberSpaced(row.number2004);
            if (!spaces)
                shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
            line.replace(*start, key.size(), shown);
            ++result.conversions;
            // Worked out from the new length, since the line may have grown: a number at index 10
            // replaced by 8 characters puts the next scan at 19, which is index 18, just behind
            // it.
            at = *start + shown.size() + 1;
        }
        converted += line + lineEnd;
        ++result.linesWritten;
        from = end;
    }

    // The backup first, checked; then the new text beside the file, renamed
    // over it, so that the file is either the old one or the converted one.
    result.backupPath = conversionBackupPath(path);
    {
        // An earlier backup under this name is overwritten.
        std::ofstream backup(result.backupPath, std::ios::binary | std::ios::trunc);
        backup.write(original.data(), std::streamsize(original.size()));
        backup.close();
        std::ifstream check(result.backupPath, std::ios::binary);
        std::ostringstream back;
        back << check.rdbuf();
        // The backup is read back and compared byte for byte, so a write that only seemed to
        // succeed also stops the conversion before the file is touched.
        if (!backup || back.str() != original) {
            result.status = NumberConversion::kBackupFailed;
            result.detail = std::strerror(errno);
            return result;
        }
    }
    // The file the path leads to is the one replaced: through a link, the
    // link stays and its file takes the text, and the file keeps its
    // permissions.
    const std::string target = fs::canonical(path, ec).string();
    const std::optional<platform::FileStatus> status = ec ? std::nullopt : platform::fileStatus(target);
    if (!status) {
        result.status = NumberConversion::kWriteFailed;
        result.detail = ec ? ec.message() : std::string(std::strerror(errno));
        return result;
    }
    // It lies in the folder of the target, so the rename stays within one directory and needs no
    // copying.
    const std::string partial = target + ".converting";
    // A file or link left there by a conversion that did not finish goes
    // first: the text is never written through it.
    if (!platform::isFolder(partial))
        platform::removeFile(partial);
    {
        platform::BinaryFile out;
        // The chain stops at the first step that fails. The data is synced before the rename, so
        // that the name doesn't come to point at a text that is not yet on disk.
        const bool written = out.open(partial, platform::BinaryFile::Mode::CreateTruncate) == 0 &&
                             out.writeAt(0, converted.data(), converted.size()) == 0 &&
                             platform::setFileMode(out, status->permissions) && out.sync() == 0;
        // Saved at once, because closing and removing the file can change errno.
        const int why = errno;
        out.close();
        if (!written) {
            result.status = NumberConversion::kWriteFailed;
            result.detail = std::strerror(why);
            if (!platform::isFolder(partial))
                platform::removeFile(partial);
            return result;
        }
    }
    // If the rename fails, the target still has its old text and the half-way file is removed; the
    // backup stays. errno is read before the removal for the same reason as above.
    if (platform::renameReplacing(partial, target) != 0) {
        result.status = NumberConversion::kWriteFailed;
        result.detail = std::strerror(errno);
        platform::removeFile(partial);
    }
    return result;
}

}  // namespace orvalin::workspace
