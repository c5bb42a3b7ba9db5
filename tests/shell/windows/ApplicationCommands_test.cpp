// The application commands with the program's own store and settings, offscreen.
#include "shell/windows/ApplicationCommands.h"

#include "tests/shell/ProgramBackedServices.h"
#include "shell/app/Application.h"
#include "shell/app/ProgramServices.h"
#include "shell/properties/ProjectPropertySheet.h"
#include "shell/properties/SystemPropertySheet.h"
#include "shell/windows/ProjectFrame.h"
#include "store/projectfile/KRVPIO.h"
#include "store/documents/OldProjectImage.h"
#include "store/settings/SYSIO.h"
#include "tests/support/LinkSwapper.h"
#include "tests/support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;
using orvalin::platform::MsgAnswer;
using orvalin::testing::TestFolder;

namespace {

// Runs the application inside the test process against a temporary folder and drives it through
// menu actions, command calls and messages, then checks windows, message boxes, settings and the
// project store. A test first writes the files and profile it needs, then starts the application,
// which reads them. After that, scripted answers replace the dialogs: queued save paths, a message
// sink and per-test callbacks. Project files are built and re-read through separate store objects,
// so results on disk are checked apart from the program's own slots. The last test leaves the
// application out and works on the store directly.
class ApplicationCommandsTest : public ::testing::Test {
protected:
    // The profile path is set before any Application exists, so a test that writes profile.ini
    // into the folder before start() decides the settings the program begins with.
    ApplicationCommandsTest() { services.iniPath = dir.file("profile.ini"); }
    // A test may have called shutdown() itself, as the recent-files test does, so shutdown() has
    // to bear a second call. The check on app covers a test that ended before start().
    ~ApplicationCommandsTest() override {
        if (app)
            app->shutdown();
    }

    // The ASSERT leaves only this helper, not the calling test. The order matters: windows made
    // during app->start() exist before the frameCreated hook is set, so they get their answers
    // from the loop, and later windows get theirs from the hook.
    void start(const std::vector<std::string>& args = {}) {
        app = std::make_unique<Application>(services);
        keepToTheTest(*app);
        ASSERT_EQ(app->start(args), Application::StartResult::Running);
        app->closeSplash();
        // Prompts are answered by the test from here on.
        orvalin::platform::setMessageSink(&sink);
        for (ProjectFrame* f : frames())
            answerPrompts(*f);
        commands().frameCreated = [this](ProjectFrame& f) { answerPrompts(f); };
    }
    // Replaces both questions a project window can ask when saving or closing, so that no real
    // dialog blocks the test. The callbacks point into the fixture, which therefore has to outlive
    // the windows.
    void answerPrompts(ProjectFrame& f) {
        f.promptSave = [this](const std::string&) -> std::optional<std::string> {
            // An empty queue stands for the user cancelling the file dialog. Tests rely on this to
            // provoke a cancelled save, and an emptied queue afterwards proves that the prompt was
            // really asked.
            if (savePaths.empty())
                return std::nullopt;
            std::string p = savePaths.front();
            savePaths.erase(savePaths.begin());
            return p;
        };
        // Answering No lets a modified window close without saving, so closing windows in a test
        // writes no file by this route.
        f.askSave = [](const std::string&) { return MsgAnswer::No; };
    }
    AppContext& ctx() { return app->context(); }
    ApplicationCommands& commands() { return *ctx().commands; }
    orvalin::store::SYSIO& sysio() { return *ctx().settings->settingsIO(); }
    orvalin::store::KRVPIO& io() { return *ctx().store->storeIO(); }
    // Returns a fresh vector in Qt's default order, which is creation order, so frames()[0] is the
    // oldest project window. Because it is a copy, a loop may close windows while walking it.
    // Sub-windows of other types are dropped by the cast.
    std::vector<ProjectFrame*> frames() {
        std::vector<ProjectFrame*> out;
        for (QMdiSubWindow* w : ctx().mainWindow->mdiArea()->subWindowList())
            if (auto* f = qobject_cast<ProjectFrame*>(w))
                out.push_back(f);
        return out;
    }
    // Looks the action up by object name at each call and gives null when there is none. The
    // window-menu test uses that null as proof that an entry is gone.
    QAction* action(const char* name) { return ctx().mainWindow->findChild<QAction*>(name); }
    // Builds a finished project file with its own store object, so it takes no slot in the running
    // program. Section numbers count up from 100000; the file is closed before the path is
    // returned, leaving it free for the program to open.
    std::string project(const std::string& name, int sections) {
        orvalin::store::KRVPIO io;
        int s = 0;
        const std::string path = dir.file(name);
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        for (int i = 0; i < sections; ++i) {
            orvalin::store::SectionDescriptor d;
            d.number = orvalin::store::makeField(std::to_string(100000 + i), 7);
            uint16_t code = 0;
            // The text begins with a zero byte, so its length of 7 is given explicitly: one zero
            // byte, four letters, CR and LF. Taken as a plain C string it would end at once and be
            // empty.
            EXPECT_EQ(io.addSectionBuffer(s, d, nullptr, &code, std::string_view("\x00Text\r\n", 7), true, nullptr), 0);
        }
        // Both slot fields must be set while the slot is still open; after closeProject() the slot
        // number no longer stands for this project.
        io.slot(s).headerDirty = 1;
        io.slot(s).temporary = 0;
        EXPECT_EQ(io.closeProject(s), 0);
        return path;
    }

