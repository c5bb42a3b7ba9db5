// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/export/DocExportMetaEmission.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/bodylines.h"
#include "sectiontext/lineformat/bodyrecognisers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

// The code of a line that starts at its first non-blank column: the number
// of tab columns at or before it, at most 10; 0 before the first tab column.
int codeForColumn(int layout, std::string_view text) {
    // Blank or empty text has no starting column, so it gets code 0, which cutToCode leaves uncut.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return 0;
    // Counted from 1 like the tab columns: three leading blanks put the text at column 4.
    const std::size_t column = first + 1;
    const auto& tabs = tabStopColumns[static_cast<std::size_t>(checkedTextLayout(layout))];
    int code = 0;
    // Stops at the first tab column past the text, so the table must be in ascending order. Text
    // that starts between two tab columns gets the code of the left one, and cutToCode then leaves
    // the blanks between as leading blanks.
    for (std::size_t i = 0; i < tabStopCount && tabs[i] <= column; ++i)
        ++code;
    return std::min(code, 10);
}

// The text cut to start at the tab column of `code` (unchanged for code 0).
std::string cutToCode(int layout, const std::string& text, int code) {
    if (code <= 0)
        return text;
    // Turns the tab column, counted from 1, into a string offset.
    const std::size_t start = static_cast<std::size_t>(tabColumnForCode(layout, static_cast<std::uint8_t>(code))) - 1;
    // The length test comes first because substr throws when the offset lies past the end of the
    // string.
    return start < text.size() ? text.substr(start) : std::string();
}

}  // namespace

DocExportMetaEmission::DocExportMetaEmission(int arg) : DocExport(arg == 1 ? 1 : 0, arg == 1 ? 1 : 0) {}

// Use this when no output list exists yet; exportMetaData makes none itself, and neither makes a
// block list.
int DocExportMetaEmission::exportToList(bool followPartners, bool lineFormat) {
    makeOutput();
    return exportMetaData(followPartners, lineFormat);
}

int DocExportMetaEmission::exportMetaData(bool followPartners, bool lineFormat) {
    MyMetaList* list = metaList();
    // Without a list no event is sent, not even beginDocument, so 0 means that nothing was
    // started.
    if (!list)
        return 0;
    beginDocument();
    tableState = 0;
    for (const std::unique_ptr<DocMeta>& entry : list->records) {
        DocMeta* record = entry.get();
        // The swap comes before the type is read, so the partner's type, not that of the listed
        // record, picks the branch below.
        if (followPartners && record->partner)
            record = record->partner;
        // Must come before nextLine, which serves the lines of the current record.
        setCurrent(record);
        switch (record->type) {
        case 16:
            mergeCursor.reset();
            // The emit operations loop with do-while and expect their first line to be served
            // already. A record without lines therefore opens no group and sends no events.
            if (nextLine())
                emitHeader(lineFormat);
            break;
        case 18:
            mergeCursor.reset();
            break;
        case 19:
        case 20: {
            mergeCursor.reset();
            const int kind = record->type == 20 ? -7 : -8;
            // No line has been served at this point, so an override that takes whole records has
            // to fetch the lines itself.
            if (takesTextRecordsWhole()) {
                emitTextLines(kind, lineFormat);
                break;
            }
            // Each line becomes an element of its own: three lines give three emitTextLines calls,
            // each with its own group and its own beginRecord and endRecord.
            while (nextLine()) {
                if (!lineFormat && isDirective(KRVLine(0, servedLine())))
                    continue;
                emitTextLines(kind, lineFormat);
            }
            break;
        }
        case 21:
            mergeCursor.reset();
            if (nextLine())
                emitTitle(lineFormat);
            break;
        case 22:
            mergeCursor.reset();
            if (nextLine())
                emitPart(lineFormat);
            break;
        case 24:
        case 25: {
            const int kind = record->type == 24 ? -3 : -2;
            startParagraph(kind, false);
            blankParagraph(kind);
            break;
        }
        case 26:
        case 28:
            // mergeCursor is not reset here or at blank records, so a merge position lasts across
            // successive paragraphs and notes until another kind of record clears it.
            if (nextLine())
                emitParagraph(lineFormat, 0);
            break;
        default:
            break;
        }
    }
    endDocument();
    return 1;
}

void DocExportMetaEmission::emitHeader(bool lineFormat) {
    std::string out;
    openGroup(out, 255, -26);
    beginHeader();
    do {
        headerLine(out, servedLine(), servedAttributes(), !servedAttributes().empty());
        appendLine(out);
        afterHeaderLine();
        // Emptied after each append; the group opening written before the loop thus goes out once,
        // with the first header line.
        out.clear();
    } while (nextLine());
    out = endHeader();
    closeGroup(out, 255);
    // For the line format endHeader and closeGroup still run, but the text they give is not
    // appended.
    if (!lineFormat)
        appendLine(out);
}

