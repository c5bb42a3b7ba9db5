// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/KRVPIO.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "store/projectfile/SectionFormats.h"
#include "store/documents/StaleFiles.h"

namespace orvalin::store {

using platform::BinaryFile;

namespace {

const KRVFormatLines kFormatLines;
const DefaultStoreSettings kDefaultSettings;
const StandardHdrLayoutDefaults kStandardLayouts;
MessageSinkStoreNotices kSinkNotices;


// Reads up to n bytes at offset into out; the count read, or -53.
long long readSome(const BinaryFile& f, uint64_t offset, void* out, size_t n) {
    const long long got = f.readSomeAt(offset, out, n);
    return got < 0 ? static_cast<long long>(kReadFailed) : got;
}

}  // namespace

namespace {
StoreStepHook& stepHook() {
    static StoreStepHook hook;
    return hook;
}
}  // namespace

void setStoreStepHookForTests(StoreStepHook hook) { stepHook() = std::move(hook); }

void storeStepHook(std::string_view step) {
    if (stepHook())
        stepHook()(step);
}

SectionAddress decodeCodenum(uint16_t c) {
    return {((c >> 12) & 7) + 1, ((c >> 6) & 63u) + 1, (c & 63u) + 1};
}

uint16_t makeCodenum(int slot, unsigned group, unsigned entry) {
    return static_cast<uint16_t>(((slot - 1) & 7) << 12 | ((group - 1) & 63) << 6 |
                                 ((entry - 1) & 63));
}

EntryAt entryAt(const KRVPIO& io, uint16_t codenum) {
    EntryAt r;
    if (codenum & kNoSection)
        return r;
    r.at = decodeCodenum(codenum);
    if (!io.isValidSlot(r.at.slot))
        return r;
    SectionGroup* g = io.group(r.at.slot, r.at.group);
    if (!g || r.at.entry > g->entryCount())
        return r;
    r.group = g;
    r.state = io.groupState(r.at.slot, r.at.group);
    r.index = r.at.entry - 1;
    return r;
}

uint32_t entryRecordOffset(const KRVPIO& io, const EntryAt& r, const SectionEntry& e) {
    return io.slot(r.at.slot).directory->groupOffset[r.at.group - 1] + e.recordOffset;
}

// ---- SectionGroupState ---------------------------------------------------

SectionGroupState::SectionGroupState() {
    masterCode.fill(kUnassigned);
    basecode.fill(kUnassigned);
    reassigned.fill(kUnassigned);
    linkedSlot.fill(0xFFFF);
}

SectionGroupState::~SectionGroupState() {
    if (!workData.made())
        return;
    for (size_t e = 0; e < workData.size(); ++e)
        if (workData[e] && workLength[e] == 0 && !workData[e]->empty() && !workKept[e])
            platform::removeFile(*workData[e]);
}

bool SectionGroupState::anyEntryDirty() const {
    return std::any_of(entryDirty.begin(), entryDirty.end(), [](uint32_t d) { return d != 0; });
}

// ---- KRVPIO --------------------------------------------------------------

KRVPIO::KRVPIO(StoreDependencies deps)
    : formatLines_(deps.formatLines ? deps.formatLines : &kFormatLines),
      settings_(deps.settings ? deps.settings : &kDefaultSettings),
      notices_(deps.notices ? deps.notices : &kSinkNotices) {
    defaultLayout_ = (deps.layouts ? deps.layouts : &kStandardLayouts)->defaultLayout();
}

KRVPIO::~KRVPIO() {
    for (int s = 1; s <= kSlotCount; ++s)
        if (slots_[s - 1].inUse)
            freeSlot(s);
}

bool KRVPIO::isValidSlot(int s) const { return s >= 1 && s <= kSlotCount && slots_[s - 1].inUse; }

bool KRVPIO::bodyCouldFit(int s, uint64_t bytes) const {
    return isValidSlot(s) &&
           uint64_t(slots_[s - 1].fileEnd) + sectionRecordSpace(0, bytes) <= kMaxProjectFileLength;
}

bool KRVPIO::acceptsChanges(int s) const {
    if (!isValidSlot(s))
        return false;
    const ProjectSlot& sl = slots_[s - 1];
    return sl.openMode != 1 && (sl.header->readOnly == 0 || sl.saveEvenIfReadOnly);
}

bool KRVPIO::acceptsEdits(int s) const {
    return isValidSlot(s) && slots_[s - 1].openMode != 1;
}

int KRVPIO::firstFreeSlot() const {
    for (int s = 1; s <= kSlotCount; ++s)
        if (!slots_[s - 1].inUse)
            return s;
    return 0;
}

void KRVPIO::freeSlot(int s) {
    // Destroying the states deletes the work files of checked-out sections,
    // but never the only copy of an edit (only a section with work data can
    // have one).
    if (const GroupDirectory* dir = slots_[s - 1].directory.get();
        dir && std::any_of(dir->state.begin(), dir->state.begin() + dir->groupCount,
                           [](const auto& st) { return st && st->workData.made(); }))
        moveKeptWorkBesideProject(s);
    dropKeptJournal(s);
    slots_[s - 1] = ProjectSlot();
}

SectionGroup* KRVPIO::group(int s, unsigned g) const {
    const auto& sl = slots_[s - 1];
    if (!sl.directory || g < 1 || g > sl.directory->groupCount)
        return nullptr;
    return sl.directory->group[g - 1].get();
}

SectionGroupState* KRVPIO::groupState(int s, unsigned g) const {
    const auto& sl = slots_[s - 1];
    if (!sl.directory || g < 1 || g > sl.directory->groupCount)
        return nullptr;
    return sl.directory->state[g - 1].get();
}

LoadDamage KRVPIO::loadDamage(int s) const {
    return (s >= 1 && s <= kSlotCount) ? slots_[s - 1].damage : LoadDamage();
}

// ---- create, open, load, close -------------------------------------------

int KRVPIO::createProject(int32_t kind, int* slotOut, bool french, int layoutKind,
                          bool numberWidthAdjust, const std::string* path, bool createFile) {
    if (slotOut)
        *slotOut = 0;
    const int s = firstFreeSlot();
    if (!s)
        return kNoFreeSlot;

    std::string where;
    const bool privateName = !path || path->empty();
    if (!privateName) {
        where = *path;
    } else {
        auto made = platform::makeUniqueFile("prj", ".tmp");
        if (!made)
            return kNoTempName;
        where = *made;
    }

    auto file = std::make_unique<BinaryFile>();
    if (createFile) {
        // Open without emptying first: a file another program has open for
        // writing is refused before any of its bytes are lost.
        if (file->open(where, BinaryFile::Mode::Create) != 0)
            return kOpenFailed;
        if (!file->tryLockExclusive())
            return kOpenFailed;
        // A journal left beside the file belongs to the project this one
        // replaces, and must never be replayed into it.
        if (const std::string journal = journalPathFor(where); platform::pathExists(journal))
            removeDirectoryJournal(journal);
        if (file->truncate(0) != 0)
            return kOpenFailed;
    } else {
        file.reset();
    }

    ProjectSlot& sl = slots_[s - 1];
    sl = ProjectSlot();
    sl.inUse = 1;
    sl.path = where;
    sl.file = std::move(file);
    sl.header = std::make_unique<ProjectHeader>(ProjectHeader::defaults(defaultLayout_));
    sl.header->kind = kind;
    sl.header->language = french ? 1 : 0;
    sl.header->setTitle("NewProject");
    sl.header->headerOptions = static_cast<uint8_t>((layoutKind & 7) | (numberWidthAdjust ? 0x80 : 0));
    sl.directory = std::make_unique<GroupDirectory>();
    sl.events = std::make_unique<EventList>();
    sl.temporary = 1;
    sl.privateTemporary = privateName ? 1 : 0;
    if (slotOut)
        *slotOut = s;
    return kStoreOk;
}

namespace {

// How often an open starts again when the file at the path was replaced
// while it was being opened (another program's save-as renaming over it).
constexpr int kOpenAttempts = 50;

}  // namespace

int KRVPIO::openProject(const std::string& path, int mode, int* slotOut) {
    if (slotOut)
        *slotOut = 0;
    const int s = firstFreeSlot();
    if (!s)
        return kNoFreeSlot;
    if (mode < 1 || mode > 3)
        return platform::kFileBadArgument;

    // A commit that another run left half done is finished or undone first.
    if (const int replay = recoverInterruptedCommit(path); replay != 0)
        return replay;
    // So are the copies of save-as runs that died before their rename.
    removeStaleSaveAsCopies(path);

    // The file read, the file locked and the file at the path must be one
    // file: a writer that locked a file already renamed away would commit
    // into it and every section would be lost. When the path moved on to
    // another file meanwhile, the open starts again.
    std::unique_ptr<BinaryFile> file;
    long long length = 0;
    int result = kStoreOk;
    int openMode = mode;
    for (int attempt = 1;; ++attempt) {
        file = std::make_unique<BinaryFile>();
        int rc = file->open(path, BinaryFile::Mode::Read);
        if (rc == platform::kFileNotFound || rc == platform::kFileNoFolder)
            return kProjectMissing;
        if (rc != 0)
            return kOpenFailed;
        length = file->size();
        if (length <= 0)
            return kShortRead;
        if (static_cast<unsigned long long>(length) > kMaxProjectFileLength)
            return kSeekFailed;

        ProjectHeader scratch;
        {
            // Not while a writer rewrites the header in place.
            DirectoryReadLock reading(*file);
            if (!reading.held())
                return kReadFailed;
            rc = checkProjectHeader(*file, &scratch);
        }
        if (rc != 0)
            return rc;

        result = kStoreOk;
        openMode = mode;
        if (mode == 1)
            break;
        if (mode == 2 && scratch.readOnly)
            return kOpenedReadOnly;
        auto writer = std::make_unique<BinaryFile>();
        const bool opened = writer->open(path, BinaryFile::Mode::ReadWrite) == 0;
        storeStepHook("open:writer-opened");
        // One writer at a time: the lock is held while the slot keeps the file.
        const bool locked = opened && writer->tryLockExclusive();
        if (locked) {
            const auto read = platform::fileStatus(*file);
            const auto held = platform::fileStatus(*writer);
            const auto atPath = platform::fileStatus(path);
            if (read && held && atPath && read->sameFileAs(*held) && held->sameFileAs(*atPath)) {
                // A writer that died after the recovery above looked may
                // have left a journal: the file is ours now, finish it.
                if (const int replay = replayDirectoryJournal(journalPathFor(path), *writer); replay != 0)
                    return replay;
                length = writer->size();
                file = std::move(writer);
                break;
            }
            if (attempt == kOpenAttempts)
                return kOpenFailed;
            continue;  // replaced while opening: the lock is dropped with the handle
        }
        if (mode == 2 && !opened)
            return kOpenFailed;
        if (mode == 2)
            return kOpenedReadOnly;  // another program writes it; no slot taken
        // The shared writer falls back to reading; the file opened for
        // reading above stays in use.
        result = kOpenedReadOnly;
        openMode = 1;
        break;
    }
    if (length <= 0)
        return kShortRead;
    if (static_cast<unsigned long long>(length) > kMaxProjectFileLength)
        return kSeekFailed;

    ProjectSlot& sl = slots_[s - 1];
    sl = ProjectSlot();
    sl.inUse = 1;
    sl.header = std::make_unique<ProjectHeader>(ProjectHeader::defaults(defaultLayout_));
    sl.directory = std::make_unique<GroupDirectory>();
    sl.events = std::make_unique<EventList>();
    sl.autoSave = settings_->autoSaveSectionEdits() != 0 ? 1 : 0;
    sl.openMode = openMode;
    sl.fileEnd = sl.committedLength = static_cast<uint32_t>(length);
    sl.file = std::move(file);
    sl.path = path;
    if (slotOut)
        *slotOut = s;
    return result;
}

// What a load learns from each group record as it is read, while its 33 KB
// are at hand, so that no pass over the whole directory follows: which
// entries have a body offset outside the file and their parent words (a
// parent may lie in a later group, so these are checked once all are read),
// and how many saved sections became edited (resetSavedSections).
struct KRVPIO::LoadedEntries {
    std::array<uint16_t, kMaxGroups * kEntriesPerGroup> parent{};
    // Per group index, bit e - 1 for entry e.
    std::array<uint64_t, kMaxGroups> offsetOutside{};
    std::array<uint64_t, kMaxGroups> hasParent{};
    int reset = 0;
};

int KRVPIO::loadProject(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    ProjectSlot& sl = slots_[s - 1];
    // The directory is read as one state: never while a writer rewrites it
    // in place, and with the records of a complete journal over the file's
    // (a rewrite that a writer left unfinished stands for its new state).
    std::optional<DirectoryReadLock> reading;
    std::optional<DirectoryJournal> pending;
    if (sl.file) {
        reading.emplace(*sl.file);
        if (!reading->held()) {
            reading.reset();
            freeSlot(s);
            return kReadFailed;
        }
        const long long length = sl.file->size();
        if (length > 0 && sl.openMode == 1 && static_cast<unsigned long long>(length) <= kMaxProjectFileLength) {
            // A reader reads what the file holds now: a commit since the
            // open may refer to bodies appended after it.
            sl.fileEnd = sl.committedLength = static_cast<uint32_t>(length);
        }
        if (sl.path && length > 0)
            pending = readCompleteJournal(journalPathFor(*sl.path), static_cast<uint64_t>(length));
    }
    struct Overlay {
        const DirectoryJournal*& at;
        ~Overlay() { at = nullptr; }
    } overlay{overlay_};
    overlay_ = pending ? &*pending : nullptr;

    // A failed read frees the slot, and its file with the lock.
    auto fail = [&](int rc) {
        if (reading)
            reading->forget();
        if (slots_[s - 1].inUse)
            freeSlot(s);
        return rc;
    };
    int rc = readProjectHeader(s);
    if (rc != 0)
        return fail(rc);
    if (sl.openMode == 1)
        sl.header->readOnly = 1;  // in memory only: commit and close leave the file alone
    rc = readEventChain(s);
    if (rc != 0)
        return fail(rc);
    int result = kStoreOk;
    LoadedEntries found;
    if (readGroupChain(s, &found) != 0)
        result = kGroupChainDamaged;
    if (!checkEntries(s, found))
        result = kGroupChainDamaged;
    if (found.reset > 0)
        notices_->sectionsResetAtLoad(found.reset);
    // The states are new, with no links: only parent words can make some.
    if (std::any_of(found.hasParent.begin(), found.hasParent.end(), [](uint64_t m) { return m != 0; }))
        rebuildSectionLinks(s);
    return result;
}

// Entries whose body offset lies outside the file, or whose parent word names
// no loaded entry, are reported; the groups stay loaded, and the body reader
// refuses such offsets on its own. The first damage in directory order is
// kept, unless the chain itself was damaged.
bool KRVPIO::checkEntries(int s, const LoadedEntries& found) {
    ProjectSlot& sl = slots_[s - 1];
    const auto& dir = *sl.directory;
    for (unsigned g = 1; g <= dir.groupCount && !sl.damage.code; ++g) {
        // Only entries with a body offset outside the file or a parent word
        // need a look, in their order.
        for (uint64_t m = found.offsetOutside[g - 1] | found.hasParent[g - 1]; m != 0; m &= m - 1) {
            const unsigned e = unsigned(std::countr_zero(m)) + 1;
            const uint64_t entryAt = dir.groupOffset[g - 1] + kGroupEntriesOffset + (e - 1) * kEntrySize;
            if (found.offsetOutside[g - 1] & (uint64_t(1) << (e - 1))) {
                sl.damage = {kSeekFailed, entryAt + 476};
                break;
            }
            const uint16_t parent = found.parent[(g - 1) * kEntriesPerGroup + (e - 1)];
            const unsigned pg = ((parent >> 6) & 63u) + 1, pe = (parent & 63u) + 1;
            const bool known = (parent & 0x8000) && (parent & 0x7000) == 0 && pg <= dir.groupCount &&
                               pe <= dir.group[pg - 1]->entryCount() && !(pg == g && pe == e);
            if (!known) {
                sl.damage = {kBadRecordTag, entryAt + 448};
                break;
            }
        }
    }
    return sl.damage.code == 0;
}

int KRVPIO::closeProject(int s) {
    if (!isValidSlot(s))
        return kBadSlot;
    if (acceptsChanges(s)) {
        const int rc = commit(s);
        if (rc != 0)
            return rc;
    }
    freeSlot(s);
    return kStoreOk;
}

// ---- state ---------------------------------------------------------------

int KRVPIO::getModifiedState(int s) const {
    if (s < 1 || s > kSlotCount || !slots_[s - 1].inUse)
        return 0;
    const ProjectSlot& sl = slots_[s - 1];
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        const auto& st = *sl.directory->state[g - 1];
        if (st.nextLinkDirty || st.countDirty || st.anyEntryDirty())
            return 2;
    }
    if (sl.headerDirty)
        return 1;
    for (unsigned i = 1; i <= sl.events->eventCount; ++i)
        if (sl.events->eventDirty[i - 1])
            return 1;
    return 0;
}

