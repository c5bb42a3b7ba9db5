// The editor link driven end to end: a real project store in a private
// folder, the stand-in editor (tests/peers/krve2000.cpp) registered as the
// desktop's application for the index type, and the conversation over this
// test's own session bus. The main window is played by a small router that
// forwards the editor's reports as the program's main window does.

#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/TempFiles.h"
#include "store/FileUtilities.h"
#include "store/KRVPIO.h"
#include "store/SYSIO.h"
#include "store/TransactionRecord.h"
#include "tests/support/TestFolder.h"
#include "workspace/COrvalinDoc.h"
#include "workspace/COrvalinView.h"
#include "workspace/EditIndexFile.h"
#include "workspace/SectionEditing.h"
#include "workspace/TDDEClient.h"
#include "workspace/editorvocabulary.h"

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

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

const std::string kPeer = std::string(ORVALIN_BINARY_DIR) + "/peers/peer_krve2000";

// Runs the Qt event loop between checks, because the editor's D-Bus signals reach this process
// through it; a plain sleep would wait in vain. The condition is tested before the clock, so one
// that already holds succeeds without handling an event.
bool waitFor(const std::function<bool()>& done, int ms = 8000) {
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

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Names starting with a dot are left out. A folder that cannot be opened gives an empty list, so a
// check for emptiness also passes when the folder was not made at all.
std::vector<std::string> filesIn(const std::string& folder) {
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
    // Set by makeEditing once the editing object exists. The handlers below use it without a null
    // check, so no report may arrive before that.
    SectionEditing* editing = nullptr;
    std::vector<std::string> calls;
    bool insideOpen = false;
    // Stays true once a command or disconnect has arrived while open() was still running; later
    // reports do not clear it.
    bool reportedInsideOpen = false;

    void editorClosed(int command, uint16_t code) override {
        calls.push_back("closed " + std::to_string(command));
        editing->onEditorCommand(command, code, nullptr, 0);
    }
    // Closing the editor from here brings on the next two reports: the disconnect test expects
    // "disconnected", then "view destroyed", then "closed 5". A code without a document is
    // recorded and otherwise ignored.
    void editorDisconnected(uint16_t code) override {
        calls.push_back("disconnected");
        reportedInsideOpen |= insideOpen;
        if (COrvalinDoc* doc = editing->findDocument(code))
            editing->closeEditor(doc);
    }
    void editorViewDestroyed(uint16_t) override { calls.push_back("view destroyed"); }
    // Unpacks a report from two words. The top byte of w is the command and the low 16 bits of l
    // are the section code; the value's low 24 bits come from w and its top byte from bits 16 to
    // 23 of l. With w = 0x01000044 and l = 0x00020007 this gives command 1, code 7 and value
    // 0x02000044.
    void editorCommand(uint32_t w, uint32_t l, bool posted) override {
        reportedInsideOpen |= insideOpen;
        const int command = static_cast<int>(w >> 24);
        calls.push_back("command " + std::to_string(command) + (posted ? " posted" : ""));
        uint16_t code = static_cast<uint16_t>(l & 0xFFFF);
        // The editor keeps using the code it was opened with, while each save moves the document
        // on to a new one. Swapping in currentCode makes a second save build on the latest
        // revision instead of the first.
        COrvalinDoc* doc = editing->findDocument(code);
        if (doc)
            code = doc->currentCode;
        const uint32_t value = (w & 0x00FFFFFFu) | (((l >> 16) & 0xFF) << 24);
        // In these tests 1 is /DOSAVE, 2 is /DOSAVEEXIT and 3 is /DODISCARD. Just the plain save
        // hands over the document, which stays open and has to follow the new code; other numbers
        // are recorded but go no further.
        if (command >= 1 && command <= 3)
            editing->onEditorCommand(command, code, command == 1 ? doc : nullptr, value);
    }
};

class EditorLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs under dbus-run-session";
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
        // The section text begins with a NUL byte. The s suffix keeps it; a string built from a
        // plain literal would end at that byte and be empty.
        ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, "\0PART 1 GENERAL\r\n"s, true, nullptr), 0);
        ASSERT_EQ(io.commitProject(slot), 0);
        makeEditing();
    }

    // Takes things down against the order of their making: the editing object was built on the
    // client, and both go before the project is discarded. The variables belong to the whole
    // process, so they are unset to keep a later test from looking in a deleted folder.
    void TearDown() override {
        editing.reset();
        client.reset();
        io.discardProject(slot);
        orvalin::platform::setPrivateTempFolderForTests("");
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            ::unsetenv(v);
    }

    void registerPeer() {
        dir.write("data/applications/krve2000-test.desktop",
                  "[Desktop Entry]\nType=Application\nName=KRVE2000\nExec=\"" + kPeer + "\" --transcript \"" +
                      transcriptPath() + "\" --script \"" + dir.file("script.txt") + "\" %f\n");
        dir.write("config/mimeapps.list",
                  "[Default Applications]\napplication/x-orvalin-section-index=krve2000-test.desktop\n");
    }

    void makeEditing() {
        client = std::make_unique<TDDEClient>("KRVE2000", nullptr, nullptr);
        // The client's callbacks lead to the router, and the router needs the editing object,
        // which itself is built on the client. The ring is therefore closed last, by setting
        // router.editing.
        installEditorCallbacks(*client, router);
        editing = std::make_unique<SectionEditing>(SectionEditing::Setup{io, settings, *client, router, rows, false, {}});
        editing->setWaitSteps(20, 10);
        router.editing = editing.get();
    }

    void script(const std::string& text) { dir.write("script.txt", text); }
    std::string transcriptPath() const { return dir.file("transcript.txt"); }
    // Reads the file afresh on each call, so it can be polled from waitFor while the editor is
    // still writing. With no file yet, the list is empty.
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

    // Marks the time spent inside openSection, so that the router can tell a report delivered
    // during the opening from one delivered after it. A result of 1 does not prove that an editor
    // came up: the test without any editor gets 1 as well.
    int open(int runMode = kRunEditor) {
        router.insideOpen = true;
        const int rc = editing->openSection(code, runMode, 0);
        router.insideOpen = false;
        return rc;
    }

    // The stand-in editor's own controls.
    bool peer(const char* method, const QList<QVariant>& args = {}) {
        // Goes to a test object beside the conversation's own. The call blocks without running the
        // event loop, so signals that it sets off are handled later, which is why most callers
        // follow it with waitFor. An error reply, or none within three seconds, gives false.
        QDBusMessage m = QDBusMessage::createMethodCall("org.hwx.KRVE2000", "/org/hwx/KRVE2000/Test",
                                                        "org.hwx.KRVE2000.Test", method);
        m.setArguments(args);
        QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 3000);
        return r.type() == QDBusMessage::ReplyMessage;
    }

    // Returns a copy, since tests go on using the path after the check-in or discard has dropped
    // the store's own string. Empty when the section is not lent out.
    std::string workFile() const {
        const std::string* w = io.getSectionWorkData(code);
        return w ? *w : std::string();
    }

    // Reads into 65536 bytes and builds the string from the reported length, so that NUL bytes in
    // the text do not cut it short.
    std::string storedText(uint16_t c) {
        std::vector<char> buf(1 << 16);
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, buf, &n), 0);
        return std::string(buf.data(), n);
    }

    // Declared first and so destroyed last: the members below can still reach their files while
    // they are torn down.
    TestFolder dir;
    KRVPIO io;
    TransactionRecord transactions;
    SystemSettings settings;
    NoSectionRows rows;
    Router router;
    int slot = 0;
    uint16_t code = kNoSection;
    std::unique_ptr<TDDEClient> client;
    std::unique_ptr<SectionEditing> editing;
    orvalin::platform::ScriptedMessageSink messages;
    // Has to follow messages, which it refers to, so that it is destroyed before the sink itself.
    orvalin::platform::ScopedMessageSink scopedMessages{messages};
};

