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

#include "bench/BenchProject.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"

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
        const int s = orvalin::bench::createBenchProject(
            io, p.path, [](unsigned) { return orvalin::bench::BenchSection{std::nullopt, std::string(2000, 'x')}; });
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
