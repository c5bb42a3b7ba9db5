// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/printing/PrintCommands.h"

#include <algorithm>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/files/FileUtilities.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/exports/SectionOutput.h"
#include "workspace/exports/WordExportDefaults.h"
#include "workspace/printing/SeriesFile.h"
#include "workspace/reports/ListOfContents.h"

namespace orvalin::workspace {

namespace {

// Turns the print commands into editor runs: run options are attached to a section's code in the
// store, then the openSection hook starts the run, so the options must be set first. A series is
// marked in the store, read back sorted by division and number, given a list of contents if
// wanted, and printed section by section or as one run. The single run collects the texts in a
// series file and reaches the editor through a temporary section, dropped once the hook returns.
constexpr uint16_t kTemporarySectionKind = 17;  // "ADDTmpSection"
constexpr int kProjectLanguage = 2;

}  // namespace

// One flag for the whole process, shared by every PrintCommands object. While it is 1 the editor
// gets 3 seconds instead of 1.
int& firstPrintFlag() {
    static int flag = 1;
    return flag;
}

PrintCommands::PrintCommands(store::KRVPIO& io, const store::SystemSettings& settings, int slot, PrintHooks hooks)
    : io_(io), settings_(settings), slot_(slot), hooks_(std::move(hooks)) {}

// An invalid slot or a missing header counts as not French.
int PrintCommands::projectFrench() const {
    return io_.isValidSlot(slot_) && io_.slot(slot_).header && io_.slot(slot_).header->language ? 1 : 0;
}

// The article title alignment comes from the settings, whatever the caller's options say; page
// range, wait and PDF fields pass through unchanged.
store::EditRunOptions PrintCommands::runCopy(const store::EditRunOptions& o) const {
    store::EditRunOptions copy = o;
    copy.alignCscPartName = 0;
    copy.alignCscArticleTitle = settings_.DefaultPrintAlignCSCArticleTitles;
    copy.suppressRepaginate = 0;
    return copy;
}

void PrintCommands::message(int id, int count) {
    platform::messageSink().messageBox(
        {platform::formatNumbered(id, {std::to_string(count)}), "", platform::MsgButtons::Ok, platform::MsgIcon::None});
}

void PrintCommands::printSection(uint16_t code, bool wholeSection) {
    if (!io_.sectionExists(code))
        return;
    const int type = io_.sectionEntry(code).descriptor.type;
    // Only the whole-section command takes this way; page 1 of an external section still goes to
    // the editor.
    if (wholeSection && type == store::kTypeExternal) {
        firstPrintFlag() = 0;
        if (hooks_.printExternal)
            hooks_.printExternal(code);
        return;
    }
    auto o = std::make_unique<store::EditRunOptions>();
    o->firstPage = 1;
    o->lastPage = wholeSection ? 999 : 1;
    // The editor needs longer for its first print.
    o->waitSeconds = firstPrintFlag() ? 3 : 1;
    o->floatingFooter = settings_.PrintFloatingFooter;
    o->alignCscArticleTitle = settings_.DefaultPrintAlignCSCArticleTitles;
    o->structuredSection = type == store::kTypeStructured ? 1 : 0;
    // The store takes ownership of the options, so o is empty from here on.
    io_.setEditRunOptions(code, std::move(o));
    if (hooks_.openSection)
        hooks_.openSection(code, kRunPrint, kProjectLanguage);
    // Cleared last, because the wait above is worked out from it.
    firstPrintFlag() = 0;
}

void PrintCommands::printSectionRange(uint16_t code) {
    if (!io_.sectionExists(code) || !hooks_.printRange)
        return;
    store::EditRunOptions o;
    if (!hooks_.printRange(false, &o, nullptr))
        return;
    o.alignCscPartName = 0;
    o.alignCscArticleTitle = settings_.DefaultPrintAlignCSCArticleTitles;
    o.suppressRepaginate = 0;
    // The dialog's wait is raised, not replaced: on the first print 1 becomes 3, while 5 stays 5.
    o.waitSeconds = std::max(o.waitSeconds, firstPrintFlag() ? 3 : 1);
    o.structuredSection = io_.sectionEntry(code).descriptor.type == store::kTypeStructured ? 1 : 0;
    io_.setEditRunOptions(code, std::make_unique<store::EditRunOptions>(o));
    if (hooks_.openSection)
        hooks_.openSection(code, kRunPrint, kProjectLanguage);
    firstPrintFlag() = 0;
}

// Reads the marks left in the store, so markSectionsForOutput() has to run first. divisionOf
// receives the division of each returned code at the same index; it is appended to, so pass it
// empty.
std::vector<uint16_t> PrintCommands::markedByDivision(std::vector<uint32_t>* divisionOf) const {
    store::CodenumList list;
    store::DivisionCounts counts;
    io_.collectSelectedByDivision(slot_, list, counts);
    struct Item {
        uint32_t division;
        std::string number;
        uint16_t code;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < list.size(); ++i)
        if (!(list.items[i] & store::kNoSection)) {
            // An item packs the division in its top byte and the code in its low 16 bits:
            // 0x03000012 is code 18 in division 3.
            const uint16_t code = uint16_t(list.items[i] & 0xFFFF);
            items.push_back({list.items[i] >> 24, io_.getSectionNumberText(code), code});
        }
    // Numbers compare as text, so "01 11 00" comes before "01 11 00.05". Equal ones keep the order
    // of the store's list.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.division != b.division ? a.division < b.division : a.number < b.number;
    });
    std::vector<uint16_t> codes;
    for (const Item& i : items) {
        codes.push_back(i.code);
        if (divisionOf)
            divisionOf->push_back(i.division);
    }
    return codes;
}

