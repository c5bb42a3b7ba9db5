// The editor command interface against a stand-in editor that is already
// running (EditorFixture.h): command texts, the print series, the layout
// words, the slots of the conversation client, focus and window following.

#include "tests/workspace/editing/EditorFixture.h"

#include "sectiontext/headers/HdrLayout.h"
#include "store/projectfile/SectionFormats.h"

using namespace editorfixture;

namespace {

using EDIIntrfTest = EditorLinkTest;

// Sends one command per case over a fresh link and compares the exact text that the editor
// received.
TEST_F(EDIIntrfTest, RunCommandTexts) {
    script("");
    startPeer();
    // withOptions false passes a null pointer instead of the options, so the values of such a case
    // must not show in the text.
    struct Case {
        const char* command;
        bool withOptions;
        int suppress, alignPart, alignArticle, separator, footer, first, last, pageCount;
        const char* exportPath;
        const char* sent;
    };
    // /NOCOMMAND goes out as /FILEOPEN. With /FILEOPEN, suppressing the reformat drops both
    // alignment words; with /PRINTDOCUMENT all three are sent. The print command always has four
    // values, separator pages and floating footer as Y or N, then first and last page: 1, 0, 2, 5
    // gives "Y N 2 5", and no options give "N N 0 0".
    const Case cases[] = {
        {"/FILEOPEN", false, 0, 0, 0, 0, 0, 0, 0, 0, "", "/FILEOPEN"},
        {"/FILEOPEN", true, 1, 1, 1, 0, 0, 0, 0, 0, "", "/FILEOPEN [SUPPRESSREFORMAT]"},
        {"/FILEOPEN", true, 0, 1, 1, 0, 0, 0, 0, 0, "", "/FILEOPEN [ALIGNCSCPARTNAME] [ALIGNCSCARTICLETITLE]"},
        {"/NOCOMMAND", false, 0, 0, 0, 0, 0, 0, 0, 0, "", "/FILEOPEN"},
        {"/NOCOMMAND", true, 0, 1, 0, 0, 0, 0, 0, 0, "", "/FILEOPEN [ALIGNCSCPARTNAME]"},
        {"/PRINTDOCUMENT", true, 1, 1, 1, 1, 0, 2, 5, 0, "",
         "/PRINTDOCUMENT Y N 2 5 [ALIGNCSCPARTNAME] [ALIGNCSCARTICLETITLE] [SUPPRESSREFORMAT]"},
        {"/PRINTDOCUMENT", true, 0, 0, 0, 0, 1, 1, 999, 1, "", "/PRINTDOCUMENT N Y 1 999 [SENDBACKPAGECNT]"},
        {"/PRINTDOCUMENT", false, 0, 0, 0, 0, 0, 0, 0, 0, "", "/PRINTDOCUMENT N N 0 0"},
        {"/EXPORTWP6", true, 0, 0, 0, 0, 0, 0, 0, 0, "/out/01 11 00.wpd", "/EXPORTWP6 /out/01 11 00.wpd"},
        {"/SPELLCHECK", false, 0, 0, 0, 0, 0, 0, 0, 0, "", "/SPELLCHECK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EditRunOptions o;
        o.suppressReformat = c.suppress;
        o.alignCscPartName = c.alignPart;
        o.alignCscArticleTitle = c.alignArticle;
        o.separatorPages = c.separator;
        o.floatingFooter = c.footer;
        o.firstPage = c.first;
        o.lastPage = c.last;
        o.sendBackPageCount = c.pageCount;
        o.exportPath = c.exportPath;
        EDIIntrf link(*client, io, settings);
        link.setCodenum(code);
        link.setWaitSteps(1, 1);
        // The conversation has to be known to the client under the link's topic before the first
        // command, which then connects it.
        client->addConversation(link.topic());
        // The transcript grows over all cases, so the count taken here shows that this case added
        // exactly one command.
        const size_t before = executes().size();
        EXPECT_EQ(link.sendEditorCommand(c.command, c.withOptions ? &o : nullptr), 0);
        const std::vector<std::string> sent = executes();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), c.sent);
        EXPECT_EQ(link.suppressReformatSent(), c.withOptions && c.suppress ? 1 : 0);
        // The link is shut down before the next round opens another one for the same section.
        EXPECT_EQ(link.shutdown(), 0);
    }
}

