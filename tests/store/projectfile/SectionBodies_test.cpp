/*
 * Checks how section bodies go into a project file and come out again: stored and read back,
 * converted from structured text, exported to a folder and deleted from it. A fixture test adds
 * entries to the project's one group, stores a body under the code it got and hands that code to
 * the call under test. Converters and the RTF exporter are plugged in through io.bodyServices, and
 * a call that needs a missing one has to fail with an error code. Entries are read as copies, so a
 * changed entry counts only after setEntry has written it back.
 */
#include "store/projectfile/SectionBodies.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionFormats.h"
#include "store/conversion/StructuredConversion.h"
#include "store/conversion/SectionRtfExport.h"
#include "sectiontext/headers/HdrLayout.h"
#include "tests/support/LibreOfficeReader.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// Builds the format line the tests expect in front of a body: the first 62 bytes of the default
// line, the font name, a NUL and CR LF. With "Courier New" that is 62 + 11 + 1 + 2 = 76 bytes, the
// lead length asserted below.
std::string formatLine(std::string_view font = "Courier New", bool french = false) {
    FormatLineBytes l = defaultFormatLine();
    l[23] = '!';
    // Byte 45 carries the language, '!' for French and a blank otherwise. The export tests compare
    // whole files, so it has to agree with the section's French flag.
    l[45] = french ? '!' : ' ';
    std::string t(reinterpret_cast<const char*>(l.data()), 62);
    t.append(font);
    t.push_back('\0');
    return t + "\r\n";
}

// The explicit length 19 keeps the leading NUL, which would otherwise end the literal at once.
// "\x01" stands alone because the digit of "1.1" right after it would be read as part of the hex
// escape.
const std::string kBody = std::string("\0SECTION 03 30 00\r\n", 19) + "\x16PART 1 GENERAL\r\n" +
                          std::string("\x01" "1.1 SUMMARY\r\n");

// Converts by echoing the structured text behind a ruler line, or fails.
class FakeConverter : public StructuredConverter {
public:
    // Notes the filter, language and mode before it looks at result, so they are known for a
    // failed call too. A nonzero result returns before out is touched, which leaves it to the
    // caller to clear old text.
    int convertSection(std::string_view structured, const OutputFilter& filter, bool french, int mode,
                       std::string* out) override {
        lastFilter = filter.kind;
        lastFrench = french;
        lastMode = mode;
        if (result != 0)
            return result;
        // The 48 '=' bytes are the ruler line that the store has to cut off. With emptyOutput
        // nothing follows them, so the call reports success but there is no text.
        if (out)
            *out = std::string(48, '=') + (emptyOutput ? "" : "LINES:" + std::string(structured));
        return 0;
    }
    int result = 0;
    bool emptyOutput = false;
    int lastFilter = -1;
    bool lastFrench = false;
    int lastMode = 0;
};

// The first paragraph has both languages and no audience mark; the second is English only and
// marked public. The filter test looks for the second one's text, and the statistics test counts
// it as the one public paragraph.
const std::string kStructuredSection =
    "<sect id=S013300><header><no>01 33 00</no><title><eng>Submittal Procedures</eng><fr>Documents</fr></title>"
    "</header><sectcon><aprvldt>2007-04-02</aprvldt><general>"
    "<para><title><eng>Summary</eng><fr>Sommaire</fr></title><text><eng>Section includes submittals.</eng>"
    "<fr>Comprend les documents.</fr></text></para>"
    "<para PRIVPUB=public><title><eng>Public Only</eng></title><text><eng>Public text.</eng></text></para>"
    "</general></sectcon></sect>";