    // Member order is a rule here. Destruction runs backwards, so app goes first, while the save
    // paths, the sink, the services and the folder it refers to still exist; the folder goes last.
    TestFolder dir;
    ProgramProjectServices services;
    orvalin::platform::ScriptedMessageSink sink;
    std::vector<std::string> savePaths;
    std::unique_ptr<Application> app;
};

}  // namespace

TEST_F(ApplicationCommandsTest, WithoutAFileTheProgramStartsOnANewProjectInItsWindow) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    ProjectFrame* f = frames()[0];
    EXPECT_EQ(f->windowTitle(), "NewProject");
    EXPECT_TRUE(io().isValidSlot(f->slot()));
    // Pane 2 of the status bar carries the AutoSave state of the active project; a later test
    // shows it blank once no project is open.
    EXPECT_EQ(ctx().mainWindow->paneText(2), "AutoSave off");
    // The three columns with their strips, the panes still empty.
    for (auto p : {ProjectFrame::Pane::ListStrip, ProjectFrame::Pane::List, ProjectFrame::Pane::TreeStrip,
                   ProjectFrame::Pane::Tree, ProjectFrame::Pane::Preview})
        EXPECT_NE(f->pane(p), nullptr);
    // This is the name of the pane when no pane factory is set. With a factory in the context, the
    // factory's own widget takes this place, as the workspace test shows.
    EXPECT_EQ(f->pane(ProjectFrame::Pane::List)->objectName(), "listPane");
}

TEST_F(ApplicationCommandsTest, SampleProjectFromTheMenuIsCopiedIntoDocumentsAndOpensWithItsInstructions) {
    start();
    // The demo file is placed under the program-files folder in the subfolder the command looks
    // in. It is copied from the build folder, which also serves as the program folder below.
    const std::string installed = dir.file("pf/Halvorn/KRV-Edit Professional/KRVProDemo.spp");
    std::filesystem::create_directories(dir.file("pf/Halvorn/KRV-Edit Professional"));
    std::filesystem::copy_file(std::string(ORVALIN_BINARY_DIR) + "/KRVProDemo.spp", installed);
    auto& s = sysio().settings();
    // The documents and program folders are stored with a trailing slash, the program-files folder
    // without one. Keep these forms when changing the paths, since the expected copy path is built
    // on them.
    s.documentsFolder = dir.file("docs") + "/";
    s.programFilesFolder = dir.file("pf");
    s.programFolder = std::string(ORVALIN_BINARY_DIR) + "/";

    action("actionSampleProject")->trigger();
    const std::string copy = dir.file("docs/KRV-Edit Projects/KRVProDemo.spp");
    ASSERT_TRUE(std::filesystem::exists(copy));
    ProjectFrame* f = commands().activeProjectFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->document().path(), copy);
    EXPECT_EQ(f->windowTitle(), "KRVProDemo.spp");
    EXPECT_EQ(io().countSections(f->slot()), 4);
    // Four sections are about 0.1% of 4096, which rounds to nothing worth showing, so the strip
    // stays blank. The last-project test has the counterpart with 41 sections.
    EXPECT_EQ(f->listStrip()->capacityText(), "");  // 4 of 4096 sections
    EXPECT_TRUE(sink.boxes.empty());

    // The instructions open as a window of their own rather than inside the main window, so they
    // are searched among the top-level widgets. The visibility check skips a text window that
    // exists but is not shown.
    QPlainTextEdit* instructions = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "textWindow" && w->isVisible())
            instructions = qobject_cast<QPlainTextEdit*>(w);
    ASSERT_NE(instructions, nullptr);
    EXPECT_TRUE(instructions->toPlainText().contains("KRVProDemo.spp"));
    EXPECT_EQ(instructions->windowTitle(), "KRVPDemoInst.wrd");
    EXPECT_FALSE(ctx().recentFiles.files().empty());
    EXPECT_EQ(ctx().recentFiles.files().front(), copy);
}

// None of the three folders set here holds a demo file, so every place the settings point to comes
// up empty. The command then returns null and shows exactly one message.
TEST_F(ApplicationCommandsTest, WithoutASampleProjectTheUserIsTold) {
    start();
    auto& s = sysio().settings();
    s.documentsFolder = dir.file("docs") + "/";
    s.programFilesFolder = dir.file("pf");
    s.programFolder = dir.file("bin") + "/";
    EXPECT_EQ(commands().openSampleProject(), nullptr);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Sorry, the demo project file is not available.");
}

TEST_F(ApplicationCommandsTest, OpenLastProjectStartsOnTheNewestSppOfTheRecentList) {
    // 41 is the smallest count that reaches a full percent: 41 / 4096 is 1.001%, while 40 / 4096
    // is 0.977%.
    const std::string last = project("Last.spp", 41);
    // The old project is listed first and the .spp second, so a start that simply took the first
    // entry would fail. The space in the section name is written as %20, the form Qt's INI
    // settings use for keys.
    dir.write("profile.ini", "[Settings]\nOpenLastProject=1\n[Recent%20File%20List]\nFile1=" + dir.file("Old.prj") +
                                 "\nFile2=" + last + "\n");
    // The old project really exists on disk, so it is passed over for its type and not because the
    // file is missing.
    dir.write("Old.prj", "old");
    start();
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0]->document().path(), last);
    // The window's strip shows the project's share of its room once the list reports its count.
    EXPECT_EQ(frames()[0]->listStrip()->showCapacity(41), 1);
    EXPECT_EQ(frames()[0]->listStrip()->capacityText(), "1% capacity");
}

