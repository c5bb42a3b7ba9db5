// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/SectionDirectory.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ByteCodec.h"
#include "platform/Clock.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"

namespace orvalin::store {

using platform::loadU16;
using platform::loadU32;
using platform::storeU16;
using platform::storeU32;

namespace {

// Offsets inside the 512 bytes of a stored SectionEntry (ProjectRecords.h).
constexpr size_t kDescFlagsAt = 32;
// Each suffix byte carries its own "present" bit: with bit 7 set the low seven bits are the
// suffix, so 0x85 reads as suffix 5 and 0x05 as no suffix.
constexpr size_t kSuffix1At = 34;
constexpr size_t kSuffix2At = 35;
constexpr size_t kMarkerAt = 46;
constexpr size_t kOptionSetAt = 48;
constexpr size_t kOptionValueAt = 49;
constexpr size_t kNumberAt = 57;
constexpr size_t kFontNameAt = 226;
constexpr size_t kFontNameSize = 31;
constexpr size_t kAuxFlagsAt = 257;
constexpr size_t kFormatFlagsAt = 259;
constexpr size_t kLayoutAt = 288;
// A parent word has bit 15 set when there is a parent and holds that entry's 12-bit code in the
// low bits; 0 means no parent. It carries no slot, so a parent lies in the same project.
constexpr size_t kParentAt = 448;
// The stamp is a date text of 11 bytes followed by a time text of 9, which makes up the 20 bytes
// of the field.
constexpr size_t kStampAt = 456;
constexpr size_t kStampSize = 20;

// The walks along parent words keep a bitset of this size for loop detection. Codes are masked to
// 12 bits before they index it, so a damaged word cannot reach past its end.
constexpr size_t kCodes = 4096;  // 12-bit entry codes of one project
// Lies outside the range of slot numbers, so canEnter and releaseLinkedProjects turn it away with
// their ordinary range test.
constexpr uint32_t kNoLinkedSlot = 0xFFFF;

// The fields the query tests look at.
struct MatchFields {
    uint32_t role = 0;
    uint32_t type = 0;
    uint32_t state = 0;
    uint8_t flags = 0;
    uint8_t marker = 0;
    uint8_t optionSet = 0;
    uint8_t optionValue = 0;
};

// Reads the tested fields straight from the stored bytes, so a walk does not decode a whole
// descriptor for each entry. The initializer is positional, and flags, marker, optionSet and
// optionValue are all bytes: a changed order here would still compile and test the wrong field.
MatchFields fieldsOf(const uint8_t* b) {
    return {loadU32(b + kRoleAt),   loadU32(b + kTypeAt),     loadU32(b + kStateAt),
            b[kDescFlagsAt],        b[kMarkerAt],             b[kOptionSetAt],
            b[kOptionValueAt]};
}

MatchFields fieldsOf(const SectionDescriptor& d) {
    return {uint32_t(d.role), uint32_t(d.type), uint32_t(d.state), d.flags,
            d.marker,         d.optionSet,      d.optionValue};
}

// The tests of one criterion are joined by "and". The role is compared in every case, while type,
// state and flags each have a value that switches their test off.
bool matches(const MatchFields& f, const SectionCriterion& c) {
    if (f.role != c.role)
        return false;
    if (c.type != kAnyType && f.type != c.type)
        return false;
    if (c.state != kAnyState && f.state != c.state)
        return false;
    // One shared bit is enough: flags 0x02 pass a mask of 0x06.
    if (c.flagMask != kAnyFlags && (f.flags & c.flagMask) == 0)
        return false;
    if (c.optionMask != 0) {
        // Some bit of the mask must be an option that is set and holds the wanted value.
        const uint8_t agree = static_cast<uint8_t>(~(f.optionValue ^ c.optionValues));
        if ((c.optionMask & f.optionSet & agree) == 0)
            return false;
    }
    if (c.needMarker && f.marker == 0)
        return false;
    return true;
}

// The count is a plain field that a caller can fill in, so it is clamped before it bounds an index
// into criteria: a negative count means none, a count that is too large means the full array.
int criteriaInUse(const SectionQuery& q) { return std::clamp(q.count, 0, SectionQuery::kMaxCriteria); }

// Criteria are joined by "or", so a query without criteria matches nothing.
bool matchesQuery(const MatchFields& f, const SectionQuery& q) {
    const int n = criteriaInUse(q);
    for (int i = 0; i < n; ++i)
        if (matches(f, q.criteria[size_t(i)]))
            return true;
    return false;
}

// One criterion that follows links turns descending on for the whole walk; the entries of the
// linked project are then tested against all criteria of the query.
bool followsLinks(const SectionQuery& q) {
    const int n = criteriaInUse(q);
    for (int i = 0; i < n; ++i)
        if (q.criteria[size_t(i)].followLinks)
            return true;
    return false;
}

// Drops bit 15 and the three slot bits: 0x2041 gives 0x041. inSlotOf goes the other way and puts a
// code into the slot of a given codenum, so 0x2041 with parent word 0x8003 gives 0x2003.
uint16_t codeOf(uint16_t codenum) { return codenum & 0x0FFF; }
uint16_t inSlotOf(uint16_t codenum, uint16_t code12) {
    return static_cast<uint16_t>((codenum & 0x7000) | (code12 & 0x0FFF));
}

// One entry found by codenum: its bytes in the group record and its state.
struct EntryRef {
    SectionGroup* group = nullptr;
    SectionGroupState* state = nullptr;
    unsigned index = 0;  // entry - 1
    // Points into the group's in-memory record, not at a copy. A write through it changes the
    // project at once, but reaches the file only if markDirty is called too.
    uint8_t* bytes = nullptr;
    explicit operator bool() const { return bytes != nullptr; }
};

// entryAt with the entry's bytes; null where entryAt finds nothing.
EntryRef locate(const KRVPIO& io, uint16_t codenum) {
    const EntryAt r = entryAt(io, codenum);
    if (!r)
        return {};
    // The group is reached through a pointer, so even a const store gives writable bytes here; the
    // const methods below must keep to reading them.
    uint8_t* b = r.group->mutableBytes().data() + kGroupEntriesOffset + r.index * kEntrySize;
    return {r.group, r.state, r.index, b};
}

// entryDirty is the flag an entry commit looks at. An entry changed without it is left out of the
// journal and the change stays in memory.
void markDirty(const EntryRef& r) {
    r.state->entryDirty[r.index] = 1;
    r.state->groupDirty = 1;
}

bool isStamped(const uint8_t* b) { return b[kStampAt] != 0; }

// A text that fills its field has no terminating NUL, so the width ends the loop as well.
std::string fixedText(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Calls fn(codenum, entry) for every entry of the slot in directory order.
template <typename Fn>
void forEachEntry(const KRVPIO& io, int s, Fn fn) {
    if (!io.isValidSlot(s))
        return;
    const GroupDirectory& dir = *io.slot(s).directory;
    for (unsigned g = 1; g <= dir.groupCount; ++g) {
        SectionGroup* grp = dir.group[g - 1].get();
        SectionGroupState* st = dir.state[g - 1].get();
        // The count comes from the stored record. Capping it keeps a count that is too high from
        // leading past the group's entries and its state arrays.
        const unsigned count = std::min<unsigned>(grp->entryCount(), kEntriesPerGroup);
        for (unsigned e = 1; e <= count; ++e) {
            EntryRef r{grp, st, e - 1,
                       grp->mutableBytes().data() + kGroupEntriesOffset + (e - 1) * kEntrySize};
            // Stamped entries are passed on too, and links are not followed; a callback that wants
            // less has to filter for itself.
            fn(makeCodenum(s, g, e), r);
        }
    }
}

// Whether a walk in slot `from` may descend into `linked`: the slot must be
// open and must not be one the walk is already inside (from itself or a slot
// on its chain of link return codes).
bool canEnter(const KRVPIO& io, int from, uint32_t linked) {
    // The range is tested on the unsigned value before it is narrowed to int, so kNoLinkedSlot and
    // other large values are refused first.
    if (linked < 1 || linked > uint32_t(kSlotCount) || !io.isValidSlot(int(linked)))
        return false;
    // Climbs from the current slot through the return codes. If slot 2 was entered from a link in
    // slot 1, its return code names slot 1, so a link in slot 2 back to slot 1 is refused. The
    // depth limit ends the climb even if the return codes themselves form a ring.
    int cur = from;
    for (int depth = 0; depth < kSlotCount; ++depth) {
        if (cur == int(linked))
            return false;
        const uint16_t back = io.slot(cur).linkReturnCode;
        if (back & 0x8000)
            break;
        cur = decodeCodenum(back).slot;
        if (!io.isValidSlot(cur))
            break;
    }
    return true;
}

// The walk proper, from entry e of group g of slot s (either may lie past
// the end). Positions only move forwards within a slot, and a descent goes
// only into a slot that is not already on the walk's chain, so it ends.
uint16_t walkFrom(KRVPIO& io, int s, unsigned g, unsigned e, bool skipStamped, const SectionQuery& q) {
    // The walk keeps no state object: its position is the codenum it returns, and the way back out
    // of a linked project is the linkReturnCode of that project's slot. Two interleaved walks
    // through the same link therefore share that one return code.
    const bool follow = followsLinks(q);
    for (;;) {
        ProjectSlot& sl = io.slot(s);
        const GroupDirectory& dir = *sl.directory;
        int enter = 0;
        // Only the first group starts at the caller's e, which may lie past its last entry; every
        // later group starts at 1.
        for (; g <= dir.groupCount && !enter; ++g, e = 1) {
            const SectionGroup& grp = *dir.group[g - 1];
            const SectionGroupState& st = *dir.state[g - 1];
            const unsigned count = std::min<unsigned>(grp.entryCount(), kEntriesPerGroup);
            for (; e <= count; ++e) {
                const uint8_t* b = grp.bytes().data() + kGroupEntriesOffset + (e - 1) * kEntrySize;
                // Tested before the link, so a stamped link entry is not entered when stamped
                // entries are skipped.
                if (skipStamped && isStamped(b))
                    continue;
                const MatchFields f = fieldsOf(b);
                const uint16_t code = makeCodenum(s, g, e);
                // A link that is entered is not itself returned. One that cannot be entered,
                // because its project is not open or is already on the chain, falls through to the
                // query like an ordinary entry.
                if (follow && f.role == kRoleLink && canEnter(io, s, st.linkedSlot[e - 1])) {
                    enter = int(st.linkedSlot[e - 1]);
                    // Stored in the slot because the next call of nextSection gets only a codenum
                    // of the linked project and must still find its way back to this link.
                    io.slot(enter).linkReturnCode = code;
                    break;
                }
                if (matchesQuery(f, q))
                    return code;
            }
        }
        if (enter) {
            s = enter;
            g = e = 1;
            continue;
        }
        // This slot is used up. A return code with bit 15 set means that the walk did not enter it
        // through a link, so the whole walk is over.
        const uint16_t back = sl.linkReturnCode;
        if (back & 0x8000)
            return kNoSection;
        // Taking the code out removes this slot from the chain, so a later link to the same
        // project can be entered again.
        sl.linkReturnCode = kNoSection;
        const SectionAddress a = decodeCodenum(back);
        if (!io.isValidSlot(a.slot))
            return kNoSection;
        s = a.slot;
        g = a.group;
        // Goes on behind the link: a link at group 2, entry 5 resumes at entry 6. If 5 was the
        // last entry of its group, the inner loop finds nothing and the walk moves to group 3.
        e = a.entry + 1;
    }
}

// %2.2s: at most two characters (to a NUL), right-aligned in two places.
std::string pair(std::string_view text, size_t at) {
    std::string p;
    for (size_t i = at; i < at + 2 && i < text.size() && text[i] != '\0'; ++i)
        p += text[i];
    return std::string(2 - p.size(), ' ') + p;
}

// The precision pads with zeros: 5 gives "05". A seven-bit suffix may be as high as 127 and then
// takes three digits.
std::string twoDigits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2.2u", v);
    return buf;
}

std::string_view toNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The six-character spaced number with up to `suffixes` suffixes after it.
std::string numberText(const SectionDescriptor& d, int suffixes) {
    const std::string number = sectionNumberOf(d);
    // Only a number of exactly six characters is spaced and given suffixes; one of another length
    // is returned as it stands.
    if (number.size() != 6)
        return number;
    // For example "033000" with suffix bytes 0x85 and 0x82 becomes "03 30 00.05.02" with two
    // suffixes allowed and "03 30 00.05" with one. The second suffix is looked at only when the
    // first is present.
    std::string out = pair(number, 0) + " " + pair(number, 2) + " " + pair(number, 4);
    if (suffixes >= 1 && (d.suffix1 & 0x80)) {
        out += '.';
        out += twoDigits(d.suffix1 & 0x7F);
        if (suffixes >= 2 && (d.suffix2 & 0x80)) {
            out += '.';
            out += twoDigits(d.suffix2 & 0x7F);
        }
    }
    return out;
}

// Decodes into a separate descriptor, so changing the result does not change the entry.
SectionDescriptor descriptorOf(const uint8_t* b) {
    SectionDescriptor d;
    platform::ByteReader in(b, kDescriptorSize);
    readSectionDescriptor(in, d);
    return d;
}

}  // namespace

// ---- queries ---------------------------------------------------------------

void initSectionQuery(SectionQuery& query) {
    query.count = 0;
    query.criteria.fill(SectionCriterion{});
}

bool addSectionQueryCriterion(SectionQuery& query, uint32_t type, uint32_t state, uint8_t flagMask,
                              bool needMarker) {
    // A full query, or one whose count is negative, is left as it was.
    if (query.count < 0 || query.count >= SectionQuery::kMaxCriteria)
        return false;
    SectionCriterion& c = query.criteria[size_t(query.count)];
    // Resetting first matters when the slot held an earlier criterion. Role, option tests and link
    // following are not parameters, so they keep the defaults of SectionCriterion until the caller
    // sets them in the array.
    c = SectionCriterion{};
    c.type = type;
    c.state = state;
    c.flagMask = flagMask;
    c.needMarker = needMarker ? 1 : 0;
    ++query.count;
    return true;
}

bool sectionMatchesCriterion(const SectionDescriptor& d, const SectionCriterion& c) {
    return matches(fieldsOf(d), c);
}

// Three answers: -1 when the option is not set, otherwise its value as 0 or 1. With optionSet 0x01
// and optionValue 0x00, bit 0x01 gives 0 and bit 0x02 gives -1. Since -1 is also true in a
// condition, callers must compare with 1.
int testSectionOption(const SectionDescriptor& d, uint8_t optionBit) {
    if ((d.optionSet & optionBit) == 0)
        return -1;
    return (d.optionValue & optionBit) ? 1 : 0;
}

void CodenumList::append(uint32_t item) {
    const size_t at = size();
    // items may be longer than the list it holds. The element behind the last listed one is then
    // reused, and the array grows only when that element does not exist yet.
    if (items.size() <= at)
        items.resize(at + 1);
    items[at] = item;
    lastIndex = static_cast<int32_t>(at);
}

// Maps a section number to a small code that collectSelectedByDivision uses as an array index. A
// text that fits none of the accepted forms gets kUnknownDivision, so the index stays within the
// counters.
int sectionDivisionCode(std::string_view number) {
    number = toNul(number);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto restDigits = [&](size_t from) {
        return std::all_of(number.begin() + long(from), number.end(), digit);
    };
    if (number.size() == 5 && restDigits(1)) {
        static constexpr std::string_view kLetters = "ABCDEFGZ";
        // The position in the string sets the code: A gives 49, G gives 55 and Z gives 56.
        // Reordering the letters would change the codes.
        if (const size_t at = kLetters.find(number[0]); at != std::string_view::npos)
            return 49 + int(at);
        if (digit(number[0])) {
            // Five digits: "16050" gives 1 * 10 + 6 = 16, while "99000" gives 99 and ends up as
            // unknown.
            const int v = (number[0] - '0') * 10 + (number[1] - '0');
            // Only 0 to 57 are divisions; anything above has no counter of its own.
            return v < DivisionCounts::kUnknownDivision ? v : DivisionCounts::kUnknownDivision;
        }
    }
    // Six digits count only with a first digit of 0 to 4, so this form gives 0 to 49: "260500"
    // gives 26.
    if (number.size() == 6 && number[0] >= '0' && number[0] <= '4' && restDigits(1))
        return (number[0] - '0') * 10 + (number[1] - '0');
    return DivisionCounts::kUnknownDivision;
}

// ---- number texts ------------------------------------------------------------

std::string sectionNumberOf(const SectionDescriptor& d) {
    return std::string(toNul(std::string_view(d.number).substr(0, 6)));
}

std::string formatSectionNumber(const SectionDescriptor& d) { return numberText(d, 1); }

std::string sectionNumberText(const SectionDescriptor& d) { return numberText(d, 2); }

std::string sectionFileNumber(const SectionDescriptor& d, bool underscore) {
    const std::string number = sectionNumberOf(d);
    std::string out;
    for (char c : number)
        if (c != ' ')
            out += c;
    // The length is that of the number before its blanks were dropped, so a six-character number
    // that contains blanks still gets its suffixes. "033000" with suffix bytes 0x85 and 0x82 gives
    // "033000_05_02" with underscores and "0330000502" without.
    if (number.size() == 6 && (d.suffix1 & 0x80)) {
        if (underscore)
            out += '_';
        out += twoDigits(d.suffix1 & 0x7F);
        if (d.suffix2 & 0x80) {
            if (underscore)
                out += '_';
            out += twoDigits(d.suffix2 & 0x7F);
        }
    }
    return out;
}

// ---- walks -----------------------------------------------------------------

uint16_t KRVPIO::firstSection(int s, bool skipStamped, const SectionQuery& query) {
    if (!isValidSlot(s))
        return kNoSection;
    // A walk starts here: a return code left by an abandoned walk through a
    // link must not carry this walk off into the project that linked here.
    slots_[s - 1].linkReturnCode = kNoSection;
    return walkFrom(*this, s, 1, 1, skipStamped, query);
}

// Needs only the codenum returned last. If that lies in a linked project, the walk relies on the
// return code left in that slot, so a firstSection on the linked slot in between makes the walk
// end there.
uint16_t KRVPIO::nextSection(uint16_t codenum, bool skipStamped, const SectionQuery& query) {
    const SectionAddress a = decodeCodenum(codenum);
    if (!isValidSlot(a.slot))
        return kNoSection;
    // The slot bits are still used. If the slot was entered through a link, the walk resumes
    // behind that link, otherwise it ends.
    if (codenum & 0x8000)  // nothing to scan: straight to the end of the slot
        return walkFrom(*this, a.slot, kMaxGroups + 1, 1, skipStamped, query);
    return walkFrom(*this, a.slot, a.group, a.entry + 1, skipStamped, query);
}

uint16_t KRVPIO::nextSectionOfType(uint16_t codenum, bool skipStamped, uint32_t type, uint32_t state,
                                   uint8_t flagMask) {
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, type, state, flagMask, false);
    return nextSection(codenum, skipStamped, q);
}

