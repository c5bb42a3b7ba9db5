// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/installer/InstallerEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/NumberedStrings.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/InstallerEntries.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/exports/WordExportDefaults.h"

namespace orvalin::shell::installer {

using store::KRVPIO;
using Icon = InstallerFeedback::Icon;

namespace {

// Installs the master sections of a project into package folders, one language per pass, and then
// copies the delivery entries. installMasters drives it all: prepare drops formats that cannot be
// installed, the two walks collect masters, deletions and package masks, and languagePass goes
// through the package bits, writing masters before removing deleted ones. The passes share the
// request, the counters and cancelled_, which is raised while progress is reported and tested
// between steps. A failed file is reported and skipped, and summary tells the user the totals.
constexpr int kDivision = 0;
constexpr int kDiscipline = 1;
// Highest bit that languagePass tries. It reaches past the name table below, and a bit without an
// entry gets an empty package name.
constexpr int kDivisionBits = 30;
constexpr int kDisciplineBits = 20;

// Numbered strings of the install.
enum : int {
    kStrWriteFailed = 155,      // %1 result, %2 folder
    kStrNothingInstalled = 167,
    kStrChooseFormat = 217,
    kStrInstalled = 218,
    kStrWordFiles = 219,
    kStrWordPerfectFiles = 220,
    kStrPlusFiles = 221,
    kStrStructuredFiles = 222,
    kStrOtherFiles = 223,
    kStrFinished = 224,
    kStrFinishedNote = 225,
    kStrOpenFailed = 226,    // %1 result, %2 file number
    kStrFolderFailed = 227,  // %1 file number
    kStrRemoved = 229,
    kStrNoConverter = 230,
};

// The two names of one package: structured is a folder name by itself, while code follows the
// letter E or F in the other formats' folders.
struct PackageName {
    const char* structured;
    const char* code;
};

// Division bits 1 to 29.
constexpr PackageName kDivisionPackages[] = {
    {"01", "01"}, {"02", "02"}, {"03", "03"}, {"04", "04"}, {"05", "05"}, {"06", "06"}, {"07", "07"},
    {"08", "08"}, {"09", "09"}, {"10", "10"}, {"11", "11"}, {"12", "12"}, {"13", "13"}, {"14", "14"},
    {"21", "21"}, {"22", "22"}, {"23", "23"}, {"25", "25"}, {"26", "26"}, {"27", "27"}, {"28", "28"},
    {"31", "31"}, {"32", "32"}, {"33", "33"}, {"34Arch", "34VAR"}, {"34Engr", "34ENG"}, {"35", "35"},
    {"42-44", "42-44"}, {"", ""},
};
// Discipline bits 1 to 14.
constexpr PackageName kDisciplinePackages[] = {
    {"Landscape", "LS"}, {"Structural", "ST"}, {"HVCivil", "HC"},     {"Interior", "IN"},
    {"Conservation", "CN"}, {"AirTrans", "AT"}, {"Mechanical", "MC"}, {"Electrical", "EL"},
    {"BldgSvcs", "BS"},  {"PerfArch", "PBARC"}, {"PerfEngr", "PBENG"}, {"", ""},
    {"", ""},            {"", ""},
};

// Bits count from 1, so bit 25 reads entry 24, which is 34Arch with the code 34VAR. Past bit 14
// the division number and the bit differ: bit 15 is division 21. A bit outside the table or an
// unknown kind gives null.
const PackageName* packageName(int kind, int bit) {
    if (kind == kDivision && bit >= 1 && bit <= int(std::size(kDivisionPackages)))
        return &kDivisionPackages[bit - 1];
    if (kind == kDiscipline && bit >= 1 && bit <= int(std::size(kDisciplinePackages)))
        return &kDisciplinePackages[bit - 1];
    return nullptr;
}

// Both arrays are indexed by format and must keep the order of the kFormat constants.
constexpr const char* kExtensions[kFormatCount] = {".sgm", ".rtf", ".wpd", ".mas"};
constexpr uint8_t kDeliveryBits[kFormatCount] = {store::kDeliverStructured, store::kDeliverWord,
                                                 store::kDeliverWordPerfect, store::kDeliverLineFormat};

// The installer entries of the project and its linked projects: external
// files in state 7 marked as installer entries, with any of the flags.
store::SectionQuery installerEntryQuery(uint8_t flags) {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, store::kTypeExternal, 7, flags, false);
    query.criteria[0].role = 3;
    query.criteria[0].optionMask = 0x08;
    query.criteria[0].optionValues = 0x08;
    query.criteria[0].followLinks = 1;
    return query;
}

// Cuts a fixed-width field at its first null byte. A field without one is returned whole, since
// find then gives npos.
std::string descriptorField(const std::string& field) { return field.substr(0, field.find('\0')); }

}  // namespace

