// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/texthelpers.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sgml/cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace orvalin::text {

namespace {

// Compared in this exact case and form; the other spellings of the tag are ordinary text to the
// scanners.
constexpr std::string_view lineBreakTag = "<br>";
// A number in the letter form is one of these followed by four digits, five characters in all.
constexpr std::string_view divisionLetters = "ABCDEFGZ";

// Upper case of the OEM code page: ASCII letters and the accented small letters.
constexpr std::array<unsigned char, 256> oemUpperCaseMap = [] {
    std::array<unsigned char, 256> map{};
    // Every byte first maps to itself or to its ASCII capital. The accented pairs come after this
    // loop because they overwrite its entries.
    for (int i = 0; i < 256; ++i)
        map[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    constexpr std::pair<unsigned char, unsigned char> accented[] = {
        {130, 144}, {132, 65}, {133, 65}, {135, 128}, {136, 69}, {137, 69}, {138, 69}, {140, 73}, {141, 73},
        {147, 79},  {149, 79}, {150, 85}, {151, 85},  {160, 65}, {161, 73}, {162, 79}, {163, 85}};
    for (const auto& [small, capital] : accented)
        map[small] = capital;
    return map;
}();

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The offset of the first digit at or after from; the text's size when none.
// Eight bytes at a time: running text has few digits.
std::size_t findDigit(std::string_view text, std::size_t from) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // The byte order matters because the lowest bits must hold the first character for the count
    // of trailing zeros to find the earliest digit. On other machines the loop at the end does all
    // the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; from + 8 <= text.size(); from += 8) {
            std::uint64_t word;
            // The copy allows any alignment; a cast pointer would need an aligned address.
            std::memcpy(&word, text.data() + from, sizeof word);
            // A high bit for each byte from '0' to '9' (none for bytes of 0x80 and above).
            const std::uint64_t raised = word | highs;
            // For "5" (0x35) the raised byte is 0xB5: less 0x30 it is 0x85, high bit set, and less
            // 0x3A it is 0x7B, high bit clear, so it is a digit. For "A" (0x41) both keep the high
            // bit and cancel out.
            const std::uint64_t digits = (raised - ones * '0') & ~(raised - ones * ('9' + 1)) & ~word & highs;
            if (digits != 0)
                return from + static_cast<std::size_t>(std::countr_zero(digits)) / 8;
        }
    }
    // Handles the fewer than eight bytes that are left, and gives the text's size when there is no
    // digit.
    while (from < text.size() && !isDigit(text[from]))
        ++from;
    return from;
}

// NUL counts as a separator here, but not in pairSeparator. Tabs and line ends do not count.
bool isSeparatorByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0 || b == ' ' || b == hardSpaceCode || b == 255;
}

// Byte by byte: the finders ask this at every separator they pass.
bool lineBreakAt(std::string_view text, std::size_t offset) {
    return offset + lineBreakTag.size() <= text.size() && text[offset] == '<' && text[offset + 1] == 'b' &&
           text[offset + 2] == 'r' && text[offset + 3] == '>';
}

// The offset is the one just after the tag. The first test keeps the subtraction from wrapping
// near the text's start.
bool lineBreakEndsAt(std::string_view text, std::size_t offset) {
    return offset >= lineBreakTag.size() && lineBreakAt(text, offset - lineBreakTag.size());
}

// The character at `offset` stands at the text's start, or after a
// separator, "<br>" or "[".
bool standsFree(std::string_view text, std::size_t offset) {
    if (offset == 0)
        return true;
    const char before = text[offset - 1];
    return isSeparatorByte(before) || before == '[' || lineBreakEndsAt(text, offset);
}

// Mixed runs such as " <br> " are passed in one call. An offset at or beyond the text's end comes
// back unchanged.
inline std::size_t skipSeparators(std::string_view text, std::size_t offset) {
    while (offset < text.size()) {
        if (isSeparatorByte(text[offset]))
            ++offset;
        else if (text[offset] == '<' && lineBreakAt(text, offset))
            offset += lineBreakTag.size();
        else
            break;
    }
    return offset;
}

