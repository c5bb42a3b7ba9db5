// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/export/DocExport.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/bodylines.h"
#include "sectiontext/lineformat/bodyrecognisers.h"
#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// Drives a section text through an export: header first, then body, then footer. exportBody looks
// at the current line, picks a routine for a part, title, paragraph or plain line, and that
// routine sends its text through emitLine, or its closing codes straight to appendLine, which
// feeds the output list and the open block. Formatting is requested through calls such as
// openGroup, openMark and startParagraph. The routines share the reader's position, skipNextLine
// and currentBlock_, so each must leave the reader where exportBody expects it and the order of
// calls matters.
constexpr std::string_view blankField = "[______]";
// Stands in for the page number in a header line, so that the character loop meets it as a single
// character.
constexpr unsigned char pageMark = 2;
constexpr unsigned char keptBlank = 255;

// The result is a set of bits: '%' gives 3, which is '*' (1) and '_' (2) together.
int attributeBits(char mark) {
    switch (mark) {
    case '*': return 1;
    case '_': return 2;
    case '%': return 3;
    default: return 0;
    }
}

// Columns beyond the end of the attributes count as plain, so callers need not match the two
// lengths.
int bitsAt(const std::string& attributes, std::size_t i) {
    return i < attributes.size() ? attributeBits(attributes[i]) : 0;
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string displayOf(KRVLine& line) {
    return line.takeDisplay();
}

std::string attributesOf(KRVLine& line) {
    return line.hasAttributes ? line.takeAttributeDisplay() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// DocStrs

DocStrs::DocStrs(int kind, bool french, int value)
    : type(docMetaTypeOfBlockKind(kind)), french(french), kind(kind), value(value) {}

// The first line of a block supplies its number and the start of its text; later lines are joined
// on with one blank, except in a PART heading, which ignores them.
void DocStrs::addText(std::string_view line) {
    const bool first = !hasContent;
    hasContent = true;
    const auto appendLater = [this](std::string_view piece) {
        text.append(" ").append(withoutLeadingBlanks(piece));
    };
    switch (type) {
    case 21:  // title
        if (first) {
            std::string_view rest = line;
            // A leading tag is copied to the text and stepped over, so that the number is looked
            // for in the words behind it. From "<b>1.1 GENERAL" the text gets "<b>" and the search
            // starts at "1.1".
            if (rest.starts_with('<')) {
                const std::size_t close = rest.find('>');
                if (close != std::string_view::npos) {
                    text.append(rest.substr(0, close + 1));
                    rest = rest.substr(close + 1);
                }
            }
            const std::size_t after = firstToken(number, rest);
            text.append(withoutLeadingBlanks(rest.substr(std::min(after, rest.size()))));
        } else {
            text.append(" ").append(line);
        }
        break;
    case 22:  // PART heading
        if (first) {
            readPartNumber(number, line, french, false);
            text.assign(line);
        }
        break;
    case 26:  // specifier's note
        if (first) {
            number = "SPEC NOTE";
            text.append(withoutLeadingBlanks(line));
        } else {
            appendLater(line);
        }
        break;
    case 28:  // paragraph
        if (first) {
            // firstToken's result is held to the line's length below, because substr throws when
            // it starts past the end.
            const std::size_t after = firstToken(number, line);
            text.append(withoutLeadingBlanks(line.substr(std::min(after, line.size()))));
        } else {
            appendLater(line);
        }
        break;
    default:
        break;
    }
    number.resize(std::min(number.size(), maxNumber));
}

// ---------------------------------------------------------------------------
// DocExport: construction and lists

DocExport::DocExport(int singleColumnArg, int layoutArg)
    : KRVParser(layoutArg == 1 ? 1 : 0), singleColumn(singleColumnArg == 1) {}

DocExport::~DocExport() = default;

// Resets the state of one run but leaves the output and block lists alone; resetExport drops those
// as well.
void DocExport::resetState() {
    french = false;
    skipNextLine = false;
    blankSkip = 0;
    richOutput = true;
    richParagraphs = true;
    omitSectionEnd = true;
    blankRun = 0;
    lineCount_ = 0;
    htmlText.clear();
    tableState = 0;
    blockKind_ = -26;
}

void DocExport::resetExport(int singleColumnArg) {
    singleColumn = singleColumnArg == 1;
    resetState();
    outputNameText.clear();
    // currentBlock_ points into the list that blocks_ owns, so it is cleared before the list goes.
    currentBlock_ = nullptr;
    blocks_.reset();
    output_.reset();
}

DEList& DocExport::makeOutput() {
    output_ = std::make_unique<DEList>();
    return *output_;
}

DocExport::BlockList& DocExport::makeBlocks() {
    currentBlock_ = nullptr;
    blocks_ = std::make_unique<BlockList>();
    return *blocks_;
}

// A block that is still empty when it closes is taken out of the list again, so opening one that
// receives nothing leaves no trace.
void DocExport::closeCurrentBlock() {
    if (currentBlock_ && blocks_ && currentBlock_->empty()) {
        const auto found = std::find_if(blocks_->begin(), blocks_->end(),
                                        [this](const std::unique_ptr<DocStrs>& b) { return b.get() == currentBlock_; });
        if (found != blocks_->end())
            blocks_->erase(found);
    }
    currentBlock_ = nullptr;
}

void DocExport::openBlock(int kind, int value) {
    // Only these kinds are remembered. A blank line (-2) or a plain text line (-7) leaves
    // blockKind_ at the element before it, and this happens even when no block list is kept.
    if (kind > 0 || kind == -6 || kind == -5 || kind == -1)
        blockKind_ = kind;
    if (kind != -2)
        blankRun = 0;
    if (!blocks_)
        return;
    closeCurrentBlock();
    blocks_->push_back(std::make_unique<DocStrs>(kind, french, value));
    // The list holds pointers, so the block itself stays in place when the list grows.
    currentBlock_ = blocks_->back().get();
}

// ---------------------------------------------------------------------------
// Default events

void DocExport::emitLinePair(std::string& text, std::string& /*attributes*/, KRVDataLinePair* /*pair*/) {
    appendLine(text);
}

bool DocExport::appendLine(const std::string& text) {
    // A pending skip is used up by the next call, even one with empty text. This check comes
    // before the empty test for that reason, and callers can tell from false that nothing was
    // written.
    if (skipNextLine) {
        skipNextLine = false;
        return false;
    }
    if (text.empty())
        return false;
    if (output_)
        output_->add(text);
    if (currentBlock_)
        currentBlock_->add(text);
    ++lineCount_;
    return true;
}

void DocExport::blankLine() {
    openBlock(-2, 4);
    // The block is of kind -2 in either case; only the paragraph calls use -3 inside a table.
    const int kind = tableState != 0 ? -3 : -2;
    startParagraph(kind, false);
    blankParagraph(kind);
}

bool DocExport::headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes) {
    bool padded = false;
    if (attributes.size() > text.size()) {
        text.resize(attributes.size(), ' ');
        padded = true;
    }
    if (isRich())
        prepareHeaderLine(text, hasAttributes);

    // The page number, however many digits it has, becomes one page mark.
    if (const auto page = findPageNumber(text)) {
        const auto [p, length] = *page;
        text.replace(p, length, 1, static_cast<char>(pageMark));
        // Attributes shrink with the text to keep the columns in step. For page number "12" at
        // offset 70, one attribute at offset 71 is erased.
        if (attributes.size() > p + 1)
            attributes.erase(p + 1, std::min(length - 1, attributes.size() - p - 1));
    }

    if (hasAttributes)
        openGroup(out, 0, -26);
    int state = 0;
    bool pageWritten = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        state = attributeChange(out, state, bitsAt(attributes, i), false);
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch == pageMark) {
            // The page number goes out as a piece of its own: the text so far is closed and
            // written with it, then a new group opens in the same attribute state. The skip is
            // cleared first, or appendLine would drop that piece.
            closeGroup(out, state);
            pageNumber(1, out);
            skipNextLine = false;
            appendLine(out);
            out.clear();
            openGroup(out, state, -26);
            pageWritten = true;
        } else if (padded && i + 1 == text.size() && ch == ' ' && state != 0) {
            out += characterText(isRich() ? hardSpaceCode : keptBlank);
        } else {
            out += characterText(ch);
        }
    }
    if (hasAttributes)
        closeGroup(out, state);
    // Outside rich output, what follows the page number is left in out and the next appendLine
    // drops it.
    skipNextLine = pageWritten && !isRich();
    return true;
}