TEST_F(ApplicationCommandsTest, ARelativeCommandLinePathOpensFromTheWorkingFolder) {
    const std::string p = project("Here.spp", 1);
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is put back right after start() and
    // before the checks, so that a failing ASSERT cannot leave later tests in a folder that is
    // about to be deleted.
    std::filesystem::current_path(dir.path());
    start({"Here.spp"});
    std::filesystem::current_path(before);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0]->document().path(), p);
    // The relative argument has been turned into a full path by now, so it still names the right
    // file after the working folder has changed back.
    EXPECT_EQ(ctx().commandLine.file, p);
}

TEST_F(ApplicationCommandsTest, AHandedOverFileOpensOnceAndADamagedOldProjectIsRefused) {
    start();
    const std::string p = project("Handed.spp", 2);
    EXPECT_TRUE(services.openFile(ctx(), p));
    EXPECT_TRUE(services.openFile(ctx(), p));  // already open: brought to the front
    int windows = 0;
    for (ProjectFrame* f : frames())
        windows += f->document().path() == p;
    EXPECT_EQ(windows, 1);

    // No ".res" beside it: the import fails and leaves no project behind.
    dir.write("Legacy.prj", "old");
    // Window count and slot list are both taken before the failing import. A project that was
    // created for the import but never given a window would show only in the slots.
    const size_t before = frames().size();
    std::vector<int> slotsBefore;
    for (int slot = 1; slot <= 8; ++slot)
        if (io().isValidSlot(slot))
            slotsBefore.push_back(slot);
    EXPECT_FALSE(services.openFile(ctx(), dir.file("Legacy.prj")));
    EXPECT_EQ(frames().size(), before);
    ASSERT_EQ(sink.boxes.size(), 1u);
    // rfind() with position 0 can match only at the start, so this is a prefix test. The error
    // number after the prefix is left open.
    EXPECT_EQ(sink.boxes[0].text.rfind("Create KRV-2 Project: Unable to import old project; error=", 0), 0u)
        << sink.boxes[0].text;
    std::vector<int> slotsAfter;
    for (int slot = 1; slot <= 8; ++slot)
        if (io().isValidSlot(slot))
            slotsAfter.push_back(slot);
    EXPECT_EQ(slotsAfter, slotsBefore);
}

TEST_F(ApplicationCommandsTest, AnOldProjectFromTheMenuIsImportedIntoANewProjectSavedUnderANewName) {
    using namespace orvalin::store;
    using namespace std::string_view_literals;
    start();
    // The sv suffix keeps the zero bytes that begin each line. A string built from a plain literal
    // would stop at the first one, here before any text at all.
    constexpr std::string_view text = "\0\3!format\r\n\0A-KRV01100++\r\n\0Header\r\n\0\r\n\0PART 1 - GENERAL\r\n"sv;
    dir.write("old/01100.MAS", std::string(text));
    dir.write("old/02200.MAS", std::string(text));
    // Two bytes for each header word, all zero. The header has the right size but holds no title,
    // which matters for the title check further down.
    std::string header(2 * kOldHeaderWords, '\0');
    // The resource file shares folder and base name with Spec.prj. The import needs it there: the
    // earlier test without one is refused.
    dir.write("old/Spec.res", writeOldResource("STR#", 1, "strings") +
                                  writeOldResource("HEDR", kOldHeaderResourceId, header));
    std::string image;
    for (auto [number, file] : {std::pair<uint32_t, const char*>{1100, "01100.MAS"}, {2200, "02200.MAS"}}) {
        OldProjectRecord r;
        r.number = number;
        r.fileName = file;
        r.title = "Section " + std::to_string(number);
        r.folder = dir.file("old");
        const auto bytes = writeOldProjectRecord(r);
        // Records are appended back to back with nothing between them, so the two of them make up
        // the whole image and later become two sections.
        image.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::string prj = dir.write("old/Spec.prj", image);

    // The folder named here is not created. The prompt must still start in it, and after the
    // import the setting must have moved on to the folder of the chosen file.
    sysio().settings().ImportKRV1ProjectPath = dir.file("start") + "/";
    std::string promptedIn;
    // Stands in for the file dialog. It notes the folder it was offered and checks the filter, but
    // returns the prepared project whatever it was asked.
    commands().promptOpen = [&](const std::string& folder, const std::string& filter) -> std::optional<std::string> {
        promptedIn = folder;
        EXPECT_NE(filter.find("*.prj"), std::string::npos) << filter;
        return prj;
    };
    const size_t before = frames().size();
    action("actionOpenOld")->trigger();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
    EXPECT_EQ(promptedIn, dir.file("start") + "/");
    EXPECT_EQ(sysio().settings().ImportKRV1ProjectPath, dir.file("old") + "/");
    ASSERT_EQ(frames().size(), before + 1);
    ProjectFrame* f = commands().activeProjectFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->document().kind(), ProjectDocument::kOldProjectKind);
    EXPECT_EQ(f->windowTitle(), "Spec");
    EXPECT_TRUE(f->document().isModified());
    EXPECT_EQ(io().countSections(f->slot()), 2);
    // The header resource was all zero bytes, so this title cannot come from there. It equals the
    // base name of Spec.prj.
    EXPECT_EQ(io().slot(f->slot()).header->titleText(), "Spec");

    // Saving always asks for a new project file; the old files stay as they were.
    savePaths = {dir.file("Imported")};
    // The queued path has no extension, and the file is expected as Imported.spp, so the extension
    // is added on the way. An empty queue afterwards shows that plain Save went through the
    // prompt.
    action("actionSave")->trigger();
    EXPECT_TRUE(savePaths.empty());
    ASSERT_TRUE(std::filesystem::exists(dir.file("Imported.spp")));
    // Compares the old project byte for byte with what was written, so even a rewrite with equal
    // meaning would be noticed.
    EXPECT_EQ(TestFolder::read(prj), image);
    // A separate store reads the file back, so the counts come from disk and not from the
    // program's memory. openProject() hands out the slot, and loadProject() must follow before
    // sections and header are read.
    KRVPIO check;
    int slot = 0;
    ASSERT_EQ(check.openProject(dir.file("Imported.spp"), 1, &slot), 0);
    ASSERT_EQ(check.loadProject(slot), 0);
    EXPECT_EQ(check.countSections(slot), 2);
    EXPECT_EQ(check.slot(slot).header->titleText(), "Spec");
    check.closeProject(slot);
}