// Pins the exact order of an ordinary opening: the index file, the connection, the settings, the
// subscriptions and finally the command to open.
TEST_F(EditorLinkTest, TheWholeConversationInOrder) {
    script("");
    // Shows up in the expected transcript as the [ICONBAR] flag of /SETSYSTEMFLAGS.
    settings.EditShowIconBar = 1;
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(editing->documents().size(), 1u);
    COrvalinDoc* doc = editing->documents()[0];
    const std::string topic = topicText(code);
    const std::string work = workFile();
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(doc->dataPath, work);
    EXPECT_EQ(doc->codeAtOpen, code);
    EXPECT_EQ(editing->documentOf(code), doc);
    // The index file: private, read-only while it exists, in the private folder.
    struct stat st{};
    ASSERT_EQ(::stat(doc->pathName().c_str(), &st), 0);
    // The mask drops the file type bits, leaving read permission for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    EXPECT_EQ(doc->pathName().rfind(dir.file("tmp") + "/ZUR", 0), 0u);
    EXPECT_EQ(doc->pathName().substr(doc->pathName().size() - 4), ".spd");

    const std::vector<std::string> want = {
        "Index " + topic + " 1 01 01 KRVEDIT EDITOR ENG 0 " + work,
        "Ready",
        "Connect " + topic,
        "Poke " + topic + " /RESETEDITDDE ",
        "Poke " + topic + " /SETSYSTEMFLAGS [ICONBAR]",
        "Poke " + topic + " /SETPROJECTFLAGS ",
        "Poke " + topic + " /SETPRINTMARGINS 25 25 25 25",
        "Poke " + topic + " /SETPROJNAME " + dir.file("My Jobs/Job.spp"),
        "Poke " + topic + " /SETFILENAME " + dir.file("My Jobs/Job.spp"),
        "Poke " + topic + " /SETFILESPEC " + work,
        "Poke " + topic + " /SETSECTIONNAME DOORS AND FRAMES",
    };
    std::vector<std::string> got = transcript();
    // Connection attempts made before the editor took its name are not its.
    ASSERT_GE(got.size(), want.size() + 9);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + want.size()), want);
    // The first 11 lines are compared word for word. The 10 after them are four pokes, checked by
    // their beginnings because the values that follow are not fixed here, five subscriptions and
    // one command, which makes 21 lines in all.
    std::vector<std::string> tail(got.begin() + want.size(), got.end());
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail[0].rfind("Poke " + topic + " /SETPAGEWIDTH ", 0), 0u);
    EXPECT_EQ(tail[1].rfind("Poke " + topic + " /SETHEADERMAINLAYOUT ", 0), 0u);
    EXPECT_EQ(tail[2].rfind("Poke " + topic + " /SETHEADERLINES ", 0), 0u);
    EXPECT_EQ(tail[3].rfind("Poke " + topic + " /SETHEADERJUST ", 0), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tail[4 + i], "AdviseStart " + topic + " " + kAdviseItems[i]);
    // /FILEOPEN comes last, so the editor has its settings and the subscriptions are in place
    // before it opens the section.
    EXPECT_EQ(tail[9], "Execute " + topic + " /FILEOPEN");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(messages.statusIds.empty());
}

