// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF export's prologue: the RTF header, font table, style sheet (Normal
// and the sixteen paragraph styles 17-19 and 21-33), colour table,
// information group and, for automatic numbering, the list table. Building
// the styles also fills the column table and the paragraph-property texts
// that the body's paragraph starts use.
#include "sectiontext/export/WordExport.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <cstdio>

namespace orvalin::text {

namespace {

// "\fi%d\li%d\ri0\sb%d\sa%d"
std::string indents(int firstIndent, int left, int before, int after) {
    // A negative firstIndent gives a hanging indent. The 16 fixed characters and four 32-bit ints
    // of at most 11 characters each come to 60, so the buffer cannot cut the text short.
    char buf[96];
    std::snprintf(buf, sizeof buf, "\\fi%d\\li%d\\ri0\\sb%d\\sa%d", firstIndent, left, before, after);
    return buf;
}

std::string tab(int twips) {
    return "\\tx" + std::to_string(twips);
}

}  // namespace

// Leaves the outer rtf1 group open for the body; each other group opened here is also closed here.
// The numbering flag, layout kind and column mode steer nearly every style, so they must be
// settled before the call.
void WordExport::beginDocument() {
    WordExportRTFSettings& s = settings_;
    const bool projectFont = hasProjectFont();
    // f refers to fontIdInUse itself, so that setting must not change while the styles are being
    // written.
    const std::string& f = s.fontIdInUse = projectFont ? s.projectFontId : s.mainFontId;
    s.fontIdOfText = f;
    // RTF counts font sizes in half-points: 24 and 20 stand for 12 and 10 points. A half-point is
    // 10 twips, so ts * 10 below is the height of one text line, 200 twips at 10 points.
    const int hs = projectFont ? 2 * s.projectFontSize : 24;
    const int ts = projectFont ? 2 * s.projectFontSize : 20;
    s.headerSize = s.partSize = s.titleSize = "\\fs" + std::to_string(hs);
    s.baseSize = s.textSize = s.noteSize = "\\fs" + std::to_string(ts);

    const int o = singleColumn ? 1 : 0;
    const int k = s.layoutKind;
    const bool n = numbered();
    const auto row = static_cast<std::size_t>(k);
    // Positions in these tables are character columns of 144 twips, ten to the inch. In the table
    // layout they are counted from the row's first tab stop, hence the q taken off each one; in a
    // single column they count from 0.
    const int q = o == 1 ? 0 : tabStopColumns[row][0];
    const int a = rtfColumnBases[0][row];
    const int b = rtfColumnBases[1][row];
    const int p = rtfColumnBases[2][row];
    const auto bold = [](int on) { return on ? "\\b" : ""; };
    const auto underline = [](int on) { return on ? "\\ul" : ""; };

    thirdCell_ = o == 0 ? "\\intbl" : "";
    appendLine("{\\rtf1\\ansi \\deff11\\deflang1033");
    appendLine("{\\fonttbl");
    appendLine("{" + s.mainFontId + "\\fmodern\\fcharset0\\fprq1 " + rtfText(s.defaultFontName) + ";}");
    if (projectFont)
        appendLine("{" + s.projectFontId + "\\fmodern\\fcharset0\\fprq1 " + rtfText(s.projectFontName) + ";}");
    appendLine("}");
    appendLine("{\\stylesheet{\\widctlpar \\f4" + s.baseSize + " \\snext0 Normal;}");
    appendLine("{\\*\\cs10 \\additive Default Paragraph Font;}");
    appendLine("{\\s17\\nowidctlpar " + f + s.baseSize + " \\sbasedon0\\snext17 FontBase;}");

    // 18 SpecNote
    {
        const int left = (a - q) * 144;
        // In the table layout the tab stands 5 columns, or 720 twips, beyond the indent. In a
        // single column it falls on the indent itself.
        noteTab_ = (o == 0 ? a + 5 - q : a - q) * 144;
        const int before = o == 1 ? ((k == 2 || n) ? ts * 10 : 0) : (n ? hs * 10 : 0);
        paragraphProps_[5] = "\\s18" + indents(0, left, before, 0) + "\\nowidctlpar";
        appendLine("{" + paragraphProps_[5] + tab(noteTab_) + " " + f + s.noteSize +
                   (choices_.noteHidden ? "\\v" : "") + " \\sbasedon17\\snext18 SpecNote;}");
    }

    // 19 Title
    {
        int hanging = 0, left = 0, before = 0, after = 0;
        titleTabTwips_ = 720;
        // In a single column hanging equals left, so the first line starts at the margin and
        // wrapped lines at 720 or 1440 twips. Kind 2 puts its space before the title; the other
        // kinds put it after, and only without automatic numbering.
        if (o == 1) {
            if (k == 2) {
                hanging = left = 720;
                before = hs * 10;
            } else {
                hanging = left = 1440;
                after = n ? 0 : ts * 10;
            }
        } else {
            left = (b - q) * 144;
            before = n ? hs * 10 : 0;
        }
        paragraphProps_[0] = "\\s19" + indents(-hanging, left, before, after) + "\\nowidctlpar";
        std::string titleTab;
        if (o == 1)
            titleTab = tab(titleTabTwips_);
        else if (s.titleTabFlag)
            titleTab = s.titleTab;
        // ilvl counts from 0, so ilvl1 ties the title to the second list level written below;
        // PartName takes ilvl0.
        appendLine("{" + paragraphProps_[0] + (n ? " \\ls1\\ilvl1 " : " ") + f + s.titleSize +
                   bold(choices_.articleBold) + underline(choices_.articleUnderlined) + titleTab +
                   " \\sbasedon17\\snext19" + (n ? " KRVTitle;}" : " Title;}"));
    }

    // 21-30 P1 to P10
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int t = tabStopColumns[row][i];
        // A keep flag of 0 leaves c equal to t, so nothing hangs; a flag of 1 moves the text to
        // the next stop. With stops 10 and 15 and flag 1, a single column gives hanging 720, left
        // 2160 and tab 1440: the first line starts at 1440 and wraps to 2160. Each table row needs
        // one stop more than there are columns, because stop i + 1 is read.
        const int c = tabStopColumns[row][i + levelKeepFlags[row][i]];
        Column& col = columns_[i];
        col.hanging = (c - t) * 144;
        col.left = (c - q) * 144;
        col.tab = (o == 0 ? tabStopColumns[row][i + 1] - q : t - q) * 144;
        int before = 0;
        if (i == 0) {
            if (o == 1 && (k == 2 || n))
                before = ts * 10;
            else if (o == 0 && n)
                before = hs * 10;
        }
        // Unlike the texts kept for the other styles, this one holds only the indents; the style
        // number and nowidctlpar are added to the definition alone.
        paragraphProps_[6 + i] = indents(-col.hanging, col.left, before, 0);
        const int style = 21 + static_cast<int>(i);
        std::string line = "{\\s" + std::to_string(style) + paragraphProps_[6 + i] + "\\nowidctlpar" + tab(col.tab);
        // P1 to P6 take list levels 2 to 7, after PartName on 0 and the title on 1.
        if (n && i <= 5)
            line += "\\ls1\\ilvl" + std::to_string(i + 2);
        line += " " + f + s.textSize + " \\sbasedon17\\snext" + std::to_string(style) + " P" + std::to_string(i + 1) +
                ";}";
        appendLine(line);
    }