TEST_F(ApplicationCommandsTest, SaveAsAndCloseFromTheMenus) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    ProjectFrame* f = frames()[0];
    const int oldSlot = f->slot();
    savePaths = {dir.file("Saved")};
    action("actionSaveAs")->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir.file("Saved.spp")));
    EXPECT_EQ(f->windowTitle(), "Saved.spp");
    EXPECT_EQ(ctx().recentFiles.files().front(), dir.file("Saved.spp"));
    EXPECT_TRUE(io().isValidSlot(f->slot()));
    (void)oldSlot;

    // The slot number is copied before closing, because the frame must not be used once its window
    // has gone.
    const int slot = f->slot();
    action("actionClose")->trigger();
    // Pending events are handled first, so the closed window has left the sub-window list by the
    // time frames() is read.
    QApplication::processEvents();
    EXPECT_TRUE(frames().empty());
    EXPECT_FALSE(io().isValidSlot(slot));
    EXPECT_EQ(ctx().mainWindow->paneText(2), "");
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ApplicationCommandsTest, TheWorkspaceFillsTheListPaneAndItsSwitchesReachIt) {
    struct Panes : ProjectPaneFactory {
        QWidget* makeListView(ProjectFrame& frame) override {
            madeFor.push_back(frame.slot());
            auto* w = new QWidget;
            w->setObjectName("sectionList");
            return w;
        }
        void refreshViews(ProjectFrame& frame, bool refit) override {
            refreshes.push_back({frame.structuredSections, refit});
        }
        std::vector<int> madeFor;
        std::vector<std::pair<int, bool>> refreshes;
    } panes;
    start();
    for (ProjectFrame* other : frames())
        other->close();  // the window the strip's messages go to is the active one
    ctx().panes = &panes;
    ProjectFrame* f = commands().newProject();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(panes.madeFor, std::vector<int>{f->slot()});
    EXPECT_EQ(f->pane(ProjectFrame::Pane::List)->objectName(), "sectionList");
    EXPECT_TRUE(f->hasListView());

    // The boxes start from the preferences, as the frame's switches do.
    const int structured = f->structuredSections;
    // The switches are 0 or 1, and the starting values are read rather than assumed. One click
    // must give 1 minus the old value, so the test holds whatever the preferences say.
    const int byDivision = f->viewByDivision;
    EXPECT_EQ(f->listStrip()->structured()->isChecked(), structured == 1);
    EXPECT_EQ(f->listStrip()->byDivision()->isChecked(), byDivision == 1);
    f->listStrip()->structured()->click();
    EXPECT_EQ(f->structuredSections, 1 - structured);
    f->listStrip()->byDivision()->click();
    EXPECT_EQ(f->viewByDivision, 1 - byDivision);
    // Structured sections refresh as they are; a new grouping fits the columns anew.
    EXPECT_EQ(panes.refreshes, (std::vector<std::pair<int, bool>>{{1 - structured, false}, {1 - structured, true}}));
    f->close();
    // The factory is a local object that dies with the test body, while the application is shut
    // down later by the fixture. The context must let go of the pointer before that.
    ctx().panes = nullptr;
}

// Clearing disables the menu entry, but the list in memory keeps its file until the program ends.
// The effect on the profile is seen only after shutdown(), so the file is read after that call.
TEST_F(ApplicationCommandsTest, ClearRecentFilesKeepsTheMenuButNotTheStoredList) {
    dir.write("profile.ini", "[Recent%20File%20List]\nFile1=/old/a.spp\n");
    start();
    QAction* clear = action("actionClearRecent");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(ctx().recentFiles.files(), std::vector<std::string>{"/old/a.spp"});
    app->shutdown();
    EXPECT_EQ(TestFolder::read(dir.file("profile.ini")).find("/old/a.spp"), std::string::npos);
}

