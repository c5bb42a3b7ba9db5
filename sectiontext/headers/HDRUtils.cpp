// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/headers/HDRUtils.h"

#include <algorithm>
#include <cctype>

#include "platform/BinaryFile.h"

namespace orvalin::text {

// The three public settings come before reset, because reset marks a default grid from the family
// and variant. buildLayoutGrid then replaces that grid with the given layout's items.
HDRUtils HDRUtils::forLayout(const HdrLayout& layout, int languageMode) {
    HDRUtils h;
    h.languageMode = languageMode;
    h.family = layout.family();
    h.variantCode = matchStdHdrLayout(layout);
    h.reset();
    h.buildLayoutGrid(&layout);
    return h;
}

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The bytes up to the first NUL.
std::string_view untilNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Bytes are compared as unsigned, since a signed char holding 0xD0 would not equal the int value
// 0xD0.
bool startsWith(std::string_view s, std::initializer_list<unsigned char> bytes) {
    if (s.size() < bytes.size())
        return false;
    size_t i = 0;
    for (unsigned char b : bytes)
        if (static_cast<unsigned char>(s[i++]) != b)
            return false;
    return true;
}

}  // namespace

// The order of the tests matters: the exact line-format start is tried first, and the loose rule
// for a leading NUL last. A buffer that starts with NUL has an empty head, so it cannot match the
// SGML test.
int chkSectionFormat(std::string_view b) {
    if (b.size() >= 3 && b[0] == 0 && b[1] == 3 && (b[2] == ' ' || b[2] == '!'))
        return kLineFormatText;
    std::string head = lowered(untilNul(b.substr(0, std::min<size_t>(b.size(), 120))));
    // The declaration is dropped so that its own words cannot pass for the section tag. If no >
    // appears in the first 120 bytes, the head becomes empty and the text is not taken as SGML.
    if (const size_t doctype = head.find("<!doctype"); doctype != std::string::npos) {
        const size_t close = head.find('>');
        head.erase(0, close == std::string::npos ? head.size() : close + 1);
        head.erase(0, std::min(head.size(), head.find_first_not_of(" \t\r\n\f\v")));
    }
    if (head.find("sect id=") != std::string::npos)
        return kSgmlText;
    if (b.size() >= 5 && lowered(b.substr(0, 5)) == "{\\rtf")
        return kRtfText;
    if (startsWith(b, {0xD0, 0xCF, 0x11, 0xE0}))
        return kOleDocument;
    if (startsWith(b, {0xFF, 'W', 'P', 'C'}))
        return kWordPerfectDocument;
    // After a leading NUL, a dash in the third byte is enough. Otherwise the string up to the next
    // NUL must not contain "Sect", matched with case.
    if (!b.empty() && b[0] == 0 &&
        ((b.size() > 2 && b[2] == '-') || untilNul(b.substr(1)).find("Sect") == std::string_view::npos))
        return kLineFormatText;
    return kUnknownTextFormat;
}


std::size_t copyLinesCRLF(std::string& dest, std::string_view src) {
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < src.size()) {
        const std::string_view rest = src.substr(at);
        const size_t lf = rest.find('\n');
        if (lf != std::string_view::npos && lf < kMaxCopiedLine) {
            dest.append(rest.substr(0, lf + 1));
            at += lf + 1;
        } else if (lf == std::string_view::npos && rest.size() <= kMaxCopiedLine) {
            dest.append(rest);  // the last line, kept as it stands
            at = src.size();
        } else {
            // A line of 162 characters with CR LF has its LF at index 163 and so lands here. Its
            // CR goes first, which lets the blanks before it be trimmed, and CR LF is put back; no
            // other text is lost.
            std::string_view kept = rest.substr(0, kMaxCopiedLine);
            // A CR in the last kept place is that line's own line end.
            if (lf == kMaxCopiedLine && kept.back() == '\r')
                kept.remove_suffix(1);
            while (!kept.empty() && kept.back() == ' ')
                kept.remove_suffix(1);
            dest.append(kept);
            dest.append("\r\n");
            at = lf == std::string_view::npos ? src.size() : at + lf + 1;
        }
        ++lines;
    }
    return lines;
}

// ---- the structured reader ------------------------------------------------

namespace {

class UnavailableStructuredHeaderReader : public StructuredHeaderReader {
public:
    int readHeaderFromFile(const std::string&, StructuredHeaderFields&) override { return kHeaderReaderNotAvailable; }
    int readHeaderFromBuffer(std::string_view, StructuredHeaderFields&) override { return kHeaderReaderNotAvailable; }
};

UnavailableStructuredHeaderReader g_noStructuredReader;
// Shared by all workers and not owned: an installed reader must stay alive until it is replaced or
// set to null.
StructuredHeaderReader* g_structuredReader = nullptr;

}  // namespace

