/*
 * Exercises the section format line, the bytes 0 and 3 followed by printable values that can stand
 * at the head of a section's text, and the SectionFormat built from it. Free-function tests go
 * from text to a 96-byte line array, on to a SectionFormat and back, then cover how project,
 * section and override formats combine. The fixture tests repeat this against a real project in a
 * temporary folder, through one KRVPIO and one slot. Two conventions run through them: byte 23 of
 * a line is '!' when it carries a format and 'U' when not, and bit 7 of SectionFormat flags says
 * the same for the struct.
 */
#include "store/projectfile/SectionFormats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// Takes a raw slice, so NUL and 0xFE bytes take part in comparisons. There is no bounds check:
// from + n must stay within the 96 bytes of the line.
std::string bytes(const FormatLineBytes& l, size_t from, size_t n) {
    return std::string(reinterpret_cast<const char*>(l.data()) + from, n);
}

// A long-form line as the editor writes it: 62 bytes of values, the font
// name, its NUL, CR LF.
std::string longFormLine(std::string_view font) {
    FormatLineBytes l = defaultFormatLine();
    // The default line carries 'U' here. Parsing puts '!' in this byte, so text built with 'U'
    // would not compare equal when it is written back.
    l[23] = '!';
    // The length is fixed by the font: 62 + 11 + 1 + 2 = 76 for "Courier New", 65 for an empty
    // name, and 96 for a name of 31 characters, which fills the line array exactly.
    std::string t(reinterpret_cast<const char*>(l.data()), 62);
    t.append(font);
    t.push_back('\0');
    t += "\r\n";
    return t;
}

std::string shortFormLine() {
    FormatLineBytes l = defaultFormatLine();
    l[23] = '!';
    // Stops before the bytes from 46 on, which hold the second set of tab values, the font size
    // and the font name. With CR LF the text is 48 bytes.
    return std::string(reinterpret_cast<const char*>(l.data()), 46) + "\r\n";
}

}  // namespace

TEST(SectionFormats, DefaultLineHoldsTheTableValues) {
    const FormatLineBytes l = defaultFormatLine();
    EXPECT_EQ(l[0], 0);
    EXPECT_EQ(l[1], 3);
    // Numbers are stored with 32 added, which keeps them printable: '6' is 54, column 22, and 'h'
    // is 104, column 72.
    EXPECT_EQ(bytes(l, 2, 4), "!!6 ");
    // 54, 59, ... capped at 104 ("h"); stops 14 and 15 repeat stop 13.
    EXPECT_EQ(bytes(l, 6, 15), "6;@EJOTY^chhhhh");
    EXPECT_EQ(bytes(l, 21, 9), "h!U ! ! #");
    EXPECT_EQ(bytes(l, 30, 15), "!" + std::string(14, ' '));
    EXPECT_EQ(l[45], ' ');
    EXPECT_EQ(bytes(l, 46, 15), "!" + std::string(14, ' '));
    // '+' is 43, so the default font size is 11.
    EXPECT_EQ(l[61], '+');
    EXPECT_EQ(bytes(l, 62, 34), std::string(34, '\0'));
}

