// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/settings/ProjectDefaults.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/lineformat/ProjectConstants.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace orvalin::store {

namespace {

using text::HdrLayout;
using text::HdrLayoutItem;
namespace tables = text;

// The kOwn bits in SectionFormat::flags say that the project has its own justification, width,
// font, size or tabs. kJustified holds the justification itself and means something only beside
// kOwnJust. The same bit positions are tested in the stored ProjectSFFlags mask, so changing one
// of these values changes both the header format and the meaning of stored masks.
constexpr uint8_t kOwnJust = 0x04, kOwnWidth = 0x08, kOwnFont = 0x10, kOwnSize = 0x20,
                  kOwnTabs = 0x40, kJustified = 0x02;
// One less than the length 31 handed to makeField for the font name. kSuffixMax stands in the same
// relation to the 4 used for the number suffix, so each pair has to change together.
constexpr size_t kFontNameMax = 30;
constexpr size_t kSuffixMax = 3;
constexpr int kLongestLine = 160;  // columns of a line and of the header grid

// The value readers of one source: the profile's "Settings\Project" or a row.
class Values {
public:
    // A non-null row makes it the only source. The profile is then not consulted, even for a value
    // the row lacks, so the two sources never mix. Both arguments are kept by pointer or reference
    // and must outlive the reader.
    Values(const ProjectDefaultsRow* row, const Profile& profile) : row_(row), profile_(profile) {}

    std::optional<std::string> text(int index) const {
        if (row_)
            return (*row_)[index];
        return profile_.readText(SYSIO::kProjectSection, text::projectPropertyKey(index));
    }
    // Absent text and text that is not a number both come back as nothing. Callers that must tell
    // them apart ask unreadable() afterwards.
    std::optional<int32_t> i32(int index) const {
        auto t = text(index);
        return t ? parseProfileInt(*t) : std::nullopt;
    }
    // From the profile a stored 1 is true (ProjectHdrCustom: any nonzero);
    // from the data source any nonzero number.
    std::optional<int32_t> boolean(int index) const {
        auto v = i32(index);
        if (!v)
            return std::nullopt;
        // A stored 2 shows the difference: from a row it gives 1, from the profile it gives 0,
        // except for ProjectHdrCustom, where the profile also gives 1.
        if (row_ || index == text::keyProjectHdrCustom)
            return *v != 0 ? 1 : 0;
        return *v == 1 ? 1 : 0;
    }
    std::optional<uint16_t> u16(int index) const {
        auto v = i32(index);
        // Signed and unsigned spellings of a 16-bit word are both accepted, so -1 and 65535 each
        // become 0xFFFF. Anything outside -32768 to 65535 is refused rather than truncated by the
        // cast.
        if (!v || *v < -32768 || *v > 0xFFFF)
            return std::nullopt;
        return static_cast<uint16_t>(*v);
    }
    std::optional<uint8_t> u8(int index, int lo = 0, int hi = 255) const {
        auto v = i32(index);
        if (!v || *v < lo || *v > hi)
            return std::nullopt;
        return static_cast<uint8_t>(*v);
    }
    // The value is stored but could not be read as it must be (got is what
    // the reader made of it): it is skipped, leaving its fields as they were.
    template <typename T>
    bool unreadable(int index, const std::optional<T>& got) const {
        // The text is fetched again because got has lost the reason for its failure. A range
        // failure in u8() counts as unreadable too: the text exists, but no value came of it.
        return !got && text(index).has_value();
    }

private:
    const ProjectDefaultsRow* row_;
    const Profile& profile_;
};

// Fixed-width numeric fields separated by one character: "ddd,ddd,...".
std::optional<std::vector<int>> parseFields(const std::string& text, size_t count) {
    std::vector<int> out;
    out.reserve(count);
    size_t pos = 0;
    for (size_t i = 0; i < count; ++i) {
        // Too few fields fail the whole parse. With "025,025" and a count of 3, the second field
        // ends at 7 and pos becomes 8, past the size of 7, so nothing is returned. Text after the
        // last wanted field is ignored.
        if (pos >= text.size())
            return std::nullopt;
        size_t end = text.find(',', pos);
        // The last field has no comma after it and runs to the end of the text. Splitting goes by
        // the commas, so a field need not be exactly three digits wide.
        if (end == std::string::npos)
            end = text.size();
        auto v = parseProfileInt(std::string_view(text).substr(pos, end - pos));
        if (!v)
            return std::nullopt;
        out.push_back(*v);
        pos = end + 1;
    }
    return out;
}

std::string formatFields(const std::vector<int>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        char buf[16];
        // Values are padded with zeros to three digits, so 25 and 7 become "025,007". Larger
        // numbers simply take more digits, and even a comma with the longest 32-bit int fits the
        // 16 bytes.
        std::snprintf(buf, sizeof buf, i ? ",%3.3d" : "%3.3d", values[i]);
        out += buf;
    }
    return out;
}

