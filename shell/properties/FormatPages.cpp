// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/properties/FormatPages.h"

#include <cstdio>

#include "shell/properties/PropertyTransaction.h"
#include "store/projectfile/TransactionRecord.h"

namespace orvalin::shell::properties {

namespace {
// Converts typed inches to and from stored hundredths, and moves page format, justification and
// tab values between the project header and the pages' working values. The parser is the gate for
// widths and margins: check runs each entry through it, and the page's apply writes nothing until
// check returns an empty text. Both apply methods write only what differs, group their changes in
// property transactions and mark the project dirty. The tab functions unpack the stored 28-byte
// block into one number per shown field and pack it again.
constexpr int kMaxHundredths = 0x7FFF;
}

// Collects the whole part and the decimals as integers, so no binary rounding enters the result.
// For "6.6" whole is 6 and fraction 6, which is scaled to 60, giving 660.
std::optional<int> parseHundredths(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return std::nullopt;
    const std::string t = text.substr(b, e - b + 1);
    long whole = 0;
    int fraction = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    for (char c : t) {
        // A second point fails this test and is then refused as a non-digit, as are signs and
        // commas.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (point) {
            if (++decimals > 2)
                return std::nullopt;
            fraction = fraction * 10 + (c - '0');
        } else {
            whole = whole * 10 + (c - '0');
            // Testing after each digit keeps a long run of digits from overflowing whole; the
            // exact limit is tested once the decimals are known.
            if (whole > kMaxHundredths)
                return std::nullopt;
        }
    }
    // A lone "." ends here, while ".5" gives 50 and "7." gives 700.
    if (!digits)
        return std::nullopt;
    // A single decimal means tenths, so it is scaled to hundredths.
    if (decimals == 1)
        fraction *= 10;
    const long value = whole * 100 + fraction;
    // "327.67" gives 32767 and passes; "327.68" gives 32768 and is refused.
    if (value > kMaxHundredths)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string formatWidth(int hundredths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%4.2f", hundredths / 100.0);
    return buf;
}

// Two decimals already take four characters, so neither this minimum width nor the one in
// formatWidth adds padding, and parseHundredths can read the text back.
std::string formatMargin(int hundredths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3.2f", hundredths / 100.0);
    return buf;
}

void PageFormatValues::load(const ProjectSheetTarget& t, int n, bool french) {
    const store::ProjectHeader& h = t.header();
    // The value bit counts only when its partner in pFlagsSet is on; otherwise both members keep
    // what they held, 0 in a fresh object.
    if (h.pFlagsSet & 0x04)
        topLine = topLineInitial = (h.pFlagsValues & 0x04) ? 1 : 0;
    // The control is the inverse of the stored bit, and apply turns it round again.
    formatFlag = formatFlagInitial = (h.defaultFormat.flags & 0x01) ? 0 : 1;
    width = formatWidth(h.defaultFormat.width & 0x7FFF);
    char buf[96];
    if (n >= 0)
        std::snprintf(buf, sizeof buf, french ? "Longueur de ligne %d caractères." : "Line length is %d characters.", n);
    else
        std::snprintf(buf, sizeof buf,
                      french ? "Établir longueur de ligne à %d caractères." : "Line length set to %d characters.", 72);
    lineLengthText = buf;
    for (size_t i = 0; i < 4; ++i)
        margins[i] = formatMargin(h.margins[i]);
}

// The width is tested before the margins, and only the width refuses 0.
std::string PageFormatValues::check(bool french) const {
    const std::optional<int> w = parseHundredths(width);
    if (!w || *w == 0)
        return french ? "La largeur du document doit être un nombre de pouces, avec au plus deux décimales, de 0.01 à 327.67."
                      : "The document width must be a number of inches with at most two decimals, from 0.01 to 327.67.";
    for (const std::string& m : margins)
        if (!parseHundredths(m))
            return french ? "Les marges doivent être des nombres de pouces, avec au plus deux décimales, de 0 à 327.67."
                          : "The margins must be numbers of inches with at most two decimals, from 0 to 327.67.";
    return {};
}

bool PageFormatValues::apply(const ProjectSheetTarget& t) const {
    // Only emptiness matters here, so the language is arbitrary. Passing this test guarantees that
    // the parseHundredths results dereferenced below hold a value.
    if (!check(false).empty())
        return false;
    store::ProjectHeader& h = t.header();
    if (topLine != topLineInitial) {
        beginPropertyTransaction(t.record, kPropPage, 1);
        // A flag that was not yet set is written even if its value bit already matches, which
        // makes the choice explicit in the header.
        if (!(h.pFlagsSet & 0x04) || ((h.pFlagsValues & 0x04) != 0) != (topLine != 0)) {
            h.pFlagsValues = static_cast<uint16_t>(topLine ? (h.pFlagsValues | 0x04) : (h.pFlagsValues & ~0x04));
            h.pFlagsSet |= 0x04;
            t.markDirty();
        }
    }
    std::array<uint16_t, 4> m{};
    for (size_t i = 0; i < 4; ++i)
        m[i] = static_cast<uint16_t>(*parseHundredths(margins[i]));
    if (m != h.margins) {
        beginPropertyTransaction(t.record, kPropPage, 1);
        h.margins = m;
        t.markDirty();
    }
    // The top line and margins, begun with phase 1, are closed before the format flag and width
    // begin theirs with phase 3.
    endPropertyTransaction(t.record, kPropPage);
    if (formatFlag != formatFlagInitial) {
        beginPropertyTransaction(t.record, kPropPage, 3);
        const bool bit = formatFlag == 0;
        if (((h.defaultFormat.flags & 0x01) != 0) != bit) {
            h.defaultFormat.flags = static_cast<uint8_t>(bit ? (h.defaultFormat.flags | 0x01) : (h.defaultFormat.flags & ~0x01));
            t.io.applyProjectFormat(t.slot, 0x01);
            t.markDirty();
        }
    }
    bool widthChanged = false;
    const int w = *parseHundredths(width);
    // The comparison ignores the top bit of the stored word, as load does.
    if (w != (h.defaultFormat.width & 0x7FFF)) {
        beginPropertyTransaction(t.record, kPropPage, 3);
        t.io.setProjectDocWidth(t.slot, static_cast<uint16_t>(w));
        t.markDirty();
        widthChanged = true;
    }
    endPropertyTransaction(t.record, kPropPage);
    return widthChanged;
}

// Bytes 15 to 23 each hold two fields: 0x52 gives 5 for the second column and 2 for the third.
// Bytes 11 to 14 and 24 to 27 are not shown.
TabValues tabValuesOf(const std::array<uint8_t, 28>& block) {
    TabValues v{};
    for (int i = 0; i < 11; ++i)
        v[i] = block[i];
    for (int i = 0; i < 9; ++i) {
        v[11 + i] = block[15 + i] >> 4;
        v[20 + i] = block[15 + i] & 0x0F;
    }
    return v;
}

// The inverse of tabValuesOf for the shown fields; the bytes that are not shown come from the
// default block, not from the project's current one.
std::array<uint8_t, 28> tabBlockOf(const TabValues& v) {
    std::array<uint8_t, 28> block = store::SectionFormat::defaultTabs();
    for (int i = 0; i < 11; ++i)
        block[i] = static_cast<uint8_t>(v[i]);
    // Each half keeps only four bits, so a value must lie between 0 and 15 to survive; 18 would be
    // stored as 2.
    for (int i = 0; i < 9; ++i)
        block[15 + i] = static_cast<uint8_t>(((v[11 + i] & 0x0F) << 4) | (v[20 + i] & 0x0F));
    return block;
}

std::array<uint8_t, 28> presetTabBlock(int scheme) {
    std::array<uint8_t, 28> block{};
    block[1] = static_cast<uint8_t>(scheme);
    // Scheme 2 fills bytes 2 to 14 with 5, 10 and so on up to 65; any other scheme fills them with
    // 22, 27 and so on up to 82.
    const int first = scheme == 2 ? 5 : 22;
    for (int k = 0; k < 13; ++k)
        block[2 + k] = static_cast<uint8_t>(first + 5 * k);
    block[15] = 0x11;
    return block;
}

int presetOf(const std::array<uint8_t, 28>& block) {
    for (int scheme : {3, 2}) {
        const std::array<uint8_t, 28> p = presetTabBlock(scheme);
        // Byte 1 must equal the scheme number itself, so a block can match at most one preset.
        bool same = block[0] == 0 && block[1] == scheme && block[15] == 0x11;
        for (int i = 2; i <= 9 && same; ++i)
            same = block[i] == p[i];
        for (int i = 16; i <= 22 && same; ++i)
            same = block[i] == 0;
        if (same)
            return scheme;
    }
    return 0;
}

void ParaFormatValues::load(const ProjectSheetTarget& t) {
    const store::SectionFormat& f = t.header().defaultFormat;
    justified = (f.flags & 0x02) ? 1 : 0;
    tabs = tabValuesOf(f.tabs);
}

void ParaFormatValues::apply(const ProjectSheetTarget& t) const {
    store::SectionFormat& f = t.header().defaultFormat;
    if ((justified != 0) != ((f.flags & 0x02) != 0)) {
        beginPropertyTransaction(t.record, kPropParagraph, 3);
        f.flags = static_cast<uint8_t>(justified ? (f.flags | 0x02) : (f.flags & ~0x02));
        t.io.applyProjectFormat(t.slot, 0x04);
        t.markDirty();
    }
    const std::array<uint8_t, 28> block = tabBlockOf(tabs);
    if (block != f.tabs) {
        beginPropertyTransaction(t.record, kPropParagraph, 3);
        f.tabs = block;
        // Each kind of change passes its own mask after the header is updated: 0x40 for tabs, 0x04
        // for justification.
        t.io.applyProjectFormat(t.slot, 0x40);
        t.markDirty();
    }
    endPropertyTransaction(t.record, kPropParagraph);
}

}  // namespace orvalin::shell::properties
