// SPDX-License-Identifier: GPL-3.0-or-later
// The designer window over a project built in the test.

#include "shell/designer/HeaderDesignerWindow.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "shell/designer/HeaderPanes.h"
#include "shell/designer/SnapSplitter.h"
#include "shell/designer/headeritemtext.h"
#include "store/projectfile/KRVPIO.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

namespace orvalin::shell::designer {
namespace {

// Gives each test a new project file, default settings and a message sink. Windows made by open()
// are locals of the test body, so they are gone before the members they refer to are destroyed.
class DesignerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        store::setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }
    // Settings and header options that a test wants to change must be set before this call. The
    // events are processed so that showing and laying out are done before the test reads sizes or
    // texts.
    std::unique_ptr<HeaderDesignerWindow> open(bool french = false) {
        auto w = std::make_unique<HeaderDesignerWindow>(
            io, settings, slot, 0x8000, french,
            [this](const std::string* text, uint32_t code) { reports.push_back({text ? *text : "", code}); });
        w->show();
        QApplication::processEvents();
        return w;
    }

    testing::TestFolder folder;
    store::KRVPIO io;
    store::SystemSettings settings;
    int slot = 0;
    // What the window told its owner, in order; a null text is kept as an empty one.
    std::vector<std::pair<std::string, uint32_t>> reports;
    platform::ScriptedMessageSink sink;
    // Declared after sink, so it is destroyed first and never refers to a sink that is gone.
    platform::ScopedMessageSink scope{sink};
};

// Item 6 has no pane in this family; the other family shows it.
TEST_F(DesignerWindow, TheKrvFamilyHasFivePanesAndTheControls) {
    auto w = open();
    EXPECT_EQ(w->family(), 1);
    for (int item = 1; item <= 5; ++item)
        EXPECT_NE(w->itemPane(item), nullptr) << item;
    EXPECT_EQ(w->itemPane(6), nullptr);
    EXPECT_EQ(w->controls()->changeButton()->text(), "Change");
    // The ruler shows the number of header rows, 3 by default, between its two arrows.
    EXPECT_EQ(w->controls()->ruler()->toPlainText(), "^\n3\nv");
    EXPECT_GT(w->designer().charWidth, 0);
}

// The marker line is as long as the item is wide, 25 columns by default, and stands last in the
// pane.
TEST_F(DesignerWindow, ResizeShowsMarkersOfTheItemsWidth) {
    auto w = open();
    w->showItemText(1, "Harbour Terminal");
    w->controls()->resizeOrCancel();
    EXPECT_EQ(w->mode(), kDesignerResize);
    EXPECT_EQ(w->controls()->changeButton()->text(), "OK");
    const QStringList lines = w->itemPane(1)->toPlainText().split('\n');
    EXPECT_EQ(lines.last().toStdString(), markerLine(25));
    EXPECT_EQ(lines.last().size(), 25);
    EXPECT_EQ(w->itemPane(1)->background(), QColor(kBackResize));
    // The same button cancels once a mode is on, which brings the mode back to 0.
    w->controls()->resizeOrCancel();
    EXPECT_EQ(w->mode(), 0);
    // A text of the item's three rows puts the marker on the fourth line, not further down.
    w->showItemText(1, "Harbour Terminal\nPhase Two\n");
    // With the line feed at its end the text splits into three lines, and the marker makes four.
    EXPECT_EQ(w->itemPane(1)->toPlainText().split('\n').size(), 4);
}

// Item 2 shows text but must stay read-only and keep its normal background while item 1 can be
// typed into.
TEST_F(DesignerWindow, ChangeModeMakesOnlyTheEditableItemsWritable) {
    auto w = open();
    w->showItemText(1, "Harbour Terminal");
    w->showItemText(2, "Earthwork");
    w->controls()->changeOrOk();
    EXPECT_FALSE(w->itemPane(1)->isReadOnly());
    EXPECT_EQ(w->itemPane(1)->background(), QColor(kBackChange));
    EXPECT_TRUE(w->itemPane(2)->isReadOnly());
    EXPECT_EQ(w->itemPane(2)->background(), QColor(kBackNormal));
    w->itemPane(1)->setPlainText("Typed");
    w->controls()->resizeOrCancel();  // Cancel drops what was typed
    // Compares the start alone, since a marker line may follow the text.
    EXPECT_TRUE(w->itemPane(1)->toPlainText().startsWith("Harbour Terminal"));
    EXPECT_TRUE(reports.empty());
}

// As long as a mode is on the window refuses to close and says why in one box. After Cancel the
// same request is granted.
TEST_F(DesignerWindow, ClosingInAModeIsRefusedWithAWarningInTheInterfaceLanguage) {
    for (bool french : {false, true}) {
        SCOPED_TRACE(french);
        // Both passes share one sink, so the box of the first must go before the second is
        // counted.
        sink.boxes.clear();
        auto w = open(french);
        w->controls()->resizeOrCancel();
        EXPECT_FALSE(w->requestClose());
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, unsavedHeaderWarning(french));
        EXPECT_EQ(w->mode(), kDesignerResize);
        w->controls()->resizeOrCancel();
        EXPECT_TRUE(w->requestClose());
    }
}

TEST_F(DesignerWindow, FrenchCaptions) {
    auto w = open(true);
    EXPECT_EQ(w->controls()->changeButton()->text(), "Modifier");
    EXPECT_EQ(w->controls()->resizeButton()->text(), "Tailler");
    EXPECT_TRUE(w->windowTitle().startsWith("En-tête de sections du projet "));
}

