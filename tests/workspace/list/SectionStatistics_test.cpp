/*
 * Checks how the numbers of one section parse become the texts, lists and dialogs a user sees
 * before filtering a structured section. Part of the tests feed a hand-made SectionParseResults
 * into the text builders and dialogs; the others let an SGMLParser fill it, with ParserStatistics
 * copying the parser's fields across. The text builders take plain results and return strings, so
 * layout is checked without a window, and the dialog tests then look at the same values in
 * widgets. Opening a section ends in a filter choice of 0 to 2, or -1 when the user cancels.
 */
#include "workspace/list/SectionStatistics.h"
#include "workspace/list/ParserStatistics.h"
#include "sgml/SGMLParser.h"
#include "workspace/list/SectFilterDialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace orvalin::workspace;

namespace {

// Values are picked to hit display edges: a count over 999, zeros, an empty title, an empty
// standard slot and a section reference total of 0 beside a list that has entries. Several tests
// depend on these exact numbers.
SectionParseResults sample() {
    SectionParseResults r;
    r.numberText = "092100";
    // The three columns add up to the fourth one shown: 1 + 0 + 2 gives the "3" at the end of the
    // Introduction row.
    r.statistics.introNotes = {1, 0, 2};
    r.statistics.parts[0][kStatParagraph] = {1234, 5, 0};
    r.statistics.parts[0][kStatOptionField] = {0, 0, 7};
    r.statistics.parts[2][kStatSpecNote] = {0, 3, 0};
    r.statistics.standardsReferences = 2;
    r.statistics.sectionReferences = 0;
    r.standards.inPart1 = 1;
    r.standards.elsewhere = 1;
    // The number after the name says how many of the three slots are in use; the last two fields
    // are the PART 1 mark and the count.
    r.standards.items.push_back({"CSA", 2, {"A23.1", "A23.2", ""}, true, 1});
    r.standards.items.push_back({"ASTM", 1, {"C 150", "", ""}, false, 3});
    r.englishReferences.items.push_back({"01 33 00", "Submittals", true, 1});
    r.englishReferences.items.push_back({"03 30 00", "", false, 2});
    r.englishReferences.items.push_back({"04 20 00", "Masonry", true, 0});  // a count that wrapped
    return r;
}

// Opened in binary so the parser gets the bytes exactly as stored. A file that can't be opened
// yields an empty string here, and the failure only shows in the test that uses it.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ORVALIN_FIXTURES) + "/sgml/sections/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses a structured section as opening it for editing does: statistics
// and reference summaries, no output.
void parse(orvalin::sgml::SGMLParser& parser, const std::string& master) {
    parser.setInputBuffer(master.data(), static_cast<int>(master.size()));
    orvalin::sgml::OutputFilter none;
    // ASSERT_EQ leaves this helper only, not the calling test, and it needs a void function; the
    // caller goes on with whatever the parser then holds.
    ASSERT_EQ(parser.convertSection(0, 0, 0, 1, nullptr, static_cast<int>(master.size()), &none), 0);
}

}  // namespace

TEST(SectionStatistics, CountDisplay) {
    // Zero and negative counts show as blank, and anything above 999 is capped, so 1234 reads
    // "999".
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "1"}, {999, "999"}, {1234, "999"}, {-1, ""}};
    for (const auto& [n, text] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(formatCount(n), text);
    }
}

