// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/StandardsSetObject.h"

#include <filesystem>
#include <system_error>

namespace orvalin::shell {

std::unique_ptr<ProgramObject> makeStandardsSetObject(const std::string& commonDataFolder,
                                                      const std::string& programFolder) {
    // Uses the set's own path rule, so this test and the later opening look for the same file.
    // Nothing is opened here.
    const std::string path = CDAOTechStandardsSet::resolveDatabasePath(commonDataFolder, programFolder, nullptr);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return nullptr;
    return std::make_unique<StandardsSetObject>(std::make_unique<CDAOTechStandardsSet>(commonDataFolder, programFolder));
}

// The pointer is borrowed: the set lives as long as object does. A null object gives null through
// the cast.
CDAOTechStandardsSet* standardsCatalogueOf(ProgramObject* object) {
    auto* holder = dynamic_cast<StandardsSetObject*>(object);
    return holder ? &holder->set() : nullptr;
}

}  // namespace orvalin::shell
