// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/list/PFileViewers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "platform/ByteCodec.h"

namespace orvalin::workspace {

namespace {

using store::kNoSection;
using store::kUnassigned;

// Where the list's fields sit in a stored 512-byte entry (the store's
// SectionEntry layout): the descriptor first, its format flags at 224 + 35,
// the supersession stamp at 456. The user number (16 bits at 50) and the
// master release index (byte 56) are descriptor words that a check-in clears.
constexpr size_t kRoleAt = 0, kTypeAt = 4, kStateAt = 8, kDateAt = 12, kTimeAt = 23, kFlagsAt = 32;
constexpr size_t kPagesAt = 33, kSuffix1At = 34, kSuffix2At = 35, kMarkerAt = 46, kOptionSetAt = 48;
constexpr size_t kOptionValueAt = 49, kUserAt = 50, kReleaseAt = 56, kNumberAt = 57, kHeaderDateAt = 64;
constexpr size_t kTitleAt = 80, kFormatFlagsAt = store::kDescriptorSize + 35, kStampAt = 456;

// Reads a fixed-width field that ends at its first NUL or, when full, has none at all. The caller
// must keep at + width inside the entry. Assigning into out reuses the room the string already
// has.
void textAt(std::span<const uint8_t> b, size_t at, size_t width, std::string& out) {
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    size_t n = 0;
    while (n < width && p[n] != '\0')
        ++n;
    out.assign(p, n);
}

// Puts the low byte first, one byte at a time, so neither the machine's byte order nor alignment
// matters.
uint32_t u32At(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The position is the release index stored in the entry, so index 1 reads "1996-01". Reordering or
// inserting labels would change what existing entries show.
const char* const kHistory[kHistoryLabels] = {
    "unknown", "1996-01", "1996-02", "1997-01", "1998-01", "1999-01", "2000-01", "2001-01", "2002-01",
    "2003-01", "2004-01", "2004-02", "2004-03", "2004-04", "2005-01", "2005-02", "2005-03", "2005-04",
    "2006-01", "2006-02", "2006-03", "2006-04", "2007-01", "2007-02", "2007-03", "2007-04", "2008-01",
    "2008-02", "2009-01", "2009-02", "2010-01", "2010-02", "2011-01", "2011-02", "2012-01", "unknown",
};

// Pads to at least two digits: 7 gives "07". A suffix has seven bits, so the longest result is
// "127", which fits the buffer.
std::string twoDigits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2.2u", v);
    return buf;
}

// v as four digits, with leading zeros (v below 10000).
void appendFourDigits(std::string& out, unsigned v) {
    out += char('0' + v / 1000);
    out += char('0' + v / 100 % 10);
    out += char('0' + v / 10 % 10);
    out += char('0' + v % 10);
}

// Eight bullets after a division header's code.
const std::string kBullets = [] {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "\u2022";
    return s;
}();

// Buckets 49 to 56 index this string from 49 on: 49 is A, 55 is G and 56 is Z.
const char kLetters[] = "ABCDEFGZ";

}  // namespace

// ---- entry fields -------------------------------------------------------------

bool readEntryFields(const store::KRVPIO& io, uint16_t codenum, EntryFields& e, store::SectionGroupState** stateOut,
                     unsigned* indexOut) {
    // On failure neither e nor the two outputs are touched, so a caller can offer the same record
    // for the next section.
    const store::EntryAt r = store::entryAt(io, codenum);
    if (!r)
        return false;
    if (stateOut)
        *stateOut = r.state;
    if (indexOut)
        *indexOut = r.index;
    const std::span<const uint8_t> b = r.group->entryBytes(r.at.entry);
    e.codenum = codenum;
    e.role = int32_t(u32At(b, kRoleAt));
    e.type = int32_t(u32At(b, kTypeAt));
    e.state = int32_t(u32At(b, kStateAt));
    e.flags = b[kFlagsAt];
    e.pageCount = b[kPagesAt];
    e.suffix1 = b[kSuffix1At];
    e.suffix2 = b[kSuffix2At];
    e.marker = b[kMarkerAt];
    e.optionSet = b[kOptionSetAt];
    e.optionValue = b[kOptionValueAt];
    e.userNumber = uint16_t(b[kUserAt] | b[kUserAt + 1] << 8);
    e.releaseIndex = b[kReleaseAt];
    e.formatFlags = b[kFormatFlagsAt];
    textAt(b, kNumberAt, 6, e.number);
    textAt(b, kDateAt, 10, e.date);
    textAt(b, kTimeAt, 8, e.time);
    textAt(b, kHeaderDateAt, 15, e.headerDate);
    textAt(b, kTitleAt, 79, e.title);
    e.stamped = b[kStampAt] != 0;
    const unsigned i = r.index;
    // A nonzero child link means that another section was derived from this one. kindOf uses this
    // to tell a removed section from one that a later version replaced.
    e.hasLater = r.state->childLink1[i] != 0 || r.state->childLink2[i] != 0;
    e.checkedOut = r.state->workData[i].has_value();
    e.basecode = r.state->basecode[i];
    e.masterCode = r.state->masterCode[i];
    e.linkState = 0;
    // A link entry that is neither checked out nor stamped shows the condition of its target: 10
    // when the linked slot number is in range and the slot is valid, else 11. The range is tested
    // before the cast to int. Zero leaves the entry's own state in charge.
    if (e.role == store::kRoleLink && !e.checkedOut && !e.stamped) {
        const uint32_t linked = r.state->linkedSlot[i];
        e.linkState = linked >= 1 && linked <= uint32_t(store::kSlotCount) && io.isValidSlot(int(linked)) ? 10 : 11;
    }
    return true;
}

// State 7 decides before the number is looked at, so an external section is never filed under its
// division.
int divisionBucket(int32_t state, std::string_view number) {
    if (state == 7)
        return kBucketExternal;
    const int d = store::sectionDivisionCode(number);
    // Divisions 49 and above have no bucket of their own; only letters reach 49-56.
    const bool numeric = !number.empty() && number[0] >= '0' && number[0] <= '9';
    // Without the numeric test a division number of 50 would land in bucket 50, whose header reads
    // B.
    if (d < 0 || d >= kDivisionBuckets || (numeric && d > 48))
        return kBucketOther;
    return d;
}

const char* historyLabel(unsigned releaseIndex) {
    return releaseIndex < unsigned(kHistoryLabels) ? kHistory[releaseIndex] : kHistory[0];
}

namespace {

// The kind image and its label as a static text.
struct KindLabel {
    int image = 0;
    const char* label = "";
};

// A nonzero linkState takes the place of the stored state. Image 0 has a meaning for the callers:
// buildRows leaves such an entry out, which is how state 6 disappears while the save-over sections
// are hidden and how states without a case stay off the list.
KindLabel kindOf(const EntryFields& e, bool viewSaveOver, bool fr) {
    auto pick = [fr](const char* en, const char* f) { return fr ? f : en; };
    const int state = e.linkState ? e.linkState : e.state;
    KindLabel k;
    switch (state) {
    case 0:
        k.image = e.checkedOut ? 2 : e.structured() ? 7 : 6;
        k.label = e.structured() ? pick("Structured", "Balisé") : pick("Master", "Maître");
        break;
    case 1:
        k.image = e.checkedOut ? 2 : 6;
        k.label = pick("Imported", "Importé");
        break;
    case 2:
        k.image = e.checkedOut ? 2 : 8;
        k.label = pick("Filtered", "Filtré");
        break;
    case 3:
    case 4:
        // The check-out comes first, then the lowest of the three flag bits wins: flags 0x05 give
        // image 9, not 11.
        k.image = e.checkedOut ? 2 : (e.flags & 0x01) ? 9 : (e.flags & 0x02) ? 10 : (e.flags & 0x04) ? 11 : 1;
        k.label = state == 3 ? "Section" : pick("Edited", "Revisé");
        break;
    case 5:
        k.image = 3;
        k.label = pick("Saved", "Sauvegardé");
        break;
    case 6:
        k.image = viewSaveOver ? 4 : 0;
        k.label = "INVALID";
        break;
    case 7:
        // Bit 0x08 must be set before the other two count: 0x08 gives 12, 0x48 gives 13 and 0x28
        // gives 14. With 0x68 the 0x20 bit wins and gives 14. Without 0x08 the image is 15.
        k.image = !(e.flags & 0x08) ? 15 : (e.flags & 0x20) ? 14 : (e.flags & 0x40) ? 13 : 12;
        k.label = k.image == 13 ? pick("Deletion", "Coupure") : pick("External", "Externale");
        break;
    case 8:
        k.image = 11;
        k.label = "TempLOC";
        break;
    case 9:
        k.image = 16;
        k.label = "Division";
        break;
    case 10:
    case 11:
        k.image = state == 10 ? 17 : 18;
        k.label = pick("Project", "Projet");
        break;
    case 13:
        k.image = 4;
        break;
    default:
        break;
    }
    // Replaces the label chosen above but keeps the image. A stamped entry with a later version
    // keeps its kind label.
    if (e.stamped && !e.hasLater)
        k.label = pick("Removed", "Enlevé");
    return k;
}

}  // namespace

KindImage kindImageAndLabel(const EntryFields& e, bool viewSaveOver, bool fr) {
    const KindLabel k = kindOf(e, viewSaveOver, fr);
    return {k.image, k.label};
}

// B, or D in the French interface, stands for both languages. Bit 0 of optionSet says that a
// language was chosen and bit 0 of optionValue which one: type 5 with both bits set gives F, with
// optionSet 0 it gives B. Structured entries get the letter for both whatever their options say.
// makeTree relies on B and D to recognise chains without version nodes.
char languageLetter(const EntryFields& e, bool fr) {
    const bool languageFixed = e.optionSet & 0x01;
    if (e.structured() || ((e.type == 8 || e.type == 5) && !languageFixed))
        return fr ? 'D' : 'B';
    const bool french = languageFixed ? (e.optionValue & 0x01) != 0 : e.french();
    return french ? 'F' : (fr ? 'A' : 'E');
}

std::string languageCode(const EntryFields& e, bool fr) { return std::string(1, languageLetter(e, fr)); }

// ---- keys -------------------------------------------------------------------

uint64_t rowkey::section(uint16_t codenum, uint16_t basecode, uint16_t masterCode, uint16_t position,
                         uint8_t grouping) {
    // From the low end: 16 bits of position, 8 of grouping, 4 unused, then 12 each of section
    // code, basecode and master code. The masks drop the slot in the top four bits of a code, so
    // 0x1234 is stored as 0x234.
    return uint64_t(position) | uint64_t(grouping) << 16 | uint64_t(codenum & 0xFFF) << 28 |
           uint64_t(basecode & 0xFFF) << 40 | uint64_t(masterCode & 0xFFF) << 52;
}

uint64_t rowkey::header(uint16_t rowNumber, int bucket) {
    // Shares the low fields' places with a section key: the row number sits where the position
    // does and the bucket where the grouping does. The upper half is the fixed header mark.
    return uint64_t(rowNumber) | uint64_t(uint8_t(bucket)) << 16 | kHeaderHigh << 32;
}

// ---- PFileViewers --------------------------------------------------------------

PFileViewers::PFileViewers(store::KRVPIO& io, store::SystemSettings& settings, DivisionTitleCache* titles)
    : io_(io), settings_(settings), titles_(titles) {
    frenchUi_ = settings.UILanguage != 0;
    for (size_t i = 0; i < columnSwitches.size(); ++i)
        columnSwitches[i] = settings.FileListColumnEnabledSwitches[i];
    // The second copy lets the destructor see whether the order was changed.
    for (size_t i = 0; i < columnOrder.size(); ++i)
        columnOrder[i] = columnOrderAtStart[i] = settings.FileListColumnOrderIndices[i];
}

// Writes the column order back when it differs from the one read at the start, so the settings
// must outlive this object.
PFileViewers::~PFileViewers() {
    if (columnOrder != columnOrderAtStart)
        for (size_t i = 0; i < columnOrder.size(); ++i)
            settings_.FileListColumnOrderIndices[i] = columnOrder[i];
}

bool PFileViewers::columnEnabled(int column) const {
    // The switch number of each column. Switch 4 belongs to no column, so columns 4 to 7 use
    // switches 5 to 8. Column 0 has no switch and is always on; columns outside the range are off.
    static constexpr int kSwitchOf[kColumns] = {-1, 1, 2, 3, 5, 6, 7, 8};
    if (column <= 0 || column >= kColumns)
        return column == 0;
    return columnSwitches[size_t(kSwitchOf[column])] == 1;
}

// Returns how many sections the query walked, including those that are hidden or could not be
// read. A null counts or widthClass is skipped. widthClass is raised and never lowered, so the
// caller sets its starting value.
int PFileViewers::countSections(SectionCounts* counts, int* widthClass, const store::SectionQuery& query,
                                bool skipSuperseded, bool hideStructured) {
    if (counts)
        counts->fill(0);
    int walked = 0;
    EntryFields e;
    // The walk ends at a code with the kNoSection bit set.
    for (uint16_t c = io_.firstSection(slot_, skipSuperseded, query); !(c & kNoSection);
         c = io_.nextSection(c, skipSuperseded, query)) {
        ++walked;
        if (!readEntryFields(io_, c, e))
            continue;
        if (e.state == 8) {
            if (counts)
                ++(*counts)[kCountContents];
            continue;
        }
        if (hideStructured && e.structured()) {
            if (counts)
                ++(*counts)[kCountHiddenStructured];
            continue;
        }
        if (e.state == 6 && !settings_.ViewSaveOverSections) {
            if (counts)
                ++(*counts)[kCountHiddenInvalid];
            continue;
        }
        if (!e.stamped && widthClass) {
            // The widest form of number met so far: 5 with a second suffix, 4 with a first one, 3
            // for six characters and 1 otherwise. A section "011000" without suffixes gives 3.
            // Stamped sections have no say in it.
            const int cls = (e.suffix2 & 0x80) ? 5 : (e.suffix1 & 0x80) ? 4 : e.number.size() == 6 ? 3 : 1;
            *widthClass = std::max(*widthClass, cls);
        }
        if (counts) {
            // English and French each take three adjoining counters: plain, flagged 0x04, stamped.
            // A section that is both stamped and flagged counts as stamped.
            int at;
            if (e.structured())
                at = kCountStructured;
            else if (e.state == 7)
                at = kCountExternal;
            else
                at = (e.french() ? kCountFrench : kCountEnglish) +
                     (e.stamped ? 2 : (e.flags & 0x04) ? 1 : 0);
            ++(*counts)[size_t(at)];
        }
    }
    return walked;
}

// Reads the project's entries from the store, lets rebuild() choose and order what is shown, then
// writes the walk positions back to the store. Returns 0, or kBadSlot with an empty list.
int PFileViewers::refreshViews(bool keepScroll, int sortMode) {
    if (!io_.isValidSlot(slot_)) {
        // Nothing of a project that is gone stays listed.
        entries_.clear();
        hasEarlier_.clear();
        rebuild(sortMode);
        return store::kBadSlot;
    }
    if (!keepScroll)
        scrollAmount = 0;
    // One read of the store: every entry the list may show, superseded versions included.
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    // The role is no argument of the call, so it is set afterwards by index. The indexes 1 and 2
    // must follow the order in which the criteria are added.
    q.criteria[1].role = store::kRoleLink;
    store::addSectionQueryCriterion(q, 5, 7, 0x08, false);
    q.criteria[2].role = 3;
    const bool viewSaveOver = settings_.ViewSaveOverSections != 0;
    // A negative result would turn into an enormous size when cast, hence the lower bound of 0.
    const size_t expected = size_t(std::max(io_.countSections(slot_), 0));
    entries_.reserve(expected);
    // Where each entry's copy-map word lives, for the walk positions below.
    std::vector<std::pair<store::SectionGroupState*, unsigned>> places;
    places.reserve(expected);
    // The last read's entries are written over, so their texts keep their room.
    size_t n = 0;
    for (uint16_t c = io_.firstSection(slot_, false, q); !(c & kNoSection); c = io_.nextSection(c, false, q)) {
        if (n == entries_.size())
            entries_.emplace_back();
        store::SectionGroupState* st = nullptr;
        unsigned index = 0;
        // places and entries_ grow together here, so places[i] belongs to entries_[i]. After a
        // failed read n stays as it is and the record is filled by the next section.
        if (readEntryFields(io_, c, entries_[n], &st, &index)) {
            places.emplace_back(st, index);
            ++n;
        }
    }
    // Drops what a longer earlier read left behind, and a last record whose read failed.
    entries_.resize(n);
    hasEarlier_.assign(entries_.size(), 0);
    // makeTree needs these marks for its version nodes, which exist when the project root is
    // shown; otherwise the parent lookups are saved.
    if (buildTree_ && settings_.TreeShowsProjectRoot)
        for (size_t i = 0; i < entries_.size(); ++i) {
            uint16_t parent = 0;
            hasEarlier_[i] = uint8_t(io_.getParentSection(entries_[i].codenum, !viewSaveOver, &parent, false));
        }
    const auto& title = io_.slot(slot_).header->title;
    // A title that fills its field has no NUL; find() then gives npos and the whole title is kept.
    projectTitle_ = title.substr(0, title.find('\0'));
    rebuild(sortMode);
    // The walk positions become the entries' copy-map words.
    io_.clearCopyTargets(slot_);
    // Clearing has to come before this loop, or it would wipe the new positions. The top four bits
    // of a code are the slot less one, so with slot 1 the codes 0x0000 to 0x0FFF are written. The
    // pointers in places lead into the store's own states, which must stay where they are from the
    // read up to here.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].walkPosition && (entries_[i].codenum >> 12) == unsigned(slot_ - 1))
            places[i].first->copyMap[places[i].second] = uint16_t(entries_[i].walkPosition);
    return 0;
}

// Works on the entries as last read and asks the store for none. The steps depend on each other:
// positions and counts first, then the titles and the code index, then the rows and the tree, and
// last the sort.
void PFileViewers::rebuild(int sortMode) {
    if (sortMode == 99)
        sortMode = 0;
    sortMode_ = sortMode;
    const bool hasFrame = frame_ != nullptr;
    // The frame's choices take precedence over the settings. Structured sections can be hidden by
    // the frame alone.
    retired_ = hasFrame ? frame_->retired != 0 : settings_.ViewRetiredSections != 0;
    // Division headers belong to the number order, so any other sort mode turns the grouping off.
    grouped_ = sortMode == 0 && (hasFrame ? frame_->byDivision != 0 : settings_.ViewSectionListByDivision != 0);
    hideStructured_ = hasFrame && frame_->structured == 0;
    const bool viewSaveOver = settings_.ViewSaveOverSections != 0;

    counts_.fill(0);
    divisionCounts_.fill(0);
    int cls = 0;
    uint32_t position = 0;
    // A position of 0 marks an entry that the rows and the tree leave out. Entries hidden further
    // down still use up a position: with three entries of which the second is stamped and retired
    // ones are off, the positions are 1, 0 and 2.
    for (EntryFields& e : entries_) {
        e.walkPosition = 0;
        if (e.stamped && !retired_)
            continue;
        e.walkPosition = ++position;
        // The same tests in the same order as in countSections, so an entry falls under the same
        // heading in both. A change here belongs there too.
        if (e.state == 8) {
            ++counts_[kCountContents];
            continue;
        }
        if (hideStructured_ && e.structured()) {
            ++counts_[kCountHiddenStructured];
            continue;
        }
        if (e.state == 6 && !viewSaveOver) {
            ++counts_[kCountHiddenInvalid];
            continue;
        }
        if (!e.stamped)
            cls = std::max(cls, (e.suffix2 & 0x80) ? 5 : (e.suffix1 & 0x80) ? 4 : e.number.size() == 6 ? 3 : 1);
        if (grouped_) {
            const int b = divisionBucket(e.state, e.number);
            // The first section of a bucket also counts the bucket as in use.
            if (divisionCounts_[size_t(b)]++ == 0)
                ++counts_[kCountBucketsInUse];
        }
        if (e.structured())
            ++counts_[kCountStructured];
        else if (e.state == 7)
            ++counts_[kCountExternal];
        else
            ++counts_[size_t((e.french() ? kCountFrench : kCountEnglish) + (e.stamped ? 2 : (e.flags & 0x04) ? 1 : 0))];
    }
    // The load must come first because it resets the current catalogue. Width class 1 selects the
    // first catalogue; all other classes, and 0 for a list without a current section, select the
    // second.
    if (titles_) {
        if (grouped_)
            titles_->load(frenchUi_ ? 1 : 0);
        titles_->setCurrentCatalogue(cls != 1 ? 1 : 0);
    }
    // The switches are cleared and the class stored before the callback, which therefore sees the
    // new class. At this point rows_ still holds the previous rows.
    if (cls != widthClass_ || divisionSwitchChanged || retiredSwitchChanged) {
        divisionSwitchChanged = retiredSwitchChanged = 0;
        widthClass_ = cls;
        if (refitColumns)
            refitColumns();
    }
    // Maps the low 12 bits of a code to its entry, 4096 places in all, with -1 for a code that was
    // not read. baseOf needs it, so it must be filled before the rows and the tree are built.
    codeIndex_.assign(4096, -1);
    for (size_t i = 0; i < entries_.size(); ++i)
        codeIndex_[entries_[i].codenum & 0xFFF] = int(i);
    buildRows();
    buildTree();
    sortRows(sortMode_);
}

std::string PFileViewers::numberCell(const EntryFields& e) const {
    // Six characters are shown in pairs, other lengths unchanged. Bit 7 of a suffix says that it
    // exists and the low seven bits hold its value: "011000" with a first suffix of 0x81 gives "01
    // 10 00.01".
    if (e.number.size() != 6)
        return e.number;
    std::string out;
    out.reserve(14);
    out.append(e.number, 0, 2).append(1, ' ').append(e.number, 2, 2).append(1, ' ').append(e.number, 4, 2);
    if (e.suffix1 & 0x80)
        out += "." + twoDigits(e.suffix1 & 0x7F);
    if (e.suffix2 & 0x80)
        out += "." + twoDigits(e.suffix2 & 0x7F);
    return out;
}

// An entry without a basecode, or a structured one, is its own base. Null means that the base was
// not among the entries read. The pointer leads into entries_ and lasts until the next read.
const EntryFields* PFileViewers::baseOf(const EntryFields& e) const {
    if (e.basecode == kUnassigned || e.structured())
        return &e;
    const int at = codeIndex_[e.basecode & 0xFFF];
    return at >= 0 ? &entries_[size_t(at)] : nullptr;
}

void PFileViewers::buildRows() {
    ++rowsVersion_;
    rows_.clear();
    rows_.reserve(entries_.size() + kDivisionBuckets);
    const bool viewSaveOver = settings_.ViewSaveOverSections != 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const EntryFields& e = entries_[i];
        // These tests mirror the ones in rebuild(); the image test below then takes out the hidden
        // state 6.
        if (!e.walkPosition || e.state == 8 || (hideStructured_ && e.structured()))
            continue;
        const KindLabel kind = kindOf(e, viewSaveOver, frenchUi_);
        if (kind.image == 0)
            continue;
        SectionRow& row = rows_.emplace_back();
        row.codenum = e.codenum;
        row.entry = i;
        row.image = kind.image;
        row.overlay = (e.marker ? 5 : 0) | (e.state == 8 ? 6 : 0);
        row.cut = e.stamped;
        // One step for standing under a division header and one for being a superseded version, so
        // 2 for both.
        row.indent = (e.stamped ? 1 : 0) + (grouped_ ? 1 : 0);
        row.number = numberCell(e);
        // The master release stands in for the kind label on structured and state 0 entries that
        // have one; index 1 shows "1996-01".
        row.history =
            e.releaseIndex != 0 && (e.structured() || e.state == 0) ? historyLabel(e.releaseIndex) : kind.label;
        const EntryFields* base = baseOf(e);
        // The sort puts this number in place of the row's own, which keeps the versions of a
        // section beside their base even when their own number differs.
        if (base && base != &e)
            row.baseNumber = numberCell(*base);
        // The top two bits of this byte lead the number sort: 'y' gives 1, '?' and '9' give 0.
        // With division headers external sections therefore sort behind the others; without them
        // they mix in by number.
        const uint8_t grouping = e.state == 7 ? (grouped_ ? 'y' : '9') : '?';
        row.key = rowkey::section(e.codenum, e.basecode, e.masterCode,
                                  uint16_t(base ? base->walkPosition : 0), grouping);
    }
    // Headers are simply appended; the sort moves each one in front of its sections.
    if (!grouped_)
        return;
    for (int b = 0; b < kDivisionBuckets; ++b) {
        if (divisionCounts_[size_t(b)] == 0)
            continue;
        SectionRow row;
        row.bucket = b;
        row.image = 16;
        row.history = "Division";
        std::string code;
        // All codes are filled to three characters with at least one blank, as in "03 ", "A  " and
        // "EX ". compareByNumber looks for that first blank.
        if (b < 49) {
            code = twoDigits(unsigned(b)) + " ";
            if (titles_)
                row.headerTitle = titles_->upperTitleFor(code.substr(0, 2));
        } else if (b < kBucketExternal) {
            // The lettered divisions share the one title stored under "PB".
            code = std::string(1, kLetters[b - 49]) + "  ";
            if (titles_)
                row.headerTitle = titles_->upperTitleFor("PB");
        } else {
            code = b == kBucketExternal ? "EX " : "?? ";
            if (titles_ && b == kBucketOther)
                row.headerTitle = titles_->upperTitleFor("??");
        }
        row.number = code + kBullets;
        // Counts from 1 in the order of building, before the sort.
        row.key = rowkey::header(uint16_t(rows_.size() + 1), b);
        rows_.push_back(std::move(row));
    }
}