// The splitters' bars and borders are drawn in the window's colours, never in
// a debugging red.
TEST_F(DesignerWindow, NoRedBorders) {
    auto w = open();
    w->resize(700, 160);
    QImage image(w->size(), QImage::Format_RGB32);
    w->render(&image);
    int red = 0;
    for (QSplitterHandle* h : w->findChildren<QSplitterHandle*>()) {
        // A handle may sit in a nested splitter, so its corner is mapped to the coordinates of the
        // window before pixels are read from the image.
        const QRect r(h->mapTo(w.get(), QPoint(0, 0)), h->size());
        // The bottom and right of a QRect are its last pixels, hence the <= in both loops.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.rect().contains(x, y) && image.pixel(x, y) == qRgb(255, 0, 0))
                    ++red;
    }
    EXPECT_EQ(red, 0);
    // Without any handle the count of red pixels would be 0 too, and the test would prove nothing.
    EXPECT_FALSE(w->findChildren<QSplitterHandle*>().isEmpty());
}

TEST_F(DesignerWindow, ABarDraggedInResizeModeGivesTheItemWholeColumns) {
    auto w = open();
    // The splitter is found by its object name, spelled just like this.
    auto* columns = w->findChild<SnapSplitter*>("Hrzontal");
    ASSERT_NE(columns, nullptr);
    const int cell = w->designer().charWidth;
    const int sLast = w->designer().layout().item(text::kHdrItemS)->lastCol;
    QList<int> sizes = columns->sizes();
    // A third of a cell is under half a cell and is rounded away, so three columns are expected.
    // The second pane loses what the first gains, as in a real drag.
    sizes[0] += 3 * cell + cell / 3;  // a little over three cells
    sizes[1] -= 3 * cell + cell / 3;
    // Outside Resize mode the bar springs back.
    columns->setSizes(sizes);
    // Called by hand after setSizes, in place of the end of a drag.
    columns->snap(false, false);
    EXPECT_EQ(text::hdrItemWidth(w->designer().layout(), text::kHdrItemP), 25);
    w->controls()->resizeOrCancel();
    columns->setSizes(sizes);
    columns->snap(false, false);
    // 25 columns and the 3 dragged make 28. S then starts at 27 + 3 = 30 and keeps its last
    // column, so it is S that gets narrower.
    EXPECT_EQ(text::hdrItemWidth(w->designer().layout(), text::kHdrItemP), 28);
    EXPECT_EQ(w->designer().layout().item(text::kHdrItemS)->firstCol, 30);
    EXPECT_EQ(w->designer().layout().item(text::kHdrItemS)->lastCol, sLast);
    // The pane is snapped to whole cells plus the extra pixels a pane needs, so the odd third of a
    // cell is gone.
    EXPECT_EQ(columns->sizes()[0], 28 * cell + w->designer().paneExtra);
}

TEST_F(DesignerWindow, TheCscFamilyHasThreeBands) {
    // The low three bits choose the family and the others are kept. This must happen before
    // open(), where the window reads them.
    io.slot(slot).header->headerOptions = uint8_t((io.slot(slot).header->headerOptions & ~7) | 2);
    auto w = open();
    EXPECT_EQ(w->family(), 2);
    for (const char* band : {"Hrz1ntal", "Hrz2ntal", "Hrz3ntal"})
        EXPECT_NE(w->findChild<SnapSplitter*>(band), nullptr) << band;
    for (int item = 1; item <= 6; ++item)
        EXPECT_NE(w->itemPane(item), nullptr) << item;
}

// The setting has to be on before the window opens. Both buttons then show message 168 and start
// no mode.
TEST_F(DesignerWindow, WhileSectionLayoutsAreViewedTheButtonsOnlySaySo) {
    settings.ViewHeaderSectionLayout = 1;
    auto w = open();
    for (QPushButton* b : {w->controls()->changeButton(), w->controls()->resizeButton()}) {
        sink.boxes.clear();
        // A real click, so the connection of the button is tested as well.
        b->click();
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].text, platform::formatNumbered(168));
        EXPECT_EQ(w->mode(), 0);
    }
}

// The third argument is an upper limit: 11 points with a limit of 9 gives 9. Without it the size
// is taken as asked.
TEST_F(DesignerWindow, ANarrowDesktopLimitsTheItemFont) {
    HeaderItemPane pane(text::kHdrItemP, true);
    pane.setItemFont("Monospace", 11);
    EXPECT_EQ(pane.font().pointSize(), 11);
    pane.setItemFont("Monospace", 11, 9);
    EXPECT_EQ(pane.font().pointSize(), 9);
}

TEST_F(DesignerWindow, OkAfterAResizeWritesTheProjectLayout) {
    auto w = open();
    w->controls()->resizeOrCancel();
    // These operations do what a bar moved three columns to the left would do: P goes from 25 to
    // 22, S follows it, and a negative trim widens S again on its right.
    w->designer().applyOp({kSetWidth, text::kHdrItemP, 22});
    w->designer().applyOp({kShiftSide, text::kHdrItemS, -3});
    w->designer().applyOp({kTrimRight, text::kHdrItemS, -3});
    w->controls()->changeOrOk();
    EXPECT_EQ(w->mode(), 0);
    // The project now has a layout of its own, and the owner hears of it once.
    EXPECT_EQ(io.slot(slot).header->customHeader, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, 254u);
}

}  // namespace
}  // namespace orvalin::shell::designer
