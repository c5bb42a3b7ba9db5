/*
 * Checks the elements that stand for cited sections and standards, the maps and lists that hold
 * them, and the occurrences hung below them. Elements give a key text, maps use it to sort and
 * summarise, and summaries take deep copies. Elements and occurrences are shared pointers with
 * several holders, so the later cases use weak pointers and ownership flags to see that a holder
 * going away frees neither too much nor too little.
 */
#include "sectiontext/model/CMapStringToElement.h"
#include "sectiontext/model/DocMeta.h"
#include "sectiontext/model/ItemElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvalin::text;
using namespace std::string_literals;

namespace {

std::shared_ptr<RefIDElem> refId(const std::string& number, int count = 1, bool inPart1 = false) {
    auto e = std::make_shared<RefIDElem>();
    e->sectionNumber = number;
    e->count = static_cast<std::uint8_t>(count);
    e->inPart1 = inPart1;
    return e;
}

// Writes each entry as number/count, so that elements with equal numbers can be told apart. The
// unchecked cast is valid because the lists passed in hold RefIDElem objects only.
std::vector<std::string> numbersOf(const ElementList& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(std::static_pointer_cast<RefIDElem>(e)->sectionNumber + "/" + std::to_string(e->count));
    return out;
}

}  // namespace

TEST(ReferenceContainers, KeysAreWholeTextsOfAnyLength) {
    StdNoElem std3;
    std3.orgCode = 3;
    std3.designation = "A23.1";
    EXPECT_EQ(std3.keyText(), "003A23.1");

    // Only the low byte names the organisation; a 60-character designation is kept whole.
    StdNoElem longOne;
    // The low byte of 0x2C3 is 0xC3, or 195; the upper bits are ignored in the key.
    longOne.orgCode = 0x2C3;
    longOne.designation = std::string(60, 'D');
    EXPECT_EQ(longOne.keyText(), "195" + std::string(60, 'D'));

    RefIDElem ref;
    ref.sectionNumber = "01 23 45.67.89";  // 14 characters
    EXPECT_EQ(ref.keyText(), "01 23 45.67.89");
    EXPECT_EQ(ItemElement().keyText(), "");
    EXPECT_EQ(ItemElement().kind(), 1);
    EXPECT_EQ(ref.kind(), 2);
    EXPECT_EQ(std3.kind(), 3);
    EXPECT_EQ(StandSummElem().kind(), 5);
}

// The scratch string starts with old content, and the view must not show it, not even for the bare
// element whose key is empty. The long summary key covers texts beyond a short string's internal
// buffer.
TEST(ReferenceContainers, KeyViewIsTheKeyText) {
    StdNoElem std3;
    std3.orgCode = 3;
    std3.designation = "A23.1";
    RefIDElem ref;
    ref.sectionNumber = "01 23 45.67.89";
    StandSummElem summary;
    summary.key = "CAN/CSA-A23.1-04 LONGER THAN A SHORT STRING";
    const ItemElement bare;
    const ItemElement* elements[] = {&std3, &ref, &summary, &bare};
    for (const ItemElement* element : elements) {
        SCOPED_TRACE(element->kind());
        std::string scratch = "left over";
        EXPECT_EQ(element->keyView(scratch), element->keyText());
    }
}

// Byte 0xE9 is 233 and must sort after z at 122; as a signed char it would be negative and come
// first. The s suffix keeps the bytes behind the NUL in the literals, and the comparison still
// ignores them. A prefix sorts before the longer text.
TEST(ReferenceContainers, CompareIsByUnsignedBytesUpToTheFirstNul) {
    struct Case {
        std::string a, b;
        int result;
    };
    const Case cases[] = {
        {"01 23", "01 24", -1},      {"01 24", "01 23", 1},   {"abc", "abc", 0},
        {"\xE9t\xE9", "zebra", 1},   {"ab\0x"s, "ab\0y"s, 0}, {"ab", "abc", -1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(compareKeyBytes(c.a, c.b), c.result);
    }
}

// The result holds the elements' key texts, not the keys they were stored under: k1 and k4 share
// "09 91 23", which is listed once. Old content of the vector is cleared.
TEST(ReferenceContainers, SortedKeysListEachKeyOnceInByteOrder) {
    CMapStringToReferenceID map;
    map.setAt("k1", refId("09 91 23"));
    map.setAt("k2", refId("\xC9" "tude"));
    map.setAt("k3", refId("03 30 00"));
    map.setAt("k4", refId("09 91 23"));  // another element with an equal key text
    std::vector<std::string> keys{"stale"};
    map.sortedKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"03 30 00", "09 91 23", "\xC9" "tude"}));
}

