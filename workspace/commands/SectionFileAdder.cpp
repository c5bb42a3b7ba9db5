// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/commands/SectionFileAdder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <span>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/FileResult.h"
#include "sectiontext/headers/HDRUtils.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/commands/HeaderWindow.h"
#include "workspace/editing/EditorResults.h"

namespace orvalin::workspace {

namespace {

// Transaction labels for the two ways in: a file on disk, or a document handed over as a buffer.
constexpr uint16_t kAddMaster = 5;      // "ADDKRVMaster"
constexpr uint16_t kAddWordMaster = 6;  // "ADDWordMstr"
// Byte offset of the header layout inside a section's entry.
constexpr size_t kEntryLayoutAt = 288;
constexpr int kStateMaster = 0;
constexpr int kStateSection = 3;
constexpr int kTypeLineFormat = 0;
constexpr int kTypeNoHeader = 8;

std::string lower(std::string s) {
    // The cast matters for accented letters: tolower is undefined for a negative char.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void warnText(const std::string& text) {
    platform::MessageBoxRequest box;
    box.text = text;
    box.buttons = platform::MsgButtons::Ok;
    box.icon = platform::MsgIcon::Warning;
    platform::messageSink().messageBox(box);
}

// The layout the project reads headers with: its own, in layout kind 2 when
// its kind is above 1, else 1.
text::HdrLayout projectReadingLayout(const store::KRVPIO& io, int slot) {
    text::HdrLayout layout = text::HdrLayout::fromBytes(io.slot(slot).header->layout.data());
    // A project kind of 3 reads as 2, and kinds 0 and 1 both read as 1. Only the local copy
    // changes, not the project's header.
    text::setHdrLayoutKind(layout, uint8_t(layout.kind > 1 ? 2 : 1), false);
    return layout;
}

// Carries the layout the header was written in into the new entry.
void takeFileLayout(store::KRVPIO& io, uint16_t code, const text::HDRUtils& h, const text::HdrLayout& project) {
    // Starts from the project's layout and replaces only the positions of the items, so whatever
    // else an item holds keeps the project's value.
    text::HdrLayout layout = project;
    // Items are numbered from 1, up to and including the count.
    for (int n = 1; n <= h.itemCount(); ++n) {
        const text::HdrLayoutItem& read = h.item(n);
        text::HdrLayoutItem& item = *layout.item(n);
        item.firstCol = read.firstCol;
        item.firstRow = read.firstRow;
        item.lastCol = read.lastCol;
        item.lastRow = read.lastRow;
    }
    // Only 1 to 10 lines are accepted. A header of 12 lines keeps the project's row count.
    if (h.position().lineCount > 0 && h.position().lineCount <= 10)
        layout.rows = uint8_t(h.position().lineCount);
    std::span<uint8_t> entry = io.getSectionEntry(code);
    if (entry.size() < kEntryLayoutAt + text::HdrLayout::kSize)
        return;
    // An entry that already holds this layout is neither written nor marked dirty.
    if (text::HdrLayout::fromBytes(entry.data() + kEntryLayoutAt) == layout)
        return;
    layout.toBytes(entry.data() + kEntryLayoutAt);
    io.markSectionDirty(code);
}

int countEntries(const store::KRVPIO& io, int slot) {
    int n = 0;
    const store::GroupDirectory& dir = *io.slot(slot).directory;
    // Groups are numbered from 1, and a number without a group is skipped. The slot must be valid,
    // as the directory is read without a check.
    for (unsigned g = 1; g <= dir.groupCount; ++g)
        if (const store::SectionGroup* group = io.group(slot, g))
            n += group->entryCount();
    return n;
}

}  // namespace

void pointOutManyEntries(const store::KRVPIO& io, int slot) {
    // The notice appears only above the limit; a project with exactly kManyEntries entries stays
    // quiet.
    if (const int n = countEntries(io, slot); n > kManyEntries)
        platform::messageSink().messageBox({platform::formatNumbered(207, {std::to_string(n)}), "",
                                            platform::MsgButtons::Ok, platform::MsgIcon::Information});
}

// Reads the header first, builds a descriptor from it, adds the section and then saves it. Nothing
// is added to the project until the file has been found and its header decoded. With a buffer the
// text comes from there, but path must still name a regular file, which supplies the name and the
// date.
int addSectionFile(store::KRVPIO& io, int slot, const std::string& path, int kind, const std::string* buffer,
                   uint16_t* codeOut) {
    // Set at once, so a caller sees kNoSection after any failure; the real code is written only
    // once the save has succeeded.
    if (codeOut)
        *codeOut = store::kNoSection;
    if (!io.isValidSlot(slot))
        return store::kBadSlot;
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    // Only the last dot splits, and a leading dot does not: "b.tar.SGM" gives "b.tar" and ".sgm",
    // while ".mas" is all name and has no extension.
    const std::string name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : lower(file.substr(dot));

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        warnText(platform::formatNumbered(165, {path}));
        return platform::kFileNotFound;
    }

