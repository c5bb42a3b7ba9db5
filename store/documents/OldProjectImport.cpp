// SPDX-License-Identifier: GPL-3.0-or-later
// Import of an old-format project (".prj" with its ".res") into a new slot.
#include "store/projectfile/KRVPIO.h"
#include "store/documents/OldProjectImage.h"
#include "store/documents/OldProjectImport.h"

#include "platform/BinaryFile.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/StoredPath.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/files/FileUtilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvalin::store {

namespace {

// Brings an old project image and its resource file into a slot as new sections. The resources are
// read first, because the header layout they yield is copied into each section as it is added;
// then the image size is checked, the records are converted one by one, and the project's title
// and layout are set last. A section whose text is missing or can't be added only causes a
// warning, while a failed check of the resources or the image size discards the slot's project.
// The record and resource codecs work on plain bytes and touch no slot.
constexpr std::size_t kNameField = 255;
constexpr int kStringMissingFile = 165;
constexpr int kStringNotAdded = 166;
// The most characters of a title the descriptor keeps; a longer one marks the record bad.
constexpr std::size_t kMaxOldTitle = 79;
constexpr std::size_t kMaxBaseName = 47;
constexpr std::size_t kMaxProjectTitle = 80;

// The length is a single byte, so the text can't leave its 255-byte field: for the title, length
// byte 260 and text from 261 up to 515 at most.
std::string lengthText(std::span<const std::uint8_t> bytes, std::size_t lengthAt) {
    const std::size_t n = std::min<std::size_t>(bytes[lengthAt], kNameField);
    return std::string(reinterpret_cast<const char*>(bytes.data() + lengthAt + 1), n);
}

// Writes only the length and the text itself, so the caller must pass a zeroed buffer if the rest
// of the field is to be zero.
void putLengthText(std::uint8_t* out, std::size_t lengthAt, std::string_view text) {
    const std::size_t n = std::min(text.size(), kNameField);
    out[lengthAt] = static_cast<std::uint8_t>(n);
    std::memcpy(out + lengthAt + 1, text.data(), n);
}

// Copies text into a fixed descriptor field, NUL-terminated within it.
void setField(std::string& field, std::string_view text) {
    // The field keeps its size, so it must already have its fixed length of at least one byte.
    // Clearing it first removes whatever a longer earlier text left behind the new one.
    std::fill(field.begin(), field.end(), '\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

// Gives "." for a bare file name and "/" for a file in the root, so the result is never empty.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(std::string_view stored) {
    std::string name = platform::storedFileName(stored);
    // A dot in first place is not taken as the start of an extension, so a name like ".txt" stays
    // whole instead of becoming empty; "a.b.txt" gives "a.b".
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

}  // namespace

// The span's fixed size of 791 bytes is what makes these offsets valid without checks; the last
// read takes bytes 789 and 790.
OldProjectRecord readOldProjectRecord(std::span<const std::uint8_t, kOldRecordSize> b) {
    OldProjectRecord r;
    r.number = platform::loadU32(b.data());
    r.fileName = lengthText(b, 4);
    r.title = lengthText(b, 260);
    r.folder = lengthText(b, 516);
    r.pageCount = b[772];
    r.dosTime = platform::loadU16(b.data() + 787);
    r.dosDate = platform::loadU16(b.data() + 789);
    return r;
}

std::array<std::uint8_t, kOldRecordSize> writeOldProjectRecord(const OldProjectRecord& r) {
    std::array<std::uint8_t, kOldRecordSize> out{};
    platform::storeU32(out.data(), r.number);
    putLengthText(out.data(), 4, r.fileName);
    putLengthText(out.data(), 260, r.title);
    putLengthText(out.data(), 516, r.folder);
    out[772] = r.pageCount;
    platform::storeU16(out.data() + 787, r.dosTime);
    platform::storeU16(out.data() + 789, r.dosDate);
    return out;
}

bool parseOldResources(std::string_view data, std::vector<OldResource>& table) {
    table.clear();
    std::size_t at = 0;
    while (at < data.size()) {
        // The head must fit before the tag, id and length are read. On false the table still holds
        // the records parsed so far, so callers must go by the result.
        if (data.size() - at < kOldResourceHead || table.size() >= kOldMaxResources)
            return false;
        const std::string_view tag = data.substr(at, 4);
        OldResource r;
        if (tag == "HEDR")
            r.kind = OldResourceKind::header;
        else if (tag == "STR#")
            r.kind = OldResourceKind::strings;
        else if (tag == "STR ")
            r.kind = OldResourceKind::string;
        else
            return false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data() + at);
        r.id = platform::loadU16(p + 4);
        const std::uint32_t n = platform::loadU32(p + 6);
        // Subtracting on the right, which the head check above keeps from wrapping, avoids a sum
        // with n that could overflow. With 52 bytes left, n may be 42 at most.
        if (n > data.size() - at - kOldResourceHead)
            return false;
        // A view and not a copy: the table may be used only as long as the caller's buffer lives
        // and is unchanged.
        r.data = data.substr(at + kOldResourceHead, n);
        table.push_back(r);
        at += kOldResourceHead + n;
    }
    return true;
}

std::string writeOldResource(std::string_view tag, std::uint16_t id, std::string_view data) {
    std::string out(kOldResourceHead, '\0');
    // A tag shorter than four characters is padded with zero bytes, and a longer one is cut, so
    // the id always starts at byte 4.
    std::copy_n(tag.begin(), std::min<std::size_t>(4, tag.size()), out.begin());
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    platform::storeU16(p + 4, id);
    platform::storeU32(p + 6, static_cast<std::uint32_t>(data.size()));
    out.append(data);
    return out;
}

HdrLayoutBytes oldHeaderLayout(const std::array<std::uint16_t, kOldHeaderWords>& w,
                               const HdrLayoutBytes& defaultLayout) {
    using text::HdrLayout;
    HdrLayout l = HdrLayout::fromBytes(defaultLayout.data());
    auto byte = [](long v) { return static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255)); };
    auto low = [&](int i) { return static_cast<long>(w[static_cast<std::size_t>(i)] & 0xFF); };
    // Word 0 is the top row, so rows become 1-based: with w[0] = 3, a word of 5 gives row 3. The
    // sum is signed, and a word above the top row is brought to 0 by the clamp in byte().
    auto row = [&](int i) { return static_cast<long>(w[static_cast<std::size_t>(i)]) - w[0] + 1; };
    // The taller of the two row ranges sets the height; each counts both ends, so words 2 and 5
    // make 4 rows.
    const long rows = std::max(static_cast<long>(w[1]) - w[0] + 1, static_cast<long>(w[5]) - w[4] + 1);
    l.rows = byte(rows);
    l.columns = byte(low(15));
    l.itemCount = 5;
    auto set = [&](int n, long firstCol, long firstRow, long lastCol, long lastRow) {
        text::HdrLayoutItem& it = *l.item(n);
        it.firstCol = byte(firstCol);
        it.firstRow = byte(firstRow);
        it.lastCol = byte(lastCol);
        it.lastRow = byte(lastRow);
    };
    set(1, low(6), 1, std::min(low(7), low(2) - 2), rows);
    set(2, low(2), 1, std::min(low(3), low(10) - 2), rows);
    set(3, low(10), row(8), low(11), row(9));
    set(4, low(10), row(8) + 1, low(11), row(9) + 1);
    set(5, low(14), row(12), low(15), row(13));
    if (rows > 3) {
        // The extra rows go first to the section number, then to the date,
        // then to the page.
        long extra = rows - 3;
        text::HdrLayoutItem& number = *l.item(3);
        text::HdrLayoutItem& page = *l.item(4);
        text::HdrLayoutItem& date = *l.item(5);
        if (const long k = std::min<long>(number.firstRow - 1, extra); k > 0) {
            number.firstRow = byte(number.firstRow + k);
            number.lastRow = byte(number.lastRow + 2 * k);
            extra -= k;
        }
        // The date grows downwards only, and no further than the last row: with 5 rows, a date
        // ending at row 3 and 2 rows to give, it ends at row 5 and nothing is left for the page.
        if (const long k = std::min<long>(rows - date.lastRow, extra); k > 0) {
            date.lastRow = byte(date.lastRow + k);
            extra -= k;
        }
        // The page may grow only into the rows between its end and the start of the date, so this
        // step never makes the two overlap.
        if (const long k = std::min<long>(date.firstRow - page.lastRow - 1, extra); k > 0)
            page.lastRow = byte(page.lastRow + k);
    }
    HdrLayoutBytes out{};
    l.toBytes(out.data());
    return out;
}

