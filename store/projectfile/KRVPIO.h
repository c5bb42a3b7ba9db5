// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// KRVPIO: the program-wide project store, holding up to eight open projects
// in slots numbered 1 to 8.
//
// A slot is free (every field at its free value) or in use. It becomes in use
// through createProject or openProject and free again through closeProject,
// discardProject, a failed write of a directory record while appending, or a
// failed header or event read during loadProject. A failed commit keeps it. While in use it owns its
// header, its group directory (the group records as exact file images and one
// SectionGroupState per group), its event list and its open file.
//
// Changes are made in memory and marked dirty; commit writes them in place.
// Everything new (groups, event records, section bodies) is appended at
// fileEnd, the logical length of the file, which only grows until a discard
// truncates back to committedLength.
//
// A project open for writing holds an exclusive lock on its file for as long
// as the slot keeps it open, so a second program never writes it at the same
// time: its writer open falls back to reading (-11). A program reading the
// project meanwhile never sees the directory half rewritten: its load waits
// while a commit rewrites records in place, and reads the records of a
// commit's complete journal over the file's (DirectoryJournal.h).
//
// Damaged files never get further than the records read before the damage:
// chains are followed forwards only, at most 64 groups and 11 event records,
// and every offset is checked against the file's length before it is used.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/BinaryFile.h"
#include "platform/FileSystem.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/projectfile/ProjectRecords.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/StoreDependencies.h"
#include "store/projectfile/StoreResult.h"
#include "store/projectfile/SectionBodies.h"
#include "store/revisions/SectionCheckout.h"
#include "store/revisions/VersionLinks.h"
#include "store/projectfile/StoreServices.h"

namespace orvalin::text {
struct HdrDataBlock;
}

namespace orvalin::store {

class TransactionRecord;  // TransactionRecord.h

constexpr int kSlotCount = 8;
// Save-as refused: the target is the source project's own file under another
// name (the same file, a link to it, or another spelling of its path).
constexpr int kTargetIsSource = -44;
constexpr uint16_t kNoSection = 0x8000;
constexpr uint16_t kUnassigned = 4095;

// codenum: bits 12-14 slot - 1, bits 6-11 group - 1, bits 0-5 entry - 1.
struct SectionAddress {
    int slot = 0;
    unsigned group = 0;
    unsigned entry = 0;
};
SectionAddress decodeCodenum(uint16_t codenum);
uint16_t makeCodenum(int slot, unsigned group, unsigned entry);

// Where a save-as writes when the slot has no file of its own.
class ProjectArchive {
public:
    virtual ~ProjectArchive() = default;
    virtual int writeAt(uint64_t offset, const void* data, size_t n) = 0;
    virtual int flush() = 0;
};

// Per-entry values that only a section someone works on has (its work data,
// pending layout and format, run options): the 64 values are made at the
// first access, so the state of a group nobody works on costs a null pointer
// to build and to free, as a load builds one state per group.
template <class T>
class PerEntryOnDemand {
public:
    T& operator[](size_t e) { return values()[e]; }
    const T& operator[](size_t e) const { return values()[e]; }
    static constexpr size_t size() { return kEntriesPerGroup; }
    // Whether the values were made; until then each is T().
    bool made() const { return values_ != nullptr; }

private:
    std::array<T, kEntriesPerGroup>& values() const {
        if (!values_)
            values_ = std::make_unique<std::array<T, kEntriesPerGroup>>();
        return *values_;
    }
    mutable std::unique_ptr<std::array<T, kEntriesPerGroup>> values_;
};

struct SectionGroupState {
    SectionGroupState();
    ~SectionGroupState();  // deletes the work files of sections still checked out
    SectionGroupState(const SectionGroupState&) = delete;
    SectionGroupState& operator=(const SectionGroupState&) = delete;

