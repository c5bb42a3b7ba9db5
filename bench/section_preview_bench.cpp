// The section preview's road over a large section: load two texts, compare
// them, collect references, link standards and write the HTML page; beside
// it the HTML export of the same text alone (no earlier version, no
// reference passes), which the preview should stay within three times of,
// at every size; and the line-format export of the same section.
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/export/HTMLExport.h"
#include "sectiontext/export/KRVEditExport.h"
#include "sectiontext/model/ReferencePasses.h"
#include "sectiontext/model/SectionCompare.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace orvalin::text;

namespace {

std::string line(int code, const std::string& text) {
    return std::string(1, static_cast<char>(code)) + text + "\n";
}

// A section of `articles` articles of eight paragraphs, each citing a section and a standard.
std::string section(int articles, int changeEvery) {
    std::string t = line(0, "SECTION 03300 - CAST-IN-PLACE CONCRETE") + "@_______\n" + line(0, "");
    for (int part = 1; part <= 3; ++part) {
        t += line(0, "PART " + std::to_string(part) + " - PART") + line(0, "");
        for (int a = 1; a <= articles; ++a) {
            std::string title = std::to_string(part) + "." + std::to_string(a) + " ARTICLE";
            title.resize(21, ' ');
            t += line(0, title + ".1   Refer to Section 01 33 00 - Submittal Procedures and CSA A23.1.");
            for (int p = 2; p <= 8; ++p) {
                const bool changed = changeEvery > 0 && (a * 8 + p) % changeEvery == 0;
                std::string text(1, '.');
                text += std::to_string(p);
                text += "   Paragraph ";
                text += std::to_string(p);
                text += changed ? " changed" : "";
                text += " with ASTM C33 and Section 07 21 00 cited.";
                t += line(1, text);
                t += line(2, "Second line of the paragraph.");
            }
            t += line(0, "");
        }
    }
    return t;
}

void BM_PreviewWithComparison(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    const std::string current = section(articles, 7);
    const std::string earlier = section(articles, 0);
    for (auto _ : state) {
        DocExportMeta old(0);
        old.setBuffer(earlier);
        old.parseSection(false);
        DocExportMeta now(0);
        now.setBuffer(current);
        now.parseSection(false);
        compareMetaLists(now, old);
        CListRefIDElement ids;
        CListStdNoElement standards;
        CompileMetaDataReferences compile(*now.metaList(), ids, standards);
        compile.exportToList(false, true);
        HyperlinkMetaDataReferences links(*now.metaList(), false, nullptr, false, standards, compile.standardNoMap());
        links.exportToList(false, true);
        HTMLExport html(*now.metaList(), &links.marks());
        html.exportToList(false, false);
        benchmark::DoNotOptimize(html.output()->size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(current.size()));
    state.SetLabel(std::to_string(current.size() / 1024) + " KB, " + std::to_string(articles * 3 * 8) + " paragraphs");
}
// Articles of about 2 KB each: 6 to 100 articles are about 13 to 216 KB of
// section text (50 articles: the 100 KB section).
BENCHMARK(BM_PreviewWithComparison)->Arg(6)->Arg(12)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_HtmlExportAlone(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    const std::string current = section(articles, 7);
    for (auto _ : state) {
        DocExportMeta now(0);
        now.setBuffer(current);
        now.parseSection(false);
        HTMLExport html(*now.metaList());
        html.exportToList(false, false);
        benchmark::DoNotOptimize(html.output()->size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(current.size()));
    state.SetLabel(std::to_string(current.size() / 1024) + " KB");
}
BENCHMARK(BM_HtmlExportAlone)->Arg(6)->Arg(12)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_LineFormatExport(benchmark::State& state) {
    const std::string text = section(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        DocExportMeta loader(0);
        loader.setBuffer(text);
        loader.parseSection(false);
        KRVEditExport exporter(*loader.metaList());
        exporter.titleRecordsRange.enabled = true;
        exporter.run();
        benchmark::DoNotOptimize(exporter.output()->size());
    }
}
BENCHMARK(BM_LineFormatExport)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
