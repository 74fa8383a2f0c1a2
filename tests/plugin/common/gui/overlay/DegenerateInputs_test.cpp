// Empty rectangles, zero radii and ranges, and non-finite positions leave the edited values as they
// were instead of writing infinities or NaNs.

#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/AbstractScaleRectView.h"
#include "plugin/common/gui/overlay/DirectionalVectorView.h"
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/RectEdgeScaleView.h"

#include "FakeOicContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

// The range is set before the value because a parameter keeps its percentage when its range
// changes, so a range set afterwards would shift the value.
util::SharedPtr<OnImageParameter<2>> vec(float x, float y, float max = 1000)
{
    auto p = util::makeShared<OnImageParameter<2>>();
    p->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(max, max));
    p->SetAbsoluteValue(OverlayVector<2>(x, y));
    return p;
}

bool finite(const OverlayVector<2>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

TEST(DegenerateInputs, CollapsedRingKeepsItsRadii)
{
    // With both radii 0 the whole ring lies on its centre, so the press at (500, 500) meets it. A
    // scale relative to the old radius would divide by zero during the drag.
    auto radius = vec(0, 0);
    BoundaryShapeView ring(radius, vec(500, 500), util::makeShared<OnImageParameter<1>>(),
                           util::makeShared<OnImageParameter<1>>());
    placeView(ring, 1.0);
    ring.setActive(true);
    ring.mousePressed(pressAt(500, 500));
    ring.mouseDragged(dragTo(600, 550));
    ring.mouseReleased(dragTo(600, 550));
    EXPECT_EQ(radius->GetAbsoluteValue(), OverlayVector<2>(0, 0));
}

TEST(DegenerateInputs, FlatRectanglesKeepTheirSize)
{
    struct Case
    {
        float w, h;
        double x, y;
    };
    // The edge whose aspect divides by the missing extent: the top of a rectangle without height,
    // the left of one without width.
    for (const Case& c : {Case{200, 0, 500, 495}, Case{0, 100, 500, 500}}) {
        // Each case has one extent of 0. For 200 x 0 the press is 5 pixels above the flat line,
        // and for 0 x 100 it is right on the line.
        auto size = vec(c.w, c.h);
        CombinedAxisScaleRectView view(vec(500, 500), size, util::makeShared<OnImageParameter<1>>());
        placeView(view, 1.0);
        view.setActive(true);
        view.mousePressed(pressAt(c.x, c.y));
        view.mouseDragged(dragTo(c.x + 40, c.y - 40));
        // The release position is far from the last drag position, and it must not change the size
        // either.
        view.mouseReleased(dragTo(0, 0));
        // A NaN would fail the comparison below as well. The separate check tells a non-finite
        // size from one that merely changed.
        EXPECT_TRUE(finite(size->GetAbsoluteValue()));
        EXPECT_EQ(size->GetAbsoluteValue(), OverlayVector<2>(c.w, c.h)) << c.w << "x" << c.h;
    }
}

TEST(DegenerateInputs, NoAllowedSizeMeansNoCornerScaling)
{
    auto size = util::makeShared<OnImageParameter<2>>();
    // With minimum and maximum both 0 the range has no extent, so a scale limit taken as a ratio
    // to the current size would be 0 / 0.
    size->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(0, 0));
    RectEdgeScaleView view(vec(500, 500), size, util::makeShared<OnImageParameter<1>>());
    placeView(view, 1.0);
    view.setActive(true);
    view.mousePressed(pressAt(500, 500));
    view.mouseDragged(dragTo(700, 700));
    view.mouseReleased(dragTo(700, 700));
    EXPECT_EQ(size->GetAbsoluteValue(), OverlayVector<2>(0, 0));
}

TEST(DegenerateInputs, NonFiniteDragPositionsLeaveAnglesUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The remembered angle is static and outlives a single view. It is cleared here and again at
    // the end, so this test neither depends on earlier ones nor affects later ones.
    AbstractRotatableLineView::resetRememberedAngle();
    DirectionalVectorView::resetRememberedAngle();
    auto rotation = util::makeShared<OnImageParameter<1>>();
    rotation->SetPercentage(0.25f);
    RotatableDashedLineView line(vec(500, 500), rotation);
    placeView(line, 1.0);
    line.mousePressed(pressAt(600, 500));
    // Only x is NaN, which is enough to make any angle computed from the position NaN too. The
    // knob below gets NaN in both coordinates.
    line.mouseDragged(dragTo(nan, 500));
    line.mouseReleased(dragTo(0, 0));
    EXPECT_FLOAT_EQ(rotation->GetPercentage().x, 0.25f);

    auto angle = util::makeShared<OnImageParameter<1>>();
    angle->SetPercentage(0.5f);
    auto length = util::makeShared<OnImageParameter<1>>();
    length->SetAbsoluteRange(0.0f, 500.0f);
    length->SetAbsoluteValue(100.0f);
    DirectionalGrabknobView tip(vec(500, 500), angle, length);
    placeView(tip, 1.0);
    // Half a turn points the vector to the left, so with a length of 100 the tip lies at 500 - 100
    // = 400.
    tip.mousePressed(pressAt(400, 500));
    tip.mouseDragged(dragTo(nan, nan));
    tip.mouseReleased(dragTo(0, 0));
    // The tip sets angle and length in one drag, so both must be unchanged after a position that
    // gives neither.
    EXPECT_FLOAT_EQ(angle->GetPercentage().x, 0.5f);
    EXPECT_FLOAT_EQ(length->GetAbsoluteValue().x, 100.0f);
    AbstractRotatableLineView::resetRememberedAngle();
    DirectionalVectorView::resetRememberedAngle();
}

TEST(DegenerateInputs, ScaleWithoutAWidthRangeStaysPut)
{
    auto size = util::makeShared<OnImageParameter<2>>();
    size->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(0, 0));
    MoveAndScaleOverlay overlay(vec(0, 0), size);
    const float before = overlay.scale()->GetAbsoluteValue().x;
    // Half of a range from 0 to 0 is still 0, so there is no width to derive a scale from. The
    // scale must keep the value it had before the call.
    size->SetPercentage(OverlayVector<2>(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(overlay.scale()->GetAbsoluteValue().x, before);
}

} // namespace
