/*
 * Exercises the reading of line-format headers into a section's descriptor and the writing of
 * project data into the header of an open section. The plain tests build header text at fixed
 * columns, parse it and compare the descriptor, including what must stay when the header gives
 * nothing. The fixture's tests store a section, usually open it in memory, then merge, convert or
 * check in and look at the work text the store holds. A merge needs that open work text, so
 * opening comes first. Message boxes go to a scripted sink, where a test can count them.
 */
#include "store/projectfile/SectionHeaders.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/store/CommitFixture.h"

using namespace orvalin::store;
using orvalin::text::HdrDataBlock;
using orvalin::text::HdrLayout;

namespace {

// Cuts as well as fills: resize also shortens a string longer than width, so whatever is appended
// next starts at its column in both cases.
std::string pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// The leading NUL is built as a one-character string because a plain literal beginning with \0
// would convert to an empty std::string.
std::string codeLine(const std::string& s) { return std::string(1, '\0') + s + "\r\n"; }

const std::string kIdLine = codeLine("KRV-ID 011000");
const std::string kRule = "@" + std::string(72, '_') + "\r\n";
// The literal is split after \x01 because a hex escape takes in all hex digits that follow it;
// unsplit, the "1" of "1.1" would become part of the escape.
const std::string kBody = codeLine("PART 1 GENERAL") + "\x01" "1.1 Scope\r\n";

// A header of the standard layout; the title holds an OEM e-acute (130).
std::string headerText(const std::string& project, const std::string& number, const std::string& date) {
    // Columns carry the meaning here. The project name fills columns 1 to 26, the title 27 to 56,
    // and the number starts at 57. The next two lines reach the same column with one 0xB0 byte and
    // 55 spaces, so page and date stand under the number.
    return kIdLine + kRule + codeLine(pad(project, 26) + pad("B\x82ton coul\x82", 30) + number) +
           codeLine("\xB0" + std::string(55, ' ') + "Page 1") + codeLine("\xB0" + std::string(55, ' ') + date) +
           kRule;
}

HdrLayoutBytes standardLayoutBytes() {
    HdrLayout layout;
    orvalin::text::setHdrLayoutDefaults(layout);
    HdrLayoutBytes bytes{};
    layout.toBytes(bytes.data());
    return bytes;
}

SectionDescriptor numbered(std::string_view number) {
    // "Old title" and "old" are markers: a test that still finds them after a read knows that the
    // header did not overwrite the field.
    SectionDescriptor d;
    d.number = makeField(number, 7);
    d.title = makeField("Old title", 80);
    d.headerNumber = makeField("old", 48);
    return d;
}

}  // namespace

