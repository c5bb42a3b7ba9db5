/*
 * Drives the list, the tree and the pane that joins them as a user would, with real Qt widgets
 * over a project made in a temporary folder. Sections are stored first, then a PFileViewers reads
 * them and a SectionListView or SectionListPane shows its rows. The viewers must outlive the view,
 * so they are declared before it. Large lists and trees do part of their work after the first
 * paint, so those tests show the window and wait for a signal before checking the final state.
 */
#include "workspace/list/SectionListPane.h"
#include "workspace/list/SectionListView.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>

#include "platform/MessageSink.h"
#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

class SectionListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // An empty title becomes "Title " plus the number, which gives each section a distinct text to
    // look for. Unlike in the descriptor, type and state come before role in the parameters.
    uint16_t add(const char* number, int32_t type = 0, int32_t state = 3, int32_t role = 0, uint8_t flags = 0,
                 const std::string& title = {}) {
        SectionDescriptor d;
        d.role = role;
        d.type = type;
        d.state = state;
        d.flags = flags;
        d.number = makeField(number, 7);
        d.title = makeField(title.empty() ? std::string("Title ") + number : title, 80);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, "body\r\n", false, nullptr), 0);
        return c;
    }

    // Aims at the title cell in view coordinates. The columns must already be sized and the row
    // must lie inside the viewport, or the click would miss it.
    QPoint rowPoint(const SectionListView& view, int row) {
        return view.visualRect(view.model()->index(row, 7)).center();
    }

    TestFolder folder;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
};

}  // namespace

TEST_F(SectionListViewTest, ListsTheProjectAndSizesItsColumns) {
    add("021000");
    add("011000");
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    SectionListView view(viewers);
    view.setupColumns();
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), "01 10 00");
    EXPECT_EQ(view.model()->index(1, 7).data().toString(), "Title 021000");
    EXPECT_EQ(view.model()->headerData(7, Qt::Horizontal).toString(), "Title");
    // The columns hold their texts in the list's font: the six-digit numbers
    // after the row icon, a full edit date and time, every title.
    const QFontMetrics cells = view.fontMetrics();
    const QFontMetrics titles = view.header()->fontMetrics();
    // The 16 pixels stand for the row icon. The upper bound shows that the column is fitted to
    // plain six-digit numbers and keeps no room for a suffix, which no section here has.
    EXPECT_GT(view.columnWidth(0), 16 + cells.horizontalAdvance("01 10 00"));
    EXPECT_LT(view.columnWidth(0), 16 + cells.horizontalAdvance("00 00 00.00"));
    EXPECT_GT(view.columnWidth(4), cells.horizontalAdvance("2026/01/15  09:30:00"));
    for (int c = 0; c < 7; ++c)
        EXPECT_GT(view.columnWidth(c), titles.horizontalAdvance(view.model()->headerData(c, Qt::Horizontal).toString()))
            << c;
    int fixed = 0;
    for (int c = 0; c < 7; ++c)
        fixed += view.columnWidth(c);
    // The view has not been resized, so its columns share the starting width of 581, and the title
    // gets what the seven others leave.
    EXPECT_EQ(view.columnWidth(7), 581 - fixed);
    // What the window gives the list besides its title: the fixed columns with
    // the section column at its widest (room for division rows and retired
    // marks), the frame and the scroll bar, but no title.
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    EXPECT_GT(view.fixedColumnsWidth(), fixed + 2 * view.frameWidth() + scrollBar);
    // The section column at its widest may add something, but less than 80 pixels in all.
    EXPECT_LT(view.fixedColumnsWidth(), fixed + 2 * view.frameWidth() + scrollBar + 2 * 40);
    const int firstTwo = view.columnWidth(0) + view.columnWidth(1);
    // With only 15 pixels left after the first two columns, the third is cut to 15 and the later
    // ones collapse to zero.
    view.sizeColumns(firstTwo + 15);
    EXPECT_EQ(view.columnWidth(2), 15);
    EXPECT_EQ(view.columnWidth(3), 0);
    EXPECT_EQ(view.columnWidth(7), 0);

    // A click on a column sorts by it and keeps the selected section selected.
    view.selectSectionRow(viewers.rows()[0].codenum);
    const uint16_t selected = viewers.rows()[0].codenum;
    // Emitting the header's signal has the effect of a click without needing a visible window. The
    // selection is then looked up by section code, because row numbers may change with the sort.
    emit view.header()->sectionClicked(7);
    EXPECT_EQ(viewers.sortMode(), 7);
    EXPECT_EQ(view.firstSelectedRow(), viewers.rowOf(selected));
}

