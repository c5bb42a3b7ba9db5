/*
 * Tests how section headers become plain fields: the text format is detected from the buffer, then
 * the header is cut out of the line format by column or fetched through an installed
 * StructuredHeaderReader. The HDRUtils worker under test also draws its layout as a letter grid
 * and splits quoted tokens, while free functions copy lines with a length limit and work out how
 * many characters fit on a printer line. The reader and the printer device are set through
 * pointers that outlive a single test, so a test that installs a local fake must put nullptr back
 * before it ends; other tests count on none being installed.
 */
#include "sectiontext/headers/HDRUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace orvalin::text;

TEST(HDRUtils, CopyLinesKeepsOrCutsEachLine) {
    const std::string longLine = std::string(150, 'x') + std::string(20, ' ') + std::string(30, 'y');
    struct Case {
        const char* name;
        std::string source;
        std::string expected;
        size_t lines;
    };
    // The first case gives its length, 7, because the text holds a NUL byte that would otherwise
    // end the string early. It also shows that a line ending in a bare LF is copied as it is,
    // without gaining a CR.
    const Case cases[] = {
        {"lines within 163 bytes", std::string("\x16" "A\r\n\0" "B\n", 7), std::string("\x16" "A\r\n\0" "B\n", 7), 2},
        // The last line has no line feed: it is kept, not dropped.
        {"last line without LF", "one\r\ntwo", "one\r\ntwo", 2},
        {"only a line without LF", "alone", "alone", 1},
        // 200 bytes: the first 163, trailing blanks dropped, CR LF.
        {"200-byte line", longLine + "\r\nnext\r\n", std::string(150, 'x') + "\r\nnext\r\n", 2},
        {"200-byte last line without LF", longLine, std::string(150, 'x') + "\r\n", 1},
        // 162 bytes and CR LF: the CR in the 163rd place is its own line end.
        {"162 bytes and CR LF", std::string(162, 'z') + "\r\n", std::string(162, 'z') + "\r\n", 1},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The return value counts the lines written, including a last one without a line end, so
        // empty input gives 0 and "alone" gives 1.
        EXPECT_EQ(copyLinesCRLF(out, c.source), c.lines);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(HDRUtils, FormatDetection) {
    struct Case {
        const char* name;
        std::string text;
        int format;
    };
    // The padding lifts the short samples over the minimum length; the 15-byte buffer at the end
    // of the test is refused.
    const std::string pad(40, ' ');
    const Case cases[] = {
        {"format line", std::string("\0\x03!", 3) + pad, kLineFormatText},
        {"0 3 x without Sect", std::string("\0\x03x", 3) + pad, kLineFormatText},
        {"0 3 x with Sect", std::string("\0\x03xSect", 7) + pad, kUnknownTextFormat},
        {"SGML after doctype", "<!DOCTYPE krv SYSTEM \"krv.dtd\">\n  <SECT ID=\"S1\">" + pad, kSgmlText},
        {"SGML too late", "<!DOCTYPE krv>" + std::string(120, ' ') + "<sect id=x>", kUnknownTextFormat},
        {"RTF", "{\\RTF1\\ansi" + pad, kRtfText},
        {"OLE", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + pad, kOleDocument},
        {"WordPerfect", std::string("\xFFWPC", 4) + pad, kWordPerfectDocument},
        {"plain text", "Just some words" + pad, kUnknownTextFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entry points must agree: the free function returns the format itself, while the
        // member returns 0 for success and keeps the format in formatCode().
        EXPECT_EQ(chkSectionFormat(c.text), c.format);
        HDRUtils h;
        EXPECT_EQ(h.chkBufferFormat(c.text), 0);
        EXPECT_EQ(h.formatCode(), c.format);
    }
    HDRUtils h;
    // A buffer that is too short gives an error code and leaves the format unknown.
    EXPECT_EQ(h.chkBufferFormat(std::string(15, 'a')), kBufferTooShort);
    EXPECT_EQ(h.formatCode(), kUnknownTextFormat);
}

#include "platform/MessageSink.h"
#include "sectiontext/headers/PrinterLine.h"
#include "tests/support/TestFolder.h"

namespace {

// A complete line-format header of 239 bytes. The NUL that starts a text line takes up no column,
// so the texts fall on the standard KRV layout: "Project" starts in column 1, "Title" in 7 + 19 +
// 1 = 27, and the section number in 31 + 25 + 1 = 57. The page and the date follow 56 blanks,
// again column 57, on rows 2 and 3.
const std::string kLineFormatHeader =
    std::string("\0\x03! 72", 7) + "\r\n" + std::string("\0KRV-ID", 7) + "\r\n" + std::string(1, '\0') +
    "Project" + std::string(19, ' ') + "Title" + std::string(25, ' ') + "Section 01 10 00\r\n" +
    std::string(1, '\0') + std::string(56, ' ') + "Page 2\r\n" + std::string(1, '\0') + std::string(56, ' ') +
    "2001-12-31\r\n" + std::string(1, '\0') + "\r\n" + std::string("\0PART 1", 7) + "\r\n";

// Builds a fresh worker for the KRV family. Language and family are assigned before reset(), so
// that reset() runs with them in place.
HDRUtils krvWorker(int language) {
    HDRUtils h;
    h.languageMode = language;
    h.family = kHdrFamilyKRV;
    h.reset();
    return h;
}

// Answers both kinds of request with the same canned fields. Only the file variant stores its
// path, so a filled fromFile proves that the header was requested by path and not from a buffer.
class FakeStructuredReader : public StructuredHeaderReader {
public:
    int readHeaderFromFile(const std::string& path, StructuredHeaderFields& out) override {
        fromFile = path;
        out = fields;
        return 0;
    }
    int readHeaderFromBuffer(std::string_view, StructuredHeaderFields& out) override {
        out = fields;
        return 0;
    }
    StructuredHeaderFields fields{"Summary of Work", "Sommaire des travaux", "01 10 00", "2004-10-01"};
    std::string fromFile;
};

}  // namespace

TEST(HDRUtils, SettersCutToTheirWidthAndMarkPresence) {
    HdrDataBlock block;
    block.data.setHdrSectionNumber(std::string(40, '9'));
    EXPECT_EQ(block.data.sectionNumber, std::string(28, '9'));
    EXPECT_EQ(block.data.presence, kHdrHasNumber);
    // The second argument selects the French name. This setter cuts to 180 characters but leaves
    // the presence bits alone, unlike the number setter above.
    block.data.setHdrProjectName(std::string(200, 'p'), true);
    EXPECT_EQ(block.data.projectFrench.size(), 180u);
    EXPECT_EQ(block.data.presence, kHdrHasNumber);  // the caller marks the name
    // The 8 bytes include a NUL after "2001"; the date ends there and "-12" is dropped.
    block.data.setHdrDate(std::string("2001\0-12", 8));
    EXPECT_EQ(block.data.date, "2001");
    // From here the block's own setters are used: language 1 sends title and project to the French
    // fields, and these setters also mark presence.
    block.language = 1;
    block.setHdrSectionTitle("Titre");
    EXPECT_EQ(block.data.titleFrench, "Titre");
    EXPECT_TRUE(block.data.titleEnglish.empty());
    block.setHeaderBlockProjectName("Projet");
    EXPECT_EQ(block.data.projectFrench, "Projet");
    EXPECT_EQ(block.data.presence, kHdrHasNumber | kHdrHasDate | kHdrHasTitle | kHdrHasProject);
    block.clearHdrDataBlock();
    EXPECT_EQ(block.data, HdrData());
}

TEST(HDRUtils, GridMarksEachItemWithItsLetter) {
    HDRUtils h = krvWorker(0);
    // Item 1 is drawn as A, item 2 as B and so on. Row 1 of the KRV layout has A in columns 1-25,
    // B in 27-55 and C in 57-72, with one blank cell in each gap.
    EXPECT_EQ(h.gridLine(1).substr(0, 72),
              std::string(25, 'A') + " " + std::string(29, 'B') + " " + std::string(16, 'C'));
    EXPECT_EQ(h.gridLine(3).substr(56, 16), std::string(16, 'E'));
    // The layout has three rows, so row 4 is blank over the full 160 columns.
    EXPECT_EQ(h.gridLine(4), std::string(160, ' '));
    HdrLayout csc;
    setHdrLayoutDefaults(csc);
    clearHdrLayoutItems(csc);
    setHdrLayoutItems(csc, kHdrKindCSC, false);
    // Installing a layout also switches the worker's family and variant code to match it.
    h.setLayout(csc);
    EXPECT_EQ(h.family, kHdrFamilyCSC);
    EXPECT_EQ(h.variantCode, kHdrMatchCSC);
    // In the CSC layout the first row belongs to items 5 and 3, and the third row to items 6 and
    // 4, so the letters do not run in alphabetical order.
    EXPECT_EQ(h.gridLine(1).substr(0, 72), std::string(49, 'E') + " " + std::string(22, 'C'));
    EXPECT_EQ(h.gridLine(3).substr(0, 72), std::string(64, 'F') + " " + std::string(7, 'D'));
}

TEST(HDRUtils, HeaderDataByFormat) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        bool read;
        int format;
    };
    // The result and headerRead() answer different questions. A result of 1 may come with no
    // header read, as for RTF; 0 is returned here only for a line-format text whose header is
    // missing.
    const Case cases[] = {
        {"line format", kLineFormatHeader, 1, true, kLineFormatText},
        {"line format without header", std::string("\0\x03! 72", 7) + "\r\n" + std::string(40, 'x'), 0, false,
         kLineFormatText},
        {"RTF", "{\\rtf1\\ansi Some text in RTF}", 1, false, kRtfText},
        {"unknown", "Some plain words of text", 1, false, kUnknownTextFormat},
        // Without the structured reader nothing is read from a structured text.
        {"SGML", "<!DOCTYPE krv><sect id=\"a\"><title>x</title>", 1, false, kSgmlText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDRUtils h = krvWorker(0);
        EXPECT_EQ(h.getHdrData(nullptr, c.text, kUnknownTextFormat, false), c.result);
        EXPECT_EQ(h.headerRead(), c.read);
        EXPECT_EQ(h.formatCode(), c.format);
        if (!c.read) {
            EXPECT_EQ(h.data(), HdrData());
        }
    }
    HDRUtils h = krvWorker(0);
    ASSERT_EQ(h.getHdrData(nullptr, kLineFormatHeader, kUnknownTextFormat, false), 1);
    EXPECT_EQ(h.data().projectEnglish, "Project");
    EXPECT_EQ(h.data().page, "Page 2");
}

TEST(HDRUtils, StructuredHeadersComeFromTheInstalledReader) {
    FakeStructuredReader reader;
    setStructuredHeaderReader(&reader);
    struct Case {
        int language;
        std::string project;
        std::string projectFrench;
        std::string title;
        std::string titleFrench;
    };
    // The language decides where the reader's two titles go. Modes 0 and 1 fill one language and
    // take the project from the fixed master title; mode 2 puts the French title in the English
    // project field and leaves both French fields empty.
    const Case cases[] = {
        {0, std::string(masterTitleEnglish), "", "Summary of Work", ""},
        {1, "", std::string(masterTitleFrench), "", "Sommaire des travaux"},
        {2, "Sommaire des travaux", "", "Summary of Work", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        HDRUtils h = krvWorker(c.language);
        EXPECT_EQ(h.getHdrData(nullptr, "<!doctype krv><sect id=\"s1\">......", kUnknownTextFormat, false), 1);
        EXPECT_TRUE(h.headerRead());
        EXPECT_EQ(h.data().projectEnglish, c.project);
        EXPECT_EQ(h.data().projectFrench, c.projectFrench);
        EXPECT_EQ(h.data().titleEnglish, c.title);
        EXPECT_EQ(h.data().titleFrench, c.titleFrench);
        EXPECT_EQ(h.data().sectionNumber, "01 10 00");
        EXPECT_EQ(h.data().page, "Page 1");
        EXPECT_EQ(h.data().date, "2004-10-01");
        // Fields taken from the reader carry no presence bits, even though they are filled.
        EXPECT_EQ(h.data().presence, 0);
    }
    orvalin::testing::TestFolder folder;
    const std::string path = folder.write("s.sgm", "<!doctype krv><sect id=\"s1\">......");
    HDRUtils h = krvWorker(0);
    EXPECT_EQ(h.getHdrDataFromFile(path), 1);
    EXPECT_EQ(reader.fromFile, path);
    // The fake lives on this test's stack, so the pointer must be withdrawn before it is
    // destroyed.
    setStructuredHeaderReader(nullptr);
}

TEST(HDRUtils, HeaderFromAFile) {
    orvalin::testing::TestFolder folder;
    HDRUtils h = krvWorker(0);
    EXPECT_EQ(h.getHdrDataFromFile(folder.file("missing.mas")), 0);
    // A 15-byte file fails in the same way as a missing one, and the worker can still be used for
    // the next file.
    EXPECT_EQ(h.getHdrDataFromFile(folder.write("short.mas", std::string(15, 'x'))), 0);
    // Only the first 1024 bytes are read: a header within them is found.
    const std::string big = kLineFormatHeader + std::string(5000, 'b');
    EXPECT_EQ(h.getHdrDataFromFile(folder.write("s.mas", big)), 1);
    EXPECT_EQ(h.data().titleEnglish, "Title");
}

TEST(HDRUtils, QuotedTokens) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"\"a b.mas\" \"c.mas\" \"d e.mas\"", {"a b.mas", "c.mas", "d e.mas"}},
        {"one file.mas", {"one file.mas"}},
        {"name \"with\" quote", {"name \"with\" quote"}},
        {"\"unclosed", {"unclosed"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HDRUtils h;
        h.setTokenText(c.text);
        // The cursor holds the next position and becomes empty once the last token has been handed
        // out. Even an empty text yields one empty token, so the loop tests the cursor and not the
        // token. Quotes split the text only if it begins with one.
        std::optional<size_t> cursor = 0;
        std::vector<std::string> got;
        while (cursor)
            got.push_back(h.nextQuotedToken(cursor));
        EXPECT_EQ(got, c.tokens);
    }
    HDRUtils h;
    // The stored text is cut to 255 characters, and the call returns what was kept.
    EXPECT_EQ(h.setTokenText(std::string(300, 'q')).size(), 255u);
}

namespace {
// Stands in for a printer with fixed metrics. pointFont() is const, so the members that record the
// requested font are mutable.
class FakePrinter : public PrinterDevice {
public:
    bool hasPrinter() const override { return present; }
    std::optional<PrinterFontMetrics> pointFont(const std::string& face, int size) const override {
        lastFace = face;
        lastSize = size;
        if (face == "NoSuchFont")
            return std::nullopt;
        return PrinterFontMetrics{600, 60};  // Courier 10 pt: 10 characters an inch
    }
    bool present = true;
    mutable std::string lastFace;
    mutable int lastSize = 0;
};
}  // namespace

TEST(HDRUtils, PrinterLineChars) {
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scoped(sink);
    EXPECT_EQ(getPrinterLineChars(650, 10, "Courier New"), -1);  // no device
    FakePrinter printer;
    setPrinterDevice(&printer);
    // The width counts in hundredths of an inch: 650 is 6.5 inches, and at 10 characters an inch
    // that makes 65. A width of 655 gives 65.5, which becomes 66.
    EXPECT_EQ(getPrinterLineChars(650, 10, "Courier New"), 65);
    EXPECT_EQ(printer.lastFace, "Courier New");
    EXPECT_EQ(printer.lastSize, 10);
    EXPECT_EQ(getPrinterLineChars(655, 10, "Courier New"), 66);  // rounded to the nearest
    // Having no device, as in the first call, returns -1 silently; only a font that cannot be
    // created raises a message box.
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(getPrinterLineChars(650, 10, "NoSuchFont"), -1);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Unable to create printer font!");
    // A device without a printer behind it is again silent, so the box count stays at 1.
    printer.present = false;
    EXPECT_EQ(getPrinterLineChars(650, 10, "Courier New"), -1);
    EXPECT_EQ(sink.boxes.size(), 1u);
    setPrinterDevice(nullptr);
}
