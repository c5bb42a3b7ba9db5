// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/export/KRVEditExport.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// Writes records back as line-format strings, with bold and underline in separate attribute lines.
// nextLine edits header and title lines as they are read. On the output side, pairs of text and
// marks meet in writePair, which drops them, gathers them in currentPair_ or writes them. Writing
// means adding lines at the end through writeLines or, while mergeCursor is set, filling up title
// lines through mergeLines. emitTitle sets that cursor, so a paragraph must follow its title to
// share its lines.
constexpr int typeHeader = 16;
constexpr int typeTitle = 21;

// Tells the lines apart by their first byte. A lead is '@' plus the code, so code 3 goes with lead
// C; this holds as long as text codes stay below 64.
bool isAttributeLine(const std::string& line) {
    return !line.empty() && static_cast<unsigned char>(line[0]) > '?' && static_cast<unsigned char>(line[0]) < 128;
}

std::string cutTrailingBlanks(std::string s) {
    const std::size_t last = s.find_last_not_of(' ');
    s.resize(last == std::string::npos ? 0 : last + 1);
    return s;
}

// The pair's text appended to `into`, the attribute marks kept under the
// characters they belong to.
void joinPair(KRVDataLinePair& into, const KRVDataLinePair& other) {
    // Marks belong to characters by position and may be shorter than the text. With five
    // characters of text and no marks, five blanks go in first, so that the other pair's marks
    // start in column 6.
    if (!other.attributes().empty() && into.attributes().size() < into.text().size()) {
        std::string padded = into.attributes();
        padded.resize(into.text().size(), ' ');
        into.setAttributeLine(into.lead(), padded);
    }
    into.append(other);
}

}  // namespace

void clearHdrEditRange(HdrEditRange& range) {
    range = HdrEditRange{};
}

KRVEditExport::KRVEditExport(MyMetaList& list) : DocExportMetaEmission(0) {
    borrowList(&list);
    richParagraphs = false;
    // Lines are written back in the section's own layout: its tab columns
    // place merged paragraphs and the codes of text lines, its keep flags
    // the codes of continuation lines.
    setLayout(list.layout);
}

int KRVEditExport::run() {
    return exportToList(false, true);
}

// ---------------------------------------------------------------------------
// Serving lines: the header edits

int KRVEditExport::nextLine() {
    if (!DocExportMetaEmission::nextLine())
        return 0;
    const DocMeta* record = current();
    if (record->type == typeHeader) {
        const int n = ++headerLineCounter;
        // Upper-casing comes before the two replacements, so it does not touch the number or title
        // they put in.
        if (titleRange.enabled && titleRange.covers(n))
            upperCaseLine(static_cast<std::size_t>(std::max(titleRange.firstColumn, 1)),
                          static_cast<std::size_t>(std::max(titleRange.lastColumn, 0)));
        if (numberRange.text && !numberRange.text->empty() && numberRange.covers(n))
            replaceHeaderNumber();
        if (titleRange.text && titleRange.covers(n) && titleRange.firstColumn >= 1 &&
            titleRange.lastColumn >= titleRange.firstColumn)
            fitIntoColumns(*titleRange.text, n - titleRange.firstLine + 1,
                           static_cast<std::size_t>(titleRange.firstColumn),
                           static_cast<std::size_t>(titleRange.lastColumn));
        if (!servedAttributes().empty())
            ++headerLineCounter;
    }
    if (titleRecordsRange.enabled && record->type == typeTitle)
        upperCaseLine(1, 999);
    return 1;
}

void KRVEditExport::replaceHeaderNumber() {
    // This must be a copy, because the replacement changes the served line in place. When "SECTION
    // 100" becomes "SECTION 2500", head is 8 and tail 2, so the old stretch is the "1" and the new
    // one the "25".
    const std::string before = servedLine();
    const auto result = replaceSectionNumber(*numberRange.text, static_cast<std::size_t>(std::max(numberRange.firstColumn, 1)),
                                             static_cast<std::size_t>(std::max(numberRange.lastColumn, 0)));
    if (!result.ok())
        return;
    // Keep the marks under the text that did not change: what differs is
    // the stretch between the common beginning and the common end.
    const std::string& after = servedLine();
    std::string& marks = servedAttributes();
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    // Stopping at head keeps the common end from overlapping the common beginning when digits
    // repeat.
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const std::size_t oldEnd = before.size() - tail;
    const std::size_t newEnd = after.size() - tail;
    if (marks.size() <= head)
        return;
    // The whole new stretch takes the mark of the first changed character, except under blanks.
    const char mark = marks[head];
    std::string middle;
    for (std::size_t i = head; i < newEnd; ++i)
        middle += after[i] == ' ' ? ' ' : mark;
    // The marks may end inside the old stretch, hence the min. Where the lengths differ, the later
    // marks shift along with their text.
    marks.replace(head, std::min(oldEnd, marks.size()) - head, middle);
    marks = cutTrailingBlanks(marks);
}

