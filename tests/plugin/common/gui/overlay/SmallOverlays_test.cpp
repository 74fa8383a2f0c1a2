/*
 * Checks how small overlays limit and link their parameters. In most tests a FakeOicContainer
 * supplies the zoom and image size, the overlay is attached with setContainer(), and
 * updateParameterRanges() then derives the ranges from that container, so it has to be called
 * again after the image changes. From there a test sets one parameter and reads what the overlay
 * made of it or of its partner. The parameters are shared, so no getter on the overlay is needed
 * for them.
 */
#include "plugin/common/gui/overlay/AbstractArrowView.h"
#include "plugin/common/gui/overlay/BokehEllipseOverlay.h"
#include "plugin/common/gui/overlay/DragKnobView.h"
#include "plugin/common/gui/overlay/DragToRotateOverlay.h"
#include "plugin/common/gui/overlay/LensFlareOverlay.h"
#include "plugin/common/gui/overlay/MoveAndScaleOverlay.h"
#include "plugin/common/gui/overlay/TextureMoveOverlay.h"
#include "plugin/common/gui/overlay/TiltShiftOverlay.h"

#include "FakeOicContainer.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

template <int N>
util::SharedPtr<OnImageParameter<N>> param()
{
    return util::makeShared<OnImageParameter<N>>();
}

TEST(TiltShiftOverlay, GapKeepsTheDistancesApart)
{
    FakeOicContainer container;
    container.zoom = 0.25; // one control pixel is 4 image pixels
    auto inner = param<1>(), outer = param<1>();
    TiltShiftOverlay overlay(param<2>(), inner, outer, param<1>());
    overlay.setContainer(&container);
    overlay.updateParameterRanges();
    // The gap of 11 control pixels is 44 image pixels here. The inner distance leaves that much
    // room below 2500, and the outer one starts a gap above the inner minimum.
    EXPECT_DOUBLE_EQ(overlay.gap(), 44.0);
    EXPECT_FLOAT_EQ(inner->GetAbsoluteRangeMin().x, 44);
    EXPECT_FLOAT_EQ(inner->GetAbsoluteRangeMax().x, 2456);
    EXPECT_FLOAT_EQ(outer->GetAbsoluteRangeMin().x, 88);
    EXPECT_FLOAT_EQ(outer->GetAbsoluteRangeMax().x, 2500);

    // Outer goes first, so that 1000 is within reach for inner. A value that would break the gap
    // is clamped, not refused: 1000 + 44 here, 1500 - 44 further down.
    outer->SetAbsoluteValue(1500.0f);
    inner->SetAbsoluteValue(1000.0f);
    outer->SetAbsoluteValue(900.0f); // stops a gap beyond the inner distance
    EXPECT_FLOAT_EQ(outer->GetAbsoluteValue().x, 1044.0f);
    outer->SetAbsoluteValue(1500.0f);
    inner->SetAbsoluteValue(1490.0f);
    EXPECT_FLOAT_EQ(inner->GetAbsoluteValue().x, 1456.0f);

    // The larger of the two gaps counts, so 1490 is cut to 1500 - 25. refresh() makes the overlay
    // take up the new zoom.
    container.zoom = 1.0; // zooming in: 11 control pixels are 11 image pixels, 0.5 % is 25
    overlay.refresh();
    inner->SetAbsoluteValue(1490.0f);
    EXPECT_FLOAT_EQ(inner->GetAbsoluteValue().x, 1475.0f);
}

TEST(TextureMoveOverlay, RangeUpdateResetsTheRectangle)
{
    FakeOicContainer container;
    container.image = gui::GuiVec2(2000, 1000);
    auto knob = param<2>();
    auto w = param<1>(), h = param<1>();
    TextureMoveOverlay overlay(knob, w, h);
    overlay.setContainer(&container);
    overlay.updateParameterRanges();
    // The rectangle takes half the image each way. The knob keeps half a rectangle away from the
    // borders, so the rectangle cannot leave the image.
    EXPECT_FLOAT_EQ(w->GetAbsoluteValue().x, 1000);
    EXPECT_FLOAT_EQ(h->GetAbsoluteValue().x, 500);
    EXPECT_EQ(knob->GetAbsoluteRangeMin(), OverlayVector<2>(500, 250));
    EXPECT_EQ(knob->GetAbsoluteRangeMax(), OverlayVector<2>(1500, 750));
}