    uint32_t groupDirty = 0;
    uint32_t nextLinkDirty = 0;
    uint32_t countDirty = 0;
    // The entry count the group record in the file holds: entries beyond it
    // are new and on disk only once written. An entry commit never writes a
    // count that covers an entry it has not written.
    uint16_t countOnDisk = 0;
    std::array<uint32_t, 64> entryDirty{};
    std::array<uint16_t, 64> masterCode;
    std::array<uint16_t, 64> basecode;
    std::array<uint16_t, 64> childLink1{};
    std::array<uint16_t, 64> childLink2{};
    std::array<uint16_t, 64> reassigned;
    std::array<uint32_t, 64> selection{};
    // Set by a chain selection (selectSection mode 2) on each entry it marked
    // together with all of its parents, so that a later one stops there
    // instead of walking the chain again. Cleared for the whole project
    // whenever marks are cleared or version links change.
    std::array<uint8_t, 64> chainSelected{};
    std::array<uint16_t, 64> copyMap{};
    std::array<uint32_t, 64> linkedSlot;
    PerEntryOnDemand<std::unique_ptr<EditRunOptions>> editRunOptions;
    std::array<uint8_t, 64> seriesPageCount{};
    PerEntryOnDemand<std::unique_ptr<HdrLayoutBytes>> pendingLayout;
    PerEntryOnDemand<std::unique_ptr<SectionFormat>> workFormat;
    // After a check-out the work file's path (workLength 0); after an open
    // into memory the text (workLength its length).
    PerEntryOnDemand<std::optional<std::string>> workData;
    std::array<uint32_t, 64> workLength{};
    PerEntryOnDemand<std::optional<std::string>> workPart1;
    // Set when a check-in of the work file failed: the file is then the only
    // copy of an edit. Only a check-in or an explicit discard ends it; the
    // project's close moves it out of the private folder (KRVPIO::keepWorkData).
    std::array<uint8_t, 64> workKept{};
    std::array<EditorDocument*, 64> editorDocument{};

    bool anyEntryDirty() const;
};

struct GroupDirectory {
    uint16_t groupCount = 0;
    std::array<uint32_t, kMaxGroups> groupOffset{};
    std::array<std::unique_ptr<SectionGroup>, kMaxGroups> group;       // index group - 1
    std::array<std::unique_ptr<SectionGroupState>, kMaxGroups> state;  // index group - 1
};

struct EventList {
    uint16_t eventCount = 0;
    std::array<uint32_t, kMaxEventRecords> eventOffset{};
    std::array<std::unique_ptr<EventRecord>, kMaxEventRecords> event;  // index record - 1
    std::array<uint32_t, kMaxEventRecords> eventDirty{};
};

// What loadProject found wrong in a file it kept open (code 0: nothing).
struct LoadDamage {
    int code = 0;          // -31, -52, -53 or -54
    uint64_t offset = 0;   // file offset of the damaged record or field
};

struct ProjectSlot {
    uint8_t inUse = 0;
    uint8_t headerDirty = 0;
    uint8_t autoSave = 0;
    uint8_t saveEvenIfReadOnly = 0;
    uint16_t linkReturnCode = kNoSection;
    uint16_t linkRefCount = 0;
    int32_t openMode = 0;
    std::unique_ptr<ProjectHeader> header;
    std::unique_ptr<GroupDirectory> directory;
    std::unique_ptr<EventList> events;
    uint32_t fileEnd = 0;
    uint32_t committedLength = 0;
    uint8_t temporary = 0;
    // The file is the private temporary one createProject named itself (no
    // path given): the only project file a discard ever deletes. A project
    // created at the caller's path loses its temporary mark at its first
    // commit and is from then on kept like any other.
    uint8_t privateTemporary = 0;
    std::unique_ptr<platform::BinaryFile> file;
    // What the commits know of the file on disk (ProjectCommit.cpp): every
    // byte before syncedEnd is synced (0: not known since the open), and
    // the slot's journal file.
    uint32_t syncedEnd = 0;
    JournalFile journal;
    ProjectArchive* archive = nullptr;
    std::optional<std::string> path;
    uint16_t editorCharSize = 0;
    LoadDamage damage;
    // Bytes of the file read ahead for section records: a walk over the
    // bodies takes neighbouring records from one read. Any write through
    // the slot, or a change of fileEnd, drops what it holds.
    struct ReadAhead {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t at = 0;
        size_t length = 0;
        uint32_t fileEnd = 0;
        void drop() { length = 0; }
    };
    mutable ReadAhead readAhead;
};

class KRVPIO {
public:
    explicit KRVPIO(StoreDependencies deps = {});
    ~KRVPIO();  // frees every slot still in use, without a commit
    KRVPIO(const KRVPIO&) = delete;
    KRVPIO& operator=(const KRVPIO&) = delete;

    // ---- projects ----
    // kind 3 ordinary, 6 installer; path empty: a new name "prj..." in the
    // private temporary folder. 0, -19, -41, -48.
    int createProject(int32_t kind, int* slotOut, bool french, int layoutKind,
                      bool numberWidthAdjust, const std::string* path, bool createFile);
    // mode 1 read-only, 2 exclusive writer, 3 shared writer. 0 or -11 with the
    // slot in *slotOut; otherwise no slot is taken and *slotOut is 0.
    int openProject(const std::string& path, int mode, int* slotOut);
    // 0; -64 with the groups before the damage kept; other errors free the slot; -33.
    int loadProject(int slot);
    // Commits when the slot acceptsChanges, then frees the slot; -33.
    int closeProject(int slot);
    // commit, commitProject, saveProjectAs, discardProject: see "Commit,
    // save-as and discard" below.

