// How fast a large structured master is read into element trees and laid
// out, and how fast a master of many sections converts to line format beside
// OpenSP's onsgmls parsing the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/Tag.h"

using namespace orvalin::sgml;

namespace {

// Paragraph text with designations, a section reference, options and a
// superscript, in both languages.
const char* const kParagraphText =
    "<text><eng>Concrete to CAN/CSA-A23.1-04 and ASTM A123/A123M, placed as shown in "
    "<sectref rid=S033000>03 30 00</sectref><options><p>by pump</p><p>by bucket</p></options>; "
    "cure for 7 days at 20<sup>o</sup>C.</eng><fr>B&eacute;ton selon CAN/CSA-A23.1-04.</fr></text>\n";

// A section body of n paragraphs with designations, options and lists.
std::string masterOf(int paragraphs) {
    std::string text = "<krv><sect id=S013300><header><no>01 33 00</no><title><eng>Submittals</eng></title></header>\n";
    for (int i = 0; i < paragraphs; ++i)
        text += std::string("<para PRIVPUB=public>") + kParagraphText +
                "<OL><LI>first item</LI><LI>second item</LI></OL></para>\n";
    text += "</sect></krv>\n";
    return text;
}

// One pass over master into out (cleared first): each element read at the
// top is handed as a whole tree to handle, which lays it out and drops it.
template <typename Handle>
void readPass(SGMLParser& parser, const std::string& master, std::string& out, Handle handle) {
    out.clear();
    parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
    parser.resetParse();
    parser.startBufferInput();
    parser.writers().memory().set(&out);
    int isStart = 0;
    int id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        if (isStart) {
            handle(std::make_unique<Tag>(parser, id, nullptr, false));
            parser.attrPool().reset();
        }
        parser.clearPending(isStart);
    }
    parser.writers().memory().reset();
}

void layOut(SGMLParser& parser, Tag& element) {
    element.outputTo(0, parser.writers().editorTextWriter());
    parser.layout().endParagraph(parser.writers().editorTextWriter());
}

