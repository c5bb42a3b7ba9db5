/*
 * Parses section text into kind-coded records and checks the result, then checks how records are
 * served line by line, edited and handed over. Parsing cases build their input with the fixture
 * line helpers and compare the flattened copies that recordsOf returns. Other cases append records
 * by hand or write straight into the served line, the buffer that nextLine fills and the editing
 * calls change in place. Ownership cases watch list sizes, null pointers and destructor counts to
 * see who frees what.
 */
#include "sectiontext/model/DocExportMeta.h"

#include "tests/sectiontext/sectiontextfixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvalin::text;
using namespace orvalin::text::testing;

namespace {

// One record as the tests compare it.
struct Rec {
    // Negative kinds are structure, positive ones paragraph levels. In the rows below -11 is the
    // header, -2 an empty line, -5 a PART heading, -6 a title, -7 plain text, -1 a SPEC NOTE and
    // -9 the closing record.
    int kind;
    std::string number;
    std::string text;
    std::string attributes = {};
    int gap = 0;

    friend bool operator==(const Rec&, const Rec&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the same namespace as Rec.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.kind << ", '" << r.number << "', '" << r.text << "', '" << r.attributes << "', " << r.gap
              << "}";
}

// Copies each record's fields out of the loader's list, so the result stays valid after the loader
// is destroyed on return. The parse result is reported only through a non-null pointer.
std::vector<Rec> recordsOf(const std::string& text, int layout, bool firstLine = false, int* result = nullptr) {
    DocExportMeta loader(layout);
    loader.setBuffer(text);
    const int rc = loader.parseSection(firstLine);
    if (result)
        *result = rc;
    std::vector<Rec> out;
    for (const auto& r : loader.metaList()->records)
        out.push_back({r->kind, r->number, r->text, r->attributeText, r->titleGap});
    return out;
}

}  // namespace

// In layout 0 one input line can hold a title on the left and a paragraph on the right, and comes
// out as two records. The line made with at(27, ...) continues the paragraph, while the title's
// text ends in a break mark and its gap is 1.
TEST(DocExportMeta, TwoColumnTitlesAndParagraphs) {
    const std::string text = plainLine("SECTION 01234 - ROOFING") + attributeLine('@', "_______") +
                             plainLine("") + plainLine("PART 1 - GENERAL") + plainLine("") +
                             plainLine(twoColumns("1.1 SUMMARY", ".1   Section includes roofing.")) +
                             plainLine(at(27, "and flashing.")) + plainLine("") +
                             codeLine(1, ".2   Second paragraph.") + codeLine(2, "Continued text.") +
                             plainLine("") + plainLine(at(22, "SPEC NOTE: choose.")) + plainLine("") +
                             plainLine("Plain text line") + plainLine("$table 3");
    const std::vector<Rec> expected = {
        {-11, "", "SECTION 01234 - ROOFING", "_______"},
        {-2, "", ""},
        {-5, "1", "PART 1 - GENERAL"},
        {-2, "", ""},
        {-6, "1.1", "SUMMARY<br>", "", 1},
        {1, ".1", "Section includes roofing.<br>and flashing."},
        {-2, "", ""},
        {1, ".2", "Second paragraph.<br>Continued text."},
        {-2, "", ""},
        {-1, "", "SPEC NOTE: choose."},
        {-2, "", ""},
        {-7, "", "Plain text line<br>$table 3"},
        {-9, "", ""},
    };
    // Starts at 0, which is also what parseSection returns without a buffer, so the 1 checked
    // below must come from the parser.
    int rc = 0;
    EXPECT_EQ(recordsOf(text, 0, false, &rc), expected);
    EXPECT_EQ(rc, 1);
}

// Layout 1 leaves a title's number in its text, where layout 0 splits "1.1" off; a PART heading
// yields its digit in both. The unnumbered line after a title joins it as a second line.
TEST(DocExportMeta, OneColumnTitles) {
    const std::string text = plainLine("HEADER") + plainLine("") + plainLine("PART 2 - PRODUCTS") +
                             plainLine("1.1 SUMMARY") + plainLine("AND MORE") +
                             codeLine(1, ".1  Paragraph text.") + codeLine(2, ".1  Sub paragraph.") +
                             plainLine("") + plainLine("2.3 NEXT TITLE");
    const std::vector<Rec> expected = {
        {-11, "", "HEADER"},
        {-2, "", ""},
        {-5, "2", "PART 2 - PRODUCTS"},
        {-6, "", "1.1 SUMMARY<br>AND MORE"},
        {1, ".1", "Paragraph text."},
        {2, ".1", "Sub paragraph."},
        {-2, "", ""},
        {-6, "", "2.3 NEXT TITLE"},
        {-9, "", ""},
    };
    EXPECT_EQ(recordsOf(text, 1), expected);
}

// The header runs to the first empty line or the end of the text. Every row closes with a -9
// record, and even empty text yields a header record before it.
TEST(DocExportMeta, HeaderOnlyAndEmptyBodies) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Rec> expected;
    };
    const Case cases[] = {
        {"header without empty line", plainLine("Line 1") + plainLine("Line 2"),
         {{-11, "", "Line 1<br>Line 2"}, {-9, "", ""}}},
        {"header and its empty line", plainLine("Line 1") + plainLine(""),
         {{-11, "", "Line 1"}, {-2, "", ""}, {-9, "", ""}}},
        {"empty text", "", {{-11, "", ""}, {-9, "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordsOf(c.text, 0), c.expected);
    }
    // A format line is skipped when the holder says there is one.
    const std::string withFormat = std::string("\x00\x03" "format settings\n", 18) + plainLine("HDR");
    // The explicit length, 2 control bytes plus 15 characters plus the newline, keeps the leading
    // NUL from ending the string at once.
    EXPECT_EQ(recordsOf(withFormat, 0, true), (std::vector<Rec>{{-11, "", "HDR"}, {-9, "", ""}}));

    // Without setBuffer the list exists but stays empty, unlike an empty buffer, which still gives
    // header and closing record.
    DocExportMeta noText(0);
    EXPECT_EQ(noText.parseSection(false), 0);
    EXPECT_TRUE(noText.metaList()->empty());
}

// The header's first line has no attributes, so a bare break mark holds its place. In the
// paragraph the five characters of ".1   " are dropped from the attribute line as well, which
// leaves "****" under "Bold".
TEST(DocExportMeta, AttributesStayUnderTheirLines) {
    const std::string text = plainLine("First header line") + plainLine("Second") + attributeLine('@', "******") +
                             plainLine("") + codeLine(1, ".1   Bold word") + attributeLine('A', "     ****");
    const std::vector<Rec> records = recordsOf(text, 0);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].attributes, "<br>******");
    EXPECT_EQ(records[2].text, "Bold word");
    EXPECT_EQ(records[2].attributes, "****");
}

