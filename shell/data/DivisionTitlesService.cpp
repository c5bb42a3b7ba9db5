// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/data/DivisionTitlesService.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace orvalin::shell {

// Serves division titles from the user's database, which is opened on the first read and kept open
// for later ones. The cache gets this object as its source, and readTitles finds or copies the
// file, opens it and passes the request to the set. A failed attempt leaves the set closed, so the
// next read tries again.
DivisionTitlesService::DivisionTitlesService(std::string userFolder, std::string programFolder)
    : userFolder_(std::move(userFolder)), programFolder_(std::move(programFolder)), cache_(this) {}

std::string DivisionTitlesService::databasePath(std::string& error) {
    return prepareDivisionTitlesFile(userFolder_, programFolder_, error);
}

int DivisionTitlesService::readTitles(std::vector<workspace::DivisionTitleRecord>& out, std::string& error) {
    if (!set_.isOpen()) {
        const std::string path = databasePath(error);
        // databasePath has already put the reason in error.
        if (path.empty())
            return kDivisionTitlesOpenFailed;
        if (const int rc = set_.open(path); rc != 0) {
            error = set_.error();
            return rc;
        }
    }
    return set_.readTitles(out, error);
}

std::string DivisionTitlesService::defaultUserFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::string DivisionTitlesService::defaultProgramFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

// The cast gives null both for a null object and for one of another type.
DivisionTitlesService* divisionTitlesOf(ProgramObject* object) { return dynamic_cast<DivisionTitlesService*>(object); }

}  // namespace orvalin::shell