std::string PFileViewers::cellText(const SectionRow& row, int column) const {
    if (column == kColNumber)
        return row.number;
    // A column that is switched off yields no text even for the sort, so the edit date settles no
    // ties while its column is hidden.
    if (column < 0 || column >= kColumns || !columnEnabled(column))
        return {};
    if (row.isHeader()) {
        if (column == kColHistory)
            return row.history;
        return column == kColTitle ? row.headerTitle : std::string();
    }
    const EntryFields& e = entries_[row.entry];
    switch (column) {
    case kColLanguage:
        return languageCode(e, frenchUi_);
    case kColHistory:
        return row.history;
    case kColUser: {
        if (e.userNumber == 0)
            return {};
        // Four digits at least: 42 shows as "0042". Five digits and the NUL still fit the buffer.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%4.4u", unsigned(e.userNumber));
        return buf;
    }
    case kColEdited:
        return e.date.empty() ? std::string() : e.date + "  " + e.time;
    case kColPages:
        // Structured entries show no page count, nor does type 5 while its count is 0.
        return e.structured() || (e.type == 5 && e.pageCount == 0) ? std::string() : std::to_string(e.pageCount);
    case kColHeaderDate:
        return e.headerDate;
    default:
        return e.title;
    }
}

// Each build makes a new tree, so whoever still holds the previous pointer keeps a complete old
// tree and not a half-changed one.
void PFileViewers::buildTree() { tree_ = std::make_shared<const std::vector<TreeNode>>(makeTree()); }

