/*
 * Builds lists of contents from small projects and compares the stored text, down to its columns,
 * with what is expected. Sections get a page count written into their entries, build() points the
 * request at the project and the title cache, and buildLOC returns the new section's code. It
 * returns kNoSection both for a failure and for an unchanged list, so the message box tells the
 * two apart. The checks after a build also cover what it must not leave behind, an open
 * transaction or a section's work data.
 */
#include "workspace/reports/ListOfContents.h"

#include "tests/workspace/reports/ReportsFixture.h"
#include "workspace/list/DivisionTitleCache.h"

#include <algorithm>

using namespace reportsfixture;

namespace {

// Supplies fixed division titles and counts how often it is read. The two rows for division 01
// differ in their second field, 1 or 2, which lets a test see from the title which catalogue was
// used.
class Titles : public DivisionTitleSource {
public:
    int reads = 0;
    int readTitles(std::vector<DivisionTitleRecord>& out, std::string&) override {
        ++reads;
        // Assigning replaces what the caller's vector held, so a second read would not double the
        // rows.
        out = {{1, 1, 0, "01", "General Requirements", "Exigences générales"},
               {2, 1, 0, "03", "Concrete", "Béton"},
               {3, 2, 0, "01", "General Requirements 2004", "Exigences générales 2004"}};
        return 0;
    }
};

// The stored text as lines (CR LF taken off), format line left out.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // Text behind the last CR LF still counts as a line; a text that ends in CR LF gives no empty
    // line after it. Without a final CR LF, end + 2 passes the size and ends the loop.
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

// The zero byte has to be added as a one-character string, since a literal would end at it. In the
// expected list, lines begin either with this byte or with "@".
std::string z(const std::string& text) { return std::string(1, '\0') + text; }

class ListOfContentsTest : public ReportsProject {
protected:
    void SetUp() override {
        ReportsProject::SetUp();
        // The cache works through a pointer to titles, which is declared before it and so is
        // destroyed after it.
        cache.setSource(&titles);
    }
    // Changes the page count in the stored entry, found by taking the code apart into slot, group
    // and entry. The count is one byte: values above 255 would wrap, 256 to 0.
    uint16_t addWithPages(const std::string& number, const std::string& title, int pages) {
        const uint16_t code = addSection(number, title, {"Text."});
        const SectionAddress at = decodeCodenum(code);
        SectionEntry e = io.sectionEntry(code);
        e.descriptor.pageCount = static_cast<uint8_t>(pages);
        io.group(at.slot, at.group)->setEntry(at.entry, e);
        return code;
    }
    // Slot and title cache are overwritten in the copy, so a caller sets only the other fields,
    // such as the language.
    uint16_t build(LocRequest r = {}) {
        r.slot = slot;
        r.divisionTitles = &cache;
        return buildLOC(io, r);
    }
    Titles titles;
    DivisionTitleCache cache;
};

}  // namespace


TEST_F(ListOfContentsTest, BuildsTheListInTheHeaderLayout) {
    // Added out of number order on purpose: the list has to come out as 00100, 01330, 03300.
    addWithPages("03300", "CAST-IN-PLACE CONCRETE", 12);
    addWithPages("00100", "INSTRUCTIONS TO BIDDERS", 3);
    addWithPages("01330", "SUBMITTAL PROCEDURES FOR SHOP DRAWINGS, PRODUCT DATA, SAMPLES AND MOCK-UPS", 4);
    const size_t before = io.countSections(slot);
    const uint16_t loc = build();
    ASSERT_NE(loc, kNoSection);
    EXPECT_EQ(io.countSections(slot), before + 1);
    EXPECT_TRUE(io.sectionEntry(loc).descriptor.flags & 0x04);
    EXPECT_EQ(std::string(io.sectionEntry(loc).descriptor.title.c_str()), "List of Contents");
    EXPECT_EQ(transactions.kind, 0);

    const std::string rule(72, '_');
    // Leaving out the leading zero byte, the rows with a page count are 71 columns wide: 8 for
    // number and gap, 61 for the title, 2 for the count. For 03300 that is 8 + 22 + 39 + 2. The
    // rule under a division is as long as its heading.
    const std::vector<std::string> expected = {
        z("A-KRV00000++"),
        "@" + rule,
        // Three blanks after "Section": the number has five characters and its column sixteen.
        z("Library                   List of Contents              Section   00000"),
        // The project name's rows are kept by a hard space.
        z("\xB0" + std::string(55, ' ') + "Page  1"),
        z("\xB0" + std::string(55, ' ') + "2026-01-15"),
        "@" + rule,
        z(""),
        z(""),
        z("$TABLE"),
        z("$COLS 9 R68"),
        z("Section Title" + std::string(54, ' ') + "Pages"),  // "Pages" ends in column 72
        "@_______ _____" + std::string(54, ' ') + "_____",
        z(""),
        z("$COLS"),
        z("Division 01 - General Requirements"),
        "@" + std::string(34, '_'),
        z("$COLS 9 R69"),
        // Division 00 is listed under 01 in the five-character numbering.
        z("00100   INSTRUCTIONS TO BIDDERS" + std::string(38, ' ') + " 3"),
        // A long title over two lines; only the last carries the page count.
        z("01330   SUBMITTAL PROCEDURES FOR SHOP DRAWINGS, PRODUCT" + std::string(14, ' ')),
        z("        DATA, SAMPLES AND MOCK-UPS" + std::string(35, ' ') + " 4"),
        z(""),
        z("$COLS"),
        z("Division 03 - Concrete"),
        "@" + std::string(22, '_'),
        z("$COLS 9 R69"),
        z("03300   CAST-IN-PLACE CONCRETE" + std::string(39, ' ') + "12"),
        z("$END"),
    };
    const std::vector<std::string> lines = linesOf(textOf(loc));
    // Stops on a different length, as the loop below uses the same index in both lists.
    ASSERT_EQ(lines.size(), expected.size()) << textOf(loc);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    // Two divisions needed titles, yet the source is read once; the cache serves both.
    EXPECT_EQ(titles.reads, 1);
}

