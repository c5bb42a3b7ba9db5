// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/revisions/SectionCheckout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionFormats.h"

namespace orvalin::store {

namespace {

// Moves section bodies between the project store and its callers: entries are appended with their
// bodies, lent out as a work file or as in-memory text, and taken back as new revisions. A loan
// lives in the group's per-entry work fields, and a section whose workData is set cannot be lent
// again until the loan is checked in, reset or discarded. Checking in appends a fresh entry
// through newEntry, stores the body, and then retires, stamps and links the old entry. Text is
// held in the same work fields while its running header is laid out.
constexpr int32_t kTypeLine = 0;
constexpr int32_t kTypeLink = 7;
constexpr int32_t kTypeEightOld = 8;
constexpr uint8_t kAuxOwnHeader = 0x84;  // auxiliary flags: bits 7 and 2, the section keeps its header

// Stands in wherever headerAccess is null, so the code below can work through a reference without
// testing it each time.
NoSectionHeaderAccess kNoHeaderAccess;

// The entry of a section whose body can be read from the store: 0 with out,
// or kBadSlot, kCheckedOut (its work data is out) or kNoStoredBody.
int readableEntry(const EntryAt& r, SectionEntry& out) {
    if (!r)
        return kBadSlot;
    if (r.state->workData[r.index])
        return kCheckedOut;
    out = r.group->entry(r.at.entry);
    return out.recordOffset == 0 ? kNoStoredBody : kStoreOk;
}

// Both kinds of loan share workData: a path goes with length 0, a text with its own length. The
// test for an empty string keeps a text of no length from being taken for a path.
bool isWorkFile(const EntryAt& r) {
    return r.state->workData[r.index] && r.state->workLength[r.index] == 0 && !r.state->workData[r.index]->empty();
}

void setFrench(SectionFormat& f, bool french) {
    f.flags = static_cast<uint8_t>(french ? (f.flags | kFormatFrench) : (f.flags & ~kFormatFrench));
}

// Deletes a lent-out work file once nobody holds it: 0, or kWorkFileInUse
// while an exclusive lock stays on it for the retry time or it cannot be
// removed. A file that is gone already is nothing to remove.
int removeWorkFile(const std::string& path) {
    FileHandle h;
    const int rc = openWithRetry(h, path, kOpenRead | kOpenBinary | kShareDenyWrite);
    if (rc == platform::kFileNotFound)
        return kStoreOk;
    if (rc != 0)
        return kWorkFileInUse;
    // The handle stays open across the removal, so the share lock that showed the file to be free
    // still holds while it goes.
    const bool removed = platform::removeFile(path);
    h.close();
    return removed ? kStoreOk : kWorkFileInUse;
}

}  // namespace

// ---- helpers -------------------------------------------------------------

bool isKnownWorkFileNumber(std::string_view n) {
    auto digits = [&](size_t from) {
        return std::all_of(n.begin() + long(from), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Five characters may start with a digit, A to G or Z, as in "A1234". The longer forms are
    // digits throughout and start with 0 to 4, so "412345" is known and "512345" is not.
    if (n.size() == 5) {
        const char c = n[0];
        const bool lead = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'G') || c == 'Z';
        return lead && digits(1);
    }
    if (n.size() == 6 || n.size() == 8 || n.size() == 10)
        return n[0] >= '0' && n[0] <= '4' && digits(1);
    return false;
}

std::string workFilePrefix(std::string_view fileNumber) {
    // Text of another form, with a blank or a slash for instance, gives "KRV", so the prefix
    // consists of letters and digits that can stand in a file name.
    return isKnownWorkFileNumber(fileNumber) ? std::string(fileNumber) : std::string("KRV");
}

bool sectionHeaderNeedsAlignment(const ProjectHeader& project, const HdrLayoutBytes& section, uint8_t auxFlags,
                                 const HdrLayoutBytes& standard) {
    // The low three bits hold the project's header kind; kind 0 asks for no alignment. Both bits
    // of kAuxOwnHeader must be set to exempt a section: 0x80 alone does not.
    const int projectKind = project.headerOptions & 7;
    if (projectKind == 0 || (auxFlags & kAuxOwnHeader) == kAuxOwnHeader)
        return false;
    if (project.customHeader) {
        // Gaps are the project's business: the section's copy takes them over
        // before the two are compared.
        HdrLayoutBytes copy = section;
        for (int item = 1; item <= 6; ++item) {
            // After 8 leading bytes come rows of 16, one for each item, with the gap at byte 2 of
            // the row: offset 10 for item 1, 26 for item 2, 90 for item 6.
            const size_t gapAt = 8 + 16 * size_t(item - 1) + 2;
            copy[gapAt] = project.layout[gapAt];
        }
        return copy != project.layout;
    }
    const text::HdrFamily projectFamily = text::hdrFamilyOfKind(projectKind);
    // The second byte of a section's layout gives its header kind, and from that its family.
    const text::HdrFamily sectionFamily = text::hdrFamilyOfKind(section[1]);
    if (projectFamily != sectionFamily)
        return true;
    // Within the same family the section must match the family's default byte for byte; a single
    // differing byte asks for alignment.
    return section != familyDefaultLayout(standard, sectionFamily == text::kHdrFamilyCSC ? 2 : 1);
}

// ---- adding entries ------------------------------------------------------

int KRVPIO::newEntry(int s, const SectionDescriptor& d, uint16_t* codenumOut, GroupDirtBefore* before) {
    // Refused before anything is appended: a reader's file must not be
    // written, and a failed append would close the project. A project only
    // marked read-only takes the entry in memory.
    if (!acceptsEdits(s))
        return kOpenedReadOnly;
    if (int rc = appendEventRecord(s); rc != 0)
        return rc;
    // The slot is tested again after each append, because a failed one can close the project and
    // the directory used below would be gone.
    if (!isValidSlot(s))
        return kWriteFailed;
    if (int rc = appendGroup(s); rc != 0)
        return rc;
    if (!isValidSlot(s))
        return kWriteFailed;
    GroupDirectory& dir = *slots_[s - 1].directory;
    // Read after appendGroup, which may have added a group: the new entry goes into the last one.
    const unsigned g = dir.groupCount;
    SectionGroup& grp = *dir.group[g - 1];
    SectionGroupState& st = *dir.state[g - 1];
    const unsigned n = grp.entryCount();  // appendGroup left room
    // Entries count from 1 and the state arrays from 0, so with 4 entries present the new one is
    // entry 5 and its state stands at index 4.
    SectionEntry e = grp.entry(n + 1);
    e.descriptor = d;
    e.parentWord = 0;
    // An offset of 0 is what readableEntry answers with kNoStoredBody, so the entry cannot be lent
    // out before a body is stored for it.
    e.recordOffset = 0;
    e.copySerial = 0;
    e.stamp = std::string(20, '\0');
    grp.setEntry(n + 1, e);
    grp.setEntryCount(static_cast<uint16_t>(n + 1));
    const uint16_t code = makeCodenum(s, g, n + 1);
    // Nothing of an entry that stood here before carries over to the new
    // one: not its loan, nor the mark that its work file is an edit to keep.
    clearWorkData(code, false);
    st.editRunOptions[n].reset();
    st.editorDocument[n] = nullptr;
    st.selection[n] = 0;
    st.chainSelected[n] = 0;
    st.copyMap[n] = 0;
    // Copied before the marks below are set; otherwise takeBackEntry would restore the marks of
    // the very add it undoes.
    if (before)
        *before = {st.groupDirty, st.countDirty};
    st.groupDirty = st.countDirty = 1;
    st.entryDirty[n] = 1;
    *codenumOut = code;
    return kStoreOk;
}

// Takes back the entry newEntry just made, when its body could not be stored:
// an entry is never left in the directory without the body it was made for.
void KRVPIO::takeBackEntry(uint16_t codenum, const GroupDirtBefore* before) {
    const EntryAt r = entryAt(*this, codenum);
    // Lowering the count can drop no entry but the last of its group, so an earlier one is left
    // alone.
    if (!r || r.at.entry != r.group->entryCount())
        return;
    SectionEntry blank;
    blank.layout = defaultLayout_;
    r.group->setEntry(r.at.entry, blank);
    r.group->setEntryCount(static_cast<uint16_t>(r.at.entry - 1));
    r.state->entryDirty[r.index] = 0;
    // The count is back to what it was, so the group is as dirty as it was
    // before: a refused add leaves nothing to save.
    const GroupDirtBefore was = before ? *before : GroupDirtBefore{};
    r.state->groupDirty = was.groupDirty;
    r.state->countDirty = was.countDirty;
}

int KRVPIO::dropTemporarySection(uint16_t codenum) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r || r.at.entry != r.group->entryCount())
        return kBadSlot;
    const SectionDescriptor d = r.group->entry(r.at.entry).descriptor;
    // Two shapes count as temporary: an own-data entry in state 12, and an entry of role 0 in
    // state 8 with flag 0x04. Anything else is refused, so a lasting section cannot be dropped
    // here.
    const bool series = d.role == kRoleOwnData && d.state == 12;
    const bool seriesContents = d.role == 0 && d.state == 8 && (d.flags & 0x04);
    if (!series && !seriesContents)
        return kBadSlot;
    // takeBackEntry does not touch the loan, the run options or the document pointer, so they are
    // released first. The document itself belongs to the workspace and is merely forgotten.
    clearWorkData(codenum, false);
    r.state->editRunOptions[r.index].reset();
    r.state->editorDocument[r.index] = nullptr;
    takeBackEntry(codenum);
    return kStoreOk;
}