// Builds the project root, below it one node per chain and below that its versions. Nodes refer to
// each other by index, because references into the vector would not survive its growth.
std::vector<TreeNode> PFileViewers::makeTree() const {
    std::vector<TreeNode> tree;
    if (!buildTree_)
        return tree;
    TreeNode root;
    root.image = 25;
    root.bold = true;
    // Without the project root the tree has one node at most: the selected section, if it is
    // structured.
    if (!settings_.TreeShowsProjectRoot) {
        const int at = selectedListCode & kNoSection ? -1 : codeIndex_[selectedListCode & 0xFFF];
        if (at >= 0 && entries_[size_t(at)].structured()) {
            root.text = numberCell(entries_[size_t(at)]);
            tree.push_back(std::move(root));
        }
        return tree;
    }
    root.text = projectTitle_;
    root.oemText = true;
    // An entry adds at most a chain node and a version node, which with the root makes 2n + 1.
    tree.reserve(2 * entries_.size() + 1);
    tree.push_back(std::move(root));
    const bool viewSaveOver = settings_.ViewSaveOverSections != 0;
    const std::string structuredWord = frenchUi_ ? "Balisé" : "Structured";
    std::unordered_map<std::string, int> chains;  // chain text -> base node
    chains.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const EntryFields& e = entries_[i];
        if (!e.walkPosition || e.state == 8 || (hideStructured_ && e.structured()) || e.type == 5 ||
            (e.state == 6 && !viewSaveOver))
            continue;
        const EntryFields* base = baseOf(e);
        // When the base was not read the entry stands in for it, so its version still has a node
        // to hang from.
        if (!base)
            base = &e;
        // A removed chain is not shown.
        if (base->stamped && !base->hasLater && !settings_.ViewRemovedSections)
            continue;
        // The letter is the entry's own, not the base's, so English and French versions of one
        // base form separate chains.
        const char letter = languageLetter(e, frenchUi_);
        // The chain: the base's number (five characters, then the sixth and
        // the two suffixes or blanks), the language and the basecode.
        std::string chain;
        // Every part has a fixed width, so different sections cannot run together into the same
        // text. Base "011000" with a first suffix of 0x81, letter E and basecode 12 gives
        // "01100001  E0012|".
        chain.reserve(20);
        chain.append(base->number, 0, 5);
        chain.resize(5, ' ');
        if (base->number.size() == 6) {
            chain += base->number[5];
            chain += (base->suffix1 & 0x80) ? twoDigits(base->suffix1 & 0x7F) : "  ";
            chain += (base->suffix2 & 0x80) ? twoDigits(base->suffix2 & 0x7F) : "  ";
        } else {
            chain += "     ";
        }
        chain += letter;
        // The remainder keeps the value within the four digits that appendFourDigits can write.
        appendFourDigits(chain, unsigned(e.basecode) % 10000);
        chain += '|';
        // Stores the index the new node is about to get, so the node must be added before anything
        // else goes into the tree. A later entry of the chain finds that index and adds no second
        // node.
        const auto [found, fresh] = chains.try_emplace(std::move(chain), int(tree.size()));
        if (fresh) {
            TreeNode node;
            node.parent = 0;
            node.codenum = base->codenum;
            node.image = 25;
            node.key = rowkey::section(base->codenum, base->basecode, base->masterCode, 0, 0) & ~0xFFFFFFFull;
            // The title is in the OEM code page, while the word in brackets is UTF-8. The mark
            // tells whoever shows the node which of the two its text needs.
            node.oemText = letter != 'B' && letter != 'D';
            node.text = numberCell(*base);
            node.text.reserve(node.text.size() + 8 + (node.oemText ? base->title.size() : structuredWord.size()));
            node.text += '(';
            node.text += letter;
            node.text += ") - ";
            if (node.oemText) {
                node.text += base->title;
            } else {
                node.text += '[';
                node.text += structuredWord;
                node.text += ']';
            }
            tree[0].children.push_back(int(tree.size()));
            tree.push_back(std::move(node));
        }
        // A chain for both languages stays a single node without versions.
        if (letter == 'B' || letter == 'D')
            continue;
        TreeNode v;
        v.parent = found->second;
        v.codenum = e.codenum;
        v.image = kindImageAndLabel(e, viewSaveOver, frenchUi_).image;
        v.key = rowkey::section(e.codenum, e.basecode, e.masterCode, 0, 0);
        // The edit date and time, and what the version is.
        v.text.reserve(e.date.size() + e.time.size() + 40);
        v.text += e.date;
        v.text += ' ';
        v.text += e.time;
        // Image 8 is a filtered section that is not checked out. A filter counts when its bit is
        // set in both bytes, and public comes before private.
        if (v.image == 8) {
            if ((e.optionSet & 0x02) && (e.optionValue & 0x02))
                v.text += ": PUBLIC Filtering";
            else if ((e.optionSet & 0x04) && (e.optionValue & 0x04))
                v.text += ": PRIVATE Filtering";
            else
                v.text += ": no filtering";
        } else if (e.userNumber != 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, ": %s %4.4u", frenchUi_ ? "Usager" : "User", unsigned(e.userNumber));
            v.text += buf;
        }
        if (!hasEarlier_[i])
            v.text += " [Not Compared]";
        // Compared as text, which works because the date starts with the year.
        v.sortDate.reserve(e.date.size() + e.time.size() + 3);
        v.sortDate += '0';
        v.sortDate += e.date;
        v.sortDate += "  ";
        v.sortDate += e.time;
        tree[size_t(found->second)].children.push_back(int(tree.size()));
        tree.push_back(std::move(v));
    }
    // The sorts reorder the index lists and leave the nodes in place, so parent and child indexes
    // stay right. Chains go up by text and versions run from the newest to the oldest; equal ones
    // keep the order in which they were read.
    auto& top = tree[0].children;
    std::stable_sort(top.begin(), top.end(), [&](int a, int b) { return tree[size_t(a)].text < tree[size_t(b)].text; });
    for (int n : top) {
        auto& kids = tree[size_t(n)].children;
        std::stable_sort(kids.begin(), kids.end(),
                         [&](int a, int b) { return tree[size_t(a)].sortDate > tree[size_t(b)].sortDate; });
    }
    return tree;
}

