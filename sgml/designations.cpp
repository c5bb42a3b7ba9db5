// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/designations.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <array>
#include <bit>
#include <vector>

namespace orvalin::sgml {

using text::standardsOrgTable;

namespace {

constexpr unsigned char kHardSpace = 0xB0;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
bool isHardSpace(char c) { return static_cast<unsigned char>(c) == kHardSpace; }

bool startsWith(std::string_view s, std::size_t at, std::string_view what) {
    return at <= s.size() && s.substr(at).starts_with(what);
}

bool startsWithNoCase(std::string_view s, std::string_view what) {
    if (s.size() < what.size())
        return false;
    for (std::size_t i = 0; i < what.size(); ++i)
        if (lower(s[i]) != lower(what[i]))
            return false;
    return true;
}

std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i;
}

// What a code names, worked out once for every code (the low ten bits: record,
// entry, spelling): the spelling, the display name, the group and the number
// form are asked for on every character run that may hold a designation.
struct CodeRow {
    std::string_view spelling;  // empty when the entry is unused or its list ends before
    std::string_view name;      // empty when the entry is unused
    int group = -1;
    int numberForm = text::numberFormUnused;
};

constexpr std::array<CodeRow, 1024> kCodeRows = [] {
    std::array<CodeRow, 1024> rows{};
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto code = static_cast<StandardOrgCode>(index);
        const auto record = static_cast<std::size_t>(orgRecordOf(code));
        if (record >= standardsOrgTable.size())
            continue;
        const auto& entry = standardsOrgTable[record].entries[static_cast<std::size_t>(orgEntryOf(code))];
        CodeRow& row = rows[index];
        row.group = standardsOrgTable[record].group;
        row.numberForm = entry.numberForm;
        if (entry.numberForm == text::numberFormUnused)
            continue;
        row.name = entry.names[0];
        const auto spelling = static_cast<std::size_t>(orgSpellingOf(code));
        bool listed = true;
        for (std::size_t i = 1; i < spelling; ++i)
            listed = listed && !entry.names[i].empty();
        if (listed)
            row.spelling = entry.names[spelling];
    }
    return rows;
}();

const CodeRow& rowOf(StandardOrgCode code) { return kCodeRows[code & 0x3FF]; }

int groupOf(StandardOrgCode code) { return rowOf(code).group; }
int numberFormOf(StandardOrgCode code) { return rowOf(code).numberForm; }

bool isEntry(StandardOrgCode code, std::string_view name) { return standardOrgName(code) == name; }
bool isAstm(StandardOrgCode code) { return groupOf(code) == 5; }

// The length of one separator at i (0 when there is none): a blank or a line
// feed; SGML mode also "&nbsp;", section-text mode also 0xB0 and "<br>".
std::size_t separatorAt(std::string_view s, std::size_t i, bool sectionTextMode) {
    if (i >= s.size())
        return 0;
    if (s[i] == ' ' || s[i] == '\n')
        return 1;
    if (sectionTextMode) {
        if (isHardSpace(s[i]))
            return 1;
        return s[i] == '<' && startsWith(s, i, "<br>") ? 4 : 0;
    }
    return s[i] == '&' && startsWith(s, i, "&nbsp;") ? 6 : 0;
}

std::size_t skipSeparators(std::string_view s, std::size_t i, bool sectionTextMode) {
    while (std::size_t n = separatorAt(s, i, sectionTextMode))
        i += n;
    return i;
}

// ---------------------------------------------------------------------------
// Years

struct YearMatch {
    std::string year;      // four digits
    std::size_t digitsEnd;  // after the digits read
    std::size_t used;       // after the blanks that follow them too
};

// A year at the start of s, after blanks: "1" or "2" and three more digits,
// else two digits read as 19xx or 20xx.
std::optional<YearMatch> yearAt(std::string_view s, bool astm) {
    std::size_t i = skipBlanks(s, 0);
    std::size_t run = 0;
    while (i + run < s.size() && isDigit(s[i + run]))
        ++run;
    YearMatch m;
    if (run >= 4 && (s[i] == '1' || s[i] == '2')) {
        m.year = std::string(s.substr(i, 4));
        i += 4;
    } else if (run >= 2) {
        const char d = s[i];
        const char lastOfLastCentury = astm ? '4' : '7';
        if (d == '0')
            m.year = "20";
        else if (d >= lastOfLastCentury)
            m.year = "19";
        else if (run == 2)
            m.year = "20";  // a two-digit year of this century (2010 on)
        else
            return std::nullopt;
        m.year += s.substr(i, 2);
        i += 2;
    } else {
        return std::nullopt;
    }
    m.digitsEnd = i;
    m.used = skipBlanks(s, i);
    return m;
}

// "(R2009)": blanks, '(', blanks, an optional 'R', blanks, a year of at most
// four characters, blanks, an optional ')', blanks.
struct RevisionMatch {
    std::string year;
    std::size_t used;
};

