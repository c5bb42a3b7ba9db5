// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: the program's command line and the installer's map of
// sections by file number. The input's lines (LF) are the tokens: the first
// the caller's working folder, the rest the arguments, in any bytes. The
// command line must name either no file or an absolute one, and keep every
// other token. The same tokens, as the file numbers of sections read from
// an installer project, go into the file-number map, which must keep the
// later of two sections with one number and list each key once, in
// ascending byte order. Not built by the test suite: see build.sh.
//   shell_fuzz CORPUS SEEDS -max_len=4096
#include "shell/app/commandline.h"
#include "shell/installer/FileNumberMap.h"
#include "tests/fuzz/FuzzFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace orvalin::shell;

namespace {

using orvalin::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    std::string_view input(reinterpret_cast<const char*>(d), n);
    std::vector<std::string> tokens;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        tokens.emplace_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    // The working folder comes from the system, which never gives a NUL.
    std::string folder = tokens.empty() ? std::string() : tokens.front();
    std::erase(folder, '\0');
    const std::vector<std::string> args(tokens.begin() + (tokens.empty() ? 0 : 1), tokens.end());

    const CommandLine line = parseCommandLine(args, folder);
    check(line.file.empty() || (line.file[0] == '/' && line.file.find('\0') == std::string::npos));
    check(line.ignored.size() <= args.size());
    for (const std::string& token : args)
        (void)languageBundleName(token, !token.empty() && token[0] & 1);

    installer::CMapStringToStringValue map;
    std::map<std::string, uint16_t> expected;
    uint16_t id = 0;
    for (const std::string& key : tokens) {
        map.setAt(key, ++id, key + "#");
        expected[key] = id;
    }
    check(map.size() == expected.size());
    std::vector<std::string> keys;
    map.sortedKeys(keys);
    check(keys.size() == expected.size());
    for (size_t i = 1; i < keys.size(); ++i) {
        const std::string& a = keys[i - 1];
        const std::string& b = keys[i];
        const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        check(c < 0 || (c == 0 && a.size() < b.size()));
    }
    for (const auto& [key, want] : expected) {
        uint16_t got = 0;
        std::string text;
        check(map.lookup(key, got, text) == 1 && got == want && text == key + "#");
    }
    return 0;
}
