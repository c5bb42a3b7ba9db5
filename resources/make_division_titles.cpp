// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns the text table of division titles into the database the
// program ships. Usage: make_division_titles <table.txt> <out.db>
#include <fstream>

#include "resources/tools/tablebuildstep.h"
#include "shell/data/DivisionTitleSet.h"

int main(int argc, char** argv) {
    using namespace orvalin::shell;
    using Row = orvalin::workspace::DivisionTitleRecord;
    return orvalin::resources::runTableBuildStep<Row>(
        argc, argv, "five tab-separated fields", parseDivisionTitleTable,
        [](const std::string& path, const std::vector<Row>& rows, std::string& why) {
            {
                std::ofstream touch(path, std::ios::binary);  // the set opens existing files only
            }
            DivisionTitleSet set;
            bool ok = set.open(path) == 0 && set.createTable() == 0 && set.begin() == 0;
            for (const auto& r : rows)
                ok = ok && set.insert(r) == 0;
            ok = ok && set.commit() == 0;
            why = set.error();
            set.close();
            return ok;
        });
}