int KRVPIO::addSection(int s, const SectionDescriptor& d, const std::string* bodyPath, uint16_t* codenumOut,
                       bool raw, const std::string* part1, const SectionFormat* formatOverride) {
    // A link may consist of part1 alone, so it counts as having a body without a path. With
    // neither, the entry is added bodiless and the call succeeds.
    return addSectionWith(s, d, codenumOut, bodyPath || (part1 && d.type == kTypeLink), [&](uint16_t code) {
        return storeSectionBodyFromFile(code, bodyPath, part1, !raw && d.type == kTypeLine, formatOverride);
    });
}

int KRVPIO::addSectionFromOpenFile(int s, const SectionDescriptor& d, const platform::BinaryFile& body,
                                   const std::string& bodyPath, uint16_t* codenumOut, bool raw) {
    return addSectionWith(s, d, codenumOut, true, [&](uint16_t code) {
        return storeSectionBodyFromOpenFile(code, body, bodyPath, !raw && d.type == kTypeLine, nullptr);
    });
}

// Common frame of the two adds from a file: it makes the entry, lets storeFor write the body under
// the new codenum, and takes the entry back when that fails. storeFor is the one step in which the
// callers differ.
int KRVPIO::addSectionWith(int s, const SectionDescriptor& d, uint16_t* codenumOut, bool withBody,
                           const std::function<int(uint16_t code)>& storeFor) {
    uint16_t scratch = kNoSection;
    uint16_t& out = codenumOut ? *codenumOut : scratch;
    // Stays kNoSection until everything has succeeded, so a caller never gets the codenum of an
    // entry that was taken back.
    out = kNoSection;
    if (!isValidSlot(s))
        return kBadSlot;
    uint16_t code = kNoSection;
    GroupDirtBefore before;
    if (int rc = newEntry(s, d, &code, &before); rc != 0)
        return rc;
    if (withBody) {
        const int rc = storeFor(code);
        if (rc != 0) {
            takeBackEntry(code, &before);
            return rc;
        }
        // Fetched after the body went in, so that writing it back keeps what storing put into the
        // entry.
        const EntryAt r = entryAt(*this, code);
        SectionEntry e = r.group->entry(r.at.entry);
        // In these three states bits 0, 1 and 7 of the format flags survive: 0x9F becomes 0x83,
        // and 0x1C becomes 0.
        if (d.state == 0 || d.state == 1 || d.state == 3)
            e.format.flags &= 0x83;
        // Bit 7 standing alone is dropped; a value such as 0x84, which marks a section that keeps
        // its header, stays.
        if (e.format.auxFlags == 0x80)
            e.format.auxFlags = 0;
        r.group->setEntry(r.at.entry, e);
    }
    out = code;
    return kStoreOk;
}