void setBit(uint8_t& byte, uint8_t bit, bool on) {
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// The header options byte for a stored ProjectHdrDefaultLayout: a kind 0-2,
// with or without the number-width flag (0x80, or 240 added as it is stored).
std::optional<uint8_t> headerOptionsFromStored(uint8_t v) {
    if (v <= 2)
        return v;
    if (v >= 0x80 && v <= 0x82)
        return v;
    // The stored form adds 240, so the kind is recovered by subtraction before the flag is set:
    // 240 gives 0x80.
    if (v >= 240 && v <= 242)
        return static_cast<uint8_t>(0x80 | (v - 240));
    // Other numbers, such as 3 or 200, give nothing, and applyProjectDefaults then keeps the
    // header options it already had.
    return std::nullopt;
}

// An item record from its 8 stored fields, or nothing when one is out of range.
std::optional<HdrLayoutItem> itemFromFields(const HdrLayoutItem& current,
                                            const std::vector<int>& f) {
    // This check comes first because f[0] is used as a table index below and the other fields are
    // cast to bytes. The caller must pass exactly the eight fields that parseFields(text, 8)
    // delivers.
    for (int v : f)
        if (v < 0 || v > 255)
            return std::nullopt;
    if (f[0] >= static_cast<int>(tables::headerItemSlots.size()))
        return std::nullopt;
    HdrLayoutItem it = current;
    // Only the low four bits come from the stored number, by way of the table. The high four bits
    // are not part of the stored text and are carried over from the current item.
    it.code = static_cast<uint8_t>((it.code & 0xF0) | (tables::headerItemSlots[f[0]] & 0x0F));
    it.reserved1 = static_cast<uint8_t>(f[1]);
    it.gap = static_cast<uint8_t>(f[2]);
    it.align = static_cast<uint8_t>(f[3]);
    it.firstCol = static_cast<uint8_t>(f[4]);
    it.firstRow = static_cast<uint8_t>(f[5]);
    it.lastCol = static_cast<uint8_t>(f[6]);
    it.lastRow = static_cast<uint8_t>(f[7]);
    // The geometry is judged on the finished copy, so a refused item leaves the layout's own
    // record untouched instead of half updated.
    if (!text::hdrItemFitsGrid(it) || it.gap > kLongestLine)
        return std::nullopt;
    return it;
}

std::string itemText(const HdrLayoutItem& it) {
    // The table is applied here and again in itemFromFields, so a number survives writing and
    // reading only if the table is its own inverse. Codes past the end of the table are written as
    // they are.
    int number = it.code & 0x0F;
    if (number < static_cast<int>(tables::headerItemSlots.size()))
        number = tables::headerItemSlots[number];
    return formatFields({number, it.reserved1, it.gap, it.align, it.firstCol, it.firstRow,
                         it.lastCol, it.lastRow});
}

std::string_view name(int index) { return text::projectPropertyKey(index); }

}  // namespace

ProjectHeader builtInProjectHeader() {
    ProjectHeader h;
    h.kind = 0;
    h.language = 0;
    h.setTitle("");
    h.headerOptions = 0;
    // The header keeps its layout as bytes. The defaults are therefore set on a HdrLayout and
    // converted, the same form that applyProjectDefaults unpacks and packs again.
    HdrLayout layout;
    text::setHdrLayoutDefaults(layout);
    h.layout = layout.toBytes();
    h.margins = {25, 25, 25, 25};
    h.locOptions = 7;
    h.defaultFormat = SectionFormat::defaults();
    h.reserved580 = 0;
    h.reserved582 = 10;
    h.reserved584 = 2;
    return h;
}

