// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/import/DocConvert.h"

#include "platform/BinaryFile.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "sectiontext/import/CompoundFile.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace orvalin::text {

namespace {

// The most bytes of a document or of its RTF that are read; a larger file is
// refused rather than held in memory.
constexpr std::size_t kMaxDocumentBytes = 64u << 20;

// Numbered strings of the converter's messages.
constexpr int kStringProgress = 105;
constexpr int kStringDone = 104;
constexpr int kStringCannotRead = 179;
constexpr int kStringNotStarted = 180;
constexpr int kStringConverterError = 182;
constexpr int kStringNoConverter = 183;
constexpr int kStringTimedOut = 184;

// Nothing means the file could not be opened or read, or is too large. An empty file gives an
// empty string instead, which probeDocument reports as its own case.
std::optional<std::string> readWhole(const std::string& path) {
    platform::BinaryFile file;
    if (file.open(path, platform::BinaryFile::Mode::Read) != 0)
        return std::nullopt;
    const long long size = file.size();
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxDocumentBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const long long got = file.readSomeAt(0, bytes.data(), bytes.size());
    if (got < 0)
        return std::nullopt;
    // If fewer bytes arrive than the size promised, the unfilled tail is cut off.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size())
        return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char from
    // 0x80 up can be.
    return std::equal(tail.begin(), tail.end(), s.end() - static_cast<long>(tail.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

// A folder path as a file URL: bytes outside the unreserved set are escaped.
std::string fileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

// A relative path is resolved against the current folder, so a file name starting with "-" reaches
// the converter behind a "/" and is not read as an option. If resolving fails the result is empty.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code ec;
    return std::filesystem::absolute(path, ec).string();
}

// Removes a private work folder with everything in it.
struct WorkFolder {
    // Stays empty until a folder has really been made, and then the destructor removes nothing.
    // The error-code form of remove_all is used there because a destructor must not throw.
    std::string path;
    ~WorkFolder() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

// A single slot without a lock: null while no conversion runs.
const DocumentConverter* runningConversion = nullptr;

struct ConversionMark {
    explicit ConversionMark(const DocumentConverter* c) { runningConversion = c; }
    // Resets to null, not to an earlier value, so a second conversion nested in the first would
    // end the mark of both.
    ~ConversionMark() { runningConversion = nullptr; }
};

}  // namespace

// The numbered string holds several fields divided by line feeds, counted from 0. For "A\nB\nC",
// field 1 starts at index 2 and ends before the line feed at index 3, giving "B". A field past the
// last one is empty.
std::string DocTypeEntry::getString(int field) const {
    const std::string text = platform::numberedStrings().text(nameId);
    std::size_t start = 0;
    for (int i = 0; i < field; ++i) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos)
            return {};
        start = lf + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
}

std::string findLibreOffice() {
    // Fixed places only: a program found through the search path could be
    // anything that someone put early in it.
    static constexpr const char* places[] = {
        "/usr/bin/soffice",
        "/usr/lib/libreoffice/program/soffice",
        "/usr/local/bin/soffice",
        "/opt/libreoffice/program/soffice",
    };
    // The first place with an executable program wins; an empty result makes available() false.
    for (const char* p : places) {
        if (::access(p, X_OK) == 0)
            return p;
    }
    return {};
}

const DocumentConverter* currentConversion() { return runningConversion; }

LibreOfficeConverter::LibreOfficeConverter(std::string program, int timeLimitMs)
    : program_(program.empty() ? findLibreOffice() : std::move(program)), timeLimitMs_(timeLimitMs) {}

// Asked of the file system at every call, so a converter installed or removed while the program
// runs is noticed. A path that is not absolute is refused.
bool LibreOfficeConverter::available() const {
    return !program_.empty() && program_.front() == '/' && ::access(program_.c_str(), X_OK) == 0;
}

ConvertResult LibreOfficeConverter::convert(const std::string& from, const std::string& filter,
                                            const std::string& outFolder, std::string& outPath,
                                            const ConversionProgress& progress) {
    outPath.clear();
    const ConvertResult r = convertAll({from}, filter, outFolder, progress);
    if (r != ConvertResult::ok)
        return r;
    std::string stem = std::filesystem::path(from).stem().string();
    // The filter may carry a name after a colon: "pdf:writer_pdf_Export" gives "pdf", while "rtf"
    // is taken whole.
    const std::string extension = filter.substr(0, filter.find(':'));
    // The converter does not report its output name, so it is worked out from the source:
    // "/a/b.c.doc" with "rtf" gives "b.c.rtf" in outFolder.
    const std::string produced = outFolder + "/" + stem + "." + extension;
    // A successful exit alone is not enough: without the expected file the conversion counts as
    // failed, and neither outPath nor 100 percent is given out.
    if (!std::filesystem::is_regular_file(produced))
        return ConvertResult::failed;
    outPath = produced;
    if (progress)
        progress(100);
    return ConvertResult::ok;
}

// Hands all files to one converter process. ok means that the process ended with exit code 0; the
// output files are looked for in convert, not here.
ConvertResult LibreOfficeConverter::convertAll(const std::vector<std::string>& files, const std::string& filter,
                                               const std::string& outFolder, const ConversionProgress& progress) {
    if (!available())
        return ConvertResult::noConverter;
    ConversionMark mark(this);
    // LibreOffice now and then hangs while it starts (most often on a busy
    // machine); a second start with a fresh profile nearly always gets through.
    int shown = -1;
    const ConvertResult r = convertOnce(files, filter, outFolder, progress, shown);
    // A time-out is the one result that is tried again, and just once, so a call can take about
    // twice the time limit.
    return r == ConvertResult::timedOut ? convertOnce(files, filter, outFolder, progress, shown) : r;
}

// Runs the converter once and waits for it. shown belongs to the caller and holds the highest
// percentage reported so far, across both attempts.
ConvertResult LibreOfficeConverter::convertOnce(const std::vector<std::string>& files, const std::string& filter,
                                                const std::string& outFolder, const ConversionProgress& progress,
                                                int& shown) {
    // Declared before the child process, so it is destroyed after it: the profile folder is
    // removed when the child has already been waited for.
    WorkFolder work;
    if (auto folder = platform::makeUniqueFolder("lo"))
        work.path = *folder;
    else
        return ConvertResult::notStarted;
    // A private profile: two conversions, or one beside the user's own
    // LibreOffice, never share one.
    std::vector<std::string> args = {
        "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
        "-env:UserInstallation=" + fileUrl(work.path + "/profile"),
        "--convert-to", filter, "--outdir", outFolder};
    for (const std::string& file : files)
        args.push_back(absolutePath(file));
    platform::Process::Options options;
    options.silent = true;
    // Needed for killGroup below, which is to reach the processes the started program has launched
    // as well as the program itself.
    options.ownProcessGroup = true;
    platform::Process child = platform::Process::start(program_, args, options);
    if (!child.started())
        return ConvertResult::notStarted;
    using namespace std::chrono;
    // The steady clock is used so that a change of the system time can neither trigger nor delay
    // the time-out.
    const auto begin = steady_clock::now();
    for (;;) {
        if (const std::optional<int> exit = child.waitFor(100))
            return *exit == 0 ? ConvertResult::ok : ConvertResult::failed;
        const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - begin).count();
        if (elapsed >= timeLimitMs_) {
            child.killGroup();
            // Collects the killed process before the return, which removes the profile folder it
            // was using.
            child.wait();
            return ConvertResult::timedOut;
        }
        // The converter tells nothing of its progress: the time used out of
        // the limit stands for it, never goes back when the converter is
        // started again, and never reaches 100 before the end.
        const int percent = static_cast<int>(std::min<long long>(95, elapsed * 100 / std::max(1, timeLimitMs_)));
        // With a limit of 60000 ms, 15000 ms elapsed gives 25, and from 57000 ms on the value
        // stays at 95. As shown begins at -1, 0 percent is reported too.
        if (progress && percent > shown)
            progress(shown = percent);
    }
}

// Converts into a private folder and reads the result into memory before that folder is removed on
// return. rtf is emptied first and filled last, so it is empty after a failure; an RTF above the
// size limit counts as failed.
ConvertResult LibreOfficeConverter::toRtf(const std::string& path, std::string& rtf,
                                          const ConversionProgress& progress) {
    rtf.clear();
    if (!available())
        return ConvertResult::noConverter;
    WorkFolder out;
    if (auto folder = platform::makeUniqueFolder("rtf"))
        out.path = *folder;
    else
        return ConvertResult::notStarted;
    std::string produced;
    const ConvertResult r = convert(path, "rtf", out.path, produced, progress);
    if (r != ConvertResult::ok)
        return r;
    auto bytes = readWhole(produced);
    if (!bytes)
        return ConvertResult::failed;
    rtf = std::move(*bytes);
    return ConvertResult::ok;
}

TextConverters::TextConverters(DocumentConverter* converter) {
    // Without a converter from the caller, one is made and owned here. A converter passed in is
    // borrowed and must outlive this object.
    if (!converter) {
        own_ = std::make_unique<LibreOfficeConverter>();
        converter = own_.get();
    }
    converter_ = converter;
    // entry() uses the type number as index into this table, so the rows must stand in the order
    // of the type constants. The last two columns tell whether the type can be read and whether
    // that takes a converter.
    table_ = {{
        {kDocWord2, 134, 0, false},
        {kDocWord6, 133, 1, true},
        {kDocWordNoSummary, 133, 1, true},
        {kDocWrite, 131, 1, true},
        {kDocRtf, 130, 1, false},
        {kDocText, 129, 1, false},
        {kDocOemText, 137, 1, false},
        {kDocType7, 132, 1, false},
        {kDocProgram, 135, 0, false},
        {kDocEmbedded, 0, 0, false},
        {kDocWord97, 133, 1, true},
        {kDocWord8, 140, 1, true},
    }};
}

// Runs once and can just switch rows off: a converter installed later does not make them readable
// again in this object. It must run before canRead of a row is relied on.
void TextConverters::initDocTypes() {
    if (initialised_)
        return;
    initialised_ = true;
    // There is no double-byte ANSI code page here, so the OEM text row stays.
    const bool haveConverter = converter_->available();
    for (DocTypeEntry& row : table_) {
        if (row.needsConverter && !haveConverter)
            row.canRead = 0;
    }
}

// An unknown type number gives a row that cannot be read, so callers need no range check.
const DocTypeEntry& TextConverters::entry(int type) const {
    static const DocTypeEntry none{kDocUnknown, 0, 0, false};
    if (type < 0 || type >= static_cast<int>(table_.size()))
        return none;
    return table_[static_cast<std::size_t>(type)];
}

// Built at the first call and shared by the whole program, so the changes initDocTypes makes to
// its table hold for all users.
TextConverters& textConverters() {
    static TextConverters program;
    return program;
}

// Tells the kind from the content alone, without the file name. first holds the leading bytes of
// whole; when it is shorter than a signature the comparison just fails. Compound files need whole,
// because the Word stream can lie anywhere in them.
DocSignature probeDocument(std::string_view first, std::string_view whole) {
    if (whole.empty())
        return DocSignature::empty;
    if (first.substr(0, 5) == "{\\rtf")
        return DocSignature::rtf;
    // The length is given because the signature ends in a NUL, which a plain literal would drop
    // when made into a view.
    if (first.substr(0, 4) == std::string_view("\xDB\xA5\x2D\x00", 4))
        return DocSignature::word2;
    if (first.substr(0, 2) == "MZ")
        return DocSignature::program;
    if (first.size() >= 2 && (first[0] == '\x31' || first[0] == '\x32') && first[1] == '\xBE') {
        // A Write document: its identifier, a zero word, then the tool word 0xAB00.
        if (first.size() >= 6 && first[2] == 0 && first[3] == 0 && first[4] == 0 && first[5] == '\xAB')
            return DocSignature::write;
        return DocSignature::other;
    }
    if (first.substr(0, 8) == kCompoundFileSignature) {
        const CompoundFile file(whole);
        const auto fib = file.streamStart("WordDocument", 4);
        if (!fib || fib->size() < 4)
            return DocSignature::otherCompound;
        // Both words are little-endian: the bytes EC A5 C1 00 give ident 0xA5EC and version 0xC1,
        // hence word97. Versions 0x65 to 0xC0 are word6, and lower ones count as another compound
        // file.
        const unsigned ident = static_cast<unsigned char>((*fib)[0]) | static_cast<unsigned char>((*fib)[1]) << 8;
        const unsigned version = static_cast<unsigned char>((*fib)[2]) | static_cast<unsigned char>((*fib)[3]) << 8;
        if (ident != 0xA5EC && ident != 0xA5DC)
            return DocSignature::otherCompound;
        if (version >= 0xC1)
            return DocSignature::word97;
        if (version >= 0x65)
            return DocSignature::word6;
        return DocSignature::otherCompound;
    }
    return DocSignature::other;
}

// kDocUnknown means that the file could not be read; content that is not recognised counts as
// text. The result also depends on the converter: without one, Word 6, Word 97 and Write documents
// are reported as text, and open() then explains why.
int detectDocType(const std::string& path, const TextConverters& converters) {
    const auto bytes = readWhole(path);
    if (!bytes)
        return kDocUnknown;
    const bool converter = converters.converter().available();
    switch (probeDocument(std::string_view(*bytes).substr(0, 8), *bytes)) {
    case DocSignature::empty:
        // An empty file has no content to go by, so here the extension decides, in upper or lower
        // case.
        if (endsWithNoCase(path, ".doc"))
            return kDocWordNoSummary;
        if (endsWithNoCase(path, ".rtf"))
            return kDocRtf;
        return kDocText;
    case DocSignature::rtf:
        return kDocRtf;
    case DocSignature::word2:
        return kDocWord2;
    case DocSignature::program:
        return kDocProgram;
    case DocSignature::write:
        return converter ? kDocWrite : kDocText;
    case DocSignature::word97:
    case DocSignature::word6: {
        if (!converter)
            return kDocText;
        // A Word document without this stream gets a type of its own, whichever Word version the
        // probe found.
        const bool summary = CompoundFile(*bytes).hasStream("\x05SummaryInformation");
        if (!summary)
            return kDocWordNoSummary;
        return probeDocument(std::string_view(*bytes).substr(0, 8), *bytes) == DocSignature::word97 ? kDocWord97
                                                                                                     : kDocWord6;
    }
    default:
        return kDocText;
    }
}

CDocConvert::CDocConvert(TextConverters& converters) : converters_(converters) {}

// A view of at most kMaxRtf bytes; a longer text is cut in the view, not in rtf_. It is valid
// until the next open(), which changes rtf_.
std::string_view CDocConvert::rtf() const { return std::string_view(rtf_).substr(0, kMaxRtf); }

// Returns 1 with the RTF in rtf_, and 0 otherwise. type_ keeps the detected type in both cases.
// The order matters: detection comes first, then initDocTypes, so that the row looked up already
// reflects whether a converter is there.
int CDocConvert::open(const std::string& path, const ConversionProgress& progress) {
    rtf_.clear();
    type_ = detectDocType(path, converters_);
    if (type_ == kDocUnknown) {
        platform::showMessage(platform::MsgIcon::Warning, "Failed to open document '" + path + "'.");
        return 0;
    }
    converters_.initDocTypes();
    const DocTypeEntry& row = converters_.entry(type_);
    if (!row.canRead) {
        platform::showMessage(platform::MsgIcon::Information,
             platform::formatNumbered(kStringCannotRead, {row.getString(0)}));
        return 0;
    }
    // Text gives no RTF, so the return is 0 although nothing has failed; a message appears just
    // for the case below.
    if (type_ == kDocText) {
        // A Word or Write document only reads as text when no converter is
        // installed: say so rather than refusing it as text.
        if (!converters_.converter().available()) {
            // detectDocType returned no more than kDocText, so the file is probed again to tell a
            // Word or Write document from real text.
            if (const auto bytes = readWhole(path)) {
                const DocSignature s = probeDocument(std::string_view(*bytes).substr(0, 8), *bytes);
                if (s == DocSignature::write || s == DocSignature::word97 || s == DocSignature::word6)
                    platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(kStringNoConverter));
            }
        }
        return 0;
    }
    const ConversionProgress report = progress ? progress : ConversionProgress(showConversionProgress);
    // A readable type without need of a converter is taken as RTF already and loaded unchanged. An
    // empty .rtf file thus succeeds with an empty text.
    if (!row.needsConverter) {
        auto bytes = readWhole(path);
        if (!bytes) {
            platform::showMessage(platform::MsgIcon::Warning, "Failed to open document '" + path + "'.");
            return 0;
        }
        rtf_ = std::move(*bytes);
        report(100);
        return 1;
    }
    switch (converters_.converter().toRtf(path, rtf_, report)) {
    case ConvertResult::ok:
        return 1;
    // Still possible here, because the table keeps its first answer while toRtf asks again: the
    // converter may have gone in the meantime.
    case ConvertResult::noConverter:
        platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(kStringNoConverter));
        break;
    case ConvertResult::notStarted:
        platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(kStringNotStarted));
        break;
    case ConvertResult::timedOut:
        platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(kStringTimedOut, {path}));
        break;
    case ConvertResult::failed:
    case ConvertResult::notReadable:
        platform::showMessage(platform::MsgIcon::Warning, platform::formatNumbered(kStringConverterError));
        break;
    }
    // Drops whatever a converter left behind, so rtf() is empty after a failed conversion.
    rtf_.clear();
    return 0;
}

// The default progress report, used when open() gets no callback. From 100 on the finished message
// is shown, without a number.
void showConversionProgress(int percent) {
    platform::messageSink().statusText(percent >= 100
                                           ? platform::formatNumbered(kStringDone)
                                           : platform::formatNumbered(kStringProgress, {std::to_string(percent)}));
}

}  // namespace orvalin::text
