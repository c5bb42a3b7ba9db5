// Word-processor documents imported as the records of a section.
#include "sectiontext/import/WordImportMeta.h"

#include "platform/MessageSink.h"
#include "tests/sectiontext/import/ImportFixtures.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace orvalin::text;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

std::string fixture(const std::string& name) { return importtest::importFixture(name); }

// Reads the number after the word "Section" in the header lines, as the
// header's number item would, and remembers what it was given.
class NumberAfterSection : public ImportHeaderReader {
public:
    // Takes the last "Section" of the first line that has one, drops the blanks after it and reads
    // up to the next double blank. "Project    Section 01 10 00" gives "01 10 00": the single
    // blanks inside the number survive, and without a double blank the rest of the line is used.
    // With no match the number is empty.
    std::string sectionNumber(const std::vector<std::string>& lines, const HdrLayout* layout) override {
        seen = lines;
        // A missing layout is recorded as 0 rows, so a test that expects a row count also proves
        // that a layout was passed.
        grownRows = layout ? layout->rows : 0;
        for (const auto& l : lines) {
            const std::size_t at = l.rfind("Section");
            if (at != std::string::npos) {
                // 7 is the length of "Section".
                std::string rest = l.substr(at + 7);
                rest.erase(0, rest.find_first_not_of(' '));
                return rest.substr(0, rest.find("  "));
            }
        }
        return {};
    }
    std::vector<std::string> seen;
    int grownRows = 0;
};

// Builds a small RTF document. Header and body texts are inserted as raw RTF, so callers may use
// escapes and must end header lines with \par themselves, while body paragraphs get theirs here.
// An empty header leaves out the whole group. The line feed after \par matters: without it a
// following "1.1" would be read as the control word's numeric parameter.
std::string rtfDocument(const std::string& header, const std::vector<std::string>& body) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier;}}";
    if (!header.empty())
        rtf += "{\\header\\pard " + header + "}";
    rtf += "\\pard ";
    for (const auto& p : body)
        rtf += p + "\\par\n";
    return rtf + "}";
}

// "kind:number:text" of every record.
std::vector<std::string> records(WordImportMeta& meta) {
    std::vector<std::string> out;
    for (const auto& r : meta.metaList()->records)
        out.push_back(std::to_string(r->kind) + ":" + r->number + ":" + r->text);
    return out;
}

// Lists the record kinds without the header record, kind -11, so that the expected strings cover
// only the body and the footer.
std::vector<std::string> bodyKinds(WordImportMeta& meta) {
    std::vector<std::string> out;
    for (const auto& r : meta.metaList()->records) {
        if (r->kind != -11)
            out.push_back(std::to_string(r->kind));
    }
    return out;
}

// Puts a blank after every item, the last one too, which is why the expected strings end in a
// blank.
std::string join(const std::vector<std::string>& v) {
    std::ostringstream s;
    for (const auto& x : v)
        s << x << " ";
    return s.str();
}

}  // namespace

