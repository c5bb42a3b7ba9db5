// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/ReferenceScan.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/bodylines.h"
#include "sectiontext/lineformat/bodyrecognisers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalin::text {

namespace {

constexpr std::string_view lineBreakTag = "<br>";
constexpr int typeTitle = 21;
constexpr int typePart = 22;
constexpr int typeNote = 26;
constexpr int typePara = 28;

}  // namespace

ReferenceScan::ReferenceScan(bool sections, bool standards, bool sectionOccurrences)
    : DocExportMeta(0),
      collector_(noIds_, noStandards_, {.maps = false, .sectionOccurrences = sectionOccurrences}),
      sections_(sections),
      standards_(standards) {}

void ReferenceScan::beginScan(CListRefIDElement& referenceIds, CListStdNoElement& standards) {
    // A report's scan makes no elements: the collector's lists and maps
    // stay as the last scan left them, empty.
    if (!report_)
        collector_.restart(referenceIds, standards);
    type_ = 0;
    keepsText_ = false;
    pieces_.clear();
    sectionsMayCite_ = false;
    standardsMayCite_ = false;
    text_.clear();
    partCount_ = 0;
    hasTitle_ = false;
    title_ = {};
    depth_ = 0;
}

int ReferenceScan::finishScan(int rc) {
    endRecord();
    if (!report_)
        collector_.restart(noIds_, noStandards_);
    return rc;
}

int ReferenceScan::scan(std::string_view text, bool firstLineFlag, CListRefIDElement& referenceIds,
                        CListStdNoElement& standards) {
    inPlace_ = false;
    beginScan(referenceIds, standards);
    restart(text);
    return finishScan(buildMetaList(firstLineFlag));
}

int ReferenceScan::scanLines(std::string_view text, bool firstLineFlag, CListRefIDElement& referenceIds,
                             CListStdNoElement& standards) {
    inPlace_ = true;
    beginScan(referenceIds, standards);
    // No text at all serves no line (an empty one serves the final line).
    if (!text.data())
        return finishScan(0);
    splitLines(text);
    return finishScan(walkLines(firstLineFlag));
}

int ReferenceScan::scanForReport(std::string_view text, bool firstLineFlag, ReportCitations& into) {
    into.clear();
    report_ = &into;
    const int rc = scanLines(text, firstLineFlag, noIds_, noStandards_);
    report_ = nullptr;
    return rc;
}

// ---------------------------------------------------------------------------
// The lines as views of the text

namespace {

bool isAttributeLead(unsigned char byte) { return byte >= 64 && byte < 128; }

// The text without its trailing blanks, as cutBlanks gives it, here where
// every line and record of a section asks for it.
inline std::string_view cutTrailing(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return text.substr(0, n);
}

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the line feed at or after from stands; the text's size when none.
// A line is short: sixteen bytes at a time in place, where the processor
// has them side by side, cost less than a call.
inline std::size_t lineFeedFrom(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))))
            return from + static_cast<std::size_t>(std::countr_zero(found));
    }
#endif
    if (from >= text.size())
        return text.size();
    const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

// The text of the line whose first byte after its code or lead is at from,
// and where the next line begins: the reader's own rules (line feed or CR LF,
// at most 160 bytes kept, trailing white space cut).
inline std::string_view lineAt(std::string_view text, std::size_t from, std::size_t& next) {
    const std::size_t size = text.size();
    if (from >= size) {
        next = size;
        return {};
    }
    std::size_t end = lineFeedFrom(text, from);
    next = size;
    if (end < size) {
        next = end + 1;
        if (end > from && text[end - 1] == '\r')
            --end;
    }
    std::size_t n = std::min(end - from, KRVParser::maxLineText);
    while (n > 0 && isTrailingSpace(text[from + n - 1]))
        --n;
    return text.substr(from, n);
}

// The line's rules of bodyrecognisers and bodylines, for a line whose text
// is its display when its code is 0 (no blanks before it) and whose code,
// when it has one, puts the text at a tab column.
std::size_t viewParagraphColumn(std::uint8_t code, std::string_view text, int layout) {
    if (code != 0)
        return 1;
    const auto c = static_cast<std::size_t>(firstTabColumn(layout));
    return text.size() < c ? c : firstNonBlankFrom(text, c);
}

bool viewIsParagraphStart(std::uint8_t code, std::string_view text, int layout) {
    return isParagraphMark(text, viewParagraphColumn(code, text, layout));
}

bool viewHasMarginText(std::uint8_t code, std::string_view text, int layout) {
    if (code != 0)
        return false;
    return text.substr(0, static_cast<std::size_t>(firstTabColumn(layout)) - 1).find_first_not_of(' ') !=
           std::string_view::npos;
}

