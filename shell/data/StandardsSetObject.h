// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide standards record set as the application holds it: made
// at start-up when a catalogue file exists (the user's or the shipped one),
// none otherwise, and then the program has no standards database.

#include "shell/app/AppServices.h"
#include "shell/data/TechStandardsSet.h"

#include <memory>
#include <string>

namespace orvalin::shell {

class StandardsSetObject : public ProgramObject {
public:
    explicit StandardsSetObject(std::unique_ptr<CDAOTechStandardsSet> set) : set_(std::move(set)) {}
    CDAOTechStandardsSet& set() { return *set_; }

private:
    std::unique_ptr<CDAOTechStandardsSet> set_;
};

// The record set over the catalogue in the common data folder or the
// program folder; null when neither file exists.
std::unique_ptr<ProgramObject> makeStandardsSetObject(const std::string& commonDataFolder,
                                                      const std::string& programFolder);

// The catalogue of a program-wide object made above; null for none or another object.
CDAOTechStandardsSet* standardsCatalogueOf(ProgramObject* object);

}  // namespace orvalin::shell
