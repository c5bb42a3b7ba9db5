// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/SectionBodies.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/StoredPath.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/headers/HDRUtils.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/SectionFormats.h"

namespace orvalin::store {

namespace {

// A converted section starts with a ruler line of this many bytes. convertStructuredText cuts it
// off, so an output of 48 bytes counts as empty and one of 49 leaves a single byte of text.
constexpr size_t kRulerLineLength = 48;

// Fallbacks for when bodyServices has no converter, RTF exporter or header services. The callers
// below pick one of these in place of a null pointer, so they can make the call without a separate
// branch.
UnavailableStructuredConverter kNoConverter;
UnavailableRtfExporter kNoRtf;
UnavailableHeaderServices kNoHeaders;

// The stored file name without its extension, and the extension with its point.
std::pair<std::string, std::string> splitName(std::string_view stored) {
    const std::string file = platform::storedFileName(stored);
    const size_t dot = file.rfind('.');
    // A point in first position starts the name, not an extension: ".profile" stays whole.
    // Otherwise the last point splits, so "a.b.doc" gives "a.b" and ".doc".
    if (dot == std::string::npos || dot == 0)
        return {file, ""};
    return {file.substr(0, dot), file.substr(dot)};
}

// The folder part of a stored path in its stored spelling, "" when none.
std::string storedFolder(std::string_view stored) {
    // Either slash counts, since the stored spelling is kept as it was. "C:\specs\a.doc" gives
    // "C:\specs\" and then "\specs\" once the drive is cut, while "C:a.doc" has no slash and gives
    // "".
    const size_t cut = stored.find_last_of("\\/");
    if (cut == std::string_view::npos)
        return {};
    std::string folder(stored.substr(0, cut + 1));
    if (folder.size() >= 2 && folder[1] == ':')
        folder.erase(0, 2);  // the drive stays behind: the export folder takes its place
    return folder;
}

// An empty folder means the current directory. The path is normalised as text, without resolving
// links, and the folder comes back as given if the absolute path can't be formed.
std::string absoluteFolder(const std::string& folder) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(folder.empty() ? std::string(".") : folder, ec);
    return ec ? folder : abs.lexically_normal().string();
}

}  // namespace

