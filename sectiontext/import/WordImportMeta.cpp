// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/import/WordImportMeta.h"

#include "platform/MessageSink.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/lineformat/ProjectConstants.h"
#include "sectiontext/lineformat/bodyrecognisers.h"
#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace orvalin::text {

namespace {

// Imports a document file as a list of records: header, PART headings, article titles, numbered
// paragraphs, notes and plain text, closed by a record of kind -9. DocImprt has the file converted
// to RTF, takes the header lines from RTFParse and the body from PARParse, and serves both one
// line or paragraph at a time until it returns -1. WordImportMeta pulls them through toOem and
// decides the record for each. A record is built in a fixed order: setLine, then setAttributes
// where marks are wanted, then addRecord for a new record or appendToRecord for a further line of
// the last one.
constexpr std::size_t kBodyBuffer = 4096;
constexpr std::size_t kHeaderBuffer = 4096;
constexpr std::size_t kHeaderSlots = 10;
constexpr std::size_t kMaxHeaderLine = 160;
constexpr std::size_t kMaxWrappedText = 4096;
constexpr std::size_t kShortTextLine = 52;  // plain text shorter than this is indented
constexpr int kRuleWidth = 72;

// Only the plain blank is cut; tabs and no-break spaces at the end stay. A line of blanks becomes
// empty.
std::string cutTrailingBlanks(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return std::string(s.substr(0, n));
}

// The file name without folder and extension has exactly five digits from
// its first digit on, beginning "00" or "01": a division of the master.
bool isDivisionFileName(const std::string& path) {
    // "C:\specs\KRV01345.doc" leaves "KRV01345" and then "01345", which is a division.
    // "01345-2.doc" is none, because everything after the first digit has to belong to the five
    // digits.
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string::npos)
        return false;
    const std::string_view digits = std::string_view(name).substr(first);
    if (digits.size() != 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    return digits.starts_with("00") || digits.starts_with("01");
}

// The sample header of a document that has none: the master's English title
// in columns 1 to 25, a title from column 27 and number, page and date from
// column 57.
std::vector<std::string> sampleHeader() {
    std::vector<std::string> titleLines;
    std::string_view title = masterTitleEnglish;
    std::string joined;
    for (char c : title)
        joined.push_back(c == '\x0E' ? ' ' : c);
    wrapTextToList(titleLines, joined, 25, 255, 1);
    // The loop below reads exactly three entries, so missing title lines are filled in as empty
    // ones and surplus ones are dropped.
    titleLines.resize(3);
    const char* middle[3] = {"This is the", "Section", "Title"};
    const char* right[3] = {"Section   12345", "Page  1", "1998-12-31"};
    // The "-" in second place makes importHeader take this line for an identification line and
    // remove it; it is then built anew from the section number read out of the row below.
    std::vector<std::string> lines = {"A-KRV12345++"};
    for (int i = 0; i < 3; ++i) {
        std::string line = titleLines[static_cast<std::size_t>(i)];
        // Filling up to 26 characters puts the middle text at column 27, and filling up to 56 puts
        // the right one at column 57.
        line.resize(26, ' ');
        line += middle[i];
        line.resize(56, ' ');
        line += right[i];
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Puts the wrapped lines of text into list, each without its trailing blanks; text beyond 4096
// bytes is dropped. list is cleared before text is read, so text must not point into it.
void wrapTextToList(std::vector<std::string>& list, std::string_view text, int firstWidth, int nextWidth,
                    int leftColumn) {
    list.clear();
    text = text.substr(0, std::min(text.size(), kMaxWrappedText));
    for (const auto& [begin, end] : wrapTextSpans(text, firstWidth, nextWidth, leftColumn))
        list.push_back(cutTrailingBlanks(text.substr(begin, end - begin)));
}

std::string HdrUtilsImportHeaderReader::sectionNumber(const std::vector<std::string>& lines, const HdrLayout* layout) {
    HDRUtils reader;
    reader.languageMode = 2;
    reader.family = kHdrFamilyKRV;
    reader.variantCode = 1;
    reader.reset();
    HdrLayout inUse;
    // inUse is this method's own copy of the layout, needed only to work out the width of the area
    // below.
    if (layout) {
        reader.setLayout(*layout);
        inUse = *layout;
    } else {
        reader.buildLayoutGrid(nullptr);
        setHdrLayoutDefaults(inUse);
    }
    HeaderLineArea area;
    area.width = std::max(inUse.item(kHdrItemS)->lastCol, inUse.item(kHdrItemSN)->lastCol);
    const int count = static_cast<int>(std::min<std::size_t>(lines.size(), HeaderLineArea::kSlots));
    for (int i = 0; i < count; ++i) {
        std::string display = lines[static_cast<std::size_t>(i)].substr(0, HeaderLineArea::kLineChars);
        // Hard spaces become blanks before the cut, since cutTrailingBlanks would otherwise stop
        // at them.
        std::replace(display.begin(), display.end(), static_cast<char>(hardSpaceCode), ' ');
        // The slots are filled from 1 on: the first header line goes to slot 1 and slot 0 is left
        // as it was.
        area.lines[static_cast<std::size_t>(i + 1)] = cutTrailingBlanks(display);
    }
    reader.readHeaderFromLines(area, count);
    return reader.getHeaderNumberText();
}

// ---- DocImprt --------------------------------------------------------------

DocImprt::DocImprt(TextConverters& converters) : converters_(converters) {}

DocImprt::~DocImprt() { DocClose(false); }

void DocImprt::trace(const std::string& line) const {
    if (trace_)
        platform::showMessage(platform::MsgIcon::Information, line);
}

int DocImprt::DocInit(bool traceFlag, bool open, const std::string& fileName, const ConversionProgress& progress) {
    // Clears what an earlier document left, so one object can take several in turn. The trace flag
    // is still the old one at this point.
    DocClose(false);
    trace_ = traceFlag;
    trace("DocInit: filename='" + fileName + "'");
    division_ = isDivisionFileName(fileName);
    converter_ = std::make_unique<CDocConvert>(converters_);
    const int result = converter_->open(fileName, progress);
    // The body text is made only when open is set and the conversion gave 1. Otherwise text_ stays
    // empty and DocBody has no paragraphs to cut from it, while DocHdr works from the converter's
    // RTF alone.
    if (open && result == 1) {
        text_ = RTFParse::plainText(converter_->wholeRtf(), &lines_);
        batch_.reserve(PARParse::kBatchSize);
    }
    return result;
}

int DocImprt::DocHdr(std::size_t bufferSize, std::string& out, std::size_t* fullLength) {
    out.clear();
    if (!headerStarted_) {
        headerStarted_ = true;
        trace("DocHdr: first invocation, line size=" + std::to_string(bufferSize));
        // Every document that came as RTF may carry a header, whatever
        // converter (or none) made the RTF.
        if (converter_ && !converter_->rtf().empty()) {
            header_ = std::make_unique<RTFParse>(converter_->rtf(), kMaxHeaderLines);
            header_->parseDocument();
            const auto& lines = header_->lines();
            // RTFParse drops only empty lines at the end, so lines holding nothing but blanks are
            // passed over here. If no line has text, headerLast_ stays -1 and no line is served.
            for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
                if (!cutTrailingBlanks(lines[static_cast<std::size_t>(i)]).empty()) {
                    headerLast_ = i;
                    break;
                }
            }
        }
    }
    if (!header_ || headerServed_ > headerLast_)
        return -1;
    const std::string& raw = header_->lines()[static_cast<std::size_t>(headerServed_++)];
    if (raw.empty())
        return -1;
    // A line of blanks gives length 0 and an empty text; that is not the end of the header, which
    // is -1.
    const std::string line = cutTrailingBlanks(raw);
    if (fullLength)
        *fullLength = line.size();
    out = line.substr(0, bufferSize);
    return static_cast<int>(out.size());
}

int DocImprt::DocBody(std::size_t bufferSize, std::string& out, std::size_t* fullLength, int* level) {
    out.clear();
    if (!bodyStarted_) {
        bodyStarted_ = true;
        trace("DocBody:\tfirst invocation, line size=" + std::to_string(bufferSize) +
              "\n\tfile: bytes=" + std::to_string(text_.size()) + " lines=" + std::to_string(lines_));
        paragraphs_ = std::make_unique<PARParse>(text_, division_);
    }
    if (bodyEnded_)
        return -1;
    // The batch is empty before the first call, so the same test fetches the first batch and each
    // later one. The record taken below refers into batch_ and holds only until the next fetch.
    if (batchNext_ >= batch_.size()) {
        batchNext_ = 0;
        if (!paragraphs_->nextBatch(batch_)) {
            bodyEnded_ = true;
            return -1;
        }
    }
    const ImportParagraph& record = batch_[batchNext_++];
    std::string text;
    text.reserve(record.text.size());
    // Tabs are left out, not replaced: "A\tB" becomes "AB" with a full length of 2.
    for (char c : record.text) {
        if (c != '\t')
            text.push_back(c);
    }
    // The length is reported before the text is cut to the buffer, so the caller can tell that
    // something was lost.
    if (fullLength)
        *fullLength = text.size();
    if (level)
        *level = record.level;
    out = text.substr(0, bufferSize);
    return static_cast<int>(out.size());
}

// Returns the object to its state before DocInit and may be called more than once. The paragraph
// parser holds a view into text_, so it is let go of before the text is cleared.
void DocImprt::DocClose(bool) {
    if (trace_)
        trace("DocClose");
    converter_.reset();
    header_.reset();
    paragraphs_.reset();
    batch_.clear();
    batch_.shrink_to_fit();
    batchNext_ = 0;
    text_.clear();
    text_.shrink_to_fit();
    lines_ = 0;
    headerStarted_ = bodyStarted_ = bodyEnded_ = false;
    headerServed_ = 0;
    headerLast_ = -1;
}

// ---- WordImportMeta --------------------------------------------------------

WordImportMeta::WordImportMeta(std::string fileName, int layout, ImportHeaderReader* headers,
                               TextConverters& converters)
    : DocExportMeta(layout),
      fileName_(std::move(fileName)),
      headers_(headers ? headers : &ownHeaders_),
      driver_(converters) {}

WordImportMeta::~WordImportMeta() { driver_.DocClose(false); }

int WordImportMeta::column(int code) const { return tabColumnForCode(layout(), static_cast<std::uint8_t>(code)); }

// Replaces the current line and removes its attribute marks, so setAttributes has to come after
// it. Code 0 stands for column 0, other codes for their tab stop.
void WordImportMeta::setLine(std::uint8_t code, std::string_view text) {
    line().setText(code, text, code == 0 ? 0 : column(code));
    line().clearAttributeLine();
}

void WordImportMeta::setAttributes(char lead, std::string_view marks) {
    line().setAttributeLine(static_cast<std::uint8_t>(lead), marks,
                            lead == '@' ? 0 : tabColumnForLead(layout(), static_cast<std::uint8_t>(lead)));
}

// Callers have often set up the line they want to add already, marks included. It is kept aside
// and put back, since the blank records go through the same current line.
void WordImportMeta::addBlankLines(int n) {
    const KRVLine saved = line();
    setLine(0, "");
    for (int i = 0; i < n; ++i)
        addRecord(-2, DocMeta::wholeDisplay, false);
    line() = saved;
}

// A paragraph that was cut is reported but still imported with its first 4096 bytes. An empty one
// has length 0 and is returned like any other; only a negative result ends the body.
bool WordImportMeta::nextBodyParagraph(std::string& text, int& level) {
    std::size_t full = 0;
    if (driver_.DocBody(kBodyBuffer, text, &full, &level) < 0)
        return false;
    if (full > kBodyBuffer) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "DocImprt::InitInstance: Buffer too short: wanted %zu bytes, have %zu bytes", full, kBodyBuffer);
        platform::showMessage(platform::MsgIcon::Warning, message);
    }
    text = toOem(text);
    return true;
}

