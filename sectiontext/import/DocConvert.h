// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Documents of other word processors: what kind a file is, and its text as
// RTF through a document converter.
//
// The document-type table has one row per kind of document: whether it can
// be read and whether it needs the converter. The converter is LibreOffice
// run headless as a separate program: started by its absolute path (never
// looked up by bare name), with an argument vector, a private profile and
// output folder that are removed afterwards, and a time limit after which it
// is killed with every program it started and started once more. Only one
// conversion runs at a time (currentConversion() names it while it runs).
//
// Whether a compound file is a Word document, and a Write document a Write
// document, is decided by our own reading of its first bytes; the converter
// must also be installed, else the document falls to the text type (5) and
// is refused with a message that names the missing converter.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

enum DocType : int {
    kDocUnknown = -1,      // the file cannot be opened
    kDocWord2 = 0,         // DB A5 2D 00
    kDocWord6 = 1,         // Word 6/95 compound file with summary information
    kDocWordNoSummary = 2, // Word compound file without it, or an empty ".doc"
    kDocWrite = 3,
    kDocRtf = 4,
    kDocText = 5,
    kDocOemText = 6,       // never detected
    kDocType7 = 7,         // never detected
    kDocProgram = 8,       // "MZ"
    kDocEmbedded = 9,
    kDocWord97 = 10,       // Word 97 and later with summary information
    kDocWord8 = 11,        // never detected
};

struct DocTypeEntry {
    int type = 0;
    int nameId = 0;     // numbered string: fields separated by line feeds, the first the name
    int canRead = 0;
    bool needsConverter = false;

    // Field `field` of the name string ("" when it has fewer fields).
    std::string getString(int field) const;
};

// Progress of a conversion in percent (0 to 100).
using ConversionProgress = std::function<void(int percent)>;

// What a conversion gave.
enum class ConvertResult {
    ok,
    noConverter,   // the converter program is not installed
    notStarted,    // it could not be started
    timedOut,      // it did not finish within its time limit, twice, and was killed
    failed,        // it ended with an error or wrote no RTF
    notReadable,   // the document could not be read
};

// The converter interface: a document of a type that needs a converter into RTF.
class DocumentConverter {
public:
    virtual ~DocumentConverter() = default;
    // The converter program is installed.
    virtual bool available() const = 0;
    // Converts the document to RTF, reporting progress along the way.
    virtual ConvertResult toRtf(const std::string& path, std::string& rtf, const ConversionProgress& progress) = 0;
};

// LibreOffice headless as the converter.
class LibreOfficeConverter : public DocumentConverter {
public:
    static constexpr int kDefaultTimeLimitMs = 120000;

    // program: the absolute path of LibreOffice's "soffice" (findLibreOffice()
    // when empty); a relative or missing path makes an unavailable converter.
    explicit LibreOfficeConverter(std::string program = {}, int timeLimitMs = kDefaultTimeLimitMs);

    bool available() const override;
    ConvertResult toRtf(const std::string& path, std::string& rtf, const ConversionProgress& progress) override;
    // Converts from to the format of `filter` ("rtf", "doc", "txt:Text")
    // in folder outFolder; the output's path in outPath.
    ConvertResult convert(const std::string& from, const std::string& filter, const std::string& outFolder,
                          std::string& outPath, const ConversionProgress& progress);
    // Converts every file in one run of the converter (the outputs keep the
    // files' names); ok when the converter ended without error.
    ConvertResult convertAll(const std::vector<std::string>& files, const std::string& filter,
                             const std::string& outFolder, const ConversionProgress& progress);
    const std::string& program() const { return program_; }

private:
    // One run of the converter, killed with everything it started when it
    // passes the time limit; shown: the last percentage reported.
    ConvertResult convertOnce(const std::vector<std::string>& files, const std::string& filter,
                              const std::string& outFolder, const ConversionProgress& progress, int& shown);

    std::string program_;
    int timeLimitMs_;
};

// The absolute path of an installed LibreOffice "soffice", or "".
std::string findLibreOffice();

// The conversion that runs now (null when none).
const DocumentConverter* currentConversion();

// The document-type table and the converter it uses.
class TextConverters {
public:
    // converter: borrowed; null: a LibreOffice converter of its own.
    explicit TextConverters(DocumentConverter* converter = nullptr);

    // First call only: rows whose converter is missing cannot be read.
    void initDocTypes();
    const DocTypeEntry& entry(int type) const;
    DocumentConverter& converter() { return *converter_; }
    const DocumentConverter& converter() const { return *converter_; }

private:
    std::unique_ptr<DocumentConverter> own_;
    DocumentConverter* converter_;
    std::array<DocTypeEntry, 12> table_;
    bool initialised_ = false;
};

// The program's table (a LibreOffice converter found in the usual places).
TextConverters& textConverters();

// What the bytes of a file look like, whatever converter is installed.
enum class DocSignature { empty, rtf, word2, program, write, word97, word6, otherCompound, other };
DocSignature probeDocument(std::string_view firstBytes, std::string_view wholeFile);

// The document type of the file at path; kDocUnknown when it cannot be
// opened. Word and Write documents need an available converter.
int detectDocType(const std::string& path, const TextConverters& converters = textConverters());

// Opens a document and keeps it as RTF.
class CDocConvert {
public:
    static constexpr std::size_t kMaxRtf = 240000;

    explicit CDocConvert(TextConverters& converters = textConverters());

    // 1 with the RTF read; 0 otherwise, after telling the user why.
    int open(const std::string& path, const ConversionProgress& progress = {});
    int type() const { return type_; }
    // The first 240000 bytes of the document's RTF (for the header reader).
    std::string_view rtf() const;
    // The whole RTF (for the document's text).
    const std::string& wholeRtf() const { return rtf_; }

private:
    TextConverters& converters_;
    int type_ = kDocUnknown;
    std::string rtf_;
};

// Shows a conversion's progress in the status line.
void showConversionProgress(int percent);

}  // namespace orvalin::text
