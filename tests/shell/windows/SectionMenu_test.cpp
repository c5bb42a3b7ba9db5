// The section commands in the running program: the sample project's list
// and its context menu, and the main window's Section menu.

#include "tests/shell/ProgramBackedServices.h"
#include "platform/NumberedStrings.h"
#include "platform/TempFiles.h"
#include "shell/app/Application.h"
#include "shell/app/ProgramServices.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/MainWindow.h"
#include "shell/windows/ProjectFrame.h"
#include "shell/windows/SectionMenu.h"
#include "shell/windows/SectionPanes.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "tests/support/TestFolder.h"
#include "workspace/commands/SectionCommandMenu.h"
#include "workspace/commands/SectionCommandRules.h"
#include "store/settings/SYSIO.h"
#include "workspace/list/SectionListPane.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;
namespace ws = orvalin::workspace;
namespace st = orvalin::store;

namespace {

// Runs the whole application on a private copy of the sample project, with its settings, temporary
// files and messages kept to the test. SetUp leaves frame and pane pointing at the opened project;
// they are plain pointers into the application's windows and must not be used once TearDown has
// closed them.
class SampleProjectCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are redirected before the Application is built, so that the paths it works
        // out while starting already lie in the test's folder.
        orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        sample = dir.file("KRVProDemo.spp");
        // The tests retire and add sections, so they work on a copy and the built sample stays as
        // it is for other tests.
        std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", sample);
        services.iniPath = dir.file("profile.ini");
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
        ASSERT_EQ(app->start({}), Application::StartResult::Running);
        app->closeSplash();
        // Installed after the start, so a box raised while starting is not recorded. What
        // sink.boxes holds later comes from opening the project or from the test's own steps.
        orvalin::platform::setMessageSink(&sink);
        frame = app->context().commands->openDocumentFile(sample);
        ASSERT_NE(frame, nullptr);
        // Closing a changed project asks whether to save it. The fixed answer No lets TearDown
        // close the window without a user and drops the changes.
        frame->askSave = [](const std::string&) { return orvalin::platform::MsgAnswer::No; };
        pane = SectionPaneFactory::listPaneOf(*frame);
        ASSERT_NE(pane, nullptr);
    }
    void TearDown() override {
        // Google Test runs TearDown even when an assertion stopped SetUp, so frame can still be
        // null here. The window is closed while the application and its store still exist, because
        // closing may need both.
        if (frame)
            frame->close();
        app->shutdown();
        app.reset();
        // The sink is a member of this fixture and dies with it, so the global pointer to it is
        // cleared first.
        orvalin::platform::setMessageSink(nullptr);
        orvalin::platform::setPrivateTempFolderForTests("");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }

    st::KRVPIO& io() { return *app->context().store->storeIO(); }

    // The first current line-format section of the project.
    uint16_t firstLineSection() {
        // The query must be initialised before a criterion is added to it. The one criterion asks
        // for type 0 in any state and with any flags; when no section matches, the code returned
        // carries the kNoSection bit, which a caller tests with &.
        st::SectionQuery q;
        st::initSectionQuery(q);
        st::addSectionQueryCriterion(q, 0, st::kAnyState, st::kAnyFlags, false);
        return io().firstSection(frame->slot(), true, q);
    }

    // Right-clicks the section's row and picks the command from the menu that opens.
    void chooseFromContextMenu(uint16_t code, int command) {
        ws::SectionListView* view = pane->view();
        // The row is looked up from the code on each call, since a refresh may have moved the
        // section. A section that is not listed gives a negative row; the assertion then leaves
        // this helper only, and the calling test goes on.
        const int row = pane->viewers().rowOf(code);
        ASSERT_GE(row, 0);
        const QPoint at = view->visualRect(view->model()->index(row, 7)).center();
        // A real right-click delivers a press before the context menu event. Sending only the
        // event further down would leave out whatever the list does on the press.
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
        bool chosen = false;
        // Queued before the menu opens, because a menu that runs its own event loop holds up
        // sendEvent until it closes, and only a callback inside that loop can reach it. The
        // captures by reference hold because processEvents below runs the callback, at the latest,
        // while this function's locals still exist.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                if (a->data().toInt() == command && a->isEnabled()) {
                    // Closed before the trigger, so that the command runs with no popup open.
                    menu->close();
                    a->trigger();
                    chosen = true;
                    return;
                }
            // Reached when the command is absent or disabled. The menu must be closed here too, or
            // its event loop would keep the test waiting; chosen stays false and the check at the
            // end reports the command.
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
        EXPECT_TRUE(chosen) << "command " << command << " not offered";
    }

    TestFolder dir;
    std::string sample;
    ProgramEditingServices services;
    // Declared after dir and services, so it is destroyed before them if TearDown has not already
    // done so; members go in reverse order.
    std::unique_ptr<Application> app;
    orvalin::platform::ScriptedMessageSink sink;
    ProjectFrame* frame = nullptr;
    ws::SectionListPane* pane = nullptr;
};

}  // namespace