// ---------------------------------------------------------------------------
// Emitting one line

std::size_t DocExport::passedMarkupLength(std::string_view /*text*/, std::size_t /*at*/) {
    return 0;
}

// Merges one line with its attributes into formatted text and hands it on through emitLinePair.
// Whatever the caller already put in out goes out ahead of the line, and out is empty on return.
void DocExport::emitLine(std::string text, std::string attributes, std::string& out, bool endsParagraph,
                         char padChar, KRVDataLinePair* pair) {
    std::size_t padding = 0;
    if (attributes.size() > text.size() && padChar != 0) {
        // With text "ABC" and attributes "_____", two blanks are added and padding is 2, which
        // lets the loop keep the last marked blank from being lost.
        padding = attributes.size() - text.size();
        text.resize(attributes.size(), padChar);
    } else if (text.size() > attributes.size() && padChar != 0) {
        attributes.resize(text.size(), padChar);
    }

    // Markup takes no column: the attribute under a character is found by
    // its column, which passed markup does not advance.
    std::string buffer;
    int state = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The default passedMarkupLength returns 0, so '<' is then treated as an ordinary
        // character.
        if (text[i] == '<') {
            if (const std::size_t n = passedMarkupLength(text, i)) {
                buffer.append(text, i, std::min(n, text.size() - i));
                i += n;
                continue;
            }
        }
        // In rich output a change at the first column goes to out, so it stands before everything
        // that is later added to buffer, including a first-line prefix.
        std::string& target = (column == 0 && isRich()) ? out : buffer;
        state = attributeChange(target, state, bitsAt(attributes, column), isRich());
        // The field is copied whole inside its own mark and moves the column on by its 8
        // characters; only the attribute at its first column is looked at.
        if (text.compare(i, blankField.size(), blankField) == 0) {
            openMark(buffer, -4);
            buffer.append(blankField);
            closeMark(buffer, -4);
            i += blankField.size();
            column += blankField.size();
            continue;
        }
        if (padding > 0 && i + 1 == text.size() && text[i] == ' ' && bitsAt(attributes, column) != 0) {
            // The last underlined or bold blank of a padded line.
            if (isRich()) {
                if (keepTrailingBlank(buffer))
                    buffer += characterText(hardSpaceCode);
            } else {
                buffer += characterText(keptBlank);
            }
        } else {
            buffer += characterText(static_cast<unsigned char>(text[i]));
        }
        ++i;
        ++column;
    }
    finishLine(buffer);
    // Attributes still open are ended before the line break, so they do not run on into the next
    // line.
    if (state != 0)
        resetAttributes(buffer, state);
    if (endsParagraph)
        lineBreak(buffer);

    if (currentBlock_) {
        // Read before addText, which sets hasContent. The block receives the text without the
        // prefix, and the prefix is added only for the block's first line.
        const bool hadContent = currentBlock_->hasContent;
        currentBlock_->addText(buffer);
        if (!hadContent)
            firstLinePrefix(buffer);
    } else {
        firstLinePrefix(buffer);
    }
    out += buffer;
    emitLinePair(out, attributes, pair);
    out.clear();
}