    // 2 a group link, count or entry is dirty; 1 the header or an event record; 0 otherwise.
    int getModifiedState(int slot) const;
    void setProjectHeaderLayout(int slot, const HdrLayoutBytes& layout);
    void setEditRunOptions(uint16_t codenum, std::unique_ptr<EditRunOptions> options);
    EditRunOptions* getEditRunOptions(uint16_t codenum) const;
    void freeEditRunOptions(uint16_t codenum);
    // Rebuilds the in-memory version links of every group of the slot.
    void rebuildSectionLinks(int slot);
    // Sections left "Saved" (5) become "Edited" (4) and dirty; returns how many.
    int resetSavedSections(int slot, std::string* textOut);

    // ---- record readers and writers (slot arguments are not checked) ----
    int checkProjectHeader(const platform::BinaryFile& file, ProjectHeader* headerOut) const;
    int readProjectHeader(int slot);
    int writeProjectHeader(int slot);
    int readEventChain(int slot);
    int appendEventRecord(int slot);
    int writeEventRecord(int slot, unsigned index, bool append);
    int readGroupChain(int slot);
    int appendGroup(int slot);
    int writeGroup(int slot, unsigned group, bool append, bool force);
    // Appends a section record; *offsetOut receives its file offset.
    int writeSectionRecord(int slot, const std::string* part1, std::string_view text,
                           SectionFormat* formatOut, uint32_t* offsetOut);
    // Reads the record at fileOffset: the header, part 1 and the text with a
    // fresh format line in front (from format when given; none without
    // withFormatLine).
    int readSectionRecord(int slot, uint32_t fileOffset, SectionRecordHeader* headerOut,
                          std::string* part1Out, std::string* textOut,
                          const SectionFormat* format, bool withFormatLine = true) const;

    // ---- Section formats and format lines ----
    // The short-form format line (46 bytes and CR LF) of the project's
    // default format. 0 or -33.
    int buildProjectFormatLine(int slot, std::array<uint8_t, 48>& out) const;
    // Records changed attributes (0x04 justification, 0x08 width, 0x10 font,
    // 0x20 size, 0x40 tabs) in the project default and copies them into every
    // current, unstructured section that does not hold them as its own. 0 or -33.
    int applyProjectFormat(int slot, unsigned changedAttributes);
    // Copies the tab block into the entry's format when it differs, marking it dirty.
    void setSectionTabs(uint16_t codenum, const std::array<uint8_t, 28>& tabs);
    // ---- end of section formats and format lines ----

    // ---- Section bodies ----
    // The converters a body read or an export calls (null members: stand-ins
    // that answer kServiceNotAvailable). Borrowed.
    SectionBodyServices bodyServices;
    // Reads the whole file at sourcePath and stores it with the path as part
    // 1 (-54 when empty; read errors); without a path, a record with part 1
    // only. -11 when the project may not be changed.
    int storeSectionBodyFromFile(uint16_t codenum, const std::string* sourcePath, const std::string* part1,
                                 bool normalise, const SectionFormat* formatOverride);
    // Appends the body and ties it to the entry: its format line is merged
    // into the entry's format (with the override), a source file's time
    // becomes the body date. The entry is not marked dirty. 0, -33, -11,
    // errors of writeSectionRecord.
    int storeSectionBody(uint16_t codenum, const std::string* sourcePath, std::string_view text,
                         const std::string* part1, bool normalise, const SectionFormat* formatOverride);
    // The same as storeSectionBodyFromFile with the file opened already (for
    // one reached inside a confined folder): it is read whole, sourcePath
    // becomes part 1 and the open file's time the body date.
    int storeSectionBodyFromOpenFile(uint16_t codenum, const platform::BinaryFile& file,
                                     const std::string& sourcePath, bool normalise,
                                     const SectionFormat* formatOverride);
    // Reads the body at fileOffset with a format line built from format;
    // conversion 1 serves a structured body as line format, 2 drops the
    // format line. On error text and length are empty.
    int readSectionBody(int slot, uint32_t fileOffset, SectionRecordHeader* headerOut, std::string* part1Out,
                        std::string* textOut, size_t* lengthOut, const SectionFormat& format,
                        int numberFormatMode, int conversion, size_t* formatLineLengthOut,
                        int filterFlags) const;
    // Converts the structured text from start on in place, with a rebuilt
    // short format line in front when asked. 0, -73 or the converter's code
    // (buffer unchanged).
    int convertStructuredBuffer(std::string& buffer, size_t start, bool skipPrefix, bool rebuildFormatLine,
                                int numberFormatMode, int filterKind, bool french) const;
    // Writes one section into folder; name in: wanted name, out: full path.
    // 0; -42 when the target exists (name holds it); -59 for a stored name
    // that leads out of folder; -22, -21, -48, -49, -55, read and conversion errors.
    int exportSection(uint16_t codenum, std::string& name, const std::string& folder,
                      const WordExportOptions* options, bool prefix, int filterKind, bool uniqueNames,
                      ExportNames* usedNames);
    // Exports every selected section of the slot (or deletes the earlier
    // export of external entries marked for it). 0, -33 or the first error;
    // -60 when exportProgress, asked before each section with the count
    // done, answered false.
    std::function<bool(int done)> exportProgress;
    int exportSelectedSections(int slot, const std::string& folder, int* exported, int* copied,
                               WordExportOptions& options, int filterKind, bool overwrite);
    // Deletes the file an export wrote for the section: 0, -43 none, -58
    // cannot be deleted, -59 outside folder, or a record read error.
    int deleteExportedSectionFile(uint16_t codenum, std::string& name, const std::string& folder, bool french,
                                  int exportType, bool prefix);
    // ---- end of section bodies ----