// Reads the descriptor's date and time as local time. It returns -1 unless the date gives three
// numbers with a year from 1900 on, and exportSelectedSections then leaves the file's time alone.
std::time_t descriptorTime(const SectionDescriptor& d) {
    int y = 0, mo = 0, da = 0, h = 0, mi = 0, se = 0;
    if (std::sscanf(fieldText(d.date).c_str(), "%d/%d/%d", &y, &mo, &da) != 3 || y < 1900)
        return -1;
    // The result is ignored on purpose of the zeros set above: an unreadable time means midnight,
    // and "14:30" alone gives 14:30:00.
    std::sscanf(fieldText(d.time).c_str(), "%d:%d:%d", &h, &mi, &se);
    std::tm tm{};
    tm.tm_year = y - 1900;
    // std::tm counts months from 0 and years from 1900, so 2004/3/15 becomes month 2 of year 104.
    tm.tm_mon = mo - 1;
    tm.tm_mday = da;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    // -1 lets mktime work out whether daylight saving applied on that date; a fixed 0 would shift
    // summer times by an hour where it did.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// ---- options ---------------------------------------------------------------

void initWordExportOptions(WordExportOptions& o) { o = WordExportOptions(); }

// Sets just the fields listed here and leaves the rest as they were, so the result depends on what
// o held before. Call initWordExportOptions first for a known start.
void setCscWordExportOptions(WordExportOptions& o) {
    o.headerLines = 0;
    o.headerUppercase = 1;
    o.headerBold = 1;
    o.partNameBold = 1;
    o.partNameUnderlined = 0;
    o.articleBold = 1;
    o.articleUnderlined = 0;
    o.articleUppercase = 1;
    o.specNoteBold = 1;
    o.specNoteUnderlined = 0;
    o.specNoteHidden = 1;
    o.sendEndOfSection = 1;
    o.endOfSectionBold = 1;
}

// ---- names ---------------------------------------------------------------

std::string exportBaseName(const SectionDescriptor& d, bool french, bool prefix) {
    // prefix acts twice: it puts the two language letters in front, and it is also passed to
    // sectionFileNumber, so the number itself may depend on it.
    return (prefix ? (french ? "FD" : "ES") : "") + sectionFileNumber(d, prefix);
}

// Hands out a name not yet used in this export. from_ keeps, per base name, the suffix to try
// next, with 0 for the bare name: three claims of "A" give "A", "A_1" and "A_2" and leave 3
// behind.
std::string ExportNames::claim(const std::string& name) {
    unsigned& from = from_[name];
    std::string candidate = from == 0 ? name : name + "_" + std::to_string(from);
    // The counter alone is not enough, because a suffixed form may have been claimed as a base of
    // its own. If "A_1" was claimed first, the second claim of "A" skips it and gets "A_2".
    while (used_.count(candidate)) {
        ++from;
        candidate = name + "_" + std::to_string(from);
    }
    used_.insert(candidate);
    ++from;
    return candidate;
}

// Undoes a claim so that the next one can get the same name; the overwrite retry in
// exportSelectedSections relies on this. After "A", "A_1" and "A_2", releasing "A_1" lowers the
// counter of "A" from 3 to 1, and the next claim returns "A_1". A name not in use is ignored.
void ExportNames::release(const std::string& name) {
    if (!used_.erase(name))
        return;
    // The name is free again as the bare name of its own base, and as
    // suffix k of base b when it reads b_k (k as a claim writes it).
    if (auto it = from_.find(name); it != from_.end())
        it->second = 0;
    // A claim writes suffixes from 1 up without leading zeros, so "A_", "A_0" and "A_01" can't be
    // suffixed forms of "A" and leave its counter alone.
    const auto underscore = name.find_last_of('_');
    if (underscore == std::string::npos || underscore + 1 == name.size() || name[underscore + 1] == '0')
        return;
    unsigned k = 0;
    for (size_t i = underscore + 1; i < name.size(); ++i) {
        // The limit is tested before the multiplication, so k reaches at most 1000000009 and can't
        // overflow 32 bits.
        if (name[i] < '0' || name[i] > '9' || k > 100000000u)
            return;
        k = k * 10 + unsigned(name[i] - '0');
    }
    // The minimum keeps a lower counter from being raised, which would pass over a suffix freed
    // earlier. A base without an entry has made no claims, so there is nothing to lower.
    if (auto it = from_.find(name.substr(0, underscore)); it != from_.end())
        it->second = std::min(it->second, k);
}

// Translates the stored spelling and drops leading slashes, so that the result can be joined to
// the export folder. A name of slashes alone becomes empty, which the callers report as
// kExportOutsideFolder.
std::string exportRelativeName(std::string_view storedName) {
    std::string relative = platform::translateStoredPath(storedName);
    relative.erase(0, relative.find_first_not_of('/'));
    return relative;
}

namespace {

// Writes data as a new file at relative inside folder. The file is created
// there without following a link and never over an existing name (a
// dangling link included), so that nothing is written outside the folder
// however the folder changes meanwhile. 0 with target set; kExportTargetExists
// (target names what is there); kExportOutsideFolder; the file results.
int writeNewExportFile(const std::string& folder, const std::string& relative, std::string_view data,
                       bool makeFolders, std::string& target) {
    platform::BinaryFile out;
    platform::Confined c =
        platform::openConfined(folder, relative, platform::ConfinedMode::CreateNew, out, &target);
    // The first try makes no folders. The second, with folder creation turned on, runs just when a
    // folder was lacking and the caller allows it, as exportSection does for an external file that
    // keeps its stored folder.
    if (c == platform::Confined::NoFolder && makeFolders)
        c = platform::openConfined(folder, relative, platform::ConfinedMode::CreateNew, out, &target, true);
    switch (c) {
    case platform::Confined::Done: break;
    case platform::Confined::Taken: return kExportTargetExists;
    case platform::Confined::Outside: return kExportOutsideFolder;
    default: return platform::fileResultOf(c);
    }
    // A failed write would leave a partial file that blocks the next export under this name, so it
    // is removed. It is closed first, since some platforms refuse to delete an open file.
    if (out.writeAt(0, data.data(), data.size()) != 0) {
        out.close();
        platform::removeConfined(folder, relative);
        return platform::kFileWriteError;
    }
    return kStoreOk;
}

}  // namespace

// ---- conversions ---------------------------------------------------------

int convertStructuredText(StructuredConverter* converter, std::string& text, const OutputFilter& filter,
                          bool french, bool keep, int numberFormatMode) {
    // Replaces text with its converted form and returns the new length, or a negative code with
    // text unchanged. With keep false the converter runs without an output string, and success
    // returns 0 with text untouched.
    if (!converter)
        return kServiceNotAvailable;
    std::string out;
    const int rc = converter->convertSection(text, filter, french, numberFormatMode, keep ? &out : nullptr);
    // Callers test for a negative result, so a positive error from the converter is turned into
    // kConversionFailed; passed on as it is, it would read as a length.
    if (rc != 0)
        return rc < 0 ? rc : kConversionFailed;
    if (!keep)
        return 0;
    // A conversion that leaves nothing after the ruler line is a failure, so
    // no empty text is ever served as a section.
    if (out.size() <= kRulerLineLength)
        return kConversionFailed;
    // Copies from byte 48 to the end: an output of 1000 bytes leaves 952. The check above ensures
    // that this length is at least 1.
    text.assign(out, kRulerLineLength);
    return static_cast<int>(text.size());
}

// Converts the section text that begins at start and replaces the whole buffer with the result.
// The work is done on a copy, so a failure leaves buffer as it was. What stood before the section
// survives just as a rebuilt format line.
int KRVPIO::convertStructuredBuffer(std::string& buffer, size_t start, bool skipPrefix, bool rebuildFormatLine,
                                    int numberFormatMode, int filterKind, bool french) const {
    // A start beyond the end would make substr throw; clamped, it gives an empty section for the
    // format check to judge.
    start = std::min(start, buffer.size());
    text::HDRUtils hdr;
    if (const int rc = hdr.chkBufferFormat(std::string_view(buffer).substr(start)); rc != 0)
        return rc;
    size_t from = start;
    if (skipPrefix) {
        // Whatever stands before the first markup is not part of the section.
        const size_t markup = buffer.find('<', start);
        // Without any markup the section is taken from start, rather than cut to nothing.
        if (markup != std::string::npos)
            from = markup;
    }
    std::string converted = buffer.substr(from);
    OutputFilter filter;
    filter.kind = (filterKind >= 1 && filterKind <= 3) ? filterKind : 0;
    const int n = convertStructuredText(bodyServices.converter ? bodyServices.converter : &kNoConverter,
                                        converted, filter, french, true, numberFormatMode);
    if (n < 0)
        return n;
    std::string lead;
    if (rebuildFormatLine) {
        FormatLineBytes line = store::defaultFormatLine();
        // The format line is read from the head of the old buffer, so this must come before buffer
        // is replaced. If none can be parsed, lead stays empty and the result starts with the
        // converted text.
        if (store::parseFormatLine(line, buffer) > 0) {
            line[46] = 0;
            // The language mark follows the french argument, not the parsed line, because an
            // export may ask for a language other than the one stored.
            line[45] = french ? '!' : ' ';
            lead = store::formatLineText(line);
        }
    }
    buffer = lead + converted;
    return kStoreOk;
}

// ---- storing and reading ---------------------------------------------------

int KRVPIO::storeSectionBodyFromFile(uint16_t codenum, const std::string* sourcePath, const std::string* part1,
                                     bool normalise, const SectionFormat* formatOverride) {
    // A source path wins over part1. With part1 alone an empty body is stored under that first
    // part, and the entry keeps its date because there is no file to take one from.
    if (sourcePath) {
        platform::BinaryFile file;
        if (const int rc = file.open(*sourcePath, platform::BinaryFile::Mode::Read); rc != 0)
            return rc;
        return storeSectionBodyFromOpenFile(codenum, file, *sourcePath, normalise, formatOverride);
    }
    if (part1)
        return storeSectionBody(codenum, nullptr, {}, part1, normalise, formatOverride);
    return platform::kFileBadArgument;
}

int KRVPIO::storeSectionBodyFromOpenFile(uint16_t codenum, const platform::BinaryFile& file,
                                         const std::string& sourcePath, bool normalise,
                                         const SectionFormat* formatOverride) {
    const long long size = file.size();
    if (size < 0)
        return kReadFailed;
    // The size is checked before the buffer is allocated, so a file too large for the project is
    // refused without being read into memory.
    if (!bodyCouldFit(decodeCodenum(codenum).slot, static_cast<uint64_t>(size)))
        return kWriteFailed;
    // An empty file is an error here, although storeSectionBodyFromFile can store an empty body
    // when given just part1.
    if (size == 0)
        return kShortRead;
    std::string data(static_cast<size_t>(size), '\0');
    if (const int rc = file.readAt(0, data.data(), data.size()); rc != 0)
        return rc;
    // The body's date is the time of the file read, not of whatever the
    // name may lead to by now.
    const std::optional<platform::FileStatus> status = platform::fileStatus(file);
    return storeBody(codenum, data, &sourcePath, normalise, formatOverride, status ? &*status : nullptr);
}

int KRVPIO::storeSectionBody(uint16_t codenum, const std::string* sourcePath, std::string_view text,
                             const std::string* part1, bool normalise, const SectionFormat* formatOverride) {
    std::optional<platform::FileStatus> status;
    // The date comes from sourcePath even when part1 replaces it as the recorded first part. If
    // the status can't be read, the entry keeps the date and time it had.
    if (sourcePath)
        status = platform::fileStatus(*sourcePath);
    return storeBody(codenum, text, part1 ? part1 : sourcePath, normalise, formatOverride,
                     status ? &*status : nullptr);
}

// Both storing paths end here. The record is written first and the entry is updated after that
// succeeds, so a failed write leaves the entry pointing at its earlier body.
int KRVPIO::storeBody(uint16_t codenum, std::string_view text, const std::string* firstPart, bool normalise,
                      const SectionFormat* formatOverride, const platform::FileStatus* source) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r.group)
        return kBadSlot;
    ProjectSlot& sl = slot(r.at.slot);
    if (!acceptsEdits(r.at.slot))
        return kOpenedReadOnly;
    std::string normalised;
    // text is a view, so the normalised copy is declared outside this block to outlive it. If
    // normalising changes nothing, the view stays on the caller's bytes.
    if (normalise && !text.empty()) {
        normalised.reserve(text.size() + 1000);
        text::copyLinesCRLF(normalised, text);
        if (normalised != text)
            text = normalised;
    }
    SectionFormat scratch = SectionFormat::defaults();
    if (text.empty())
        scratch.flags = 0;  // no text, no format line: nothing to merge
    uint32_t at = 0;
    const int rc = writeSectionRecord(r.at.slot, firstPart, text, &scratch, &at);
    if (rc != 0)
        return rc;
    SectionEntry entry = r.group->entry(r.at.entry);
    // Works on a copy of the entry, which takes effect with setEntry below; until then the
    // directory still holds the old format, date and offset.
    mergeLineIntoEntryFormat(entry.format, formatOverride, scratch);
    if (source) {
        const platform::LocalDateTime t = platform::localTimeOf(source->modifiedSeconds);
        // A year of 0 means the file time could not be expressed as a local date, so the old
        // stamps stay.
        if (t.year != 0) {
            entry.descriptor.date = formatStampDate(t);
            entry.descriptor.time = formatStampTime(t);
        }
    }
    // Entries hold offsets relative to their group: a record at 5000 in a group at 4096 is stored
    // as 904. Group numbers start at 1, hence the -1 in the index.
    entry.recordOffset = at - sl.directory->groupOffset[r.at.group - 1];
    r.group->setEntry(r.at.entry, entry);
    return kStoreOk;
}