// An unnamed bit gives an empty string, which packageFolder takes as the target folder itself.
std::string structuredPackageName(int kind, int bit) {
    const PackageName* p = packageName(kind, bit);
    return p ? p->structured : "";
}

std::string wordProcessorPackageCode(int kind, int bit) {
    const PackageName* p = packageName(kind, bit);
    return p ? p->code : "";
}

// Section numbers become file names, so only plain ASCII letters, digits, underscore, dot and
// hyphen pass. A slash is refused, which keeps the name inside its folder, and so is "04 11 11"
// for its spaces. The ranges are spelled out so the answer does not depend on the locale.
bool isSafeFileName(const std::string& name) {
    // The two dot names consist of allowed characters and have to be refused by name.
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               c == '.' || c == '-';
    });
}

// Accepts an absolute path without control characters and without "." or ".." as a whole part:
// "/srv/../x" is refused, "/srv/a..b/" is accepted.
bool isUsableFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/')
        return false;
    // The cast matters where char is signed: the bytes of an accented UTF-8 letter would be
    // negative there and count as control characters.
    if (std::any_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    size_t start = 1;
    // A trailing or doubled slash gives an empty part, which is accepted. For "/a/" the parts are
    // "a" and "".
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        const std::string part = folder.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

InstallerEngine::InstallerEngine(KRVPIO& io, int slot, InstallRequest& request, InstallerFeedback& feedback,
                                 const store::SystemSettings& systemSettings)
    : io_(io), slot_(slot), request_(request), feedback_(feedback), systemSettings_(systemSettings) {}

void InstallerEngine::tell(Icon icon, int id, const std::vector<std::string>& args) {
    feedback_.message(icon, platform::formatNumbered(id, args));
}

// Cancel is latched: a later pump that returns false does not clear it, and prepare resets it for
// a run.
void InstallerEngine::pumpInstallerMessages() {
    if (feedback_.pump())
        cancelled_ = true;
}

void InstallerEngine::advanceProgress(int position) {
    // Step 0 means that no progress window is open. With step 10 the window is served at positions
    // 10, 20, 30 and so on, so a Cancel click may wait for some files.
    if (step_ > 0 && position % step_ == 0) {
        pumpInstallerMessages();
        feedback_.setProgressPosition(position);
    }
}

// Target, package name and slash are joined as they are, so a target has to end in a slash
// already. For division bit 25 the structured folder under "/m/" is "/m/34Arch/", and the Word
// folder is "/m/E34VAR/" in pass 1 and "F34VAR/" under the French target in pass 2.
std::string InstallerEngine::packageFolder(int format, int kind, int bit, int pass) const {
    if (format == kFormatStructured) {
        const std::string name = structuredPackageName(kind, bit);
        return request_.englishTargets[kFormatStructured] + (name.empty() ? "" : name + "/");
    }
    const std::string& target = pass == 1 ? request_.englishTargets[format] : request_.frenchTargets[format];
    const std::string code = wordProcessorPackageCode(kind, bit);
    return target + (pass == 1 ? "E" : "F") + code + "/";
}

// Key 041111 gives 041111.sgm in both passes for the structured format, and ES041111.rtf or
// FD041111.rtf for Word.
std::string InstallerEngine::fileName(int format, const std::string& key, int pass) const {
    if (format == kFormatStructured)
        return key + kExtensions[format];
    return (pass == 1 ? "ES" : "FD") + key + kExtensions[format];
}

bool InstallerEngine::servesPass(const store::SectionDescriptor& d, int pass) const {
    // Bit 0 of optionSet tells whether the entry has a language at all. Without one it serves both
    // passes and is delivered in each of them.
    if ((d.optionSet & 0x01) == 0)
        return true;
    const bool french = (d.optionValue & 0x01) != 0;
    return french == (pass == 2);
}

// The section's date and time ("yyyy/mm/dd", "hh:mm:ss") as the file's time.
void InstallerEngine::stamp(const std::string& path, const store::SectionDescriptor& d) const {
    const std::string date = descriptorField(d.date);
    // Without a readable date the file keeps the time at which it was written.
    if (date.empty())
        return;
    std::tm tm{};
    int h = 0, m = 0, s = 0;
    if (std::sscanf(date.c_str(), "%d/%d/%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3)
        return;
    // The result is not checked on purpose of the zeros set above: a missing time gives midnight,
    // and "12:30" gives 12:30:00.
    std::sscanf(descriptorField(d.time).c_str(), "%d:%d:%d", &h, &m, &s);
    // struct tm counts years from 1900 and months from 0, so 2024/03/05 becomes 124, 2 and 5.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving time applied on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t != std::time_t(-1))
        store::setFileTime(path, t);
}

// ---- preparation -------------------------------------------------------------

void InstallerEngine::prepare() {
    // A number format outside 1 to 3 becomes 1.
    const int numberFormat = request_.numberFormat >= 1 && request_.numberFormat <= 3 ? request_.numberFormat : 1;
    // A target that is not an absolute folder would put files wherever the
    // program happens to run: such a format is left out, with a message.
    for (int f = 0; f < kFormatCount; ++f) {
        if (!request_.formats[f])
            continue;
        const bool english = isUsableFolder(request_.englishTargets[f]);
        // The structured format does not use its French target, so that one is not tested.
        const bool french = f == kFormatStructured || isUsableFolder(request_.frenchTargets[f]);
        if (!english || !french) {
            // One message per format: it names the English folder when that is unusable, and the
            // French one only when the English is fine.
            tell(Icon::Error, kStrWriteFailed,
                 {std::to_string(platform::kFileNoFolder), english ? request_.frenchTargets[f] : request_.englishTargets[f]});
            request_.formats[f] = false;
        }
    }
    // The converter must be given by absolute path, so a bare program name counts as no converter.
    if (request_.formats[kFormatWordPerfect] && (request_.wordPerfectConverter.empty() ||
                                                 request_.wordPerfectConverter.front() != '/')) {
        // Nothing on this system writes WordPerfect unless the user named a
        // converter: the format is left out rather than filled with nothing.
        tell(Icon::Warning, kStrNoConverter);
        request_.formats[kFormatWordPerfect] = false;
    }
    if (request_.formats[kFormatWord]) {
        store::WordExportOptions& w = request_.word;
        w.outputKind = 2;
        w.exportType = 2;
        w.autoNumberParagraphs = systemSettings_.DefaultWordExportAutoNumberParagraphs;
        w.headerTabOut = 1;
        w.fontChoice = 3;
        workspace::applyWordExportDefaults(w, systemSettings_);
        // Set after the defaults are applied, so they cannot override the number format chosen for
        // this install.
        w.numberFormatMode = numberFormat;
        ++wordProcessorFormats_;
    }
    // The counting follows the checks above, so a format dropped there adds nothing to
    // wordProcessorFormats_ and to the progress total.
    if (request_.formats[kFormatWordPerfect]) {
        request_.wordPerfect.outputKind = 3;
        request_.wordPerfect.exportType = 3;
        request_.wordPerfect.numberFormatMode = numberFormat;
        ++wordProcessorFormats_;
    }
    if (request_.formats[kFormatPlus]) {
        request_.plus.outputKind = 1;
        request_.plus.exportType = 1;
        request_.plus.numberFormatMode = numberFormat;
        ++wordProcessorFormats_;
    }
    counts_ = {};
    attempts_ = 0;
    cancelled_ = false;
    // If the window does not open, step_ stays 0 and the later progress calls are skipped.
    step_ = feedback_.openProgress() ? 10 : 0;
    if (step_ > 0) {
        // A provisional range; installMasters sets the real one once both walks have counted the
        // work.
        feedback_.setProgressRange(100, step_);
        feedback_.setProgressPosition(0);
    }
}

// Master sections of every package, by file number: a later section of the
// same number replaces an earlier one.
void InstallerEngine::walkMasters() {
    store::SectionQuery query;
    store::initSectionQuery(query);
    store::addSectionQueryCriterion(query, store::kTypeStructured, 0, store::kAnyFlags, false);
    query.criteria[0].followLinks = 1;
    // The map also puts masters_ in file-number order.
    std::map<std::string, Section> byKey;
    for (uint16_t c = io_.firstSection(slot_, true, query); !(c & store::kNoSection);
         c = io_.nextSection(c, true, query)) {
        const store::SectionDescriptor d = io_.sectionEntry(c).descriptor;
        if (!store::hasInstallerPackages(d))
            continue;
        Section s{io_.getSectionFileNumber(c, true), c, store::installerDivisionMask(d),
                  store::installerDisciplineMask(d)};
        // The masks collect the bits of replaced sections too. Such a bit may have no section left
        // in masters_, and writePackageSections then finds nothing to do for it.
        masterDivisions_ |= s.division;
        masterDisciplines_ |= s.discipline;
        byKey[s.key] = s;
    }
    for (auto& [key, s] : byKey)
        masters_.push_back(s);
}

void InstallerEngine::walkEntries() {
    // Asks for both kinds of entry at once: 0x40 marks a deletion, and entries without it are
    // deliveries.
    const store::SectionQuery query = installerEntryQuery(0x60);
    std::map<std::string, Section> byKey;
    for (uint16_t c = io_.firstSection(slot_, true, query); !(c & store::kNoSection);
         c = io_.nextSection(c, true, query)) {
        const store::SectionDescriptor d = io_.sectionEntry(c).descriptor;
        if (d.flags & 0x40) {
            Section s{io_.getSectionFileNumber(c, true), c, 0, 0};
            // Without the valid bit a deletion entry belongs to no package.
            if (store::hasInstallerPackages(d)) {
                s.division = store::installerDivisionMask(d);
                s.discipline = store::installerDisciplineMask(d);
            }
            deletionDivisions_ |= s.division;
            deletionDisciplines_ |= s.discipline;
            // An entry with empty masks is stored as well, but no package bit matches it, so it
            // removes nothing.
            byKey[s.key] = s;
        } else {
            // Counts without copying, with the same language and format tests as the real run, so
            // plannedDeliveries_ matches the copies that will be tried.
            for (int pass = 1; pass <= 2; ++pass)
                if (servesPass(d, pass))
                    installDeliveryEntry(c, pass, plannedDeliveries_, true);
        }
    }
    for (auto& [key, s] : byKey)
        deletions_.push_back(s);
}

// ---- the passes --------------------------------------------------------------

int InstallerEngine::installMasters() {
    // Comes first because the walks and the totals depend on the formats that prepare leaves
    // selected.
    prepare();
    // Names the work folder only if it was made here, so a folder supplied in the request is not
    // deleted at the end. If none can be made, workFolder stays empty and exportWordPerfect
    // reports it.
    std::string ownWorkFolder;
    if (request_.formats[kFormatWordPerfect] && request_.workFolder.empty()) {
        if (auto folder = platform::makeUniqueFolder("install-"))
            request_.workFolder = ownWorkFolder = *folder;
    }

    walkMasters();
    pumpInstallerMessages();
    walkEntries();
    // The valid bit is a marker and not a package, so it must not reach the bit loops of
    // languagePass.
    masterDivisions_ &= ~store::kPackagesValid;
    deletionDivisions_ &= ~store::kPackagesValid;
    pumpInstallerMessages();

    const int sections = int(masters_.size());
    if (plannedDeliveries_ + sections > 0 && step_ > 0) {
        // Word-processor files are written once per language, structured files once. Ten masters
        // with Word and structured selected and 3 deliveries give 10 * 1 * 2 + 10 + 3 = 33, which
        // is below 50 and so uses step 2. A section in several packages is attempted more often
        // than it is counted here, so positions can pass the total.
        total_ = sections * wordProcessorFormats_ * 2 + (request_.formats[kFormatStructured] ? sections : 0) +
                 plannedDeliveries_;
        if (total_ < 50)
            step_ = 2;
        feedback_.setProgressRange(total_, step_);
    }

    // Deletions alone are reason enough to run the passes.
    if ((!masters_.empty() || !deletions_.empty()) && !cancelled_) {
        // One mask per master, kept across both passes, so that a structured file written in pass
        // 1 is not written again in pass 2.
        divisionMarks_.assign(masters_.size(), 0);
        disciplineMarks_.assign(masters_.size(), 0);
        for (int pass = 1; pass <= 2 && !cancelled_; ++pass)
            languagePass(pass);
    }

    if (plannedDeliveries_ > 0 && !cancelled_) {
        const store::SectionQuery query = installerEntryQuery(0x20);
        for (int pass = 1; pass <= 2 && !cancelled_; ++pass) {
            for (uint16_t c = io_.firstSection(slot_, true, query); !(c & store::kNoSection) && !cancelled_;
                 c = io_.nextSection(c, true, query)) {
                const store::SectionDescriptor d = io_.sectionEntry(c).descriptor;
                // An entry with both flags was taken as a deletion by walkEntries and must not be
                // delivered here.
                if (!(d.flags & 0x40) && servesPass(d, pass))
                    installDeliveryEntry(c, pass, counts_.delivered, false);
            }
        }
    }

    if (step_ > 0) {
        // The short pause lets a full bar be seen before the window goes.
        feedback_.setProgressPosition(total_);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        feedback_.closeProgress();
    }
    summary();
    if (!ownWorkFolder.empty()) {
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not disturb
        // the result.
        std::filesystem::remove_all(ownWorkFolder, ec);
        // The request must not go on naming a folder that has just been removed.
        request_.workFolder.clear();
    }
    return cancelled_ ? kInstallCancelled : 0;
}

void InstallerEngine::languagePass(int pass) {
    const int32_t language = pass == 1 ? 0 : 1;
    // The three option records are shared by all exports, so the language is set once for the
    // whole pass.
    request_.word.language = request_.wordPerfect.language = request_.plus.language = language;
    for (int bit = 1; bit <= kDivisionBits && !cancelled_; ++bit) {
        if (masterDivisions_ & (1u << bit))
            writePackageSections(kDivision, bit, pass);
        // Removal follows writing within a package, so a file number that is both a master and a
        // deletion there ends up removed.
        if (!cancelled_ && (deletionDivisions_ & (1u << bit)))
            removePackageSections(kDivision, bit, pass);
    }
    for (int bit = 1; bit <= kDisciplineBits && !cancelled_; ++bit) {
        if (masterDisciplines_ & (1u << bit))
            writePackageSections(kDiscipline, bit, pass);
        if (!cancelled_ && (deletionDisciplines_ & (1u << bit)))
            removePackageSections(kDiscipline, bit, pass);
    }
}

void InstallerEngine::writePackageSections(int kind, int bit, int pass) {
    const uint32_t mask = 1u << bit;
    // Kept per package, kind and pass, so a folder failure here does not stop the format in other
    // packages.
    std::array<bool, kFormatCount> folderFailed{};
    for (size_t i = 0; i < masters_.size(); ++i) {
        if (cancelled_)
            break;
        const Section& s = masters_[i];
        if (!((kind == kDivision ? s.division : s.discipline) & mask))
            continue;
        for (int format = 0; format < kFormatCount; ++format) {
            if (!request_.formats[format] || folderFailed[format])
                continue;
            if (format == kFormatStructured) {
                // Structured masters have one folder for both languages.
                uint32_t& marks = (kind == kDivision ? divisionMarks_ : disciplineMarks_)[i];
                if (marks & mask)
                    continue;
                marks |= mask;
            }
            const std::string folder = packageFolder(format, kind, bit, pass);
            // The x takes the place of a file name after the final slash of the folder.
            if (!store::createFolderPath(folder + "x")) {
                tell(Icon::Error, kStrFolderFailed, {s.key});
                folderFailed[format] = true;  // the rest of this package in this pass
                continue;
            }
            ++attempts_;
            // Tested before the key becomes part of a path that is removed or written below.
            if (!isSafeFileName(s.key)) {
                tell(Icon::Error, kStrOpenFailed, {std::to_string(platform::kFileBadArgument), s.key});
                continue;
            }
            const std::string target = folder + fileName(format, s.key, pass);
            // The old file goes first, so after a failed write no outdated one is left that looks
            // like a new install.
            if (store::fileExists(target))
                store::removeFile(target);
            // The structured and WordPerfect writers get the full target path. exportFormatted
            // gets the folder, because there the store's export fills in the name.
            bool written = false;
            if (format == kFormatStructured)
                written = writeStructured(s, target);
            else if (format == kFormatWordPerfect)
                written = exportWordPerfect(s, target);
            else
                written = exportFormatted(s, format, pass, folder);
            if (written) {
                int& counter = format == kFormatStructured ? counts_.structured
                               : format == kFormatWord     ? counts_.word
                               : format == kFormatWordPerfect ? counts_.wordPerfect
                                                              : counts_.plus;
                ++counter;
            }
            advanceProgress(attempts_);
        }
    }
}

// Opens the section, writes its work data as the file and resets the section again.
bool InstallerEngine::writeStructured(const Section& s, const std::string& target) {
    int rc = io_.openSection(s.codenum, 0, false, false, request_.numberFormat, false, nullptr, false);
    if (rc != 0) {
        tell(Icon::Error, kStrOpenFailed, {std::to_string(rc), s.key});
        return false;
    }
    const std::string* text = io_.getSectionWorkData(s.codenum);
    // A section without a body takes the same error path as a failed write, with kNoStoredBody as
    // its result.
    rc = text ? store::writeFile(target, *text, store::kOpenCreate | store::kOpenWrite | store::kOpenBinary)
              : store::kNoStoredBody;
    // Has to follow the write, since text points to the section's work data, and precede the error
    // return, so an opened section is reset in both cases.
    io_.resetSection(s.codenum);
    if (rc != 0) {
        tell(Icon::Error, kStrWriteFailed, {std::to_string(rc), target.substr(0, target.rfind('/') + 1)});
        return false;
    }
    stamp(target, io_.sectionEntry(s.codenum).descriptor);
    return true;
}

// A Word or line-format file through the store's export. A file that turns up
// at the name meanwhile is replaced once, as every export kind does.
bool InstallerEngine::exportFormatted(const Section& s, int format, int pass, const std::string& folder) {
    store::WordExportOptions& options = format == kFormatWord ? request_.word : request_.plus;
    std::span<uint8_t> stored;
    io_.getSectionHdrLayout(s.codenum, &stored);
    store::HdrLayoutBytes& layout = format == kFormatWord ? wordLayout_ : plusLayout_;
    if (stored.size() == layout.size())
        std::copy(stored.begin(), stored.end(), layout.begin());
    if (format == kFormatWord) {
        // A local copy is passed, so the call cannot change the option that later sections use.
        int mode = options.numberFormatMode;
        io_.adjustHeaderNumberWidth(s.codenum, layout, mode);
    }
    options.layout = &layout;
    std::string name;
    int rc = io_.exportSection(s.codenum, name, folder, &options, true, 0, false, nullptr);
    if (rc == store::kExportTargetExists) {
        // The failed export has left the existing file's name in name. It is cleared afterwards so
        // the second try starts like the first.
        store::removeFile(name);
        name.clear();
        rc = io_.exportSection(s.codenum, name, folder, &options, true, 0, false, nullptr);
    }
    // The options outlast this call and are reused, so they must not keep a pointer to the buffer
    // of this section.
    options.layout = nullptr;
    if (rc != 0) {
        tell(Icon::Error, kStrWriteFailed, {std::to_string(rc), folder});
        return false;
    }
    stamp(name, io_.sectionEntry(s.codenum).descriptor);
    return true;
}

// Line format into the private work folder, then the configured converter
// writes the WordPerfect document, which is copied to the target.
bool InstallerEngine::exportWordPerfect(const Section& s, const std::string& target) {
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    if (request_.workFolder.empty()) {
        tell(Icon::Error, kStrWriteFailed, {std::to_string(platform::kFileNoFolder), folder});
        return false;
    }
    const std::string workName = "PWP" + s.key;
    std::string name = workName;
    int rc = io_.exportSection(s.codenum, name, request_.workFolder, &request_.wordPerfect, true, 0, false, nullptr);
    if (rc == store::kExportTargetExists) {
        store::removeFile(name);
        // The export may have changed name, so the retry starts again from the work name, such as
        // PWP041111.
        name = workName;
        rc = io_.exportSection(s.codenum, name, request_.workFolder, &request_.wordPerfect, true, 0, false,
                               nullptr);
    }
    if (rc != 0) {
        tell(Icon::Error, kStrWriteFailed, {std::to_string(rc), folder});
        return false;
    }
    std::string converted = name;
    // PWP041111.mas becomes PWP041111.wpd; a name without that ending gets .wpd appended. The
    // length test keeps the offset from wrapping below zero.
    if (converted.size() > 4 && converted.compare(converted.size() - 4, 4, ".mas") == 0)
        converted.replace(converted.size() - 4, 4, ".wpd");
    else
        converted += ".wpd";
    // A leftover of an earlier run would pass the existence test below as the converter's result.
    store::removeFile(converted);
    bool written = false;
    platform::Process converter = platform::Process::start(
        request_.wordPerfectConverter, {"6", name, converted},
        platform::Process::Options{{}, true, true});
    if (!converter.started())
        tell(Icon::Error, kStrWriteFailed, {std::to_string(-converter.startError()), folder});
    if (converter.started()) {
        // Only a converter that ended well has written a whole document: one
        // stopped at its time limit or failing may leave a part of one.
        std::optional<int> code = converter.waitFor(request_.converterTimeoutMs);
        if (!code) {
            // The whole process group is stopped, and the wait that follows collects the converter
            // so that it is gone before its files are read or removed.
            converter.killGroup();
            converter.wait();
        }
        std::string document;
        // The tests run from left to right, so the document is read only after an exit code of 0.
        if (code && *code == 0 && store::fileExists(converted) && store::readFile(converted, document, 0, 0) == 0) {
            rc = store::writeFile(target, document, store::kOpenCreate | store::kOpenWrite | store::kOpenBinary);
            if (rc == 0) {
                stamp(target, io_.sectionEntry(s.codenum).descriptor);
                written = true;
            } else {
                tell(Icon::Error, kStrWriteFailed, {std::to_string(rc), folder});
            }
        }
        store::removeFile(converted);
    }
    // Reached whether or not the converter started, so the line-format work file does not pile up
    // for later sections.
    store::removeFile(name);
    return written;
}

void InstallerEngine::removePackageSections(int kind, int bit, int pass) {
    const uint32_t mask = 1u << bit;
    for (const Section& s : deletions_) {
        if (cancelled_)
            break;
        // The key goes into a path that is deleted, so it has to pass the same name test as for
        // writing.
        if (!((kind == kDivision ? s.division : s.discipline) & mask) || !isSafeFileName(s.key))
            continue;
        for (int format = 0; format < kFormatCount; ++format) {
            if (!request_.formats[format])
                continue;
            // Built with the same functions as the written files, so a deletion aims at the very
            // paths an install uses.
            const std::string path = packageFolder(format, kind, bit, pass) + fileName(format, s.key, pass);
            // Counts files that were there and went. The structured path is the same in both
            // passes, so once removed in pass 1 it is not counted again.
            if (store::fileExists(path) && store::removeFile(path))
                ++counts_.removed;
        }
    }
}

// Works in two modes: with countOnly it adds one per wanted format and touches no file; otherwise
// it copies the entry and counts the copies that succeed.
int InstallerEngine::installDeliveryEntry(uint16_t codenum, int pass, int& counter, bool countOnly) {
    const store::SectionDescriptor d = io_.sectionEntry(codenum).descriptor;
    const uint8_t formats = store::installerDeliveryFormats(d);
    for (int format = 0; format < kFormatCount; ++format) {
        if (!request_.formats[format] || !(formats & kDeliveryBits[format]))
            continue;
        if (countOnly) {
            ++counter;
            continue;
        }
        // Deliveries go straight into the target folder and not into a package folder.
        const std::string& folder = format == kFormatStructured ? request_.englishTargets[kFormatStructured]
                                    : pass == 1                 ? request_.englishTargets[format]
                                                                : request_.frenchTargets[format];
        if (copyEntryToFolder(codenum, folder) == 0)
            ++counter;
        // The masters' attempts are added so that the bar goes on from where the passes left it.
        advanceProgress(attempts_ + counter);
    }
    return 0;
}

int InstallerEngine::copyEntryToFolder(uint16_t codenum, const std::string& folder) {
    // Taken before the export, for the time stamp at the end.
    const store::SectionDescriptor d = io_.sectionEntry(codenum).descriptor;
    if (folder.empty() || !store::createFolderPath(folder + "x")) {
        tell(Icon::Error, kStrFolderFailed, {io_.getSectionFileNumber(codenum, true)});
        return kInstallFolderFailed;
    }
    std::string name;
    int rc = io_.exportSection(codenum, name, folder, nullptr, true, 0, false, nullptr);
    if (rc == store::kExportTargetExists) {
        // After the first try name holds the path in the way. It is removed and the export
        // repeated once; a second refusal is returned to the caller.
        if (store::fileExists(name))
            store::removeFile(name);
        name.clear();
        rc = io_.exportSection(codenum, name, folder, nullptr, true, 0, false, nullptr);
    }
    if (rc != 0)
        return rc;  // nothing written; the store refused the name or the body
    stamp(name, d);
    return 0;
}

// ---- the summary -------------------------------------------------------------

void InstallerEngine::summary() {
    const int sum = counts_.formats() + counts_.delivered + counts_.removed;
    // Counts results and not attempts, so a run in which all files failed also says that nothing
    // was installed.
    if (sum == 0) {
        tell(Icon::Warning, kStrNothingInstalled);
    } else {
        std::string text = platform::formatNumbered(kStrInstalled);
        std::vector<std::string> pieces;
        // The order here is the order of the lines in the message; kinds with a count of zero are
        // left out.
        const std::pair<int, int> counts[] = {{counts_.structured, kStrStructuredFiles},
                                              {counts_.word, kStrWordFiles},
                                              {counts_.wordPerfect, kStrWordPerfectFiles},
                                              {counts_.plus, kStrPlusFiles},
                                              {counts_.delivered, kStrOtherFiles}};
        for (const auto& [count, id] : counts)
            if (count > 0)
                pieces.push_back(std::string("\t").append(platform::formatNumbered(id, {std::to_string(count)})));
        // Two kinds give a tab and the first text, a comma and line break, a tab and the second
        // text, and then the closing full stop.
        for (size_t i = 0; i < pieces.size(); ++i)
            text += (i ? ",\n" : "") + pieces[i];
        text += ".";
        if (counts_.removed > 0)
            text.append("\n")
                .append(platform::formatNumbered(kStrRemoved))
                .append("\t")
                .append(platform::formatNumbered(kStrOtherFiles, {std::to_string(counts_.removed)}))
                .append(".");
        feedback_.message(Icon::Information, text);
    }
    // Shown after either message above, and after a cancelled run as well.
    feedback_.message(Icon::Information,
                      platform::formatNumbered(kStrFinished) + "\n\n" + platform::formatNumbered(kStrFinishedNote));
}

}  // namespace orvalin::shell::installer