void DocExportMetaEmission::emitPart(bool lineFormat) {
    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(1);
    beginRecord();
    startParagraph(-5, false);
    beginPart(out);
    // What openGroup and beginPart wrote goes out ahead of the heading as a separate line;
    // appendLine drops it if it is empty.
    appendLine(out);
    out.clear();
    openGroup(out, 255, -26);
    emitLine(servedLine(), servedAttributes(), out, false, ' ');
    closeGroup(out, 255);
    lineBreak(out);
    // A skip request still pending here would make the append below drop the heading.
    skipNextLine = false;
    if (!lineFormat)
        appendLine(out);
    out.clear();
    elementEnd(99);
    endRecord();
}

void DocExportMetaEmission::emitTitle(bool lineFormat) {
    const DocMeta& record = *current();
    std::string number = record.number;
    const std::string& attributeNumber = record.attributeNumber;
    // Pads the number to at least the width of its attributes, so each attribute character has a
    // character above it. With a 4-character number and a gap of 2, 5 attribute characters give
    // width 6, while 9 give width 9. The resize never shortens the number.
    if (number.size() + record.titleGap >= attributeNumber.size())
        number.append(record.titleGap, ' ');
    else
        number.resize(attributeNumber.size(), ' ');

    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(1);
    beginRecord();
    startParagraph(-6, false);
    beginTitle(out);
    if (lineFormat)
        skipNextLine = true;
    // out is not cleared before the loop, so the number and the first title line build up in the
    // same string.
    emitLine(number, attributeNumber, out, false, ' ');
    do {
        emitLine(servedLine(), servedAttributes(), out, true, lineFormat ? 0 : static_cast<char>(hardSpaceCode));
        titleLineBreak(out, 1);
        appendLine(out);
        out.clear();
    } while (nextLine());
    elementEnd(99);
    endRecord();
}

void DocExportMetaEmission::emitParagraph(bool lineFormat, int /*zero*/) {
    const DocMeta& record = *current();
    const int kind = record.kind;
    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(2);
    beginRecord();
    openMark(out, kind);
    if (lineFormat)
        skipNextLine = true;
    startParagraph(kind, true);
    bool firstLine = true;
    do {
        if (firstLine) {
            // A type 26 record has no number to write, so numberGap is not called for it.
            // Otherwise the number goes in front of the first line only.
            if (record.type != 26) {
                if (lineFormat)
                    skipNextLine = true;
                emitLine(record.number, record.attributeNumber, out, false, ' ');
                numberGap(out, static_cast<int>(record.number.size()));
                finishLine(out);
            }
        } else if (!richParagraphs) {
            if (lineFormat)
                skipNextLine = true;
            // When a paragraph's lines are not one run, each continuation line is announced
            // separately, with exact false to tell it from the opening call.
            startParagraph(kind, false);
        }
        emitLine(servedLine(), servedAttributes(), out, true, ' ');
        firstLine = false;
    } while (nextLine());
    // Passes the kind given to openMark, so closeMark can match the mark opened above.
    elementEnd(kind);
    endRecord();
}

void DocExportMetaEmission::emitTextLines(int kind, bool lineFormat) {
    std::string out;
    openGroup(out, 255, -26);
    if (!singleColumn)
        tableCell(3);
    beginRecord();
    if (isRich())
        startParagraph(-2, false);
    std::string text(cutBlanks(servedLine()));
    std::string attributes(cutBlanks(servedAttributes()));
    int code = 0;
    int attributeCode = 0;
    if (lineFormat) {
        // Done before the cut, while both strings still share columns: 5 characters of text over 8
        // of attributes are widened to 8, giving attributes past the text's end a blank to apply
        // to.
        if (attributes.size() > text.size())
            text.resize(attributes.size(), ' ');
        if (kind == -8) {
            code = 1;
            attributeCode = 1;
        } else {
            // Text and attributes are cut separately and may start at different tab columns. After
            // this equal indexes no longer mean equal columns; the two codes hold the positions.
            code = codeForColumn(layout(), text);
            text = cutToCode(layout(), text, code);
            attributeCode = codeForColumn(layout(), attributes);
            attributes = cutToCode(layout(), attributes, attributeCode);
        }
    }
    // Built before the strings are cleared or given hard spaces, so it receives plain blanks. An
    // attribute code of 3 is passed as 67.
    KRVDataLinePair pair(static_cast<std::uint8_t>(code), text, static_cast<std::uint8_t>(64 + attributeCode),
                         attributes);
    if (lineFormat) {
        // Only the pair carries the line.
        text.clear();
        attributes.clear();
    } else {
        // A one-for-one replacement in both strings, so lengths and the match between characters
        // and attributes stay as they were.
        std::replace(text.begin(), text.end(), ' ', static_cast<char>(hardSpaceCode));
        std::replace(attributes.begin(), attributes.end(), ' ', static_cast<char>(hardSpaceCode));
    }
    emitLine(text, attributes, out, true, lineFormat ? 0 : static_cast<char>(hardSpaceCode), &pair);
    elementEnd(99);
    endRecord();
}

}  // namespace orvalin::text