// ---------------------------------------------------------------------------
// Writing

bool KRVEditExport::headerLine(std::string& out, std::string text, std::string attributes, bool) {
    // Packs text and marks into one string, which appendLine recognises through isImage and
    // unpacks for writePair.
    out = KRVDataLinePair(0, text, '@', cutTrailingBlanks(std::move(attributes))).image();
    return true;
}

void KRVEditExport::emitLinePair(std::string& text, std::string& attributes, KRVDataLinePair* pair) {
    std::string marks = cutTrailingBlanks(attributes);
    // The blanks from numberGap carry no marks, so a gap of 2 moves the first mark from column 1
    // to 3. One line uses up the gap, marked or not.
    if (pendingGap_ > 0) {
        if (!marks.empty())
            marks.insert(0, pendingGap_, ' ');
        pendingGap_ = 0;
    }
    // A pair that already holds something is extended; an empty one is rebuilt with the new text
    // but keeps its own code and lead.
    if (pair) {
        KRVDataLinePair line(0, text, '@', marks);
        if (!pair->text().empty() || !pair->attributes().empty())
            joinPair(*pair, line);
        else
            *pair = KRVDataLinePair(pair->code(), text, pair->lead(), marks);
        writePair(*pair);
    } else {
        writePair(KRVDataLinePair(0, text, '@', marks));
    }
}

// Images are handled before the skip is looked at, since writePair applies it to them itself.
// Returns false when a plain line was not written.
bool KRVEditExport::appendLine(const std::string& text) {
    if (KRVDataLinePair::isImage(text)) {
        writePair(KRVDataLinePair().assignFrom(text));
        return true;
    }
    if (skipNextLine) {
        skipNextLine = false;
        return false;
    }
    if (text.empty() || !output())
        return false;
    output()->add(text);
    lastWritten_ = std::prev(output()->lines.end());
    if (currentBlock())
        currentBlock()->add(text);
    ++lineCount_;
    return true;
}

// Under a skip the pair does not end the line: if a title or paragraph is being gathered, it joins
// currentPair_ and comes out with the next pair; otherwise it is dropped.
void KRVEditExport::writePair(const KRVDataLinePair& pair) {
    if (skipNextLine) {
        if (currentPair_)
            joinPair(*currentPair_, pair);
        skipNextLine = false;
        return;
    }
    if (currentPair_) {
        joinPair(*currentPair_, pair);
        // Copied out first, because the gathered pair is emptied before the writing so that the
        // next line starts afresh with code 0.
        const KRVDataLinePair whole = *currentPair_;
        currentPair_->clear();
        currentPair_->setLine(0, "");
        if (mergeCursor)
            mergeLines(whole);
        else
            writeLines(whole);
        return;
    }
    if (mergeCursor)
        mergeLines(pair);
    else
        writeLines(pair);
}

// The code byte makes even a line without text one byte long, so appendLine does not turn blank
// lines away as empty.
void KRVEditExport::writeLines(const KRVDataLinePair& pair) {
    appendLine(std::string(1, static_cast<char>(pair.code())) + pair.text());
    const std::string marks = cutTrailingBlanks(pair.attributes());
    if (marks.size() > 1)
        appendLine(std::string(1, static_cast<char>(pair.lead())) + marks);
}

// Puts a paragraph line beside a title line that is already in the output. With column 20, a title
// line of 8 bytes is filled up to 20 and the text starts at index 20; a longer one is followed
// directly by the text. Once the title lines run out, the cursor is reset and further lines go to
// the end.
void KRVEditExport::mergeLines(const KRVDataLinePair& pair) {
    DEList* out = output();
    if (!out || *mergeCursor == out->lines.end()) {
        mergeCursor.reset();
        writeLines(pair);
        return;
    }
    const int column = tabColumnForCode(layout(), pair.code());
    // A line string is its code byte and text: column c is index c.
    const auto padTo = [column](std::string& line) {
        if (column > 0 && line.size() < static_cast<std::size_t>(column))
            line.resize(static_cast<std::size_t>(column), ' ');
    };
    std::string& line = **mergeCursor;
    padTo(line);
    line += pair.text();
    // The extra one is for the code byte; text beyond the limit is cut off.
    line.resize(std::min(line.size(), KRVDataLinePair::maxText + 1));
    lastWritten_ = *mergeCursor;
    ++*mergeCursor;

    const std::string marks = cutTrailingBlanks(pair.attributes());
    // This attribute line belongs to the text line just passed. It is stepped over even without
    // new marks, or the next paragraph line would be added to it.
    if (*mergeCursor != out->lines.end() && isAttributeLine(**mergeCursor)) {
        if (marks.size() > 1) {
            std::string& attributeLine = **mergeCursor;
            padTo(attributeLine);
            attributeLine += marks;
            attributeLine.resize(std::min(attributeLine.size(), KRVDataLinePair::maxText + 1));
            lastWritten_ = *mergeCursor;
        }
        ++*mergeCursor;
    } else if (marks.size() > 1) {
        std::string attributeLine = "@";
        padTo(attributeLine);
        attributeLine += marks;
        attributeLine.resize(std::min(attributeLine.size(), KRVDataLinePair::maxText + 1));
        // Goes in right after its text line. The cursor already stands on the following line, so
        // positions must stay valid across an insert.
        lastWritten_ = out->lines.insert(*mergeCursor, attributeLine);
    }
    if (*mergeCursor == out->lines.end())
        mergeCursor.reset();
}