int WordImportMeta::importDocument(const ConversionProgress& progress) {
    createMetaList(layout());
    sectionNumber_.clear();
    if (driver_.DocInit(false, true, fileName_, progress) != 1) {
        platform::showMessage(platform::MsgIcon::Warning, "KRV file '" + fileName_ + "' cannot be converted.\r\n");
        driver_.DocClose(false);
        setLine(0, "");
        addRecord(-9, DocMeta::wholeDisplay, false);
        return kNotConverted;
    }
    importHeader();

    // These carry over from one paragraph to the next. partNumber and previousArticle serve the
    // article test, first and afterTitle hold for one paragraph only, previousNote asks for a
    // blank line after a note, and newTextRecord makes the next plain text open a record of its
    // own.
    int partNumber = 1;
    int previousArticle = 0;
    bool first = true;
    bool previousNote = false;
    bool newTextRecord = true;
    bool afterTitle = false;
    bool foundText = false;
    std::string text;
    int level = 0;
    while (nextBodyParagraph(text, level)) {
        // The line is set before the tests because isPartHeading, addTitle and addParagraph read
        // it from there.
        setLine(0, text);
        foundText = foundText || text.find_first_not_of(' ') != std::string::npos;
        const bool wasFirst = std::exchange(first, false);
        const bool titleBefore = std::exchange(afterTitle, false);
        const std::size_t nonBlank = text.find_first_not_of(' ');
        const bool article =
            layout() == 1 ? isArticleNumber(text) : isArticleNumber(text, partNumber, &previousArticle);
        if (isPartHeading(line())) {
            // In "PART 2 PRODUCTS" the blank is at 4 and the digit at 5, which gives 2. This
            // relies on isPartHeading having accepted the line, as the positions are not checked
            // again.
            const std::size_t blank = text.find(' ');
            const std::size_t digit = text.find_first_not_of(' ', blank);
            partNumber = text[digit] - '0';
            addBlankLines(2);
            setAttributes('@', std::string(text.size(), '_'));
            addRecord(-5, DocMeta::wholeDisplay, true);
            previousArticle = 0;
            previousNote = false;
            newTextRecord = true;
        } else if (article) {
            addTitle();
            afterTitle = true;
            previousNote = false;
            newTextRecord = true;
        } else if (nonBlank != std::string::npos && isParagraphMark(text, nonBlank + 1)) {
            addParagraph(level, titleBefore, previousNote);
            newTextRecord = true;
        } else {
            if (previousNote)
                addBlankLines(1);
            previousNote = false;
            // PARParse's uncertainty record arrives here and becomes "SPEC NOTE: Paragraph level
            // is uncertain" at the first tab stop, with nine marks under the nine characters of
            // "SPEC NOTE". In layout 1 it is handled as plain text instead.
            if (level == PARParse::kNoteLevel && layout() != 1) {
                setLine(1, "SPEC NOTE: " + text);
                setAttributes('A', "_________");
                addRecord(-8, DocMeta::continuation, true);
                newTextRecord = true;
            } else if (text.empty()) {
                if (!wasFirst)
                    addRecord(-2, DocMeta::wholeDisplay, false);
                newTextRecord = true;
            } else {
                setLine(text.size() < kShortTextLine ? 1 : 0, text);
                DocMeta* last = lastRecord();
                // Plain paragraphs in a row share one record: the first adds a blank line and a
                // record of kind -7, the next ones are appended to it until another sort of
                // paragraph comes between.
                if (!newTextRecord && last && last->kind == -7) {
                    appendToRecord(DocMeta::wholeDisplay, true);
                } else {
                    addBlankLines(1);
                    addRecord(-7, DocMeta::wholeDisplay, true);
                }
                newTextRecord = false;
            }
        }
    }
    setLine(0, "");
    addRecord(-9, DocMeta::wholeDisplay, false);
    // The document is let go of now, not when this object goes.
    driver_.DocClose(false);
    // Header records do not count as text. A body of blanks and empty paragraphs leads here, and
    // the result is a list with nothing but its end record.
    if (!foundText) {
        platform::showMessage(platform::MsgIcon::Warning, "KRV file '" + fileName_ + "' holds no text to import.\r\n");
        createMetaList(layout());
        setLine(0, "");
        addRecord(-9, DocMeta::wholeDisplay, false);
        return kNothingFound;
    }
    return kImported;
}

