// Damaged section text and running-header records: seeded random bytes and
// the shapes that trip line readers (embedded NULs, CR without LF, 0x1A,
// lines just under and over the 160- and 163-byte limits, 10000-byte lines,
// attribute lines with no text line before them) through the line-format
// reader, the structure recognisers, the format detection, the line copy and
// the running-header layout operations. Every read stays in its input, every
// loop ends within a bound the input's length gives, and the documented
// limits hold for whatever comes out.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sectiontext/export/DocExport.h"
#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/export/DocExportMetaEmission.h"
#include "sectiontext/headers/HDRUtils.h"
#include "sectiontext/headers/HdrLayout.h"
#include "sectiontext/lineformat/KRVParser.h"
#include "sectiontext/lineformat/bodyrecognisers.h"

using namespace orvalin::text;

namespace {

std::string randomBytes(std::mt19937& rng, size_t length, bool lineish) {
    // Mostly bytes that steer a line reader: code bytes, leads, line ends.
    static const char kSteer[] = {'\0', '\r', '\n', 0x1A, ' ', '@', 'A', 'K', '*', '_', '%', '.', '1',
                                  '\x01', '\x0B', '\x0C', '\x7F', '\x80', '\xB0', '\xC9', '\x90', 'P', '<'};
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<size_t> steer(0, sizeof kSteer - 1);
    std::string s(length, '\0');
    for (auto& c : s)
        c = lineish && any(rng) < 160 ? kSteer[steer(rng)] : static_cast<char>(any(rng));
    return s;
}

// Texts of the shapes that matter, one line (code 0) of each length.
std::vector<std::pair<std::string, std::string>> shapedTexts() {
    std::vector<std::pair<std::string, std::string>> t = {
        {"empty", ""},
        {"one NUL", std::string(1, '\0')},
        {"NULs only", std::string(500, '\0')},
        {"CR without LF", std::string("\0abc\rdef\r\rghi\r", 14)},
        {"0x1A end of file mark", std::string("\0text\r\n\x1A", 8)},
        {"0x1A in a line", std::string("\0te\x1Axt\r\n\0more", 13)},
        {"attribute lines without text lines", "@***\n@___\nA%%%\nK***"},
        {"attribute line at the very start", "@"},
        {"lead after the last line", std::string("\0x\n@", 4)},
        {"LF only", std::string(300, '\n')},
        {"CR LF only", "\r\n\r\n\r\n"},
        {"code bytes above 11", "\x0C\x7F\x80\xFF"},
        {"10000-byte line", std::string(1, '\0') + std::string(10000, 'x') + "\r\n"},
        {"10000 blanks", std::string(1, '\0') + std::string(10000, ' ')},
        {"10000-byte attribute line", std::string("\0x\n@", 4) + std::string(10000, '*')},
    };
    for (size_t n : {159, 160, 161, 163, 164}) {
        for (const char* end : {"\r\n", "\n", "\r", ""}) {
            std::string text = std::string(1, '\0') + std::string(n, 'y') + end;
            t.push_back({"line of " + std::to_string(n) + " ending " + std::to_string(std::strlen(end)), text});
            t.push_back({"line of " + std::to_string(n) + " blanks at the end, ending " +
                             std::to_string(std::strlen(end)),
                         std::string(1, '\0') + std::string(n - 3, 'y') + "   " + end});
            t.push_back({"attribute line of " + std::to_string(n),
                         std::string("\0y\n@", 4) + std::string(n, '_') + end});
        }
    }
    return t;
}

// Reads the whole text the way consumers do; fails on any broken limit.
void readAllLines(std::string_view text, int layout, std::mt19937* rng) {
    KRVParser p(layout);
    p.setBuffer(text);
    // Each read consumes at least one byte until the final empty line.
    const size_t bound = text.size() + 3;
    size_t reads = 0;
    bool rewound = false;
    while (p.takeNextLine()) {
        ASSERT_LT(++reads, 2 * bound) << "the reader does not end";
        const KRVLine& line = p.line();
        ASSERT_LE(line.text.size(), KRVParser::maxLineText);
        ASSERT_LE(line.attributeText.size(), KRVParser::maxLineText);
        ASSERT_LE(p.cursor(), text.size());
        ASSERT_LE(p.lineStart(), text.size());
        ASSERT_LE(size_t(p.lineCount()), text.size());
        if (!line.hasAttributes) {
            EXPECT_EQ(line.lead, 0);
            EXPECT_TRUE(line.attributeText.empty());
        }
        // The recognisers look only inside the line.
        (void)isBlankLine(line);
        (void)isPartHeading(line);
        (void)isParagraphStart(line, layout);
        (void)hasMarginText(line, layout);
        (void)isTitleLine(line, layout);
        (void)isDirective(line);
        int previous = 0;
        (void)isArticleNumber(line.text, 0, &previous);
        const std::string_view shown = positionText(line);
        for (size_t at : {size_t(0), size_t(1), shown.size(), shown.size() + 1, size_t(200)}) {
            EXPECT_LE(firstNonBlankFrom(shown, at), std::max(at, shown.size() + 1));
            (void)isNoteWord(shown, at);
            (void)isParagraphMark(shown, at);
        }
        if (rng) {
            const unsigned pick = (*rng)() % 16;
            if (pick == 0)
                p.pushBack();
            else if (pick == 1 && !rewound)
                p.saveRewindMark();
            else if (pick == 2 && p.hasRewindMark() && !rewound) {
                rewound = true;  // once: a rewind may serve every line again
                EXPECT_TRUE(p.rewindToMark());
            }
        }
    }
    EXPECT_EQ(p.endState(), KRVParser::finished);
    EXPECT_EQ(p.readLine(), 0);
}

TEST(DamagedText, ShapedTextsReadInsideTheirBytes) {
    for (const auto& [label, text] : shapedTexts())
        for (int layout : {0, 1, 2, 7}) {
            SCOPED_TRACE(label + ", layout " + std::to_string(layout));
            ASSERT_NO_FATAL_FAILURE(readAllLines(text, layout, nullptr));
        }
}

TEST(DamagedText, OverLongLinesKeepTheirFirst160BytesAndTheNextLineFollows) {
    for (size_t n : {159, 160, 161, 163, 164, 10000}) {
        SCOPED_TRACE(n);
        const std::string text = std::string(1, '\0') + std::string(n, 'y') + "\r\n" + std::string(1, '\0') + "next";
        KRVParser p(0);
        p.setBuffer(text);
        ASSERT_EQ(p.readLine(), 1);
        EXPECT_EQ(p.line().text, std::string(std::min<size_t>(n, 160), 'y'));
        ASSERT_EQ(p.readLine(), 1);
        EXPECT_EQ(p.line().text, "next");
    }
}

TEST(DamagedText, RandomBytesReadAsLines) {
    std::mt19937 rng(160160);
    for (int k = 0; k < 3000; ++k) {
        const size_t length = (k % 10 == 0) ? rng() % 12000 : rng() % 600;
        const std::string text = randomBytes(rng, length, k % 3 != 0);
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(readAllLines(text, int(rng() % 4), &rng));
    }
}

// ---- the section model and the export drivers ------------------------------------

// Builds the record list of any bytes and runs both export drivers over it;
// every list is framed by a header and a footer record and both drivers end.
void modelAndExport(const std::string& text, int layout) {
    DocExportMeta loader(layout);
    loader.setBuffer(text);
    ASSERT_EQ(loader.parseSection(false), 1);
    const MyMetaList& list = *loader.metaList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.records.front()->kind, -11);
    EXPECT_EQ(list.records.back()->kind, -9);
    // No record holds more lines than the text has bytes (plus the final line).
    size_t segments = 0;
    for (const auto& record : list.records) {
        for (size_t at = record->text.find("<br>"); at != std::string::npos; at = record->text.find("<br>", at + 1))
            ++segments;
        ++segments;
    }
    EXPECT_LE(segments, 2 * text.size() + 3);