// The language is no part of the query: the walk runs as usual and sections it returns in the
// wrong language are passed over. Each codenum is checked in its own slot, so sections of linked
// projects are filtered as well.
uint16_t KRVPIO::firstSectionInLanguage(int s, bool skipStamped, const SectionQuery& query, int language) {
    uint16_t c = firstSection(s, skipStamped, query);
    while (!(c & 0x8000) && !isSectionInLanguage(c, language))
        c = nextSection(c, skipStamped, query);
    return c;
}

uint16_t KRVPIO::nextSectionInLanguage(uint16_t codenum, bool skipStamped, const SectionQuery& query,
                                       int language) {
    uint16_t c = nextSection(codenum, skipStamped, query);
    while (!(c & 0x8000) && !isSectionInLanguage(c, language))
        c = nextSection(c, skipStamped, query);
    return c;
}

uint16_t KRVPIO::lastSectionInLanguage(int s, bool skipStamped, const SectionQuery& query, int language) {
    uint16_t last = kNoSection;
    // There is no backward walk, so this runs forward to the end and keeps the last hit, at the
    // cost of a complete walk. With links followed, that hit may lie in another project.
    for (uint16_t c = firstSectionInLanguage(s, skipStamped, query, language); !(c & 0x8000);
         c = nextSectionInLanguage(c, skipStamped, query, language))
        last = c;
    return last;
}

