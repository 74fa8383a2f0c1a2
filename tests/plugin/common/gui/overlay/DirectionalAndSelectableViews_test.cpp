/*
 * Tests the views that show and edit a blur vector: the tip knob, the small arrow and the two
 * selectable composites built from such parts. All of them work on shared parameters, so a drag on
 * a view is checked through the parameter values, and a parameter change through what the view
 * paints or reports. In the composites, selection decides which parts can be used or are drawn,
 * and a press on the centre knob of the large one both selects it and starts a drag.
 */
#include "plugin/common/gui/overlay/AbstractBoundaryShapeView.h"
#include "plugin/common/gui/overlay/AbstractRotatableLineView.h"
#include "plugin/common/gui/overlay/DirectionalVectorView.h"
#include "plugin/common/gui/overlay/SelectableView.h"

#include "FakeOicContainer.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct VectorParams
{
    // The angle is left at percentage 0, which points to the right, so with the origin at (500,
    // 500) and a length of 100 the tip starts at (600, 500).
    VectorParams()
    {
        origin->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
        origin->SetAbsoluteValue(OverlayVector<2>(500, 500));
        angle->SetAbsoluteRange(0.0f, float(2 * kPi));
        length->SetAbsoluteRange(0.0f, 1000.0f);
        length->SetAbsoluteValue(100.0f);
        radius1->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(500, 500));
        radius1->SetAbsoluteValue(OverlayVector<2>(80, 40));
        radius2->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(500, 500));
        radius2->SetAbsoluteValue(OverlayVector<2>(160, 80));
    }
    util::SharedPtr<OnImageParameter<2>> origin = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> angle = util::makeShared<OnImageParameter<1>>();
    util::SharedPtr<OnImageParameter<1>> length = util::makeShared<OnImageParameter<1>>();
    util::SharedPtr<OnImageParameter<2>> radius1 = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<2>> radius2 = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> rotation = util::makeShared<OnImageParameter<1>>();
};

struct GrabKnobTest : ::testing::Test
{
    GrabKnobTest()
    {
        // The remembered angle is shared by all such views. Without a reset before and after each
        // test, a snap could settle on the side left over from another test.
        DirectionalVectorView::resetRememberedAngle();
        placeView(knob, 1.0);
        knob.setActive(true);
    }
    ~GrabKnobTest() override { DirectionalVectorView::resetRememberedAngle(); }
    void dragTipTo(double degreesBelow, double radius)
    {
        // Screen y grows downwards, so a positive angle lies below the horizontal. For 1 degree
        // and a radius of 170 the position is about (669.97, 502.97).
        const double a = degreesBelow * kPi / 180;
        knob.mouseDragged(dragTo(500 + radius * std::cos(a), 500 + radius * std::sin(a)));
    }
    VectorParams p;
    DirectionalGrabknobView knob{p.origin, p.angle, p.length};
};

TEST_F(GrabKnobTest, SnapsToTheHorizontalAndKeepsItsSide)
{
    // The point lies 7 pixels beyond the tip and still counts as a hit.
    EXPECT_TRUE(knob.hitTest(gui::GuiVec2(607, 500)));
    knob.mousePressed(pressAt(600, 500));
    dragTipTo(1, 170); // about 3 pixels below the horizontal
    // Screen angle 0 came first, so the remembered snap keeps percentage 1.
    EXPECT_FLOAT_EQ(p.angle->GetPercentage().x, 1.0f);
    EXPECT_NEAR(p.length->GetAbsoluteValue().x, 170, 0.1);
    // At 3 degrees the tip is about 8.9 pixels below the horizontal, too far to snap. The
    // parameter turns the opposite way to the screen angle, so the percentage is 357 / 360, about
    // 0.9917.
    dragTipTo(3, 170);
    EXPECT_NEAR(p.angle->GetPercentage().x, (2 * kPi - 3 * kPi / 180) / (2 * kPi), 1e-6);
    knob.mouseReleased(dragTo(0, 0));
}

TEST_F(GrabKnobTest, DoubleClickResetsBothInTwoBrackets)
{
    p.angle->SetDefaultPercentage(0.25f);
    p.length->SetDefaultPercentage(0.05f);
    BracketCounter<OnImageParameter<1>> a(*p.angle), l(*p.length);
    knob.mousePressed(pressAt(600, 500, 2));
    EXPECT_FLOAT_EQ(p.angle->GetPercentage().x, 0.25f);
    // The default of 0.05 in a range of 0 to 1000 gives 50.
    EXPECT_FLOAT_EQ(p.length->GetAbsoluteValue().x, 50.0f);
    // Two brackets are opened in total, and the same number must be closed, or an edit would stay
    // open after the double click.
    EXPECT_EQ(a.begins + l.begins, 2);
    EXPECT_EQ(a.finishes + l.finishes, 2);
}