// The main project gets three links: one to its own folder, one that climbs out through "..", and
// one to a file that does not exist. Starting on it must open the first and skip the other two
// without failing.
TEST_F(ApplicationCommandsTest, LinkedProjectsOpenReadOnlyAndBoundOnlyInsideTheLinkingFolder) {
    std::filesystem::create_directories(dir.file("proj"));
    std::filesystem::create_directories(dir.file("outside"));
    const std::string linked = project("proj/Linked.spp", 1);
    project("outside/Secret.spp", 1);
    const std::string main = dir.file("proj/Main.spp");
    std::vector<uint16_t> links;
    {
        orvalin::store::KRVPIO io;
        int s = 0;
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &main, true), 0);
        for (const char* stored : {".\\Linked.spp", "..\\outside\\Secret.spp", "Missing.spp"}) {
            orvalin::store::SectionDescriptor d;
            d.role = orvalin::store::kRoleLink;
            d.type = 7;
            d.kept47 = 0x01;  // relative to the linking project
            // The link target is passed by pointer, so it needs a named string that lives through
            // the call.
            const std::string part1 = stored;
            uint16_t code = 0;
            ASSERT_EQ(io.addSectionBuffer(s, d, &part1, &code, {}, false, nullptr), 0) << stored;
            links.push_back(code);
        }
        io.slot(s).temporary = 0;
        ASSERT_EQ(io.closeProject(s), 0);
    }
    start({main});
    ASSERT_EQ(frames().size(), 1u);
    const int s = frames()[0]->slot();
    // Stays 0 when no other project is open, takes the slot of the first one found, and turns to
    // -1 at a second. The single test for a value above 0 therefore rejects both none and too
    // many.
    int linkedSlot = 0;
    for (int other = 1; other <= 8; ++other)
        if (other != s && io().isValidSlot(other))
            linkedSlot = linkedSlot ? -1 : other;
    ASSERT_GT(linkedSlot, 0) << "exactly the one link inside the project's folder opens";
    EXPECT_EQ(io().slot(linkedSlot).path.value_or(""), linked);
    EXPECT_EQ(io().slot(linkedSlot).openMode, 1);
    EXPECT_EQ(io().slot(linkedSlot).linkRefCount, 1);
    // A section code holds its slot less one in the top 4 bits and the rest in the lower 12. The
    // codes were given out in another store, so the slot part is replaced: code 0x0005 in slot 3
    // becomes 0x2005.
    const auto relink = [&](uint16_t code) { return static_cast<uint16_t>(((s - 1) << 12) | (code & 0x0FFF)); };
    EXPECT_EQ(io().getLinkedSlot(relink(links[0])), static_cast<uint32_t>(linkedSlot));
    frames()[0]->close();
    QApplication::processEvents();
    EXPECT_FALSE(io().isValidSlot(linkedSlot));  // released with the project that linked it
}

TEST_F(ApplicationCommandsTest, ResettingThePreferencesAsksFirst) {
    start();
    auto& s = sysio().settings();
    s.OpenProjectPath = "/somewhere/";
    // The answer has to be queued before the trigger, because the question is asked while the
    // action runs. The reference s stays on the live settings, so both outcomes show through it.
    sink.script(MsgAnswer::Cancel);
    action("actionResetPreferences")->trigger();
    EXPECT_EQ(s.OpenProjectPath, "/somewhere/");
    sink.script(MsgAnswer::Ok);
    action("actionResetPreferences")->trigger();
    EXPECT_EQ(sink.boxes.size(), 2u);
    EXPECT_NE(s.OpenProjectPath, "/somewhere/");
}

TEST_F(ApplicationCommandsTest, AMultiFileSelectionOfAnyLengthComesBackLastChosenFirst) {
    start();
    std::vector<std::string> chosen;
    for (int i = 0; i < 40; ++i)  // far more than 260 characters of names
        chosen.push_back(dir.file("folder/a-long-section-file-name-" + std::to_string(i) + ".mas"));
    commands().promptOpenMany = [&](const std::string&, const std::string&) { return chosen; };
    // The old entry shows that the list is replaced and not added to: 40 files give exactly 40
    // paths. In the second half the 40 paths must vanish again when nothing is chosen.
    std::vector<std::string> paths{"stale"};
    ASSERT_TRUE(commands().promptFileOpenMulti(paths));
    ASSERT_EQ(paths.size(), 40u);
    // The order is reversed: the file numbered 39 comes first and the one numbered 0 last.
    EXPECT_EQ(paths.front(), chosen.back());
    EXPECT_EQ(paths.back(), chosen.front());
    EXPECT_EQ(sysio().settings().MultiFileOpenPath, dir.file("folder") + "/");

    commands().promptOpenMany = [](const std::string&, const std::string&) { return std::vector<std::string>{}; };
    EXPECT_FALSE(commands().promptFileOpenMulti(paths));
    EXPECT_TRUE(paths.empty());
}

TEST_F(ApplicationCommandsTest, TheAutoSavePaneFollowsTheActivePane) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    ProjectFrame* f = frames()[0];
    MainWindow& mw = *ctx().mainWindow;
    io().slot(f->slot()).autoSave = 1;
    // The blank Preview steps clear the text between two other panes, so the ON that follows must
    // have been written anew and cannot be left over.
    const std::pair<ProjectFrame::Pane, const char*> cases[] = {
        {ProjectFrame::Pane::Preview, ""},
        {ProjectFrame::Pane::ListStrip, "AutoSave ON"},
        {ProjectFrame::Pane::Preview, ""},
        {ProjectFrame::Pane::TreeStrip, "AutoSave ON"},
        {ProjectFrame::Pane::Tree, "AutoSave ON"},
    };
    for (const auto& [pane, text] : cases) {
        SCOPED_TRACE(static_cast<int>(pane));
        f->showAutoSaveState(pane);
        EXPECT_EQ(mw.paneText(2), text);
    }
    // Activating a pane leaves the columns as they are.
    f->resize(1100, 400);
    // The resize has to settle before the widths are taken, or the layout change it causes would
    // be mistaken for an effect of activating a pane.
    QApplication::processEvents();
    const ColumnWidths before = f->columnWidths();
    for (auto pane : {ProjectFrame::Pane::Tree, ProjectFrame::Pane::List, ProjectFrame::Pane::Preview,
                      ProjectFrame::Pane::ListStrip}) {
        SCOPED_TRACE(static_cast<int>(pane));
        f->showAutoSaveState(pane);
        QApplication::processEvents();
        EXPECT_EQ(f->columnWidths(), before);
    }
}

