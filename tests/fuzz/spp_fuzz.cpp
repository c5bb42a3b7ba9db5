// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: a project file (".spp") and the directory journal beside it,
// as the program meets them on open, with the program's own converters of
// structured bodies and readers of running headers. The input is the
// project's bytes, then optionally the separator below and the bytes of
// "<project>-journal". Each is written to a private folder of this process,
// opened read-only (which finishes or throws away a journal first, as every
// open does) and loaded; every section that loaded is then read: its entry
// and header fields (an installer entry's packages too), its record and
// body, its text converted and with its running header laid out, its parent
// chain and a linked project's path; then the directory walks, and the
// close, which leaves a file without a journal as it was. Then the same
// files are opened by a writer, loaded and closed (which commits what the
// load changed), and opened again: a writer's commit may not lose an entry
// it loaded. Every call must answer, every loop end, nothing outside the
// private folder be touched.
// Not built by the test suite: see build.sh.
//   spp_fuzz CORPUS SEEDS -dict=spp.dict -max_len=400000 -rss_limit_mb=2048 -malloc_limit_mb=1024
#include "platform/TempFiles.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/projectfile/InstallerEntries.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/ProjectRelease.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/fuzz/ProgramStore.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace orvalin::store;

namespace {

using orvalin::fuzz::check;
using orvalin::fuzz::writeFile;

const std::string& folder() {
    return orvalin::fuzz::ownFolder("spp-fuzz", [](const std::string& f) {
        orvalin::platform::setPrivateTempFolderForTests(f + "/private");
    });
}

using orvalin::fuzz::ProgramStore;

using orvalin::fuzz::readFile;

// A result the store may give: 0, a count, or a negative code.
void readSections(KRVPIO& io, int s) {
    const ProjectSlot& sl = io.slot(s);
    check(sl.directory->groupCount <= kMaxGroups);
    std::vector<char> buffer(1 << 16);
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        const SectionGroup* grp = io.group(s, g);
        check(grp != nullptr && grp->entryCount() <= kEntriesPerGroup);
        for (unsigned e = 1; e <= grp->entryCount(); ++e) {
            const uint16_t code = makeCodenum(s, g, e);
            check(io.sectionExists(code));
            const SectionEntry entry = io.sectionEntry(code);
            (void)io.getSectionNumberText(code);
            (void)io.getSectionFileNumber(code, true);
            (void)io.getSectionFontName(code);
            (void)io.getSectionStamp(code);
            std::span<uint8_t> layout;
            (void)io.getSectionHdrLayout(code, &layout);
            uint16_t parent = kNoSection;
            (void)io.getParentSection(code, false, &parent, false);
            (void)io.getParentSection(code, true, &parent, true);
            (void)io.findBasecode(code);
            uint16_t open = kNoSection;
            (void)io.findOpenVersion(code, &open);
            (void)io.isSectionInLanguage(code, kLanguageFrench);
            // The packages of an installer project's entry.
            (void)installerDivisionMask(entry.descriptor);
            (void)installerDisciplineMask(entry.descriptor);
            (void)installerDeliveryFormats(entry.descriptor);
            (void)hasInstallerPackages(entry.descriptor);

            const EntryAt at = entryAt(io, code);
            check(bool(at));
            if (entry.recordOffset) {
                const uint32_t offset = entryRecordOffset(io, at, entry);
                SectionRecordHeader header;
                std::string part1, text;
                (void)io.readSectionRecord(s, offset, &header, &part1, &text, &entry.format);
                size_t length = 0, formatLine = 0;
                (void)io.readSectionBody(s, offset, &header, &part1, &text, &length, entry.format, 1, 1,
                                         &formatLine, 0);
                check(length == text.size());
            }
            size_t got = 0;
            const int rc = io.readSectionText(code, buffer, &got);
            check(got <= buffer.size() && (rc == 0 || got == 0));
            (void)io.checkSectionRecord(code, false);
            (void)io.checkSectionRecord(code, true);
            // Opened for output as the editor gets it: converted, with the
            // running header laid out anew.
            if (io.openSection(code, int(e & 1), true, true, 1, false, nullptr, false) == 0)
                check(io.resetSection(code) == 0);
            if (entry.descriptor.role == kRoleLink) {
                std::string path;
                (void)io.readLinkedProjectPath(code, path);
            }
        }
    }
}

