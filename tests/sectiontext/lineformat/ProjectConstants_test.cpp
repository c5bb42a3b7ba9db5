/*
 * Checks the fixed tables behind project records and page headers, together with the lookup
 * functions that read them. The tests share no state. Each test asks for known entries and then,
 * where a lookup takes a plain number, for numbers just outside the table. Name and key lookups
 * answer these with an empty text, and the numeric lookups answer with 0, so callers may pass an
 * unchecked number to them. Other tests compare tables with each other, so an edit to one table
 * may call for an edit to its partner.
 */
#include "sectiontext/lineformat/ProjectConstants.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

using namespace orvalin::text;

TEST(ProjectConstants, TransactionNamesCoverFortyKinds) {
    // These kinds have no name of their own but still yield a placeholder text, so a number inside
    // the range gives a non-empty name. Giving one of them a real name means taking it out of this
    // set.
    const std::set<int> unassigned = {4, 9, 20, 21, 24, 30, 37, 38, 39};
    for (int kind = 0; kind < transactionKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const std::string_view name = transactionName(kind);
        EXPECT_FALSE(name.empty());
        if (kind == 0)
            EXPECT_EQ(name, unknownTransactionName);
        else if (unassigned.count(kind))
            EXPECT_EQ(name, unassignedTransactionName);
        else
            EXPECT_NE(name, unassignedTransactionName);
    }
    struct Case {
        int kind;
        std::string_view name;
    };
    const Case named[] = {{1, "HEADERChange"}, {10, "SAVESectEdit"}, {13, "COPYToProj"},
                          {17, "ADDTmpSection"}, {27, "U-CASETitles"}, {29, "ImportPlusPRJ"},
                          {31, "PRJPROP_Gen"}, {36, "PRJPROP_Hdr"}};
    for (const Case& c : named)
        EXPECT_EQ(transactionName(c.kind), c.name) << c.kind;
    // The two numbers next to the range catch an off-by-one test, and the two extremes catch a
    // check that looks at one end only. As 40 must give an empty text while the loop above wants a
    // name for each counted kind, the count cannot grow past 40 without changing this list.
    for (int outside : {-1, 40, 41, INT_MAX, INT_MIN})
        EXPECT_TRUE(transactionName(outside).empty()) << outside;
}

TEST(ProjectConstants, PropertyKeysInColumnOrder) {
    ASSERT_EQ(projectPropertyKeys.size(), 33u);
    EXPECT_EQ(projectPropertyKey(keyID), "ID");
    EXPECT_EQ(projectPropertyKey(keyProjectSFTIS), "ProjectSFTIS");
    EXPECT_EQ(projectPropertyKey(keyProjectHdrCustomItems), "ProjectHdrCustomItems");
    // The eight custom item keys must stay consecutive, because callers may reach them by adding
    // to the first: adding 0 gives the key ending in 1, adding 7 the key ending in 8.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(projectPropertyKey(keyProjectHdrCustomItem1 + i), "ProjectHdrCustomItem" + std::to_string(i + 1));
    EXPECT_TRUE(projectPropertyKey(33).empty());
    EXPECT_TRUE(projectPropertyKey(-1).empty());
    // A set drops duplicates, so a key entered for two columns would leave fewer than 33 entries
    // here.
    const std::set<std::string_view> distinct(projectPropertyKeys.begin(), projectPropertyKeys.end());
    EXPECT_EQ(distinct.size(), projectPropertyKeys.size());
}

TEST(ProjectConstants, HeaderItemTablesByVariantAndItem) {
    struct Case {
        int row, item;
        int firstColumn, lastColumn;
    };
    // The last six rows expect 0 for both columns: no item, an unknown layout, and a row or item
    // number outside the tables. The real items listed start at column 1 or later, so their 0
    // cannot be taken for a column.
    const Case cases[] = {
        {layoutKRV, headerItemProjectName, 1, 25},      {layoutKRV, headerItemSectionNumber, 57, 72},
        {layoutCSC, headerItemProjectLine2, 1, 64},     {layoutCSC, headerItemDate, 1, 49},
        {layoutKRVWide, headerItemSectionNumber, 54, 72}, {layoutKRVWide, headerItemSectionTitle, 27, 52},
        {layoutKRV, headerItemNone, 0, 0},              {layoutUnknown, headerItemPage, 0, 0},
        {4, 1, 0, 0},                                   {-1, 1, 0, 0},
        {1, 7, 0, 0},                                   {1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.item));
        EXPECT_EQ(headerItemValue(headerItemFirstColumn, c.row, c.item), c.firstColumn);
        EXPECT_EQ(headerItemValue(headerItemLastColumn, c.row, c.item), c.lastColumn);
    }
    // The row tables exist for the two kinds only.
    EXPECT_EQ(headerItemValue(headerItemFirstRow, layoutKRVWide, 1), 0);
    EXPECT_EQ(headerItemValue(headerItemLastRow, layoutKRV, headerItemProjectName), 3);
    EXPECT_EQ(headerItemValue(headerItemAlign, layoutCSC, headerItemSectionTitle), headerAlignRight);
    EXPECT_EQ(headerItemValue(headerItemGap, layoutCSC, headerItemDate), 0);
    EXPECT_EQ(headerItemCounts[layoutKRV], 5);
    EXPECT_EQ(headerItemCounts[layoutCSC], 6);
}