TEST_F(ListOfContentsTest, AnUnchangedRebuildStoresNothing) {
    addWithPages("03300", "CAST-IN-PLACE CONCRETE", 12);
    const uint16_t first = build();
    ASSERT_NE(first, kNoSection);
    const size_t sections = io.countSections(slot);
    // The message checked below shows this is the unchanged case and not a failure.
    EXPECT_EQ(build(), kNoSection);
    EXPECT_EQ(io.countSections(slot), sections);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "The List of Contents has not changed; nothing was stored.");
    EXPECT_EQ(io.getSectionWorkData(first), nullptr);

    // A change is stored as a new version of the same list.
    addWithPages("01330", "SUBMITTAL PROCEDURES", 2);
    const uint16_t second = build();
    ASSERT_NE(second, kNoSection);
    // The stamp marks the first list as superseded by the second.
    EXPECT_TRUE(io.getSectionStamp(first).has_value());
    EXPECT_NE(textOf(second).find("01330"), std::string::npos);
}

TEST_F(ListOfContentsTest, NumberFromTheProjectSuffix) {
    addWithPages("033000", "CAST-IN-PLACE CONCRETE", 12);
    // The length 4 is given because the value includes its closing zero, at which a plain literal
    // would be cut. The suffix follows 000 in the list's number: 000005, shown as 00 00 05.
    io.slot(slot).header->locSuffix = std::string("005\0", 4);
    const uint16_t own = build();
    ASSERT_NE(own, kNoSection);
    EXPECT_EQ(io.getSectionNumberText(own), "00 00 05");
    LocRequest other;
    // Language 2 makes a separate list with a French title, numbered one above the project's
    // suffix so that the two can stand side by side.
    other.language = 2;
    const uint16_t french = build(other);
    ASSERT_NE(french, kNoSection);
    EXPECT_EQ(io.getSectionNumberText(french), "00 00 06");
    // The search text stops before the accented letter, so the check does not depend on how it is
    // encoded.
    EXPECT_NE(textOf(french).find("Table des mati"), std::string::npos);
}

TEST_F(ListOfContentsTest, DivisionTitlesOfTheSecondCatalogueForSixDigitNumbers) {
    // The cache is loaded by the build itself: the catalogue it chooses must survive the load.
    addWithPages("013300", "SUBMITTAL PROCEDURES", 2);
    const uint16_t loc = build();
    ASSERT_NE(loc, kNoSection);
    // The trailing 2004 decides: the other catalogue's title is the same text without it.
    EXPECT_NE(textOf(loc).find("Division 01 - General Requirements 2004"), std::string::npos) << textOf(loc);
}

TEST_F(ListOfContentsTest, TopAndBottomTexts) {
    addWithPages("03300", "CAST-IN-PLACE CONCRETE", 12);
    // Adds a text that is found by its role, not by a number. Lines are numbered from 1, so the
    // last number present tells how many lines were taken over.
    const auto addText = [&](uint32_t role, int lines) {
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += (role == kRoleContentsTop ? "top " : "bottom ") + std::to_string(i) + "\r\n";
        SectionDescriptor d;
        d.role = role;
        uint16_t code = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, text, false, nullptr), 0);
    };
    addText(kRoleContentsTop, 200);
    addText(kRoleContentsBottom, 100);
    io.slot(slot).header->locOptions = 7 | 8 | 16;
    const uint16_t loc = build();
    ASSERT_NE(loc, kNoSection);
    const std::string text = textOf(loc);
    // The CR LF in the search closes the number, so a longer number cannot match. Of 200 lines the
    // first 81 are used.
    EXPECT_NE(text.find("top 81\r\n"), std::string::npos);
    EXPECT_EQ(text.find("top 82\r\n"), std::string::npos);
    EXPECT_NE(text.find("bottom 100\r\n"), std::string::npos) << "the bottom text has a limit of its own";
    // One warning: the top text's, with the lines it used.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("81 lines"), std::string::npos) << sink.boxes[0].text;
}

TEST_F(ListOfContentsTest, FailuresStoreNothingAndLeaveNothingOpen) {
    // The project has no sections yet, which is a failure of its own, reported before anything is
    // stored.
    EXPECT_EQ(build(), kNoSection);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "You must have at least one editable section in your project for a List of Contents.");

    const uint16_t code = addWithPages("03300", "CAST-IN-PLACE CONCRETE", 12);
    // Cleared so that the next failure is counted from zero.
    sink.boxes.clear();
    io.slot(slot).openMode = 1;  // read-only: the store refuses the new section
    EXPECT_EQ(build(), kNoSection);
    io.slot(slot).openMode = 0;
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "COrvalinPView::buildLOC - addSectionBuffer FAILURE.");
    EXPECT_EQ(transactions.kind, 0) << "the transaction is closed";
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
}
