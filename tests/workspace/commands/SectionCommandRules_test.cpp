/*
 * Checks which section commands are enabled, what their texts say and what running them does to a
 * project in a real store. The fixture adds sections, and its select method turns one of them into
 * the RuleContext that commandState judges and SectionCommands::run acts on. A context is a
 * picture of the store at one moment, so the tests select again after each change. Message boxes
 * go to a scripted sink that gives prepared answers and keeps the boxes for checking. The later
 * tests start from a section that is checked out with no editor behind it.
 */
#include "workspace/commands/SectionCommandRules.h"
#include "workspace/commands/SectionCommandMenu.h"
#include "workspace/commands/SectionCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <unistd.h>

#include <fstream>

#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"
#include "workspace/list/PFileViewers.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::MsgAnswer;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// A project in a real store with sections of every kind the rules tell apart.
class SectionRules : public ::testing::Test {
protected:
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        io.setTransactionRecord(&transactions);
        slot = project("p.spp", 3, false);
    }

    // Creates a project of the given kind and language and returns its slot. EXPECT is used here
    // and in add because the ASSERT macros return without a value and so compile only in void
    // functions.
    int project(const char* name, int kind, bool french) {
        const std::string path = folder.file(name);
        int s = 0;
        EXPECT_EQ(io.createProject(kind, &s, french, 1, false, &path, true), 0);
        return s;
    }

    uint16_t add(int s, const char* number, int32_t type = 0, int32_t state = 3) {
        SectionDescriptor d;
        d.type = type;
        d.state = state;
        d.number = makeField(number, 7);
        d.title = makeField(std::string("Title ") + number, 80);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(s, d, nullptr, &c, "\0PART 1 GENERAL\r\n"s, type == 0, nullptr), 0);
        return c;
    }

    // A derived copy of master, French or English.
    uint16_t copyOf(uint16_t master, bool french) {
        // The copy goes into the slot decoded from the master's code, so it lands in the same
        // project. Each copy has the number 099999; what ties it to its master is the link, not
        // the number. Flag 0x01 then records whether it is French.
        const uint16_t c = add(decodeCodenum(master).slot, "099999");
        io.linkSectionVersion(c, master);
        io.setSectionFlag(c, 0x01, french);
        return c;
    }

    // The rules' view of one section as the list selects it.
    RuleContext select(uint16_t code, int rows = 1) {
        // Builds fresh viewers on each call, so the result reflects the store as it is now. The
        // slot and the switches are set before refreshViews, and rowOf is asked only afterwards.
        const int s = decodeCodenum(code).slot;
        PFileViewers viewers(io, settings, nullptr);
        ListSwitches all{0, 1, 1};
        viewers.setFrameSwitches(&all);
        viewers.setSlot(s);
        viewers.refreshViews(false, 99);
        RuleContext c;
        c.io = &io;
        c.slot = s;
        const int row = viewers.rowOf(code);
        EXPECT_GE(row, 0) << code;
        // EXPECT_GE lets the test run on after a failure, so this guard is needed: a row of -1
        // cast to size_t would index far outside the list.
        if (row >= 0)
            c.selection = selectionOfRow(io, viewers.rows()[size_t(row)]);
        // The count is set apart from the selection, which lets a case claim two selected rows
        // while describing just one section.
        c.selectedRows = rows;
        return c;
    }

    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    SystemSettings settings;
    int slot = 0;
};

}  // namespace

