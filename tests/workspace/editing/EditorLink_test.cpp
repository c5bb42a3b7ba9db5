// The editor link driven end to end (EditorFixture.h).

#include "tests/workspace/editing/EditorFixture.h"

#include "sgml/SGMLParser.h"
#include "store/conversion/StructuredConversion.h"
#include "workspace/list/ListSectionRows.h"
#include "workspace/list/PFileViewers.h"
#include "workspace/list/ParserStatistics.h"

#include <QTimer>

#include <fstream>

#include "platform/NumberedStrings.h"

using namespace editorfixture;

namespace {

TEST_F(EditorLinkTest, TheWholeConversationInOrder) {
    script("");
    // Shows up below as [ICONBAR] in /SETSYSTEMFLAGS; it is set before the open because the flags
    // are sent while the section is being opened.
    settings.EditShowIconBar = 1;
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(editing->documents().size(), 1u);
    COrvalinDoc* doc = editing->documents()[0];
    const std::string topic = topicText(code);
    const std::string work = workFile();
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(doc->dataPath, work);
    EXPECT_EQ(doc->openCode, code);
    EXPECT_EQ(editing->documentOf(code), doc);
    // The index file: private, read-only while it exists, in the private folder.
    struct stat st{};
    ASSERT_EQ(::stat(doc->pathName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    EXPECT_EQ(doc->pathName().rfind(dir.file("tmp") + "/ZUR", 0), 0u);
    EXPECT_EQ(doc->pathName().substr(doc->pathName().size() - 4), ".spd");

    // The section is the first of a new project, hence slot 1, group 1, entry 1, which makes its
    // code 0. A code of zero is therefore a real section, and "none" has to be tested against
    // kNoSection. A poke without a value still leaves the blank after its name.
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
    std::vector<std::string> tail(got.begin() + want.size(), got.end());
    // Four pokes of page layout and headers, five advises, the command, and two pokes for the
    // window make twelve. The advises must stand before /FILEOPEN, so that the program is already
    // listening when the editor begins to work on the text.
    ASSERT_EQ(tail.size(), 12u);
    EXPECT_EQ(tail[0].rfind("Poke " + topic + " /SETPAGEWIDTH ", 0), 0u);
    EXPECT_EQ(tail[1].rfind("Poke " + topic + " /SETHEADERMAINLAYOUT ", 0), 0u);
    EXPECT_EQ(tail[2].rfind("Poke " + topic + " /SETHEADERLINES ", 0), 0u);
    EXPECT_EQ(tail[3].rfind("Poke " + topic + " /SETHEADERJUST ", 0), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tail[4 + i], "AdviseStart " + topic + " " + kAdviseItems[i]);
    EXPECT_EQ(tail[9], "Execute " + topic + " /FILEOPEN");
    // Then the editor window takes the place of its frame.
    EXPECT_EQ(tail[10], "Poke " + topic + " /RETRESIZEWINDOW NORM 800 600");
    // The area starts at 100, 50 and the window goes to 104, 74, which is 4 to the right and 24
    // down. Its size is 2 less than the area each way, 800 by 600 from 802 by 602.
    EXPECT_EQ(tail[11], "Poke " + topic + " /RETMOVEWINDOW 104 74");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(messages.statusIds.empty());
}

TEST_F(EditorLinkTest, SaveThenSaveAndExitMakeStampedRevisions) {
    script("");
    ASSERT_EQ(open(), 1);
    COrvalinDoc* doc = editing->documents()[0];
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("1.1 SCOPE")}));
    // The first four digits are the page count and the next three the width, so 0012068010 gives
    // the width of 68 checked below.
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVE"), QString("0012068010")}));
    ASSERT_TRUE(waitFor([&] { return doc->latestCode != code; }));
    // Taken now because the next save moves the document on to a further revision, and this middle
    // one is examined afterwards.
    const uint16_t saved = doc->latestCode;
    EXPECT_EQ(doc->firstSaveCode, code);
    EXPECT_EQ(io.sectionEntry(saved).descriptor.state, kEntrySaved);
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    EXPECT_NE(TestFolder::read(work).find("1.1 SCOPE"), std::string::npos);  // still lent out
    EXPECT_EQ(io.sectionEntry(saved).format.width & 0x7FFF, 68);
    EXPECT_EQ(transactions.kind, 0);
    // The editor still names the run by the code at open.
    ASSERT_TRUE(peer("Edit", {QString("1.2 RELATED")}));
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0300")}));
    // The work file disappears when the section is checked in, so its absence marks the end of the
    // second save. That report still carries the opening code; the router turns it into the saved
    // one, and the new revision follows that instead of the original. Three revisions result, the
    // older two stamped.
    ASSERT_TRUE(waitFor([&] { return !exists(work); }));
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    uint16_t newest = io.firstSection(slot, true, q);
    ASSERT_NE(newest, kNoSection);
    EXPECT_EQ(io.sectionEntry(newest).descriptor.state, kEntryEdited);
    EXPECT_EQ(io.sectionEntry(newest).descriptor.pageCount, 255);  // 300 held at 255
    EXPECT_NE(storedText(newest).find("1.2 RELATED"), std::string::npos);
    EXPECT_TRUE(io.sectionEntry(saved).isStamped());
    EXPECT_NE(storedText(saved).find("1.1 SCOPE"), std::string::npos);
    EXPECT_EQ(storedText(saved).find("1.2 RELATED"), std::string::npos);
    // No closing is logged: a save and exit checks the section in, but the run itself lasts until
    // the editor disconnects or the program closes it.
    EXPECT_EQ(router.calls, (std::vector<std::string>{"command 1", "command 2"}));
}