TEST_F(SectionListViewTest, ClicksKeysAndSelection) {
    const uint16_t a = add("011000");
    add("012000", 1, 0);  // structured master
    const uint16_t ext = add("EXT01", 5, 7, 3, 0x08);
    const uint16_t b = add("021000");
    // Adds heading rows, which the selection below has to skip.
    settings.ViewSectionListByDivision = 1;
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    SectionListView view(viewers);
    view.resize(700, 300);
    view.setupColumns();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    QTest::keyPress(&view, Qt::Key_Control);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    std::vector<uint16_t> selected;
    // Ctrl+A selects every row, but only a and b are collected: the headings, the structured
    // master and the external file are not sections for this purpose. The status text must report
    // the same count.
    EXPECT_EQ(view.collectSelectedSections(false, false, &selected), 2);
    EXPECT_EQ(selected, (std::vector<uint16_t>{a, b}));
    ASSERT_FALSE(sink.statusTexts.empty());
    EXPECT_NE(sink.statusTexts.back().find('2'), std::string::npos);

    // A left click on a division row records the division, not a section.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, 0));
    EXPECT_EQ(viewers.selection.current, kNoSection);
    EXPECT_EQ(viewers.selection.division, 1);
    const int extRow = viewers.rowOf(ext);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, extRow));
    EXPECT_EQ(viewers.selection.current, ext);
    EXPECT_EQ(viewers.selection.rowIcon, 12);

    // A right click below the rows changes nothing.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(5, view.viewport()->height() - 2));
    EXPECT_EQ(viewers.selection.current, ext);

    // A double click on an external file asks for its own editor; on a section, for the editor.
    QSignalSpy opened(&view, &SectionListView::openRequested);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, extRow));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, viewers.rowOf(a)));
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[0][1].value<OpenAction>(), OpenAction::EditExternal);
    EXPECT_EQ(opened[1][0].value<uint16_t>(), a);
    EXPECT_EQ(opened[1][1].value<OpenAction>(), OpenAction::Open);
    // A heading has nothing to open, so the count stays at 2.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rowPoint(view, 0));
    EXPECT_EQ(opened.count(), 2);
}

TEST_F(SectionListViewTest, MovedColumnsAreKeptInTheSettings) {
    add("011000");
    const auto before = settings.FileListColumnOrderIndices;
    {
        PFileViewers viewers(io, settings, nullptr);
        viewers.setSlot(slot);
        SectionListView view(viewers);
        view.setupColumns();
        // Both arguments are visual positions, so the title moves from the last place to the
        // second. The order reaches the settings when the scope closes, and the second scope shows
        // that a new view starts from it.
        view.header()->moveSection(7, 1);
    }
    EXPECT_NE(settings.FileListColumnOrderIndices, before);
    EXPECT_EQ(settings.FileListColumnOrderIndices[1], 7);
    {
        PFileViewers viewers(io, settings, nullptr);
        viewers.setSlot(slot);
        SectionListView view(viewers);
        view.setupColumns();
        EXPECT_EQ(view.header()->logicalIndex(1), 7);
    }
}

TEST_F(SectionListViewTest, PaneFollowsTheWindowSwitchesAndFillsTheTree) {
    const uint16_t a = add("011000");
    const uint16_t b = add("021000");
    settings.TreeShowsProjectRoot = 1;
    SectionListPane pane(io, settings, nullptr, slot);
    // The caller owns the tree. It is declared after the pane and so is destroyed before it.
    std::unique_ptr<SectionTreeView> tree(pane.makeTree());
    EXPECT_EQ(pane.view()->model()->rowCount(), 2);
    // The listed codes carry only the lower twelve bits of a section code, so the expected codes
    // are masked the same way.
    EXPECT_EQ(pane.listedSectionCodes(), (std::vector<uint16_t>{uint16_t(a & 0xFFF), uint16_t(b & 0xFFF)}));
    // The project root is the single top-level item because of the setting above, and the two
    // sections hang under it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(tree->selectSection(b));
    EXPECT_EQ(pane.view()->firstSelectedRow(), -1);  // the tree's own selection is not a user's choice
    // With tracking on, moving to another tree item counts as a choice and selects the matching
    // row in the list.
    settings.TrackTreeToList = 1;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_EQ(pane.view()->firstSelectedRow(), 0);

    // A changed switch has no effect until the pane is refreshed. The list then gains two
    // headings, while the listed codes still cover only the two sections.
    pane.switches().byDivision = 1;
    pane.refresh(true);
    EXPECT_EQ(pane.view()->model()->rowCount(), 4);  // two division rows
    EXPECT_EQ(pane.listedSectionCodes().size(), 2u);
}

