// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/ReferencePasses.h"

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/texthelpers.h"
#include "sgml/designations.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvalin::text {

namespace {

// Finds citations of sections and standards in record texts, tallies them by key, and later
// rewrites the texts from the recorded positions. Two scanning functions report each citation to a
// callback; the collector turns these into shared elements and occurrences, or into the flat lists
// of a report. The hyperlink and update passes then read a record's occurrences and edit from the
// last one back, so that earlier positions stay right. Recorded positions count from 1 and
// describe the text as the compile pass saw it, so that pass has to run first and the text must
// not change in between.
constexpr std::string_view brTag = "<br>";
constexpr std::string_view closingTags = "</B></FONT></A>";
constexpr char hardSpace = static_cast<char>(hardSpaceCode);
constexpr int typeTitle = 21;
constexpr int typePart = 22;
constexpr int typeNote = 26;
constexpr int typePara = 28;

void removeAll(std::string& s, std::string_view what) {
    replaceAll(s, what, "");
}

std::string cutTrailingBlanks(std::string s) {
    const std::size_t last = s.find_last_not_of(' ');
    s.resize(last == std::string::npos ? 0 : last + 1);
    return s;
}

// Stops at 255 instead of growing further, so a count of 255 means that many or more.
void addCount(ItemElement& element) {
    if (element.count < 255)
        ++element.count;
}

// The record's occurrence list of one sort, made on first use.
SRItemInstanceList& recordList(std::unique_ptr<RecordReferences>& slot, ItemElement* owner, const DocMeta* record) {
    // An empty slot and a slot with another kind of list both give null here, and the latter is
    // then replaced. The owner is the element cited first in the record; later citations of other
    // elements join the same list and leave the owner as it is.
    auto* list = dynamic_cast<SRItemInstanceList*>(slot.get());
    if (!list) {
        auto made = std::make_unique<SRItemInstanceList>();
        made->owner = owner;
        made->record = record;
        list = made.get();
        slot = std::move(made);
    }
    return *list;
}

const SRItemInstanceList* recordListIfAny(const std::unique_ptr<RecordReferences>& slot) {
    return dynamic_cast<const SRItemInstanceList*>(slot.get());
}

// Folds ASCII letters alone; accented letters have to agree byte for byte.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Gives the form of key under which forEachSectionCitation reports a number, so a number written
// with hard spaces and one written with blanks lead to the same element.
std::string sectionKey(std::string_view number) {
    std::string key(number);
    std::replace(key.begin(), key.end(), hardSpace, ' ');
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string escapeAttributeText(std::string_view utf8) {
    // The result is plain ASCII. For example, "é" arrives as the bytes C3 A9: the lead byte leaves
    // 3, the second 41, and 3 * 64 + 41 = 233 makes "&#233;".
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c < 0x20 ? ' ' : static_cast<char>(c); break;
            }
            ++i;
            continue;
        }
        // One UTF-8 sequence, checked.
        const int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
        std::uint32_t code = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
        // A sequence cut off by the end of the text is invalid, and its continuation bytes are
        // then not read.
        bool valid = extra > 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (cc & 0xC0) == 0x80;
            code = (code << 6) | (cc & 0x3Fu);
        }
        // Refuses a character written longer than it needs, such as E0 80 80, as well as
        // surrogates and codes above 10FFFF. Overlong pairs do not get this far, since lead bytes
        // below C2 give no length.
        if (valid && ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
                      (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        // One byte is given up at a time, so that a valid character right after a broken one is
        // still read.
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += "&#" + std::to_string(code) + ";";
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string displayedSectionNumber(std::string_view newNumber) {
    if (newNumber.size() <= 5)
        return std::string(newNumber);
    // The split goes by position and not by content: "011000" becomes 01, 10 and 00 with hard
    // spaces between, and whatever follows the sixth character stays joined to the last group.
    std::string out(newNumber.substr(0, 2));
    out += hardSpace;
    out.append(newNumber.substr(2, 2));
    out += hardSpace;
    out.append(newNumber.substr(4));
    return out;
}

// ---------------------------------------------------------------------------

ReferencePass::ReferencePass(MyMetaList& list) : DocExportMetaEmission(0) {
    // The list is borrowed, so ending the pass leaves it alone; it must outlive the pass.
    borrowList(&list);
}

// ---------------------------------------------------------------------------
// Citations

// A kept reference has "[" before its number or the word Section (in any
// case) before it; a text with neither keeps none, and its numbers need not
// be read. Eight bytes at a time, in one pass for both: a byte that is "["
// answers at once; one that is "s" or "S" ("s" once 0x20 is set) marks a
// place where the word is compared, seven bytes at once (0x20 set in a byte
// makes "s" of "S" and of nothing else, and so for each letter of the word).
bool mayCiteSections(std::string_view text) {
    constexpr std::string_view word = "section";
    // In fewer than eight bytes the seven letters fit at the very start or not at all, so one
    // comparison there is enough.
    if (text.size() < 8) {
        const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
        return text.find('[') != std::string_view::npos ||
               (text.size() >= word.size() &&
                std::equal(word.begin(), word.end(), text.begin(), [&](char w, char t) { return lower(t) == w; }));
    }
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    constexpr std::uint64_t lowerCase = 0x2020202020202020u;
    // Marks the top bit of a byte that is zero. A byte of 1 above a zero one can be marked as
    // well, so a result other than 0 proves that some byte is zero, but a single mark is a
    // candidate that startsWord has to confirm.
    const auto zeroBytes = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const auto load = [&](std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + at, sizeof w);
        return w;
    };
    const auto startsWord = [&](std::size_t at) {
        if (at + word.size() > text.size())
            return false;
        // The wide load needs eight bytes, one more than the word; a word that ends the text goes
        // through the loop below.
        if (at + 8 <= text.size()) {
            // The seven bytes of the word, the eighth masked out.
            std::uint64_t expected;
            std::memcpy(&expected, "section", 8);  // with its final NUL
            // The eighth byte is the top one in a little-endian word and the lowest in a
            // big-endian one.
            const std::uint64_t mask = std::endian::native == std::endian::little ? 0x00FFFFFFFFFFFFFFu
                                                                                   : 0xFFFFFFFFFFFFFF00u;
            return ((load(at) | lowerCase) & mask) == (expected & mask);
        }
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((text[at + i] | 0x20) != word[i])
                return false;
        return true;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has them side by side,
    // the word compared only where "sec" (in any case) begins: the blocks
    // overlap by two bytes, so that every three neighbours lie in one.
    if (text.size() >= 16) {
        const __m128i bracket = _mm_set1_epi8('[');
        const __m128i lower = _mm_set1_epi8(0x20);
        const auto mask = [](__m128i bytes, char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
        };
        const auto hasHit16 = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, bracket)) != 0)
                return true;
            const __m128i folded = _mm_or_si128(v, lower);
            // The masks are shifted so that bit i stands when bytes i, i + 1 and i + 2 are "s",
            // "e" and "c". The shifts leave bits 14 and 15 empty; the next block starts at byte 14
            // and covers them.
            for (unsigned hits = mask(folded, 's') & (mask(folded, 'e') >> 1) & (mask(folded, 'c') >> 2); hits != 0;
                 hits &= hits - 1)
                if (startsWord(at + static_cast<std::size_t>(std::countr_zero(hits))))
                    return true;
            return false;
        };
        std::size_t at = 0;
        for (; at + 16 <= text.size(); at += 14)
            if (hasHit16(at))
                return true;
        // The last sixteen bytes, some of them read again.
        return at < text.size() && hasHit16(text.size() - 16);
    }