int KRVPIO::addSectionBuffer(int s, const SectionDescriptor& d, const std::string* part1, uint16_t* codenumOut,
                             std::string_view text, bool normalise, const SectionFormat* formatOverride) {
    uint16_t scratch = kNoSection;
    uint16_t& out = codenumOut ? *codenumOut : scratch;
    out = kNoSection;
    if (!isValidSlot(s))
        return kBadSlot;
    // Role and type must both say link. Such an entry may have an empty text because its content
    // can be part1; any other empty text is refused before an entry is made.
    const bool link = d.role == kRoleLink && d.type == kTypeLink;
    if (text.empty() && !link)
        return kShortRead;
    uint16_t code = kNoSection;
    GroupDirtBefore before;
    if (int rc = newEntry(s, d, &code, &before); rc != 0)
        return rc;
    const int rc = storeSectionBody(code, nullptr, text, part1, normalise, formatOverride);
    if (rc != 0) {
        takeBackEntry(code, &before);
        return rc;
    }
    out = code;
    return kStoreOk;
}

// ---- lending out ---------------------------------------------------------

int KRVPIO::effectiveSectionFormat(uint16_t codenum, SectionFormat& out) const {
    const EntryAt r = entryAt(*this, codenum);
    if (!r)
        return kBadSlot;
    // Built from the program's defaults, on which effectiveFormat combines the project's default
    // format with the section's own.
    out = SectionFormat::defaults();
    effectiveFormat(out, slots_[r.at.slot - 1].header->defaultFormat, r.group->entry(r.at.entry).format);
    return kStoreOk;
}

SectionFormat KRVPIO::readingFormat(uint16_t codenum, const SectionEntry& e, bool french) const {
    SectionFormat format;
    // The result is not tested: the callers have already resolved this codenum through
    // readableEntry, so the lookup succeeds.
    effectiveSectionFormat(codenum, format);
    // A structured section takes its language from the caller; the others keep the language flag
    // of their effective format.
    if (e.descriptor.type == kTypeStructured)
        setFrench(format, french);
    return format;
}

