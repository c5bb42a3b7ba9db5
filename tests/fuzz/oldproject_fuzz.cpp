// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: the resource file and the project image of old projects, and
// the header layout made from old header words.
// Not built by the test suite: see build.sh.
#include "store/documents/OldProjectImage.h"
#include "sectiontext/headers/HdrLayout.h"
#include <cstdint>
#include <cstring>
using namespace orvalin::store;
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    std::string_view s(reinterpret_cast<const char*>(d), n);
    std::vector<OldResource> table;
    parseOldResources(s, table);
    if (n >= 32) {
        std::array<std::uint16_t, kOldHeaderWords> w{};
        std::memcpy(w.data(), d, 32);
        HdrLayoutBytes def{};
        if (n >= 32 + def.size()) std::memcpy(def.data(), d + 32, def.size());
        oldHeaderLayout(w, def);
    }
    for (size_t at = 0; at + kOldRecordSize <= n; at += kOldRecordSize) {
        auto r = readOldProjectRecord(std::span<const std::uint8_t, kOldRecordSize>(d + at, kOldRecordSize));
        writeOldProjectRecord(r);
    }
    return 0;
}
