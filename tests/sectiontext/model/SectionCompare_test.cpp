/*
 * Builds short record lists from names, runs compareMetaLists on a new and an old list, and checks
 * the state and link it leaves on the records. The comparison writes into both lists: it sets
 * compareState and matchPosition, and can put records for removed paragraphs into the new list.
 * The table cases go through listOf and statesOf, so a whole result reads as one string. Further
 * tests cover empty lists, sections loaded from text, and a long reordered section.
 */
#include "sectiontext/model/SectionCompare.h"

#include "sectiontext/model/DocExportMeta.h"
#include "tests/sectiontext/sectiontextfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace orvalin::text::testing;

namespace {

// A record list written as short names: "H" header, "F" footer, "B" blank,
// "P1".."P3" PART headings (more after the digit is more heading text), "T" a title; any other name is a paragraph
// whose text is the name (a "=" in it stands for "<br>", a "~" for "&nbsp;").
std::unique_ptr<MyMetaList> listOf(const std::vector<std::string>& names) {
    auto list = std::make_unique<MyMetaList>(0);
    for (const std::string& name : names) {
        std::unique_ptr<DocMeta> r;
        std::string text = name;
        if (name == "H") {
            r = std::make_unique<DocMeta>(-11, 0);
            // One fixed text, so the headers of two lists always hold equal text.
            text = "SECTION 01234";
        } else if (name == "F") {
            r = std::make_unique<DocMeta>(-9, 0);
            text = "";
        } else if (name == "B") {
            r = std::make_unique<DocMeta>(-2, 0);
            text = "";
        } else if (name.size() >= 2 && name[0] == 'P' && name[1] >= '1' && name[1] <= '3') {
            // The digit test keeps ordinary words out: "Place=concrete" starts with P but falls
            // through to the paragraph branch, while "P2 NEW" becomes the heading "PART 2 NEW"
            // with number "2".
            r = std::make_unique<DocMeta>(-5, 0, name.substr(1, 1));
            text = "PART " + name.substr(1);
        } else if (name == "T") {
            r = std::make_unique<DocMeta>(-6, 1, "1.1");
            text = "SUMMARY";
        } else {
            r = std::make_unique<DocMeta>(1, 3, ".1");
            std::string expanded;
            for (char c : name)
                expanded += c == '=' ? std::string("<br>") : c == '~' ? std::string("&nbsp;") : std::string(1, c);
            text = expanded;
        }
        r->setTexts(text, "");
        list->append(std::move(r));
    }
    return list;
}

// The reverse of listOf. The negative codes given to the constructor are read back from type as 27
// plus the code: -11 for a header gives 16, -5 for a PART heading gives 22. Dropping the five
// characters of "PART " turns "PART 2 NEW" back into "P2 NEW".
std::string nameOf(const DocMeta& r) {
    switch (r.type) {
    case 16: return "H";
    case 18: return "F";
    case 25: return "B";
    case 22: return "P" + r.text.substr(5);
    case 21: return "T";
    default: return r.text;
    }
}

// "state:name" for every record, in list order.
std::string statesOf(MyMetaList& list) {
    std::ostringstream out;
    // tellp is still 0 before the first record, so no blank leads the string.
    for (const auto& r : list.records)
        out << (out.tellp() > 0 ? " " : "") << r->compareState << ":" << nameOf(*r);
    return out.str();
}

// Every link is answered by the record it names.
void expectMutualLinks(MyMetaList& list) {
    for (auto p = list.begin(); p != list.end(); ++p) {
        if (!(*p)->matchPosition)
            continue;
        // Three dereferences: the optional, the list iterator in it, and the owning pointer that
        // the iterator refers to.
        const DocMeta& other = ***(*p)->matchPosition;
        // A failed ASSERT leaves only this helper, before the empty optional would be read below;
        // the calling test goes on.
        ASSERT_TRUE(other.matchPosition.has_value()) << nameOf(**p);
        EXPECT_EQ(*other.matchPosition, p) << nameOf(**p);
    }
}

// One comparison: the names for both lists and the statesOf string expected for each afterwards.
// The expected new string can hold more records than newList names.
struct CompareCase {
    const char* name;
    std::vector<std::string> newList;
    std::vector<std::string> oldList;
    const char* newStates;
    const char* oldStates;
};

// Must stay above compareCases, which copies it while being initialised; objects in one source
// file are initialised in the order of their definitions.
const std::vector<std::string> base = {"H", "P1", "T", "a", "b", "c", "P2", "d", "F"};

// In these rows 1 marks records still in step, 2 equal records that follow an insertion or removal
// in the same part, 4 a record only in the new list, 5 one only in the old, and 0 lists that were
// not compared. The next matching PART heading returns to 1. A paragraph removed mid-part also
// appears as 5 in the new list; one removed just before the next PART heading is marked in the old
// list only.
const CompareCase compareCases[] = {
    {"identical", base, base, "1:H 1:P1 1:T 1:a 1:b 1:c 1:P2 1:d 1:F", "1:H 1:P1 1:T 1:a 1:b 1:c 1:P2 1:d 1:F"},
    {"hard spaces and line breaks only",
     {"H", "P1", "T", "a", "Place=concrete", "Use 20 ~MPa", "P2", "d", "F"},
     {"H", "P1", "T", "a", "Place concrete", "Use 20 MPa", "P2", "d", "F"},
     "1:H 1:P1 1:T 1:a 1:Place<br>concrete 1:Use 20 &nbsp;MPa 1:P2 1:d 1:F",
     "1:H 1:P1 1:T 1:a 1:Place concrete 1:Use 20 MPa 1:P2 1:d 1:F"},
    {"paragraph inserted mid-part",
     {"H", "P1", "T", "a", "X", "b", "c", "P2", "d", "F"},
     base,
     "1:H 1:P1 1:T 1:a 4:X 2:b 2:c 1:P2 1:d 1:F",
     "1:H 1:P1 1:T 1:a 2:b 2:c 1:P2 1:d 1:F"},
    {"paragraph removed mid-part",
     {"H", "P1", "T", "a", "c", "P2", "d", "F"},
     base,
     "1:H 1:P1 1:T 1:a 5:b 2:c 1:P2 1:d 1:F",
     "1:H 1:P1 1:T 1:a 5:b 2:c 1:P2 1:d 1:F"},
    {"paragraph removed at the end of a part",
     {"H", "P1", "T", "a", "b", "P2", "d", "F"},
     base,
     "1:H 1:P1 1:T 1:a 1:b 1:P2 1:d 1:F",
     "1:H 1:P1 1:T 1:a 1:b 5:c 1:P2 1:d 1:F"},
    {"paragraph removed before the footer",
     base,
     {"H", "P1", "T", "a", "b", "c", "P2", "d", "e", "F"},
     "1:H 1:P1 1:T 1:a 1:b 1:c 1:P2 1:d 5:e 2:F",
     "1:H 1:P1 1:T 1:a 1:b 1:c 1:P2 1:d 5:e 2:F"},
    {"two records added at the end of PART 1",
     {"H", "P1", "T", "a", "b", "c", "x", "y", "P2", "d", "F"},
     base,
     "1:H 1:P1 1:T 1:a 1:b 1:c 4:x 4:y 1:P2 1:d 1:F",
     "1:H 1:P1 1:T 1:a 1:b 1:c 1:P2 1:d 1:F"},
    {"PART heading reworded",
     {"H", "P1", "T", "a", "P2 NEW", "d", "F"},
     {"H", "P1", "T", "a", "P2", "d", "F"},
     "1:H 1:P1 1:T 1:a 5:P2 4:P2 NEW 2:d 2:F",
     "1:H 1:P1 1:T 1:a 5:P2 2:d 2:F"},
    {"no PART headings: compared whole",
     {"H", "a", "X", "b", "F"},
     {"H", "a", "b", "F"},
     "1:H 1:a 4:X 2:b 2:F",
     "1:H 1:a 2:b 2:F"},
    {"new list without PART headings against one with them",
     {"H", "a", "F"},
     {"H", "P1", "a", "F"},
     "0:H 0:a 0:F",
     "0:H 0:P1 0:a 0:F"},
};

}  // namespace