// Lays the running header of the section's in-memory work data out anew
// when the project asks for another layout. The layout used waits as the
// pending layout and becomes the new entry's at check-in; when the header
// cannot be laid out the text stays and so does the section's layout.
void KRVPIO::alignSectionHeader(uint16_t codenum) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r)
        return;
    const SectionEntry e = r.group->entry(r.at.entry);
    if (!sectionHeaderNeedsAlignment(*slots_[r.at.slot - 1].header, e.layout, e.format.auxFlags, defaultLayout_))
        return;
    auto pending = std::make_unique<HdrLayoutBytes>(defaultLayout_);
    const int formatCode = e.descriptor.type == kTypeStructured ? 0 : e.descriptor.type;
    SectionHeaderAccess& headers = headerAccess ? *headerAccess : kNoHeaderAccess;
    // Exactly 1 means that the text was laid out. On any other answer the pending layout is
    // dropped, so the layout stored at check-in still describes the text as it stands.
    if (headers.mergeProjectHeaderIntoSection(*this, codenum, formatCode, pending.get(), true) == 1)
        r.state->pendingLayout[r.index] = std::move(pending);
}

// Lends the section as a new file: the body is read, its header aligned in memory, the result
// written, and the path recorded as the loan last of all.
int KRVPIO::checkOutSection(uint16_t codenum, std::string& pathOut, bool french, int numberFormatMode) {
    pathOut.clear();
    const EntryAt r = entryAt(*this, codenum);
    SectionEntry e;
    if (const int rc = readableEntry(r, e); rc != 0)
        return rc;

    // A new file of our own: the number only makes the name readable.
    const std::optional<std::string> path =
        platform::makeUniqueFile(workFilePrefix(getSectionFileNumber(codenum, false)), ".spd");
    if (!path)
        return kNoTempName;
    // Each failure after the file exists goes through here, so no stray file remains and the
    // section does not count as lent.
    auto fail = [&](int rc) {
        platform::removeFile(*path);
        r.state->workData[r.index].reset();
        r.state->workLength[r.index] = 0;
        return rc;
    };

    const SectionFormat format = readingFormat(codenum, e, french);
    const bool structured = e.descriptor.type == kTypeStructured;
    // Kept for the check-in, which hands it to addSectionBuffer as the format of the new body.
    r.state->workFormat[r.index] = std::make_unique<SectionFormat>(format);

    platform::BinaryFile file;
    if (file.open(*path, platform::BinaryFile::Mode::CreateTruncate) != 0)
        return fail(kOpenFailed);
    // A copy, so the adjustments below steer this one read while workFormat keeps the unchanged
    // format.
    SectionFormat readFormat = format;
    if (e.descriptor.flags & 0x04) {
        // Auxiliary flags without bit 7 are cleared before the mark is added, so 0x04 is lost
        // while 0x84 keeps both of its bits.
        if (!(readFormat.auxFlags & 0x80))
            readFormat.auxFlags = 0;
        readFormat.auxFlags |= kAuxNoFormatMarks;
    }
    std::string text;
    int rc = readSectionBody(r.at.slot, entryRecordOffset(*this, r, e), nullptr, nullptr, &text, nullptr, readFormat,
                             numberFormatMode, structured ? kBodyStructured : kBodyAsStored, nullptr, 0);
    if (rc != 0)
        return fail(rc);
    // The header is aligned on the text as in-memory work data.
    r.state->workData[r.index] = std::move(text);
    r.state->workLength[r.index] = uint32_t(r.state->workData[r.index]->size());
    alignSectionHeader(codenum);
    text = std::move(*r.state->workData[r.index]);
    // An optional still counts as set after its string was moved out. Without the reset the
    // section would look lent although no file is written yet.
    r.state->workData[r.index].reset();
    r.state->workLength[r.index] = 0;
    if (file.writeAt(0, text.data(), text.size()) != 0)
        return fail(kWriteFailed);
    // Closed before the path is handed out, so the caller does not meet the store's own open
    // handle.
    file.close();

    r.state->workData[r.index] = *path;
    // Length 0 beside a path is what isWorkFile looks for; a real length here would make check-in
    // store the path as the section's text.
    r.state->workLength[r.index] = 0;
    // Part 1 is not kept with a work file; check-in reads it again from the stored record.
    r.state->workPart1[r.index].reset();
    pathOut = *path;
    return kStoreOk;
}

// Lends the body as in-memory text in the work fields, where checkOutSection lends a file.
int KRVPIO::openSection(uint16_t codenum, int language, bool convert, bool alignHeader, int numberFormatMode,
                        bool stripFormatLine, size_t* formatLineLengthOut, bool keepFormat) {
    if (formatLineLengthOut)
        *formatLineLengthOut = 0;
    const EntryAt r = entryAt(*this, codenum);
    SectionEntry e;
    if (const int rc = readableEntry(r, e); rc != 0)
        return rc;
    // Language 1 is French and any other value is not; this matters for structured sections alone.
    const SectionFormat format = readingFormat(codenum, e, language == 1);
    const bool structured = e.descriptor.type == kTypeStructured;
    if (keepFormat)
        r.state->workFormat[r.index] = std::make_unique<SectionFormat>(format);
    // Conversion of a structured section comes first: when convert applies, stripFormatLine is not
    // looked at.
    const int conversion = convert && structured ? kBodyStructured
                           : stripFormatLine     ? kBodyWithoutFormatLine
                                                 : kBodyAsStored;
    std::string part1, text;
    size_t length = 0;
    const int rc = readSectionBody(r.at.slot, entryRecordOffset(*this, r, e), nullptr, &part1, &text, &length, format,
                                   numberFormatMode, conversion, formatLineLengthOut, 0);
    if (rc != 0) {
        // workFormat may have been set before the read, so the work fields are cleared rather than
        // left half filled.
        clearWorkData(codenum, false);
        return rc;
    }
    r.state->workPart1[r.index] = std::move(part1);
    r.state->workData[r.index] = std::move(text);
    r.state->workLength[r.index] = uint32_t(length);
    // Runs last because the header is laid out on the text in workData, which must be in place by
    // then.
    if (alignHeader)
        alignSectionHeader(codenum);
    return kStoreOk;
}