TEST_F(ApplicationCommandsTest, AnEditorResultForAProjectWithoutAListIsStoredAllTheSame) {
    start();
    const std::string path = project("Job.spp", 1);
    ProjectFrame* f = commands().openDocumentFile(path);
    ASSERT_NE(f, nullptr);
    const uint16_t code = orvalin::store::makeCodenum(f->slot(), 1, 1);
    std::string work;
    // The check-out fills work with the path of a working file. Storing the edit must later remove
    // both that file and the work data kept for the code.
    ASSERT_EQ(io().checkOutSection(code, work, false, 1), 0);
    // The editor closed with its edit: no list view takes it, the store does.
    ASSERT_EQ(ctx().mainWindow->send({MessageId::EditorClosed, 2, code, {}}), 0);
    EXPECT_EQ(io().getSectionWorkData(code), nullptr);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_TRUE(io().sectionEntry(code).isStamped());
    // The project began with one section. The checked-out entry stays, now stamped, and the stored
    // edit brings the count to 2.
    EXPECT_EQ(io().countSections(f->slot()), 2);
    f->close();
}

TEST_F(ApplicationCommandsTest, ThePropertySheetsOpenFromTheFileMenu) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    const int slot = frames()[0]->slot();
    // The action blocks in a modal dialog, so the timer is set up first and fires inside the
    // dialog's own event loop. There it fills in the sheet and accepts it, which lets trigger()
    // return.
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<orvalin::shell::properties::ProjectPropertySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->generalPage()->findChild<QLineEdit*>("edit1175")->setText("Clinic");
        sheet->accept();
    });
    action("actionProjectProperties")->trigger();
    EXPECT_EQ(io().slot(slot).header->titleText(), "Clinic");
    EXPECT_NE(io().slot(slot).headerDirty, 0);

    const int retired = sysio().settings().ViewRetiredSections;
    QTimer::singleShot(0, [] {
        auto* sheet = qobject_cast<orvalin::shell::properties::SystemPropertySheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        sheet->preferencePage(orvalin::shell::properties::PreferencePage::ListTree)
            ->findChild<QCheckBox*>("check1018")
            ->click();
        sheet->accept();
    });
    action("actionSystemPreferences")->trigger();
    // The click flips the box from whatever state it had, so the expected value is the opposite of
    // the one read before, and the test does not depend on the default.
    EXPECT_EQ(sysio().settings().ViewRetiredSections, retired ? 0 : 1);
}

TEST_F(ApplicationCommandsTest, EveryShortcutBelongsToOneAction) {
    start();
    // Two project windows are open on purpose: a shortcut that each window registered for itself
    // would show up here with two owners.
    ASSERT_NE(commands().newProject(), nullptr);
    ASSERT_EQ(frames().size(), 2u);
    // Every action of the main window, its menus, toolbar and project windows.
    std::map<QString, QStringList> owners;
    // The search goes through all descendants of the main window. Each key sequence is keyed by
    // its text form, so the same keys set in different places meet in one entry.
    for (QAction* a : ctx().mainWindow->findChildren<QAction*>())
        for (const QKeySequence& keys : a->shortcuts())
            owners[keys.toString()].push_back(a->objectName().isEmpty() ? a->text() : a->objectName());
    EXPECT_FALSE(owners.empty());
    for (const auto& [keys, actions] : owners)
        EXPECT_EQ(actions.size(), 1) << keys.toStdString() << ": " << actions.join(", ").toStdString();
    // Ctrl+W is File > Close.
    ASSERT_EQ(owners.count(QKeySequence(Qt::CTRL | Qt::Key_W).toString()), 1u);
    EXPECT_EQ(owners[QKeySequence(Qt::CTRL | Qt::Key_W).toString()], QStringList{"actionClose"});
}

TEST_F(ApplicationCommandsTest, TheMainWindowsTitleNamesTheActiveProjectInEveryState) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    MainWindow& mw = *ctx().mainWindow;
    mw.show();
    ProjectFrame* first = frames()[0];
    const std::string path = project("Job.spp", 1);
    ProjectFrame* second = commands().openDocumentFile(path);
    ASSERT_NE(second, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(mw.windowTitle(), "Job.spp - KRV-Edit Professional");

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* title;
    };
    // Each step starts from the state the previous one left, so their order cannot be changed
    // freely. "Saved as", for instance, renames the second project because the step before made it
    // active. Qt can merge a maximised sub-window's title into the main window's, yet the title
    // must read the same in that state.
    const Step steps[] = {
        {"other window", [&] { mw.mdiArea()->setActiveSubWindow(first); }, "NewProject - KRV-Edit Professional"},
        {"maximised", [&] { first->showMaximized(); }, "NewProject - KRV-Edit Professional"},
        {"restored", [&] { first->showNormal(); }, "NewProject - KRV-Edit Professional"},
        {"back", [&] { mw.mdiArea()->setActiveSubWindow(second); }, "Job.spp - KRV-Edit Professional"},
        {"saved as", [&] {
             savePaths = {dir.file("Renamed")};
             action("actionSaveAs")->trigger();
         }, "Renamed.spp - KRV-Edit Professional"},
        {"all closed", [&] { mw.mdiArea()->closeAllSubWindows(); }, "KRV-Edit Professional"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        QApplication::processEvents();
        EXPECT_EQ(mw.windowTitle().toStdString(), s.title);
    }
}