TEST(SectionStatistics, FilterDialogTexts) {
    const FilterDialogTexts t = filterDialogTexts(sample(), false);
    EXPECT_EQ(t.title, "Filter structured section 09 21 00");
    // The order is standards in PART 1, standards elsewhere, all standard references, then the
    // same three for section references. Zeros are blank.
    EXPECT_EQ(t.counts, (std::array<std::string, 6>{"1", "1", "2", "", "", ""}));
    EXPECT_TRUE(t.standardsButton);
    // Off although the sample lists three English references: sectionReferences is 0, and the
    // button goes by that total.
    EXPECT_FALSE(t.referencesButton);
    // One introduction row, one blank row, then the parts starting at rows 2, 7 and 12 with four
    // kinds each. The spec notes of parts[2] therefore land on 12 + 3 = 15, the last row.
    ASSERT_EQ(t.rows.size(), 16u);
    EXPECT_EQ(t.rows[0], (std::array<std::string, 6>{"Introduction", "Spec Note", "1", "", "2", "3"}));
    EXPECT_EQ(t.rows[1], (std::array<std::string, 6>{}));
    // The cap applies to the total as well: 1234 + 5 is 1239, shown as "999".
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
    // This title uses numberText as it stands, "092100", while the filter dialog's title spaces
    // the same number to "09 21 00".
    EXPECT_EQ(refs.title, "Section references in 092100");
    ASSERT_EQ(refs.rows.size(), 3u);
    // For a reference marked YES the PART 1 use is left out of the count: one use leaves 0, which
    // is blank. The row below isn't in PART 1 and keeps its full 2.
    EXPECT_EQ(refs.rows[0], (std::array<std::string, 3>{"01 33 00 - Submittals", "YES", ""}));
    // An empty title also drops the " - " separator.
    EXPECT_EQ(refs.rows[1], (std::array<std::string, 3>{"03 30 00", "-no-", "2"}));
    EXPECT_EQ(refs.rows[2][2], "");  // never "-1"
    EXPECT_EQ(referenceListTexts(sample(), 0, true).rows[1][1], "non-");
    // The second argument picks the English (0) or French (1) reference list, separately from the
    // language of the labels; the sample has no French references.
    EXPECT_TRUE(referenceListTexts(sample(), 1, false).rows.empty());
    // Titles come from the reader in the ANSI code page and show as UTF-8.
    SectionParseResults french = sample();
    // 0x96 and 0x80 are the en dash and euro sign in Windows-1252 but control codes in Latin-1, so
    // a plain Latin-1 conversion would fail this check.
    french.frenchReferences.items.push_back({"04 20 00", "Ma\xE7onnerie \x96 \x80", true, 1});
    EXPECT_EQ(referenceListTexts(french, 1, true).rows[0][0], "04 20 00 - Ma\xC3\xA7onnerie \xE2\x80\x93 \xE2\x82\xAC");
    const ReferenceListTexts stds = standardsListTexts(sample(), false);
    ASSERT_EQ(stds.rows.size(), 2u);
    // Several numbers are joined with "-" and commas, a single one follows a blank, and the unused
    // third slot leaves no empty brackets.
    EXPECT_EQ(stds.rows[0][0], "CSA-[A23.1], [A23.2]");
    EXPECT_EQ(stds.rows[1][0], "ASTM [C 150]");
    EXPECT_EQ(stds.rows[1][2], "3");
}

TEST(SectionStatistics, FilterChoiceAndDialog) {
    const SectionParseResults r = sample();
    // Starts at a value no choice has, so the check after construction proves the dialog itself
    // writes the starting choice.
    unsigned char byte = 9;
    {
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
        // The constructor has put 0 in byte by now; the 2 expected below can only come from
        // accept().
        d.choiceButton(2)->setChecked(true);
        d.accept();
        EXPECT_EQ(byte, 2);
    }
    SectStandardsDialog s(r, false);
    EXPECT_EQ(s.list()->topLevelItemCount(), 2);
    EXPECT_EQ(s.windowTitle(), "Standards in section 092100");

    // Without statistics the call returns -90, yet byte still moves from 7 to the starting choice
    // 2, so the caller is left with a usable value.
    UnavailableSectionStatistics none;
    byte = 7;
    EXPECT_EQ(runSectionFilter(none, &byte, 2, false), -90);
    EXPECT_EQ(byte, 2);
}

TEST(SectionStatistics, ParserResultsReachTheFilter) {
    // Nothing is parsed here: the parser's public fields are set by hand to check that each one
    // reaches its own row and column.
    orvalin::sgml::SGMLParser parser;
    parser.number = "033000";
    // The first three of the five values fill the columns, and the total is 3 + 4 + 5 = 12.
    parser.statistics.part1.paragraphs = {3, 4, 5, 0, 0};
    parser.statistics.part1.all = {0, 0, 2, 0, 0};  // option fields
    parser.statistics.part3.specNotes = {1, 0, 0, 0, 0};
    parser.statistics.notes.specNotes = {0, 6, 0, 0, 0};
    parser.statistics.standardRefTotal = 7;
    parser.statistics.sectionRefTotal = 0;
    parser.standardsSummary.inPart1Count = 2;
    // Shows up as the fifth count, section references elsewhere, while the zero total keeps the
    // references button off.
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
    EXPECT_EQ(t.counts, (std::array<std::string, 6>{"2", "", "7", "", "1", ""}));
    EXPECT_TRUE(t.standardsButton);
    EXPECT_FALSE(t.referencesButton);
    // A source without a parser reports the same -90 as UnavailableSectionStatistics.
    ParserStatistics none(nullptr);
    EXPECT_EQ(none.lastParse(r), -90);
}

