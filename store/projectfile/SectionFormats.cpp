// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/projectfile/SectionFormats.h"

#include <algorithm>
#include <cstring>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::store {

namespace {

// Converts a section's stored format to the editor's first text line and back, and decides which
// of the project's and the section's values apply. Incoming text goes through parseFormatLine,
// formatFromLine and mergeLineIntoEntryFormat, which also notes what the section now owns.
// Outgoing, effectiveFormat picks the values, lineFromFormat writes them over a line begun by
// defaultFormatLine, and formatLineText yields the text. The free functions keep no state, while
// the KRVPIO methods at the end change the project header and the directory records and must mark
// each change dirty.
constexpr uint8_t kYes = '!';
constexpr uint8_t kNo = ' ';
constexpr uint8_t kNoFormat = 'U';
constexpr size_t kFontAt = 62;
constexpr size_t kFontField = 32;   // bytes 62-93
constexpr size_t kFontChars = 31;
constexpr size_t kLongFormMin = 63;  // earliest CR position of a long form

// The sum wraps modulo 256, and a decoded value cast back to uint8_t wraps the same way, so every
// byte survives the round trip: 230 is written as 6, and 6 - 32 = -26 becomes 230 again.
uint8_t enc(int v) { return static_cast<uint8_t>(v + 32); }
int dec(uint8_t b) { return int(b) - 32; }

// Length of the font name at byte 62, bounded by its field.
size_t fontLength(const FormatLineBytes& line) {
    // A field without a NUL gives 32, one more than a name may have, so callers cap the result
    // again.
    size_t n = 0;
    while (n < kFontField && line[kFontAt + n] != 0)
        ++n;
    return n;
}

// The bytes of a font-name field as compared: up to the NUL, or all of them.
std::string_view fontKey(const std::string& name) {
    // Cutting at the first NUL makes a zero-padded field and a plain string with the same name
    // compare equal. The view points into name and must not outlive it.
    const std::string_view v(name.data(), std::min(name.size(), kFontChars));
    const size_t nul = v.find('\0');
    return nul == std::string_view::npos ? v : v.substr(0, nul);
}

std::string fontField(std::string_view text) {
    // The field is zero-padded to exactly 31 bytes; a name of 31 or more characters fills it and
    // has no NUL.
    std::string f(kFontChars, '\0');
    std::memcpy(f.data(), text.data(), std::min(text.size(), kFontChars));
    return f;
}

}  // namespace

FormatLineBytes defaultFormatLine() {
    FormatLineBytes l{};
    l[0] = 0;
    l[1] = 3;
    l[2] = l[3] = kYes;
    l[4] = '6';
    l[5] = kNo;
    // Stops run from column 22 (54 - 32) in steps of 5 and reach the width byte 104 at k = 10; the
    // remaining stops stay there.
    for (int k = 0; k < 15; ++k)
        l[6 + k] = static_cast<uint8_t>(std::min(54 + 5 * std::min(k, 12), 104));
    l[21] = 'h';
    l[22] = kYes;
    // While byte 23 is "U", formatLineText returns nothing for this line; lineFromFormat must
    // first fill it from a format that holds values.
    l[23] = kNoFormat;
    l[24] = kNo;
    l[25] = kYes;
    l[26] = kNo;
    l[27] = kYes;
    l[28] = kNo;
    l[29] = '#';
    for (size_t i = 30; i <= 44; ++i)
        l[i] = kNo;
    l[30] = kYes;
    l[45] = kNo;
    for (size_t i = 46; i <= 60; ++i)
        l[i] = kNo;
    l[46] = kYes;
    l[61] = '+';
    return l;
}

size_t parseFormatLine(FormatLineBytes& line, std::string_view text) {
    // The size test comes first because text may be empty.
    if (text.size() < 2 || text[0] != 0 || text[1] != 3) {
        line[23] = kNoFormat;
        return 0;
    }
    // Only what the text holds is copied; the rest of the line is cleared.
    const size_t n = std::min(text.size(), kFormatLineSize);
    line.fill(0);
    std::memcpy(line.data(), text.data(), n);
    // The search covers only the n copied bytes; without a CR there, p equals n and the text is
    // taken as a short form.
    const auto* cr = std::find(line.begin(), line.begin() + n, uint8_t('\r'));
    const size_t p = static_cast<size_t>(cr - line.begin());
    line[23] = kYes;
    // A long form has at least one byte, the name's NUL, at 62, so its CR cannot stand before 63.
    // With a four-letter name the NUL is at 66, the CR at 67, and 69 bytes are used.
    if (p < n && p >= kLongFormMin) {
        std::fill(line.begin() + p, line.end(), uint8_t(0xFE));
        return std::min(p + 2, text.size());
    }
    // Clearing from byte 46 on also removes body text that was copied along with a short line, and
    // the zero at 46 tells formatFromLine that there is no font part.
    std::fill(line.begin() + 46, line.end(), uint8_t(0));
    return std::min(kShortFormatLineLength, text.size());
}