uint16_t KRVPIO::findSectionByRole(int s, uint32_t role) const {
    uint16_t found = kNoSection;
    forEachEntry(*this, s, [&](uint16_t code, const EntryRef& r) {
        // forEachEntry cannot be stopped early, so the test of found is what keeps the first hit
        // rather than the last.
        if (found == kNoSection && !isStamped(r.bytes) && loadU32(r.bytes + kRoleAt) == role)
            found = code;
    });
    return found;
}

int KRVPIO::isSectionInLanguage(uint16_t codenum, int language) const {
    // Answered before the lookup, so this language accepts even a codenum that names no entry.
    if (language == kLanguageEither)
        return 1;
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    const uint32_t type = loadU32(r.bytes + kTypeAt);
    const uint8_t optionSet = r.bytes[kOptionSetAt];
    // The order of the tests decides. A structured section counts as both languages. Otherwise
    // option bit 0, if set, picks exactly one; then types 5 and 8 count as both; and only then do
    // the format flags decide, where French needs bit 7 as well as bit 0. Flags of 0x81 mean
    // French, 0x01 still means English.
    bool english = true, french = false;
    if (type == kTypeStructured) {
        french = true;
    } else if (optionSet & 1) {
        french = (r.bytes[kOptionValueAt] & 1) != 0;
        english = !french;
    } else if (type == 5 || type == 8) {
        french = true;
    } else {
        const uint8_t flags = r.bytes[kFormatFlagsAt];
        french = (flags & 0x80) && (flags & 0x01);
        english = !french;
    }
    return (language == kLanguageEnglish && english) || (language == kLanguageFrench && french) ? 1 : 0;
}