TEST(LensFlare, KnobsStayInTheImageAndTheArrowIsInert)
{
    FakeOicContainer container;
    container.image = gui::GuiVec2(2000, 1000);
    auto centre = param<2>(), second = param<2>();
    LensFlareOverlay overlay(centre, second);
    overlay.setContainer(&container);
    overlay.updateParameterRanges();
    // This knob is made by the test and has just the parameter in common with the overlay; the
    // range set there is what stops it at 2000.
    SmallDragKnobView knob(second);
    placeView(knob, 1.0);
    knob.mousePressed(pressAt(0, 0));
    knob.mouseDragged(dragTo(2600, 300));
    knob.mouseReleased(dragTo(2600, 300));
    EXPECT_EQ(second->GetAbsoluteValue(), OverlayVector<2>(2000, 300));

    // An empty image leaves the earlier range in place.
    container.image = gui::GuiVec2(0, 0);
    overlay.updateParameterRanges();
    EXPECT_EQ(second->GetAbsoluteRangeMax(), OverlayVector<2>(2000, 1000));

    LensFlareArrowView arrow(centre, centre); // start and end together: no tail, no division
    placeView(arrow, 1.0);
    EXPECT_FALSE(arrow.hitTest(gui::GuiVec2(0, 0)));
    gui::testkit::RecordingCanvas canvas;
    arrow.paint(nullptr, &canvas, false);
    EXPECT_TRUE(canvas.ops.empty()); // inactive
    arrow.setActive(true);
    arrow.paint(nullptr, &canvas, false);
    EXPECT_FALSE(canvas.opsStartingWith("drawLine").empty());
}

TEST(BokehEllipseOverlay, RangesFollowTheImageAndTheInnerRadius)
{
    FakeOicContainer container;
    container.image = gui::GuiVec2(3000, 4000);
    auto radius = param<2>(), outer = param<2>();
    BokehEllipseOverlay overlay(param<2>(), radius, outer, param<1>());
    overlay.setContainer(&container);
    overlay.updateParameterRanges();
    EXPECT_EQ(radius->GetAbsoluteRangeMin(), OverlayVector<2>(64, 64));
    EXPECT_EQ(radius->GetAbsoluteRangeMax(), OverlayVector<2>(2500, 2500));

    // The outer range follows the inner radius, from 1.5 to 5 times its value on either axis. The
    // copy follows x.
    radius->SetAbsoluteValue(OverlayVector<2>(200, 100));
    EXPECT_EQ(outer->GetAbsoluteRangeMin(), OverlayVector<2>(300, 150));
    EXPECT_EQ(outer->GetAbsoluteRangeMax(), OverlayVector<2>(1000, 500));
    EXPECT_FLOAT_EQ(overlay.outerRadiusCopy()->GetAbsoluteRangeMin().x, 300);
    EXPECT_FLOAT_EQ(overlay.outerRadiusCopy()->GetAbsoluteRangeMax().x, 1000);

    outer->SetAbsoluteValue(OverlayVector<2>(500, 200));
    EXPECT_FLOAT_EQ(overlay.outerRadiusCopy()->GetAbsoluteValue().x, 500);
    // Declared before the connection, so that it outlives the slot that counts into it. Changing y
    // alone must not signal the copy.
    int copies = 0;
    util::ScopedConnection c(overlay.outerRadiusCopyConnector().percentageChanged[0]([&](const float&) { ++copies; }));
    outer->SetAbsoluteValue(OverlayVector<2>(500, 300));
    EXPECT_EQ(copies, 0);
}

TEST(MoveAndScaleOverlay, SizeFollowsTheScaleInTheImagesProportion)
{
    FakeOicContainer container;
    auto size = param<2>();
    MoveAndScaleOverlay overlay(param<2>(), size);
    overlay.setContainer(&container);
    overlay.scale()->SetAbsoluteValue(0.5f);
    overlay.updateParameterRanges();
    EXPECT_EQ(size->GetAbsoluteValue(), OverlayVector<2>(2000, 1500));
    // 3600 x 1500 is not in the image's 4:3 proportion. Size and scale are brought back into
    // agreement at 0.8 of 4000.
    size->SetAbsoluteValue(OverlayVector<2>(3600, 1500));
    EXPECT_FLOAT_EQ(size->GetAbsoluteValue().x, 3200);
    EXPECT_FLOAT_EQ(overlay.scale()->GetAbsoluteValue().x, 0.8f);

    // Without an image the range stays, but the size still follows the scale as a fraction.
    container.image = gui::GuiVec2(0, 0);
    overlay.scale()->SetAbsoluteValue(0.4f);
    overlay.updateParameterRanges();
    EXPECT_FLOAT_EQ(size->GetPercentage().x, 0.4f);
    EXPECT_EQ(size->GetAbsoluteRangeMax(), OverlayVector<2>(4000, 3000));
}

TEST(DragToRotateOverlay, PassesPointerMovesOn)
{
    DragToRotateOverlay overlay(param<1>());
    gui::MouseEvent move(gui::GuiVec2(10, 10));
    // False means the move is not consumed.
    EXPECT_FALSE(overlay.mouseMove(move));
}

} // namespace