TEST_F(EditorLinkTest, DiscardDropsTheWorkFileAndStoresNothing) {
    script("");
    ASSERT_EQ(open(), 1);
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("thrown away")}));
    ASSERT_TRUE(peer("Advise", {QString("/DODISCARD"), QString("0004")}));
    // The loan ends with the discard, so a null work path shows that the report was handled. The
    // page count in the report is taken over even so: 0004 becomes 4 on the entry, without a new
    // revision.
    ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(code) == nullptr; }));
    EXPECT_FALSE(exists(work));
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(storedText(code).find("thrown away"), std::string::npos);
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 4);
}

TEST_F(EditorLinkTest, TheEditorsDisconnectEndsTheRunAndLeavesNoFileBehind) {
    script("");
    ASSERT_EQ(open(), 1);
    // Copied before the disconnect, because the document that holds the path is gone when the file
    // is looked for.
    const std::string index = editing->documents()[0]->pathName();
    ASSERT_TRUE(peer("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_FALSE(exists(index));
    // Closing without a save is a discard if open: the work file goes too.
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
    EXPECT_EQ(editing->documentOf(code), nullptr);
    // The editor sends just the first of these. The router answers it with closeEditor, and that
    // call produces the other two.
    EXPECT_EQ(router.calls, (std::vector<std::string>{"disconnected", "view destroyed", "closed 5"}));
    EXPECT_FALSE(client->isConnected(topicText(code)));
}

TEST_F(EditorLinkTest, AnEditorThatEndsIsADisconnect) {
    script("");
    ASSERT_EQ(open(), 1);
    // The control call has to be answered before the process ends, or this assertion fails. What
    // follows must look to the program like a disconnect, with the run closed and the document
    // removed.
    ASSERT_TRUE(peer("Exit"));
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_EQ(router.calls.front(), "disconnected");
}

// The editor is started beforehand so that it is there to log each refused connection; with no
// process running there would be nothing to count. The link is built directly on the fixture's
// client, without a document or a view. Giving up must also take back the conversation added here,
// so the topic count returns to 0.
TEST_F(EditorLinkTest, AnEditorThatNeverAnswersIsTriedExactlyThirtyTwoTimes) {
    script("refuse-connect\n");
    startPeer();
    EDIIntrf link(*client, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    client->addConversation(link.topic());
    EXPECT_EQ(link.sendEditorCommand("/FILEOPEN", nullptr), kNoAnswer);
    int connects = 0;
    for (const std::string& l : transcript())
        connects += l == "Connect " + link.topic();
    EXPECT_EQ(connects, 32);
    EXPECT_EQ(client->topicCount(link.topic()), 0);
    EXPECT_EQ(link.connected(), 0);
}

TEST_F(EditorLinkTest, NoEditorGivesUpWithNoAnswer) {
    // Nothing is associated with the index type: the start fails, the
    // connection is tried and given up.
    dir.write("config/mimeapps.list", "");
    ::unlink(dir.file("data/applications/krve2000-test.desktop").c_str());
    // A client of its own, with no callbacks installed, so nothing from this link reaches the
    // router and the count belongs to this link alone.
    TDDEClient counter("KRVE2000", nullptr, nullptr);
    EDIIntrf link(counter, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(2, 1);
    counter.addConversation(link.topic());
    // The window keeps running its events all through the retries.
    int ticks = 0;
    // A timer of one millisecond fires only when events are handled. More than ten ticks during
    // the single blocking call show that the waits between attempts run the event loop and do not
    // just sleep.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    EXPECT_EQ(link.sendEditorCommand("/FILEOPEN", nullptr), kNoAnswer);
    tick.stop();
    EXPECT_GT(ticks, 10);
    EXPECT_EQ(counter.topicCount(link.topic()), 0);
    EXPECT_EQ(link.connected(), 0);
}

TEST_F(EditorLinkTest, AnEditorThatCannotStartReleasesTheSection) {
    script("");
    dir.write("config/mimeapps.list", "");
    ::unlink(dir.file("data/applications/krve2000-test.desktop").c_str());
    // The real section list is used here, because the row image has to go back from out to in when
    // the start fails; the fixture's own rows would not show that.
    ListEditing fromList(*this, slot);
    ASSERT_EQ(fromList.listed, 0);
    EXPECT_EQ(fromList.editing.openSection(code, kRunEditor, 0), 0);
    // Said once, with what to do about it; no waiting for an editor that never came.
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("No section editor is installed for the type "
                                          "application/x-orvalin-section-index"),
              std::string::npos);
    EXPECT_NE(messages.boxes[0].text.find("xdg-mime default"), std::string::npos);
    EXPECT_TRUE(messages.statusIds.empty());
    // The section is back: not lent out, no run, no file left, the list shows it in.
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(fromList.editing.documents().empty());
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
    EXPECT_EQ(fromList.list.rowImage(code), 1);
    // Once an editor is associated, the same section opens.
    registerPeer();
    ASSERT_EQ(fromList.editing.openSection(code, kRunEditor, 0), 1);
    EXPECT_EQ(fromList.editing.documents().size(), 1u);
    EXPECT_NE(io.getSectionWorkData(code), nullptr);
    ASSERT_TRUE(waitFor([&] { return transcriptHas("Execute " + topicText(code) + " /FILEOPEN"); }));
    // Closed while fromList still lives, so the closing reports reach the operations that own the
    // document. Its destructor then hands the router back.
    fromList.editing.closeEditor(fromList.editing.documents()[0]);
}

// The report arrives inside the wait for /GLOBREPL and is held back, and a batch run closes itself
// before open returns. The held report must be handled between the two. If the closing came first,
// the section would count as unsaved and its edit would be discarded; the logged order, command 2
// before closed 5, rules that out.
TEST_F(EditorLinkTest, ASaveAndExitDuringABatchCommandIsStoredBeforeTheRunCloses) {
    // The editor saves and exits while the program still waits for the
    // answer to the run's command; the run closes right after that command.
    script("slow /GLOBREPL 300\nadvise-during /GLOBREPL /DOSAVEEXIT 0002\n");
    ASSERT_EQ(open(kRunReplace), 1);
    EXPECT_TRUE(editing->documents().empty());
    EXPECT_EQ(router.calls, (std::vector<std::string>{"command 2", "view destroyed", "closed 5"}));
    EXPECT_TRUE(messages.boxes.empty()) << messages.boxes[0].text;
    // The edit is a new revision; the old one is frozen.
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
}

TEST_F(EditorLinkTest, ARefusedPokeStopsTheRun) {
    script("refuse /SETPAGEWIDTH\n");
    // The open still returns 1 and the document stays, although the setup broke off. /SETPAGEWIDTH
    // comes before the advises and the command, so neither kind may appear in the transcript.
    ASSERT_EQ(open(), 1);
    const std::vector<std::string> got = transcript();
    EXPECT_TRUE(transcriptHas("Refused /SETPAGEWIDTH"));
    for (const std::string& l : got) {
        EXPECT_EQ(l.rfind("AdviseStart", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Execute", 0), std::string::npos) << l;
    }
    // The refusal is no success: nothing was sent after it.
    EDIIntrf& link = editing->documents()[0]->view->link();
    // The link remembers the refusal: a later send is not even tried and says so with a code
    // different from success.
    EXPECT_EQ(link.sendPageLayout(code), kNotIssued);
}

TEST_F(EditorLinkTest, AdviseFromAProcessThatDoesNotOwnTheNameIsIgnored) {
    script("");
    ASSERT_EQ(open(), 1);
    // A second connection has its own unique name on the bus. Its signals carry the right path,
    // interface and member, so the sender is all that sets them apart from the editor's.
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
    // One more round of events, so that a forged report still waiting would be logged before the
    // exact comparison. Had either been taken, the list would also hold command 1 or disconnected.
    QCoreApplication::processEvents();
    EXPECT_EQ(router.calls, std::vector<std::string>{"command 3"});
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    // Qt keeps a named connection until it is told to drop it, beyond the life of the local
    // variable.
    QDBusConnection::disconnectFromBus("impostor");
}

TEST_F(EditorLinkTest, AdviseDuringAWaitIsDeliveredAfterIt) {
    script("slow /SETFILESPEC 300\nadvise-during /SETFILESPEC /DOSAVE 0001\n");
    ASSERT_EQ(open(), 1);
    // Must be checked before the next event round. No events run between the end of the open and
    // this line, so an entry here would have been made during it.
    EXPECT_TRUE(router.calls.empty());
    ASSERT_TRUE(waitFor([&] { return !router.calls.empty(); }));
    EXPECT_FALSE(router.reportedInsideOpen);
    EXPECT_EQ(router.calls, std::vector<std::string>{"command 1"});
    EXPECT_EQ(io.sectionEntry(editing->documents()[0]->latestCode).descriptor.state, kEntrySaved);
}

TEST_F(EditorLinkTest, AClosingAskedForDuringAWaitComesAfterIt) {
    script("slow /SETFILESPEC 300\n");
    // The user closes the run while the editor is still being set up.
    bool inside = false;
    // Fires after 150 ms, within the delayed answer, and runs from the event loop nested in the
    // open. The flag proves that the client really was waiting; otherwise the test could pass
    // without meeting the case.
    QTimer::singleShot(150, [&] {
        inside = client->waiting();
        if (!editing->documents().empty())
            editing->closeEditor(editing->documents()[0]);
    });
    ASSERT_EQ(open(), 1);
    EXPECT_TRUE(inside);
    // The run got its command out before it was closed.
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /FILEOPEN"));
    // The postponed closing needs events to run after the open. It then takes the normal path,
    // with /CMDSHUTDOWN sent and the unsaved loan ended.
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /CMDSHUTDOWN"));
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
}

TEST_F(EditorLinkTest, AFailedCheckInKeepsTheWorkFileAndSaysWhere) {
    script("");
    ASSERT_EQ(open(), 1);
    const std::string work = workFile();
    // The original mode is kept because the second half of the test needs a store that accepts
    // changes again.
    ASSERT_TRUE(peer("Edit", {QString("precious")}));
    // The store can no longer take the check-in (as for a project open for reading).
    const int32_t mode = io.slot(slot).openMode;
    io.slot(slot).openMode = 1;
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0001")}));
    ASSERT_TRUE(waitFor([&] { return !messages.boxes.empty(); }));
    EXPECT_TRUE(exists(work));
    // The path is still registered with the store, so the section counts as lent out and a later
    // open can find the kept file.
    EXPECT_EQ(io.getSectionWorkData(code) ? *io.getSectionWorkData(code) : "", work);
    EXPECT_NE(messages.boxes[0].text.find("Unable to save new section changes '"), std::string::npos);
    EXPECT_NE(messages.boxes[0].text.find("kept in '" + work + "'"), std::string::npos);
    EXPECT_NE(TestFolder::read(work).find("precious"), std::string::npos);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());

    // The editor lets go: the run ends, but the edit and the loan stay.
    ASSERT_TRUE(peer("Disconnect"));
    // Closing an unsaved run normally discards the work file. After a failed check-in it must not,
    // since that file is the sole copy of the edit.
    ASSERT_TRUE(waitFor([&] { return editing->documents().empty(); }));
    EXPECT_EQ(router.calls.back(), "closed 5");
    EXPECT_NE(TestFolder::read(work).find("precious"), std::string::npos);
    EXPECT_EQ(workFile(), work);

    // Opened again, the section goes to the editor on the kept file, and now the edit is stored.
    io.slot(slot).openMode = mode;
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(editing->documents().size(), 1u);
    // The transcript holds the pokes of both runs; the last one belongs to the second open and
    // must name the kept file, not a fresh copy.
    EXPECT_EQ(lastPoke("/SETFILESPEC"), work);
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0001")}));
    ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(code) == nullptr; }));
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    EXPECT_NE(storedText(newestRevision()).find("precious"), std::string::npos);
    EXPECT_FALSE(exists(work));
    // Still the one message from the failed attempt: the second check-in had nothing to complain
    // about.
    EXPECT_EQ(messages.boxes.size(), 1u);
}

TEST_F(EditorLinkTest, AKeptEditGoesBesideTheProjectWhenTheProjectCloses) {
    script("");
    ASSERT_EQ(open(), 1);
    const std::string work = workFile();
    ASSERT_TRUE(peer("Edit", {QString("precious")}));
    // Left at 1 for the rest of the test, so the edit has no chance of being stored before the
    // project is closed.
    io.slot(slot).openMode = 1;
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVEEXIT"), QString("0001")}));
    ASSERT_TRUE(waitFor([&] { return !messages.boxes.empty(); }));
    // The run ends and the project closes before the edit could be stored.
    editing->closeEditor(editing->documents()[0]);
    EXPECT_TRUE(exists(work));
    // Closing the project is what moves the file. The new name is made of the project's name, the
    // section number and "kept": Job.spp and 011100 give "Job 011100 kept.spd". The second message
    // has to name that place, as the path in the first one no longer exists.
    ASSERT_EQ(io.discardProject(slot), 0);
    // The private folder is cleared at the next start: the edit is not left there.
    const std::string kept = dir.file("My Jobs/Job 011100 kept.spd");
    EXPECT_FALSE(exists(work));
    ASSERT_TRUE(exists(kept));
    EXPECT_NE(TestFolder::read(kept).find("precious"), std::string::npos);
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_NE(messages.boxes[1].text.find("kept in '" + kept + "'"), std::string::npos);
}

TEST_F(EditorLinkTest, APrintRunClosesAtOnceAndLeavesNoFileBehind) {
    script("");
    // The options wait in the store under the section's code until the run picks them up. Pages 1
    // and 999 appear in the command as they are, and the page count request adds
    // [SENDBACKPAGECNT]. The run uses them up, so the last check finds none and a later run does
    // not inherit them.
    auto options = std::make_unique<EditRunOptions>();
    options->firstPage = 1;
    options->lastPage = 999;
    options->sendBackPageCount = 1;
    io.setEditRunOptions(code, std::move(options));
    ASSERT_EQ(open(kRunPrint), 1);
    // A print run does not wait for the editor to report: the command and the shutdown are both
    // sent before open returns, and the document is already gone.
    EXPECT_TRUE(editing->documents().empty());
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /PRINTDOCUMENT N N 1 999 [SENDBACKPAGECNT]"));
    EXPECT_TRUE(transcriptHas("Execute " + topicText(code) + " /CMDSHUTDOWN"));
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());
    EXPECT_EQ(io.getEditRunOptions(code), nullptr);
}