// Changes codes only on success; when no list could be built they stay as they were and kNoSection
// comes back.
uint16_t PrintCommands::insertListOfContents(std::vector<uint16_t>& codes, const store::EditRunOptions& options,
                                             int language) {
    const uint16_t old = findSelectedSection(io_, slot_, 0x04);
    // Old counts have to go before the counting run below, or the new list could show pages of an
    // earlier series.
    io_.clearSeriesPageCounts(slot_);
    store::EditRunOptions blank = options;
    // Starting at page 999 keeps ordinary sections from putting out pages while their counts are
    // still sent back.
    blank.firstPage = blank.lastPage = 999;
    blank.sendBackPageCount = 1;
    blank.printToPdf = 0;
    printCombined(codes, blank);
    LocRequest request;
    request.slot = slot_;
    request.language = language;
    request.series = true;
    const uint16_t loc = buildLOC(io_, request);
    if (loc & store::kNoSection)
        return store::kNoSection;
    // With codes {7, 9, 12}, an old list 9 gives {7, loc, 12}; an old list that is not among them
    // gives {loc, 7, 9, 12}.
    const auto at = std::find(codes.begin(), codes.end(), old);
    if ((old & store::kNoSection) || at == codes.end())
        codes.insert(codes.begin(), loc);
    else
        *at = loc;
    return loc;
}