TEST_F(EDIIntrfTest, APrintSeriesReleasesEachSectionThenStops) {
    script("");
    startPeer();
    EditRunOptions o;
    o.sendBackPageCount = 1;
    o.suppressReformat = 1;
    // The same section three times makes it plain that the number in /PRINTRELEASEDOCUMENT is the
    // position in the series, counted from 1.
    o.seriesCodes = {code, code, code};
    EDIIntrf link(*client, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    client->addConversation(link.topic());
    // One call runs the whole series: the print command, a release for each entry and the stop at
    // the end.
    EXPECT_EQ(link.sendEditorCommand("/PRINTDOCUMENTSERIES", &o), 0);
    // The order of the option words is part of the check: the series command puts the page count
    // word first, the release commands put it last.
    EXPECT_EQ(executes(), (std::vector<std::string>{
                              "/PRINTDOCUMENTSERIES N N 0 0 [SENDBACKPAGECNT] [SUPPRESSREFORMAT]",
                              "/PRINTRELEASEDOCUMENT 1 [SUPPRESSREFORMAT] [SENDBACKPAGECNT]",
                              "/PRINTRELEASEDOCUMENT 2 [SUPPRESSREFORMAT] [SENDBACKPAGECNT]",
                              "/PRINTRELEASEDOCUMENT 3 [SUPPRESSREFORMAT] [SENDBACKPAGECNT]",
                              "/STOPPRINTER",
                          }));
    // rfind with position 0 is a test for the start of the line, and its true or false is added as
    // 1 or 0.
    int widths = 0;
    for (const std::string& l : transcript())
        widths += l.rfind("Poke " + link.topic() + " /SETPAGEWIDTH ", 0) == 0;
    EXPECT_EQ(widths, 4);  // the run's own, then one per section
}

TEST_F(EDIIntrfTest, TheSeriesReleaseNeverReadsPastItsList) {
    script("");
    auto o = std::make_unique<EditRunOptions>();
    o->seriesCodes = {code};
    // The options are handed over to io under the section's code before the opening, and the run
    // takes its series from there.
    io.setEditRunOptions(code, std::move(o));
    ASSERT_EQ(open(), 1);
    COrvalinView* view = editing->documents()[0]->view;
    // The editor reports ready to print more often than the series is long.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view->releaseNextInSeries(code), 0);
    // The first entry is the opening command. Of the three calls, the first releases position 1;
    // the other two find the series at its end and send /STOPPRINTER, still returning 0.
    const std::vector<std::string> sent = executes();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1], "/PRINTRELEASEDOCUMENT 1");
    EXPECT_EQ(sent[2], "/STOPPRINTER");
    EXPECT_EQ(sent[3], "/STOPPRINTER");
}

