// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/external/ExternalSections.h"

#include "workspace/editing/SectionEditing.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <span>

#include "platform/ByteCodec.h"

#include "platform/FileResult.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/StoredPath.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/editing/EditorResults.h"
#include "workspace/list/sectionnumbers.h"

namespace orvalin::workspace {

namespace {

// Converts between the editable record of an external entry and the packed descriptor in the
// project store, and adds, replaces, edits and opens such entries. applyExternalSpec packs and
// externalSpecOf unpacks, so a bit changed in one must be changed in the other. Adding runs from
// record to descriptor to io.addSection and then autoSaveSection. Editing overwrites the entry's
// stored bytes inside a transaction and puts them back if the save fails. Opening resolves the
// stored path against the home folder before the file is handed on.
constexpr uint16_t kAddExternal = 7;   // "ADDExtSectn"
constexpr uint16_t kEditExternal = 8;  // "EDITExtSectn"
constexpr int kStateExternal = 7;
constexpr int kStateSuperseded = 12;
// These four masks belong to the descriptor's flags byte. Numbered and file together encode the
// kind: 0x08 alone is kind 1, 0x28 is kind 2, 0x20 alone is kind 3. The same bit values in
// optionSet and optionValue mean something else.
constexpr uint8_t kFlagNumbered = 0x08;
constexpr uint8_t kFlag1200 = 0x10;
constexpr uint8_t kFlagFile = 0x20;
constexpr uint8_t kFlagDeletion = 0x40;
constexpr uint8_t kOptionBitsMask = 0x78;  // bits 3-6 of byte 47

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// The value of a byte-value text (leading digits), 255 for anything larger.
uint8_t byteValue(std::string_view text) {
    // Leaving as soon as the value passes 255 also keeps a long run of digits from overflowing v.
    // "12a" gives 12, "256" gives 255, and text without a leading digit gives 0.
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + unsigned(c - '0');
        if (v > 255)
            return 255;
    }
    return uint8_t(v);
}

// Drops blanks and dots from the display form, so that "01 02 03" becomes "010203".
std::string numberWithoutBlanks(const store::SectionDescriptor& d) {
    std::string out;
    for (char c : getNumberText(d))
        if (c != ' ' && c != '.')
            out += c;
    return out;
}

void setBit(uint8_t& byte, uint8_t mask, bool on) { byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask); }

ExternalPrintHook& printHook() {
    // A local static is built on first use, so the hook can be set during start-up whatever the
    // order in which other globals are built.
    static ExternalPrintHook p;
    return p;
}

}  // namespace

// Gives the modification time in local time as "2024/03/05" and "09:07:03", 10 and 8 characters,
// which the caller stores in fields of 11 and 9. A directory or other non-regular file counts as
// missing, and on failure both strings are left untouched.
bool fileStamp(const std::string& path, std::string& date, std::string& time) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::tm t{};
    const std::time_t m = st.st_mtime;
    localtime_r(&m, &t);
    char d[48], h[48];
    std::snprintf(d, sizeof d, "%4.4d/%2.2d/%2.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(h, sizeof h, "%2.2d:%2.2d:%2.2d", t.tm_hour, t.tm_min, t.tm_sec);
    date = d;
    time = h;
    return true;
}

std::string nameWithoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    // Only the last extension goes: "plan.tar.gz" becomes "plan.tar". A name whose single dot
    // comes first, such as ".profile", is kept whole instead of turning into an empty string.
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string todayDate() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%4.4d/%2.2d/%2.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

// The defaults are assigned first and the date after them; the other way round the date would be
// wiped again.
void ExternalSectionSpec::reset() { *this = ExternalSectionSpec{}, headerDate = todayDate(); }

// The state given here is the one externalEditRefusal looks for, so an entry made otherwise would
// be refused for editing.
store::SectionDescriptor newExternalDescriptor() {
    store::SectionDescriptor d;
    d.role = 3;
    d.type = store::kTypeExternal;
    d.state = kStateExternal;
    return d;
}

