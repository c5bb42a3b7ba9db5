// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's RTF export of one section: reads the section's running header
// (for the document title and, when asked, a header built from its data),
// fills the export's choices from the caller's options and runs the RTF
// export (sectiontext/WordExport.h) over the section's line-format text.
//
// The program hands it to the store as its RTF service; without it the
// store answers an RTF export with kServiceNotAvailable.

#include "store/projectfile/StoreServices.h"

namespace orvalin::store {

class WordRtfExporter : public RtfExporter {
public:
    int exportSection(const RtfExportRequest& request, std::vector<std::string>& rtfLines) override;
};

}  // namespace orvalin::store