#endif
    const auto hasHit = [&](std::uint64_t w, std::size_t at) {
        if (zeroBytes(w ^ (ones * '[')) != 0)
            return true;
        for (std::uint64_t hits = zeroBytes((w | lowerCase) ^ (ones * 's')); hits != 0; hits &= hits - 1) {
            // A mark sits in the top bit of its byte: bit 23 divided by 8 gives byte 2. On a
            // big-endian machine this counts from the other end of the loaded bytes, hence 7 -
            // bit.
            const auto bit = static_cast<std::size_t>(std::countr_zero(hits)) / 8;
            const std::size_t byte = std::endian::native == std::endian::little ? bit : 7 - bit;
            if (startsWord(at + byte))
                return true;
        }
        return false;
    };
    std::size_t at = 0;
    // No overlap is needed here: it is enough that the first letter lies in the block, because
    // startsWord reads on past it in the text.
    for (; at + 8 <= text.size(); at += 8)
        if (hasHit(load(at), at))
            return true;
    // The last eight bytes, some of them read again.
    return at < text.size() && hasHit(load(text.size() - 8), text.size() - 8);
}

// Every organisation's acronym begins with two capital letters (CSA, ASTM,
// UL, CAN/ULC), and a designation is found only where an acronym stands: a
// text without two capitals side by side cites no standard. Eight bytes at a
// time, the words overlapping by one byte so that every pair of neighbours
// lies inside one of them.
bool mayCiteStandards(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto capitals = [](std::uint64_t word) {
        // A high bit for each byte from 'A' to 'Z' (none for bytes of 0x80 and above).
        const std::uint64_t raised = word | highs;
        // The raised top bit keeps each subtraction inside its byte. For 'C' (43 hex), C3 - 41 =
        // 82 keeps the top bit and C3 - 5B = 68 loses it, so the byte counts; '[' keeps it in
        // both, DB - 41 = 9A and DB - 5B = 80, and is left out.
        return (raised - ones * 'A') & ~(raised - ones * ('Z' + 1)) & ~word & highs;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, overlapping by one, where the processor has
    // them side by side: a byte from 'A' to 'Z' is, less 'A' and with its top
    // bit turned, a signed byte below -102.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'A'));
    // With the shift added, 'A' becomes -128 and 'Z' -103, both below this bound of -102, while
    // '[' lands on -102 itself and fails.
    const __m128i bound = _mm_set1_epi8(static_cast<char>(-128 + 26));
    for (; at + 16 <= text.size(); at += 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(v, shift), bound)));
        if ((m & (m >> 1)) != 0)
            return true;
    }
#endif
    // Takes over where the wider blocks stopped, or starts at 0 without them. A tail shorter than
    // eight bytes is left to the single pairs below.
    for (; at + 8 <= text.size(); at += 7) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        const std::uint64_t m = capitals(word);
        // A mark moved up by one byte meets the mark of its neighbour, which works for either byte
        // order.
        if ((m & (m << 8)) != 0)
            return true;
    }
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    // The last word's final byte (or the text's start) is paired again here.
    for (std::size_t i = at > 0 ? at - 1 : 0; i + 1 < text.size(); ++i)
        if (capital(text[i]) && capital(text[i + 1]))
            return true;
    return false;
}

void forEachSectionCitation(std::string_view text, bool admitPlainNumbers,
                            CallbackRef<void(const SectionCitation&)> found) {
    // A plain number needs neither "[" nor the word, so the quick test applies just where plain
    // numbers are not admitted.
    if (!admitPlainNumbers && !mayCiteSections(text))
        return;
    // One object is filled again for each hit, so a callback has to copy what it wants to keep.
    SectionCitation c;
    std::size_t from = 1;
    while (from <= text.size()) {
        std::size_t limit = 0;
        const auto start = scanSectionReference(text, from, limit, c.title, c.info);
        if (!start)
            break;
        // `from` counts from 1, while the scanner's start is an index from 0. It advances by at
        // least one, so the loop ends even when the scanner's limit does not lie beyond it.
        from = std::max(limit, from + 1);

        const int kind = c.info.kind;
        const bool plain = kind == 0 || kind == 7;
        // Kinds 0 and 7 count when the word Section goes with them or the caller admits plain
        // numbers; kinds 1, 4 and 5 are kept without either. Other kinds are dropped, but the scan
        // has already moved past them.
        const bool kept = kind == 1 || kind == 4 || kind == 5 || (plain && (c.info.sectionWord || admitPlainNumbers));
        if (!kept)
            continue;
        std::size_t keyLength = 0;
        // Four forms fix the key's length themselves, whatever length the scanner reports for the
        // number. Near the end of the text substr may still give fewer characters.
        switch (c.info.lengthForm) {
        case 1: keyLength = 5; break;
        case 3: keyLength = 8; break;
        case 4: keyLength = 11; break;
        case 5: keyLength = 14; break;
        default: keyLength = c.info.length; break;
        }
        c.start = *start;
        c.key.assign(text.substr(*start, keyLength));
        std::replace(c.key.begin(), c.key.end(), hardSpace, ' ');
        found(c);
    }
}