// Reads the record at fileOffset, with a format line in front of the text unless conversion is
// kBodyWithoutFormatLine, and converts the text when asked for kBodyStructured. Each output
// pointer may be null.
int KRVPIO::readSectionBody(int s, uint32_t fileOffset, SectionRecordHeader* headerOut, std::string* part1Out,
                            std::string* textOut, size_t* lengthOut, const SectionFormat& format,
                            int numberFormatMode, int conversion, size_t* formatLineLengthOut,
                            int filterFlags) const {
    // The text and both lengths are reset before the first check, so a call refused for a bad slot
    // leaves no values from an earlier read.
    if (textOut)
        textOut->clear();
    if (lengthOut)
        *lengthOut = 0;
    if (formatLineLengthOut)
        *formatLineLengthOut = 0;
    if (!isValidSlot(s))
        return kBadSlot;
    // Without its format line the text is read as it is stored, not read
    // behind one and moved down.
    const bool withFormatLine = conversion != kBodyWithoutFormatLine;
    std::string text;
    if (!headerOut && !formatLineLengthOut && conversion != kBodyStructured) {
        // The plain read of a walk over the bodies: no header decoded whole,
        // the text built in the caller's string.
        std::string* into = textOut ? textOut : &text;
        if (const int rc = readSectionRecord(s, fileOffset, nullptr, part1Out, into, &format, withFormatLine); rc != 0)
            return rc;
        if (lengthOut)
            *lengthOut = into->size();
        return kStoreOk;
    }
    SectionRecordHeader h;
    int rc = readSectionRecord(s, fileOffset, &h, part1Out, &text, &format, withFormatLine);
    if (rc != 0)
        return rc;
    if (headerOut)
        *headerOut = h;
    // The stored text is the last len2 bytes, and whatever precedes it is the format line. A text
    // of 1060 bytes with len2 of 1000 has a lead of 60.
    const size_t lead = text.size() - h.len2;
    if (conversion == kBodyStructured) {
        OutputFilter filter;
        // These flags use other numbers than the filter kind: 2 gives kind 2, 4 gives kind 1 and
        // anything else gives 0.
        filter.kind = filterFlags == 2 ? 2 : filterFlags == 4 ? 1 : 0;
        // Just the stored text goes to the converter. The format line is set aside in text and the
        // converted form is appended behind it.
        std::string stored = text.substr(lead);
        const int n = convertStructuredText(bodyServices.converter ? bodyServices.converter : &kNoConverter,
                                            stored, filter, (format.flags & kFormatFrench) != 0,
                                            textOut != nullptr, numberFormatMode);
        if (n < 0)
            return n;
        text.resize(lead);
        text += stored.substr(0, size_t(n));
    }
    if (formatLineLengthOut) {
        // The length of the format line the text has, or would have had.
        if (withFormatLine) {
            *formatLineLengthOut = lead;
        } else {
            FormatLineBytes line = h.formatLine;
            formatLines_->lineFromFormat(line, format);
            *formatLineLengthOut = formatLines_->formatLineText(line).size();
        }
    }
    // The length must be taken before the text is moved out below.
    if (lengthOut)
        *lengthOut = text.size();
    if (textOut)
        *textOut = std::move(text);
    return kStoreOk;
}

