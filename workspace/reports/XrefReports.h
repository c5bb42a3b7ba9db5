// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two cross-reference reports of a project's line-format sections: the
// XREF Related Sections Report (which sections each section cites, who cites
// what, cited sections missing from the project, references not returned)
// and the XREF Referenced Standards Report (the standards cited, against the
// catalogue's current editions). Each reads every section once, builds the
// model of XrefContainers.h and lays it out as 79-column report text.
//
// A build returns the report's entries, or nothing after it told the user
// that there is nothing to report (report string 192). Showing the report is
// the caller's (showXrefReport).

#include "sectiontext/model/StandardsCatalogue.h"
#include "workspace/reports/SectionReading.h"
#include "workspace/reports/reporttext.h"

#include <optional>
#include <string>

namespace orvalin::store {
class KRVPIO;
}

namespace orvalin::workspace {

// What the standards report needs of the catalogue of technical standards.
class StandardsEditions {
public:
    virtual ~StandardsEditions() = default;
    // The open catalogue, or null when it cannot be had (it tells the user why).
    virtual text::StandardsCatalogue* open() = 0;
    virtual void close() = 0;
    // 1 when the first edition (its alternate when not empty) is at least the
    // second, or either is 0; else 0.
    virtual int editionAtLeast(const std::string& first, const std::string& firstAlternate,
                               const std::string& second, const std::string& secondAlternate) = 0;
};

// Reads one section into its record (number, title, references or
// standards) and makes its block of report text. 0, the store's result when
// the text cannot be had, or -65 when it has no running header.
int collectSectionReferences(store::KRVPIO& io, uint16_t code, std::string& block, SectionRecord& record,
                             bool standards);

std::optional<ReportText> buildXREFRelatedSections(store::KRVPIO& io, int slot, int language,
                                                   const ReportProgress& progress = {});
std::optional<ReportText> buildXREFReferencedStandards(store::KRVPIO& io, int slot, int language,
                                                       StandardsEditions* catalogue,
                                                       const ReportProgress& progress = {});

// How many threads read section headers and references beside the
// caller's during a report over many sections: -1, the default, for as many
// as the processor offers beyond the caller's, at most 3; 0 for none.
void setReportReadingThreads(int threads);

// The names the reports are shown under.
std::string relatedSectionsReportName();
std::string referencedStandardsReportName();

// Shows the report's entries in the program's text window under name.
bool showXrefReport(const ReportText& report, const std::string& name);

}  // namespace orvalin::workspace