// What is stored here is shared by address: an entry of `read` keeps its address when the map
// grows, so the pointers to it in `texts` and in a report's reads_ hold as long as the memo lives
// and the entry is not erased.
class DesignationMemo {
public:
    std::unordered_map<std::string, StandardDesignation> read;
    std::string key;  // the look-up key, its room kept

    // The citations found in texts read before, by text: the same paragraph
    // (a standard's "Conform to ...") recurs from section to section, and
    // what a text cites follows from the text alone. Short texts only, and
    // so many at most.
    struct Cited {
        std::size_t start;
        std::string reference;
        std::uint16_t orgCode;
        const StandardDesignation* read;
    };
    // Eight bytes at a time, each word multiplied in: a text is looked up
    // for every paragraph that may cite a standard.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            constexpr std::uint64_t k = 0x9E3779B97F4A7C15u;
            // The length goes in first because the tail is padded with zero bytes: without it,
            // texts that differ just in trailing zeros could hash alike.
            std::uint64_t h = s.size() * k;
            std::size_t at = 0;
            for (; at + 8 <= s.size(); at += 8) {
                std::uint64_t w;
                std::memcpy(&w, s.data() + at, sizeof w);
                h = (h ^ w) * k;
                h ^= h >> 29;
            }
            std::uint64_t last = 0;
            if (at < s.size())
                std::memcpy(&last, s.data() + at, s.size() - at);
            h = (h ^ last) * k;
            // Multiplication carries differences upwards, so the upper half is folded into the low
            // bits before the value is used.
            return static_cast<std::size_t>(h ^ (h >> 32));
        }
    };
    static constexpr std::size_t maxTexts = 4096;
    static constexpr std::size_t maxTextLength = 512;
    std::unordered_map<std::string, std::vector<Cited>, TextHash, std::equal_to<>> texts;
};

void forEachStandardCitation(std::string_view text, CallbackRef<void(const StandardCitation&)> found,
                             DesignationMemo* memo) {
    static const sgml::SectionTextDesignations designations;
    // Most texts name no organisation at all: they are passed over before
    // they are looked up or remembered.
    if (!mayCiteStandards(text))
        return;
    StandardCitation c;
    std::vector<DesignationMemo::Cited>* recording = nullptr;
    if (memo && text.size() <= DesignationMemo::maxTextLength) {
        // The replay reports the same starts, references, codes and readings as the first scan
        // did, in the same order, so a callback cannot tell the two apart.
        if (const auto it = memo->texts.find(text); it != memo->texts.end()) {
            for (const DesignationMemo::Cited& cited : it->second) {
                c.start = cited.start;
                c.reference = cited.reference;
                c.orgCode = cited.orgCode;
                c.read = cited.read;
                found(c);
            }
            return;
        }
        // The entry is made before the scan, so a text in which nothing is found is remembered as
        // an empty list and not scanned again. Once 4096 texts are held, new ones are scanned each
        // time, while those already held are still answered from here.
        if (memo->texts.size() < DesignationMemo::maxTexts)
            recording = &memo->texts.try_emplace(std::string(text)).first->second;
    }
    const auto record = [&] {
        if (recording)
            recording->push_back({c.start, std::string(c.reference), c.orgCode, c.read});
    };
    // Without a memo this one reading is filled anew for each citation, so `c.read` holds until
    // the callback returns. With a memo it points to an entry that stays.
    StandardDesignation unremembered;
    std::size_t from = 1;
    while (from <= text.size()) {
        std::size_t limit = 0;
        StandardReferenceInfo info;
        const auto start = scanStandardReference(designations, text, from, limit, info);
        if (!start)
            break;
        std::size_t length = info.length;
        sgml::trimStandardNumberEnd(text.substr(*start), length);
        c.reference = text.substr(*start, length);
        // Continues right behind the trimmed reference: start 10 and length 5 cover the places 11
        // to 15 counted from 1, so the scan goes on at 16. What the trimming cut off is thereby
        // scanned again, and an empty reference still moves the scan on.
        from = std::max(*start + c.reference.size() + 1, from + 1);
        if (c.reference.empty())
            continue;
        c.start = *start;
        c.orgCode = info.orgCode;
        StandardDesignation* read = &unremembered;
        if (memo) {
            // The two bytes of the code come first, so one spelling read for two organisations has
            // two entries.
            memo->key.assign({static_cast<char>(c.orgCode >> 8), static_cast<char>(c.orgCode & 0xFF)});
            memo->key += c.reference;
            const auto [at, added] = memo->read.try_emplace(memo->key);
            c.read = &at->second;
            // This spelling has been read before, so the parsing below is skipped and the stored
            // reading is reported with the new start.
            if (!added) {
                record();
                found(c);
                continue;
            }
            read = &at->second;
        }

        // The designation without the organisation's spelling.
        std::string& designation = read->designation;
        // The start is bounded by the reference's length, since one beyond it would throw. If the
        // spelling is "CSA", the reference "CSA [A23.1]" leaves "A23.1" once the blank and the
        // brackets are gone.
        designation.assign(c.reference, std::min(sgml::standardOrgSpelling(c.orgCode).size(), c.reference.size()));
        designation.erase(0, std::min(designation.find_first_not_of(' '), designation.size()));
        removeAll(designation, "[");
        removeAll(designation, "]");
        removeAll(designation, std::string(1, hardSpace));
        removeAll(designation, brTag);

        // Without a memo the reading still holds the parts of the citation before, so they are
        // reset before parsing.
        read->parts = sgml::StandardNumberParts();
        read->significant = 0;
        if (sgml::parseStandardNumber(read->parts, designation, c.orgCode) == 1) {
            read->significant = read->parts.numberLength;
            if (read->significant >= 1) {
                // The first numberLength characters make up the key; citations of one organisation
                // that differ behind them count as one standard.
                designation.resize(
                    std::min<std::size_t>(static_cast<std::size_t>(read->significant), designation.size()));
                removeAll(designation, " ");
            } else {
                read->parts.rest.clear();
            }
        }
        // Three digits in all cases keep code and number apart: code 1 with "23" gives "00123",
        // code 12 with "3" gives "0123". Codes that agree in the low byte share their keys.
        const unsigned low = c.orgCode & 0xFF;
        read->key.assign({static_cast<char>('0' + low / 100), static_cast<char>('0' + low / 10 % 10),
                          static_cast<char>('0' + low % 10)});
        read->key += designation;
        c.read = read;
        record();
        found(c);
    }
}