TEST(SectionCompare, CasesTable) {
    for (const CompareCase& c : compareCases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, because the comparison changes both lists.
        auto newList = listOf(c.newList);
        auto oldList = listOf(c.oldList);
        compareMetaLists(*newList, *oldList);
        EXPECT_EQ(statesOf(*newList), c.newStates);
        EXPECT_EQ(statesOf(*oldList), c.oldStates);
        expectMutualLinks(*newList);
        expectMutualLinks(*oldList);
    }
}

TEST(SectionCompare, EmptyListsAndMissingLists) {
    auto empty = listOf({});
    auto other = listOf(base);
    compareMetaLists(*empty, *other);
    // Nothing is copied over as removed when the new list is empty, although all nine old records
    // lack a partner.
    EXPECT_TRUE(empty->empty());
    compareMetaLists(*other, *empty);
    EXPECT_EQ(other->size(), base.size());

    DocExportMeta withoutList(0);
    DocExportMeta alsoWithout(0);
    compareMetaLists(withoutList, alsoWithout);  // nothing to compare, nothing happens
}

TEST(SectionCompare, LoadedSectionsShowTheRemovedParagraph) {
    const std::string header = plainLine("SECTION 03300") + plainLine("");
    const std::string oldText = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                                codeLine(1, ".1   First paragraph.") + plainLine("") +
                                codeLine(1, ".2   Removed paragraph.") + plainLine("") +
                                codeLine(1, ".3   Last paragraph.");
    // The last paragraph keeps its number .3, so the missing .2 is the only difference between the
    // two sections.
    const std::string newText = header + plainLine("PART 1 - GENERAL") + plainLine("") +
                                codeLine(1, ".1   First paragraph.") + plainLine("") +
                                codeLine(1, ".3   Last paragraph.");
    DocExportMeta oldLoader(0);
    oldLoader.setBuffer(oldText);
    ASSERT_EQ(oldLoader.parseSection(false), 1);
    DocExportMeta newLoader(0);
    newLoader.setBuffer(newText);
    ASSERT_EQ(newLoader.parseSection(false), 1);
    compareMetaLists(newLoader, oldLoader);

    // The removed paragraph has to turn up in the new section's own list, with its text but
    // without the number ".2".
    std::vector<std::string> deletedTexts;
    for (const auto& r : newLoader.metaList()->records)
        if (r->compareState == 5)
            deletedTexts.push_back(r->text);
    EXPECT_EQ(deletedTexts, (std::vector<std::string>{"Removed paragraph."}));
}

