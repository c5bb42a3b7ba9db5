/*
 * Copies sections between project files, both at once into a new project and in two steps as a
 * drag and a drop. copySectionsToProject either creates the target through the newProject hook or
 * hands a CopyDragState to startDrag; dropSections later takes that state and does the copying.
 * The hooks record what they are given, so the tests can see which path ran and with what count.
 * The last test drives the same steps through two list views that share one drag state.
 */
#include "workspace/copying/SectionCopying.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"
#include "workspace/exports/Copy2Project.h"
#include "workspace/exports/OutputMenu.h"
#include "workspace/list/SectionListView.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

class SectionCopyingTest : public ::testing::Test {
protected:
    // The source project and its two sections are ready before each test. newSlot stays 0 until a
    // copy asks for a new project.
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        source = open("source.spp");
        io.setTransactionRecord(&transactions);
        a = add(source, "011000");
        b = add(source, "012000");
    }

    // Creates a new project file under this name and returns its slot. The tests call it for their
    // targets, and the newProject hook calls it in the middle of a copy.
    int open(const char* name) {
        int s = 0;
        const std::string path = folder.file(name);
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        return s;
    }

    uint16_t add(int slot, const char* number) {
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField(number, 7);
        d.title = makeField(std::string("Title ") + number, 80);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, "body\r\n", false, nullptr), 0);
        return c;
    }

    // The hooks write into the fixture: newSlot shows that a project was created, shown holds one
    // pair of slot and count for each report, and drag keeps the state that a later dropSections
    // needs. They capture this, so they must not outlive the test.
    CopyHooks hooks() {
        CopyHooks h;
        h.newProject = [this] { return newSlot = open("new.spp"); };
        h.showCopied = [this](int slot, int copied) { shown.push_back({slot, copied}); };
        h.startDrag = [this](const CopyDragState& d) { drag = d; };
        return h;
    }

    std::string message(int id) { return orvalin::platform::formatNumbered(id); }

    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    SystemSettings settings;
    int source = 0;
    int newSlot = 0;
    uint16_t a = kNoSection, b = kNoSection;
    std::vector<std::pair<int, int>> shown;
    CopyDragState drag;
};

// newProject = 0 turns the copy into a drag; a CopyChoice left at its defaults makes a new
// project. With both keepOwn values 0 the drag state carries options 0.
CopyChoice dragChoice() {
    CopyChoice c;
    c.newProject = 0;
    c.keepOwnLayout = 0;
    c.keepOwnFormat = 0;
    return c;
}

}  // namespace

TEST_F(SectionCopyingTest, ANewProjectGetsTheSelectedSections) {
    CopyChoice choice;
    ASSERT_EQ(copySectionsToProject(io, source, choice, {b}, hooks()), 0);
    ASSERT_NE(newSlot, 0);
    // Only b was selected, so one section arrives, and the source still has both: this is a copy
    // and not a move.
    EXPECT_EQ(io.countSections(newSlot), 1);
    EXPECT_EQ(io.countSections(source), 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<int, int>{newSlot, 1}));
    EXPECT_FALSE(transactions.isOpen());
    EXPECT_FALSE(drag.inProgress);
}

// A copy used to end a transaction of its kind that another operation had
// opened, as if it were its own.
TEST_F(SectionCopyingTest, ATransactionOpenedElsewhereIsLeftToItsOwner) {
    // The transaction is open before the copy starts. The copy must do its work inside it and
    // leave both its open state and its kind alone.
    ASSERT_TRUE(transactions.open(13, TransactionRecord::kStorePhase));
    CopyChoice choice;
    ASSERT_EQ(copySectionsToProject(io, source, choice, {b}, hooks()), 0);
    EXPECT_EQ(io.countSections(newSlot), 1);
    EXPECT_TRUE(transactions.isOpen());
    EXPECT_EQ(transactions.kind, 13);
}