void WordImportMeta::importHeader() {
    std::vector<std::string> lines;
    std::string buffer;
    std::size_t full = 0;
    while (driver_.DocHdr(kHeaderBuffer, buffer, &full) >= 0) {
        // Lines after the tenth are still fetched, so the loop runs to the end of what DocHdr
        // serves, but they are not kept.
        if (buffer.empty() || lines.size() >= kHeaderSlots)
            continue;
        std::string oem = toOem(buffer);
        oem.resize(std::min(oem.size(), kMaxHeaderLine));
        lines.push_back(std::move(oem));
    }
    if (lines.empty())
        lines = sampleHeader();

    // "A-KRV12345++" passes by its second character, a line without "Sect" by the other test. A
    // row such as "Title   Section 01345" is no identification line and is kept as part of the
    // header proper.
    auto isIdentification = [](const std::string& l) {
        return (l.size() > 1 && l[1] == '-') || l.find("Sect") == std::string::npos;
    };
    if (isIdentification(lines.front()))
        lines.erase(lines.begin());

    std::optional<HdrLayout> grown;
    if (lines.size() >= 4) {
        std::size_t shortest = 0;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].size() < lines[shortest].size())
                shortest = i;
            longest = std::max(longest, lines[i].size());
        }
        // One line much shorter than the longest calls for a layout with more rows. With lengths
        // 70, 30, 72 and 71, 30 + 10 is below 72, so the layout gets 72 columns and is grown for 4
        // lines at row 2. The width fits its byte, since lines were cut to 160 above.
        if (lines[shortest].size() + 10 < longest) {
            HdrLayout layout;
            setHdrLayoutDefaults(layout);
            setHdrLayoutItems(layout, kHdrKindKRV, false);
            layout.columns = static_cast<std::uint8_t>(std::max<std::size_t>(72, longest));
            growHdrLayoutRows(layout, static_cast<int>(lines.size()), static_cast<int>(shortest) + 1);
            grown = layout;
        }
    }
    sectionNumber_ = lines.empty() ? std::string() : headers_->sectionNumber(lines, grown ? &*grown : nullptr);

    std::size_t from = 0;
    // The header record must open with an identification line. If the first line left is none, one
    // is built from the section number and all lines follow it; otherwise that line opens the
    // record itself and the loop starts at 1, so it is not written twice.
    if (!lines.empty() && !isIdentification(lines.front())) {
        setLine(0, "A-KRV" + sectionNumber_ + "++");
    } else {
        setLine(0, lines.empty() ? std::string() : lines.front());
        from = 1;
    }
    setAttributes('@', std::string(kRuleWidth, '_'));
    addRecord(-11, DocMeta::wholeDisplay, true);
    for (std::size_t i = from; i < lines.size(); ++i) {
        std::string text = lines[i];
        // A line ending in "Page" has lost its number and gets page 1, in the same form as the
        // sample header's "Page  1".
        if (text.ends_with("Page"))
            text += "  1";
        setLine(0, text);
        if (i + 1 == lines.size())
            setAttributes('@', std::string(kRuleWidth, '_'));
        appendToRecord(DocMeta::wholeDisplay, true);
    }
}

