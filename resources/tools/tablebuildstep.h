// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame of a build step that turns one of our text tables into a database
// the program ships: `<tool> <table.txt> <out.db>`. The rows are written into
// "<out.db>.part", which is renamed over the target only when every row went
// in, so a failed step never leaves a half-written database for the build to
// ship.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace orvalin::resources {

// parse(text, rows, &badLine) -> bool; write(path, rows, error) -> bool.
template <class Row, class Parse, class Write>
int runTableBuildStep(int argc, char** argv, const char* rowShape, Parse parse, Write write) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <table.txt> <out.db>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Row> rows;
    int bad = 0;
    if (!in || !parse(text.str(), rows, &bad)) {
        std::fprintf(stderr, "%s:%d: not a row of %s\n", argv[1], bad, rowShape);
        return 1;
    }
    const std::string out = argv[2];
    const std::string partial = out + ".part";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    std::string why;
    if (!write(partial, rows, why)) {
        std::fprintf(stderr, "%s: %s\n", partial.c_str(), why.c_str());
        return 1;
    }
    std::filesystem::rename(partial, out, ec);
    return ec ? 1 : 0;
}

}  // namespace orvalin::resources
