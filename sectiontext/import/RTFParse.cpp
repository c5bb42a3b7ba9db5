// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/import/RTFParse.h"

#include "platform/MessageSink.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orvalin::text {

namespace {

// Cuts RTF bytes into tokens and builds two things from them: the lines of the running header and
// the plain text of a whole document. Both work in a loop around nextToken, which leaves the
// details of a token in tokenText_, word_ and parameter_; these hold only until the next token is
// read. The header is read in two passes over the same bytes, one that counts paragraphs and one
// that keeps them, by putting pos_ back in between. Groups are followed with depth counters, so a
// brace token taken out of turn would upset them.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The ANSI (Windows-1252) byte of an RTF character number, "?" when it has none.
char ansiOf(long code) {
    if (code < 0)
        code += 65536;  // RTF writes characters above 32767 as negative numbers
    // A number below -65536 is still negative after the addition, and 0x10FFFF is the last Unicode
    // code point, so only values in that range reach the cast.
    if (code < 0 || code > 0x10FFFF)
        return '?';
    return ansiByteOf(static_cast<char32_t>(code));
}

// Control words that stand for one character of text.
int symbolWord(const std::string& word) {
    // The values are Windows-1252 bytes, returned as int so that -1 can mean "no symbol"; as a
    // signed char 0x91 would be negative itself.
    if (word == "lquote")
        return 0x91;
    if (word == "rquote")
        return 0x92;
    if (word == "ldblquote")
        return 0x93;
    if (word == "rdblquote")
        return 0x94;
    if (word == "bullet")
        return 0x95;
    if (word == "endash")
        return 0x96;
    if (word == "emdash")
        return 0x97;
    return -1;
}

// Groups whose text is not part of the document's body.
bool isHiddenDestination(const std::string& word) {
    static constexpr std::array<std::string_view, 17> names{
        "fonttbl", "colortbl", "stylesheet", "info",     "header", "headerl", "headerr",   "headerf",          "footer",
        "footerl", "footerr",  "footerf",    "footnote", "pict",   "object",  "listtable", "listoverridetable"};
    for (std::string_view n : names) {
        if (word == n)
            return true;
    }
    return false;
}

}  // namespace

// A negative maxLines becomes 0, which makes addToLine keep nothing; cast as it is, it would turn
// into a huge limit.
RTFParse::RTFParse(std::string_view rtf, int maxLines)
    : text_(rtf), maxLines_(maxLines > 0 ? static_cast<std::size_t>(maxLines) : 0) {}

// Reads one token ahead and parks it for the next nextToken call. tokenText_ is put back, but
// word_, parameter_ and pos_ already belong to the parked token afterwards.
int RTFParse::peekToken() {
    if (pushed_ < 0) {
        const std::string keep = tokenText_;
        pushed_ = nextToken();
        pushedText_ = std::exchange(tokenText_, keep);
    }
    return pushed_;
}

bool RTFParse::readControl() {
    // pos_ stands after the backslash.
    word_.clear();
    parameter_ = 0;
    while (pos_ < text_.size() && isLetter(text_[pos_]))
        word_.push_back(text_[pos_++]);
    bool negative = false;
    // A minus is part of the number only when a digit follows: "\li-360" gives -360, while in
    // "\par-x" it stays as text.
    if (pos_ < text_.size() && text_[pos_] == '-' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    int digits = 0;
    while (pos_ < text_.size() && isDigit(text_[pos_])) {
        // Digits after the tenth are not added to the value but are still consumed, so they do not
        // turn up as text.
        if (digits < 10)
            parameter_ = parameter_ * 10 + (text_[pos_] - '0');
        ++digits;
        ++pos_;
    }
    if (negative)
        parameter_ = -parameter_;
    if (pos_ < text_.size() && text_[pos_] == ' ')
        ++pos_;
    return true;
}

void RTFParse::takeUnicodeFallback() {
    while (pendingSkip_ > 0 && pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\\' && pos_ + 3 < text_.size() && text_[pos_ + 1] == '\'') {
            pos_ += std::min<std::size_t>(4, text_.size() - pos_);
        } else if (c == '\\' || c == '{' || c == '}' || isLineEnd(c)) {
            pendingSkip_ = 0;
            return;
        } else {
            ++pos_;
        }
        --pendingSkip_;
    }
    pendingSkip_ = 0;
}

