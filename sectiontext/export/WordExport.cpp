// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/export/WordExport.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::text {

namespace {

// Turns a section's text into RTF lines by answering the events that the DocExport driver raises.
// exportSection loads the text, lets the driver run and copies the collected lines out; event
// methods either append whole lines or add to the string being built. tableState says which table
// cell is open. Three members carry work to a later event: pending_ holds a font run for the next
// paragraph end, extraGroups_ counts braces closeGroup still owes, and noBlank_ stops finishLine
// once from adding its blank.
constexpr int kindTitle = -6;
constexpr int kindPart = -5;
constexpr int kindOther = -4;
constexpr int kindNote = -1;

// Cell edges in twips. The right edge, 10224, is also the right tab of the formatted two-column
// header, so the two must change together.
constexpr std::string_view rowDefinition = "\\trowd \\trleft0\\cellx3312\\cellx10224";

// startParagraph relies on both limits: it indexes columns_ with kind - 1 (ten entries) and
// paragraphProps_ with 5 + kind (sixteen entries, so 15 is the last).
bool isLevel(int kind) {
    return kind >= 1 && kind <= 10;
}

void cutTrailingBlanks(std::string& s) {
    const std::size_t last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
}

void cutLeadingBlanks(std::string& s) {
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
}

// Upper-cases the letters of RTF text; control words keep their form, and an
// escaped ANSI small letter becomes its capital.
void upperCaseRtf(std::string& s) {
    // Each pass consumes one unit: a plain character, an escaped byte, a control word with its
    // number, or an escaped symbol. RTF control words are case-sensitive, so \fs20 abc has to
    // become \fs20 ABC.
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            if (s[i] >= 'a' && s[i] <= 'z')
                s[i] = static_cast<char>(s[i] - 'a' + 'A');
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            break;
        const char next = s[i + 1];
        if (next == '\'' && i + 3 < s.size() && hexDigitValue(s[i + 2]) >= 0 && hexDigitValue(s[i + 3]) >= 0) {
            const int a = hexDigitValue(s[i + 2]) * 16 + hexDigitValue(s[i + 3]);
            // Capitals lie 0x20 below their small letters here, so \'e9 becomes \'c9. 0xf7 is the
            // division sign and 0xff has its capital elsewhere, so both stay.
            if (a >= 0xe0 && a <= 0xfe && a != 0xf7) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%x", a - 0x20);
                s[i + 2] = hex[0];
                s[i + 3] = hex[1];
            }
            i += 4;
        } else if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
            i += 1;
            while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
                ++i;
            if (i < s.size() && s[i] == '-')
                ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                ++i;
        } else {
            i += 2;  // an escaped symbol
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

WordExportRTFSettings::WordExportRTFSettings() : defaultFontName(text::defaultFontName), defaultFontSize(text::defaultFontSize) {}

// Counts 144 twips, a tenth of an inch, per column from the first tab at 3744: c = 10 gives 5184
// and c = 28 gives 7776. Wider items get the default stop.
void WordExportRTFSettings::setColumnTab(int c) {
    headerTabs[1] = "\\tx" + std::to_string(c > 28 ? 7920 : 3744 + 144 * c);
}

// ---------------------------------------------------------------------------
// Construction and running

WordExport::WordExport(const WordExportChoices& choices, int textLayout, bool frenchText, std::string fontName,
                       int fontSize)
    : DocExport(choices.cscPageLayout != 0 ? 1 : 0, textLayout == 1 ? 1 : 0), choices_(choices) {
    french = frenchText;
    omitSectionEnd = choices.sendEndOfSection == 0;
    settings_.documentTitle = choices.title;
    settings_.formattedHeader = choices.headerFormat;
    settings_.layoutKind = std::clamp(choices.layoutKind, 0, 2);
    if (!fontName.empty()) {
        settings_.projectFontName = std::move(fontName);
        settings_.projectFontSize = fontSize > 0 ? fontSize : defaultFontSize;
    }
    setHdrLayoutDefaults(defaultLayout_);
    setHdrLayoutItems(defaultLayout_, kHdrKindKRV, false);
    // The data is copied and the pointer turned to the copy, because formattedHeaderLine may fill
    // projectLine2 and the caller's data must stay as it was. The layout is not copied, so it has
    // to outlive the export.
    if (choices.headerData) {
        headerCopy_ = *choices.headerData;
        choices_.headerData = &headerCopy_;
    }
}

// The old lines are cleared first, so a run that returns -1 leaves the caller an empty list. A
// view with a null data pointer is replaced before it becomes the buffer.
int WordExport::exportSection(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    setBuffer(text.data() ? text : std::string_view("", 0));
    makeOutput();
    makeBlocks();
    if (exportText(true) == 0)
        return -1;
    lines.assign(output()->lines.begin(), output()->lines.end());
    return 0;
}

int WordExport::currentKind() const {
    return currentBlock() ? currentBlock()->kind : blockKind();
}

void WordExport::appendLines(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines)
        appendLine(std::string(line));
}

