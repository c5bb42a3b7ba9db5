/*
 * Checks that section text loaded into a list of records can be written back as section text
 * without loss. A test's text goes through load(), then through a KRVEditExport built on the
 * loader's list, and exported() joins the resulting lines for comparison, byte for byte or record
 * by record. The loader hands out its list by pointer, so the tests keep it alive until the export
 * has run. Later tests set header ranges or renumber references between loading and exporting and
 * look for the change in the output.
 */
#include "sectiontext/export/KRVEditExport.h"

#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/KRVParser.h"
#include "sectiontext/model/ReferencePasses.h"
#include "tests/sectiontext/sectiontextfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace orvalin::text::testing;

namespace {

const std::string hs(1, static_cast<char>(hardSpaceCode));

// Value copy of the four record fields that a round trip must keep. The list holds its records
// through pointers, so comparing its elements directly would compare identities and not contents.
struct Rec {
    int kind;
    std::string number;
    std::string text;
    std::string attributes;
    friend bool operator==(const Rec&, const Rec&) = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints the records with it when
// a comparison fails, so it must stay in the same namespace as Rec.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.kind << ", '" << r.number << "', '" << r.text << "', '" << r.attributes << "'}";
}

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. After a failed parse the test goes on with whatever the loader holds.
std::unique_ptr<DocExportMeta> load(const std::string& text, int layout) {
    auto loader = std::make_unique<DocExportMeta>(layout);
    loader->setBuffer(text);
    EXPECT_EQ(loader->parseSection(false), 1);
    return loader;
}

// Copies in list order, so lists with the same records in a different order compare as different.
std::vector<Rec> recordsOf(MyMetaList& list) {
    std::vector<Rec> out;
    for (const auto& r : list.records)
        out.push_back({r->kind, r->number, r->text, r->attributeText});
    return out;
}

// The exported lines joined as the tests write section text.
std::string exported(KRVEditExport& exporter) {
    EXPECT_EQ(exporter.run(), 1);
    std::string text;
    // A line feed follows each line, the last one included; the line splitting in the limits test
    // relies on that.
    for (const std::string& line : exporter.output()->lines)
        text += line + "\n";
    return text;
}

// The layout goes to the loader alone. The exporter gets nothing but the list and must find the
// right form of the text from it.
std::string roundTrip(const std::string& text, int layout) {
    auto loader = load(text, layout);
    KRVEditExport exporter(*loader->metaList());
    return exported(exporter);
}

// The seven marks are as long as the word SECTION, which they underline. A test that looks for
// marks in the body has to pass over this line.
const std::string header = plainLine("SECTION 03300 - CAST-IN-PLACE CONCRETE") + attributeLine('@', "_______") +
                           plainLine("");

}  // namespace

// Holds for text that is already in the exporter's own form: a single blank more or less makes the
// comparison fail. Text in another form belongs in RecordsSurviveTheRoundTrip.
TEST(KRVEditExport, CanonicalTextComesBackByteForByte) {
    struct Case {
        const char* name;
        int layout;
        std::string text;
    };
    // Marks are placed by counting characters. In the typed tags case "bold" follows 57
    // characters, tags included, hence the 57 blanks; in the underlined title case the right
    // column's "bold" follows the 15 characters of ".1   Text with ". After a change to such a
    // text its marks must be counted again.
    const Case cases[] = {
        {"two columns",
         0,
         header + plainLine("PART 1 - GENERAL") + plainLine("") +
             plainLine(twoColumns("1.1 SUMMARY", ".1   Section includes forms.")) + codeLine(2, "and shoring.") +
             plainLine("") + codeLine(1, ".2   Bold word here.") + attributeLine('A', "     ****") + plainLine("") +
             codeLine(2, ".1   Sub paragraph.") + plainLine("") + codeLine(1, "SPEC NOTE: choose one.") +
             plainLine("") + plainLine("$table 2") + plainLine("Plain text line")},
        {"underlined title beside a paragraph with a bold word",
         0,
         header + plainLine("PART 1 - GENERAL") + plainLine("") +
             plainLine(twoColumns("1.1 SUMMARY", ".1   Text with bold here.")) +
             attributeLine('@', twoColumns("    _______", std::string(15, ' ') + "****")) +
             codeLine(2, "and more.") + plainLine("") + codeLine(1, ".2   Next.")},
        {"typed tags are characters",
         0,
         header + codeLine(1, ".1   See <U>x</U> and <A TITLE=\"t\"><FONT COLOR=BLACK><B> bold.") +
             attributeLine('A', std::string(57, ' ') + "****")},
        {"one column",
         1,
         plainLine("SECTION 03300") + plainLine("") + plainLine("PART 2 - PRODUCTS") + plainLine("") +
             plainLine("2.1 MATERIALS") + plainLine("") + codeLine(1, ".1   Cement to CSA A3001.") +
             codeLine(2, "Type GU.") + plainLine("") + codeLine(2, "Indented words.")},
        {"article numbers in the narrow margin",
         2,
         header + plainLine("PART 2 - PRODUCTS") + plainLine("") + plainLine("2.01.1   Cement to CSA A3001.") +
             codeLine(2, "Type GU.") + plainLine("") + codeLine(2, ".1   Fly ash.") + codeLine(3, "Type F.") +
             plainLine("") + plainLine("2.02.1   Admixtures.") + attributeLine('@', "____") + plainLine("") +
             codeLine(1, "SPEC NOTE: choose one.") + plainLine("") + codeLine(2, "Indented words.") +
             plainLine("Plain text line")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundTrip(c.text, c.layout), c.text);
    }
}