TEST(SectionStatistics, AParsedSectionListsItsReferencesAndStandards) {
    const std::string master = fixture("numbering.sgm");
    orvalin::sgml::SGMLParser parser;
    parse(parser, master);
    ParserStatistics source(&parser);
    SectionParseResults r;
    ASSERT_EQ(source.lastParse(r), 0);
    const FilterDialogTexts t = filterDialogTexts(r, false);
    EXPECT_EQ(t.title, "Filter structured section 01 33 00");
    EXPECT_TRUE(t.referencesButton);
    EXPECT_TRUE(t.standardsButton);

    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        const ReferenceListTexts refs = referenceListTexts(r, language, false);
        EXPECT_EQ(refs.title, "Section references in 01 33 00");
        ASSERT_EQ(refs.rows.size(), 1u);
        // Only the start is compared, since the title that may follow the number can differ
        // between the two languages.
        EXPECT_EQ(refs.rows[0][0].rfind("03 30 00", 0), 0u);
        EXPECT_EQ(refs.rows[0][1], "YES");
        EXPECT_EQ(refs.rows[0][2], "");  // its one use is the PART 1 one
    }
    const ReferenceListTexts stds = standardsListTexts(r, false);
    ASSERT_EQ(stds.rows.size(), 2u);
    // Unlike the section reference above, a standard marked YES still shows its count of 1.
    EXPECT_EQ(stds.rows[0], (std::array<std::string, 3>{"CSA A23.1-04", "YES", "1"}));
    EXPECT_EQ(stds.rows[1], (std::array<std::string, 3>{"CSA A3001", "-no-", "1"}));
    // These agree with the rows: one is marked YES, and the two row counts add up to 2.
    EXPECT_EQ(t.counts[0], "1");
    EXPECT_EQ(t.counts[1], "2");

    // A new input leaves only the new section's references.
    const std::string plain = "<krv><sect id=S1><header><no>099100</no><title><eng>Paints</eng></title></header>"
                              "<sectcon><general><para><text><eng>Body.</eng></text></para></general>"
                              "</sectcon></sect></krv>";
    parse(parser, plain);
    // The parser and r are both reused, so lastParse must replace the earlier lists; appending to
    // them would leave rows in the checks below.
    ASSERT_EQ(source.lastParse(r), 0);
    EXPECT_TRUE(referenceListTexts(r, 0, false).rows.empty());
    EXPECT_TRUE(standardsListTexts(r, false).rows.empty());
    EXPECT_FALSE(filterDialogTexts(r, false).referencesButton);
}

TEST(SectionStatistics, OpeningAStructuredSectionChoosesItsFilter) {
    orvalin::sgml::SGMLParser parser;
    parse(parser, fixture("numbering.sgm"));
    ParserStatistics source(&parser);
    ParserStatistics none(nullptr);
    // Each case runs chooseSectionFilter with a callback in place of the dialog, so cancelling and
    // picking need no window.
    struct Case {
        SectionStatisticsSource* source;
        int preference;
        bool ok;
        int picked;  // written by the dialog, -1 none
        int expected;
    } cases[] = {
        {&source, 1, true, 2, 2},     // OK with a new choice
        {&source, 1, true, -1, 1},    // OK on the preference
        {&source, 2, false, 0, -1},   // cancelled
        {&source, 7, true, -1, 2},    // an out-of-range preference starts on the last choice
        {&none, 1, true, 2, 1},       // nothing parsed: no dialog, the preference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        int asked = 0;
        const int got = chooseSectionFilter(*c.source, c.preference,
                                            [&](const SectionParseResults& r, unsigned char* choice, int start) {
                                                ++asked;
                                                EXPECT_EQ(r.numberText, parser.number);
                                                // The choice already holds the starting value when
                                                // the callback is asked. For preference 7 that is 2,
                                                // which is what OK without a pick returns.
                                                EXPECT_EQ(*choice, start);
                                                // A pick of -1 leaves the starting value alone, like
                                                // a user who presses OK straight away. The cancelled
                                                // case does write 0, and that must not reach the
                                                // result.
                                                if (c.picked >= 0)
                                                    *choice = static_cast<unsigned char>(c.picked);
                                                return c.ok;
                                            });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(asked, c.source == &none ? 0 : 1);
    }
}

TEST(SectionStatistics, TheFilterDialogAnswersForTheOpening) {
    orvalin::sgml::SGMLParser parser;
    parse(parser, fixture("numbering.sgm"));
    ParserStatistics source(&parser);
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // Has to be queued before askSectionFilter, which blocks in the dialog's own event loop;
        // the timer fires inside that loop and answers in the user's place.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<SectFilterDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->referencesButton()->isEnabled());
            EXPECT_EQ(d->statistics()->topLevelItem(2)->text(1), "Paragraph");
            // The choice is the conversion's filter kind: 1 keeps the private text, 2 the public.
            EXPECT_EQ(d->choiceButton(0)->text(), "Both");
            EXPECT_EQ(d->choiceButton(1)->text(), "Private");
            EXPECT_EQ(d->choiceButton(2)->text(), "Public");
            // Differs from the starting choice 2, so a result of 1 proves the pick came back;
            // after reject() the same pick gives -1.
            d->choiceButton(1)->setChecked(true);
            if (ok)
                d->accept();
            else
                d->reject();
        });
        EXPECT_EQ(askSectionFilter(source, 2, false), ok ? 1 : -1);
    }
    // The 1 selects the French reference list and true the French labels, hence "oui" for YES.
    SectReferencesDialog french(parseResultsOf(parser), 1, true);
    ASSERT_EQ(french.list()->topLevelItemCount(), 1);
    EXPECT_EQ(french.list()->topLevelItem(0)->text(1), "oui");
}
