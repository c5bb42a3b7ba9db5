// Committing one changed section entry of a project of 4096 sections: the
// entry commit journals and rewrites only the entry (and its group's count
// and link), beside a full project commit that rewrites the entry's whole
// group and a list commit of one group's 64 entries. Every commit syncs the
// file and its journal, so the entry commit's time is mostly those syncs.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/TempFiles.h"
#include "store/KRVPIO.h"

using namespace orvalin::store;

namespace {

struct OpenProject {
    std::string folder;
    std::string path;
    KRVPIO io;
    int slot = 0;
    ~OpenProject() {
        if (slot)
            io.discardProject(slot);
        if (!path.empty()) {
            std::remove(path.c_str());
            ::rmdir(folder.c_str());
        }
    }
};

OpenProject& project() {
    static OpenProject p;
    static const bool made = [] {
        p.folder = *orvalin::platform::makeUniqueFolder("entrybench");
        p.path = p.folder + "/project.spp";
        KRVPIO& io = p.io;
        int s = 0;
        if (io.createProject(3, &s, false, 1, false, &p.path, true) != 0)
            std::abort();
        const std::string text(2000, 'x');
        for (unsigned i = 0; i < 64 * 64; ++i) {
            io.appendEventRecord(s);
            io.appendGroup(s);
            const unsigned g = io.slot(s).directory->groupCount;
            SectionGroup* grp = io.group(s, g);
            const unsigned n = grp->entryCount() + 1u;
            uint32_t at = 0;
            io.writeSectionRecord(s, nullptr, text, nullptr, &at);
            SectionEntry e;
            e.descriptor.state = 3;
            e.descriptor.number = makeField(std::to_string(100000 + i), 7);
            e.descriptor.title = makeField("Section " + std::to_string(i), 80);
            e.recordOffset = at - io.slot(s).directory->groupOffset[g - 1];
            grp->setEntry(n, e);
            grp->setEntryCount(static_cast<uint16_t>(n));
            auto* st = io.groupState(s, g);
            st->groupDirty = st->countDirty = st->entryDirty[n - 1] = 1;
        }
        io.slot(s).temporary = 0;
        if (io.commit(s) != 0)
            std::abort();
        p.slot = s;
        return true;
    }();
    (void)made;
    return p;
}

// Changes the title of entry e of group g and marks it for writing.
void touch(OpenProject& p, unsigned g, unsigned e, int round) {
    SectionGroup* grp = p.io.group(p.slot, g);
    SectionEntry entry = grp->entry(e);
    entry.descriptor.title = makeField("Renamed " + std::to_string(round), 80);
    grp->setEntry(e, entry);
    p.io.markSectionDirty(makeCodenum(p.slot, g, e));
}

void BM_CommitOneEntry(benchmark::State& state) {
    OpenProject& p = project();
    int round = 0;
    for (auto _ : state) {
        touch(p, 40, 17, ++round);
        if (p.io.commitSection(makeCodenum(p.slot, 40, 17), kNoSection) != 0)
            state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_CommitOneEntry)->Unit(benchmark::kMillisecond);

void BM_CommitOneGroupOfEntries(benchmark::State& state) {
    OpenProject& p = project();
    int round = 0;
    CodenumList list;
    for (unsigned e = 1; e <= 64; ++e)
        list.append(makeCodenum(p.slot, 40, e));
    for (auto _ : state) {
        ++round;
        for (unsigned e = 1; e <= 64; ++e)
            touch(p, 40, e, round);
        if (p.io.commitSections(list, true) != 0)
            state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_CommitOneGroupOfEntries)->Unit(benchmark::kMillisecond);

void BM_ProjectCommitOfOneEntry(benchmark::State& state) {
    OpenProject& p = project();
    int round = 0;
    for (auto _ : state) {
        touch(p, 40, 17, ++round);
        if (p.io.commit(p.slot) != 0)
            state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_ProjectCommitOfOneEntry)->Unit(benchmark::kMillisecond);

}  // namespace