std::string formatTabBlock(const std::array<uint8_t, 28>& tabs) {
    std::vector<int> f;
    for (int i = 0; i <= 14; ++i)
        f.push_back(tabs[i]);
    // The 13 high nibbles all come before the 13 low ones, which with the 15 whole bytes makes 41
    // fields. A byte 15 of 0x3A puts "003" in field 15 and "010" in field 28, counting from 0.
    for (int i = 15; i <= 27; ++i)
        f.push_back(tabs[i] >> 4);
    for (int i = 15; i <= 27; ++i)
        f.push_back(tabs[i] & 0x0F);
    return formatFields(f);
}

std::optional<std::array<uint8_t, 28>> parseTabBlock(const std::string& text) {
    // A text with fewer than 41 readable fields is refused as a whole, so a tab block is never
    // partly taken over.
    auto f = parseFields(text, 41);
    if (!f)
        return std::nullopt;
    std::array<uint8_t, 28> tabs{};
    for (int i = 0; i < 41; ++i) {
        const int v = (*f)[i];
        // Bytes 0 and 1 are whole bytes, 2-14 columns of a line, the rest nibbles.
        const int hi = i < 2 ? 255 : i < 15 ? kLongestLine : 15;
        if (v < 0 || v > hi)
            return std::nullopt;
    }
    for (int i = 0; i <= 14; ++i)
        tabs[i] = static_cast<uint8_t>((*f)[i]);
    // Fields 15+k and 28+k are the two halves of one byte: 3 and 10 give 0x3A again. The limit of
    // 15 checked above keeps the low half from spilling into the high one.
    for (int k = 0; k < 13; ++k)
        tabs[15 + k] = static_cast<uint8_t>(((*f)[15 + k] << 4) | (*f)[28 + k]);
    return tabs;
}

