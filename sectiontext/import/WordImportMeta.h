// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import of a word-processor document (RTF, Word, Write) as a section:
// its running header and its body become the structural records of a
// section in the line format, ready to be written out as section text.
//
// DocImprt is the driver: it opens the document through the text converters
// (DocConvert.h), serves the running-header lines read from its RTF and the
// body paragraphs cut from its plain text. WordImportMeta is the loader: it
// turns them into records (PART headings, article titles, paragraphs at
// their levels, specifier's notes, plain text and blank lines) between a
// header record and a footer record, in the text layout it was made for.
//
// An import holds the document only while it runs: when importDocument
// returns, the driver has let go of the converter, the parsers and the
// document's text, and no conversion is running.

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/import/DocConvert.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/import/PARParse.h"
#include "sectiontext/import/RTFParse.h"

#include <memory>
#include <string>
#include <vector>

namespace orvalin::text {

// What the import needs of the running-header reader: the header texts cut
// from the collected lines by the letter grid of a layout (the default KRV
// layout when none is given), and the section number read from them.
class ImportHeaderReader {
public:
    virtual ~ImportHeaderReader() = default;
    // The section number as the header's number item gives it ("" when
    // nothing was read).
    virtual std::string sectionNumber(const std::vector<std::string>& lines, const HdrLayout* layout) = 0;
};

// The running-header reader of the program (HDRUtils): both languages, the
// KRV family, the standard variant.
class HdrUtilsImportHeaderReader : public ImportHeaderReader {
public:
    std::string sectionNumber(const std::vector<std::string>& lines, const HdrLayout* layout) override;
};

// Breaks text into pieces that fit: the first at most firstWidth columns,
// the others nextWidth (255: the first width), both limited to 120 columns
// from leftColumn. A piece ends at the last blank that fits; a longer word
// is kept whole. Blanks at the start of a piece are dropped. Only the first
// 4096 characters are taken.
void wrapTextToList(std::vector<std::string>& list, std::string_view text, int firstWidth, int nextWidth,
                    int leftColumn);

class DocImprt {
public:
    static constexpr int kMaxHeaderLines = 8;

    explicit DocImprt(TextConverters& converters = textConverters());
    ~DocImprt();
    DocImprt(const DocImprt&) = delete;
    DocImprt& operator=(const DocImprt&) = delete;

    // Opens the document; with open, its plain text is taken as well. The
    // converter's result: 1 when the document was read, else 0 (the user
    // was told why).
    int DocInit(bool trace, bool open, const std::string& fileName, const ConversionProgress& progress = {});
    // The next header line (trailing blanks cut): at most bufferSize bytes
    // into out, its full length in fullLength; -1 when none is left.
    int DocHdr(std::size_t bufferSize, std::string& out, std::size_t* fullLength);
    // The next body paragraph without TABs, its full length and its level; -1 at the end.
    int DocBody(std::size_t bufferSize, std::string& out, std::size_t* fullLength, int* level);
    // Lets go of the document, its converter and parsers.
    void DocClose(bool closeFlag);

    bool divisionFlag() const { return division_; }
    // The document's plain text while it is open.
    const std::string& documentText() const { return text_; }
    int documentLines() const { return lines_; }
    bool holdsDocument() const { return converter_ != nullptr || !text_.empty(); }

private:
    void trace(const std::string& line) const;

    TextConverters& converters_;
    std::unique_ptr<CDocConvert> converter_;
    std::unique_ptr<RTFParse> header_;
    std::unique_ptr<PARParse> paragraphs_;
    bool trace_ = false;
    bool headerStarted_ = false;
    int headerServed_ = 0;
    int headerLast_ = -1;
    bool bodyStarted_ = false;
    bool bodyEnded_ = false;
    bool division_ = false;
    std::vector<ImportParagraph> batch_;
    std::size_t batchNext_ = 0;
    std::string text_;
    int lines_ = 0;
};

class WordImportMeta : public DocExportMeta, public ANSI_OEM_Cnvrt {
public:
    enum Result : int {
        kImported = 0,
        kNotConverted = -1,  // the document could not be opened or converted
        kNothingFound = -2,  // the document holds no text to import
    };

    // headers: borrowed; null takes the program's running-header reader.
    WordImportMeta(std::string fileName, int layout, ImportHeaderReader* headers = nullptr,
                   TextConverters& converters = textConverters());
    ~WordImportMeta() override;

    // Fills the record list; kImported, or a failure (the user was told,
    // and the list holds only the footer).
    int importDocument(const ConversionProgress& progress = {});
    std::string getSectionNumber() const { return sectionNumber_; }
    const DocImprt& driver() const { return driver_; }

private:
    void importHeader();
    bool nextBodyParagraph(std::string& text, int& level);
    void setLine(std::uint8_t code, std::string_view text);
    void setAttributes(char lead, std::string_view marks);
    void addTitle();
    void addParagraph(int level, bool afterTitle, bool& noteFlag);
    void addBlankLines(int n);
    int column(int code) const;

    std::string fileName_;
    std::string sectionNumber_;
    ImportHeaderReader* headers_;
    HdrUtilsImportHeaderReader ownHeaders_;
    DocImprt driver_;
};

}  // namespace orvalin::text
