// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Constant tables that describe section text: standards organisations and
// their spellings, record-type and compare-state names, labelled-line tags,
// language codes, the hard space, the tab-stop columns of the three text
// layouts and the default font.
//
// Every table is read-only data defined once here; code everywhere indexes it
// directly or through the checked accessors below. Section text is OEM bytes,
// so every byte above 127 is written as an escape ("\xB0"), never as a UTF-8
// character. The accessors never index past a table: a value out of range
// gets the documented fallback (an empty name, the last column, ...).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvalin::text {

// ---------------------------------------------------------------------------
// Standards organisations
//
// A record is a group number and four entries; an entry is a number form and
// five names. Name 0 is the display name, names 1 to 4 the spellings that are
// recognised in text; the first empty spelling ends the list. A spelling that
// ends in "-" is followed directly by the number. "\xB0" is the hard space.
// The designation recogniser packs a match as: record index in bits 0-5,
// entry index in bits 6-7, spelling index minus 1 in bits 8-9.

// What must follow a spelling (and its separator) for a match.
enum StandardNumberForm : std::int32_t {
    numberFormUnused = -1,             // the entry is not used
    numberFormAny = 0,                 // anything
    numberFormDigit = 1,               // a digit
    numberFormUpper = 2,               // an upper-case letter
    numberFormUpperDigit = 3,          // upper-case letter then digit; group 1 also "0" then digit
    numberFormUpperSeparatorDigit = 4  // upper-case letter, optional separator, digit
};

struct StandardsOrgEntry {
    std::int32_t numberForm;                // a StandardNumberForm
    std::array<std::string_view, 5> names;  // display name, then spellings 1 to 4
};

struct StandardsOrgRecord {
    std::int32_t group;
    std::array<StandardsOrgEntry, 4> entries;
};

inline constexpr std::size_t standardsOrgCount = 21;
inline constexpr std::size_t standardsOrgEntryCount = 4;
inline constexpr std::size_t standardsOrgSpellingCount = 4;

namespace detail {
inline constexpr StandardsOrgEntry unusedOrgEntry{numberFormUnused, {}};
}  // namespace detail

