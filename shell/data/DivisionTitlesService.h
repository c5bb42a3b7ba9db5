// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide division titles: the user's copy of the database (made
// from the program's shipped copy the first time it is needed) and the
// title cache the section lists and the list of contents read. Nothing is
// opened or copied until a title is first asked for.

#include <string>

#include "shell/app/AppServices.h"
#include "shell/data/DivisionTitleSet.h"
#include "workspace/list/DivisionTitleCache.h"

namespace orvalin::shell {

class DivisionTitlesService : public ProgramObject, public workspace::DivisionTitleSource {
public:
    DivisionTitlesService(std::string userFolder, std::string programFolder);

    workspace::DivisionTitleCache& cache() { return cache_; }
    // The user's database file, made when missing; "" with the reason in error.
    std::string databasePath(std::string& error);

    int readTitles(std::vector<workspace::DivisionTitleRecord>& out, std::string& error) override;

    // Where the program keeps the user's copy (the per-user data folder).
    static std::string defaultUserFolder();
    // The folder of the running program, where the shipped copy lies.
    static std::string defaultProgramFolder();

private:
    std::string userFolder_;
    std::string programFolder_;
    DivisionTitleSet set_;
    workspace::DivisionTitleCache cache_;
};

// The service kept in the application context, or null.
DivisionTitlesService* divisionTitlesOf(ProgramObject* object);

}  // namespace orvalin::shell