    DocExport byText(layout == 1 ? 1 : 0, layout);
    byText.setBuffer(text);
    byText.makeOutput();
    byText.makeBlocks();
    byText.omitSectionEnd = false;
    EXPECT_EQ(byText.exportText(false), 1);
    EXPECT_LE(byText.output()->size(), text.size() + 1);

    for (bool lineFormat : {false, true}) {
        DocExportMetaEmission byRecords(layout == 1 ? 1 : 0);
        byRecords.borrowList(loader.metaList());
        EXPECT_EQ(byRecords.exportToList(false, lineFormat), 1);
    }
}

TEST(DamagedText, SectionModelAndDriversOfAnyBytes) {
    for (const auto& [label, text] : shapedTexts())
        for (int layout : {0, 1, 2}) {
            SCOPED_TRACE(label + ", layout " + std::to_string(layout));
            ASSERT_NO_FATAL_FAILURE(modelAndExport(text, layout));
        }
    std::mt19937 rng(1103);
    for (int k = 0; k < 600; ++k) {
        const size_t length = (k % 10 == 0) ? rng() % 6000 : rng() % 600;
        const std::string text = randomBytes(rng, length, k % 3 != 0);
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(modelAndExport(text, int(rng() % 3)));
    }
}

// ---- format detection and the line copy ---------------------------------------

// No line of text is longer than the copy limit and its line end.
void checkCopiedLineLengths(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        ASSERT_LE(end - start, kMaxCopiedLine + 2) << "line at " << start;
        start = end;
    }
}

