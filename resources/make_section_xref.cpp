// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: turns the text table of the sample section cross-reference into
// the database the program ships. Usage: make_section_xref <table.txt> <out.db>
#include "resources/tools/tablebuildstep.h"
#include "shell/data/SectionXrefSet.h"

int main(int argc, char** argv) {
    using namespace orvalin::shell;
    return orvalin::resources::runTableBuildStep<SectionXrefRecord>(
        argc, argv, "nine tab-separated columns", parseSectionXrefTable,
        [](const std::string& path, const std::vector<SectionXrefRecord>& rows, std::string& why) {
            return CDAOSectionTitlesSet::createDatabase(path, rows, why) == 0;
        });
}
