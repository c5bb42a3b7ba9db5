/*
 * Exports small sections to RTF and checks the result as text, down to exact control words, table
 * rows and group nesting. section() builds a default section from raw bytes, exportWith() runs a
 * new WordExport on it and keeps the output both as lines and as one string, and balanced() checks
 * that the braces close where they should. The choices passed in select the page layout,
 * numbering, header and notes that a test is about. The last test writes documents to disk and has
 * LibreOffice convert them, so the output is also judged by a real reader.
 */
#include "sectiontext/export/WordExport.h"

#include "tests/support/LibreOfficeReader.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace orvalin::text;
using orvalin::testing::TestFolder;

namespace {

// Cuts as well as fills: text longer than the width loses its end, so the columns after it stay in
// place.
std::string pad(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// The code is stored as a raw byte, so code 0 puts a NUL at the start of the line. Building from
// std::string keeps it, where a C string would end there.
std::string line(int code, const std::string& text) {
    return std::string(1, static_cast<char>(code)) + text + "\r\n";
}

// A header line of the standard KRV layout: P in 1-25, S in 27-55, right column 57-72.
std::string krvLine(const std::string& p, const std::string& s, const std::string& right) {
    // 25 + 1 + 29 + 1 = 56 characters come before the right-hand text, which therefore starts in
    // column 57 whatever the lengths of the first two.
    return line(0, pad(p, 25) + " " + pad(s, 29) + " " + right);
}

const std::string rule = "@" + std::string(72, '_') + "\r\n";

// A two-column (text layout 0) section: format line, identification line
// with its rule, three header lines with the closing rule, PART 1, an
// article with its first paragraph beside it, a second paragraph.
// OEM 130 is e acute.
std::string section(const std::string& project = "Caf\x82 {Project}") {
    // The default project name and the first paragraph carry an accented letter and braces, the
    // paragraph and the title a backslash too, so tests that use this section also pass through
    // the escaping. The article number is padded to 21 characters, which puts its paragraph in
    // column 22.
    return line(0, "\x03! 72 10 Courier") + line(0, "A-KRV011000++") + rule +
           krvLine(project, "Summary \\ of Work", "Section 01 10 00") + krvLine("Tower Block", "General", "Page  1") +
           krvLine("", "", "2001-12-31") + rule + line(0, "") + line(0, "PART 1 - GENERAL") + line(0, "") +
           line(0, pad("1.1 SCOPE", 21) + ".1   First paragraph \x82t\x82 C:\\Temp\\{x}.") + line(0, "") +
           line(1, ".2   Second paragraph.") + line(0, "");
}

struct RtfRun {
    std::vector<std::string> lines;
    std::string all;  // the lines joined by line feeds

    bool has(const std::string& s) const { return all.find(s) != std::string::npos; }
    std::size_t at(const std::string& s) const { return all.find(s); }
    // The search goes on one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    std::size_t count(const std::string& s) const {
        std::size_t n = 0;
        for (std::size_t p = all.find(s); p != std::string::npos; p = all.find(s, p + 1))
            ++n;
        return n;
    }
};

// An empty font name and size 0 leave the exporter's default font in use, which the expected texts
// show as \f11. textLayout tells how the input is read and is separate from the page layout in the
// choices.
RtfRun exportWith(const WordExportChoices& choices, const std::string& text = section(), bool french = false,
               const std::string& font = "", int size = 0, int textLayout = 0) {
    WordExport w(choices, textLayout, french, font, size);
    RtfRun r;
    EXPECT_EQ(w.exportSection(text, r.lines), 0);
    // The line feed added here lets a test search for a sequence that runs over several output
    // lines.
    for (const std::string& l : r.lines)
        r.all += l + "\n";
    return r;
}

// Header data of a KRV header; the project name's two lines separated by the
// line-break byte.
HdrData headerData(const std::string& project, const std::string& title, const std::string& page = "Page  12") {
    HdrData data;
    data.projectEnglish = project;
    data.titleEnglish = title;
    data.sectionNumber = "01 10 00";
    data.page = page;
    data.date = "2001-12-31";
    return data;
}

// Group depth over the document: never below 0 inside it, 0 at its end.
::testing::AssertionResult balanced(const std::string& rtf) {
    // Only unescaped braces count. For "{a}{b}" the depth is back at 0 after the first group
    // although text follows, which is reported as a document closed too early; "{a}" followed by
    // line ends passes, and "{a" leaves one group open.
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            // Skipping the next character is harmless for a control word such as \pard, where it
            // is a letter.
            ++i;  // an escaped brace or backslash is text
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        // The depth is lowered only when the character is a closing brace, because && stops before
        // the decrement otherwise. At depth 0 nothing but line ends may follow.
        if (rtf[i] == '}' && --depth == 0 && rtf.find_first_not_of("\r\n", i + 1) != std::string::npos)
            return ::testing::AssertionFailure() << "document closed at offset " << i;
        if (depth < 0)
            return ::testing::AssertionFailure() << "unbalanced at offset " << i;
    }
    if (depth != 0)
        return ::testing::AssertionFailure() << depth << " groups left open";
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(WordExport, CharactersAreEscapedAndConverted) {
    WordExport w(WordExportChoices(), 0, false, "", 0);
    // Tab and NUL become blanks, and byte 176 becomes \~, RTF's non-breaking space. Accented
    // letters are written as \' and two hex digits in the document's code page, so OEM 130 comes
    // out as \'e9.
    const struct {
        unsigned char ch;
        const char* rtf;
    } cases[] = {
        {'a', "a"},     {'\\', "\\\\"}, {'{', "\\{"},     {'}', "\\}"},     {' ', " "},
        {9, " "},       {0, " "},       {176, "\\~"},     {130, "\\'e9"},   {128, "\\'c7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.ch));
        EXPECT_EQ(w.characterText(c.ch), c.rtf);
    }
    // In the output the last backslash and the brace make three backslashes and a brace: the typed
    // backslash doubled, then the escape of the brace itself.
    EXPECT_EQ(w.rtfText("C:\\Temp\\{x}"), "C:\\\\Temp\\\\\\{x\\}");
}

TEST(WordExport, ParagraphStylesFollowTheLayout) {
    WordExportChoices twoColumn;
    // A left indent of 720 with a first line of -720 starts the number at the margin and the text
    // at the tab stop 720. RTF measures in twips, 1440 to the inch, and gives font sizes in half
    // points, so \fs20 is 10 points.
    EXPECT_TRUE(exportWith(twoColumn).has(
        "{\\s21\\fi-720\\li720\\ri0\\sb0\\sa0\\nowidctlpar\\tx720 \\f11\\fs20 \\sbasedon17\\snext21 P1;}\n"));
    // The same hanging indent, moved in by 720: the first line now starts at 1440 - 720.
    WordExportChoices csc;
    csc.cscPageLayout = 1;
    csc.layoutKind = 1;
    EXPECT_TRUE(exportWith(csc).has(
        "{\\s21\\fi-720\\li1440\\ri0\\sb0\\sa0\\nowidctlpar\\tx720 \\f11\\fs20 \\sbasedon17\\snext21 P1;}\n"));

    // A project font: a second font, every style in it, sizes from it.
    const RtfRun own = exportWith(twoColumn, section(), false, "Lucida", 11);
    // Size 11 is written as \fs22 in the styles, being counted in half points.
    EXPECT_TRUE(own.has("{\\f12\\fmodern\\fcharset0\\fprq1 Lucida;}"));
    EXPECT_TRUE(own.has("{\\s17\\nowidctlpar \\f12\\fs22 \\sbasedon0\\snext17 FontBase;}"));
    EXPECT_EQ(own.count("\\f11"), 1u);  // only in the font table
    EXPECT_TRUE(own.has("{\\stylesheet{\\widctlpar \\f4\\fs22 \\snext0 Normal;}"));

    // Automatic numbering: list levels on the first six paragraph styles only.
    WordExportChoices numbered;
    numbered.autoNumber = 1;
    const RtfRun n = exportWith(numbered);
    // The list levels run on from P1, which has level 2, so P6 lands on level 7. P7 goes straight
    // from its tab stop to its font, with no list level between.
    EXPECT_TRUE(n.has("\\snext26 P6;}") && n.has("\\ls1\\ilvl7 \\f11\\fs20 \\sbasedon17\\snext26 P6;}"));
    EXPECT_TRUE(n.has("\\nowidctlpar\\tx5040 \\f11\\fs20 \\sbasedon17\\snext27 P7;}"));
    // The \'06 is the length of the level text that follows: "PART " has five characters and the
    // number's placeholder \'00 counts as one. "PARTIE " has seven, which gives \'08. A changed
    // heading word needs a new length.
    EXPECT_TRUE(n.has("{\\leveltext\\'06PART \\'00;}"));
    EXPECT_TRUE(exportWith(numbered, section(), true).has("{\\leveltext\\'08PARTIE \\'00;}"));
    EXPECT_TRUE(n.has("{\\keywords OutlineNumbers}"));
}

// Texts from the project (font name, document title, header texts) pass the
// same escaping and code-page map as body text: braces and backslashes in
// them cannot break the document, accented letters print as themselves.
TEST(WordExport, ProjectTextsAreEscapedLikeBodyText) {
    WordExportChoices choices;
    choices.title = "Caf\x82 {Title} \\x";
    // A hex escape in a C++ literal takes in as many hex digits as follow it. "\x0EPhase" works
    // because P is not one; a text beginning with a letter from A to F would need a split literal.
    const HdrData data = headerData("Main {Street}\\School\x0EPhase \x82t\x82", "Caf\x82 } Work");
    for (int formatted : {0, 1}) {
        SCOPED_TRACE(formatted);
        choices.headerFormat = formatted;
        // The choices hold a pointer to the header data, so the data must live until the export is
        // done.
        choices.headerData = formatted ? &data : nullptr;
        const RtfRun r = exportWith(choices, section(), false, "Font {x}\\\x82", 10);
        EXPECT_TRUE(balanced(r.all));
        EXPECT_TRUE(r.has("{\\info{\\title Caf\\'e9 \\{Title\\} \\\\x}"));
        EXPECT_TRUE(r.has("{\\f12\\fmodern\\fcharset0\\fprq1 Font \\{x\\}\\\\\\'e9;}"));
        if (formatted) {
            // The line-break byte divides the project name over two header lines, the first shared
            // with the section number and the second with the title.
            EXPECT_TRUE(r.has("Main \\{Street\\}\\\\School\\tab 01 10 00\n"));
            EXPECT_TRUE(r.has("Phase \\'e9t\\'e9\\tab Caf\\'e9 \\} Work\n"));
        } else {
            // Without the formatted header the fields come from the section's own header lines,
            // not from HdrData.
            EXPECT_TRUE(r.has("Caf\\'e9 \\{Project\\}\\tab Summary \\\\ of Work\\tab Section 01 10 00"));
        }
    }
}

TEST(WordExport, FormattedHeader) {
    const HdrData data = headerData("Main Street School\x0EPhase 2", "Summary of Work");
    const struct {
        int lines;
        bool ruleAbove;
        bool ruleBelow;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WordExportChoices choices;
        choices.headerFormat = 1;
        choices.headerData = &data;
        choices.headerLines = c.lines;
        const RtfRun r = exportWith(choices);
        EXPECT_TRUE(r.has("\\s31 \\ri0\\nowidctlpar\\tqr\\tx10224 \\f11\\fs24"));
        // The rule above is an underlined tab, which runs as far as the right-hand tab stop.
        EXPECT_EQ(r.has("{\\ul \\tab}\n\\par\n"), c.ruleAbove);
        EXPECT_TRUE(r.has("Main Street School\\tab 01 10 00\n\\par\nPhase 2\\tab Summary of Work\n\\par\n"));
        // The rule below is made by underlining the date line itself. Of the page text "Page  12"
        // only the word and its blanks remain; a PAGE field takes the place of the number, so that
        // each page shows its own.
        const std::string dateLine = std::string(c.ruleBelow ? "\\ul " : "") +
                                     "2001-12-31\\tab Page  {\\field {\\*\\fldinst {\\f11 PAGE }}{\\fldrslt "
                                     "{\\f11\\lang1024 1}}}\n\\par\n";
        EXPECT_TRUE(r.has(dateLine));
        EXPECT_TRUE(balanced(r.all));
    }
    // The caller's header data is left as it was.
    EXPECT_TRUE(data.projectLine2.empty());
}

TEST(WordExport, HeaderLinesBecomeTabbedFields) {
    const RtfRun r = exportWith(WordExportChoices());
    EXPECT_TRUE(r.has("{\\header \\pard\\plain \\s31 \\ri0\\nowidctlpar\\tx3744\\tx7920\\tx10080 \\f11\\fs24"));
    EXPECT_TRUE(r.has("\nCaf\\'e9 \\{Project\\}\\tab Summary \\\\ of Work\\tab Section 01 10 00\n\\par\n"));
    // The text group closes before the page field, which is a group of its own and replaces the
    // typed page number.
    EXPECT_TRUE(r.has("\nTower Block\\tab General\\tab Page  }\n{\\field {\\*\\fldinst {\\f11 PAGE }}"));
    EXPECT_TRUE(r.has("\\pard \\sl-240\\slmult0\\nowidctlpar {\\f11\\fs20 \\par }}}\n"));

    WordExportRTFSettings settings;
    // Both results fit 3744 plus 144 for each column: 3744 + 20 * 144 = 6624, and 3744 + 29 * 144
    // = 7920, the stop seen in the header above.
    settings.setColumnTab(20);
    EXPECT_EQ(settings.headerTabs[1], "\\tx6624");
    settings.setColumnTab(29);
    EXPECT_EQ(settings.headerTabs[1], "\\tx7920");
}

TEST(WordExport, TwoColumnRows) {
    const RtfRun r = exportWith(WordExportChoices());
    // Cell and row ends are paragraphs of their own here, and each must be marked \intbl to belong
    // to the table.
    const std::string q = "\\pard\\plain\\nowidctlpar\\intbl\n";
    const std::size_t part = r.at("{\\f11\\fs24 PART 1 - GENERAL");
    const std::size_t title = r.at("1.1 SCOPE");
    const std::size_t first = r.at("First paragraph \\'e9t\\'e9 C:\\\\Temp\\\\\\{x\\}.");
    const std::size_t second = r.at("Second paragraph.");
    const std::size_t end = r.at("\\sect}");
    ASSERT_NE(part, std::string::npos);
    // A text that is not found gives npos, the largest value, so a missing title or paragraph
    // breaks the rising order and fails here.
    ASSERT_TRUE(part < title && title < first && first < second && second < end);
    EXPECT_LT(r.at("\\trowd \\trleft0\\cellx3312\\cellx10224\n"), part);
    // The heading's row closes with an empty right cell; the article's
    // left cell closes before its paragraphs; the last row before the end.
    EXPECT_NE(r.all.find(q + "{\\cell}\n" + q + "{\\cell}\n" + q + "{\\row}\n", part), std::string::npos);
    const std::size_t leftClosed = r.all.find(q + "{\\cell}\n\\pard\\plain\\s21", title);
    EXPECT_TRUE(leftClosed > title && leftClosed < first);
    // Searched from the end, which gives the last row's closing mark: it must come after the last
    // paragraph and before the section ends, or that text would be left in an open row.
    const std::size_t lastRow = r.all.rfind(q + "{\\row}\n");
    EXPECT_TRUE(lastRow > second && lastRow < end);
    EXPECT_TRUE(r.has("{\\f11\\fs20 .2 \n\\tab Second paragraph. \n\\par}"));
    EXPECT_TRUE(r.has("\\pard\\plain\\s21\\fi-720\\li720\\ri0\\sb0\\sa0\\nowidctlpar\\intbl\\tx720\n"));
    EXPECT_TRUE(balanced(r.all));
}

TEST(WordExport, AutomaticNumberingDropsTextNumbers) {
    WordExportChoices choices;
    choices.autoNumber = 1;
    const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") +
                             line(0, "PART 2 - PRODUCTS") + line(0, "") + line(1, ".3   Third.") + line(0, "") +
                             line(1, ".4   Fourth.") + line(0, "");
    // The numbers typed in the text must disappear, because Word supplies them from the list
    // levels and both would print otherwise.
    const RtfRun numbered = exportWith(choices, text);
    EXPECT_TRUE(numbered.has("\\pard\\plain\\s21\\ls1\\ilvl2\\fi-720"));
    EXPECT_FALSE(numbered.has(".3") || numbered.has(".4"));
    EXPECT_TRUE(numbered.has("Third.") && numbered.has("Fourth."));
    EXPECT_FALSE(numbered.has("PART 2"));
    // With typed numbers the blank lines stay, as the second half of this test shows with at least
    // two of them.
    EXPECT_EQ(numbered.count("{\\par}"), 0u);  // the blank lines after numbered elements

    choices.autoNumber = 0;
    const RtfRun manual = exportWith(choices, text);
    EXPECT_TRUE(manual.has("{\\f11\\fs20 .3 \n\\tab Third."));
    EXPECT_GE(manual.count("{\\par}"), 2u);
    EXPECT_TRUE(balanced(numbered.all));
    EXPECT_TRUE(balanced(manual.all));
}

TEST(WordExport, CscLayoutAndSectionEnd) {
    WordExportChoices choices;
    choices.cscPageLayout = 1;
    choices.layoutKind = 2;
    choices.partBold = 1;
    choices.sendEndOfSection = 1;
    choices.endOfSectionBold = 1;
    // The article title has a line to itself and its paragraph follows below, which is why the
    // export reads this text with text layout 1 and not the default.
    const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") +
                             line(0, "PARTIE 2 - PRODUITS") + line(0, "") + line(0, "2.1 GENERALITES") +
                             line(1, ".1   Texte.") + line(0, "");
    const RtfRun r = exportWith(choices, text, true, "", 0, 1);
    EXPECT_TRUE(r.has("{\\f11\\fs24 2\\tab PRODUITS\n"));  // number, tab, text: no heading word
    // The article number typed as 2.1 comes out with two digits after the point.
    EXPECT_TRUE(r.has("2.01\\tab GENERALITES"));
    // The French flag also chooses the closing words; the LibreOffice test gets END OF SECTION
    // without it.
    EXPECT_TRUE(r.has("\\b FIN DE SECTION\n"));
    // This layout places its text by indents and tabs, so no table row may appear.
    EXPECT_FALSE(r.has("\\trowd") || r.has("\\intbl"));
    EXPECT_TRUE(r.has("\\margr720"));
    EXPECT_TRUE(r.has("{\\*\\category CSCFormat}}"));
    EXPECT_TRUE(balanced(r.all));
}

// Every combination of page layout, layout kind, numbering, header kind and
// hidden notes gives a document whose groups close where they should.
TEST(WordExport, GroupsBalanceInEveryLayout) {
    // Leaves the title, number and date empty, so the formatted header is also built from
    // incomplete data.
    HdrData data;
    data.projectEnglish = "P";
    data.page = "Page 1";
    const std::string note = line(0, "") + line(1, "SPEC NOTE: check this.") + line(0, "");
    for (int csc : {0, 1})
        for (int kind : {0, 1, 2})
            for (int numbered : {0, 1})
                for (int formatted : {0, 1}) {
                    // Prints the four values as digits, so a trace of 1210 means CSC page layout,
                    // layout kind 2, numbering on and the plain header.
                    SCOPED_TRACE(::testing::Message() << csc << kind << numbered << formatted);
                    WordExportChoices c;
                    c.cscPageLayout = csc;
                    c.layoutKind = kind;
                    c.autoNumber = numbered;
                    c.headerFormat = formatted;
                    c.headerData = formatted ? &data : nullptr;
                    // Hidden text is switched on by \v. RTF reads the letters right after it as
                    // part of the control word, so a delimiter must stand between it and the note.
                    c.noteHidden = 1;
                    c.sendEndOfSection = 1;
                    const RtfRun r = exportWith(c, section() + note, false, "", 0, csc);
                    EXPECT_TRUE(balanced(r.all));
                    EXPECT_TRUE(r.all.starts_with("{\\rtf1\\ansi \\deff11\\deflang1033\n"));
                    EXPECT_TRUE(r.all.ends_with("\\sect}\n"));
                    // A hidden note's control word is ended before its text.
                    EXPECT_FALSE(r.has("\\vSPEC"));
                }
}

TEST(WordExport, EmphasisEndsWithItsWordAndItsLine) {
    // The marks count from the character after the code A: seven blanks reach the first "bold"
    // after ".1   A ", and 15 blanks after its marks reach the second, which ends the line.
    const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") +
                             line(1, ".1   A bold word here and bold") + "A" + std::string(7, ' ') + "****" +
                             std::string(15, ' ') + "****\r\n" + line(1, "     plain again.") + line(0, "");
    const RtfRun r = exportWith(WordExportChoices(), text);
    // The bold is closed after its word and again before the line ends. Left open, the second one
    // would run on into the continuation line.
    EXPECT_TRUE(r.has("\n\\tab A \\b bold\\b0  word here and \\b bold \\b0 \n")) << r.all;
    EXPECT_TRUE(r.has("plain again."));
    EXPECT_TRUE(balanced(r.all));
}

// Text typed into a section is text, however much it looks like the
// preview's anchors: every brace and backslash in it is escaped, no tag
// takes the place of the emphasis, and the marks after it stay on their word.
TEST(WordExport, TypedMarkupIsEscapedText) {
    const std::string typed = "<A TITLE=\"{\"><FONT COLOR=BLACK><B>C:\\x</B></FONT></A> <U>}</U>";
    const std::string body = ".1   " + typed + " bold";
    std::string marks(body.size(), ' ');
    // Finds the word with the blank before it and steps over that blank, so the four marks start
    // exactly on its b.
    marks.replace(body.find(" bold") + 1, 4, "****");
    const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") + line(1, body) + "A" +
                             marks + "\r\n" + line(0, "");
    for (int csc : {0, 1}) {
        SCOPED_TRACE(csc);
        WordExportChoices choices;
        choices.cscPageLayout = csc;
        const RtfRun r = exportWith(choices, text);
        EXPECT_TRUE(balanced(r.all));
        // The typed braces would balance each other even unescaped, so the exact text is compared
        // as well. The bold that follows shows that the tags were counted as characters when the
        // marks were placed.
        EXPECT_TRUE(r.has("<A TITLE=\"\\{\"><FONT COLOR=BLACK><B>C:\\\\x</B></FONT></A> <U>\\}</U> \\b bold")) << r.all;
    }
}

TEST(WordExport, UpperCaseTitlesKeepControlWords) {
    WordExportChoices choices;
    choices.articleUppercase = 1;
    const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") +
                             line(0, pad("1.1 Caf\x82 {x}", 21) + ".1   Caf\x82 text.") + line(0, "");
    const RtfRun r = exportWith(choices, text);
    // Capitals apply to the characters and not to the finished RTF: the accented letter changes
    // from \'e9 to \'c9, while the hex digits and the control words stay in lower case, since RTF
    // control words are case-sensitive.
    EXPECT_TRUE(r.has("\\tx2592 1.1 CAF\\'c9 \\{X\\}"));
    EXPECT_TRUE(r.has("\\f11\\fs24\\line"));
    EXPECT_TRUE(r.has("Caf\\'e9 text."));  // the paragraph keeps its case
}

// Whatever bytes a section holds, the document's groups stay balanced: no
// text can open or close a group.
TEST(WordExport, ArbitraryBytesCannotBreakTheDocument) {
    // A fixed seed makes each run produce the same texts, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, giving 0 to 255, because the low bits of such a generator
        // repeat after short periods.
        return seed >> 24;
    };
    // Weighted towards characters with a meaning to the parser or to RTF, such as braces,
    // backslashes, marks, digits and line ends.
    const std::string alphabet = "{}\\ _*%.PARTE1234\r\n\xB0\x82\x0E<>\"";
    // Now and then a whole tag of the preview's anchors.
    const std::string tags[] = {"<A TITLE=\"", "<FONT COLOR=BLACK><B>", "<A><FONT COLOR=DARKBLUE><B>",
                                "</B></FONT></A>", "<U>", "</U>"};
    // The options below depend on the round modulo 4, 3 and 5, so 60 rounds go through each
    // combination of these remainders once.
    for (int round = 0; round < 60; ++round) {
        std::string text = line(0, "\x03! 72 10 Courier");
        // next() gives at most 255, so a text has 200 to 455 steps. A step may add a whole tag,
        // which makes the text longer than that.
        const int length = 200 + static_cast<int>(next() % 600);
        for (int i = 0; i < length; ++i) {
            if (next() % 40 == 0)
                text += tags[next() % std::size(tags)];
            else
                text += next() % 4 == 0 ? static_cast<char>(next()) : alphabet[next() % alphabet.size()];
        }
        WordExportChoices c;
        c.cscPageLayout = round % 2;
        c.layoutKind = round % 3;
        c.autoNumber = (round / 2) % 2;
        SCOPED_TRACE(round);
        EXPECT_TRUE(balanced(exportWith(c, text, round % 5 == 0, "", 0, round % 3).all));
    }
}

TEST(WordExport, TextWithoutLines) {
    // An empty text is reported as -1, where a successful export returns 0.
    WordExport w(WordExportChoices(), 0, false, "", 0);
    std::vector<std::string> lines{"old"};
    EXPECT_EQ(w.exportSection("", lines), -1);
}

// What a word processor shows: LibreOffice reads the document without error;
// body paragraphs in order, accented letters as themselves, the running
// header's fields and a live page number.
TEST(WordExportReader, LibreOfficeShowsTextAndHeader) {
    TestFolder folder;
    const std::string twoColumn = folder.file("two.rtf");
    const std::string formatted = folder.file("formatted.rtf");
    {
        // Binary mode keeps the line ends exactly as written. The block closes the stream, so the
        // file is complete before LibreOffice opens it.
        std::ofstream out(twoColumn, std::ios::binary);
        for (const std::string& l : exportWith(WordExportChoices()).lines)
            out << l << "\r\n";
    }
    {
        const HdrData data = headerData("Main {Street} School\x0EPhase \x82t\x82", "Summary of Work", "Page  1");
        WordExportChoices c;
        c.cscPageLayout = 1;
        c.layoutKind = 1;
        c.headerFormat = 1;
        c.headerData = &data;
        c.sendEndOfSection = 1;
        std::ofstream out(formatted, std::ios::binary);
        // The section's own header lines are mere placeholders; the header checked further down
        // must come from the HdrData fields.
        const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "A-KRV011000++") + rule + line(0, "H1") +
                                 line(0, "H2") + line(0, "H3") + line(0, "") + line(0, "PART 1 - GENERAL") +
                                 line(0, "") + line(0, "1.1 SCOPE") + line(1, ".1   Caf\x82 au lait.") + line(0, "");
        for (const std::string& l : exportWith(c, text, false, "", 0, 1).lines)
            out << l << "\r\n";
    }
    // Text that looks like the preview's markup, braces and backslashes in it.
    const std::string typedMarkup = "<A TITLE=\"{\"><FONT COLOR=BLACK><B>C:\\x</B></FONT></A> <U>}</U>";
    const std::string typed = folder.file("typed.rtf");
    {
        std::ofstream out(typed, std::ios::binary);
        const std::string text = line(0, "\x03! 72 10 Courier") + line(0, "HDR") + line(0, "") +
                                 line(1, ".1   " + typedMarkup + " first.") + line(0, "") +
                                 line(1, ".2   Second paragraph.") + line(0, "");
        for (const std::string& l : exportWith(WordExportChoices(), text).lines)
            out << l << "\r\n";
    }
    const std::string out = folder.file("out");
    // An ASSERT, because the rest of the test reads the files made by these two conversions.
    ASSERT_EQ(orvalin::testing::convertWithLibreOffice({twoColumn, formatted, typed}, "txt:Text", out), 0);
    ASSERT_EQ(orvalin::testing::convertWithLibreOffice({twoColumn, formatted}, "fodt", out), 0);