// ---------------------------------------------------------------------------
// Collector

ItemElement* ReferenceCollector::Index::find(const std::string& key) const {
    if (listed_.size() < kListed) {
        for (const auto& [k, element] : listed_)
            if (k == key)
                return element;
        return nullptr;
    }
    const auto it = hashed_.find(key);
    return it == hashed_.end() ? nullptr : it->second;
}

// While the list is short, entries are compared one by one. The entry that fills it copies them
// all into the hash map, and from then on new entries go there alone. No duplicate is looked for,
// so find has to come first. The index holds plain pointers and does not keep the elements alive.
void ReferenceCollector::Index::add(const std::string& key, ItemElement* element) {
    if (listed_.size() < kListed) {
        listed_.emplace_back(key, element);
        if (listed_.size() == kListed)
            hashed_.insert(listed_.begin(), listed_.end());
        return;
    }
    hashed_.emplace(key, element);
}

void ReferenceCollector::Index::clear() {
    listed_.clear();
    hashed_.clear();
}

namespace {

std::uint64_t nextCollectorSerial() {
    // Atomic, so that collectors made on several threads get different numbers; the first one gets
    // 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

ReferenceCollector::ReferenceCollector(CListRefIDElement& referenceIds, CListStdNoElement& standards, Keeps keeps)
    : referenceIds_(&referenceIds),
      standards_(&standards),
      keeps_(keeps),
      memo_(std::make_unique<DesignationMemo>()),
      serial_(nextCollectorSerial()) {}

ReferenceCollector::~ReferenceCollector() = default;

// The maps and indexes lead to elements of the old lists and have to be emptied. The memo and the
// serial stay: a designation reads the same whatever list it goes to.
void ReferenceCollector::restart(CListRefIDElement& referenceIds, CListStdNoElement& standards) {
    referenceIds_ = &referenceIds;
    standards_ = &standards;
    referenceIdMap_.removeAll();
    standardNoMap_.removeAll();
    sectionIndex_.clear();
    standardIndex_.clear();
}

void ReferenceCollector::collectSections(std::string_view text, DocMeta* record, bool inPart1,
                                         bool admitPlainNumbers) {
    static const ANSI_OEM_Cnvrt convert;
    forEachSectionCitation(text, admitPlainNumbers, [&](const SectionCitation& c) {
        // The cast holds because this index is filled below with RefIDElem pointers alone.
        RefIDElem* element = keeps_.maps ? referenceIdMap_.find(c.key)
                                         : static_cast<RefIDElem*>(sectionIndex_.find(c.key));
        if (element) {
            addCount(*element);
        } else {
            auto made = std::make_shared<RefIDElem>();
            element = made.get();
            element->sectionNumber = c.key;
            element->count = 1;
            element->inPart1 = inPart1;
            if (keeps_.maps)
                referenceIdMap_.setAt(c.key, made);
            else
                sectionIndex_.add(c.key, element);
            element->title = convert.toAnsi(c.title).substr(0, maxTitle);
            // The list now keeps the element alive, which the plain pointer in sectionIndex_
            // depends on.
            referenceIds_->append(std::move(made));
            // Set on creation, so the element's list names the record that cited it first.
            if (keeps_.sectionOccurrences)
                element->instanceList().record = record;
        }
        if (!keeps_.sectionOccurrences)
            return;
        // One occurrence object goes into both the record's list and the element's list, so a
        // change made through one is seen through the other.
        auto occurrence = std::make_shared<RefIDItemInstance>();
        occurrence->numberPosition = static_cast<std::int32_t>(c.info.position);
        occurrence->numberLength = static_cast<std::int32_t>(c.info.length);
        occurrence->titlePosition = static_cast<std::int32_t>(c.info.titlePosition);
        occurrence->titleLength = static_cast<std::int32_t>(c.info.titleLength);
        // Appending in the order of the scan keeps the record's list in text order, which the
        // later passes rely on when they walk it backwards.
        if (record)
            recordList(record->sectionRefs, element, record).append(occurrence);
        element->instanceList().append(std::move(occurrence));
    });
}

void ReferenceCollector::collectStandards(std::string_view text, DocMeta* record, bool inPart1,
                                          CallbackRef<std::string()> place) {
    forEachStandardCitation(
        text,
        [&](const StandardCitation& c) {
            const StandardDesignation& read = *c.read;
            StdNoElem* element = keeps_.maps ? standardNoMap_.find(read.key)
                                             : static_cast<StdNoElem*>(standardIndex_.find(read.key));
            if (element) {
                addCount(*element);
            } else {
                auto made = std::make_shared<StdNoElem>();
                element = made.get();
                element->count = 1;
                element->inPart1 = inPart1;
                if (keeps_.maps)
                    standardNoMap_.setAt(read.key, made);
                else
                    standardIndex_.add(read.key, element);
                element->orgCode = c.orgCode;
                element->designation.assign(read.designation, 0, maxDesignation);
                element->parsed = read.significant >= 1 ? 1 : 0;
                standards_->append(std::move(made));
                element->instanceList().record = record;
            }

            auto occurrence = std::make_shared<StdNoItemInstance>();
            // Stored counted from 1, so that values below 1 can mean no position; the hyperlink
            // pass takes the 1 off again. The length is that of the whole reference, even where
            // the stored spelling is cut to maxDesignation.
            occurrence->values[0] = static_cast<std::int32_t>(c.start + 1);
            occurrence->values[1] = static_cast<std::int32_t>(c.reference.size());
            occurrence->orgCode = c.orgCode;
            // Into the new occurrence's empty strings; most parts are empty or short.
            const auto take = [](std::string& to, std::string_view from, std::size_t most) {
                to.assign(from.substr(0, most));
            };
            take(occurrence->referenceText, c.reference, maxDesignation);
            if (!read.parts.french.empty())
                take(occurrence->parsedParts[0], read.parts.french, 1);
            if (!read.parts.year.empty())
                take(occurrence->parsedParts[1], read.parts.year, 12);
            if (!read.parts.revision.empty())
                take(occurrence->parsedParts[2], read.parts.revision, 24);
            if (!read.parts.rest.empty())
                take(occurrence->parsedParts[3], read.parts.rest, 24);
            // Carries the length of the parsed number to openingFor, which asks the catalogue
            // nothing when it is below 1.
            occurrence->extraValues[0] = read.significant;
            if (read.significant >= 1) {
                // `place` is called just for a number that was read, because the compile pass
                // answers it by walking the record list. A location such as "2.1.3" gives part 2;
                // one that does not begin with 1, 2 or 3 gives part 0.
                occurrence->location = place();
                const char first = occurrence->location.empty() ? '\0' : occurrence->location[0];
                occurrence->partNumber = first >= '1' && first <= '3' ? first - '0' : 0;
            }
            if (record)
                recordList(record->standardRefs, element, record).append(occurrence);
            element->instanceList().append(std::move(occurrence));
        },
        memo_.get());
}

// ---------------------------------------------------------------------------
// What a report prints

std::string ReportCitations::Standard::keyText() const { return standardKey(orgCode, designation); }

// reads_ holds positions in `standards`, so the two have to be emptied together.
void ReportCitations::clear() {
    sections.clear();
    standards.clear();
    places.clear();
    sectionIndex_.clear();
    standardIndex_.clear();
    reads_.clear();
}

namespace {

// The hash index is built late and catches up from its own size, which stands for the number of
// entries indexed so far. This works while keys are unique and entries stay in place: a repeated
// key would leave the index smaller than the list, and the next call would start at the wrong
// entry.
template <class List, class KeyOf>
std::size_t findKey(const List& list, std::unordered_map<std::string, std::size_t>& index, std::size_t listed,
                    const std::string& key, KeyOf keyOf) {
    if (list.size() < listed) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (keyOf(list[i]) == key)
                return i;
        return ReportCitations::none;
    }
    // Entries are only ever added at the end, each key once.
    for (std::size_t i = index.size(); i < list.size(); ++i)
        index.emplace(keyOf(list[i]), i);
    const auto it = index.find(key);
    return it == index.end() ? ReportCitations::none : it->second;
}

}  // namespace

std::size_t ReportCitations::findSection(const std::string& key) {
    return findKey(sections, sectionIndex_, kListed, key, [](const Section& s) -> const std::string& { return s.number; });
}

std::size_t ReportCitations::findStandard(const std::string& key) {
    return findKey(standards, standardIndex_, kListed, key, [](const Standard& s) -> const std::string& { return s.key; });
}

std::size_t ReportCitations::findStandardRead(const StandardDesignation* read) {
    // The memo gives one address for one spelling and code, so a pointer already seen spares the
    // comparison of keys. Two spellings of one standard have two addresses, and both lead to the
    // same position.
    for (const auto& [seen, at] : reads_)
        if (seen == read)
            return at;
    const std::size_t at = findStandard(read->key);
    if (at != none)
        noteStandardRead(read, at);
    return at;
}

void ReportCitations::noteStandardRead(const StandardDesignation* read, std::size_t at) {
    // A few pointers compare faster than keys; past so many, the keys' index serves.
    if (reads_.size() < kListed)
        reads_.emplace_back(read, at);
}

ReportCitations::Section& ReportCitations::addSection() { return sections.emplace_back(); }

ReportCitations::Standard& ReportCitations::addStandard() { return standards.emplace_back(); }

ReportCitations::Place& ReportCitations::addPlace(std::size_t standard) {
    // Places of all standards share one vector and are chained by index, because addresses change
    // when it grows. A standard cited at places 0 and 2 has firstPlace 0, places[0].next 2 and
    // lastPlace 2. The returned reference holds until the next place is added.
    const std::size_t at = places.size();
    Place& place = places.emplace_back();
    Standard& owner = standards[standard];
    if (owner.lastPlace == none)
        owner.firstPlace = at;
    else
        places[owner.lastPlace].next = at;
    owner.lastPlace = at;
    return place;
}

void ReferenceCollector::collectSections(std::string_view text, ReportCitations& into) {
    static const ANSI_OEM_Cnvrt convert;
    forEachSectionCitation(text, false, [&](const SectionCitation& c) {
        const std::size_t at = into.findSection(c.key);
        if (at != ReportCitations::none) {
            int& count = into.sections[at].count;
            if (count < 255)
                ++count;
            return;
        }
        ReportCitations::Section& section = into.addSection();
        // The number is the look-up key, so it has to be set before the next findSection, which
        // may enter this section into its index.
        section.number = c.key;
        section.count = 1;
        // Converted byte by byte: cut first, then converted.
        section.title = convert.toAnsi(std::string_view(c.title).substr(0, maxTitle));
    });
}

void ReferenceCollector::collectStandards(std::string_view text, ReportCitations& into,
                                          CallbackRef<const std::string&()> place) {
    // The remembered addresses belong to one collector's memo and mean nothing for another's. A
    // serial tells collectors apart where an address could not, since a new collector may stand
    // where a destroyed one stood.
    if (into.readsOf_ != serial_) {
        into.reads_.clear();
        into.readsOf_ = serial_;
    }
    forEachStandardCitation(
        text,
        [&](const StandardCitation& c) {
            const StandardDesignation& read = *c.read;
            std::size_t at = into.findStandardRead(&read);
            if (at != ReportCitations::none) {
                int& count = into.standards[at].count;
                if (count < 255)
                    ++count;
            } else {
                // Taken before the addition, the size is the index of the new entry.
                at = into.standards.size();
                ReportCitations::Standard& standard = into.addStandard();
                standard.key = read.key;
                standard.count = 1;
                standard.orgCode = c.orgCode;
                standard.designation.assign(read.designation, 0, maxDesignation);
                standard.parsed = read.significant >= 1;
                into.noteStandardRead(&read, at);
            }
            ReportCitations::Place& occurrence = into.addPlace(at);
            occurrence.reference.assign(c.reference.substr(0, maxDesignation));
            if (!read.parts.french.empty())
                occurrence.parts[0].assign(read.parts.french, 0, 1);
            if (!read.parts.year.empty())
                occurrence.parts[1].assign(read.parts.year, 0, 12);
            if (!read.parts.revision.empty())
                occurrence.parts[2].assign(read.parts.revision, 0, 24);
            if (!read.parts.rest.empty())
                occurrence.parts[3].assign(read.parts.rest, 0, 24);
            if (read.significant >= 1) {
                occurrence.location = place();
                const char first = occurrence.location.empty() ? '\0' : occurrence.location[0];
                occurrence.partNumber = first >= '1' && first <= '3' ? first - '0' : 0;
            }
        },
        memo_.get());
}

// ---------------------------------------------------------------------------
// Compile pass

CompileMetaDataReferences::CompileMetaDataReferences(MyMetaList& list, CListRefIDElement& referenceIds,
                                                     CListStdNoElement& standards)
    : ReferencePass(list), collector_(referenceIds, standards) {}

void CompileMetaDataReferences::emitParagraph(bool, int) {
    DocMeta* record = current();
    if (!record)
        return;
    collector_.collectSections(record->text, record, partCount == 1, admitPlainNumbers);
    // The location goes in as a callback, so a record in which no standard's number can be read
    // costs no walk through the list.
    collector_.collectStandards(record->text, record, partCount == 1, [&] { return locationOf(*record); });
}

std::string CompileMetaDataReferences::locationOf(const DocMeta& record) {
    MyMetaList* list = metaList();
    // The driver walks the list in order: look from where the last record was found.
    const auto isRecord = [&record](const std::unique_ptr<DocMeta>& r) { return r.get() == &record; };
    // The saved iterator is used again here, so nothing that would invalidate it may happen to the
    // list between two calls.
    auto here = std::find_if(lastLocated_ ? *lastLocated_ : list->records.begin(), list->records.end(), isRecord);
    // The last walk lies behind this record only when it was found from there.
    const DocMeta* previous = lastLocated_ && here != list->records.end() ? lastWalk_.record : nullptr;
    // A record that stands before the last one is found by a search from the start, and the last
    // walk is then not used.
    if (here == list->records.end())
        here = std::find_if(list->records.begin(), list->records.end(), isRecord);
    if (here == list->records.end())
        return {};
    lastLocated_ = here;

    // Walking back: the nearest paragraph, then each nearer to the top of the
    // outline than the one before, a note only before any paragraph, up to
    // the title. A PART heading (or a record of kind 0) ends the search
    // without a title: what stands before it belongs to another part.
    LocationWalk walk;
    // `bound` is the smallest kind taken so far, where 99 stands for nothing taken and 98 for a
    // note. After a note, a paragraph of a kind below 98 can still be taken but no second note.
    walk.record = &record;
    bool stopped = false;
    bool reachedPrevious = false;
    // The reverse iterator made from the element after `here` starts on `here` itself, so the
    // record is the first one considered for its own path.
    for (auto p = std::make_reverse_iterator(std::next(here)); p != list->records.rend(); ++p) {
        const DocMeta& r = **p;
        // The last walk began with this very record, so stopping before it is looked at loses
        // nothing.
        if (&r == previous) {
            reachedPrevious = true;
            break;
        }
        if (r.type == typeTitle) {
            walk.title = &r;
            stopped = true;
            break;
        }
        if (r.type == typePart || r.kind == 0) {
            stopped = true;
            break;
        }
        if (r.type == typePara && r.kind < walk.bound) {
            walk.taken.push_back(&r);
            walk.bound = r.kind;
        } else if (r.type == typeNote && walk.bound == 99) {
            walk.taken.push_back(&r);
            walk.bound = 98;
        }
    }
    if (!stopped && reachedPrevious) {
        // The rest of the walk is the last one's, less what the bound now leaves out.
        for (const DocMeta* t : lastWalk_.taken) {
            // If the last walk took kinds 3, 2 and 1 and this one has taken kind 2, then 3 and 2
            // are left out and 1 is added, which is where a full walk would have ended.
            if (walk.bound == 99 || (t->type == typePara && t->kind < walk.bound)) {
                walk.taken.push_back(t);
                walk.bound = t->type == typePara ? t->kind : 98;
            }
        }
        walk.title = lastWalk_.title;
    }
    std::string path;
    if (walk.title) {
        path = walk.title->number;
        for (auto t = walk.taken.rbegin(); t != walk.taken.rend(); ++t)
            path += (*t)->type == typePara ? (*t)->number : std::string(".0");
    } else if (walk.bound == 98) {
        path = "SPEC.NOTE.at.header";
    }
    // Stored after the path is built, because the move takes the list of taken records away from
    // `walk`.
    lastWalk_ = std::move(walk);
    return path.substr(0, maxLocation);
}

// ---------------------------------------------------------------------------
// Link marks

void LinkMarks::add(const DocMeta* record, std::size_t offset, std::size_t length) {
    marks_[record].push_back({offset, length});
}

void LinkMarks::shift(const DocMeta* record, std::size_t from, std::ptrdiff_t delta) {
    const auto found = marks_.find(record);
    if (found == marks_.end())
        return;
    // Marks at or behind `from` move with their text and those before it stay. If 8 characters at
    // offset 10 become 60, `from` is 18 and `delta` is 52.
    for (Span& span : found->second)
        if (span.offset >= from)
            span.offset = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span.offset) + delta);
}