namespace {

// The number-sort text of a row: its group prefix, its base's number (with
// '!' for a blank at blankAt, so a division header sorts before its
// sections), master code, language and basecode.
SortKey numberSortText(const SectionRow& r, size_t blankAt) {
    // The key has 22 characters: 1 for the group, 14 for the number, 3 for the master code, 1 for
    // the language and 3 for the basecode. r.language must be set before, as sortRows does.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool header = r.isHeader();
    SortKey out{};
    size_t at = 0;
    out[at++] = char('0' + ((rowkey::grouping(r.key) >> 6) & 3));
    // "%14.14s" of the number followed by eleven blanks: the number cut or padded to 14.
    const std::string& n = r.baseNumber.empty() ? r.number : r.baseNumber;
    for (size_t i = 0; i < 14; ++i)
        out[at++] = i < n.size() ? n[i] : ' ';
    // A blank sorts before '!', so the mark goes on the section: header "01 " stays as it is and
    // "01 10 00" becomes "01!10 00". Unmarked, the comparison would go on to the header's bullets,
    // whose bytes are higher than digits, and the header would end up below its sections.
    if (blankAt < 14 && out[1 + blankAt] == ' ')
        out[1 + blankAt] = '!';
    // Twelve bits as three digits, 0x2A as "02A". The digits come before the capitals in ASCII, so
    // the text sorts like the number.
    auto hex3 = [&](unsigned v) {
        out[at++] = kHex[(v >> 8) & 15];
        out[at++] = kHex[(v >> 4) & 15];
        out[at++] = kHex[v & 15];
    };
    hex3(header ? 0u : rowkey::masterCode(r.key));
    out[at++] = r.language;
    hex3(header ? 0u : rowkey::basecode(r.key));
    return out;
}

// Compares unsigned bytes, which is the order that pack() keeps as well.
int compareKeys(const SortKey& a, const SortKey& b) { return std::memcmp(a.data(), b.data(), a.size()); }

// The key as three big-endian words, so rows compare by integers.
PackedKey pack(const SortKey& k) {
    PackedKey p{};
    // The first character goes into the highest byte, so comparing the words from the first on
    // gives the same result as comparing the characters.
    for (size_t i = 0; i < k.size(); ++i)
        p[i / 8] |= uint64_t(uint8_t(k[i])) << (56 - 8 * (i % 8));
    return p;
}

}  // namespace