void RTFParse::readRun() {
    // A run goes to "{", "}", a line end or a control word that is not
    // kept inside it.
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '{' || c == '}' || isLineEnd(c))
            return;
        if (c != '\\') {
            tokenText_.push_back(c);
            ++pos_;
            continue;
        }
        if (pos_ + 1 >= text_.size())
            return;
        const char next = text_[pos_ + 1];
        // nextToken hands over to readRun for the same three escapes and counts on it to take both
        // bytes. If the two lists differed, it would return empty runs from the same position
        // forever.
        if (next == '\\' || next == '{' || next == '}') {
            tokenText_.push_back(next);
            pos_ += 2;
            continue;
        }
        if (!isLetter(next))
            return;
        // Whether the word belongs to the run is known only after reading it, so its start is kept
        // and nextToken can read the word again from there.
        const std::size_t at = pos_;
        pos_ += 1;
        readControl();
        if (!textMode_ && word_ == "tab" && parameter_ == 0) {
            tokenText_.append(4, ' ');
            continue;
        }
        if (const int symbol = symbolWord(word_); symbol >= 0 && (word_ == "lquote" || word_ == "rquote")) {
            tokenText_.push_back(static_cast<char>(symbol));
            continue;
        }
        pos_ = at;  // any other control word ends the run
        return;
    }
}

int RTFParse::nextToken() {
    if (pushed_ >= 0) {
        tokenText_ = std::move(pushedText_);
        return std::exchange(pushed_, -1);
    }
    tokenText_.clear();
    if (text_.empty() || text_[0] == '\0')
        return kNoText;
    // This has to come before the end test and before the next byte is looked at, because it moves
    // pos_.
    if (pendingSkip_ > 0)
        takeUnicodeFallback();
    if (pos_ >= text_.size() || text_[pos_] == '\0')
        return kEndOfText;
    const char c = text_[pos_];
    if (c == '{') {
        ++pos_;
        return kGroupOpen;
    }
    if (c == '}') {
        ++pos_;
        return kGroupClose;
    }
    if (c == ';') {
        ++pos_;
        return kSemicolon;
    }
    if (isLineEnd(c)) {
        ++pos_;
        if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
        return kLineEnd;
    }
    if (c != '\\') {
        readRun();
        return kTextRun;
    }
    // A backslash: an escape, a control symbol or a control word.
    if (pos_ + 1 >= text_.size()) {
        ++pos_;
        return kEndOfText;
    }
    const char next = text_[pos_ + 1];
    if (next == '\\' || next == '{' || next == '}') {
        readRun();
        return kTextRun;
    }
    // "\'e9" gives 14 * 16 + 9 = 233. Reading stops at the first byte that is no hex digit, which
    // then stays in the text.
    if (next == '\'') {
        pos_ += 2;
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int h = pos_ < text_.size() ? hexDigitValue(text_[pos_]) : -1;
            if (h < 0)
                break;
            value = value * 16 + h;
            ++pos_;
        }
        tokenText_.assign(1, static_cast<char>(value));
        return kCharacter;
    }
    if (!isLetter(next)) {
        pos_ += 2;
        word_.assign(1, next);
        parameter_ = 0;
        if (next == '~')
            return kHardSpace;
        if (next == '*')
            return kStar;
        if (next == '_') {
            tokenText_.assign(1, '-');
            return kCharacter;
        }
        if (isLineEnd(next)) {
            if (next == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
                ++pos_;
            return kPar;
        }
        return kControlWord;
    }
    ++pos_;
    readControl();
    if (word_ == "tab")
        return kTab;
    if (word_ == "ul")
        return kUnderline;
    if (word_ == "pard")
        return kPard;
    if (word_ == "par")
        return kPar;
    if (word_ == "u") {
        tokenText_.assign(1, ansiOf(parameter_));
        pendingSkip_ = unicodeSkip_;
        return kCharacter;
    }
    // A length beyond the rest of the text is cut to it: "\bin10" with 4 bytes left moves pos_ by
    // 4.
    if (word_ == "bin" && parameter_ > 0) {
        // Binary data: its bytes are no RTF, whatever braces they hold.
        pos_ += std::min(static_cast<std::size_t>(parameter_), text_.size() - pos_);
        return kControlWord;
    }
    if (word_ == "uc") {
        unicodeSkip_ = parameter_ >= 0 && parameter_ < 8 ? static_cast<int>(parameter_) : 1;
        return kControlWord;
    }
    if (const int symbol = symbolWord(word_); symbol >= 0) {
        tokenText_.assign(1, static_cast<char>(symbol));
        return kCharacter;
    }
    return kControlWord;
}

