// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: compound files (a signature is put in front of the input so
// that the reader is reached) and the document type probe.
// Not built by the test suite: see build.sh.
#include "sectiontext/import/CompoundFile.h"
#include "sectiontext/import/DocConvert.h"
#include <cstdint>
#include <string>
using namespace orvalin::text;
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    // Always a compound file header so the fuzzer reaches the reader.
    std::string s(kCompoundFileSignature);
    s.append(reinterpret_cast<const char*>(d), n);
    CompoundFile f(s);
    f.hasStream("\x05SummaryInformation");
    f.streamStart("WordDocument", 4);
    probeDocument(std::string_view(s).substr(0, 8), s);
    std::string_view raw(reinterpret_cast<const char*>(d), n);
    probeDocument(raw.substr(0, 8), raw);
    return 0;
}