    // ---- Section check-out and check-in ----
    // The running-header services (SectionCheckout.h). Borrowed; null: the
    // stand-in that reads no header and lays none out anew.
    SectionHeaderAccess* headerAccess = nullptr;
    // A new entry at the end of the directory with the descriptor; its body
    // from the file at bodyPath (lines normalised unless raw, for type 0), or
    // for a link entry (type 7) a record holding part 1 only. The entry only
    // exists once its body is stored: on a body error it is taken back.
    // 0 with *codenumOut; -33, -29, -11, write and read errors.
    int addSection(int slot, const SectionDescriptor& descriptor, const std::string* bodyPath,
                   uint16_t* codenumOut, bool raw, const std::string* part1, const SectionFormat* formatOverride);
    // The same with the body given as text; -54 for an empty text unless the
    // descriptor is a link (role 4, type 7).
    int addSectionBuffer(int slot, const SectionDescriptor& descriptor, const std::string* part1,
                         uint16_t* codenumOut, std::string_view text, bool normalise,
                         const SectionFormat* formatOverride);
    // The same as addSection with the body file opened already (see
    // storeSectionBodyFromOpenFile); bodyPath is what part 1 records.
    int addSectionFromOpenFile(int slot, const SectionDescriptor& descriptor, const platform::BinaryFile& body,
                               const std::string& bodyPath, uint16_t* codenumOut, bool raw);
    // Writes the section into a new work file and lends it out; pathOut its
    // path. 0; -33, -22, -21, -41, -48, -55, read errors (never checked out then).
    int checkOutSection(uint16_t codenum, std::string& pathOut, bool french, int numberFormatMode);
    // Lends the section out as in-memory text. language 1 = French for a
    // structured section. 0; -33, -22, -21, read errors.
    int openSection(uint16_t codenum, int language, bool convert, bool alignHeader, int numberFormatMode,
                    bool stripFormatLine, size_t* formatLineLengthOut, bool keepFormat);
    // 0 when the section's body reads and converts; nothing is kept.
    int checkSectionRecord(uint16_t codenum, bool french);
    // Part 1 of a link entry's record: the linked project's path.
    int readLinkedProjectPath(uint16_t codenum, std::string& pathOut);
    // Copies at most buffer.size() bytes of the section's text (as stored,
    // without format line) into buffer; *lengthOut the count (0 for a codenum
    // with bit 15).
    int readSectionText(uint16_t codenum, std::span<char> buffer, size_t* lengthOut);
    // Check-in of the lent-out text as a new revision ("Saved" with keepOpen,
    // else "Edited"). 0; -23; -24 the old entry is stamped already; -58 the
    // revision is stored but the work file could not be removed; read, add
    // and write errors (then nothing changed and the section stays lent out).
    int closeSection(uint16_t codenum, uint16_t* newCodenumOut, bool keepOpen, bool useProjectLayout);
    // Checks text in as the section's new revision in place of its work data.
    int zcloseSection(uint16_t codenum, std::string_view text, uint16_t* newCodenumOut, bool useProjectLayout);
    // Deletes the work file and drops the work data: 0, -23, -58.
    int discardSection(uint16_t codenum);
    // After a failed check-in: the section stays lent out and its work file
    // stays until a check-in or an explicit discard, whatever else closes;
    // when the project closes first, the file is moved beside the project
    // file and the user is told where. 0; -23 nothing lent out as a file.
    int keepWorkData(uint16_t codenum);
    bool isWorkKept(uint16_t codenum) const;
    // Drops the work data without deleting any file: 0, -23.
    int resetSection(uint16_t codenum);
    // Takes a temporary entry (role 6, state 12: a print series handed to
    // the editor; state 8 with the contents mark: the list of contents made
    // for one series) out of the directory again, so that no commit writes it:
    // 0; -33 when the code names no such entry or it is no longer the last
    // of its group.
    int dropTemporarySection(uint16_t codenum);
    // Stamps the entry with the current date and time (state 12 keeps the
    // state). 0; -33; -22; -24; 0 unchanged for a structured entry.
    int stampSectionState(uint16_t codenum, int32_t newState);
    // A filtered line-format working copy of a structured master.
    int spawnSection(uint16_t masterCodenum, uint16_t* newCodenumOut, int numberFormatMode, int filterFlags,
                     bool french);

private:
    // The body of both: the text appended as the entry's record, firstPart
    // as part 1; a source file's status gives the body date.
    int storeBody(uint16_t codenum, std::string_view text, const std::string* firstPart, bool normalise,
                  const SectionFormat* formatOverride, const platform::FileStatus* source);
    // A new entry whose body storeFor stores (when withBody); the entry is
    // taken back when that fails.
    int addSectionWith(int slot, const SectionDescriptor& descriptor, uint16_t* codenumOut, bool withBody,
                       const std::function<int(uint16_t code)>& storeFor);
    // How dirty a group was before newEntry added to it, so that taking the
    // entry back leaves the group as it was.
    struct GroupDirtBefore {
        uint32_t groupDirty = 1;
        uint32_t countDirty = 1;
    };
    int newEntry(int slot, const SectionDescriptor& descriptor, uint16_t* codenumOut,
                 GroupDirtBefore* before = nullptr);
    void takeBackEntry(uint16_t codenum, const GroupDirtBefore* before = nullptr);
    int effectiveSectionFormat(uint16_t codenum, SectionFormat& out) const;
    // The format entry e's body is read with: the effective one, in the
    // reader's language when the section is structured.
    SectionFormat readingFormat(uint16_t codenum, const SectionEntry& e, bool french) const;
    void alignSectionHeader(uint16_t codenum);
    int checkInSection(uint16_t codenum, const std::string_view* replacement, uint16_t* newCodenumOut,
                       bool keepOpen, bool useProjectLayout);

public:
    // ---- end of section check-out and check-in ----

