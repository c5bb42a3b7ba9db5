// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The print commands of a project list. Sections print through the section
// editor: each print is an editor run (PRINT, PRINTALL) of a section with
// run options attached in the store. A print series goes as one print
// through a series file and a temporary section, or section by section, or
// one print per division. An external-file section prints through the
// desktop's printing service instead (ExternalPrint.h).
//
// The first print after the program's start waits longer for the editor.
// The dialogs, the editor run and the row selection come in through
// PrintHooks, so the commands run without a screen.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "workspace/exports/ProjectExport.h"

namespace orvalin::workspace {

// Set at the program's start; every print command clears it.
int& firstPrintFlag();

struct PrintHooks {
    // An editor run of a section: 1 when handled (SectionEditing::openSection).
    std::function<int(uint16_t code, int runMode, int language)> openSection;
    // The PrintRange dialog; true on OK.
    std::function<bool(bool seriesMode, store::EditRunOptions* options, PrintSeriesData* series)> printRange;
    // The selected section rows in display order (only Edited ones when asked).
    std::function<std::vector<uint16_t>(bool onlyEdited)> selectedSections;
    // Prints an external-file section through the desktop's printing service.
    std::function<void(uint16_t code)> printExternal;
    // Step and count of a long series; false when the user cancelled.
    std::function<bool(int done, int total)> progress;
};

struct SeriesRun {
    std::string path;            // the series file, empty when none was made
    uint16_t temporary = store::kNoSection;
    std::vector<uint16_t> codes;  // the sections with text in the file
};

class PrintCommands {
public:
    PrintCommands(store::KRVPIO& io, const store::SystemSettings& settings, int slot, PrintHooks hooks);

    // Page 1 of a section, or the whole of it (a division row's command on a section row).
    void printSection(uint16_t code, bool wholeSection);
    void printSectionRange(uint16_t code);
    // The selected rows of a division.
    void printDivision();
    // The project's sections in a language (1 English, 2 French, 3 either).
    void printSeries(int language);

    void printEach(const std::vector<uint16_t>& codes, const store::EditRunOptions& options);
    // The series file and its temporary section, handed to the editor.
    SeriesRun printCombined(const std::vector<uint16_t>& codes, const store::EditRunOptions& options);
    // Prints the series once without pages to learn their page counts,
    // builds the series' list of contents and puts it in front of codes (or
    // in place of the project's own list of contents there). Its code, or
    // kNoSection when none was made; dropTemporarySection() takes it out
    // of the project once the series has gone to the editor.
    uint16_t insertListOfContents(std::vector<uint16_t>& codes, const store::EditRunOptions& options, int language);
    // The codes of the marked sections, sorted by division and number, with
    // the count of each division (index = division code).
    std::vector<uint16_t> markedByDivision(std::vector<uint32_t>* divisionOf) const;

private:
    int projectFrench() const;
    store::EditRunOptions runCopy(const store::EditRunOptions& o) const;
    void message(int id, int count);

    store::KRVPIO& io_;
    const store::SystemSettings& settings_;
    int slot_;
    PrintHooks hooks_;
};

}  // namespace orvalin::workspace
