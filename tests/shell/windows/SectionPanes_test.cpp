// A project window lists its sections: the sample project opened offscreen
// with the program's store, settings, division titles and section panes.
#include "shell/windows/SectionPanes.h"
#include "shell/designer/HeaderDesignerWindow.h"
#include "shell/designer/HeaderPanes.h"

#include "tests/shell/FakeServices.h"
#include "shell/app/Application.h"
#include "shell/windows/ApplicationCommands.h"
#include "shell/data/DivisionTitlesService.h"
#include "shell/data/DivisionTitlesWindow.h"
#include "shell/windows/MainWindow.h"
#include "shell/app/ProgramServices.h"
#include "shell/preview/HTMLFormView.h"
#include "shell/windows/ProjectFrame.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"
#include "workspace/list/SectionListPane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <QIcon>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::testing::TestFolder;
using orvalin::workspace::SectionListPane;
using orvalin::workspace::SectionTreeView;
using orvalin::workspace::kColTitle;

namespace {

// Mixes fake and real services: settings, store, shell commands and project panes are passed on to
// ProgramServices, and whatever is not overridden here stays as FakeServices has it. This gives
// real lists and trees without the rest of the program's surroundings.
class PaneServices : public FakeServices {
public:
    explicit PaneServices(std::string userFolder) : userFolder_(std::move(userFolder)) {}
    std::unique_ptr<SystemSettings> makeSettings(Profile& profile) override { return real_.makeSettings(profile); }
    std::unique_ptr<ProjectStore> makeStore() override { return real_.makeStore(); }
    bool processShellCommand(AppContext& c, const CommandLine& cl) override { return real_.processShellCommand(c, cl); }
    // Made here and not passed on to real_, so that the user's titles file is kept in the folder
    // handed to the constructor and an edited title never reaches real user data.
    std::unique_ptr<ProgramObject> makeDivisionTitleCache() override {
        return std::make_unique<DivisionTitlesService>(userFolder_, ORVALIN_BINARY_DIR);
    }
    ProjectPaneFactory* projectPanes(AppContext& ctx) override { return real_.projectPanes(ctx); }

private:
    std::string userFolder_;
    ProgramServices real_;
};

// Starts nothing by itself: each test calls start() first and then opens the project it needs, so
// a test can prepare files or close windows in between.
class SectionPanesTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, not as written here. The folder must
    // stay declared above services, because its path is used to construct them.
    SectionPanesTest() : services(dir.file("data")) { services.iniPath = dir.file("profile.ini"); }
    ~SectionPanesTest() override {
        // The pointer is null in a test that never called start(). Shutting down here, in the
        // destructor's body, happens while the services and the sink still exist.
        if (app)
            app->shutdown();
    }
    void start() {
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
        ASSERT_EQ(app->start({}), Application::StartResult::Running);
        app->closeSplash();
        orvalin::platform::setMessageSink(&sink);
    }
    // A copy of the sample project in the test's folder, and its window.
    std::string copySample() {
        // copy_file throws when the target already exists, so this can be called once in a test.
        const std::string sample = dir.file("KRVProDemo.spp");
        std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", sample);
        return sample;
    }
    ProjectFrame* openSample() { return app->context().commands->openDocumentFile(copySample()); }
    // Reads the cell texts from the list's row data and not from the widget. When the list is
    // grouped, the division headings are rows too and appear in the result.
    std::vector<std::string> column(SectionListPane& pane, int c) {
        std::vector<std::string> out;
        for (const auto& r : pane.viewers().rows())
            out.push_back(pane.viewers().cellText(r, c));
        return out;
    }

    TestFolder dir;
    orvalin::platform::ScriptedMessageSink sink;
    PaneServices services;
    std::unique_ptr<Application> app;
};

}  // namespace