std::size_t LinkMarks::markAt(const DocMeta* record, std::size_t offset) const {
    const auto found = marks_.find(record);
    if (found == marks_.end())
        return 0;
    // Answers for the first character of a mark; an offset inside one gives 0, the same as no
    // mark.
    for (const Span& span : found->second)
        if (span.offset == offset)
            return span.length;
    return 0;
}

// The spans come in the order of adding. The hyperlink pass adds those of the last reference
// first, so they are not in text order.
const std::vector<LinkMarks::Span>* LinkMarks::marksOf(const DocMeta* record) const {
    const auto found = marks_.find(record);
    return found == marks_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// Hyperlink pass

HyperlinkMetaDataReferences::HyperlinkMetaDataReferences(MyMetaList& list, bool linksOn,
                                                         StandardsCatalogue* catalogue, bool popUp,
                                                         CListStdNoElement& standards,
                                                         CMapStringToStandardNo& standardMap, std::string storeAddress)
    : ReferencePass(list), catalogue_(catalogue), popUp_(popUp), standards_(standards), standardMap_(standardMap) {
    // Without links the anchor has neither address nor title, and openingFor then has just the
    // colour to change in it.
    if (!linksOn) {
        outputNameText = "<A><FONT COLOR=DARKBLUE><B>";
        return;
    }
    const std::string page = storeAddress + productPath;
    std::string t = "<A TITLE=\"TITLETITLE\" HREF=\"" + page;
    if (popUp_)
        t += "\" onClick=\"MyWindowTS=window.open('" + page +
             "','MyWindowTS','toolbar=yes,location=no,directories=no,status=no,menubar=no,scrollbars=yes,"
             "resizable=yes,width=800,height=700,left=0,top=0'); return  false;";
    // The quote closes whichever attribute is open: HREF, or onClick when there is a pop-up.
    t += "\"><FONT COLOR=DARKBLUE><B>";
    outputNameText = t;
}

std::string HyperlinkMetaDataReferences::openingFor(const StdNoItemInstance& instance, const std::string& normalized,
                                                    int numberStart) {
    if (!catalogue_)
        return outputNameText;
    // The id stays 0 when the number could not be read, and 0 from the catalogue is treated alike:
    // both end in the black anchor without a link.
    long productId = 0;
    StandardLookup found;
    if (instance.extraValues[0] >= 1) {
        // numberStart counts from 1, and 0 is taken like 1. With 5, the look-up gets the
        // normalized text from its fifth character on.
        const std::size_t from = numberStart > 0 ? static_cast<std::size_t>(numberStart - 1) : 0;
        productId = catalogue_->lookupStandard(found, instance.orgCode & 0xFF,
                                               std::string_view(normalized).substr(std::min(from, normalized.size())));
    }
    if (productId == 0)
        return "<A TITLE=\"Standard not available\"><FONT COLOR=BLACK><B>";

    std::string tip;
    // An edition "2014" with revision "R2019" reads "Rev 2014 (R2019) - " in front of the title.
    if (!found.edition.empty() && !found.revision.empty())
        tip = "Rev " + found.edition + " (" + found.revision + ") - " + found.title;
    else if (!found.edition.empty())
        tip = "Rev " + found.edition + " - " + found.title;
    else
        tip = found.title + " [No revision]";
    std::string opening = outputNameText;
    // Escaping keeps a quote in the catalogue's title from ending the TITLE attribute.
    replaceAll(opening, "TITLETITLE", escapeAttributeText(tip));
    if (productId == StandardsCatalogue::noProductPage)
        replaceAll(opening, "<FONT COLOR=DARKBLUE>", "<FONT COLOR=BROWN>");
    else
        replaceAll(opening, "0000000", std::to_string(productId));
    return opening;
}

void HyperlinkMetaDataReferences::emitParagraph(bool, int) {
    DocMeta* record = current();
    if (!record)
        return;
    const SRItemInstanceList* references = recordListIfAny(record->standardRefs);
    if (!references || references->empty())
        return;
    std::string text = record->text;
    const auto& items = references->items();
    // Markup put in here moves the text behind it and nothing before it, so going backwards keeps
    // the positions still to be used right.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto* instance = dynamic_cast<const StdNoItemInstance*>(it->get());
        if (!instance || instance->values[0] < 1 || instance->values[1] < 1)
            continue;
        const auto position = static_cast<std::size_t>(instance->values[0] - 1);
        const auto length = static_cast<std::size_t>(instance->values[1]);
        if (position + length > text.size())
            continue;  // the text is not the one the compile pass saw
        std::string normalized;
        const int numberStart =
            sgml::normalizeStandardNumber(normalized, std::string_view(text).substr(position, length), instance->orgCode);
        // A reference that cannot be normalized stays as written, without an anchor.
        if (numberStart < 0 || normalized.empty())
            continue;
        const std::string opening = openingFor(*instance, normalized, numberStart);

        // The pieces of the wrapped reference and where the markup stands in them.
        std::string wrapped;
        std::vector<LinkMarks::Span> spans;
        const auto addMark = [&](std::string_view markup) {
            // The size is read before the markup is added, so the span starts at the markup's
            // first character in the text as it will be after the replacement below.
            spans.push_back({position + wrapped.size(), markup.size()});
            wrapped.append(markup);
        };
        const std::size_t split = normalized.find(brTag);
        if (split == std::string::npos) {
            addMark(opening);
            wrapped.append(normalized);
            addMark(closingTags);
        } else {
            // A reference broken over two lines gets two anchors, because lines are served
            // separately at "<br>" and each has to hold its anchor whole.
            std::string before = normalized.substr(0, split);
            if (!before.empty() && before.back() == hardSpace)
                before.pop_back();
            addMark(opening);
            wrapped.append(before);
            addMark(closingTags);
            wrapped.append(brTag);
            addMark(opening);
            wrapped.append(normalized.substr(split + brTag.size()));
            addMark(closingTags);
        }
        text.replace(position, length, wrapped);
        // The older marks have to move before the new ones are added: this reference's closing
        // mark can lie at or behind position + length and would otherwise be moved although its
        // offset is already final.
        marks_.shift(record, position + length,
                     static_cast<std::ptrdiff_t>(wrapped.size()) - static_cast<std::ptrdiff_t>(length));
        for (const LinkMarks::Span& span : spans)
            marks_.add(record, span.offset, span.length);
    }
    record->text = cutTrailingBlanks(std::move(text));
    record->attributeText = cutTrailingBlanks(record->attributeText);
    // The old cursors counted in the text without markup and could now point into the middle of an
    // anchor.
    record->textCursor = 0;
    record->attributeCursor = 0;
}