// Gives each test a fresh project with one empty group in slot s, and an export folder on disk.
// The helpers work on group 1 of that slot, so a test that reopens the project must load it again
// before it adds entries.
class SectionBodiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The private temp folder is set before the project is created, so temporary files made
        // from then on go to the test's own folder.
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        ASSERT_EQ(io.appendEventRecord(s), 0);
        ASSERT_EQ(io.appendGroup(s), 0);
        std::filesystem::create_directories(exportFolder());
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    // Lies one level below "export", so that a path climbing with ".." would reach a place where
    // the tests have put a file that must survive.
    std::string exportFolder() const { return folder.file("export/out"); }

    // Appends an entry without a body and returns its code. Entry numbers start at 1, so the first
    // call uses n = 0 + 1; the count is raised after the entry is in place.
    uint16_t addEntry(int type, const std::string& number, uint8_t flags = 0) {
        SectionGroup* g = io.group(s, 1);
        const unsigned n = g->entryCount() + 1u;
        SectionEntry e;
        e.descriptor.type = type;
        e.descriptor.state = 3;
        e.descriptor.number = makeField(number, 7);
        e.descriptor.flags = flags;
        g->setEntry(n, e);
        g->setEntryCount(static_cast<uint16_t>(n));
        return makeCodenum(s, 1, n);
    }
    SectionEntry entry(uint16_t c) { return io.group(s, 1)->entry(decodeCodenum(c).entry); }
    void setEntry(uint16_t c, const SectionEntry& e) { io.group(s, 1)->setEntry(decodeCodenum(c).entry, e); }
    // A record offset is relative to its group, so the group's own offset is added to get the
    // place in the file. Ask for it after the body is stored, since an entry without a stored body
    // still has offset 0.
    uint32_t bodyAt(uint16_t c) { return io.slot(s).directory->groupOffset[0] + entry(c).recordOffset; }
    // Reads a body with the format in force for the entry: program defaults, then the project's
    // default format and the entry's own values through effectiveFormat. The lead length and the
    // filter flags are passed on for the tests that need them.
    int read(uint16_t c, int kind, std::string& text, size_t* lead = nullptr, int filterFlags = 0) {
        SectionFormat f = SectionFormat::defaults();
        effectiveFormat(f, io.slot(s).header->defaultFormat, entry(c).format);
        return io.readSectionBody(s, bodyAt(c), nullptr, nullptr, &text, nullptr, f, 1, kind, lead, filterFlags);
    }
    // Uses EXPECT rather than ASSERT, because a function that returns a value cannot hold a fatal
    // assertion. A failed store is therefore reported, but the code is still returned and the test
    // runs on.
    uint16_t storedSection(int type, const std::string& number, const std::string& text,
                           const std::string* part1 = nullptr) {
        const uint16_t c = addEntry(type, number);
        EXPECT_EQ(io.storeSectionBody(c, nullptr, text, part1, false, nullptr), 0);
        return c;
    }

    TestFolder folder;
    std::string path;
    KRVPIO io;
    int s = 0;
    // The structured reader the program converts with.
    orvalin::sgml::SGMLParser structuredParser;
    // Must be declared after structuredParser, since members are built in this order and the
    // converter is given that parser. Tests can read the parser's statistics after a conversion.
    ParserStructuredConverter realConverter{structuredParser};
};

}  // namespace

TEST_F(SectionBodiesTest, BodyStoredAndReadBackUnchanged) {
    const std::string text = formatLine() + kBody;
    const uint16_t c = storedSection(0, "033000", text);
    // Storing a text that starts with a format line leaves the entry marked as holding its own
    // format values.
    EXPECT_EQ(entry(c).format.flags & kFormatHoldsValues, kFormatHoldsValues);
    std::string back;
    size_t lead = 0;
    ASSERT_EQ(read(c, kBodyAsStored, back, &lead), 0);
    EXPECT_EQ(back, text);
    EXPECT_EQ(lead, 76u);
    // This kind cuts the 76 bytes of the format line off, so what is left is the body exactly as
    // it was passed in.
    ASSERT_EQ(read(c, kBodyWithoutFormatLine, back), 0);
    EXPECT_EQ(back, kBody);
}

// Bodies and first parts of every size around the store's first read of a
// record come back whole, with and without the format line; the record
// after them is not touched.
TEST_F(SectionBodiesTest, BodiesOfEverySizeReadBackWhole) {
    struct Case {
        size_t part1;
        size_t body;
    };
    // The pairs lie around 4096 bytes: 96 + 4000 is exactly 4096 and 4095 + 2 is 4097, while 5000
    // + 3 has a first part that is longer than that by itself.
    const Case cases[] = {{0, 0}, {0, 1}, {10, 4000}, {0, 4096}, {0, 4097}, {96, 4000}, {4095, 2},
                          {5000, 3}, {3000, 3000}, {0, 70000}};
    std::vector<std::pair<uint16_t, std::string>> stored;
    for (const Case& c : cases) {
        std::string p1(c.part1, 'p');
        std::string body;
        // Steps of 7 run through all 26 letters before they repeat, and the body's length sets the
        // first one: 3 bytes give "dkr", 1 byte gives "b". A shifted or exchanged piece therefore
        // shows up as a difference.
        for (size_t i = 0; i < c.body; ++i)
            body.push_back(char('a' + (i * 7 + c.body) % 26));
        const uint16_t code = addEntry(0, "0" + std::to_string(10000 + stored.size()));
        ASSERT_EQ(io.storeSectionBody(code, nullptr, formatLine() + body, &p1, false, nullptr), 0);
        stored.emplace_back(code, body);
    }
    // Reading starts only after all the records are stored, so a store that damaged an earlier
    // record is found here.
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].part1) + " + " + std::to_string(cases[i].body));
        const auto& [code, body] = stored[i];
        std::string back;
        size_t lead = 0;
        ASSERT_EQ(read(code, kBodyAsStored, back, &lead), 0);
        EXPECT_EQ(lead, 76u);
        EXPECT_EQ(back.substr(0, lead), formatLine());
        // Compared with == inside EXPECT_TRUE, so that a failure does not print bodies of up to
        // 70000 bytes.
        EXPECT_TRUE(back.substr(lead) == body);
        ASSERT_EQ(read(code, kBodyWithoutFormatLine, back, &lead), 0);
        EXPECT_EQ(lead, 76u);
        EXPECT_TRUE(back == body);
        std::string part1;
        ASSERT_EQ(io.readSectionRecord(s, bodyAt(code), nullptr, &part1, nullptr, nullptr), 0);
        EXPECT_EQ(part1, std::string(cases[i].part1, 'p'));
    }
}

