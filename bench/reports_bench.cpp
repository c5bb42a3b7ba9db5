// The project reports over a project of line-format sections with running
// headers, each citing sections and standards: the list of contents, the
// related-sections report and the referenced-standards report, beside the
// baseline of reading every section's body once. Run with 1024 and 4096
// sections: the time per section of each case stays flat, and each case
// stays within a small multiple of the read.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchProject.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "workspace/reports/ListOfContents.h"
#include "workspace/reports/XrefReports.h"

using namespace orvalin;

namespace {

std::string line(int code, const std::string& text) { return std::string(1, static_cast<char>(code)) + text + "\r\n"; }

std::string padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// A section of a few articles in the standard header layout; every
// paragraph cites a section of the project and a standard.
std::string sectionText(unsigned i) {
    const std::string number = std::to_string(10000 + i % 40000);
    const std::string rule = std::string("@") + std::string(72, '_') + "\r\n";
    std::string t = line(0, "\x03! 72 10 Courier") + line(0, "KRV-ID " + number) + rule +
                    line(0, padded("Bench Project", 25) + " " + padded("Section " + std::to_string(i), 29) +
                                " Section " + number) +
                    line(0, std::string(56, ' ') + "Page 1") + line(0, std::string(56, ' ') + "2026-01-15") + rule +
                    line(0, "") + line(0, "PART 1 GENERAL") + line(0, "");
    for (int a = 1; a <= 3; ++a) {
        t += line(0, padded(std::string("1.") + std::to_string(a) + " ARTICLE", 21) + ".1   Refer to Section " +
                         std::to_string(10000 + (i * 7 + a) % 4096) + " - Related Work.");
        for (int p = 2; p <= 4; ++p)
            t += line(1, std::string(".") + std::to_string(p) + "   Conform to CSA A23." + std::to_string(p) +
                             "-14 and ASTM C" + std::to_string(30 + p) + ".");
        t += line(0, "");
    }
    return t;
}

struct Project {
    std::string path;
    store::KRVPIO io;
    int slot = 0;
    std::vector<uint16_t> codes;
    ~Project() {
        if (slot)
            io.discardProject(slot);
        std::remove(path.c_str());
    }
};

Project& projectOf(unsigned n) {
    static std::vector<std::unique_ptr<Project>> made;
    for (auto& p : made)
        if (p->codes.size() == n)
            return *p;
    auto p = std::make_unique<Project>();
    p->path = *platform::makeUniqueFile("reportsbench", ".spp");
    p->slot = bench::createBenchProject(
        p->io, p->path, [](unsigned i) { return bench::BenchSection{std::nullopt, sectionText(i)}; }, n);
    // Every section in the project's header layout, as sections added through the program are.
    const store::HdrLayoutBytes layout = p->io.slot(p->slot).header->layout;
    store::SectionQuery q;
    store::initSectionQuery(q);
    store::addSectionQueryCriterion(q, store::kAnyType, store::kAnyState, store::kAnyFlags, false);
    for (uint16_t c = p->io.firstSection(p->slot, true, q); c != store::kNoSection; c = p->io.nextSection(c, true, q)) {
        const store::SectionAddress at = store::decodeCodenum(c);
        store::SectionEntry e = p->io.sectionEntry(c);
        e.layout = layout;
        p->io.group(at.slot, at.group)->setEntry(at.entry, e);
        p->codes.push_back(c);
    }
    if (p->codes.size() != n)
        std::abort();
    made.push_back(std::move(p));
    return *made.back();
}

platform::QuietMessageSink quiet;

void BM_ReadAllBodies(benchmark::State& state) {
    Project& p = projectOf(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        size_t bytes = 0;
        for (const uint16_t c : p.codes) {
            if (p.io.openSection(c, 2, false, false, 1, false, nullptr, false) != 0)
                std::abort();
            bytes += p.io.getSectionWorkDataLength(c);
            p.io.resetSection(c);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListOfContents(benchmark::State& state) {
    Project& p = projectOf(static_cast<unsigned>(state.range(0)));
    platform::ScopedMessageSink silent(quiet);
    for (auto _ : state) {
        workspace::LocRequest r;
        r.slot = p.slot;
        // Each run after the first finds the list unchanged and stores nothing.
        benchmark::DoNotOptimize(workspace::buildLOC(p.io, r));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RelatedSectionsReport(benchmark::State& state) {
    Project& p = projectOf(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        auto report = workspace::buildXREFRelatedSections(p.io, p.slot, 3);
        if (!report)
            std::abort();
        benchmark::DoNotOptimize(report->size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferencedStandardsReport(benchmark::State& state) {
    Project& p = projectOf(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        auto report = workspace::buildXREFReferencedStandards(p.io, p.slot, 3, nullptr);
        if (!report)
            std::abort();
        benchmark::DoNotOptimize(report->size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadAllBodies)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOfContents)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelatedSectionsReport)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencedStandardsReport)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