// Each save adds a revision and stamps the one before it. Two saves in one run therefore leave the
// original and the first save stamped, and the last one current.
TEST_F(EditorLinkTest, SaveThenSaveAndExitMakeStampedRevisions) {
    script("");
    ASSERT_EQ(open(), 1);
    COrvalinDoc* doc = editing->documents()[0];
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("1.1 SCOPE")}));
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVE"), QString("0012068010")}));
    // The change of currentCode is the sign that the save went through. The original code stays on
    // record in codeAtFirstSave.
    ASSERT_TRUE(waitFor([&] { return doc->currentCode != code; }));
    const uint16_t saved = doc->currentCode;
    EXPECT_EQ(doc->codeAtFirstSave, code);
    EXPECT_EQ(io.sectionEntry(saved).descriptor.state, kEntrySaved);
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    EXPECT_NE(TestFolder::read(work).find("1.1 SCOPE"), std::string::npos);  // still lent out
    // Compares the low 15 bits and leaves the top bit of the field out.
    EXPECT_EQ(io.sectionEntry(saved).format.width & 0x7FFF, 68);
    EXPECT_EQ(transactions.kind, 0);
    // The editor still names the run by the code at open.
    ASSERT_TRUE(peer("Edit", {QString("1.2 RELATED")}));
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0300")}));
    ASSERT_TRUE(waitFor([&] { return !exists(work); }));
    // Command 2 is passed on without the document, so the new code cannot be read from there. A
    // query that accepts any type, state and flags finds the revision in the store instead.
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    uint16_t newest = io.firstSection(slot, true, q);
    ASSERT_NE(newest, kNoSection);
    EXPECT_EQ(io.sectionEntry(newest).descriptor.state, kEntryEdited);
    EXPECT_EQ(io.sectionEntry(newest).descriptor.pageCount, 255);  // 300 held at 255
    EXPECT_NE(storedText(newest).find("1.2 RELATED"), std::string::npos);
    EXPECT_TRUE(io.sectionEntry(saved).isStamped());
    // The first save must hold the first edit but not the second, which shows that the later save
    // made a revision of its own and did not write over this one.
    EXPECT_NE(storedText(saved).find("1.1 SCOPE"), std::string::npos);
    EXPECT_EQ(storedText(saved).find("1.2 RELATED"), std::string::npos);
    EXPECT_EQ(router.calls, (std::vector<std::string>{"command 1", "command 2"}));
}

