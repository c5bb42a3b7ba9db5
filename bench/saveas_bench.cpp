// Save-as of a project of 4096 sections with bodies of about 20 KB (some 80
// MB), beside a plain read/write copy of the same file: with and without a
// final sync, since save-as syncs its copy before it renames it into place.
// Save-as, with the open and load of its source, should stay within a tenth
// above the synced copy.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchProject.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"

using namespace orvalin::store;

namespace {

// Names the folder and its two files; the destructor deletes the source and the copy first,
// because rmdir removes only an empty folder. While path is empty nothing is deleted.
struct Project {
    std::string folder;
    std::string path;
    ~Project() {
        if (!path.empty()) {
            std::remove(path.c_str());
            std::remove((folder + "/copy.spp").c_str());
            ::rmdir(folder.c_str());
        }
    }
};

void makeProject(Project& out) {
    out.folder = *orvalin::platform::makeUniqueFolder("saveasbench");
    out.path = out.folder + "/source.spp";
    KRVPIO io;
    std::string text(20 * 1024, 'x');
    // The lambda reuses one string for all the sections. 1000000000000000 + i has 16 digits, so
    // the replace keeps the length and makes each body differ; the resize then varies it: section
    // 99 stores 20381 bytes, section 100 again 20480.
    const int s = orvalin::bench::createBenchProject(io, out.path, [&text](unsigned i) {
        text.replace(0, 16, std::to_string(1000000000000000ull + i));
        text.resize(20 * 1024 - (i % 100));
        return orvalin::bench::BenchSection{"source" + std::to_string(i), text};
    });
    io.slot(s).temporary = 0;
    // The sections were only marked dirty so far; the close has to succeed before a benchmark can
    // open the file by its path.
    if (io.closeProject(s) != 0)
        std::abort();
}

const Project& bigProject() {
    static Project p;
    // The comma expression builds the project once, on the first call; callers ask for it before
    // their timed loop, so the building is not measured.
    static const bool made = (makeProject(p), true);
    (void)made;
    return p;
}

// Gives 0 when the file cannot be opened, which shows as a rate of zero.
long long fileSize(const std::string& path) {
    orvalin::platform::BinaryFile f;
    return f.open(path, orvalin::platform::BinaryFile::Mode::Read) == 0 ? f.size() : 0;
}

void BM_SaveAs(benchmark::State& state) {
    const Project& p = bigProject();
    const std::string target = p.folder + "/copy.spp";
    KRVPIO io;
    for (auto _ : state) {
        int s = 0, t = 0;
        // A step runs only when the one before it returned 0. The open, the load and the close of
        // the copy are timed along with the save-as.
        if (io.openProject(p.path, 2, &s) != 0 || io.loadProject(s) != 0 ||
            io.saveProjectAs(s, target, &t, 3, nullptr) != 0)
            state.SkipWithError("save-as failed");
        io.closeProject(t);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(p.path));
}
// Wall-clock time, because waiting for the disk in a sync uses hardly any CPU time and would
// vanish from the rate.
BENCHMARK(BM_SaveAs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both plain copies write the same target as save-as; O_TRUNC empties it first, so each pass
// writes the whole file again.
void plainCopy(benchmark::State& state, bool sync) {
    const Project& p = bigProject();
    const std::string target = p.folder + "/copy.spp";
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        const int in = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0)
            state.SkipWithError("open failed");
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n <= 0)
                break;
            // A short write counts as a failure, since the rest of the block is not retried.
            if (::write(out, buf.data(), size_t(n)) != n)
                state.SkipWithError("write failed");
        }
        // Inside the timed loop, so the synced copy pays for reaching the disk as save-as does.
        if (sync)
            ::fdatasync(out);
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(state.iterations() * fileSize(p.path));
}

void BM_PlainCopySynced(benchmark::State& state) { plainCopy(state, true); }
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data may still sit in the page cache when a pass ends; the gap to the synced copy is the
// price of the sync.
void BM_PlainCopy(benchmark::State& state) { plainCopy(state, false); }
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
