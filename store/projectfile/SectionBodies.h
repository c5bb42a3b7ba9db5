// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Section bodies on their way into and out of a project, and the export of
// sections to files.
//
// A body is stored once, as a section record appended to the project file;
// its format line goes into the record and the entry's format. It is read
// back with a fresh format line built from the effective format, and a
// structured (SGML) body can be served as line-format text through the
// structured converter. Exports write ".mas" (line format), ".rtf" or the
// stored bytes of an external file into a folder the user chose: every path
// made from names stored in the project is confined to that folder, so a
// stored ".." or absolute path can neither write nor delete outside it.
//
// The KRVPIO operations of this unit are declared in store/KRVPIO.h
// ("Section bodies"); their helpers and records are here.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "platform/FileResult.h"
#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/StoreServices.h"

namespace orvalin::store {

// Conversion kinds of KRVPIO::readSectionBody.
enum BodyConversion : int {
    kBodyAsStored = 0,       // a fresh format line and the stored text
    kBodyStructured = 1,     // a structured body converted to line format
    kBodyWithoutFormatLine = 2,
};

// The export met a file of that name (the name out holds its path).
constexpr int kExportTargetExists = -42;
// deleteExportedSectionFile: no such file, or it cannot be deleted.
constexpr int kExportedFileMissing = -43;
constexpr int kExportedFileInUse = -58;
// The user stopped a run of exports (exportProgress answered false).
constexpr int kExportCancelled = -60;
// A name stored in the project that would lead out of the export folder.
constexpr int kExportOutsideFolder = platform::kFileBadArgument;

// The options of one export, copied whole into the RTF export.
struct WordExportOptions {
    const HdrLayoutBytes* layout = nullptr;  // the running-header layout to export with
    const void* headerData = nullptr;        // header data handed to the RTF export for one run
    std::string title;                       // section title (at most 120 characters)
    int32_t reserved1 = 0;
    int32_t outputKind = 0;
    int32_t exportType = 0;  // 1 line format, 2 RTF, 3 WordPerfect, 4 SGML (3 and 4 written as line format)
    int32_t language = 0;    // 1 French
    int32_t filterKind = 0;  // 1, 2 or 3: the conversion filter of structured sections
    int32_t headerFormat = 0;
    int32_t headerLines = 3;
    int32_t headerUppercase = 0;
    int32_t headerBold = 0;
    int32_t cscPageLayout = 0;
    int32_t cscLayoutFormat = 0;
    int32_t partNameBold = 0;
    int32_t partNameUnderlined = 1;
    int32_t articleBold = 0;
    int32_t articleUnderlined = 1;
    int32_t articleUppercase = 0;
    int32_t specNoteBold = 0;
    int32_t specNoteUnderlined = 1;
    int32_t specNoteHidden = 0;
    int32_t sendEndOfSection = 0;
    int32_t endOfSectionBold = 0;
    int32_t doubleSidedMargins = 1;
    int32_t numberFormatMode = 2;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    int32_t autoNumberParagraphs = 0;
    int32_t headerTabOut = 1;
    int32_t fontChoice = 0;  // 2: the section's effective font
    std::array<int32_t, 3> reserved4{};
};

void initWordExportOptions(WordExportOptions& options);
// The descriptor's "yyyy/mm/dd" and "hh:mm:ss" as local time; -1 when it has no date.
std::time_t descriptorTime(const SectionDescriptor& d);
// Puts in the values of the CSC page layout.
void setCscWordExportOptions(WordExportOptions& options);

// Converts a structured text in place into line-format text without its
// ruler line. Returns the new length, or a negative code with text left as
// it was: the converter's, kServiceNotAvailable without one, kConversionFailed
// when it gave no text. Without keep, text is only parsed and 0 returned.
int convertStructuredText(StructuredConverter* converter, std::string& text, const OutputFilter& filter,
                          bool french, bool keep, int numberFormatMode);

// The name an export gives a section that is not an external file: "FD"
// (French) or "ES" (English) when prefixed, then the file number.
std::string exportBaseName(const SectionDescriptor& descriptor, bool french, bool prefix);

// The file names one export run has given out. A claim of a name gives the
// name, or name_1, name_2, ... whichever is not given out yet. Each base
// name remembers the lowest suffix that may still be free, so a run of many
// sections, or of many sections of one name, costs about one lookup a claim.
class ExportNames {
public:
    std::string claim(const std::string& name);
    // Gives a claimed name back (an export that wrote nothing); the next
    // claim of its base name may get it again.
    void release(const std::string& name);
    bool contains(const std::string& name) const { return used_.count(name) != 0; }
    size_t size() const { return used_.size(); }

private:
    std::unordered_set<std::string> used_;
    // Base name -> suffix from which a claim looks (0: the bare name); every
    // candidate below it is given out.
    std::unordered_map<std::string, unsigned> from_;
};

// A name made from project data as a path below the export folder: a stored
// absolute name or one with a drive is taken below the folder rather than
// where it points. The file itself is reached with the confined operations
// of platform/StoredPath.h, which refuse what would leave the folder.
std::string exportRelativeName(std::string_view storedName);

}  // namespace orvalin::store