bool viewIsTitleLine(std::uint8_t code, std::string_view text, int layout) {
    if (!viewHasMarginText(code, text, layout))
        return false;
    if (isParagraphMark(text, firstNonBlankFrom(text, static_cast<std::size_t>(firstTabColumn(layout)))))
        return true;
    return checkedTextLayout(layout) == 1 && isArticleNumber(text);
}

}  // namespace

void ReferenceScan::splitLines(std::string_view text) {
    lines_.clear();
    const int layout = this->layout();
    if (layout != indentLayout_) {
        for (std::size_t code = 0; code < indentOfCode_.size(); ++code) {
            const int column = tabColumnForCode(layout, static_cast<std::uint8_t>(code));
            indentOfCode_[code] = static_cast<std::uint16_t>(column > 1 ? column - 1 : 0);
        }
        indentLayout_ = layout;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        ViewLine& line = lines_.emplace_back();
        line.code = static_cast<std::uint8_t>(text[at++]);
        line.text = lineAt(text, at, at);
        line.indent = indentOfCode_[line.code];
        if (at < text.size() && isAttributeLead(static_cast<unsigned char>(text[at]))) {
            // Its text is skipped: only where the next line begins counts.
            at = std::min(lineFeedFrom(text, at) + 1, text.size());
        }
    }
    lines_.emplace_back();  // the final empty line
    at_ = -1;
    viewPending_ = false;
    viewMark_ = -1;
}

int ReferenceScan::viewState() const {
    const auto last = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
    return at_ < last ? reading : at_ == last ? finalLineServed : finished;
}

bool ReferenceScan::takeView() {
    if (viewPending_) {
        viewPending_ = false;
        return true;
    }
    const auto last = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
    if (at_ >= last) {
        // After the final line nothing more; the final line stays current.
        at_ = last + 1;
        return false;
    }
    ++at_;
    return true;
}

// As DocExportMeta::buildMetaList.
int ReferenceScan::walkLines(bool firstLineFlag) {
    if (firstLineFlag && !takeView())
        return 0;
    if (!takeView())
        return 0;
    viewRecord(-11, DocMeta::wholeDisplay);
    takeView();
    while (!(viewLine().code == 0 && viewLine().text.empty()) && viewState() <= finalLineServed) {
        viewAppend(DocMeta::wholeDisplay);
        takeView();
    }
    walkBody();
    takeView();
    viewRecord(-9, DocMeta::wholeDisplay);
    return 1;
}

// As DocExportMeta::readBody, and the block readers after it.
void ReferenceScan::walkBody() {
    const int layout = this->layout();
    while (viewState() <= finalLineServed) {
        const ViewLine& current = viewLine();
        if (current.text.empty()) {  // blank: the text's trailing white space is cut
            if (viewState() == reading)
                viewRecord(-2, DocMeta::wholeDisplay);
        } else if (isPartHeadingText(current.code, current.text)) {
            viewRecord(-5, DocMeta::wholeDisplay);
        } else {
            bool paragraph;
            if (checkedTextLayout(layout) == 1) {
                const std::string_view text = current.text;  // a line's display with code 0
                const auto c = static_cast<std::size_t>(firstTabColumn(1));
                if (viewHasMarginText(current.code, current.text, 1) &&
                    (isParagraphMark(text, firstNonBlankFrom(text, c)) || isArticleNumber(text))) {
                    walkTitleBlock();
                    takeView();
                    continue;
                }
                paragraph = viewIsParagraphStart(current.code, current.text, layout);
            } else if (viewIsTitleLine(current.code, current.text, layout)) {
                walkTitleBlock();
                paragraph = viewIsParagraphStart(viewLine().code, viewLine().text, layout);
            } else {
                paragraph = viewIsParagraphStart(current.code, current.text, layout);
            }
            if (paragraph)
                walkParagraphBlock();
            else
                walkTextBlock();
        }
        takeView();
    }
}

void ReferenceScan::walkTitleBlock() {
    const bool wholeLines = layout() == 1;
    if (!wholeLines)
        viewMark_ = at_;
    const int variant = wholeLines ? DocMeta::wholeDisplay : DocMeta::marginPart;
    bool first = true;
    while (viewState() <= finalLineServed && viewLine().code == 0 && !viewLine().text.empty()) {
        if (first)
            viewRecord(-6, variant);
        else
            viewAppend(variant);
        first = false;
        if (!takeView())
            break;
    }
    if (wholeLines) {
        if (viewState() != finished)
            viewPending_ = true;
    } else {
        // Back to the title's line, which is read again.
        if (viewMark_ >= 0) {
            at_ = viewMark_ - 1;
            viewPending_ = false;
            viewMark_ = -1;
        }
        takeView();
    }
}