// Sets up one section for each situation, then compares the enabled commands with a six-character
// pattern. Pairs that differ in a single property, such as the language of the copy, show which
// property the rule depends on.
TEST_F(SectionRules, EnableRulesOverSelections) {
    const uint16_t line = add(slot, "011000");
    const uint16_t retired = add(slot, "012000");
    io.stampSection(retired);
    const uint16_t master = add(slot, "013000", kTypeStructured, 0);
    const uint16_t withEnglish = add(slot, "014000", kTypeStructured, 0);
    copyOf(withEnglish, false);
    const uint16_t withFrench = add(slot, "015000", kTypeStructured, 0);
    copyOf(withFrench, true);
    const uint16_t withTwo = add(slot, "016000", kTypeStructured, 0);
    copyOf(withTwo, false);
    copyOf(withTwo, true);
    const uint16_t lineWithCopy = add(slot, "017000");
    copyOf(lineWithCopy, false);
    const uint16_t open = add(slot, "018000");
    // Leaves the section checked out, so the open/close command now means close and the other five
    // must be off.
    ASSERT_EQ(io.openSection(open, 0, false, false, 0, false, nullptr, false), 0);
    const uint16_t external = add(slot, "019000", kTypeExternal, 7);
    const uint16_t openableExternal = add(slot, "019100", kTypeExternal, 7);
    // Changes the stored entry's bytes in place, as the add helper has no parameter for them. The
    // plain external section above keeps its bytes and serves as the contrast: "--R-r-" there,
    // "O-R-r-" here.
    io.getSectionEntry(openableExternal)[32] = 0x30;  // flags: a file, flag 0x10
    io.getSectionEntry(openableExternal)[48] = 0x10;  // option set
    io.getSectionEntry(openableExternal)[49] = 0x10;  // option value
    const int installer = project("i.spp", 6, false);
    const uint16_t installerMaster = add(installer, "021000", kTypeStructured, 0);
    const int french = project("f.spp", 3, true);
    const uint16_t frenchMasterWithFrench = add(french, "022000", kTypeStructured, 0);
    copyOf(frenchMasterWithFrench, true);
    // Runs after the last copy is linked and before the first select, so the rules see complete
    // links. The installer project has no copies and needs no rebuild.
    io.rebuildSectionLinks(slot);
    io.rebuildSectionLinks(french);

    struct Case {
        const char* name;
        uint16_t code;
        int rows;
        // 32812 open/close, 32821 other language, 32776 retire, 32822 restore, 32823, 32859 upper-case
        const char* expected;
    };
    // Copy language counts relative to the project. In the English project an English copy leaves
    // only the other-language command, "-L----", and a French copy only the plain open, "O-----".
    // In the French project a French copy gives "-L----", because there it is the project's own
    // language.
    const std::vector<Case> cases = {
        {"a current line section", line, 1, "O-R-rU"},
        {"two rows selected", line, 2, "------"},
        {"a retired section", retired, 1, "---Ss-"},
        {"a structured master", master, 1, "OLR-r-"},
        {"its English copy is the project's language", withEnglish, 1, "-L----"},
        {"its French copy is the other language", withFrench, 1, "O-----"},
        {"two copies", withTwo, 1, "--R-r-"},
        {"a line section with one copy", lineWithCopy, 1, "-----U"},
        {"checked out: it can be closed", open, 1, "O-----"},
        {"an external file", external, 1, "--R-r-"},
        {"an external file that may be opened", openableExternal, 1, "O-R-r-"},
        {"a structured master of an installer project", installerMaster, 1, "--R-r-"},
        {"a French project's master with a French copy", frenchMasterWithFrench, 1, "-L----"},
    };
    const int commands[] = {kCmdOpenClose, kCmdOpenOtherLanguage, kCmdRetire, kCmdRestore, kCmdRetireRestore,
                            kCmdTitlesUppercase};
    // Runs parallel to commands: marks[i] is the letter for commands[i], so a new command needs an
    // entry in both arrays and one more character in every expected pattern.
    const char marks[] = {'O', 'L', 'R', 'S', 'r', 'U'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RuleContext context = select(c.code, c.rows);
        std::string got;
        for (size_t i = 0; i < std::size(commands); ++i) {
            const bool on = commandState(commands[i], context).enabled;
            // The combined retire/restore command shows which way it would act: 'r' for a current
            // version, 's' for one that is not. A retired section has only restore and the
            // combined command enabled, which gives '-', '-', '-', 'S', 's', '-'.
            got += on ? (commands[i] == kCmdRetireRestore && !context.selection.currentVersion ? 's' : marks[i]) : '-';
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Two languages are varied independently. The project's language decides which language a command
// names, and the interface language decides the words used. A French project under an English
// interface therefore offers "Open in English", and under a French one "Ouvrir en anglais".
TEST_F(SectionRules, MenuTextsFollowTheProjectAndTheInterfaceLanguage) {
    const uint16_t english = add(slot, "011000", kTypeStructured, 0);
    const int frenchProject = project("f.spp", 3, true);
    const uint16_t french = add(frenchProject, "011000", kTypeStructured, 0);
    const uint16_t retired = add(slot, "012000");
    io.stampSection(retired);
    const uint16_t open = add(slot, "013000");
    ASSERT_EQ(io.openSection(open, 0, false, false, 0, false, nullptr, false), 0);
    struct Case {
        uint16_t code;
        bool frenchUi;
        int command;
        std::string text;
    };
    const std::vector<Case> cases = {
        {english, false, kCmdOpenOtherLanguage, "Open in French"},
        {english, true, kCmdOpenOtherLanguage, "Ouvrir en français"},
        {french, false, kCmdOpenOtherLanguage, "Open in English"},
        {french, true, kCmdOpenOtherLanguage, "Ouvrir en anglais"},
        {english, false, kCmdContentsProjectLanguage, "English Sections"},
        {english, false, kCmdContentsOtherLanguage, "French Sections"},
        {french, false, kCmdContentsProjectLanguage, "French Sections"},
        {french, true, kCmdRelatedOtherLanguage, "Sections anglais"},
        {french, true, kCmdStandardsProjectLanguage, "Normes à jour français"},
        {english, false, kCmdStandardsOtherLanguage, "French Standards"},
        {english, false, kCmdOpenClose, "Open Section"},
        {open, false, kCmdOpenClose, "Close Section"},
        {open, true, kCmdOpenClose, "Fermer la section"},
        {retired, false, kCmdRetireRestore, "Restore"},
        {english, true, kCmdRetireRestore, "Retirer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RuleContext context = select(c.code);
        // Set after select, which knows nothing of the interface language and leaves the field as
        // RuleContext starts it.
        context.frenchUi = c.frenchUi;
        EXPECT_EQ(commandState(c.command, context).text, c.text);
    }
}

// The same current line section is used for both lists, so the differences come from the commands
// alone. The bare number 12345 must also come back disabled.
TEST_F(SectionRules, CommandsNotOfferedYetAreDisabled) {
    const uint16_t line = add(slot, "011000");
    const RuleContext context = select(line);
    for (int command : std::initializer_list<int>{kCmdListOfContents, kCmdContentsProjectLanguage, kCmdRelatedSections, kCmdStandardsReport,
                        kCmdRenumber2004, kCmdRenumberProject,
                        kCmdEditReplace, kCmdEditSpelling, kCmdEditStandards, kCmdDesignerChange, 12345})
        EXPECT_FALSE(commandState(command, context).enabled) << command;
    for (int command : std::initializer_list<int>{kCmdDropSpecs, kCmdReformat, kCmdExecuteFile, kCmdRebuildLinks, kCmdHeaderWindow,
                        kCmdPrintSection, kCmdPrintRange, kCmdPrintSeries, kCmdExportLineFormat, kCmdExportWord})
        EXPECT_TRUE(commandState(command, context).enabled) << command;
    // Copying takes the selected rows that may be copied: none counted here.
    EXPECT_FALSE(commandState(kCmdCopyToProject, context).enabled);
    // The section is added just as the first one was; the project kind, 6 instead of 3, is what
    // turns the header window off.
    const int installer = project("i.spp", 6, false);
    EXPECT_FALSE(commandState(kCmdHeaderWindow, select(add(installer, "021000"))).enabled);
}

TEST_F(SectionRules, AddingEntriesNeedsAProjectThatTakesEdits) {
    const std::string path = folder.file("r.spp");
    int made = 0;
    ASSERT_EQ(io.createProject(3, &made, false, 1, false, &path, true), 0);
    // The project is closed and then opened again from its path with mode 1, which gives the
    // read-only slot. The slot number in made is not used after this.
    ASSERT_EQ(io.closeProject(made), 0);
    int readOnly = 0;
    ASSERT_EQ(io.openProject(path, 1, &readOnly), 0);
    ASSERT_EQ(io.loadProject(readOnly), 0);
    struct Case {
        const char* name;
        int slot;
        bool enabled;
    };
    const Case cases[] = {{"a project", slot, true}, {"a read-only project", readOnly, false}, {"no project", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No selection is filled in: adding an external file and linking a project depend here on
        // the project, not on a chosen section. Slot 0 stands for no project.
        RuleContext context;
        context.io = &io;
        context.slot = c.slot;
        EXPECT_EQ(commandState(kCmdAddExternal, context).enabled, c.enabled);
        EXPECT_EQ(commandState(kCmdLinkProject, context).enabled, c.enabled);
    }
}

TEST_F(SectionRules, UpdatingTheMenuKeepsTheLinkAndRebuildCommands) {
    QMenu menu;
    SectionCommandMenu commands(false);
    commands.fill(&menu, SectionCommandMenu::Layout::MainMenu);
    RuleContext context;
    context.io = &io;
    context.slot = slot;
    // Updating twice matters because the second pass works on a menu the first has already
    // adjusted; a command dropped or hidden by the first pass has to be found missing here.
    commands.update(&context);
    commands.update(&context);
    for (int command : {kCmdAddExternal, kCmdLinkProject, kCmdRebuildLinks}) {
        SCOPED_TRACE(command);
        QAction* a = commands.action(command);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->isVisible());
        bool listed = false;
        // An action can be enabled and visible without being in any menu, so its place is checked
        // too. findChildren searches submenus at every depth, and the top menu itself is checked
        // separately below.
        for (QMenu* m : menu.findChildren<QMenu*>())
            listed = listed || m->actions().contains(a);
        EXPECT_TRUE(listed || menu.actions().contains(a));
    }
}

// Runs the combined command twice around a refused retire. The section goes from current to
// stamped and back, and select is called anew for each run because the direction depends on the
// present state.
TEST_F(SectionRules, RetireAndRestoreThroughTheRunner) {
    const uint16_t line = add(slot, "011000");
    int refreshed = 0;
    SectionCommands::Hooks hooks;
    // Counts the list refreshes. Three runs are made but two refreshes are expected, so a refused
    // command must not trigger one.
    hooks.refresh = [&] { ++refreshed; };
    SectionCommands commands(io, hooks);
    ASSERT_TRUE(commands.run(kCmdRetireRestore, select(line), 0));
    EXPECT_TRUE(io.sectionEntry(line).isStamped());
    // Retired now: retiring again is disabled and changes nothing.
    const std::string stamp = io.sectionEntry(line).stamp;
    // A second stamping could go unnoticed through isStamped alone, so the stamp's content is
    // compared with the copy taken before.
    EXPECT_FALSE(commands.run(kCmdRetire, select(line), 0));
    EXPECT_EQ(io.sectionEntry(line).stamp, stamp);
    ASSERT_TRUE(commands.run(kCmdRetireRestore, select(line), 0));
    EXPECT_FALSE(io.sectionEntry(line).isStamped());
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(transactions.kind, 0);
}

TEST_F(SectionRules, RetiringAStructuredMasterWithoutCopiesAsksFirst) {
    const uint16_t master = add(slot, "011000", kTypeStructured, 0);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // The answer has to be scripted before the run, because the box is answered while the command
    // is working.
    sink.script(MsgAnswer::Cancel);
    SectionCommands commands(io, {});
    // The run returns true even though the user cancels: the result says that the command was
    // carried out, not that the section changed. The unstamped entry shows the cancel was obeyed.
    ASSERT_TRUE(commands.run(kCmdRetire, select(master), 0));
    EXPECT_FALSE(io.sectionEntry(master).isStamped());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::numberedStrings().text(146));
    sink.script(MsgAnswer::Ok);
    ASSERT_TRUE(commands.run(kCmdRetire, select(master), 0));
    EXPECT_TRUE(io.sectionEntry(master).isStamped());
}

// A retire the store cannot make (the project was opened for reading only)
// is told, and the section stays current.
TEST_F(SectionRules, AFailedRetireOrRestoreIsReported) {
    const uint16_t line = add(slot, "011000");
    const uint16_t gone = add(slot, "012000");
    io.stampSection(gone);
    // The stamp on gone has to be saved before the close, otherwise the reopened project would not
    // show it as retired. The path is copied out while the slot is still open.
    ASSERT_EQ(io.commitProject(slot), 0);
    const std::string path = *io.slot(slot).path;
    ASSERT_EQ(io.closeProject(slot), 0);
    int readOnly = 0;
    ASSERT_EQ(io.openProject(path, 1, &readOnly), 0);
    ASSERT_EQ(io.loadProject(readOnly), 0);
    // A section code contains the slot number, so codes from the first opening do not fit the
    // second. Group and entry stay the same in the file and are combined with the new slot.
    const uint16_t lineThere = makeCodenum(readOnly, decodeCodenum(line).group, decodeCodenum(line).entry);
    const uint16_t goneThere = makeCodenum(readOnly, decodeCodenum(gone).group, decodeCodenum(gone).entry);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    SectionCommands commands(io, {});
    // A failure in the store still returns true here; the user learns of it through a box. Each
    // command shows one, naming the section in spaced form ("011000" becomes "01 10 00") and the
    // code -11.
    ASSERT_TRUE(commands.run(kCmdRetire, select(lineThere), 0));
    EXPECT_FALSE(io.sectionEntry(lineThere).isStamped());
    ASSERT_TRUE(commands.run(kCmdRestore, select(goneThere), 0));
    EXPECT_TRUE(io.sectionEntry(goneThere).isStamped());
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(148, {"01 10 00", "-11"}));
    EXPECT_EQ(sink.boxes[1].text, orvalin::platform::formatNumbered(149, {"01 20 00", "-11"}));
}

// Section open marks that no editor holds any more.
class StaleOpen : public SectionRules {
protected:
    // The base SetUp comes first because it creates the project that slot refers to. Checking the
    // section out then produces a work file and a loan, while nothing in the test acts as an
    // editor; this is the stale state.
    void SetUp() override {
        SectionRules::SetUp();
        code = add(slot, "011000");
        std::string work;
        ASSERT_EQ(io.checkOutSection(code, work, false, 1), 0);
        workFile = work;
    }
    uint16_t code = kNoSection;
    std::string workFile;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

TEST_F(StaleOpen, EditsInTheWorkFileAreStoredWhenTheUserSaysSo) {
    // Replaces the whole work file. The temporary stream is closed at the end of this statement,
    // so the text is on disk before the command reads it.
    std::ofstream(workFile, std::ios::binary) << "\0PART 1 GENERAL\r\nEdited after the editor went away.\r\n"s;
    sink.script(MsgAnswer::Yes);
    SectionCommands commands(io, {});
    ASSERT_TRUE(commands.run(kCmdOpenClose, select(code), 2));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find(workFile), std::string::npos);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    // Storing the edits makes a new revision: the old entry is stamped and the loan is gone. The
    // text is therefore read from the code that findOpenVersion returns, not from the original
    // one.
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
    uint16_t latest = kNoSection;
    ASSERT_EQ(io.findOpenVersion(code, &latest), 1);
    std::string text(4096, '\0');
    size_t n = 0;
    ASSERT_EQ(io.readSectionText(latest, text, &n), 0);
    // The buffer is 4096 bytes long whatever the section's size, so only the first n bytes are
    // searched.
    EXPECT_NE(text.substr(0, n).find("Edited after the editor went away."), std::string::npos);
}

// After Cancel the loan, the file and state 3 are all as before, so the same question can be asked
// again later.
TEST_F(StaleOpen, CancelLeavesTheSectionAndItsWorkFileAlone) {
    sink.script(MsgAnswer::Cancel);
    SectionCommands commands(io, {});
    ASSERT_TRUE(commands.run(kCmdOpenClose, select(code), 2));
    ASSERT_NE(io.getSectionWorkData(code), nullptr);
    EXPECT_TRUE((::access(workFile.c_str(), F_OK) == 0));
    EXPECT_EQ(io.sectionEntry(code).descriptor.state, 3);
}

// Dropping the edits ends the loan and deletes the file, but makes no revision: the entry stays
// unstamped and its state moves from 3 to 4. The outcome is told in the status line, by message
// 142, not in a second box.
TEST_F(StaleOpen, NoDropsTheEditsAndTheFile) {
    sink.script(MsgAnswer::No);
    SectionCommands commands(io, {});
    ASSERT_TRUE(commands.run(kCmdOpenClose, select(code), 2));
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_FALSE((::access(workFile.c_str(), F_OK) == 0));
    EXPECT_EQ(io.sectionEntry(code).descriptor.state, 4);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(sink.statusIds, std::vector<int>{142});
}

TEST_F(StaleOpen, WithoutAWorkFileTheMarkIsRepairedWithoutAsking) {
    // With the file gone there are no edits to decide about, so no answer is scripted and no box
    // may appear. The section ends in the same state 4 as after No.
    ASSERT_EQ(::unlink(workFile.c_str()), 0);
    SectionCommands commands(io, {});
    ASSERT_TRUE(commands.run(kCmdOpenClose, select(code), 2));
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_EQ(io.sectionEntry(code).descriptor.state, 4);
}

// The repair used to claim success whatever the store answered.
TEST_F(StaleOpen, AMarkThatCannotBeSavedKeepsTheLoanAndTheFile) {
    // Makes the store save at once, so the failing write happens inside the repair and its result
    // can be returned to the caller.
    io.slot(slot).autoSave = 1;
    sink.script(MsgAnswer::No);
    SectionCommands commands(io, {});
    // The hook is static and affects every BinaryFile. It is removed straight after the call and
    // before the checks, because a failing ASSERT would leave the test early and the refusal would
    // spill into later tests.
    orvalin::platform::BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    const int rc = commands.repairStaleOpen(code);
    orvalin::platform::BinaryFile::setWriteHook(nullptr);
    EXPECT_EQ(rc, kWriteFailed);
    // The order inside the repair shows here: as the mark could not be saved, the loan still names
    // the work file and the file has not been deleted, so no edits are lost.
    ASSERT_NE(io.getSectionWorkData(code), nullptr);
    EXPECT_EQ(*io.getSectionWorkData(code), workFile);
    EXPECT_TRUE((::access(workFile.c_str(), F_OK) == 0));
    // The question, then the store's one message about the save.
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_NE(sink.boxes[1].text.find("rc=-55"), std::string::npos) << sink.boxes[1].text;
    EXPECT_FALSE(transactions.isOpen());
}

namespace {
// Time that moves on at every reading, so that the 2 s retry of a held file
// gives up at once.
class HurriedClock : public orvalin::platform::Clock {
public:
    orvalin::platform::LocalDateTime now() const override { return {2026, 3, 14, 9, 26, 53, 6}; }
    // Each reading adds 500 ms, so a 2000 ms wait is used up after about four readings without
    // real time passing. ticks is mutable because the interface declares this method const.
    int64_t tickMs() const override { return ticks += 500; }
    mutable int64_t ticks = 0;
};
}  // namespace

TEST_F(StaleOpen, AWorkFileStillHeldIsReportedWithItsPath) {
    HurriedClock clock;
    orvalin::platform::ScopedClock useClock(clock);
    // A second handle in the same process plays the editor. It must stay open and locked until the
    // repair has returned, so it lives to the end of the test.
    orvalin::platform::BinaryFile editor;
    ASSERT_EQ(editor.open(workFile, orvalin::platform::BinaryFile::Mode::ReadWrite), 0);
    ASSERT_TRUE(editor.tryLockExclusive());
    sink.script(MsgAnswer::No);
    SectionCommands commands(io, {});
    // The user agreed to drop the edits, but the lock prevents it. The first box is the question
    // and the second the failure, which names both the section and the path; the file must
    // survive.
    EXPECT_EQ(commands.repairStaleOpen(code), kWorkFileInUse);
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_NE(sink.boxes[1].text.find("Unable to discard section changes for '01 10 00'"), std::string::npos)
        << sink.boxes[1].text;
    EXPECT_NE(sink.boxes[1].text.find(workFile), std::string::npos);
    EXPECT_TRUE((::access(workFile.c_str(), F_OK) == 0));
}
