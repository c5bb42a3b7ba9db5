// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: a text file whose section numbers are converted from the 1995
// to the 2004 numbering, as the user picks it. The input is the file; the
// cross-reference table knows every number not starting with "9" (mapped to
// a 2004 number made from it) and opens only when the input's length is not
// a multiple of 17. The conversion must keep the file whole: a backup equal
// to the original, and the file either the original or converted; a second
// conversion of the result (without blanks) likewise.
// Not built by the test suite: see build.sh.
//   renumber_fuzz CORPUS tests/fuzz/renumber_seeds -max_len=16384
#include "workspace/reports/Renumbering.h"
#include "workspace/reports/SectionXref.h"
#include "tests/fuzz/FuzzFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

using namespace orvalin::workspace;
namespace fs = std::filesystem;

namespace {

using orvalin::fuzz::check;

const std::string& folder() { return orvalin::fuzz::ownFolder("renumber-fuzz"); }

using orvalin::fuzz::readFile;

struct Table : SectionXref {
    bool lookup(int, std::string_view index, std::string_view key, SectionXrefRow& out) override {
        if (index != kXrefIndex1995 || key.empty() || key[0] == '9')
            return false;
        out.number1995 = std::string(key);
        // Six digits from the key's digits, or the key itself when it has
        // too few (a table may hold anything).
        std::string digits;
        for (char c : key)
            if (c >= '0' && c <= '9')
                digits += c;
        out.number2004 = digits.size() >= 4 ? (digits + "00").substr(0, 6) : std::string(key);
        return true;
    }
};

struct Source : SectionXrefSource {
    bool opens = true;
    std::unique_ptr<SectionXref> open(std::string& error) override {
        if (!opens) {
            error = "no table";
            return nullptr;
        }
        return std::make_unique<Table>();
    }
};

void convert(const std::string& path, const std::string& before, bool spaces, Source& source) {
    const NumberConversion r = convertNumbersInFile(path, spaces, source);
    check(r.status >= NumberConversion::kDone && r.status <= NumberConversion::kWriteFailed);
    (void)r.message();
    const std::string after = readFile(path);
    if (r.status == NumberConversion::kDone) {
        check(readFile(r.backupPath) == before);
        check(r.conversions >= 0 && r.linesWritten >= 0);
        if (r.conversions == 0)
            check(after == before);
    } else {
        check(after == before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::string input(reinterpret_cast<const char*>(d), n);
    const std::string path = folder() + "/spec.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input;
    }
    Source source;
    source.opens = n % 17 != 0;
    convert(path, input, true, source);
    const std::string once = readFile(path);
    convert(path, once, false, source);
    return 0;
}