TEST(SmallMotionblurArrow, NeverHitAndDrawnBetweenInsetEnds)
{
    VectorParams p;
    // Each end is drawn 11 pixels inside the vector. With the tip at 510, the shaft runs from 511
    // back to 499.
    p.length->SetAbsoluteValue(10.0f); // shorter than 22: drawn backwards
    SmallMotionblurArrow arrow(p.origin, p.angle, p.length);
    placeView(arrow, 1.0);
    arrow.setActive(true);
    EXPECT_FALSE(arrow.hitTest(gui::GuiVec2(505, 500)));
    EXPECT_FALSE(arrow.isEnabled());
    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    arrow.paint(&style, &canvas, false);
    const auto lines = canvas.opsStartingWith("drawLine");
    ASSERT_FALSE(lines.empty());
    // The shaft starts 11 pixels beyond the origin, on the tip side.
    EXPECT_NE(lines[2].find("511,500"), std::string::npos) << lines[2];
}

TEST(SelectableBlurVectorView, OnlyTheCentreKnobSelects)
{
    VectorParams p;
    SelectableBlurVectorView view(p.origin, p.angle, p.length, p.radius1, p.radius2, p.rotation);
    placeView(view, 1.0);
    view.setActive(true);
    int selections = 0;
    util::ScopedConnection c(view.connectSelected([&] { ++selections; }));
    // Before selection only the centre knob takes part in mouse handling. Once the view is
    // selected there are eight interactive parts.
    EXPECT_EQ(view.interactiveViews().size(), 1u);
    EXPECT_FALSE(view.mousePressed(pressAt(600, 500))); // the tip knob is not interactive yet
    EXPECT_FALSE(view.isSelected());
    view.mousePressed(pressAt(500, 500));
    EXPECT_TRUE(view.isSelected());
    EXPECT_EQ(selections, 1);
    // The press that selected the view also began a drag of the origin, so no second press is
    // needed to move it.
    view.mouseDragged(dragTo(520, 510));
    view.mouseReleased(dragTo(520, 510));
    EXPECT_EQ(p.origin->GetAbsoluteValue(), OverlayVector<2>(520, 510));
    view.mousePressed(pressAt(520, 510));
    view.mouseReleased(pressAt(520, 510));
    // The second press finds the view already selected, so the signal does not fire again.
    // Deselecting below does not fire it either.
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(view.interactiveViews().size(), 8u);
    view.setSelected(false);
    EXPECT_EQ(selections, 1);
}

TEST(SelectableBlurVectorView, LinesAreAtRightAnglesAndOutlinesElliptical)
{
    VectorParams p;
    // A rotation other than 0 makes sure the right angle comes from how the lines are set up, and
    // not from both parameters being at their start.
    p.rotation->SetPercentage(0.1f);
    SelectableBlurVectorView view(p.origin, p.angle, p.length, p.radius1, p.radius2, p.rotation);
    // The casts below rely on the order of the parts: the two lines come first, then an outline. A
    // changed order makes a cast return null, which the assertions catch before the pointers are
    // used.
    const auto all = view.allViews();
    auto* first = dynamic_cast<AbstractRotatableLineView*>(all[0]);
    auto* second = dynamic_cast<AbstractRotatableLineView*>(all[1]);
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(second->rotation() + second->addedRotation() - first->rotation() - first->addedRotation(), kPi / 2,
                1e-5);
    auto* ellipse = dynamic_cast<AbstractBoundaryShapeView*>(all[2]);
    ASSERT_TRUE(ellipse);
    EXPECT_DOUBLE_EQ(ellipse->currentShape().roundness, 1.0);
}

TEST(SmallSelectableVectorView, SelectionShowsTheArrowAndTipKnob)
{
    VectorParams p;
    SmallSelectableVectorView view(p.origin, p.angle, p.length);
    placeView(view, 1.0);
    view.setActive(true);
    gui::testkit::FakeStyle style;
    // Paints into a new canvas on each call, so the parts from before and after selection are not
    // added together.
    auto knobs = [&] {
        gui::testkit::RecordingCanvas canvas;
        view.paint(&style, &canvas, false);
        return canvas.opsStartingWith("drawPart");
    };
    EXPECT_EQ(knobs().size(), 1u);
    view.setSelected(true);
    const auto parts = knobs();
    ASSERT_EQ(parts.size(), 2u);
    // Painted last to first: the first origin knob ends on top.
    EXPECT_NE(parts.back().find("493,493"), std::string::npos) << parts.back();
}

} // namespace
