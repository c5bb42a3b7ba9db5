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

// No table entry gives 160, and OEM 160 itself is listed (it gives 225), so the constructor's main
// loop leaves this ANSI code unfilled.
constexpr unsigned char ansiNoBreakSpace = 160;

}  // namespace

// Fills all four maps in one pass. The later steps only fill ANSI codes that are still free, so
// the fallback loop has to come last: run earlier, it would claim the no-break space for "?".
ANSI_OEM_Cnvrt::ANSI_OEM_Cnvrt() {
    std::array<bool, 256> ansiFilled{};
    // Counting down lets the higher OEM code claim an ANSI code first: 248 takes ANSI 176 before
    // 224 gets there.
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
        // A table entry may replace an identity entry but not another table entry. ANSI 225 is
        // first filled by OEM 225 standing for itself, then taken over by listed OEM 160. ANSI 126
        // goes to listed OEM 176 and stays there when OEM 126 comes by, so "~" converts to the
        // hard space.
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
            // Example: OEM 163 is listed as 250 and no other code gives 163, so ANSI 163 ends
            // here.
            ansiToOem[a] = ansiFallback;
            ansiIsDefault[a] = 1;
        }
    }
}

// One byte in, one byte out, so the length and all offsets into the text stay the same. The cast
// to unsigned char is needed where char is signed: a byte above 127 would otherwise be a negative
// index.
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

namespace {

constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough, because the code points passed in come from ansiCodePoint and lie below
// 0x10000. 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char ansiByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // U+0081 is found at index 1 and gives byte 0x81, but U+0080 is not in the table and gives
    // "?", since byte 0x80 belongs to U+20AC.
    for (int i = 0; i < 32; ++i)
        if (kWindows1252[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

char32_t ansiCodePoint(unsigned char a) { return a >= 0x80 && a < 0xA0 ? kWindows1252[a - 0x80] : char32_t(a); }

std::string ansiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        appendUtf8(out, ansiCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Number of continuation bytes announced by the lead byte; -1 for a byte that cannot start
        // a character, such as a stray continuation byte.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        size_t used = 1;
        // Checks that the whole sequence lies within the text before the loop reads ahead.
        bool good = extra >= 0 && i + size_t(extra) < utf8.size();
        for (int k = 1; good && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(utf8[i + size_t(k)]);
            good = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
            ++used;
        }
        // An overlong form (a character written in more bytes than it
        // needs) or a surrogate is no character: it never becomes a NUL.
        constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // Testing good first also keeps an extra of -1 from indexing kLeast. The bytes C0 80
        // decode to 0, below 0x80, and become a single "?".
        if (good && (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF))) {
            out += '?';
            i += used;
            continue;
        }
        out += good ? ansiByteOf(c) : '?';
        i += good ? used : 1;
    }
    return out;
}

}  // namespace orvalin::text