// ---- export ----------------------------------------------------------------

int KRVPIO::exportSection(uint16_t codenum, std::string& name, const std::string& folder,
                          const WordExportOptions* options, bool prefix, int filterKind, bool uniqueNames,
                          ExportNames* usedNames) {
    // On entry name may hold a wanted name; on success it returns the path written, and on
    // kExportTargetExists the path that is in the way, which exportSelectedSections uses to remove
    // it.
    const EntryAt r = entryAt(*this, codenum);
    if (!r.group)
        return kBadSlot;
    const ProjectSlot& sl = slot(r.at.slot);
    const SectionEntry entry = r.group->entry(r.at.entry);
    const SectionDescriptor& d = entry.descriptor;
    const bool external = d.type == kTypeExternal;
    const bool structured = d.type == kTypeStructured;
    const bool rtf = !external && options && options->exportType == 2;
    // A structured section can be exported in either language, so the options decide, or the
    // project header without options. Other sections are in the language their format flag
    // records.
    const bool french = structured ? (options ? options->language == 1 : sl.header->language == 1)
                                   : (entry.format.flags & kFormatFrench) != 0;
    if (r.state->workData[r.index])
        return kCheckedOut;
    // A record offset of 0 marks an entry that has no body.
    if (entry.recordOffset == 0)
        return kNoStoredBody;

    // The name.
    std::string fileName;
    // An external file takes its name from the source path kept in its record. A wanted name
    // replaces the base but not the extension: source "a.doc" with name "b.txt" gives "b.doc".
    if (external) {
        std::string source;
        if (const int rc = readSectionRecord(r.at.slot, entryRecordOffset(*this, r, entry), nullptr, &source,
                                             nullptr, nullptr);
            rc != 0)
            return rc;
        const auto [sourceBase, sourceExt] = splitName(source);
        fileName = (name.empty() ? sourceBase : splitName(name).first) + sourceExt;
        if ((d.kept47 & 1) && !storedFolder(source).empty())
            fileName = storedFolder(source) + fileName;
    } else if (options && options->exportType == 3 && !name.empty()) {
        fileName = name;
    } else {
        fileName = exportBaseName(d, french, prefix);
    }
    // The claim is made after the name is chosen and before the target is probed. For sections
    // that aren't external it covers the name without ".mas" or ".rtf", which is added below.
    if (uniqueNames && usedNames)
        fileName = usedNames->claim(fileName);
    // Gives the name back when the target can't be used. Without this, a retry after removing the
    // old file would be given the next suffix instead of the same name.
    auto forget = [&] {
        if (uniqueNames && usedNames)
            usedNames->release(fileName);
    };

    // The target, never outside the folder; anything under its name, a
    // link included, is reported rather than written through.
    const std::string base = absoluteFolder(folder);
    const std::string relative = exportRelativeName(external ? fileName : fileName + (rtf ? ".rtf" : ".mas"));
    std::string target;
    // Probing first avoids reading and converting a body whose name is already taken. An empty
    // relative name counts as outside, since it would stand for the folder itself.
    switch (relative.empty() ? platform::Confined::Outside : platform::probeConfined(base, relative, &target)) {
    case platform::Confined::Missing: break;
    case platform::Confined::Done:
        forget();
        name = target;
        return kExportTargetExists;
    case platform::Confined::Outside:
    case platform::Confined::NotAFile: forget(); return kExportOutsideFolder;
    default: forget(); return kOpenFailed;
    }

    // The text: a fresh format line and the stored text (an external file's
    // stored bytes alone); a structured section converted.
    SectionFormat format = SectionFormat::defaults();
    effectiveFormat(format, sl.header->defaultFormat, entry.format);
    // The format flag must agree with the language chosen above, because the format line put in
    // front of the text is made from this format.
    if (structured)
        format.flags = static_cast<uint8_t>(french ? format.flags | kFormatFrench : format.flags & ~kFormatFrench);
    std::string text;
    size_t lead = 0;
    // Asking for lead also keeps readSectionBody off its plain path, which doesn't work out where
    // the format line ends. convertStructuredBuffer needs that position as its start.
    int rc = readSectionBody(r.at.slot, entryRecordOffset(*this, r, entry), nullptr, nullptr, &text, nullptr,
                             format, 1, external ? kBodyWithoutFormatLine : kBodyAsStored, &lead, 0);
    if (rc != 0)
        return rc;
    if (structured) {
        const int mode = options ? options->numberFormatMode : bodyServices.numberFormatMode;
        const int filter = options ? options->filterKind : filterKind;
        // A ".mas" file gets its format line rebuilt after conversion. For RTF it is left out, as
        // the request carries font, language and layout separately.
        rc = convertStructuredBuffer(text, lead, d.marker != 0, !rtf, mode, filter, french);
        if (rc != 0)
            return rc;
    }

    if (rtf) {
        RtfExportRequest request;
        request.text = text;
        request.layout = options->layout ? *options->layout : entry.layout;
        // The entry's own font or size counts just when bit 0x80 is set as well; otherwise the
        // project's default is used. The two are decided separately, so an entry can have its own
        // size with the default font.
        const bool ownFont = (entry.format.flags & 0x80) && (entry.format.flags & kOwnFont);
        const bool ownSize = (entry.format.flags & 0x80) && (entry.format.flags & kOwnSize);
        request.fontName = getFontName(ownFont ? entry.format : sl.header->defaultFormat);
        request.fontSize = (ownSize ? entry.format : sl.header->defaultFormat).fontSize;
        request.french = french;
        // Takes ten bytes of the tabs, from index 2 to 11, out of the combined format rather than
        // the entry's own.
        request.textLayout = text::textLayoutOf(std::span<const uint8_t>(format.tabs).subspan(2, 10));
        request.options = options;
        std::vector<std::string> lines;
        rc = (bodyServices.rtf ? bodyServices.rtf : &kNoRtf)->exportSection(request, lines);
        if (rc != 0)
            return rc;
        std::string joined;
        for (const std::string& line : lines)
            joined.append(line).append("\r\n");
        rc = writeNewExportFile(base, relative, joined, false, target);
    } else {
        rc = writeNewExportFile(base, relative, text, external && (d.kept47 & 1), target);
    }
    // The new file is created without overwriting, so a file that appeared after the probe shows
    // up here and is reported in the same way as one found by the probe.
    if (rc == kExportTargetExists) {
        // Something took the name since it was looked at.
        forget();
        name = target;
    }
    if (rc != 0)
        return rc;
    name = target;
    return kStoreOk;
}

