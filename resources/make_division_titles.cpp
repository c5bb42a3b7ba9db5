// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns the text table of division titles into the database the
// program ships. Usage: make_division_titles <table.txt> <out.db>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/DivisionTitleSet.h"

int main(int argc, char** argv) {
    using namespace orvalin::shell;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <table.txt> <out.db>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<orvalin::workspace::DivisionTitleRecord> rows;
    int bad = 0;
    if (!in || !parseDivisionTitleTable(text.str(), rows, &bad)) {
        std::fprintf(stderr, "%s:%d: not a row of five tab-separated fields\n", argv[1], bad);
        return 1;
    }
    const std::string out = argv[2];
    const std::string partial = out + ".part";
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    {
        std::ofstream touch(partial, std::ios::binary);  // the set opens existing files only
    }
    DivisionTitleSet set;
    bool ok = set.open(partial) == 0 && set.createTable() == 0 && set.begin() == 0;
    for (const auto& r : rows)
        ok = ok && set.insert(r) == 0;
    ok = ok && set.commit() == 0;
    const std::string why = set.error();
    set.close();
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", partial.c_str(), why.c_str());
        return 1;
    }
    std::filesystem::rename(partial, out, ec);
    return ec ? 1 : 0;
}