TEST_F(EditorLinkTest, EditorsThatLinuxDoesNotHaveSaySo) {
    settings.DefaultProjectEditor = kMicrosWord;
    EXPECT_EQ(open(), 0);
    ASSERT_GE(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("Word cannot be embedded"), std::string::npos);
    // The refusal must leave no loan behind, or the section would look as if it were out to an
    // editor that never had it.
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE(editing->documents().empty());
    EXPECT_TRUE(filesIn(dir.file("tmp")).empty());

    // An external file is never lent to the editor: the desktop takes it,
    // and whatever the desktop could not do is said, naming the file.
    settings.DefaultProjectEditor = kKrvEdit;
    SectionDescriptor d;
    d.type = 5;
    d.state = 7;
    d.flags = 0x20 | 0x08;
    d.optionSet = d.optionValue = 0x10;
    d.number = makeField("011200", 7);
    uint16_t external = kNoSection;
    const std::string part1 = dir.write("plan.pdf", "%PDF");
    ASSERT_EQ(io.addSectionBuffer(slot, d, &part1, &external, "%PDF"s, false, nullptr), 0);
    // Cleared so that the first box below comes from the external file and not from the refusal
    // above.
    messages.boxes.clear();
    EXPECT_EQ(editing->openSection(external, kRunPrintOle, 0), 0);
    ASSERT_GE(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("plan.pdf"), std::string::npos);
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
    // The second object has an empty document list of its own, so the row image is its one sign
    // that the section is out. The result is 1 although nothing was opened: being out already is
    // reported in the status line and is not an error.
    SectionEditing second({io, settings, *client, router, out, false, slot, {}});
    EXPECT_EQ(second.openSection(code, kRunEditor, 0), 1);
    EXPECT_TRUE(second.documents().empty());
    EXPECT_EQ(messages.statusIds, std::vector<int>{kStatusAlreadyOpen});
}