    // ---- Section header services (SectionHeaders.h) ----
    // Fills the descriptor's number, suffixes, header date, title and header
    // number text from the running header of text (format code: d's type
    // word) or of the first 1024 bytes of the file at path (d may be null).
    // 1, or 0 when no header data could be read (d left as it was).
    int readSectionHeader(bool french, std::string_view text, const HdrLayoutBytes& layout, SectionDescriptor& d);
    int readSectionHeaderFromFile(bool french, const std::string& path, const HdrLayoutBytes& layout,
                                  SectionDescriptor* d);
    // Moves the number item (and the items stacked with it) of a KRV layout
    // left so that the section's number fits in the format mode (which may
    // change from 2 to 1). First columns stop at column 1.
    void adjustHeaderNumberWidth(uint16_t codenum, HdrLayoutBytes& layout, int& numberFormatMode);
    // Lays the running header of the section's in-memory work data out anew
    // with the project's header data (or none) merged in; formatCode 8 takes
    // the section's type word. The layout used goes to layoutOut when given.
    // 1; 0 after a warning (string 160), the work data as they were.
    int mergeProjectHeaderIntoSection(uint16_t codenum, const text::HdrDataBlock* project, int formatCode,
                                      HdrLayoutBytes* layoutOut, bool useProjectLayout);
    // Opens the section into memory for one output run: a structured section
    // is converted to line format in the run's language, filter and number
    // format. 0, the open's error, or the conversion's (work data then reset).
    int openSectionForOutput(uint16_t codenum, const WordExportOptions& options);
    // ---- end of section header services ----

    // ---- Version links and section copies ----
    // (rebuildSectionLinks, declared with the project operations above, is
    // implemented with these.)
    // Copies every selected section of sourceSlot into targetSlot with the
    // version chains between them; flags 1 running-header check, 2 format
    // check, 4 take the source project's header properties (no list, no
    // commit). 0 with *copiedOut; -33; or the first error, after which the
    // target holds none of this run's copies.
    int copySelectedSectionsToProject(int targetSlot, int sourceSlot, int* copiedOut, unsigned flags);
    // One section copied to the end of targetSlot's directory, without parent.
    // 0 with *newCodenumOut (kNoSection until then); -33; -22; read and add errors.
    int copySection(int targetSlot, uint16_t sourceCodenum, unsigned flags, uint16_t copySerial,
                    uint16_t* newCodenumOut);
    // 1 when a bit of mask is set in the entry's auxiliary format flags.
    int testSectionAuxFlag(uint16_t codenum, uint8_t mask) const;
    // ---- end of version links and section copies ----

