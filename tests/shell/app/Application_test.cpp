/*
 * Follows an Application from start() through idle time and input events to shutdown(), run
 * against the fake services. A test sets fields on the services, starts the application, then
 * compares the shared log and the state of the context. The log proves the order of the calls, and
 * the context shows which objects, strings and paths were chosen. start() can end as Running, as
 * Ended after an installer project, or as Failed. Tests of time put in a fixed clock before
 * starting, and tests of messages put in a scripted sink.
 */
#include "shell/app/Application.h"

#include "tests/shell/FakeServices.h"
#include "platform/Clock.h"
#include "shell/windows/MainWindow.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;

namespace {

// The order of the members matters: app is declared last and so destroyed first, while the
// services, their log and the folder still exist for its destructors to use.
class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() {
        // Only the path is set here. A test can still write the file before start(), which is when
        // makeProfile opens it.
        services.iniPath = dir.file("profile.ini");
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
    }
    // The log from the first entry equal to from.
    Log logFrom(const std::string& from) const {
        // If no entry matches, the result is empty, so the comparison in the test fails instead of
        // reading past the log.
        auto it = std::find(services.log.begin(), services.log.end(), from);
        return Log(it, services.log.end());
    }
    TestFolder dir;
    FakeServices services;
    std::unique_ptr<Application> app;
};

}  // namespace

TEST_F(ApplicationTest, StartUpBuildsTheObjectsInOrder) {
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    // The whole log is compared, so an added, missing or moved call fails the test. A new start-up
    // step has to be entered here in its place.
    const Log expected{
        "initialisePlatform",     "makeProfile",           "makeSettings",
        "settings.setDefaults",   "settings.readUILanguage", "settings.fixFolders",
        "rememberDefaultPrinter", "makeTemplate(129)",     "makeTemplate(132)",
        "makeTemplate(130)",      "makeTemplate(131)",     "makeTemplate(133)",
        "makeTemplate(134)",      "makeTemplate(135)",     "makeTemplate(136)",
        "registerAutomation",     "settings.loadSettings", "settings.setUILanguage(ENGLISH)",
        "makeStore",              "attachPrinter",         "makeDdeClient",
        "makeParser",             "store.useTransactionRecord", "makeDivisionTitleCache",
        "makeStandardsSet",       "processShellCommand",
    };
    EXPECT_EQ(services.log, expected);
    AppContext& c = app->context();
    // The printer is attached only after the main window is on the screen; the log alone could not
    // show this.
    EXPECT_TRUE(services.mainWindowAtPrinter);
    // Eight templates are made but only six are added; 135 and 136 are held apart. The ids keep
    // the order in which they were made, with 132 ahead of 130.
    EXPECT_EQ(c.templates.addedIds(), (std::vector<int>{129, 132, 130, 131, 133, 134}));
    EXPECT_EQ(c.templates.heldIds(), (std::vector<int>{135, 136}));
    ASSERT_TRUE(c.transactionRecord);
    // The store must point at the very record the context owns, not at an equal one.
    EXPECT_EQ(services.store->transactionRecord, c.transactionRecord.get());
    EXPECT_EQ(c.transactionRecord->enabled, 1);
    EXPECT_EQ(c.transactionRecord->kind, 0);
    // makeStandardsSet returned null, and start-up still went on to the shell command and to
    // Running.
    EXPECT_EQ(c.standardsSet, nullptr);
    ASSERT_TRUE(c.bundle);
    EXPECT_EQ(c.bundle->name(), "KRVResE");
    // Compares addresses: the program-wide strings must be the context's own bundle.
    EXPECT_EQ(&orvalin::platform::numberedStrings(), c.bundle.get());
    EXPECT_EQ(c.helpPath, "/opt/orvalin/Help/KRVPlus.chm");
    ASSERT_TRUE(c.mainWindow);
    EXPECT_TRUE(c.mainWindow->isVisible());
    EXPECT_EQ(c.mainWindow->windowTitle(), "KRV-Edit Professional");
    // The cast yields the address of the window's MessageSink part, which need not be the address
    // of the window itself.
    EXPECT_EQ(&orvalin::platform::messageSink(), static_cast<orvalin::platform::MessageSink*>(c.mainWindow.get()));
    EXPECT_NE(app->splash(), nullptr);  // no file named
}

// The switch decides the interface, but the help file follows the stored language, which is empty
// here and so leaves the English file. The program name setup also matters: the bundle is
// InstResF, from another family than the KRVResE of a plain start.
TEST_F(ApplicationTest, FrenchSwitchChangesTheInterfaceButNotTheHelpFile) {
    services.programFile = "setup";
    ASSERT_EQ(app->start({"/F"}), Application::StartResult::Running);
    AppContext& c = app->context();
    EXPECT_TRUE(c.french);
    EXPECT_EQ(c.helpPath, "/opt/orvalin/Help/KRVPlus.chm");
    EXPECT_EQ(c.bundle->name(), "InstResF");
    EXPECT_EQ(c.mainWindow->windowTitle(), "PVB-Edit Professionnel");
    EXPECT_EQ(orvalin::platform::numberedStrings().text(203), "Écriture des entrées de sections...");
    EXPECT_NE(std::find(services.log.begin(), services.log.end(), "settings.setUILanguage(FRENCH)"),
              services.log.end());
}

