// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of the cross-reference and renumbering reports: 79 columns wide,
// a list of entries (each possibly several lines separated by "\n") with a
// centred title and date banner and separators of 79 "-". Report text is
// UTF-8; titles that come from section text are converted from the OEM code
// page by the callers (oemToUtf8).
//
// The reports' own texts (headings, line forms) are numbered report strings
// in English and French; the interface language of the numbered strings in
// force chooses. Inserts "%1" to "%4" are replaced literally.

#include "sectiontext/model/ItemElement.h"
#include "sectiontext/model/ReferencePasses.h"
#include "workspace/reports/XrefContainers.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::workspace {

inline constexpr size_t kReportWidth = 79;
using ReportText = std::vector<std::string>;

// Whether the interface is French (the language of the numbered strings).
bool reportsInFrench();
// A report string by id, in the interface language; "" for an unknown id.
std::string reportString(int id);
// reportString(id) with "%1", "%2", ... replaced by args in order.
std::string reportString(int id, const std::vector<std::string>& args);
// The same appended to out, for the lines a report makes for every section.
void appendReportString(std::string& out, int id, std::initializer_list<std::string_view> args);

// Code-page bridges for text taken from section text (OEM) and from the
// catalogues (UTF-8). Bytes that have no place in the target become "?".
std::string oemToUtf8(std::string_view oem);
// The same for a short text met again and again (a cited section's title):
// worked out once and remembered. Valid until the next call.
const std::string& titleToUtf8(std::string_view oem);
// The same as a view: the text itself when it is its own UTF-8 (plain
// ASCII), else titleToUtf8's text; valid while both are.
std::string_view titleAsUtf8(std::string_view oem);
std::string utf8ToOem(std::string_view utf8);

// The display form of a section number held as plain text.
std::string formatSectionNumberSpaced(std::string_view text);

// The banner (title and date, both centred, the title underlined, then a
// separator), added only when the report has no entry yet. The date insert
// is the clock's local date and time as "YYYY-MM-DD HH:MM:SS".
void addReportBanner(int titleId, int dateId, const std::string& projectTitle, ReportText& report);
// One entry: "\n" and 79 "-".
void addReportSeparator(ReportText& report);
// Breaks text into lines of at most 79 - 8 * tabs columns; every line after
// the first starts with tabs tab characters.
void wrapReportText(std::string& text, int tabs);

// The display name of an organisation code (row in bits 0-5, variant in
// bits 6-7); "" for a code outside the table or an unused variant.
std::string_view organisationName(int orgCode);
// The index-th spelling (1 to 4) of a variant; "" outside the table.
std::string_view organisationPrefix(int row, int variant, int index);
// "<organisation> <number>" for a key of three digits and the number.
std::string formatDesignation(std::string_view key);

// The references block of one section (replaces out).
void formatSectionReferences(std::string& out, const SectionRecord& section);
// The standards block of one section (appended to text).
void formatSectionStandards(std::string& text, const SectionRecord& section);
// The same from what a report's scan kept of the section's citations
// (the section's number and title from the record).
void formatSectionReferences(std::string& out, const SectionRecord& section, const text::ReportCitations& cited);
void formatSectionStandards(std::string& text, const text::ReportCitations& cited);
// The references block appended to out.
void appendSectionReferences(std::string& out, const SectionRecord& section, const text::ReportCitations& cited);
// What the section's elements give a report: the citations a report's scan keeps.
text::ReportCitations reportCitationsOf(const SectionRecord& section);
// The block of one cited standard with the sections of the report that cite
// it; true when some section does.
bool formatStandardBlock(std::string& out, const CListStandardNumElement& standard,
                         const CSuperStandRefIDList& report);

}  // namespace orvalin::workspace