TEST_F(SectionPanesTest, TheSampleProjectListsItsSectionsInItsWindow) {
    start();
    ProjectFrame* f = openSample();
    ASSERT_NE(f, nullptr);
    auto* pane = dynamic_cast<SectionListPane*>(f->pane(ProjectFrame::Pane::List));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), "sectionList");
    EXPECT_NE(dynamic_cast<SectionTreeView*>(f->pane(ProjectFrame::Pane::Tree)), nullptr);
    ASSERT_EQ(pane->view()->model()->rowCount(), 4);
    EXPECT_EQ(column(*pane, 0), (std::vector<std::string>{"01 11 00", "03 30 00", "07 92 00", "09 91 00"}));
    EXPECT_EQ(column(*pane, kColTitle)[1], "CAST-IN-PLACE CONCRETE");
    EXPECT_EQ(pane->view()->model()->index(3, 0).data().toString(), "09 91 00");
    EXPECT_FALSE(pane->view()->model()->index(3, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(f->document().slot(), pane->viewers().slot());

    // The window's by-division switch groups the list under the titles of the shipped database.
    f->listStrip()->byDivision()->click();
    // The four sections lie in four divisions, 01, 03, 07 and 09, and each gains a heading: 4 + 4
    // = 8 rows. A heading stands above its sections, so row 0 is the heading of 01, row 1 is 01 11
    // 00 and row 2 is the heading of 03.
    ASSERT_EQ(pane->view()->model()->rowCount(), 8);
    EXPECT_TRUE(pane->viewers().grouped());
    const auto numbers = column(*pane, 0);
    EXPECT_EQ(numbers[0].substr(0, 3), "01 ");
    EXPECT_EQ(numbers[1], "01 11 00");
    EXPECT_EQ(column(*pane, kColTitle)[0], "GENERAL REQUIREMENTS");
    EXPECT_EQ(column(*pane, kColTitle)[2], "CONCRETE");
    EXPECT_TRUE(std::filesystem::exists(dir.file("data") + "/" + kDivisionTitlesFile));

    // A window of about 1100 pixels widens the list beyond the layout's 581
    // where this platform's fonts need it, so that titles stay readable, and
    // leaves the tree room for its texts.
    f->resize(1100, 500);
    // Events are run twice, because handling the resize may post further layout work that only a
    // second round picks up.
    QApplication::processEvents();
    QApplication::processEvents();
    const ColumnMinimums need = f->columnMinimums();
    EXPECT_GT(need.list, kListCap);
    EXPECT_GE(f->columnWidths().list, need.list);
    EXPECT_GE(f->columnWidths().tree, need.tree);
    EXPECT_GE(pane->view()->columnWidth(kColTitle), kTitleMinChars * pane->fontMetrics().averageCharWidth());

    // Saved under a new name the project is opened again (perhaps in another slot); the list follows it.
    const int before = f->slot();
    // Takes the place of the file dialog, so the Save As action gets its new path without a user.
    f->promptSave = [this](const std::string&) -> std::optional<std::string> { return dir.file("Copy.spp"); };
    app->context().mainWindow->findChild<QAction*>("actionSaveAs")->trigger();
    ASSERT_NE(f->slot(), 0);
    EXPECT_EQ(pane->viewers().slot(), f->slot());
    // Eight rows and not four: the grouping by division has to survive the reopening. The old slot
    // is kept only for this message.
    EXPECT_EQ(pane->view()->model()->rowCount(), 8) << "slot " << before << " -> " << f->slot();

    // A click in the list ends a drag between project windows.
    MainWindow& mw = *app->context().mainWindow;
    // The drag is made up by setting the main window's two fields by hand. The press must reset
    // both, the source slot to 0xFFFF.
    mw.dragInProgress = 1;
    mw.dragSourceSlot = 3;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    // Sent to the viewport, since an item view gets its mouse events there and not on its frame.
    QCoreApplication::sendEvent(pane->view()->viewport(), &press);
    EXPECT_EQ(mw.dragInProgress, 0);
    EXPECT_EQ(mw.dragSourceSlot, 0xFFFF);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SectionPanesTest, AtFullScreenTheListShowsItsTitlesAndTheTreeItsTextsWhateverHasTheFocus) {
    start();
    const std::string sample = copySample();
    MainWindow& mw = *app->context().mainWindow;
    // The sample project alone in a main window that fills the screen.
    for (QMdiSubWindow* w : mw.mdiArea()->subWindowList())
        ASSERT_TRUE(w->close());
    mw.resize(1280, 900);
    mw.show();
    ProjectFrame* f = app->context().commands->openDocumentFile(sample);
    ASSERT_NE(f, nullptr);
    auto* pane = dynamic_cast<SectionListPane*>(f->pane(ProjectFrame::Pane::List));
    auto* tree = dynamic_cast<SectionTreeView*>(f->pane(ProjectFrame::Pane::Tree));
    ASSERT_TRUE(pane && tree);
    // Three rounds, because fitting the columns can take several steps, each posted while the one
    // before is handled.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    // Every title and number whole in the list, every item text whole in the tree.
    auto expectUsable = [&](const char* when) {
        SCOPED_TRACE(when);
        const orvalin::workspace::SectionListView& list = *pane->view();
        // A width of 0 would mean that no title was measured, and the comparison that follows
        // would then pass without showing anything.
        EXPECT_GT(list.titleContentWidth(), 0);
        EXPECT_GE(list.columnWidth(kColTitle), list.titleContentWidth());
        for (int row = 0; row < list.model()->rowCount(); ++row)
            EXPECT_GE(list.columnWidth(0), list.sizeHintForIndex(list.model()->index(row, 0)).width()) << row;
        int items = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++items) {
            const QModelIndex index = tree->indexFromItem(*it);
            // The right edge of a text is the item's left edge, which includes the indent of its
            // depth, plus the width it asks for. An item at 40 that needs 150 ends at 190, and the
            // viewport must be at least that wide. An item under a closed parent has an empty
            // rectangle, so only its width counts.
            const int right = tree->visualRect(index).left() + tree->sizeHintForIndex(index).width();
            EXPECT_LE(right, tree->viewport()->width()) << (*it)->text(0).toStdString();
        }
        // An empty tree would pass the loop above without a single check. More than four items
        // shows that the tree holds more than one line for each of the four sections.
        EXPECT_GT(items, 4);
    };
    settle();
    expectUsable("opened");

    mw.mdiArea()->tileSubWindows();
    settle();
    expectUsable("tiled");

    // Clicking or tabbing between the panes moves no column; the list and
    // the tree show the project's auto-save state, the preview none.
    const ColumnWidths tiled = f->columnWidths();
    // Qt gives the keyboard focus to a widget only in an active window; without this the setFocus
    // calls below would not take effect at once.
    mw.activateWindow();
    // Neighbouring steps name different panes, so every setFocus is a real change of focus. The
    // preview comes up twice, once after the tree and once after the list.
    const std::pair<QWidget*, bool> focus[] = {
        {tree, true}, {f->pane(ProjectFrame::Pane::Preview), false}, {pane->view(), true},
        {f->pane(ProjectFrame::Pane::Preview), false}, {tree, true}};
    for (const auto& [w, autoSaveShown] : focus) {
        SCOPED_TRACE(w->metaObject()->className());
        w->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_EQ(f->columnWidths(), tiled);
        EXPECT_EQ(mw.paneText(2).empty(), !autoSaveShown);
    }
    expectUsable("focus moved");

    // Grouped by division the headings keep their bullets and their titles whole.
    f->listStrip()->byDivision()->click();
    settle();
    ASSERT_TRUE(pane->viewers().grouped());
    expectUsable("by division");
}