    // ---- access ----
    bool isValidSlot(int slot) const;
    // The slot is open and its directory may be written: not opened for
    // reading only, and not marked read-only unless saving is forced.
    bool acceptsChanges(int slot) const;
    // The slot is open and sections may be added or changed in memory, their
    // bodies appended past the committed length: not opened for reading only.
    // A project marked read-only takes edits this way; they reach its file
    // only through a save under another name, and a discard drops them.
    bool acceptsEdits(int slot) const;
    // A body of this many bytes could still be appended to the slot's file;
    // checked before a file is read whole, so a huge file is refused unread.
    bool bodyCouldFit(int slot, uint64_t bytes) const;
    ProjectSlot& slot(int n) { return slots_[n - 1]; }
    const ProjectSlot& slot(int n) const { return slots_[n - 1]; }
    SectionGroup* group(int slot, unsigned g) const;
    SectionGroupState* groupState(int slot, unsigned g) const;
    // The damage loadProject found in a file it kept loaded.
    LoadDamage loadDamage(int slot) const;
    const HdrLayoutBytes& defaultLayout() const { return defaultLayout_; }

    // ---- Section directory access ----
    // Walks (SectionDirectory.h): codenums in directory order, kNoSection at the end.
    uint16_t firstSection(int slot, bool skipStamped, const SectionQuery& query);
    uint16_t nextSection(uint16_t codenum, bool skipStamped, const SectionQuery& query);
    uint16_t nextSectionOfType(uint16_t codenum, bool skipStamped, uint32_t type, uint32_t state,
                               uint8_t flagMask);
    uint16_t firstSectionInLanguage(int slot, bool skipStamped, const SectionQuery& query, int language);
    uint16_t nextSectionInLanguage(uint16_t codenum, bool skipStamped, const SectionQuery& query,
                                   int language);
    uint16_t lastSectionInLanguage(int slot, bool skipStamped, const SectionQuery& query, int language);
    uint16_t findSectionByRole(int slot, uint32_t role) const;
    int isSectionInLanguage(uint16_t codenum, int language) const;
    int countSections(int slot) const;

    // Entry fields by codenum. A codenum naming no entry reads as an empty
    // entry and is never written.
    bool sectionExists(uint16_t codenum) const;
    std::span<uint8_t> getSectionEntry(uint16_t codenum);  // the 512 stored bytes
    SectionEntry sectionEntry(uint16_t codenum) const;    // decoded copy
    std::optional<std::string> getSectionStamp(uint16_t codenum) const;  // 20 bytes: date, time
    std::string getSectionNumberText(uint16_t codenum) const;
    std::string getSectionFileNumber(uint16_t codenum, bool underscore) const;
    std::string getSectionFontName(uint16_t codenum) const;
    int getSectionHdrLayout(uint16_t codenum, std::span<uint8_t>* out);
    int testSectionFlag(uint16_t codenum, uint8_t mask) const;
    void setSectionFlag(uint16_t codenum, uint8_t mask, bool on);
    void setSectionAuxFlag(uint16_t codenum, uint8_t mask, bool on);
    void markSectionDirty(uint16_t codenum);
    const std::string* getSectionWorkData(uint16_t codenum) const;
    uint32_t getSectionWorkDataLength(uint16_t codenum) const;
    HdrLayoutBytes* getPendingLayout(uint16_t codenum) const;
    SectionFormat* getWorkFormat(uint16_t codenum) const;
    // Empties the work data; with detach the pending layout and work format
    // are handed back instead of being freed.
    DetachedWorkFormat clearWorkData(uint16_t codenum, bool detach);
    uint16_t getMasterCode(uint16_t codenum) const;
    uint16_t getBasecode(uint16_t codenum) const;
    uint16_t getCopyTarget(uint16_t codenum) const;
    int setCopyTarget(uint16_t codenum, uint16_t word);
    void clearCopyTargets(int slot);
    uint8_t getSeriesPageCount(uint16_t codenum) const;
    int setSeriesPageCount(uint16_t codenum, uint8_t count);
    void clearSeriesPageCounts(int slot);
    uint32_t getLinkedSlot(uint16_t codenum) const;
    int setLinkedSlot(uint16_t codenum, uint32_t linkedSlot);
    uint32_t isSectionSelected(uint16_t codenum) const;
    void clearSectionSelection(int slot);
    // Forgets which entries a chain selection fully marked (see
    // SectionGroupState::chainSelected).
    void forgetChainSelections(int slot);