// The return value is the count of text bytes taken by the line, which is where the body starts.
// The two forms are told apart by where the first CR stands: at 63 or later, but within 96 bytes,
// it is a long form; otherwise 48 bytes are taken, or fewer if the text ends sooner.
TEST(SectionFormats, ParseGivesUsedBytesForEachForm) {
    struct Case {
        const char* name;
        std::string text;
        size_t used;
        uint8_t byte23;
    };
    const std::string body = "\x16" "PART 1 GENERAL\r\n";
    const Case cases[] = {
        {"no format line", "\x16" "TEXT\r\n", 0, 'U'},
        {"code byte 0 without 3", std::string("\0\x05" "abc\r\n", 7), 0, 'U'},
        {"short form", shortFormLine() + body, 48, '!'},
        {"long form Courier New", longFormLine("Courier New") + body, 76, '!'},
        {"long form empty font", longFormLine("") + body, 65, '!'},
        // A CR before position 63 is a short form, whatever follows it.
        {"CR at 30", std::string("\0\x03", 2) + std::string(28, '!') + "\r\n" + std::string(40, 'x'), 48, '!'},
        // Only what the text holds is read.
        {"cut short", std::string("\0\x03!!6", 5), 5, '!'},
        {"long form with no CR within 96", std::string("\0\x03", 2) + std::string(200, '!'), 48, '!'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatLineBytes line = defaultFormatLine();
        line[40] = 'Q';  // kept when the text has no line
        EXPECT_EQ(parseFormatLine(line, c.text), c.used);
        // The parse sets this mark itself: the "cut short" text has only 5 bytes, yet the 'U' of
        // the default line has become '!'.
        EXPECT_EQ(line[23], c.byte23);
        if (c.used == 0) {
            EXPECT_EQ(line[40], 'Q');
        }
    }
}

TEST(SectionFormats, LongFormFillsFromCrWithFE) {
    FormatLineBytes line{};
    const std::string text = longFormLine("Courier New") + "rest";
    ASSERT_EQ(parseFormatLine(line, text), 76u);
    // The NUL after the name is kept but the CR LF is not: the CR stood at 62 + 12 = 74, and the
    // fill runs from there to the end, 96 - 74 = 22 bytes.
    EXPECT_EQ(bytes(line, 62, 12), std::string("Courier New\0", 12));
    EXPECT_EQ(bytes(line, 74, 22), std::string(22, '\xFE'));
    FormatLineBytes shortLine{};
    ASSERT_EQ(parseFormatLine(shortLine, shortFormLine()), 48u);
    EXPECT_EQ(bytes(shortLine, 46, 50), std::string(50, '\0'));
}

TEST(SectionFormats, LinesWrittenBackByteForByte) {
    const std::string lines[] = {shortFormLine(), longFormLine("Courier New"), longFormLine("Arial"),
                                 longFormLine(""), longFormLine(std::string(31, 'F'))};
    for (const std::string& text : lines) {
        SCOPED_TRACE(text.size());
        FormatLineBytes line{};
        // Requires the whole text to be consumed, so the comparison below covers the complete line
        // and not just a prefix.
        ASSERT_EQ(parseFormatLine(line, text), text.size());
        EXPECT_EQ(formatLineText(line), text);
        // Through the SectionFormat and back as well.
        SectionFormat f;
        ASSERT_EQ(formatFromLine(f, line, 66), 1);
        FormatLineBytes again = line;
        lineFromFormat(again, f);
        // Byte 46 is 0 after parsing a short form, so this limits the comparison through
        // SectionFormat to long forms. The short form is checked only by the direct write above.
        if (line[46] != 0) {
            EXPECT_EQ(formatLineText(again), text);
        }
    }
}

TEST(SectionFormats, UnmarkedOrForeignBytesWriteNoLine) {
    FormatLineBytes line = defaultFormatLine();
    EXPECT_EQ(formatLineText(line), "");  // "U"
    FormatLineBytes zero{};
    EXPECT_EQ(formatLineText(zero), "");  // a record written without any line
    // A font name without NUL is bounded by its field.
    line[23] = '!';
    // Fills all 34 bytes from 62 to 95, leaving no terminator to stop at. The text must still come
    // out no longer than the line array.
    std::fill(line.begin() + 62, line.end(), uint8_t('N'));
    EXPECT_EQ(formatLineText(line).size(), 96u);
}

TEST(SectionFormats, WidthRoundsToColumns) {
    struct Case {
        uint16_t width;
        uint8_t byte21;
    };
    // A width of 660 is 72 columns, so columns are width * 72 / 660, rounded to nearest: 664 gives
    // 72.4 and stays at 72, 665 gives 72.5 and becomes 73. The top bit of width is not part of the
    // number and must be dropped before the conversion.
    const Case cases[] = {{660, 'h'}, {665, 'h' + 1}, {664, 'h'}, {0, ' '}, {0x8000 | 660, 'h'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SectionFormat f = SectionFormat::defaults();
        f.width = c.width;
        FormatLineBytes l = defaultFormatLine();
        lineFromFormat(l, f);
        EXPECT_EQ(l[21], c.byte21);
        EXPECT_EQ(l[23], '!');
    }
}

TEST(SectionFormats, FormatFromLineReadsEveryField) {
    FormatLineBytes l{};
    ASSERT_GT(parseFormatLine(l, longFormLine("Arial")), 0u);
    l[5] = '!';
    l[45] = '!';
    // The lower and upper halves of one tabs byte travel separately: 5 at 30 + 2 and 9 at 46 + 2
    // join as 0x95 in tabs[15 + 2].
    l[30 + 2] = 32 + 5;
    l[46 + 2] = 32 + 9;
    l[61] = 32 + 12;
    SectionFormat f;
    // Starts with all bits set to show that only bit 6 is touched. It works in reverse: "!!" at
    // bytes 2 and 3 clears it, giving 0xBF, while a set bit is written as two spaces.
    f.auxFlags = 0xFF;
    EXPECT_EQ(formatFromLine(f, l, 0), 1);
    EXPECT_EQ(f.width, 660);
    EXPECT_EQ(f.fontText(), "Arial");
    EXPECT_EQ(f.fontSize, 12);
    EXPECT_EQ(f.auxFlags, 0xBF);
    EXPECT_EQ(f.flags, 0x83);
    EXPECT_EQ(f.tabs[2], 22);
    EXPECT_EQ(f.tabs[1], 3);
    EXPECT_EQ(f.tabs[17], 0x95);
    // The third argument scales the width: the same 72 columns give 330 with 33, and 0 gives the
    // same 660 that 66 stands for.
    EXPECT_EQ(formatFromLine(f, l, 33), 1);
    EXPECT_EQ(f.width, 330);
    // A short form has no font part; "U" gives no format.
    FormatLineBytes s{};
    parseFormatLine(s, shortFormLine());
    // Reuses f on purpose. The Arial name, size 12 and 0x95 left by the earlier calls must be
    // cleared, not kept, when the line has no font part.
    EXPECT_EQ(formatFromLine(f, s, 66), 1);
    EXPECT_EQ(f.fontText(), "");
    EXPECT_EQ(f.fontSize, 0);
    EXPECT_EQ(f.tabs[17], 0);
    s[23] = 'U';
    EXPECT_EQ(formatFromLine(f, s, 66), 0);
    // A caller that ignores the return value can still tell from bit 7 that the struct holds no
    // format.
    EXPECT_EQ(f.flags & 0x80, 0);
}

TEST(SectionFormats, LineFromFormatCapsStopsAndMarksAux) {
    SectionFormat f = SectionFormat::defaults();
    f.width = 330;  // 36 columns: every stop beyond it is capped
    f.auxFlags = 0x40;
    f.flags = 0x83;
    // The reverse of the split seen when reading: 0xA7 puts 7 at byte 30 and 10 at byte 46, each
    // with 32 added.
    f.tabs[15] = 0xA7;
    FormatLineBytes l = defaultFormatLine();
    lineFromFormat(l, f);
    EXPECT_EQ(l[21], 36 + 32);
    EXPECT_EQ(l[6], 54);
    // The default stops are at columns 22, 27, 32 and 37. The fourth lies beyond 36 and is pulled
    // back to it, while the first stays at 22 + 32 = 54.
    EXPECT_EQ(l[9], 36 + 32);
    EXPECT_EQ(l[19], l[18]);
    EXPECT_EQ(l[20], l[18]);
    EXPECT_EQ(bytes(l, 2, 2), "  ");
    EXPECT_EQ(l[5], '!');
    EXPECT_EQ(l[45], '!');
    EXPECT_EQ(l[30], 7 + 32);
    EXPECT_EQ(l[46], 10 + 32);
    f.flags = 0;
    FormatLineBytes u = defaultFormatLine();
    u[23] = '!';
    lineFromFormat(u, f);
    // Without bit 7 the line is actively unmarked, even though it came in with '!', so
    // formatLineText then writes nothing for it.
    EXPECT_EQ(u[23], 'U');
}

TEST(SectionFormats, EffectiveFormatTakesWhatTheSectionDoesNotHold) {
    SectionFormat project = SectionFormat::defaults();
    project.auxFlags = 0x44;
    project.fontName = makeField("Arial", 31);
    project.fontSize = 10;
    project.width = 700;

    SectionFormat own{};
    own.flags = 0x7F;  // values without bit 7 count for nothing
    own.width = 1;
    SectionFormat out;
    effectiveFormat(out, project, own);
    SectionFormat expected = project;
    // The project's auxFlags are not inherited; the result has them cleared, whereas width, font
    // and size come through.
    expected.auxFlags = 0;
    EXPECT_EQ(out, expected);

    SectionFormat prefilled = SectionFormat::defaults();
    prefilled.width = 123;
    SectionFormat none{};
    SectionFormat out2 = prefilled;
    // Neither format has bit 7 here, so the output must be left as the caller filled it. Callers
    // can rely on this to supply a fallback.
    effectiveFormat(out2, none, own);
    EXPECT_EQ(out2, prefilled);

    // Own font bit but an empty name: the project's font and size.
    own = SectionFormat::defaults();
    own.flags = 0x80 | kOwnFont | kOwnSize | kOwnWidth;
    own.fontName = std::string(31, '\0');
    own.fontSize = 20;
    own.width = 500;
    effectiveFormat(out, project, own);
    EXPECT_EQ(out.fontText(), "Arial");
    // Size goes with the font name: 20 is ignored despite kOwnSize because the name is empty, and
    // counts once the name is "Times". Width is judged on its own.
    EXPECT_EQ(out.fontSize, 10);
    EXPECT_EQ(out.width, 500);
    own.fontName = makeField("Times", 31);
    effectiveFormat(out, project, own);
    EXPECT_EQ(out.fontText(), "Times");
    EXPECT_EQ(out.fontSize, 20);
}

// With no override there is nothing to compare against, so the line's values replace the entry's
// without any own bits being set. A line lacking bit 7 must leave the entry alone.
TEST(SectionFormats, MergeWithoutOverrideTakesTheLine) {
    SectionFormat entry = SectionFormat::defaults();
    SectionFormat line = SectionFormat::defaults();
    line.flags = 0x83;
    line.width = 550;
    line.fontName = makeField("Arial", 31);
    line.fontSize = 9;
    line.tabs[2] = 5;
    mergeLineIntoEntryFormat(entry, nullptr, line);
    EXPECT_EQ(entry.flags, 0x83);  // values, not the section's own
    EXPECT_EQ(entry.width, 550);
    EXPECT_EQ(entry.fontText(), "Arial");
    EXPECT_EQ(entry.fontSize, 9);
    EXPECT_EQ(entry.tabs[2], 5);

    SectionFormat unchanged = entry;
    line.flags = 0x03;  // no format in the line
    mergeLineIntoEntryFormat(entry, nullptr, line);
    EXPECT_EQ(entry, unchanged);
}

// The entry ends up as the override plus the line's differences, and each difference also sets its
// own bit. Those bits later decide which values effectiveFormat takes from the section.
TEST(SectionFormats, MergeWithOverrideMarksWhatDiffers) {
    SectionFormat o = SectionFormat::defaults();
    SectionFormat line = o;
    SectionFormat entry{};
    mergeLineIntoEntryFormat(entry, &o, line);
    EXPECT_EQ(entry, o);  // the line says what the override says: nothing own

    line.flags = 0x82;
    line.width = 600;
    line.fontSize = 14;
    line.tabs[5] = 40;
    // Tab values start at tabs[2], so index 13 is stop 12. The 99 is dropped, and kOwnTabs below
    // is due to tabs[5] alone.
    line.tabs[13] = 99;  // stops 11 to 13 come from the override
    mergeLineIntoEntryFormat(entry, &o, line);
    EXPECT_EQ(entry.flags, 0x80 | kFormatJustified | kOwnJustification | kOwnWidth | kOwnSize | kOwnTabs);
    EXPECT_EQ(entry.width, 600);
    EXPECT_EQ(entry.tabs[5], 40);
    EXPECT_EQ(entry.tabs[13], o.tabs[13]);

    // A kept width is not changed by a line.
    SectionFormat keep = o;
    // The top bit marks the width as kept: the line's 600 is neither copied nor recorded as the
    // section's own.
    keep.width = 0x8000 | 660;
    mergeLineIntoEntryFormat(entry, &keep, line);
    EXPECT_EQ(entry.width, 0x8000 | 660);
    EXPECT_EQ(entry.flags & kOwnWidth, 0);
}

TEST(SectionFormats, FontNamesWithoutNulCompareAsBlocks) {
    const std::string full(31, 'A');
    EXPECT_TRUE(sameFontName(full, full));
    EXPECT_FALSE(sameFontName(full, makeField(std::string(30, 'A'), 31)));
    // Comparison ends at the first NUL, so leftover bytes behind a shorter name do not make it a
    // different font. A name filling all 31 bytes has no NUL and is bounded by the field length.
    EXPECT_TRUE(sameFontName(makeField("Arial", 31), std::string("Arial\0xyz", 9) + std::string(22, 'q')));
    SectionFormat f;
    f.fontName = full;
    EXPECT_EQ(getFontName(f), full);
}

// ---- the project default and the sections --------------------------------

class SectionFormatsProject : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the project is created so that temporary files land in the test's own folder.
        // The setting outlives the fixture, which is why TearDown resets it.
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        ASSERT_EQ(io.appendEventRecord(s), 0);
        // The helpers below address group 1, so it has to exist before a test adds sections.
        ASSERT_EQ(io.appendGroup(s), 0);
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    // Appends an entry by writing to the group directly, which leaves its dirty mark clear. A mark
    // seen later therefore comes from the call under test. Width 400 and font "Old" differ from
    // the values the tests apply, so an untouched entry is recognisable.
    uint16_t add(int type, uint8_t ownFlags, bool stamped = false) {
        SectionGroup* g = io.group(s, 1);
        const unsigned n = g->entryCount() + 1u;
        SectionEntry e;
        e.descriptor.type = type;
        e.format = SectionFormat::defaults();
        e.format.flags = ownFlags;
        e.format.width = 400;
        e.format.fontName = makeField("Old", 31);
        if (stamped)
            e.stamp = makeField("2020/01/01", 20);
        g->setEntry(n, e);
        g->setEntryCount(static_cast<uint16_t>(n));
        return makeCodenum(s, 1, n);
    }
    SectionFormat format(uint16_t c) { return io.group(s, 1)->entry(decodeCodenum(c).entry).format; }
    // Entries are numbered from 1 but the dirty marks are indexed from 0.
    bool dirty(uint16_t c) { return io.groupState(s, 1)->entryDirty[decodeCodenum(c).entry - 1] != 0; }

    // Declared before io, so it is destroyed after it: the folder is still there while io shuts
    // down.
    TestFolder folder;
    KRVPIO io;
    int s = 0;
};

TEST_F(SectionFormatsProject, ChangedDefaultReachesFollowingSectionsOnly) {
    const uint16_t follows = add(0, 0);
    const uint16_t ownWidth = add(0, 0x80 | kOwnWidth);
    const uint16_t structured = add(1, 0);
    const uint16_t stamped = add(0, 0, true);
    SectionFormat& def = io.slot(s).header->defaultFormat;
    def.width = 720;
    def.fontName = makeField("Arial", 31);
    def.flags |= kFormatJustified;
    // The mask names the fields that changed. It is stored in the default's flags, but bit 0 must
    // not get in, since there it is a format value that is also read from a line.
    ASSERT_EQ(io.applyProjectFormat(s, 0x08 | 0x10 | 0x04 | 0x01), 0);
    EXPECT_EQ(def.flags, 0x80 | kFormatJustified | 0x08 | 0x10 | 0x04);  // bit 0 masked off
    EXPECT_EQ(io.slot(s).headerDirty, 1);

    EXPECT_EQ(format(follows).width, 720);
    EXPECT_EQ(getFontName(format(follows)), "Arial");
    // The section receives the format values and bit 7 but not the change mask; those bits would
    // otherwise mark the values as its own and stop it following the default.
    EXPECT_EQ(format(follows).flags, 0x80 | kFormatJustified);
    EXPECT_TRUE(dirty(follows));
    EXPECT_EQ(format(ownWidth).width, 400);
    // Own bits work field by field: this section keeps its width of 400 yet still takes the new
    // font.
    EXPECT_EQ(getFontName(format(ownWidth)), "Arial");
    EXPECT_EQ(format(structured).width, 400);
    EXPECT_FALSE(dirty(structured));
    EXPECT_EQ(format(stamped).width, 400);
    EXPECT_FALSE(dirty(stamped));
    EXPECT_EQ(io.applyProjectFormat(9, 0x08), kBadSlot);
}

TEST_F(SectionFormatsProject, TabsAreCopiedOnlyWhenTheyDiffer) {
    const uint16_t c = add(0, 0x80);
    auto tabs = format(c).tabs;
    io.setSectionTabs(c, tabs);
    // Writing identical tabs must not mark the entry as changed.
    EXPECT_FALSE(dirty(c));
    tabs[2] = 7;
    io.setSectionTabs(c, tabs);
    EXPECT_TRUE(dirty(c));
    EXPECT_EQ(format(c).tabs[2], 7);
    io.setSectionTabs(kNoSection, tabs);  // no section: nothing happens
}

TEST_F(SectionFormatsProject, ProjectLineIsTheShortForm) {
    std::array<uint8_t, 48> out{};
    io.slot(s).header->defaultFormat.flags |= kFormatFrench;
    ASSERT_EQ(io.buildProjectFormatLine(s, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[21], 'h');
    EXPECT_EQ(out[23], '!');
    EXPECT_EQ(out[45], '!');
    EXPECT_EQ(out[46], '\r');
    EXPECT_EQ(out[47], '\n');
    FormatLineBytes line{};
    // Reads the built line back through the parser: its CR at 46 comes before 63, so it is taken
    // as a short form of 48 bytes.
    EXPECT_EQ(parseFormatLine(line, std::string_view(reinterpret_cast<char*>(out.data()), 48)), 48u);
    EXPECT_EQ(io.buildProjectFormatLine(0, out), kBadSlot);
}

TEST_F(SectionFormatsProject, StoredBodyComesBackWithItsFormatLine) {
    // The record keeps the line; the read puts a fresh one built from it in front.
    const std::string text = longFormLine("Courier New") + "\x16" "BODY\r\n";
    uint32_t at = 0;
    SectionFormat f;
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, text, &f, &at), 0);
    EXPECT_EQ(f.flags & 0x80, 0x80);
    std::string back;
    // With no format passed, the line in front of the body comes from the one stored in the
    // record; the second read passes the format that was handed out on writing and must give the
    // same text.
    ASSERT_EQ(io.readSectionRecord(s, at, nullptr, nullptr, &back, nullptr), 0);
    EXPECT_EQ(back, text);
    ASSERT_EQ(io.readSectionRecord(s, at, nullptr, nullptr, &back, &f), 0);
    EXPECT_EQ(back, text);
}