// Two sections or two headers compare by their packed keys, which sortRows must have filled
// beforehand. A header against a section needs new texts, since the mark depends on where this
// header has its blank.
int PFileViewers::compareByNumber(const SectionRow& a, const SectionRow& b) const {
    int c;
    if (a.isHeader() == b.isHeader()) {
        c = a.sortKey < b.sortKey ? -1 : b.sortKey < a.sortKey ? 1 : 0;
    } else {
        const SectionRow& h = a.isHeader() ? a : b;
        const size_t blankAt = h.number.find(' ');
        c = compareKeys(numberSortText(a, a.isHeader() ? std::string::npos : blankAt),
                        numberSortText(b, b.isHeader() ? std::string::npos : blankAt));
    }
    if (c != 0)
        return c;
    // On equal numbers the smaller indent goes first, so a current version stands above its
    // superseded ones; after that the earlier edit goes first.
    return (std::to_string(a.indent) + cellText(a, kColEdited)).compare(std::to_string(b.indent) + cellText(b, kColEdited));
}

void PFileViewers::sortRows(int sortMode) {
    if (sortMode == 99)
        sortMode = 0;
    // A mode past the last column falls back on that column, a negative one on the number.
    const int column = std::clamp(sortMode, 0, kColumns - 1);
    // What the comparisons read, made once per row.
    const bool letters = columnEnabled(kColLanguage);
    // With the language column off all rows get a blank letter, so the language does not influence
    // the number order.
    for (SectionRow& r : rows_) {
        r.language = letters && !r.isHeader() ? languageLetter(entries_[r.entry], frenchUi_) : ' ';
        if (sortMode == 0)
            r.sortKey = pack(numberSortText(r, std::string::npos));
        else
            r.sortText = cellText(r, column);
    }
    // Sorts row numbers instead of rows, so the strings are moved once at the end and not at each
    // step.
    std::vector<uint32_t> order(rows_.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto sortBy = [&](auto less) {
        auto byRow = [&](uint32_t a, uint32_t b) { return less(rows_[a], rows_[b]); };
        // Rows built in directory order are often in order already.
        if (!std::is_sorted(order.begin(), order.end(), byRow))
            std::stable_sort(order.begin(), order.end(), byRow);
    };
    if (sortMode == 0) {
        sortBy([this](const SectionRow& a, const SectionRow& b) { return compareByNumber(a, b) < 0; });
    } else if (sortMode == 5) {
        // Page counts compare as numbers, so 9 comes before 12. An empty cell reads as 0 and goes
        // to the front.
        std::vector<int> pages(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            pages[i] = std::atoi(rows_[i].sortText.c_str());
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return pages[a] < pages[b]; });
    } else if (sortMode == 1 || sortMode == 2) {
        // Languages and history labels repeat a lot, so equal texts fall back on the number order.
        // The packed keys are missing in these modes until this loop makes them.
        for (SectionRow& r : rows_)
            r.sortKey = pack(numberSortText(r, std::string::npos));
        sortBy([this](const SectionRow& a, const SectionRow& b) {
            const int c = a.sortText.compare(b.sortText);
            return c != 0 ? c < 0 : compareByNumber(a, b) < 0;
        });
    } else {
        // The other columns compare as plain text, and equal rows keep their present order.
        sortBy([](const SectionRow& a, const SectionRow& b) { return a.sortText < b.sortText; });
    }
    bool moved = false;
    for (uint32_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != i;
    if (moved) {
        std::vector<SectionRow> sorted;
        sorted.reserve(rows_.size());
        for (uint32_t i : order)
            sorted.push_back(std::move(rows_[i]));
        rows_ = std::move(sorted);
    }
    sortMode_ = sortMode;
}

// Compares the low 12 bits, so the slot part of a code does not matter. The row number holds until
// the next rebuild or sort.
int PFileViewers::rowOf(uint16_t codenum) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].isHeader() && (rows_[i].codenum & 0xFFF) == (codenum & 0xFFF))
            return int(i);
    return -1;
}

