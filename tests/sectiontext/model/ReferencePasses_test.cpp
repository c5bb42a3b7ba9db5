/*
 * Runs three passes over handmade record lists: one compiles the section and standard references,
 * one wraps standards in anchors, one writes new section numbers and titles into the text.
 * Compiling comes first, because the other two take the element lists and maps it fills. Each
 * occurrence is reachable from its element and from the record it stands in. The later passes
 * rewrite record texts in place, so those tests compare the whole text, its attributes or the
 * marks afterwards.
 */
#include "sectiontext/model/ReferencePasses.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvalin::text;

namespace {

const std::string hs(1, static_cast<char>(hardSpaceCode));

struct Rec {
    int kind;
    std::string number;
    std::string text;
    std::string attributes = {};
};

// kind -5 PART (number = part digit), -6 title, 1..11 paragraph, -1 note.
std::unique_ptr<MyMetaList> listOf(const std::vector<Rec>& recs) {
    auto list = std::make_unique<MyMetaList>(0);
    // The header takes index 0, so entry i of recs becomes record i + 1. A closing -9 record
    // follows the last entry.
    auto header = std::make_unique<DocMeta>(-11, 0);
    header->setTexts("SECTION 03300 - CONCRETE", "");
    list->append(std::move(header));
    for (const Rec& r : recs) {
        auto m = std::make_unique<DocMeta>(r.kind, r.kind > 0 ? 3 : 0, r.number);
        // A PART heading's text is built from its number, which is why the rows below leave its
        // text empty.
        m->setTexts(r.kind == -5 ? "PART " + r.number : r.text, r.attributes);
        list->append(std::move(m));
    }
    list->append(std::make_unique<DocMeta>(-9, 0));
    return list;
}

DocMeta& recordAt(MyMetaList& list, std::size_t index) {
    auto it = list.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return **it;
}

// Members are destroyed in reverse order, so the pass goes before the lists it was built on. The
// heap object keeps those lists at a fixed address when compile returns.
struct Compiled {
    std::unique_ptr<MyMetaList> list;
    CListRefIDElement ids;
    CListStdNoElement standards;
    std::unique_ptr<CompileMetaDataReferences> pass;
};

std::unique_ptr<Compiled> compile(const std::vector<Rec>& recs) {
    auto c = std::make_unique<Compiled>();
    c->list = listOf(recs);
    c->pass = std::make_unique<CompileMetaDataReferences>(*c->list, c->ids, c->standards);
    EXPECT_EQ(c->pass->exportToList(false, true), 1);
    return c;
}

std::vector<std::string> keysOf(const CListRefIDElement& ids) {
    std::vector<std::string> keys;
    for (const auto& e : ids)
        keys.push_back(e->keyText());
    return keys;
}

// A catalogue of a few made-up rows, keyed by the number as cited.
class TestCatalogue : public StandardsCatalogue {
public:
    struct Row {
        long id;
        std::string title;
        std::string edition;
        std::string revision;
    };
    std::map<std::string, Row> rows;
    std::vector<std::string> asked;

    // Blanks and hard spaces are stripped first, so "C 33" and "C33" ask for the same row. A
    // missing row returns 0 but still sets a title, so the return value, not the title, tells
    // whether the standard was found.
    long lookupStandard(StandardLookup& found, int, std::string_view designation) override {
        std::string d;
        for (char c : designation)
            if (c != static_cast<char>(hardSpaceCode) && c != ' ')
                d += c;
        asked.push_back(d);
        found.title = "unknown";
        const auto it = rows.find(d);
        if (it == rows.end())
            return 0;
        found.title = it->second.title;
        found.edition = it->second.edition;
        found.revision = it->second.revision;
        return it->second.id;
    }
};

}  // namespace