// The depth starts at 1 because the group's own brace is already read. From behind "\fonttbl" in
// "{\fonttbl{\f0 Arial;}}" it goes 1, 2, 1, 0 and stops after the last brace.
bool RTFParse::skipGroup(const char* routine) {
    int depth = 1;
    for (;;) {
        const int t = nextToken();
        if (t == kGroupOpen) {
            ++depth;
        } else if (t == kGroupClose) {
            if (--depth == 0)
                return true;
        } else if (t == kEndOfText || t == kNoText) {
            platform::showMessage(platform::MsgIcon::Warning,
                                  std::string("RTFParse::") + routine + ": End-of-file encountered.");
            return false;
        }
    }
}

void RTFParse::addToLine(std::size_t line, std::string_view text) {
    if (line >= maxLines_)
        return;
    if (lines_.size() <= line)
        lines_.resize(line + 1);
    lines_[line].append(text);
}

int RTFParse::parseHeader(bool collect) {
    int depth = 1;
    int paragraphs = 0;
    std::size_t line = 0;
    for (;;) {
        const int t = nextToken();
        switch (t) {
            case kEndOfText:
            case kNoText:
                platform::showMessage(platform::MsgIcon::Warning, "RTFParse::parseHeader: End-of-file encountered.");
                return depth > 1 ? 13 : -1;
            case kGroupOpen:
                // A "\*" group is skipped whole, including its closing brace, so its opening brace
                // must not be added to depth. Any other peeked token stays parked and is handled
                // in the next round.
                if (peekToken() == kStar) {
                    nextToken();
                    if (!skipGroup("parseHeader"))
                        return 13;
                } else {
                    ++depth;
                }
                break;
            case kGroupClose:
                if (--depth == 0)
                    return collect ? 0 : paragraphs;
                break;
            // Only paragraph ends are counted, not text: "{\header A\par B}" counts 1 in the first
            // pass, yet the second pass fills two lines, "A" and "B".
            case kPar:
                ++paragraphs;
                if (collect) {
                    // A paragraph counts as a line even when it holds no text.
                    addToLine(line, {});
                    ++line;
                }
                break;
            case kTextRun:
            case kCharacter:
                if (collect)
                    addToLine(line, tokenText_);
                break;
            case kTab:
                if (collect)
                    addToLine(line, "  ");
                break;
            case kHardSpace:
                if (collect)
                    addToLine(line, "\xA0");
                break;
            default:
                break;
        }
    }
}

