// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/DocExportMeta.h"

#include "sectiontext/lineformat/bodylines.h"
#include "sectiontext/lineformat/bodyrecognisers.h"
#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// Turns the lines of a section, served one at a time by the parser base, into records on the meta
// list. A run adds a header record, gathers the following header lines into it, lets the body loop
// sort the remaining lines into blocks, and closes with a footer record. The paragraph and text
// readers read ahead until a line does not belong to them and push it back, so that the body loop
// meets it next. The record pointer and two break counters are shared state: add sets them for a
// new record, and appendToRecord relies on them.
constexpr std::string_view lineBreakTag = "<br>";

// Moving on by one character counts no tag twice, because "<" occurs only at the tag's start:
// "a<br>b<br>" gives 2.
std::size_t countBreaks(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = text.find(lineBreakTag); at != std::string_view::npos; at = text.find(lineBreakTag, at + 1))
        ++n;
    return n;
}

}  // namespace

int DocExportMeta::parseSection(bool firstLineFlag) {
    createMetaList(layout());
    return buildMetaList(firstLineFlag);
}

int DocExportMeta::buildMetaList(bool firstLineFlag) {
    if (!metaList())
        createMetaList(layout());
    // A pointer left from an earlier run could refer to a record of a list that is gone.
    record_ = nullptr;
    if (firstLineFlag && !takeNextLine())
        return 0;
    // A text that holds only the format line also ends here when firstLineFlag is set. The list
    // exists by now, but this run has added nothing to it.
    if (!takeNextLine())
        return 0;
    addRecord(-11, DocMeta::wholeDisplay, true);
    takeNextLine();
    // The header runs to the first line with code 0 and empty text. An empty line with another
    // code still belongs to it.
    while (!(line().code == 0 && line().text.empty()) && endState() <= finalLineServed) {
        appendToRecord(DocMeta::wholeDisplay, true);
        takeNextLine();
    }
    readBody();
    // The result is not checked, so the footer record is added from whatever line() then holds,
    // even when the text ended inside the header.
    takeNextLine();
    addRecord(-9, DocMeta::wholeDisplay, true);
    return 1;
}

// Starts on the line that ended the header, without taking a new one. A block reader must leave
// the reader so that the takeNextLine at the bottom of the loop yields the first line it did not
// use, otherwise that line is lost.
void DocExportMeta::readBody() {
    while (endState() <= finalLineServed) {
        const KRVLine& current = line();
        if (isBlankLine(current)) {
            // A blank line met once the final line has been served gets no record.
            if (endState() == reading)
                addRecord(-2, DocMeta::wholeDisplay, false);
        } else if (isPartHeading(current)) {
            addRecord(-5, DocMeta::wholeDisplay, true);
        } else {
            BodyElement element = bodyElementAt(current, layout());
            if (element == BodyElement::title) {
                readTitleBlock();
                // The title reader has moved the current line, so the line is fetched and
                // classified again. Outside layout 1 a paragraph or text can begin beside the
                // title.
                element = bodyElementAfterTitle(line(), layout());
            }
            if (element == BodyElement::paragraph)
                readParagraphBlock();
            else if (element == BodyElement::textLine)
                readTextBlock();
        }
        takeNextLine();
    }
}

// In layout 1 the title takes whole lines and the line after it is pushed back. In other layouts
// only the margin part is taken, and the same lines are then read a second time for the text
// beside the margin.
void DocExportMeta::readTitleBlock() {
    const bool wholeLines = layout() == 1;
    if (!wholeLines)
        saveRewindMark();
    const int variant = wholeLines ? DocMeta::wholeDisplay : DocMeta::marginPart;
    bool first = true;
    while (endState() <= finalLineServed && line().code == 0 && !isBlankLine(line())) {
        if (first)
            addRecord(-6, variant, true);
        else
            appendToRecord(variant, true);
        first = false;
        if (!takeNextLine())
            break;
    }
    if (wholeLines) {
        if (endState() != finished)
            pushBack();
    } else {
        rewindToMark();
        takeNextLine();
    }
}

// Reads a run of paragraphs, not just one: a start without a code opens another record in the same
// loop, while a start with a code goes back to readBody.
void DocExportMeta::readParagraphBlock() {
    addParagraphRecord();
    bool previousHadCode = line().code != 0;
    while (takeNextLine()) {
        const KRVLine& current = line();
        // This test comes before the one for a lost code, so an uncoded paragraph start after a
        // coded line opens a record instead of ending the block.
        if (isParagraphStart(current, layout())) {
            if (current.code != 0)
                break;
            // With line codes 1, 1, 0, the third line ends the block unless it is a paragraph
            // start.
            addParagraphRecord();
        } else if (isBlankLine(current) || (current.code == 0 && current.text.starts_with('$')) ||
                   (previousHadCode && current.code == 0)) {
            break;
        } else if (hasTextFromFirstColumn(current, layout())) {
            appendToRecord(DocMeta::continuation, true);
        } else {
            addParagraphRecord();
        }
        previousHadCode = current.code != 0;
    }
    if (endState() != finished)
        pushBack();
}