int KRVPIO::checkSectionRecord(uint16_t codenum, bool french) {
    const EntryAt r = entryAt(*this, codenum);
    SectionEntry e;
    if (const int rc = readableEntry(r, e); rc != 0)
        return rc;
    const SectionFormat format = readingFormat(codenum, e, french);
    const bool structured = e.descriptor.type == kTypeStructured;
    std::string text;
    // Reads and, where needed, converts the whole body into a local string that is thrown away:
    // the return code is the answer, and nothing is lent.
    return readSectionBody(r.at.slot, entryRecordOffset(*this, r, e), nullptr, nullptr, &text, nullptr, format,
                           bodyServices.numberFormatMode, structured ? kBodyStructured : kBodyAsStored, nullptr, 0);
}

int KRVPIO::readLinkedProjectPath(uint16_t codenum, std::string& pathOut) {
    pathOut.clear();
    const EntryAt r = entryAt(*this, codenum);
    SectionEntry e;
    if (const int rc = readableEntry(r, e); rc != 0)
        return rc;
    // The path of the linked project is stored as part 1 of the record, so the text itself is not
    // asked for.
    return readSectionRecord(r.at.slot, entryRecordOffset(*this, r, e), nullptr, &pathOut, nullptr, nullptr);
}

int KRVPIO::readSectionText(uint16_t codenum, std::span<char> buffer, size_t* lengthOut) {
    if (lengthOut)
        *lengthOut = 0;
    // A codenum with a kNoSection bit set names no section; that is a success with length 0, not
    // an error.
    if (codenum & kNoSection)
        return kStoreOk;
    const int rc = openSection(codenum, 2, false, false, 1, true, nullptr, false);
    if (rc != 0)
        return rc;
    const std::string* text = getSectionWorkData(codenum);
    // A longer text is cut to the buffer: 250 characters into 100 copies 100 and reports 100. No
    // closing null is added.
    const size_t n = std::min(buffer.size(), text ? text->size() : 0);
    if (n)
        std::memcpy(buffer.data(), text->data(), n);
    if (lengthOut)
        *lengthOut = n;
    // The text was lent to the section for this copy; left there, the next read would get
    // kCheckedOut.
    resetSection(codenum);
    return kStoreOk;
}

// ---- taking back ---------------------------------------------------------