void KRVPIO::setProjectHeaderLayout(int s, const HdrLayoutBytes& layout) {
    if (!isValidSlot(s))
        return;
    ProjectHeader& h = *slots_[s - 1].header;
    if (h.customHeader && h.layout == layout)
        return;
    const uint32_t krvWord = platform::loadU32(h.layout.data() + 152);
    const uint32_t cscWord = platform::loadU32(h.layout.data() + 156);
    h.layout = layout;
    if (layout[1] <= 1)
        platform::storeU32(h.layout.data() + 156, cscWord);
    else
        platform::storeU32(h.layout.data() + 152, krvWord);
    h.customHeader = 1;
    slots_[s - 1].headerDirty = 1;
}

int syncHdrLayoutRows(HdrLayoutBytes& l) {
    auto height = [&](int item) {
        const uint8_t* it = l.data() + 8 + 16 * (item - 1);
        return static_cast<uint8_t>(it[7] - it[5] + 1);
    };
    int rows = -1;
    if (l[1] == 2) {
        if (height(5) == height(3) && height(1) == height(2) && height(6) == height(4))
            rows = static_cast<uint8_t>(height(1) + height(6) + height(5));
    } else if (height(1) == height(2) &&
               height(1) == static_cast<uint8_t>(height(5) + height(4) + height(3))) {
        rows = height(1);
    }
    if (rows < 0 || l[4] == rows)
        return 0;
    l[4] = static_cast<uint8_t>(rows);
    return 1;
}