// The number fills columns 22 and 23 and ten blanks reach column 33, so the text starts at 34.
// Blanks before the tab at 27 are dropped and the rest kept: 34 - 27 = 7.
TEST(DocExportMeta, ParagraphNumberKeepsBlanksBeyondTheNextTab) {
    // Text far to the right of the number keeps its place from the next tab column on.
    const std::string text = plainLine("H") + plainLine("") + codeLine(1, ".1" + std::string(10, ' ') + "Far text");
    const std::vector<Rec> records = recordsOf(text, 0);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[2].number, ".1");
    // Code 1 stands in column 22; the next tab is 27, the text in column 34.
    EXPECT_EQ(records[2].text, std::string(7, ' ') + "Far text");
}

// nextLine steps through text and attributes together, one break mark at a time. A break mark at
// the very end adds no fourth line, and once the attributes run out the remaining lines get an
// empty string.
TEST(DocExportMeta, ServesRecordLines) {
    DocExportMeta holder(0);
    holder.createMetaList(0);
    auto record = std::make_unique<DocMeta>(-7, 0);
    record->setTexts("one<br><br>three<br>", "***<br>x");
    DocMeta& r = holder.metaList()->append(std::move(record));
    holder.setCurrent(&r);
    std::vector<std::pair<std::string, std::string>> served;
    while (holder.nextLine())
        served.emplace_back(holder.servedLine(), holder.servedAttributes());
    const std::vector<std::pair<std::string, std::string>> expected = {{"one", "***"}, {"", "x"}, {"three", ""}};
    EXPECT_EQ(served, expected);

    // A line is served whole, however long (anchors make lines long).
    auto longRecord = std::make_unique<DocMeta>(-7, 0);
    longRecord->setTexts(std::string(2000, 'x') + "<br>y", std::string(1700, '*'));
    holder.setCurrent(&holder.metaList()->append(std::move(longRecord)));
    ASSERT_EQ(holder.nextLine(), 1);
    EXPECT_EQ(holder.servedLine(), std::string(2000, 'x'));
    EXPECT_EQ(holder.servedAttributes(), std::string(1700, '*'));
    ASSERT_EQ(holder.nextLine(), 1);
    EXPECT_EQ(holder.servedLine(), "y");
    EXPECT_EQ(holder.nextLine(), 0);
}