void setStructuredHeaderReader(StructuredHeaderReader* reader) { g_structuredReader = reader; }

StructuredHeaderReader& structuredHeaderReader() {
    return g_structuredReader ? *g_structuredReader : g_noStructuredReader;
}

// ---- layout and grid --------------------------------------------------------

bool HDRUtils::usable(int n) const {
    // The range test comes first so that items_ is not indexed with a bad n. The upper limit is 6
    // for the CSC family and 5 for others.
    return n >= 1 && n <= itemCount() && hdrItemFitsGrid(items_[size_t(n - 1)]);
}

// Keeps the language mode, family, variant code and token text. A family other than KRV or CSC
// ends with empty items and a blank grid until a layout is given.
void HDRUtils::reset() {
    headerRead_ = false;
    area_.clear();
    position_ = HeaderPosition();
    linesStored_ = 0;
    widthUsed_ = 0;
    block_.clearHdrDataBlock();
    formatCode_ = kUnknownTextFormat;
    items_ = {};
    for (std::string& line : grid_)
        line.assign(kHdrGridCells, ' ');
    if (family == kHdrFamilyKRV || family == kHdrFamilyCSC)
        buildLayoutGrid(nullptr);
}

// Header data and the read flag are left alone, so a header already read can be laid out through
// another layout.
void HDRUtils::setLayout(const HdrLayout& layout) {
    family = hdrFamilyOfKind(layout.kind);
    variantCode = matchStdHdrLayout(layout);
    buildLayoutGrid(&layout);
}

// The item count comes from family, which must therefore match the layout passed in. The default
// layout is a local, which works because its items are copied before the function returns.
void HDRUtils::buildLayoutGrid(const HdrLayout* layout) {
    HdrLayout own;
    if (!layout) {
        setHdrLayoutDefaults(own);
        clearHdrLayoutItems(own);
        setHdrLayoutItems(own, family == kHdrFamilyCSC ? kHdrKindCSC : kHdrKindKRV, variantCode != 0);
        layout = &own;
    }
    items_ = {};
    for (int n = 1; n <= itemCount(); ++n)
        items_[size_t(n - 1)] = *layout->item(n);
    markLayoutGrid();
}

void HDRUtils::markLayoutGrid() {
    for (std::string& line : grid_)
        line.assign(kHdrGridCells, ' ');
    for (int n = 1; n <= itemCount(); ++n) {
        if (!usable(n))
            continue;
        const HdrLayoutItem& it = items_[size_t(n - 1)];
        // Rows and columns count from 1 and include both ends. Only blank cells are taken, so
        // where items overlap the lower number wins: a cell shared by items 1 and 2 holds A.
        for (int r = it.firstRow; r <= it.lastRow; ++r)
            for (int c = it.firstCol; c <= it.lastCol; ++c)
                if (grid_[size_t(r - 1)][size_t(c - 1)] == ' ')
                    grid_[size_t(r - 1)][size_t(c - 1)] = letterOf(n);
    }
}

// ---- reading ----------------------------------------------------------------

int HDRUtils::chkBufferFormat(std::string_view buffer) {
    // A short buffer leaves formatCode_ as it was, which is unknown only after a reset; reset the
    // worker between texts.
    if (buffer.size() <= 15)
        return kBufferTooShort;
    formatCode_ = chkSectionFormat(buffer);
    return 0;
}

int HDRUtils::getHdrDataFromFile(const std::string& path) {
    platform::BinaryFile file;
    if (file.open(path, platform::BinaryFile::Mode::Read) != 0)
        return 0;
    std::string bytes(kHeaderProbeBytes, '\0');
    const long long got = file.readSomeAt(0, bytes.data(), bytes.size());
    // This limit matches chkBufferFormat, which refuses 15 bytes or less, and it also catches a
    // negative result. The later resize keeps the filler NULs out of the format tests.
    if (got < 16)
        return 0;
    bytes.resize(size_t(got));
    return getHdrData(&path, bytes, kUnknownTextFormat, false);
}