// Works out the file name from the same record and descriptor data as an export, removes that file
// within folder and returns its path in name.
int KRVPIO::deleteExportedSectionFile(uint16_t codenum, std::string& name, const std::string& folder,
                                      bool french, int exportType, bool prefix) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r.group)
        return kBadSlot;
    const SectionEntry entry = r.group->entry(r.at.entry);
    const SectionDescriptor& d = entry.descriptor;
    const bool external = d.type == kTypeExternal;
    const std::string wanted = name.empty() ? std::string() : splitName(name).first;
    const bool keepSourceName = external && (d.flags & 0x20);
    std::string stored;
    if (keepSourceName) {
        std::string source;
        if (const int rc = readSectionRecord(r.at.slot, entryRecordOffset(*this, r, entry), nullptr, &source,
                                             nullptr, nullptr);
            rc != 0) {
            // When the record can't be read, the entry's work data is dropped before the error
            // returns, so exportSection no longer reports it as checked out.
            r.state->workData[r.index].reset();
            r.state->workLength[r.index] = 0;
            return rc;
        }
        const auto [sourceBase, sourceExt] = splitName(source);
        stored = (wanted.empty() ? sourceBase : wanted) + sourceExt;
        if ((d.kept47 & 1) && !storedFolder(source).empty())
            stored = storedFolder(source) + stored;
    } else {
        // A wanted name comes first, without its extension. Failing that, type 4 uses the bare
        // file number and the other types use the export base name.
        if (!wanted.empty())
            stored = wanted;
        else if (exportType == 4)
            stored = sectionFileNumber(d, true);
        else
            stored = exportBaseName(d, (external || exportType == 4) ? french : (entry.format.flags & kFormatFrench),
                                    prefix);
        const char* ext = ".mas";
        if (external)
            ext = exportType == 2 ? ".rtf" : exportType == 3 ? ".wpd" : exportType == 4 ? ".sgm" : ".mas";
        stored += ext;
    }
    const std::string relative = exportRelativeName(stored);
    if (relative.empty())
        return kExportOutsideFolder;
    std::string target;
    const platform::Confined c = platform::removeConfined(absoluteFolder(folder), relative, &target);
    // name is set before the result is examined, so the caller gets the path on failure too.
    name = target;
    switch (c) {
    case platform::Confined::Done: return kStoreOk;
    case platform::Confined::Missing: return kExportedFileMissing;
    case platform::Confined::Outside: return kExportOutsideFolder;
    default: return kExportedFileInUse;
    }
}

