// The Reports menu over the program's own store, offscreen.
#include "shell/windows/ReportCommands.h"

#include "shell/app/Application.h"
#include "shell/app/ProgramServices.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/windows/ProjectFrame.h"
#include "shell/windows/TextWindow.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "tests/shell/ProgramBackedServices.h"
#include "tests/support/TestFolder.h"
#include "tests/workspace/reports/ReportsFixture.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;

namespace {

// Starts a whole application for each test, with profile and data in a folder of its own. The
// tests work in the project window that is active after a start without files, and reach menu
// entries by object name.
class ReportCommandsTest : public ::testing::Test {
protected:
    // The path must be set before SetUp builds the application on these services.
    ReportCommandsTest() { services.iniPath = dir.file("profile.ini"); }
    ~ReportCommandsTest() override {
        // The text windows are closed while the application is still running. The loop goes over a
        // copy of the list, so closing a window cannot disturb it.
        for (QWidget* w : textWindows())
            w->close();
        // SetUp may have stopped before the application was made.
        if (app)
            app->shutdown();
    }
    void SetUp() override {
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
        ASSERT_EQ(app->start({}), Application::StartResult::Running);
        app->closeSplash();
        orvalin::platform::setMessageSink(&sink);
        frame = ctx().commands->activeProjectFrame();
        ASSERT_NE(frame, nullptr);
        frame->askSave = [](const std::string&) { return orvalin::platform::MsgAnswer::No; };
        // Points the program at the build folder for its own files, and at the test folder for the
        // common data, so nothing outside is written there.
        ctx().settings->settingsIO()->settings().programFolder = std::string(ORVALIN_BINARY_DIR) + "/";
        ctx().settings->settingsIO()->settings().commonAppDataFolder = dir.file("common");
    }
    AppContext& ctx() { return app->context(); }
    orvalin::store::KRVPIO& io() { return *ctx().store->storeIO(); }
    QAction* action(const char* name) { return ctx().mainWindow->findChild<QAction*>(name); }
    // As the user does it: the menu opens (and updates its entries), then the entry is chosen.
    void choose(const char* name) {
        emit ctx().mainWindow->findChild<QMenu*>("reportsMenu")->aboutToShow();
        // A failed ASSERT leaves only this helper, not the test that called it, so callers still
        // check for the window they expect.
        ASSERT_TRUE(action(name)->isEnabled()) << name;
        action(name)->trigger();
    }
    // Writes a section straight into the store, without an editor. The number and the title are
    // put into fields of width 7 and 80, and a result of 0 means it was added.
    void addSection(const std::string& number, const std::string& title, const std::vector<std::string>& text) {
        orvalin::store::SectionDescriptor d;
        d.state = 3;
        d.number = orvalin::store::makeField(number, 7);
        d.title = orvalin::store::makeField(title, 80);
        uint16_t code = 0;
        ASSERT_EQ(io().addSectionBuffer(frame->slot(), d, nullptr, &code, reportsfixture::sectionText(number, title, text),
                                        true, nullptr),
                  0);
    }
    std::vector<QWidget*> textWindows() {
        // If the installed viewer is of another type, the cast gives null and the list is empty
        // instead of failing.
        auto* windows = dynamic_cast<TextWindows*>(&orvalin::platform::textViewer());
        return windows ? windows->windows() : std::vector<QWidget*>();
    }
    // Takes the last window in the list as the newest. Gives null when there is none or when it is
    // not a plain text window.
    QPlainTextEdit* lastTextWindow() {
        const auto all = textWindows();
        return all.empty() ? nullptr : qobject_cast<QPlainTextEdit*>(all.back());
    }

    // The application is destroyed before the sink, the services and the folder, because members
    // go in reverse order.
    TestFolder dir;
    ProgramProjectServices services;
    orvalin::platform::ScriptedMessageSink sink;
    std::unique_ptr<Application> app;
    ProjectFrame* frame = nullptr;
};

}  // namespace