void checkCopy(std::string_view source) {
    std::string dest;
    const size_t lines = copyLinesCRLF(dest, source);
    // Each line written consumed at least one byte.
    ASSERT_LE(lines, source.size());
    // No written line is longer than the limit and its line end.
    ASSERT_NO_FATAL_FAILURE(checkCopiedLineLengths(dest));
    // Lines that fit are copied as they stand.
    if (source.size() <= kMaxCopiedLine && source.find('\n') == std::string_view::npos) {
        EXPECT_EQ(dest, source);
    }
}

TEST(DamagedText, FormatDetectionAndLineCopyOfAnyBytes) {
    std::mt19937 rng(1573);
    HDRUtils utils;
    auto check = [&](std::string_view b) {
        const int rc = utils.chkBufferFormat(b);
        if (b.size() <= 15) {
            EXPECT_EQ(rc, kBufferTooShort);
        } else {
            EXPECT_EQ(rc, 0);
            const int code = utils.formatCode();
            EXPECT_TRUE(code == 0 || code == 1 || code == 2 || code == 3 || code == 4 || code == 8) << code;
        }
        ASSERT_NO_FATAL_FAILURE(checkCopy(b));
    };
    for (const auto& [label, text] : shapedTexts()) {
        SCOPED_TRACE(label);
        check(text);
    }
    const std::vector<std::string> heads = {"<!doctype", "<!DOCTYPE x", "<!doctype>", "sect id=", "{\\rtf",
                                            "\xD0\xCF\x11\xE0", "\xFFWPC", std::string("\0\x03 ", 3),
                                            std::string("\0-", 2), std::string("\0Sect", 5)};
    for (int k = 0; k < 3000; ++k) {
        std::string b = randomBytes(rng, rng() % (k % 20 == 0 ? 2000 : 200), k % 2 == 0);
        if (k % 3 == 0) {
            const std::string& head = heads[rng() % heads.size()];
            b.insert(0, head.substr(0, rng() % (head.size() + 1)));
        }
        SCOPED_TRACE("case " + std::to_string(k));
        check(b);
        if (HasFailure())
            return;
    }
}

// ---- running-header layouts ---------------------------------------------------

// Every operation on a layout of any 160 bytes keeps to the record.
void exerciseLayout(const std::array<uint8_t, kHdrLayoutSize>& bytes, std::mt19937& rng) {
    HdrLayout l = HdrLayout::fromBytes(bytes.data());
    EXPECT_EQ(l.toBytes(), bytes) << "every byte is kept";
    const HdrLayoutRead read = readHdrLayout(bytes);
    EXPECT_EQ(read.layout, l);
    const HdrLayoutCheck check = checkHdrLayout(l);
    EXPECT_LT(check.offset, kHdrLayoutSize);
    EXPECT_NE(check.description(), nullptr);
    EXPECT_LE(l.usableItemCount(), kHdrLayoutItemSlots);
    (void)layoutKindName(l.kind);
    (void)lineStyleName(l.flags);
    (void)matchStdHdrLayout(l);
    (void)packedHdrLayoutKRV(l);
    (void)packedHdrLayoutCSC(l);
    for (int item = -1; item <= 10; ++item) {
        (void)hdrItemWidth(l, item);
        (void)hdrItemHeight(l, item);
        (void)checkHdrItemGap(l, item, item % 2 == 0);
        (void)hdrLeftNeighbour(l.kind, item);
        HdrLayout g = l;
        (void)fixHdrItemGap(g, item);
    }
    HdrLayout grown = l;
    growHdrLayoutRows(grown, int(rng() % 12), int(rng() % 12));
    EXPECT_LE(grown.rows, std::max<int>(l.rows, 9));
    HdrLayout fitted = l;
    fitHdrLayoutToWidth(fitted);
    HdrLayout krv = l;
    (void)unpackHdrLayoutKRV(krv, rng() % 2 == 0);
    HdrLayout csc = l;
    (void)unpackHdrLayoutCSC(csc);
    HdrLayout kinds = l;
    setHdrLayoutKind(kinds, uint8_t(rng() % 4), rng() % 2 == 0);
    EXPECT_EQ(readHdrLayout(std::span(bytes.data(), size_t(rng() % kHdrLayoutSize))).check.fault,
              HdrLayoutFault::Truncated);
}