int KRVPIO::checkInSection(uint16_t codenum, const std::string_view* replacement, uint16_t* newCodenumOut,
                           bool keepOpen, bool useProjectLayout) {
    uint16_t scratch = kNoSection;
    uint16_t& newOut = newCodenumOut ? *newCodenumOut : scratch;
    newOut = kNoSection;
    const EntryAt r = entryAt(*this, codenum);
    if (!r || !r.state->workData[r.index])
        return kNoWorkData;
    const SectionEntry old = r.group->entry(r.at.entry);
    // Checked first: a revision whose old entry could not be frozen after it
    // was stored would stand in the directory without its link.
    if (old.isStamped() && old.descriptor.type != kTypeStructured)
        return kAlreadyStamped;
    // A text handed in takes precedence over whatever was lent, file or memory, and the file is
    // then not read.
    const bool fromFile = !replacement && isWorkFile(r);
    const std::string workPath = fromFile ? *r.state->workData[r.index] : std::string();

    std::string part1;
    // Taken from the stored record instead of workPart1, which is empty for a section lent as a
    // file.
    if (int rc = readSectionRecord(r.at.slot, entryRecordOffset(*this, r, old), nullptr, &part1, nullptr, nullptr);
        rc != 0)
        return rc;

    // The new descriptor.
    SectionDescriptor d = old.descriptor;
    // What comes back is line text even when a structured section was lent, so the new revision is
    // typed as such.
    if (d.type == kTypeStructured || d.type == kTypeEightOld)
        d.type = kTypeLine;
    // A revision whose work stays open is marked Saved; discardSection or the next check-in moves
    // it on from there.
    d.state = keepOpen ? kEntrySaved : kEntryEdited;
    d.flags &= static_cast<uint8_t>(~0x03);
    d.optionSet &= static_cast<uint8_t>(~0x01);
    d.cleared36 = 0;
    d.cleared52 = 0;
    d.cleared50 = 0;
    d.marker = 0;
    d.cleared56 = 0;
    const platform::LocalDateTime now = platform::currentClock().now();
    d.date = formatStampDate(now);
    d.time = formatStampTime(now);

    // The layout the new entry gets.
    const ProjectHeader& project = *slots_[r.at.slot - 1].header;
    // The layout goes with the text: one left by alignSectionHeader comes first, then the
    // project's own if it is custom and asked for, then that of the old entry.
    HdrLayoutBytes layout = old.layout;
    if (r.state->pendingLayout[r.index])
        layout = *r.state->pendingLayout[r.index];
    else if (useProjectLayout && project.customHeader)
        layout = project.layout;

    // The text, read whole before anything changes. The stored body is made
    // from exactly these bytes; a last line without a line end stays as it is.
    std::string text;
    if (replacement) {
        text.assign(replacement->data(), replacement->size());
    } else if (fromFile) {
        uint64_t size = 0;
        // The size is tested before the file is loaded, so a body that cannot fit is refused
        // without reading it.
        if (fileExists(workPath, &size) && !bodyCouldFit(r.at.slot, size))
            return kWriteFailed;
        if (int rc = readFile(workPath, text, 0, kOpenRead | kOpenBinary | kShareDenyNone); rc != 0)
            return rc;
    } else {
        // Copied and not moved, so a failure further down leaves the loan whole and the check-in
        // can be tried again.
        text = *r.state->workData[r.index];
    }

    const bool french = (old.format.flags & kFormatFrench) != 0;
    SectionHeaderAccess& headers = headerAccess ? *headerAccess : kNoHeaderAccess;
    // The result is ignored: when the header cannot be read, the new revision keeps the number and
    // title of the old one.
    headers.readSectionHeader(french, text, layout, d);

    // The new entry and its body first; the old entry is touched only once
    // they are stored.
    const SectionFormat* workFormat = r.state->workFormat[r.index].get();
    uint16_t added = kNoSection;
    // workFormat points into the old entry's state, so that state must not be cleared until this
    // call has returned.
    if (int rc = addSectionBuffer(r.at.slot, d, &part1, &added, text, d.type == kTypeLine, workFormat); rc != 0)
        return rc;

    const EntryAt n = entryAt(*this, added);
    // A Saved entry came from an earlier check-in that kept the work open; the revision just
    // stored takes its place.
    if (old.descriptor.state == kEntrySaved) {
        SectionEntry o = r.group->entry(r.at.entry);
        o.descriptor.state = kEntrySuperseded;
        r.group->setEntry(r.at.entry, o);
        r.state->entryDirty[r.index] = 1;
        r.state->groupDirty = 1;
    }
    // Moved aside before clearWorkData, because keepOpen passes the loan on and otherwise the path
    // is still needed to remove the file.
    std::optional<std::string> workData = std::move(r.state->workData[r.index]);
    const uint32_t workLength = r.state->workLength[r.index];
    DetachedWorkFormat kept = clearWorkData(codenum, true);
    // Must follow clearWorkData, as a section with work data is refused with kCheckedOut. A
    // structured section is not stamped at all, so it can be lent and checked in again.
    stampSectionState(codenum, kKeepEntryState);  // checked above: cannot fail now
    linkSectionVersion(added, codenum);

    // Fetched after linkSectionVersion, so that writing the layout back does not undo the link.
    SectionEntry ne = n.group->entry(n.at.entry);
    ne.layout = layout;
    syncHdrLayoutRows(ne.layout);
    n.group->setEntry(n.at.entry, ne);
    n.state->entryDirty[n.index] = 1;
    // Set before the work file is removed: kWorkFileInUse can be returned with the revision
    // already stored and this codenum valid.
    newOut = added;

    if (keepOpen) {
        // The loan now belongs to the new codenum. The old one has no work data left, so the
        // caller must go on with the new.
        n.state->workData[n.index] = std::move(workData);
        n.state->workLength[n.index] = workLength;
        n.state->workFormat[n.index] = std::move(kept.workFormat);
        return kStoreOk;
    }
    // A work file replaced by a text handed in goes the same way.
    if (workData && workLength == 0 && !workData->empty())
        return removeWorkFile(*workData);
    return kStoreOk;
}

int KRVPIO::closeSection(uint16_t codenum, uint16_t* newCodenumOut, bool keepOpen, bool useProjectLayout) {
    return checkInSection(codenum, nullptr, newCodenumOut, keepOpen, useProjectLayout);
}

int KRVPIO::zcloseSection(uint16_t codenum, std::string_view text, uint16_t* newCodenumOut, bool useProjectLayout) {
    return checkInSection(codenum, &text, newCodenumOut, false, useProjectLayout);
}