// Going back from `offset` (exclusive) over separators and "<br>"; never
// before the text's start.
inline std::size_t skipSeparatorsBack(std::string_view text, std::size_t offset) {
    while (offset > 0) {
        if (isSeparatorByte(text[offset - 1]))
            --offset;
        else if (text[offset - 1] == '>' && lineBreakEndsAt(text, offset))
            offset -= lineBreakTag.size();
        else
            break;
    }
    return offset;
}

// Too few characters left is a plain false, so callers can ask near the end of the text without a
// bound of their own.
bool digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    if (offset + count > text.size())
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!isDigit(text[offset + i]))
            return false;
    return true;
}

// What may stand between the digit pairs of "01 23 45". A NUL or a "<br>" breaks the number,
// although both may surround it.
bool pairSeparator(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || b == hardSpaceCode || b == 255;
}

bool terminatesNumber(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return true;
    const char c = text[offset];
    if (isSeparatorByte(c) || c == '-' || c == ']' || lineBreakAt(text, offset))
        return true;
    // Punctuation that ends a sentence or a clause, unless a digit follows it
    // (then it belongs to something else, a suffix or a decimal number).
    const bool punctuation = c == '.' || c == ',' || c == ';' || c == ':' || c == ')';
    // "01234." at the end of a sentence is accepted, while the point in "01234.5" is not an end
    // and makes the caller reject the number.
    return punctuation && (offset + 1 >= text.size() || !isDigit(text[offset + 1]));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// recogniseSectionNumber produces the lengths 5, 8, 11 and 14 only, so its matches do not get the
// 0.
int lengthFormOf(std::size_t length) {
    switch (length) {
    case 5: return 1;
    case 8: return 3;
    case 11: return 4;
    case 14: return 5;
    default: return 0;
    }
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text is found at every offset and from would not advance, so the loop below
    // would not end.
    if (what.empty())
        return;
    std::size_t at = text.find(what);
    if (at == std::string::npos)
        return;
    // Built anew: replacing in place moved the rest of the text at every
    // occurrence whose length differs, in time the square of the text's.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // The search goes on after each occurrence in the old text, so a replacement that contains the
    // searched text is not replaced again.
    for (; at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

namespace {

// Word-wraps text to width and calls take(piece, lastWritten) for each line
// in order (the line is piece[0..lastWritten]) until take returns false or
// the text is used up. The callers have checked text and width.
template <class Take>
void wrapTextLines(std::size_t width, std::string_view text, Take&& take) {
    std::vector<sgml::Cell> cells(text.size());
    sgml::textToCells(cells.data(), text, ' ');
    // The cell indexes are ints, which is why wrapWidth refuses texts longer than INT_MAX.
    const int last = static_cast<int>(text.size()) - 1;
    std::string piece(width, ' ');
    int start = 0;
    for (;;) {
        // A word longer than the field is cut, so every line takes something.
        int lastWritten = static_cast<int>(width) - 1;
        const int finished = sgml::wrapCellsToWidth(cells, start, last, piece, lastWritten, true);
        // The line is handed over before the end is tested, otherwise the last line would be lost.
        if (!take(piece, lastWritten) || finished)
            return;
        // Blanks at a break are dropped, so a following line starts with a word; those before the
        // first line are left to the wrapping. Text that ends in blanks adds no empty line.
        while (start <= last && text[static_cast<std::size_t>(start)] == ' ')
            ++start;
        if (start > last)
            return;
    }
}

// Cuts width to the widest field; false when there is nothing to wrap.
bool wrapWidth(std::size_t& width, std::string_view text) {
    // width is the caller's own variable, so the narrowed value is also the one it then passes to
    // wrapTextLines.
    width = std::min(width, maxFieldWidth);
    return !text.empty() && width != 0 && text.size() <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace

// Wraps from the start and stops at the wanted line, counted from 1. The field keeps the line's
// trailing blanks, the returned length leaves them out. The field is emptied before the text is
// read, so text must not be a view of it; a line beyond the last leaves it empty with length 0.
std::size_t fitTextToWidth(std::string& field, std::size_t width, std::string_view text, int lineNumber) {
    field.clear();
    if (lineNumber < 1 || !wrapWidth(width, text))
        return 0;
    int line = 0;
    std::size_t length = 0;
    wrapTextLines(width, text, [&](const std::string& piece, int lastWritten) {
        if (++line < lineNumber)
            return true;
        // lastWritten is an index, so the count is one more; -1 gives an empty field.
        field.assign(piece, 0, static_cast<std::size_t>(lastWritten + 1));
        const std::size_t kept = field.find_last_not_of(' ');
        length = kept == std::string::npos ? 0 : kept + 1;
        return false;
    });
    return length;
}

// Unlike fitTextToWidth this collects every line in one pass, and trailing blanks inside the
// written part stay. Empty text or a width of 0 gives no lines.
std::vector<std::string> fitTextLines(std::size_t width, std::string_view text) {
    std::vector<std::string> lines;
    if (!wrapWidth(width, text))
        return lines;
    wrapTextLines(width, text, [&](const std::string& piece, int lastWritten) {
        lines.emplace_back(piece, 0, static_cast<std::size_t>(lastWritten + 1));
        return true;
    });
    return lines;
}

// The offset should point at a digit. On success it moves to the end of the number, on failure
// forward past what was tried, and at the text's end it stays there. A scanning loop can therefore
// call this again and is sure to finish.
std::optional<SectionNumberMatch> recogniseSectionNumber(std::string_view text, std::size_t& offset) {
    const std::size_t p = offset;
    if (p >= text.size()) {
        offset = text.size();
        return std::nullopt;
    }
    const auto reject = [&]() -> std::optional<SectionNumberMatch> {
        std::size_t q = p;
        while (q < text.size() && isDigit(text[q]))
            ++q;
        // The whole run of digits is passed, so the tail of "123456" is not tried as a number of
        // its own. p + 1 makes sure of a step when there is no digit at p.
        offset = std::max(q, p + 1);
        return std::nullopt;
    };
    if (!isDigit(text[p]))
        return reject();

    std::size_t start = p;
    std::size_t end = p;
    // The caller finds digits, so the division letter is looked for one place back, and it is the
    // letter that must stand free.
    if (p >= 1 && divisionLetters.find(text[p - 1]) != std::string_view::npos && standsFree(text, p - 1)) {
        if (!digitsAt(text, p, 4))
            return reject();
        // The match starts before the offset that was passed in, so callers must take the start
        // from the match.
        start = p - 1;
        end = p + 4;
    } else {
        if (text[p] > '4' || !standsFree(text, p))
            return reject();
        // "01234" passes and "17000" does not. A run of five digits that fails here cannot pass
        // the next form either, which needs a separator after two digits.
        if (digitsAt(text, p, 5) && (text[p] == '0' || text[p] == '1') && text[p + 1] <= '6') {
            end = p + 5;
        } else if (digitsAt(text, p, 2) && p + 8 <= text.size() && pairSeparator(text[p + 2]) &&
                   digitsAt(text, p + 3, 2) && pairSeparator(text[p + 5]) && digitsAt(text, p + 6, 2)) {
            end = p + 8;
            // Each suffix is a point and two digits: "01 23 45" ends after 8 characters, with
            // ".67" after 11, with ".67.89" after 14.
            for (int suffix = 0; suffix < 2; ++suffix) {
                if (end < text.size() && text[end] == '.' && digitsAt(text, end + 1, 2))
                    end += 3;
                else
                    break;
            }
        } else {
            return reject();
        }
    }
    // A third suffix, or one of a single digit as in "01 23 45.6", leaves a point followed by a
    // digit, and the whole number is rejected instead of being cut short.
    if (!terminatesNumber(text, end))
        return reject();
    offset = end;
    return SectionNumberMatch{start, end - start, lengthFormOf(end - start)};
}

// Finds the first section number between from and limit, then reads the brackets and word around
// it and the title after it. from and limit are 1-based, limit is exclusive and 0 means the text's
// end. The result is a 0-based offset, one less than info.position. On success limit becomes the
// place to continue from; without a match limit and info stay as they were and only the title is
// cleared.
std::optional<std::size_t> scanSectionReference(std::string_view text, std::size_t from, std::size_t& limit,
                                                std::string& title, SectionReferenceInfo& info) {
    title.clear();
    const std::size_t base = std::max<std::size_t>(from, 1) - 1;
    const std::size_t end = limit > 0 ? std::min(limit - 1, text.size()) : text.size();
    if (base >= end)
        return std::nullopt;
    // Nothing before from is visible, so the first character counts as standing free and an
    // earlier "[" is not noticed.
    const std::string_view work = text.substr(base, end - base);

    std::optional<SectionNumberMatch> match;
    for (std::size_t q = 0; !match;) {
        // recogniseSectionNumber has moved q past a rejected candidate, so each round searches
        // further on.
        q = findDigit(work, q);
        if (q >= work.size())
            return std::nullopt;
        match = recogniseSectionNumber(work, q);
    }

    info = SectionReferenceInfo{};
    info.position = base + match->offset + 1;
    info.length = match->length;
    info.lengthForm = match->lengthForm;

    // What stands before the number: "[", the word Section, "[" before the word.
    const std::size_t numberStart = match->offset;
    int kind = 0;
    // With fewer than 8 characters before the number there is no room for "section" and a
    // separator, so only a "[" directly before it is looked at.
    if (numberStart < 8) {
        kind = numberStart > 0 && work[numberStart - 1] == '[' ? 4 : 0;
    } else {
        // Goes backwards from the number: separators, a bracket, separators, the word, separators,
        // and a bracket before the word. "[Section 01234" gives kind 1 and "Section [01234" gives
        // kind 4.
        std::size_t b = skipSeparatorsBack(work, numberStart);
        bool bracketBeforeNumber = false;
        if (b > 0 && work[b - 1] == '[') {
            kind = 4;
            bracketBeforeNumber = true;
            --b;
        }
        b = skipSeparatorsBack(work, b);
        constexpr std::string_view word = "section";
        if (b >= word.size() && equalsIgnoringCase(work.substr(b - word.size(), word.size()), word)) {
            info.sectionWord = true;
            b = skipSeparatorsBack(work, b - word.size());
            // A bracket directly at the number takes precedence, so kind 4 is not replaced by 1.
            if (!bracketBeforeNumber && b > 0 && work[b - 1] == '[')
                kind = 1;
        }
    }

    // What follows it: "]", "-", "[".
    std::size_t a = skipSeparators(work, numberStart + match->length);
    // A closing bracket turns 1 into 2 and 4 into 5. With kind 0 it is passed over and changes
    // nothing.
    if (a < work.size() && work[a] == ']') {
        if (kind == 1)
            kind = 2;
        else if (kind == 4)
            kind = 5;
        a = skipSeparators(work, a + 1);
    }
    // "[Section 01234] - " stays kind 2; the same without the dash becomes 3.
    if (a < work.size() && work[a] == '-')
        a = skipSeparators(work, a + 1);
    else if (kind == 2)
        kind = 3;
    // A "[" that opens the next bracketed number stays for the next scan,
    // which then sees that number in its brackets.
    std::size_t nextBracket = std::string_view::npos;
    if (a < work.size() && work[a] == '[') {
        nextBracket = a;
        ++a;
        // "01234 [Title]" gets kind 7. Kinds whose bracket has already been closed keep their
        // value.
        if (kind != 2 && kind != 3 && kind != 5)
            kind = 7;
    }
    a = skipSeparators(work, a);

    // The title, unless another section number stands there.
    bool titleIsNumber = false;
    if (a < work.size()) {
        const char c = work[a];
        const bool letterThenDigit = divisionLetters.find(c) != std::string_view::npos && a + 1 < work.size() &&
                                     isDigit(work[a + 1]);
        if (letterThenDigit || (c >= '0' && c <= '4')) {
            // The recogniser wants the offset of the digit, so the letter form is probed one place
            // on. It moves probe, which is a copy so that a keeps its place.
            std::size_t probe = letterThenDigit ? a + 1 : a;
            titleIsNumber = recogniseSectionNumber(work, probe).has_value();
        }
    }
    if (!titleIsNumber && a < work.size()) {
        std::string_view rest = work.substr(a);
        if (kind != 0) {
            // The count starts at 1 for a bracket opened before the title, so inner pairs pass: in
            // "01234 [Title [A] more]" the title is "Title [A] more". Without the matching "]"
            // there is no title.
            int depth = 1;
            std::size_t close = std::string_view::npos;
            for (std::size_t i = 0; i < rest.size() && close == std::string_view::npos; ++i) {
                if (rest[i] == '[')
                    ++depth;
                else if (rest[i] == ']' && --depth == 0)
                    close = i;
            }
            rest = close == std::string_view::npos ? std::string_view() : rest.substr(0, close);
        }
        if (!rest.empty()) {
            rest = rest.substr(0, maxReferenceTitle);
            info.titlePosition = base + a + 1;
            // Position and length describe the source text before "<br>" is replaced, so
            // titleLength can be greater than the size of title.
            info.titleLength = rest.size();
            title.assign(rest);
            if (rest.find('<') != std::string_view::npos)
                replaceAll(title, lineBreakTag, " ");
        }
    }
    info.kind = kind;
    // For "01234 [05678]" the bracket is at offset 6, so limit becomes 7 and a scan from there
    // sees "[05678]" and gives it kind 5. In the other cases limit is the 1-based start of what
    // follows the number, so a title is scanned again.
    limit = base + (titleIsNumber && nextBracket != std::string_view::npos ? nextBracket : a) + 1;
    return base + match->offset;
}

// Takes from and limit as scanSectionReference does and likewise returns a 0-based offset. The
// matcher proposes an acronym, names its organisation code and measures the designation; the first
// one with a length above 0 wins. Without one, info and limit are left alone.
std::optional<std::size_t> scanStandardReference(const StandardDesignationMatcher& matcher, std::string_view text,
                                                 std::size_t from, std::size_t& limit, StandardReferenceInfo& info) {
    const std::size_t base = std::max<std::size_t>(from, 1) - 1;
    const std::size_t end = limit > 0 ? std::min(limit - 1, text.size()) : text.size();
    if (base >= end || end - base < 5)
        return std::nullopt;
    const std::string_view work = text.substr(base, end - base);
    for (std::size_t start = 0; start < work.size();) {
        const std::optional<std::size_t> acronym = matcher.findAcronym(work, start);
        if (!acronym || *acronym >= work.size())
            return std::nullopt;
        if (const std::optional<std::uint16_t> code = matcher.matchPrefix(work, *acronym)) {
            const std::size_t length = matcher.measureDesignation(*code, work, *acronym);
            if (length > 0) {
                info.text = text;
                info.position = base + *acronym + 1;
                info.length = length;
                info.orgCode = *code;
                // With base 0, an acronym at offset 4 and a length of 8, the position is 5 and
                // limit becomes 13, the first character after the designation.
                limit = base + *acronym + length + 1;
                return base + *acronym;
            }
        }
        // The search goes on in steps of five characters; an acronym found
        // again at the same place would give the same answer.
        do
            start += 5;
        while (start <= *acronym);
    }
    return std::nullopt;
}

// Returns the offset at which reading stopped, or 0 with an empty number when the word is missing.
// The flag must suit the text: "PART" is also found in "PARTIE 1", and the number would then be
// "IE".
std::size_t readPartNumber(std::string& number, std::string_view text, bool french, bool skipDash) {
    number.clear();
    const std::string_view word = french ? "PARTIE" : "PART";
    const std::size_t at = text.find(word);
    if (at == std::string_view::npos)
        return 0;
    std::size_t p = at + word.size();
    while (p < text.size() && text[p] == ' ')
        ++p;
    const std::size_t tokenStart = p;
    while (p < text.size() && text[p] != ' ')
        ++p;
    number.assign(text.substr(tokenStart, p - tokenStart));
    // For "PART 1 - GENERAL" the number is "1" and the result 9, the offset of "GENERAL"; without
    // skipDash it is 6. The blanks after the number are passed even when no dash follows.
    if (skipDash) {
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p < text.size() && text[p] == '-') {
            ++p;
            while (p < text.size() && text[p] == ' ')
                ++p;
        }
    }
    return p;
}

// Returns the offset just after the token: "  AB C" gives "AB" and 4. A text of blanks gives an
// empty token and its own length. The token is cleared first, so text must not be a view of it.
std::size_t firstToken(std::string& token, std::string_view text) {
    token.clear();
    if (text.empty())
        return 0;
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ')
        ++p;
    const std::size_t start = p;
    while (p < text.size() && text[p] != ' ')
        ++p;
    token.assign(text.substr(start, p - start));
    return p;
}

// The result is the start of the next token, ready for another call on the rest: "AB  C" gives 4,
// where firstToken gives 2.
std::size_t firstTokenSkipBlanks(std::string& token, std::string_view text) {
    std::size_t p = firstToken(token, text);
    while (p < text.size() && text[p] == ' ')
        ++p;
    return p;
}

std::string plainText(std::string_view text) {
    std::string out(text);
    // The order counts. Removing "&nbsp;" first can bring a blank next to a tag, and taking "<br>
    // " before "<br>" turns "A<br> B" into "A B" with one blank instead of two.
    replaceAll(out, "&nbsp;", "");
    replaceAll(out, "<br> ", " ");
    replaceAll(out, "<br>", " ");
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = out.find_first_not_of(space);
    // A text of white space alone has no first character to keep and gives an empty string.
    if (first == std::string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(space);
    return out.substr(first, last - first + 1);
}

// The table has an entry for each of the 256 byte values, so the index needs no check.
unsigned char oemUpperCase(unsigned char c) {
    return oemUpperCaseMap[c];
}

void upperCaseOem(std::string& text) {
    // Each byte is replaced by one byte, so length and offsets stay the same. The cast keeps a
    // negative char from being widened into a wrong value.
    for (char& c : text)
        c = static_cast<char>(oemUpperCase(static_cast<unsigned char>(c)));
}

std::optional<std::pair<std::size_t, std::size_t>> findPageNumber(std::string_view text) {
    std::string upper(text);
    upperCaseOem(upper);
    // The search runs on the upper-case copy, but its offset also holds in text, from which the
    // digits are read. Only the first "PAGE " is tried.
    const std::size_t word = upper.find("PAGE ");
    if (word == std::string::npos)
        return std::nullopt;
    std::size_t p = word + 5;
    while (p < text.size() && text[p] == ' ')
        ++p;
    std::size_t q = p;
    while (q < text.size() && isDigit(text[q]))
        ++q;
    if (q == p)
        return std::nullopt;
    // Offset and count of the digits: "See Page  12" gives 10 and 2.
    return std::make_pair(p, q - p);
}

// Returns the lines as offsets into text, each span from its start up to but not including its
// end. Empty text gives none. maxWord must be at least 1, because a word longer than the line
// would otherwise not move start and the loop would not end.
std::vector<std::pair<std::size_t, std::size_t>> wrapTextSpans(std::string_view text, int firstWidth, int nextWidth,
                                                               int leftColumn, std::size_t maxWord) {
    constexpr int kMaxWrapColumns = 120;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<sgml::Cell> cells(text.size());
    sgml::textToCells(cells.data(), text, sgml::attrText);
    // The columns from leftColumn to 120, both included: 101 leaves 20. The outer maximum keeps
    // the limit at 1 for a start beyond column 120, as the clamps below need an upper bound not
    // under 1.
    const int limit = std::max(1, kMaxWrapColumns - std::max(leftColumn, 1) + 1);
    const int first = std::clamp(firstWidth, 1, limit);
    // 255 stands for "as wide as the first line" and is tested before the clamp, which would
    // otherwise turn it into the limit.
    const int next = nextWidth == 255 ? first : std::clamp(nextWidth, 1, limit);
    const int last = static_cast<int>(cells.size()) - 1;
    int start = 0;
    std::string piece;
    for (int width = first; start <= last; width = next) {
        piece.assign(static_cast<std::size_t>(width), ' ');
        int lastIndex = width - 1;
        // The call moves start on, so the beginning of the line is kept for its span.
        const int from = start;
        const int done = sgml::wrapCellsToWidth(cells, start, last, piece, lastIndex, false);
        if (lastIndex < 0) {
            // A word longer than the line stays whole, up to maxWord characters.
            int end = start;
            // The rest of a word cut at maxWord begins the next span.
            while (end <= last && cells[static_cast<std::size_t>(end)].ch != ' ' &&
                   static_cast<std::size_t>(end - start) < maxWord)
                ++end;
            spans.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
            start = end;
        } else {
            spans.emplace_back(static_cast<std::size_t>(from), static_cast<std::size_t>(from + lastIndex + 1));
            if (done == 1)
                break;
        }
        // Blanks between two lines belong to no span, so the spans need not join up.
        while (start <= last && cells[static_cast<std::size_t>(start)].ch == ' ')
            ++start;
    }
    return spans;
}

}  // namespace orvalin::text