// ---- column sizing and selection -------------------------------------------------

std::array<int, kColumns> sizeColumns(int width, const ColumnSizing& s) {
    const int step = s.numberStep;
    int n;
    // Classes below 3 use the first width; 3, 4 and 5 use the second, third and fourth. The wider
    // classes leave room for the retired step only if superseded sections exist.
    if (s.widthClass < 3)
        n = s.numberWidths[0] + (s.grouped ? step : 0) + (s.retired ? step : 0);
    else
        n = s.numberWidths[size_t(std::min(s.widthClass, 5) - 2)] + (s.grouped ? step : 0) +
            (s.retired && s.anySuperseded ? step : 0);
    if (s.grouped)
        n = std::max(n, s.headingWidth);
    std::array<int, kColumns> w{};
    w[0] = std::min(std::max(width, 0), n);
    int total = n;
    for (int c = 1; c <= 6; ++c) {
        const int fixed = s.fixed[size_t(c)] + (c == 2 || c == 6 ? s.extraWidth : 0);
        if (s.enabled[size_t(c)]) {
            // A column gets what is left but total grows by its full width, so nothing follows a
            // clipped column. With width 150, a number column of 100 and two columns of 30, the
            // widths are 100, 30 and 20, and later columns get 0.
            w[size_t(c)] = std::min(std::max(width - total, 0), fixed);
            total += fixed;
        }
    }
    // The title takes whatever room remains.
    w[7] = s.enabled[7] && width - total > 0 ? width - total : 0;
    return w;
}

