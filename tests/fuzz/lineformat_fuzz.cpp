// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: line-format section text through the section model, the
// comparison (an old text follows two 0x1E bytes), the reference passes, the
// HTML, line-format and Word exports, the line copy and the format check. The
// first byte picks the layout and the options.
// Not built by the test suite: see build.sh.
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/SectionCompare.h"
#include "sectiontext/model/ReferencePasses.h"
#include "sectiontext/export/HTMLExport.h"
#include "sectiontext/export/KRVEditExport.h"
#include "sectiontext/export/WordExport.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/headers/HdrLayout.h"
#include <cstdint>
#include <string>
using namespace orvalin::text;
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    if (n < 1) return 0;
    const int mode = d[0];
    std::string all(reinterpret_cast<const char*>(d + 1), n - 1);
    const int layout = mode % 3;
    std::string text = all, oldText;
    if (auto sep = all.find("\x1E\x1E"); sep != std::string::npos) {
        text = all.substr(0, sep);
        oldText = all.substr(sep + 2);
    }
    {
        DocExportMeta loader(layout);
        loader.setBuffer(text);
        if (loader.parseSection(false) == 1) {
            DocExportMeta old(layout);
            old.setBuffer(oldText);
            if ((mode & 4) && old.parseSection(false) == 1)
                compareMetaLists(loader, old);
            MyMetaList& list = *loader.metaList();
            CListRefIDElement ids;
            CListStdNoElement standards;
            CompileMetaDataReferences compile(list, ids, standards);
            compile.exportToList(false, true);
            HyperlinkMetaDataReferences links(list, true, nullptr, false, standards, compile.standardNoMap());
            links.exportToList(false, true);
            HTMLExport html(list, &links.marks());
            html.exportToList(false, false);
            UpdateMetaDataReferences update(list, ids, compile.referenceIdMapOfPass());
            update.exportToList(false, true);
        }
    }
    {
        DocExportMeta loader(layout);
        loader.setBuffer(text);
        if (loader.parseSection(false) == 1) {
            KRVEditExport exporter(*loader.metaList());
            exporter.run();
        }
    }
    {
        HdrLayout l;
        setHdrLayoutDefaults(l);
        WordExportChoices choices;
        HdrData hd;
        choices.layout = &l;
        choices.layoutKind = layout;
        if (mode & 8) { choices.headerFormat = 1; choices.headerData = &hd; }
        choices.cscPageLayout = (mode >> 4) & 1;
        WordExport w(choices, layout, (mode & 32) != 0, (mode & 64) ? "Arial" : "", (mode & 64) ? 10 : 0);
        std::vector<std::string> lines;
        w.exportSection(text, lines);
    }
    {
        // The running header is read and rebuilt by header_fuzz under any layout.
        std::string dest;
        copyLinesCRLF(dest, text);
        chkSectionFormat(text);
    }
    return 0;
}
