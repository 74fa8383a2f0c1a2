/*
 * Drives the rectangle overlay views with made-up mouse events and checks what they hit, draw and
 * store. RectParams supplies the centre, size and rotation; a view built on them shares those
 * objects with the test, so the outcome of a gesture can be read back from either side. A test
 * places the view, switches it on where needed, then sends a press, the drags and a release in
 * that order, because a drag is measured from the press. A BracketCounter made before the press
 * counts how often an edit of its parameter begins and finishes.
 */
#include "plugin/common/gui/overlay/AbstractScaleRectView.h"
#include "plugin/common/gui/overlay/ClickToRotateView.h"
#include "plugin/common/gui/overlay/RectEdgeScaleView.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rectangle_views_test {

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A rectangle centred at (500, 500) of the given size, at zoom 1.
struct RectParams
{
    // Ranges go in before values, so that a value is held against the limits the test asks for,
    // not the defaults. The members declared below are already constructed when this body runs.
    explicit RectParams(float w, float h, float maxW = 1000, float maxH = 1000)
    {
        center->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
        center->SetAbsoluteValue(OverlayVector<2>(500, 500));
        size->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(maxW, maxH));
        size->SetAbsoluteValue(OverlayVector<2>(w, h));
    }
    util::SharedPtr<OnImageParameter<2>> center = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<2>> size = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> rotation = util::makeShared<OnImageParameter<1>>();
};

// Views start inactive, so tests that need hits go through here; the test of inactive views calls
// placeView alone.
template <class V>
void activate(V& v)
{
    placeView(v, 1.0);
    v.setActive(true);
}

TEST(ClickToRotateView, ClaimsOnlyTheOutsideAndIgnoresTwoButtons)
{
    RectParams p(200, 100);
    ClickToRotateView view(p.center, p.size, p.rotation);
    activate(view);
    EXPECT_FALSE(view.hitTest(gui::GuiVec2(500, 500)));
    EXPECT_TRUE(view.hitTest(gui::GuiVec2(700, 500)));
    // A button state of 3 means two buttons. A single button would be accepted at this point, so
    // the missing begin is due to the buttons.
    BracketCounter<OnImageParameter<1>> bracket(*p.rotation);
    view.mousePressed(ViewMouseEvent{gui::GuiVec2(700, 500), 3, false, 1});
    EXPECT_EQ(bracket.begins, 0);

    RectParams empty(0, 0);
    ClickToRotateView all(empty.center, empty.size, empty.rotation);
    activate(all);
    EXPECT_TRUE(all.hitTest(gui::GuiVec2(500, 500)));
}

TEST(ClickToRotateView, ThreeQuarterTurnKeepsItsSense)
{
    RectParams p(200, 100);
    ClickToRotateView view(p.center, p.size, p.rotation);
    activate(view);
    auto at = [](double degrees) {
        const double a = degrees * kPi / 180;
        return gui::GuiVec2(500 + 300 * std::cos(a), 500 + 300 * std::sin(a));
    };
    // The drags go round in stages because the end points alone are ambiguous: 270 degrees is also
    // -90. Following the stages keeps the positive sense and gives 3 * pi / 2.
    view.mousePressed(pressAt(at(0).x, at(0).y));
    for (double d : {10.0, 90.0, 180.0, 260.0, 270.0})
        view.mouseDragged(dragTo(at(d).x, at(d).y));
    EXPECT_NEAR(view.rotation(), 3 * kPi / 2, 1e-5);
    view.mouseReleased(dragTo(0, 0));

    // The third argument picks the sense. From 1.0 to 0.5 the plain difference is -0.5, which
    // sense 1 turns into 2 * pi - 0.5; sense 2 mirrors this for +0.5.
    EXPECT_DOUBLE_EQ(ClickToRotateView::sweptAngle(1.0, 0.5, 1), 2 * kPi - 0.5);
    EXPECT_DOUBLE_EQ(ClickToRotateView::sweptAngle(0.5, 1.0, 2), -(2 * kPi - 0.5));

    p.rotation->SetDefaultPercentage(0.5f);
    view.mousePressed(pressAt(700, 500, 2));
    EXPECT_NEAR(view.rotation(), kPi, 1e-6);
}