std::string WordExport::emphasis(int bold, int underlined) const {
    if (bold && underlined)
        return "\\b\\ul ";
    if (bold)
        return "\\b ";
    if (underlined)
        return "\\ul ";
    return {};
}

std::string WordExport::rtfText(std::string_view oemText) {
    std::string out;
    for (char c : oemText)
        out += characterText(static_cast<unsigned char>(c));
    return out;
}

// ---------------------------------------------------------------------------
// Events

void WordExport::endDocument() {
    if (twoColumn())
        tableCell(0);
    appendLine("\\sect}");
}

// In two columns the whole run of trailing blanks gives way to one tab, and true reports it; in
// one column the blanks are just dropped.
bool WordExport::keepTrailingBlank(std::string& out) {
    cutTrailingBlanks(out);
    if (!twoColumn())
        return false;
    out += "\\tab ";
    return true;
}

void WordExport::blankLine() {
    if (settings_.layoutKind != 2)
        DocExport::blankLine();
}

// Moves between no open row (0), left cell (1) and right cell (2), writing the ends that the
// current state still owes. From 1 to 1 both cells and the row are closed; from 0 to 2 an empty
// left cell is written first; from 2 to 2 nothing is written, so text stays in its cell. The row
// definition is written only when leaving state 0, since RTF rows keep the last one until a new
// \trowd.
void WordExport::tableCell(int which) {
    const std::string q = "\\pard\\plain\\nowidctlpar" + thirdCell_;
    const auto closeBoth = [&] { appendLines({q, "{\\cell}", q, "{\\cell}", q, "{\\row}"}); };
    const auto closeRight = [&] { appendLines({q, "{\\cell}", q, "{\\row}"}); };
    switch (which) {
    case 0:
    case 1:
        if (which == 1 && tableState == 0)
            appendLine(std::string(rowDefinition));
        else if (tableState == 1)
            closeBoth();
        else if (tableState == 2)
            closeRight();
        tableState = which;
        break;
    case 2:
        if (tableState == 0)
            appendLines({rowDefinition, q, "{\\cell}"});
        else if (tableState == 1)
            appendLines({q, "{\\cell}"});
        tableState = 2;
        break;
    default:
        tableState = which;
        break;
    }
}

void WordExport::startParagraph(int kind, bool /*exact*/) {
    const std::string p = "\\pard\\plain";
    const std::string& x = thirdCell_;
    // For kind 3 this gives style 23, list level 4, the properties at index 8 and the tab of
    // columns_[2]. List levels start at 2 because part headings and titles use \ilvl0 and \ilvl1.
    const auto levelLine = [&](int k) {
        std::string line = p + "\\s" + std::to_string(20 + k);
        if (numbered())
            line += "\\ls1\\ilvl" + std::to_string(k + 1);
        line += paragraphProps_[static_cast<std::size_t>(5 + k)] + "\\nowidctlpar" + x + "\\tx" +
                std::to_string(columns_[static_cast<std::size_t>(k - 1)].tab);
        return line;
    };
    const auto noteLine = [&] {
        return p + paragraphProps_[5] + x + "\\tx" + std::to_string(noteTab_);
    };
    const std::string baseLine = "\\pard\\plain\\s17\\widctlpar" + x;
    if (isLevel(kind)) {
        appendLine(levelLine(kind));
        return;
    }
    switch (kind) {
    case kindTitle: appendLine(p + paragraphProps_[0] + x); break;
    case kindPart: appendLine(p + paragraphProps_[1] + x + "\\keepn"); break;
    case kindOther: appendLine(p + paragraphProps_[2] + "\\qc"); break;
    case -2: appendLine(p + settings_.fontIdInUse + settings_.textSize + "\\widctlpar"); break;
    case kindNote: appendLine(noteLine()); break;
    case 0:
    case -3:
        // In the right cell these kinds take the form of the block they stand in. With list
        // numbering on, the level line is avoided, because its \ls1\ilvl would give this text a
        // list number of its own.
        if (tableState != 2)
            appendLine(baseLine);
        else if (blockKind() == kindNote)
            appendLine(noteLine());
        else if (numbered() || !isLevel(blockKind()))
            appendLine(baseLine);
        else
            appendLine(levelLine(blockKind()));
        break;
    default: break;
    }
}

