// How fast a large structured master is read into element trees and laid out.
#include <benchmark/benchmark.h>

#include <string>

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/Tag.h"

using namespace orvalin::sgml;

namespace {

// A section body of n paragraphs with designations, options and lists.
std::string masterOf(int paragraphs) {
    std::string text = "<krv><sect id=S013300><header><no>01 33 00</no><title><eng>Submittals</eng></title></header>\n";
    for (int i = 0; i < paragraphs; ++i) {
        text += "<para PRIVPUB=public><text><eng>Concrete to CAN/CSA-A23.1-04 and ASTM A123/A123M, "
                "placed as shown<options><p>by pump</p><p>by bucket</p></options>; cure for 7 days "
                "at 20<sup>o</sup>C.</eng><fr>B&eacute;ton selon CAN/CSA-A23.1-04.</fr></text>\n"
                "<OL><LI>first item</LI><LI>second item</LI></OL></para>\n";
    }
    text += "</sect></krv>\n";
    return text;
}

void BM_ReadAndLayOut(benchmark::State& state) {
    const std::string master = masterOf(static_cast<int>(state.range(0)));
    SGMLParser parser;
    for (auto _ : state) {
        std::string out;
        parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
        parser.resetParse();
        parser.startBufferInput();
        parser.writers().memory().set(&out);
        int isStart = 0;
        int id = 0;
        while (parser.getNextTag(&isStart, &id)) {
            if (isStart) {
                Tag element(parser, id, nullptr, false);
                element.outputTo(0, parser.writers().editorTextWriter());
                parser.layout().endParagraph(parser.writers().editorTextWriter());
                parser.attrPool().reset();
            }
            parser.clearPending(isStart);
        }
        parser.writers().memory().reset();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(master.size()));
}

}  // namespace

BENCHMARK(BM_ReadAndLayOut)->Arg(100)->Arg(2000);
