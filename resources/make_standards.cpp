// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns the text table of the sample standards catalogue into
// the database the program ships. Usage: make_standards <table.txt> <out.db>
#include "resources/tools/tablebuildstep.h"
#include "shell/data/TechStandardsSet.h"

int main(int argc, char** argv) {
    using namespace orvalin::shell;
    return orvalin::resources::runTableBuildStep<StandardRow>(
        argc, argv, "14 tab-separated columns", parseStandardsTable,
        [](const std::string& path, const std::vector<StandardRow>& rows, std::string& why) {
            return CDAOTechStandardsSet::createDatabase(path, rows, why) == 0;
        });
}