// The reverse case: -e makes the interface English, while the stored FRENCH still picks the French
// help file.
TEST_F(ApplicationTest, StoredFrenchChoosesTheFrenchHelpFile) {
    services.storedLanguage = "FRENCH";
    ASSERT_EQ(app->start({"-e"}), Application::StartResult::Running);
    EXPECT_FALSE(app->context().french);
    EXPECT_EQ(app->context().helpPath, "/opt/orvalin/Help/PVBPlus.chm");
}

TEST_F(ApplicationTest, ContentsHelpFilesAreFoundByReleaseYear) {
    services.programFiles = dir.path();
    // Each language is searched for on its own. French exists for 2007 and 2008 and the later year
    // wins, although the 2007 file is written last; English exists only for 2007, so that one is
    // taken.
    dir.write("KRVS2007/KRV_Contents.hlp", "x");
    dir.write("KRVS2008/PVB_Contents.hlp", "x");
    dir.write("KRVS2007/PVB_Contents.hlp", "x");
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    EXPECT_EQ(app->context().contentsHelpEnglish, dir.path() + "/KRVS2007/KRV_Contents.hlp");
    EXPECT_EQ(app->context().contentsHelpFrench, dir.path() + "/KRVS2008/PVB_Contents.hlp");
}

TEST_F(ApplicationTest, FailuresEndStartUp) {
    services.platformOk = false;
    orvalin::platform::ScriptedMessageSink sink;
    // Catches the message box, so the test can read it and no real box waits for an answer.
    orvalin::platform::ScopedMessageSink scope(sink);
    EXPECT_EQ(app->start({}), Application::StartResult::Failed);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The text comes from the built-in strings, as start-up stopped before any language bundle was
    // loaded.
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::builtinStrings().text(100));
    EXPECT_EQ(services.log, Log{"initialisePlatform"});

    // Fresh services give the second case a log and fields of its own. They are declared before
    // the application that uses them, so they outlive it.
    FakeServices other;
    other.shellCommandOk = false;
    Application second(other);
    keepToTheTest(second);
    EXPECT_EQ(second.start({}), Application::StartResult::Failed);
}

TEST_F(ApplicationTest, StartupFlagHoldsOpenLastProjectOnlyDuringTheShellCommand) {
    services.openLast = true;
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    // FakeServices copies the flag inside processShellCommand, so 1 is the value during the
    // command and the 0 below is the value once start() has returned.
    EXPECT_EQ(services.startupFlagSeen, 1);
    EXPECT_EQ(app->context().startupFlag, 0);
}

TEST_F(ApplicationTest, InstallerProjectRunsTheInstallerAndEnds) {
    std::string project = dir.write("Install.spp", "HWX");
    // Kind 6 is what sends start-up to the installer; with the default 0 the project goes to the
    // shell command.
    services.projectKind = 6;
    EXPECT_EQ(app->start({project}), Application::StartResult::Ended);
    // The list runs to the end of the log, so it also proves that processShellCommand is not
    // reached. Settings are saved and the slot is given back before start() returns.
    EXPECT_EQ(logFrom("store.openProject(" + project + ",1)"),
              (Log{"store.openProject(" + project + ",1)", "store.loadProject", "runInstaller(1)",
                   "settings.saveSettings", "store.releaseLinkedProjects", "store.closeProject(1)"}));
    EXPECT_EQ(app->context().mainWindow, nullptr);
    EXPECT_EQ(app->splash(), nullptr);
}

TEST_F(ApplicationTest, OtherProjectKindsAreClosedAndOpenedByTheShellCommand) {
    std::string project = dir.write("Job.spp", "HWX");
    ASSERT_EQ(app->start({project}), Application::StartResult::Running);
    // Only the header is read to tell: the shell command alone loads it.
    EXPECT_EQ(logFrom("store.projectKindAt(" + project + ")"),
              (Log{"store.projectKindAt(" + project + ")", "processShellCommand"}));
    EXPECT_EQ(app->splash(), nullptr);  // a file is named
}

TEST_F(ApplicationTest, PartlyLoadedProjectDoesNotKeepItsSlot) {
    std::string project = dir.write("Damaged.spp", "HWX");
    // Regression: a group-chain error leaves the project open in the store.
    class FailingLoad : public FakeServices {
    public:
        // The load fails inside start(), before a test could reach the store through the services,
        // so the result has to be set as the store is made. The casts hold because the base method
        // makes a FakeStore.
        std::unique_ptr<ProjectStore> makeStore() override {
            auto s = FakeServices::makeStore();
            static_cast<FakeStore*>(s.get())->loadResult = -64;
            static_cast<FakeStore*>(s.get())->kind = 6;
            return s;
        }
    } failing;
    Application a3(failing);
    keepToTheTest(a3);
    ASSERT_EQ(a3.start({project}), Application::StartResult::Running);
    // The fake marks slot 1 as used when it opens the project and frees it only in closeProject,
    // so false here means the failed project was closed.
    EXPECT_FALSE(failing.store->isSlotInUse(1));
    // The kind is 6, yet a project that did not load must not be handed to the installer.
    EXPECT_EQ(std::count(failing.log.begin(), failing.log.end(), "runInstaller(1)"), 0);
}