// Eight characters that look like a section number are not enough: "drawing" before them does not
// count, while "Section" does. A bracket closed right after the number rules out the form with
// "Section" inside it, but an unclosed one does not.
TEST(ReferencePasses, SectionReferencesCountedByTheirForm) {
    struct Case {
        const char* text;
        bool counted;
    };
    const Case cases[] = {
        {"Refer to Section 01 23 45 - Submittals.", true},
        {"Refer to the submittals [01 23 45] here.", true},
        {"Refer to [Section 01 23 45 Submittals here.", true},
        {"Refer to [Section 01 23 45] for the rest.", false},
        {"Refer to [Section 01 23 45] - Submittals.", false},
        {"Refer to drawing 01 23 45 for the rest.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto compiled = compile({{-5, "1", ""}, {1, ".1", c.text}});
        EXPECT_EQ(keysOf(compiled->ids), c.counted ? std::vector<std::string>{"01 23 45"} : std::vector<std::string>{});
        EXPECT_EQ(compiled->pass->referenceIdMapOfPass().size(), c.counted ? 1u : 0u);
    }
}

// The two spellings of 07 21 00, with blanks and with hard spaces, fall together into one element,
// and elements are listed in the order of their first occurrence.
TEST(ReferencePasses, OccurrencesWithTheirPlaces) {
    auto c = compile({{-5, "1", ""},
                      {1, ".1", "See Section 03 30 00 - Concrete."},
                      {-5, "2", ""},
                      {1, ".1", "See Section 07 21 00 - Thermal Insulation for it."},
                      {2, ".2", "Per Section 07" + hs + "21" + hs + "00 and Section 03 30 00 - Concrete."}});
    ASSERT_EQ(c->ids.size(), 2u);
    auto concrete = std::dynamic_pointer_cast<RefIDElem>(c->ids.items()[0]);
    auto insulation = std::dynamic_pointer_cast<RefIDElem>(c->ids.items()[1]);
    EXPECT_EQ(concrete->sectionNumber, "03 30 00");
    EXPECT_TRUE(concrete->inPart1);
    EXPECT_EQ(concrete->count, 2);
    EXPECT_EQ(insulation->sectionNumber, "07 21 00");
    EXPECT_FALSE(insulation->inPart1);  // decided by its first occurrence, in PART 2
    EXPECT_EQ(insulation->count, 2);    // blanks and hard spaces are one number
    EXPECT_EQ(insulation->title, "Thermal Insulation for it.");
    ASSERT_EQ(insulation->instanceListIfAny()->size(), 2u);

    // The record holds its occurrences in text order, with their positions.
    DocMeta& second = recordAt(*c->list, 5);
    auto* refs = dynamic_cast<SRItemInstanceList*>(second.sectionRefs.get());
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->size(), 2u);
    auto* first = dynamic_cast<RefIDItemInstance*>(refs->items()[0].get());
    auto* next = dynamic_cast<RefIDItemInstance*>(refs->items()[1].get());
    // Occurrence positions count from 1, hence the - 1 before substr.
    EXPECT_EQ(second.text.substr(static_cast<std::size_t>(first->numberPosition - 1),
                                 static_cast<std::size_t>(first->numberLength)),
              "07" + hs + "21" + hs + "00");
    EXPECT_EQ(second.text.substr(static_cast<std::size_t>(next->titlePosition - 1),
                                 static_cast<std::size_t>(next->titleLength)),
              "Concrete.");
    EXPECT_LT(first->numberPosition, next->numberPosition);
}

// The count stops at its top value instead of wrapping, which would turn 300 into 300 - 256 = 44.
// The occurrence list has no such limit and keeps all 300.
TEST(ReferencePasses, CountsStopAt255) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Section 01 33 00 and ";
    auto c = compile({{-5, "1", ""}, {1, ".1", text}});
    ASSERT_EQ(c->ids.size(), 1u);
    EXPECT_EQ(c->ids.items()[0]->count, 255);
    EXPECT_EQ(c->ids.items()[0]->instanceListIfAny()->size(), 300u);
}