// The fifth argument of storeSectionBody turns normalising on. A line of 200 bytes is cut to 163
// and keeps its CR LF, while a last line without a line end is stored as it is, with nothing added
// or lost.
TEST_F(SectionBodiesTest, NormalisingKeepsTheLastLineWithoutLineFeed) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;  // part 2 as read back without the format line
    };
    const std::string over(200, 'w');
    const Case cases[] = {
        {"lines that end in time", kBody, kBody},
        {"last line without LF", kBody + "\x16" "END OF SECTION", kBody + "\x16" "END OF SECTION"},
        {"200-byte line", over + "\r\n" + kBody, std::string(163, 'w') + "\r\n" + kBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t code = addEntry(0, "033000");
        ASSERT_EQ(io.storeSectionBody(code, nullptr, formatLine() + c.text, nullptr, true, nullptr), 0);
        std::string back;
        ASSERT_EQ(read(code, kBodyWithoutFormatLine, back), 0);
        EXPECT_EQ(back, c.stored);
    }
}

TEST_F(SectionBodiesTest, BodyFromFileKeepsPathAndFileTime) {
    const std::string src = folder.write("src/one.mas", formatLine() + kBody);
    const std::filesystem::file_time_type when =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(src, when);
    const uint16_t c = addEntry(0, "033000");
    // The source path becomes part 1 of the record, and the entry gets a date and an
    // eight-character time. The body itself is split from its format line just as for a text
    // stored from memory.
    ASSERT_EQ(io.storeSectionBodyFromFile(c, &src, nullptr, false, nullptr), 0);
    SectionRecordHeader h;
    std::string part1, text;
    SectionFormat f = SectionFormat::defaults();
    ASSERT_EQ(io.readSectionBody(s, bodyAt(c), &h, &part1, &text, nullptr, f, 1, kBodyWithoutFormatLine,
                                 nullptr, 0),
              0);
    EXPECT_EQ(part1, src);
    EXPECT_EQ(text, kBody);
    EXPECT_NE(fieldText(entry(c).descriptor.date), "");
    EXPECT_EQ(fieldText(entry(c).descriptor.time).size(), 8u);

    // An empty file and a missing file give different errors: the first opens but yields too
    // little, the second is not found.
    const std::string empty = folder.write("src/empty.mas", "");
    EXPECT_EQ(io.storeSectionBodyFromFile(c, &empty, nullptr, false, nullptr), kShortRead);
    const std::string missing = folder.file("src/none.mas");
    EXPECT_EQ(io.storeSectionBodyFromFile(c, &missing, nullptr, false, nullptr), orvalin::platform::kFileNotFound);
}