void KRVPIO::setEditRunOptions(uint16_t codenum, std::unique_ptr<EditRunOptions> options) {
    // The store owns the record once handed over; a replaced one is freed,
    // and so is one for a codenum naming no entry.
    if (const EntryAt r = entryAt(*this, codenum)) {
        auto& held = r.state->editRunOptions[r.index];
        if (held.get() != options.get())
            held = std::move(options);
        else
            (void)options.release();
    }
}

EditRunOptions* KRVPIO::getEditRunOptions(uint16_t codenum) const {
    const EntryAt r = entryAt(*this, codenum);
    return r ? r.state->editRunOptions[r.index].get() : nullptr;
}

void KRVPIO::freeEditRunOptions(uint16_t codenum) {
    if (const EntryAt r = entryAt(*this, codenum))
        r.state->editRunOptions[r.index].reset();
}

int KRVPIO::resetSavedSections(int s, std::string* textOut) {
    if (textOut)
        textOut->clear();
    if (!isValidSlot(s))
        return 0;
    ProjectSlot& sl = slots_[s - 1];
    int count = 0;
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        SectionGroup& grp = *sl.directory->group[g - 1];
        for (unsigned e = 1; e <= grp.entryCount(); ++e) {
            uint8_t* state = grp.mutableBytes().data() + kGroupEntriesOffset + (e - 1) * kEntrySize + 8;
            if (platform::loadU32(state) == 5) {
                platform::storeU32(state, 4);
                sl.directory->state[g - 1]->entryDirty[e - 1] = 1;
                ++count;
            }
        }
    }
    return count;
}

