/*
 * Checks the project export, print range and copy dialogs, and the rules that label and enable the
 * output menu entries. The dialog tests fill a record, build a dialog on it without showing it,
 * and drive it by control id with click() and setValue(). Answers are looked up after accept(), in
 * the record passed in or, for the copy dialog, through choice(). The menu rules need no dialog:
 * they are asked directly, with a context that points at a real project created in a test folder.
 */
#include "workspace/exports/Copy2Project.h"
#include "workspace/exports/OutputMenu.h"
#include "workspace/commands/SectionCommandRules.h"
#include "workspace/exports/ProjectExport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSpinBox>

#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;

TEST(ProjectExportDialog, LineFormatKeepsWordStylingAndStructuredForcesTheCurrentVersion) {
    ProjectExportData data;
    data.options.exportType = 1;
    data.options.doubleSidedMargins = 1;
    data.options.autoNumberParagraphs = 0;
    data.includeExternal = 1;
    ProjectExport dialog(data, false);
    // Export type 1 locks 1246, the paragraph numbering button, so the stored autoNumberParagraphs
    // of 0 has to come through accept() unchanged.
    EXPECT_FALSE(dialog.control(1016)->isEnabled());
    EXPECT_FALSE(dialog.control(1246)->isEnabled());
    EXPECT_TRUE(dialog.control(1161)->isEnabled());
    dialog.button(1155)->click();
    // The order of the two clicks matters. 1155 by itself stores version choice 2, as the division
    // test shows; clicking 1161 afterwards moves the choice back to 1153, stored as 0, and locks
    // 1154.
    dialog.button(1161)->click();
    EXPECT_TRUE(dialog.button(1153)->isChecked());
    EXPECT_FALSE(dialog.control(1154)->isEnabled());
    dialog.accept();
    EXPECT_EQ(data.versionChoice, 0);
    EXPECT_EQ(data.sectionChoice, 3);
    EXPECT_EQ(data.options.doubleSidedMargins, 1);
    EXPECT_EQ(data.options.autoNumberParagraphs, 0);
    EXPECT_EQ(data.includeExternal, 1);
}

TEST(ProjectExportDialog, ADivisionExportOffersNoMastersAndWordStylingCanBeChanged) {
    ProjectExportData data;
    data.options.exportType = 2;
    data.exportLanguage = 4;
    data.projectFrench = 1;
    data.filter = 1;
    ProjectExport dialog(data, true);
    EXPECT_FALSE(dialog.control(1161)->isEnabled());
    EXPECT_TRUE(dialog.control(1246)->isEnabled());
    // projectFrench turns the labels French. The text is read as a Qt property, which works
    // whatever widget class the label has, and fromUtf8() keeps the accented letters of the
    // literal intact.
    EXPECT_EQ(dialog.control(1321)->property("text").toString(), QString::fromUtf8("Langue : français"));
    EXPECT_EQ(dialog.control(1322)->property("text").toString(), QString::fromUtf8("Filtrage : privé"));
    dialog.button(1246)->click();
    dialog.button(1158)->click();
    dialog.button(1155)->click();
    dialog.accept();
    EXPECT_EQ(data.options.autoNumberParagraphs, 1);
    EXPECT_EQ(data.sectionChoice, 2);
    EXPECT_EQ(data.versionChoice, 2);
}

TEST(PrintRangeDialog, PagesWaitAndSeparatorsByMode) {
    SystemSettings settings;
    setSystemSettingsDefaults(settings);
    settings.PrintAllSeparatorPages = 1;
    settings.PrintFloatingFooter = 1;
    // Both blocks below share this record, so the second dialog has to overwrite the pages 3 to 5
    // and the separator value 0 that the first one leaves behind.
    EditRunOptions o;
    {
        // Single section: typed pages select the range; no separator pages.
        PrintRange dialog(false, &o, nullptr, settings, false);
        EXPECT_EQ(dialog.windowTitle(), "Print Range");
        EXPECT_FALSE(dialog.control(1150)->isEnabled());
        dialog.fromPage()->setValue(3);
        dialog.toPage()->setValue(5);
        // Nobody clicked 1146: setting the page fields selects the range button by itself.
        EXPECT_TRUE(dialog.button(1146)->isChecked());
        dialog.accept();
        EXPECT_EQ(o.firstPage, 3);
        EXPECT_EQ(o.lastPage, 5);
        // The separator setting is on, yet a single section stores 0. The floating footer setting
        // is carried over as it is.
        EXPECT_EQ(o.separatorPages, 0);
        EXPECT_EQ(o.floatingFooter, 1);
    }
    {
        // All pages stores 1 to 999 whatever was typed.
        PrintSeriesData series;
        // Print mode 2 opens the wait field. In the next test, where the dialog falls back to the
        // first mode, the same field is locked.
        series.printMode = 2;
        PrintRange dialog(true, &o, &series, settings, false);
        EXPECT_TRUE(dialog.waitSpin()->isEnabled());
        EXPECT_EQ(dialog.waitSpin()->maximum(), 9);
        dialog.toPage()->setValue(7);
        // This click has to follow the typed page, because typing can select the range button
        // again.
        dialog.button(1145)->click();
        dialog.waitSpin()->setValue(4);
        dialog.button(1155)->click();
        dialog.accept();
        EXPECT_EQ(o.firstPage, 1);
        EXPECT_EQ(o.lastPage, 999);
        EXPECT_EQ(o.waitSeconds, 4);
        EXPECT_EQ(o.separatorPages, 1);
        EXPECT_EQ(series.printMode, 2);
        EXPECT_EQ(series.sectionChoice, 1);
        EXPECT_EQ(series.includeExternal, 1);
    }
}