// Kind -2 is a blank record; -5 is a PART heading, -6 an article title, -1 a note, -7 plain text,
// -8 the uncertain-level note and -9 the footer, while positive kinds are paragraph levels. "PART
// 2 - PRODUCTS" gives "-2 -2 -5" and "2.1 MATERIALS" gives "-2 -2 -2 -6". Neighbouring text
// paragraphs share one -7 record. In the last case the two empty paragraphs in the middle add one
// extra -2 before the second text, and those at the start add none.
TEST(WordImportMeta, BodyParagraphsBecomeRecords) {
    struct Case {
        const char* name;
        // Decides which article numbers count: 2.1 with no PART heading before it is plain text in
        // layout 0 and an article title in layout 1.
        int layout;
        std::vector<std::string> body;
        std::string kinds;  // body record kinds in order, footer included
    };
    const std::vector<Case> cases = {
        {"PART heading, article title, paragraph, note, text", 0,
         {"PART 2 - PRODUCTS", "2.1 MATERIALS", ".1 Concrete", "SPEC NOTE: choose one.", "Short text",
          "A plain paragraph of quite a bit more than fifty-two characters."},
         "-2 -2 -5 -2 -2 -2 -6 1 -2 -1 -2 -2 -7 -9 "},
        {"PART 4 is plain text", 0, {"PART 4 - OTHER"}, "-2 -7 -9 "},
        {"before any PART heading 2.1 is no article, 1.1 is", 0, {"2.1 GENERAL", "1.1 GENERAL"},
         "-2 -7 -2 -2 -2 -6 -9 "},
        {"layout 1 takes any article number", 1, {"2.1 GENERAL"}, "-2 -2 -2 -6 -9 "},
        {"an uncertain level becomes a note", 0, {"1.1 SCOPE", ".1 Text", ".1 Text", ".2 Text"},
         "-2 -2 -2 -6 1 2 -8 -2 1 -9 "},
        {"an empty paragraph is a blank record, but not the first", 0, {"", "", "Text", "", "", "More"},
         "-2 -7 -2 -2 -7 -9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string path = folder.write("doc.rtf", rtfDocument("Section 01 10 00\\par", c.body));
        WordImportMeta meta(path, c.layout);
        ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
        EXPECT_EQ(join(bodyKinds(meta)), c.kinds);
    }
}

TEST(WordImportMeta, RecordTextsOfHeadingsTitlesAndParagraphs) {
    TestFolder folder;
    const std::string path = folder.write(
        "doc.rtf", rtfDocument("Project\\tab Section 01 10 00\\par Title\\par Page\\par",
                               {"PART 1 - GENERAL", "1.1 SCOPE", ".1 Caf\\'e9 work", "Short", "Shorter"}));
    // Declared before the importer, which gets a pointer to it, so that it is destroyed after the
    // importer.
    NumberAfterSection headers;
    WordImportMeta meta(path, 0, &headers);
    ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
    EXPECT_EQ(meta.getSectionNumber(), "01 10 00");
    const auto r = records(meta);
    // Twelve records are the header, ten for the body and the footer; stopping here keeps the
    // indexes below in range.
    ASSERT_GE(r.size(), 12u);
    // The identification line is built from the section number and put in front of the header
    // lines. The tab inside the run has become four blanks, and the bare "Page" line has gained a
    // number.
    EXPECT_EQ(r[0], "-11::A-KRV01 10 00++<br>Project    Section 01 10 00<br>Title<br>Page  1");
    // Four attribute lines, matching the four text lines: rules on the first and the last, nothing
    // on the two between.
    EXPECT_EQ(meta.metaList()->records.front()->attributeText,
              std::string(72, '_') + "<br><br><br>" + std::string(72, '_'));
    EXPECT_EQ(r[3], "-5:1:PART 1 - GENERAL");
    EXPECT_EQ(r[7], "-6:1.1:SCOPE");
    EXPECT_EQ(r[8], "1:.1:Caf\x82 work");  // ANSI e acute held as OEM
    // The two short paragraphs become two lines of one record, each with the same left margin.
    EXPECT_EQ(r[10], "-7::                     Short<br>                     Shorter");
    EXPECT_EQ(r.back(), "-9::");
}

TEST(WordImportMeta, DocumentWithoutHeaderGetsTheSampleHeader) {
    TestFolder folder;
    const std::string path = folder.write("doc.rtf", rtfDocument("", {"Text"}));
    NumberAfterSection headers;
    WordImportMeta meta(path, 0, &headers);
    ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
    EXPECT_EQ(meta.getSectionNumber(), "12345");
    // A failure must stop the test here, because the checks below index three lines. Their offsets
    // count from 0, so 56 is column 57.
    ASSERT_EQ(headers.seen.size(), 3u);  // the identification line was taken out
    EXPECT_EQ(headers.seen[0].substr(0, 15), "Kreviano Master");
    EXPECT_EQ(headers.seen[0].substr(26, 11), "This is the");
    EXPECT_EQ(headers.seen[1].substr(56), "Page  1");
    EXPECT_EQ(headers.seen[2].substr(56), "1998-12-31");
    EXPECT_EQ(records(meta)[0].substr(0, 20), "-11::A-KRV12345++<br");
}

// Four header lines must reach the reader with a layout of four rows. A row count of 0 would mean
// that no layout was handed over.
TEST(WordImportMeta, LongHeaderWithAShortLineGrowsTheLayout) {
    TestFolder folder;
    const std::string path = folder.write(
        "doc.rtf", rtfDocument("Project name that is long\\tab Section 01 10 00\\par Title\\par T\\par Page 1\\par",
                               {"Text"}));
    NumberAfterSection headers;
    WordImportMeta meta(path, 0, &headers);
    ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
    EXPECT_EQ(headers.seen.size(), 4u);
    EXPECT_EQ(headers.grownRows, 4);
}

TEST(WordImportMeta, FailuresLeaveOnlyTheFooterAndSaySo) {
    struct Case {
        const char* name;
        std::string file;
        int result;
        std::string message;
    };
    // Shared by all cases, since the table writes its files while it is being built and they must
    // exist until the last import has run.
    TestFolder folder;
    const std::vector<Case> cases = {
        {"a program file", fixture("program.exe"), WordImportMeta::kNotConverted, "cannot be converted"},
        {"a text file", fixture("text.txt"), WordImportMeta::kNotConverted, "cannot be converted"},
        {"a document with a header and no body",
         folder.write("empty.rtf", rtfDocument("Section 01 10 00\\par", {})), WordImportMeta::kNothingFound,
         "holds no text"},
        {"a document of blank paragraphs", folder.write("blank.rtf", rtfDocument("", {"", "   "})),
         WordImportMeta::kNothingFound, "holds no text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        WordImportMeta meta(c.file, 0);
        EXPECT_EQ(meta.importDocument([](int) {}), c.result);
        // Even a failed import leaves a list that can be read, holding the footer record alone.
        EXPECT_EQ(records(meta), std::vector<std::string>{"-9::"});
        ASSERT_FALSE(sink.boxes.empty());
        EXPECT_NE(sink.boxes.back().text.find(c.message), std::string::npos) << sink.boxes.back().text;
        // The importer is still alive at this point, so the document and the current conversion
        // must have been released by importDocument itself and not by a destructor.
        EXPECT_FALSE(meta.driver().holdsDocument());
        EXPECT_EQ(currentConversion(), nullptr);
    }
}

TEST(WordImportMeta, ConvertedDocumentsOfEveryKindHaveTheirHeaderRead) {
    // Write documents and Word documents without summary information come
    // through the converter as RTF like any other: their header counts.
    importtest::FakeConverter converter(true, rtfDocument("Section 09 21 16\\par", {"PART 1 - GENERAL"}));
    TextConverters converters(&converter);
    for (const char* file : {"write.wri", "word-nosummary.doc", "word97.doc", "word6.doc"}) {
        SCOPED_TRACE(file);
        NumberAfterSection headers;
        WordImportMeta meta(fixture(file), 0, &headers, converters);
        ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
        EXPECT_EQ(meta.getSectionNumber(), "09 21 16");
        EXPECT_FALSE(meta.driver().holdsDocument());
    }
}

// The 5000-byte paragraph is over the 4096-byte buffer. That costs one warning, and the import
// still counts as successful.
TEST(WordImportMeta, OverlongParagraphIsCutWithAWarning) {
    TestFolder folder;
    const std::string path = folder.write("doc.rtf", rtfDocument("", {std::string(5000, 'x')}));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    WordImportMeta meta(path, 0);
    ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "DocImprt::InitInstance: Buffer too short: wanted 5000 bytes, have 4096 bytes");
}

// The digits right before the extension decide. 00100 and 01100 mark a division, and a prefix such
// as "Div" does no harm. 02100 does not match, nor do six digits, four digits or a letter after
// the digits.
TEST(WordImportMeta, DivisionFileNames) {
    const std::pair<const char*, bool> cases[] = {
        {"/a/00100.rtf", true}, {"/a/Div01100.doc", true}, {"/a/02100.rtf", false},
        {"/a/001000.rtf", false}, {"/a/0010.rtf", false}, {"/a/00100x.rtf", false},
    };
    for (const auto& [name, division] : cases) {
        SCOPED_TRACE(name);
        // A new driver for each name keeps the flag of one case from carrying over into the next.
        DocImprt driver;
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        driver.DocInit(false, true, name);
        EXPECT_EQ(driver.divisionFlag(), division);
    }
}

// The first number limits the first piece and the second the later ones, except that 255 keeps the
// first limit. "three four" has 10 characters, so it is split at 9 and stays whole at 14. A word
// longer than the limit is never broken, and an empty text gives no pieces.
TEST(WordImportMeta, WrapTextToList) {
    struct Case {
        std::string text;
        int first;
        int next;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"one two three four", 9, 255, {"one two", "three", "four"}},
        {"one two three four", 9, 14, {"one two", "three four"}},
        {"averyveryverylongword tail", 5, 255, {"averyveryverylongword", "tail"}},
        {"short", 19, 255, {"short"}},
        {"", 19, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces;
        wrapTextToList(pieces, c.text, c.first, c.next, 1);
        EXPECT_EQ(pieces, c.pieces);
    }
}

// Takes a few seconds: LibreOffice makes the Word document.
TEST(WordImportMeta, WordDocumentMadeByLibreOfficeImports) {
    LibreOfficeConverter office;
    if (!office.available())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    TestFolder folder;
    const std::string rtf = folder.write(
        "01100.rtf", rtfDocument("Project\\tab Section 01 10 00\\par Title\\par",
                                 {"PART 1 - GENERAL", "1.1 SCOPE", ".1 Work of this section."}));
    std::string doc;
    ASSERT_EQ(office.convert(rtf, "doc", folder.path() + "/out", doc, {}), ConvertResult::ok);
    NumberAfterSection headers;
    WordImportMeta meta(doc, 0, &headers);
    ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
    EXPECT_EQ(meta.getSectionNumber(), "01 10 00");
    EXPECT_EQ(join(bodyKinds(meta)), "-2 -2 -5 -2 -2 -2 -6 1 -9 ");
    EXPECT_EQ(currentConversion(), nullptr);
}

// No header reader is passed in, unlike in the tests above, so the importer's own reader has to
// find the number by column.
TEST(WordImportMeta, SectionNumberReadByTheRunningHeaderReader) {
    // A header laid out on the standard layout's columns.
    HdrLayout standard;
    setHdrLayoutDefaults(standard);
    // Pads the line with blanks so that the text starts in the item's first column, counted from
    // 1. resize also cuts a line that is already longer, so items must be added from left to
    // right.
    auto at = [&](std::string line, int item, const std::string& text) {
        line.resize(static_cast<std::size_t>(standard.item(item)->firstCol - 1), ' ');
        return line + text;
    };
    const std::string first = at(at("Project name", kHdrItemS, "Title"), kHdrItemSN, "Section 01 10 00");
    const std::string second = at("", kHdrItemPg, "Page 1");
    const std::string third = at("", kHdrItemDt, "2001-12-31");
    struct Case {
        const char* name;
        std::string header;
        std::string number;
    };
    const std::vector<Case> cases = {
        {"no header: the sample header", "", "12345"},
        {"a laid-out header", first + "\\par " + second + "\\par " + third + "\\par", "01 10 00"},
        {"an identification line is dropped and made anew",
         "A-KRV99999++\\par " + first + "\\par " + second + "\\par " + third + "\\par", "01 10 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        WordImportMeta meta(folder.write("doc.rtf", rtfDocument(c.header, {"Text"})), 0);
        ASSERT_EQ(meta.importDocument([](int) {}), WordImportMeta::kImported);
        EXPECT_EQ(meta.getSectionNumber(), c.number);
        // The compared length is 5 for "-11::", 5 for "A-KRV", the number itself and 2 for "++",
        // which makes 20 for "01 10 00". In the last case this also shows that the old 99999 is
        // gone.
        EXPECT_EQ(records(meta)[0].substr(0, 5 + 5 + c.number.size() + 2), "-11::A-KRV" + c.number + "++");
    }
}