// The layout goes in as the default and comes out converted; it is left as it was when the file
// has no matching header record. With a null layout the file is only checked for readable records.
int KRVPIO::readOldResources(const std::string& resPath, HdrLayoutBytes* layout) {
    std::string data;
    if (const int rc = readFile(resPath, data, 0, kOpenBinary | kShareDenyWrite); rc != 0)
        return rc;
    std::vector<OldResource> table;
    if (!parseOldResources(data, table))
        return kOldUnknownResourceTag;
    if (!layout)
        return 0;
    for (const OldResource& r : table) {
        if (r.kind != OldResourceKind::header || r.id != kOldHeaderResourceId)
            continue;
        // Data beyond the 16 words is ignored, but fewer than 32 bytes fail with the same code as
        // an unreadable file.
        if (r.data.size() < 2 * kOldHeaderWords)
            return kOldUnknownResourceTag;
        std::array<std::uint16_t, kOldHeaderWords> words{};
        for (std::size_t i = 0; i < kOldHeaderWords; ++i)
            words[i] = platform::loadU16(reinterpret_cast<const std::uint8_t*>(r.data.data()) + 2 * i);
        *layout = oldHeaderLayout(words, *layout);
    }
    return 0;
}

int KRVPIO::convertOldProjectImage(int slot, const std::string& prjFolder, std::string_view image,
                                   const HdrLayoutBytes& layout) {
    if (!isValidSlot(slot))
        return kBadSlot;
    slots_[slot - 1].headerDirty = 1;
    const text::ANSI_OEM_Cnvrt codePages;
    // Only whole records are visited; importOldProject has already refused an image with a partial
    // one at its end.
    for (std::size_t at = 0; at + kOldRecordSize <= image.size(); at += kOldRecordSize) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(image.data() + at);
        const OldProjectRecord r =
            readOldProjectRecord(std::span<const std::uint8_t, kOldRecordSize>(p, kOldRecordSize));
        bool bad = false;
        SectionDescriptor d;
        d.role = 0;
        d.type = 0;
        d.state = 1;  // imported
        // The number is stored as five digits with leading zeros, 3100 as "03100". A larger one
        // would need a sixth digit, so the field is left unset and the record is marked bad.
        if (r.number > 99999) {
            bad = true;
        } else {
            char number[8];
            std::snprintf(number, sizeof number, "%5.5u", static_cast<unsigned>(r.number));
            setField(d.number, number);
        }
        std::string title = r.title;
        if (title.size() > kMaxOldTitle) {
            title.resize(kMaxOldTitle);
            bad = true;
        }
        setField(d.title, codePages.toAnsi(title));
        std::string base = baseNameOf(r.fileName);
        base.resize(std::min(base.size(), kMaxBaseName));
        setField(d.headerNumber, base);
        d.pageCount = r.pageCount;
        char date[16];
        char time[16];
        // The fields are printed as stored, with no calendar check: 0x2C59 gives 2002/02/25, and 0
        // gives 1980/00/00. Likewise a time of 0x6B2F gives 13:25:30, its seconds being stored
        // halved.
        std::snprintf(date, sizeof date, "%4.4d/%2.2d/%2.2d", 1980 + (r.dosDate >> 9), (r.dosDate >> 5) & 15,
                      r.dosDate & 31);
        std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d", r.dosTime >> 11, (r.dosTime >> 5) & 63,
                      (r.dosTime & 31) * 2);
        setField(d.date, date);
        setField(d.time, time);

        // The stored folder is a path of the machine the project was made
        // on: it is used only where it leads into the project's own folder
        // tree, and otherwise the file is looked for beside the ".prj". The
        // file is opened inside that tree and read from what was opened, so
        // a name swapped for a link meanwhile never brings in a file from
        // elsewhere.
        platform::BinaryFile body;
        std::string bodyPath;
        auto openBody = [&](const std::string& stored) {
            return platform::openConfined(prjFolder, stored, platform::ConfinedMode::Read, body, &bodyPath) ==
                   platform::Confined::Done;
        };
        bool found = false;
        if (!r.folder.empty() && !r.fileName.empty()) {
            std::string stored = r.folder;
            if (stored.back() != '\\' && stored.back() != '/')
                stored.push_back('\\');
            found = openBody(stored + r.fileName);
        }
        // Second try with the file name alone, relative to the project's folder; it also serves
        // records that have no folder.
        if (!found && !r.fileName.empty())
            found = openBody(r.fileName);
        if (!found) {
            platform::showMessage(platform::MsgIcon::Warning,
                                  platform::formatNumbered(kStringMissingFile, {r.fileName}));
        } else {
            uint16_t codenum = kNoSection;
            // An empty text file is not added as a section; it is reported like any other failed
            // addition, and the loop goes on to the next record.
            int rc = body.size() > 0 ? addSectionFromOpenFile(slot, d, body, bodyPath, &codenum, false) : kShortRead;
            std::span<uint8_t> entryLayout;
            if (rc == 0 && getSectionHdrLayout(codenum, &entryLayout)) {
                std::copy(layout.begin(), layout.end(), entryLayout.begin());
                // The layout was written straight into the entry's bytes, so the entry has to be
                // marked or the change would not count as unsaved.
                markSectionDirty(codenum);
            }
            if (rc != 0)
                platform::showMessage(platform::MsgIcon::Warning,
                                      platform::formatNumbered(kStringNotAdded, {r.fileName}));
        }
        // Checked only here, so the bad record itself has been handled with its shortened or unset
        // fields. The records after it are not converted, and removing what was added is left to
        // the caller.
        if (bad)
            return kOldImageUnconvertible;
    }
    return 0;
}

