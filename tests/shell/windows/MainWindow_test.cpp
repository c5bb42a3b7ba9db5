#include "shell/windows/MainWindow.h"

#include "tests/shell/FakeServices.h"
#include "shell/app/EditorConversation.h"
#include "shell/windows/MainWindowEditorEvents.h"
#include "platform/Process.h"
#include "tests/support/StandInEditors.h"
#include "tests/support/TestFolder.h"
#include "workspace/editing/TDDEClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include "shell/windows/editormessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace orvalin::shell;
using namespace orvalin::shell::testing;

namespace {

// Records what the main window passes to a project view. Setting wrapper makes it pose as a
// wrapper project, for which closing an editor also writes the section file back and disconnecting
// also closes the project.
struct FakeView : ProjectViewLink {
    void onEditorCommand(int command, uint16_t code, EditorDocumentLink* doc, uint32_t value) override {
        calls.push_back({command, code, doc, value});
    }
    bool isWrapperProject() const override { return wrapper; }
    void writeBackSectionFile(uint16_t code) override { writtenBack.push_back(code); }
    void closeProjectDocument() override { ++projectClosed; }
    void updateEditorViews() override { ++followed; }
    struct Call {
        int command;
        uint16_t code;
        EditorDocumentLink* doc;
        uint32_t value;
    };
    std::vector<Call> calls;
    bool wrapper = false;
    std::vector<uint16_t> writtenBack;
    int projectClosed = 0;
    int followed = 0;
};

// Keeps the list switches in a map and counts the other calls, so a test can tell a re-fit from a
// plain refresh.
struct FakeProjectWindow : ProjectWindowLink {
    bool hasListView() const override { return listView; }
    // A switch that was never set reads as 0, so setting it to 1 counts as a change.
    int listSwitch(int which) const override { return switches.count(which) ? switches.at(which) : 0; }
    void setListSwitch(int which, int value) override { switches[which] = value; }
    void markViewersForRefit() override { ++refits; }
    void refreshViews() override { ++refreshes; }
    bool headerDesignerTakeChanges() override {
        ++designerUpdates;
        return true;
    }
    bool listView = true;
    std::map<int, int> switches;
    int refits = 0, refreshes = 0, designerUpdates = 0;
};

// Maps slots to views. A slot missing from the map stands for a project without a window, which is
// how the tests reach the store-level path.
struct FakeWorkspace : WorkspaceLink {
    ProjectViewLink* findProjectView(int slot) override {
        auto it = views.find(slot);
        return it == views.end() ? nullptr : it->second;
    }
    ProjectWindowLink* activeProjectWindow() override { return active; }
    void applyEditorCommand(int command, uint16_t code, uint32_t value) override {
        // The value is not recorded, so tests on this path can compare only command and code.
        storeLevel.push_back({command, code});
    }
    std::map<int, ProjectViewLink*> views;
    ProjectWindowLink* active = nullptr;
    std::vector<std::pair<int, uint16_t>> storeLevel;
};

// Section codes of slot 2 (bits 12-14 = 1).
constexpr uint16_t kOld = 0x1001;
// The slot is one more than bits 12-14: 0x1002 holds 1 there and belongs to slot 2, 0x2001 to slot
// 3, 0x5001 to slot 6.
constexpr uint16_t kNew = 0x1002;
constexpr uint16_t kOther = 0x1003;

// Sets up one open project in slot 2 with a view and an active window. The main window is not
// created here, so a test can first fill the profile and the store.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : ctx(services) {
        // The context takes ownership of store and profile; the raw pointers are kept so that
        // tests can reach the fakes, and are valid as long as ctx is.
        auto s = std::make_unique<FakeStore>(services.log);
        store = s.get();
        ctx.store = std::move(s);
        auto p = std::make_unique<MemoryProfile>();
        profile = p.get();
        ctx.profile = std::move(p);
        ctx.workspace = &workspace;
        store->inUse[2] = true;
        // Section code and type. Only kOther has type 6, the type the ready-to-print fallback
        // looks for.
        store->sections = {{kOld, 0}, {kNew, 0}, {kOther, 6}};
        workspace.views[2] = &view;
        workspace.active = &projectWindow;
    }
    void makeWindow() {
        window = std::make_unique<MainWindow>(ctx);
        // Records each wait instead of sleeping, so the two-second fallback runs at once and its
        // length can be checked.
        window->setWaitFunction([this](int ms) { waits.push_back(ms); });
    }
    long send(MessageId id, uint32_t w, uint32_t l, std::string text = {}) {
        return window->send({id, w, l, std::move(text)});
    }

    // Members are destroyed in reverse order, so the window goes before the context and the fakes
    // it points to.
    FakeServices services;
    AppContext ctx;
    FakeStore* store = nullptr;
    MemoryProfile* profile = nullptr;
    FakeWorkspace workspace;
    FakeView view;
    FakeProjectWindow projectWindow;
    std::unique_ptr<MainWindow> window;
    std::vector<int> waits;
};

}  // namespace

