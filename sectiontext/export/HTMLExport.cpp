// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/export/HTMLExport.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>
#include <initializer_list>

namespace orvalin::text {

namespace {

// Turns the lines of a borrowed record list into an HTML page, as overrides on the base export.
// beginDocument opens a preformatted block, endHeader closes it and moves on to the tables, and
// endDocument closes the last cell and the page, so they have to run in that order. tableCell
// remembers the open cell in tableState and writes the tags that lead from it to the next one.
// Characters are escaped by characterText, while nextLine tracks where the served line lies in its
// record, so that passedMarkupLength can recognise the anchors in it.
constexpr std::string_view brTag = "<br>";
constexpr const char* tableOpening =
    "<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"font-family: Courier New; "
    "font-size: 8pt\">";
constexpr const char* leftCell = "    <td width=170 valign=top>";
constexpr const char* emptyLeftCell = "    <td width=170 valign=top></td>";
constexpr const char* rightCell = "    <td>";
constexpr const char* fullCell = "    <td valign=top>";

constexpr int stateDeleted = 5;
constexpr int stateAdded = 4;

// Entities of the code page's characters from 128 up; empty where the
// character has none of its own.
constexpr std::array<const char*, 128> upperEntities = {
    "&Ccedil;", "&uuml;", "&eacute;", "&acirc;", "&auml;", "&agrave;", "&aring;", "&ccedil;",   // 128
    "&ecirc;", "&euml;", "&egrave;", "&iuml;", "&icirc;", "&igrave;", "&Auml;", "&Aring;",      // 136
    "&Eacute;", "&aelig;", "&AElig;", "&ocirc;", "&ouml;", "&ograve;", "&ucirc;", "&ugrave;",   // 144
    "&yuml;", "&Ouml;", "&Uuml;", "&cent;", "&pound;", "&yen;", nullptr, nullptr,               // 152
    "&aacute;", "&iacute;", "&oacute;", "&uacute;", "<sub>6</sub>", "<sub>5</sub>", "<sub>4</sub>",
    "<sub>3</sub>",                                                                             // 160
    "<sub>2</sub>", "<sub>1</sub>", "<sub>0</sub>", "&frac12;", "&frac14;", "<sub>9</sub>", "&laquo",
    "&raquo",                                                                                   // 168
    "&nbsp;", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                    // 176
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // 184
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // 192
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // 200
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // 208
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                     // 216
    "<sup>0</sup>", "<sup>1</sup>", "<sup>-</sup>", nullptr, "<sup>4</sup>", "<sup>5</sup>", "<sup>6</sup>",
    "<sup>7</sup>",                                                                             // 224
    "<sup>8</sup>", "<sup>9</sup>", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,       // 232
    nullptr, "&plusmn;", nullptr, nullptr, nullptr, nullptr, "&divide", nullptr,                // 240
    "&deg;", nullptr, "&middot;", nullptr, "<sup>3</sup>", "<sup>2</sup>", nullptr, "&nbsp;",   // 248
};

// A byte without an entity, as the character it shows in the ANSI code page
// that such pages were always read in (158 and 159 are the two of them
// outside Latin-1).
std::string numericReference(unsigned char c) {
    // 158 comes out as reference 382 and 159 as 376; another byte keeps its own number, so 180
    // stays 180.
    const unsigned code = c == 158 ? 0x17E : c == 159 ? 0x178 : c;
    return "&#" + std::to_string(code) + ";";
}

}  // namespace

// marks is kept as a bare pointer, so the caller must keep it alive until the export has run. With
// null, no markup from the text is let through.
HTMLExport::HTMLExport(MyMetaList& list, const LinkMarks* marks)
    : DocExportMetaEmission(list.layout == 1 ? 1 : 0), marks_(marks) {
    borrowList(&list);
}

// The base serves the line; this override works out where it began. A new record starts at its
// textCursor, and each later line starts just past the previous break tag. For two letters, the
// four-character tag and two more letters, the lines start at 0 and 6, and nextOffset_ ends at 8.
int HTMLExport::nextLine() {
    const DocMeta* record = current();
    // Records are told apart by address, so the cursor is read once on reaching a record, before
    // the base serves a line from it.
    if (record != servedRecord_) {
        servedRecord_ = record;
        nextOffset_ = record ? record->textCursor : 0;
    }
    lineOffset_ = nextOffset_;
    const int served = DocExportMetaEmission::nextLine();
    if (served && record) {
        const std::size_t end = record->text.find(brTag, lineOffset_);
        nextOffset_ = end == std::string::npos ? record->text.size() : end + brTag.size();
    }
    return served;
}

// Gives the length of the anchor that starts at this place, or 0 where the text is ordinary.
std::size_t HTMLExport::passedMarkupLength(std::string_view text, std::size_t at) {
    if (!marks_ || !current())
        return 0;
    // Only in the line served from the record, whose place in the record's
    // text is known.
    const std::string& served = servedLine();
    // The text may run on past the served line but must begin with it, otherwise at has no known
    // place in the record. With lineOffset_ 6 and at 3, the mark is looked up at 9.
    if (at >= served.size() || text.substr(0, served.size()) != served)
        return 0;
    const std::size_t length = marks_->markAt(current(), lineOffset_ + at);
    // An anchor that would run past the end of the served line counts as none.
    return length > 0 && at + length <= served.size() ? length : 0;
}

// Lifts a pending skip for one line and then restores it, so the skip still waits for the next
// text line and the page's own tags stay paired.
void HTMLExport::frameLine(const std::string& line) {
    const bool skip = skipNextLine;
    skipNextLine = false;
    appendLine(line);
    skipNextLine = skip;
}

void HTMLExport::beginDocument() {
    frameLine("<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    frameLine("<TITLE>\n</TITLE></HEAD><BODY><PRE style=\"font-family: Courier New; font-size: 8pt\">");
}

void HTMLExport::endDocument() {
    tableCell(9);
    frameLine("</BODY></HTML>");
}

// Ends the block that beginDocument opened. With no table open yet, the body then starts in one
// full-width cell, or in the right cell beside an empty left one.
std::string HTMLExport::endHeader() {
    frameLine("</font></PRE>");
    tableCell(singleColumn ? 4 : 2);
    return {};
}

// Second half of a change of table: the closing lines of the old table must already be out. Block
// 0 opens no new block.
void HTMLExport::openTable(const char* lastCell, int block) {
    if (blocks() && block != 0)
        openBlock(block, 4);
    frameLine(tableOpening);
    frameLine("  <tr>");
    frameLine(lastCell);
}

// States 1, 2 and 3 are the left, right and full-width cell, 0 is none and -1 a closed page. A
// title and its paragraph go from 2 to 1 to 2: the first step ends the row and starts a new one
// with a left cell, the second opens the right cell in that same row. Asking for the right or
// full-width cell while it is already open writes nothing.
void HTMLExport::tableCell(int which) {
    const auto lines = [this](int block, std::initializer_list<const char*> texts) {
        if (blocks())
            openBlock(block, 4);
        for (const char* t : texts)
            frameLine(t);
    };
    const int state = tableState;
    switch (which) {
    case 1:
        if (state == 0) {
            lines(-15, {tableOpening, "  <tr>", leftCell});
        } else if (state == 1) {
            // A left cell straight after a left cell: the old row first gets an empty right cell,
            // so that it keeps two columns.
            lines(-16, {"    </td>", "    <td></td>", "  </tr>", "  <tr>", leftCell});
        } else if (state == 2) {
            lines(-17, {"    </td>", "  </tr>", "  <tr>", leftCell});
        } else if (state == 3) {
            // Full-width cells have a table of their own, so a change between one and two columns
            // closes one table and opens another.
            lines(-24, {"    </td>", "  </tr>", "</table>"});
            openTable(leftCell, -15);
        }
        tableState = 1;
        break;
    case 2:
        if (state == 0) {
            lines(-18, {tableOpening, "  <tr>", emptyLeftCell, rightCell});
        } else if (state == 1) {
            lines(-19, {"    </td>", rightCell});
        } else if (state == 3) {
            lines(-24, {"    </td>", "  </tr>", "</table>"});
            // openTable takes a single last cell, but this row needs two, the empty left one and
            // the right one.
            if (blocks())
                openBlock(-18, 4);
            for (const char* t : {tableOpening, "  <tr>", emptyLeftCell, rightCell})
                frameLine(t);
        }
        tableState = 2;
        break;
    case 3:
        if (state == 0) {
            lines(-23, {tableOpening, "  <tr>", fullCell});
        } else if (state == 1) {
            lines(-13, {"    </td>", "    <td></td>", "  </tr>", "</table>"});
            openTable(fullCell, -23);
        } else if (state == 2) {
            lines(-14, {"    </td>", "  </tr>", "</table>"});
            openTable(fullCell, -23);
        }
        tableState = 3;
        break;
    case 0:
        if (state == 1)
            lines(-13, {"    </td>", "    <td></td>", "  </tr>", "</table>"});
        else if (state == 2)
            lines(-14, {"    </td>", "  </tr>", "</table>"});
        else if (state == 3)
            lines(-24, {"    </td>", "  </tr>", "</table>"});
        tableState = 0;
        break;
    case 4:
        // The cell stays open although the state goes back to 0. This is why 9 writes the closing
        // tags of a cell for state 0 too.
        if (state == 0)
            lines(-12, {tableOpening, "  <tr>", fullCell});
        tableState = 0;
        break;
    case 9:
        if (state == 0 || state == 3 || state == 4)
            lines(-20, {"    </td>", "  </tr>", "</table>"});
        else if (state == 1)
            lines(-21, {"    </td>", "    <td></td>", "  </tr>", "</table>"});
        else if (state == 2)
            lines(-22, {"    </td>", "  </tr>", "</table>"});
        else if (state == -1)
            for (const char* t : {"  </tr>", "</table>"})
                frameLine(t);
        tableState = -1;
        break;
    default:
        tableState = which;
        break;
    }
}

// Indents with non-breaking spaces, since ordinary leading blanks collapse outside a preformatted
// block. The width is the distance from the first tab stop less one: with stops at 1 and 5, n is 4
// and three spaces are written. The first stop itself gives no indent.
void HTMLExport::startParagraph(int kind, bool exact) {
    if (kind == -3 || kind == -2) {
        appendLine("&nbsp;<br>");
        return;
    }
    // kind - 1 indexes the tables below, so zero and the remaining negative kinds must stop here.
    if (kind < 1 || kind > 10)
        return;
    const std::size_t row = singleColumn ? 1 : 0;
    int target = kind;
    if (!exact)
        target += levelKeepFlags[row][static_cast<std::size_t>(kind - 1)];
    // Whatever the keep flag adds, the target must not pass the last tab stop, because it is an
    // index too.
    target = std::min(target, static_cast<int>(tabStopCount));
    const int n = tabStopColumns[row][static_cast<std::size_t>(target - 1)] - tabStopColumns[row][0];
    if (n > 1) {
        std::string indent;
        for (int i = 0; i < n - 1; ++i)
            indent += "&nbsp;";
        appendLine(indent);
    }
}

std::string HTMLExport::characterText(unsigned char c) {
    if (c < 32)
        return " ";
    if (c < 128) {
        switch (c) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '[': return "<FONT COLOR=RED>[</FONT>";
        case ']': return "<FONT COLOR=RED>]</FONT>";
        case 127: return "&#127;";
        default: return std::string(1, static_cast<char>(c));
        }
    }
    // c is at least 128 here, so the index runs from 0 to 127: 130 takes entry 2, the e with an
    // acute accent, while 158 has no entry and becomes a number.
    const char* entity = upperEntities[c - 128u];
    return entity ? std::string(entity) : numericReference(c);
}

