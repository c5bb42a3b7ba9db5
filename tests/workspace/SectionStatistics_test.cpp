/*
 * Checks how a section's parse statistics turn into the texts and widgets of the filter and list
 * dialogs. Hand-made results go through the text functions first, where titles, rows and button
 * states are compared in English and partly in French, and then through the Qt dialogs, which must
 * show the same values. The dialog test also follows the preference byte through opening,
 * cancelling and accepting. The last test starts from a parser object instead, to show that its
 * counters land in the right rows and that a source without a parser answers -90.
 */
#include "workspace/SectionStatistics.h"
#include "workspace/ParserStatistics.h"
#include "sgml/SGMLParser.h"
#include "workspace/SectFilterDialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace orvalin::workspace;

namespace {

// The figures are chosen for the edge cases of the display: 1234 lies above the 999 cap, the
// section reference total is 0 although three references are listed, and the list counts run
// through 0, 1, 2 and 3. The tests below compare exact rows with these numbers, so a change here
// moves their expected texts.
SectionParseResults sample() {
    SectionParseResults r;
    r.numberText = "092100";
    r.statistics.introNotes = {1, 0, 2};
    r.statistics.parts[0][kStatParagraph] = {1234, 5, 0};
    r.statistics.parts[0][kStatOptionField] = {0, 0, 7};
    r.statistics.parts[2][kStatSpecNote] = {0, 3, 0};
    r.statistics.standardsReferences = 2;
    r.statistics.sectionReferences = 0;
    r.standards.inPart1 = 1;
    r.standards.elsewhere = 1;
    r.standards.items.push_back({"CSA", 2, {"A23.1", "A23.2", ""}, true, 1});
    r.standards.items.push_back({"ASTM", 1, {"C 150", "", ""}, false, 3});
    r.englishReferences.items.push_back({"01 33 00", "Submittals", true, 1});
    r.englishReferences.items.push_back({"03 30 00", "", false, 2});
    r.englishReferences.items.push_back({"04 20 00", "Masonry", true, 0});  // a count that wrapped
    return r;
}

}  // namespace

TEST(SectionStatistics, CountDisplay) {
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "1"}, {999, "999"}, {1234, "999"}, {-1, ""}};
    for (const auto& [n, text] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(formatCount(n), text);
    }
}

TEST(SectionStatistics, FilterDialogTexts) {
    const FilterDialogTexts t = filterDialogTexts(sample(), false);
    EXPECT_EQ(t.title, "Filter structured section 09 21 00");
    // Standards fill the first three: 1 in part 1, 1 elsewhere, 2 in total. The figures for
    // references follow and stay blank at 0.
    EXPECT_EQ(t.counts, (std::array<std::string, 6>{"1", "1", "2", "", "", ""}));
    EXPECT_TRUE(t.standardsButton);
    // The total of 0 decides this, not the three listed references.
    EXPECT_FALSE(t.referencesButton);
    // One introduction row, then a blank row and four kinds for each of three parts: 1 + 3 * 5 =
    // 16. The parts therefore start at rows 2, 7 and 12.
    ASSERT_EQ(t.rows.size(), 16u);
    EXPECT_EQ(t.rows[0], (std::array<std::string, 6>{"Introduction", "Spec Note", "1", "", "2", "3"}));
    EXPECT_EQ(t.rows[1], (std::array<std::string, 6>{}));
    // The last column is the sum, 1234 + 5 = 1239, and is capped at 999 like the single counts.
    EXPECT_EQ(t.rows[2], (std::array<std::string, 6>{"GENERAL", "Paragraph", "999", "5", "", "999"}));
    EXPECT_EQ(t.rows[4][1], "Option Field");
    EXPECT_EQ(t.rows[4][4], "7");
    EXPECT_EQ(t.rows[3], (std::array<std::string, 6>{"", "Sub-Paragraph", "", "", "", ""}));
    EXPECT_EQ(t.rows[7][0], "PRODUCTS");
    EXPECT_EQ(t.rows[15], (std::array<std::string, 6>{"", "Spec Note", "", "3", "", "3"}));
    const FilterDialogTexts f = filterDialogTexts(sample(), true);
    EXPECT_EQ(f.title, "Section à structure taggée 09 21 00");
    EXPECT_EQ(f.rows[12][0], "EXÉCUTION");
}