// The project is closed and opened again with mode 1, which permits reading only. The entry can
// still be added in memory, but the store is refused and the record offset stays 0, so the entry
// points to no record.
TEST_F(SectionBodiesTest, ReadOnlyProjectRefusesTheWrite) {
    ASSERT_EQ(io.closeProject(s), 0);
    ASSERT_EQ(io.openProject(path, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    const uint16_t c = addEntry(0, "033000");
    EXPECT_EQ(io.storeSectionBody(c, nullptr, kBody, nullptr, false, nullptr), kOpenedReadOnly);
    EXPECT_EQ(entry(c).recordOffset, 0u);
}

// The converted text replaces the markup behind the stored format line, and the 48 ruler bytes are
// gone. Filter flag 4 reaches the converter as filter kind 1.
TEST_F(SectionBodiesTest, StructuredConversionDropsTheRulerLine) {
    FakeConverter conv;
    io.bodyServices.converter = &conv;
    const uint16_t c = storedSection(1, "033000", formatLine() + "<sect id=s1>body</sect>");
    std::string text;
    size_t lead = 0;
    ASSERT_EQ(read(c, kBodyStructured, text, &lead, 4), 0);
    EXPECT_EQ(text, formatLine() + "LINES:<sect id=s1>body</sect>");
    EXPECT_EQ(lead, formatLine().size());
    EXPECT_EQ(conv.lastFilter, 1);
}

// The body is stored once, before any converter is set, as storing needs none. The cases then
// differ in the service alone, and reading and exporting must report the same code for the same
// cause.
TEST_F(SectionBodiesTest, FailedConversionIsAnErrorNotAnEmptyText) {
    FakeConverter conv;
    const uint16_t c = storedSection(1, "033000", formatLine() + "<sect id=s1>body</sect>");
    struct Case {
        const char* name;
        StructuredConverter* converter;
        int result;
        bool empty;
        int expected;
    };
    const Case cases[] = {
        {"no converter in this build", nullptr, 0, false, kServiceNotAvailable},
        {"converter error", &conv, -7, false, -7},
        {"nothing after the ruler line", &conv, 0, true, kConversionFailed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both the read and the export take the converter from bodyServices at the time of the
        // call, so changing it here affects the next call.
        io.bodyServices.converter = k.converter;
        conv.result = k.result;
        conv.emptyOutput = k.empty;
        // The old content shows whether a failed read clears the caller's text. Left in place, it
        // could be taken for the section's body.
        std::string text = "stale";
        EXPECT_EQ(read(c, kBodyStructured, text), k.expected);
        EXPECT_EQ(text, "");
        std::string name;
        EXPECT_EQ(io.exportSection(c, name, exportFolder(), nullptr, true, 0, false, nullptr), k.expected);
        EXPECT_FALSE(std::filesystem::exists(exportFolder() + "/ES033000.mas"));
    }
}

// Covers the parts of a file name: a prefix that depends on the French flag, the number, its
// suffixes, and a counter when one run meets the same name twice.
TEST_F(SectionBodiesTest, ExportNames) {
    const uint16_t first = storedSection(0, "123456", formatLine() + kBody);
    const uint16_t second = storedSection(0, "123456", formatLine() + kBody);
    const uint16_t french = storedSection(0, "092116", formatLine() + kBody);
    SectionEntry fe = entry(french);
    fe.format.flags |= kFormatFrench;
    setEntry(french, fe);
    const uint16_t suffixed = storedSection(0, "012345", formatLine() + kBody);
    SectionEntry se = entry(suffixed);
    // Bit 7 says that a suffix is present and the low bits hold its value: 0x81 and 0x82 become
    // "01" and "02". They follow an underscore in a prefixed name and are joined directly in a
    // name without a prefix.
    se.descriptor.suffix1 = 0x80 | 1;
    se.descriptor.suffix2 = 0x80 | 2;
    setEntry(suffixed, se);

    struct Case {
        uint16_t codenum;
        bool prefix;
        const char* file;
    };
    const Case cases[] = {
        {first, true, "ES123456.mas"},
        {second, true, "ES123456_1.mas"},
        {french, true, "FD092116.mas"},
        {suffixed, true, "ES012345_01_02.mas"},
    };
    // One set serves the whole loop. It is what makes the second section with number 123456
    // "ES123456_1.mas" although overwriting is allowed; with a new set per call it would replace
    // the first file.
    ExportNames used;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name;
        ASSERT_EQ(io.exportSection(c.codenum, name, exportFolder(), nullptr, c.prefix, 0, true, &used), 0);
        EXPECT_EQ(std::filesystem::path(name).filename().string(), c.file);
        // The French section's fresh format line says so.
        EXPECT_EQ(TestFolder::read(name), formatLine("Courier New", c.codenum == french) + kBody);
    }
    std::string name;
    // Without a prefix the name is the bare number, and no set of used names is passed, so only a
    // file on disk can stand in the way.
    ASSERT_EQ(io.exportSection(suffixed, name, exportFolder(), nullptr, false, 0, false, nullptr), 0);
    EXPECT_EQ(std::filesystem::path(name).filename().string(), "0123450102.mas");
    // The same again meets the file.
    std::string again;
    EXPECT_EQ(io.exportSection(suffixed, again, exportFolder(), nullptr, false, 0, false, nullptr),
              kExportTargetExists);
    // The name is filled in on refusal too, so the caller can tell which file was in the way.
    EXPECT_EQ(again, name);
}

// Names of one export run: the first free of name, name_1, name_2, ...;
// a name given back is the next one given out again.
TEST(ExportNames, FirstFreeNameAndNamesGivenBack) {
    ExportNames names;
    struct Step {
        const char* op;  // "claim" or "release"
        const char* name;
        const char* expected;  // the claimed name
    };
    // After ES1_1 is given back, the next claim of ES1 fills that gap, and the one after it moves
    // on to ES1_3, as ES1_2 is still taken. Giving back a name that was not claimed changes
    // nothing.
    const Step steps[] = {
        {"claim", "ES1", "ES1"},       {"claim", "ES1", "ES1_1"},     {"claim", "ES1", "ES1_2"},
        {"claim", "ES1_1", "ES1_1_1"},  // a claimed candidate is taken for another base too
        {"release", "ES1_1", ""},      {"claim", "ES1", "ES1_1"},     {"claim", "ES1", "ES1_3"},
        {"release", "ES1", ""},        {"claim", "ES1", "ES1"},       {"claim", "ES1_3", "ES1_3_1"},
        {"release", "ES1_3_1", ""},    {"claim", "ES1_3", "ES1_3_1"}, {"release", "never", ""},
        {"claim", "ES2_01", "ES2_01"}, {"release", "ES2_01", ""},     {"claim", "ES2", "ES2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.op) + " " + step.name);
        if (std::string(step.op) == "claim")
            EXPECT_EQ(names.claim(step.name), step.expected);
        else
            names.release(step.name);
    }
    EXPECT_TRUE(names.contains("ES1_3_1"));
    EXPECT_FALSE(names.contains("ES2_01"));
}

// With export type 2 and no exporter plugged in, the call fails and leaves no file behind, not
// even an empty one.
TEST_F(SectionBodiesTest, RtfExportWithoutTheExporterIsReported) {
    const uint16_t c = storedSection(0, "033000", formatLine() + kBody);
    WordExportOptions o;
    initWordExportOptions(o);
    o.exportType = 2;
    std::string name;
    EXPECT_EQ(io.exportSection(c, name, exportFolder(), &o, true, 0, false, nullptr), kServiceNotAvailable);
    EXPECT_FALSE(std::filesystem::exists(exportFolder() + "/ES033000.rtf"));
}

// A section exported through the real RTF export opens in a word processor
// with its running header (read from the text and built from its data) and
// its text; the header's title becomes the document's title.
TEST_F(SectionBodiesTest, RtfExportOpensInLibreOfficeWithHeaderAndText) {
    WordRtfExporter rtf;
    io.bodyServices.rtf = &rtf;
    // Fills a header cell with blanks to its column width. The first header line is 25 + 1 + 29 +
    // 17 = 72 characters, as wide as the rule drawn above and below the header.
    const auto pad = [](std::string t, size_t n) {
        t.resize(n, ' ');
        return t;
    };
    // Builds the leading NUL with a counted constructor, since a literal "\0" would give an empty
    // string.
    const auto line = [](const std::string& t) { return std::string(1, '\0') + t + "\r\n"; };
    const std::string rule = "@" + std::string(72, '_') + "\r\n";
    // OEM 130 is e acute.
    const std::string text =
        formatLine() + line("A-KRV033000++") + rule +
        line(pad("Caf\x82 {Main} Street", 25) + " " + pad("Cast-in-Place Concrete", 29) + " Section 03 30 00") +
        line(pad("Phase 2", 25) + " " + pad("", 29) + " Page 1") + line(pad("", 56) + "2001-12-31") + rule +
        line("") + line("PART 1 - GENERAL") + line("") + line(pad("1.1 SUMMARY", 21) + ".1   Concrete \x82t\x82.") +
        line("");
    const uint16_t c = storedSection(0, "033000", text);
    // The entry's layout is set to the standard items of the KRV kind, and the changed copy is
    // written back, before the export builds a header from it.
    SectionEntry e = entry(c);
    orvalin::text::HdrLayout standard;
    orvalin::text::setHdrLayoutDefaults(standard);
    orvalin::text::setHdrLayoutItems(standard, orvalin::text::kHdrKindKRV, false);
    standard.toBytes(e.layout.data());
    setEntry(c, e);

    WordExportOptions o;
    initWordExportOptions(o);
    o.exportType = 2;
    o.headerFormat = 1;
    std::string name;
    ASSERT_EQ(io.exportSection(c, name, exportFolder(), &o, true, 0, false, nullptr), 0);
    EXPECT_EQ(name, exportFolder() + "/ES033000.rtf");
    const std::string rtfText = TestFolder::read(name);
    EXPECT_TRUE(rtfText.starts_with("{\\rtf1\\ansi "));
    EXPECT_NE(rtfText.find("{\\info{\\title Cast-in-Place Concrete}"), std::string::npos);
    // Braces delimit groups in RTF, so those in the text must be escaped, or the word processor
    // would lose "Main" or misread the rest. The OEM byte 0x82 becomes \'e9.
    EXPECT_NE(rtfText.find("Caf\\'e9 \\{Main\\} Street\\tab "), std::string::npos);

    const std::string out = folder.file("read");
    ASSERT_EQ(orvalin::testing::convertWithLibreOffice({name}, "fodt", out), 0);
    const std::string xml = TestFolder::read(orvalin::testing::convertedName(out, name, "fodt"));
    const size_t header = xml.find("<style:header>");
    // Stops the test here if there is no header, since npos as a start position would make the
    // substr below throw.
    ASSERT_NE(header, std::string::npos) << xml;
    const std::string shown = xml.substr(header, xml.find("</style:header>", header) - header);
    EXPECT_NE(shown.find("Caf\xC3\xA9 {Main} Street<text:tab/>Section 03 30 00"), std::string::npos) << shown;
    // The title stood on the first header line of the text but is shown on the second one in the
    // export, so the header is laid out anew from its data and not copied line by line.
    EXPECT_NE(shown.find("Phase 2<text:tab/>Cast-in-Place Concrete"), std::string::npos) << shown;
    EXPECT_NE(shown.find("<text:page-number"), std::string::npos) << shown;
    EXPECT_NE(xml.find("PART 1 - GENERAL"), std::string::npos);
    EXPECT_NE(xml.find("Concrete \xC3\xA9t\xC3\xA9."), std::string::npos);
}

// Part 1 of a type 5 entry is the path the document came from, and the export name is derived from
// it. Such a path is input like any other, so it must not lead to a file beyond the export folder.
TEST_F(SectionBodiesTest, ExportPathsStayInsideTheFolder) {
    const std::string outside = folder.file("export/victim.txt");
    struct Case {
        const char* name;
        std::string part1;
        // With 0 just the file name is used; with 1 the source folders are kept below the export
        // folder. "C:\masters\sub\doc2.txt" then loses its drive and becomes masters/sub/doc2.txt.
        uint8_t kept47;
        int expected;
        const char* written;  // relative to the export folder
    };
    const Case cases[] = {
        {"plain source name", "C:\\masters\\doc1.txt", 0, 0, "doc1.txt"},
        {"absolute source folder kept below", "C:\\masters\\sub\\doc2.txt", 1, 0, "masters/sub/doc2.txt"},
        {"dot-dot folder", "..\\victim.txt", 1, kExportOutsideFolder, nullptr},
        {"dot-dot deeper", "a\\..\\..\\..\\victim.txt", 1, kExportOutsideFolder, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so the check at the end of the loop does not depend on an
        // earlier case.
        folder.write("export/victim.txt", "keep me");
        const uint16_t code = addEntry(5, "");
        ASSERT_EQ(io.storeSectionBody(code, nullptr, "external bytes", &c.part1, false, nullptr), 0);
        SectionEntry e = entry(code);
        e.descriptor.kept47 = c.kept47;
        setEntry(code, e);
        std::string name;
        EXPECT_EQ(io.exportSection(code, name, exportFolder(), nullptr, true, 0, false, nullptr), c.expected);
        if (c.written) {
            EXPECT_EQ(TestFolder::read(exportFolder() + "/" + c.written), "external bytes");
        }
        EXPECT_EQ(TestFolder::read(outside), "keep me");
    }
}

// A link left under the target's name, dangling or not, is never written
// through: the export used to test the name by following it and then create
// the file wherever the link pointed, outside the export folder.
TEST_F(SectionBodiesTest, ExportNeverWritesThroughALinkAtTheTargetName) {
    const uint16_t code = storedSection(0, "123456", formatLine() + kBody);
    const std::string outside = folder.file("victim.mas");
    struct Case {
        const char* what;
        bool targetExists;
    } cases[] = {{"dangling link", false}, {"link to a file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(outside);
        if (c.targetExists)
            folder.write("victim.mas", "keep me");
        // On the second pass a real file is left here by the replacing export of the first pass.
        // It must go before a link can be made under the same name.
        const std::string target = exportFolder() + "/ES123456.mas";
        std::filesystem::remove(target);
        std::filesystem::create_symlink(outside, target);
        std::string name;
        EXPECT_EQ(io.exportSection(code, name, exportFolder(), nullptr, true, 0, false, nullptr),
                  kExportTargetExists);
        EXPECT_EQ(name, target);
        // exists() follows the link, but here it is asked about the link's goal itself: a dangling
        // link's goal must still be absent, which shows that the export did not create it.
        EXPECT_EQ(std::filesystem::exists(outside), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(TestFolder::read(outside), "keep me");
        }

        // Replacing removes the link itself and writes a file in the folder.
        io.groupState(s, 1)->selection.fill(0);
        io.groupState(s, 1)->selection[decodeCodenum(code).entry - 1] = 1;
        WordExportOptions o;
        initWordExportOptions(o);
        o.exportType = 1;
        int exported = 0;
        ASSERT_EQ(io.exportSelectedSections(s, exportFolder(), &exported, nullptr, o, 0, true), 0);
        EXPECT_EQ(exported, 1);
        EXPECT_FALSE(std::filesystem::is_symlink(target));
        EXPECT_EQ(TestFolder::read(target), formatLine() + kBody);
        EXPECT_EQ(std::filesystem::exists(outside), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(TestFolder::read(outside), "keep me");
        }
    }
}

// Deletion derives the file name from the stored part 1 in the same way as the export, so it needs
// the same check. The path "..\victim.txt" with its folders kept would name the file in "export"
// above the export folder.
TEST_F(SectionBodiesTest, DeletionOfExportedFilesStaysInsideTheFolder) {
    folder.write("export/victim.txt", "keep me");
    const std::string part1 = "..\\victim.txt";
    const uint16_t evil = addEntry(5, "", 0x20 | 0x40);
    ASSERT_EQ(io.storeSectionBody(evil, nullptr, "x", &part1, false, nullptr), 0);
    SectionEntry e = entry(evil);
    e.descriptor.kept47 = 1;
    setEntry(evil, e);
    std::string name;
    EXPECT_EQ(io.deleteExportedSectionFile(evil, name, exportFolder(), false, 1, true), kExportOutsideFolder);
    EXPECT_EQ(TestFolder::read(folder.file("export/victim.txt")), "keep me");

    // One inside the folder is deleted; a missing one is -43.
    const std::string inside = "C:\\x\\mine.doc";
    const uint16_t ok = addEntry(5, "", 0x20 | 0x40);
    ASSERT_EQ(io.storeSectionBody(ok, nullptr, "x", &inside, false, nullptr), 0);
    folder.write("export/out/mine.doc", "old export");
    // The name is emptied before each call, so the result of the call before it is not handed in
    // again.
    name.clear();
    EXPECT_EQ(io.deleteExportedSectionFile(ok, name, exportFolder(), false, 1, true), 0);
    EXPECT_FALSE(std::filesystem::exists(exportFolder() + "/mine.doc"));
    name.clear();
    EXPECT_EQ(io.deleteExportedSectionFile(ok, name, exportFolder(), false, 1, true), kExportedFileMissing);
}

// Two sections with the same number are written under two names in one run. The type 5 entry with
// both flag bits is not exported: its earlier file is removed, and it is counted in the second
// counter.
TEST_F(SectionBodiesTest, ExportSelectedCountsAndOverwrites) {
    const uint16_t a = storedSection(0, "123456", formatLine() + kBody);
    const uint16_t b = storedSection(0, "123456", formatLine() + kBody);
    const std::string doc = "C:\\x\\gone.doc";
    const uint16_t d = addEntry(5, "", 0x20 | 0x40);
    ASSERT_EQ(io.storeSectionBody(d, nullptr, "x", &doc, false, nullptr), 0);
    folder.write("export/out/gone.doc", "old");
    for (uint16_t c : {a, b, d})
        io.groupState(s, 1)->selection[decodeCodenum(c).entry - 1] = 1;
    WordExportOptions o;
    initWordExportOptions(o);
    o.exportType = 1;
    int exported = 0, copied = 0;
    ASSERT_EQ(io.exportSelectedSections(s, exportFolder(), &exported, &copied, o, 0, false), 0);
    EXPECT_EQ(exported, 2);
    EXPECT_EQ(copied, 1);
    EXPECT_TRUE(std::filesystem::exists(exportFolder() + "/ES123456.mas"));
    EXPECT_TRUE(std::filesystem::exists(exportFolder() + "/ES123456_1.mas"));
    EXPECT_FALSE(std::filesystem::exists(exportFolder() + "/gone.doc"));
    // The caller's options come back without a layout pointer, so nothing is left in them that
    // refers to a section of the finished run.
    EXPECT_EQ(o.layout, nullptr);

    // The files of the first run are in the way now, so the run is refused unless overwriting is
    // allowed. With it, two are exported again, which also shows that the selection survives a run
    // and that the name counter starts afresh.
    EXPECT_EQ(io.exportSelectedSections(s, exportFolder(), &exported, &copied, o, 0, false), kExportTargetExists);
    ASSERT_EQ(io.exportSelectedSections(s, exportFolder(), &exported, &copied, o, 0, true), 0);
    EXPECT_EQ(exported, 2);
    // Slot numbers start at 1, so 0 names no project.
    EXPECT_EQ(io.exportSelectedSections(0, exportFolder(), &exported, &copied, o, 0, true), kBadSlot);
}

TEST(WordExportOptions, DefaultsAndCscValues) {
    WordExportOptions o;
    // A value that is neither default, so the checks prove that the first call sets the field. The
    // second call then changes the defaults in place, which is why the order of the two matters.
    o.headerLines = 9;
    initWordExportOptions(o);
    EXPECT_EQ(o.headerLines, 3);
    EXPECT_EQ(o.partNameUnderlined, 1);
    EXPECT_EQ(o.numberFormatMode, 2);
    EXPECT_EQ(o.headerTabOut, 1);
    setCscWordExportOptions(o);
    EXPECT_EQ(o.headerLines, 0);
    EXPECT_EQ(o.partNameUnderlined, 0);
    EXPECT_EQ(o.specNoteHidden, 1);
    EXPECT_EQ(o.doubleSidedMargins, 1);
}

// The language, filter and number mode come from the export options here, although the entry
// itself is not marked French. Language 1 selects the "FD" prefix, the '!' in the format line and
// the French flag given to the converter.
TEST_F(SectionBodiesTest, StructuredExportGetsAShortFormatLineInItsLanguage) {
    FakeConverter conv;
    io.bodyServices.converter = &conv;
    const uint16_t c = storedSection(1, "033000", formatLine() + "prefix <sect id=s1>body</sect>");
    SectionEntry e = entry(c);
    e.descriptor.marker = 1;  // skip what stands before the markup
    setEntry(c, e);
    WordExportOptions o;
    initWordExportOptions(o);
    o.exportType = 1;
    o.language = 1;
    o.filterKind = 2;
    o.numberFormatMode = 3;
    std::string name;
    ASSERT_EQ(io.exportSection(c, name, exportFolder(), &o, true, 0, false, nullptr), 0);
    EXPECT_EQ(std::filesystem::path(name).filename().string(), "FD033000.mas");
    const std::string written = TestFolder::read(name);
    // The written format line is 48 bytes long: 46 bytes and CR LF, without a font name. The
    // strict comparison also makes sure that text follows it, so the substr calls below stay in
    // range.
    ASSERT_GT(written.size(), 48u);
    EXPECT_EQ(written.substr(46, 2), "\r\n");
    EXPECT_EQ(written[45], '!');
    EXPECT_EQ(written.substr(48), "LINES:<sect id=s1>body</sect>");
    EXPECT_EQ(conv.lastFilter, 2);
    EXPECT_TRUE(conv.lastFrench);
    EXPECT_EQ(conv.lastMode, 3);
}

TEST_F(SectionBodiesTest, RealConversionReadsAStructuredSectionAsLineFormat) {
    io.bodyServices.converter = &realConverter;
    // This text is stored without a format line, yet the read returns a lead greater than 0: a
    // format line is put in front of the converted text.
    const uint16_t c = storedSection(1, "013300", kStructuredSection);
    std::string text;
    size_t lead = 0;
    ASSERT_EQ(read(c, kBodyStructured, text, &lead), 0);
    ASSERT_GT(lead, 0u);
    const std::string body = text.substr(lead);
    // The ruler line is dropped: the identification line comes first.
    EXPECT_EQ(body.substr(0, 17), std::string("\0A-KRV013300++\r\n@", 17));
    EXPECT_NE(body.find("Section 01 33 00"), std::string::npos);
    EXPECT_NE(body.find("1.1 Summary"), std::string::npos);
    EXPECT_NE(body.find("Section includes submittals."), std::string::npos);
    // Longer than the structured text it came from: the output grows.
    EXPECT_GT(body.size(), kStructuredSection.size());
    EXPECT_EQ(structuredParser.statistics.section.paragraphs.publicCount, 1);
}

// With flags 0 and 2 the public paragraph is in the text, with 4 it is left out. The same stored
// section is read each time, so the choice is made on reading and not on storing.
TEST_F(SectionBodiesTest, RealConversionFilterFlagsChooseTheAudience) {
    io.bodyServices.converter = &realConverter;
    const uint16_t c = storedSection(1, "013300", kStructuredSection);
    struct Case {
        int flags;
        bool publicShown;
    };
    for (const Case& k : {Case{0, true}, Case{2, true}, Case{4, false}}) {
        SCOPED_TRACE(k.flags);
        std::string text;
        ASSERT_EQ(read(c, kBodyStructured, text, nullptr, k.flags), 0);
        EXPECT_EQ(text.find("Public text.") != std::string::npos, k.publicShown);
    }
}

TEST_F(SectionBodiesTest, RealConversionThatWritesNothingIsAnError) {
    io.bodyServices.converter = &realConverter;
    // Markup without a section and text without markup both run through the parser but yield no
    // lines. That has to be an error, as an empty result would look like an empty section.
    for (const char* body : {"<front><pubttl>No section here</pubttl></front>", "plain text, no markup"}) {
        SCOPED_TRACE(body);
        const uint16_t c = storedSection(1, "013300", body);
        std::string text = "stale";
        EXPECT_EQ(read(c, kBodyStructured, text), kConversionFailed);
        EXPECT_EQ(text, "");
    }
    std::string out = "stale";
    // Called directly, the converter itself clears the output on failure, unlike the fake one
    // above, which leaves it alone.
    EXPECT_EQ(realConverter.convertSection("", OutputFilter{}, false, 1, &out), kConversionFailed);
    EXPECT_EQ(out, "");
}
