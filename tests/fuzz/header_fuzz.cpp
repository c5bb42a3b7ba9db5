// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz driver: running headers under any stored layout (the first 160 bytes),
// header data of any text (fields split by 0x1F) and the Word export's
// formatted header.
// Not built by the test suite: see build.sh.
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/export/WordExport.h"
#include <cstdint>
#include <cstring>
#include <string>
using namespace orvalin::text;
// Splits one input into a stored header layout, an option byte, up to eight header fields and a
// section text, and runs the header and Word export code on them. One HDRUtils reads its header
// data from the text and rebuilds the section; a second is given the split fields directly, so
// field text of any form reaches the layout without having to be found in the section. The Word
// export then takes the same layout and fields by pointer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    if (n < kHdrLayoutSize + 1) return 0;
    std::array<uint8_t, kHdrLayoutSize> bytes;
    std::memcpy(bytes.data(), d, kHdrLayoutSize);
    const int mode = d[kHdrLayoutSize];
    HdrLayout layout = HdrLayout::fromBytes(bytes.data());
    std::string rest(reinterpret_cast<const char*>(d + kHdrLayoutSize + 1), n - kHdrLayoutSize - 1);
    std::string fields[8];
    size_t at = 0;
    for (int i = 0; i < 8; ++i) {
        size_t e = rest.find('\x1F', at);
        // With fewer than eight separators the last field takes all that is left and the section
        // text stays empty.
        if (e == std::string::npos) { fields[i] = rest.substr(at); at = rest.size(); break; }
        fields[i] = rest.substr(at, e - at); at = e + 1;
    }
    std::string text = rest.substr(std::min(at, rest.size()));
    HdrData hd;
    hd.projectEnglish = fields[0]; hd.projectFrench = fields[1]; hd.titleEnglish = fields[2]; hd.titleFrench = fields[3];
    hd.projectLine2 = fields[4]; hd.sectionNumber = fields[5]; hd.page = fields[6]; hd.date = fields[7];
    {
        HDRUtils h;
        h.languageMode = mode % 3;
        h.family = layout.family();
        h.variantCode = matchStdHdrLayout(layout);
        h.reset();
        h.buildLayoutGrid(&layout);
        h.getHdrData(nullptr, text, kLineFormatText, (mode & 4) != 0);
        h.getHeaderNumberText();
        // An option byte of 117 gives 117 % 11 = 7 and (117 >> 3) % 12 = 2, so these arguments
        // range over 0 to 10 and 0 to 11.
        h.setHdrDataIntoLayout(mode % 11, (mode >> 3) % 12, 200);
        std::string out;
        h.rebuildSectionWithHeader(&out, text, layout);
        HDRUtils g;
        g.languageMode = mode % 3;
        g.family = layout.family();
        g.reset();
        g.setLayout(layout);
        g.data() = hd;
        g.setHdrDataIntoLayout(10, 10, 160);
    }
    {
        WordExportChoices choices;
        choices.layout = &layout;
        choices.headerData = &hd;
        choices.headerFormat = 1;
        choices.layoutKind = mode % 3;
        choices.headerLines = (mode >> 2) & 3;
        choices.cscPageLayout = (mode >> 4) & 1;
        choices.headerUppercase = (mode >> 5) & 1;
        WordExport w(choices, mode % 3, (mode & 64) != 0, "", 0);
        std::vector<std::string> lines;
        w.exportSection(text, lines);
    }
    return 0;
}