TEST(DamagedText, HeaderLayoutsOfAnyBytes) {
    std::mt19937 rng(8080);
    std::uniform_int_distribution<int> byte(0, 255);
    HdrLayout standard;
    setHdrLayoutDefaults(standard);
    const auto good = standard.toBytes();
    for (int k = 0; k < 3000; ++k) {
        std::array<uint8_t, kHdrLayoutSize> b;
        if (k % 2 == 0) {
            for (auto& x : b)
                x = uint8_t(byte(rng));
        } else {
            // A good layout with a few counts and grid positions set to edges.
            b = good;
            static const uint8_t kEdges[] = {0, 1, 8, 9, 10, 11, 72, 159, 160, 161, 255};
            for (int n = 1 + int(rng() % 6); n > 0; --n)
                b[rng() % (8 + 16 * kHdrLayoutItemSlots)] = kEdges[rng() % sizeof kEdges];
        }
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(exerciseLayout(b, rng));
        if (HasFailure())
            return;
    }
}

}  // namespace

// ---- running-header reading and rebuilding ----------------------------------

namespace {

HdrLayout layoutFor(std::mt19937& rng, int pick) {
    HdrLayout layout;
    setHdrLayoutDefaults(layout);
    switch (pick % 4) {
    case 0:
        break;
    case 1:
        clearHdrLayoutItems(layout);
        setHdrLayoutItems(layout, kHdrKindKRV, true);
        break;
    case 2:
        clearHdrLayoutItems(layout);
        setHdrLayoutItems(layout, kHdrKindCSC, false);
        break;
    default: {
        // Any stored bytes at all.
        std::array<uint8_t, kHdrLayoutSize> bytes{};
        for (auto& b : bytes)
            b = uint8_t(rng());
        layout = HdrLayout::fromBytes(bytes.data());
        break;
    }
    }
    return layout;
}

// Whether the last readAndRebuild wrote a new text.
bool g_rebuilt = false;

void readAndRebuild(std::string_view text, const HdrLayout& layout, bool join) {
    g_rebuilt = false;
    HDRUtils h;
    h.languageMode = 2;
    h.family = layout.family();
    h.variantCode = matchStdHdrLayout(layout);
    h.reset();
    h.buildLayoutGrid(&layout);
    const int read = h.getHdrData(nullptr, text, kLineFormatText, join);
    ASSERT_TRUE(read == 0 || read == 1);
    ASSERT_LE(h.linesStored(), HeaderLineArea::kSlots);
    const HdrData& d = h.data();
    ASSERT_LE(d.projectEnglish.size(), kHdrProjectWidth);
    ASSERT_LE(d.titleEnglish.size(), kHdrTitleWidth);
    ASSERT_LE(d.sectionNumber.size(), kHdrNumberWidth);
    ASSERT_LE(d.page.size(), kHdrPageWidth);
    ASSERT_LE(d.date.size(), kHdrDateWidth);
    ASSERT_LE(d.projectLine2.size(), kHdrProjectLine2Width);
    (void)h.getHeaderNumberText();
    std::string out;
    const int rc = h.rebuildSectionWithHeader(&out, text, layout);
    if (!h.headerRead()) {
        ASSERT_EQ(rc, kNoHeaderRead);
        return;
    }
    ASSERT_TRUE(rc == 0 || rc == kLineBeforeHeaderTooLong || rc == kTextEndsInHeader) << rc;
    if (rc != 0) {
        ASSERT_TRUE(out.empty());
        return;
    }
    for (int k = 1; k <= HeaderLineArea::kSlots; ++k)
        ASSERT_LE(h.lineArea().lines[size_t(k)].size(), HeaderLineArea::kLineChars);
    ASSERT_NO_FATAL_FAILURE(checkCopiedLineLengths(out));
    g_rebuilt = true;
}

}  // namespace

TEST(DamagedText, RunningHeadersOfAnyBytesAreReadAndRebuiltWithinBounds) {
    std::mt19937 rng(1125);
    for (const auto& [label, text] : shapedTexts())
        for (int pick = 0; pick < 4; ++pick) {
            SCOPED_TRACE(label + ", layout " + std::to_string(pick));
            ASSERT_NO_FATAL_FAILURE(readAndRebuild(text, layoutFor(rng, pick), pick % 2 == 0));
        }
    // A sound head (format line, identification line, rule) over random header lines.
    const std::string head = std::string("\0\x03! 72", 7) + "\r\n" + std::string("\0KRV-ID", 7) + "\r\n@____\r\n";
    int rebuilt = 0;
    for (int k = 0; k < 2000; ++k) {
        std::string text = randomBytes(rng, rng() % (k % 10 == 0 ? 3000 : 400), true);
        if (k % 2 == 0)
            text.insert(0, head);
        SCOPED_TRACE("case " + std::to_string(k));
        ASSERT_NO_FATAL_FAILURE(readAndRebuild(text, layoutFor(rng, int(rng() % 4)), k % 3 == 0));
        rebuilt += g_rebuilt ? 1 : 0;
    }
    // The random texts reach the rebuild, not only the reader.
    EXPECT_GT(rebuilt, 100);
}