TEST_F(ApplicationCommandsTest, TheWindowMenuListsTheProjectWindowsAndBringsOneForward) {
    start();
    ASSERT_EQ(frames().size(), 1u);
    ProjectFrame* first = frames()[0];
    ProjectFrame* second = commands().openDocumentFile(project("Job.spp", 1));
    ASSERT_NE(second, nullptr);
    MainWindow& mw = *ctx().mainWindow;
    // The entries are read only after an explicit refresh. The closing part refreshes again and
    // looks the actions up anew instead of keeping the earlier pointers.
    mw.refreshWindowList();
    QAction* one = action("actionWindow1");
    QAction* two = action("actionWindow2");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->text(), "&1 NewProject");
    EXPECT_EQ(two->text(), "&2 Job.spp");
    EXPECT_TRUE(two->isChecked());
    EXPECT_FALSE(one->isChecked());
    // The window hidden behind the other comes forward, also from a minimised state.
    first->showMinimized();
    one->trigger();
    EXPECT_EQ(mw.mdiArea()->activeSubWindow(), first);
    EXPECT_FALSE(first->isMinimized());
    // A closed window leaves the list.
    second->close();
    QApplication::processEvents();
    mw.refreshWindowList();
    EXPECT_EQ(action("actionWindow2"), nullptr);
    EXPECT_EQ(action("actionWindow1")->text(), "&1 NewProject");
}

TEST_F(ApplicationCommandsTest, PrintSetupChoosesPrinterAndPageFromTheDefaultPrinterAndPrintsNothing) {
    start();
    // The callback holds this list by reference, so filling it later changes what the next setup
    // sees. The same goes for answer, which is exchanged between runs.
    QStringList installed;
    commands().installedPrinters = [&] { return installed; };
    commands().defaultPrinter = [] { return QString("Plotter"); };
    int runs = 0;
    std::function<bool(PrintSetupDialog&)> answer;
    commands().runPrintSetup = [&](PrintSetupDialog& d) {
        ++runs;
        return answer(d);
    };

    // No printer: nothing to choose from.
    action("actionPrintSetup")->trigger();
    // With no printer the dialog must not run at all; answer is still empty here, and calling it
    // would throw.
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "The default printer is unavailable.");

    installed = {"Office", "Plotter"};
    answer = [](PrintSetupDialog& d) {
        // It opens on the default printer, named as such, and has no Print button.
        EXPECT_EQ(d.printerBox()->currentText(), "Plotter (default printer)");
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
            EXPECT_FALSE(b->text().remove('&').startsWith("Print")) << b->text().toStdString();
        // Index 0 is Office, the printer that is not the default, and the second radio button is
        // landscape. Both differ from the opening state or its printer, so the choice below shows
        // what was picked.
        d.printerBox()->setCurrentIndex(0);
        d.findChild<QComboBox*>("pageSize")->setCurrentText(QPageSize::name(QPageSize::A4));
        d.findChildren<QRadioButton*>().at(1)->setChecked(true);
        return true;
    };
    action("actionPrintSetup")->trigger();
    const PrintSetupChoice chosen{"Office", QPageSize::A4, QPageLayout::Landscape};
    EXPECT_EQ(commands().printSetupChoice(), chosen);

    // The next setup opens on the chosen printer; a cancel keeps the choice.
    answer = [](PrintSetupDialog& d) {
        // The name comes without the default mark, since Plotter is still the default. Another
        // printer is then selected before cancelling, so a cancel that stored its state would be
        // caught.
        EXPECT_EQ(d.printerBox()->currentText(), "Office");
        d.printerBox()->setCurrentIndex(1);
        return false;
    };
    action("actionPrintSetup")->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(commands().printSetupChoice(), chosen);
    EXPECT_EQ(sink.boxes.size(), 1u);
}

TEST_F(ApplicationCommandsTest, TheMessagePaneShowsOnlyTheLastActionsResult) {
    start();
    MainWindow& mw = *ctx().mainWindow;
    mw.show();
    // Whatever the user starts next in the window takes the old message away.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, {});
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
    // Each way of starting something sends its event directly to the widget and returns when it
    // has been handled. The events stay owned by the test and can be sent again.
    const std::pair<const char*, std::function<void()>> starts[] = {
        {"menu bar click", [&] { QCoreApplication::sendEvent(mw.menuBar(), &press); }},
        {"click in a project", [&] { QCoreApplication::sendEvent(frames()[0]->pane(ProjectFrame::Pane::Tree), &press); }},
        {"key", [&] { QCoreApplication::sendEvent(mw.mdiArea(), &key); }},
        {"shortcut", [&] { QCoreApplication::sendEvent(mw.mdiArea(), &shortcut); }},
    };
    for (const auto& [what, act] : starts) {
        SCOPED_TRACE(what);
        mw.onStatusMessage("Word 97-2003 document");
        act();
        EXPECT_EQ(mw.paneText(0), "");
    }

    // A finished save says so.
    savePaths = {dir.file("Renamed")};
    action("actionSaveAs")->trigger();
    EXPECT_EQ(mw.paneText(0), "Project saved as " + dir.file("Renamed.spp") + ".");
    QCoreApplication::sendEvent(mw.menuBar(), &press);
    EXPECT_EQ(mw.paneText(0), "");
    // Marks the project as changed, so that the save which follows has something to write.
    io().slot(frames()[0]->slot()).headerDirty = 1;
    commands().saveActive();
    EXPECT_EQ(mw.paneText(0), "Project Renamed.spp saved.");
    // A cancelled one leaves nothing behind.
    QCoreApplication::sendEvent(mw.menuBar(), &press);
    // The one queued path was used by the first Save As, so this prompt returns nothing and counts
    // as cancelled.
    action("actionSaveAs")->trigger();
    EXPECT_EQ(mw.paneText(0), "");
}

