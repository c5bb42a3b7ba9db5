// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small reader of RTF as text converters write it: it finds the running
// header of a document and collects its paragraphs as lines, and it turns a
// whole document into plain text (ANSI bytes, paragraphs ended by CR LF).
//
// The token reader walks the RTF bytes it was given (a copy is kept) and
// never reads past their end. Group nesting is counted, never recursed, so a
// deeply nested or unbalanced document costs no stack; a group that the text
// ends inside is reported with the name of the routine that was reading it.
//
// The header reader keeps at most maxLines lines (the paragraphs after them
// are counted but dropped) and reads only the first "\header" or "\headerr"
// group that holds a paragraph: left-page and first-page headers are not
// read, and a converter that writes the same header twice (page style and
// section) is read once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

class RTFParse {
public:
    enum Token : int {
        kGroupOpen = 0,
        kGroupClose = 1,
        kControlWord = 2,  // any other control word or symbol (name in controlWord())
        kSemicolon = 3,
        kTextRun = 4,      // text in tokenText()
        kTab = 5,
        kUnderline = 6,
        kHardSpace = 7,
        kCharacter = 8,    // one character from an escape, in tokenText()
        kPard = 9,
        kPar = 10,
        kStar = 11,
        kLineEnd = 12,
        kEndOfText = 13,
        kNoText = 14,
    };

    // The reader of the header keeps at most maxLines lines.
    RTFParse(std::string_view rtf, int maxLines);

    // Reads the whole document and fills lines() from its running header.
    void parseDocument();

    // The header lines found (at most maxLines, in header order).
    const std::vector<std::string>& lines() const { return lines_; }
    int lineCount() const { return static_cast<int>(lines_.size()); }

    // Counting pass (collect false): the number of paragraphs of the header
    // group the reader stands in. Collecting pass: 0 at the group's end.
    // Both: 13 when the text ends inside a group nested in the header, -1
    // when it ends in the header group itself.
    int parseHeader(bool collect);

    // The token reader. A control word swallows one blank after it. Inside a
    // text run (header reading) "\tab" becomes four blanks and the escaped
    // "\\", "\{", "\}" and the quote words stay in the run; in text mode a
    // run also ends at "\tab" so that the tab is kept as a TAB. "\uN" gives
    // the character N as one ANSI byte ("?" when it has none) and skips the
    // fallback characters that follow it.
    int nextToken();
    const std::string& tokenText() const { return tokenText_; }
    const std::string& controlWord() const { return word_; }
    // The numeric parameter of the last control word (0 when it had none).
    long controlParameter() const { return parameter_; }
    std::size_t position() const { return pos_; }

    // Plain text of a whole RTF document: the body's paragraphs with CR LF
    // after each ("\par", "\line", "\row"), tabs and cells as TAB, escaped
    // characters as their ANSI bytes, "\~" as the no-break space 0xA0.
    // Font, colour and style tables, document information, headers,
    // footers, footnotes, pictures and "\*" destinations are left out.
    // lineCount receives the number of lines of the text.
    static std::string plainText(std::string_view rtf, int* lineCount);

private:
    // Skips to the end of the group the reader stands in; false (and the
    // message of routine) when the text ends first.
    bool skipGroup(const char* routine);
    int peekToken();
    void addToLine(std::size_t line, std::string_view text);
    bool readControl();
    void readRun();
    void takeUnicodeFallback();

    std::string text_;
    std::size_t pos_ = 0;
    bool textMode_ = false;
    int pushed_ = -1;
    std::string pushedText_;
    std::string tokenText_;
    std::string word_;
    long parameter_ = 0;
    int unicodeSkip_ = 1;      // characters a "\uN" is followed by ("\ucN")
    int pendingSkip_ = 0;      // fallback characters still to drop
    std::size_t maxLines_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace orvalin::text