void ReferenceScan::walkParagraphBlock() {
    const int layout = this->layout();
    viewParagraphRecord();
    bool previousHadCode = viewLine().code != 0;
    while (takeView()) {
        const ViewLine& current = viewLine();
        if (viewIsParagraphStart(current.code, current.text, layout)) {
            // A line with a code would end the block and begin the next,
            // read by the same rules as this line: it is read here.
            viewParagraphRecord();
        } else if (current.text.empty() || (current.code == 0 && current.text.starts_with('$')) ||
                   (previousHadCode && current.code == 0)) {
            break;
        } else if (current.indent + current.text.size() >= static_cast<std::size_t>(firstTabColumn(layout))) {
            // Text at or after the first tab column: the last character of
            // a text is never blank.
            viewAppend(DocMeta::continuation);
        } else {
            viewParagraphRecord();
        }
        previousHadCode = current.code != 0;
    }
    if (viewState() != finished)
        viewPending_ = true;
}

void ReferenceScan::walkTextBlock() {
    const int layout = this->layout();
    viewRecord(-7, DocMeta::wholeDisplay);
    while (takeView()) {
        const ViewLine& current = viewLine();
        const bool title = viewHasMarginText(current.code, current.text, layout) &&
                           (viewIsTitleLine(current.code, current.text, layout) ||
                            (layout == 1 && isArticleNumber(current.text)));
        if (current.text.empty() || isPartHeadingText(current.code, current.text) || title ||
            viewIsParagraphStart(current.code, current.text, layout))
            break;
        viewAppend(DocMeta::wholeDisplay);
    }
    if (viewState() != finished)
        viewPending_ = true;
}

// A line's display is its indent's blanks, then its text, whose last
// character is never blank: the whole display without its trailing blanks
// is both, or nothing when there is no text.
ReferenceScan::Piece ReferenceScan::viewWholeDisplay(const ViewLine& line) const {
    return Piece(line.indent, line.text);
}

// The display up to the first tab column without its trailing blanks.
ReferenceScan::Piece ReferenceScan::viewMargin(const ViewLine& line) const {
    if (checkedTextLayout(layout()) == 1)
        return viewWholeDisplay(line);
    const auto width = static_cast<std::size_t>(firstTabColumn(layout()) - 1);
    if (line.indent >= width)
        return {};
    return Piece(line.indent, cutTrailing(line.text.substr(0, width - line.indent)));
}

// As addRecord, for the current line of scanLines.
void ReferenceScan::viewRecord(int kind, int variant) {
    const int type = docMetaTypeOfBlockKind(kind);
    // A title's number serves the locations of standards only.
    if ((type != typeTitle || !standards_) && type != typePart && type != typeNote && type != typePara) {
        beginRecord(kind, {}, {});
        return;
    }
    const ViewLine& current = viewLine();
    if (variant == DocMeta::marginPart) {
        beginMarginRecord(kind, viewMargin(current));
        return;
    }
    // Only whole displays come here (titles of layout 1, PART headings).
    beginRecord(kind, {}, viewWholeDisplay(current));
}

// The text after the indent, as textAfterIndentText gives it.
namespace {

LineText viewAfterIndent(std::uint8_t code, std::size_t indent, std::string_view text, int layout) {
    LineText piece;
    if (code != 0) {
        piece.column = indent + 1;  // the code's tab column, at least 1
        piece.text = text;
    } else {
        piece.column = viewParagraphColumn(code, text, layout);
        piece.text = piece.column - 1 < text.size() ? text.substr(piece.column - 1) : std::string_view();
    }
    return piece;
}

// As splitParagraphNumber, for a text that begins with ".": the number
// (the text before its first blank; none when it has no blank) and how much
// of the text the number and the blanks after it take.
std::size_t viewSplitNumber(std::uint8_t code, int layout, const LineText& piece, std::string_view& number) {
    const std::string_view text = piece.text;
    std::size_t blank = 0;  // a number is short: no search worth a call
    while (blank < text.size() && text[blank] != ' ')
        ++blank;
    if (blank == text.size()) {
        number = {};
        return 0;
    }
    number = text.substr(0, blank);
    return numberRemoved(code, layout, piece, blank);
}

}  // namespace