// ---- readers and writers --------------------------------------------------

int KRVPIO::checkProjectHeader(const BinaryFile& file, ProjectHeader* headerOut) const {
    std::vector<uint8_t> b(kHeaderSize);
    const long long got = readSome(file, 0, b.data(), b.size());
    if (got < 0)
        return static_cast<int>(got);
    if (static_cast<size_t>(got) < kHeaderSize)
        return kShortRead;
    ProjectHeader scratch;
    const RecordResult r = store::readProjectHeader(b, headerOut ? *headerOut : scratch);
    return r.code;
}

long long KRVPIO::readDirectoryBytes(int s, uint64_t offset, void* out, size_t n) const {
    const long long got = readSome(*slots_[s - 1].file, offset, out, n);
    if (got <= 0 || !overlay_)
        return got;
    const uint64_t end = offset + static_cast<uint64_t>(got);
    for (const JournalRecord& r : overlay_->records) {
        const uint64_t from = std::max(offset, r.offset);
        const uint64_t to = std::min(end, r.offset + r.bytes.size());
        if (from < to)
            std::memcpy(static_cast<uint8_t*>(out) + (from - offset), r.bytes.data() + (from - r.offset), to - from);
    }
    return got;
}

int KRVPIO::readProjectHeader(int s) {
    ProjectSlot& sl = slots_[s - 1];
    if (!sl.file)
        return kSeekFailed;
    std::vector<uint8_t> b(kHeaderSize);
    const long long got = readDirectoryBytes(s, 0, b.data(), b.size());
    int rc = kStoreOk;
    if (got < 0)
        rc = static_cast<int>(got);
    else if (static_cast<size_t>(got) < kHeaderSize)
        rc = kShortRead;
    else
        rc = store::readProjectHeader(b, *sl.header).code;
    if (rc != 0)
        freeSlot(s);
    return rc;
}