    // Project header.
    int getProjectHdrLayout(int slot, HdrLayoutBytes** out);
    int getProjectCustomLayout(int slot, HdrLayoutBytes** out);
    void clearCustomHeaderFlag(int slot);
    int convertProjectHdrLayout(int slot);
    int testProjectFlagsSet(int slot, uint16_t mask) const;
    int testProjectFlagsValues(int slot, uint16_t mask) const;
    int testProjectFormatFlag(int slot, uint8_t mask) const;
    void setProjectDocWidth(int slot, uint16_t width);
    void setLocNumberSuffix(int slot, std::string_view text);
    int testLocFlag(int slot, uint8_t mask) const;

    // Version links, selection marks and stamps. Walks along parent words
    // stop at a word naming no entry and at an entry seen before.
    void linkSectionVersion(uint16_t newCodenum, uint16_t oldCodenum);
    int getParentSection(uint16_t codenum, bool skip, uint16_t* out, bool honourCopyMap) const;
    uint16_t findBasecode(uint16_t codenum) const;
    int findOpenVersion(uint16_t codenum, uint16_t* out) const;
    int selectSection(uint16_t codenum, int mode, bool force);
    int collectSelectedByDivision(int slot, CodenumList& list, DivisionCounts& counts) const;
    int stampSection(uint16_t codenum);
    int clearSectionStamp(uint16_t codenum);
    int releaseLinkedProjects(int slot);
    // ---- end of section directory access ----

    // ---- Transactions and entry commit ----
    // The program-wide transaction record (not owned; null: operations are
    // not labelled, as while the record is disabled).
    void setTransactionRecord(TransactionRecord* record) { transactionRecord_ = record; }
    TransactionRecord* transactionRecord() const { return transactionRecord_; }
    // 1 when opened (or not labelled); 0 when a transaction is already open.
    int openTransaction(uint16_t kind);
    // 1 when ended (99 ends any kind) or not labelled; 0 when none or another kind is open.
    int endTransaction(int kind);
    // Ends the open transaction and auto-saves the touched entry when the
    // project auto-saves: 0, -34 with no open transaction, or the save's error.
    int closeTransactionSectionProperties(uint16_t codenum);
    // Writes the entry when it is dirty. In a project that may not be
    // written nothing is written and the result is 0: the edit stays in
    // memory, dirty (the caller learned at the open that the project is
    // read-only, and its save under another name takes the edit).
    int saveSectionEntry(uint16_t codenum);
    // Writes one entry (and first `second` unless it has bit 15), its group's
    // count and link through the directory journal, then moves the committed
    // length. 0 (nothing written in a read-only project), -55.
    int commitSection(uint16_t codenum, uint16_t second);
    // The same for a list of one project's entries; holes are skipped.
    int commitSections(const CodenumList& list, bool writeGroups);
    void setCommittedLength(int slot);

private:
    TransactionRecord* transactionRecord_ = nullptr;

public:
    // ---- end of transactions and entry commit ----

    // ---- Commit, save-as and discard ----
    // Writes every dirty directory record in place and records the committed
    // length. The records go through a side journal (DirectoryJournal.h), so
    // a commit cut short leaves a file that opens with the old directory or
    // the new one. 0; -33; a header check error (-31, -32, -52, -53, -54);
    // -31 also when the slot's path no longer names the file it holds
    // (another program renamed a file over it, or removed it); -11 for a
    // slot open read-only; -55. An error keeps the slot open with every
    // change still in memory and marked dirty.
    int commit(int slot);
    // Commits when the slot acceptsChanges, then rebuilds the version links.
    // A commit error is returned and the slot stays open.
    int commitProject(int slot);
    // Writes a compact copy of the source project to targetPath (its
    // extension becomes ".spp") and leaves it open in *slotOut; the source
    // slot is discarded on success and untouched on error. Without an
    // archive the copy is written to a temporary file in the target's folder,
    // synced and renamed over the target, and the new slot holds the file
    // open for writing; with one, the records go through the archive (each
    // write at its offset in the copy, the directory last) and the new slot
    // has no file. 0; -33; -22 a kept section is checked out;
    // kTargetIsSource; -48 the target is held by another writer; errors of
    // createProject, of reading and of writing. Without an archive the
    // target's name is held from the start (a missing target is made empty
    // and locked, and removed again when the save-as fails), and the copies
    // that killed save-as runs left beside it are removed first.
    int saveProjectAs(int sourceSlot, const std::string& targetPath, int* slotOut, int32_t kind,
                      ProjectArchive* archive);
    // Truncates to the committed length, deletes the private temporary file
    // of a project that never reached a file of its own, frees the slot. 0 or -33.
    int discardProject(int slot);
    // 1 when save-as keeps entry e of group g, 0 when it leaves it out;
    // *dropped counts the stamped versions left out for their flags.
    int isEntryKept(int slot, unsigned g, unsigned e, int* dropped) const;

private:
    int writeDirectoryRecords(int slot, DirectoryJournal journal);
    // Removes the journal the slot kept from its last commit, while the slot
    // still holds the file's lock.
    void dropKeptJournal(int slot);

public:
    // ---- end of commit, save-as and discard ----

