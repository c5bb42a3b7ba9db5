/*
 * Lets a test open a section in a separate editor process and watch both directions of the talk.
 * SetUp builds the folder, the environment and a project with one section, then makeEditing joins
 * client, router and editing operations. A test calls open(), which sends commands to the process,
 * and reads what arrived there from the transcript. With peer() it makes the process report
 * something; the report comes back through the client to the Router, which calls the editing
 * operations. Reports are delivered while this thread runs its events, so a test must use waitFor
 * before it looks at their effect.
 */
#pragma once
// A real project store in a private folder, the stand-in editor
// (tests/peers/krve2000.cpp) registered as the desktop's application for the
// index type, and the conversation over the test's own session bus. The main
// window is played by a small router that forwards the editor's reports as
// the program's main window does.

#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/StandInEditors.h"
#include "tests/support/TestFolder.h"
#include "workspace/editing/COrvalinDoc.h"
#include "workspace/editing/COrvalinView.h"
#include "workspace/editing/EditIndexFile.h"
#include "workspace/editing/SectionEditing.h"
#include "workspace/editing/TDDEClient.h"
#include "workspace/editing/editorvocabulary.h"
#include "workspace/list/ListSectionRows.h"
#include "workspace/list/PFileViewers.h"
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <sstream>

namespace editorfixture {

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

inline const std::string& kPeer = orvalin::testing::kStandInEditor;

// Polls the condition while running the event loop, without which neither bus signals nor timers
// would arrive here. The condition is tested before the clock, so it gets a last look after the
// time is up. A timeout returns false and fails nothing by itself; callers wrap the call in
// ASSERT_TRUE.
inline bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(2000);
    }
    return true;
}

inline bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Names starting with a dot are left out. A folder that cannot be opened gives an empty list, the
// same answer as an empty folder.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// Plays the main window: the editor's reports reach the project's editing
// operations the way the program's main window hands them on.
class Router : public EditorEvents {
public:
    SectionEditing* editing = nullptr;
    std::vector<std::string> calls;
    bool insideOpen = false;
    // Latches once a disconnect or command arrives while insideOpen is set, and is not cleared
    // here, so a test can ask after the open whether a report cut into it.
    bool reportedInsideOpen = false;

    void editorClosed(int command, uint16_t code) override {
        calls.push_back("closed " + std::to_string(command));
        editing->onEditorCommand(command, code, nullptr, 0);
    }
    // The call is logged before the run is closed, because closing brings further reports of its
    // own and the log has to show the true order.
    void editorDisconnected(uint16_t code) override {
        calls.push_back("disconnected");
        reportedInsideOpen |= insideOpen;
        if (COrvalinDoc* doc = editing->findDocument(code))
            editing->closeEditor(doc);
    }
    void editorViewDestroyed(uint16_t) override { calls.push_back("view destroyed"); }
    void editorCommand(uint32_t w, uint32_t l, bool posted) override {
        reportedInsideOpen |= insideOpen;
        const int command = static_cast<int>(w >> 24);
        calls.push_back("command " + std::to_string(command) + (posted ? " posted" : ""));
        uint16_t code = static_cast<uint16_t>(l & 0xFFFF);
        // The lookup needs the code as the editor sent it. After a save that code names an older
        // revision, so the document's latest code replaces it before the command is passed on.
        COrvalinDoc* doc = editing->findDocument(code);
        if (doc)
            code = doc->latestCode;
        // The value is split: its low 24 bits travel in w under the command byte, its top byte in
        // bits 16 to 23 of l. With w 0x02012345 and l 0x00AB0001 the command is 2, the code 1 and
        // the value 0xAB012345.
        const uint32_t value = (w & 0x00FFFFFFu) | (((l >> 16) & 0xFF) << 24);
        // Commands 1, 2 and 3 are save, save and exit, and discard; others are just logged. The
        // document goes along with a plain save alone, where the run continues.
        if (command >= 1 && command <= 3)
            editing->onEditorCommand(command, code, command == 1 ? doc : nullptr, value);
    }
};

class EditorLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs under dbus-run-session";
        // The folder and the variables are set before an editor can be started, since a child
        // process inherits the environment. Pointing the system-wide search paths at the folder
        // "none" keeps the machine's own file associations out of the test.
        orvalin::platform::setPrivateTempFolderForTests(dir.file("tmp"));
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", dir.file("none").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
        registerPeer();
        io.setTransactionRecord(&transactions);
        const std::string path = dir.file("My Jobs/Job.spp");
        ::mkdir(dir.file("My Jobs").c_str(), 0700);
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("011100", 7);
        d.title = makeField("Doors", 80);
        d.headerNumber = makeField("DOORS AND FRAMES", 48);
        // The s suffix matters: the text begins with a NUL, and as a plain C string it would be
        // empty.
        ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, "\0PART 1 GENERAL\r\n"s, true, nullptr), 0);
        ASSERT_EQ(io.commitProject(slot), 0);
        // Comes last because the editing operations take the slot number by value, and
        // createProject has just filled it in.
        makeEditing();
    }

    // The order follows who uses whom: the editing operations refer to the client, so they go
    // first. Editors launched through the desktop are not children held in running and are stopped
    // by way of the pid file. The checks here are EXPECTs, so a failure does not skip the
    // remaining cleanup.
    void TearDown() override {
        editing.reset();
        if (running.started()) {
            running.terminate();
            running.wait();
        }
        client.reset();
        EXPECT_TRUE(orvalin::testing::stopStandInEditors(pidFile())) << "a stand-in editor would not end";
        io.discardProject(slot);
        orvalin::platform::setPrivateTempFolderForTests("");
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            ::unsetenv(v);
    }

    // Writes the desktop entry and makes it the default for the index type. The paths in Exec are
    // quoted because they may hold blanks. A test that removed the association can call this again
    // to restore it.
    void registerPeer() {
        dir.write("data/applications/krve2000-test.desktop",
                  "[Desktop Entry]\nType=Application\nName=KRVE2000\nExec=\"" + kPeer + "\" --transcript \"" +
                      transcriptPath() + "\" --script \"" + dir.file("script.txt") + "\" --pid-file \"" +
                      pidFile() + "\" %f\n");
        dir.write("config/mimeapps.list",
                  "[Default Applications]\napplication/x-orvalin-section-index=krve2000-test.desktop\n");
    }

    void makeEditing() {
        client = std::make_unique<TDDEClient>("KRVE2000", nullptr, nullptr);
        installEditorCallbacks(*client, router);
        // The area is passed as a function, so a later change of the member is seen at the next
        // call. The router must get its pointer before events run, as it uses it without a null
        // test.
        editing = std::make_unique<SectionEditing>(
            SectionEditing::Setup{io, settings, *client, router, rows, false, slot, {}, [this] { return area; }});
        editing->setWaitSteps(20, 10);
        router.editing = editing.get();
    }

    // A stand-in editor started ahead of the program, as one already running.
    void startPeer() {
        running = orvalin::platform::Process::start(
            kPeer, {"--transcript", transcriptPath(), "--script", dir.file("script.txt"), "--pid-file", pidFile(),
                    dir.write("none.spd", "")});
        ASSERT_TRUE(running.started());
        ASSERT_TRUE(waitFor([&] { return transcriptHas("Ready"); }));
    }
    // The Execute lines of the transcript, without their topic.
    std::vector<std::string> executes() const {
        std::vector<std::string> out;
        // The blank at the end keeps a longer topic that starts with the same characters from
        // matching.
        const std::string head = "Execute " + topicText(code) + " ";
        for (const std::string& l : transcript())
            if (l.rfind(head, 0) == 0)
                out.push_back(l.substr(head.size()));
        return out;
    }
    // The transcript keeps growing over several opens, so the last match belongs to the latest
    // run. Empty means never sent or sent without a value.
    std::string lastPoke(const std::string& item) const {
        std::string found;
        const std::string head = "Poke " + topicText(code) + " " + item + " ";
        for (const std::string& l : transcript())
            if (l.rfind(head, 0) == 0)
                found = l.substr(head.size());
        return found;
    }

    void script(const std::string& text) { dir.write("script.txt", text); }
    std::string transcriptPath() const { return dir.file("transcript.txt"); }
    std::string pidFile() const { return dir.file("stand-ins.pid"); }
    std::vector<std::string> transcript() const {
        std::vector<std::string> lines;
        std::istringstream in(TestFolder::read(transcriptPath()));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    bool transcriptHas(const std::string& line) const {
        for (const std::string& l : transcript())
            if (l == line)
                return true;
        return false;
    }

    int open(int runMode = kRunEditor) {
        router.insideOpen = true;
        const int rc = editing->openSection(code, runMode, 0);
        router.insideOpen = false;
        return rc;
    }

    // The stand-in editor's own controls.
    bool peer(const char* method, const QList<QVariant>& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.hwx.KRVE2000", "/org/hwx/KRVE2000/Test",
                                                        "org.hwx.KRVE2000.Test", method);
        m.setArguments(args);
        QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
        return r.type() == QDBusMessage::ReplyMessage;
    }

    std::string workFile() const {
        const std::string* w = io.getSectionWorkData(code);
        return w ? *w : std::string();
    }

    // The section list of a project and the editing operations it drives;
    // while it lives, the editor's reports go to it.
    struct ListEditing {
        ListEditing(EditorLinkTest& t, int onSlot)
            : test(t), list(viewers),
              editing({t.io, t.settings, *t.client, t.router, list, false, onSlot, {}, [&t] { return t.area; }}) {
            viewers.setSlot(onSlot);
            listed = viewers.refreshViews(false, 0);
            editing.setWaitSteps(20, 10);
            t.router.editing = &editing;
        }
        ~ListEditing() { test.router.editing = test.editing.get(); }

        EditorLinkTest& test;
        PFileViewers viewers{test.io, test.settings, nullptr};
        ListSectionRows list;
        SectionEditing editing;
        int listed = -1;  // the list's first refresh
    };

    // The section's current revision.
    uint16_t newestRevision() {
        SectionQuery q;
        initSectionQuery(q);
        addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
        return io.firstSection(slot, true, q);
    }

    // Reads up to 65536 bytes and builds the string by length, so NULs in the text are kept.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    std::string storedText(uint16_t c) {
        std::vector<char> buf(1 << 16);
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, buf, &n), 0);
        return std::string(buf.data(), n);
    }

    // Declared first and so destroyed last: the folder outlasts the members that work with files
    // in it.
    TestFolder dir;
    KRVPIO io;
    TransactionRecord transactions;
    SystemSettings settings;
    NoSectionRows rows;
    Router router;
    // Where the editor windows stand (the main window's document area).
    QRect area{100, 50, 802, 602};
    int slot = 0;
    uint16_t code = kNoSection;
    std::unique_ptr<TDDEClient> client;
    orvalin::platform::Process running;
    std::unique_ptr<SectionEditing> editing;
    orvalin::platform::ScriptedMessageSink messages;
    // Takes a reference to messages and must stay declared after it.
    orvalin::platform::ScopedMessageSink scopedMessages{messages};
};

}  // namespace editorfixture