void DocExport::elementEnd(int markKind) {
    std::string s;
    // Closes in the reverse of the opening order: paragraph, group, then mark.
    paragraphEnd(s);
    closeGroup(s, 255);
    closeMark(s, markKind);
    if (!s.empty() && !appendLine(s)) {
        // The closing fell to a pending skip; ask for it again.
        s.clear();
        if (closeMark(s, markKind))
            appendLine(s);
    }
}

// ---------------------------------------------------------------------------
// The text driver

int DocExport::exportText(bool firstLineFlag) {
    openBlock(-26, 4);
    // The document opens before any line is read, and the block of kind -26 around it is dropped
    // again if it stays empty.
    beginDocument();
    tableState = 0;
    if (firstLineFlag && !takeNextLine())
        return 0;
    if (!exportHeader())
        return 0;
    exportBody();
    exportFooter();
    openBlock(-26, 4);
    endDocument();
    closeCurrentBlock();
    return 1;
}

bool DocExport::exportHeader() {
    std::string out;
    openGroup(out, 255, -26);
    blankRun = 0;
    openBlock(-11, 4);
    beginHeader();
    if (!takeNextLine())
        return false;
    // An empty line with code 0 ends the header. It stays the current line, and exportBody starts
    // by looking at it without reading another.
    while (!(line().code == 0 && line().text.empty()) && endState() != finished) {
        KRVLine& current = line();
        const bool hasAttributes = current.hasAttributes;
        const std::string display = displayOf(current);
        const std::string attributes = attributesOf(current);
        const bool handled = headerLine(out, display, attributes, hasAttributes);
        appendLine(out);
        if (handled)
            afterHeaderLine();
        // Emptied for each line, as out also carries the group opened before the loop into the
        // first one.
        out.clear();
        if (!takeNextLine())
            break;
    }
    out = endHeader();
    closeGroup(out, 255);
    appendLine(out);
    return true;
}