// Writes just the tags that differ between two attribute sets. Only the low byte counts, with
// value 1 for bold and 2 for underline: going from 1 to 3 adds the opening underline tag and
// returns 3, going back adds its closing tag. If the low bytes agree, the old state is returned
// whole.
int HTMLExport::attributeChange(std::string& target, int state, int bits, bool flush) {
    const int oldBits = state & 0xFF;
    const int newBits = bits & 0xFF;
    if (oldBits == newBits)
        return state;
    bool opened = false;
    if ((oldBits & 2) && !(newBits & 2))
        target += "</U>";
    if (!(oldBits & 2) && (newBits & 2)) {
        target += "<U>";
        opened = true;
    }
    if ((oldBits & 1) && !(newBits & 1))
        target += "</B>";
    if (!(oldBits & 1) && (newBits & 1)) {
        target += "<B>";
        opened = true;
    }
    // With flush, a newly opened tag goes out at once together with what target already held.
    // Target is then emptied so that the same text is not written twice.
    if (opened && flush) {
        appendLine(target);
        target.clear();
    }
    return bits;
}

void HTMLExport::openMark(std::string& out, int kind) {
    if (kind == -1)
        out += "<FONT COLOR=BLUE>";
    else if (kind == -4)
        out += "<FONT COLOR=RED>";
}