TEST_F(SectionListViewTest, TitlesInTheSectionCodePageShowAsTheyRead) {
    const orvalin::text::ANSI_OEM_Cnvrt convert;
    // The title is stored in the section code page, not in ANSI. List and tree must each convert
    // it back, so accents and the ligature test both paths.
    add("033000", 0, 3, 0, 0, convert.toOem("B\xC9TON COUL\xC9 \x9C"));  // ANSI bytes: "BÉTON COULÉ œ"
    settings.TreeShowsProjectRoot = 1;
    SectionListPane pane(io, settings, nullptr, slot);
    EXPECT_EQ(pane.view()->model()->index(0, kColTitle).data().toString(), QString::fromUtf8("BÉTON COULÉ œ"));
    std::unique_ptr<SectionTreeView> tree(pane.makeTree());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QString::fromUtf8("03 30 00(E) - BÉTON COULÉ œ"));
}

TEST_F(SectionListViewTest, ColumnsFollowAChangeOfFontWhateverWasMeasuredBefore) {
    add("021000");
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    SectionListView view(viewers);
    view.setupColumns();
    const int before = view.columnWidth(4);
    QFont larger = view.font();
    larger.setPointSizeF(larger.pointSizeF() * 3);
    view.setFont(larger);
    // 2000 pixels leave enough room for each column, so the measured widths are not cut by a
    // narrow list.
    view.sizeColumns(2000);
    EXPECT_GT(view.columnWidth(4), QFontMetrics(larger).horizontalAdvance("2026/01/15  09:30:00"));
    EXPECT_GT(view.columnWidth(4), 2 * before);
    // Going down to one point shows that widths are measured afresh and can shrink, rather than
    // keeping the largest ever seen.
    view.setFont(QFont(larger.family(), 1));
    view.sizeColumns(2000);
    EXPECT_LT(view.columnWidth(4), before);
}

TEST_F(SectionListViewTest, ColumnsFollowAChangeOfTheHeadersFont) {
    add("021000");
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    SectionListView view(viewers);
    view.setupColumns();
    QFont larger = view.header()->font();
    larger.setPointSizeF(larger.pointSizeF() * 4);
    // Makes sure the test means something: the present column is too narrow for the larger
    // heading, so passing requires a new measurement of the header's font.
    ASSERT_LT(view.columnWidth(5), QFontMetrics(larger).horizontalAdvance("Pages"));
    view.header()->setFont(larger);
    view.sizeColumns(2000);
    EXPECT_GT(view.columnWidth(5), QFontMetrics(larger).horizontalAdvance("Pages"));
}

namespace {

// Section number i of a long project: 01 00 00, 01 01 00 ... in order.
std::string nthNumber(unsigned i) {
    char text[16];
    // Index 0 gives "010000", 99 gives "019900" and 100 gives "020000". The result keeps six
    // digits while i is below 9900, and below 9800 it also sorts before the "990000" added last by
    // the long tests.
    std::snprintf(text, sizeof text, "%02u%02u00", 1 + i / 100, i % 100);
    return text;
}

// Each item of the tree under item, in the order shown, against the viewers'
// node n and its children: the text, the section and whether it is expanded;
// made counts the items seen.
void expectItemsOfNodes(const QTreeWidgetItem* item, const std::vector<TreeNode>& nodes, int n, size_t& made) {
    const TreeNode& node = nodes[size_t(n)];
    ++made;
    // Titles in the section code page are converted for display, while other node texts are taken
    // as UTF-8. The comparison has to make the same choice as the tree.
    EXPECT_EQ(item->text(0), node.oemText ? oemToDisplay(node.text) : QString::fromStdString(node.text));
    EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), int(node.codenum));
    if (item->childCount() > 0) {
        EXPECT_TRUE(item->isExpanded()) << item->text(0).toStdString();
    }
    // Fewer items than nodes are allowed, so the same check serves a half-made tree. The items
    // present must still be the first children, in the same order. The caller sets made to zero
    // before each walk.
    ASSERT_LE(size_t(item->childCount()), node.children.size());
    for (int c = 0; c < item->childCount(); ++c)
        expectItemsOfNodes(item->child(c), nodes, node.children[size_t(c)], made);
}

}  // namespace