// Changes just the parts of d that the kind covers, so an existing descriptor can be passed in and
// keeps its other fields. Returns 1 if the result differs from what came in and 0 if not, which is
// how an edit without effect is recognized.
int applyExternalSpec(const ExternalSectionSpec& s, store::SectionDescriptor& d) {
    const store::SectionDescriptor before = d;
    const bool numbered = s.kind == 1 || s.kind == 2;
    const bool withFile = s.kind == 2 || s.kind == 3;
    setBit(d.flags, kFlag1200, s.flag1200 != 0);
    setBit(d.flags, kFlagDeletion, s.deletion != 0);
    // A deletion entry gets the option bit and value even when it has no file. With a file, the
    // block further down sets the same bits again according to the usage.
    if (s.deletion) {
        d.optionSet |= 0x08;
        d.optionValue |= 0x08;
        d.kept47 = uint8_t((d.kept47 & ~kOptionBitsMask) | (s.optionBits & kOptionBitsMask));
    }
    setBit(d.flags, kFlagNumbered, numbered);
    setBit(d.flags, kFlagFile, withFile);
    if (numbered) {
        d.pageCount = s.pageCount;
        // Two bits hold three cases: the set bit says whether a language is given, the value bit
        // says French. 'E' is stored as 1 and 0, 'F' as 1 and 1, none as 0 and 0.
        setBit(d.optionSet, 0x01, s.language != 0);
        setBit(d.optionValue, 0x01, s.language == 'F');
        if (s.numberInvalid) {
            d.number = store::makeField("000000", 7);
            d.suffix1 = d.suffix2 = 0;
        } else if (s.number.size() == 5) {
            d.number = store::makeField(s.number, 7);
            d.suffix1 = d.suffix2 = 0;
        } else {
            const std::string shown = formatSectionNumberSpaced(s.number);
            // The length test guards the access to shown[11]. The two characters after that dot
            // become the second suffix, with the high bit marking it as present: "05" is stored as
            // 0x85. Two digits reach 99 at most, so they never run into that bit.
            if (setNumberFromText(d, shown) && shown.size() > 11 && shown[11] == '.')
                d.suffix2 = uint8_t(0x80 | byteValue(shown.substr(12, 2)));
        }
        d.headerDate = store::makeField(s.headerDate, 16);
        d.title = store::makeField(s.title, 80);
    } else if (s.kind == 3) {
        // An entry that is just a file has no number, date or title, so these fields are filled
        // with zero bytes at the same lengths, 7, 16 and 80, that the numbered case uses.
        d.pageCount = 0;
        d.number = std::string(7, '\0');
        d.headerDate = std::string(16, '\0');
        d.title = std::string(80, '\0');
    }
    if (withFile) {
        // Both options are marked as set, and the value bits then tell the usage: 1 gives 0x08, 2
        // gives 0x18, 3 gives 0x10. File mode and option bits are written for exported usages
        // alone; usage 3 leaves byte 47 as it is.
        d.optionSet |= 0x18;
        const bool exported = s.usage == 1 || s.usage == 2;
        setBit(d.optionValue, 0x08, exported);
        if (exported) {
            setBit(d.kept47, 0x01, s.fileMode == 2);
            d.kept47 = uint8_t((d.kept47 & ~kOptionBitsMask) | (s.optionBits & kOptionBitsMask));
        }
        setBit(d.optionValue, 0x10, s.usage == 2 || s.usage == 3);
    }
    return d == before ? 0 : 1;
}

// The reverse of applyExternalSpec. It starts from a reset record, so what the descriptor does not
// state keeps its default, while the header date is taken from the descriptor even if that is
// empty.
ExternalSectionSpec externalSpecOf(const store::SectionDescriptor& d, const std::string& secondPath) {
    ExternalSectionSpec s;
    s.reset();
    const bool numbered = d.flags & kFlagNumbered, withFile = d.flags & kFlagFile;
    s.kind = numbered && withFile ? 2 : numbered ? 1 : withFile ? 3 : 0;
    const std::string digits = numberWithoutBlanks(d);
    s.number = store::fieldText(d.number).size() == 5 ? store::fieldText(d.number) : digits;
    s.title = store::fieldText(d.title);
    s.headerDate = store::fieldText(d.headerDate);
    s.pageCount = d.pageCount;
    if (d.optionSet & 0x01)
        s.language = (d.optionValue & 0x01) ? 'F' : 'E';
    s.flag1200 = (d.flags & kFlag1200) ? 1 : 0;
    s.deletion = (d.flags & kFlagDeletion) ? 1 : 0;
    if (s.kind == 2 || s.kind == 3)
        s.secondPath = secondPath;
    if ((d.optionSet & 0x08) && (d.optionValue & 0x08)) {
        s.usage = (d.optionValue & 0x10) ? 2 : 1;
        s.fileMode = (d.kept47 & 0x01) ? 2 : 1;
        s.optionBits = d.kept47 & kOptionBitsMask;
    } else {
        // Reached when the entry is not exported: 3 if it is merely opened, 0 if neither applies.
        // File mode and option bits are not read here, as they are written for exported usages.
        s.usage = (d.optionSet & 0x10) && (d.optionValue & 0x10) ? 3 : 0;
    }
    return s;
}