void HTMLExport::openGroup(std::string&, int state, int) {
    stack_.push(state);
}

// Returns to the attributes that openGroup saved. A group opened in state 1 and closed in state 3
// gets the closing underline tag and returns 1. A saved 255 counts as no attributes, while a
// current state of 255 comes back unchanged and without tags.
int HTMLExport::closeGroup(std::string& out, int state) {
    const int popped = stack_.pop();
    skipNextLine = true;
    if (state == 255)
        return 255;
    return attributeChange(out, state, popped == 255 ? 0 : popped, false);
}

bool HTMLExport::closeMark(std::string& out, int kind) {
    if (kind == -1 || kind == -4) {
        out += "</FONT>";
        return true;
    }
    return false;
}

// The tags go through frameLine so that a pending skip cannot swallow one half of a pair.
// endRecord closes them in reverse order, so the two methods must be changed together.
void HTMLExport::beginRecord() {
    const DocMeta* record = current();
    if (!record)
        return;
    if (record->compareState == stateDeleted)
        frameLine("<strike><font color=\"#800080\">");
    else if (record->compareState == stateAdded)
        frameLine("<font color=\"#006600\"><strong><em>");
}

void HTMLExport::endRecord() {
    const DocMeta* record = current();
    if (!record)
        return;
    if (record->compareState == stateDeleted)
        frameLine("</font></strike>");
    else if (record->compareState == stateAdded)
        frameLine("</em></strong></font>");
}

// The new state is not handed back, so the caller has to carry on with 0 itself.
void HTMLExport::resetAttributes(std::string& out, int state) {
    attributeChange(out, state, 0, false);
}

void HTMLExport::titleLineBreak(std::string&, int) {
    skipNextLine = true;
}

// Fills the number up to four places: a width of 2 adds two spaces, a width of 4 or more adds
// none.
void HTMLExport::numberGap(std::string& out, int numberWidth) {
    for (int i = numberWidth; i < 4 && numberWidth <= 3; ++i)
        out += "&nbsp;";
}

void HTMLExport::lineBreak(std::string& out) {
    out += brTag;
}

void HTMLExport::paragraphEnd(std::string& out) {
    out += brTag;
}

void HTMLExport::beginPart(std::string&) {
    skipNextLine = true;
}

void HTMLExport::pageNumber(int flag, std::string& out) {
    out += std::to_string(flag);
}

}  // namespace orvalin::text