// As addParagraphRecord, for the current line of scanLines.
inline void ReferenceScan::viewParagraphRecord() {
    const ViewLine& current = viewLine();
    const int layout = this->layout();
    // As paragraphLevelOfText, whose rule for a line with a code is this.
    const int level = current.code != 0
                          ? (!current.text.empty() && current.text[0] == '.' ? (current.code & 0x0F) : -1)
                          : paragraphLevelOfText(current.code, current.text, layout);
    const LineText piece = viewAfterIndent(current.code, current.indent, current.text, layout);
    std::string_view text = piece.text;
    int kind = -3;
    std::string_view number;
    if (!text.empty() && text[0] == '.') {
        const std::size_t removed = viewSplitNumber(current.code, layout, piece, number);
        text = text.substr(std::min(removed, text.size()));
        kind = level >= 1 ? level : -3;
    } else if (level == -1 && isNoteWord(text, 1)) {
        kind = -1;
    }
    beginRecord(kind, number, Piece(cutTrailing(text)));
}

// As appendToRecord, for the current line of scanLines.
void ReferenceScan::viewAppend(int variant) {
    if (!keepsText_)
        return;
    const ViewLine& current = viewLine();
    if (variant == DocMeta::wholeDisplay)
        appendPiece(viewWholeDisplay(current));
    else if (variant == DocMeta::marginPart)
        appendPiece(viewMargin(current));
    else
        appendPiece(Piece(cutTrailing(viewAfterIndent(current.code, current.indent, current.text, layout()).text)));
}

// The same number and text as DocExportMeta::addRecord, taken only for the
// records whose number or text the compile pass looks at.
void ReferenceScan::addRecord(int kind, int variant, bool) {
    const int type = docMetaTypeOfBlockKind(kind);
    if (type != typeTitle && type != typePart && type != typeNote && type != typePara) {
        beginRecord(kind, {}, {});
        return;
    }
    const KRVLine& current = line();
    if (variant == DocMeta::marginPart) {
        beginMarginRecord(kind, Piece(marginText(current, layout())));
        return;
    }
    const std::string_view whole = variant == DocMeta::continuation || variant == DocMeta::afterIndent
                                       ? textAfterIndentText(current, layout()).text
                                       : wholeDisplayText(current);
    // A PART heading's number is its part digit, which the pass does not use.
    beginRecord(kind, {}, Piece(cutTrailing(whole)));
}

// As DocExportMeta::addParagraphRecord.
void ReferenceScan::addParagraphRecord() {
    const KRVLine& current = line();
    const int level = paragraphLevelOf(current, layout());
    const LineText piece = textAfterIndentText(current, layout());
    std::string_view text = piece.text;
    int kind = -3;
    std::string_view number;
    ParagraphNumber split;
    if (!text.empty() && text[0] == '.') {
        split = splitParagraphNumber(current, layout(), piece);
        number = split.number;
        text = text.substr(std::min(split.removed, text.size()));
        kind = level >= 1 ? level : -3;
    } else if (level == -1 && isNoteWord(text, 1)) {
        kind = -1;
    }
    beginRecord(kind, number, Piece(cutTrailing(text)));
}

// As DocExportMeta::appendToRecord, for the text only.
void ReferenceScan::appendToRecord(int variant, bool) {
    if (!keepsText_)
        return;
    const KRVLine& current = line();
    const std::string_view text = variant == DocMeta::wholeDisplay ? wholeDisplayText(current)
                                  : variant == DocMeta::marginPart ? marginText(current, layout())
                                                                   : textAfterIndentText(current, layout()).text;
    appendPiece(Piece(cutTrailing(text)));
}

void ReferenceScan::beginMarginRecord(int kind, Piece margin) {
    std::string_view text = margin.text;
    if (margin.indent > 0) {
        // The display's first blank begins it: no number.
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        beginRecord(kind, {}, Piece(cutTrailing(text)));
        return;
    }
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        beginRecord(kind, {}, cutTrailing(text));
        return;
    }
    std::size_t after = blank;
    while (after < text.size() && text[after] == ' ')
        ++after;
    beginRecord(kind, text.substr(0, blank), cutTrailing(text.substr(after)));
}