TEST(ReferencePasses, StandardReferencesWithLocations) {
    auto c = compile({{-5, "2", ""},
                      {-6, "2.3", "MATERIALS"},
                      {1, ".1", "Cement:"},
                      {2, ".2", "To CSA A3001, type GU."},
                      {-1, "", "SPEC NOTE: also CSA A3001 here."},
                      {1, ".3", "Aggregates to CSA A23.1 and ASTM C33."}});
    std::vector<std::string> designations;
    for (const auto& e : c->standards)
        designations.push_back(std::dynamic_pointer_cast<StdNoElem>(e)->designation);
    EXPECT_EQ(designations, (std::vector<std::string>{"A3001", "A23.1", "C33"}));
    auto cement = std::dynamic_pointer_cast<StdNoElem>(c->standards.items()[0]);
    EXPECT_EQ(cement->count, 2);
    EXPECT_EQ(cement->keyText().substr(3), "A3001");
    ASSERT_EQ(cement->instanceListIfAny()->size(), 2u);
    auto* inParagraph = dynamic_cast<StdNoItemInstance*>(cement->instanceListIfAny()->items()[0].get());
    auto* inNote = dynamic_cast<StdNoItemInstance*>(cement->instanceListIfAny()->items()[1].get());
    EXPECT_EQ(inParagraph->location, "2.3.1.2");
    EXPECT_EQ(inParagraph->partNumber, 2);
    EXPECT_EQ(inParagraph->referenceText, "CSA A3001");
    EXPECT_EQ(inNote->location, "2.3.1.2.0");  // the paragraphs above the note count too
}

// Every reference of a long run of paragraphs is located: each location
// used to be found by walking back over the whole run, which took time in
// the square of its length (most of a minute for 20000 paragraphs).
TEST(ReferencePasses, ReferencesOfALongRunOfParagraphsAreLocated) {
    constexpr int kRun = 20000;
    std::vector<Rec> recs = {{-5, "2", ""}, {-6, "2.3", "MATERIALS"}, {1, ".1", "Cement:"}};
    // Even i gives a level 2 paragraph ".1", odd i a level 3 paragraph ".2" below it, so the last
    // of the run is at "2.3.1.1.2". The closing level 1 paragraph drops the deeper levels and
    // lands at "2.3.2".
    for (int i = 0; i < kRun; ++i)
        recs.push_back({2 + i % 2, "." + std::to_string(i % 2 + 1), "To CSA A" + std::to_string(i) + "."});
    recs.push_back({-1, "", "SPEC NOTE: also CSA B1 here."});
    recs.push_back({1, ".2", "Water to CSA B2."});
    auto c = compile(recs);
    ASSERT_EQ(c->standards.size(), static_cast<std::size_t>(kRun + 2));
    auto locationOf = [&](std::size_t i) {
        return dynamic_cast<StdNoItemInstance*>(c->standards.items()[i]->instanceListIfAny()->items()[0].get())
            ->location;
    };
    EXPECT_EQ(locationOf(0), "2.3.1.1");
    EXPECT_EQ(locationOf(1), "2.3.1.1.2");
    EXPECT_EQ(locationOf(kRun - 1), "2.3.1.1.2");
    EXPECT_EQ(locationOf(kRun), "2.3.1.1.2.0");
    EXPECT_EQ(locationOf(kRun + 1), "2.3.2");
}

TEST(ReferencePasses, NoteBeforeAnyTitleIsLocatedAtTheHeader) {
    auto c = compile({{-1, "", "SPEC NOTE: see CSA A23.1 first."}});
    ASSERT_EQ(c->standards.size(), 1u);
    auto* occurrence =
        dynamic_cast<StdNoItemInstance*>(c->standards.items()[0]->instanceListIfAny()->items()[0].get());
    // With no article above it the note gets this fixed text, and with no PART heading its part
    // number is 0.
    EXPECT_EQ(occurrence->location, "SPEC.NOTE.at.header");
    EXPECT_EQ(occurrence->partNumber, 0);
}