void PrintCommands::printDivision() {
    if (!hooks_.printRange)
        return;
    store::EditRunOptions o;
    PrintSeriesData series;
    series.sectionChoice = 0;
    series.language = 4;
    series.projectFrench = projectFrench();
    series.filter = settings_.DefaultFiltertoPrivatePublic;
    if (!hooks_.printRange(true, &o, &series))
        return;
    // Choice 1 narrows the selected rows to the Edited ones.
    std::vector<uint16_t> selected = hooks_.selectedSections ? hooks_.selectedSections(series.sectionChoice == 1)
                                                              : std::vector<uint16_t>{};
    if (selected.empty()) {
        warn(platform::formatNumbered(236));
        return;
    }
    OutputChoice choice;
    markSectionsForOutput(io_, slot_, choice, &selected);
    // From here the rows are in division and number order, no longer in display order.
    std::vector<uint16_t> codes = markedByDivision(nullptr);
    // Taken before the list of contents joins codes, so the closing message does not count it.
    const size_t count = codes.size();
    // The language here is 2 for a French project and 1 otherwise, the codes printSeries() takes.
    const uint16_t loc = series.insertContents && series.sectionChoice != 3
                             ? insertListOfContents(codes, o, projectFrench() ? 2 : 1)
                             : store::kNoSection;
    if (series.printMode == 2) {
        printEach(codes, o);
    } else {
        o.printToPdf = 1;
        printCombined(codes, o);
    }
    // The series' list of contents has been printed: it does not stay.
    if (!(loc & store::kNoSection))
        io_.dropTemporarySection(loc);
    message(238, int(count));
    firstPrintFlag() = 0;
}

void PrintCommands::printSeries(int language) {
    if (!hooks_.printRange)
        return;
    store::EditRunOptions o;
    PrintSeriesData series;
    series.language = language;
    series.projectFrench = projectFrench();
    series.filter = settings_.DefaultFiltertoPrivatePublic;
    if (!hooks_.printRange(true, &o, &series))
        return;
    OutputChoice choice;
    choice.printChoice = series.sectionChoice;
    choice.includeExternal = series.includeExternal != 0;
    choice.language = language;
    // Sets the marks that markedByDivision() reads next, so the two calls cannot change places.
    const int n = markSectionsForOutput(io_, slot_, choice, nullptr).marked;
    std::vector<uint32_t> divisions;
    const std::vector<uint16_t> codes = markedByDivision(&divisions);
    const bool contents = series.insertContents && series.sectionChoice != 3;
    // Each run may put a list of contents in front; it goes once printed.
    auto print = [&](std::vector<uint16_t> run, const store::EditRunOptions& options, bool each) {
        const uint16_t loc = contents ? insertListOfContents(run, options, language) : store::kNoSection;
        if (each)
            printEach(run, options);
        else
            printCombined(run, options);
        if (!(loc & store::kNoSection))
            io_.dropTemporarySection(loc);
    };
    if (!codes.empty()) {
        if (series.printMode == 3) {
            // One print per division, each its own PDF.
            for (size_t first = 0; first < codes.size();) {
                size_t last = first;
                // Works because codes are sorted by division: divisions {1, 1, 4} give the runs
                // [0, 2) and [2, 3).
                while (last < codes.size() && divisions[last] == divisions[first])
                    ++last;
                store::EditRunOptions run = o;
                run.printToPdf = 1;
                // The name function counts from 1: division 3 is passed as 4 and becomes "DIV_03".
                run.pdfName = divisionPdfName(int(divisions[first]) + 1);
                print(std::vector<uint16_t>(codes.begin() + long(first), codes.begin() + long(last)), run, false);
                first = last;
            }
        } else if (series.printMode == 2) {
            if (series.sectionChoice != 3)
                print(codes, o, true);
        } else {
            print(codes, o, false);
        }
    }
    message(238, n);
    firstPrintFlag() = 0;
}

void PrintCommands::printEach(const std::vector<uint16_t>& codes, const store::EditRunOptions& options) {
    bool first = true;
    int done = 0;
    for (uint16_t code : codes) {
        // Asked before each section with the number already handed over. A cancel stops the rest
        // but does not take back earlier runs.
        if (hooks_.progress && !hooks_.progress(done, int(codes.size())))
            return;
        // A fresh copy per section, so the longer first wait does not carry over to the others.
        store::EditRunOptions run = runCopy(options);
        if (first)
            run.waitSeconds = std::max(run.waitSeconds, firstPrintFlag() ? 3 : 1);
        first = false;
        io_.setEditRunOptions(code, std::make_unique<store::EditRunOptions>(run));
        if (hooks_.openSection)
            hooks_.openSection(code, kRunPrint, kProjectLanguage);
        ++done;
    }
}