inline constexpr std::array<StandardsOrgRecord, standardsOrgCount> standardsOrgTable{{
    {1,
     {{{3, {"CAN/CSA", "CAN/CSA-", "CAN/CSA", "CAN\xB0/CSA-", "CAN\xB0/CSA"}},
       {3, {"CAN3/CSA", "CAN3/CSA-", "CAN3/CSA"}},
       {3, {"CAN3", "CAN3-", "CAN3"}},
       {3, {"CSA", "CSA-", "CSA"}}}}},
    {2,
     {{{3, {"CAN/CGA", "CAN/CGA-", "CAN/CGA"}},
       {1, {"CGA", "CGA"}},
       {1, {"CAN1", "CAN1-", "CAN1"}},
       detail::unusedOrgEntry}}},
    {0,
     {{{1, {"CAN2", "CAN2-"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {3,
     {{{1, {"CAN/CGSB", "CAN/CGSB-", "CAN/CGSB", "CAN/\xB0" "CGSB"}},
       {1, {"CGSB", "CGSB-", "CGSB"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {4,
     {{{3, {"CAN/ULC", "CAN/ULC-", "CAN/ULC"}},
       {3, {"CAN4", "CAN4-", "CAN4"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {5,
     {{{4, {"ASTM", "ASTM-", "ASTM"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {7,
     {{{0, {"AMMA", "AMMA"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {6,
     {{{1, {"ANSI/ACI", "ANSI/ACI"}},
       {1, {"ANSI/AMCA", "ANSI/AMCA-", "ANSI/AMCA"}},
       {1, {"ANSI/API", "ANSI/API"}},
       {1, {"ANSI/ARI", "ANSI/ARI-", "ANSI/ARI"}}}}},
    {6,
     {{{1, {"ANSI/ASHRAE", "ANSI/ASHRAE"}},
       {2, {"ANSI/ASTM", "ANSI/ASTM"}},
       {3, {"ANSI/ASME", "ANSI/ASME-", "ANSI/ASME"}},
       {3, {"ANSI/AWWA", "ANSI/AWWA"}}}}},
    {6,
     {{{3, {"ANSI/AWS", "ANSI/AWS-", "ANSI/AWS"}},
       {3, {"ANSI/CAN/CSA", "ANSI/CAN/CSA"}},
       {3, {"ANSI/CSA", "ANSI/CSA"}},
       {0, {"ANSI/IEEE", "ANSI/IEEE"}}}}},
    {6,
     {{{1, {"ANSI/ISAS", "ANSI/ISAS"}},
       {2, {"ANSI/NAAMM", "ANSI/NAAMM"}},
       {1, {"ANSI/NEMA", "ANSI/NEMA MG", "ANSI/NEMAMG"}},
       {1, {"ANSI/NFPA", "ANSI/NFPA-", "ANSI/NFPA"}}}}},
    {6,
     {{{1, {"ANSI/MSS", "ANSI/MSS SP-"}},
       {1, {"ANSI/UL", "ANSI/UL"}},
       {2, {"ANSI", "ANSI"}},
       {2, {"ANSI/ANSI", "ANSI/ANSI"}}}}},
    {9,
     {{{3, {"AASHTO", "AASHTO"}},
       {1, {"ASHRAE", "ASHRAE"}},
       {1, {"CISC/CPMA", "CISC/CPMA"}},
       {1, {"CSSBI", "CSSBI"}}}}},
    {9,
     {{{1, {"EEMAC", "EEMAC"}},
       {1, {"NAAMM", "NAAMM AMP", "NAAMM"}},
       {1, {"ACI", "ACI-", "ACI"}},
       {1, {"AITC", "AITC-", "AITC"}}}}},
    {9,
     {{{1, {"AMCA", "AMCA-", "AMCA"}},
       {3, {"ASME", "ASME"}},
       {3, {"AWPA", "AWPA"}},
       {1, {"AWSA", "AWSA"}}}}},
    {9,
     {{{3, {"AWWA", "AWWA"}},
       {1, {"IEEE", "IEEE"}},
       {1, {"EIMA", "EIMA"}},
       {2, {"NEMA", "NEMA"}}}}},
    {9,
     {{{1, {"NFPA", "NFPA"}},
       {1, {"SSPC", "SSPC-SP-", "SSPC-SP", "SSPC-Vis", "SSPC"}},
       {1, {"API", "API RP", "API"}},
       {1, {"ARI", "ARI"}}}}},
    {9,
     {{{3, {"AWS", "AWS"}},
       {1, {"MSS", "MSS-SP", "MSS SP", "MSS-SP-", "MSS SP-"}},
       {1, {"MTL", "MTL"}},
       detail::unusedOrgEntry}}},
    {4,
     {{{3, {"ULC", "ULC/ORD", "ULC-", "ULC"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    {9,
     {{{1, {"AA", "AA"}},
       {1, {"UL", "UL"}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
    // The second OTHR entry has a number form but no names: it never matches.
    {0,
     {{{3, {"OTHR", "OTHR"}},
       {1, {}},
       detail::unusedOrgEntry,
       detail::unusedOrgEntry}}},
}};

// Spelling 1 to 4 of an entry; empty when out of range, when the entry is
// unused, or past the first empty spelling (which ends the list).
std::string_view standardsOrgSpelling(std::size_t record, std::size_t entry, std::size_t spelling);
// The display name of an entry; empty when out of range or unused.
std::string_view standardsOrgDisplayName(std::size_t record, std::size_t entry);

// ---------------------------------------------------------------------------
// Section-model record types and compare states

inline constexpr std::array<std::string_view, 29> docMetaTypeNames{
    "UNUSED1", "None",   "UNUSED2", "GO1ToW",   "GOWTo1",   "GORToE",   "GOLToE",   "GOWToE",
    "GOLToR",  "GOWToR", "GORToL",  "GOLToL",   "GOWToL",   "GORToW",   "GOLToW",   "GOWToW",
    "Header",  "Body",   "Footer",  "RtTbl",    "Table",    "Title",    "Part",     "Option",
    "BlnkPart", "BlnkFull", "SpecNote", "UNUSED5", "Para"};

// The record type of a block kind: -24 to -1 give kind + 27, a paragraph
// level (1 and above) gives 28, anything else 1 ("None").
int docMetaTypeOfBlockKind(int blockKind);
// Name of a record type 0 to 28; empty otherwise.
std::string_view docMetaTypeName(int type);

inline constexpr std::array<std::string_view, 11> compareStateNames{
    "UNDEFINED", "StartMatch", "EndMatch", "Match!", "Added", "Deleted",
    "Moved",     "Expd",       "LfMr",     "RtMr",   "RPar"};

// Name of a compare state 0 to 10; empty otherwise.
std::string_view compareStateName(int state);

// ---------------------------------------------------------------------------
// Labelled-line tags: ten characters each, blank-padded.

inline constexpr std::size_t lineTagWidth = 10;
inline constexpr std::array<std::string_view, 14> lineTagNames{
    "          ", "NEWLINE   ", "PART      ", "PARA      ", "SUBPARA   ",
    "SPEC NOTE ", "SECTN TOPL", "HDR PRJNAM", "HDR TITLE ", "HDR NUMBER",
    "HDR DATE  ", "HDR PAGENO", "TABLE     ", "TBL ENTRY "};

// ---------------------------------------------------------------------------
// Languages: English, French, neither.

inline constexpr std::array<std::string_view, 3> languageCodes{"ENG", "FRN", "XXX"};

// ---------------------------------------------------------------------------
// Special bytes of section text

inline constexpr unsigned char hardSpaceCode = 176;  // 0xB0

// ---------------------------------------------------------------------------
// Text layouts and tab-stop columns
//
// A section's text layout (0, 1 or 2) comes from the first ten tab stops of
// its format. A line with code byte 1 to 11 starts in column
// tabStopColumns[layout][code - 1] (1-based); an attribute line with lead
// "A" to "K" in tabStopColumns[layout][lead - 'A'].

inline constexpr int textLayoutCount = 3;
inline constexpr std::size_t tabStopCount = 11;
using TabStopRow = std::array<std::uint8_t, tabStopCount>;

inline constexpr std::array<TabStopRow, textLayoutCount> tabStopColumns{{
    {22, 27, 32, 37, 42, 47, 52, 57, 62, 67, 72},
    {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55},
    {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55},
}};

// Step from the code of a paragraph's first line to the code of its
// continuation lines, per layout, indexed by code - 1.
inline constexpr std::array<TabStopRow, textLayoutCount> levelKeepFlags{{
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

// The layout of a section whose format begins with these tab stops: 0 when
// the first ten equal 22, 27, ..., 67; 1 when they equal 5, 10, ..., 50;
// 2 otherwise (also when fewer than ten are given).
int textLayoutOf(std::span<const std::uint8_t> tabStops);

// A layout outside 0 to 2 is taken as layout 2, the layout of a format that
// matches neither standard set of tab stops.
constexpr int checkedTextLayout(int layout) {
    return layout >= 0 && layout < textLayoutCount ? layout : 2;
}

// Start column of a line with this code byte: 0 (no indent) for code 0,
// the tab column for 1 to 11, and the last tab column for a code above 11,
// which has no column of its own.
int tabColumnForCode(int layout, std::uint8_t code);
// Start column of an attribute line with this lead: 0 for "@" (and for any
// byte below it, which is no lead), the tab column for "A" to "K", and the
// last tab column for a lead above "K".
int tabColumnForLead(int layout, std::uint8_t lead);
// levelKeepFlags for a code 1 to 11 (a code above 11 reads the last entry); 0 for code 0.
int levelKeepFlag(int layout, std::uint8_t code);

// Tab column index (0-based) of a layout; an index past the last reads the last.
constexpr int tabStopColumn(int layout, std::size_t index) {
    return tabStopColumns[static_cast<std::size_t>(checkedTextLayout(layout))][std::min(index, tabStopCount - 1)];
}

// First tab column of a layout: where the body reader looks for article and
// paragraph numbers (22 in layout 0, 5 otherwise).
constexpr int firstTabColumn(int layout) {
    return tabStopColumns[static_cast<std::size_t>(checkedTextLayout(layout))][0];
}

// Column bases of the RTF export's paragraph indents, three tables of one
// column per text layout.
inline constexpr std::array<std::array<std::int32_t, textLayoutCount>, 3> rtfColumnBases{{
    {22, 5, 5},
    {22, 5, 5},
    {22, 0, 0},
}};

// ---------------------------------------------------------------------------
// Default font of the RTF export settings: a 12-byte text field.

inline constexpr char defaultFontName[12] = "Courier New";
inline constexpr std::int32_t defaultFontSize = 12;

}  // namespace orvalin::text