// ---------------------------------------------------------------------------
// Update pass

namespace {

// The attribute text laid line by line under the text: each line as long as
// its text line, padded with blanks (plain) or cut.
std::vector<std::string> linesOf(const std::string& s) {
    // Gives at least one line, and an empty last one after a final "<br>", so that joining the
    // lines again yields the same string.
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(brTag, from);
        lines.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return lines;
        from = at + brTag.size();
    }
}

std::string alignedAttributes(const std::string& text, const std::string& attributes) {
    // The result is exactly as long as the text, with breaks at the same offsets. Text "ab<br>cde"
    // with attributes "B" gives "B", a blank, "<br>" and three blanks; attribute lines beyond the
    // text's last one are dropped.
    const std::vector<std::string> textLines = linesOf(text);
    const std::vector<std::string> markLines = linesOf(attributes);
    std::string out;
    for (std::size_t i = 0; i < textLines.size(); ++i) {
        std::string line = i < markLines.size() ? markLines[i] : std::string();
        line.resize(textLines[i].size(), ' ');
        if (i > 0)
            out += brTag;
        out += line;
    }
    return out;
}

std::string joinedPieces(const std::string& s, const std::vector<std::pair<std::size_t, std::size_t>>& cuts) {
    // A cut is a pair of start and end offsets, limited to the string. Text and attributes are cut
    // with the same pairs, but each piece loses its own trailing blanks, so an attribute line may
    // end before its text line does.
    std::string out;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        if (i > 0)
            out += brTag;
        const std::size_t from = std::min(cuts[i].first, s.size());
        const std::size_t to = std::min(cuts[i].second, s.size());
        out += cutTrailingBlanks(s.substr(from, to - from));
    }
    return cutTrailingBlanks(out);
}

}  // namespace