int KRVPIO::writeBytes(int s, uint64_t offset, const std::vector<uint8_t>& bytes) {
    ProjectSlot& sl = slots_[s - 1];
    if (offset + bytes.size() > kMaxProjectFileLength)
        return kWriteFailed;
    sl.readAhead.drop();
    if (sl.file)
        return sl.file->writeAt(offset, bytes.data(), bytes.size()) == 0 ? kStoreOk : kWriteFailed;
    if (sl.archive)
        return sl.archive->writeAt(offset, bytes.data(), bytes.size()) == 0 ? kStoreOk : kWriteFailed;
    return kWriteFailed;
}

int KRVPIO::writeProjectHeader(int s) {
    ProjectSlot& sl = slots_[s - 1];
    if (!sl.headerDirty)
        return kStoreOk;
    if (writeBytes(s, 0, store::writeProjectHeader(*sl.header)) != 0) {
        freeSlot(s);
        return kWriteFailed;
    }
    if (sl.fileEnd == 0)
        sl.fileEnd = kHeaderSize;
    sl.headerDirty = 0;
    return kStoreOk;
}

int KRVPIO::readEventChain(int s) {
    ProjectSlot& sl = slots_[s - 1];
    if (sl.fileEnd <= kHeaderSize)
        return kStoreOk;
    EventList& ev = *sl.events;
    uint64_t at = kFirstEventOffset;
    std::vector<uint8_t> buf(kEventRecordSize);
    for (;;) {
        if (ev.eventCount == kMaxEventRecords) {
            sl.damage = {kBadRecordTag, at};
            freeSlot(s);
            return kBadRecordTag;
        }
        const long long got = readDirectoryBytes(s, at, buf.data(), buf.size());
        if (got < 0) {
            freeSlot(s);
            return static_cast<int>(got);
        }
        auto rec = std::make_unique<EventRecord>();
        const RecordResult r =
            store::readEventRecord(std::span<const uint8_t>(buf.data(), size_t(got)), *rec);
        if (!r) {
            freeSlot(s);
            return r.code;
        }
        ev.eventOffset[ev.eventCount] = static_cast<uint32_t>(at);
        ev.event[ev.eventCount] = std::move(rec);
        ev.eventDirty[ev.eventCount] = 0;
        ++ev.eventCount;
        const uint32_t link = ev.event[ev.eventCount - 1]->link;
        if (link == 0)
            return kStoreOk;
        // Links only go forwards and past the record itself, so a chain can
        // neither loop nor leave the file.
        const uint64_t next = at + link;
        if (link < kEventRecordSize || next + 8 > sl.fileEnd) {
            freeSlot(s);
            return kSeekFailed;
        }
        at = next;
    }
}

