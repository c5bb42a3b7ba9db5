// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the project store needs of the project workspace and the application
// shell, declared here so the store builds and tests without either.
//
// EditRunOptions is made by the project window and owned by the store once
// handed over; the editor document is the workspace's and the store only
// keeps the pointer. StoreNotices is how the store tells the user about what
// it did on its own (the shell shows it; tests record it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/projectfile/ProjectRecords.h"

namespace orvalin::store {

// The options of one editor run (print range and flags, alignment and
// suppress flags, print to PDF, the sections of a print series, an export
// target). A new record is all zero with an empty series. The store frees it
// (series codes included) when asked, or when the slot that holds it is freed.
struct EditRunOptions {
    int firstPage = 0;
    int lastPage = 0;             // 999: to the end
    int waitSeconds = 0;          // wait after a print command (0-9)
    int separatorPages = 0;
    int floatingFooter = 0;
    int sendBackPageCount = 0;
    int alignCscPartName = 0;
    int alignCscArticleTitle = 0;
    int suppressRepaginate = 0;
    int suppressReformat = 0;
    int structuredSection = 0;    // open a structured section as it is, unfiltered
    int printToPdf = 0;
    std::string pdfName;          // at most 12 characters, no extension
    std::vector<uint16_t> seriesCodes;  // codenums of a print series, in printing order
    std::string exportPath;
};

// The open editor document of a section. The store only keeps the pointer;
// the project workspace owns the document.
class EditorDocument {
public:
    virtual ~EditorDocument() = default;
};

// Messages the store shows by itself.
class StoreNotices {
public:
    virtual ~StoreNotices() = default;
    // Loading reset count sections left "Saved" to "Edited" (an information box).
    virtual void sectionsResetAtLoad(int count) = 0;
};

// Shows the numbered string 202 with the count through the message sink.
class MessageSinkStoreNotices : public StoreNotices {
public:
    void sectionsResetAtLoad(int count) override;
};

// ---- Section bodies: the converters the store calls ----------------------
//
// Each has a stand-in that answers kServiceNotAvailable until the unit that
// does the work is plugged in; callers report that code like any failure.

// The answer of a service whose unit is not in this build (the same value as
// the store's kNotAvailable).
constexpr int kServiceNotAvailable = -90;
// A structured section that gave no line-format text.
constexpr int kConversionFailed = -91;

// The filter a structured conversion writes through: kind 0 everything, 1
// or 2 one of the two audiences.
struct OutputFilter {
    int kind = 0;
};

// Turns a structured (SGML) section into line-format text.
class StructuredConverter {
public:
    virtual ~StructuredConverter() = default;
    // With lineText, the converted text beginning with its 48-byte ruler line;
    // without, the section is only parsed. 0 or a negative code.
    virtual int convertSection(std::string_view structured, const OutputFilter& filter, bool french,
                               int numberFormatMode, std::string* lineText) = 0;
};

struct WordExportOptions;

// What the RTF export of one section needs.
struct RtfExportRequest {
    std::string_view text;  // line-format text, its format line first
    HdrLayoutBytes layout{};
    std::string fontName;
    int fontSize = 0;
    bool french = false;
    int textLayout = 0;  // 0, 1 or 2, from the section format's tab stops
    const WordExportOptions* options = nullptr;
};

// Writes a section as RTF (running header read from its text).
class RtfExporter {
public:
    virtual ~RtfExporter() = default;
    // The lines of the RTF document in rtfLines; 0 or a negative code.
    virtual int exportSection(const RtfExportRequest& request, std::vector<std::string>& rtfLines) = 0;
};

// The section header services the export uses.
class SectionHeaderServices {
public:
    virtual ~SectionHeaderServices() = default;
    // Widens the number item of layout for the section's number; 0 or a code
    // (the layout is then left as it was).
    virtual int adjustHeaderNumberWidth(uint16_t codenum, HdrLayoutBytes& layout, int& numberFormatMode) = 0;
};

class UnavailableStructuredConverter : public StructuredConverter {
public:
    int convertSection(std::string_view, const OutputFilter&, bool, int, std::string*) override {
        return kServiceNotAvailable;
    }
};

class UnavailableRtfExporter : public RtfExporter {
public:
    int exportSection(const RtfExportRequest&, std::vector<std::string>&) override { return kServiceNotAvailable; }
};

class UnavailableHeaderServices : public SectionHeaderServices {
public:
    int adjustHeaderNumberWidth(uint16_t, HdrLayoutBytes&, int&) override { return kServiceNotAvailable; }
};

// Borrowed; null members take the stand-ins above.
struct SectionBodyServices {
    StructuredConverter* converter = nullptr;
    RtfExporter* rtf = nullptr;
    SectionHeaderServices* headers = nullptr;
    // The section-number format mode of exports made without options (1 as
    // stored, 2 expanded, 3 expanded with a widened column), from the settings.
    int numberFormatMode = 1;
};

}  // namespace orvalin::store