namespace {

// The texts that columns 1 to 6 can show, each once: every language letter
// and history or kind label an entry can show (hundreds of entry states
// give a few dozen texts), and stand-ins for the dates and numbers.
std::array<std::vector<std::string>, kColumns> columnTexts(bool frenchUi) {
    std::set<std::string> letters;
    std::set<std::string> labels{"Division"};
    for (unsigned i = 0; i < unsigned(kHistoryLabels); ++i)
        labels.emplace(historyLabel(i));
    EntryFields e;
    for (int32_t type : {0, 1, 5, 8})
        for (uint8_t option : {0, 1}) {
            e.type = type;
            e.optionSet = e.optionValue = option;
            for (uint8_t format : {0, 0x81}) {
                e.formatFlags = format;
                letters.insert(languageCode(e, frenchUi));
            }
            for (int32_t state = 0; state <= 13; ++state)
                for (uint8_t flags : {0x00, 0x08, 0x28, 0x48})
                    for (bool stamped : {false, true}) {
                        // linkState stays 0 in this record, so states 10 and 11 reach kindOf
                        // through the state itself and their labels are included. hasLater stays
                        // false, so the stamped pass yields the label for a removed section.
                        e.state = state;
                        e.flags = flags;
                        e.stamped = stamped;
                        // The false affects the image of state 6, not a label, so no text is
                        // missed.
                        labels.insert(kindImageAndLabel(e, false, frenchUi).label);
                    }
        }
    // Dates and times are digits; "0" stands for the widest digit of the font.
    return {{
        {},
        {letters.begin(), letters.end()},
        {labels.begin(), labels.end()},
        {"00000"},                 // a user number of up to five digits
        {"0000/00/00  00:00:00"},  // the edit date and time
        {"000"},                   // a page count
        {"0000/00/00"},            // a header date as the program writes it
        {},
    }};
}

// Each language's texts are worked out at its first use and then kept, as they depend on nothing
// but the interface language.
const std::array<std::vector<std::string>, kColumns>& columnTextsOf(bool frenchUi) {
    if (frenchUi) {
        static const auto french = columnTexts(true);
        return french;
    }
    static const auto english = columnTexts(false);
    return english;
}

}  // namespace

