/*
 * Drives the levels and curves widget with fake mouse input and checks both the widget and the
 * data object it edits. The fixture shares that object with the widget, converts graph coordinates
 * to pixels through the widget itself and counts drag signals. A typical test sets the data, sends
 * a press, moves and a release, then reads the data back.
 */
#include "guiext/LevelAndCurvesWidget.h"

#include "filtering/LevelsAndCurvesData.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using filtering::LevelsAndCurvesData;
using guiext::LevelAndCurvesWidget;
using Point = LevelsAndCurvesData::Point;
using gui::GuiVec2;

namespace {

struct LevelsWidgetTest : ::testing::Test
{
    LevelsWidgetTest()
    {
        widget = new LevelAndCurvesWidget(text::FastString("LAC"));
        vp.root()->addChild(widget);
        widget->setData(0, data);
        widget->OnDragStarted.connect([this] { ++dragsStarted; });
        widget->OnDragFinished.connect([this] { ++dragsFinished; });
    }
    // Runs before the members are destroyed, so the widget goes while the viewport and data still
    // exist.
    ~LevelsWidgetTest() override { delete widget; }

    // Pixel of a point in graph coordinates.
    GuiVec2 at(double gx, double gy) const { return GuiVec2(widget->pixelX(gx), widget->pixelY(gy)); }
    // Top margin 5, graph height 180, then 10 pixels into the strip; valid for the default graph
    // size.
    double handleY() const { return 5 + 180 + 10; }
    void drag(GuiVec2 from, GuiVec2 to)
    {
        vp.mouseDown(from);
        vp.mouseMove(GuiVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
        vp.mouseMove(to);
        vp.mouseUp(to);
    }

    gui::testkit::FakeViewport vp{GuiVec2(400, 400)};
    util::SharedPtr<LevelsAndCurvesData> data{new LevelsAndCurvesData};
    LevelAndCurvesWidget* widget;
    int dragsStarted = 0;
    int dragsFinished = 0;
};

TEST_F(LevelsWidgetTest, IsFixedAtGraphPlusMarginsAndStrip)
{
    // Width is 180 + 2 * 5; height is 180 + 2 * 5 plus a strip of 22. A 100x50 graph gives 110 and
    // 82 by the same sums.
    EXPECT_EQ(widget->size(), GuiVec2(190, 212));
    EXPECT_EQ(widget->minimumSize(), GuiVec2(190, 212));
    EXPECT_EQ(widget->maximumSize(), GuiVec2(190, 212));
    widget->setGraphSize(GuiVec2(100, 50));
    EXPECT_EQ(widget->size(), GuiVec2(110, 82));
}

TEST_F(LevelsWidgetTest, GreyHandleFollowsGamma)
{
    // Gamma 0 sits midway between the end handles, (5 + 185) / 2 = 95, and one unit of gamma moves
    // the handle 63 pixels.
    const std::pair<float, int> cases[] = {{-1.0f, 32}, {0.0f, 95}, {1.0f, 158}};
    for (auto [gamma, x] : cases) {
        data->setGamma(gamma);
        EXPECT_EQ(widget->handleX(LevelAndCurvesWidget::GreyHandle), x) << gamma;
    }
    EXPECT_EQ(widget->handleX(LevelAndCurvesWidget::BlackHandle), 5);
    EXPECT_EQ(widget->handleX(LevelAndCurvesWidget::WhiteHandle), 185);
}

TEST_F(LevelsWidgetTest, DraggingTheGreyHandleToEitherEndGivesGammaMinusOneOrOne)
{
    // The target lies left of 32, the handle's place at gamma -1, so the value must be clamped.
    // The next drag starts at 32, where this one left the handle.
    drag(GuiVec2(95, handleY()), GuiVec2(0, handleY()));
    EXPECT_FLOAT_EQ(data->gamma(), -1.0f);
    drag(GuiVec2(32, handleY()), GuiVec2(300, handleY()));
    EXPECT_FLOAT_EQ(data->gamma(), 1.0f);
    EXPECT_EQ(dragsStarted, 2);
    EXPECT_EQ(dragsFinished, 2);
    // A click into the strip sets the gamma from the position.
    vp.mouseDown(GuiVec2(95, 5 + 180 + 20));
    vp.mouseUp(GuiVec2(95, 5 + 180 + 20));
    EXPECT_NEAR(data->gamma(), 0.0f, 0.02f);
}

TEST_F(LevelsWidgetTest, BlackAndWhitePointsKeepTheirDistanceUnderDrags)
{
    // The points must stay 0.15 apart in x and 0.05 in y. The first case asks for gaps of 0.05 and
    // 0.02 and breaks both; the second breaks y alone, with a gap of 0.03.
    struct Case
    {
        bool black;
        double toX, toY;
    } cases[] = {
        {true, 0.95, 0.98},  // black onto white
        {true, 0.5, 0.97},   // black just below white's level
        {false, 0.02, 0.01}, // white onto black
        {false, 0.5, 0.04},
    };
    for (const Case& c : cases) {
        data->setLowNode(Point(0.0f, 0.0f));
        data->setHighNode(Point(1.0f, 1.0f));
        const GuiVec2 from = c.black ? at(0, 0) : at(1, 1);
        drag(from, at(c.toX, c.toY));
        const Point l = data->lowNode(), h = data->highNode();
        EXPECT_GE(h.x - l.x, 0.15f - 1e-6f) << c.toX << "," << c.toY;
        EXPECT_GE(std::fabs(h.y - l.y), 0.05f - 1e-6f) << c.toX << "," << c.toY;
        // The dragged point moved.
        EXPECT_TRUE(c.black ? (l.x > 0.0f) : (h.x < 1.0f));
    }
}

TEST_F(LevelsWidgetTest, DoubleClickResetsAPointAndPushesTheOtherAway)
{
    // Resetting black to (0, 0) leaves white 0.1 and 0.02 away, under the minimum distance, so
    // white is pushed to (0.15, 0.05).
    data->setLowNode(Point(0.3f, 0.4f));
    data->setHighNode(Point(0.1f, 0.02f));
    vp.mouseDown(at(0.3, 0.4), gui::ButtonLeft, 2);
    vp.mouseUp(at(0.3, 0.4));
    EXPECT_EQ(data->lowNode(), Point(0.0f, 0.0f));
    EXPECT_EQ(data->highNode(), Point(0.15f, 0.05f));

    data->setLowNode(Point(0.9f, 0.97f));
    data->setHighNode(Point(0.5f, 0.5f));
    vp.mouseDown(at(0.5, 0.5), gui::ButtonLeft, 2);
    vp.mouseUp(at(0.5, 0.5));
    EXPECT_EQ(data->highNode(), Point(1.0f, 1.0f));
    EXPECT_EQ(data->lowNode(), Point(0.85f, 0.95f));

    // On the handles: black x to 0, gamma to 0, white x to 1.
    data->setLowNode(Point(0.2f, 0.1f));
    data->setGamma(0.5f);
    for (int h : {LevelAndCurvesWidget::BlackHandle, LevelAndCurvesWidget::GreyHandle}) {
        const GuiVec2 p(widget->handleX(h), handleY());
        vp.mouseDown(p, gui::ButtonLeft, 2);
        vp.mouseUp(p);
    }
    EXPECT_EQ(data->lowNode(), Point(0.0f, 0.1f));
    EXPECT_EQ(data->gamma(), 0.0f);
}

TEST_F(LevelsWidgetTest, ClicksAddNodesOnlyWhereTheRulesAllow)
{
    // Away from the ends: added and grabbed.
    vp.mouseDown(at(0.5, 0.6));
    // Node k is box k + 1; the white point comes after the last node, and -1 means no box.
    EXPECT_EQ(widget->grabbedBox(), 1);
    vp.mouseUp(at(0.5, 0.6));
    ASSERT_EQ(data->nodeCount(), 1u);
    EXPECT_NEAR(data->getNode(0).x, 0.5f, 0.006f);

    // Too close to the left end, and within 0.02 of the node: nothing.
    for (double x : {0.01, 0.515}) {
        // At y 0.2 the click misses the node's box at 0.6, so the refusal comes from the x
        // distance.
        vp.mouseDown(at(x, 0.2));
        vp.mouseUp(at(x, 0.2));
    }
    EXPECT_EQ(data->nodeCount(), 1u);

    // Ten nodes at most.
    for (int k = 1; data->nodeCount() < 10; ++k) {
        // Steps of 0.04 clear the spacing of 0.02. The loop ends on the node count, so a refused
        // click would just move on to the next x.
        vp.mouseDown(at(0.05 + 0.04 * k, 0.3));
        vp.mouseUp(at(0.05 + 0.04 * k, 0.3));
    }
    vp.mouseDown(at(0.9, 0.9));
    vp.mouseUp(at(0.9, 0.9));
    EXPECT_EQ(data->nodeCount(), 10u);

    // A double click on a node removes it.
    const Point first = data->getNode(0);
    const GuiVec2 p = at(first.x, first.y);
    vp.mouseDown(p, gui::ButtonLeft, 2);
    vp.mouseUp(p);
    EXPECT_EQ(data->nodeCount(), 9u);
}

TEST_F(LevelsWidgetTest, NodeDraggedOutIsRemovedOnReleaseOutsideButEndPointsStay)
{
    data->addNode(Point(0.5f, 0.5f));
    vp.mouseDown(at(0.5, 0.5));
    vp.mouseMove(at(0.5, 0.7));
    vp.mouseMove(GuiVec2(300, 100));
    EXPECT_EQ(widget->boxMarkedForRemoval(), 1);
    // Dragging back in clears the mark.
    vp.mouseMove(at(0.4, 0.4));
    EXPECT_EQ(widget->boxMarkedForRemoval(), -1);
    vp.mouseMove(GuiVec2(300, 100));
    vp.mouseUp(GuiVec2(300, 100));
    EXPECT_EQ(data->nodeCount(), 0u);

    // Both targets lie beyond the corners where the end points already sit, so clamping leaves
    // them in place.
    drag(at(0, 0), GuiVec2(-50, 300));
    drag(at(1, 1), GuiVec2(300, -50));
    EXPECT_EQ(data->lowNode().x, 0.0f);
    EXPECT_EQ(data->highNode().x, 1.0f);
    EXPECT_EQ(widget->grabbedBox(), -1);
}

TEST_F(LevelsWidgetTest, OverlappingBoxesGoToTheWhitePointThenToLaterNodes)
{
    data->addNode(Point(0.96f, 0.97f));
    data->addNode(Point(0.5f, 0.5f));
    // Just 3.6 pixels in x from the previous node, so their boxes overlap. Boxes follow the order
    // of adding rather than x: this node is 3, though the one at 0.96 lies further right.
    data->addNode(Point(0.52f, 0.51f));
    EXPECT_EQ(widget->hitPoint(at(0.99, 0.99)), 4);
    EXPECT_EQ(widget->hitPoint(at(0.51, 0.505)), 3);
    EXPECT_EQ(widget->hitPoint(at(0.2, 0.8)), -1);
}

TEST_F(LevelsWidgetTest, HandlesShowToolTipsThatTheGraphClears)
{
    const GuiVec2 black(5, handleY()), grey(95, handleY()), white(185, handleY());
    vp.mouseMove(black);
    EXPECT_EQ(widget->toolTip().toStdString(), "Adjust the shadows");
    vp.mouseMove(grey);
    EXPECT_EQ(widget->toolTip().toStdString(), "Adjust the midtones");
    vp.mouseMove(white);
    EXPECT_EQ(widget->toolTip().toStdString(), "Adjust the highlights");
    vp.mouseMove(at(0.5, 0.5));
    EXPECT_TRUE(widget->toolTip().empty());
}

TEST_F(LevelsWidgetTest, RepaintsWhenItsDataChanges)
{
    vp.repaints.clear();
    data->setGamma(0.3f);
    EXPECT_FALSE(vp.repaints.empty());
}

} // namespace