void walk(KRVPIO& io, int s) {
    SectionQuery query;
    initSectionQuery(query);
    addSectionQueryCriterion(query, kAnyType, kAnyState, kAnyFlags, false);
    int seen = 0;
    for (uint16_t c = io.firstSection(s, false, query); !(c & kNoSection); c = io.nextSection(c, false, query))
        check(++seen <= int(kMaxGroups * kEntriesPerGroup));
    seen = 0;
    for (uint16_t c = io.firstSectionInLanguage(s, true, query, kLanguageEither); !(c & kNoSection);
         c = io.nextSectionInLanguage(c, true, query, kLanguageEither))
        check(++seen <= int(kMaxGroups * kEntriesPerGroup));
    (void)io.lastSectionInLanguage(s, false, query, kLanguageEnglish);
    (void)io.countSections(s);
    (void)io.getModifiedState(s);
    HdrLayoutBytes* layout = nullptr;
    (void)io.getProjectHdrLayout(s, &layout);
    (void)io.getProjectCustomLayout(s, &layout);
    std::array<uint8_t, 48> line{};
    (void)io.buildProjectFormatLine(s, line);
    (void)headerReleaseName(*io.slot(s).header);
    (void)releaseYear(releaseIndexOf(releaseFieldOf(*io.slot(s).header)));
}

// The entries the slot's directory holds.
int entryCount(KRVPIO& io, int s) {
    int count = 0;
    for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g)
        count += io.group(s, g)->entryCount();
    return count;
}

// Opens and loads the project (mode 1 read-only, 3 writer); the entries it
// holds, or -1 when it did not load. With close, a writer commits.
int openAndCount(const std::string& path, int mode, int* closed) {
    ProgramStore store;
    KRVPIO& io = store.io;
    int s = 0;
    const int opened = io.openProject(path, mode, &s);
    check(opened <= 0 && (opened == 0 || opened == -11) == (s != 0));
    if (!s)
        return -1;
    const int loaded = io.loadProject(s);
    check(loaded <= 0);
    if (!io.isValidSlot(s))
        return -1;
    const int count = entryCount(io, s);
    *closed = io.closeProject(s);
    check(*closed <= 0);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::string_view input(reinterpret_cast<const char*>(d), n);
    const std::string project = folder() + "/p.spp";
    const std::string journal = journalPathFor(project);
    const bool withJournal = orvalin::fuzz::writeProjectAndJournal(input, project, journal);

    {
        ProgramStore store;
        KRVPIO& io = store.io;
        int s = 0;
        const int opened = io.openProject(project, 1, &s);
        check(opened <= 0 && (opened == 0) == (s != 0));
        if (s) {
            const int loaded = io.loadProject(s);
            check(loaded <= 0);
            if (io.isValidSlot(s)) {
                readSections(io, s);
                walk(io, s);
                check(io.closeProject(s) == 0);
            }
        }
    }
    // Without a journal to finish, a reader leaves the file as it was.
    if (!withJournal)
        check(readFile(project) == input);
    // A writer's turn. Its open finishes or throws away the journal (gone
    // now, or written again for the writer's turn).
    orvalin::fuzz::writeProjectAndJournal(input, project, journal);
    int closed = 0;
    const int written = openAndCount(project, 3, &closed);
    if (written > 0 && closed == 0) {
        int again = 0;
        check(openAndCount(project, 1, &again) >= written);
    }
    std::remove(journal.c_str());
    return 0;
}
