// Reading a large section text line by line, with attribute lines and a few
// over-long lines, as the exporters and loaders do for every section.
#include "sectiontext/lineformat/KRVParser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string largeSection(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += static_cast<char>(i % 12);
        text += i % 97 == 0 ? std::string(400, 'x') : "  .1  Provide the materials listed in the schedule.   ";
        text += i % 2 ? "\r\n" : "\n";
        if (i % 5 == 0)
            text += "A   ****   __\r\n";
    }
    return text;
}

void BM_ReadWholeText(benchmark::State& state) {
    const std::string text = largeSection(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        orvalin::text::KRVParser reader(0);
        reader.setBuffer(text);
        std::size_t bytes = 0;
        while (reader.readLine() == 1)
            bytes += reader.line().display.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// Target: linear, the same bytes per second at every size.
BENCHMARK(BM_ReadWholeText)->Arg(2000)->Arg(20000)->Arg(100000);

}  // namespace