// Values outside the paragraph format simply stay as they were when missing or unusable. The
// format settings also carry an own bit, which an absent value clears. The header should therefore
// already hold sensible contents, such as those of builtInProjectHeader(), before this runs.
void applyProjectDefaults(ProjectHeader& h, const ProjectDefaultsRow* row,
                          const Profile& profile) {
    const Values v(row, profile);

    if (auto x = v.u16(text::keyProjectPFlagsSet))
        h.pFlagsSet = *x;
    if (auto x = v.u16(text::keyProjectPFlagsValues))
        h.pFlagsValues = *x;
    if (auto t = v.text(text::keyProjectBM)) {
        auto f = parseFields(*t, 4);
        // The four margins are taken together or not at all, so one field outside 0 to 0x7FFF
        // leaves all of them unchanged.
        if (f && std::all_of(f->begin(), f->end(), [](int m) { return m >= 0 && m <= 0x7FFF; }))
            for (int i = 0; i < 4; ++i)
                h.margins[i] = static_cast<uint16_t>((*f)[i]);
    }

    SectionFormat& fmt = h.defaultFormat;
    // Without a stored mask all the own bits count as allowed. A stored 0x18 lets only width and
    // font through: size and tabs then lose their own bit even if values for them are stored.
    const int32_t mask = v.i32(text::keyProjectSFFlags).value_or(0xFFFF);
    // An absent value (or one the mask excludes) removes the project's own
    // setting; a stored value that cannot be read leaves it as it was.
    if (mask & kOwnJust) {
        const auto j = v.boolean(text::keyProjectSFJust);
        if (j) {
            setBit(fmt.flags, kJustified, *j != 0);
            setBit(fmt.flags, kOwnJust, true);
        } else if (!v.unreadable(text::keyProjectSFJust, j)) {
            setBit(fmt.flags, kOwnJust, false);
        }
    }
    auto width = v.i32(text::keyProjectSFDocWidth);
    // Resetting an out-of-range width makes it look like a failed read. A stored 70000 thus
    // reaches unreadable() below and, if the mask allows width, leaves both the width and its own
    // bit alone.
    if (width && (*width < 1 || *width > 0x7FFF))
        width.reset();
    if (width && (mask & kOwnWidth)) {
        // The top bit of the width word is not part of the stored width and is preserved.
        // writeProjectDefaults masks it off for the same reason.
        fmt.width = static_cast<uint16_t>((fmt.width & 0x8000) | *width);
        setBit(fmt.flags, kOwnWidth, true);
    } else if (!(mask & kOwnWidth) || !v.unreadable(text::keyProjectSFDocWidth, width)) {
        setBit(fmt.flags, kOwnWidth, false);
    }
    auto font = v.text(text::keyProjectSFDefFont);
    // An empty font name counts as no font of its own. Text needs no conversion, so there is no
    // unreadable case here, and every other outcome clears the own bit.
    if (font && !font->empty() && (mask & kOwnFont)) {
        fmt.fontName = makeField(font->substr(0, kFontNameMax), 31);
        setBit(fmt.flags, kOwnFont, true);
    } else {
        setBit(fmt.flags, kOwnFont, false);
    }
    auto size = v.u8(text::keyProjectSFDefFontSize, 1, 255);
    if (size && (mask & kOwnSize)) {
        fmt.fontSize = *size;
        setBit(fmt.flags, kOwnSize, true);
    } else if (!(mask & kOwnSize) || !v.unreadable(text::keyProjectSFDefFontSize, size)) {
        setBit(fmt.flags, kOwnSize, false);
    }
    auto tisText = v.text(text::keyProjectSFTIS);
    auto tabs = tisText ? parseTabBlock(*tisText) : std::nullopt;
    if (tabs && (mask & kOwnTabs)) {
        fmt.tabs = *tabs;
        setBit(fmt.flags, kOwnTabs, true);
    } else if (!(mask & kOwnTabs) || !v.unreadable(text::keyProjectSFTIS, tabs)) {
        setBit(fmt.flags, kOwnTabs, false);
    }

    if (auto b = v.boolean(text::keyProjectLOCPrintDivTitles))
        setBit(h.locOptions, 0x01, *b != 0);
    if (auto b = v.boolean(text::keyProjectLOCPrintDivNbrs))
        setBit(h.locOptions, 0x02, *b != 0);
    if (auto b = v.boolean(text::keyProjectLOCULDivTitles))
        setBit(h.locOptions, 0x04, *b != 0);
    if (auto t = v.text(text::keyProjectLOCNumberSuffix))
        h.locSuffix = makeField(t->substr(0, kSuffixMax), 4);

    if (auto x = v.u8(text::keyProjectHdrDefaultLayout))
        if (auto opts = headerOptionsFromStored(*x))
            h.headerOptions = *opts;
    if (auto b = v.boolean(text::keyProjectHdrCustom))
        h.customHeader = static_cast<uint8_t>(*b);

    HdrLayout layout = HdrLayout::fromBytes(h.layout.data());
    // The kind is settled before the counts and single items below, because setHdrLayoutItems
    // would otherwise overwrite items just read. It is skipped when the kind is unchanged, which
    // keeps the header's existing items as the base.
    if (auto kind = v.i32(text::keyProjectHdrCustomLayout); kind && *kind >= 0 && *kind <= 2)
        if (layout.kind != *kind)
            text::setHdrLayoutItems(layout, static_cast<uint8_t>(*kind), false);
    // The line style sits in bits 1 and 2 of the flags, so the table's code is shifted by one and
    // the other bits are kept. A code of 2 would be stored as 0x04.
    if (auto u = v.i32(text::keyProjectHdrCustomUnderlines); u && *u >= 0 && *u <= 3)
        layout.flags = static_cast<uint8_t>((layout.flags & ~0x06) |
                                            (tables::headerLineStyleCodes[*u] << 1));
    if (auto x = v.u8(text::keyProjectHdrCustomLines, 1, text::kHdrGridLines))
        layout.rows = *x;
    if (auto x = v.u8(text::keyProjectHdrCustomColumns, 1, kLongestLine))
        layout.columns = *x;
    if (auto x = v.u8(text::keyProjectHdrCustomRevision))
        layout.revision = *x;
    if (auto x = v.u8(text::keyProjectHdrCustomItems, 0, text::kHdrLayoutItemSlots))
        layout.itemCount = *x;
    // Items are numbered from 1 and their keys are consecutive, so item 3 uses the first key plus
    // 2. Every slot is tried whatever itemCount says. A missing, empty or malformed text leaves
    // that item as the layout had it.
    for (int n = 1; n <= text::kHdrLayoutItemSlots; ++n) {
        auto t = v.text(text::keyProjectHdrCustomItem1 + n - 1);
        if (!t || t->empty())
            continue;
        auto f = parseFields(*t, 8);
        if (!f)
            continue;
        if (auto it = itemFromFields(*layout.item(n), *f))
            *layout.item(n) = *it;
    }
    // The work above was done on an unpacked copy, so none of the layout values reach the header
    // until this line.
    h.layout = layout.toBytes();
}

