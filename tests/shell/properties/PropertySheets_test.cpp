// The property sheets on screen (offscreen): the shared frame in both
// languages, the system and installer sheets writing their settings only
// after OK, and the project sheet on the sample project from the font
// prompt to the saved file.
#include "shell/properties/ProjectPropertySheet.h"
#include "shell/properties/SystemPropertySheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "platform/MessageSink.h"
#include "store/projectfile/TransactionRecord.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::properties {
namespace {

// Runs what once the sheet that is about to be shown modally is up.
void whenShown(std::function<void(QWidget*)> what) {
    // A zero timer fires only when an event loop runs, so the call must come before run(): the
    // modal loop started there then delivers it. The callable is moved into the lambda because
    // whenShown has returned by that time.
    QTimer::singleShot(0, [what = std::move(what)] {
        // Asking for the modal widget at this point, not when the timer is set, finds the sheet
        // that has opened in between.
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        what(modal);
    });
}

TEST(PropertySheetFrame, ButtonsAndTitlesInBothLanguages) {
    struct Case { bool french; const char* system; const char* installer; const char* project; const char* cancel; const char* help; };
    const Case cases[] = {
        {false, "System Preferences", "Installer Preferences", "Project Properties", "Cancel", "Help"},
        {true, "Préférences du système", "Préférences du installer", "Propriétés du projet", "Annuler", "Aide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.french ? "French" : "English");
        store::SystemSettings live = builtInSettings();
        SystemPropertySheet sheet(live, c.french, {});
        EXPECT_EQ(sheet.windowTitle().toStdString(), c.system);
        QDialogButtonBox* b = sheet.buttons();
        EXPECT_EQ(b->button(QDialogButtonBox::Cancel)->text().toStdString(), c.cancel);
        EXPECT_EQ(b->button(QDialogButtonBox::Help)->text().toStdString(), c.help);
        // The frame has no Apply button, so pages are written after OK or not at all.
        EXPECT_EQ(b->button(QDialogButtonBox::Apply), nullptr);
        EXPECT_EQ(sheet.pageCount(), 8);
        InstallerPropertySheet installer(live, c.french);
        EXPECT_EQ(installer.windowTitle().toStdString(), c.installer);
        EXPECT_EQ(projectSheetTitle(c.french).toStdString(), c.project);
    }
}

TEST(PropertySheetFrame, HelpShowsTheCurrentPagesTopic) {
    store::SystemSettings live = builtInSettings();
    std::vector<int> topics;
    SystemSheetHooks hooks;
    // The hook records topic numbers instead of opening help. A sheet that was never shown still
    // has a current page, and its topic, 119, must arrive exactly once.
    hooks.help = [&](int t) { topics.push_back(t); };
    SystemPropertySheet sheet(live, false, hooks);
    sheet.buttons()->button(QDialogButtonBox::Help)->click();
    EXPECT_EQ(topics, std::vector<int>{119});
}

TEST(SystemPropertySheet, OkWritesThePagesCancelWritesNothing) {
    for (bool french : {false, true}) {
        SCOPED_TRACE(french ? "French" : "English");
        for (bool ok : {true, false}) {
            store::SystemSettings live = builtInSettings();
            // Starting from 0 makes the single click below turn the option on, so the stored 1 can
            // only come from the page.
            live.ViewRetiredSections = 0;
            const store::SystemSettings before = live;
            int listMessages = 0;
            SystemSheetHooks hooks;
            hooks.listOptionsChanged = [&] { ++listMessages; };
            SystemPropertySheet sheet(live, french, hooks);
            whenShown([ok](QWidget* modal) {
                // The cast relies on this sheet being the only modal window in the test; the
                // lambda captures just ok and reaches the sheet through the widget it is handed.
                auto* sheet = static_cast<SystemPropertySheet*>(modal);
                sheet->preferencePage(PreferencePage::ListTree)->findChild<QCheckBox*>("check1018")->click();
                // A second page is changed as well, so OK has to write more than the page where
                // the list option lives.
                sheet->wordExportPage()->findChild<QRadioButton*>("radio1343")->click();
                ok ? sheet->accept() : sheet->reject();
            });
            // Blocks until the queued lambda accepts or rejects. The settings are checked only
            // afterwards, because writing follows the closing of the dialog.
            sheet.run();
            if (ok) {
                EXPECT_EQ(live.ViewRetiredSections, 1);
                EXPECT_EQ(live.DefaultWordExportCSCPageLayout, 1);
                EXPECT_EQ(listMessages, 1);
            } else {
                // Both clicks were made in this branch too, so equality with the copy shows that
                // edits stay in the controls until OK.
                EXPECT_EQ(live, before);
                EXPECT_EQ(listMessages, 0);
            }
        }
    }
}

TEST(SystemPropertySheet, AutoSaveTurnedOnNamesTheActiveProject) {
    struct Case { const char* title; const char* shown; };
    const Case cases[] = {
        {"Hospital wing", "Hospital wing"},
        {"", "saved automatically."},  // no project window: no empty name in quotes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        platform::ScriptedMessageSink sink;
        // Message boxes go to the scripted sink while this object lives, so the test can read
        // their text and nothing waits for a user.
        platform::ScopedMessageSink scoped(sink);
        store::SystemSettings live = builtInSettings();
        // The message depends on a change: from 0 the click gives 1, which is the turned-on case.
        live.AutoSaveSectionEdits = 0;
        SystemSheetHooks hooks;
        hooks.activeProjectTitle = [&c] { return std::string(c.title); };
        SystemPropertySheet sheet(live, false, hooks);
        sheet.preferencePage(PreferencePage::System)->findChild<QCheckBox*>("check1018")->click();
        // Called directly, without run() or accept(), since only the writing step and its message
        // matter here.
        sheet.applyPages();
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_NE(sink.boxes[0].text.find(c.shown), std::string::npos);
        EXPECT_EQ(sink.boxes[0].text.find("''"), std::string::npos);
        EXPECT_EQ(live.AutoSaveSectionEdits, 1);
    }
}

TEST(SystemPropertySheet, ThirdSavedPropertiesChoiceNeedsTheDatabase) {
    for (bool has : {false, true}) {
        store::SystemSettings live = builtInSettings();
        SystemSheetHooks hooks;
        // The third choice is open only when the hook answers true. The hook is set before the
        // sheet is built because the page is checked without being shown.
        hooks.hasDatabaseDefaults = [has] { return has; };
        SystemPropertySheet sheet(live, false, hooks);
        EXPECT_EQ(sheet.preferencePage(PreferencePage::System)->findChild<QRadioButton*>("radio1247")->isEnabled(), has);
    }
}

TEST(InstallerPropertySheet, ChangesOnlyTheRecordItIsGiven) {
    store::SystemSettings user = builtInSettings();
    user.DefaultWordExportUseProjectAttributes = 1;
    // Two equal records at the start: the sheet receives only the installer one, so a write to the
    // wrong record would show up in user.
    store::SystemSettings installer = user;
    const store::SystemSettings before = user;
    InstallerPropertySheet sheet(installer, false);
    // Installer mode disables the project-attributes pair, so the 1 set above must survive OK
    // unchanged.
    EXPECT_FALSE(sheet.page()->findChild<QRadioButton*>("radio1339")->isEnabled());
    whenShown([](QWidget* modal) {
        auto* sheet = static_cast<InstallerPropertySheet*>(modal);
        // The layout comes before the format: the format choice belongs to the CSC layout, and
        // Qt's click() does nothing on a disabled button.
        sheet->page()->findChild<QRadioButton*>("radio1343")->click();
        sheet->page()->findChild<QRadioButton*>("radio1345")->click();
        sheet->accept();
    });
    EXPECT_EQ(sheet.run(), QDialog::Accepted);
    EXPECT_EQ(installer.DefaultWordExportCSCPageLayout, 1);
    EXPECT_EQ(installer.DefaultWordExportCSCLayoutFormat, 1);
    EXPECT_EQ(installer.DefaultWordExportHeaderFormatBold, 1);  // the CSC preset
    EXPECT_EQ(installer.DefaultWordExportUseProjectAttributes, 1);
    EXPECT_EQ(user, before);
}

TEST(ProjectPropertySheet, AWidthThatCannotBeStoredKeepsTheSheetOpen) {
    orvalin::testing::TestFolder dir;
    const std::string path = dir.file("p.spp");
    store::KRVPIO io;
    int slot = 0;
    ASSERT_EQ(io.createProject(3, &slot, false, 0, false, &path, true), 0);
    platform::ScriptedMessageSink sink;
    platform::ScopedMessageSink scoped(sink);
    int headerMessages = 0;
    ProjectSheetHooks hooks;
    // Stands in for measuring on a printer. With 80 columns reported, the changed page width leads
    // to a header refit and so to the header message.
    hooks.queryLineLength = [](int) { return 80; };
    hooks.headerChanged = [&](int) { ++headerMessages; };
    ProjectPropertySheet sheet({io, slot, nullptr}, nullptr, false, hooks);
    QLineEdit* width = sheet.pageFormatPage()->findChild<QLineEdit*>("edit1040");
    width->setText("0");
    sheet.accept();
    // QDialog starts with the result Rejected, so this shows that accept() refused the width 0 and
    // did not close the sheet. The page with the bad field is also brought to the front.
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(sheet.tabs()->currentWidget(), sheet.pageFormatPage());
    ASSERT_EQ(sink.boxes.size(), 1u);
    width->setText("7");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // No modal loop ran, so the test performs the writing step itself after the accepted OK.
    sheet.applyPages();
    // The entry is stored in hundredths, so 7 becomes 700. The mask drops the top bit, which is
    // not part of the width.
    EXPECT_EQ(io.slot(slot).header->defaultFormat.width & 0x7FFF, 700);
    EXPECT_EQ(headerMessages, 1);
    io.closeProject(slot);
}

TEST(ProjectPropertySheet, DefaultsButtonsSayTheyWriteAtOnce) {
    orvalin::testing::TestFolder dir;
    const std::string path = dir.file("p.spp");
    store::KRVPIO io;
    int slot = 0;
    ASSERT_EQ(io.createProject(3, &slot, false, 0, false, &path, true), 0);
    // Without this difference from the defaults the save button would be disabled in the first
    // pass and there would be nothing to click.
    io.slot(slot).header->margins[0] = 40;
    store::MemoryProfile profile;
    store::SYSIO sysio(profile);
    // The order matters: the English pass saves the defaults through the shared sysio, and the
    // French pass then finds a project that already matches them.
    for (bool french : {false, true}) {
        platform::ScriptedMessageSink sink;
        platform::ScopedMessageSink scoped(sink);
        ProjectPropertySheet sheet({io, slot, nullptr}, &sysio, french, {});
        QPushButton* save = sheet.generalPage()->findChild<QPushButton*>("button1177");
        EXPECT_EQ(save->isEnabled(), !french);  // the English run saved them already
        if (!save->isEnabled())
            continue;
        save->click();
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_NE(sink.boxes[0].text.find("written at once"), std::string::npos);
        EXPECT_FALSE(sheet.generalPage()->findChild<QLabel*>("defaultsNote")->text().isEmpty());
        sheet.reject();
        EXPECT_EQ(sysio.projectMatchesDefaults(nullptr), 0);  // Cancel of the sheet did not undo it
    }
    io.closeProject(slot);
}

TEST(ProjectPropertySheet, FontSizeChosenOnTheSampleProjectReachesTheSavedFile) {
    orvalin::testing::TestFolder dir;
    const std::string sample = dir.file("KRVProDemo.spp");
    // The test commits to the file, so it works on a copy and leaves the built sample as it was
    // for other tests.
    std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", sample);
    store::TransactionRecord record;
    {
        store::KRVPIO io;
        int slot = 0;
        ASSERT_EQ(io.openProject(sample, 2, &slot), 0);
        ASSERT_EQ(io.loadProject(slot), 0);
        const int oldSize = io.slot(slot).header->defaultFormat.fontSize;
        // Guards the test itself: if the sample already had size 14, the prompt would change
        // nothing and the later checks would pass without proof.
        ASSERT_NE(oldSize, 14);
        int headerMessages = 0;
        ProjectSheetHooks hooks;
        hooks.queryLineLength = [](int) { return 66; };
        hooks.headerChanged = [&](int) { ++headerMessages; };
        ProjectPropertySheet sheet({io, slot, &record}, nullptr, false, hooks);
        std::vector<std::pair<std::string, int>> promptedAt;
        // Replaces the font dialog. It notes the face and size it was offered and answers with the
        // same face at 14 points, so size is the only change.
        sheet.fontPage()->prompt = [&](const std::string& face, int points) {
            promptedAt.emplace_back(face, points);
            return std::optional<std::pair<std::string, int>>({io.slot(slot).header->defaultFormat.fontText(), 14});
        };
        whenShown([](QWidget* modal) {
            auto* sheet = static_cast<ProjectPropertySheet*>(modal);
            sheet->tabs()->setCurrentWidget(sheet->fontPage());
            sheet->fontPage()->findChild<QPushButton*>("button1025")->click();
            // The label pads the size to three characters, hence the leading blank.
            EXPECT_EQ(sheet->fontPage()->findChild<QLabel*>("static1027")->text().toStdString(), " 14");
            sheet->accept();
        });
        EXPECT_EQ(sheet.run(), QDialog::Accepted);
        // One entry means the button asked once, and it asked with the values loaded from the
        // project.
        EXPECT_EQ(promptedAt, (std::vector<std::pair<std::string, int>>{{"Courier New", 11}}));
        EXPECT_EQ(headerMessages, 1);  // the font changed and 66 columns differ from the layout's
        EXPECT_EQ(record.kind, 0);
        // The sheet changes only the open project; the commit is what carries the new size to
        // disk.
        ASSERT_EQ(io.commitProject(slot), 0);
        io.closeProject(slot);
    }
    // A second store object reads the file anew, so the values below cannot come from the first
    // one's memory.
    store::KRVPIO again;
    int slot = 0;
    ASSERT_EQ(again.openProject(sample, 1, &slot), 0);
    ASSERT_EQ(again.loadProject(slot), 0);
    EXPECT_EQ(again.slot(slot).header->defaultFormat.fontSize, 14);
    // The refit to 66 columns gave the project its own header, and that has to be saved along with
    // the font.
    EXPECT_EQ(again.slot(slot).header->customHeader, 1);
    again.closeProject(slot);
}

}  // namespace
}  // namespace orvalin::shell::properties