// Insertion goes before the given position, and held positions keep pointing at their records:
// fifty insertions move the paragraph from 1 to 51 steps after the PART record. The type is not
// the 3 passed in; for kind 1 the constructor turns it into 28.
TEST(DocExportMeta, PositionsSurviveInsertions) {
    MyMetaList list(0);
    list.append(std::make_unique<DocMeta>(-5, 0, "1"));
    list.append(std::make_unique<DocMeta>(1, 3, ".1"));
    const MetaPosition part = list.begin();
    const MetaPosition paragraph = std::next(list.begin());
    for (int i = 0; i < 50; ++i)
        list.insert(paragraph, std::make_unique<DocMeta>(-2, 0));
    EXPECT_EQ((*part)->number, "1");
    EXPECT_EQ((*paragraph)->number, ".1");
    EXPECT_EQ(std::next(part, 51), paragraph);
    EXPECT_EQ((*paragraph)->type, 28);
}

TEST(DocExportMeta, BorrowedAndTakenLists) {
    auto list = std::make_unique<MyMetaList>(1);
    list->append(std::make_unique<DocMeta>(-6, 0));
    {
        DocExportMeta user(1);
        user.borrowList(list.get());
        EXPECT_TRUE(user.borrowed());
    }
    EXPECT_EQ(list->size(), 1u);  // a borrowed list outlives its user

    DocExportMeta loader(0);
    const std::string text = plainLine("H");
    loader.setBuffer(text);
    ASSERT_EQ(loader.parseSection(false), 1);
    // Ownership moves out with the pointer, so the loader is left with a null list.
    std::unique_ptr<MyMetaList> taken = loader.takeList();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), 2u);
    EXPECT_EQ(loader.metaList(), nullptr);
}

namespace {

// Destruction and releaseOccurrences each raise their own counter. The counters belong to the
// caller, to be readable after the object is gone, and must outlive it.
class CountingReferences : public RecordReferences {
public:
    CountingReferences(int& deleted, int& released) : deleted_(deleted), released_(released) {}
    ~CountingReferences() override { ++deleted_; }
    void releaseOccurrences() override { ++released_; }

private:
    int& deleted_;
    int& released_;
};

}  // namespace

// Both reference lists are destroyed in either round. The flags decide whether releaseOccurrences
// is called on them before that: not with true, once for each list with false.
TEST(DocExportMeta, DeleteMetaListFreesReferenceLists) {
    for (bool own : {true, false}) {
        SCOPED_TRACE(own);
        int deleted = 0;
        int released = 0;
        auto list = std::make_unique<MyMetaList>(0);
        DocMeta& r = list->append(std::make_unique<DocMeta>(1, 3));
        r.sectionRefs = std::make_unique<CountingReferences>(deleted, released);
        r.standardRefs = std::make_unique<CountingReferences>(deleted, released);
        deleteMetaList(std::move(list), own, own);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(released, own ? 0 : 2);
    }
    deleteMetaList(nullptr, true, true);
}

TEST(DocExportMeta, CopyFromLeavesReferencesBehind) {
    int deleted = 0;
    int released = 0;
    DocMeta a(-6, 1, "1.1", "___");
    a.setTexts("TITLE", "*****");
    a.titleGap = 2;
    a.passByte1 = 7;
    a.sectionRefs = std::make_unique<CountingReferences>(deleted, released);
    DocMeta b(-2, 0);
    b.copyFrom(a);
    EXPECT_EQ(b.kind, -6);
    EXPECT_EQ(b.type, 21);
    EXPECT_EQ(b.numberText(), "1.1");
    EXPECT_EQ(b.text, "TITLE");
    EXPECT_EQ(b.titleGap, 2);
    EXPECT_EQ(b.passByte1, 7);
    EXPECT_FALSE(b.sectionRefs);
}

// Columns count from 1: "concrete " fills 1 to 9, so a start of 10 begins at the f. An end of 999
// and a start of 0 lie outside the line and do no harm. Bytes above ASCII are raised too.
TEST(DocExportMeta, UpperCaseLine) {
    DocExportMeta holder(0);
    // The literal is split before the a, a hex digit that would otherwise be read into the escape.
    holder.servedLine() = "concrete forming \x82t\x82 \x87" "a";
    holder.upperCaseLine(10, 999);
    EXPECT_EQ(holder.servedLine(), "concrete FORMING \x90T\x90 \x80" "A");
    holder.servedLine() = "abc";
    holder.upperCaseLine(0, 1);
    EXPECT_EQ(holder.servedLine(), "Abc");
}