int KRVPIO::readGroupChain(int s) { return readGroupChain(s, nullptr); }

int KRVPIO::readGroupChain(int s, LoadedEntries* found) {
    ProjectSlot& sl = slots_[s - 1];
    // The load's look at the entries of group index gi, just read.
    auto noteEntries = [](LoadedEntries& found, const ProjectSlot& sl, unsigned gi, SectionGroup& grp,
                          SectionGroupState& st) {
        const uint64_t groupAt = sl.directory->groupOffset[gi];
        uint8_t* entry = grp.mutableBytes().data() + kGroupEntriesOffset;
        uint64_t outside = 0, parents = 0;
        for (unsigned e = 0; e < grp.entryCount(); ++e, entry += kEntrySize) {
            const uint32_t off = platform::loadU32(entry + 476);
            outside |= uint64_t(off != 0 && groupAt + off + kSectionRecordHeaderSize > sl.fileEnd) << e;
            const uint16_t parent = platform::loadU16(entry + 448);
            found.parent[gi * kEntriesPerGroup + e] = parent;
            parents |= uint64_t(parent != 0) << e;
            if (platform::loadU32(entry + kStateAt) == 5) {
                platform::storeU32(entry + kStateAt, 4);
                st.entryDirty[e] = 1;
                ++found.reset;
            }
        }
        found.offsetOutside[gi] = outside;
        found.hasParent[gi] = parents;
    };
    if (sl.fileEnd <= kHeaderSize)
        return kStoreOk;
    GroupDirectory& dir = *sl.directory;
    uint64_t at = kFirstGroupOffset;
    for (;;) {
        int code = 0;
        if (dir.groupCount == kMaxGroups) {
            code = kBadRecordTag;
        } else {
            auto grp = std::make_unique<SectionGroup>();
            auto bytes = grp->mutableBytes();
            const long long got = readDirectoryBytes(s, at, bytes.data(), bytes.size());
            if (got < 0) {
                code = static_cast<int>(got);
            } else {
                // Read in place: the check sees the bytes that were read.
                const auto view = std::span<const uint8_t>(bytes.data(), size_t(got));
                RecordResult r;
                if (!hasGroupPrefix(view))
                    r = {kBadRecordTag, 0};
                else if (size_t(got) < kGroupSize)
                    r = {kShortRead, size_t(got)};
                else if (grp->entryCount() > kEntriesPerGroup)
                    r = {kBadRecordTag, kGroupCountOffset};
                if (r) {
                    const unsigned gi = dir.groupCount;
                    dir.groupOffset[gi] = static_cast<uint32_t>(at);
                    dir.state[gi] = std::make_unique<SectionGroupState>();
                    dir.state[gi]->countOnDisk = grp->entryCount();
                    if (found)
                        noteEntries(*found, sl, gi, *grp, *dir.state[gi]);
                    dir.group[gi] = std::move(grp);
                    ++dir.groupCount;
                } else {
                    code = r.code;
                    at += r.offset;
                }
            }
        }
        if (code != 0) {
            if (!sl.damage.code)
                sl.damage = {code, at};
            return code;
        }
        const uint32_t link = dir.group[dir.groupCount - 1]->link();
        if (link == 0)
            return kStoreOk;
        const uint64_t next = at + link;
        if (link < kGroupSize || next + 8 > sl.fileEnd) {
            sl.damage = {kSeekFailed, at + kGroupLinkOffset};
            return kSeekFailed;
        }
        at = next;
    }
}

int KRVPIO::appendEventRecord(int s) {
    ProjectSlot& sl = slots_[s - 1];
    EventList& ev = *sl.events;
    if (ev.eventCount > 0 && !ev.event[ev.eventCount - 1]->isFull())
        return kStoreOk;
    if (ev.eventCount == kMaxEventRecords)
        return kGroupsFull;  // the directory has no room for another record
    if (sl.fileEnd == 0 || (!sl.file && sl.archive)) {
        sl.headerDirty = 1;
        const int rc = writeProjectHeader(s);
        if (rc != 0)
            return rc;
    }
    const unsigned n = ++ev.eventCount;
    ev.event[n - 1] = std::make_unique<EventRecord>();
    ev.eventDirty[n - 1] = 1;
    const int rc = writeEventRecord(s, n, true);
    if (rc != 0)
        return rc;
    if (n >= 2) {
        ev.event[n - 2]->link = ev.eventOffset[n - 1] - ev.eventOffset[n - 2];
        ev.eventDirty[n - 2] = 1;
    }
    return kStoreOk;
}

int KRVPIO::writeEventRecord(int s, unsigned index, bool append) {
    ProjectSlot& sl = slots_[s - 1];
    EventList& ev = *sl.events;
    if (index < 1 || index > ev.eventCount || !ev.eventDirty[index - 1])
        return kStoreOk;
    const uint64_t at = append ? sl.fileEnd : ev.eventOffset[index - 1];
    if (writeBytes(s, at, store::writeEventRecord(*ev.event[index - 1])) != 0) {
        freeSlot(s);
        return kWriteFailed;
    }
    if (append) {
        ev.eventOffset[index - 1] = static_cast<uint32_t>(at);
        sl.fileEnd = static_cast<uint32_t>(at + kEventRecordSize);
    }
    ev.eventDirty[index - 1] = 0;
    return kStoreOk;
}