ExternalSectionSpec fillExternalSpec(store::KRVPIO& io, uint16_t code) {
    const store::SectionDescriptor d = io.sectionEntry(code).descriptor;
    std::string stored;
    if (d.flags & kFlagFile)
        io.readLinkedProjectPath(code, stored);
    return externalSpecOf(d, stored);
}

// Splits a line into number, title and page count at the first and last separator, so the title
// may contain the separator itself: "010203, Doors, Frames, 12" gives "010203", "Doors, Frames"
// and 12. A nonzero message names what is wrong, and the fields after the fault stay at their
// defaults.
ListLine parseListLine(std::string_view line) {
    ListLine out;
    char sep = 0;
    // The order is a ranking: a tab anywhere in the line wins over commas, and a comma over
    // blanks. Blanks inside a title therefore do no harm when the line is divided by tabs or
    // commas.
    for (char c : {'\t', ',', ' '})
        if (line.find(c) != std::string_view::npos) {
            sep = c;
            break;
        }
    if (!sep) {
        out.message = 211;
        return out;
    }
    const size_t first = line.find(sep), last = line.rfind(sep);
    out.number = trim(line.substr(0, first));
    if (!validateSectionNumber(out.number, false)) {
        out.badText = out.number;
        out.message = 208;
        return out;
    }
    // A single separator means that only the number can be told apart. The caller warns about it
    // and still adds the entry.
    if (last == first) {
        out.message = 210;
        return out;
    }
    const std::string count = trim(line.substr(last + 1));
    if (!validateByteValue(count, false)) {
        out.badText = count;
        out.message = 209;
        return out;
    }
    out.pageCount = byteValue(count);
    out.title = trim(line.substr(first + 1, last - first - 1));
    return out;
}

// Adds one entry per line and saves each before reading the next. The first bad line or failed
// store call ends the run, and the entries added up to then stay in the project. An empty line has
// no separator, so it ends the run as well.
int addExternalList(store::KRVPIO& io, int slot, const std::string& listFile) {
    std::vector<std::string> lines;
    if (const int rc = store::readTextLines(listFile, lines); rc != 0) {
        warn(format("KRVPView: Error reading file '%s' to the project, rc=%d.", listFile, rc));
        return rc;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines are counted from 1 in the messages, the way a text editor shows them.
        const std::string n = std::to_string(i + 1);
        const ListLine l = parseListLine(lines[i]);
        switch (l.message) {
        case 211: warn(platform::formatNumbered(211, {n})); return -1;
        case 208:
        case 209: warn(platform::formatNumbered(l.message, {l.badText, n})); return -1;
        case 210: warn(platform::formatNumbered(210, {n})); break;
        default: break;
        }
        ExternalSectionSpec s;
        s.reset();
        s.number = l.number;
        s.title = l.title;
        s.pageCount = l.pageCount;
        store::SectionDescriptor d = newExternalDescriptor();
        applyExternalSpec(s, d);
        uint16_t code = store::kNoSection;
        const int rc = labelledStoreCall(
            io, kAddExternal, [&] { return io.addSection(slot, d, nullptr, &code, true, nullptr, nullptr); });
        if (rc == store::kGroupsFull) {
            warnId(213);
            return rc;
        }
        if (rc != 0) {
            warn(format("KRVPView: Unable to add section '%s' to the project, rc=%d.", l.number, rc));
            return rc;
        }
        // A failed save says so itself, once.
        if (const int saved = autoSaveSection(io, code, "the new external section"); saved != 0)
            return saved;
    }
    // Said once after the whole list is in, not for each entry.
    pointOutManyEntries(io, slot);
    return 0;
}