TEST_F(EDIIntrfTest, PageWidthAndHeaderLayoutWords) {
    script("");
    startPeer();
    // Section layout: item alignments 0, 1, 2, 3, 7 for items 1 to 5, lines above and below.
    SectionEntry e = io.sectionEntry(code);
    // The layout is unpacked from the bytes of the entry, changed, and packed again below; the
    // changes have no effect before that.
    orvalin::text::HdrLayout layout = orvalin::text::HdrLayout::fromBytes(e.layout.data());
    // 3 << 1 is 6, which sets bits 1 and 2, one for each of the two lines that /SETHEADERLINES
    // reports as "Y Y".
    layout.flags = 3 << 1;
    const int aligns[5] = {0, 1, 2, 3, 7};
    for (int n = 1; n <= 5; ++n) {
        // Every item gets its own place, so a mix-up would show: item 3 is in row 3, columns 30 to
        // 35, and goes out as "03 03 030 035".
        layout.item(n)->align = static_cast<uint8_t>(aligns[n - 1]);
        layout.item(n)->firstRow = static_cast<uint8_t>(n);
        layout.item(n)->lastRow = static_cast<uint8_t>(n);
        layout.item(n)->firstCol = static_cast<uint8_t>(10 * n);
        layout.item(n)->lastCol = static_cast<uint8_t>(10 * n + 5);
    }
    e.layout = layout.toBytes();
    e.format.width = 66;
    // Without this flag the width of 66 is not the section's own. It is still sent at first, and
    // gives way once the project has a width of its own.
    e.format.flags &= static_cast<uint8_t>(~kOwnWidth);
    const std::vector<uint8_t> bytes = writeSectionEntry(e);
    // The link reads the section through io, so the changed entry is written over the stored
    // bytes; e alone is only a copy.
    std::copy(bytes.begin(), bytes.end(), io.getSectionEntry(code).begin());

    EDIIntrf link(*client, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    client->addConversation(link.topic());
    // sendPageLayout sends pokes and therefore needs the connection that ddeInit makes.
    ASSERT_EQ(link.ddeInit(), 0);
    EXPECT_EQ(link.sendPageLayout(code), 0);
    EXPECT_EQ(lastPoke("/SETPAGEWIDTH"), "66");
    EXPECT_EQ(lastPoke("/SETHEADERMAINLAYOUT"), "01 01 010 015 02 02 020 025 03 03 030 035 04 04 040 045 05 05 050 055");
    EXPECT_EQ(lastPoke("/SETHEADERLINES"), "Y Y");
    // Items 2, 1, 3, 4, 5: 1, 0, 2 -> "3", 3 -> "2", 7 -> "2".
    EXPECT_EQ(lastPoke("/SETHEADERJUST"), "1 0 3 2 2");

    // The project's own width wins over a section that has none of its own.
    io.slot(slot).header->defaultFormat.width = 72;
    // The flag goes with the width: it marks 72 as the project's own, and that is what makes it
    // win here.
    io.slot(slot).header->defaultFormat.flags |= kOwnWidth;
    EXPECT_EQ(link.sendPageLayout(code), 0);
    EXPECT_EQ(lastPoke("/SETPAGEWIDTH"), "72");
}

// Follows the slots of one topic through adding, connecting, removing and a disconnect from the
// editor's side. Each step relies on the state that the one before it left.
TEST_F(EDIIntrfTest, ConversationSlots) {
    script("");
    startPeer();
    const std::string t = topicText(code);
    // Operations need a connection; a topic twice takes two slots.
    EXPECT_EQ(client->poke(t, "/RESETEDITDDE", ""), 0);
    EXPECT_EQ(client->addConversation(t), 1);
    EXPECT_EQ(client->addConversation(t), 1);
    EXPECT_EQ(client->topicCount(t), 2);
    // connect takes one slot that is not yet connected at each call, so with two slots the third
    // call returns 0.
    EXPECT_EQ(client->connect(t), 1);
    EXPECT_EQ(client->poke(t, "/RESETEDITDDE", ""), 1);
    EXPECT_EQ(client->connect(t), 1);  // the second slot
    EXPECT_EQ(client->connect(t), 0);  // both connected already
    EXPECT_EQ(client->removeConversation(t), 1);
    EXPECT_EQ(client->topicCount(t), 1);
    EXPECT_EQ(client->slotCount(), 2);  // removing does not lower the count
    // The slot that is left was connected by the second connect, so the topic still counts as
    // connected.
    EXPECT_TRUE(client->isConnected(t));
    // The editor ends the conversation: the slot stays, unconnected, and reconnects.
    ASSERT_TRUE(peer("Disconnect"));
    // The disconnect comes from another process, so its effect has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !client->isConnected(t); }));
    EXPECT_EQ(client->poke(t, "/RESETEDITDDE", ""), 0);
    EXPECT_EQ(client->topicCount(t), 1);
    EXPECT_EQ(client->connect(t), 1);
    EXPECT_EQ(client->poke(t, "/RESETEDITDDE", ""), 1);
    EXPECT_EQ(client->removeConversation(t), 1);
    EXPECT_EQ(client->removeConversation(t), 0);
    // The editor ends a conversation the program does not hold.
    ASSERT_TRUE(peer("Disconnect"));
    ASSERT_TRUE(waitFor([&] { return !messages.boxes.empty(); }));
    EXPECT_EQ(messages.boxes[0].text, "DDECallbackHelper: NO conversations MATCH!");
}

TEST_F(EDIIntrfTest, FocusAndWindowFollowing) {
    script("");
    ASSERT_EQ(open(), 1);
    COrvalinDoc* doc = editing->documents()[0];
    COrvalinView* view = doc->view;
    // Collects the window commands from the whole transcript, so the list grows through the test
    // and later checks repeat the earlier entries.
    auto windowPokes = [&] {
        std::vector<std::string> pokes;
        for (const std::string& l : transcript())
            if (l.find("/RETRESIZEWINDOW") != std::string::npos || l.find("/RETMOVEWINDOW") != std::string::npos)
                pokes.push_back(l.substr(l.find('/')));
        return pokes;
    };
    // The opening puts the editor window on its frame: the frame's size less
    // its border, then its corner below the caption.
    EXPECT_EQ(windowPokes(), (std::vector<std::string>{"/RETRESIZEWINDOW NORM 800 600", "/RETMOVEWINDOW 104 74"}));
    // Focus gained and lost send one command each, and activateFrame sends none. In print mode the
    // gain is kept back but the loss is still sent, which is why /RETINACTIVEWINDOW is expected
    // twice.
    view->focusGained();
    view->focusLost();
    view->activateFrame();  // only the first activation places the editor
    doc->runMode = kRunPrint;
    view->focusGained();  // printing: the editor is not told it is active
    view->focusLost();
    doc->runMode = kRunEditor;
    std::vector<std::string> sent = executes();
    // The first command is the opening one and is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()),
              (std::vector<std::string>{"/RETACTIVEWINDOW", "/RETINACTIVEWINDOW", "/RETINACTIVEWINDOW"}));
    // Still the two pokes of the opening: neither the focus changes nor the second activation
    // moved the editor.
    EXPECT_EQ(windowPokes().size(), 2u);

    // The main window moves, then changes its size: the editor follows.
    area.moveTo(300, 200);
    editing->updateEditorViews();
    area.setSize({1002, 702});
    editing->updateEditorViews();
    // The move alone gives one poke, with the top one below the area's: 200 becomes 201. The new
    // size gives two, first the size less 2 each way, 1002 by 702 becoming 1000 by 700, then the
    // position again.
    EXPECT_EQ(windowPokes(), (std::vector<std::string>{"/RETRESIZEWINDOW NORM 800 600", "/RETMOVEWINDOW 104 74",
                                                        "/RETMOVEWINDOW 300 201", "/RETRESIZEWINDOW NORM 1000 700",
                                                        "/RETMOVEWINDOW 300 201"}));
    const std::vector<std::string> log = view->logRows();
    // An assertion and not an expectation, because the rows are indexed below and a shorter log
    // would be read past its end.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0].rfind("KRVDoc: codenum=0000", 0), 0u);
    EXPECT_EQ(log[1], "ReSizeEditorWindow: cx=800 cy=600");
    EXPECT_EQ(log[2], "MoveEditorWindow: left=104 top=74");
    EXPECT_EQ(log[3], "ACTIVE Editor");
    EXPECT_EQ(log[4], "INACTIVE Editor");
    // After the run the link needs a new connection.
    view->link().shutdown();
    EXPECT_EQ(view->link().moveWindow(1, 2), kNotConnected);
}