std::optional<RevisionMatch> revisionAt(std::string_view s, bool astm) {
    std::size_t i = skipBlanks(s, 0);
    if (i >= s.size() || s[i] != '(')
        return std::nullopt;
    i = skipBlanks(s, i + 1);
    if (i < s.size() && s[i] == 'R')
        ++i;
    i = skipBlanks(s, i);
    auto y = yearAt(s.substr(i, 4), astm);
    if (!y)
        return std::nullopt;
    i = skipBlanks(s, i + y->digitsEnd);
    if (i < s.size() && s[i] == ')')
        ++i;
    return RevisionMatch{y->year, skipBlanks(s, i)};
}

bool holdsDigit(std::string_view s) { return std::any_of(s.begin(), s.end(), isDigit); }
bool onlyDigitsAndBlanks(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c) || c == ' '; });
}

std::string bounded(std::string_view s) { return std::string(s.substr(0, maxStandardPartLength)); }

}  // namespace

std::string_view standardOrgSpelling(StandardOrgCode code) { return rowOf(code).spelling; }

std::string_view standardOrgName(StandardOrgCode code) { return rowOf(code).name; }

// ---------------------------------------------------------------------------
// Finding an acronym

namespace {

// The acronyms that open a designation.
constexpr std::string_view kAcronyms[] = {
    "UL",   "CAN",  "CGA",  "CISC/CPMA", "CSA",  "CSSBI", "CGSB", "EEMAC", "EIMA", "MSS",  "MTL",
    "NAAMM", "NEMA", "NFPA", "SSPC",     "AWPA", "AWSA",  "AWS",  "AWWA",  "AASHTO", "AA", "ACI",
    "AITC", "AMCA", "AMMA", "ANSI",      "API",  "ARI",   "ASHRAE", "ASME", "ASTM"};
static_assert(std::size(kAcronyms) <= 32);

// For each byte, the acronyms (one bit each) whose first and whose second
// character it is: most bytes of running text start none, and the two masks
// together leave only the acronyms whose first two characters stand there.
struct AcronymFilter {
    std::array<std::uint32_t, 256> first{};
    std::array<std::uint32_t, 256> second{};
    constexpr AcronymFilter() {
        for (std::size_t k = 0; k < std::size(kAcronyms); ++k) {
            first[static_cast<unsigned char>(kAcronyms[k][0])] |= 1u << k;
            second[static_cast<unsigned char>(kAcronyms[k][1])] |= 1u << k;
        }
    }
};
constexpr bool acronymsHaveTwoCharacters() {
    for (std::string_view a : kAcronyms)
        if (a.size() < 2)
            return false;
    return true;
}
static_assert(acronymsHaveTwoCharacters());
constexpr AcronymFilter kAcronymFilter;

// A high bit for each byte of an eight-byte word that lies in 'A' to 'U',
// where every acronym begins: running text is skipped eight bytes at a time.
// No byte borrows from its neighbour since each is at least 0x80 after the
// OR; bytes of 0x80 and above are masked out at the end.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
static_assert(std::all_of(std::begin(kAcronyms), std::end(kAcronyms),
                          [](std::string_view a) { return a[0] >= 'A' && a[0] <= 'U'; }));
constexpr std::uint64_t bytesFromAToU(std::uint64_t word) {
    const std::uint64_t raised = word | kHighBits;
    const std::uint64_t atLeastA = raised - kEveryByte * 'A';
    const std::uint64_t pastU = raised - kEveryByte * ('U' + 1);
    return atLeastA & ~pastU & ~word & kHighBits;
}

}  // namespace