int addExternalSection(store::KRVPIO& io, int slot, ExternalSectionSpec& spec, const std::string& path,
                       uint16_t replaceCode, uint16_t* codeOut) {
    if (codeOut)
        *codeOut = store::kNoSection;
    if (!io.isValidSlot(slot))
        return store::kBadSlot;
    store::SectionDescriptor d = newExternalDescriptor();
    // An explicit 'E' or 'F' decides; with no language given, the language in the project's header
    // does. The result steers how the section file's header is read.
    const bool french = spec.language == 'F' || (spec.language == 0 && io.slot(slot).header->language != 0);
    if (spec.deletion && !path.empty()) {
        // A deletion entry made of a section file takes the file's number,
        // date and title, which go back into the record.
        store::SectionDescriptor probe = d;
        if (io.readSectionHeaderFromFile(french, path, io.slot(slot).header->layout, &probe)) {
            // The header number goes straight into the descriptor because applyExternalSpec does
            // not touch it. The other values go through the record, so this has to happen before
            // that call. A date missing from the file leaves the record's own date in place.
            d.headerNumber = probe.headerNumber;
            spec.number = numberWithoutBlanks(probe);
            if (!store::fieldText(probe.headerDate).empty())
                spec.headerDate = store::fieldText(probe.headerDate);
            spec.title = store::fieldText(probe.title);
            spec.numberInvalid = 0;
        }
    }
    applyExternalSpec(spec, d);
    // A deletion entry takes no file along, even when its kind would call for one, so no stamp is
    // read and no source is passed to the store.
    const bool withFile = (spec.kind == 2 || spec.kind == 3) && !spec.deletion;
    std::string source;
    if (withFile) {
        source = spec.replacement == 2 ? spec.newFilePath : path;
        std::string date, time;
        if (!fileStamp(source, date, time)) {
            warn("Warning: External file '" + source + "' does not exist.");
            return platform::kFileNotFound;
        }
        d.date = store::makeField(date, 11);
        d.time = store::makeField(time, 9);
        // The file's name and time stamp serve as its identity: the comparison below uses these
        // three fields to recognize the same file.
        d.headerNumber = store::makeField(nameWithoutExtension(source), 48);
    }
    const bool replacing = !(replaceCode & kNoReplacement);
    if (replacing) {
        const store::SectionDescriptor old = io.sectionEntry(replaceCode).descriptor;
        // Choosing the file the entry already has is a success without effect: nothing is added,
        // and codeOut stays at kNoSection.
        if (old.headerNumber == d.headerNumber && old.date == d.date && old.time == d.time)
            return 0;
    }
    const std::string* part1 = withFile && spec.fileMode == 2 ? &spec.secondPath : nullptr;
    uint16_t code = store::kNoSection;
    int rc = labelledStoreCall(io, kAddExternal, [&] {
        int r = io.addSection(slot, d, withFile ? &source : nullptr, &code, true, part1, nullptr);
        // The old entry is stamped and linked only after the new one exists, within the same
        // labelled call. The stamp's result becomes the result of the whole call, so a failed
        // stamp is reported as a failed add.
        if (r == 0 && spec.replacement == 2 && replacing) {
            io.clearWorkData(replaceCode, false);
            r = io.stampSectionState(replaceCode, kStateSuperseded);
            io.linkSectionVersion(code, replaceCode);
        }
        return r;
    });
    if (rc == 0) {
        rc = autoSaveSection(io, code, "the new external section");
        // The code is handed out after a successful save; if the save fails the caller sees
        // kNoSection together with the error.
        if (rc == 0 && codeOut)
            *codeOut = code;
        if (rc == 0 && !replacing)
            pointOutManyEntries(io, slot);
        return rc;
    }
    if (rc == store::kGroupsFull)
        warnId(213);
    else
        warn(format("KRVPView: Unable to add section '%s' to the project, rc=%d.", source, rc));
    return rc;
}

// Returns a status to show, or 0 when editing may go ahead. The order matters when several reasons
// apply: an entry that is out is reported as open before its version or state is looked at.
int externalEditRefusal(const store::KRVPIO& io, uint16_t code, int rowImage) {
    if (rowImage == kImageOut || rowImage == kImageSavedOut)
        return kStatusAlreadyOpen;
    const store::SectionEntry e = io.sectionEntry(code);
    if (e.isStamped())
        return kStatusEarlierVersion;
    if (e.descriptor.state != kStateExternal)
        return kStatusExternalNotOpened;
    return 0;
}