TEST(SectionHeaders, ParseSectionNumber) {
    struct Case {
        const char* text;
        const char* number;
        uint8_t suffix1;
        uint8_t suffix2;
        int result;
    };
    // A suffix is stored as its value with bit 0x80 set, so 67 becomes 195 and 06 becomes 134,
    // while 0 means that there is none. A single digit after the point is not taken: "45.6" leaves
    // suffix1 at 0. Of these texts, the one with two suffixes is the one that returns 1.
    const Case cases[] = {
        {"01 23 45.67.89", "012345", 0x80 | 67, 0x80 | 89, 1},
        {"012345", "012345", 0, 0, 0},
        {"12345.67", "12345", 0x80 | 67, 0, 0},
        {"12345", "12345", 0, 0, 0},
        {"01 23 45", "012345", 0, 0, 0},
        {"01 23 45.06", "012345", 0x80 | 6, 0, 0},
        // Short texts: only the characters that are there are taken.
        {"01 2", "012", 0, 0, 0},
        {"0", "0", 0, 0, 0},
        {"", "", 0, 0, 0},
        {"01 23 45.6", "012345", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SectionDescriptor d;
        // Filled with 0xFF first, so an expected 0 proves that the parser clears the suffixes and
        // does not merely leave them alone.
        d.suffix1 = 0xFF;
        d.suffix2 = 0xFF;
        EXPECT_EQ(parseSectionNumber(d, c.text), c.result);
        EXPECT_EQ(fieldText(d.number), c.number);
        EXPECT_EQ(d.number.size(), 7u);
        EXPECT_EQ(d.suffix1, c.suffix1);
        EXPECT_EQ(d.suffix2, c.suffix2);
    }
}

TEST(SectionHeaders, ReadingAHeaderFillsTheDescriptor) {
    KRVPIO io;
    SectionDescriptor d = numbered("999999");
    const std::string text = headerText("Kreviano Project", "01 23 45.67", "2004-10-15") + kBody;
    // The number in the header lands in three places: the digits 012345 in number, 67 as 195 in
    // suffix1, and the text as written, with blanks and point, in headerNumber. The starting
    // number 999999 makes a skipped write visible.
    ASSERT_EQ(io.readSectionHeader(false, text, standardLayoutBytes(), d), 1);
    EXPECT_EQ(fieldText(d.number), "012345");
    EXPECT_EQ(d.suffix1, 0x80 | 67);
    EXPECT_EQ(fieldText(d.headerDate), "2004-10-15");
    // The title comes over in the ANSI code page.
    EXPECT_EQ(fieldText(d.title), "B\xE9ton coul\xE9");
    EXPECT_EQ(fieldText(d.headerNumber), "01 23 45.67");
}

TEST(SectionHeaders, WithoutAHeaderTheDescriptorKeepsItsNumber) {
    KRVPIO io;
    // Line format without header lines: nothing read, nothing changed.
    SectionDescriptor d = numbered("999999");
    const SectionDescriptor before = d;
    EXPECT_EQ(io.readSectionHeader(false, "no line ends here", standardLayoutBytes(), d), 0);
    EXPECT_EQ(d, before);
    // An RTF text has no header to read: read, but the descriptor keeps its
    // number, title and date.
    d.type = 2;
    d.headerDate = makeField("2001", 16);
    const SectionDescriptor rtf = d;
    // A result of 1 does not mean that fields were filled: the RTF text gives 1 and leaves the
    // whole descriptor equal to its copy.
    EXPECT_EQ(io.readSectionHeader(false, "{\\rtf1\\ansi Some words}", standardLayoutBytes(), d), 1);
    EXPECT_EQ(d, rtf);
    // A header without a number keeps the section's number.
    d.type = 0;
    const std::string noNumber = kIdLine + kRule + codeLine(pad("P", 26) + "Title") + codeLine("\xB0") +
                                 codeLine("\xB0") + kRule + kBody;
    // The first header line ends after "Title", short of column 57 where a number would start. The
    // fields are taken one by one, so the title is replaced while number and headerNumber keep
    // their old values.
    EXPECT_EQ(io.readSectionHeader(false, noNumber, standardLayoutBytes(), d), 1);
    EXPECT_EQ(fieldText(d.number), "999999");
    EXPECT_EQ(fieldText(d.headerNumber), "old");
    EXPECT_EQ(fieldText(d.title), "Title");
}

TEST(SectionHeaders, AHeaderWithoutATitleKeepsTheSectionsTitle) {
    KRVPIO io;
    SectionDescriptor d = numbered("099100");
    d.title = makeField("PAINTING", 80);
    // Two lines in the project column, then the body: read as a header that
    // names no title and no number.
    const std::string text = codeLine("Section 09 91 00") + codeLine("PAINTING") + codeLine("") +
                             codeLine("PART 1 GENERAL") + codeLine("") + codeLine("1.1 RELATED REQUIREMENTS") +
                             "\x02.1 Section 07 92 00 - Joint Sealants.\r\n";
    EXPECT_EQ(io.readSectionHeader(false, text, standardLayoutBytes(), d), 1);
    EXPECT_EQ(fieldText(d.title), "PAINTING");
    EXPECT_EQ(fieldText(d.number), "099100");
}

TEST(SectionHeaders, ReadingAHeaderFromAFile) {
    orvalin::testing::TestFolder folder;
    KRVPIO io;
    // The length 7 counts NUL, 3, '!', blank, '7', '2' and the literal's own terminating NUL. It
    // has to be given because the string begins with a NUL. The header must be found behind this
    // leading line.
    const std::string path =
        folder.write("s.mas", std::string("\0\x03! 72", 7) + "\r\n" + headerText("P", "01 10 00", "") + kBody);
    SectionDescriptor d = numbered("999999");
    ASSERT_EQ(io.readSectionHeaderFromFile(true, path, standardLayoutBytes(), &d), 1);
    EXPECT_EQ(fieldText(d.number), "011000");
    // A null descriptor is allowed: the result still tells whether a header was read.
    EXPECT_EQ(io.readSectionHeaderFromFile(true, path, standardLayoutBytes(), nullptr), 1);
    EXPECT_EQ(io.readSectionHeaderFromFile(true, folder.file("missing.mas"), standardLayoutBytes(), &d), 0);
}

class SectionHeaderStoreTest : public orvalin::store::testing::StoreFileTest {
protected:
    void SetUp() override {
        StoreFileTest::SetUp();
        const std::string path = folder.file("p.spp");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a
        // valid slot.
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    uint16_t add(std::string_view number, const std::string& text, int32_t type = 0, uint8_t suffix1 = 0,
                 uint8_t suffix2 = 0) {
        SectionDescriptor d = numbered(number);
        d.type = type;
        d.state = 3;
        d.suffix1 = suffix1;
        d.suffix2 = suffix2;
        uint16_t c = kNoSection;
        const std::string part1 = "src.mas";
        // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in
        // a function that returns one. After a failed add the caller sees whatever is left in c,
        // which starts as kNoSection.
        EXPECT_EQ(io.addSectionBuffer(slot, d, &part1, &c, text, false, nullptr), 0);
        return c;
    }

    std::string openInMemory(uint16_t c) {
        EXPECT_EQ(io.openSection(c, 0, false, false, 1, false, nullptr, false), 0);
        // The text is returned as a copy, since a later merge changes the work data and the tests
        // compare old with new.
        const std::string* work = io.getSectionWorkData(c);
        return work ? *work : std::string();
    }

    // The order of these members matters: useSink refers to sink, and io is built last and
    // destroyed first, so messages have a sink for the whole life of the store.
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink useSink{sink};
    KRVPIO io;
    int slot = 0;
};

TEST_F(SectionHeaderStoreTest, NumberItemWidensForALongNumber) {
    // 012345 with suffixes 67 and 89: ten digits, 14 columns in mode 3.
    const uint16_t c = add("012345", "text\r\n", 0, 0x80 | 67, 0x80 | 89);
    struct Case {
        const char* name;
        int numberFirstCol;
        int expectedFirstCol;
        int expectedTitleLast;
    };
    // The start moves ten columns to the left: 61 becomes 51, while 5 would become -5 and is held
    // at 1. Item 4 moves from 57 to 47, and the title ends at 45 in both cases, so its end does
    // not follow the start of the number item. The last column of the number stays at 72 or 16.
    const Case cases[] = {
        {"12 columns wide", 61, 51, 45},
        // A move that would pass column 1 stops there.
        {"would pass column 1", 5, 1, 45},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HdrLayout layout = HdrLayout::fromBytes(standardLayoutBytes().data());
        layout.item(3)->firstCol = uint8_t(k.numberFirstCol);
        layout.item(3)->lastCol = uint8_t(k.numberFirstCol + 11);
        HdrLayoutBytes bytes{};
        layout.toBytes(bytes.data());
        int mode = kNumberExpandedWide;
        io.adjustHeaderNumberWidth(c, bytes, mode);
        const HdrLayout after = HdrLayout::fromBytes(bytes.data());
        EXPECT_EQ(after.item(3)->firstCol, k.expectedFirstCol);
        EXPECT_EQ(after.item(4)->firstCol, std::max(1, 57 - 10));
        EXPECT_EQ(after.item(2)->lastCol, k.expectedTitleLast);
        EXPECT_EQ(after.item(3)->lastCol, k.numberFirstCol + 11);
    }
    // A number that fits changes nothing.
    const uint16_t shortNumber = add("011000", "text\r\n");
    // Without suffixes, 01 10 00 takes 8 columns, and the layout must come back byte for byte.
    HdrLayoutBytes bytes = standardLayoutBytes();
    int mode = kNumberExpanded;
    io.adjustHeaderNumberWidth(shortNumber, bytes, mode);
    EXPECT_EQ(bytes, standardLayoutBytes());
}

TEST_F(SectionHeaderStoreTest, MergingTheProjectHeaderRewritesTheSectionsHeader) {
    const uint16_t c = add("011000", headerText("Old Project", "01 10 00", "2001-12-31") + kBody);
    const std::string old = openInMemory(c);
    // The block sets just a name and a date. The title is not set, so the section's own title has
    // to survive the merge.
    HdrDataBlock project;
    project.setHeaderBlockProjectName("New Project");
    project.data.setHdrDate("2004-10-15");
    HdrLayoutBytes used{};
    ASSERT_EQ(io.mergeProjectHeaderIntoSection(c, &project, 8, &used, false), 1);
    const std::string& now = *io.getSectionWorkData(c);
    EXPECT_EQ(io.getSectionWorkDataLength(c), now.size());
    EXPECT_NE(now.find(pad("New Project", 26) + "B\x82ton coul\x82"), std::string::npos);
    EXPECT_NE(now.find("2004-10-15"), std::string::npos);
    EXPECT_EQ(now.find("Old Project"), std::string::npos);
    // What lies outside the header must not move: the body at the end, and everything before the
    // first rule, including the ID line.
    EXPECT_EQ(now.substr(now.size() - kBody.size()), kBody);
    EXPECT_EQ(now.substr(0, old.find(kRule)), old.substr(0, old.find(kRule)));
    EXPECT_EQ(used, io.sectionEntry(c).layout);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SectionHeaderStoreTest, ProjectNameAcrossLayoutFamilies) {
    const std::string line2 = "Phase 2";
    struct Case {
        const char* name;
        std::string projectName;
        std::string expected;  // what the first header line starts with
    };
    // "Tower" and "Phase 2" become one value with a line break, which shows as two header lines.
    // With 180 characters the joined value is too long, and the merge still returns 1 but leaves
    // "Old Project" in place.
    const Case cases[] = {
        // KRV section, CSC project: name and second line joined by a line break.
        {"joined", "Tower", pad("Tower", 26)},
        // Too long to join: the section keeps its own name.
        {"too long to join", std::string(180, 'n'), pad("Old Project", 26)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint16_t c = add("011000", headerText("Old Project", "01 10 00", "2001-12-31") + kBody);
        openInMemory(c);
        io.slot(slot).header->headerOptions = 2;  // the project's default layout is CSC
        HdrDataBlock project;
        project.setHeaderBlockProjectName(k.projectName);
        project.data.setHdrProjectLine2(line2);
        ASSERT_EQ(io.mergeProjectHeaderIntoSection(c, &project, 8, nullptr, false), 1);
        const std::string& now = *io.getSectionWorkData(c);
        // The NUL in front pins the name to the start of a line.
        EXPECT_NE(now.find(std::string(1, '\0') + k.expected + "B\x82ton"), std::string::npos);
        if (k.projectName == "Tower") {
            EXPECT_NE(now.find(std::string(1, '\0') + pad("Phase 2", 56) + "Page 1"), std::string::npos);
        }
        io.resetSection(c);
    }
}

TEST_F(SectionHeaderStoreTest, MergingWithoutAHeaderWarnsAndKeepsTheText) {
    const uint16_t c = add("011000", codeLine("Only body text"));
    const std::string old = openInMemory(c);
    HdrDataBlock project;
    project.setHeaderBlockProjectName("New Project");
    EXPECT_EQ(io.mergeProjectHeaderIntoSection(c, &project, 8, nullptr, true), 0);
    EXPECT_EQ(*io.getSectionWorkData(c), old);
    // Exactly one box is expected, naming the message number and the place in the code it came
    // from.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("177"), std::string::npos);
    EXPECT_NE(sink.boxes[0].text.find("KRVPIO::mergeProjectHeaderIntoSection::storeKRV1Header::"), std::string::npos);
    // A section not open in memory has nothing to merge into.
    const uint16_t closed = add("022000", headerText("P", "02 20 00", "") + kBody);
    EXPECT_EQ(io.mergeProjectHeaderIntoSection(closed, &project, 8, nullptr, true), 0);
}

TEST_F(SectionHeaderStoreTest, UsingTheProjectLayout) {
    const uint16_t c = add("011000", headerText("Project", "01 10 00", "2001-12-31") + kBody);
    openInMemory(c);
    io.slot(slot).header->headerOptions = 2;
    HdrLayoutBytes used{};
    // Without a project block the section's own date and number are kept and merely laid out anew.
    ASSERT_EQ(io.mergeProjectHeaderIntoSection(c, nullptr, 8, &used, true), 1);
    const HdrLayout layout = HdrLayout::fromBytes(used.data());
    EXPECT_EQ(layout.kind, orvalin::text::kHdrKindCSC);
    EXPECT_EQ(layout.itemCount, 6);
    // The CSC layout puts the date first and the number at the right.
    const std::string& now = *io.getSectionWorkData(c);
    EXPECT_NE(now.find(codeLine(pad("2001-12-31", 64) + "01 10 00")), std::string::npos) << now;
}

namespace {
// Changes no letters: it records its arguments and puts 48 filler bytes and a marker before the
// input. The value -1 in seenFilter means that it was not called.
class UpperCaseConverter : public StructuredConverter {
public:
    int convertSection(std::string_view structured, const OutputFilter& filter, bool french, int mode,
                       std::string* lineText) override {
        seenFilter = filter.kind;
        seenFrench = french;
        seenMode = mode;
        if (fail)
            return -91;
        if (lineText)
            *lineText = std::string(48, 'R') + "converted:" + std::string(structured);
        return 0;
    }
    int seenFilter = -1;
    bool seenFrench = false;
    int seenMode = 0;
    bool fail = false;
};
}  // namespace

TEST_F(SectionHeaderStoreTest, OpeningForOutput) {
    UpperCaseConverter converter;
    io.bodyServices.converter = &converter;
    const uint16_t line = add("011000", "line text\r\n");
    WordExportOptions options;
    ASSERT_EQ(io.openSectionForOutput(line, options), 0);
    ASSERT_NE(io.getSectionWorkData(line), nullptr);
    EXPECT_NE(io.getSectionWorkData(line)->find("line text"), std::string::npos);
    // A section of type 0 is opened without the converter; the one of type 1 below goes through
    // it.
    EXPECT_EQ(converter.seenFilter, -1);

    const uint16_t structured = add("022000", "<sect id=\"a\"><title>Concrete</title></sect>", 1);
    options.language = 1;
    options.filterKind = 7;  // not a filter: everything
    options.numberFormatMode = 3;
    ASSERT_EQ(io.openSectionForOutput(structured, options), 0);
    EXPECT_EQ(converter.seenFilter, 0);
    EXPECT_TRUE(converter.seenFrench);
    EXPECT_EQ(converter.seenMode, 3);
    const std::string* work = io.getSectionWorkData(structured);
    ASSERT_NE(work, nullptr);
    EXPECT_NE(work->find("converted:"), std::string::npos);
    EXPECT_EQ(io.getSectionWorkDataLength(structured), work->size());
    io.resetSection(structured);

    converter.fail = true;
    // The converter's error code comes back unchanged, and no work text is left behind.
    EXPECT_EQ(io.openSectionForOutput(structured, options), -91);
    EXPECT_EQ(io.getSectionWorkData(structured), nullptr);
    EXPECT_EQ(io.getSectionWorkDataLength(structured), 0u);
}

TEST_F(SectionHeaderStoreTest, CheckInTakesNumberAndTitleFromTheHeader) {
    KrvpioHeaderServices services(io);
    io.headerAccess = &services;
    io.bodyServices.headers = &services;
    const uint16_t c = add("011000", headerText("Project", "01 10 00", "2001-12-31") + kBody);
    ASSERT_EQ(io.openSection(c, 2, false, false, 1, true, nullptr, false), 0);
    uint16_t next = kNoSection;
    // The descriptor is filled from the text handed in, not from the text that was opened. The
    // word "Section" before the number is dropped.
    ASSERT_EQ(io.zcloseSection(c, headerText("Project", "Section 02 20 00", "2004-10-15") + kBody, &next, false), 0);
    const SectionDescriptor d = io.sectionEntry(next).descriptor;
    EXPECT_EQ(fieldText(d.number), "022000");
    EXPECT_EQ(fieldText(d.headerDate), "2004-10-15");
    EXPECT_EQ(fieldText(d.title), "B\xE9ton coul\xE9");
}