// A return of 1 does not prove that a header was read: structured text gives 1 even when the
// reader fails, as do unhandled formats. Ask headerRead(). A path lets the structured reader open
// the file itself instead of relying on the probe bytes.
int HDRUtils::getHdrData(const std::string* path, std::string_view buffer, int format, bool join) {
    if (format == kUnknownTextFormat) {
        chkBufferFormat(buffer);  // a buffer too short to tell stays unknown
        format = formatCode_;
    }
    if (format == kLineFormatText)
        return readLineFormatHeader(buffer, join);
    if (format == kSgmlText) {
        StructuredHeaderFields fields;
        const int rc = path ? structuredHeaderReader().readHeaderFromFile(*path, fields)
                            : structuredHeaderReader().readHeaderFromBuffer(buffer, fields);
        // Without the structured reader there is nothing to take: no header read.
        if (rc == 0) {
            takeSgmlHeader(fields);
            headerRead_ = true;
        }
        return 1;
    }
    return 1;
}

void HDRUtils::takeSgmlHeader(const StructuredHeaderFields& f) {
    HdrData& d = block_.data;
    // One-language modes take the project name from the master title. In the bilingual mode the
    // French section title goes in through setHdrProjectName instead, and no master title is used.
    switch (languageMode) {
    case 0:
        d.projectEnglish = cutHdrText(masterTitleEnglish, kHdrProjectWidth);
        d.titleEnglish = cutHdrText(f.titleEnglish, kHdrTitleWidth);
        break;
    case 1:
        d.projectFrench = cutHdrText(masterTitleFrench, kHdrProjectWidth);
        d.titleFrench = cutHdrText(f.titleFrench, kHdrTitleWidth);
        break;
    default:
        d.titleEnglish = cutHdrText(f.titleEnglish, kHdrTitleWidth);
        d.setHdrProjectName(f.titleFrench, false);
        break;
    }
    d.sectionNumber = cutHdrText(f.number, kHdrNumberWidth);
    // StructuredHeaderFields carries no page, so the text is fixed.
    d.page = cutHdrText("Page 1", kHdrPageWidth);
    d.date = cutHdrText(f.issueDate, kHdrDateWidth);
}

namespace {

bool startsWithNoCase(std::string_view s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

}  // namespace

std::string HDRUtils::getHeaderNumberText() const {
    if (!headerRead_)
        return {};
    return std::string(headerNumberText(block_.data.sectionNumber));
}

std::string_view headerNumberText(std::string_view s) {
    // The longer word is tried first: cutting only "Sect" from "Section01010" would leave
    // "ion01010", which the loop below would skip whole.
    if (startsWithNoCase(s, "Section"))
        s.remove_prefix(7);
    else if (startsWithNoCase(s, "Sect"))
        s.remove_prefix(4);
    s = skipBlanks(s);
    const auto numberStarts = [](std::string_view t) {
        if (t.empty())
            return false;
        if (isDigit(t[0]))
            return true;
        // A letter A to G or Z, in capitals, counts as the start only when a digit follows, as in
        // G1010.
        return ((t[0] >= 'A' && t[0] <= 'G') || t[0] == 'Z') && t.size() > 1 && isDigit(t[1]);
    };
    // Drops one word per turn: "No. 01010" becomes "01010". Once fewer than 5 characters remain
    // they are returned as they stand, number or not, so "Part A" gives "A".
    while (s.size() >= 5 && !numberStarts(s)) {
        while (!s.empty() && s.front() != ' ')
            s.remove_prefix(1);
        s = skipBlanks(s);
    }
    return s;
}

// A cursor from the previous text means nothing here; start again at 0.
const std::string& HDRUtils::setTokenText(std::string_view text) {
    tokens_ = cutHdrText(text, 255);
    return tokens_;
}

// Tokens may be empty, so the end shows in the cursor, not in the result. For "AB","CD" the first
// call starts at 1, finds the closing quote at 3 and the next opening one at 5, returns AB and
// sets the cursor to 6; the second returns CD and clears it.
std::string HDRUtils::nextQuotedToken(std::optional<size_t>& cursor) const {
    if (!cursor || *cursor > tokens_.size()) {
        cursor.reset();
        return {};
    }
    size_t at = *cursor;
    if (at == 0) {
        // Text that does not open with a quote is a single token, returned whole.
        if (tokens_.empty() || tokens_[0] != '"') {
            cursor.reset();
            return tokens_;
        }
        at = 1;
    }
    const size_t quote = tokens_.find('"', at);
    // An unclosed last token runs to the end of the text. The cursor may equal the size here,
    // which gives an empty token.
    if (quote == std::string::npos) {
        cursor.reset();
        return tokens_.substr(at);
    }
    const size_t next = tokens_.find('"', quote + 1);
    if (next == std::string::npos)
        cursor.reset();
    else
        cursor = next + 1;
    return tokens_.substr(at, quote - at);
}

}  // namespace orvalin::text