    // ---- Old-format project import ----
    // Imports the ".prj" at prjPath (with the ".res" beside it) into slot, a
    // project just created for it. 0; otherwise the slot's project is
    // discarded and the result is -40 (".prj" missing or empty), -54 (not
    // read whole), -12 (a record could not be converted, or the image is not
    // whole records), -13 (".res" damaged or holding an unknown tag), -33,
    // or an error of reading the ".res".
    int importOldProject(int slot, const std::string& prjPath);
    // Reads the ".res" file; with layout, its "HEDR" record 1000 is turned
    // into the layout. 0, -13 or a read error.
    int readOldResources(const std::string& resPath, HdrLayoutBytes* layout);
    // Adds one section per record of image (section files are looked for in
    // prjFolder's tree); each gets layout. 0, -12 after a bad record, -33.
    int convertOldProjectImage(int slot, const std::string& prjFolder, std::string_view image,
                               const HdrLayoutBytes& layout);
    // ---- end of old-format project import ----
private:
    // Reads directory bytes of the slot's file as loadProject sees them:
    // with the records of a complete journal over the file's. The count
    // read, or -53.
    long long readDirectoryBytes(int slot, uint64_t offset, void* out, size_t n) const;
    void freeSlot(int slot);
    // Moves the kept work files of a closing project out of the private
    // folder (which the next start clears), beside the project file or,
    // where that cannot be written, into the home folder, and tells the user
    // where each went (still the private folder when neither took it).
    void moveKeptWorkBesideProject(int slot);
    int writeBytes(int slot, uint64_t offset, const std::vector<uint8_t>& bytes);
    // What a load learns from each group record as it is read, while its
    // bytes are at hand (KRVPIO.cpp).
    struct LoadedEntries;
    int readGroupChain(int slot, LoadedEntries* found);
    bool checkEntries(int slot, const LoadedEntries& found);
    int firstFreeSlot() const;

    std::array<ProjectSlot, kSlotCount> slots_;
    // The journal whose records loadProject reads over the file's; null
    // outside a load.
    const DirectoryJournal* overlay_ = nullptr;
    const FormatLineService* formatLines_;
    const StoreSettings* settings_;
    StoreNotices* notices_;
    HdrLayoutBytes defaultLayout_{};
    // The fresh format line a body read built last, with what it was built
    // from: a walk over the bodies of sections of one format builds it once.
    struct FormatLineMemo {
        bool valid = false;
        bool withFormat = false;
        FormatLineBytes stored{};
        SectionFormat format;
        std::string text;
    };
    mutable FormatLineMemo formatLineMemo_;
    // The text of the format line a body read puts in front of the body: the
    // stored line, rebuilt from format when one is given.
    const std::string& freshFormatLine(const FormatLineBytes& stored, const SectionFormat* format) const;
};

// A seam for tests, called at the named steps where another program may act
// on a project file: "open:writer-opened" (the file is open for writing, not
// yet locked). Null restores the default of doing nothing.
using StoreStepHook = std::function<void(std::string_view step)>;
void setStoreStepHookForTests(StoreStepHook hook);
void storeStepHook(std::string_view step);

// Sets the layout's row count from its item heights; 1 when it changed.
int syncHdrLayoutRows(HdrLayoutBytes& layout);

// One entry of an open project found by its codenum: empty (false) for a
// codenum with bit 15 (no section), a slot not in use, or a group or entry
// the directory does not hold.
struct EntryAt {
    SectionGroup* group = nullptr;
    SectionGroupState* state = nullptr;
    SectionAddress at;
    unsigned index = 0;  // at.entry - 1
    explicit operator bool() const { return group != nullptr; }
};
EntryAt entryAt(const KRVPIO& io, uint16_t codenum);
// The file offset of the section record of entry e, found at r.
uint32_t entryRecordOffset(const KRVPIO& io, const EntryAt& r, const SectionEntry& e);

}  // namespace orvalin::store