// Swaps the number only after the word SECTION and exactly five digits. Spare blanks absorb a
// longer number: five blanks before "PAGE 1" become four, and PAGE keeps its column. With a single
// blank the rest of the line moves right.
TEST(DocExportMeta, ReplaceSectionNumber) {
    using S = SectionNumberReplacement;
    struct Case {
        std::string line;
        std::string number;
        std::size_t from;
        // Longest line allowed: 23 characters plus the 5 that a ten-digit number adds make 28, too
        // many for 24.
        std::size_t limit;
        S::Status status;
        std::string after;
    };
    const Case cases[] = {
        {"SECTION 01234 - ROOFING", "075100", 1, 72, S::replaced, "SECTION 075100 - ROOFING"},
        {"SECTION   01234 - ROOFING", "07510000", 1, 72, S::replaced, "SECTION 07510000 - ROOFING"},
        {"SECTION 01234     PAGE 1", "075100", 1, 24, S::replaced, "SECTION 075100    PAGE 1"},
        {"Section 01234", "07 51 00", 1, 72, S::replaced, "Section 07 51 00"},
        {"SECTION 01234", "01235", 1, 72, S::replaced, "SECTION 01235"},
        {"SECTION 01234 - ROOFING", "0751000000", 1, 24, S::noRoom, "SECTION 01234 - ROOFING"},
        {"ROOFING 01234", "075100", 1, 72, S::noSectionWord, "ROOFING 01234"},
        {"SECTION 01234", "075100", 5, 72, S::noSectionWord, "SECTION 01234"},
        {"SECTION 0123", "075100", 1, 72, S::notFiveDigits, "SECTION 0123"},
        {"SECTION 012345", "075100", 1, 72, S::notFiveDigits, "SECTION 012345"},
        {"SECTION", "075100", 1, 72, S::notFiveDigits, "SECTION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " <- " + c.number);
        DocExportMeta holder(0);
        holder.servedLine() = c.line;
        const S result = holder.replaceSectionNumber(c.number, c.from, c.limit);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.ok(), c.status == S::replaced);
        EXPECT_EQ(holder.servedLine(), c.after);
        if (c.status == S::noRoom) {
            EXPECT_GT(result.shortfall, 0u);
        }
    }
}

// Columns 7 to 22 hold 16 characters, just enough for "Concrete Forming", so the text wraps there
// and the argument 2 picks the second piece. Blanks fill the rest of the field, which wipes the
// old title and leaves Right in column 25.
TEST(DocExportMeta, FitIntoColumns) {
    DocExportMeta holder(0);
    holder.servedLine() = "Left  OLD TITLE TEXT    Right";
    ASSERT_TRUE(holder.fitIntoColumns("Concrete Forming and Accessories", 2, 7, 22));
    EXPECT_EQ(holder.servedLine(), "Left  and Accessories   Right");
    ASSERT_TRUE(holder.fitIntoColumns("Short", 1, 40, 50));
    EXPECT_EQ(holder.servedLine(), "Left  and Accessories   Right          Short");
    // A field beyond the line buffer is refused and leaves the line alone.
    EXPECT_FALSE(holder.fitIntoColumns("x", 1, 1590, 1700));
    EXPECT_FALSE(holder.fitIntoColumns("x", 1, 0, 10));
    EXPECT_EQ(holder.servedLine(), "Left  and Accessories   Right          Short");
}

TEST(DocExportMeta, ReferenceMapsLeaveTheirElementsToTheirOwners) {
    auto element = std::make_shared<RefIDElem>();
    element->sectionNumber = "01 33 00";
    {
        DocExportMeta holder(0);
        holder.referenceIdMap().setAt(element->sectionNumber, element);
        std::shared_ptr<RefIDElem> found;
        EXPECT_TRUE(holder.referenceIdMap().lookup("01 33 00", found));
        EXPECT_TRUE(holder.standardsSummaryMap().empty());
    }
    EXPECT_EQ(element.use_count(), 1);  // the holder's map let go of it
}

// A text of many lines keeps each line's attributes under it. The attribute
// places were found by counting the line breaks of the whole record again
// for each line, in time the square of its length.
TEST(DocExportMeta, AttributesOfAVeryLongTextStayUnderTheirLines) {
    constexpr int kLines = 20000;
    std::string text = plainLine("Header") + plainLine("") + codeLine(1, ".1   Start");
    for (int i = 1; i <= kLines; ++i) {
        text += plainLine("      line " + std::to_string(i));
        // Even lines leave an empty segment between two filled ones; the last line, 20000, leaves
        // none at all.
        if (i % 2 == 1)
            text += attributeLine('K', "      ____");
    }
    const std::vector<Rec> records = recordsOf(text, 0);
    ASSERT_GE(records.size(), 4u);
    const Rec& lines = records[3];
    std::vector<std::string> attributes;
    for (std::size_t at = 0;;) {
        const std::size_t next = lines.attributes.find("<br>", at);
        attributes.push_back(lines.attributes.substr(at, next == std::string::npos ? next : next - at));
        if (next == std::string::npos)
            break;
        at = next + 4;
    }
    // Lines 1, 3, ... 19999 have attributes; nothing follows the last of them.
    ASSERT_EQ(attributes.size(), static_cast<std::size_t>(kLines - 1));
    // Index i belongs to line i + 1, so odd indexes are the even lines without attributes.
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(attributes[i].empty(), i % 2 == 1);
    }
    EXPECT_NE(lines.text.find("<br>      line 20000"), std::string::npos);
}