// Exports the selected sections in directory order and stops at the first error. exported and
// copied then still tell how many were handled before it.
int KRVPIO::exportSelectedSections(int s, const std::string& folder, int* exported, int* copied,
                                   WordExportOptions& options, int filterKind, bool overwrite) {
    if (exported)
        *exported = 0;
    if (copied)
        *copied = 0;
    if (!isValidSlot(s))
        return kBadSlot;
    const ProjectSlot& sl = slot(s);
    ExportNames used;
    // options.layout is pointed at a local copy during each export, so the caller's pointer is put
    // back after each one. Otherwise options would leave here with a pointer to a layout that no
    // longer exists.
    const HdrLayoutBytes* callerLayout = options.layout;
    int result = kStoreOk;
    int done = 0;
    for (unsigned g = 1; g <= sl.directory->groupCount && result == kStoreOk; ++g) {
        const SectionGroup& grp = *sl.directory->group[g - 1];
        const SectionGroupState& st = *sl.directory->state[g - 1];
        for (unsigned e = 1; e <= grp.entryCount() && result == kStoreOk; ++e) {
            if (st.selection[e - 1] == 0)
                continue;
            const uint16_t codenum = makeCodenum(s, g, e);
            // Progress is reported before each selected section, starting from 0 and including
            // those that are merely deleted below. A false answer cancels before that section is
            // touched.
            if (exportProgress && !exportProgress(done++)) {
                result = kExportCancelled;
                break;
            }
            const SectionEntry entry = grp.entry(e);
            const SectionDescriptor& d = entry.descriptor;
            std::string name;
            // An external section with bit 0x40 is not exported: its exported file is removed and
            // counted in copied. A file that isn't there is no error, but it isn't counted either.
            if (d.type == kTypeExternal && (d.flags & 0x40)) {
                const int rc = deleteExportedSectionFile(codenum, name, folder, sl.header->language == 1,
                                                         options.exportType, true);
                if (rc == kStoreOk && copied)
                    ++*copied;
                else if (rc != kStoreOk && rc != kExportedFileMissing)
                    result = rc;
                continue;
            }
            HdrLayoutBytes layout = entry.layout;
            // layout and mode are local copies, so the adjustment affects this export without
            // changing the stored entry or the caller's options.
            if (d.type == kTypeStructured) {
                int mode = options.numberFormatMode;
                // Without the header services the layout stays as stored.
                (bodyServices.headers ? bodyServices.headers : &kNoHeaders)
                    ->adjustHeaderNumberWidth(codenum, layout, mode);
            }
            options.layout = &layout;
            int rc = exportSection(codenum, name, folder, &options, true, filterKind, true, &used);
            if (rc == kExportTargetExists && overwrite) {
                // name holds the confined target the export found; the
                // name is removed (a link, never what it points to) and
                // the file made anew.
                rc = platform::removeConfined(absoluteFolder(folder), name) == platform::Confined::Done
                         ? kStoreOk
                         : kExportedFileInUse;
                if (rc == kStoreOk) {
                    // name holds the full target path by now. Left in place, it would be taken as
                    // a wanted name by the second call, which must build the same name as the
                    // first.
                    name.clear();
                    rc = exportSection(codenum, name, folder, &options, true, filterKind, true, &used);
                }
            }
            options.layout = callerLayout;
            if (rc != kStoreOk) {
                result = rc;
                break;
            }
            if (exported)
                ++*exported;
            // An external file gets back the date and time recorded when its body was stored. name
            // is the path just written, as exportSection returned it.
            if (d.type == kTypeExternal) {
                const std::time_t t = descriptorTime(d);
                if (t != -1)
                    setFileTime(name, t);
            }
        }
    }
    options.layout = callerLayout;
    return result;
}

}  // namespace orvalin::store