void DocExportMeta::readTextBlock() {
    addRecord(-7, DocMeta::wholeDisplay, true);
    while (takeNextLine()) {
        const KRVLine& current = line();
        // In layout 1 an article number in the margin is enough to end the text, even if
        // isTitleLine does not accept the line.
        const bool title = hasMarginText(current, layout()) &&
                           (isTitleLine(current, layout()) || (layout() == 1 && isArticleNumber(positionText(current))));
        if (isBlankLine(current) || isPartHeading(current) || title || isParagraphStart(current, layout()))
            break;
        appendToRecord(DocMeta::wholeDisplay, true);
    }
    if (endState() != finished)
        pushBack();
}

// The breaks are counted in the stored texts, after setTexts has trimmed them, so the counters
// match what appendToRecord will extend. The list owns the record; record_ only points to it.
DocMeta& DocExportMeta::add(std::unique_ptr<DocMeta> record, std::string_view text, std::string_view attributes) {
    record->setTexts(text, attributes);
    record_ = &metaList()->append(std::move(record));
    textBreaks_ = countBreaks(record_->text);
    attributeBreaks_ = countBreaks(record_->attributeText);
    return *record_;
}

void DocExportMeta::addRecord(int kind, int variant, bool withAttributes) {
    const KRVLine& current = line();
    if (variant == DocMeta::marginPart) {
        const LinePiece margin = marginPart(current, layout());
        const std::size_t blank = margin.text.find(' ');
        std::string number;
        std::string text = margin.text;
        std::string attributeNumber;
        std::string attributes = withAttributes ? margin.attributes : std::string();
        std::size_t gap = 0;
        // For the margin "1.1  SUMMARY", blank is 3 and after is 5: the number is "1.1", the gap 2
        // and the text "SUMMARY". The attributes are cut at column 5, so attributeNumber also
        // covers the gap. Without a blank, the whole margin is text and the number stays empty.
        if (blank != std::string::npos) {
            std::size_t after = blank;
            while (after < margin.text.size() && margin.text[after] == ' ')
                ++after;
            number = margin.text.substr(0, blank);
            gap = after - blank;
            text = margin.text.substr(after);
            attributeNumber = attributes.substr(0, std::min(after, attributes.size()));
            attributes = attributes.size() > after ? attributes.substr(after) : std::string();
        }
        auto record = std::make_unique<DocMeta>(kind, variant, std::move(number), std::move(attributeNumber));
        // The field is one byte wide, so a larger gap is held at 255 instead of wrapping.
        record->titleGap = static_cast<std::uint8_t>(std::min<std::size_t>(gap, 255));
        add(std::move(record), text, attributes);
        return;
    }
    const LinePiece whole = variant == DocMeta::continuation || variant == DocMeta::afterIndent
                                ? textAfterIndent(current, layout())
                                : wholeDisplay(current);
    std::string number;
    // Only the number is extracted; the record's text keeps the whole heading.
    if (kind == -5)
        readPartNumber(number, whole.text, frenchParts, false);
    add(std::make_unique<DocMeta>(kind, variant, std::move(number)), whole.text,
        withAttributes ? std::string_view(whole.attributes) : std::string_view());
}

// A level of 1 or more becomes the kind only if the text starts with a period; otherwise the line
// is filed as -3.
void DocExportMeta::addParagraphRecord() {
    const KRVLine& current = line();
    const int level = paragraphLevelOf(current, layout());
    const LinePiece piece = textAfterIndent(current, layout());
    std::string_view text = piece.text;
    std::string_view attributes = piece.attributes;
    int kind;
    std::string number;
    std::string attributeNumber;
    if (!text.empty() && text[0] == '.') {
        const ParagraphNumber split = splitParagraphNumber(current, layout(), piece);
        number = split.number;
        attributeNumber = split.attributeNumber;
        // Text and attributes lose the same number of characters, which keeps their columns
        // aligned. The min guards against attributes shorter than the number, where substr would
        // throw.
        text = text.substr(std::min(split.removed, text.size()));
        attributes = attributes.substr(std::min(split.removed, attributes.size()));
        kind = level >= 1 ? level : -3;
    } else if (level == -1) {
        kind = isNoteWord(text, 1) ? -1 : -3;
    } else {
        kind = -3;
    }
    add(std::make_unique<DocMeta>(kind, DocMeta::afterIndent, std::move(number), std::move(attributeNumber)),
        cutBlanks(text), cutBlanks(attributes));
}

void DocExportMeta::appendToRecord(int variant, bool withAttributes) {
    if (!record_)
        return;
    const KRVLine& current = line();
    LinePiece piece;
    if (variant == DocMeta::wholeDisplay)
        piece = wholeDisplay(current);
    else if (variant == DocMeta::marginPart)
        piece = marginPart(current, layout());
    else
        piece = textAfterIndent(current, layout());
    // A "<br>" never starts inside the text before it or inside the tag, so
    // the counts add up.
    const std::string_view text = cutBlanks(piece.text);
    // The break is added even for an empty text, so that each appended line keeps its own place.
    record_->text.append(lineBreakTag).append(text);
    textBreaks_ += 1 + countBreaks(text);
    const std::string_view attributes = cutBlanks(piece.attributes);
    if (withAttributes && !attributes.empty()) {
        // Attribute line i stands under text line i, so lines without
        // attributes before this one keep their (empty) places.
        for (; attributeBreaks_ < textBreaks_; ++attributeBreaks_)
            record_->attributeText.append(lineBreakTag);
        record_->attributeText.append(attributes);
        attributeBreaks_ += countBreaks(attributes);
    }
    record_->textCursor = 0;
    record_->attributeCursor = 0;
}

}  // namespace orvalin::text