TEST_F(SampleProjectCommands, RetireAndRestoreFromTheListsContextMenu) {
    // Retired sections are switched on so that the row stays in the list once it is retired.
    // Otherwise the second right-click would find no row to press.
    pane->switches().retired = 1;
    pane->refresh(false);
    const uint16_t code = firstLineSection();
    ASSERT_FALSE(code & st::kNoSection);
    chooseFromContextMenu(code, ws::kCmdRetireRestore);
    EXPECT_TRUE(io().sectionEntry(code).isStamped());
    EXPECT_GE(pane->viewers().rowOf(code), 0);
    // The same command works as a toggle: on a stamped section it takes the stamp off again. Both
    // results are read from the store and not from the list's display.
    chooseFromContextMenu(code, ws::kCmdRetireRestore);
    EXPECT_FALSE(io().sectionEntry(code).isStamped());
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SampleProjectCommands, TheSectionMenuFollowsTheActiveListsSelection) {
    SectionMenu* menu = app->context().commands->sectionMenu();
    ASSERT_NE(menu, nullptr);
    QAction* retire = menu->commands()->action(ws::kCmdRetire);
    QAction* report = menu->commands()->action(ws::kCmdListOfContents);
    ASSERT_NE(retire, nullptr);
    ASSERT_NE(report, nullptr);
    pane->view()->clearSelection();
    // Pending events are run before the command's state is read, so that an update posted by the
    // selection change has taken place.
    QApplication::processEvents();
    EXPECT_FALSE(retire->isEnabled());
    const uint16_t code = firstLineSection();
    pane->view()->selectSectionRow(code);
    pane->view()->selectRow(pane->viewers().rowOf(code), 1);
    QApplication::processEvents();
    EXPECT_TRUE(retire->isEnabled());
    // The reports run where the Reports menu runs them, on any open project;
    // the cross-reference report in the other language is not offered.
    EXPECT_TRUE(report->isEnabled());
    EXPECT_FALSE(menu->commands()->action(ws::kCmdRelatedOtherLanguage)->isEnabled());
    retire->trigger();
    EXPECT_TRUE(io().sectionEntry(code).isStamped());
    // No events are processed between the trigger and this check, so the command must turn grey as
    // part of retiring the section.
    EXPECT_FALSE(retire->isEnabled());
}

TEST_F(SampleProjectCommands, AddedSectionFilesArriveInTheList) {
    SectionMenu* menu = app->context().commands->sectionMenu();
    // The zero byte is built with an explicit length, because a string made from the plain literal
    // would stop at the null and come out empty.
    const std::string mas = dir.write("files/022000.MAS",
                                      std::string("\0", 1) + "SECTION 02 20 00   EARTHWORK\r\n\r\nPART 1 GENERAL\r\n");
    const std::string rtf = dir.write("files/notes.rtf", "{\\rtf1\\ansi Notes on the work.\\par}");
    const std::string missing = dir.file("files/gone.mas");
    const int before = io().countSections(frame->slot());
    // Takes the place of the file dialog. The choice mixes two files that exist with one that does
    // not, to show that a failing path does not stop the others.
    menu->promptAddFiles = [&](const std::string&, int) {
        SectionMenu::AddChoice c;
        c.paths = {mas, rtf, missing};
        c.filterIndex = 1;
        c.structuredSeen = true;
        return c;
    };
    // Both the frame's field and the check box start switched off, so the checks below can pass
    // only if adding the files turns them on.
    frame->structuredSections = 0;
    frame->listStrip()->structured()->setChecked(false);
    // The missing file is told and not counted among the sections added.
    EXPECT_EQ(menu->addSectionFiles(), 2);
    // A structured file was seen: structured sections are shown from now on.
    EXPECT_TRUE(frame->listStrip()->structured()->isChecked());
    EXPECT_EQ(frame->structuredSections, 1);
    EXPECT_EQ(io().countSections(frame->slot()), before + 2);
    EXPECT_EQ(app->context().addFilesFilterIndex, 1);
    // Three paths were given and two sections arrived, so exactly one box is due, and its text
    // must name the path that failed.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find(missing), std::string::npos);
}