int KRVPIO::countSections(int s) const {
    if (!isValidSlot(s))
        return 0;
    // Stamped entries are counted too, and links are not followed, so a walk may return fewer or
    // more sections than this number.
    const GroupDirectory& dir = *slots_[s - 1].directory;
    int n = 0;
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        n += std::min<int>(dir.group[g - 1]->entryCount(), int(kEntriesPerGroup));
    return n;
}

// ---- entry fields ------------------------------------------------------------

bool KRVPIO::sectionExists(uint16_t codenum) const { return bool(locate(*this, codenum)); }

// The span is a view of the stored bytes and empty when there is no such entry. Whoever writes
// through it must call markSectionDirty afterwards, or the next entry commit leaves the change
// out.
std::span<uint8_t> KRVPIO::getSectionEntry(uint16_t codenum) {
    const EntryRef r = locate(*this, codenum);
    return r ? std::span<uint8_t>(r.bytes, kEntrySize) : std::span<uint8_t>();
}

SectionEntry KRVPIO::sectionEntry(uint16_t codenum) const {
    SectionEntry out;
    if (const EntryRef r = locate(*this, codenum))
        readSectionEntry(std::span<const uint8_t>(r.bytes, kEntrySize), out);
    return out;
}

std::optional<std::string> KRVPIO::getSectionStamp(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return std::nullopt;
    // Returns all 20 bytes with their NULs. An entry without a stamp gives a text that starts with
    // NUL, not an empty one; nullopt means that the entry does not exist.
    return std::string(reinterpret_cast<const char*>(r.bytes + kStampAt), kStampSize);
}

std::string KRVPIO::getSectionNumberText(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? sectionNumberText(descriptorOf(r.bytes)) : std::string();
}