int KRVPIO::appendGroup(int s) {
    ProjectSlot& sl = slots_[s - 1];
    GroupDirectory& dir = *sl.directory;
    if (dir.groupCount > 0 && dir.group[dir.groupCount - 1]->entryCount() < kEntriesPerGroup)
        return kStoreOk;
    if (sl.fileEnd == 0) {
        sl.headerDirty = 1;
        const int rc = writeProjectHeader(s);
        if (rc != 0)
            return rc;
    }
    if (dir.groupCount == kMaxGroups)
        return kGroupsFull;
    const unsigned n = ++dir.groupCount;
    dir.group[n - 1] = std::make_unique<SectionGroup>(defaultLayout_);
    dir.state[n - 1] = std::make_unique<SectionGroupState>();
    const int rc = writeGroup(s, n, true, true);
    if (rc != 0)
        return rc;
    if (n >= 2) {
        dir.group[n - 2]->setLink(dir.groupOffset[n - 1] - dir.groupOffset[n - 2]);
        dir.state[n - 2]->nextLinkDirty = 1;
    }
    return kStoreOk;
}

int KRVPIO::writeGroup(int s, unsigned g, bool append, bool force) {
    ProjectSlot& sl = slots_[s - 1];
    GroupDirectory& dir = *sl.directory;
    if (g < 1 || g > dir.groupCount)
        return kStoreOk;
    SectionGroupState& st = *dir.state[g - 1];
    if (!force && !st.groupDirty)
        return kStoreOk;
    st.groupDirty = st.nextLinkDirty = st.countDirty = 0;
    st.entryDirty.fill(0);
    const uint64_t at = append ? sl.fileEnd : dir.groupOffset[g - 1];
    if (writeBytes(s, at, writeSectionGroup(*dir.group[g - 1])) != 0) {
        freeSlot(s);
        return kWriteFailed;
    }
    st.countOnDisk = dir.group[g - 1]->entryCount();
    if (append) {
        dir.groupOffset[g - 1] = static_cast<uint32_t>(at);
        sl.fileEnd = static_cast<uint32_t>(at + kGroupSize);
    }
    return kStoreOk;
}

int KRVPIO::writeSectionRecord(int s, const std::string* part1, std::string_view text,
                               SectionFormat* formatOut, uint32_t* offsetOut) {
    ProjectSlot& sl = slots_[s - 1];
    SectionRecordHeader h;
    h.formatLine = formatLines_->defaultFormatLine();
    size_t used = 0;
    if (!text.empty()) {
        used = std::min(formatLines_->parseFormatLine(h.formatLine, text), text.size());
        if (formatOut)
            formatLines_->formatFromLine(*formatOut, h.formatLine,
                                         sl.editorCharSize ? sl.editorCharSize : 66);
    }
    const std::string_view p1 = part1 ? std::string_view(*part1) : std::string_view();
    const std::string_view p2 = text.substr(used);
    // The lengths must fit their fields and the record the 32-bit file offsets.
    if (p1.size() > 0xFFFF || uint64_t(sl.fileEnd) + sectionRecordSpace(p1.size(), p2.size()) > kMaxProjectFileLength)
        return kWriteFailed;
    if (sl.archive && sl.archive->flush() != 0)
        return kWriteFailed;
    const uint32_t at = sl.fileEnd;
    if (writeBytes(s, at, store::writeSectionRecord(h, p1, p2)) != 0)
        return kWriteFailed;
    sl.fileEnd = static_cast<uint32_t>(at + sectionRecordSpace(p1.size(), p2.size()));
    if (offsetOut)
        *offsetOut = at;
    return kStoreOk;
}