TEST_F(SectionFormatsProject, EachBodyReadGetsTheLineOfItsOwnFormat) {
    // Bodies read one after the other with formats and stored lines that
    // change, come back and repeat: each read's line is built from its own.
    uint32_t longAt = 0, shortAt = 0;
    SectionFormat stored;
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, longFormLine("Courier New") + "LONG\r\n", &stored, &longAt), 0);
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, shortFormLine() + "SHORT\r\n", nullptr, &shortAt), 0);
    SectionFormat justified = stored;
    justified.flags |= kFormatJustified | kFormatFrench;
    SectionFormat arial = stored;
    arial.fontName = makeField("Arial", 31);
    arial.width = 720;
    // Without bit 7 the line is unmarked, so this read is expected to return the body alone, with
    // no format line.
    SectionFormat noValues = stored;
    noValues.flags = 0;
    const struct {
        uint32_t at;
        const SectionFormat* format;
    } reads[] = {{longAt, &stored}, {longAt, &justified}, {shortAt, &justified}, {shortAt, &stored},
                 {longAt, nullptr}, {longAt, &arial},     {longAt, &noValues},  {longAt, &stored},
                 {shortAt, nullptr}, {shortAt, &arial},   {shortAt, &arial},    {longAt, &arial}};
    // The order of reads matters: records and formats alternate and repeat, so a line left over
    // from the read before would show up as a mismatch.
    for (const auto& r : reads) {
        SCOPED_TRACE(::testing::Message() << (r.at == longAt ? "long" : "short") << " record, format "
                                          << (r.format ? getFontName(*r.format) + " " + std::to_string(r.format->flags)
                                                       : std::string("none")));
        SectionRecordHeader h;
        std::string text;
        ASSERT_EQ(io.readSectionRecord(s, r.at, &h, nullptr, &text, r.format), 0);
        // Works on a copy of the record's stored line and lays the format over it, the same two
        // steps whose result the read must deliver.
        FormatLineBytes line = h.formatLine;
        if (r.format)
            lineFromFormat(line, *r.format);
        const std::string expected = formatLineText(line) + (r.at == longAt ? "LONG\r\n" : "SHORT\r\n");
        EXPECT_EQ(text, expected);
        if (r.format) {
            std::string body;
            // The second read path has to produce the same line and body as readSectionRecord for
            // the same format.
            ASSERT_EQ(io.readSectionBody(s, r.at, nullptr, nullptr, &body, nullptr, *r.format, 1, kBodyAsStored,
                                         nullptr, 0),
                      0);
            EXPECT_EQ(body, expected);
        }
    }
}
