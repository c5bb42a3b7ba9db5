// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <utility>

namespace orvalin::text {

namespace {

// OEM code and its ANSI counterpart; OEM codes from 32 up that are not
// listed stand for themselves.
constexpr std::pair<std::uint8_t, std::uint8_t> oemAnsiTable[] = {
    {92, 92},   {123, 123}, {125, 125}, {128, 199}, {129, 252}, {130, 233}, {131, 226},
    {132, 228}, {133, 224}, {134, 229}, {135, 231}, {136, 234}, {137, 235}, {138, 232},
    {139, 239}, {140, 238}, {141, 236}, {142, 196}, {143, 197}, {144, 201}, {145, 230},
    {146, 198}, {147, 244}, {148, 246}, {149, 242}, {150, 251}, {151, 249}, {152, 255},
    {153, 214}, {154, 220}, {160, 225}, {161, 237}, {162, 243}, {163, 250}, {171, 189},
    {172, 188}, {174, 171}, {175, 187}, {176, 126}, {224, 176}, {230, 181}, {237, 216},
    {241, 177}, {248, 176}, {252, 179}, {253, 178},
};

constexpr unsigned char ansiNoBreakSpace = 160;

}  // namespace

ANSI_OEM_Cnvrt::ANSI_OEM_Cnvrt() {
    std::array<bool, 256> ansiFilled{};
    for (int o = 255; o >= 32; --o) {
        int a = o;
        bool isDefault = true;
        for (const auto& [oem, ansi] : oemAnsiTable) {
            if (oem == o) {
                a = ansi;
                isDefault = false;
                break;
            }
        }
        oemToAnsi[o] = static_cast<std::uint8_t>(a);
        oemIsDefault[o] = isDefault ? 1 : 0;
        if (a == 0)
            continue;
        if (!ansiFilled[a] || (ansiIsDefault[a] && !isDefault)) {
            ansiToOem[a] = static_cast<std::uint8_t>(o);
            ansiIsDefault[a] = isDefault ? 1 : 0;
            ansiFilled[a] = true;
        }
    }
    // Control bytes (tabs, line ends) have the same meaning in both code pages.
    for (int c = 0; c < 32; ++c) {
        oemToAnsi[c] = static_cast<std::uint8_t>(c);
        oemIsDefault[c] = 1;
        ansiToOem[c] = static_cast<std::uint8_t>(c);
        ansiIsDefault[c] = 1;
        ansiFilled[c] = true;
    }
    // The no-break space of imported text is the section text's hard space.
    if (!ansiFilled[ansiNoBreakSpace]) {
        ansiToOem[ansiNoBreakSpace] = hardSpaceCode;
        ansiIsDefault[ansiNoBreakSpace] = 1;
        ansiFilled[ansiNoBreakSpace] = true;
    }
    for (int a = 32; a < 256; ++a) {
        if (!ansiFilled[a]) {
            ansiToOem[a] = ansiFallback;
            ansiIsDefault[a] = 1;
        }
    }
}

std::string ANSI_OEM_Cnvrt::toOem(std::string_view ansiText) const {
    std::string out(ansiText);
    for (char& c : out)
        c = static_cast<char>(ansiToOem[static_cast<unsigned char>(c)]);
    return out;
}

std::string ANSI_OEM_Cnvrt::toAnsi(std::string_view oemText) const {
    std::string out(oemText);
    for (char& c : out)
        c = static_cast<char>(oemToAnsi[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace orvalin::text