TEST_F(SectionListViewTest, ALargeTreeShowsItsFirstItemsAtOnceAndMakesTheRestOnceItsWindowPainted) {
    std::vector<uint16_t> codes;
    // Stops one short, so that with the long title added below there are exactly kItemsAtOnce
    // sections.
    for (unsigned i = 0; i + 1 < SectionTreeView::kItemsAtOnce; ++i)
        codes.push_back(add(nthNumber(i).c_str()));
    // The widest item is among the last.
    codes.push_back(add("990000", 0, 3, 0, 0, "THE LONGEST TITLE OF THE PROJECT, AT THE FOOT OF THE TREE"));
    settings.TreeShowsProjectRoot = 1;
    SectionListPane pane(io, settings, nullptr, slot);
    std::unique_ptr<SectionTreeView> tree(pane.makeTree());
    const std::vector<TreeNode>& nodes = pane.viewers().tree();
    // Each section gives a base node and one version node, and the root adds one more. That is
    // more than twice what the tree makes at once, so some items have to wait.
    ASSERT_EQ(nodes.size(), 2 * codes.size() + 1);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // The items the tree shows first, as a full fill would have made them.
    size_t made = 0;
    expectItemsOfNodes(tree->topLevelItem(0), nodes, 0, made);
    EXPECT_EQ(made, SectionTreeView::kItemsAtOnce);
    EXPECT_TRUE(tree->itemsPending());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(tree->itemsPending());  // nothing painted yet

    // Connected before the window is shown, because the signal can already arrive during the wait
    // for exposure. That is also why the count is tested before waiting.
    QSignalSpy completed(tree.get(), &SectionTreeView::itemsCompleted);
    tree->resize(300, 400);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    ASSERT_TRUE(completed.count() == 1 || completed.wait(2000));
    EXPECT_FALSE(tree->itemsPending());
    made = 0;
    expectItemsOfNodes(tree->topLevelItem(0), nodes, 0, made);
    EXPECT_EQ(made, nodes.size());
    // The column was fitted again to the items made last.
    const QTreeWidgetItem* last = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
    ASSERT_TRUE(last->text(0).contains("LONGEST"));
    const QModelIndex widest = tree->indexFromItem(last);
    // The column must hold the item's indent as well as its text, so the left edge of the item is
    // added to its size hint.
    EXPECT_GE(tree->columnWidth(0), tree->visualRect(widest).left() + tree->sizeHintForIndex(widest).width());

    // A section selected before its item was made: the items are made then.
    tree->hide();
    // While the tree is hidden no paint can complete it, so the refresh leaves items pending and
    // the selection alone has to make them.
    pane.refresh(false);
    ASSERT_TRUE(tree->itemsPending());
    EXPECT_TRUE(tree->selectSection(codes.back()));
    EXPECT_FALSE(tree->itemsPending());
    ASSERT_NE(tree->currentItem(), nullptr);
    // Only the lower twelve bits are compared, which are enough to name a section within this one
    // project.
    EXPECT_EQ(tree->currentItem()->data(0, Qt::UserRole).toInt() & 0xFFF, codes.back() & 0xFFF);
}

TEST_F(SectionListViewTest, ALongListMeasuresTheTitlesItShowsFirstAndTheRestOnceItsWindowPainted) {
    const char* const longest = "THE LONGEST TITLE OF THE PROJECT, AT THE FOOT OF THE LIST";
    // Twice the number of titles measured at once, so the longest, which sorts last by number,
    // falls outside the first batch.
    const unsigned rows = 2 * SectionListView::kTitlesMeasuredAtOnce;
    for (unsigned i = 0; i + 1 < rows; ++i)
        add(nthNumber(i).c_str());
    add("990000", 0, 3, 0, 0, longest);
    PFileViewers viewers(io, settings, nullptr);
    viewers.setSlot(slot);
    SectionListView view(viewers);
    view.resize(600, 300);
    view.setupColumns();
    ASSERT_EQ(view.model()->rowCount(), int(rows));
    const int longestWidth = view.fontMetrics().horizontalAdvance(QString(longest));
    // Before the first paint the width covers the ordinary titles but not yet the longest one.
    const int first = view.titleContentWidth();
    EXPECT_GT(first, view.fontMetrics().horizontalAdvance(QString("Title 010000")));
    EXPECT_LT(first, longestWidth);

    QSignalSpy changed(&view, &SectionListView::titleWidthChanged);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The signal may have come while the window was being exposed, so waiting is needed only if it
    // has not been counted yet.
    ASSERT_TRUE(changed.count() == 1 || changed.wait(2000));
    EXPECT_GT(view.titleContentWidth(), longestWidth);

    // Rows built anew are measured anew: sorted by title, the longest leads.
    view.refresh(false, kColTitle);
    ASSERT_EQ(view.model()->index(0, kColTitle).data().toString(), QString(longest));
    EXPECT_GT(view.titleContentWidth(), longestWidth);
}