    const store::ProjectHeader& header = *io.slot(slot).header;
    const bool french = header.language != 0;
    const text::HdrLayout layout = projectReadingLayout(io, slot);
    text::HDRUtils h = text::HDRUtils::forLayout(layout, french ? 1 : 0);
    int read = 0;
    if (buffer) {
        read = h.getHdrData(nullptr, *buffer, text::kLineFormatText, false);
    } else {
        // Only asked when the file itself will be read; a buffer already holds the text.
        if (::access(path.c_str(), R_OK) != 0) {
            warnText(platform::formatNumbered(158, {path}));
            return platform::kFileOpenFailed;
        }
        read = h.getHdrDataFromFile(path);
    }
    // Zero means the text could not be decoded. A non-zero result can still come without a header,
    // which is why headerRead is asked separately below.
    if (read == 0) {
        warnText(platform::formatNumbered(150, {path, std::to_string(kHeaderNotDecoded)}));
        return kHeaderNotDecoded;
    }
    // A buffer with a header counts as line format whatever format code was read, and can never be
    // structured.
    const bool lineFormat = h.headerRead() && (buffer || h.formatCode() == text::kLineFormatText);
    const bool structured = !buffer && h.headerRead() && h.formatCode() == text::kSgmlText;

    store::SectionDescriptor d;
    d.role = 0;
    d.type = lineFormat ? kTypeLineFormat : structured ? store::kTypeStructured : kTypeNoHeader;
    // A .mas or .sgm extension or structured text makes a master; anything else is a section. A
    // line-format "x.txt" gets state 3, "x.mas" state 0.
    d.state = ext == ".mas" || ext == ".sgm" || structured ? kStateMaster : kStateSection;
    std::tm t{};
    const std::time_t mtime = st.st_mtime;
    localtime_r(&mtime, &t);
    char date[48], time[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The ten characters leave
    // one spare byte in the 11-byte field.
    std::snprintf(date, sizeof date, "%4.4d/%2.2d/%2.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d", t.tm_hour, t.tm_min, t.tm_sec);
    d.date = store::makeField(date, 11);
    d.time = store::makeField(time, 9);
    d.number = store::makeField("", 7);
    if (h.headerRead()) {
        const store::HdrLayoutBytes bytes = layout.toBytes();
        // The header is read into a copy, so a failed read leaves the descriptor built so far
        // untouched.
        store::SectionDescriptor probe = d;
        probe.type = lineFormat ? kTypeLineFormat : d.type;
        if (buffer ? io.readSectionHeader(french, *buffer, bytes, probe)
                   : io.readSectionHeaderFromFile(french, path, bytes, &probe)) {
            // The type worked out above wins over whatever the header reading put there.
            probe.type = d.type;
            d = probe;
        }
    }
    // A number field of nothing but zero bytes counts as empty and takes the file's name, cut to
    // 47 characters to leave one byte in the field of 48.
    if (d.headerNumber.find_first_not_of('\0') == std::string::npos)
        d.headerNumber = store::makeField(name.substr(0, 47), 48);

    uint16_t code = store::kNoSection;
    int rc = 0;
    if (buffer)
        rc = labelledStoreCall(io, kAddWordMaster, [&] {
            return io.addSectionBuffer(slot, d, &path, &code, *buffer, true, nullptr);
        });
    else
        rc = labelledStoreCall(io, kAddMaster, [&] {
            return io.addSection(slot, d, &path, &code, false, nullptr, nullptr);
        });

    if (rc == 0) {
        // A buffer takes its own layout only as a converted document. A file does so when added as
        // it is, or under the line-format choice when it really is line format.
        const bool takeLayout =
            buffer ? kind == kAddConvertedDocument
                   : kind == kAddFileAsIs || (kind == kAddFileLineFormatLayout && lineFormat);
        // Comes before the save so that the layout is stored with the new entry. Without a header
        // there are no positions to carry over.
        if (takeLayout && h.headerRead())
            takeFileLayout(io, code, h, layout);
        rc = autoSaveSection(io, code, "the new master");
        if (rc == 0) {
            if (codeOut)
                *codeOut = code;
            pointOutManyEntries(io, slot);
            return 0;
        }
    }
    // Reached when the add or the save after it failed. Full groups have a text of their own;
    // other codes are shown with the path.
    if (rc == store::kGroupsFull)
        warnId(213);
    else
        warnText(platform::formatNumbered(151, {path, std::to_string(rc)}));
    return rc;
}

}  // namespace orvalin::workspace