TEST(ReferenceContainers, LookupAndIterationAreTyped) {
    CMapStringToStandardNo map;
    auto e = std::make_shared<StdNoElem>();
    e->designation = "A23.1";
    map.setAt("000A23.1", e);
    map.setAt("wrong", refId("01"));
    std::shared_ptr<StdNoElem> found;
    EXPECT_TRUE(map.lookup("000A23.1", found));
    EXPECT_EQ(found, e);
    EXPECT_FALSE(map.lookup("missing", found));
    // A failed lookup also resets the output pointer, which still held the element found before.
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(map.lookup("wrong", found));  // an element of another class is not handed out
    // find answers as lookup does, for a key given as a view.
    EXPECT_EQ(map.find(std::string_view("000A23.1x").substr(0, 8)), e.get());
    // Keys match as a whole. The view above ends before its x without a NUL, and this shorter
    // prefix finds nothing.
    EXPECT_EQ(map.find("000A23"), nullptr);
    EXPECT_EQ(map.find("missing"), nullptr);
    EXPECT_EQ(map.find("wrong"), nullptr);

    std::vector<std::string> keys;
    // The loop has no step of its own because nextAssocWithKey moves the position on. An entry of
    // another class still yields its key.
    for (auto position = map.startPosition(); !map.atEnd(position);) {
        std::string key;
        std::shared_ptr<StdNoElem> element;
        map.nextAssocWithKey(position, key, element);
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"000A23.1", "wrong"}));
    map.setSetting(1);
    EXPECT_EQ(map.setting(), 1);
}

// The map lends only its ordering and stays empty itself. A new element goes behind its equals, so
// the third "05" lands after 05/2 and before 09/1.
TEST(ReferenceContainers, InsertSortedKeepsEqualElementsInInsertionOrder) {
    CMapStringToReferenceID map;
    ElementList list;
    map.insertSorted(list, refId("05", 1));
    map.insertSorted(list, refId("02", 1));
    map.insertSorted(list, refId("05", 2));
    map.insertSorted(list, refId("09", 1));
    map.insertSorted(list, refId("05", 3));
    EXPECT_EQ(numbersOf(list), (std::vector<std::string>{"02/1", "05/1", "05/2", "05/3", "09/1"}));

    // The base map finds every pair equal, so it appends.
    CMapStringToElement plain;
    ElementList appended;
    plain.insertSorted(appended, refId("05"));
    plain.insertSorted(appended, refId("01"));
    EXPECT_EQ(numbersOf(appended), (std::vector<std::string>{"05/1", "01/1"}));
}

// The first use of 07 21 16 is in PART 1, so it adds 1 to inPart1Count and its other 3 - 1 = 2
// uses to otherUses. The two uses of 03 30 00 all go to otherUses, which makes 4.
TEST(ReferenceContainers, SummaryHoldsSortedDeepCopiesAndTotals) {
    CMapStringToReferenceID map;
    auto cited = refId("07 21 16", 3, true);  // three uses, the first in PART 1
    cited->title = "Thermal Insulation";
    auto occurrence = std::make_shared<RefIDItemInstance>();
    occurrence->numberPosition = 12;
    cited->instanceList().append(occurrence);
    cited->instanceList().append(std::make_shared<SRItemInstance>());  // of no reference kind
    map.setAt("b", cited);
    map.setAt("a", refId("03 30 00", 2, false));

    SRSummary summary;
    map.fillSummary(summary);
    EXPECT_EQ(summary.inPart1Count, 1);
    EXPECT_EQ(summary.otherUses, 2 + 2);
    ASSERT_EQ(numbersOf(summary.items), (std::vector<std::string>{"03 30 00/2", "07 21 16/3"}));

    const auto copy = std::static_pointer_cast<RefIDElem>(summary.items.items()[1]);
    EXPECT_NE(copy, cited);
    EXPECT_EQ(copy->title, "Thermal Insulation");
    ASSERT_NE(copy->instances, nullptr);
    ASSERT_EQ(copy->instances->size(), 1u);  // the occurrence of no reference kind is left out
    EXPECT_NE(copy->instances->items()[0], occurrence);
    // The copied list must name the copy as its owner, since the original element is freed below.
    EXPECT_EQ(copy->instances->owner, copy.get());
    EXPECT_EQ(std::static_pointer_cast<RefIDItemInstance>(copy->instances->items()[0])->numberPosition, 12);
    EXPECT_EQ(summary.items.items()[0]->instances, nullptr);  // no occurrences, no list

    // The copies outlive the map and its elements.
    map.removeAll();
    cited.reset();
    EXPECT_EQ(copy->title, "Thermal Insulation");

    // Filling does not clear the summary first, so the two earlier items stay until clear is
    // called.
    map.fillSummary(summary);  // an empty map adds nothing
    EXPECT_EQ(summary.items.size(), 2u);
    summary.clear();
    EXPECT_TRUE(summary.items.empty());
    EXPECT_EQ(summary.otherUses, 0);
}