// Returns 1 for a change, 0 for none, and other values for a failed change in place. Choosing a
// new file takes a separate path that adds an entry and supersedes this one, and does so before
// the edit transaction is opened.
int applyExternalEdit(store::KRVPIO& io, uint16_t code, ExternalSectionSpec& spec) {
    if (spec.kind == 0)
        return 0;
    const int slot = store::decodeCodenum(code).slot;
    if (spec.replacement == 2)
        return addExternalSection(io, slot, spec, spec.filePath, code) == 0 ? 1 : 0;
    // Another operation's transaction is left alone: its label and its end
    // are its own, and this edit waits for the user to try again.
    if (!io.openTransaction(kEditExternal)) {
        warn("The project is busy with another operation; the external section was not changed. Please try "
             "again.");
        return kTransactionBusy;
    }
    // The entry is changed through its stored bytes: only a whole entry
    // takes the whole descriptor.
    std::span<uint8_t> entry = io.getSectionEntry(code);
    store::SectionDescriptor d = io.sectionEntry(code).descriptor;
    const bool changed = applyExternalSpec(spec, d) != 0;
    platform::ByteWriter w;
    store::writeSectionDescriptor(w, d);
    if (entry.size() != store::kEntrySize || w.data().size() != store::kDescriptorSize) {
        // This exit has to end the transaction opened above, or later operations would find the
        // project busy.
        io.endTransaction(kEditExternal);
        warn(format("The external section could not be changed; nothing was stored, rc=%d.", store::kBadSlot));
        return store::kBadSlot;
    }
    // Copied before the entry is overwritten; the span points at the stored bytes themselves, so
    // afterwards there would be nothing to restore from.
    const std::vector<uint8_t> before(entry.begin(), entry.end());
    if (changed) {
        std::copy(w.data().begin(), w.data().end(), entry.begin());
        io.markSectionDirty(code);
    }
    // The store tells the user when the entry cannot be saved. The entry
    // then keeps what the project file holds: no change is claimed that
    // was not stored.
    if (const int rc = io.closeTransactionSectionProperties(code); rc != 0) {
        std::copy(before.begin(), before.end(), entry.begin());
        return rc;
    }
    return changed ? 1 : 0;
}

void setExternalPrintHook(ExternalPrintHook p) { printHook() = std::move(p); }

// Resolves the entry's stored path within folder and tells the outcome as a file result. pathOut
// is for messages as much as for opening: when the path is not confined to folder it receives the
// translated stored path, so a message can name it, and when no path is stored it is left
// unchanged.
int externalFileOf(store::KRVPIO& io, uint16_t code, const std::string& folder, std::string* pathOut) {
    std::string stored;
    if (io.readLinkedProjectPath(code, stored) != 0 || stored.empty())
        return platform::kFileNotFound;
    std::string path;
    const platform::Confined c = platform::probeConfined(folder, stored, &path);
    if (c == platform::Confined::Done && pathOut)
        *pathOut = path;
    if (c == platform::Confined::Done) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return platform::kFileNotFound;  // a dangling link
        // A directory or device exists but cannot be handled as a document, so it gives a
        // different result from a missing file.
        if (!S_ISREG(st.st_mode))
            return platform::kFileOpenFailed;
    }
    if (pathOut && c != platform::Confined::Done)
        *pathOut = platform::translateStoredPath(stored);
    return platform::fileResultOf(c);
}

int openExternalSection(store::KRVPIO& io, uint16_t code, bool print) {
    const char* home = std::getenv("HOME");
    std::string path;
    // An unset or empty HOME is replaced by a fixed folder name, so the lookup never runs with an
    // empty folder.
    const int rc = externalFileOf(io, code, home && *home ? home : "/nonexistent", &path);
    if (rc == platform::kFileNotFound) {
        warn("Warning: External file '" + path + "' does not exist.");
        return rc;
    }
    if (rc != 0) {
        warn("The external file '" + path + "' lies outside your own files or cannot be read; it is not opened.");
        return rc;
    }
    if (print) {
        // Calling an empty hook would fail, so a missing one is reported as printing being
        // unavailable. Otherwise the hook's own result is returned.
        if (!printHook()) {
            warn("Printing external files is not available here; '" + path + "' is not printed.");
            return platform::kFileOpenFailed;
        }
        return printHook()(path);
    }
    std::string message;
    if (!store::shellExecuteFile("open", path, "", "", message)) {
        warn(message);
        return platform::kFileOpenFailed;
    }
    return 0;
}

}  // namespace orvalin::workspace