TEST_F(ApplicationCommandsTest, AFinishedSaveSaysSoInFrench) {
    // The /f argument switches the program to French, so the same save as in the previous test
    // reports in that language.
    start({"/f"});
    savePaths = {dir.file("Devis")};
    action("actionSaveAs")->trigger();
    EXPECT_EQ(ctx().mainWindow->paneText(0), "Projet enregistré sous " + dir.file("Devis.spp") + ".");
}

// File > Open used to start in the program's private temporary folder, the
// default of a folder never chosen.
TEST_F(ApplicationCommandsTest, OpenStartsInTheProjectsFolderOfTheDocuments) {
    start();
    std::filesystem::create_directories(dir.file("docs/KRV-Edit Projects"));
    sysio().settings().documentsFolder = dir.file("docs") + "/";
    std::vector<std::string> asked;
    // Notes each folder it is offered and then cancels, so both menu entries can be asked in turn
    // without opening anything. The import entry must start in the same folder as the plain one.
    commands().promptOpen = [&](const std::string& folder, const std::string&) -> std::optional<std::string> {
        asked.push_back(folder);
        return std::nullopt;
    };
    action("actionOpen")->trigger();
    action("actionOpenOld")->trigger();
    const std::string projects = dir.file("docs/KRV-Edit Projects/");
    EXPECT_EQ(asked, (std::vector<std::string>{projects, projects}));
}

// A file of which nothing could be read opens read-only with its warning
// and stays out of the recent-file list.
TEST_F(ApplicationCommandsTest, AProjectOfWhichNothingCouldBeReadStaysOutOfTheRecentList) {
    start();
    const std::string whole = TestFolder::read(project("Whole.spp", 70));
    // Makes sure the cut below really shortens the file. With fewer sections the whole project
    // might fit into 5000 bytes and open undamaged.
    ASSERT_GT(whole.size(), 5000u);
    const std::string cut = dir.write("Cut.spp", whole.substr(0, 5000));
    ProjectFrame* f = commands().openDocumentFile(cut);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->document().writable());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text.rfind("KRV-3 Project: Errors were detected while reading section data", 0), 0u);
    const std::vector<std::string> recent = ctx().recentFiles.files();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), cut), recent.end());
    f->close();
}

// A linked project's file swapped for a link to a project outside the
// linking project's folder while the links are opened is never opened
// through the link: the name used to be checked and then opened again.
TEST(LinkedProjects, ALinkedProjectSwappedForALinkIsNeverOpenedFromOutside) {
    TestFolder dir;
    // Builds a closed project whose title identifies it, with a link section when link is not
    // empty. The title is what the loop below uses to tell the two candidates apart.
    auto makeProject = [&](const std::string& name, const std::string& title, const std::string& link) {
        orvalin::store::KRVPIO io;
        int s = 0;
        const std::string path = dir.file(name);
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        io.slot(s).header->setTitle(title);
        io.slot(s).headerDirty = 1;
        if (!link.empty()) {
            orvalin::store::SectionDescriptor d;
            d.role = orvalin::store::kRoleLink;
            d.type = 7;
            d.kept47 = 0x01;  // relative to the linking project
            uint16_t code = 0;
            EXPECT_EQ(io.addSectionBuffer(s, d, &link, &code, {}, false, nullptr), 0);
        }
        io.slot(s).temporary = 0;
        EXPECT_EQ(io.closeProject(s), 0);
        return path;
    };
    std::filesystem::create_directories(dir.file("proj"));
    std::filesystem::create_directories(dir.file("outside"));
    const std::string secret = makeProject("outside/Secret.spp", "Secret", "");
    // The bytes of the genuine linked project are kept, so the swapper can put the real file back
    // under that name.
    const std::string linkedBytes = TestFolder::read(makeProject("proj/Linked.spp", "Linked", ""));
    const std::string main = makeProject("proj/Main.spp", "Main", "Linked.spp");

    orvalin::store::KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.openProject(main, 1, &s), 0);
    ASSERT_EQ(io.loadProject(s), 0);
    // Created only after the main project is loaded, so the main project itself is read
    // undisturbed. It is also destroyed before the folder it works in.
    orvalin::testing::LinkSwapper swapper(dir.file("proj/Linked.spp"), secret, linkedBytes);
    int linked = 0;
    int leaked = 0;
    // Repeats the opening up to 400 times to meet different moments of the swap, and stops at the
    // first leak, which already decides the test.
    for (int round = 0; round < 400 && leaked == 0; ++round) {
        openLinkedProjects(io, s);
        for (int other = 1; other <= orvalin::store::kSlotCount; ++other) {
            if (other == s || !io.isValidSlot(other))
                continue;
            // The title is read from the file's contents, so it shows which project was really
            // opened, whatever path it was opened under.
            const std::string title = io.slot(other).header->titleText();
            linked += title == "Linked";
            leaked += title == "Secret";
        }
        // Releases the links after each round, so the next round has to open the file again and
        // does not find it still loaded.
        io.releaseLinkedProjects(s);
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(linked, 0);  // the race ran: the project was opened where it was a file
}