UpdateMetaDataReferences::UpdateMetaDataReferences(MyMetaList& list, CListRefIDElement& referenceIds,
                                                   CMapStringToReferenceID& referenceIdMap)
    : ReferencePass(list), referenceIds_(referenceIds), referenceIdMap_(referenceIdMap) {}

void UpdateMetaDataReferences::emitParagraph(bool, int) {
    DocMeta* record = current();
    if (!record)
        return;
    const SRItemInstanceList* references = recordListIfAny(record->sectionRefs);
    if (!references || references->empty())
        return;

    std::string t = record->text;
    // Attribute marks stand under their characters: every edit below
    // replaces the same stretch of both texts with strings of one length.
    std::string m = alignedAttributes(t, record->attributeText);
    bool changed = false;
    const auto& items = references->items();
    // Backwards as in the hyperlink pass; within one reference the title is changed before the
    // number, because it stands behind it.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const auto* instance = dynamic_cast<const RefIDItemInstance*>(it->get());
        if (!instance || instance->numberPosition < 1 || instance->numberLength < 1)
            continue;
        const auto numberAt = static_cast<std::size_t>(instance->numberPosition - 1);
        const auto numberLength = static_cast<std::size_t>(instance->numberLength);
        if (numberAt + numberLength > t.size())
            continue;
        const std::string oldNumber = t.substr(numberAt, numberLength);
        std::shared_ptr<RefIDElem> element;
        // The element is found by the number as it stands in the text; a number that the map lacks
        // is left unchanged together with its title.
        if (!referenceIdMap_.lookup(sectionKey(oldNumber), element))
            continue;

        // The title after the number.
        if (!element->newTitle.empty() && instance->titlePosition > 0) {
            const auto titleAt = static_cast<std::size_t>(instance->titlePosition - 1);
            // Limits the recorded length to what the text still holds, and a negative one to 0.
            const std::size_t titleLength =
                std::min(static_cast<std::size_t>(std::max(instance->titleLength, 0)), t.size() - std::min(titleAt, t.size()));
            // A title in front of the number is left alone: changing its length would move the
            // number, which is replaced afterwards at numberAt.
            if (titleAt < t.size() && titleAt > numberAt) {
                std::string foundTitle = t.substr(titleAt, titleLength);
                // A title wrapped over two lines can then still match the stored one.
                replaceAll(foundTitle, brTag, " ");
                std::optional<std::size_t> titleEnd;
                if (equalsIgnoringCase(foundTitle, element->title)) {
                    titleEnd = titleAt + titleLength;
                } else if (!element->title.empty() && foundTitle.size() > element->title.size() &&
                           equalsIgnoringCase(foundTitle.substr(0, element->title.size()), element->title)) {
                    // Walk the stretch of T that the old title covers; a
                    // line break stands for one blank of the title.
                    std::size_t p = titleAt;
                    // For "Cast Concrete" written "Cast<br>Concrete", the 13 characters of the
                    // title cover 4 + 4 + 8 = 16 characters of the text.
                    for (std::size_t k = 0; k < element->title.size() && p < t.size(); ++k)
                        p += t.compare(p, brTag.size(), brTag) == 0 ? brTag.size() : 1;
                    titleEnd = p;
                }
                element->spare = titleEnd ? 1 : 0;
                if (titleEnd) {
                    t.replace(titleAt, *titleEnd - titleAt, element->newTitle);
                    // The same number of blanks keeps both texts in step; attributes that stood
                    // under the old title are given up.
                    m.replace(titleAt, *titleEnd - titleAt, std::string(element->newTitle.size(), ' '));
                    element->flags |= ItemElement::titleReplaced;
                    changed = true;
                }
            }
        }

        const std::string newNumber =
            element->newNumber.empty() ? oldNumber : displayedSectionNumber(element->newNumber);
        // A new number longer than five characters is put in with hard spaces, so a text that had
        // the same digits with ordinary blanks counts as changed.
        if (newNumber != oldNumber) {
            t.replace(numberAt, numberLength, newNumber);
            m.replace(numberAt, numberLength, std::string(newNumber.size(), ' '));
            element->flags |= ItemElement::numberReplaced;
            changed = true;
        }
    }
    // A record in which nothing was replaced keeps its old line breaks.
    if (!changed)
        return;

    // Wrap the record again to the widths of its indent.
    const int layoutRow = singleColumn ? 1 : 0;
    // Kinds -1 and -7 are laid out like kind 1; other kinds outside the table are brought to its
    // nearest end.
    int code = record->kind == -1 || record->kind == -7 ? 1 : record->kind;
    code = std::clamp(code, 1, static_cast<int>(tabStopCount));
    const auto column = [layoutRow](int n) {
        return static_cast<int>(tabStopColumns[static_cast<std::size_t>(layoutRow)]
                                              [static_cast<std::size_t>(std::clamp(n, 1, static_cast<int>(tabStopCount)) - 1)]);
    };
    // Added to the level below: with 1, the second and later lines start at the next level's
    // column, with 0 at this level's. The clamp in `column` covers a sum that runs past the table.
    const int keep = levelKeepFlags[static_cast<std::size_t>(layoutRow)][static_cast<std::size_t>(code - 1)];
    // If the two columns are 7 and 12, both widths come to 60. The lower limit keeps a deep indent
    // from giving a width of 0 or less.
    const int firstWidth = std::max(1, 67 - column(code));
    const int nextWidth = std::max(1, 72 - column(code + keep));

    // Breaks stand at the same offsets in both texts, so both shrink alike and one set of cuts
    // fits either.
    replaceAll(t, brTag, " ");
    replaceAll(m, brTag, " ");
    m.resize(t.size(), ' ');
    // M is cut where T is, so that its marks stay under their characters; a
    // word longer than a line is cut at the widest line a section holds, and
    // no part of a long record is dropped.
    const auto cuts = wrapTextSpans(t, firstWidth, nextWidth, 1, maxFieldWidth);
    record->text = joinedPieces(t, cuts);
    record->attributeText = joinedPieces(m, cuts);
    record->textCursor = 0;
    record->attributeCursor = 0;
}

}  // namespace orvalin::text