    // 31 KRVHdr
    appendLine("{\\s31\\nowidctlpar" + f + s.headerSize + bold(choices_.headerBold) +
               " \\sbasedon17\\snext31 KRVHdr;}");

    // 32 PartName
    {
        const int left = (p - q) * 144;
        partTab_ = (p - q + 5) * 144;
        // With the default sizes a single column gives 480 twips for kind 2, 440 when numbered and
        // 240 otherwise.
        int before = 0;
        if (o == 1)
            before = k == 2 ? hs * 20 : (n ? (hs + ts) * 10 : hs * 10);
        else
            before = n ? hs * 10 : 0;
        paragraphProps_[1] = "\\s32" + indents(0, left, before, 0) + "\\nowidctlpar";
        appendLine("{" + paragraphProps_[1] + tab(partTab_) + " \\keepn\\nowidctlpar " + (n ? "\\ls1\\ilvl0 " : "") +
                   f + s.partSize + bold(choices_.partBold) + underline(choices_.partUnderlined) +
                   " \\sbasedon17\\snext32 PartName;}");
    }

    // 33 Other, closing the style sheet
    paragraphProps_[2] = "\\s33\\nowidctlpar" + indents(0, 0, k == 2 ? ts * 10 : 0, 0);
    appendLine("{" + paragraphProps_[2] + " " + f + s.textSize + " \\sbasedon17\\snext33 Other;}}");