int KRVPIO::importOldProject(int slot, const std::string& prjPath) {
    if (!isValidSlot(slot))
        return kBadSlot;
    // Every failure leaves nothing behind: the slot's project, which holds
    // only what this import added, is discarded with its file.
    auto fail = [&](int rc) {
        discardProject(slot);
        return rc;
    };
    const std::string folder = folderOf(prjPath);
    std::string resPath = prjPath;
    const std::size_t slash = resPath.find_last_of('/');
    const std::size_t dot = resPath.find_last_of('.');
    // Only a dot in the file name counts as an extension: "/a.b/proj" becomes "/a.b/proj.res", not
    // "/a.res".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        resPath.erase(dot);
    resPath += ".res";

    HdrLayoutBytes layout = StandardHdrLayoutDefaults().defaultLayout();
    if (const int rc = readOldResources(resPath, &layout); rc != 0)
        return fail(rc);

    uint64_t size = 0;
    if (!fileExists(prjPath, &size) || size < 1)
        return fail(kOldImageMissing);
    // The image is whole records only, and no more of them than a project holds.
    if (size % kOldRecordSize != 0 || size / kOldRecordSize > static_cast<uint64_t>(kMaxGroups) * 64)
        return fail(kOldImageUnconvertible);
    std::string image;
    // The size is compared again because the file could have changed since it was checked, and the
    // whole-record test holds only for that size.
    if (const int rc = readFile(prjPath, image, 0, kOpenBinary | kShareDenyWrite); rc != 0 || image.size() != size)
        return fail(kShortRead);
    // Only a negative code discards the project; sections skipped with a warning don't show in the
    // result.
    if (const int rc = convertOldProjectImage(slot, folder, image, layout); rc < 0)
        return fail(rc);

    std::string title = platform::storedFileName(prjPath);
    if (const std::size_t d = title.find_last_of('.'); d != std::string::npos && d > 0)
        title.erase(d);
    // A long name loses its beginning and keeps its last 80 bytes, so a name of 90 drops the first
    // 10.
    if (title.size() > kMaxProjectTitle)
        title.erase(0, title.size() - kMaxProjectTitle);
    ProjectHeader& header = *slots_[slot - 1].header;
    header.setTitle(title);
    header.language = 0;
    // The header was changed directly through the reference, so it is flagged here as having
    // changes to write.
    slots_[slot - 1].headerDirty = 1;
    setProjectHeaderLayout(slot, layout);
    return 0;
}

int KrvpioOldProjectImporter::importOldProject(KRVPIO& io, int slot, const std::string& prjPath) {
    return io.importOldProject(slot, prjPath);
}

}  // namespace orvalin::store