// The time per paragraph (shown as, say, "7.5us").
void countPerParagraph(benchmark::State& state) {
    state.counters["s/paragraph"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_ReadAndLayOut(benchmark::State& state) {
    const std::string master = masterOf(static_cast<int>(state.range(0)));
    SGMLParser parser;
    // The output is the caller's buffer, kept from pass to pass as a caller
    // converting section after section keeps it (and as BM_ConvertMaster
    // does): a buffer made afresh each pass would add the heap's regrowing
    // of a string of up to a megabyte from nothing, whose cost per byte rises
    // with its size, to what is timed here.
    std::string out;
    for (auto _ : state) {
        readPass(parser, master, out, [&](std::unique_ptr<Tag> element) { layOut(parser, *element); });
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(master.size()));
    countPerParagraph(state);
}

// Target: linear, the same time per paragraph at every size (the whole
// section is one tree, built, laid out and dropped).
BENCHMARK(BM_ReadAndLayOut)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The phases of BM_ReadAndLayOut apart, to tell which of them grows with the
// size of the tree: laying it out, and dropping it. The other phases of each
// pass run with the timing paused.
enum class Phase { LayOut, Drop };

template <Phase phase>
void BM_SectionPhase(benchmark::State& state) {
    const std::string master = masterOf(static_cast<int>(state.range(0)));
    SGMLParser parser;
    std::string out;
    for (auto _ : state) {
        state.PauseTiming();
        readPass(parser, master, out, [&](std::unique_ptr<Tag> element) {
            if (phase == Phase::LayOut)
                state.ResumeTiming();
            layOut(parser, *element);
            if (phase == Phase::LayOut)
                state.PauseTiming();
            else
                state.ResumeTiming();
            element.reset();
            if (phase == Phase::Drop)
                state.PauseTiming();
        });
        benchmark::DoNotOptimize(out);
        state.ResumeTiming();
    }
    countPerParagraph(state);
}

BENCHMARK(BM_SectionPhase<Phase::LayOut>)->Name("BM_LayOutPhase")->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionPhase<Phase::Drop>)->Name("BM_DropPhase")->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// ---- A master of many sections, converted, beside OpenSP parsing it ----

// The document type the generated master follows, for onsgmls.
const char* const kBenchDtd = R"(<!ENTITY eacute SDATA "[eacute]">
<!ENTITY egrave SDATA "[egrave]">
<!ELEMENT krv - - (sect+)>
<!ELEMENT sect - - (header, sectcon)>
<!ATTLIST sect id ID #REQUIRED>
<!ELEMENT header - - (no, title)>
<!ELEMENT no - - (#PCDATA)>
<!ELEMENT title - - (eng, fr?)>
<!ELEMENT (eng|fr) - - (#PCDATA|sectref|sup|options)*>
<!ELEMENT sectref - - (#PCDATA)>
<!ATTLIST sectref rid CDATA #IMPLIED>
<!ELEMENT sup - - (#PCDATA)>
<!ELEMENT options - - (p+)>
<!ELEMENT p - - (#PCDATA)>
<!ELEMENT sectcon - - (aprvldt?, specnote*, general, products?, executio?)>
<!ELEMENT aprvldt - - (#PCDATA)>
<!ELEMENT (general|products|executio) - - (para|specnote)*>
<!ELEMENT para - - (title?, (text|subpara|specnote|table)*)>
<!ATTLIST para privpub (private|public) #IMPLIED>
<!ELEMENT subpara - - (text+)>
<!ELEMENT specnote - - (text+)>
<!ELEMENT text - - (eng, fr?)>
<!ELEMENT table - - (tgroup)>
<!ELEMENT tgroup - - (colspec*, thead?, tbody)>
<!ATTLIST tgroup cols NUMBER #REQUIRED>
<!ELEMENT colspec - O EMPTY>
<!ATTLIST colspec colname CDATA #IMPLIED colwidth CDATA #IMPLIED>
<!ELEMENT (thead|tbody) - - (row+)>
<!ELEMENT row - - (entry+)>
<!ELEMENT entry - - (eng, fr?)>
)";

std::string sectionOf(int n) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d %02d %02d", 1 + n / 10000 % 48, n / 100 % 100, n % 100);
    char id[16];
    std::snprintf(id, sizeof id, "S%06d", n);
    std::string s = std::string("<sect id=") + id + "><header><no>" + number +
                    "</no><title><eng>Section Title Number " + std::to_string(n) +
                    "</eng><fr>Titre de la section</fr></title></header>\n<sectcon><aprvldt>2007-04-02</aprvldt>\n"
                    "<specnote><text><eng>Edit this section to suit the project.</eng><fr>Adapter.</fr></text>"
                    "</specnote>\n";
    const char* parts[] = {"general", "products", "executio"};
    for (const char* part : parts) {
        s += std::string("<") + part + ">\n";
        for (int a = 1; a <= 3; ++a) {
            s += "<para" + std::string(a == 3 ? " privpub=public" : "") +
                 "><title><eng>Article Title</eng><fr>Titre d'article</fr></title>\n" + kParagraphText +
                 "<subpara><text><eng>Submit shop drawings before fabrication begins.</eng>"
                 "<fr>Soumettre les dessins.</fr></text></subpara>\n"
                 "<subpara><text><eng>Keep samples on site.</eng></text></subpara>\n";
            if (a == 2 && part == parts[1])
                s += "<table><tgroup cols=3><colspec colname=c1 colwidth=\"12*\"><colspec colname=c2 colwidth=\"20*\">"
                     "<colspec colname=c3 colwidth=\"16*\"><thead><row><entry><eng>Surface</eng></entry><entry><eng>"
                     "Primer</eng></entry><entry><eng>Finish</eng></entry></row></thead><tbody><row><entry><eng>"
                     "Wood</eng></entry><entry><eng>Alkyd primer</eng></entry><entry><eng>Two coats</eng></entry>"
                     "</row></tbody></tgroup></table>\n";
            s += "</para>\n";
        }
        s += std::string("</") + part + ">\n";
    }
    s += "</sectcon></sect>\n";
    return s;
}

std::string masterOfSections(int sections) {
    std::string text = "<!DOCTYPE krv SYSTEM \"krv.dtd\">\n<krv>\n";
    for (int i = 0; i < sections; ++i)
        text += sectionOf(i);
    text += "</krv>\n";
    return text;
}

void BM_ConvertMaster(benchmark::State& state) {
    const std::string master = masterOfSections(static_cast<int>(state.range(0)));
    SGMLParser parser;
    std::string out;
    for (auto _ : state) {
        parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
        const int rc = parser.convertSection(0, 0, 0, 1, &out, static_cast<int>(master.size()), nullptr);
        if (rc != 0)
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(out);
    }
    state.counters["MB"] = static_cast<double>(master.size()) / 1e6;
    state.counters["outMB"] = static_cast<double>(out.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(master.size()));
}

// The private folder of this run's masters, removed when the run ends.
struct BenchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvalin-sgml-bench-" + std::to_string(::getpid()));
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The same master and its document type in a private folder, once per size.
std::string benchMasterFile(int sections) {
    namespace fs = std::filesystem;
    static BenchFolder bench;
    const fs::path& folder = bench.path;
    fs::create_directories(folder);
    const fs::path file = folder / ("master" + std::to_string(sections) + ".sgm");
    if (!fs::exists(file)) {
        std::ofstream(folder / "krv.dtd", std::ios::binary) << kBenchDtd;
        std::ofstream(file, std::ios::binary) << masterOfSections(sections);
    }
    return file.string();
}

void BM_OnsgmlsParse(benchmark::State& state) {
    const std::string file = benchMasterFile(static_cast<int>(state.range(0)));
    const std::string command = "onsgmls -s -wno-valid \"" + file + "\" >/dev/null 2>&1";
    if (std::system("command -v onsgmls >/dev/null 2>&1") != 0) {
        state.SkipWithError("onsgmls is not installed (Debian package opensp)");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("onsgmls reported errors");
            break;
        }
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(file));
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

}  // namespace

// Target: the conversion at least as fast as onsgmls's parse of the same
// text, and linear in the size of the master (compare the two sizes).
BENCHMARK(BM_ConvertMaster)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnsgmlsParse)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