void applyRegistryProjectDefaults(ProjectHeader& header, const Profile& profile) {
    applyProjectDefaults(header, nullptr, profile);
}

int applyDatabaseProjectDefaults(ProjectHeader& header, ProjectDefaultsSource& source) {
    ProjectDefaultsRead r = source.readFirstRow();
    if (!r.opened) {
        // In the interface language, as every other text the user sees.
        const bool french = platform::numberedStrings().language() == platform::Language::French;
        // The literals are split after \xa9 because a hex escape takes in every hex digit that
        // follows. Unsplit, the "fa" of "faut" and the "e" of "es" would become part of the
        // escape.
        std::string text = french ? "Les valeurs par d\xc3\xa9" "faut des nouveaux projets n'ont pas pu \xc3\xaatre lues "
                                    "dans la source de donn\xc3\xa9" "es \"KRVEditSystemDefaults\"."
                                  : "The defaults for new projects could not be read from the data source "
                                    "\"KRVEditSystemDefaults\".";
        if (!r.diagnostic.empty())
            text += "\n" + r.diagnostic;
        platform::messageSink().messageBox(
            {text, "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
        return -1;
    }
    if (!r.first)
        return 0;
    // With a row given, Values does not read the profile. This empty one only fills the required
    // reference parameter.
    MemoryProfile unused;
    applyProjectDefaults(header, &*r.first, unused);
    return 1;
}

bool writeProjectDefaults(const ProjectHeader& h, Profile& p) {
    const char* S = SYSIO::kProjectSection;
    bool ok = true;
    // Results are gathered with &= rather than &&, so a failed write does not stop the later ones
    // and the result still reports the failure.
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectPFlagsSet), h.pFlagsSet);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectPFlagsValues), h.pFlagsValues);
    ok &= writeProfileTextIfChanged(
        p, S, name(text::keyProjectBM), formatFields({h.margins[0], h.margins[1], h.margins[2], h.margins[3]}));

    const SectionFormat& f = h.defaultFormat;
    // A setting without its own bit is deleted rather than written. Reading the profile back then
    // finds no value and clears the bit again, where a leftover value would turn the setting on.
    if (f.flags & kOwnJust)
        ok &= writeProfileBoolIfChanged(p, S, name(text::keyProjectSFJust), (f.flags & kJustified) ? 1 : 0);
    else
        ok &= deleteProfileValue(p, S, name(text::keyProjectSFJust));
    if (f.flags & kOwnWidth)
        ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectSFDocWidth), f.width & 0x7FFF);
    else
        ok &= deleteProfileValue(p, S, name(text::keyProjectSFDocWidth));
    if (f.flags & kOwnFont)
        ok &= writeProfileTextIfChanged(p, S, name(text::keyProjectSFDefFont), f.fontText());
    else
        ok &= deleteProfileValue(p, S, name(text::keyProjectSFDefFont));
    if (f.flags & kOwnSize)
        ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectSFDefFontSize), f.fontSize);
    else
        ok &= deleteProfileValue(p, S, name(text::keyProjectSFDefFontSize));
    if (f.flags & kOwnTabs)
        ok &= writeProfileTextIfChanged(p, S, name(text::keyProjectSFTIS), formatTabBlock(f.tabs));
    else
        ok &= deleteProfileValue(p, S, name(text::keyProjectSFTIS));

    ok &= writeProfileBoolIfChanged(p, S, name(text::keyProjectLOCPrintDivTitles), (h.locOptions & 0x01) ? 1 : 0);
    ok &= writeProfileBoolIfChanged(p, S, name(text::keyProjectLOCPrintDivNbrs), (h.locOptions & 0x02) ? 1 : 0);
    ok &= writeProfileBoolIfChanged(p, S, name(text::keyProjectLOCULDivTitles), (h.locOptions & 0x04) ? 1 : 0);
    ok &= writeProfileTextIfChanged(p, S, name(text::keyProjectLOCNumberSuffix), fieldText(h.locSuffix));

    int defaultLayout = 0;
    // Options 0 are stored as 0. Otherwise the low three bits become 1 or 2, and the 0x80 flag
    // adds 240, so 0x82 is stored as 242.
    if (h.headerOptions != 0)
        defaultLayout = ((h.headerOptions & 0x07) <= 1 ? 1 : 2) + ((h.headerOptions & 0x80) ? 240 : 0);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrDefaultLayout), defaultLayout);

    const HdrLayout layout = HdrLayout::fromBytes(h.layout.data());
    ok &= writeProfileBoolIfChanged(p, S, name(text::keyProjectHdrCustom), h.customHeader);
    // Kinds above 1 are stored as 2, since the reader accepts only 0 to 2.
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomLayout), layout.kind > 1 ? 2 : layout.kind);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomUnderlines),
                                   tables::headerLineStyleCodes[layout.lineStyle()]);
    int lines;
    // The line count is taken from the item geometry, with both end rows included: rows 1 to 4
    // make 4 lines. The KRV family measures item 1 alone, while the others span from the first row
    // of item 5 to the last row of item 6.
    if (layout.family() == text::kHdrFamilyKRV)
        lines = layout.item(1)->lastRow - layout.item(1)->firstRow + 1;
    else
        lines = layout.item(6)->lastRow - layout.item(5)->firstRow + 1;
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomLines), lines);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomColumns), layout.columns);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomRevision), layout.revision);
    ok &= writeProfileIntIfChanged(p, S, name(text::keyProjectHdrCustomItems), layout.itemCount);
    for (int n = 1; n <= text::kHdrLayoutItemSlots; ++n) {
        const std::string_view key = name(text::keyProjectHdrCustomItem1 + n - 1);
        // Items beyond the count are deleted, because the reader tries every slot and would
        // otherwise pick up items left from a longer layout.
        if (n <= layout.itemCount)
            ok &= writeProfileTextIfChanged(p, S, key, itemText(*layout.item(n)));
        else
            ok &= deleteProfileValue(p, S, key);
    }
    return ok;
}

