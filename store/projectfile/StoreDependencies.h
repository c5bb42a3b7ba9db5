// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of the program that the project store calls but that live in
// other units: the format-line conversions, the user's settings and the
// default running-header layout. KRVPIO takes them at construction and
// borrows them for its lifetime; a null member takes the store's own: the
// format lines of store/SectionFormats.h, the default settings and the
// standard layout of the running-header code. Tests pass their own to see
// what the store does with them.

#include <string_view>

#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/StoreServices.h"

namespace orvalin::store {

// The format line at the head of a section text and its SectionFormat.
class FormatLineService {
public:
    virtual ~FormatLineService() = default;
    // The FormatLine of a new section record.
    virtual FormatLineBytes defaultFormatLine() const = 0;
    // Parses the format line at the start of text into line; returns how many
    // bytes of text it used (0 when the text has none).
    virtual size_t parseFormatLine(FormatLineBytes& line, std::string_view text) const = 0;
    // Fills format from line with charSize (0 = 66) as the column width base;
    // 1 when the line held a format, else 0.
    virtual int formatFromLine(SectionFormat& format, const FormatLineBytes& line,
                               int charSize) const = 0;
    // Rebuilds line from format.
    virtual void lineFromFormat(FormatLineBytes& line, const SectionFormat& format) const = 0;
    // The line's text with CR LF, "" when the line holds no format.
    virtual std::string formatLineText(const FormatLineBytes& line) const = 0;
};

// The user's settings that the store reads.
class StoreSettings {
public:
    virtual ~StoreSettings() = default;
    // "AutoSaveSectionEdits"
    virtual int autoSaveSectionEdits() const = 0;
};

class DefaultStoreSettings : public StoreSettings {
public:
    int autoSaveSectionEdits() const override { return autoSave; }
    int autoSave = 0;
};

// The default running-header layout that new headers and groups carry.
class HdrLayoutDefaults {
public:
    virtual ~HdrLayoutDefaults() = default;
    virtual HdrLayoutBytes defaultLayout() const = 0;
};

// The standard running-header layout (setHdrLayoutDefaults): both rules,
// three lines of 72 cells, the five KRV items with the standard columns.
class StandardHdrLayoutDefaults : public HdrLayoutDefaults {
public:
    HdrLayoutBytes defaultLayout() const override;
};

// Borrowed collaborators; null members take the store's own (see above).
struct StoreDependencies {
    const FormatLineService* formatLines = nullptr;
    const StoreSettings* settings = nullptr;
    const HdrLayoutDefaults* layouts = nullptr;
    StoreNotices* notices = nullptr;
};

}  // namespace orvalin::store