TEST_F(EditorLinkTest, DiscardDropsTheWorkFileAndStoresNothing) {
    script("");
    ASSERT_EQ(open(), 1);
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("thrown away")}));
    ASSERT_TRUE(peer("Advise", {QString("/DODISCARD"), QString("0004")}));
    ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(code) == nullptr; }));
    EXPECT_FALSE(exists(work));
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(storedText(code).find("thrown away"), std::string::npos);
    // The page count sent with the discard, "0004", is stored even though the text is thrown away.
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 4);
}

TEST_F(EditorLinkTest, TheEditorsDisconnectEndsTheRunAndLeavesNoFileBehind) {
    script("");
    ASSERT_EQ(open(), 1);
    // Taken before the disconnect, because the document that knows the path is gone afterwards.
    const std::string index = editing->documents()[0]->pathName();
    ASSERT_TRUE(peer("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_FALSE(exists(index));
    // Closing without a save is a discard if open: the work file goes too.
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
    EXPECT_EQ(editing->documentOf(code), nullptr);
    EXPECT_EQ(router.calls, (std::vector<std::string>{"disconnected", "view destroyed", "closed 5"}));
    EXPECT_FALSE(client->isConnected(topicText(code)));
}

// The editor process ends without the test asking for a disconnect, and the first report must
// still be one. What follows it is not checked here.
TEST_F(EditorLinkTest, AnEditorThatEndsIsADisconnect) {
    script("");
    ASSERT_EQ(open(), 1);
    ASSERT_TRUE(peer("Exit"));
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_EQ(router.calls.front(), "disconnected");
}

// Drives a link directly, without a document, against an editor that runs but refuses each
// connection. After the 32nd refusal the link must give up and take its topic off the client.
TEST_F(EditorLinkTest, AnEditorThatNeverAnswersIsTriedExactlyThirtyTwoTimes) {
    script("refuse-connect\n");
    orvalin::platform::Process up = orvalin::platform::Process::start(
        kPeer, {"--transcript", transcriptPath(), "--script", dir.file("script.txt"), dir.write("none.spd", "")});
    ASSERT_TRUE(up.started());
    // Attempts made before the editor owns its bus name would not reach its transcript, and the
    // count would fall short of 32.
    ASSERT_TRUE(waitFor([&] { return transcriptHas("Ready"); }));
    EDIIntrf link(*client, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    client->addConversation(link.topic());
    EXPECT_EQ(link.sendEditorCommand("/FILEOPEN", nullptr), kNoAnswer);
    int connects = 0;
    // The comparison is made first and adds 1 for a matching line, 0 for any other.
    for (const std::string& l : transcript())
        connects += l == "Connect " + link.topic();
    EXPECT_EQ(connects, 32);
    EXPECT_EQ(client->topicCount(link.topic()), 0);
    EXPECT_EQ(link.connected(), 0);
    up.terminate();
    up.wait();
}

TEST_F(EditorLinkTest, NoEditorGivesUpWithNoAnswer) {
    // Nothing is associated with the index type: the start fails, the
    // connection is tried and given up.
    dir.write("config/mimeapps.list", "");
    ::unlink(dir.file("data/applications/krve2000-test.desktop").c_str());
    // A client of its own, so the topic count checked below is not mixed with the fixture's
    // client.
    TDDEClient counter("KRVE2000", nullptr, nullptr);
    EDIIntrf link(counter, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    counter.addConversation(link.topic());
    EXPECT_EQ(link.sendEditorCommand("/FILEOPEN", nullptr), kNoAnswer);
    EXPECT_EQ(counter.topicCount(link.topic()), 0);
    EXPECT_EQ(link.connected(), 0);

    // The same situation through the ordinary opening, which returns 1 all the same. The message
    // sink covers the whole test, so one box and one status is the total for both attempts.
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, "Error: There is no application associated with the given file name extension.");
    EXPECT_EQ(messages.statusIds, std::vector<int>{141});
}

TEST_F(EditorLinkTest, ARefusedPokeStopsTheRun) {
    script("refuse /SETPAGEWIDTH\n");
    ASSERT_EQ(open(), 1);
    const std::vector<std::string> got = transcript();
    ASSERT_FALSE(got.empty());
    // The refusal must be the last line: the header pokes, the subscriptions and /FILEOPEN that
    // normally follow /SETPAGEWIDTH are not sent.
    EXPECT_EQ(got.back(), "Refused /SETPAGEWIDTH");
    for (const std::string& l : got) {
        EXPECT_EQ(l.rfind("AdviseStart", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Execute", 0), std::string::npos) << l;
    }
    // The refusal is no success: nothing was sent after it.
    EDIIntrf& link = editing->documents()[0]->view->link();
    // The link remembers the refusal, so a later send through it is turned down as not issued.
    EXPECT_EQ(link.sendPageLayout(code), kNotIssued);
}

TEST_F(EditorLinkTest, AdviseFromAProcessThatDoesNotOwnTheNameIsIgnored) {
    script("");
    ASSERT_EQ(open(), 1);
    // A second connection of this process has a bus name of its own. Its signals carry the right
    // path, interface and topic and differ from the editor's in their sender.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    ASSERT_TRUE(other.isConnected());
    QDBusMessage fake = QDBusMessage::createSignal("/org/hwx/KRVE2000", "org.hwx.KRVE2000.Conversation", "Advise");
    fake << QString::fromStdString(topicText(code)) << QString("/DOSAVE") << QByteArray("0001");
    ASSERT_TRUE(other.send(fake));
    QDBusMessage gone =
        QDBusMessage::createSignal("/org/hwx/KRVE2000", "org.hwx.KRVE2000.Conversation", "Disconnected");
    gone << QString::fromStdString(topicText(code));
    ASSERT_TRUE(other.send(gone));
    // The owner's own report comes after and is the only one taken.
    ASSERT_TRUE(peer("Advise", {QString("/DODISCARD"), QString("0000")}));
    ASSERT_TRUE(waitFor([&] { return !router.calls.empty(); }));
    QCoreApplication::processEvents();
    // Had the forged signals been taken, "command 1" or "disconnected" would stand in this list
    // too. The extra round of events before it gives late ones a chance to show up.
    EXPECT_EQ(router.calls, std::vector<std::string>{"command 3"});
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    QDBusConnection::disconnectFromBus("impostor");
}

// The script holds back the answer to /SETFILESPEC and sends a save report in the meantime, so the
// report arrives while openSection is waiting.
TEST_F(EditorLinkTest, AdviseDuringAWaitIsDeliveredAfterIt) {
    script("slow /SETFILESPEC 300\nadvise-during /SETFILESPEC /DOSAVE 0001\n");
    ASSERT_EQ(open(), 1);
    // The report has been held back, not handled: nothing is recorded when open() returns, and it
    // comes through once waitFor runs the event loop.
    EXPECT_TRUE(router.calls.empty());
    ASSERT_TRUE(waitFor([&] { return !router.calls.empty(); }));
    EXPECT_FALSE(router.reportedInsideOpen);
    EXPECT_EQ(router.calls, std::vector<std::string>{"command 1"});
    EXPECT_EQ(io.sectionEntry(editing->documents()[0]->currentCode).descriptor.state, kEntrySaved);
}

// A refused check-in must not cost the user any text. The work file stays on disk with the edit in
// it, the section stays lent out under the same path, and the message names that path.
TEST_F(EditorLinkTest, AFailedCheckInKeepsTheWorkFileAndSaysWhere) {
    script("");
    ASSERT_EQ(open(), 1);
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("precious")}));
    // The project was marked read-only meanwhile: the check-in is refused.
    io.slot(slot).header->readOnly = 1;
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0001")}));
    // Waits for the message box and not for the router's record, because the command is recorded
    // before the check-in is tried.
    ASSERT_TRUE(waitFor([&] { return !messages.boxes.empty(); }));
    EXPECT_TRUE(exists(work));
    EXPECT_EQ(io.getSectionWorkData(code) ? *io.getSectionWorkData(code) : "", work);
    EXPECT_NE(messages.boxes[0].text.find("Unable to save new section changes '"), std::string::npos);
    EXPECT_NE(messages.boxes[0].text.find("kept in '" + work + "'"), std::string::npos);
    EXPECT_NE(TestFolder::read(work).find("precious"), std::string::npos);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    // Put back so that TearDown discards the project in its usual state.
    io.slot(slot).header->readOnly = 0;
}

TEST_F(EditorLinkTest, APrintRunClosesAtOnceAndLeavesNoFileBehind) {
    script("");
    auto options = std::make_unique<EditRunOptions>();
    // The page range and the request for a page count come back in the expected command as "1 999
    // [SENDBACKPAGECNT]".
    options->firstPage = 1;
    options->lastPage = 999;
    options->sendBackPageCount = 1;
    // The store takes ownership of the options. The last check shows that the run uses them up, so
    // a later run does not inherit them.
    io.setEditRunOptions(code, std::move(options));
    ASSERT_EQ(open(kRunPrint), 1);
    // No waitFor is needed: a print run sends its commands, shuts the editor down and closes its
    // document before open() returns.
    EXPECT_TRUE(editing->documents().empty());
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /PRINTDOCUMENT N N 1 999 [SENDBACKPAGECNT]"));
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /CMDSHUTDOWN"));
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
    EXPECT_EQ(io.getEditRunOptions(code), nullptr);
}

TEST_F(EditorLinkTest, EditorsThatLinuxDoesNotHaveSaySo) {
    settings.DefaultProjectEditor = kMicrosWord;
    // The refusal comes back as 0, unlike a failed start of the editor, which gives 1. Nothing may
    // be left from the attempt: no lent work file, no document and no temporary file.
    EXPECT_EQ(open(), 0);
    ASSERT_GE(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("Word cannot be embedded"), std::string::npos);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(editing->documents().empty());
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
}

TEST_F(EditorLinkTest, ASectionAlreadyOutIsNotOpenedTwice) {
    script("");
    ASSERT_EQ(open(), 1);
    // The list shows the row out to an editor.
    class OutRows : public NoSectionRows {
    public:
        int rowImage(uint16_t) override { return 2; }
    } out;
    // Shares the store, client and router with the first object but has a document list of its own
    // and is given the rows that report the section as out.
    SectionEditing second({io, settings, *client, router, out, false, {}});
    EXPECT_EQ(second.openSection(code, kRunEditor, 0), 1);
    EXPECT_TRUE(second.documents().empty());
    // One status over both openings: the first opening reports nothing, and the second ends with
    // this notice instead of a document.
    EXPECT_EQ(messages.statusIds, std::vector<int>{140});
}

}  // namespace