namespace {

constexpr size_t kReadAhead = 64 * 1024;
constexpr uint64_t kPageSize = 4096;
const std::string kNoText;

// Where a window read from `from` should end: at most kReadAhead bytes on,
// on a page boundary, and before the next group record, which a walk over
// the bodies between the groups never asks for. Never at `from` itself.
uint64_t windowEnd(const ProjectSlot& sl, uint64_t from) {
    static_assert(kReadAhead > kPageSize);
    uint64_t end = std::min<uint64_t>(from + kReadAhead, sl.fileEnd);
    if (end < sl.fileEnd)
        end -= end % kPageSize;
    if (sl.directory)
        for (unsigned g = 0; g < sl.directory->groupCount; ++g)
            if (const uint64_t at = sl.directory->groupOffset[g]; at > from && at < end)
                end = at;
    return end;
}

// Hands the n bytes of the slot's file at `from` to take(bytes, count), piece
// by piece, out of the read-ahead window. A window that does not hold the
// next byte is refilled from that byte on (windowEnd): a walk over
// neighbouring records reads each byte of the file once, in page-aligned
// reads after the first, and nothing is read twice into place. 0,
// kReadFailed, or kShortRead when the file ends first.
template <class Take>
int readThroughWindow(const ProjectSlot& sl, uint64_t from, uint64_t n, Take&& take) {
    ProjectSlot::ReadAhead& ra = sl.readAhead;
    if (ra.fileEnd != sl.fileEnd)
        ra.drop();
    while (n > 0) {
        if (from < ra.at || from - ra.at >= ra.length) {
            if (!ra.bytes)
                ra.bytes = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
            ra.drop();
            if (from >= sl.fileEnd)
                return kShortRead;
            const uint64_t want = windowEnd(sl, from) - from;
            const long long got = sl.file->readSomeAt(from, ra.bytes.get(), static_cast<size_t>(want));
            if (got < 0)
                return kReadFailed;
            if (got == 0)
                return kShortRead;
            ra.at = from;
            ra.length = static_cast<size_t>(got);
            ra.fileEnd = sl.fileEnd;
        }
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, ra.length - (from - ra.at)));
        take(ra.bytes.get() + (from - ra.at), piece);
        from += piece;
        n -= piece;
    }
    return kStoreOk;
}

}  // namespace

const std::string& KRVPIO::freshFormatLine(const FormatLineBytes& stored, const SectionFormat* format) const {
    FormatLineMemo& m = formatLineMemo_;
    if (!m.valid || m.withFormat != (format != nullptr) || m.stored != stored || (format && m.format != *format)) {
        m.valid = false;
        FormatLineBytes line = stored;
        if (format)
            formatLines_->lineFromFormat(line, *format);
        m.text = formatLines_->formatLineText(line);
        m.stored = stored;
        m.withFormat = format != nullptr;
        if (format)
            m.format = *format;
        m.valid = true;
    }
    return m.text;
}

int KRVPIO::readSectionRecord(int s, uint32_t fileOffset, SectionRecordHeader* headerOut,
                              std::string* part1Out, std::string* textOut,
                              const SectionFormat* format, bool withFormatLine) const {
    const ProjectSlot& sl = slots_[s - 1];
    if (!sl.file)
        return kSeekFailed;
    // Offsets come from stored entries: one outside the file is damage.
    if (fileOffset < kHeaderSize || uint64_t(fileOffset) + kSectionRecordHeaderSize > sl.fileEnd)
        return kSeekFailed;
    // The header is read where it lies in the window, or from a copy when
    // it lies across the window's end.
    const ProjectSlot::ReadAhead& ra = sl.readAhead;
    const uint8_t* head = nullptr;
    std::array<uint8_t, kSectionRecordHeaderSize> copy;
    if (ra.fileEnd == sl.fileEnd && fileOffset >= ra.at && fileOffset - ra.at + copy.size() <= ra.length) {
        head = ra.bytes.get() + (fileOffset - ra.at);
    } else {
        size_t copied = 0;
        if (const int rc = readThroughWindow(sl, fileOffset, copy.size(),
                                             [&](const uint8_t* p, size_t n) {
                                                 std::memcpy(copy.data() + copied, p, n);
                                                 copied += n;
                                             });
            rc != 0)
            return rc;
        head = copy.data();
    }
    // Only a caller that wants the header has it decoded whole.
    if (headerOut) {
        if (const RecordResult r = readSectionRecordHeader(std::span(head, kSectionRecordHeaderSize), *headerOut); !r)
            return r.code;
    } else if (!hasSectionRecordTag(head)) {
        return kBadRecordTag;
    }
    const uint64_t len1 = sectionRecordLen1(head);
    const uint64_t len2 = sectionRecordLen2(head);
    FormatLineBytes line;
    if (textOut && withFormatLine)
        std::memcpy(line.data(), head + kSectionRecordFormatLineOffset, line.size());
    const uint64_t bodyAt = uint64_t(fileOffset) + kSectionRecordHeaderSize;
    auto appendTo = [](std::string& out) {
        return [&out](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); };
    };
    // Lengths that reach past the file end are a short record; nothing that
    // large is allocated.
    const uint64_t end = sl.fileEnd;
    if (part1Out) {
        if (bodyAt + len1 > end)
            return kShortRead;
        std::string p1;
        p1.reserve(len1);
        if (const int rc = readThroughWindow(sl, bodyAt, len1, appendTo(p1)); rc != 0)
            return rc;
        *part1Out = std::move(p1);
    }
    if (textOut) {
        if (bodyAt + len1 + len2 > end)
            return kShortRead;
        // One buffer for the format line and the text.
        const std::string& lead = withFormatLine ? freshFormatLine(line, format) : kNoText;
        std::string text;
        text.reserve(lead.size() + len2);
        text += lead;
        if (const int rc = readThroughWindow(sl, bodyAt + len1, len2, appendTo(text)); rc != 0)
            return rc;
        *textOut = std::move(text);
    }
    return kStoreOk;
}

}  // namespace orvalin::store