    const std::string typedText = TestFolder::read(out + "/typed.txt");
    // Finding the markup unchanged in the plain text shows that LibreOffice took the tags, braces
    // and backslash as typed characters.
    EXPECT_NE(typedText.find(typedMarkup + " first."), std::string::npos) << typedText;
    EXPECT_NE(typedText.find("Second paragraph."), std::string::npos) << typedText;

    const std::string text = TestFolder::read(out + "/two.txt");
    const std::size_t part = text.find("PART 1 - GENERAL");
    const std::size_t title = text.find("1.1 SCOPE");
    // LibreOffice writes UTF-8, where the accented letter typed as OEM 130 is the two bytes C3 A9.
    const std::size_t first = text.find("First paragraph \xC3\xA9t\xC3\xA9 C:\\Temp\\{x}.");
    const std::size_t second = text.find("Second paragraph.");
    ASSERT_NE(part, std::string::npos) << text;
    // The last position needs its own test against npos, since npos is greater than the others and
    // would pass the comparison.
    EXPECT_TRUE(part < title && title < first && first < second && second != std::string::npos) << text;

    const std::string twoXml = TestFolder::read(out + "/two.fodt");
    EXPECT_NE(twoXml.find("<style:header>"), std::string::npos);
    // Each \tab has become a tab element, so the three header fields have stayed apart on one
    // line.
    EXPECT_NE(twoXml.find("Caf\xC3\xA9 {Project}<text:tab/>Summary \\ of Work<text:tab/>Section 01 10 00"),
              std::string::npos)
        << twoXml.substr(twoXml.find("<style:header>"), 1500);
    EXPECT_NE(twoXml.find("<text:page-number"), std::string::npos);

    const std::string csc = TestFolder::read(out + "/formatted.txt");
    EXPECT_NE(csc.find("Caf\xC3\xA9 au lait."), std::string::npos) << csc;
    EXPECT_NE(csc.find("END OF SECTION"), std::string::npos) << csc;
    const std::string cscXml = TestFolder::read(out + "/formatted.fodt");
    EXPECT_NE(cscXml.find("Main {Street} School<text:tab/>01 10 00"), std::string::npos)
        << cscXml.substr(cscXml.find("<style:header>"), 1500);
    EXPECT_NE(cscXml.find("Phase \xC3\xA9t\xC3\xA9<text:tab/>Summary of Work"), std::string::npos);
    const std::size_t dateLine = cscXml.find("2001-12-31<text:tab/>Page");
    ASSERT_NE(dateLine, std::string::npos);
    // Both searches start at the date, so the page number field must come before that paragraph
    // ends, which places it on the same header line.
    EXPECT_LT(cscXml.find("<text:page-number", dateLine), cscXml.find("</text:p>", dateLine));
}
