/*
 * Checks the icon lists of the shell twice over: as specifications, which name icon numbers, sizes
 * and background, and as the images an ImageLst builds from them. A list is empty of use until one
 * of its create calls has succeeded; after that, images are reached by index from 0 and overlays
 * by number from 1. An index or overlay number outside the range gives a null image, -1 or the
 * plain picture, not a failure.
 */
#include "shell/windows/ImageLst.h"

#include "tests/shell/FakeServices.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;

TEST(ImageLst, SectionListHasItsOverlaysLast) {
    const ImageListSpec& s = listImageSpec();
    ASSERT_EQ(s.icons.size(), 25u);
    EXPECT_EQ(s.initialCount, 27);
    EXPECT_EQ(s.growBy, 0);
    EXPECT_EQ(s.colourDepth, 8);
    EXPECT_FALSE(s.background.has_value());
    const int overlayIcons[] = {269, 309, 308, 310, 312, 314};
    // Overlay n sits at image 18 + n, so overlays 1 to 6 take images 19 to 24, the last of the 25.
    // The table itself counts from 0, hence n - 1.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.overlayImages[size_t(n - 1)], 18 + n);
        EXPECT_EQ(s.icons[size_t(18 + n)], overlayIcons[n - 1]);
    }
    ImageLst list;
    ASSERT_TRUE(list.createListImages());
    EXPECT_EQ(list.count(), 25);
    EXPECT_EQ(list.overlayImage(1), 19);
    EXPECT_EQ(list.overlayImage(6), 24);
    EXPECT_EQ(list.overlayImage(0), -1);
    EXPECT_EQ(list.overlayImage(7), -1);
}

TEST(ImageLst, TreeRepeatsTheListsRowIconsThenTwoOfItsOwn) {
    const ImageListSpec& list = listImageSpec();
    const ImageListSpec& tree = treeImageSpec();
    ASSERT_EQ(tree.icons.size(), 27u);
    // Images 0 to 18 are the ones in front of the overlays in the section list, so one image index
    // means the same icon in both lists.
    for (size_t i = 0; i < 19; ++i)
        EXPECT_EQ(tree.icons[i], list.icons[i]) << i;
    EXPECT_EQ(tree.icons[25], 173);
    EXPECT_EQ(tree.icons[26], 172);
    EXPECT_TRUE(tree.overlayImages.empty());
    EXPECT_EQ(tree.initialCount, 29);
    EXPECT_EQ(tree.growBy, 29);
    EXPECT_EQ(tree.background, QColor(Qt::white));
    EXPECT_EQ(twoIconImageSpec().icons, (std::vector<int>{173, 172}));
    EXPECT_EQ(dragImageSpec().icons, (std::vector<int>{167, 158}));
    EXPECT_EQ(dragImageSpec().background, QColor(192, 192, 192));
}

TEST(ImageLst, EveryImageIsSixteenPixelsSquareAndOverlaysDrawOnTop) {
    ImageLst lists[4];
    ASSERT_TRUE(lists[0].createListImages());
    ASSERT_TRUE(lists[1].createTreeImages());
    ASSERT_TRUE(lists[2].createTwoIconImages());
    ASSERT_TRUE(lists[3].createDragImages());
    for (const ImageLst& l : lists)
        for (int i = 0; i < l.count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(l.image(i).size(), QSize(16, 16));
        }
    // The list has 25 images, so index 25 is the first one past the end.
    EXPECT_TRUE(lists[0].image(25).isNull());
    // The drag list's background is light grey where the picture leaves it.
    EXPECT_EQ(lists[3].image(0).toImage().pixelColor(15, 15), QColor(192, 192, 192));
    // Compared as QImage, whose equality looks at the pixels; QPixmap offers no such comparison.
    const QImage plain = lists[0].image(0).toImage();
    const QImage marked = lists[0].withOverlay(0, 1).toImage();
    EXPECT_NE(plain, marked);
    EXPECT_EQ(lists[0].withOverlay(0, 9).toImage(), plain);  // no such overlay
}

// No create call is made here: the constructor of the window must already have filled the list.
TEST(ImageLst, TheMainWindowHoldsTheDragImages) {
    orvalin::shell::testing::FakeServices services;
    orvalin::shell::AppContext ctx(services);
    orvalin::shell::MainWindow window(ctx);
    EXPECT_EQ(window.dragImages.count(), 2);
}
