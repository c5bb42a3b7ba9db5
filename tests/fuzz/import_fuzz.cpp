// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: RTF from converted documents through the header reader, the
// plain text and the paragraph cutter (whole batches and single paragraphs).
// Not built by the test suite: see build.sh.
#include "sectiontext/import/RTFParse.h"
#include "sectiontext/import/PARParse.h"
#include <cstdint>
#include <string_view>
using namespace orvalin::text;
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    std::string_view s(reinterpret_cast<const char*>(d), n);
    RTFParse p(s, 6);
    p.parseDocument();
    int lines = 0;
    std::string text = RTFParse::plainText(s, &lines);
    for (bool div : {false, true}) {
        PARParse pp(text, div);
        std::vector<ImportParagraph> batch;
        int guard = 0;
        while (pp.nextBatch(batch) && ++guard < 1000000) {}
        PARParse pq(s, div);
        std::string t; guard = 0;
        while (pq.nextParagraph(t) != PARParse::kEndOfText && ++guard < 1000000) {}
        if (guard >= 1000000) __builtin_trap();
    }
    return 0;
}