TEST(ProjectConstants, FieldWidthSpansTheItemPairOfEachKind) {
    // Width = last column of the second item - first column of the first + 1.
    const int widths[] = {25, 25, 64};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const HeaderItemPair pair = headerFieldItemPair[static_cast<std::size_t>(kind)];
        // Kinds other than layoutCSC read their columns from the layoutKRV row. A pair that runs
        // from column 1 to column 25 is 25 - 1 + 1 = 25 wide.
        const int variant = kind == layoutCSC ? layoutCSC : layoutKRV;
        EXPECT_EQ(headerItemValue(headerItemLastColumn, variant, pair.second) -
                      headerItemValue(headerItemFirstColumn, variant, pair.first) + 1,
                  widths[kind]);
    }
}

TEST(ProjectConstants, NeighbourTablesAreMirrorImages) {
    // Every right neighbour names its item as left neighbour, per family.
    for (int kind : {layoutKRV, layoutCSC}) {
        SCOPED_TRACE(kind);
        const auto& right = headerTextItemTable[static_cast<std::size_t>(headerRightNeighbourGroup(kind))];
        const auto& left = headerTextItemTable[static_cast<std::size_t>(headerLeftNeighbourGroup(kind))];
        for (int item = 1; item < headerItemNumberCount; ++item)
            for (std::int32_t neighbour : right[static_cast<std::size_t>(item)]) {
                // Zeros fill up the unused slots of a row and name no item, which is also why the
                // item loop starts at 1. A right row of 3, 4, 5, 0, 0, 0 asks for its item in the
                // first slot of the left rows 3, 4 and 5.
                if (neighbour != 0) {
                    EXPECT_EQ(left[static_cast<std::size_t>(neighbour)][0], item) << item << "->" << neighbour;
                }
            }
    }
    EXPECT_EQ(headerRightNeighbourGroup(layoutUnknown), rightNeighboursKRV);
    const auto& krvRight = headerTextItemTable[rightNeighboursKRV][headerItemSectionTitle];
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(krvRight, (HeaderNeighbours{3, 4, 5, 0, 0, 0}));
}

TEST(ProjectConstants, NamesTitlesAndExtensions) {
    // The array is compared with its closing NUL: seven visible characters and the NUL make 8
    // bytes. The explicit length is needed because a string built from the bare literal would stop
    // at the NUL.
    EXPECT_EQ(std::string(pageOneText, sizeof pageOneText), std::string("Page  1\0", 8));
    // The literal ends right after the escape because the C that follows is a hexadecimal digit
    // and would be read as part of it.
    EXPECT_EQ(std::string(masterTitleEnglish), std::string("Kreviano Master\x0E") + "Construction Specification");
    // If the separator were absent, find would give npos, adding 1 would wrap to 0, and the whole
    // title would be compared and fail.
    EXPECT_EQ(masterTitleFrench.substr(masterTitleFrench.find(headerLineSeparator) + 1), "Kreviano");
    EXPECT_EQ(masterTitleFrench.substr(0, masterTitleFrench.find(headerLineSeparator)),
              "Cahier pavborin de la construction");
    EXPECT_EQ(layoutKindNames[layoutCSC], "LayoutCSC");
    EXPECT_EQ(lineStyleNames[lineStyleBoth], "Top/Bottom Underlined");
    EXPECT_EQ(headerLineStyleCodes[lineStyleTop], 2);
    EXPECT_EQ(headerLineStyleCodes[lineStyleBottom], 1);
    EXPECT_EQ(layoutFormatNames.formats[languageFrench][1], "Format DAV");
    EXPECT_EQ(layoutFormatNames.cscVariants[languageEnglish][2], "CSC New Pageformat");
    EXPECT_EQ(layoutFormatNames.cscVariants[languageFrench][1], "Format legacy DAV");
    EXPECT_EQ(numberingModeNames[languageFrench][1], "Automatique");
    EXPECT_EQ(fileExtensions[extensionProject], ".spp");
    EXPECT_EQ(fileExtensions[extensionFrenchIndex], ".spe");
    EXPECT_EQ(fileExtensions[extensionOldResources], ".res");
}

TEST(ProjectConstants, ProjectTabStopsEndInZerosAndCheckTheirRange) {
    EXPECT_EQ(projectTabStop(0, 0), 22);
    EXPECT_EQ(projectTabStop(1, 9), 50);
    // A caller sees 0 both for the zeros that close a row and for an index outside it, so 0 can
    // serve as the end mark when walking the stops.
    EXPECT_EQ(projectTabStop(0, 10), 0);
    EXPECT_EQ(projectTabStop(0, 11), 0);
    EXPECT_EQ(projectTabStop(0, 12), 0);
    EXPECT_EQ(projectTabStop(2, 0), 0);
    EXPECT_EQ(projectTabStop(0, -1), 0);
}