TEST_F(EditorLinkTest, TheSectionListShowsTheSectionOutAndRefusesASecondRun) {
    script("");
    ListEditing fromList(*this, slot);
    ASSERT_EQ(fromList.listed, 0);
    // Row images as checked here: 1 is in, 2 is out to an editor, 3 is a revision saved while its
    // editor is still running. The editing operations change them as the run proceeds.
    ListSectionRows& list = fromList.list;
    bool modified = false;
    list.modified = [&](bool on) { modified = on; };
    EXPECT_EQ(list.rowImage(code), 1);
    ASSERT_EQ(fromList.editing.openSection(code, kRunEditor, 0), 1);
    EXPECT_EQ(list.rowImage(code), 2);
    EXPECT_EQ(fromList.editing.openSection(code, kRunEditor, 0), 1);
    EXPECT_EQ(fromList.editing.documents().size(), 1u);
    EXPECT_EQ(messages.statusIds, std::vector<int>{kStatusAlreadyOpen});
    ASSERT_TRUE(peer("Advise", {QString("/DOSAVE"), QString("0001")}));
    ASSERT_TRUE(waitFor([&] { return fromList.editing.documents()[0]->latestCode != code; }));
    EXPECT_TRUE(modified);
    // The save gave the section a new code, so the row is asked for by latestCode; the opening
    // code names the frozen revision.
    EXPECT_EQ(list.rowImage(fromList.editing.documents()[0]->latestCode), 3);  // saved from a running editor
}