// Paragraphs moved about in a long section are each found once, the first
// equal old paragraph first. Every new paragraph used to be looked for by
// walking the old segment, in time the product of the two lengths.
TEST(SectionCompare, ParagraphsOfALongSectionInAnotherOrderAreFound) {
    constexpr int kCount = 20000;
    std::vector<std::string> newNames = {"H", "P1"};
    std::vector<std::string> oldNames = {"H", "P1"};
    for (int i = 0; i < kCount; ++i) {
        newNames.push_back("n" + std::to_string(i));
        // The old order is the reverse of the new one: n0 comes first among the new numbered names
        // and last among the old.
        oldNames.push_back("n" + std::to_string(kCount - 1 - i));
    }
    // Two equal new paragraphs and one equal old one: the first takes it.
    newNames.insert(newNames.begin() + 2, {"twice", "twice"});
    // This puts the old "twice" at index 3, level with the second new one, yet the first new one
    // at index 2 must get it. Sharing an index gives no priority.
    oldNames.insert(oldNames.begin() + 3, "twice");
    newNames.push_back("F");
    oldNames.push_back("X");
    auto newList = listOf(newNames);
    auto oldList = listOf(oldNames);
    compareMetaLists(*newList, *oldList);
    int found = 0;
    int added = 0;
    for (const auto& r : newList->records) {
        // State 3 marks a paragraph matched out of order. The expected count is the 20000 numbered
        // names plus the first "twice"; the second "twice" is the single addition.
        if (r->compareState == 3) {
            ++found;
            EXPECT_EQ(r->text, (***r->matchPosition).text);
        }
        added += r->compareState == 4;
    }
    EXPECT_EQ(found, kCount + 1);
    EXPECT_EQ(added, 1);
    // Skips H and P1 to reach the two equal paragraphs.
    auto twice = std::next(newList->records.begin(), 2);
    EXPECT_EQ((*twice)->compareState, 3);
    EXPECT_EQ((*std::next(twice))->compareState, 4);
    expectMutualLinks(*newList);
    expectMutualLinks(*oldList);
}
