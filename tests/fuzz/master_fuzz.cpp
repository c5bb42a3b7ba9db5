// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: structured masters read from memory, built into elements and
// laid out, then converted to editor text and to labelled lines; and a
// header read and a conversion on one parser kept from input to input.
// Not built by the test suite: see build.sh.
#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/Tag.h"
#include <cstdint>
#include <string>
using namespace orvalin::sgml;
namespace {
struct NullWriter : LineWriter {
    int write(int code, const Cell* cells, int start, int count, int) override {
        if (code >= queryFirst) return code == editorTextLetter;
        if (start < 0 || count < 0 || start + count > LayoutEngine::kOutputCells) __builtin_trap();
        (void)cells;
        return 1;
    }
} writer;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    std::string text(reinterpret_cast<const char*>(d), n);
    {
        SGMLParser parser;
        parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
        parser.resetParse();
        if (parser.startBufferInput()) {
            int isStart = 0, id = 0;
            while (parser.getNextTag(&isStart, &id)) {
                if (isStart) {
                    Tag element(parser, id, nullptr, false);
                    element.outputTo(0, writer);
                    element.traceDump(writer, 0);
                    parser.layout().endParagraph(writer);
                    parser.attrPool().reset();
                }
                parser.clearPending(isStart);
            }
        }
    }
    {
        SGMLParser parser;
        parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
        std::string out;
        parser.convertSection(0, 0, 0, 1, &out, static_cast<int>(text.size()), nullptr);
        parser.setInputBuffer(text.data(), static_cast<int>(text.size()));
        parser.convertSection(1, 1, 1, 3, &out, static_cast<int>(text.size()), nullptr);
    }
    {
        // The program keeps one parser for its life: a header read, then a
        // conversion for one audience, on the same parser input after input.
        static SGMLParser kept;
        kept.setInputBuffer(text.data(), static_cast<int>(text.size()));
        kept.readHeaderFromBuffer();
        kept.setInputBuffer(text.data(), static_cast<int>(text.size()));
        OutputFilter filter;
        filter.filter = static_cast<int>(n % 3);
        std::string out;
        kept.convertSection(static_cast<int>(n % 2), 0, 1, 2, &out, static_cast<int>(text.size()), &filter);
    }
    return 0;
}