TEST_F(ApplicationTest, SplashGoesAfterTwoAndAHalfSecondsOfIdle) {
    orvalin::platform::FixedClock clock;
    // Must be in place before start(), so that the splash window's starting time is read from this
    // clock too.
    orvalin::platform::ScopedClock scope(clock);
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    ASSERT_NE(app->splash(), nullptr);
    // Exactly 2500 ms is not yet enough. onIdle returns true while the splash is still waiting,
    // and false once it is gone.
    clock.advanceMs(2500);
    EXPECT_TRUE(app->onIdle());
    EXPECT_NE(app->splash(), nullptr);
    clock.advanceMs(1);
    EXPECT_FALSE(app->onIdle());
    EXPECT_EQ(app->splash(), nullptr);
    EXPECT_FALSE(app->onIdle());
}

TEST_F(ApplicationTest, SplashGoesAtOnceOnAKeyOrMousePress) {
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    ASSERT_NE(app->splash(), nullptr);
    // The release goes first, to show that it leaves the splash up. Both events are sent to the
    // main window, so the splash must react to input that is not its own.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(app->context().mainWindow.get(), &release);
    EXPECT_NE(app->splash(), nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(app->context().mainWindow.get(), &press);
    EXPECT_EQ(app->splash(), nullptr);
}

TEST_F(ApplicationTest, SplashTimingRule) {
    // The limit is strict: 3500 - 1000 = 2500 keeps the window, 3501 - 1000 = 2501 ends it.
    EXPECT_FALSE(SplashWindow::expired(1000, 3500));
    EXPECT_TRUE(SplashWindow::expired(1000, 3501));
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::BackButton,
                     Qt::BackButton, Qt::NoModifier);
    QMouseEvent frame(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The button counts, not just the event: middle closes the splash and back does not. A left
    // press on a window's frame arrives as a separate event type and closes it too.
    EXPECT_TRUE(SplashWindow::closesOn(middle));
    EXPECT_FALSE(SplashWindow::closesOn(back));
    EXPECT_TRUE(SplashWindow::closesOn(frame));
}

TEST_F(ApplicationTest, ShutdownSavesSettingsThenDeletesObjectsInOrder) {
    // Written before start(), which reads the list. The %20 is how QSettings writes a space in a
    // section name of an INI file.
    dir.write("profile.ini", "[Recent%20File%20List]\nFile1=/old/a.spp\n");
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    EXPECT_EQ(app->context().recentFiles.files(), std::vector<std::string>{"/old/a.spp"});
    app->context().recentFiles.add("/new/b.spp");
    app->context().mainWindow->setGeometry(30, 40, 600, 400);
    app->shutdown();
    // Settings are saved while every object still exists. No entry for a standards set follows,
    // because the fake never made one.
    EXPECT_EQ(logFrom("settings.saveSettings"),
              (Log{"settings.saveSettings", "settings.enableDebuggingData", "restoreDefaultPrinter", "~settings",
                   "~store", "~dde", "~parser", "~divisionTitles"}));
    // The record goes after the store that labels its operations with it.
    EXPECT_EQ(app->context().transactionRecord, nullptr);
    std::string ini = TestFolder::read(dir.file("profile.ini"));
    // The profile holds left, top, right and bottom, while setGeometry takes a width and height:
    // 30 + 600 = 630 and 40 + 400 = 440.
    EXPECT_NE(ini.find("WindowPos=\"30,40,630,440\""), std::string::npos) << ini;
    EXPECT_NE(ini.find("WindowMaximised=0"), std::string::npos) << ini;
    // The newest file goes to the front, which moves the one read at start-up to second place.
    EXPECT_NE(ini.find("File1=/new/b.spp"), std::string::npos) << ini;
    EXPECT_NE(ini.find("File2=/old/a.spp"), std::string::npos) << ini;
    // The strings must fall back to the built-in ones, or the program-wide reference would outlast
    // the bundle.
    EXPECT_EQ(&orvalin::platform::numberedStrings(),
              static_cast<const orvalin::platform::NumberedStrings*>(&orvalin::platform::builtinStrings()));
    app->shutdown();  // a second call does nothing
}

TEST_F(ApplicationTest, ClearedRecentListIsNotWrittenBack) {
    dir.write("profile.ini", "[Recent%20File%20List]\nFile1=/old/a.spp\n");
    ASSERT_EQ(app->start({}), Application::StartResult::Running);
    app->context().recentFiles.clear();
    // With this flag set, shutdown leaves the stored list alone, so the old entry is still in the
    // file although the list in memory is empty.
    app->context().recentListCleared = true;
    app->shutdown();
    EXPECT_NE(TestFolder::read(dir.file("profile.ini")).find("File1=/old/a.spp"), std::string::npos);
}