// Without a series record the dialog reads the first print mode and fills
// only the run options.
TEST(PrintRangeDialog, AMissingSeriesRecordIsNotRead) {
    SystemSettings settings;
    setSystemSettingsDefaults(settings);
    EditRunOptions o;
    PrintRange dialog(true, &o, nullptr, settings, false);
    EXPECT_TRUE(dialog.button(1157)->isChecked());
    EXPECT_FALSE(dialog.waitSpin()->isEnabled());
    dialog.accept();
    // No page was typed and no button clicked, so the run options get the default end page of all
    // pages.
    EXPECT_EQ(o.lastPage, 999);
}

TEST(PrintRangeDialog, StructuredMastersPrintInOneWithoutContents) {
    SystemSettings settings;
    setSystemSettingsDefaults(settings);
    PrintSeriesData series;
    // The record starts with mode 3 and contents on, the opposite of what is expected at the end,
    // so the final 1 and 0 must have been written by the dialog.
    series.printMode = 3;
    series.insertContents = 1;
    EditRunOptions o;
    PrintRange dialog(true, &o, &series, settings, false);
    dialog.button(1153)->click();
    EXPECT_FALSE(dialog.control(1160)->isEnabled());
    EXPECT_FALSE(dialog.control(1155)->isEnabled());
    EXPECT_FALSE(dialog.control(1159)->isEnabled());
    // Leaving the masters for 1152 changes the section choice to 2 but does not bring back what
    // 1153 had switched off: the mode stays at 1 and the contents stay out.
    dialog.button(1152)->click();
    EXPECT_TRUE(dialog.control(1161)->isEnabled());
    dialog.accept();
    EXPECT_EQ(series.printMode, 1);
    EXPECT_EQ(series.insertContents, 0);
    EXPECT_EQ(series.sectionChoice, 2);
}

// The language word goes into the title once, not in place of every blank.
TEST(PrintRangeDialog, TitleCarriesTheLanguageOnce) {
    SystemSettings settings;
    setSystemSettingsDefaults(settings);
    struct Case {
        int language;
        bool frenchUi;
        const char* title;
        bool mastersOffered;
    };
    // Languages 3 and 4 share the plain title and differ in the controls: 3 is the one language
    // that offers masters, and 4 also locks 1161. The French row shows that the interface language
    // picks the whole sentence while the record picks the language word.
    const Case cases[] = {{1, false, "Print English Series of Sections", false},
                          {2, false, "Print French Series of Sections", false},
                          {2, true, "Imprimer la série en français", false},
                          {3, false, "Print Series of Sections", true},
                          {4, false, "Print Series of Sections", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PrintSeriesData series;
        series.language = c.language;
        PrintRange dialog(true, nullptr, &series, settings, c.frenchUi);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.control(1153)->isEnabled(), c.mastersOffered);
        EXPECT_EQ(dialog.control(1161)->isEnabled(), c.language != 4);
        dialog.accept();  // without a run-options record only the series is filled
        EXPECT_EQ(series.printMode, 1);
    }
}

TEST(Copy2ProjectDialog, NewProjectTakesEverythingAndADragStartsWithTheTargets) {
    Copy2Project dialog(false);
    // A new project has no choice here: these two are ticked and locked, and the next pair is
    // unticked and locked. The id is streamed so that a failure tells which button was wrong.
    for (int id : {1177, 1179})
        EXPECT_TRUE(dialog.button(id)->isChecked() && !dialog.button(id)->isEnabled()) << id;
    for (int id : {1146, 1147})
        EXPECT_TRUE(!dialog.button(id)->isChecked() && !dialog.button(id)->isEnabled()) << id;
    dialog.accept();
    // 0x07 has the three lowest copy bits set, so a new project takes all three kinds without any
    // click.
    EXPECT_EQ(dialog.choice().copyOptions(), 0x07);
    EXPECT_EQ(dialog.choice().versionMode(), 1);
    EXPECT_EQ(dialog.choice().includeStructured, 1);

    Copy2Project drag(true);
    drag.button(1180)->click();
    EXPECT_TRUE(drag.button(1146)->isChecked());
    EXPECT_TRUE(drag.button(1147)->isChecked());
    // accept() can be called again on the same dialog, and choice() is filled afresh from the
    // buttons. After the click on 1180 no copy bit is left; ticking 1179 then adds bit 0x02 alone.
    drag.accept();
    EXPECT_EQ(drag.choice().copyOptions(), 0);
    drag.button(1179)->click();
    drag.accept();
    EXPECT_EQ(drag.choice().copyOptions(), 0x02);
}