void ReferenceScan::beginRecord(int kind, std::string_view number, Piece text) {
    endRecord();
    type_ = docMetaTypeOfBlockKind(kind);
    keepsText_ = type_ == typePart || type_ == typeNote || type_ == typePara;
    if (keepsText_)
        keepPiece(text);
    // The walk back from a paragraph ends at a title (the location's first
    // number), at a PART heading or a record of kind 0 (no title); on its
    // way it takes paragraphs of falling levels. Only standards are located.
    if (!standards_)
        return;
    if (type_ == typeTitle) {
        hasTitle_ = true;
        if (inPlace_) {
            title_ = number;
        } else {
            ownTitle_.assign(number);
            title_ = ownTitle_;
        }
        depth_ = 0;
    } else if (type_ == typePart || kind == 0) {
        hasTitle_ = false;
        title_ = {};
        depth_ = 0;
    } else if (type_ == typePara) {
        while (depth_ > 0 && enclosing_[depth_ - 1].first >= kind)
            --depth_;
        // Entries past the depth keep their room for the next paragraphs.
        if (depth_ == enclosing_.size())
            enclosing_.emplace_back();
        enclosing_[depth_].first = kind;
        if (inPlace_) {
            enclosing_[depth_].second = number;
        } else {
            if (ownNumbers_.size() <= depth_)
                ownNumbers_.resize(depth_ + 1);
            ownNumbers_[depth_].assign(number);
            enclosing_[depth_].second = ownNumbers_[depth_];
        }
        ++depth_;
    }
}

namespace {

void appendPieceText(std::string& to, std::size_t indent, std::string_view text) {
    if (indent > 0)
        to.append(indent, ' ');
    to.append(text);
}

}  // namespace

inline void ReferenceScan::keepPiece(Piece piece) {
    if (!inPlace_) {
        text_.clear();
        appendPieceText(text_, piece.indent, piece.text);
        return;
    }
    pieces_.push_back(piece);
    // A PART heading's text is only counted.
    if (piece.text.empty() || type_ == typePart)
        return;
    if (sections_ && !sectionsMayCite_)
        sectionsMayCite_ = mayCiteSections(piece.text);
    if (standards_ && !standardsMayCite_)
        standardsMayCite_ = mayCiteStandards(piece.text);
}

void ReferenceScan::appendPiece(Piece piece) {
    if (!keepsText_)
        return;
    if (!inPlace_) {
        text_.append(lineBreakTag);
        appendPieceText(text_, piece.indent, piece.text);
        return;
    }
    keepPiece(piece);
}

inline void ReferenceScan::endRecord() {
    // Only these records keep text; the others keep none to clear.
    if (keepsText_)
        endTextRecord();
    type_ = 0;
    keepsText_ = false;
}

void ReferenceScan::endTextRecord() {
    // The pass sees a record only when it has text to serve.
    const bool hasText =
        inPlace_ ? pieces_.size() > 1 || (pieces_.size() == 1 && !pieces_[0].text.empty()) : !text_.empty();
    if (hasText) {
        if (type_ == typePart) {
            ++partCount_;
        } else if (type_ == typeNote || type_ == typePara) {
            const bool inPart1 = partCount_ == 1;
            // Pieces that cannot cite make a text that cannot: nothing to join.
            const bool sections = sections_ && (!inPlace_ || sectionsMayCite_);
            const bool standards = standards_ && (!inPlace_ || standardsMayCite_);
            if (inPlace_ && (sections || standards)) {
                text_.clear();
                for (std::size_t i = 0; i < pieces_.size(); ++i) {
                    if (i > 0)
                        text_.append(lineBreakTag);
                    appendPieceText(text_, pieces_[i].indent, pieces_[i].text);
                }
            }
            if (sections) {
                if (report_)
                    collector_.collectSections(text_, *report_);
                else
                    collector_.collectSections(text_, nullptr, inPart1, false);
            }
            if (standards) {
                // One location for all the designations of the record.
                bool located = false;
                const auto place = [&]() -> const std::string& {
                    if (!located) {
                        locate(location_);
                        located = true;
                    }
                    return location_;
                };
                if (report_)
                    collector_.collectStandards(text_, *report_, place);
                else
                    collector_.collectStandards(text_, nullptr, inPart1, place);
            }
        }
    }
    text_.clear();
    pieces_.clear();
    sectionsMayCite_ = false;
    standardsMayCite_ = false;
}

void ReferenceScan::locate(std::string& path) const {
    // The title's number, the enclosing paragraphs' numbers outermost first,
    // and ".0" for a note; a note before any paragraph and without a title
    // stands at the header.
    path.clear();
    if (hasTitle_) {
        path.assign(title_);
        for (std::size_t i = 0; i < depth_; ++i)
            path += enclosing_[i].second;
        if (type_ == typeNote)
            path += ".0";
    } else if (type_ == typeNote && depth_ == 0) {
        path = "SPEC.NOTE.at.header";
    }
    if (path.size() > ReferenceCollector::maxLocation)
        path.resize(ReferenceCollector::maxLocation);
}

}  // namespace orvalin::text
