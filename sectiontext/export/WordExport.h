// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The RTF export: one section's line-format text written as an RTF document
// for word processors.
//
// WordExport is driven by the text driver of DocExport (exportText): the
// running header, PART headings, article titles, paragraphs, notes, blank
// lines and text lines arrive as events and come out as RTF paragraphs in
// named styles. The document is, in order: the prologue (font table, style
// sheet, colour table, information group, and for automatic numbering a list
// table; WordExportPrologue.cpp), the page setup and the running header
// (WordExportHeader.cpp), the body, and "\sect}".
//
// Two page layouts: the two-column layout (singleColumn false), where every
// heading and paragraph sits in a two-cell table row, headings left and text
// right; and the single-column CSC page layout. The layout kind K (0, 1, 2;
// 2 the CSC layout format) picks the tab-stop row the indents follow.
//
// Every text that reaches the document, body and header text, the project
// name, the title and the font names alike, is written through
// characterText: "\", "{" and "}" are escaped, bytes above 127 go through
// the OEM-to-ANSI map as "\'hh", so no text can break the RTF's groups or
// print as another letter. Control words the export writes are always ended
// by a blank or a non-letter, so text that follows never runs into them.

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/export/DocExport.h"
#include "sectiontext/headers/HdrData.h"
#include "sectiontext/headers/HdrLayout.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

// The RTF settings of one export, with their defaults.
struct WordExportRTFSettings {
    std::string documentTitle;  // OEM; written into the information group
    int formattedHeader = 0;    // nonzero: the running header is built from header data
    int layoutKind = 0;         // 0, 1 or 2 (2 the CSC layout format)
    std::string mainFontId = "\\f11";
    std::string projectFontId = "\\f12";
    std::string fontIdInUse;   // set by beginDocument
    std::string fontIdOfText;  // set by beginDocument
    std::string defaultFontName;
    int defaultFontSize = 0;
    std::string projectFontName;  // empty: no project font
    int projectFontSize = 0;
    int titleTabFlag = 1;  // titles carry the title tab; the header pre-scan inserts tabs
    // "\fs" texts, set by beginDocument.
    std::string headerSize, partSize, titleSize, baseSize, textSize, noteSize;
    std::array<std::string, 3> headerTabs{"\\tx3744", "\\tx7920", "\\tx10080"};
    std::string headerRightTabCsc = "\\tqr\\tx10080";
    std::string headerRightTabTwoColumn = "\\tqr\\tx10224";
    std::string titleTab = "\\tx2592";

    WordExportRTFSettings();
    // The middle header tab for a header whose second item is c columns wide.
    void setColumnTab(int c);
};

// What the export reads of the caller's export options.
struct WordExportChoices {
    const HdrData* headerData = nullptr;  // for a formatted header; borrowed
    const HdrLayout* layout = nullptr;    // the section's running-header layout; borrowed, may be null
    std::string title;                    // document title (OEM)
    int headerFormat = 0;                 // the header is built from headerData
    int headerLines = 3;                  // bit 1 a rule above, bit 0 a rule below
    int headerUppercase = 0;
    int headerBold = 0;
    int cscPageLayout = 0;  // single-column CSC page layout
    int layoutKind = 0;     // 0, 1 or 2
    int partBold = 0, partUnderlined = 1;
    int articleBold = 0, articleUnderlined = 1, articleUppercase = 0;
    int noteBold = 0, noteUnderlined = 1, noteHidden = 0;
    int sendEndOfSection = 0;
    int endOfSectionBold = 0;
    int mirroredMargins = 1;
    int autoNumber = 0;  // list numbering instead of the text's numbers
    int headerTabOut = 1;
};

class WordExport : public DocExport, public ANSI_OEM_Cnvrt {
public:
    // textLayout: the section's text layout (its tab stops), which the reader
    // follows; the page layout and layout kind come from the choices.
    // fontName empty: no project font.
    WordExport(const WordExportChoices& choices, int textLayout, bool french, std::string fontName, int fontSize);

    // Runs the export over a section text whose first line is its format
    // line; the RTF document's lines in `lines`. 0, or -1 when the text has
    // no line.
    int exportSection(std::string_view text, std::vector<std::string>& lines);

    // The export's pieces, built by beginDocument.
    struct Column {
        int hanging = 0;
        int left = 0;
        int tab = 0;
    };
    const std::array<Column, 10>& columns() const { return columns_; }
    const std::array<std::string, 16>& paragraphProperties() const { return paragraphProps_; }
    WordExportRTFSettings& settings() { return settings_; }

    // ---- events ----
    void beginDocument() override;
    void endDocument() override;
    void beginHeader() override;
    std::string endHeader() override;
    bool headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes) override;
    void prepareHeaderLine(std::string& text, bool hasAttributes) override;
    bool keepTrailingBlank(std::string& out) override;
    void blankLine() override;
    void tableCell(int which) override;
    void startParagraph(int kind, bool exact) override;
    void sectionEnd(std::string& out) override;
    std::string characterText(unsigned char ch) override;
    int attributeChange(std::string& target, int state, int bits, bool flush) override;
    void openGroup(std::string& out, int state, int kind) override;
    int closeGroup(std::string& out, int state) override;
    void finishLine(std::string& out) override;
    void resetAttributes(std::string& out, int state) override;
    void titleLineBreak(std::string& out, int index) override;
    void numberGap(std::string& out, int numberWidth) override;
    void paragraphEnd(std::string& out) override;
    void paragraphEndAlias(std::string& out) override;
    void beginPart(std::string& out) override;
    void beginTitle(std::string& out) override;
    void afterHeaderLine() override;
    void blankParagraph(int kind) override;
    void pageNumber(int flag, std::string& out) override;
    bool firstLinePrefix(std::string& out) override;

    // The PAGE field showing n until the reader fills it in.
    std::string pageField(int n) const;
    // The text as RTF characters (escaped, OEM to ANSI).
    std::string rtfText(std::string_view oemText);

private:
    bool twoColumn() const { return !singleColumn; }
    bool numbered() const { return choices_.autoNumber != 0; }
    bool hasProjectFont() const { return !settings_.projectFontName.empty(); }
    int currentKind() const;
    std::string thirdCell() const { return thirdCell_; }
    void appendLines(std::initializer_list<std::string_view> lines);
    std::string emphasis(int bold, int underlined) const;
    std::string formattedHeaderLine(int n);
    void insertHeaderTab(std::string& line, int item, int shift) const;
    void deleteBeforeSect(std::string& line) const;
    const HdrLayout& headerLayout() const { return choices_.layout ? *choices_.layout : defaultLayout_; }
    bool formatted() const { return settings_.formattedHeader != 0 && choices_.headerData != nullptr; }

    WordExportChoices choices_;
    WordExportRTFSettings settings_;
    HdrLayout defaultLayout_;
    HdrData headerCopy_;
    std::string thirdCell_;
    std::array<Column, 10> columns_{};
    std::array<std::string, 16> paragraphProps_;
    int noteTab_ = 0;
    int titleTabTwips_ = 0;
    int partTab_ = 0;
    std::string pending_;
    int extraGroups_ = 0;
    bool noBlank_ = false;
    int headerLineCount_ = 0;
    int columnAdjust_ = 0;
    int sectPosition_ = -1;
    bool inHeaderLine_ = false;
};

}  // namespace orvalin::text