std::string KRVPIO::getSectionFileNumber(uint16_t codenum, bool underscore) const {
    const EntryRef r = locate(*this, codenum);
    return r ? sectionFileNumber(descriptorOf(r.bytes), underscore) : std::string();
}

std::string KRVPIO::getSectionFontName(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? fixedText(r.bytes + kFontNameAt, kFontNameSize) : std::string();
}

int KRVPIO::getSectionHdrLayout(uint16_t codenum, std::span<uint8_t>* out) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    if (out)
        *out = std::span<uint8_t>(r.bytes + kLayoutAt, kHdrLayoutSize);
    // Says only that the entry exists, not that its layout holds anything. The span given out is
    // writable, with the same duty to mark the entry dirty.
    return 1;
}

int KRVPIO::testSectionFlag(uint16_t codenum, uint8_t mask) const {
    const EntryRef r = locate(*this, codenum);
    return r && (r.bytes[kFormatFlagsAt] & mask) ? 1 : 0;
}

namespace {
// Sets or clears mask bits in a format flags byte and marks it as the
// section's own value (bit 7); nothing when it already is and agrees.
void setOwnFlag(const EntryRef& r, size_t at, uint8_t mask, bool on) {
    if (!r)
        return;
    uint8_t& b = r.bytes[at];
    // For example, switching on bit 0x01 in a byte of 0x01 goes on, since bit 7 is clear, and
    // gives 0x81; a byte of 0x81 is left alone and stays clean. The mask should name a single bit:
    // with several, one of them set already counts as on.
    if ((b & 0x80) && ((b & mask) != 0) == on)
        return;
    b = static_cast<uint8_t>(on ? (b | mask) : (b & ~mask));
    b |= 0x80;
    markDirty(r);
}
}  // namespace

void KRVPIO::setSectionFlag(uint16_t codenum, uint8_t mask, bool on) {
    setOwnFlag(locate(*this, codenum), kFormatFlagsAt, mask, on);
}

void KRVPIO::setSectionAuxFlag(uint16_t codenum, uint8_t mask, bool on) {
    setOwnFlag(locate(*this, codenum), kAuxFlagsAt, mask, on);
}

void KRVPIO::markSectionDirty(uint16_t codenum) {
    if (const EntryRef r = locate(*this, codenum))
        markDirty(r);
}

// The pointer refers to the entry's state and ends with the next clearWorkData; null means no work
// data.
const std::string* KRVPIO::getSectionWorkData(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r && r.state->workData[r.index] ? &*r.state->workData[r.index] : nullptr;
}

uint32_t KRVPIO::getSectionWorkDataLength(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->workLength[r.index] : 0;
}

HdrLayoutBytes* KRVPIO::getPendingLayout(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->pendingLayout[r.index].get() : nullptr;
}

SectionFormat* KRVPIO::getWorkFormat(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->workFormat[r.index].get() : nullptr;
}

DetachedWorkFormat KRVPIO::clearWorkData(uint16_t codenum, bool detach) {
    DetachedWorkFormat out;
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return out;
    r.state->workData[r.index].reset();
    r.state->workLength[r.index] = 0;
    r.state->workPart1[r.index].reset();
    r.state->workKept[r.index] = 0;
    // Detaching hands ownership of both objects to the caller, for example when they are still
    // needed after the entry has let go of them. The resets further down then find empty pointers;
    // without detach they destroy the objects.
    if (detach) {
        out.pendingLayout = std::move(r.state->pendingLayout[r.index]);
        out.workFormat = std::move(r.state->workFormat[r.index]);
    }
    r.state->pendingLayout[r.index].reset();
    r.state->workFormat[r.index].reset();
    return out;
}

uint16_t KRVPIO::getMasterCode(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->masterCode[r.index] : kUnassigned;
}

uint16_t KRVPIO::getBasecode(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->basecode[r.index] : kUnassigned;
}

uint16_t KRVPIO::getCopyTarget(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->copyMap[r.index] : 0;
}

int KRVPIO::setCopyTarget(uint16_t codenum, uint16_t word) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    r.state->copyMap[r.index] = word;
    return 1;
}

void KRVPIO::clearCopyTargets(int s) {
    forEachEntry(*this, s, [](uint16_t, const EntryRef& r) { r.state->copyMap.fill(0); });
}

uint8_t KRVPIO::getSeriesPageCount(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->seriesPageCount[r.index] : 0;
}

int KRVPIO::setSeriesPageCount(uint16_t codenum, uint8_t count) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    r.state->seriesPageCount[r.index] = count;
    return 1;
}

void KRVPIO::clearSeriesPageCounts(int s) {
    if (!isValidSlot(s))
        return;
    const GroupDirectory& dir = *slots_[s - 1].directory;
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        dir.state[g - 1]->seriesPageCount.fill(0);
}

uint32_t KRVPIO::getLinkedSlot(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->linkedSlot[r.index] : kNoLinkedSlot;
}

// Changes only the in-memory state. It does not count a reference to the linked project, although
// releaseLinkedProjects takes one off, so the caller has to look after linkRefCount.
int KRVPIO::setLinkedSlot(uint16_t codenum, uint32_t linked) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    r.state->linkedSlot[r.index] = linked;
    return 1;
}

uint32_t KRVPIO::isSectionSelected(uint16_t codenum) const {
    const EntryRef r = locate(*this, codenum);
    return r ? r.state->selection[r.index] : 0;
}

void KRVPIO::clearSectionSelection(int s) {
    if (!isValidSlot(s))
        return;
    const GroupDirectory& dir = *slots_[s - 1].directory;
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        dir.state[g - 1]->selection.fill(0);
    // selectSection stops at an entry that is both selected and marked as chain-selected. Old
    // marks left here would make the next selection stop at its first entry and leave the parents
    // unselected.
    forgetChainSelections(s);
}

// The marks say that an entry's parents are all selected, so they lose their meaning as soon as
// parent words change; linkSectionVersion calls this for that reason.
void KRVPIO::forgetChainSelections(int s) {
    if (!isValidSlot(s))
        return;
    const GroupDirectory& dir = *slots_[s - 1].directory;
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        dir.state[g - 1]->chainSelected.fill(0);
}

