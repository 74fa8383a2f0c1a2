/*
 * Drives a vignette overlay and its two views through simulated mouse input and checks the centre,
 * radius and shape parameters they share. The fixture joins them to a fake image container, so a
 * change made through one object can be read back from the parameters. Mouse events go straight to
 * the ring view, and expected positions come from its current shape or from the stored radius. The
 * last test leaves the container out to fix what happens to the ranges then.
 */
#include "plugin/common/gui/overlay/VignetteOverlay.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/DragKnobView.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

struct VignetteTest : ::testing::Test
{
    // The container has to be set before updateParameterRanges(), because the absolute ranges are
    // derived from its image size.
    VignetteTest()
    {
        overlay.resize(gui::GuiVec2(1000, 750));
        overlay.setContainer(&container);
        overlay.addView(knob, true);
        overlay.addView(ring, true);
        overlay.updateParameterRanges();
        overlay.refresh();
        overlay.setActive(true);
    }
    // The overlay is given the plain address of this object, so it is declared first and destroyed
    // last.
    FakeOicContainer container; // 4000 x 3000 at zoom 1
    util::SharedPtr<OnImageParameter<2>> center = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<2>> radius = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> shape = util::makeShared<OnImageParameter<1>>();
    // The views and the overlay are built from the three parameters above, so this declaration
    // order has to stay.
    util::SharedPtr<CenterKnobView> knob = util::makeShared<CenterKnobView>(center);
    util::SharedPtr<VignetteShapeView> ring = util::makeShared<VignetteShapeView>(radius, center, shape);
    VignetteOverlay overlay{center, radius, shape};
    gui::Widget widget{false, true};
};

TEST_F(VignetteTest, RangesOfA4000By3000Image)
{
    EXPECT_EQ(center->GetAbsoluteRangeMax(), OverlayVector<2>(4000, 3000));
    shape->SetPercentage(1.0f);
    // At shape 1 the vertical range follows the aspect of the image: 1250 * 3000 / 4000 = 937.5
    // and 2500 * 3000 / 4000 = 1875.
    EXPECT_EQ(radius->GetAbsoluteRangeMin(), OverlayVector<2>(1250, 937.5f));
    EXPECT_EQ(radius->GetAbsoluteRangeMax(), OverlayVector<2>(2500, 1875));
    EXPECT_FLOAT_EQ(overlay.invertedSize()->GetAbsoluteRangeMin().x, 1250);
    EXPECT_FLOAT_EQ(overlay.invertedSize()->GetAbsoluteRangeMax().x, 2500);

    // Changing the shape is enough to move the radius range; updateParameterRanges() is not called
    // again. At shape 0 both axes share the minimum of 1250.
    shape->SetPercentage(0.0f);
    EXPECT_EQ(radius->GetAbsoluteRangeMin(), OverlayVector<2>(1250, 1250));
}

