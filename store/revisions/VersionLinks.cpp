// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/revisions/VersionLinks.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "platform/ByteCodec.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionFormats.h"

namespace orvalin::store {

namespace {

// A 12-bit code holds six bits of group and six of entry, so a slot has 64 * 64 = 4096 possible
// codes.
constexpr size_t kCodes = 4096;
constexpr uint8_t kAuxOwnHeader = 0x84;  // auxiliary flags bits 7 and 2: the section keeps its header

// One entry of a slot by its 12-bit code.
struct Node {
    // Null when the code names no entry. Test the node with operator bool before calling bytes()
    // or touching state.
    SectionGroup* group = nullptr;
    SectionGroupState* state = nullptr;
    // Zero-based, because it indexes the per-entry state arrays and the raw entry bytes, while the
    // entry numbers of a group count from 1.
    unsigned index = 0;  // entry - 1
    explicit operator bool() const { return group != nullptr; }
    const uint8_t* bytes() const {
        return group->bytes().data() + kGroupEntriesOffset + index * kEntrySize;
    }
    bool structured() const { return int32_t(platform::loadU32(bytes() + 4)) == kTypeStructured; }
    // The low 12 bits are the parent's code. The whole word must be tested for 0, since 0 alone
    // means no parent.
    uint16_t parentWord() const { return platform::loadU16(bytes() + 448); }
};

// Splits the code into group and entry and gives an empty node when the group is absent or the
// entry lies past its count. For example, code 69 (0x045) is group 2, entry 6, held as index 5.
Node nodeOf(const KRVPIO& io, int s, uint16_t code) {
    const unsigned g = ((code >> 6) & 63u) + 1, e = (code & 63u) + 1;
    SectionGroup* grp = io.group(s, g);
    if (!grp || e > grp->entryCount())
        return {};
    return {grp, io.groupState(s, g), e - 1};
}

}  // namespace

void freeSectionCodeList(CodenumList& list) {
    list.items.clear();
    list.lastIndex = -1;
}

// The subtraction is done in 64 bits so that a smaller first code gives a negative result: 1
// against 2 is -1, where unsigned arithmetic would wrap. Codenums have 16 bits, so their
// difference fits an int.
int compareSectionCodes(uint32_t a, uint32_t b) { return int(int64_t(a) - int64_t(b)); }

// Works on a decoded copy of the standard layout, so the caller's bytes stay as they were and only
// the result carries the new kind.
HdrLayoutBytes familyDefaultLayout(const HdrLayoutBytes& standard, uint8_t familyKind) {
    text::HdrLayout l = text::HdrLayout::fromBytes(standard.data());
    text::setHdrLayoutKind(l, familyKind, false);
    HdrLayoutBytes out{};
    l.toBytes(out.data());
    return out;
}

// Copies only the header's format settings. Other fields, such as copyCounter, keep the target's
// values, which copySelectedSectionsToProject needs to number its copies.
void takeHeaderProperties(ProjectHeader& to, const ProjectHeader& from) {
    to.headerOptions = from.headerOptions;
    to.customHeader = from.customHeader;
    to.reserved99 = from.reserved99;
    to.layout = from.layout;
    to.secondLayout = from.secondLayout;
    to.reserved432 = from.reserved432;
    to.pFlagsSet = from.pFlagsSet;
    to.pFlagsValues = from.pFlagsValues;
    to.margins = from.margins;
    to.defaultFormat = from.defaultFormat;
    to.locOptions = from.locOptions;
    to.reserved484 = from.reserved484;
    to.locSuffix = from.locSuffix;
}

// A project with a custom header is compared byte for byte with its own layout. Otherwise the
// section must be of the project's family and equal that family's default exactly, so a changed
// byte within the same family counts as a difference too.
bool hdrLayoutDiffersFromProject(const ProjectHeader& project, const HdrLayoutBytes& section,
                                 const HdrLayoutBytes& standard) {
    if (project.customHeader)
        return section != project.layout;
    const text::HdrFamily projectFamily = text::hdrFamilyOfKind(project.headerOptions & 7);
    if (text::hdrFamilyOfKind(section[1]) != projectFamily)
        return true;
    return section != familyDefaultLayout(standard, projectFamily == text::kHdrFamilyCSC ? 2 : 1);
}

// ---- rebuilding the links ---------------------------------------------------

void KRVPIO::rebuildSectionLinks(int s) {
    if (s < 1 || s > kSlotCount || !slots_[s - 1].inUse || !slots_[s - 1].directory)
        return;
    const GroupDirectory& dir = *slots_[s - 1].directory;
    forgetChainSelections(s);
    for (unsigned g = 1; g <= dir.groupCount; ++g) {
        SectionGroupState& st = *dir.state[g - 1];
        st.masterCode.fill(kUnassigned);
        st.basecode.fill(kUnassigned);
        st.reassigned.fill(kUnassigned);
        // The child links use 0 for "none", unlike the three arrays above, which use kUnassigned.
        st.childLink1.fill(0);
        st.childLink2.fill(0);
    }
    // The parent of an entry, when its word names another entry of the slot.
    auto parentOf = [&](const Node& e, uint16_t self) -> std::pair<Node, uint16_t> {
        // The word and the code are tested apart: 0 means no parent, while 0x8000 names code 0. An
        // entry naming itself counts as having no parent, which keeps it from becoming its own
        // child.
        const uint16_t word = e.parentWord();
        const uint16_t code = word & 0x0FFF;
        if (word == 0 || code == self)
            return {{}, 0};
        return {nodeOf(*this, s, code), code};
    };

    // Backwards: children and basecodes, newest versions first.
    for (unsigned g = dir.groupCount; g >= 1; --g) {
        const unsigned count = std::min<unsigned>(dir.group[g - 1]->entryCount(), kEntriesPerGroup);
        for (unsigned e = count; e >= 1; --e) {
            const uint16_t o = static_cast<uint16_t>((g - 1) << 6 | (e - 1));
            const Node E{dir.group[g - 1].get(), dir.state[g - 1].get(), e - 1};
            const auto [P, p] = parentOf(E, o);
            if (!P)
                continue;
            // Children arrive highest code first, so the first link gets the newest child and the
            // second ends with the oldest of the others. Children 9, 7 and 5 leave 9 in childLink1
            // and 5 in childLink2.
            uint16_t& child1 = P.state->childLink1[P.index];
            uint16_t& child2 = P.state->childLink2[P.index];
            if (child1 == 0)
                child1 = o;
            else if (P.structured() || child1 != o)
                child2 = o;  // a structured master's third copy takes the second place
            uint16_t& eBase = E.state->basecode[E.index];
            // Still unassigned here means that no later entry named this one as parent, so it is
            // the end of its chain and its own basecode. Entries with neither parent nor child
            // stay unassigned.
            if (eBase == kUnassigned)
                eBase = o;
            uint16_t& pBase = P.state->basecode[P.index];
            // When entry 1 has children 5 and 3, the visit to 5 sets its basecode to 5. The visit
            // to 3 then records 1 as the fork in reassigned of 5 and moves the basecode of 1 to 3.
            // Copies of a structured master are separate lines, so they are not marked.
            if (pBase != kUnassigned && !P.structured()) {
                // A second line of versions took the chain over.
                if (const Node old = nodeOf(*this, s, pBase))
                    old.state->reassigned[old.index] = p;
            }
            // Hands the chain end down one step: with 2 made from 1 and 3 from 2, all three end
            // with basecode 3.
            pBase = eBase;
        }
    }
    // Forwards: every version made from a structured master carries its code.
    for (unsigned g = 1; g <= dir.groupCount; ++g) {
        const unsigned count = std::min<unsigned>(dir.group[g - 1]->entryCount(), kEntriesPerGroup);
        for (unsigned e = 1; e <= count; ++e) {
            const uint16_t o = static_cast<uint16_t>((g - 1) << 6 | (e - 1));
            const Node E{dir.group[g - 1].get(), dir.state[g - 1].get(), e - 1};
            const auto [P, p] = parentOf(E, o);
            if (!P)
                continue;
            // A structured parent is its own master, replacing any code it inherited before. With
            // master 2, copy 4 and its version 7, all three get master code 2. A chain without a
            // structured entry stays unassigned.
            if (P.structured())
                P.state->masterCode[P.index] = p;
            E.state->masterCode[E.index] = P.state->masterCode[P.index];
        }
    }
}

// ---- copies ---------------------------------------------------------------------

int KRVPIO::testSectionAuxFlag(uint16_t codenum, uint8_t mask) const {
    if (!sectionExists(codenum))
        return 0;
    return (sectionEntry(codenum).format.auxFlags & mask) ? 1 : 0;
}

// Adds an unlinked copy of one stored section to the target slot. Flag 1 marks a header that
// differs from the target project's, flag 2 marks differing format values, and flag 4 switches
// both off. The new codenum stays kNoSection unless the whole copy succeeds.
int KRVPIO::copySection(int target, uint16_t source, unsigned flags, uint16_t copySerial, uint16_t* newCodenumOut) {
    uint16_t scratch = kNoSection;
    uint16_t& newOut = newCodenumOut ? *newCodenumOut : scratch;
    newOut = kNoSection;
    if (!isValidSlot(target) || !sectionExists(source))
        return kBadSlot;
    // The work data of a checked-out section may differ from the stored body that would be copied,
    // so the copy is refused.
    if (getSectionWorkData(source))
        return kCheckedOut;
    const SectionAddress a = decodeCodenum(source);
    const SectionEntry src = sectionEntry(source);
    const SectionDescriptor& d = src.descriptor;

    uint16_t added = kNoSection;
    bool withBody = false;
    std::string part1, text;
    // An offset of 0 means the entry has no stored record, and the copy is then added without a
    // body. Otherwise the offset counts from the start of the group, so the group's own offset is
    // added.
    if (src.recordOffset != 0) {
        SectionFormat none = SectionFormat::defaults();
        none.flags = 0;  // holds no values: the stored text without a format line
        const uint32_t at = slots_[a.slot - 1].directory->groupOffset[a.group - 1] + src.recordOffset;
        if (int rc = readSectionRecord(a.slot, at, nullptr, &part1, &text, &none); rc != 0)
            return rc;
        // A text that is only its format line is a body all the same (part 2
        // of 0 bytes): the copy gets its record with the stored format line,
        // or it would have none to check out or to keep in a save-as.
        if (text.empty() && !(d.role == kRoleLink && d.type == 7))
            if (int rc = readSectionRecord(a.slot, at, nullptr, nullptr, &text, nullptr); rc != 0)
                return rc;
        withBody = !text.empty() || (d.role == kRoleLink && d.type == 7);
    }
    const int rc = withBody ? addSectionBuffer(target, d, &part1, &added, text, d.type == 0, nullptr)
                            : addSection(target, d, nullptr, &added, false, nullptr, nullptr);
    if (rc != 0)
        return rc;

    // The add call was given only the descriptor and the body, so the entry is read back and the
    // remaining fields are carried over from the source.
    const SectionAddress t = decodeCodenum(added);
    SectionGroup& grp = *group(t.slot, t.group);
    SectionEntry copy = grp.entry(t.entry);
    copy.stamp = src.stamp;
    copy.format = src.format;
    copy.layout = src.layout;
    copy.kept450 = src.kept450;
    copy.copySerial = copySerial;
    // The source's parent word holds a code of the source project, which would name an unrelated
    // entry in the target. copySelectedSectionsToProject sets the right one later.
    copy.parentWord = 0;
    grp.setEntry(t.entry, copy);
    markSectionDirty(added);

    const ProjectHeader& project = *slots_[target - 1].header;
    // Both bits must be present for the section to count as keeping its header, so a copy with
    // only one of them still gets the pair.
    if ((flags & 1) && !(flags & 4) && hdrLayoutDiffersFromProject(project, copy.layout, defaultLayout_) &&
        (copy.format.auxFlags & kAuxOwnHeader) != kAuxOwnHeader) {
        copy.format.auxFlags |= kAuxOwnHeader;
        grp.setEntry(t.entry, copy);
        markSectionDirty(added);
    }
    if ((flags & 2) && !(flags & 4)) {
        const SectionFormat& def = project.defaultFormat;
        const SectionFormat& f = copy.format;
        if ((f.flags & kFormatJustified) != (def.flags & kFormatJustified))
            setSectionFlag(added, kOwnJustification, true);
        // The top bit of the width is left out of the comparison: 0x8050 and 0x0050 count as
        // equal.
        if ((f.width & 0x7FFF) != (def.width & 0x7FFF))
            setSectionFlag(added, kOwnWidth, true);
        if (!sameFontName(f.fontName, def.fontName))
            setSectionFlag(added, kOwnFont, true);
        if (f.fontSize != def.fontSize)
            setSectionFlag(added, kOwnSize, true);
        if (f.tabs != def.tabs)
            setSectionFlag(added, kOwnTabs, true);
    }
    newOut = added;
    return kStoreOk;
}

// Copies the selected entries first and links them afterwards, because a parent may be copied
// later than its child. A failure while copying takes back the copies made so far; a failed commit
// at the end is returned with the copies left in place.
int KRVPIO::copySelectedSectionsToProject(int target, int source, int* copiedOut, unsigned flags) {
    int scratch = 0;
    int& copied = copiedOut ? *copiedOut : scratch;
    copied = 0;
    if (!isValidSlot(target) || !isValidSlot(source) || target == source)
        return kBadSlot;
    ProjectSlot& tsl = slots_[target - 1];
    const ProjectSlot& ssl = slots_[source - 1];
    // Taken before the properties are replaced below, so that takeBack can restore the header and
    // its dirty mark together.
    const ProjectHeader headerBefore = *tsl.header;
    const uint8_t headerDirtyBefore = tsl.headerDirty;

    if (flags & 4) {
        ProjectHeader& th = *tsl.header;
        takeHeaderProperties(th, *ssl.header);
        std::memset(th.layout.data() + 152, 0, 8);
        syncHdrLayoutRows(th.layout);
        tsl.headerDirty = 1;
    }

    // The source's entries in directory order, by code.
    const GroupDirectory& dir = *ssl.directory;
    std::vector<uint16_t> order;
    for (unsigned g = 1; g <= dir.groupCount; ++g) {
        const unsigned count = std::min<unsigned>(dir.group[g - 1]->entryCount(), kEntriesPerGroup);
        for (unsigned e = 1; e <= count; ++e)
            order.push_back(static_cast<uint16_t>((g - 1) << 6 | (e - 1)));
    }
    auto node = [&](uint16_t code) { return nodeOf(*this, source, code); };
    // The slot takes the top four bits: code 0x045 in slot 3 is codenum 0x2045.
    auto codenumOf = [&](uint16_t code) { return static_cast<uint16_t>((source - 1) << 12 | code); };

    // A line that a second line took over is copied after the others, so
    // the older line's copies come first. Each parent is looked at once.
    std::bitset<kCodes> seenParents;
    for (uint16_t code : order) {
        const Node n = node(code);
        const uint16_t b = n.state->reassigned[n.index];
        if (b == kUnassigned || seenParents.test(b))
            continue;
        seenParents.set(b);
        const Node B = node(b);
        if (!B)
            continue;
        const Node first = node(B.state->childLink1[B.index]);
        const uint16_t secondCode = B.state->childLink2[B.index];
        const Node second = secondCode ? node(secondCode) : Node{};
        // The fork's newest child moves to round 2 only if it is selected for round 1 and the
        // other linked child is not selected.
        if (first && first.state->selection[first.index] == 1 && !(second && second.state->selection[second.index]))
            first.state->selection[first.index] = 2;
    }

    // All copies of one call share this serial. It reaches the header only once every copy is
    // made.
    const uint16_t serial = static_cast<uint16_t>(tsl.header->copyCounter + 1);
    clearCopyTargets(source);
    CodenumList list;
    std::vector<uint16_t> made;         // the target's new codenums, in the order made
    // Needs -1 for "not copied", because 0 is a valid code for a copy.
    std::vector<int> copyOf(kCodes, -1);  // source code -> the copy's 12-bit code

    auto takeBack = [&](int rc) {
        if (!isValidSlot(target))
            return rc;  // a failed directory write has closed the target already
        // Removes the entries in reverse order of their making, so the last one added goes first.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            takeBackEntry(*it);
        for (uint16_t code : order)
            if (copyOf[code] >= 0)
                setCopyTarget(codenumOf(code), 0);
        *tsl.header = headerBefore;
        tsl.headerDirty = headerDirtyBefore;
        copied = 0;
        // The removed entries may still be named in the links of the target, so these are derived
        // again.
        rebuildSectionLinks(target);
        return rc;
    };

    // Round 1 copies everything selected with 1 before round 2 starts on the deferred entries, and
    // within a round the copies follow the source's code order.
    for (uint32_t round = 1; round <= 2; ++round) {
        for (uint16_t code : order) {
            const Node n = node(code);
            if (n.state->selection[n.index] != round)
                continue;
            uint16_t added = kNoSection;
            if (int rc = copySection(target, codenumOf(code), flags, serial, &added); rc != 0)
                return takeBack(rc);
            made.push_back(added);
            ++copied;
            if (!(flags & 4))
                list.append(added);
            copyOf[code] = added & 0x0FFF;
            setCopyTarget(codenumOf(code), added & 0x0FFF);
        }
    }
    tsl.header->copyCounter = serial;
    tsl.headerDirty = 1;

    // Each copy's parent is the copy of its nearest selected ancestor.
    for (uint16_t code : order) {
        if (copyOf[code] < 0)
            continue;
        // Parent words come from stored data and may form a loop; marking each visited code, the
        // start included, makes the walk end.
        std::bitset<kCodes> seen;
        seen.set(code);
        uint16_t cur = code;
        int ancestor = -1;
        for (;;) {
            uint16_t parent = 0;
            if (!getParentSection(codenumOf(cur), true, &parent, false) || seen.test(parent))
                break;  // none, or the parent words run round in a loop
            seen.set(parent);
            const Node p = node(parent);
            if (!p)
                break;
            // Unselected versions are skipped. If 3 descends from 2 and 2 from 1, and only 1 and 3
            // are selected, the copy of 3 gets the copy of 1 as its parent.
            if (p.state->selection[p.index] > 0) {
                ancestor = parent;
                break;
            }
            cur = parent;
        }
        if (ancestor < 0 || copyOf[size_t(ancestor)] < 0)
            continue;
        const uint16_t copyCode = static_cast<uint16_t>((target - 1) << 12 | copyOf[code]);
        const SectionAddress t = decodeCodenum(copyCode);
        SectionGroup& grp = *group(t.slot, t.group);
        SectionEntry e = grp.entry(t.entry);
        // Bit 15 keeps the word from being 0 when the parent's copy has code 0, which would
        // otherwise read as having no parent.
        e.parentWord = static_cast<uint16_t>(0x8000 | copyOf[size_t(ancestor)]);
        grp.setEntry(t.entry, e);
        markSectionDirty(copyCode);
    }

    int result = kStoreOk;
    // With flag 4 the list was never filled and nothing is committed here, whatever the target's
    // autoSave says.
    if (tsl.autoSave && !(flags & 4) && list.size() > 0) {
        std::sort(list.items.begin(), list.items.begin() + long(list.size()),
                  [](uint32_t a, uint32_t b) { return compareSectionCodes(a, b) < 0; });
        result = commitSections(list, true);
    }
    // Runs after a failed commit as well, since the parent words written above have changed the
    // chains in memory.
    rebuildSectionLinks(target);
    freeSectionCodeList(list);
    return result;
}

}  // namespace orvalin::store