// ---- project header ------------------------------------------------------------

int KRVPIO::getProjectHdrLayout(int s, HdrLayoutBytes** out) {
    if (!isValidSlot(s))
        return 0;
    // The layout is given out even when it is not in use; the return value tells whether the
    // project has a custom header. getProjectCustomLayout differs in leaving *out untouched in
    // that case.
    ProjectHeader& h = *slots_[s - 1].header;
    if (out)
        *out = &h.layout;
    return h.customHeader ? 1 : 0;
}

int KRVPIO::getProjectCustomLayout(int s, HdrLayoutBytes** out) {
    if (!isValidSlot(s) || !slots_[s - 1].header->customHeader)
        return 0;
    if (out)
        *out = &slots_[s - 1].header->layout;
    return 1;
}

void KRVPIO::clearCustomHeaderFlag(int s) {
    if (!isValidSlot(s) || !slots_[s - 1].header->customHeader)
        return;
    slots_[s - 1].header->customHeader = 0;
    slots_[s - 1].headerDirty = 1;
}

int KRVPIO::convertProjectHdrLayout(int s) {
    if (!isValidSlot(s))
        return 0;
    ProjectHeader& h = *slots_[s - 1].header;
    if (!h.customHeader)
        return 0;
    text::HdrLayout layout = text::HdrLayout::fromBytes(h.layout.data());
    // The low three bits hold the default kind. A KRV layout already agrees with kinds 0 and 1, a
    // layout of another family with kind 2, and both leave without a change.
    const int defaultKind = h.headerOptions & 7;
    const bool customIsKRV = layout.family() == text::kHdrFamilyKRV;
    if ((customIsKRV && defaultKind <= 1) || (!customIsKRV && defaultKind == 2))
        return 0;
    if (defaultKind == 1) {
        text::packHdrLayoutCSC(layout);
        text::unpackHdrLayoutKRV(layout, (h.headerOptions & 0x80) != 0);
    } else if (defaultKind == 2) {
        text::packHdrLayoutKRV(layout);
        text::unpackHdrLayoutCSC(layout);
    } else {
        // Reached when the kind is neither 1 nor 2. The low three bits are set to 1 and the others
        // kept, so 0x84 becomes 0x81. The layout is unpacked as KRV without being packed first.
        h.headerOptions = static_cast<uint8_t>((h.headerOptions & ~0x06) | 0x01);
        text::unpackHdrLayoutKRV(layout, false);
    }
    layout.toBytes(h.layout.data());
    slots_[s - 1].headerDirty = 1;
    return 1;
}

int KRVPIO::testProjectFlagsSet(int s, uint16_t mask) const {
    return isValidSlot(s) && (slots_[s - 1].header->pFlagsSet & mask) ? 1 : 0;
}

int KRVPIO::testProjectFlagsValues(int s, uint16_t mask) const {
    return isValidSlot(s) && (slots_[s - 1].header->pFlagsValues & mask) ? 1 : 0;
}

int KRVPIO::testProjectFormatFlag(int s, uint8_t mask) const {
    return isValidSlot(s) && (slots_[s - 1].header->defaultFormat.flags & mask) ? 1 : 0;
}

void KRVPIO::setProjectDocWidth(int s, uint16_t width) {
    if (!isValidSlot(s))
        return;
    ProjectHeader& h = *slots_[s - 1].header;
    // The top bit of the stored width is left out of the comparison. A real change replaces the
    // whole word, that bit included.
    if (width == (h.defaultFormat.width & 0x7FFF))
        return;
    h.defaultFormat.width = width;
    applyProjectFormat(s, 0x08);  // the sections that follow the default take the width
    slots_[s - 1].headerDirty = 1;
}

void KRVPIO::setLocNumberSuffix(int s, std::string_view text) {
    if (!isValidSlot(s))
        return;
    ProjectHeader& h = *slots_[s - 1].header;
    text = toNul(text);
    const long before = std::strtol(fieldText(h.locSuffix).c_str(), nullptr, 10);
    std::string field(4, '\0');
    // At most three characters are copied, so the four-byte field keeps a closing NUL: "1234" is
    // stored as "123".
    std::memcpy(field.data(), text.data(), std::min<size_t>(text.size(), 3));
    h.locSuffix = field;
    const long after = std::strtol(fieldText(field).c_str(), nullptr, 10);
    if (before != after)
        slots_[s - 1].headerDirty = 1;
}

int KRVPIO::testLocFlag(int s, uint8_t mask) const {
    return isValidSlot(s) && (slots_[s - 1].header->locOptions & mask) ? 1 : 0;
}

// ---- version links, selection and stamps ------------------------------------------

void KRVPIO::linkSectionVersion(uint16_t newCodenum, uint16_t oldCodenum) {
    const EntryRef n = locate(*this, newCodenum);
    const EntryRef o = locate(*this, oldCodenum);
    if (!n || !o)
        return;
    const uint16_t newCode = codeOf(newCodenum);
    if (o.state->childLink1[o.index] == 0)
        o.state->childLink1[o.index] = newCode;
    else
        o.state->childLink2[o.index] = newCode;
    // An old section that had no chain starts one with the new section's code as basecode. This
    // must come before the new section takes over the basecode below, or both would not end up in
    // the same chain.
    if (o.state->basecode[o.index] == kUnassigned)
        o.state->basecode[o.index] = newCode;
    // An old codenum of 0x2003 is stored as 0x8003: bit 15 for "has a parent" and the code without
    // its slot.
    storeU16(n.bytes + kParentAt, static_cast<uint16_t>(0x8000 | codeOf(oldCodenum)));
    forgetChainSelections(decodeCodenum(newCodenum).slot);
    n.state->basecode[n.index] = o.state->basecode[o.index];
    n.state->masterCode[n.index] = o.state->masterCode[o.index];
}