TEST_F(VignetteTest, InvertedSizeMirrorsTheHorizontalRadius)
{
    overlay.setInvertedSize(0.25f); // absolute 1562.5 of 1250..2500
    // The radius percentage is 1 - 0.25 = 0.75, which is 2187.5 horizontally. The two absolute
    // sizes add up to 3750, the sum of the range ends.
    EXPECT_FLOAT_EQ(radius->GetPercentage().x, 0.75f);
    EXPECT_FLOAT_EQ(radius->GetPercentage().y, 0.75f);
    radius->SetPercentage(OverlayVector<2>(0.2f, 0.2f));
    EXPECT_FLOAT_EQ(overlay.invertedSize()->GetPercentage().x, 0.8f);

    // An edit bracket opened and closed on the radius shows up once on the inverted size as well.
    BracketCounter<OnImageParameter<1>> bracket(*overlay.invertedSize());
    radius->BeginValueChange();
    radius->FinishValueChange();
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(VignetteTest, CircleBorderIsHitWithinTheTolerance)
{
    center->SetAbsoluteValue(OverlayVector<2>(2000, 1500));
    radius->SetAbsoluteValue(OverlayVector<2>(1300, 1300));
    // Read back so that the test points sit relative to the radius actually stored.
    const double r = radius->GetAbsoluteValue().x;
    // The tolerance applies to the squared normalised distance: about 5 pixels across the border.
    EXPECT_TRUE(ring->hitTest(gui::GuiVec2(2000 + r - 4, 1500)));
    EXPECT_TRUE(ring->hitTest(gui::GuiVec2(2000 + r + 4, 1500)));
    // At 20 pixels inside, 1280 / 1300 squared is about 0.97, so it is off by 0.03; at 4 pixels it
    // is off by about 0.006.
    EXPECT_FALSE(ring->hitTest(gui::GuiVec2(2000 + r - 20, 1500)));
    EXPECT_TRUE(ring->updateCursor(moveTo(2000 + r, 1500), &widget));
    EXPECT_EQ(widget.cursorId(), 17u);
}

TEST_F(VignetteTest, DraggingTheRingKeepsTheAspectWithinTheRange)
{
    center->SetAbsoluteValue(OverlayVector<2>(2000, 1500));
    radius->SetAbsoluteValue(OverlayVector<2>(1300, 1300));
    BracketCounter<OnImageParameter<2>> bracket(*radius);
    const double r = radius->GetAbsoluteValue().x;
    // The ring is grabbed at its rightmost point, so moving 200 to the right adds 200 to the
    // horizontal radius, and the vertical one follows.
    ring->mousePressed(pressAt(2000 + r, 1500));
    ring->mouseDragged(dragTo(2000 + r + 200, 1500));
    const OverlayVector<2> v = radius->GetAbsoluteValue();
    EXPECT_NEAR(v.x, r + 200, 0.5);
    EXPECT_NEAR(v.y, v.x, 0.5);
    ring->mouseDragged(dragTo(4700, 1500)); // beyond the maximum
    // The pointer is 2700 from the centre; both axes stop at 2500, so the circle stays a circle.
    EXPECT_FLOAT_EQ(radius->GetAbsoluteValue().x, 2500);
    EXPECT_FLOAT_EQ(radius->GetAbsoluteValue().y, 2500);
    ring->mouseReleased(dragTo(4700, 1500));
    // Press, two drags and release together make one edit.
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(VignetteTest, RoundedSquareDoubleClickResetsOnlyTheRadius)
{
    shape->SetPercentage(1.0f);
    center->SetAbsoluteValue(OverlayVector<2>(2000, 1500));
    radius->SetDefaultPercentage(OverlayVector<2>(0.5f, 0.5f));
    radius->SetAbsoluteValue(OverlayVector<2>(1300, 1000));
    const BoundaryShape s = ring->currentShape();
    EXPECT_NEAR(s.roundness, 0.6, 1e-6);
    // The press with click count 2 lands on the top edge of the outline, in the middle of its
    // width.
    ring->mousePressed(pressAt(s.cx, s.cy - s.ry, 2));
    EXPECT_EQ(radius->GetPercentage(), OverlayVector<2>(0.5f, 0.5f));
    EXPECT_EQ(center->GetAbsoluteValue(), OverlayVector<2>(2000, 1500));
}

TEST_F(VignetteTest, RectangleCursorsByEdgeAndCorner)
{
    shape->SetPercentage(1.0f);
    center->SetAbsoluteValue(OverlayVector<2>(2000, 1500));
    radius->SetAbsoluteValue(OverlayVector<2>(1300, 1000));
    const BoundaryShape s = ring->currentShape();
    struct Case
    {
        double x, y;
        std::uint32_t cursor;
    };
    // Right edge, top edge and top-left corner. The corner point is moved in by 100 on both axes
    // because the rounded outline passes inside the corner of its bounding box.
    const Case cases[] = {
        {s.cx + s.rx, s.cy, 17},
        {s.cx, s.cy - s.ry, 16},
        {s.cx - s.rx + 100, s.cy - s.ry + 100, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ring->cursorAt(gui::GuiVec2(c.x, c.y)), c.cursor) << c.x << "," << c.y;
}

TEST(VignetteOverlayWithoutContainer, RangesStayUnchanged)
{
    test::AssertionRecorder asserts;
    auto c = util::makeShared<OnImageParameter<2>>();
    VignetteOverlay overlay(c, util::makeShared<OnImageParameter<2>>(), util::makeShared<OnImageParameter<1>>());
    // With no container the call records one assertion and leaves the range maximum at 1.
    overlay.updateParameterRanges();
    EXPECT_EQ(c->GetAbsoluteRangeMax(), OverlayVector<2>(1, 1));
    EXPECT_EQ(asserts.count(), 1u);
}

} // namespace
