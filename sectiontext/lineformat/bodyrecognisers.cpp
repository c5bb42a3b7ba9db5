// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/bodyrecognisers.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace orvalin::text {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Changes ASCII letters only, without regard to the locale; accented bytes compare as they are.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(word[i]))
            return false;
    return true;
}

// The text from a 1-based position; empty when the position is outside it.
std::string_view fromPosition(std::string_view text, std::size_t position) {
    if (position < 1 || position > text.size())
        return {};
    return text.substr(position - 1);
}

// The column is cast once here so that it compares with text sizes without mixing signs.
std::size_t firstColumnOf(int layout) {
    return static_cast<std::size_t>(firstTabColumn(layout));
}

// The E acute of the French note word is written in stored text either as 201 or
// as 144, the OEM capital E acute.
constexpr std::array<std::string_view, 4> noteWords{
    "SPEC NOTE", "REDACTEUR", "R\xC9" "DACTEUR", "R\x90" "DACTEUR"};

// Matched as prefixes by isDirective, so whatever follows the word on the line does not matter.
constexpr std::array<std::string_view, 7> directiveWords{
    "$table", "$cols", "$end", "$space", "$reset", "$foot", "$page"};

}  // namespace

// Positions from one of the two strings mean nothing in the other, so functions that combine
// positions must take their text from here.
std::string_view positionText(const KRVLine& line) {
    return line.code == 0 ? std::string_view(line.display) : std::string_view(line.text);
}

// Looks at the display even when the line has a code. An empty display counts as blank.
bool isBlankLine(const KRVLine& line) {
    return line.display.find_first_not_of(' ') == std::string::npos;
}

std::size_t firstNonBlankFrom(std::string_view text, std::size_t position) {
    if (position < 1)
        position = 1;
    // A position already beyond the text skips the loop and also gives length + 1, so callers need
    // just one test for "none".
    for (std::size_t p = position; p <= text.size(); ++p)
        if (text[p - 1] != ' ')
            return p;
    return text.size() + 1;
}

bool isPartHeading(const KRVLine& line) {
    return line.code == 0 && isPartHeadingText(line.code, positionText(line));
}

bool isPartHeadingText(std::uint8_t code, std::string_view text) {
    if (code != 0)
        return false;
    std::size_t afterWord;
    // The order of the two tests does not matter, since "PARTIE" has an "I" where "PART " has its
    // blank.
    if (text.starts_with("PART "))
        afterWord = 5;
    else if (text.starts_with("PARTIE "))
        afterWord = 7;
    else
        return false;
    // afterWord counts the word and its blank, so the next position is one more: for "PART 1" it
    // is 6, where the "1" stands.
    const std::size_t p = firstNonBlankFrom(text, afterWord + 1);
    return p <= text.size() && text[p - 1] >= '1' && text[p - 1] <= '3';
}

bool isNoteWord(std::string_view text, std::size_t position) {
    const std::string_view rest = fromPosition(text, position);
    for (std::string_view word : noteWords)
        if (rest.starts_with(word))
            return true;
    return false;
}

bool isParagraphMark(std::string_view text, std::size_t position) {
    // The bound makes text[position], the character after the mark, readable. It also rejects the
    // length + 1 of firstNonBlankFrom, so callers can pass that result unchecked.
    if (position < 1 || position >= text.size())
        return false;
    if (text[position - 1] == '.' && isDigit(text[position]))
        return true;
    return isNoteWord(text, position);
}

std::size_t paragraphColumn(const KRVLine& line, int layout) {
    if (line.code != 0)
        return 1;
    const std::string_view text = positionText(line);
    const std::size_t c = firstColumnOf(layout);
    // The c returned here lies outside the text, which isParagraphMark answers with false.
    if (text.size() < c)
        return c;
    return firstNonBlankFrom(text, c);
}

bool isParagraphStart(const KRVLine& line, int layout) {
    return isParagraphMark(positionText(line), paragraphColumn(line, layout));
}

bool hasMarginText(const KRVLine& line, int layout) {
    if (line.code != 0)
        return false;
    // The cut relies on c being at least 1. A text shorter than the margin is searched whole.
    const std::string_view margin = positionText(line).substr(0, firstColumnOf(layout) - 1);
    return margin.find_first_not_of(' ') != std::string_view::npos;
}

bool isArticleNumber(std::string_view text, int partNumber, int* previousArticle) {
    if (text.empty() || text[0] < '1' || text[0] > '3')
        return false;
    // A part number of 0 accepts any of the three parts.
    if (partNumber != 0 && text[0] - '0' != partNumber)
        return false;

    // The number is capped so that a run of many digits cannot overflow it.
    constexpr std::int64_t cap = std::numeric_limits<int>::max();
    // In 64 bits the capped value times ten still fits, and the cap lets the result go back into
    // an int.
    std::int64_t number = 0;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
        // Further points add no digit and do not restart the number: "1.10 " gives 10 and "1.2.3 "
        // gives 23. "1.0" and "1..2" fail at the point.
        if (text[i] == '.') {
            if (i + 1 < text.size() && !(text[i + 1] >= '1' && text[i + 1] <= '9'))
                return false;
            afterPoint = true;
        } else if (afterPoint) {
            number = std::min(cap, number * 10 + (text[i] - '0'));
        }
    }
    if (i == text.size())
        return false;  // all digits and points
    // The cast is needed where char is signed, because the hard space byte would be negative there
    // and would not match.
    if (text[i] != ' ' && static_cast<unsigned char>(text[i]) != hardSpaceCode)
        return false;

    const int article = static_cast<int>(number);
    if (previousArticle) {
        // After article 4, 5 passes and 6 fails. Numbers 0 and 1 pass after any article, so a
        // count can start again, and lower numbers pass too. The sum is made in 64 bits because
        // the previous number may be the largest int. A failure leaves the caller's number as it
        // was.
        if (article > 1 && static_cast<std::int64_t>(article) > static_cast<std::int64_t>(*previousArticle) + 1)
            return false;
        *previousArticle = article;
    }
    return true;
}

// hasMarginText is false for coded lines, so past the first test the text is the display and c is
// a column in it.
bool isTitleLine(const KRVLine& line, int layout) {
    if (!hasMarginText(line, layout))
        return false;
    const std::string_view text = positionText(line);
    if (isParagraphMark(text, firstNonBlankFrom(text, firstColumnOf(layout))))
        return true;
    return checkedTextLayout(layout) == 1 && isArticleNumber(text);
}

bool isDirective(const KRVLine& line) {
    // Reads the line's text, not positionText, whatever the code is.
    for (std::string_view word : directiveWords)
        if (startsWithIgnoringCase(line.text, word))
            return true;
    return false;
}

}  // namespace orvalin::text
