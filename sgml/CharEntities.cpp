// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/CharEntities.h"

#include <array>

#include "sgml/ParseLog.h"

namespace orvalin::sgml {

namespace {

// "pound" is the pound sign of the code page (0x9C); the table's earlier "#"
// for it gave a wrong character in every price.
constexpr CharEntity kEntities[] = {
    {"sect", 0x15},   {"excl", 0x21},   {"quot", 0x22},   {"pound", 0x9C},  {"dollar", 0x24},
    {"percnt", 0x25}, {"amp", 0x26},    {"apos", 0x27},   {"lpar", 0x28},   {"rpar", 0x29},
    {"ast", 0x2A},    {"plus", 0x2B},   {"comma", 0x2C},  {"hyphen", 0x2D}, {"period", 0x2E},
    {"divide", 0x2F}, {"colon", 0x3A},  {"semi", 0x3B},   {"lt", 0x3C},     {"equals", 0x3D},
    {"gt", 0x3E},     {"quest", 0x3F},  {"commat", 0x40}, {"Ccedil", 0x80}, {"uuml", 0x81},
    {"eacute", 0x82}, {"acirc", 0x83},  {"auml", 0x84},   {"agrave", 0x85}, {"aring", 0x86},
    {"ccedil", 0x87}, {"ecirc", 0x88},  {"euml", 0x89},   {"egrave", 0x8A}, {"iuml", 0x8B},
    {"icirc", 0x8C},  {"igrave", 0x8D}, {"Auml", 0x8E},   {"Aring", 0x8F},  {"Icirc", 0x49},
    {"Acirc", 0x41},  {"Eacute", 0x90}, {"aelig", 0x91},  {"AElig", 0x92},  {"ocirc", 0x93},
    {"ouml", 0x94},   {"ograve", 0x95}, {"ucirc", 0x96},  {"ugrave", 0x97}, {"yuml", 0x98},
    {"Ouml", 0x99},   {"Uuml", 0x9A},   {"cent", 0x9B},   {"pound", 0x9C},  {"yen", 0x9D},
    {"Agrave", 0x41}, {"Ecirc", 0x45},  {"acircu", 0x83}, {"ecircu", 0x88}, {"icircu", 0x8C},
    {"ocircu", 0x93}, {"ucircu", 0x96}, {"Egrave", 0x45}, {"Ocirc", 0x4F},  {"Ucirc", 0x55},
    {"Euml", 0x45},   {"Iuml", 0x49},   {"aacute", 0xA0}, {"iacute", 0xA1}, {"oacute", 0xA2},
    {"uacute", 0xA3}, {"ntilde", 0xA4}, {"Ntilde", 0xA5}, {"abar", 0xA6},   {"obar", 0xA7},
    {"iquest", 0xA8}, {"oelig", 0xA9},  {"SPR170", 0xAA}, {"half", 0xAB},   {"frac12", 0xAB},
    {"frac14", 0xAC}, {"iexcl", 0xAD},  {"laquo", 0xAE},  {"raquo", 0xAF},  {"yacute", 0x79},
    {"nbsp", 0xB0},   {"RSERV1", 0xB1}, {"RSERV3", 0xB2}, {"verbar", 0xB3}, {"ldquo", 0x22},
    {"rdquo", 0x22},  {"puncsp", 0x20}, {"mdash", 0x2D},  {"ndash", 0x2D},  {"lt", 0x3C},
    {"gt", 0x3E},     {"times", 0x78},  {"lsquo", 0x27},  {"rsquo", 0x27},  {"amp", 0x26},
    {"SPR190", 0x3F}, {"rceil", 0xBF},  {"lfloor", 0xC0}, {"SPR193", 0xC1}, {"SPR194", 0xC2},
    {"SPR195", 0xC3}, {"horbar", 0xC4}, {"RSERV4", 0xC5}, {"SPR198", 0xC6}, {"SPR199", 0xC7},
    {"SPR200", 0xC8}, {"SPR201", 0xC9}, {"SPR202", 0xCA}, {"SPR203", 0xCB}, {"SPR204", 0xCC},
    {"SPR205", 0xCD}, {"lambda", 0xCE}, {"nu", 0xCF},     {"Agr", 0xD0},    {"gamma", 0xD1},
    {"Delta", 0xD2},  {"epsi", 0xD3},   {"epsiv", 0xD4},  {"zeta", 0xD5},   {"eta", 0xD6},
    {"iota", 0xD7},   {"kappa", 0xD8},  {"rfloor", 0xD9}, {"lceil", 0xDA},  {"xi", 0xDB},
    {"rho", 0xDC},    {"phiv", 0xDD},   {"psi", 0xDE},    {"omega", 0xDF},  {"alpha", 0xE0},
    {"beta", 0xE1},   {"Gamma", 0xE2},  {"pi", 0xE3},     {"Sigma", 0xE4},  {"sigma", 0xE5},
    {"mu", 0xE6},     {"tau", 0xE7},    {"Phi", 0xE8},    {"thetas", 0xE9}, {"Omega", 0xEA},
    {"delta", 0xEB},  {"infin", 0xEC},  {"phis", 0xED},   {"micro", 0xE6},  {"oslash", 0xED},
    {"isin", 0xEE},   {"cap", 0xEF},    {"equiv", 0xF0},  {"plusmn", 0xF1}, {"ge", 0xF2},
    {"le", 0xF3},     {"int", 0xF4},    {"copy", 0xF5},   {"divide", 0xF6}, {"ap", 0xF7},
    {"deg", 0xF8},    {"ordm", 0xF8},   {"bull", 0xF9},   {"dot", 0xFA},    {"radic", 0xFB},
    {"sup3", 0xFC},   {"sup2", 0xFD},   {"marker", 0xFE},
};

// Counted from the table itself, repeated names included, so it is the number of rows and not of
// distinct names.
constexpr int kEntityCount = static_cast<int>(sizeof(kEntities) / sizeof(kEntities[0]));
// The index below keeps row numbers and group bounds in unsigned char, so the table can grow to
// 255 rows before those types have to be widened.
static_assert(kEntityCount == 168);

// Only decodeEntities uses these two codes: a leading hard space is written as the pair 0xB6 0xB0.
constexpr unsigned char kHardSpace = 0xB0;
constexpr unsigned char kParagraphMark = 0xB6;

}  // namespace

std::string_view charEntityName(int index) {
    // An index outside the table gives an empty view instead of reading past the array.
    return index >= 0 && index < kEntityCount ? kEntities[index].name : std::string_view{};
}

int charEntityCount() {
    return kEntityCount;
}

namespace {

// The entries in table order, grouped by the first byte of their names, so
// that a look-up compares only the names that can match and still finds the
// table's first.
struct EntityIndex {
    // Row numbers of kEntities, grouped by first byte and ascending within each group.
    std::array<unsigned char, kEntityCount> order{};
    // The rows for byte c are order[start[c]] up to but not including order[start[c + 1]]. The
    // 257th element gives byte 255 an end as well.
    std::array<unsigned char, 257> start{};
};

// A counting sort run at compile time: count the names per first byte, sum the counts into group
// starts, then place the rows. For 'y' the rows are yuml, yen and yacute, so start['z'] is
// start['y'] + 3.
constexpr EntityIndex buildEntityIndex() {
    EntityIndex index;
    std::array<int, 256> count{};
    for (const CharEntity& e : kEntities)
        ++count[static_cast<unsigned char>(e.name[0])];
    for (int c = 0; c < 256; ++c)
        index.start[static_cast<size_t>(c) + 1] = static_cast<unsigned char>(index.start[static_cast<size_t>(c)] + count[static_cast<size_t>(c)]);
    std::array<int, 256> filled{};
    // Going through the rows in table order keeps that order inside each group, which is what
    // makes the first of two equal names win.
    for (int i = 0; i < kEntityCount; ++i) {
        const auto c = static_cast<unsigned char>(kEntities[i].name[0]);
        index.order[static_cast<size_t>(index.start[c] + filled[c]++)] = static_cast<unsigned char>(i);
    }
    return index;
}

constexpr EntityIndex kEntityIndex = buildEntityIndex();

}  // namespace

int findCharEntity(std::string_view name) {
    // The cut applies to the key before comparing, so "acircum" finds "acircu", while "epsilon"
    // becomes "epsilo" and does not match "epsi".
    std::string_view key = name.substr(0, 6);
    if (key.empty()) {
        // No entry has an empty name.
        return -1;
    }
    // The cast keeps bytes from 0x80 up from becoming negative subscripts.
    const auto c = static_cast<unsigned char>(key[0]);
    // A first byte that no name has gives start[c] == start[c + 1], and the loop does not run.
    for (int k = kEntityIndex.start[c]; k < kEntityIndex.start[static_cast<size_t>(c) + 1]; ++k) {
        const CharEntity& e = kEntities[kEntityIndex.order[static_cast<size_t>(k)]];
        if (e.name.substr(0, 6) == key)
            return e.code;
    }
    return -1;
}

bool decodeEntities(std::string& out, std::string_view in, ParseLog* log, size_t limit) {
    // The caller's string may already hold text, so "nothing written yet" is measured against this
    // size and not against an empty string.
    const size_t startSize = out.size();
    size_t room = limit == std::string::npos ? std::string::npos : limit;
    bool fitted = true;
    // All output goes through here to keep the limit. Text that is too long is cut to the room
    // left, and fitted then stays false even if later pieces are empty.
    auto put = [&](std::string_view text) {
        if (text.size() > room) {
            text = text.substr(0, room);
            fitted = false;
        }
        out.append(text);
        if (room != std::string::npos)
            room -= text.size();
    };
    size_t pos = 0;
    while (pos < in.size()) {
        size_t amp = in.find('&', pos);
        // In "A & B &lt;" the first '&' ends decoding, so the later "&lt;" is copied undecoded
        // too.
        if (amp == std::string_view::npos || amp + 1 >= in.size() || in[amp + 1] == ' ' ||
            (amp + 2 < in.size() && in[amp + 2] == '.')) {
            put(in.substr(pos));
            return fitted;
        }
        size_t semi = in.find(';', amp);
        // Without a ';' the length becomes 0 and fails the range test that follows. For "&amp;" it
        // is 4 - 0 - 1 = 3.
        size_t nameLength = semi == std::string_view::npos ? 0 : semi - amp - 1;
        if (nameLength < 2 || nameLength > 8) {
            put(in.substr(pos));
            return fitted;
        }
        // The text before the reference has to go out first, since the hard space test below looks
        // at whether anything has been written.
        put(in.substr(pos, amp - pos));
        std::string_view name = in.substr(amp + 1, nameLength);
        int code = findCharEntity(name);
        if (code >= 0) {
            // This only logs a note; the bracket is still written.
            if ((code == '<' || code == '>') && log)
                log->linef("NOTE: Found angle bracket entity '%c' may be incorrect.", code);
            // With a limit of 1, a leading "&nbsp;" yields just the mark, and the function returns
            // false.
            if (code == kHardSpace && out.size() == startSize)
                put(std::string(1, static_cast<char>(kParagraphMark)));
            put(std::string(1, static_cast<char>(code)));
        } else {
            if (log) {
                std::string key(1, '[');
                key.append(name.substr(0, 6));
                // Pads the name to six places so that the messages line up: "foo" shows as "[foo
                // ]".
                key.resize(7, ' ');
                key += ']';
                log->linef("WARNING: System data entity '%s' not defined.", key.c_str());
            }
            put("?");
        }
        // Decoded characters are not scanned again, so "&amp;lt;" comes out as "&lt;".
        pos = semi + 1;
    }
    return fitted;
}

}  // namespace orvalin::sgml