TEST_F(SectionCopyingTest, ADragDropsIntoAnotherProjectOnly) {
    const int target = open("target.spp");
    const int readOnly = open("readonly.spp");
    // The flag is set in the header of the open slot, after the project was created normally.
    io.slot(readOnly).header->readOnly = 1;
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);

    // This call only starts the drag and returns 0. No project is created and nothing is copied
    // until dropSections runs.
    ASSERT_EQ(copySectionsToProject(io, source, dragChoice(), {a, b}, hooks()), 0);
    ASSERT_TRUE(drag.inProgress);
    EXPECT_EQ(drag.sourceSlot, source);
    EXPECT_EQ(drag.options, 0);
    EXPECT_EQ(newSlot, 0);

    // Back into the source, or into a project that may not be written: refused.
    struct Case {
        int slot;
        int message;
    };
    // The two refusals have different messages, 241 for the source itself and 242 for the
    // read-only project. Both return 0, the number of sections copied.
    for (const Case& c : {Case{source, 241}, Case{readOnly, 242}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(dropSections(io, c.slot, drag, hooks()), 0);
        ASSERT_FALSE(sink.boxes.empty());
        EXPECT_EQ(sink.boxes.back().text, message(c.message));
    }
    EXPECT_EQ(io.countSections(source), 2);
    EXPECT_EQ(io.countSections(readOnly), 0);
    // A refused drop must not report a copy to the lists.
    EXPECT_TRUE(shown.empty());

    // The refusals have not used up the drag: the same state still drops both sections, and the
    // return value is their count.
    EXPECT_EQ(dropSections(io, target, drag, hooks()), 2);
    EXPECT_EQ(io.countSections(target), 2);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{target, 2}}));
    EXPECT_FALSE(transactions.isOpen());
    // No drag, no copy.
    EXPECT_EQ(dropSections(io, target, CopyDragState(), hooks()), 0);
    EXPECT_EQ(io.countSections(target), 2);
}

// The click-to-drop as the lists see it: the drag started in one list ends
// with the next left click in any list, and copies only into another project.
TEST_F(SectionCopyingTest, TheNextClickInAListDrops) {
    const int target = open("target.spp");
    PFileViewers sourceViewers(io, settings, nullptr);
    sourceViewers.setSlot(source);
    PFileViewers targetViewers(io, settings, nullptr);
    targetViewers.setSlot(target);
    SectionListView sourceView(sourceViewers);
    SectionListView targetView(targetViewers);
    CopyDragState state;
    // Both views read and clear the same state through these callbacks, so a drag begun in one is
    // seen, and ended, by a click in the other.
    for (SectionListView* v : {&sourceView, &targetView}) {
        v->setupColumns();
        v->resize(600, 300);
        v->show();
        v->dragState = [&state] { return state; };
        v->dragInProgress = [&state] { return state.inProgress; };
        v->endDrag = [&state] { state = CopyDragState(); };
        v->copyHooks.startDrag = [&state](const CopyDragState& d) { state = d; };
        // After a drop the view reads its rows again; without this the copied section would be in
        // the project but not in the rows checked at the end.
        v->copyHooks.showCopied = [v](int, int) { v->refresh(true, 99); };
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&targetView));
    ListOutputCommands menu(sourceView, settings, {});
    // One section is selected, so a successful drop adds one section and reports "1" in the status
    // text.
    sourceView.selectSectionRow(a);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    menu.copy(dragChoice());
    ASSERT_TRUE(state.inProgress);

    // A click back in the source list ends the drag and copies nothing.
    QTest::mouseClick(sourceView.viewport(), Qt::LeftButton, {}, QPoint(300, 280));
    EXPECT_FALSE(state.inProgress);
    EXPECT_EQ(io.countSections(source), 2);
    // The left click did try to drop, and was refused because source and target are the same
    // project.
    EXPECT_EQ(sink.boxes.back().text, message(241));

    // A right click in a list ends the drag without copying.
    menu.copy(dragChoice());
    QTest::mouseClick(targetView.viewport(), Qt::RightButton, {}, QPoint(300, 280));
    // The target count of 0 sets this apart from the left click below, which ends the drag too but
    // copies first.
    EXPECT_FALSE(state.inProgress);
    EXPECT_EQ(io.countSections(target), 0);

    // A left click on empty space of the target list drops there.
    menu.copy(dragChoice());
    QTest::mouseClick(targetView.viewport(), Qt::LeftButton, {}, QPoint(300, 280));
    EXPECT_FALSE(state.inProgress);
    EXPECT_EQ(io.countSections(target), 1);
    // The row list has followed the store, which shows that showCopied was called on the target
    // view.
    EXPECT_EQ(targetViewers.rows().size(), 1u);
    EXPECT_EQ(sink.statusTexts.back(), orvalin::platform::formatNumbered(154, {"1"}));
}