// Makes a column as wide as its title or its widest text with padding, whichever is more. The
// results feed sizeColumns, which fits them into the window.
void fitColumnWidths(ColumnSizing& s, const ColumnTextMeasure& m, bool frenchUi) {
    auto widest = [&m](const auto& texts) {
        int w = 0;
        for (const auto& t : texts)
            w = std::max(w, m.textWidth(t));
        return w;
    };
    const auto& texts = columnTextsOf(frenchUi);
    for (int c = 1; c <= 6; ++c)
        s.fixed[size_t(c)] = std::max(m.titleWidths[size_t(c)], widest(texts[size_t(c)]) + m.cellPadding);
    // The order must match the indexes that sizeColumns uses: five digits, then six without a
    // suffix, with one and with two.
    static const char* const kNumbers[4] = {"00000", "00 00 00", "00 00 00.00", "00 00 00.00.00"};
    for (size_t k = 0; k < s.numberWidths.size(); ++k)
        s.numberWidths[k] =
            std::max(m.titleWidths[0], m.iconWidth + m.textWidth(kNumbers[k]) + m.cellPadding);
    s.numberStep = m.iconWidth;
    // Without a separate measure for headings the ordinary text measure serves.
    const auto& heading = m.headingTextWidth ? m.headingTextWidth : m.textWidth;
    for (const char* code : {"00 ", "EX ", "?? ", "Z  "})
        s.headingWidth = std::max(s.headingWidth, m.iconWidth + heading(code + kBullets) + m.cellPadding);
}

SectionSelection selectionOfRow(store::KRVPIO& io, const SectionRow& row) {
    SectionSelection s;
    // A header selects its division and no section.
    if (row.isHeader()) {
        s.division = row.bucket;
        s.rowIcon = row.image;
        return s;
    }
    // Set before the store is asked, so the selection names the section even when its entry cannot
    // be read; the remaining fields then keep their defaults.
    s.current = row.codenum;
    const std::optional<std::string> stamp = io.getSectionStamp(row.codenum);
    const store::EntryAt r = store::entryAt(io, row.codenum);
    if (!stamp || !r)
        return s;
    EntryFields e;
    readEntryFields(io, row.codenum, e);
    s.rowIcon = row.image;
    s.editable = !e.checkedOut && e.state != 6;
    // An empty stamp, or one that starts with NUL, means that no later version has superseded the
    // section.
    s.currentVersion = stamp->empty() || (*stamp)[0] == '\0';
    // Counts the child links in use: 0, 1 or 2. doubleClickAction decides by this number.
    s.derivedCopies = (r.state->childLink1[r.index] != 0) + (r.state->childLink2[r.index] != 0);
    return s;
}

std::vector<uint16_t> sectionsOfDivision(store::KRVPIO& io, int slot, int division) {
    std::vector<uint16_t> out;
    store::SectionQuery q;
    store::initSectionQuery(q);
    // External sections have a query of their own, since the general walk below passes over state
    // 7.
    if (division == kBucketExternal) {
        store::addSectionQueryCriterion(q, 5, 7, 0x08, false);
        q.criteria[0].role = 3;
        for (uint16_t c = io.firstSection(slot, true, q); !(c & kNoSection); c = io.nextSection(c, true, q))
            out.push_back(c);
        return out;
    }
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    EntryFields e;
    for (uint16_t c = io.firstSection(slot, true, q); !(c & kNoSection); c = io.nextSection(c, true, q)) {
        if (!readEntryFields(io, c, e) || e.structured() || e.state == 7)
            continue;
        // Uses the same bucket rule as the list, so a header's sections here are grouped as they
        // are there. -1 takes every division.
        if (division == -1 || divisionBucket(e.state, e.number) == division)
            out.push_back(c);
    }
    return out;
}

}  // namespace orvalin::workspace

namespace orvalin::workspace {

OpenAction doubleClickAction(const store::KRVPIO& io, const SectionSelection& s, bool projectFrench) {
    if (s.current & store::kNoSection)
        return OpenAction::None;
    EntryFields e;
    if (!readEntryFields(io, s.current, e))
        return OpenAction::None;
    if (e.state == 7)
        return OpenAction::EditExternal;
    // The checks below concern structured sections from which a copy has been made; everything
    // else simply opens.
    if (!e.structured() || s.derivedCopies == 0)
        return OpenAction::Open;
    // Both child links are taken, so there is no need to look at the languages.
    if (s.derivedCopies >= 2)
        return OpenAction::AlreadyCopied;
    // Needs no test of its own: readEntryFields found the same entry just above.
    const store::EntryAt r = store::entryAt(io, s.current);
    const uint16_t link = r.state->childLink1[r.index] ? r.state->childLink1[r.index] : r.state->childLink2[r.index];
    EntryFields copy;
    // A link is used for its low 12 bits, and the slot comes from the selected section: 0x1005
    // with link 0x023 gives 0x1023.
    const uint16_t copyCode = uint16_t((s.current & 0xF000) | (link & 0x0FFF));
    if (!readEntryFields(io, copyCode, copy))
        return OpenAction::Open;
    // One copy exists. If it is in the project's language there is nothing more to derive; a copy
    // in the other language still lets the section open.
    return copy.french() == projectFrench ? OpenAction::AlreadyCopied : OpenAction::Open;
}

}  // namespace orvalin::workspace