// The occurrence has two holders, its element's list and recordList. When the inner scope ends,
// the element goes with its list, as the weak pointer shows, but the occurrence lives on through
// recordList.
TEST(ReferenceContainers, ListDeletingElementsLeavesSharedOccurrencesAlive) {
    // An occurrence listed by its element and by the section record it was found in.
    SRItemInstanceList recordList;
    std::weak_ptr<ItemElement> gone;
    {
        CListRefIDElement list;
        EXPECT_EQ(list.info[0].number, "");
        EXPECT_EQ(list.info[1].title, "");
        list.ownsElements = true;
        auto element = refId("05 12 00");
        auto occurrence = std::make_shared<RefIDItemInstance>();
        occurrence->titleLength = 40;
        element->instanceList().append(occurrence);
        recordList.append(occurrence);
        list.append(element);
        gone = element;
    }
    EXPECT_TRUE(gone.expired());
    ASSERT_EQ(recordList.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<RefIDItemInstance>(recordList.items()[0])->titleLength, 40);
}

// Both lists own their elements, but only the second also has deleteInstances set. Once the lists
// are gone, the first element no longer claims its occurrences and the second still does.
TEST(ReferenceContainers, ListThatKeepsOccurrencesClearsItsElementsOwnership) {
    auto element = refId("05 12 00");
    auto other = refId("06 10 00");
    {
        CListStdNoElement keeps;
        keeps.ownsElements = true;
        keeps.append(element);
        CListStdNoElement deletes;
        deletes.ownsElements = true;
        deletes.deleteInstances = true;
        deletes.append(other);
    }
    EXPECT_FALSE(element->ownsInstances);
    EXPECT_TRUE(other->ownsInstances);
}

// Occurrences are copied, not shared, and 0x105 again gives its low byte, "005". Copying from a
// bare ItemElement resets the common fields and drops the list, but leaves the designation, which
// that class lacks.
TEST(ReferenceContainers, CopyFromCopiesFieldsAndOccurrences) {
    StdNoElem source;
    source.count = 4;
    source.flags = ItemElement::standardLinked;
    source.inPart1 = true;
    source.orgCode = 0x105;
    source.designation = "A123/A123M";
    source.parsed = 1;
    auto occurrence = std::make_shared<StdNoItemInstance>();
    occurrence->referenceText = "ASTM A123/A123M-02";
    occurrence->parsedParts = {"", "2002", "", "rest"};
    source.instanceList().append(occurrence);

    StdNoElem target;
    EXPECT_EQ(&target.copyFrom(source), &target);
    EXPECT_EQ(target.count, 4);
    EXPECT_EQ(target.flags, ItemElement::standardLinked);
    EXPECT_TRUE(target.inPart1);
    EXPECT_EQ(target.keyText(), "005A123/A123M");
    ASSERT_EQ(target.instances->size(), 1u);
    const auto copied = std::static_pointer_cast<StdNoItemInstance>(target.instances->items()[0]);
    EXPECT_NE(copied, occurrence);
    EXPECT_EQ(copied->referenceText, "ASTM A123/A123M-02");
    EXPECT_EQ(copied->parsedParts[3], "rest");

    ItemElement bare;
    target.copyFrom(bare);
    EXPECT_EQ(target.instances, nullptr);  // the other has no list
    EXPECT_EQ(target.count, 0);
    target.copyFrom(target);  // copying onto itself keeps everything
    EXPECT_EQ(target.designation, "A123/A123M");
}

// After the reset the occurrence is held by the element and by the record's list. Deleting the
// records with both flags false lets go of the second share, so it expires only with the element.
TEST(ReferenceContainers, RecordsHoldOccurrenceListsAndReleaseThem) {
    // A record's list lets go of its occurrences when another holder owns them.
    auto element = refId("09 91 23");
    auto occurrence = std::make_shared<RefIDItemInstance>();
    occurrence->numberPosition = 7;
    element->instanceList().append(occurrence);

    auto records = std::make_unique<MyMetaList>();
    DocMeta& record = records->append(std::make_unique<DocMeta>(1, 0));
    auto recordList = std::make_unique<SRItemInstanceList>();
    recordList->record = &record;
    recordList->append(occurrence);
    record.sectionRefs = std::move(recordList);
    std::weak_ptr<SRItemInstance> watch = occurrence;
    occurrence.reset();

    deleteMetaList(std::move(records), false, false);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(std::static_pointer_cast<RefIDItemInstance>(element->instances->items()[0])->numberPosition, 7);
    element.reset();
    EXPECT_TRUE(watch.expired());  // freed once, with its last holder
}