std::string formatLineText(const FormatLineBytes& line) {
    // Bytes that do not begin 0, 3 (a record written without a line) are no
    // format line; writing them would put a line of garbage before the text.
    if (line[23] == kNoFormat || line[0] != 0 || line[1] != 3)
        return {};
    // The cap of 94 leaves room for CR LF within 96 bytes. A 31-character name gives exactly 63 +
    // 31 = 94, so parseFormatLine finds the CR again inside the record.
    const size_t length = line[46] == 0 ? 46 : std::min(kLongFormMin + fontLength(line), kFormatLineSize - 2);
    std::string text(reinterpret_cast<const char*>(line.data()), length);
    text += "\r\n";
    return text;
}

int formatFromLine(SectionFormat& f, const FormatLineBytes& l, int charSize) {
    const int c = charSize == 0 ? 66 : charSize;
    // With the base 66, 72 columns give 66 * 72 * 10 / 72 = 660. The clamp turns a width byte
    // below 32 into 0 and keeps bit 15, kKeepWidth, clear.
    const long width = long(c) * dec(l[21]) * 10 / 72;
    f.width = static_cast<uint16_t>(std::clamp(width, 0L, 0x7FFFL));
    const bool longForm = l[46] != 0;
    f.fontName.assign(kFontChars, '\0');
    if (longForm) {
        const size_t n = std::min(fontLength(l), kFontChars);
        std::memcpy(f.fontName.data(), l.data() + kFontAt, n);
        f.fontSize = static_cast<uint8_t>(dec(l[61]));
    } else {
        f.fontSize = 0;
    }
    f.auxFlags &= static_cast<uint8_t>(~kAuxNoFormatMarks);
    // The flags are replaced, not merged, so the ownership bits are gone afterwards;
    // mergeLineIntoEntryFormat works them out by comparison.
    f.flags = static_cast<uint8_t>((l[5] == kYes ? kFormatJustified : 0) | (l[45] == kYes ? kFormatFrench : 0));
    f.tabs[0] = static_cast<uint8_t>(dec(l[28]));
    f.tabs[1] = static_cast<uint8_t>(dec(l[29]));
    for (int k = 0; k < 13; ++k) {
        f.tabs[2 + k] = static_cast<uint8_t>(dec(l[6 + k]));
        // Each attribute byte is split over two line bytes: 0x21 is stored as 33 at 30 + k and 34
        // at 46 + k. Adding 32 leaves the low nibble alone, so masking the second byte gives the 2
        // back directly. A short form has no high nibbles.
        uint8_t attr = static_cast<uint8_t>(dec(l[30 + k]) & 0x0F);
        if (longForm)
            attr = static_cast<uint8_t>(attr | (l[46 + k] & 0x0F) << 4);
        f.tabs[15 + k] = attr;
    }
    // The values are filled in even for a "U" line; only the clear bit 7 and the result 0 tell the
    // caller not to use them.
    if (l[23] == kNoFormat)
        return 0;
    f.flags |= kFormatHoldsValues;
    return 1;
}

// Bytes 0, 1, 4, 22 and 24 to 27 are not written here, and bytes 2 and 3 are only ever blanked, so
// the caller must pass a line that already has them, such as one from defaultFormatLine.
void lineFromFormat(FormatLineBytes& l, const SectionFormat& f) {
    if (!(f.flags & kFormatHoldsValues)) {
        l[23] = kNoFormat;
        return;
    }
    const unsigned width = f.width & 0x7FFFu;
    // Rounding to the nearest column undoes the truncation in formatFromLine: 80 columns become
    // 733, and 733 * 72 / 660 is 79 with remainder 636, which rounds up to 80 again. The 660
    // assumes the base 66.
    unsigned columns = width * 72 / 660;
    if (width * 72 % 660 >= 330)
        ++columns;
    l[21] = static_cast<uint8_t>(std::min(columns + 32, 255u));
    const std::string_view name = fontKey(f.fontName);
    // The whole field is cleared first so that no tail of a longer earlier name remains; a key has
    // at most 31 bytes, so byte 93 stays NUL.
    std::fill(l.begin() + kFontAt, l.begin() + kFontAt + kFontField, uint8_t(0));
    std::memcpy(l.data() + kFontAt, name.data(), name.size());
    l[61] = enc(f.fontSize);
    if (f.auxFlags & kAuxNoFormatMarks)
        l[2] = l[3] = kNo;
    l[5] = (f.flags & kFormatJustified) ? kYes : kNo;
    l[45] = (f.flags & kFormatFrench) ? kYes : kNo;
    l[28] = enc(f.tabs[0]);
    l[29] = enc(f.tabs[1]);
    for (int k = 0; k < 13; ++k) {
        // The cap reads byte 21, so the width must be written before the stops.
        l[6 + k] = std::min(enc(f.tabs[2 + k]), l[21]);
        l[30 + k] = enc(f.tabs[15 + k] & 0x0F);
        // The sum is at least 32 even for a zero nibble, so byte 46 becomes nonzero and the line
        // turns into a long form.
        l[46 + k] = enc(f.tabs[15 + k] >> 4);
    }
    for (int k = 13; k < 15; ++k) {
        l[6 + k] = l[18];
        l[30 + k] = l[46 + k] = kNo;
    }
    l[23] = kYes;
}

