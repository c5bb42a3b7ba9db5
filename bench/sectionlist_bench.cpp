// The section list of a project of 4096 sections: building its rows (number
// text, title, kind, history, dates) from the store, beside copying the same
// fields straight from the group bytes; and re-sorting or regrouping rows
// already built, which must not read the store again.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchProject.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "workspace/list/PFileViewers.h"

using namespace orvalin::store;
using namespace orvalin::workspace;

namespace {

// One uncommitted project shared by the four benchmarks, which read its sections from the open
// slot.
struct Fixture {
    std::string path;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
    Fixture() {
        path = *orvalin::platform::makeUniqueFile("bench", ".spp");
        slot = orvalin::bench::createBenchProject(io, path, [](unsigned i) {
            return orvalin::bench::BenchSection{std::nullopt, "text " + std::to_string(i)};
        });
        setSystemSettingsDefaults(settings);
        // Set after the defaults, which would otherwise be free to overwrite it.
        settings.TreeShowsProjectRoot = 0;
    }
    ~Fixture() {
        // The destructor body runs before the members are destroyed, so io can still give up the
        // slot before the file is deleted.
        io.discardProject(slot);
        std::remove(path.c_str());
    }
};

Fixture& fixture() {
    // Built on the first call and destroyed at program exit; each benchmark calls this before its
    // loop, so creating the project is not timed.
    static Fixture f;
    return f;
}

// The fields one list row shows, copied from the stored entry without any rule applied.
struct PlainRow {
    std::string number, title, kind, history, date, time;
};

void BM_CopyFieldsFromGroupBytes(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<PlainRow> rows;
    // Copies up to the first zero byte or the full width, whichever comes first, so a field
    // without a terminator is not read past its end. The number 100000 fills all 6 bytes and comes
    // back whole.
    auto text = [](const uint8_t* p, size_t width) {
        size_t n = 0;
        while (n < width && p[n])
            ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    };
    for (auto _ : state) {
        // clear keeps the capacity, so from the second pass on the reserve allocates nothing and
        // the row array is not regrown in the timing.
        rows.clear();
        rows.reserve(orvalin::bench::kBenchSections);
        // Groups and entries are numbered from 1, hence the inclusive bounds: 64 groups of 64
        // entries give 4096 rows.
        for (unsigned g = 1; g <= f.io.slot(f.slot).directory->groupCount; ++g) {
            const SectionGroup* grp = f.io.group(f.slot, g);
            for (unsigned e = 1; e <= grp->entryCount(); ++e) {
                // The offsets below are written out by hand and must follow any change to the
                // layout of the stored entry.
                const uint8_t* b = grp->entryBytes(e).data();
                PlainRow r;
                r.number = text(b + 57, 6);
                r.title = text(b + 80, 79);
                r.kind = b[8] == 3 ? "Section" : "Other";
                r.history = b[56] ? "2004-01" : "Section";
                r.date = text(b + 12, 10);
                r.time = text(b + 23, 8);
                rows.push_back(std::move(r));
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
    // Items are rows in all four benchmarks, so their rates compare directly; the size is the last
    // pass's row count.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}

void BM_BuildListRows(benchmark::State& state) {
    Fixture& f = fixture();
    PFileViewers v(f.io, f.settings, nullptr);
    v.setSlot(f.slot);
    // The tree is switched off so that the row building is measured without it.
    v.setBuildTree(false);
    for (auto _ : state) {
        v.refreshViews(false, 99);
        benchmark::DoNotOptimize(v.rows().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.rows().size()));
}

void BM_ResortRows(benchmark::State& state) {
    Fixture& f = fixture();
    PFileViewers v(f.io, f.settings, nullptr);
    v.setSlot(f.slot);
    v.setBuildTree(false);
    v.refreshViews(false, 0);
    // Starts at the 0 given to refreshViews, so the first timed pass sorts by 7 and the second by
    // 0 again. With one fixed mode, later passes would sort rows already in order.
    int mode = 0;
    for (auto _ : state) {
        mode = mode == 0 ? 7 : 0;  // title, then number: each sort starts from the other order
        v.sortRows(mode);
        benchmark::DoNotOptimize(v.rows().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.rows().size()));
}

void BM_RebuildFromLastRead(benchmark::State& state) {
    Fixture& f = fixture();
    PFileViewers v(f.io, f.settings, nullptr);
    v.setSlot(f.slot);
    v.setBuildTree(false);
    // The store is read here, before the timing; the loop then calls rebuild with the same
    // argument BM_BuildListRows gives refreshViews, so the difference between the two shows what
    // reading the store costs.
    v.refreshViews(false, 0);
    for (auto _ : state) {
        v.rebuild(99);
        benchmark::DoNotOptimize(v.rows().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.rows().size()));
}

}  // namespace

// Without UseRealTime the rates come from CPU time, which suits these loops: they work on a
// project already open and sync nothing themselves.
BENCHMARK(BM_CopyFieldsFromGroupBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildListRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResortRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFromLastRead)->Unit(benchmark::kMillisecond);