TEST_F(MainWindowTest, EditorClosedGoesToTheViewOrTheStoreLevelWorker) {
    makeWindow();
    view.wrapper = true;
    // The first number is the command and the second the section code, and both must arrive
    // unchanged, with no document.
    send(MessageId::EditorClosed, 2, kOld);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].command, 2);
    EXPECT_EQ(view.calls[0].code, kOld);
    EXPECT_EQ(view.calls[0].doc, nullptr);
    EXPECT_EQ(view.writtenBack, std::vector<uint16_t>{kOld});
    // Slot 3 has no project window.
    send(MessageId::EditorClosed, 5, 0x2001);
    EXPECT_EQ(workspace.storeLevel, (std::vector<std::pair<int, uint16_t>>{{5, 0x2001}}));
}

TEST_F(MainWindowTest, EditorDisconnectedClosesTheDocumentOpenedOrHeldUnderTheCode) {
    // The document was opened as kOld and is now held as kNew, so a report under either code must
    // find it.
    FakeEditorDoc first(kOld, kNew, kOld);
    store->docs[kNew] = &first;
    makeWindow();
    send(MessageId::EditorDisconnected, 0, kOld);  // code at open
    EXPECT_EQ(first.closed, 1);
    send(MessageId::EditorDisconnected, 0, kNew);  // current code
    EXPECT_EQ(first.closed, 2);
    // No document is held under kOther, neither as its code at open nor as its current one, so
    // there is nothing to close.
    EXPECT_FALSE(window->closeSectionEditor(kOther));
    view.wrapper = true;
    send(MessageId::EditorDisconnected, 0, kNew);
    EXPECT_EQ(view.projectClosed, 1);
    // Without a project window nothing happens.
    send(MessageId::EditorDisconnected, 0, 0x3001);
    EXPECT_EQ(first.closed, 3);
}

TEST_F(MainWindowTest, ViewDestroyedClearsTheMarkOnlyForAnOpenSlot) {
    makeWindow();
    send(MessageId::EditorViewDestroyed, 0, kOld);
    // The top bit marks a code that is no section, even though the remaining bits would name the
    // open slot 2.
    send(MessageId::EditorViewDestroyed, 0, 0x8000 | kOld);  // no section
    send(MessageId::EditorViewDestroyed, 0, 0x5001);         // slot 6 not open
    EXPECT_EQ(store->cleared, std::vector<uint16_t>{kOld});
}

TEST_F(MainWindowTest, StatusMessagesAndPanes) {
    makeWindow();
    send(MessageId::StatusMessage, 1, 0, "Saving...");
    EXPECT_EQ(window->paneText(0), "Saving...");
    // With 0 as the first number, the second is the number of a string to look up, and the text of
    // the message is not used.
    send(MessageId::StatusMessage, 0, 203);
    EXPECT_EQ(window->paneText(0), orvalin::platform::numberedStrings().text(203));
    send(MessageId::StatusPane1, 0, 0, "KRV layout");
    send(MessageId::StatusPane2, 0, 0, "Auto-save");
    send(MessageId::StatusPane3, 0, 0, "");
    EXPECT_EQ(window->paneText(1), "KRV layout");
    EXPECT_EQ(window->paneText(2), "Auto-save");
    EXPECT_EQ(window->paneText(3), "");
    // The window is the program's message sink.
    window->statusString(204);
    EXPECT_EQ(window->paneText(0), orvalin::platform::numberedStrings().text(204));
}