TEST(SectionStatistics, ReferenceAndStandardsLists) {
    const ReferenceListTexts refs = referenceListTexts(sample(), 0, false);
    EXPECT_EQ(refs.title, "Section references in 092100");
    ASSERT_EQ(refs.rows.size(), 3u);
    // A count of 1 leaves the last column blank; the next row shows that 2 is written out.
    EXPECT_EQ(refs.rows[0], (std::array<std::string, 3>{"01 33 00 - Submittals", "YES", ""}));
    EXPECT_EQ(refs.rows[1], (std::array<std::string, 3>{"03 30 00", "-no-", "2"}));
    EXPECT_EQ(refs.rows[2][2], "");  // never "-1"
    EXPECT_EQ(referenceListTexts(sample(), 0, true).rows[1][1], "non-");
    EXPECT_TRUE(referenceListTexts(sample(), 1, false).rows.empty());
    const ReferenceListTexts stds = standardsListTexts(sample(), false);
    ASSERT_EQ(stds.rows.size(), 2u);
    EXPECT_EQ(stds.rows[0][0], "CSA-[A23.1], [A23.2]");
    EXPECT_EQ(stds.rows[1][0], "ASTM [C 150]");
    EXPECT_EQ(stds.rows[1][2], "3");
}

TEST(SectionStatistics, FilterChoiceAndDialog) {
    const SectionParseResults r = sample();
    unsigned char byte = 9;
    {
        // Opening the dialog already stores the starting choice, so byte goes from 9 to 1 before a
        // button is pressed.
        SectFilterDialog d(r, &byte, 1, false);
        EXPECT_EQ(byte, 1);
        EXPECT_TRUE(d.choiceButton(1)->isChecked());
        EXPECT_TRUE(d.standardsButton()->isEnabled());
        EXPECT_FALSE(d.referencesButton()->isEnabled());
        EXPECT_EQ(d.statistics()->topLevelItemCount(), 16);
        EXPECT_EQ(d.statistics()->topLevelItem(2)->text(2), "999");
        EXPECT_EQ(d.countLabel(2)->text(), "2");
        d.choiceButton(2)->setChecked(true);
        d.reject();
        EXPECT_EQ(byte, 1);  // Cancel keeps the preference
    }
    {
        SectFilterDialog d(r, &byte, 0, false);
        d.choiceButton(2)->setChecked(true);
        d.accept();
        EXPECT_EQ(byte, 2);
    }
    SectStandardsDialog s(r, false);
    EXPECT_EQ(s.list()->topLevelItemCount(), 2);
    EXPECT_EQ(s.windowTitle(), "Standards in section 092100");

    UnavailableSectionStatistics none;
    byte = 7;
    // The call fails with -90, yet byte moves from 7 to 2: the choice passed in is stored even
    // when there are no statistics.
    EXPECT_EQ(runSectionFilter(none, &byte, 2, false), -90);
    EXPECT_EQ(byte, 2);
}

TEST(SectionStatistics, ParserResultsReachTheFilter) {
    orvalin::sgml::SGMLParser parser;
    parser.number = "033000";
    // The first three of the five slots feed the three count columns, so row 2 shows 3, 4 and 5
    // with 12 as their sum.
    parser.statistics.part1.paragraphs = {3, 4, 5, 0, 0};
    parser.statistics.part1.all = {0, 0, 2, 0, 0};  // option fields
    parser.statistics.part3.specNotes = {1, 0, 0, 0, 0};
    parser.statistics.notes.specNotes = {0, 6, 0, 0, 0};
    parser.statistics.standardRefTotal = 7;
    parser.statistics.sectionRefTotal = 0;
    parser.standardsSummary.inPart1Count = 2;
    parser.referenceSummaryEN.otherUses = 1;
    ParserStatistics source(&parser);
    SectionParseResults r;
    ASSERT_EQ(source.lastParse(r), 0);
    const FilterDialogTexts t = filterDialogTexts(r, false);
    EXPECT_EQ(t.title, "Filter structured section 03 30 00");
    EXPECT_EQ(t.rows[0], (std::array<std::string, 6>{"Introduction", "Spec Note", "", "6", "", "6"}));
    EXPECT_EQ(t.rows[2], (std::array<std::string, 6>{"GENERAL", "Paragraph", "3", "4", "5", "12"}));
    EXPECT_EQ(t.rows[4][4], "2");
    EXPECT_EQ(t.rows[15][2], "1");
    // The 7 is standardRefTotal as it stands, not a sum with the 2 from part 1. The lone 1 is
    // otherUses, which does not enable the references button while the total is 0.
    EXPECT_EQ(t.counts, (std::array<std::string, 6>{"2", "", "7", "", "1", ""}));
    EXPECT_TRUE(t.standardsButton);
    EXPECT_FALSE(t.referencesButton);
    ParserStatistics none(nullptr);
    EXPECT_EQ(none.lastParse(r), -90);
}
