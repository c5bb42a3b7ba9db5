// Opening and loading a project of 64 groups of 64 entries, beside reading
// the same directory bytes (header, event record, 64 group records) straight
// from the file: the store should cost little more than the read itself (at
// most 1.25 times as long).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProject.h"
#include "platform/BinaryFile.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"

using namespace orvalin::store;

namespace {

// Owns the project file on disk: the destructor deletes it, so the object must outlive every
// benchmark that opens the path.
struct Project {
    std::string path;
    std::vector<uint32_t> groupOffsets;
    ~Project() {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// Fills the caller's object in place, since a temporary Project copied from would delete the file
// when it is destroyed.
void makeProject(Project& out) {
    {
        out.path = *orvalin::platform::makeUniqueFile("bench", ".spp");
        KRVPIO io;
        const int s = orvalin::bench::createBenchProject(io, out.path, [](unsigned i) {
            return orvalin::bench::BenchSection{"source" + std::to_string(i), "section text " + std::to_string(i)};
        });
        // Groups are numbered from 1 but groupOffset is indexed from 0, so group 64 is at index
        // 63. The offsets are copied before closeProject, while the slot is still open.
        for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g)
            out.groupOffsets.push_back(io.slot(s).directory->groupOffset[g - 1]);
        if (io.closeProject(s) != 0)
            std::abort();
    }
}

const Project& bigProject() {
    static Project p;
    // The comma expression runs makeProject once, on the first call; both benchmarks make that
    // call before their loop, so building the file is never timed.
    static const bool made = (makeProject(p), true);
    (void)made;
    return p;
}

void BM_OpenAndLoadProject(benchmark::State& state) {
    const Project& p = bigProject();
    KRVPIO io;
    for (auto _ : state) {
        int s = 0;
        if (io.openProject(p.path, 1, &s) != 0 || io.loadProject(s) != 0)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(io.group(s, 64));
        io.closeProject(s);
    }
    // Counts the same bytes as BM_ReadDirectoryBytes, so the two reported rates compare directly.
    state.SetBytesProcessed(state.iterations() * (kFirstGroupOffset + 64 * kGroupSize));
}
BENCHMARK(BM_OpenAndLoadProject)->Unit(benchmark::kMicrosecond);

void BM_ReadDirectoryBytes(benchmark::State& state) {
    const Project& p = bigProject();
    for (auto _ : state) {
        // Opened anew in each iteration, as the store's benchmark does, so both times include the
        // open.
        orvalin::platform::BinaryFile f;
        if (f.open(p.path, orvalin::platform::BinaryFile::Mode::Read) != 0)
            state.SkipWithError("open failed");
        // Everything before the first group, read in one call.
        std::vector<uint8_t> head(kFirstGroupOffset);
        f.readAt(0, head.data(), head.size());
        std::vector<std::vector<uint8_t>> groups;
        groups.reserve(64);
        // The offsets were collected beforehand, so this loop reads the groups without parsing the
        // directory.
        for (uint32_t at : p.groupOffsets) {
            groups.emplace_back(kGroupSize);
            f.readAt(at, groups.back().data(), kGroupSize);
        }
        benchmark::DoNotOptimize(groups.data());
    }
    state.SetBytesProcessed(state.iterations() * (kFirstGroupOffset + 64 * kGroupSize));
}
BENCHMARK(BM_ReadDirectoryBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