TEST_F(SampleProjectCommands, EditingOneSectionFileMakesAProjectAroundIt) {
    SectionMenu* menu = app->context().commands->sectionMenu();
    const std::string nul(1, '\0');
    // Each line of the file begins with a zero byte. The heading is laid out in columns: "Project"
    // and 19 spaces take 26, "Earthwork" and 21 spaces take 30 more, so "Section" starts after 56
    // characters, in line with "Page 1" and the date, which follow 56 spaces.
    const std::string mas = dir.write(
        "files/022000.mas", nul + "\x03! 72\r\n" + nul + "KRV-ID\r\n" + nul + "Project" + std::string(19, ' ') +
                                "Earthwork" + std::string(21, ' ') + "Section 02 20 00\r\n" + nul +
                                std::string(56, ' ') + "Page 1\r\n" + nul + std::string(56, ' ') + "2004-10-01\r\n" +
                                nul + "\r\n" + nul + "PART 1 GENERAL\r\n");
    std::string offered;
    menu->promptSectionFile = [&](const std::string& folder) -> std::optional<std::string> {
        offered = folder;
        return mas;
    };
    ProjectFrame* wrapper = menu->editSectionFile();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(wrapper, frame);
    // The new window's document is marked as no real project: it exists only to hold the one file
    // being edited. The pane's isWrapperProject must agree with it.
    EXPECT_FALSE(wrapper->document().realProject);
    ws::SectionListPane* wrapperPane = SectionPaneFactory::listPaneOf(*wrapper);
    ASSERT_NE(wrapperPane, nullptr);
    EXPECT_TRUE(wrapperPane->isWrapperProject());
    ASSERT_EQ(io().countSections(wrapper->slot()), 1);
    st::SectionQuery q;
    st::initSectionQuery(q);
    // Any type is accepted here, unlike in firstLineSection, so the lookup does not depend on how
    // the file's format was classed. The count of 1 checked above makes the first match the only
    // one.
    st::addSectionQueryCriterion(q, st::kAnyType, st::kAnyState, st::kAnyFlags, false);
    const uint16_t code = io().firstSection(wrapper->slot(), true, q);
    EXPECT_EQ(st::fieldText(io().sectionEntry(code).descriptor.number), "022000");
    // Its section went to the editor at once; with no section editor
    // installed here, the user is told so and the section is released.
    EXPECT_EQ(io().getSectionWorkData(code), nullptr);
    bool told = false;
    // All boxes are searched, since the test does not fix how many messages come up or in which
    // order.
    for (const auto& box : sink.boxes)
        told = told || box.text.find("application/x-orvalin-section-index") != std::string::npos;
    EXPECT_TRUE(told);
    // The file's folder is remembered for the next time.
    EXPECT_EQ(app->context().settings->settingsIO()->settings().OpenSectionPath, dir.file("files") + "/");
    // Marked unmodified so that closing has nothing to ask about. The askSave answer given in
    // SetUp belongs to the other frame and not to this one.
    wrapper->document().setModified(false);
    wrapper->close();
}

TEST_F(SampleProjectCommands, TheSectionMenuHoldsItsCommandsWhenItOpens) {
    QMenu* section = app->context().mainWindow->findChild<QMenu*>("menuSection");
    ASSERT_NE(section, nullptr);
    // Opened at once or later, it shows its commands, enabled by the list's rules.
    const uint16_t code = firstLineSection();
    pane->view()->selectSectionRow(code);
    pane->view()->selectRow(pane->viewers().rowOf(code), 1);
    QStringList shown;
    bool retireEnabled = false;
    // Held in a std::function because it calls itself for submenus, which a plain lambda cannot do
    // by its own name. Commands at any depth end up in the one list.
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            shown << a->objectName();
            if (a->data().toInt() == ws::kCmdRetire)
                retireEnabled = a->isEnabled();
            if (a->menu())
                collect(a->menu());
        }
    };
    // Queued before exec, which does not return until the menu closes. The callback therefore
    // reads the actions while the menu is open, and closing it is what lets the test go on.
    QTimer::singleShot(0, [&] {
        collect(section);
        section->close();
    });
    section->exec(QPoint(0, 0));
    EXPECT_TRUE(shown.contains("actionAddSectionFiles"));
    EXPECT_TRUE(shown.contains("actionImportDocuments"));
    EXPECT_TRUE(shown.contains(QStringLiteral("section%1").arg(ws::kCmdOpenClose)));
    EXPECT_TRUE(retireEnabled);
}

TEST_F(SampleProjectCommands, TheSectionMenuIsFilledOnceTheMainWindowHasPainted) {
    QMenu* section = app->context().mainWindow->findChild<QMenu*>("menuSection");
    ASSERT_NE(section, nullptr);
    MainWindow& window = *app->context().mainWindow;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // repaint paints at once, and processEvents then runs whatever the painting queued. The menu
    // is never opened in this test, so filling it on opening cannot account for the names found
    // below.
    window.repaint();
    QApplication::processEvents();
    QStringList names;
    for (QAction* a : section->actions())
        names << a->objectName();
    EXPECT_TRUE(names.contains("actionAddSectionFiles"));
    EXPECT_TRUE(names.contains(QStringLiteral("section%1").arg(ws::kCmdOpenClose)));
}