TEST_F(EditorLinkTest, AStructuredSectionIsCopiedThroughTheChosenFilter) {
    // The program's structured reader converts the master and keeps its parse.
    orvalin::sgml::SGMLParser parser;
    ParserStructuredConverter converter(parser);
    io.bodyServices.converter = &converter;
    std::ifstream in(std::string(ORVALIN_FIXTURES) + "/sgml/sections/numbering.sgm", std::ios::binary);
    const std::string master((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SectionDescriptor d;
    d.type = 1;
    d.state = 3;
    d.number = makeField("013300", 7);
    d.title = makeField("Submittal Procedures", 80);
    uint16_t structured = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &structured, master, false, nullptr), 0);
    ASSERT_EQ(io.commitProject(slot), 0);

    // A pick of 0 keeps everything, 1 the private text and 2 the public text. The fixture has one
    // sentence for each side, and finding or missing them in the work file shows which filter was
    // applied.
    struct Case {
        bool ok;
        int picked;
        bool privateText, publicText;
    } cases[] = {
        {true, 2, false, true},  // public copy
        {true, 1, true, false},  // private copy
        {true, 0, true, true},   // the whole section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        script("");
        PFileViewers viewers(io, settings, nullptr);
        viewers.setSlot(slot);
        ListSectionRows list(viewers);
        ParserStatistics statistics(&parser);
        std::vector<std::string> shown;
        // Called from within openSection, before the copy is made. The choice is written through
        // the pointer, and the returned bool tells whether the user accepted it.
        list.filterChooser = [&](uint16_t) {
            return chooseSectionFilter(statistics, 0, [&](const SectionParseResults& r, unsigned char* choice, int) {
                // The dialog shows the section being opened, as just read.
                for (const auto& row : referenceListTexts(r, 0, false).rows)
                    shown.push_back(row[0]);
                *choice = static_cast<unsigned char>(c.picked);
                return c.ok;
            });
        };
        SectionEditing fromList({io, settings, *client, router, list, false, slot, {}});
        fromList.setWaitSteps(20, 10);
        // Each round has its own editing operations, and the router must follow them or the
        // discard would reach the fixture's, which do not know this document. It is set back at
        // the end of the round, before fromList goes.
        router.editing = &fromList;
        router.insideOpen = true;
        ASSERT_EQ(fromList.openSection(structured, kRunEditor, 0), 1);
        router.insideOpen = false;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("03 30 00", 0), 0u);
        ASSERT_EQ(fromList.documents().size(), 1u);
        const uint16_t copy = fromList.documents()[0]->openCode;
        // The editor gets a new section made from the structured one, never the structured section
        // itself, so the loan, the work file and the discard are all looked up under the copy's
        // code.
        EXPECT_NE(copy, structured);
        const std::string* work = io.getSectionWorkData(copy);
        ASSERT_NE(work, nullptr);
        const std::string text = TestFolder::read(*work);
        EXPECT_NE(text.find("Summary"), std::string::npos);
        EXPECT_EQ(text.find("Only in private output.") != std::string::npos, c.privateText);
        EXPECT_EQ(text.find("Only in public output.") != std::string::npos, c.publicText);
        ASSERT_TRUE(peer("Advise", {QString("/DODISCARD"), QString("0004")}));
        ASSERT_TRUE(waitFor([&] { return io.getSectionWorkData(copy) == nullptr; }));
        router.editing = editing.get();
    }

    // Cancelled: nothing is copied and nothing opened.
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    ListSectionRows list(viewers);
    // A negative choice stands for cancel. The open returns 1 as it does for a section already
    // out, so the empty document list is what shows that nothing happened.
    list.filterChooser = [](uint16_t) { return -1; };
    SectionEditing fromList({io, settings, *client, router, list, false, slot, {}});
    EXPECT_EQ(fromList.openSection(structured, kRunEditor, 0), 1);
    EXPECT_TRUE(fromList.documents().empty());
}

}  // namespace

// The refusals of an open have texts of their own in both languages; "already
// open" once showed the name of a document type that shares its old id.
TEST(EditorStatusTexts, RefusedOpensSayWhyInBothLanguages) {
    using orvalin::platform::builtinStrings;
    using orvalin::platform::Language;
    // The checks do not stop at the first failure, so one run reports every bad text among the
    // three ids and two languages. The trace names the id but not the language.
    for (int id : {kStatusAlreadyOpen, kStatusEarlierVersion, kStatusExternalNotOpened}) {
        for (Language l : {Language::English, Language::French}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(builtinStrings().text(id, l).empty());
            EXPECT_NE(builtinStrings().text(id, l), builtinStrings().text(140, l));
        }
    }
}