int KRVPIO::getParentSection(uint16_t codenum, bool skip, uint16_t* out, bool honourCopyMap) const {
    const EntryRef self = locate(*this, codenum);
    uint16_t word = self ? loadU16(self.bytes + kParentAt) : 0;
    // A section whose reassigned field is set accepts only parents with its own basecode; 0 means
    // that there is no such limit.
    const uint16_t chain =
        self && self.state->reassigned[self.index] != kUnassigned ? self.state->basecode[self.index] : 0;
    // The entry a parent word names, when it names one in the same chain.
    auto parentOf = [&](uint16_t w) -> EntryRef {
        if (!(w & 0x8000))
            return {};
        return locate(*this, inSlotOf(codenum, codeOf(w)));
    };
    EntryRef parent = parentOf(word);
    // A word that names no existing entry, or one of another chain, counts as no parent at all.
    if (!parent || (chain && parent.state->basecode[parent.index] != chain))
        word = 0;
    // Passes over superseded parents and, on request, those whose copy word has bit 15 set. If C
    // has the superseded parent B, and B has parent A, C gets A. Each word is looked up before it
    // is taken over, which is why parent can be read in the loop without a test.
    if (skip && word) {
        std::bitset<kCodes> seen;
        seen.set(codeOf(codenum));
        while (word & 0x8000) {
            parent = parentOf(word);
            const bool passOver = loadU32(parent.bytes + kStateAt) == kStateSuperseded ||
                                  (honourCopyMap && (parent.state->copyMap[parent.index] & 0x8000));
            if (!passOver)
                break;
            seen.set(codeOf(word));
            const uint16_t next = loadU16(parent.bytes + kParentAt);
            const EntryRef np = parentOf(next);
            // Running out of parents here means that the one to be passed over has no successor,
            // so the answer is "none" rather than that parent.
            if (!np || seen.test(codeOf(next))) {
                word = 0;  // out of parents, or the words run round in a loop
                break;
            }
            if (chain && np.state->basecode[np.index] != chain)
                break;  // keep the current parent
            word = next;
        }
    }
    // The result is a bare 12-bit code without slot bits, or 0 when there is no parent; callers
    // put the slot back with inSlotOf.
    if (out)
        *out = codeOf(word);
    return (word & 0x8000) ? 1 : 0;
}

uint16_t KRVPIO::findBasecode(uint16_t codenum) const {
    const EntryRef self = locate(*this, codenum);
    if (!self)
        return codeOf(codenum);
    // Climbs the parent words instead of reading the basecode field and returns the last code
    // reached, without slot bits. A codenum that names no entry gives its own code back.
    const uint16_t chain =
        self.state->reassigned[self.index] != kUnassigned ? self.state->basecode[self.index] : 0;
    std::bitset<kCodes> seen;
    uint16_t cur = codeOf(codenum);
    EntryRef r = self;
    for (;;) {
        seen.set(cur);
        const uint16_t w = loadU16(r.bytes + kParentAt);
        // The climb ends at an entry without a parent, at one that names itself, and at a current
        // base even if that one still has a parent word.
        if (!(w & 0x8000) || loadU32(r.bytes + kStateAt) == kStateCurrentBase || codeOf(w) == cur)
            break;
        const EntryRef p = locate(*this, inSlotOf(codenum, codeOf(w)));
        if (!p || seen.test(codeOf(w)))
            break;
        if (chain && p.state->basecode[p.index] != chain)
            break;
        cur = codeOf(w);
        r = p;
    }
    return cur;
}

int KRVPIO::findOpenVersion(uint16_t codenum, uint16_t* out) const {
    if (out)
        *out = kNoSection;
    const EntryRef self = locate(*this, codenum);
    if (!self || loadU32(self.bytes + kTypeAt) == kTypeStructured)
        return 0;
    uint16_t found = 0;
    const uint16_t base = self.state->basecode[self.index];
    // A section outside any chain is its own only version, so it is either open itself or there is
    // none.
    if (base == kUnassigned) {
        if (isStamped(self.bytes))
            return 0;
        found = codeOf(codenum);
    } else {
        EntryRef r = locate(*this, inSlotOf(codenum, base));
        if (!r)
            return 0;
        found = codeOf(base);
        if (isStamped(r.bytes)) {
            // Back along the parent words to the first version still open.
            std::bitset<kCodes> seen;
            seen.set(found);
            uint16_t previous = 0;
            for (;;) {
                // If the base is stamped, its parent stamped as well and the next parent not, that
                // next parent is the answer. A chain that ends or runs in a circle before an open
                // version turns up gives 0, and *out stays kNoSection.
                const uint16_t w = loadU16(r.bytes + kParentAt);
                if (!(w & 0x8000) || w == previous || seen.test(codeOf(w)))
                    return 0;
                r = locate(*this, inSlotOf(codenum, codeOf(w)));
                if (!r)
                    return 0;
                previous = w;
                found = codeOf(w);
                seen.set(found);
                if (!isStamped(r.bytes) && loadU32(r.bytes + kTypeAt) != kTypeStructured)
                    break;
            }
        }
    }
    if (out)
        *out = inSlotOf(codenum, found);
    return 1;
}