int KRVPIO::discardSection(uint16_t codenum) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r || !r.state->workData[r.index])
        return kNoWorkData;
    int result = kStoreOk;
    if (isWorkFile(r)) {
        const std::string path = *r.state->workData[r.index];
        FileHandle h;
        const int rc = openWithRetry(h, path, kOpenRead | kOpenBinary | kShareDenyWrite);
        if (rc == 0)
            platform::removeFile(path);
        else if (rc != platform::kFileNotFound)
            result = kWorkFileInUse;
    }
    // The loan ends even when the file is still held by someone; the file then stays on disk and
    // the result tells of it.
    clearWorkData(codenum, false);
    SectionEntry e = r.group->entry(r.at.entry);
    // Saved means that work is still open on the entry, which is no longer true.
    if (e.descriptor.state == kEntrySaved) {
        e.descriptor.state = kEntryEdited;
        r.group->setEntry(r.at.entry, e);
        r.state->entryDirty[r.index] = 1;
        r.state->groupDirty = 1;
    }
    return result;
}

int KRVPIO::keepWorkData(uint16_t codenum) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r || !isWorkFile(r))
        return kNoWorkData;
    // Only a work file can be marked; for in-memory text the call answers kNoWorkData.
    r.state->workKept[r.index] = 1;
    return kStoreOk;
}

bool KRVPIO::isWorkKept(uint16_t codenum) const {
    const EntryAt r = entryAt(*this, codenum);
    return r && isWorkFile(r) && r.state->workKept[r.index];
}

void KRVPIO::moveKeptWorkBesideProject(int slot) {
    const ProjectSlot& sl = slots_[slot - 1];
    if (!sl.directory)
        return;
    // Beside the project first; where that cannot be written (a read-only
    // folder, one that is gone), in the user's home folder.
    std::vector<std::string> folders;
    std::string stem = "Project";
    if (sl.path) {
        const std::filesystem::path project(*sl.path);
        folders.push_back(project.parent_path().string());
        stem = project.stem().string();
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.emplace_back(home);
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        SectionGroupState& gs = *sl.directory->state[g - 1];
        for (size_t e = 0; e < gs.workData.size(); ++e) {
            // Takes just the loans that are marked kept and are files: a length other than 0 means
            // that workData holds text, not a path.
            if (!gs.workKept[e] || !gs.workData[e] || gs.workLength[e] != 0)
                continue;
            const uint16_t code = makeCodenum(slot, g, unsigned(e + 1));
            const std::string from = *gs.workData[e];
            std::string kept = from;
            for (const std::string& folder : folders) {
                // A project given as a bare file name has an empty parent path, which the "/"
                // added below would turn into the root folder.
                if (folder.empty())
                    continue;
                const std::string base =
                    folder + "/" + stem + " " + workFilePrefix(getSectionFileNumber(code, false)) + " kept";
                // For project "Plan" and section "12345" the names tried are "Plan 12345
                // kept.spd", "Plan 12345 kept 2.spd" and so on up to 99.
                for (int n = 1; n < 100; ++n) {
                    std::string to = base;
                    if (n != 1)
                        to.append(" ").append(std::to_string(n));
                    to.append(".spd");
                    // Never over a file that is there (nor through a link
                    // standing there): each kept edit gets its own.
                    std::error_code ec;
                    // symlink_status does not follow links, so a link whose target is gone still
                    // counts as taken.
                    if (std::filesystem::symlink_status(to, ec).type() != std::filesystem::file_type::not_found)
                        continue;
                    // Copied and then removed, because a rename cannot cross from the temporary
                    // folder to another file system. The original goes only after the copy has
                    // succeeded.
                    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) {
                        platform::removeFile(from);
                        kept = to;
                        break;
                    }
                    // Another program took the name between the test and the copy; the next number
                    // is tried.
                    if (ec == std::errc::file_exists)
                        continue;
                    // Nothing stood at the name before: whatever is there now
                    // is the failed copy's own half.
                    std::error_code ignored;
                    std::filesystem::remove(to, ignored);
                    // A full disk or a missing folder would fail for every number alike, so the
                    // next folder is tried instead.
                    break;
                }
                if (kept != from)
                    break;
            }
            // Left where it was when it could not be moved anywhere: the
            // message still says where, and that it must be taken from there.
            gs.workKept[e] = kept == from ? 1 : 0;
            // A moved file is no longer a loan. One that could not be moved keeps both its path
            // and its mark.
            if (kept != from)
                gs.workData[e].reset();
            std::string text = "The edited text of section '" + getSectionNumberText(code) +
                               "' was not stored in the project; it is kept in '" + kept + "'.";
            if (kept == from)
                text += " It could not be moved out of the program's temporary folder: copy it elsewhere before "
                        "the program is started again.";
            platform::messageSink().messageBox({text, "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
        }
    }
}

int KRVPIO::resetSection(uint16_t codenum) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r || !r.state->workData[r.index])
        return kNoWorkData;
    // Unlike discardSection, this neither deletes a work file itself nor turns a Saved entry back
    // to Edited.
    clearWorkData(codenum, false);
    return kStoreOk;
}