    // Colours are referred to by position. The leading semicolon is entry 0, the automatic colour,
    // so black is entry 1, which the list levels name in brdrcf1, chcfpat1 and chcbpat1. Inserting
    // an entry would shift those after it.
    appendLines({"{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;",
                 "\\red0\\green255\\blue0;",
                 "\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;",
                 "\\red255\\green255\\blue255;\\red0\\green0\\blue128;\\red0\\green128\\blue128;",
                 "\\red0\\green128\\blue0;\\red128\\green0\\blue128;\\red128\\green0\\blue0;",
                 "\\red128\\green128\\blue0;\\red128\\green128\\blue128;\\red192\\green192\\blue192;}"});

    appendLine("{\\info{\\title " + rtfText(s.documentTitle) + "}{\\keywords " +
               (n ? "OutlineNumbers" : "ManualNumbers") + "}{\\doccomm Generated by Halvorn Technology Inc.}" +
               (o == 1 ? "{\\*\\category CSCFormat}}" : "{\\*\\category KRVFormat}}"));

    // Without numbering no style names ls1, so no list table is needed.
    if (!n)
        return;
    const std::string levelEnd = "\\chbrdr\\brdrnone\\brdrcf1 \\chshdng0\\chcfpat1\\chcbpat1\\fbias0 ";
    appendLine("{\\*\\listtable{\\list\\listtemplateid-724983987");
    // In leveltext the first byte is the length and \'00 the place of this level's number;
    // levelnumbers gives that place's position. "PART " is 5 characters plus the number, so both
    // are 6; "PARTIE " gives 8. A changed word needs both bytes changed.
    std::string level1 =
        "{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow2\\levelstartat1\\levelspace0\\levelindent0";
    if (k == 2)
        level1 += "{\\leveltext\\'01\\'00;}{\\levelnumbers\\'01;}";
    else if (french)
        level1 += "{\\leveltext\\'08PARTIE \\'00;}{\\levelnumbers\\'08;}";
    else
        level1 += "{\\leveltext\\'06PART \\'00;}{\\levelnumbers\\'06;}";
    level1 += "\\b0\\i0" + f + s.partSize + bold(choices_.partBold) + underline(choices_.partUnderlined) + levelEnd +
              "\\s32\\fi0\\li0\\keepn }";
    appendLine(level1);
    std::string level2 = "{";
    // Number format 22 pads with a leading zero, so the second title of part 1 reads 1.02 for kind
    // 2 and 1.2 otherwise. The text is 3 long, with numbers at positions 1 and 3.
    level2 += k == 2 ? "\\listlevel\\levelnfc22\\levelnfcn22\\leveljc0\\leveljcn0\\levelfollow2\\levelstartat1"
                     : "\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow2\\levelstartat1";
    level2 += "\\levellegal\\levelspace0\\levelindent0{\\leveltext\\'03\\'00.\\'01;}{\\levelnumbers\\'01\\'03;}\\b0\\i0" +
              f + s.titleSize + (s.titleTabFlag ? s.titleTab : "") + bold(choices_.articleBold) +
              underline(choices_.articleUnderlined) + levelEnd + "\\s19\\fi0\\li0 }";
    appendLine(level2);
    // Each of these levels shows a dot and its own number, such as .1, followed by a tab. Level 2
    // stays at the margin with its tab at 720; level 3 gets left 1440 and first -720, so its
    // number starts at 720. The single hex digit in the format limits j to 9.
    for (int j = 2; j <= 8; ++j) {
        const int first = j == 2 ? 0 : -720;
        const int left = j == 2 ? 0 : (j - 1) * 720;
        const int levelTab = j == 2 ? 720 : (j - 1) * 720;
        char head[256];
        std::snprintf(head, sizeof head,
                      "{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace0"
                      "\\levelindent0{\\leveltext\\'02.\\'0%d;}{\\levelnumbers\\'02;}\\b0\\i0",
                      j);
        char tail[160];
        std::snprintf(tail, sizeof tail, "\\s%2.2d\\fi%d\\li%d\\jclisttab\\tx%d }", 19 + j, first, left, levelTab);
        appendLine(head + f + s.textSize + levelEnd + tail);
    }
    appendLine("{\\listname HWXWORD;}\\listid9837987398}}");
    // The override links ls1, used by the styles, to the list through its listid, so both lines
    // must carry the same id.
    appendLine("{\\*\\listoverridetable{\\listoverride\\listid9837987398\\listoverridecount0\\ls1}}");
}

}  // namespace orvalin::text
