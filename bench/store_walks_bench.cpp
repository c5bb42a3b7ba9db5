// The store's walks whose cost must grow with the work and no faster, each
// beside a baseline that does the same walk or read directly:
// - selecting every entry of one revision chain with mode 2 (each call walks
//   from the open version down), beside one walk down the chain;
// - naming the files of an export run, all names distinct or all the same,
//   beside putting the names into a hash set;
// - reading every section body of a project of 4096 sections as a caller
//   does (BM_ReadEveryBody: each body into a new string, with its fresh
//   format line or without), beside a plain read of the whole file
//   (BM_ReadTheWholeFile); the store should take at most 1.5 times as long.
// Run with several sizes: the time per item of each case stays flat.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/BenchProject.h"
#include "platform/BinaryFile.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionBodies.h"

using namespace orvalin::store;

namespace {

// ---- one revision chain -------------------------------------------------------

// A project whose first n entries form one chain: entry k + 1 is the
// revision of entry k, every version stamped except the newest. (A chain
// stops short of 4096 versions: the code 4095 of a 4096th entry is the
// links' "none".)
struct Chain {
    std::string path;
    KRVPIO io;
    int slot = 0;
    std::vector<uint16_t> codes;
    ~Chain() {
        if (slot)
            io.discardProject(slot);
        if (!path.empty())
            std::remove(path.c_str());
    }
};

Chain& chainOf(unsigned n) {
    static std::vector<std::unique_ptr<Chain>> made;
    for (auto& c : made)
        if (c->codes.size() == n)
            return *c;
    auto c = std::make_unique<Chain>();
    c->path = *orvalin::platform::makeUniqueFile("chainbench", ".spp");
    KRVPIO& io = c->io;
    if (io.createProject(3, &c->slot, false, 1, false, &c->path, true) != 0)
        std::abort();
    const int s = c->slot;
    for (unsigned i = 0; i < n; ++i) {
        io.appendEventRecord(s);
        io.appendGroup(s);
        const unsigned g = io.slot(s).directory->groupCount;
        SectionGroup* grp = io.group(s, g);
        const unsigned e = grp->entryCount() + 1u;
        SectionEntry entry;
        entry.descriptor.state = 3;
        entry.descriptor.number = makeField("123456", 7);
        if (!c->codes.empty())
            entry.parentWord = static_cast<uint16_t>(0x8000 | (c->codes.back() & 0x0FFF));
        if (i + 1 < n)
            entry.stamp = std::string("2026/01/01") + '\0' + "12:00:00" + '\0';
        grp->setEntry(e, entry);
        grp->setEntryCount(static_cast<uint16_t>(e));
        c->codes.push_back(makeCodenum(s, g, e));
    }
    io.rebuildSectionLinks(s);
    made.push_back(std::move(c));
    return *made.back();
}

void BM_SelectEveryVersionOfAChain(benchmark::State& state) {
    Chain& c = chainOf(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        c.io.clearSectionSelection(c.slot);
        for (uint16_t code : c.codes)
            benchmark::DoNotOptimize(c.io.selectSection(code, 2, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectEveryVersionOfAChain)->Arg(256)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_WalkTheChainOnce(benchmark::State& state) {
    Chain& c = chainOf(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        c.io.clearSectionSelection(c.slot);
        uint16_t cur = c.codes.back();
        for (;;) {
            c.io.groupState(c.slot, decodeCodenum(cur).group)->selection[decodeCodenum(cur).entry - 1] = 1;
            uint16_t parent = 0;
            if (!c.io.getParentSection(cur, true, &parent, false))
                break;
            cur = static_cast<uint16_t>((cur & 0x7000) | parent);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkTheChainOnce)->Arg(256)->Arg(1024)->Arg(4000)->Unit(benchmark::kMicrosecond);

// ---- export names ---------------------------------------------------------------

std::vector<std::string> exportNames(long n, bool same) {
    std::vector<std::string> names;
    for (long i = 0; i < n; ++i)
        names.push_back(same ? std::string("ES123456") : "ES" + std::to_string(100000 + i));
    return names;
}

void BM_ExportNames(benchmark::State& state, bool same) {
    const std::vector<std::string> names = exportNames(state.range(0), same);
    for (auto _ : state) {
        ExportNames used;
        for (const std::string& name : names)
            benchmark::DoNotOptimize(used.claim(name));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_ExportNames, distinct, false)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ExportNames, same, true)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_NamesIntoAHashSet(benchmark::State& state) {
    const std::vector<std::string> names = exportNames(state.range(0), false);
    for (auto _ : state) {
        std::unordered_set<std::string> set;
        for (const std::string& name : names)
            benchmark::DoNotOptimize(set.insert(name));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NamesIntoAHashSet)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// ---- every body of a project ------------------------------------------------------

struct BodyProject {
    std::string path;
    KRVPIO io;
    int slot = 0;
    std::vector<uint32_t> records;  // file offset of each section record
    ~BodyProject() {
        if (slot)
            io.closeProject(slot);
        if (!path.empty())
            std::remove(path.c_str());
    }
};

BodyProject& bodyProject() {
    static BodyProject p;
    static const bool made = [] {
        p.path = *orvalin::platform::makeUniqueFile("bodybench", ".spp");
        {
            KRVPIO io;
            const int s = orvalin::bench::createBenchProject(io, p.path, [](unsigned i) {
                return orvalin::bench::BenchSection{std::nullopt, std::string(2000 + i % 97, 'x')};
            });
            io.slot(s).temporary = 0;
            if (io.closeProject(s) != 0)
                std::abort();
        }
        if (p.io.openProject(p.path, 1, &p.slot) != 0 || p.io.loadProject(p.slot) != 0)
            std::abort();
        for (unsigned g = 1; g <= p.io.slot(p.slot).directory->groupCount; ++g)
            for (unsigned e = 1; e <= p.io.group(p.slot, g)->entryCount(); ++e)
                p.records.push_back(p.io.slot(p.slot).directory->groupOffset[g - 1] +
                                    p.io.group(p.slot, g)->recordOffset(e));
        return true;
    }();
    (void)made;
    return p;
}

void BM_ReadEveryBody(benchmark::State& state, int conversion) {
    BodyProject& p = bodyProject();
    const SectionFormat format = SectionFormat::defaults();
    long long bytes = 0;
    for (auto _ : state) {
        for (uint32_t at : p.records) {
            std::string text;
            if (p.io.readSectionBody(p.slot, at, nullptr, nullptr, &text, nullptr, format, 1, conversion, nullptr,
                                     0) != 0)
                state.SkipWithError("read failed");
            bytes += static_cast<long long>(text.size());
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_ReadEveryBody, as_stored, int(kBodyAsStored))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadEveryBody, without_format_line, int(kBodyWithoutFormatLine))
    ->Unit(benchmark::kMillisecond);

// For comparison, not a target: each body read with a call of its own
// straight into a new zero-filled string, which is what a walk over the
// bodies costs without the store's read-ahead.
void BM_ReadEveryBodyDirectly(benchmark::State& state) {
    BodyProject& p = bodyProject();
    struct Body {
        uint64_t at;
        size_t length;
    };
    std::vector<Body> bodies;
    for (uint32_t at : p.records) {
        SectionRecordHeader h;
        if (p.io.readSectionRecord(p.slot, at, &h, nullptr, nullptr, nullptr) != 0)
            state.SkipWithError("read failed");
        bodies.push_back({uint64_t(at) + kSectionRecordHeaderSize + h.len1, h.len2});
    }
    const orvalin::platform::BinaryFile& f = *p.io.slot(p.slot).file;
    long long bytes = 0;
    for (auto _ : state) {
        for (const Body& b : bodies) {
            std::string text(b.length, '\0');
            if (f.readAt(b.at, text.data(), b.length) != 0)
                state.SkipWithError("read failed");
            bytes += static_cast<long long>(text.size());
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadEveryBodyDirectly)->Unit(benchmark::kMillisecond);

void BM_ReadTheWholeFile(benchmark::State& state) {
    BodyProject& p = bodyProject();
    orvalin::platform::BinaryFile f;
    if (f.open(p.path, orvalin::platform::BinaryFile::Mode::Read) != 0)
        state.SkipWithError("open failed");
    const long long size = f.size();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        for (long long at = 0; at < size; at += static_cast<long long>(buffer.size()))
            benchmark::DoNotOptimize(f.readSomeAt(uint64_t(at), buffer.data(), buffer.size()));
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadTheWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