TEST(KRVEditExport, RecordsSurviveTheRoundTrip) {
    // Text written in columns comes back in the layout's canonical form; the records are the same.
    struct Case {
        const char* name;
        int layout;
        std::string text;
    };
    // The marks in the first case begin at 32: the paragraph begins at 27, and its number with the
    // blanks takes five characters, which puts them under "Sub".
    const Case cases[] = {
        {"notes and paragraphs in columns",
         0,
         header + plainLine("PART 1 - GENERAL") + plainLine("") +
             plainLine(twoColumns("1.1 SUMMARY", ".1   Section includes forms.")) + codeLine(2, "and shoring.") +
             plainLine("") + plainLine(at(22, "SPEC NOTE: choose one.")) + plainLine("") +
             plainLine(at(27, ".1   Sub paragraph.")) + attributeLine('@', at(32, "___"))},
        {"a paragraph beside a narrow-margin article", 2,
         header + plainLine("PART 2 - PRODUCTS") + plainLine("") + plainLine("2.01 .1 Cement to CSA A3001.")},
        {"a text line in columns", 1, header + plainLine(at(10, "Indented words."))},
        {"a short article number in the narrow margin", 2,
         header + plainLine("PART 1 - GENERAL") + plainLine("") + plainLine("1.2 .1 Text.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference list is parsed apart from the round trip, which loads the text itself, so
        // the export cannot alter what it is compared with.
        auto first = load(c.text, c.layout);
        const std::string again = roundTrip(c.text, c.layout);
        auto second = load(again, c.layout);
        EXPECT_EQ(recordsOf(*second->metaList()), recordsOf(*first->metaList())) << again;
    }
}

TEST(KRVEditExport, BoldIsCarriedByTheAttributeLineOnly) {
    const std::string text = header + codeLine(1, ".1   Use bold words here.") + attributeLine('A', "         ****");
    const std::string out = roundTrip(text, 0);
    EXPECT_EQ(out.find("<B>"), std::string::npos);
    EXPECT_EQ(out, text);

    // Why no tag may be written: the reader takes "<B>" as three characters,
    // and the marks no longer stand under the word they marked.
    KRVParser reader(0);
    // The marks start at index 9 as in the text above, but the tag now takes that place, so the
    // four characters over them are "<B>b" and not "bold".
    const std::string tagged = codeLine(1, ".1   Use <B>bold</B> words.") + attributeLine('A', "         ****");
    reader.setBuffer(tagged);
    ASSERT_EQ(reader.readLine(), 1);
    const KRVLine& line = reader.line();
    const std::size_t marked = line.attributeDisplay.find('*');
    EXPECT_EQ(line.text, ".1   Use <B>bold</B> words.");
    EXPECT_EQ(line.display.substr(marked, 4), "<B>b");
}

TEST(KRVEditExport, LinesAndAttributeLinesAtTheirLimits) {
    // Has no blank, so there is no word break at which it could be divided to keep within the
    // limit.
    const std::string longText(200, 'x');
    const std::string text = header + codeLine(1, ".1   One mark.") + attributeLine('A', "*") + codeLine(1, longText);
    const std::string out = roundTrip(text, 0);
    EXPECT_EQ(out.find("\nA*\n"), std::string::npos) << "a one-character attribute line is not written";
    std::vector<std::string> lines;
    // Each pass takes the text up to the next line feed. The text must end with one: without it,
    // find gives npos and end + 1 wraps round to 0, which starts the loop again.
    for (std::size_t from = 0; from < out.size();) {
        const std::size_t end = out.find('\n', from);
        lines.push_back(out.substr(from, end - from));
        from = end + 1;
    }
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 161u);
}

TEST(KRVEditExport, ThreeLineTitleSharesOnlyItsFirstLine) {
    // The title's second and third lines are indented by four, the width of "1.1 ", and stand
    // alone on the left. The next paragraph starts only after them and a blank line.
    const std::string text = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                             plainLine(twoColumns("1.1 RELATED", ".1   Paragraph.")) + plainLine("    REQUIREMENTS") +
                             plainLine("    AND MORE") + plainLine("") + codeLine(1, ".2   Next.");
    const std::string out = roundTrip(text, 0);
    EXPECT_EQ(out, text);
}

TEST(KRVEditExport, HeaderEdits) {
    const std::string text = plainLine("SECTION 01330 - Submittal Procedures") + attributeLine('@', "_______") +
                             plainLine("Project Concrete Forming") + plainLine("") + plainLine("PART 1 - GENERAL") +
                             plainLine("") + plainLine(twoColumns("1.1 Summary", ".1   Text."));
    auto loader = load(text, 0);
    KRVEditExport exporter(*loader->metaList());
    // Replaces the number in the heading, 01330 by 013300.
    exporter.numberRange = {0, 1, 1, 40, 1, false, std::string("013300")};
    // "SECTION 01330 - " is 16 characters long, so the title begins in column 17, the second value
    // here. With no replacement text the title keeps its words and comes out in capitals.
    exporter.titleRange = {0, 17, 1, 40, 1, true, std::nullopt};
    exporter.titleRecordsRange.enabled = true;
    const std::string out = exported(exporter);
    // The article title changes to capitals too, while the project line and the paragraph keep
    // their case.
    EXPECT_EQ(out, plainLine("SECTION 013300 - SUBMITTAL PROCEDURES") + attributeLine('@', "_______") +
                       plainLine("Project Concrete Forming") + plainLine("") + plainLine("PART 1 - GENERAL") +
                       plainLine("") + plainLine(twoColumns("1.1 SUMMARY", ".1   Text.")));

    // A replacement title is wrapped into the rectangle, line by line.
    auto again = load(text, 0);
    // Works on a freshly loaded list, so nothing the first export did can show in this result.
    KRVEditExport replacing(*again->metaList());
    replacing.titleRange = {0, 1, 3, 30, 3, false, std::string("Formwork for Concrete")};
    const std::string replaced = exported(replacing);
    EXPECT_NE(replaced.find(plainLine("Formwork for Concrete")), std::string::npos) << replaced;
}

TEST(KRVEditExport, RenumberingKeepsMarksUnderTheirWords) {
    const std::string body = ".1   Refer to Section 01330 - Submittals for samples.";
    // As long as the paragraph and blank except under "samples", which starts at index 45. The new
    // number is written with two hard spaces, eight characters for five, so marks left at 45 would
    // no longer fit the word.
    std::string marks(body.size(), ' ');
    const std::size_t word = body.find("samples");
    marks.replace(word, 7, "_______");
    const std::string text = header + plainLine("PART 1 - GENERAL") + plainLine("") + codeLine(1, body) +
                             attributeLine('A', marks);
    auto loader = load(text, 0);
    MyMetaList& list = *loader->metaList();
    CListRefIDElement ids;
    CListStdNoElement standards;
    CompileMetaDataReferences compile(list, ids, standards);
    compile.exportToList(false, true);
    // An ASSERT, since the next statement takes the first element.
    ASSERT_EQ(ids.size(), 1u);
    std::dynamic_pointer_cast<RefIDElem>(ids.items()[0])->newNumber = "013300";
    // Needs the map that the compile pass built, so it can be created only after that pass has
    // run, and the new number must be set before the update runs.
    UpdateMetaDataReferences update(list, ids, compile.referenceIdMapOfPass());
    update.exportToList(false, true);
    KRVEditExport exporter(list);
    const std::string out = exported(exporter);
    EXPECT_EQ(out.find('<'), std::string::npos);

    // The rewrapped paragraph: the new number on its first line, the marks
    // still under "samples" wherever the wrap put it.
    KRVParser reader(0);
    reader.setBuffer(out);
    bool numberSeen = false;
    int marked = 0;
    while (reader.readLine()) {
        const KRVLine& line = reader.line();
        // The search looks at one line at a time, so it also shows that the wrap has not split the
        // number.
        if (line.text.find("01" + hs + "33" + hs + "00") != std::string::npos)
            numberSeen = true;
        const std::size_t mark = line.attributeDisplay.find('_');
        if (mark == std::string::npos || line.text.starts_with("SECTION"))
            continue;
        ++marked;
        EXPECT_EQ(line.display.substr(mark, 7), "samples") << out;
    }
    EXPECT_TRUE(numberSeen) << out;
    // Exactly one line outside the heading carries marks: they were neither lost nor repeated by
    // the wrap.
    EXPECT_EQ(marked, 1) << out;
}