void WordExport::sectionEnd(std::string& out) {
    if (choices_.endOfSectionBold)
        out += "\\b ";
    out += french ? "FIN DE SECTION" : "END OF SECTION";
}

std::string WordExport::characterText(unsigned char c) {
    if (inHeaderLine_) {
        // The tab the header pre-scan put in: one tab byte and four fillers,
        // as wide as the control word it stands for.
        if (c == '\t')
            return "\\tab ";
        if (c == 0x1F)
            return {};
    }
    if (c <= 32)
        return " ";
    if (c == hardSpaceCode)
        return "\\~";
    if (c < 128) {
        if (c == '\\' || c == '{' || c == '}')
            return std::string{'\\', static_cast<char>(c)};
        return std::string(1, static_cast<char>(c));
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\'%x", toAnsi(c));
    return hex;
}

// The emphasis goes into the text being built. It is never flushed as a line
// of its own: inside a line that would put the words ahead of what the line
// still holds in front of them (a paragraph number's tab).
int WordExport::attributeChange(std::string& target, int state, int bits, bool /*flush*/) {
    // In state and bits, 1 is bold and 2 is underlined. Only the low byte decides whether anything
    // has changed.
    if ((state & 0xFF) == (bits & 0xFF))
        return state;
    const int kind = blockKind();
    const bool emphasised = kind == kindPart || kind == kindTitle || kind == kindNote;
    // Closing codes come before opening ones. In a note with only noteBold chosen, the underline
    // bit is shown as bold, so going from 1 to 2 writes \b0 and then \b; in the other order the
    // \b0 would cancel the bold just set.
    if ((state & 2) && !(bits & 2)) {
        if (kind == kindNote) {
            if (choices_.noteBold && choices_.noteUnderlined)
                target += "\\ul0\\b0 ";
            else if (choices_.noteBold)
                target += "\\b0 ";
            else if (choices_.noteUnderlined)
                target += "\\ul0 ";
        } else {
            target += "\\ul0 ";
        }
    }
    if ((state & 1) && !(bits & 1))
        target += "\\b0 ";
    if (!(state & 2) && (bits & 2)) {
        if (emphasised) {
            if (kind == kindPart)
                target += emphasis(choices_.partBold, choices_.partUnderlined);
            else if (kind == kindTitle)
                target += emphasis(choices_.articleBold, choices_.articleUnderlined);
            else
                target += emphasis(choices_.noteBold, choices_.noteUnderlined);
        } else {
            target += "\\ul ";
        }
    }
    if (!(state & 1) && (bits & 1))
        target += "\\b ";
    return bits;
}

// A title gets the brace alone, because beginTitle writes its font and size. State 254 leaves the
// brace out, but closeGroup writes one whatever the state, so pairing the two needs a group that
// is already open.
void WordExport::openGroup(std::string& out, int state, int kind) {
    if (state != 254)
        out += "{";
    const std::string& f = settings_.fontIdInUse;
    if (kind == kindPart) {
        // blankParagraph passes 0, so that an empty part heading takes no list number and does not
        // leave noBlank_ set for the next finished line.
        if (state != 0) {
            if (numbered())
                out += "\\ls1\\ilvl0";
            if (twoColumn())
                noBlank_ = true;
        }
        // The blank ends the size's control word before the heading's text.
        out += f + settings_.partSize + " ";
    } else if (kind == kindNote) {
        out += f + settings_.noteSize;
        if (choices_.noteHidden)
            out += "\\v";
        out += " ";
    } else if (kind == kindOther) {
        out += f + settings_.titleSize + " ";
    } else if (isLevel(kind)) {
        out += f + settings_.textSize + " ";
    }
}

// Adds a brace for each group that paragraphEndAlias opened and clears the count: after one such
// call this writes }}, and the next close is single again.
int WordExport::closeGroup(std::string& out, int state) {
    out += "}";
    out.append(static_cast<std::size_t>(extraGroups_), '}');
    extraGroups_ = 0;
    return state;
}

// Capitals are applied to the RTF line with its control words already in it, which is why
// upperCaseRtf has to step over them.
void WordExport::finishLine(std::string& out) {
    if (currentKind() == kindTitle && choices_.articleUppercase)
        upperCaseRtf(out);
    if (noBlank_)
        noBlank_ = false;
    else
        out += " ";
}

// A line that ends bold or underlined closes its emphasis, so that it does
// not run on into the next line of the paragraph, which starts plain.
void WordExport::resetAttributes(std::string& out, int state) {
    attributeChange(out, state, 0, false);
}

void WordExport::titleLineBreak(std::string& out, int /*index*/) {
    if (twoColumn())
        out += settings_.fontIdInUse + settings_.titleSize + "\\line";
}

void WordExport::numberGap(std::string& out, int /*numberWidth*/) {
    if (numbered())
        noBlank_ = true;
    else
        out += "\\tab";
}

// A single-column title or part first loses blanks at the end of its last text line, in the block
// and in the output list alike. A font run waiting in pending_ goes just ahead of \par, so that
// the paragraph mark takes that font.
void WordExport::paragraphEnd(std::string& out) {
    const int kind = currentKind();
    DocStrs* block = currentBlock();
    if (!twoColumn() && block && !block->empty() && (kind == kindTitle || kind == kindPart)) {
        // The block's last line, or the one before it when the last is empty;
        // the output holds the same line at the same distance from its end.
        auto line = std::prev(block->lines.end());
        std::size_t back = 0;
        if (line->empty() && line != block->lines.begin()) {
            --line;
            back = 1;
        }
        DEList* list = output();
        std::string* outputLine = nullptr;
        // With back = 1 and only one output line there is nothing to step back to, so the pointer
        // stays null and the loop skips it.
        if (list && list->size() > back)
            outputLine = &*std::prev(list->lines.end(), static_cast<std::ptrdiff_t>(back + 1));
        const bool cut = (kind == kindPart && numbered()) || (kind == kindTitle && numbered() && settings_.layoutKind == 2);
        for (std::string* s : {&*line, outputLine}) {
            if (!s)
                continue;
            if (cut)
                cutTrailingBlanks(*s);
            else if (!s->empty() && s->back() == ' ')
                s->pop_back();
        }
    }
    out += pending_ + "\\par";
    pending_.clear();
}

// Ends one paragraph and opens a group for the next in the same string. pending_ is filled after
// the call to paragraphEnd, which would otherwise write and clear it too early. The brace is
// counted in extraGroups_, so a closeGroup must follow. With list numbering nothing is written.
void WordExport::paragraphEndAlias(std::string& out) {
    if (numbered())
        return;
    paragraphEnd(out);
    out += "\n{";
    ++extraGroups_;
    const int kind = blockKind();
    if (kind == kindNote)
        out += paragraphProps_[5];
    else if (isLevel(kind))
        out += paragraphProps_[static_cast<std::size_t>(5 + kind)];
    pending_ = settings_.fontIdInUse + settings_.textSize + " ";
}

void WordExport::beginPart(std::string& /*out*/) {
    skipNextLine = true;
}

// Numbered single-column titles get their emphasis here, as firstLinePrefix adds it only to
// unnumbered ones. The closing blank ends the last control word, whichever branch wrote it.
void WordExport::beginTitle(std::string& out) {
    if (numbered())
        out += "\\ls1\\ilvl1";
    out += settings_.fontIdInUse + settings_.titleSize;
    if (!twoColumn()) {
        if (numbered()) {
            if (choices_.articleBold)
                out += "\\b";
            if (choices_.articleUnderlined)
                out += "\\ul";
        }
        out += "\\tx" + std::to_string(titleTabTwips_);
    } else {
        if (choices_.articleBold)
            out += "\\b";
        if (settings_.titleTabFlag)
            out += settings_.titleTab;
    }
    out += " ";
}

void WordExport::afterHeaderLine() {
    appendLine("\\par");
}

// Goes by blockKind and not by the argument. Where the group methods are used, an empty paragraph
// also uses up a waiting pending_ and any extra braces.
void WordExport::blankParagraph(int /*kind*/) {
    const int kind = blockKind();
    const auto titleForm = [&](int groupKind, int state) {
        std::string s;
        openGroup(s, state, groupKind);
        paragraphEnd(s);
        closeGroup(s, state);
        appendLine(s);
    };
    if (kind == kindTitle || kind == kindNote)
        titleForm(kind, 255);
    else if (kind == kindPart)
        titleForm(kind, 0);
    else if (kind == kindOther || isLevel(kind)) {
        if (tableState == 2)
            titleForm(kindTitle, 255);
        else
            appendLine("{\\par}");
    }
}

// Fits the start of a first line to the numbering in use. With list numbering the number typed in
// a title or part heading is removed, because the list prints its own. The result tells only
// whether list numbering is on, not whether out was changed.
bool WordExport::firstLinePrefix(std::string& out) {
    const int kind = currentKind();
    const int k = settings_.layoutKind;
    std::string token;
    if (kind == kindTitle) {
        if (numbered()) {
            out.erase(0, std::min(firstToken(token, out), out.size()));
            if (hasProjectFont())
                out.insert(out.begin(), ' ');
            ++blankSkip;
            if (k == 2) {
                cutLeadingBlanks(out);
                out.insert(0, "\\tab ");
            }
        } else if (!twoColumn() && k == 2) {
            const std::size_t after = std::min(firstToken(token, out), out.size());
            const std::size_t dot = token.find('.');
            // A single digit after the period is padded to two: 2.3 becomes 2.03, while 2.10
            // stays.
            if (dot != std::string::npos && token.size() - dot - 1 == 1)
                token.insert(dot + 1, "0");
            out = token + "\\tab" + out.substr(after);
        } else {
            if (hasProjectFont()) {
                // Doubles the first blank if it stands alone. This has to come before the emphasis
                // is inserted, as that text brings a blank of its own.
                const std::size_t blank = out.find(' ');
                if (blank != std::string::npos && (blank + 1 >= out.size() || out[blank + 1] != ' '))
                    out.insert(blank, " ");
            }
            if (!twoColumn()) {
                std::string lead;
                if (choices_.articleBold)
                    lead += "\\b";
                if (choices_.articleUnderlined)
                    lead += "\\ul";
                out.insert(0, lead + " ");
            }
        }
    } else if (kind == kindPart) {
        if (numbered()) {
            const std::string upper = french ? "PARTIE" : "PART";
            const std::size_t word = out.find(upper);
            const std::size_t stop = readPartNumber(token, out, french, false);
            // Erases from the heading word to the end of its number. The test also keeps the
            // length from wrapping round when stop lies before the word.
            if (word != std::string::npos && stop > word)
                out.erase(word, stop - word);
            cutTrailingBlanks(out);
            ++blankSkip;
            if (k == 2) {
                std::erase(out, '-');
                cutLeadingBlanks(out);
                out.insert(0, "\\tab ");
            }
        } else if (k == 2) {
            const std::size_t stop = readPartNumber(token, out, french, true);
            if (stop > 0)
                out = token + "\\tab " + out.substr(std::min(stop, out.size()));
        }
    } else if (kind == kindNote) {
        if (numbered())
            ++blankSkip;
    } else if (kind >= 1) {
        if (numbered()) {
            // Only a token that begins with a period, such as .1, is taken for a typed number;
            // other text is kept.
            if (out.starts_with('.'))
                out.erase(0, std::min(firstTokenSkipBlanks(token, out), out.size()));
            ++blankSkip;
        }
    }
    return numbered();
}

}  // namespace orvalin::text