TEST(ScaleRectViews, EdgeBands)
{
    RectParams p(200, 100); // control rect (400, 450)-(600, 550)
    CombinedAxisScaleRectView view(p.center, p.size, p.rotation);
    activate(view);
    struct Case
    {
        double x, y;
        int edge;
    };
    // The first point is 5 pixels from both the left and the top edge, and left wins. The band
    // also reaches outside: 9 pixels beyond the left edge hits, 11 below the bottom does not.
    const Case cases[] = {
        {405, 455, EdgeLeft}, {595, 500, EdgeRight}, {500, 452, EdgeTop}, {500, 548, EdgeBottom},
        {500, 500, EdgeNone}, {500, 561, EdgeNone}, {391, 500, EdgeLeft}, {380, 500, EdgeNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.edgeAt(gui::GuiVec2(c.x, c.y)), c.edge) << c.x << "," << c.y;
    gui::Widget widget(false, true);
    EXPECT_TRUE(view.updateCursor(moveTo(595, 500), &widget));
    EXPECT_EQ(widget.cursorId(), 17u);
}

TEST(ScaleRectViews, StaticScaleFollowsTheEdgeWithinItsBand)
{
    RectParams p(100, 60);
    auto scale = util::makeShared<OnImageParameter<1>>();
    scale->SetAbsoluteRange(0.0f, 4.0f);
    scale->SetAbsoluteValue(2.0f);
    StaticScaleRectView view(p.center, p.size, p.rotation, scale);
    activate(view);
    BracketCounter<OnImageParameter<1>> bracket(*scale);
    // The right edge is at 550. Both results fit the travel from the press at 548: +30 pixels
    // takes the scale from 2 to 4, the top of its range, and -15 takes it to 1.
    view.mousePressed(pressAt(548, 500));
    view.mouseDragged(dragTo(578, 500)); // h = 30
    EXPECT_FLOAT_EQ(scale->GetAbsoluteValue().x, 4.0f);
    view.mouseDragged(dragTo(533, 500));
    EXPECT_FLOAT_EQ(scale->GetAbsoluteValue().x, 1.0f);
    view.mouseReleased(dragTo(533, 500));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
    EXPECT_EQ(p.size->GetAbsoluteValue(), OverlayVector<2>(100, 60));

    RectParams flat(0, 60);
    StaticScaleRectView none(flat.center, flat.size, flat.rotation, scale);
    EXPECT_FLOAT_EQ(none.scaleForDelta(10), 0.0f); // press value: never pressed
}

TEST(ScaleRectViews, CombinedAxisKeepsTheAspect)
{
    RectParams p(200, 100);
    CombinedAxisScaleRectView view(p.center, p.size, p.rotation);
    activate(view);
    // The grip offset is kept, so the edge goes to 425, 75 from the centre. Without it the height
    // would be 146.
    view.mousePressed(pressAt(500, 452)); // top edge, 2 pixels inside
    view.mouseDragged(dragTo(500, 427));   // height 150
    EXPECT_FLOAT_EQ(p.size->GetAbsoluteValue().x, 300);
    EXPECT_FLOAT_EQ(p.size->GetAbsoluteValue().y, 150);
    view.mouseReleased(dragTo(500, 427));
    EXPECT_FALSE(view.IsInteractionInProgress());
}

TEST(ScaleRectViews, RectEdgeScaleNeverGoesBelow32Pixels)
{
    RectParams p(200, 100, 400, 200);
    RectEdgeScaleView view(p.center, p.size, p.rotation);
    activate(view);
    // The handle on this corner is a square that is half-open: -16 is inside, +16 is not.
    EXPECT_TRUE(view.hitTest(gui::GuiVec2(600 + 15, 550 + 15)));
    EXPECT_TRUE(view.hitTest(gui::GuiVec2(600 - 16, 550 - 16)));
    EXPECT_FALSE(view.hitTest(gui::GuiVec2(600 + 16, 550)));
    BracketCounter<OnImageParameter<2>> bracket(*p.size);
    view.mousePressed(pressAt(600, 550));
    view.mouseDragged(dragTo(650, 550)); // t = (150, 50): f = 0.375 + 0.25
    EXPECT_NEAR(p.size->GetAbsoluteValue().x, 250, 1e-3);
    EXPECT_NEAR(p.size->GetAbsoluteValue().y, 125, 1e-3);
    // At the centre the size would shrink to nothing. The step is refused and the last size stays,
    // instead of being clamped to 32.
    view.mouseDragged(dragTo(500, 500));
    EXPECT_NEAR(p.size->GetAbsoluteValue().x, 250, 1e-3);
    view.mouseReleased(dragTo(500, 500));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST(ScaleRectViews, InactiveViewsNeitherHitNorDraw)
{
    RectParams p(200, 100);
    RectEdgeScaleView corners(p.center, p.size, p.rotation);
    NonInteractiveRectView outline(p.center, p.size, p.rotation);
    placeView(corners, 1.0);
    placeView(outline, 1.0);
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    corners.paint(&style, &canvas, false);
    outline.paint(&style, &canvas, false);
    EXPECT_FALSE(corners.hitTest(gui::GuiVec2(600, 550)));
    EXPECT_TRUE(canvas.ops.empty() || canvas.opsStartingWith("drawPart").empty());
    EXPECT_TRUE(canvas.shapes.empty());
    // No shape was recorded up to here, so the three come from the one paint below.
    outline.setActive(true);
    outline.paint(&style, &canvas, false);
    EXPECT_EQ(canvas.shapes.size(), 3u);
    EXPECT_FALSE(outline.hitTest(gui::GuiVec2(600, 550)));
}

} // namespace

} // namespace rectangle_views_test