std::optional<OrgAcronym> findStandardOrgAcronym(std::string_view buffer, std::size_t from,
                                                 std::size_t limit, std::size_t lineStart,
                                                 bool sectionTextMode) {
    // What counts is the first occurrence of each acronym after from: the
    // earliest of those that stands at the line's start or after a delimiter
    // is the one found. One pass over the text finds them in order of
    // position.
    if (from >= buffer.size())
        return std::nullopt;

    const auto isDelimiter = [&](unsigned char c) {
        switch (c) {
        case ' ': case '>': case ')': case '(': case ';': case ':': case ',': case kHardSpace:
            return true;
        case '[':
            return sectionTextMode;
        default:
            return false;
        }
    };

    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    std::uint32_t seen = 0;
    const std::size_t end = std::min(limit, buffer.size());
    for (std::size_t at = from; at < end; ++at) {
        if constexpr (std::endian::native == std::endian::little) {
            // The last word may reach past end (not past the buffer): its
            // bytes from end on are masked out.
            while (at + 8 <= buffer.size()) {
                std::uint64_t word;
                std::memcpy(&word, bytes + at, sizeof word);
                std::uint64_t hits = bytesFromAToU(word);
                if (end - at < 8)
                    hits &= (std::uint64_t{1} << (8 * (end - at))) - 1;
                if (hits != 0) {
                    at += static_cast<std::size_t>(std::countr_zero(hits)) / 8;
                    break;
                }
                at += 8;
                if (at >= end)
                    return std::nullopt;
            }
        }
        std::uint32_t candidates = kAcronymFilter.first[bytes[at]];
        if (candidates == 0)
            continue;
        // Every acronym has two characters at least; an acronym may run on
        // past limit but not past the buffer.
        if (at + 1 >= buffer.size())
            break;
        candidates &= kAcronymFilter.second[bytes[at + 1]] & ~seen;
        if (candidates == 0)
            continue;
        const std::string_view rest = buffer.substr(at);
        std::uint32_t matched = 0;
        for (std::uint32_t left = candidates; left != 0; left &= left - 1) {
            const auto k = static_cast<std::size_t>(std::countr_zero(left));
            if (rest.starts_with(kAcronyms[k]))
                matched |= 1u << k;
        }
        if (matched == 0)
            continue;
        seen |= matched;
        if (at == lineStart)
            return OrgAcronym{at, -1};
        if (at > 0 && isDelimiter(bytes[at - 1]))
            return OrgAcronym{at, bytes[at - 1]};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Matching a spelling

namespace {

// Whether what follows a spelling (from i) meets the number form.
bool meetsNumberForm(std::string_view s, std::size_t i, int form, int group, bool sectionTextMode) {
    const auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
    switch (form) {
    case text::numberFormAny:
        return true;
    case text::numberFormDigit:
        return isDigit(at(i));
    case text::numberFormUpper:
        return isUpper(at(i));
    case text::numberFormUpperDigit:
        return (isUpper(at(i)) && isDigit(at(i + 1))) || (group == 1 && at(i) == '0' && isDigit(at(i + 1)));
    case text::numberFormUpperSeparatorDigit:
        if (!isUpper(at(i)))
            return false;
        ++i;
        i += separatorAt(s, i, sectionTextMode);
        return isDigit(at(i));
    default:
        return false;
    }
}

}  // namespace

namespace {

// Names of the table in the order the table lists them, grouped by five bits
// of each of their first two characters, so that a look-up tries only the
// few names that can begin the text and still finds the table's first.
class NameIndex {
public:
    static constexpr std::size_t kLongest = 16;
    struct Name {
        std::array<char, kLongest> lowered;  // the name in lower case
        std::uint8_t length;
        StandardOrgCode code;
    };

    explicit NameIndex(const std::vector<std::pair<std::string_view, StandardOrgCode>>& names) {
        std::vector<std::pair<std::size_t, Name>> listed;
        for (const auto& [name, code] : names) {
            Name n{{}, static_cast<std::uint8_t>(name.size()), code};
            for (std::size_t i = 0; i < name.size(); ++i)
                n.lowered[i] = lower(name[i]);
            listed.emplace_back(bucketOf(name[0], name[1]), n);
        }
        std::stable_sort(listed.begin(), listed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [bucket, n] : listed) {
            names_.push_back(n);
            ++starts_[bucket + 1];
        }
        for (std::size_t b = 1; b < starts_.size(); ++b)
            starts_[b] = static_cast<std::uint16_t>(starts_[b] + starts_[b - 1]);
    }

    // The first name, in table order, that begins text without regard to
    // case; null when none does.
    const Name* firstBeginning(std::string_view text) const {
        if (text.size() < 2)
            return nullptr;  // every name has two characters at least
        const std::size_t bucket = bucketOf(text[0], text[1]);
        for (std::size_t k = starts_[bucket]; k < starts_[bucket + 1]; ++k) {
            const Name& n = names_[k];
            if (text.size() < n.length)
                continue;
            std::size_t i = 0;
            while (i < n.length && lower(text[i]) == n.lowered[i])
                ++i;
            if (i == n.length)
                return &n;
        }
        return nullptr;
    }

private:
    // The low five bits of a letter are the same in both cases.
    static std::size_t bucketOf(char first, char second) {
        return (static_cast<std::size_t>(static_cast<unsigned char>(first) & 31u) << 5) |
               (static_cast<unsigned char>(second) & 31u);
    }

    std::vector<Name> names_;                   // by bucket, in table order within each
    std::array<std::uint16_t, 1025> starts_{};  // where each bucket begins in names_
};

constexpr bool namesFitTheIndex() {
    for (const auto& record : standardsOrgTable)
        for (const auto& entry : record.entries)
            for (std::size_t i = 0; i < entry.names.size(); ++i)
                if (!entry.names[i].empty() &&
                    (entry.names[i].size() < 2 || entry.names[i].size() > NameIndex::kLongest))
                    return false;
    return true;
}
static_assert(namesFitTheIndex());

// Every spelling, each entry's in turn.
const NameIndex& spellingIndex() {
    static const NameIndex index([] {
        std::vector<std::pair<std::string_view, StandardOrgCode>> names;
        for (std::size_t record = 0; record < standardsOrgTable.size(); ++record)
            for (std::size_t entry = 0; entry < text::standardsOrgEntryCount; ++entry)
                for (int spelling = 1; spelling <= static_cast<int>(text::standardsOrgSpellingCount); ++spelling) {
                    const auto code =
                        makeStandardOrgCode(static_cast<int>(record), static_cast<int>(entry), spelling);
                    if (rowOf(code).spelling.empty())
                        break;
                    names.emplace_back(rowOf(code).spelling, code);
                }
        return names;
    }());
    return index;
}

// The display names of each record's entries up to its first unused one.
const NameIndex& displayNameIndex() {
    static const NameIndex index([] {
        std::vector<std::pair<std::string_view, StandardOrgCode>> names;
        for (std::size_t record = 0; record < standardsOrgTable.size(); ++record)
            for (std::size_t entry = 0; entry < text::standardsOrgEntryCount; ++entry) {
                const auto code = makeStandardOrgCode(static_cast<int>(record), static_cast<int>(entry), 1);
                if (rowOf(code).name.empty())
                    break;
                names.emplace_back(rowOf(code).name, code);
            }
        return names;
    }());
    return index;
}

}  // namespace

std::optional<StandardOrgCode> standardOrgEntryNamedBy(std::string_view referenceId) {
    const NameIndex::Name* name = displayNameIndex().firstBeginning(referenceId);
    return name ? std::optional<StandardOrgCode>(name->code) : std::nullopt;
}

bool matchStandardOrgPrefix(StandardOrgCode& code, std::string_view text, bool sectionTextMode) {
    const NameIndex::Name* spelling = spellingIndex().firstBeginning(text);
    if (!spelling)
        return false;
    code = spelling->code;
    std::size_t i = spelling->length;
    if (spelling->lowered[i - 1] != '-')
        i += separatorAt(text, i, sectionTextMode);
    const CodeRow& row = rowOf(code);
    return meetsNumberForm(text, i, row.numberForm, row.group, sectionTextMode);
}

// ---------------------------------------------------------------------------
// Measuring

namespace {

// The characters that a number runs on over without a second look: all but
// the starts of actions, tags, entities and separators.
constexpr std::array<bool, 256> kPlainInNumber = [] {
    std::array<bool, 256> plain{};
    plain.fill(true);
    for (unsigned char c : std::string_view("<[]& (),/:;\n."))
        plain[c] = false;
    return plain;
}();

class NumberScanner {
public:
    NumberScanner(std::string_view text, bool sectionTextMode) : s_(text), st_(sectionTextMode) {}

    // Where the number that follows a spelling begins, from p (after the spelling).
    std::size_t numberStart(std::size_t p, StandardOrgCode code) const {
        const std::string_view spelling = standardOrgSpelling(code);
        return spelling.empty() || spelling.back() != '-' ? p + separatorAt(s_, p, st_) : p;
    }

    // Where the number that follows a spelling ends, from p (after the spelling).
    std::size_t numberEnd(std::size_t p, StandardOrgCode code) const {
        p = numberStart(p, code);
        if (numberFormOf(code) == text::numberFormUpperSeparatorDigit && p < s_.size() && isUpper(s_[p])) {
            ++p;
            p += separatorAt(s_, p, st_);
        }
        const bool group1 = groupOf(code) == 1;
        int paren = 0;
        int action = 0;
        int points = 0;
        std::size_t actionStart = 0;  // start of the outermost open action group
        std::size_t i = p;
        while (i < s_.size()) {
            const char c = s_[i];
            // Letters, digits and dashes make up most of a number and none of
            // the checks below applies to them.
            if (kPlainInNumber[static_cast<unsigned char>(c)]) {
                ++i;
                if (group1)
                    i = afterNumberWord(i);
                continue;
            }
            const bool inGroup = paren > 0 || action > 0;
            if (std::size_t tag = actionStartAt(i)) {
                if (startsWith(s_, i + tag, ", "))
                    return i;
                if (action++ == 0)
                    actionStart = i;
                i += tag;
                continue;
            }
            if (std::size_t tag = actionEndAt(i)) {
                if (action == 0)
                    return i;
                --action;
                i += tag;
                continue;
            }
            if (c == '&') {
                if (std::size_t n = entityAt(i)) {
                    i += n;
                    continue;
                }
            }
            if (c == ' ' && actionStartAt(i + 1)) {
                ++i;
                continue;
            }
            if (st_ && startsWith(s_, i, "<br>")) {
                if (!inGroup)
                    return i;
                i += 4;
                continue;
            }
            if (c == '(') {
                ++paren;
            } else if (c == ')') {
                if (paren == 0)
                    return i;
                --paren;
            } else if (c == ' ' || c == ',' || c == '/' || c == ':' || c == ';' || c == '\n') {
                if (!inGroup)
                    return i;
            } else if (c == '.') {
                if (!inGroup && ++points >= 2)
                    return i;
            } else if (c == '<') {
                if (!inGroup)
                    return points == 1 && i > p && s_[i - 1] == '.' ? i - 1 : i;
                if (startsWith(s_, i, "<br>")) {
                    i += 4;
                    continue;
                }
            }
            ++i;
            if (group1)
                i = afterNumberWord(i);
        }
        return action > 0 ? actionStart : s_.size();
    }

private:
    // An action start at i: its length (the whole tag in SGML mode), else 0.
    std::size_t actionStartAt(std::size_t i) const {
        if (i >= s_.size())
            return 0;
        if (st_)
            return s_[i] == '[' && s_.find(']', i + 1) != std::string_view::npos ? 1 : 0;
        if (!startsWithNoCase(s_.substr(i), "<action"))
            return 0;
        const std::size_t close = s_.find('>', i);
        if (close == std::string_view::npos)
            return 0;
        const std::string_view name = s_.substr(i + 7, close - i - 7);
        if (!name.empty() && name.front() != ' ')
            return 0;  // another element whose name begins with "action"
        return close - i + 1;
    }

    std::size_t actionEndAt(std::size_t i) const {
        if (i >= s_.size())
            return 0;
        if (st_)
            return s_[i] == ']' ? 1 : 0;
        return startsWithNoCase(s_.substr(i), "</action>") ? 9 : 0;
    }

    // "&name;" with a name of 2 to 8 characters: its length, else 0.
    std::size_t entityAt(std::size_t i) const {
        std::size_t n = 0;
        while (i + 1 + n < s_.size() && n <= 8 && (isLetter(s_[i + 1 + n]) || isDigit(s_[i + 1 + n]) || s_[i + 1 + n] == '#'))
            ++n;
        if (n < 2 || n > 8 || i + 1 + n >= s_.size() || s_[i + 1 + n] != ';')
            return 0;
        return n + 2;
    }

    // The CSA "No." that may follow any character: an optional blank and
    // "No." (SGML mode also "N&deg;" or "n&deg;") are taken into the number.
    std::size_t afterNumberWord(std::size_t i) const {
        if (i >= s_.size() || (s_[i] != ' ' && s_[i] != 'N' && s_[i] != 'n'))
            return i;
        std::size_t q = s_[i] == ' ' ? i + 1 : i;
        if (startsWith(s_, q, "No."))
            return q + 3;
        if (!st_ && q < s_.size() && (s_[q] == 'N' || s_[q] == 'n') && startsWith(s_, q + 1, "&deg;"))
            return q + 6;
        return i;
    }

    std::string_view s_;
    bool st_;
};

}  // namespace

std::size_t matchStandardNumberBody(StandardOrgCode code, std::string_view text, bool sectionTextMode) {
    const std::string_view spelling = standardOrgSpelling(code);
    if (spelling.empty() || text.size() < spelling.size())
        return 0;
    if (text.size() > maxDesignationLength + 1)
        text = text.substr(0, maxDesignationLength);
    const NumberScanner scanner(text, sectionTextMode);
    std::size_t p = spelling.size();
    const std::size_t firstStart = scanner.numberStart(p, code);
    for (;;) {
        const std::size_t end = scanner.numberEnd(p, code);
        std::size_t q = skipSeparators(text, end, sectionTextMode);
        if (q >= text.size() || text[q] != '/')
            return end > firstStart ? end : 0;
        q = skipSeparators(text, q + 1, sectionTextMode);
        StandardOrgCode other = code;
        if (matchStandardOrgPrefix(other, text.substr(q), sectionTextMode)) {
            code = other;
            q += standardOrgSpelling(code).size();
        }
        p = q;
    }
}

void trimStandardNumberEnd(std::string_view text, std::size_t& length) {
    if (length > 0 && length <= text.size() && (text[length - 1] == '.' || text[length - 1] == '-'))
        --length;
}

// ---------------------------------------------------------------------------
// Normalising

int normalizeStandardNumber(std::string& out, std::string_view designation, StandardOrgCode code) {
    if (designation.empty() || designation.size() > maxDesignationLength) {
        out.clear();
        return -1;
    }
    const CodeRow& row = rowOf(code);
    const std::string_view spelling = row.spelling;
    const int group = row.group;
    const std::size_t s = spelling.size();
    if (spelling.empty() || group < 1 || group > 9) {
        out.assign(designation);
        return !spelling.empty() && group == 0 ? static_cast<int>(s) + 2 : 0;
    }

    // The designation is rewritten in a buffer of the longest normalised
    // form and handed out once, without a string operation per change.
    std::array<char, maxNormalizedLength> buf;
    std::size_t len = designation.size();
    std::memcpy(buf.data(), designation.data(), len);
    const auto insertHardSpace = [&](std::size_t at) {
        if (len >= maxNormalizedLength || at > len)
            return false;
        std::memmove(buf.data() + at + 1, buf.data() + at, len - at);
        buf[at] = static_cast<char>(kHardSpace);
        ++len;
        return true;
    };
    const auto at = [&](std::size_t k) { return k < len ? buf[k] : '\0'; };

    int result;
    const char after = at(s);
    if (after == '-' || after == ' ' || isHardSpace(after) || spelling.back() == '-') {
        std::size_t k = s;
        while (k < len && (buf[k] == ' ' || buf[k] == '-' || isHardSpace(buf[k])))
            ++k;
        result = static_cast<int>(k) + 1;
    } else {
        insertHardSpace(s);
        result = static_cast<int>(s) + 1;
    }

    if (group == 1) {
        // The first "No", else the first "N\xF8", else the first "n\xF8", in one pass.
        std::size_t no = std::string::npos;
        std::size_t upperDegree = std::string::npos;
        std::size_t lowerDegree = std::string::npos;
        for (std::size_t k = s; k + 1 < len; ++k) {
            if (buf[k + 1] == 'o' && buf[k] == 'N') {
                no = k;
                break;
            }
            if (buf[k + 1] == '\xF8') {
                if (buf[k] == 'N' && upperDegree == std::string::npos)
                    upperDegree = k;
                else if (buf[k] == 'n' && lowerDegree == std::string::npos)
                    lowerDegree = k;
            }
        }
        const std::size_t found = no != std::string::npos ? no : upperDegree != std::string::npos ? upperDegree : lowerDegree;
        if (found != std::string::npos && found > 0 && buf[found - 1] != ' ' && !isHardSpace(buf[found - 1]))
            insertHardSpace(found);
    }

    if (row.numberForm == text::numberFormUpperSeparatorDigit) {
        if (at(s) == ' ')
            buf[s] = static_cast<char>(kHardSpace);
        // A letter and a digit (A123) get a hard space between them, right
        // after the spelling and after every '/'.
        const auto splitLetterDigit = [&](std::size_t k) {
            if (at(k) == ' ' || isHardSpace(at(k)))
                ++k;
            if (isLetter(at(k)) && isDigit(at(k + 1)))
                insertHardSpace(k + 1);
        };
        splitLetterDigit(s);
        for (std::size_t slash = s; slash < len; ++slash)
            if (buf[slash] == '/')
                splitLetterDigit(slash + 1);
    }

    // A dash and a blank before '[' lose the blank; most designations hold no '['.
    const bool bracket = std::find(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len), '[') !=
                         buf.begin() + static_cast<std::ptrdiff_t>(len);
    for (std::size_t k = 0; bracket && k + 2 < len; ++k)
        if (buf[k] == '-' && (buf[k + 1] == ' ' || isHardSpace(buf[k + 1])) && buf[k + 2] == '[') {
            std::memmove(buf.data() + k + 1, buf.data() + k + 2, len - k - 2);
            --len;
        }
    out.assign(buf.data(), len);
    return result;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// The metric form "M88 (R1999)": year into parts.year, what follows (without
// its parentheses) into parts.revision.
bool metricRule(std::string_view s, StandardOrgCode code, std::string_view d, StandardNumberParts& parts) {
    std::size_t i = skipBlanks(s, 0);
    if (i >= s.size() || s[i] != 'M')
        return false;
    const int group = groupOf(code);
    const bool allowed = (group >= 1 && group <= 4) ||
                         (isEntry(code, "ANSI") && d.find('/') != std::string_view::npos);
    if (!allowed)
        return false;
    const std::string_view afterM = s.substr(i + 1);
    auto y = yearAt(afterM, false);
    if (!y)
        return false;
    parts.year = y->year;
    std::string_view tail = trimBlanks(afterM.substr(y->used));
    if (tail.size() >= 2 && tail.front() == '(' && tail.back() == ')')
        tail = trimBlanks(tail.substr(1, tail.size() - 2));
    parts.revision = bounded(tail);
    return true;
}

// The year after a ':' that consists of digits and blanks only; its digits.
std::optional<std::string> colonYearDigits(std::string_view afterColon, bool astm) {
    if (!onlyDigitsAndBlanks(afterColon))
        return std::nullopt;
    auto y = yearAt(afterColon, astm);
    if (!y)
        return std::nullopt;
    const std::size_t first = skipBlanks(afterColon, 0);
    return std::string(afterColon.substr(first, y->digitsEnd - first));
}

// A CSA joint designation "A23.1-04/A23.2-04": when the first dash comes
// before the slash and only a year (with a marker) runs from it to the
// slash, that year is taken out. The count of characters removed.
int jointMerge(std::string& d, std::size_t firstDash, std::size_t slash, bool astm) {
    if (firstDash >= slash)
        return 0;
    std::size_t i = firstDash + 1;
    if (i < d.size() && (d[i] == 'M' || d[i] == 'P' || d[i] == 'A'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < slash && isDigit(d[i]))
        ++i;
    const std::size_t digitsEnd = i;
    if (digitsEnd == digitsStart)
        return 0;
    while (i < slash && d[i] == ' ')
        ++i;
    if (i != slash)
        return 0;
    const std::string_view digits = std::string_view(d).substr(digitsStart, digitsEnd - digitsStart);
    auto y = yearAt(digits, astm);
    if (!y || y->digitsEnd != digits.size())
        return 0;
    d.erase(firstDash, digitsEnd - firstDash);
    return static_cast<int>(digitsEnd - firstDash);
}

void positionRule(const std::string& d, StandardNumberParts& parts) {
    const std::size_t slash = d.find('/');
    if (slash != std::string::npos && slash > 0 && isDigit(d[slash - 1])) {
        parts.slashAt = static_cast<int>(slash);
        parts.afterSlash = static_cast<int>(slash) + 2;
    }
}

int slashRule(std::string& d, StandardOrgCode code, std::size_t firstDash, StandardNumberParts& parts) {
    const std::size_t slash = d.find('/');
    if (isAstm(code) || isEntry(code, "AASHTO") || isEntry(code, "AWS") || isEntry(code, "ANSI/ASTM")) {
        std::string_view before = std::string_view(d).substr(0, slash);
        while (!before.empty() && before.front() == ' ')
            before.remove_prefix(1);
        const std::string_view after = std::string_view(d).substr(slash + 1);
        if (!before.empty() && after.size() > before.size() && after.starts_with(before)) {
            const char marker = after[before.size()];
            if (marker == 'M' || marker == 'P' || marker == 'A')
                positionRule(d, parts);
        }
        return 0;
    }
    if (isEntry(code, "CAN/CSA") || isEntry(code, "CSA") || isEntry(code, "ANSI") || isEntry(code, "ACI")) {
        int removed = 0;
        if (firstDash != std::string::npos && firstDash < slash)
            removed = jointMerge(d, firstDash, slash, isAstm(code));
        positionRule(d, parts);
        return removed;
    }
    for (std::string_view name : {"API", "ARI", "AWPA", "IEEE", "ANSI/AWS", "ANSI/AWWA", "ANSI/IEEE"})
        if (isEntry(code, name)) {
            positionRule(d, parts);
            return 0;
        }
    return 0;
}

// "-GP-" designations of the general-purpose series: "1-GP-71".
void generalPurposeRule(std::string_view d, bool astm, StandardNumberParts& parts) {
    const std::size_t first = d.find('-');
    const std::size_t second = first == std::string_view::npos ? first : d.find('-', first + 1);
    if (second == std::string_view::npos)
        return;
    std::size_t i = second + 1;
    const std::size_t digitsStart = i;
    while (i < d.size() && isDigit(d[i]))
        ++i;
    if (i == digitsStart)
        return;
    for (char marker : {'m', 'p', 'a'})
        if (i < d.size() && lower(d[i]) == marker)
            ++i;
    parts.numberLength = static_cast<int>(i);
    while (i < d.size() && d[i] != ' ') {
        if (d[i] == '-') {
            ++i;
            if (auto y = yearAt(d.substr(i), astm)) {
                if (parts.year.empty())
                    parts.year = y->year;
                i += y->digitsEnd;
            }
        } else {
            ++i;
        }
    }
    if (i < d.size())
        parts.rest = bounded(trimBlanks(d.substr(i + 1)));
}

}  // namespace

int parseStandardNumber(StandardNumberParts& parts, std::string& d, StandardOrgCode code) {
    parts = StandardNumberParts{};
    if (d.empty())
        return 0;
    const int group = groupOf(code);
    const bool astm = isAstm(code);
    const bool ul = isEntry(code, "UL");

    if ((group == 1 || group == 3) && d.starts_with("(F)")) {
        parts.french.assign(1, 'F');
        d.erase(0, 3);
    }
    const std::string l = lowerCopy(d);
    const std::size_t firstDash = d.find('-');
    const std::size_t lastDash = d.rfind('-');

    const bool noNumber = l.find("subscription") != std::string::npos || l.find("publication") != std::string::npos;
    if (!noNumber && l.find("-gp-") != std::string::npos) {
        generalPurposeRule(d, astm, parts);
    } else if (!noNumber) {
        if (firstDash != std::string::npos) {
            const std::size_t t = lastDash;
            const std::string_view s = std::string_view(d).substr(t + 1);
            bool yearFound = false;
            if (isEntry(code, "SSPC") && firstDash == 2 && isDigit(d[0]) && isDigit(d[1]) && d.size() >= 5 &&
                isDigit(d[3]) && isDigit(d[4])) {
                if (auto y = yearAt(std::string_view(d).substr(0, 2), astm)) {
                    parts.year = y->year;
                    parts.numberLength = static_cast<int>(d.size());
                    yearFound = true;
                }
            } else if (holdsDigit(s) && onlyDigitsAndBlanks(s)) {
                if (auto y = yearAt(s, astm)) {
                    parts.year = y->year;
                    parts.numberLength = static_cast<int>(t);
                    yearFound = true;
                } else if (ul) {
                    const std::size_t digits = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), isDigit));
                    parts.numberLength = static_cast<int>(t + digits + 1);
                } else {
                    parts.rest = bounded(trimBlanks(s));
                    parts.numberLength = static_cast<int>(t);
                }
            } else if (holdsDigit(s)) {
                if (auto y = yearAt(s, astm)) {
                    parts.year = y->year;
                    parts.numberLength = static_cast<int>(t);
                    yearFound = true;
                    std::string_view after = s.substr(y->used);
                    if (!trimBlanks(after).empty()) {
                        if (auto r = revisionAt(after, astm)) {
                            parts.revision = bounded(r->year);
                            after = after.substr(r->used);
                        }
                        parts.rest = bounded(trimBlanks(after));
                    }
                } else if (metricRule(s, code, d, parts)) {
                    parts.numberLength = static_cast<int>(t);
                    yearFound = true;
                } else if (ul) {
                    std::size_t digits = 0;
                    while (digits < s.size() && isDigit(s[digits]))
                        ++digits;
                    parts.numberLength = static_cast<int>(t + digits + 1);
                    parts.rest = bounded(trimBlanks(s.substr(digits)));
                }
            }
            const std::size_t colon = d.find(':', t + 1);
            if (colon != std::string::npos && parts.numberLength > 0 && !yearFound) {
                if (auto digits = colonYearDigits(std::string_view(d).substr(colon + 1), astm)) {
                    const auto y = static_cast<int>(digits->size());
                    if (y > 0 && y < parts.numberLength &&
                        std::string_view(d).substr(static_cast<std::size_t>(parts.numberLength - y),
                                                   static_cast<std::size_t>(y)) == *digits)
                        parts.numberLength -= y;
                }
            }
        } else {
            const std::size_t colon = d.find(':');
            std::optional<std::string> digits;
            if (colon != std::string::npos)
                digits = colonYearDigits(std::string_view(d).substr(colon + 1), astm);
            if (!digits) {
                parts.numberLength = static_cast<int>(d.size());
            } else {
                const std::size_t y = digits->size();
                if (y > 0 && y < d.size() && std::string_view(d).substr(d.size() - y) == *digits)
                    parts.numberLength = static_cast<int>(d.size() - y - 1);
            }
        }

        const std::size_t series = l.find("series");
        if (series != std::string::npos && parts.numberLength > 0) {
            const std::size_t wordEnd = series + 6;
            const std::size_t boundary = lastDash != std::string::npos && lastDash >= wordEnd ? lastDash : d.size();
            const std::string_view between = std::string_view(d).substr(wordEnd, boundary - wordEnd);
            if (std::all_of(between.begin(), between.end(), [](char c) { return c == ' '; })) {
                std::size_t blanksBefore = 0;
                while (blanksBefore < series && d[series - 1 - blanksBefore] == ' ')
                    ++blanksBefore;
                if (!parts.rest.empty())
                    parts.rest += ' ';
                parts.rest = bounded(parts.rest + d.substr(series, 6));
                parts.numberLength = std::max(0, parts.numberLength - static_cast<int>(6 + between.size() + blanksBefore));
            }
        }
    }

    if (parts.numberLength > 0 && d.find('/') != std::string::npos) {
        const int removed = slashRule(d, code, firstDash, parts);
        if (removed > 0)
            parts.numberLength = std::max(0, parts.numberLength - removed);
    }
    return 1;
}

// ---------------------------------------------------------------------------

std::optional<std::size_t> SectionTextDesignations::findAcronym(std::string_view text, std::size_t from) const {
    const auto found = findStandardOrgAcronym(text, from, text.size(), 0, true);
    return found ? std::optional<std::size_t>(found->position) : std::nullopt;
}

std::optional<std::uint16_t> SectionTextDesignations::matchPrefix(std::string_view text, std::size_t offset) const {
    StandardOrgCode code = 0;
    if (offset > text.size() || !matchStandardOrgPrefix(code, text.substr(offset), true))
        return std::nullopt;
    return code;
}

std::size_t SectionTextDesignations::measureDesignation(std::uint16_t code, std::string_view text,
                                                        std::size_t offset) const {
    return offset > text.size() ? 0 : matchStandardNumberBody(code, text.substr(offset), true);
}

}  // namespace orvalin::sgml
