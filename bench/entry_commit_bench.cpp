// Committing one changed section entry of a project of 4096 sections: the
// entry commit journals and rewrites only the entry (and its group's count
// and link), beside a full project commit that rewrites the entry's whole
// group and a list commit of one group's 64 entries. Every commit syncs the
// file and its journal, so the entry commit's time is mostly those syncs;
// the baseline is the least a durable change can cost, one 512-byte write
// and a sync of a file in the project's folder.

#include <benchmark/benchmark.h>

#include <fcntl.h>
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

// One 512-byte write and a sync: the measure the commits are compared with.
void BM_BaselineWriteAndSync(benchmark::State& state) {
    OpenProject& p = project();
    const std::string path = p.folder + "/baseline";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot create the baseline file");
        return;
    }
    char block[512] = {};
    int round = 0;
    for (auto _ : state) {
        block[0] = static_cast<char>(++round);
        if (::pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
    }
    ::close(fd);
    ::unlink(path.c_str());
}
BENCHMARK(BM_BaselineWriteAndSync)->Unit(benchmark::kMillisecond);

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

// A check-in: a new body of 2000 bytes is appended for the entry, and the
// entry that now names it is committed.
void BM_CheckInAndCommitOneEntry(benchmark::State& state) {
    OpenProject& p = project();
    const uint16_t c = makeCodenum(p.slot, 41, 9);
    int round = 0;
    for (auto _ : state) {
        std::string text(2000, 'y');
        text.replace(0, 12, std::to_string(1000000000 + ++round) + "\r\n");
        if (p.io.storeSectionBody(c, nullptr, text, nullptr, false, nullptr) != 0)
            state.SkipWithError("check-in failed");
        touch(p, 41, 9, round);
        if (p.io.commitSection(c, kNoSection) != 0)
            state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_CheckInAndCommitOneEntry)->Unit(benchmark::kMillisecond);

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