int KRVPIO::stampSectionState(uint16_t codenum, int32_t newState) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r)
        return kBadSlot;
    if (r.state->workData[r.index])
        return kCheckedOut;
    SectionEntry e = r.group->entry(r.at.entry);
    // A stamp is given once: a second call changes neither the date nor the state.
    if (e.isStamped())
        return kAlreadyStamped;
    // Reports success without changing anything, even when newState was given.
    if (e.descriptor.type == kTypeStructured)
        return kStoreOk;
    if (newState != kKeepEntryState)
        e.descriptor.state = newState;
    const platform::LocalDateTime now = platform::currentClock().now();
    const std::string date = formatStampDate(now), time = formatStampTime(now);
    e.stamp = std::string(20, '\0');
    // The date fills bytes 0 to 10 and the time bytes 11 to 19, 20 in all, so the formatted texts
    // must supply 11 and 9 bytes, the closing null included.
    std::memcpy(e.stamp.data(), date.data(), 11);
    std::memcpy(e.stamp.data() + 11, time.data(), 9);
    r.group->setEntry(r.at.entry, e);
    r.state->entryDirty[r.index] = 1;
    r.state->groupDirty = 1;
    return kStoreOk;
}

// ---- filtered working copy -------------------------------------------------

int KRVPIO::spawnSection(uint16_t master, uint16_t* newCodenumOut, int numberFormatMode, int filterFlags,
                         bool french) {
    uint16_t scratch = kNoSection;
    uint16_t& newOut = newCodenumOut ? *newCodenumOut : scratch;
    newOut = kNoSection;
    const EntryAt r = entryAt(*this, master);
    if (!r)
        return kBadSlot;
    // The master's work fields are borrowed further down, so a loan standing there would be
    // overwritten.
    if (r.state->workData[r.index])
        return kCheckedOut;
    const SectionEntry m = r.group->entry(r.at.entry);
    if (m.recordOffset == 0)
        return kNoStoredBody;
    const bool structured = m.descriptor.type == kTypeStructured;
    SectionFormat format;
    effectiveSectionFormat(master, format);
    if (structured)
        setFrench(format, french);
    std::string part1, text;
    if (int rc = readSectionBody(r.at.slot, entryRecordOffset(*this, r, m), nullptr, &part1, &text, nullptr, format,
                                 numberFormatMode, structured ? kBodyStructured : kBodyAsStored, nullptr,
                                 filterFlags);
        rc != 0)
        return rc;

    SectionDescriptor d = m.descriptor;
    if (structured) {
        d.type = kTypeLine;
        d.state = kEntryFiltered;
        d.optionSet &= static_cast<uint8_t>(~0x01);
        // Filter 2 gives bit 0x02 and filter 4 gives 0x04; any other value, 0 or 6 for instance,
        // sets no bit.
        const uint8_t bit = filterFlags == 2 ? 0x02 : filterFlags == 4 ? 0x04 : 0;
        d.optionSet |= bit;
        d.optionValue |= bit;
    }
    // A copy, so widening the number item and laying out the header leave the master's own layout
    // alone.
    HdrLayoutBytes layout = m.layout;
    int mode = numberFormatMode;
    if (bodyServices.headers)
        bodyServices.headers->adjustHeaderNumberWidth(master, layout, mode);  // an unchanged layout is fine
    SectionHeaderAccess& headers = headerAccess ? *headerAccess : kNoHeaderAccess;
    headers.readSectionHeader((format.flags & kFormatFrench) != 0, text, layout, d);

    // The header is laid out on the master's work fields for the moment.
    r.state->workData[r.index] = std::move(text);
    r.state->workLength[r.index] = uint32_t(r.state->workData[r.index]->size());
    // The result is not tested: when the header cannot be laid out, the text stays as read and the
    // copy is made from it.
    headers.mergeProjectHeaderIntoSection(*this, master, d.type, &layout, true);
    text = std::move(*r.state->workData[r.index]);
    // Done before the add, so the master is free again whether or not the copy can be stored.
    clearWorkData(master, false);

    uint16_t added = kNoSection;
    if (int rc = addSectionBuffer(r.at.slot, d, &part1, &added, text, d.type == kTypeLine, nullptr); rc != 0)
        return rc;
    // Keeps the low 12 bits: master 0x2045 gives 0x0045 as the shared code in both entries' state
    // and 0x8045 as the copy's parentWord.
    const uint16_t masterCode = master & 0x0FFF;
    r.state->masterCode[r.index] = masterCode;
    const EntryAt n = entryAt(*this, added);
    SectionEntry ne = n.group->entry(n.at.entry);
    ne.parentWord = static_cast<uint16_t>(0x8000 | masterCode);
    ne.layout = layout;
    n.group->setEntry(n.at.entry, ne);
    n.state->masterCode[n.index] = masterCode;
    newOut = added;
    return kStoreOk;
}

}  // namespace orvalin::store
