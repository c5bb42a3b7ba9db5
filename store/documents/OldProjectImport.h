// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The old-format project reader that a project document uses to import a
// ".prj" file: KRVPIO::importOldProject behind the document's interface.

#include "store/documents/ProjectDocument.h"

namespace orvalin::store {

class KrvpioOldProjectImporter : public OldProjectImporter {
public:
    int importOldProject(KRVPIO& io, int slot, const std::string& prjPath) override;
};

}  // namespace orvalin::store
