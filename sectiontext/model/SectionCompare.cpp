// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/SectionCompare.h"

#include "sectiontext/lineformat/texthelpers.h"

#include <array>
#include <deque>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>

namespace orvalin::text {

namespace {

// Compares two record lists of one section and turns the new one into a list that also shows what
// the old one had. Each list is cut into segments at its PART headings; match links equal records
// of two segments from the front, from the back and then by lookup, and marks leftover records of
// the searched types as added or deleted. merge then walks both lists side by side, steered by
// those states, and inserts copies of deleted records. Both work on the positions in Pair and on
// the states and links in the records, so match must run first. Positions are held across
// insertions, so inserting must not invalidate them.
enum State : int { undefined = 0, startMatch = 1, endMatch = 2, found = 3, added = 4, deleted = 5 };

constexpr int typeFooter = 18;
constexpr int typePart = 22;

// Only these types can become found, added or deleted. Records of other types get a state only
// from the forward and backward passes, and otherwise keep the one they came with.
bool isSearchedType(int type) {
    return type == 21 || type == typePart || type == 26 || type == 28;
}

bool isBlankType(int type) {
    return type == 24 || type == 25;
}

using Pos = std::optional<MetaPosition>;

// A list with its end, so that walks can tell where it stops.
struct Side {
    MyMetaList& list;

    bool atEnd(MetaPosition p) const { return p == list.end(); }
    Pos next(MetaPosition p) const {
        ++p;
        return atEnd(p) ? Pos() : Pos(p);
    }
    // The first record has nothing before it, and stepping back from begin() is undefined, hence
    // the empty result.
    Pos previous(MetaPosition p) const {
        if (p == list.begin())
            return {};
        return --p;
    }
};

// A stretch of a list with both ends included. It is compared only when both ends are known.
struct Segment {
    Pos first;
    Pos last;
    bool complete() const { return first && last; }
};

// First, last, and for PART 1 to 3 the heading and the record before it.
struct Anchors {
    Pos first;
    Pos last;
    std::array<Pos, 3> part;
    std::array<Pos, 3> beforePart;

    bool hasPart(int digit) const { return part[static_cast<std::size_t>(digit - 1)].has_value(); }
};

// Only the first character of a PART number counts, and a later heading with the same digit
// replaces an earlier one. When a PART heading opens the list, its beforePart stays empty, which
// leaves the segment before it incomplete.
Anchors anchorsOf(MyMetaList& list) {
    Anchors a;
    Pos previous;
    for (MetaPosition p = list.begin(); p != list.end(); ++p) {
        if (!a.first)
            a.first = p;
        a.last = p;
        const DocMeta& record = **p;
        if (record.type == typePart && !record.number.empty() && record.number[0] >= '1' &&
            record.number[0] <= '3') {
            const auto digit = static_cast<std::size_t>(record.number[0] - '1');
            a.part[digit] = p;
            a.beforePart[digit] = previous;
        }
        previous = p;
    }
    return a;
}

// Segment 0 runs up to the record before PART 1, and segments 1 to 3 each begin at their own
// heading. A missing heading leaves the end of the segment before it empty; compareMetaLists then
// moves the ends.
std::array<Segment, 4> segmentsOf(const Anchors& a) {
    return {{{a.first, a.beforePart[0]},
             {a.part[0], a.beforePart[1]},
             {a.part[1], a.beforePart[2]},
             {a.part[2], a.last}}};
}

void link(MetaPosition t, MetaPosition o, int state) {
    // A record linked again leaves its former partner unlinked, so that
    // every link is answered by the record it names.
    for (MetaPosition p : {t, o}) {
        DocMeta& record = **p;
        if (record.matchPosition) {
            DocMeta& former = ***record.matchPosition;
            if (former.matchPosition && *former.matchPosition == p)
                former.matchPosition.reset();
        }
    }
    (*t)->compareState = state;
    (*o)->compareState = state;
    (*t)->matchPosition = o;
    (*o)->matchPosition = t;
}

// Goes by the link and not by compareState, because a record that lost its partner in link keeps
// its former state until match gives it another.
bool linked(MetaPosition p) {
    return (*p)->matchPosition.has_value();
}

// The four positions that matching moves and merging starts from.
struct Pair {
    // match narrows these in place: the starts move to the last pair linked from the front, the
    // ends to the first pair of the run linked from the back. An empty start means that side is
    // used up, and merge then does nothing.
    Pos newStart;
    Pos newEnd;
    Pos oldStart;
    Pos oldEnd;
};

class Comparison {
public:
    Comparison(MyMetaList& newList, MyMetaList& oldList) : n_{newList}, o_{oldList} {}

