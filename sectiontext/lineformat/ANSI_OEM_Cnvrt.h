// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Maps between the OEM code page in which section text is held and the ANSI
// code page in which it is shown, written to RTF or HTML, or compared with
// imported text.
//
// The maps are built once from one table of OEM codes and their ANSI
// counterparts; every OEM code from 32 to 255 that the table does not list
// stands for itself. Where two OEM codes give one ANSI code, the table wins
// over the identity, and of two table entries the higher OEM code wins
// (ANSI 176 converts to OEM 248). The hard space (OEM 176) shows as "~".
//
// Every byte has a counterpart, so a conversion never makes a NUL out of
// text: control bytes (tabs, line ends) stand for themselves, the ANSI
// no-break space becomes the hard space, and the few ANSI codes that no OEM
// code reaches become "?" (ansiFallback).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin::text {

class ANSI_OEM_Cnvrt {
public:
    // The byte that stands for an ANSI character without an OEM counterpart.
    static constexpr unsigned char ansiFallback = '?';

    ANSI_OEM_Cnvrt();

    unsigned char toOem(unsigned char ansi) const { return ansiToOem[ansi]; }
    unsigned char toAnsi(unsigned char oem) const { return oemToAnsi[oem]; }
    std::string toOem(std::string_view ansiText) const;
    std::string toAnsi(std::string_view oemText) const;

    // OEM code for each ANSI code, and ANSI code for each OEM code.
    std::array<std::uint8_t, 256> ansiToOem{};
    // 1 where the entry came from the identity (or a fallback), not from the table.
    std::array<std::uint8_t, 256> ansiIsDefault{};
    std::array<std::uint8_t, 256> oemIsDefault{};
    std::array<std::uint8_t, 256> oemToAnsi{};
    std::string blank = " ";
};

// The Unicode character of an ANSI (Windows-1252) byte: Latin-1 but for
// 0x80 to 0x9F, where the code page has its own characters. The five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, as Windows itself maps them, so
// that they survive a trip through Unicode instead of turning into "?".
char32_t ansiCodePoint(unsigned char ansi);
// The ANSI byte of a Unicode character (the inverse of ansiCodePoint); '?'
// for a character the code page lacks. The one table of the code page serves
// both directions, and every reader of Unicode text (UTF-8, RTF's \u).
char ansiByteOf(char32_t c);
// ANSI text as UTF-8, and UTF-8 text in ANSI ('?' for a character the code
// page lacks or a byte that is not UTF-8).
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);

}  // namespace orvalin::text