void DocExport::exportBody() {
    for (;;) {
        const KRVLine& current = line();
        if (isBlankLine(current)) {
            if (endState() == reading) {
                // blankSkip is the number of blank lines still to be swallowed; any line with
                // content sets it back to 0.
                if (blankSkip > 0)
                    --blankSkip;
                else
                    blankLine();
            }
        } else {
            blankSkip = 0;
            if (isPartHeading(current)) {
                exportPart();
            } else {
                BodyElement element = bodyElementAt(current, layout());
                if (element == BodyElement::title) {
                    exportTitle();
                    // exportTitle has moved the reader, so the line is fetched again. In layouts
                    // other than 1 it is the title's first line once more, now judged for the
                    // paragraph text beside the title.
                    element = bodyElementAfterTitle(line(), layout());
                }
                if (element == BodyElement::paragraph)
                    exportParagraph();
                else if (element == BodyElement::textLine)
                    exportTextLine(-7);
            }
        }
        // Each routine leaves the reader so that this step reaches the next line not yet handled;
        // paragraphs push back the line they read ahead.
        if (!takeNextLine())
            break;
    }
    // resetState sets omitSectionEnd, so the closing text appears only if the flag is cleared
    // afterwards, and only in rich output.
    if (!omitSectionEnd && isRich())
        exportSectionEnd();
}

void DocExport::exportPart() {
    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(1);
    openBlock(-5, 1);
    startParagraph(-5, false);
    beginPart(out);
    appendLine(out);
    out.clear();
    openGroup(out, 255, -5);
    emitLine(displayOf(line()), attributesOf(line()), out, false, ' ');
    if (!isRich())
        closeGroup(out, 255);
    lineBreak(out);
    // A skip still pending here would swallow the end of the heading.
    skipNextLine = false;
    appendLine(out);
    out.clear();
    elementEnd(99);
}

void DocExport::exportTitle() {
    const bool wholeLines = layout() == 1;
    std::string out;
    openGroup(out, 255, -26);
    // In this layout the loop below takes only the margin part of the lines, so the place is
    // marked to read them again for the text beside it.
    if (!wholeLines)
        saveRewindMark();
    if (!singleColumn)
        tableCell(1);
    openBlock(-6, 1);
    startParagraph(-6, false);
    beginTitle(out);
    int index = 1;
    // Lines with a code other than 0 or blank lines end the title.
    while (line().code == 0 && !isBlankLine(line()) && endState() <= finalLineServed) {
        line().used = true;
        const LinePiece margin = marginPart(line(), layout());
        emitLine(margin.text, margin.attributes, out, true, ' ');
        // emitLine has emptied out, so the break, numbered from 1, is written as a separate piece.
        titleLineBreak(out, index++);
        appendLine(out);
        out.clear();
        if (!takeNextLine())
            break;
    }
    elementEnd(99);
    if (!wholeLines) {
        // The title's first line holds the start of a paragraph too.
        rewindToMark();
        takeNextLine();
    } else if (endState() != finished) {
        pushBack();
    }
}