// Leaves one title line, with its marks, without paragraph text beside it.
void KRVEditExport::moveCursorPastLine() {
    DEList* out = output();
    if (!out || !mergeCursor)
        return;
    if (*mergeCursor != out->lines.end())
        ++*mergeCursor;
    if (*mergeCursor != out->lines.end() && isAttributeLine(**mergeCursor))
        ++*mergeCursor;
    if (*mergeCursor == out->lines.end())
        mergeCursor.reset();
}

// Kinds 1 to 10 become a pair without text whose lead matches its code: kind 3 with a keep flag of
// 1 gives code 4 and lead D.
void KRVEditExport::startParagraph(int kind, bool exact) {
    if (kind >= 1 && kind <= 10) {
        int code = kind;
        if (!exact)
            code += levelKeepFlag(layout(), static_cast<std::uint8_t>(kind));
        writePair(KRVDataLinePair(static_cast<std::uint8_t>(code), "", static_cast<std::uint8_t>('@' + code), ""));
    } else if (kind == -1) {
        writePair(KRVDataLinePair(1, "", 'A', ""));
    } else if (kind == -2 || kind == -3) {
        // Beside a title, a blank line can simply pass over a title line. Kind -3 does so only if
        // the output goes on after the last written line; otherwise an empty pair is written.
        const bool lastIsWritten = output() && lastWritten_ && !output()->lines.empty() &&
                                   std::next(*lastWritten_) == output()->lines.end();
        if (mergeCursor && (kind == -2 || !lastIsWritten))
            moveCursorPastLine();
        else
            writePair(KRVDataLinePair(0, "", '@', ""));
    }
}

// Bold and underline live in the attribute line only: a tag written into
// the text would be read back as characters and push the text away from
// its marks.
int KRVEditExport::attributeChange(std::string&, int, int bits, bool) {
    return bits;
}

void KRVEditExport::openGroup(std::string&, int state, int) {
    stack_.push(state);
}

// A current state of 255 cancels a pending skip, whereas any other state sets one and returns the
// saved attributes, with a saved 255 read as 0.
int KRVEditExport::closeGroup(std::string& out, int state) {
    const int popped = stack_.pop();
    if (state == 255) {
        skipNextLine = false;
        return 255;
    }
    skipNextLine = true;
    return attributeChange(out, state, popped == 255 ? 0 : popped, false);
}

void KRVEditExport::resetAttributes(std::string& out, int state) {
    attributeChange(out, state, 0, false);
}

// Fills the number up to five places: a width of 2 adds three blanks, and emitLinePair later
// shifts the marks by the same three.
void KRVEditExport::numberGap(std::string& out, int numberWidth) {
    if (numberWidth < 5) {
        const auto gap = static_cast<std::size_t>(5 - std::max(numberWidth, 0));
        out.append(gap, ' ');
        pendingGap_ = gap;
    }
}

void KRVEditExport::emitTitle(bool lineFormat) {
    DEList* out = output();
    std::optional<DEList::Position> before;
    // Remembers the line before the title, because its successor will be the title's first line.
    // With four lines already out the cursor ends up on the fifth, with none on the first.
    if (out && !out->lines.empty())
        before = std::prev(out->lines.end());
    const std::size_t sizeBefore = out ? out->size() : 0;
    // The article number is gathered into the title's first line.
    currentPair_.emplace();
    DocExportMetaEmission::emitTitle(lineFormat);
    currentPair_.reset();
    // The title added no line, so there is nothing for a paragraph to share.
    if (!out || out->size() == sizeBefore) {
        mergeCursor.reset();
        return;
    }
    lastTitleLine_ = std::prev(out->lines.end());
    // Only the two-column layouts put a title and a paragraph on one line.
    if (layout() != 1)
        mergeCursor = before ? std::next(*before) : out->lines.begin();
}

// currentPair_ lives only as long as this call, so gathered text has to be written before the base
// returns.
void KRVEditExport::emitParagraph(bool lineFormat, int zero) {
    currentPair_.emplace();
    DocExportMetaEmission::emitParagraph(lineFormat, zero);
    currentPair_.reset();
}

std::string joinLines(const DEList& lines) {
    std::string text;
    for (const std::string& line : lines.lines)
        text += line + "\r\n";
    return text;
}

}  // namespace orvalin::text