TEST_F(ReportCommandsTest, TheReportsMenuHoldsEveryCommand) {
    auto* menu = ctx().mainWindow->findChild<QMenu*>("reportsMenu");
    ASSERT_NE(menu, nullptr);
    for (const char* name : {"actionListOfContents", "actionListOfContentsOther", "actionRelatedSectionsReport",
                             "actionReferencedStandardsReport", "actionRenumberSection", "actionRenumberProject",
                             "actionConvertNumbersInFile"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(action(name), nullptr);
        EXPECT_TRUE(menu->actions().contains(action(name)));
    }
    // The entries are enabled or disabled when the menu is about to show, so the signal has to
    // come before the checks.
    emit menu->aboutToShow();
    EXPECT_TRUE(action("actionRelatedSectionsReport")->isEnabled());
    EXPECT_FALSE(action("actionRenumberSection")->isEnabled()) << "no section is selected";
}

TEST_F(ReportCommandsTest, ReportsOpenInTheTextWindowWhichSavesThem) {
    // The two sections refer to different targets: 03300 names 01330, which is added here, while
    // 01330 names 01450, which is not.
    addSection("01330", "SUBMITTAL PROCEDURES", {"Inspection: to Section 01450 - Quality Control."});
    addSection("03300", "CAST-IN-PLACE CONCRETE", {"Samples: Section 01330 - Submittal Procedures."});
    choose("actionRelatedSectionsReport");
    QPlainTextEdit* window = lastTextWindow();
    // If no window opened, the text of the last message box explains the failure.
    ASSERT_NE(window, nullptr) << (sink.boxes.empty() ? "" : sink.boxes.back().text);
    EXPECT_TRUE(window->windowTitle().startsWith("XREF Related Sections Report"));
    EXPECT_TRUE(window->toPlainText().contains("Section 03300  CAST-IN-PLACE CONCRETE"));

    auto* windows = dynamic_cast<TextWindows*>(&orvalin::platform::textViewer());
    ASSERT_NE(windows, nullptr);
    const std::string saved = dir.file("report.txt");
    std::string suggested;
    // Takes the place of the file dialog: keeps the suggested name for the check below and answers
    // with a path in the test folder.
    windows->promptSave = [&](const std::string& name) -> std::optional<std::string> {
        suggested = name;
        return saved;
    };
    QAction* save = window->findChild<QAction*>("actionSaveText");
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(suggested.rfind("XREF Related Sections Report", 0), 0u);
    const std::string text = TestFolder::read(saved);
    EXPECT_NE(text.find("Section 03300  CAST-IN-PLACE CONCRETE"), std::string::npos);
    // The file must match the whole text of the window, not just contain the section found above.
    EXPECT_EQ(QString::fromStdString(text), window->toPlainText());

    // A place that cannot be written is reported.
    windows->promptSave = [&](const std::string&) -> std::optional<std::string> { return dir.file("no/such/dir/r.txt"); };
    save->trigger();
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_NE(sink.boxes.back().text.find("could not be saved"), std::string::npos);
}

TEST_F(ReportCommandsTest, ListOfContentsAndProjectRenumberingFromTheMenu) {
    addSection("01330", "SUBMITTAL PROCEDURES", {"Inspection: to Section 01450 - Quality Control."});
    addSection("03300", "CAST-IN-PLACE CONCRETE", {"Samples: Section 01330 - Submittal Procedures."});
    // Counted first, because the test compares against whatever the project holds at this point
    // and not a fixed number.
    const int before = io().countSections(frame->slot());
    choose("actionListOfContents");
    // The list of contents is stored as a section of the project itself, so the count grows by
    // exactly one.
    EXPECT_EQ(io().countSections(frame->slot()), before + 1);

    choose("actionRenumberProject");
    QPlainTextEdit* window = lastTextWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith("Project Renumber to MasterFormat 2004"));
    EXPECT_TRUE(window->toPlainText().contains("03300  ->  03 30 00  CAST-IN-PLACE CONCRETE"));
    // Only the two sections added above are counted, although the list of contents has just made
    // the project one section larger.
    EXPECT_TRUE(window->toPlainText().contains("Sections renumbered: 2"));
}