TEST_F(SectionPanesTest, AProjectOfManySectionsShowsFirstAndThenGivesItsWidestTitleAndTreeItemsRoom) {
    start();
    // More sections than the list measures and the tree makes before the
    // window first paints, the widest title last.
    const char* const longest = "The longest title of all the sections in the project";
    const std::string path = dir.file("Many.spp");
    {
        // The file is written through a store of its own, which is gone at the end of this block,
        // before the application opens the same path.
        orvalin::store::KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        for (unsigned i = 0; i < 160; ++i) {
            orvalin::store::SectionDescriptor d;
            d.state = 3;
            char number[16];
            // The number runs through two divisions: i = 0 gives 010000, i = 99 gives 019900, i =
            // 100 gives 020000 and i = 158 gives 025800. The last section, i = 159, takes 990000
            // instead, which is higher than all of these, so its long title comes at the end of
            // the list.
            std::snprintf(number, sizeof number, "%02u%02u00", 1 + i / 100, i % 100);
            d.number = orvalin::store::makeField(i + 1 < 160 ? number : "990000", 7);
            d.title = orvalin::store::makeField(i + 1 < 160 ? std::string("Title ") + number : longest, 80);
            uint16_t code = orvalin::store::kNoSection;
            ASSERT_EQ(io.addSectionBuffer(s, d, nullptr, &code, "body\r\n", false, nullptr), 0);
        }
        ASSERT_EQ(io.closeProject(s), 0);
    }
    MainWindow& mw = *app->context().mainWindow;
    for (QMdiSubWindow* w : mw.mdiArea()->subWindowList())
        ASSERT_TRUE(w->close());
    mw.resize(1280, 900);
    mw.show();
    ProjectFrame* f = app->context().commands->openDocumentFile(path);
    ASSERT_NE(f, nullptr);
    auto* pane = dynamic_cast<SectionListPane*>(f->pane(ProjectFrame::Pane::List));
    auto* tree = dynamic_cast<SectionTreeView*>(f->pane(ProjectFrame::Pane::Tree));
    ASSERT_TRUE(pane && tree);
    // Checked before the waits below give the tree time to finish. If nothing were pending here,
    // the test would say nothing about items that arrive late.
    EXPECT_TRUE(tree->itemsPending());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mw));
    // Waits up to 100 times 10 ms, about a second, and stops as soon as the tree is complete. The
    // assertion after the loop tells a timeout from success.
    for (int i = 0; i < 100 && tree->itemsPending(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(tree->itemsPending());
    // A little more time for the column widths to follow the last items.
    QTest::qWait(30);

    const orvalin::workspace::SectionListView& list = *pane->view();
    ASSERT_EQ(list.model()->rowCount(), 160);
    // The measured width must exceed the bare text of the longest title, as a cell needs some
    // margin around it. This also proves that the last row was measured and not just the first
    // ones.
    EXPECT_GT(list.titleContentWidth(), list.fontMetrics().horizontalAdvance(QString(longest)));
    EXPECT_GE(list.columnWidth(kColTitle), list.titleContentWidth());
    int items = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++items;
    // The tree has what its widest item needs, up to the most it asks for.
    const ColumnMinimums need = f->columnMinimums();
    // A need of 0 would make the comparison below true for any width.
    EXPECT_GT(need.tree, 0);
    EXPECT_GE(f->columnWidths().tree, need.tree);
    EXPECT_GE(f->columnWidths().list, need.list);
    // One item at the top, and for each section its own item with one version below it: 1 + 2 *
    // 160 = 321.
    EXPECT_EQ(items, 1 + 2 * 160);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SectionPanesTest, TheDivisionTitlesCommandOpensOneWindowAndEditsRefreshTheLists) {
    start();
    QAction* action = app->context().mainWindow->findChild<QAction*>("actionDivisionTitles");
    ASSERT_NE(action, nullptr);
    action->trigger();
    DivisionTitlesWindow* w = DivisionTitlesWindow::current();
    ASSERT_NE(w, nullptr);
    // A second trigger while the window is open must bring back the same window, so the pointer
    // and the count of 1 both stay as they were.
    action->trigger();
    EXPECT_EQ(DivisionTitlesWindow::current(), w);
    EXPECT_EQ(app->context().mainWindow->divisionTitlesCount, 1);
    EXPECT_EQ(w->rows().catalogue(), 2);
    DivisionTitlesService* titles = divisionTitlesOf(app->context().divisionTitleCache.get());
    ASSERT_NE(titles, nullptr);
    titles->cache().load(0);
    titles->cache().setCurrentCatalogue(1);
    // Only the first title is changed; the French one is read from the row and handed back, so the
    // edit leaves it as it is.
    w->editRow(1, "General Requirements (Edited)", w->rows().rows()[1].french);
    // Looked up through the service's cache and not in the window's rows, which shows that the
    // edit has reached the titles shared with the rest of the application.
    EXPECT_EQ(titles->cache().titleFor("01"), "General Requirements (Edited)");
    w->close();
    // Closing leaves the window to be deleted later, and the test runs no event loop that would do
    // it. The deferred deletion is delivered by hand, so that the count can drop to 0 before it is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->context().mainWindow->divisionTitlesCount, 0);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SectionPanesTest, SelectingASectionInTheTreeShowsItInThePreview) {
    start();
    ProjectFrame* f = openSample();
    ASSERT_NE(f, nullptr);
    auto* tree = dynamic_cast<SectionTreeView*>(f->pane(ProjectFrame::Pane::Tree));
    auto* form = f->pane(ProjectFrame::Pane::Preview);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(form, nullptr);
    auto* view = qobject_cast<preview::CHTMLFormView*>(form);
    ASSERT_NE(view, nullptr);
    QTextBrowser* browser = view->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->objectName(), "browser1127");
    // The pane starts with its invitation to select, so the section text found later can only have
    // come from the selection.
    EXPECT_NE(browser->toPlainText().indexOf("Select a section"), -1);

    // The version under the concrete section's chain.
    QTreeWidgetItem* version = nullptr;
    // Only an item with children will do, because the version is the child wanted here. The loop
    // ends at the first match.
    for (QTreeWidgetItemIterator it(tree); *it && !version; ++it)
        if ((*it)->text(0).startsWith("03 30 00") && (*it)->childCount() > 0)
            version = (*it)->child(0);
    ASSERT_NE(version, nullptr);
    tree->setCurrentItem(version);
    // Read straight after the selection with no events run between, so the preview must follow the
    // tree within setCurrentItem.
    const QString shown = browser->toPlainText();
    EXPECT_NE(shown.indexOf("PART 1"), -1) << shown.toStdString();
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(SectionPanesTest, TheHeaderDesignerCommandOpensTheDesignerOnTheSelectedSection) {
    start();
    ProjectFrame* f = openSample();
    ASSERT_NE(f, nullptr);
    auto* pane = dynamic_cast<SectionListPane*>(f->pane(ProjectFrame::Pane::List));
    ASSERT_NE(pane, nullptr);
    pane->view()->selectRow(1, 1);  // 03 30 00
    QAction* action = app->context().mainWindow->findChild<QAction*>("actionHeaderDesigner");
    ASSERT_NE(action, nullptr);
    // Lets the main window bring the action's state up to date with the new selection before it is
    // checked.
    QApplication::processEvents();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    // The designer is reached through the list pane, which keeps it. The cast gives null both when
    // there is no designer and when it is some other kind of window.
    auto* designer = dynamic_cast<orvalin::shell::designer::HeaderDesignerWindow*>(pane->headerDesigner());
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->windowTitle().toStdString(), "Section Header of project " +
                                                         app->context().store->storeIO()->slot(f->slot()).header->titleText());
    // The pane's text holds the number of the row selected in the list; the list is not grouped
    // here, so row 1 is the second section and not a heading.
    EXPECT_EQ(designer->itemPane(3)->storedText(), "Section 03 30 00");
    pane->view()->selectRow(2, 1);  // 07 92 00: the designer follows the list
    EXPECT_EQ(designer->itemPane(3)->storedText(), "Section 07 92 00");
    // Triggered again it stays the one window.
    action->trigger();
    EXPECT_EQ(pane->headerDesigner(), designer);
    EXPECT_TRUE(sink.boxes.empty());
}
