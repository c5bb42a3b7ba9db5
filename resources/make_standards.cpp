// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns the text table of the sample standards catalogue into
// the database the program ships. Usage: make_standards <table.txt> <out.db>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/TechStandardsSet.h"

int main(int argc, char** argv) {
    using namespace orvalin::shell;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <table.txt> <out.db>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<StandardRow> rows;
    int bad = 0;
    if (!in || !parseStandardsTable(text.str(), rows, &bad)) {
        std::fprintf(stderr, "%s:%d: not a row of 14 tab-separated columns\n", argv[1], bad);
        return 1;
    }
    const std::string out = argv[2];
    const std::string partial = out + ".part";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    std::string why;
    if (CDAOTechStandardsSet::createDatabase(partial, rows, why) != 0) {
        std::fprintf(stderr, "%s: %s\n", partial.c_str(), why.c_str());
        return 1;
    }
    std::filesystem::rename(partial, out, ec);
    return ec ? 1 : 0;
}
