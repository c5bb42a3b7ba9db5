/*
 * Checks that StripFillStyle paints toolbars and header sections pixel for pixel as Fusion does,
 * and that wide ones start no threads. Small builders make the style options, render draws one
 * option into an image with a given style, and the comparison tests set the images of the two
 * styles side by side. The thread test counts before and after its own drawing, so it tells
 * something only while the process has not yet started the pool.
 */
#include "shell/windows/StripFillStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace orvalin::shell;

namespace {

// The image is larger than the option's rectangle, so painting outside it shows up as a
// difference. A toolbar of width 40 at x = 3 ends at column 42, and the image is 49 wide, which
// leaves columns 43 to 48 as background. The strong fill colour also reveals pixels left unpainted
// or blended differently.
QImage render(const QStyle& style, QStyle::ControlElement element, const QStyleOption& option) {
    QImage image(option.rect.right() + 7, option.rect.bottom() + 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 140, 200));
    QPainter painter(&image);
    style.drawControl(element, &option, &painter, nullptr);
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return image;
}

// Widths on both sides of a strip's and of a pooled fill's.
const int kWidths[] = {40, 64, 65, 95, 96, 129, 200, 1187};

QStyleOptionToolBar toolBarOption(int width, Qt::ToolBarArea area, QStyleOptionToolBar::ToolBarPosition line) {
    QStyleOptionToolBar o;
    o.palette = QApplication::palette();
    o.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    // The rectangle does not start at the origin, so a fill that took its position from 0, 0 would
    // land in the wrong place and be noticed.
    o.rect = QRect(3, 2, width, 27);
    o.toolBarArea = area;
    o.positionOfLine = line;
    o.positionWithinLine = QStyleOptionToolBar::OnlyOne;
    return o;
}

QStyleOptionHeaderV2 headerOption(int width, QStyleOptionHeader::SectionPosition position, QStyle::State state,
                                  bool dragTarget) {
    // The V2 option is needed for isSectionDragTarget, which the plain header option does not
    // have.
    QStyleOptionHeaderV2 o;
    o.palette = QApplication::palette();
    o.state = QStyle::State_Enabled | QStyle::State_Horizontal | state;
    o.rect = QRect(5, 1, width, 21);
    o.orientation = Qt::Horizontal;
    o.position = position;
    o.section = 1;
    o.isSectionDragTarget = dragTarget;
    return o;
}

int threadsInProcess() {
    // On Linux, /proc/self/task has one entry for each thread of the process, so the result is at
    // least 1 and includes threads that libraries started.
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Every toolbar a main window lays across its top or bottom, in every
// position on its line, either way round and of every width.
std::vector<QStyleOptionToolBar> horizontalToolBars() {
    // 2 areas, 4 positions, 2 directions and 8 widths make 128 options. The direction is set on
    // the stored copy, since toolBarOption does not take one.
    std::vector<QStyleOptionToolBar> all;
    for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea})
        for (auto line : {QStyleOptionToolBar::Beginning, QStyleOptionToolBar::Middle, QStyleOptionToolBar::End,
                          QStyleOptionToolBar::OnlyOne})
            for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
                for (int width : kWidths) {
                    all.push_back(toolBarOption(width, area, line));
                    all.back().direction = direction;
                }
    return all;
}

// Header sections in every position, raised, pressed and hovered, as the
// target of a drag or not, either way round and of every width.
std::vector<QStyleOptionHeaderV2> horizontalSections() {
    // 4 positions, 3 states, 2 drag settings, 2 directions and 8 widths make 384 options.
    std::vector<QStyleOptionHeaderV2> all;
    for (auto position : {QStyleOptionHeader::Beginning, QStyleOptionHeader::Middle, QStyleOptionHeader::End,
                          QStyleOptionHeader::OnlyOneSection})
        for (QStyle::State state : {QStyle::State(QStyle::State_Raised), QStyle::State_Sunken | QStyle::State_On,
                                    QStyle::State_MouseOver | QStyle::State_Raised})
            for (bool dragTarget : {false, true})
                for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
                    for (int width : kWidths) {
                        all.push_back(headerOption(width, position, state, dragTarget));
                        all.back().direction = direction;
                    }
    return all;
}

}  // namespace

TEST(StripFillStyle, HorizontalToolBarsLookAsFusionDrawsThem) {
    // The factory returns null for a style it does not know, and otherwise the caller owns the
    // result, hence the unique_ptr.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("fusion"));
    ASSERT_TRUE(fusion);
    StripFillStyle strips;
    for (const QStyleOptionToolBar& o : horizontalToolBars()) {
        // A failed comparison of images says little by itself, so the trace names the option that
        // was drawn. The checks do not stop at the first difference, and one run shows every
        // combination that fails.
        SCOPED_TRACE(testing::Message() << "area " << o.toolBarArea << " line " << o.positionOfLine << " direction "
                                        << o.direction << " width " << o.rect.width());
        EXPECT_EQ(render(strips, QStyle::CE_ToolBar, o), render(*fusion, QStyle::CE_ToolBar, o));
    }
}

TEST(StripFillStyle, HeaderSectionsLookAsFusionDrawsThemInEveryPositionAndState) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("fusion"));
    ASSERT_TRUE(fusion);
    StripFillStyle strips;
    for (const QStyleOptionHeaderV2& o : horizontalSections()) {
        SCOPED_TRACE(testing::Message() << "position " << o.position << " state " << int(o.state) << " drag target "
                                        << o.isSectionDragTarget << " direction " << o.direction << " width "
                                        << o.rect.width());
        EXPECT_EQ(render(strips, QStyle::CE_HeaderSection, o), render(*fusion, QStyle::CE_HeaderSection, o));
    }
}

TEST(StripFillStyle, WideToolBarAndHeaderStartNoPooledThreads) {
    // Run alone, as the test runner runs each test: no earlier drawing has
    // started the pool.
    StripFillStyle strips;
    // Counted after the style has been constructed, so that only threads started by the two
    // drawings make a difference.
    const int before = threadsInProcess();
    // Uses 1187, the largest of the tested widths. The image is dropped, as only the effect on the
    // thread count matters here.
    render(strips, QStyle::CE_ToolBar, toolBarOption(1187, Qt::TopToolBarArea, QStyleOptionToolBar::OnlyOne));
    render(strips, QStyle::CE_HeaderSection,
           headerOption(1187, QStyleOptionHeader::Middle, QStyle::State_Raised, false));
    EXPECT_EQ(threadsInProcess(), before);
}

TEST(StripFillStyle, TheApplicationsInstanceIsOneAndDrawsOverFusion) {
    // The tests run with Qt's own default style, Fusion, and no style sheet.
    ASSERT_EQ(QApplication::style()->name().toLower(), "fusion");
    QStyle* style = StripFillStyle::forApplication();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(StripFillStyle::forApplication(), style);
    // Having the application as its parent, the style is deleted along with it, so the test must
    // not delete it.
    EXPECT_EQ(style->parent(), qApp);
    EXPECT_EQ(static_cast<QProxyStyle*>(style)->baseStyle()->name().toLower(), "fusion");
}