TEST_F(MainWindowTest, SaveAfterAnEarlierSaveReachesTheDocumentsCurrentCode) {
    // The editor still uses the code at open as its topic.
    FakeEditorDoc doc(kOld, kNew, kOld);
    store->docs[kNew] = &doc;
    makeWindow();
    // The topic is read as a hexadecimal section code, so "00001001" is kOld. The store holds the
    // document under kNew, and that is the code the view must receive.
    EditorCommandWords w = packEditorCommand(1, "0012660010", "00001001");
    send(MessageId::EditorCommand, w.wParam, w.lParam);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].command, 1);
    EXPECT_EQ(view.calls[0].code, kNew);
    EXPECT_EQ(view.calls[0].doc, &doc);
    // The data splits into 0012, 660 and 010. The low word is 660 (0x0294), the next byte 12
    // (0x0C) and the top byte 10 (0x0A).
    EXPECT_EQ(view.calls[0].value, 0x0A0C0294u);
}

TEST_F(MainWindowTest, EditorCommandsDispatch) {
    FakeEditorDoc fresh(kOld, kOld);  // not saved yet: no code before first save
    store->docs[kOld] = &fresh;
    makeWindow();
    struct Case {
        int n;
        int command;  // forwarded command, -1 none
        bool withDoc;
    };
    // Only commands 1 to 3 are forwarded to the view; 4, 5 and 0 must leave it untouched.
    const Case cases[] = {{1, 1, false}, {2, 2, false}, {3, 3, false}, {4, -1, false}, {5, -1, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        view.calls.clear();
        EditorCommandWords w = packEditorCommand(c.n, "0001", "1001");
        send(MessageId::EditorCommand, w.wParam, w.lParam);
        if (c.command < 0) {
            EXPECT_TRUE(view.calls.empty());
            continue;
        }
        ASSERT_EQ(view.calls.size(), 1u);
        EXPECT_EQ(view.calls[0].command, c.command);
        EXPECT_EQ(view.calls[0].code, kOld);
        // The document was not saved before, so it is not passed along even though it is held
        // under this very code.
        EXPECT_EQ(view.calls[0].doc, nullptr);
    }
    // A slot without a project window drops the report.
    view.calls.clear();
    // 0x4001 holds 4 in bits 12-14, which is slot 5, and the workspace has no view for it.
    EditorCommandWords w = packEditorCommand(1, "0001", "4001");
    send(MessageId::EditorCommand, w.wParam, w.lParam);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(MainWindowTest, ReadyToPrintFallsBackToATypeSixSectionAfterTwoSeconds) {
    FakeEditorDoc printing(kOther, kOther);
    store->docs[kOther] = &printing;
    makeWindow();
    // The report names kOld, under which no document is held. After the wait the window falls back
    // to the open document whose section has type 6.
    EditorCommandWords w = packEditorCommand(6, "0001", "1001");
    send(MessageId::EditorCommand, w.wParam, w.lParam);
    EXPECT_EQ(waits, std::vector<int>{2000});
    // The document is released with the code from the report, not with its own code kOther.
    EXPECT_EQ(printing.released, std::vector<uint16_t>{kOld});
    EXPECT_TRUE(view.calls.empty());

    // With no such document (or one without a view) nothing happens: an
    // unmatched report is no discard of the section's edit.
    printing.view = false;
    send(MessageId::EditorCommand, w.wParam, w.lParam);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(printing.released.size(), 1u);
}

TEST_F(MainWindowTest, ReadyToPrintIsPostedAndRunsFromTheEventLoop) {
    FakeEditorDoc printing(kOther, kOther);
    store->docs[kOther] = &printing;
    makeWindow();
    EditorCommandWords w = packEditorCommand(6, "0001", "1001");
    window->post({MessageId::EditorCommand, w.wParam, w.lParam, {}});
    // Posting only queues the message, so nothing may have happened until the event loop runs.
    EXPECT_TRUE(printing.released.empty());
    QApplication::processEvents();
    EXPECT_EQ(printing.released.size(), 1u);
}

TEST_F(MainWindowTest, PrintedPageCountGoesToTheSeriesEntryNamedByThePageWidthField) {
    // Three cases: kOld has a series of three entries, kNew an empty one, and kOther none at all.
    store->series[kOld] = {0x1010, 0x1011, 0x1012};
    store->series[kNew] = {};
    makeWindow();
    auto report = [&](const char* data, const char* topic) {
        EditorCommandWords w = packEditorCommand(7, data, topic);
        send(MessageId::EditorCommand, w.wParam, w.lParam);
    };
    // The first four digits are the page count and the next three the position, counted from 1:
    // 0009 and 002 give 9 pages to the second entry, 0x1011.
    report("0009002000", "1001");  // position 2
    report("0004000000", "1001");  // position 0: outside the series
    report("0004004000", "1001");  // position 4: outside the series
    report("0005", "1002");        // empty list: the section itself
    report("0006", "1003");        // no series list: nothing
    EXPECT_EQ(store->pageCounts, (std::map<uint16_t, int>{{0x1011, 9}, {kNew, 5}}));
}

TEST_F(MainWindowTest, ListOptionsChangedSetsSwitchesAndRefreshes) {
    makeWindow();
    projectWindow.switches[1] = 0;
    send(MessageId::ListOptionsChanged, 1, 1);  // changed: re-fit
    send(MessageId::ListOptionsChanged, 1, 1);  // same value: no re-fit
    send(MessageId::ListOptionsChanged, 2, 1);  // structured: never re-fits
    send(MessageId::ListOptionsChanged, 4, 1);
    send(MessageId::ListOptionsChanged, 0, 0);  // refresh only
    // Two of the five messages re-fit: switch 1 going from 0 to 1, and switch 4, which was never
    // set and so also changes from 0. All five refresh.
    EXPECT_EQ(projectWindow.refits, 2);
    EXPECT_EQ(projectWindow.refreshes, 5);
    EXPECT_EQ(projectWindow.switches, (std::map<int, int>{{1, 1}, {2, 1}, {4, 1}}));
    // Without a list view the message is dropped entirely, so the count of refreshes stays at 5.
    projectWindow.listView = false;
    send(MessageId::ListOptionsChanged, 0, 0);
    EXPECT_EQ(projectWindow.refreshes, 5);
}

TEST_F(MainWindowTest, HeaderChangeReachesTheDesignerOfTheActiveProject) {
    makeWindow();
    send(MessageId::ProjectHeaderChanged, 0, 2);
    EXPECT_EQ(projectWindow.designerUpdates, 1);
    workspace.active = nullptr;
    send(MessageId::ProjectHeaderChanged, 0, 2);
    EXPECT_EQ(projectWindow.designerUpdates, 1);
}

TEST_F(MainWindowTest, LineLengthQueryAnswersFromTheProjectFormat) {
    // The top bit of the width is a flag. It must be masked off before the query, which therefore
    // sees 660.
    store->formats[2] = {0x8000 | 660, 11, "Courier New"};
    makeWindow();
    EXPECT_EQ(send(MessageId::QueryLineLength, 0, 2), 72);
    EXPECT_EQ(services.lineQuery, "660/11/Courier New");
    // Slot 0, slots that are not open and a number far out of range are all answered with -1.
    for (uint32_t slot : {0u, 3u, 9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(send(MessageId::QueryLineLength, 0, slot), -1);
    }
}

TEST_F(MainWindowTest, PlacementRestoresMaximisedOverTheSavedRectangle) {
    profile->user[{"Settings", "WindowPos"}] = "10,20,700,500";
    profile->user[{"Settings", "WindowMaximised"}] = "1";
    makeWindow();
    window->restoreWindowPlacement(ShowCommand::Normal);
    EXPECT_TRUE(window->isMaximized());
    // The saved text holds left, top, right and bottom, not a size: 700 - 10 is 690 wide and 500 -
    // 20 is 480 high.
    EXPECT_EQ(window->normalGeometry(), QRect(10, 20, 690, 480));
    window->close();
    EXPECT_EQ(profile->readText("Settings", "WindowMaximised"), "1");
    // Closing a maximised window writes back the normal rectangle, not the one that fills the
    // screen.
    EXPECT_EQ(profile->readText("Settings", "WindowPos"), "10,20,700,500");
}

TEST_F(MainWindowTest, UnusablePlacementFallsBackToTheDefault) {
    // In turn: a rectangle far off the screen, one whose right edge lies left of its left edge,
    // text without numbers, and too few numbers.
    const char* cases[] = {"5000,5000,6000,6000", "100,100,50,500", "garbage", "1,2"};
    for (const char* pos : cases) {
        SCOPED_TRACE(pos);
        profile->user[{"Settings", "WindowPos"}] = pos;
        profile->user.erase({"Settings", "WindowMaximised"});
        // A new window for each case, since closing the one before has written its own placement
        // to the profile.
        makeWindow();
        window->restoreWindowPlacement(ShowCommand::Normal);
        PlacementRect d = window->defaultPlacement();
        EXPECT_FALSE(window->isMaximized());
        EXPECT_EQ(window->geometry(), QRect(int(d.left), int(d.top), int(d.width()), int(d.height())));
        window->close();
        EXPECT_EQ(profile->readText("Settings", "WindowMaximised"), "0");
    }
}

// The saved maximised state must not override the command to stay hidden.
TEST_F(MainWindowTest, HiddenShowCommandKeepsTheWindowHidden) {
    profile->user[{"Settings", "WindowMaximised"}] = "1";
    makeWindow();
    window->restoreWindowPlacement(ShowCommand::Hide);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AnEditorRunsReportsBecomeTheMainWindowsMessages) {
    FakeEditorDoc printing(kOther, kOther);
    store->docs[kOther] = &printing;
    makeWindow();
    MainWindowEditorEvents events(*window);
    std::vector<int> handled;
    QObject::connect(window.get(), &MainWindow::messageHandled, [&](int id) { handled.push_back(id); });
    const EditorCommandWords save = packEditorCommand(1, "0012660010", "00001001");
    // The last argument chooses the route: false handles the report at once, true posts it for the
    // event loop.
    events.editorCommand(save.wParam, save.lParam, false);
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].command, 1);
    const EditorCommandWords ready = packEditorCommand(6, "0001", "00001001");
    events.editorCommand(ready.wParam, ready.lParam, true);
    EXPECT_TRUE(printing.released.empty());  // posted: waits for the event loop
    QApplication::processEvents();
    EXPECT_EQ(printing.released.size(), 1u);
    events.editorViewDestroyed(kOld);
    events.editorClosed(5, kOld);
    EXPECT_EQ(view.calls.back().command, 5);
    events.editorDisconnected(kOther);
    EXPECT_EQ(printing.closed, 1);
    // The identifiers come in the order of handling: both editor commands as 109, then view
    // destroyed as 102, closed as 100 and disconnected as 101.
    EXPECT_EQ(handled, (std::vector<int>{109, 109, 102, 100, 101}));
}

TEST_F(MainWindowTest, TheEditorConversationReportsToTheMainWindow) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs under dbus-run-session";
    makeWindow();
    EditorConversation conversation;
    conversation.attach(*window);
    orvalin::testing::TestFolder dir;
    const orvalin::testing::StandInEditorsStopper stopper{dir.file("stand-ins.pid")};
    orvalin::platform::Process editor = orvalin::platform::Process::start(
        orvalin::testing::kStandInEditor, {"--pid-file", stopper.pidFile, dir.write("none.spd", "")});
    ASSERT_TRUE(editor.started());
    QElapsedTimer t;
    t.start();
    // The process has started before its service name is on the bus, and connecting needs the
    // name, so the test waits up to 5 seconds for it.
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.hwx.KRVE2000") && t.elapsed() < 5000)
        QApplication::processEvents();
    orvalin::workspace::TDDEClient& client = conversation.client();
    // The topic is the section code in hexadecimal, so the report sent on it below comes out as
    // kOld.
    ASSERT_EQ(client.addConversation("00001001"), 1);
    ASSERT_EQ(client.connect("00001001"), 1);
    QDBusMessage advise = QDBusMessage::createMethodCall("org.hwx.KRVE2000", "/org/hwx/KRVE2000/Test",
                                                         "org.hwx.KRVE2000.Test", "Advise");
    advise << QString("/DOSAVE") << QString("0012660010");
    ASSERT_EQ(QDBusConnection::sessionBus().call(advise).type(), QDBusMessage::ReplyMessage);
    t.restart();
    while (view.calls.empty() && t.elapsed() < 5000)
        QApplication::processEvents();
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].command, 1);
    EXPECT_EQ(view.calls[0].code, kOld);
    EXPECT_EQ(view.calls[0].value, 0x0A0C0294u);
    editor.terminate();
    editor.wait();
}