// Returns an empty path and no temporary section whenever the series did not reach the editor.
// Each early exit removes the series file itself.
SeriesRun PrintCommands::printCombined(const std::vector<uint16_t>& codes, const store::EditRunOptions& options) {
    SeriesRun run;
    store::WordExportOptions w = clearedWordExportOptions();
    resetWordExportSettings(w);
    w.outputKind = w.exportType = 1;
    w.language = projectFrench();
    w.filterKind = settings_.DefaultFiltertoPrivatePublic;
    // 1 when the expanded format is off; when it is on, 3 with width adjustment and 2 without.
    w.numberFormatMode =
        !settings_.HeaderSectionNumberFormatExpanded ? 1 : settings_.HeaderSectionNumberWidthAdjust ? 3 : 2;

    const std::optional<std::string> path = store::makeTempFileName("ZUR", "");
    SeriesFileWriter file;
    // The file gets one offset slot per code up front, so the count must be final here.
    if (!path || !file.create(*path, uint32_t(codes.size()))) {
        // Nothing is printed without the file: say so instead of ending quietly.
        warn(platform::formatNumbered(237, {path.value_or(""), path ? file.error() : "no temporary name"}));
        if (path)
            store::removeFile(*path);
        return run;
    }
    run.path = *path;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (hooks_.progress && !hooks_.progress(int(i), int(codes.size()))) {
            file.close();
            store::removeFile(*path);
            run.path.clear();
            return run;
        }
        // A section that cannot be opened is left out and the series goes on.
        if (io_.openSectionForOutput(codes[i], w) != 0)
            continue;
        const std::string* text = io_.getSectionWorkData(codes[i]);
        // The slot is the position in codes, not a running count: with {7, 9, 12} and 9 empty,
        // slots 0 and 2 are filled and run.codes is {7, 12}.
        if (text && !text->empty() && file.append(uint32_t(i), *text))
            run.codes.push_back(codes[i]);
        // Comes after the append, the last use of text, and runs for sections without text too.
        io_.resetSection(codes[i]);
    }
    // Checked before the file is handed over, since a write error may not show until the flush.
    if (!file.close()) {
        warn(platform::formatNumbered(237, {*path, file.error()}));
        store::removeFile(*path);
        run.path.clear();
        return run;
    }

    store::SectionDescriptor d;
    d.role = store::kRoleOwnData;
    d.state = 12;
    // addSection() supplies the code that storeSectionBody() needs; the first non-zero result is
    // the one reported.
    const int rc = labelledStoreCall(io_, kTemporarySectionKind, [&] {
        const int added = io_.addSection(slot_, d, nullptr, &run.temporary, false, nullptr, nullptr);
        return added != 0 ? added
                          : io_.storeSectionBody(run.temporary, nullptr, {}, path ? &*path : nullptr, false, nullptr);
    });
    if (rc != 0) {
        warn(platform::formatNumbered(239, {std::to_string(rc)}));
        // The entry may exist although storing its body failed, so it is dropped here too.
        if (run.temporary != store::kNoSection)
            io_.dropTemporarySection(run.temporary);
        run.temporary = store::kNoSection;
        store::removeFile(*path);
        run.path.clear();
        return run;
    }
    store::EditRunOptions o = runCopy(options);
    o.seriesCodes = run.codes;
    io_.setEditRunOptions(run.temporary, std::make_unique<store::EditRunOptions>(o));
    if (hooks_.openSection)
        hooks_.openSection(run.temporary, kRunPrintAll, kProjectLanguage);
    // The editor has the series (its index file names the series file, its
    // view a copy of the options): the entry itself never goes to the project file.
    io_.dropTemporarySection(run.temporary);
    // The series file stays on disk for the editor. run.temporary still holds the code, but its
    // entry is gone from the store.
    return run;
}

}  // namespace orvalin::workspace