void effectiveFormat(SectionFormat& out, const SectionFormat& project, const SectionFormat& own) {
    // A section without values takes the project's format whole, except for the auxiliary flags.
    if (!(own.flags & kFormatHoldsValues)) {
        if (project.flags & kFormatHoldsValues) {
            out = project;
            out.auxFlags = 0;
        }
        return;
    }
    out = own;
    if (!(own.flags & kOwnJustification))
        out.flags = static_cast<uint8_t>((out.flags & ~kFormatJustified) | (project.flags & kFormatJustified));
    // Bit 15 stays the section's own even when the width itself comes from the project.
    if (!(own.flags & kOwnWidth))
        out.width = static_cast<uint16_t>((out.width & kKeepWidth) | (project.width & 0x7FFF));
    const bool ownName = !fontKey(own.fontName).empty();
    // Name and size go together: without a name of its own, a section also gets the project's
    // size, even if kOwnSize is set.
    if (!((own.flags & kOwnFont) && ownName))
        out.fontName = project.fontName;
    if (!((own.flags & kOwnSize) && ownName))
        out.fontSize = project.fontSize;
    if (!(own.flags & kOwnTabs))
        out.tabs = project.tabs;
}

bool sameFontName(const std::string& a, const std::string& b) { return fontKey(a) == fontKey(b); }

std::string getFontName(const SectionFormat& f) { return std::string(fontKey(f.fontName)); }

void mergeLineIntoEntryFormat(SectionFormat& e, const SectionFormat* o, const SectionFormat& l) {
    if (!(l.flags & kFormatHoldsValues))
        return;
    // Ownership is recorded only when an override is given; without one the values change but the
    // entry's ownership bits stay as they are.
    auto own = [&](uint8_t bit) {
        if (o)
            e.flags |= bit;
    };
    if (o)
        e = *o;
    // The language flag always follows the line and has no ownership bit.
    e.flags = static_cast<uint8_t>((e.flags & ~kFormatFrench) | (l.flags & kFormatFrench));
    const SectionFormat& ref = o ? *o : e;
    if ((l.flags & kFormatJustified) != (ref.flags & kFormatJustified)) {
        e.flags = static_cast<uint8_t>((e.flags & ~kFormatJustified) | (l.flags & kFormatJustified));
        own(kOwnJustification);
    }
    const uint16_t lw = l.width & 0x7FFF;
    // With an override, e is already a copy of it, so both comparisons test the same width. Its
    // kKeepWidth bit blocks the line's width altogether.
    if ((!o || (o->width & 0x7FFF) != lw) && (e.width & 0x7FFF) != lw && !(o && (o->width & kKeepWidth))) {
        e.width = lw;
        own(kOwnWidth);
    }
    if (!(o && sameFontName(o->fontName, l.fontName)) && !sameFontName(e.fontName, l.fontName)) {
        e.fontName = fontField(fontKey(l.fontName));
        own(kOwnFont);
    }
    if ((!o || o->fontSize != l.fontSize) && l.fontSize != e.fontSize) {
        e.fontSize = l.fontSize;
        own(kOwnSize);
    }
    auto tabs = l.tabs;
    // lineFromFormat caps stops at the width, so a stop at 75 on a 72-column line reads back as
    // 72. Left in, that would look like an edit and wrongly set kOwnTabs.
    if (o) {
        // Stops 11 to 13 of a line are capped at its width; the override's stand.
        std::copy(o->tabs.begin() + 12, o->tabs.begin() + 15, tabs.begin() + 12);
        if (tabs == o->tabs) {
            e.flags |= kFormatHoldsValues;
            return;
        }
    }
    if (e.tabs != tabs) {
        e.tabs = tabs;
        own(kOwnTabs);
    }
    e.flags |= kFormatHoldsValues;
}