void RTFParse::parseDocument() {
    textMode_ = false;
    lines_.clear();
    bool headerRead = false;
    for (;;) {
        const int t = nextToken();
        if (t == kEndOfText || t == kNoText)
            return;
        if (t != kControlWord)
            continue;
        if (word_ == "fonttbl" || word_ == "colortbl" || word_ == "stylesheet" || word_ == "info") {
            const std::string routine = word_ == "fonttbl"      ? "parseFontTbl"
                                        : word_ == "colortbl"   ? "parseColorTbl"
                                        : word_ == "stylesheet" ? "parseStyleSheet"
                                                                : "parseInfo";
            if (!skipGroup(routine.c_str()))
                return;
            continue;
        }
        if (headerRead || !(word_ == "header" || word_ == "headerr") || parameter_ != 0)
            continue;
        const std::size_t start = pos_;
        const int count = parseHeader(false);
        // At 0 the group has closed and reading goes on behind it. The two error values are not 0,
        // so a header cut short still gets its collecting pass.
        if (count == 0)
            continue;
        pos_ = start;
        // A parked token or a pending skip would belong to the place the counting pass reached,
        // not to the start of the header.
        pushed_ = -1;
        pendingSkip_ = 0;
        const int result = parseHeader(true);
        if (result != 0)
            platform::showMessage(platform::MsgIcon::Warning, "RTFParse::parseDocument: Error processing header text.");
        // A header made of empty paragraphs leaves no lines at all here, so headerRead stays false
        // and a later header group is tried.
        while (!lines_.empty() && lines_.back().empty())
            lines_.pop_back();
        headerRead = !lines_.empty();
        if (result != 0)
            return;  // the text ended inside the header
        // The rest of the group that holds the header says nothing more about it.
        if (headerRead && !skipGroup("parseDocument"))
            return;
    }
}

std::string RTFParse::plainText(std::string_view rtf, int* lineCount) {
    RTFParse reader(rtf, 0);
    reader.textMode_ = true;
    std::string out;
    int lines = 0;
    // Depth of each open group, and the depth below which text is hidden.
    int depth = 0;
    int hiddenFrom = 0;  // 0: nothing hidden
    bool groupStart = false;
    auto newLine = [&] {
        out.append("\r\n");
        ++lines;
    };
    for (;;) {
        const int t = reader.nextToken();
        if (t == kEndOfText || t == kNoText)
            break;
        const bool atGroupStart = std::exchange(groupStart, false);
        if (t == kGroupOpen) {
            ++depth;
            groupStart = true;
            continue;
        }
        if (t == kGroupClose) {
            // The test uses the depth before it is lowered, which is that of the group now
            // closing. In "{\rtf1{\fonttbl{\f0 Arial;}}Text}" hiding starts at depth 2; the brace
            // at depth 3 leaves it on, the one at depth 2 ends it.
            if (hiddenFrom != 0 && depth <= hiddenFrom)
                hiddenFrom = 0;
            if (depth > 0)
                --depth;
            continue;
        }
        if (hiddenFrom != 0)
            continue;
        switch (t) {
            case kStar:
                if (atGroupStart)
                    hiddenFrom = depth;
                break;
            case kControlWord:
                // Outside of all groups depth is 0, which also stands for "nothing hidden", so
                // such a word hides nothing there.
                if (isHiddenDestination(reader.word_))
                    hiddenFrom = depth;
                else if (reader.word_ == "line" || reader.word_ == "row")
                    newLine();
                else if (reader.word_ == "cell")
                    out.push_back('\t');
                break;
            case kPar:
                newLine();
                break;
            case kTab:
                out.push_back('\t');
                break;
            case kHardSpace:
                out.push_back('\xA0');
                break;
            case kTextRun:
            case kCharacter:
                out.append(reader.tokenText_);
                break;
            default:
                break;
        }
    }
    // A last line without CR LF counts too: "a\r\nb" has 2 lines, "a\r\n" has 1.
    if (!out.empty() && !(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0))
        ++lines;
    if (lineCount)
        *lineCount = lines;
    return out;
}

}  // namespace orvalin::text
