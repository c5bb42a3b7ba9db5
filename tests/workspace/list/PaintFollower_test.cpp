/*
 * Checks that an action given to PaintFollower waits for a paint of its widget or window and then
 * runs once from the event loop. A newer action replaces one still waiting, and cancel drops it.
 * The tests count runs by reference, so the counters must outlive the events that are processed.
 */
#include "workspace/list/PaintFollower.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

using orvalin::workspace::PaintFollower;

namespace {

// Runs the event loop until ran reaches want, or a second has passed.
bool waitForRuns(const int& ran, int want) {
    for (int i = 0; i < 100 && ran < want; ++i)
        QTest::qWait(10);
    // Equality, not "at least", so a surplus run fails as well.
    return ran == want;
}

}  // namespace

TEST(PaintFollower, AHiddenWidgetsActionWaitsForItsWindowsFirstPaint) {
    QWidget window;
    auto* child = new QWidget(&window);
    PaintFollower follower(child);
    int ran = 0;
    follower.follow([&] { ++ran; });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(follower.waiting());
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(waitForRuns(ran, 1));
    EXPECT_FALSE(follower.waiting());
    // Once: later paints run nothing more.
    window.repaint();
    QTest::qWait(30);
    EXPECT_EQ(ran, 1);
}

TEST(PaintFollower, AShownScrollAreaRunsAfterItsNextPaintTheNewestActionOnly) {
    QTreeWidget tree;
    tree.resize(200, 100);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    PaintFollower follower(&tree);
    std::vector<int> ran;
    follower.follow([&] { ran.push_back(1); });
    follower.follow([&] { ran.push_back(2); });
    // A scroll area paints its contents on the viewport, so the update is asked for there.
    tree.viewport()->update();
    for (int i = 0; i < 100 && ran.empty(); ++i)
        QTest::qWait(10);
    QTest::qWait(20);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(PaintFollower, ACancelledActionNeverRunsAndTheNextOneDoes) {
    QWidget window;
    PaintFollower follower(&window);
    int dropped = 0;
    follower.follow([&] { ++dropped; });
    follower.cancel();
    EXPECT_FALSE(follower.waiting());
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(30);
    EXPECT_EQ(dropped, 0);
    int ran = 0;
    // Cancelling leaves the follower usable: the same object accepts a new action and runs it
    // after the next paint.
    follower.follow([&] { ++ran; });
    window.update();
    EXPECT_TRUE(waitForRuns(ran, 1));
    EXPECT_EQ(dropped, 0);
}
