// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Renumbering from the 1995 numbering (five characters) to the 2004
// numbering (six digits shown in pairs): one line-format section with the
// numbers it cites (stored as a new version of the section and reported),
// every eligible section of a project (one report), and the section numbers
// of any text file (rewritten beside a backup).
//
// The section's text is lent out for one call and always given back or
// stored: a failure leaves no section lent out. A report shows a new number
// only when the new version that carries it was stored.

#include "workspace/reports/SectionReading.h"
#include "workspace/reports/SectionXref.h"
#include "workspace/reports/reporttext.h"

#include <string>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// Results beyond the store's.
inline constexpr int kRenumberNoHeader = -65;
inline constexpr int kRenumberNoTable = -54;
inline constexpr int kRenumberNumberUnknown = -52;

// Renumbers one section; with a report (project mode) its block is added
// there, else its text is shown in a message box. 0 or a negative result.
int renumberSectionToMF2004(store::KRVPIO& io, SectionXrefSource& xref, uint16_t code, ReportText* report);

// The command on the current section: string 212 when its number already
// has six characters; else renumberSectionToMF2004 without report.
int renumberSectionCommand(store::KRVPIO& io, SectionXrefSource& xref, uint16_t code);

// Renumbers every eligible section of the slot (current, line format, a
// five-character number, not a list of contents) and returns the report,
// which is empty when nothing was renumbered (string 179 told the user
// when there was nothing to renumber).
ReportText renumberProject(store::KRVPIO& io, SectionXrefSource& xref, int slot,
                           const ReportProgress& progress = {});
inline constexpr const char* kRenumberReportName = "Project Renumber to MasterFormat 2004";

// What the conversion of the numbers in a text file did.
struct NumberConversion {
    enum Status { kDone, kNotAccessible, kEmpty, kUnreadable, kNoTable, kBackupFailed, kWriteFailed };
    Status status = kDone;
    int conversions = 0;
    int linesWritten = 0;
    std::string backupPath;
    std::string detail;  // the reason of a failure
    // The text to show the user.
    std::string message() const;
};

// The backup of path: the whole file name with ".bak" added, so that the
// backups of "a.txt" and "a.doc" are two files.
std::string conversionBackupPath(const std::string& path);

// Converts the 1995 section numbers in the text file at path; spaces keeps
// the blanks of the 2004 display form. Unknown numbers are reported one
// message box each and left as they are. The backup is written and checked
// before the file is replaced; the file is replaced as a whole or not at all.
// A path that is a link stays a link: the file it leads to is the one
// replaced, and that file keeps its permissions.
NumberConversion convertNumbersInFile(const std::string& path, bool spaces, SectionXrefSource& xref);

}  // namespace orvalin::workspace