// ---- the service ----------------------------------------------------------

FormatLineBytes KRVFormatLines::defaultFormatLine() const { return store::defaultFormatLine(); }
// The store:: prefix is needed in these forwarders: an unqualified call would find the member
// itself and recurse without end.
size_t KRVFormatLines::parseFormatLine(FormatLineBytes& line, std::string_view text) const {
    return store::parseFormatLine(line, text);
}
int KRVFormatLines::formatFromLine(SectionFormat& format, const FormatLineBytes& line, int charSize) const {
    return store::formatFromLine(format, line, charSize);
}
void KRVFormatLines::lineFromFormat(FormatLineBytes& line, const SectionFormat& format) const {
    store::lineFromFormat(line, format);
}
std::string KRVFormatLines::formatLineText(const FormatLineBytes& line) const {
    return store::formatLineText(line);
}

// ---- KRVPIO: the project default and the sections --------------------------

int KRVPIO::buildProjectFormatLine(int s, std::array<uint8_t, kShortFormatLineLength>& out) const {
    if (!isValidSlot(s))
        return kBadSlot;
    FormatLineBytes line = store::defaultFormatLine();
    store::lineFromFormat(line, slot(s).header->defaultFormat);
    // Zeroing byte 46 forces the short form, whose 48 bytes fill out exactly. If the project
    // default holds no values the text is empty, and out stays all zero with kStoreOk.
    line[46] = 0;
    const std::string text = store::formatLineText(line);
    out.fill(0);
    std::memcpy(out.data(), text.data(), std::min(text.size(), out.size()));
    return kStoreOk;
}

// The new values must already be in the header's defaultFormat; changed names them by the
// ownership bits 2 to 6. Sections with their own value keep it.
int KRVPIO::applyProjectFormat(int s, unsigned changed) {
    if (!isValidSlot(s))
        return kBadSlot;
    ProjectSlot& sl = slot(s);
    changed &= 0x7C;
    SectionFormat& project = sl.header->defaultFormat;
    project.flags = static_cast<uint8_t>(project.flags | changed);
    sl.headerDirty = 1;
    for (unsigned g = 1; g <= sl.directory->groupCount; ++g) {
        SectionGroup& grp = *sl.directory->group[g - 1];
        for (unsigned e = 1; e <= grp.entryCount(); ++e) {
            SectionEntry entry = grp.entry(e);
            if (entry.isStamped() || entry.descriptor.type == 1)
                continue;
            SectionFormat& f = entry.format;
            const SectionFormat before = f;
            // An entry that held no values differs from before through this bit alone, so it is
            // written back even if nothing else changes.
            f.flags |= kFormatHoldsValues;
            if ((changed & kOwnJustification) && !(f.flags & kOwnJustification))
                f.flags = static_cast<uint8_t>((f.flags & ~kFormatJustified) | (project.flags & kFormatJustified));
            if ((changed & kOwnWidth) && !(f.flags & kOwnWidth) && (f.width & 0x7FFF) != (project.width & 0x7FFF))
                f.width = project.width & 0x7FFF;
            if ((changed & kOwnFont) && !(f.flags & kOwnFont) && !sameFontName(f.fontName, project.fontName))
                f.fontName = fontField(fontKey(project.fontName));
            if ((changed & kOwnSize) && !(f.flags & kOwnSize) && f.fontSize != project.fontSize)
                f.fontSize = project.fontSize;
            if ((changed & kOwnTabs) && !(f.flags & kOwnTabs))
                f.tabs = project.tabs;
            if (f == before)
                continue;
            // Every change must reach the file at the next commit.
            grp.setEntry(e, entry);
            auto& st = *sl.directory->state[g - 1];
            st.entryDirty[e - 1] = 1;
            st.groupDirty = 1;
        }
    }
    return kStoreOk;
}

// The format's flags are left alone, so effectiveFormat uses these tabs only where kOwnTabs and
// kFormatHoldsValues are already set.
void KRVPIO::setSectionTabs(uint16_t codenum, const std::array<uint8_t, 28>& tabs) {
    const EntryAt r = entryAt(*this, codenum);
    if (!r)
        return;
    SectionEntry entry = r.group->entry(r.at.entry);
    if (entry.format.tabs == tabs)
        return;
    entry.format.tabs = tabs;
    r.group->setEntry(r.at.entry, entry);
    r.state->entryDirty[r.index] = 1;
    r.state->groupDirty = 1;
}

}  // namespace orvalin::store