// A reference is placed in the part where it stands: the walk back to its
// article stops at the PART heading.
TEST(ReferencePasses, LocationsStayInTheirPart) {
    // PART 1 ends with an article and two paragraph levels, so a walk that ran past the PART 2
    // heading would pick up numbers from here and the location would no longer be empty or the
    // header text.
    const std::vector<Rec> part1 = {{-5, "1", ""}, {-6, "1.1", "SUMMARY"}, {1, ".1", "Text."}, {2, ".1", "More."}};
    struct Case {
        const char* name;
        std::vector<Rec> part2;
        std::vector<std::string> locations;  // of the references in text order
    };
    const Case cases[] = {
        {"a note before the first article", {{-1, "", "SPEC NOTE: see CSA A23.1."}}, {"SPEC.NOTE.at.header"}},
        {"a paragraph before the first article", {{1, ".1", "Water to CSA B2."}}, {""}},
        {"a note, then a paragraph, before the first article",
         {{-1, "", "SPEC NOTE: see CSA A23.1."}, {1, ".1", "Water to CSA B2."}},
         {"SPEC.NOTE.at.header", ""}},
        {"a paragraph of the part's first article", {{-6, "2.1", "MATERIALS"}, {1, ".1", "Water to CSA B2."}}, {"2.1.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rec> recs = part1;
        recs.push_back({-5, "2", ""});
        recs.insert(recs.end(), c.part2.begin(), c.part2.end());
        auto compiled = compile(recs);
        std::vector<std::string> locations;
        std::vector<int> parts;
        for (const auto& e : compiled->standards)
            for (const auto& item : e->instanceListIfAny()->items()) {
                locations.push_back(dynamic_cast<StdNoItemInstance*>(item.get())->location);
                parts.push_back(dynamic_cast<StdNoItemInstance*>(item.get())->partNumber);
            }
        EXPECT_EQ(locations, c.locations);
        for (int part : parts)
            EXPECT_NE(part, 1) << "nothing in PART 2 counts as PART 1";
    }
}

// The four standards take different routes. A23.1 shows edition and revision, G30.18 has no
// revision and a title that needs escaping, and A440 has no product page, so it gets brown text
// and the id 0000000. C33 has no row: its anchor is black, without an address, and its blanks
// become hard spaces.
TEST(ReferencePasses, AnchorsAndTooltipsFromTheCatalogue) {
    auto c = compile({{-5, "1", ""},
                      {1, ".1", "Concrete to CSA A23.1, steel to CSA G30.18 and glass to CSA A440."},
                      {1, ".2", "Old ASTM C33 only."}});
    TestCatalogue catalogue;
    catalogue.rows["A23.1"] = {4001, "Concrete materials", "2019", "R2024"};
    catalogue.rows["G30.18"] = {4002, "Steel \"bars\" <reinforcing> & more", "2021", ""};
    catalogue.rows["A440"] = {StandardsCatalogue::noProductPage, "Windows", "", ""};
    HyperlinkMetaDataReferences links(*c->list, true, &catalogue, false, c->standards,
                                      c->pass->standardNoMap(), "https://store.test");
    ASSERT_EQ(links.exportToList(false, true), 1);

    const std::string page = "https://store.test/cgi-bin/joint.cgi/halvo/cgi-bin/detail?product_id=";
    const std::string& text = recordAt(*c->list, 2).text;
    EXPECT_EQ(text,
              "Concrete to <A TITLE=\"Rev 2019 (R2024) - Concrete materials\" HREF=\"" + page +
                  "4001\"><FONT COLOR=DARKBLUE><B>CSA A23.1</B></FONT></A>, steel to <A TITLE=\"Rev 2021 - "
                  "Steel &quot;bars&quot; &lt;reinforcing&gt; &amp; more\" HREF=\"" + page +
                  "4002\"><FONT COLOR=DARKBLUE><B>CSA G30.18</B></FONT></A> and glass to <A TITLE=\"Windows "
                  "[No revision]\" HREF=\"" + page + "0000000\"><FONT COLOR=BROWN><B>CSA A440</B></FONT></A>.");
    EXPECT_EQ(recordAt(*c->list, 3).text,
              "Old <A TITLE=\"Standard not available\"><FONT COLOR=BLACK><B>ASTM" + hs + "C" + hs + "33</B></FONT></A> only.");

    // Every mark stands where the pass put an anchor tag, and nowhere else.
    const auto* marks = links.marks().marksOf(&recordAt(*c->list, 2));
    ASSERT_NE(marks, nullptr);
    // Three references with an opening and a closing tag each make six marks.
    ASSERT_EQ(marks->size(), 6u);
    // Mark offsets count from 0 and go into substr unchanged, unlike the occurrence positions,
    // which count from 1.
    for (const auto& span : *marks) {
        const std::string tag = text.substr(span.offset, span.length);
        EXPECT_TRUE(tag.starts_with("<A TITLE=") || tag == "</B></FONT></A>") << tag;
    }
}

// An anchor may not run across a break mark, so a reference split over two lines gets one anchor
// on each line and therefore four marks. Without page links the opening tag carries neither title
// nor address.
TEST(ReferencePasses, PlainAnchorsWithoutCatalogueAndBrokenReferences) {
    auto c = compile({{-5, "1", ""}, {1, ".1", "Forms to CSA<br>A23.1 and more."}});
    HyperlinkMetaDataReferences links(*c->list, false, nullptr, false, c->standards, c->pass->standardNoMap());
    EXPECT_EQ(links.anchorTemplate(), "<A><FONT COLOR=DARKBLUE><B>");
    links.exportToList(false, true);
    const std::string& text = recordAt(*c->list, 2).text;
    EXPECT_EQ(text, "Forms to <A><FONT COLOR=DARKBLUE><B>CSA</B></FONT></A><br><A><FONT COLOR=DARKBLUE><B>A23.1"
                    "</B></FONT></A> and more.");
    EXPECT_EQ(links.marks().marksOf(&recordAt(*c->list, 2))->size(), 4u);
}

// TITLETITLE and 0000000 mark the places where finished anchors show a standard's title and id.
// The pop-up form carries the address twice, once as the link and once in the window call, so the
// id has two places here.
TEST(ReferencePasses, PopUpAnchorTemplate) {
    auto c = compile({});
    HyperlinkMetaDataReferences links(*c->list, true, nullptr, true, c->standards, c->pass->standardNoMap(),
                                      "https://store.test");
    EXPECT_EQ(links.anchorTemplate(),
              "<A TITLE=\"TITLETITLE\" HREF=\"https://store.test/cgi-bin/joint.cgi/halvo/cgi-bin/detail?product_id="
              "0000000\" onClick=\"MyWindowTS=window.open('https://store.test/cgi-bin/joint.cgi/halvo/cgi-bin/"
              "detail?product_id=0000000','MyWindowTS','toolbar=yes,location=no,directories=no,status=no,menubar=no,"
              "scrollbars=yes,resizable=yes,width=800,height=700,left=0,top=0'); return  false;\"><FONT "
              "COLOR=DARKBLUE><B>");
}

TEST(ReferencePasses, AttributeTextEscaping) {
    EXPECT_EQ(escapeAttributeText("a\"b<c>&'d"), "a&quot;b&lt;c&gt;&amp;&#39;d");
    // Two UTF-8 bytes, C3 A9, become the one code point 233.
    EXPECT_EQ(escapeAttributeText("B\xC3\xA9ton"), "B&#233;ton");
    // The first bad byte lacks its continuation bytes and the second ends the text; each turns
    // into a single question mark.
    EXPECT_EQ(escapeAttributeText("bad \xE9 byte\xC3"), "bad ? byte?");
}

TEST(ReferencePasses, UpdateRenumbersAndKeepsAttributesUnderTheirText) {
    // "Submittals" is underlined; the number before it grows by three.
    const std::string text = "Submit to Section 01330 - Submittals Procedures now.";
    // One blank for each character of the text, so that an attribute's offset equals the offset of
    // the character it belongs to.
    std::string marks(text.size(), ' ');
    const std::size_t word = text.find("Submittals");
    std::fill(marks.begin() + static_cast<std::ptrdiff_t>(word), marks.begin() + static_cast<std::ptrdiff_t>(word + 10), '_');
    auto c = compile({{-5, "1", ""}, {1, ".1", text, marks}, {1, ".2", "See Section 01330 here."}});
    ASSERT_EQ(c->ids.size(), 1u);
    auto element = std::dynamic_pointer_cast<RefIDElem>(c->ids.items()[0]);
    element->newNumber = "013300";
    UpdateMetaDataReferences update(*c->list, c->ids, c->pass->referenceIdMapOfPass());
    update.exportToList(false, true);

    const DocMeta& changed = recordAt(*c->list, 2);
    // Level 1 in layout 0 wraps at 45 characters.
    const std::string expected = "Submit to Section 01" + hs + "33" + hs + "00 - Submittals<br>Procedures now.";
    EXPECT_EQ(changed.text, expected);
    // The same offset can be used in text and attributes because the word stands on the first
    // line, before any break mark. It moves from 26 to 29, as five digits become eight characters.
    const std::size_t at = changed.attributeText.find('_');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(changed.text.substr(at, 10), "Submittals");
    EXPECT_EQ(recordAt(*c->list, 3).text, "See Section 01" + hs + "33" + hs + "00 here.");
    EXPECT_TRUE(element->flags & ItemElement::numberReplaced);
}

// The text is wrapped afresh at 45: the first line stops at 37 characters because "Procedures"
// would make it 48, and the second at 42 because "and" would make it 46. The old break before
// "samples." disappears in the process.
TEST(ReferencePasses, UpdateReplacesTitlesAndRewraps) {
    auto c = compile({{-5, "1", ""},
                      {1, ".1", "Refer to Section 01330 - Submittal Procedures for shop drawings and product data "
                                "and<br>samples."}});
    auto element = std::dynamic_pointer_cast<RefIDElem>(c->ids.items()[0]);
    // Set by hand to just the words to be replaced, because the title found in running text can
    // reach on into the sentence.
    element->title = "Submittal Procedures";
    element->newNumber = "013300";
    element->newTitle = "Submittal Procedures and Schedules";
    UpdateMetaDataReferences update(*c->list, c->ids, c->pass->referenceIdMapOfPass());
    update.exportToList(false, true);
    const DocMeta& changed = recordAt(*c->list, 2);
    // Level 1 in layout 0 wraps at 45 characters.
    EXPECT_EQ(changed.text, "Refer to Section 01" + hs + "33" + hs + "00 - Submittal<br>Procedures and Schedules for shop drawings<br>"
                            "and product data and samples.");
    EXPECT_EQ(element->spare, 1);
    EXPECT_TRUE(element->flags & ItemElement::titleReplaced);
    // The record had no attributes, yet it needs two break marks to match the three lines of its
    // new text.
    EXPECT_EQ(changed.attributeText, "<br><br>");
}

// Six digits are shown in pairs; with eight, the last four stay together. Hard spaces keep the
// groups from being wrapped apart. A five-digit number is returned as it is.
TEST(ReferencePasses, DisplayedNumbers) {
    EXPECT_EQ(displayedSectionNumber("012345"), "01" + hs + "23" + hs + "45");
    EXPECT_EQ(displayedSectionNumber("01234567"), "01" + hs + "23" + hs + "4567");
    EXPECT_EQ(displayedSectionNumber("01330"), "01330");
}