TEST(DirSelect, TrailingBlanksAreDropped) {
    // Blanks and tabs go from the end in any mix, while the blank inside a folder name has to
    // stay.
    EXPECT_EQ(trimTrailingBlanks("/tmp/out  \t "), "/tmp/out");
    EXPECT_EQ(trimTrailingBlanks("/tmp/a b"), "/tmp/a b");
}

TEST(OutputRules, EntriesFollowTheRow) {
    orvalin::testing::TestFolder folder;
    KRVPIO io;
    int slot = 0;
    const std::string path = folder.file("p.spp");
    ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    // Adds a section and returns its code. Type 5 is an external entry and gets role 3, state 7
    // and a stored path; other types get role 0, state 3 and no path. The check is an EXPECT
    // because an ASSERT cannot be used in a lambda that returns a value.
    auto add = [&](int type, uint8_t flags, uint8_t options = 0) {
        SectionDescriptor d;
        d.role = type == 5 ? 3 : 0;
        d.type = type;
        d.state = type == 5 ? 7 : 3;
        d.flags = flags;
        d.optionSet = d.optionValue = options;
        d.number = makeField("011000", 7);
        uint16_t c = kNoSection;
        const std::string p1 = "x.txt";
        EXPECT_EQ(io.addSectionBuffer(slot, d, type == 5 ? &p1 : nullptr, &c, "body\r\n", false, nullptr), 0);
        return c;
    };
    // "text" when enabled, "text -" when not; the menu's own text when the rule gives none.
    auto rule = [&](int command, SectionSelection s, int selected = 1) {
        RuleContext c;
        c.io = &io;
        c.slot = slot;
        c.selection = s;
        c.selectedRows = selected;
        const CommandState st = outputCommandState(command, c);
        return (st.text.empty() ? std::string("*") : st.text) + (st.enabled ? "" : " -");
    };
    SectionSelection division;
    // Division 0 can be exported and printed, 57 cannot. A refused entry keeps its division
    // wording, so the text and the enabled state have to be checked together.
    division.division = 0;
    EXPECT_EQ(rule(kCmdExportDivisionLineFormat, division), "Division: KRV-Edit/Plus...");
    EXPECT_EQ(rule(kCmdExportDivisionWord, division), "Division: RTF for Word... -");
    EXPECT_EQ(rule(kCmdPrintSectionOrDivision, division), "Entire Division");
    division.division = 57;
    EXPECT_EQ(rule(kCmdExportDivisionLineFormat, division), "Division: KRV-Edit/Plus... -");
    EXPECT_EQ(rule(kCmdPrintSectionOrDivision, division), "Entire Division -");

    SectionSelection section;
    section.current = add(0, 0);
    // These two marks stay set for the rest of the test. Only the current section changes below,
    // so the differences come from the entry itself.
    section.editable = 1;
    section.currentVersion = 1;
    EXPECT_EQ(rule(kCmdExportDivisionWord, section), "*");
    // A second selected row switches this command off, while the line format export still works
    // with five rows.
    EXPECT_EQ(rule(kCmdExportDivisionWord, section, 2), "* -");
    EXPECT_EQ(rule(kCmdPrintSection, section), "*");
    EXPECT_EQ(rule(kCmdExportLineFormat, section, 5), "*");
    // Flag 0x20 marks an entry that has a file. The Word command then turns into the external file
    // entry and is enabled, but printing stays off until option 0x10 is set as well.
    section.current = add(5, 0x20);
    EXPECT_EQ(rule(kCmdExportDivisionLineFormat, section), "* -");
    EXPECT_EQ(rule(kCmdExportDivisionWord, section), "External File...");
    EXPECT_EQ(rule(kCmdPrintSection, section), "* -");
    EXPECT_EQ(rule(kCmdPrintSectionOrDivision, section), "* -");
    section.current = add(5, 0x20, 0x10);
    EXPECT_EQ(rule(kCmdPrintSectionOrDivision, section), "*");
    // Without flag 0x20 the wording still follows the external type, but there is no file to
    // export and the entry is disabled.
    section.current = add(5, 0);
    EXPECT_EQ(rule(kCmdExportDivisionWord, section), "External File... -");
}