    void match(Pair& p);
    void merge(const Pair& p);

private:
    // Equality with each record's normalised text made once: the search
    // compares a record with many others.
    bool equal(MetaPosition a, MetaPosition b) {
        const DocMeta& x = **a;
        const DocMeta& y = **b;
        if (x.type != y.type)
            return false;
        if (isBlankType(x.type))
            return true;
        return normalised(x) == normalised(y);
    }
    // The cache is keyed by address, so a record's text must not change while the Comparison
    // lives. equal holds two of these references at once, which works because an unordered_map
    // keeps its elements in place when it grows.
    const std::string& normalised(const DocMeta& record) {
        auto found = plain_.find(&record);
        if (found == plain_.end())
            found = plain_.emplace(&record, plainText(record.text)).first;
        return found->second;
    }

    // The old record stays in its own list. The copy goes in before the given position, which
    // still names the same new record afterwards, so merge can test that record against the next
    // old one.
    void insertDeletedCopy(MetaPosition before, MetaPosition old) {
        auto copy = std::make_unique<DocMeta>((*old)->kind, (*old)->variant);
        copy->copyFrom(**old);
        copy->compareState = deleted;
        copy->matchPosition.reset();
        n_.list.insert(before, std::move(copy));
    }

    Side n_;
    Side o_;
    std::unordered_map<const DocMeta*, std::string> plain_;
};

// For new A B C D and old A X C D, all of searched types, the forward pass links A and the
// backward pass links D and C. The search then runs from A to C, where B becomes added and X
// deleted.
void Comparison::match(Pair& p) {
    if (!p.newStart || !p.newEnd || !p.oldStart || !p.oldEnd)
        return;

    // Forward pass.
    MetaPosition t = *p.newStart;
    MetaPosition o = *p.oldStart;
    Pos lastNew;
    Pos lastOld;
    bool newUsedUp = false;
    bool oldUsedUp = false;
    for (;;) {
        if (!equal(t, o))
            break;
        link(t, o, startMatch);
        lastNew = t;
        lastOld = o;
        // The old end is no stop, but once it has been matched the old side
        // is used up: what follows it belongs to the next segment.
        if (o == *p.oldEnd)
            oldUsedUp = true;
        const Pos nextNew = n_.next(t);
        const Pos nextOld = o_.next(o);
        if (t == *p.newEnd || !nextNew) {
            newUsedUp = true;
            if (!nextOld)
                oldUsedUp = true;
            break;
        }
        if (!nextOld) {
            oldUsedUp = true;
            break;
        }
        t = *nextNew;
        o = *nextOld;
    }
    // The starts stay on the last linked pair rather than the record after it, so merge begins on
    // two records that correspond. If nothing matched, the original starts remain.
    p.newStart = newUsedUp ? Pos() : (lastNew ? lastNew : p.newStart);
    p.oldStart = oldUsedUp ? Pos() : (lastOld ? lastOld : p.oldStart);

    // Backward pass, unless the new side is used up.
    bool searchSkipped = !p.newStart;
    Pos backNew;
    Pos backOld;
    t = *p.newEnd;
    o = *p.oldEnd;
    while (!searchSkipped) {
        if (!equal(t, o))
            break;
        link(t, o, endMatch);
        backNew = t;
        backOld = o;
        // The backward pass may take over the record the forward pass linked last. With new A C
        // and old A X A C, the new A moves from the first old A to the second; the first is then
        // unlinked and is marked deleted below, together with X.
        if (t == *p.newStart) {
            searchSkipped = true;
            break;
        }
        const Pos previousNew = n_.previous(t);
        const Pos previousOld = o_.previous(o);
        if (!previousNew || !previousOld)
            break;
        t = *previousNew;
        o = *previousOld;
    }
    if (backNew) {
        p.newEnd = backNew;
        p.oldEnd = backOld;
    }

    // Search inside the segment: each new record is linked to the first old
    // record still unlinked that equals it. The old records are looked up by
    // type and text rather than walked for each new record, which took time
    // in the product of the two lengths.
    if (!searchSkipped) {
        // Each queue holds its records in list order, so equal records pair up first with first.
        // If the old side is used up the map stays empty, and every unlinked new record of a
        // searched type becomes added.
        std::unordered_map<std::string, std::deque<MetaPosition>> unlinkedOld;
        const auto key = [this](const DocMeta& record) {
            // The type is all digits, so the first '|' ends it, and two keys are equal only when
            // both type and text are. Blank records never get here, so their rule in equal is not
            // needed.
            return std::to_string(record.type) + '|' + normalised(record);
        };
        for (Pos op = p.oldStart; op; op = o_.next(*op)) {
            const MetaPosition old = *op;
            if (!linked(old) && isSearchedType((*old)->type))
                unlinkedOld[key(**old)].push_back(old);
            if (old == *p.oldEnd)
                break;
        }
        for (Pos tp = p.newStart; tp; tp = n_.next(*tp)) {
            const MetaPosition cur = *tp;
            if (!linked(cur) && isSearchedType((*cur)->type)) {
                bool hit = false;
                if (const auto candidates = unlinkedOld.find(key(**cur)); candidates != unlinkedOld.end()) {
                    std::deque<MetaPosition>& olds = candidates->second;
                    while (!olds.empty() && linked(olds.front()))
                        olds.pop_front();
                    if (!olds.empty()) {
                        link(cur, olds.front(), found);
                        olds.pop_front();
                        hit = true;
                    }
                }
                if (!hit)
                    (*cur)->compareState = added;
            }
            if (cur == *p.newEnd)
                break;
        }
    }

    // Old records left over are deleted.
    if (p.oldStart && *p.oldStart != *p.oldEnd) {
        // Both ends are visited, but linked records are passed over, so a start or end that was
        // matched keeps its state.
        for (Pos op = p.oldStart; op; op = o_.next(*op)) {
            if (!linked(*op) && isSearchedType((**op)->type))
                (**op)->compareState = deleted;
            if (*op == *p.oldEnd)
                break;
        }
    }
}

// Continuing the example in match: A and A step together, X is copied before B, B is passed as
// added, and C against C stops the walk. The new list then reads A, X, B, C, D, with a removed
// record ahead of the one added in its place.
void Comparison::merge(const Pair& p) {
    if (!p.newStart || !p.newEnd || !p.oldStart || !p.oldEnd)
        return;
    MetaPosition t = *p.newStart;
    MetaPosition o = *p.oldStart;
    bool afterInsert = false;
    bool reachedNewEnd = false;
    bool reachedOldEnd = false;
    while (!n_.atEnd(t) && !o_.atEnd(o)) {
        if (t == *p.newEnd)
            reachedNewEnd = true;
        if (o == *p.oldEnd)
            reachedOldEnd = true;
        const int ts = (*t)->compareState;
        const int os = (*o)->compareState;
        const MetaPosition t0 = t;
        const MetaPosition o0 = o;
        bool inserted = false;
        bool stop = false;

        const bool matchedBefore = (ts == found || ts == endMatch) && isSearchedType((*t)->type);
        // With new A C and old A X blank C, X is copied before C and the blank is copied after it.
        // The flag is cleared here, so a second blank in a row is only stepped over.
        if (afterInsert && (matchedBefore || (*t)->type == typeFooter) && isBlankType((*o)->type)) {
            // The blank record that followed a removed record goes with it.
            insertDeletedCopy(t, o);
            ++o;
            inserted = true;
            afterInsert = false;
        } else {
            afterInsert = false;
            if ((ts == undefined || ts == endMatch || ts == found || ts == added) && os == deleted) {
                insertDeletedCopy(t, o);
                ++o;
                inserted = true;
                afterInsert = true;
            } else if (ts == added && (os == undefined || os == endMatch || os == found)) {
                ++t;
            } else if (ts == found && os == found) {
                ++t;
                ++o;
            } else if (ts == endMatch && os == endMatch) {
                // Both walks have reached the run linked from the back, where the records
                // correspond one to one, so nothing is left to insert.
                stop = true;
            } else if (ts == startMatch && os == startMatch) {
                ++t;
                ++o;
            } else if (ts == startMatch) {
                ++t;
            } else if (os == endMatch) {
                ++t;
            } else if (ts == endMatch && (os == found || os == startMatch)) {
                ++o;
            } else {
                if (ts == undefined && !reachedNewEnd)
                    ++t;
                if (os == undefined)
                    ++o;
            }
        }
        // Tested after the step, so the records at both ends have been handled before the walk
        // stops.
        if (stop || (reachedNewEnd && reachedOldEnd))
            break;
        // A step that moved neither walk would repeat for ever.
        if (t == t0 && o == o0 && !inserted)
            break;
    }
}

}  // namespace

// Gives the same answer as Comparison::equal but without its cache, so a change to the rule has to
// be made in both.
bool recordsEqual(const DocMeta& a, const DocMeta& b) {
    if (a.type != b.type)
        return false;
    if (isBlankType(a.type))
        return true;
    return plainText(a.text) == plainText(b.text);
}

void compareMetaLists(MyMetaList& newList, MyMetaList& oldList) {
    Comparison comparison(newList, oldList);
    const Anchors na = anchorsOf(newList);
    const Anchors oa = anchorsOf(oldList);
    std::array<Segment, 4> ns = segmentsOf(na);
    std::array<Segment, 4> os = segmentsOf(oa);

    const bool newHasRecords = !newList.empty();
    if (!newHasRecords || na.hasPart(1) || na.hasPart(2)) {
        // Without PART 2, PART 1 runs on to the record before PART 3.
        if (na.hasPart(3) && !na.hasPart(2)) {
            ns[1].last = na.beforePart[2];
            ns[2].last.reset();
        }
        // Without PART 3, the last heading present takes everything to the end of the list: PART 2
        // if there is one, else PART 1.
        if (!na.hasPart(3)) {
            ns[2].last = na.last;
            ns[3].last.reset();
            if (!na.hasPart(2)) {
                ns[1].last = na.last;
                ns[2].last.reset();
            }
        }
    } else if (na.hasPart(3)) {
        ns[1].last = na.beforePart[2];
        ns[2].last.reset();
    } else {
        const bool oldHasParts = oa.hasPart(1) || oa.hasPart(2) || oa.hasPart(3);
        if (!oldList.empty() && !oldHasParts) {
            // Neither list has PART headings: compare them as a whole.
            Pair whole{na.first, na.last, oa.first, oa.last};
            comparison.match(whole);
            comparison.merge(whole);
            return;
        }
        ns[2].last = na.last;
        ns[3].last.reset();
        ns[1].last = na.last;
        ns[2].last.reset();
    }

    if (!oa.hasPart(3)) {
        os[2].last = oa.last;
        os[3].last.reset();
    }
    if (!oa.hasPart(2)) {
        // os[2].last is by now the record before PART 3, or the last record if there is no PART 3,
        // so PART 1 takes over the right end in both cases.
        os[1].last = os[2].last;
        os[2].last.reset();
    }

    std::array<Pair, 4> pairs;
    for (std::size_t i = 0; i < 4; ++i) {
        // A segment that either list lacks leaves its pair empty, and match and merge return at
        // once for it.
        if (ns[i].complete() && os[i].complete())
            pairs[i] = {ns[i].first, ns[i].last, os[i].first, os[i].last};
        comparison.match(pairs[i]);
    }
    // Merging waits until all segments are matched. The forward pass can link old records beyond
    // its segment's end, and a later segment may link them anew, so the states are final only now.
    for (Pair& pair : pairs)
        comparison.merge(pair);
}

void compareMetaLists(DocExportMeta& newLoader, DocExportMeta& oldLoader) {
    if (newLoader.metaList() && oldLoader.metaList())
        compareMetaLists(*newLoader.metaList(), *oldLoader.metaList());
}

}  // namespace orvalin::text