// ---- SYSIO's project defaults ------------------------------------------------

int SYSIO::storeProjectAsDefaults(ProjectHeader& header) {
    bool ok = writeProjectDefaults(header, profile_);
    ok &= profile_.flush();
    // The word is cleared whether or not the writes succeeded. The slot version of this operation
    // notices the change and marks the header dirty.
    header.reserved484 = 0;
    return ok ? 1 : 0;
}

int SYSIO::saveProjectDefaults(const ProjectHeader* header) {
    const ProjectHeader builtIn = builtInProjectHeader();
    // Null selects the built-in header. Unlike storeProjectAsDefaults, this leaves the given
    // header unchanged, its word at 484 included.
    bool ok = writeProjectDefaults(header ? *header : builtIn, profile_);
    ok &= profile_.flush();
    return ok ? 1 : 0;
}

int SYSIO::projectMatchesDefaults(ProjectHeader* header) {
    ProjectHeader built = builtInProjectHeader();
    applyProjectDefaults(built, nullptr, profile_);
    ProjectHeader builtIn = builtInProjectHeader();
    ProjectHeader& compared = header ? *header : builtIn;
    // Kind, language, title and the read-only mark belong to the single project and are not among
    // the stored defaults. Copying them over keeps them from counting as differences.
    built.kind = compared.kind;
    built.language = compared.language;
    built.title = compared.title;
    built.readOnly = compared.readOnly;
    if (compared.headerOptions != 0)
        built.headerOptions = static_cast<uint8_t>(((compared.headerOptions & 0x07) <= 1 ? 1 : 2) |
                                                   (compared.headerOptions & 0x80));
    // This precedes the comparison so that the word's old value has no part in it. With a null
    // header, only the local built-in copy is changed.
    compared.reserved484 = 0;
    return writeProjectHeader(built) == writeProjectHeader(compared) ? 1 : 0;
}

}  // namespace orvalin::store