// Writes a paragraph and those that follow it in the same element. The level is worked out from
// the first line and again for each new paragraph, and the loop always reads one line ahead to
// decide whether to go on.
void DocExport::exportParagraph() {
    int level = paragraphLevelOf(line(), layout());
    std::string buffer;
    openGroup(buffer, 255, level);
    if (!singleColumn)
        tableCell(2);
    openBlock(level, 2);
    openMark(buffer, level);
    startParagraph(level, true);
    bool firstLine = true;
    bool hadCode = false;
    for (;;) {
        KRVLine& current = line();
        current.used = true;
        LinePiece piece = textAfterIndent(current, layout());
        if (firstLine) {
            if (!piece.text.empty() && piece.text[0] == '.') {
                std::string number;
                std::string attributeNumber;
                int width = -1;
                const std::size_t blank = piece.text.find(' ');
                // ".1  Steel" splits into the number ".1" (width 2) and the text "Steel", with the
                // attributes cut at the same offsets. Without a blank the number stays empty, the
                // width is -1 and the text keeps its full stop.
                if (blank != std::string::npos) {
                    std::size_t after = blank;
                    while (after < piece.text.size() && piece.text[after] == ' ')
                        ++after;
                    number = piece.text.substr(0, blank);
                    attributeNumber = piece.attributes.substr(0, std::min(blank, piece.attributes.size()));
                    piece.text.erase(0, after);
                    piece.attributes.erase(0, std::min(after, piece.attributes.size()));
                    width = static_cast<int>(number.size());
                }
                emitLine(number, attributeNumber, buffer, false, ' ');
                numberGap(buffer, width);
                finishLine(buffer);
            } else if (piece.text.empty()) {
                // A first line without text produces no line of its own: the next appendLine is
                // dropped.
                skipNextLine = true;
            }
        } else if (!richParagraphs) {
            startParagraph(level, false);
        }
        emitLine(piece.text, piece.attributes, buffer, true, ' ');
        firstLine = false;
        // Taken before takeNextLine, because current refers to the reader's line.
        const bool lineHadCode = current.code != 0;
        hadCode = hadCode || lineHadCode;

        if (!takeNextLine())
            break;
        const KRVLine& next = line();
        if (isParagraphStart(next, layout())) {
            // A coded line, or any coded line earlier in this element, makes the new paragraph an
            // element of its own: the loop ends and exportBody starts it afresh.
            if (next.code != 0 || hadCode)
                break;
            // A new paragraph in the same element.
            closeGroup(buffer, 255);
            closeMark(buffer, level);
            appendLine(buffer);
            level = paragraphLevelOf(next, layout());
            openBlock(level, 4);
            startParagraph(level, true);
            // The old paragraph has been written by now; the buffer starts again with the mark of
            // the new level.
            buffer.clear();
            openMark(buffer, level);
            openGroup(buffer, 255, -26);
            if (isRich()) {
                paragraphEnd(buffer);
                closeGroup(buffer, 255);
                openGroup(buffer, 255, level);
            }
            firstLine = true;
            continue;
        }
        // Besides a blank line, a line starting with '$' ends the paragraph, and so does a return
        // to code 0 right after a coded line.
        if (isBlankLine(next) || (next.code == 0 && next.text.starts_with('$')) || (next.code == 0 && lineHadCode))
            break;
        if (!hasTextFromFirstColumn(next, layout())) {
            // Text only in the margin: the pending line is closed and the
            // line is taken as a first line.
            if (isRich())
                paragraphEndAlias(buffer);
            appendLine(buffer);
            buffer.clear();
            firstLine = true;
        }
    }
    elementEnd(level);
    // The line read ahead belongs to the next element, so it is given back for exportBody to take.
    if (endState() != finished)
        pushBack();
}

void DocExport::exportTextLine(int kind) {
    // A directive line writes nothing and opens no block.
    if (isDirective(line()))
        return;
    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(0);
    openBlock(kind, 0);
    // Rich output starts these lines as kind -2 paragraphs, whatever kind the block has.
    if (isRich())
        startParagraph(-2, false);
    emitLine(displayOf(line()), attributesOf(line()), out, false, ' ');
    elementEnd(99);
}

void DocExport::exportSectionEnd() {
    // Sets the closing text off by one blank line, or by two in single-column output.
    blankLine();
    if (singleColumn)
        blankLine();
    std::string out;
    openGroup(out, 255, -4);
    if (!singleColumn)
        tableCell(0);
    openBlock(-4, 0);
    startParagraph(-4, false);
    sectionEnd(out);
    appendLine(out);
    elementEnd(99);
}

void DocExport::exportFooter() {
    beginFooter();
    // Reads on past the line where the body stopped; single-column output takes this line but does
    // not write it.
    takeNextLine();
    if (!singleColumn)
        exportTextLine(-9);
    endFooter();
}

}  // namespace orvalin::text