int KRVPIO::selectSection(uint16_t codenum, int mode, bool force) {
    const EntryRef self = locate(*this, codenum);
    if (!self)
        return 0;
    auto structured = [](const EntryRef& r) { return loadU32(r.bytes + kTypeAt) == kTypeStructured; };
    if (structured(self) && !force)
        return 0;
    self.state->selection[self.index] = 1;
    // Mode 0 selects only the section itself, mode 1 also the entry findBasecode leads to, and any
    // other mode the open version with its parents. The result is 0 when nothing was selected,
    // otherwise the section itself plus the entries newly selected besides it.
    if (mode == 0)
        return 1;
    if (mode == 1) {
        const uint16_t first = inSlotOf(codenum, findBasecode(codenum));
        const EntryRef f = locate(*this, first);
        if (!f || codeOf(first) == codeOf(codenum) || f.state->selection[f.index])
            return 1;
        f.state->selection[f.index] = 1;
        return 2;
    }
    uint16_t open = kNoSection;
    // Without an open version the walk starts at the section itself.
    if (!findOpenVersion(codenum, &open))
        open = codenum;
    EntryRef r = locate(*this, open);
    if (!r || (structured(r) && !force))
        return 1;
    // Selecting every version of a chain calls this once per version: an
    // entry that an earlier walk marked together with all its parents ends
    // the walk, so the whole run walks the chain about once.
    int marked = 0;
    std::bitset<kCodes> seen;
    std::vector<uint8_t*> walked;
    bool wholeChain = true;  // the walk reached the chain's end, not a structured stop
    for (uint16_t cur = open;;) {
        // Both flags are needed: a mark from an earlier walk is not enough if the entry is no
        // longer selected. With C open and parents B and A, selecting C marks B and A and returns
        // 3; selecting B afterwards starts at C, stops here at once and returns 1.
        if (r.state->chainSelected[r.index] && r.state->selection[r.index])
            break;
        if (!r.state->selection[r.index]) {
            r.state->selection[r.index] = 1;
            ++marked;
        }
        walked.push_back(&r.state->chainSelected[r.index]);
        seen.set(codeOf(cur));
        uint16_t parent = 0;
        // Superseded parents are passed over by this call and so stay unselected.
        if (!getParentSection(cur, true, &parent, false) || seen.test(parent))
            break;
        cur = inSlotOf(codenum, parent);
        r = locate(*this, cur);
        if (!r)
            break;
        if (structured(r) && !force) {
            // A later call with force would go beyond this structured entry, so the entries walked
            // so far must not be remembered as finished.
            wholeChain = false;
            break;
        }
    }
    if (wholeChain)
        for (uint8_t* done : walked)
            *done = 1;
    return 1 + marked;
}

int KRVPIO::collectSelectedByDivision(int s, CodenumList& list, DivisionCounts& counts) const {
    int listed = 0;
    forEachEntry(*this, s, [&](uint16_t code, const EntryRef& r) {
        if (!r.state->selection[r.index])
            return;
        const std::string number = fixedText(r.bytes + kNumberAt, 7);
        const int division = sectionDivisionCode(number);
        // The division goes into the top byte and the codenum into the low 16 bits: division 3
        // with codenum 0x2041 gives 0x03002041. Sorting the items orders them by division first,
        // and a cast to 16 bits gives the codenum back, as commitSections does.
        list.append(uint32_t(division) << 24 | code);
        // The counters are only added to, so a caller that wants the figures of one project must
        // start with cleared ones.
        ++counts.counts[size_t(division)];
        counts.highest = std::max(counts.highest, int32_t(division));
        ++listed;
    });
    return listed;
}

int KRVPIO::stampSection(uint16_t codenum) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    // An existing stamp keeps its date and time; stamping again still reports success.
    if (isStamped(r.bytes))
        return 1;
    const platform::LocalDateTime now = platform::currentClock().now();
    const std::string date = formatStampDate(now);
    const std::string time = formatStampTime(now);
    // Copies 11 and 9 bytes whatever the length of the texts, so the date must have at least 10
    // characters and the time at least 8; their closing NUL is then the last byte copied.
    std::memcpy(r.bytes + kStampAt, date.data(), 11);
    std::memcpy(r.bytes + kStampAt + 11, time.data(), 9);
    // A current base that is stamped becomes superseded and loses its parent word. Both fields are
    // changed before the links are rebuilt, so that the rebuild starts from the new state.
    if (loadU32(r.bytes + kStateAt) == kStateCurrentBase &&
        r.state->basecode[r.index] == codeOf(codenum)) {
        storeU32(r.bytes + kStateAt, kStateSuperseded);
        storeU16(r.bytes + kParentAt, 0);
        rebuildSectionLinks(decodeCodenum(codenum).slot);
    }
    markDirty(r);
    return 1;
}

int KRVPIO::clearSectionStamp(uint16_t codenum) {
    const EntryRef r = locate(*this, codenum);
    if (!r)
        return 0;
    // A superseded entry keeps its stamp, yet the result is 1: it tells that the entry exists, not
    // that the stamp is gone.
    if (!isStamped(r.bytes) || loadU32(r.bytes + kStateAt) == kStateSuperseded)
        return 1;
    std::memset(r.bytes + kStampAt, 0, kStampSize);
    markDirty(r);
    uint16_t open = kNoSection;
    // Asked only after the stamp is cleared, since this very section may now be the open version.
    // The version recorded as its first child is then cut loose by clearing its parent word, and
    // the links are rebuilt.
    if (findOpenVersion(codenum, &open)) {
        const uint16_t child = r.state->childLink1[r.index];
        if (child != 0) {
            if (const EntryRef c = locate(*this, inSlotOf(codenum, child))) {
                storeU16(c.bytes + kParentAt, 0);
                markDirty(c);  // the detached version reaches the file with the next commit
            }
        }
        rebuildSectionLinks(decodeCodenum(codenum).slot);
    }
    return 1;
}

int KRVPIO::releaseLinkedProjects(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    int result = kStoreOk;
    forEachEntry(*this, s, [&](uint16_t, const EntryRef& r) {
        if (loadU32(r.bytes + kRoleAt) != kRoleLink)
            return;
        const uint32_t linked = r.state->linkedSlot[r.index];
        // Forgotten before the project is closed, so a second call finds no link here and cannot
        // release the same reference twice.
        r.state->linkedSlot[r.index] = kNoLinkedSlot;
        // A link naming no open project, or this project itself, releases nothing.
        if (linked < 1 || linked > uint32_t(kSlotCount) || int(linked) == s || !isValidSlot(int(linked)))
            return;
        ProjectSlot& target = slots_[linked - 1];
        if (target.linkRefCount == 0)
            return;
        // The project is closed only when its last reference goes. Slot s itself was ruled out
        // above, because closing it would take away the directory this loop is walking through.
        // The value returned is that of the last project closed.
        if (--target.linkRefCount == 0)
            result = closeProject(int(linked));
    });
    return result;
}

}  // namespace orvalin::store