// The title is wrapped before the loop because setLine overwrites the line it comes from. The last
// piece gets the underline; with several pieces the first one carries blank marks, while a single
// piece counts as the last and is underlined.
void WordImportMeta::addTitle() {
    addBlankLines(3);
    std::vector<std::string> pieces;
    wrapTextToList(pieces, line().display, 19, 255, 1);
    const int variant = layout() == 1 ? DocMeta::wholeDisplay : DocMeta::marginPart;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        setLine(0, pieces[i]);
        if (i + 1 == pieces.size())
            setAttributes('@', std::string(19, '_'));
        else if (i == 0)
            setAttributes('@', std::string(19, ' '));
        if (i == 0)
            addRecord(-6, variant, true);
        else
            appendToRecord(variant, true);
    }
}

void WordImportMeta::addParagraph(int level, bool afterTitle, bool& noteFlag) {
    std::string text = line().text;
    // The accented letter is tested as 0xC9, its Windows-1252 byte, and as 0x90, its OEM byte. The
    // literals are split because the "DAC" that follows would be read as more hex digits of the
    // escape.
    const bool note = text.starts_with("SPEC NOTE") || text.starts_with("REDACTEUR") ||
                      text.starts_with(
                          "R\xC9"
                          "DACTEUR") ||
                      text.starts_with(
                          "R\x90"
                          "DACTEUR");
    // Level 0 would mean no tab stop and 15 may lie beyond the last one, so both are brought into
    // range.
    level = std::clamp(level, 1, static_cast<int>(tabStopCount));
    int blanks = 0;
    // noteFlag still tells about the paragraph before. A note gets a blank line above unless it
    // directly follows a title; a level 1 paragraph gets one unless it follows a title; deeper
    // ones get one only after a note.
    if (note)
        blanks = afterTitle && !noteFlag ? 0 : 1;
    else if (level == 1 && !afterTitle)
        blanks = 1;
    else
        blanks = noteFlag ? 1 : 0;
    addBlankLines(blanks);
    noteFlag = note;

    // Brings the text behind a mark to the same place: ".1 Text" gets three blanks and ".10 Text"
    // two, so "Text" starts after five characters in both.
    if (text.starts_with('.')) {
        const std::size_t blank = text.find(' ');
        if (blank == 2 || blank == 3) {
            const std::size_t after = text.find_first_not_of(' ', blank);
            if (after != std::string::npos)
                text = text.substr(0, blank) + std::string(5 - blank, ' ') + text.substr(after);
        }
    }
    // The width shrinks as the column grows: at column 10 a line takes 73 - 10 = 63 characters. At
    // level 1 the width for the following lines is five less, 58, as much as the mark and its
    // blanks take up above.
    const int c = column(level);
    std::vector<std::string> pieces;
    if (note)
        wrapTextToList(pieces, text, 51, 255, c);
    else
        wrapTextToList(pieces, text, 73 - c, level == 1 ? 68 - c : 73 - c, c);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        setLine(static_cast<std::uint8_t>(level), pieces[i]);
        // The lead character follows from the level, "A" for 1 and "B" for 2. It is set after
        // setLine, which would clear it.
        if (i == 0 && note)
            setAttributes(static_cast<char>('@' + level), "_________");
        // In layout 1 the record's kind is the level itself, or -1 for a note. The other layouts
        // leave the first piece to addParagraphRecord and append the rest as continuation lines.
        if (layout() == 1) {
            if (i == 0)
                addRecord(note ? -1 : level, DocMeta::wholeDisplay, true);
            else
                appendToRecord(DocMeta::wholeDisplay, true);
        } else if (i == 0) {
            addParagraphRecord();
        } else {
            appendToRecord(DocMeta::continuation, true);
        }
    }
}

}  // namespace orvalin::text