TEST_F(EDIIntrfTest, AdviseTextsAreBounded) {
    script("");
    startPeer();
    std::vector<std::string> got;
    // A client of its own, apart from the fixture's, whose callback keeps the last advise it was
    // given.
    TDDEClient own("KRVE2000", nullptr, [&](const std::string& topic, const std::string& item, const std::string& data) {
        got = {topic, item, data};
    });
    const std::string t = topicText(code);
    ASSERT_EQ(own.addConversation(t), 1);
    ASSERT_EQ(own.connect(t), 1);
    // The item has 61 characters with its slash and the data has 200; the callback must get each
    // cut to the client's limit.
    const QString longItem = "/" + QString(60, 'I');
    ASSERT_TRUE(peer("Advise", {longItem, QString(200, '7')}));
    ASSERT_TRUE(waitFor([&] { return !got.empty(); }));
    EXPECT_EQ(got[0], t);
    // substr cuts the sent item at the client's own constant, so the expectation moves with that
    // limit.
    EXPECT_EQ(got[1], ("/" + std::string(60, 'I')).substr(0, TDDEClient::kNameMax));
    EXPECT_EQ(got[2], std::string(TDDEClient::kDataMax, '7'));
}

TEST_F(EDIIntrfTest, IndexFileNames) {
    script("");
    startPeer();
    // A run started from an editor that is already running: no start, and
    // the index file carries the run's number.
    editing->execFileCount = 2;
    // The counter stood at 2 and is raised before the name is made, so the file is ZURExec3 and
    // the counter ends at 3.
    ASSERT_EQ(open(kRunExecFile), 1);
    ASSERT_EQ(editing->documents().size(), 1u);
    const std::string index = editing->documents()[0]->pathName();
    // Only the part after the last slash is compared, as the folder differs from run to run.
    const std::string name = index.substr(index.find_last_of('/') + 1);
    EXPECT_EQ(name.rfind("ZURExec3", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".spd");
    EXPECT_EQ(editing->execFileCount, 3);
    EXPECT_EQ(executes(), std::vector<std::string>{"/FILEOPEN"});
    int indexLines = 0;
    for (const std::string& l : transcript())
        indexLines += l.rfind("Index", 0) == 0;
    EXPECT_EQ(indexLines, 1);  // the running editor's own; no second one was started
    // The path was copied into index above, so it can still be checked once the document is closed
    // and its file removed.
    editing->closeEditor(editing->documents()[0]);
    EXPECT_FALSE(exists(index));

    // Under the French interface the index file is ".spe".
    SectionEditing french({io, settings, *client, router, rows, true, slot, {}});
    french.setWaitSteps(1, 1);
    // What the editor sends back goes through the router, so it must point to the editing object
    // that holds the run.
    router.editing = &french;
    ASSERT_EQ(french.openSection(code, kRunEditor, 1), 1);
    ASSERT_EQ(french.documents().size(), 1u);
    const std::string spe = french.documents()[0]->pathName();
    EXPECT_EQ(spe.substr(spe.size() - 4), ".spe");
    EXPECT_TRUE(french.documents()[0]->french);
    french.closeEditor(french.documents()[0]);
    // french is local to this test; the router must not go on pointing to it after the test ends.
    router.editing = editing.get();
}

// The editor answers the page width after 600 ms, but the client waits only 150 ms for a poke. The
// call must then report kNotIssued and not take the silence for success.
TEST_F(EDIIntrfTest, ATimedOutTransactionIsNoSuccess) {
    script("slow /SETPAGEWIDTH 600\n");
    startPeer();
    TDDEClient::Limits limits;
    limits.pokeMs = 150;
    client->setLimits(limits);
    EDIIntrf link(*client, io, settings);
    link.setCodenum(code);
    link.setWaitSteps(1, 1);
    client->addConversation(link.topic());
    ASSERT_EQ(link.ddeInit(), 0);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(link.sendPageLayout(code), kNotIssued);
    // Below 550 ms the call cannot have waited for the answer due at 600 ms, so it was the limit
    // that ended it.
    EXPECT_LT(t.elapsed(), 550);
    // The late answer changes nothing; the next poke goes through.
    ASSERT_TRUE(waitFor([&] { return t.elapsed() > 700; }));
    // By 700 ms the late answer has had time to arrive; it must not be taken for the answer to
    // this new poke.
    EXPECT_EQ(link.moveWindow(1, 2), 0);
}

}  // namespace
