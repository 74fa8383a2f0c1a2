/*
 * Checks two views that react to presses on the image: a rectangle that moves with a drag and
 * shows its outline only while held, and click views that announce a press or place a point with
 * it. Events are in control coordinates and go straight to the views, whose effect is read from
 * the shared parameters, a click counter or the shapes on a recording canvas. The placing view
 * works at zoom 0.5, so its clicks are doubled on the way to image pixels.
 */
#include "plugin/common/gui/overlay/AbstractMovingRectView.h"
#include "plugin/common/gui/overlay/MouseClickView.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

TEST(FadingMovingRectView, OutlineOnlyWhileHeldBySingleClick)
{
    auto centre = util::makeShared<OnImageParameter<2>>();
    centre->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
    centre->SetAbsoluteValue(OverlayVector<2>(500, 500));
    auto w = util::makeShared<OnImageParameter<1>>();
    auto h = util::makeShared<OnImageParameter<1>>();
    w->SetAbsoluteRange(0.0f, 1000.0f);
    h->SetAbsoluteRange(0.0f, 1000.0f);
    w->SetAbsoluteValue(200.0f);
    h->SetAbsoluteValue(100.0f);
    FadingMovingRectView view(centre, w, h);
    placeView(view, 1.0);
    view.setActive(true);
    // Width 200 and height 100 lie evenly about the centre (500, 500): 400 to 600 in x, 450 to 550
    // in y.
    EXPECT_EQ(view.rectInControl(), gui::GuiRect(gui::GuiVec2(400, 450), gui::GuiVec2(600, 550)));

    gui::testkit::FakeStyle style;
    // A fresh canvas for each call makes the count that of one paint, not a running total.
    auto outlines = [&] {
        gui::testkit::RecordingCanvas canvas;
        view.paint(&style, &canvas, false);
        return canvas.shapes.size();
    };
    EXPECT_EQ(outlines(), 0u);
    view.mousePressed(pressAt(500, 500));
    EXPECT_EQ(outlines(), 3u);
    view.mouseDragged(dragTo(520, 500));
    EXPECT_EQ(centre->GetAbsoluteValue(), OverlayVector<2>(520, 500));
    view.mouseReleased(dragTo(520, 500));
    EXPECT_EQ(outlines(), 0u);
    // The press lands on the moved centre, so it is the click count of 2 that keeps the outline
    // away.
    view.mousePressed(pressAt(520, 500, 2));
    EXPECT_EQ(outlines(), 0u);
}

TEST(MouseClickView, EveryPressIsAnnounced)
{
    MouseClickView view;
    int clicks = 0;
    util::ScopedConnection c(view.clicked.connect([&] { ++clicks; }));
    EXPECT_FALSE(view.hitTest(gui::GuiVec2(1, 1))); // inactive
    view.setActive(true);
    EXPECT_TRUE(view.hitTest(gui::GuiVec2(-5000, 7000)));
    view.mousePressed(pressAt(1, 1));
    view.mousePressed(pressAt(1, 1, 2));
    EXPECT_EQ(clicks, 2);
    gui::Widget widget(false, true);
    // Starts from another cursor, so that the 0 below can only come from updateCursor.
    widget.setCursor(4);
    EXPECT_TRUE(view.updateCursor(moveTo(1, 1), &widget));
    EXPECT_EQ(widget.cursorId(), 0u);
}

struct SetEnableAndPositionTest : ::testing::Test
{
    SetEnableAndPositionTest()
    {
        position->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(400, 200));
        placeView(view, 0.5);
        view.setActive(true);
        view.setEnableValue(1.0f);
    }
    util::SharedPtr<OnImageParameter<2>> position = util::makeShared<OnImageParameter<2>>();
    util::SharedPtr<OnImageParameter<1>> enable = util::makeShared<OnImageParameter<1>>();
    SetEnableAndPositionView view{position, enable};
    int clicks = 0;
    // Declared after view and clicks: the connection needs both when it is made, and it is cut
    // before either is destroyed.
    util::ScopedConnection c{view.clicked.connect([this] { ++clicks; })};
};

TEST_F(SetEnableAndPositionTest, ClickSwitchesOnAndPlacesInOneUndoGroup)
{
    auto manager = util::makeShared<undo::CommandManager>();
    view.setUndoContext(manager, text::FastString("add vector"));
    BracketCounter<OnImageParameter<2>> bracket(*position);
    view.mousePressed(pressAt(50, 25));
    EXPECT_EQ(enable->GetAbsoluteValue().x, 1.0f);
    EXPECT_EQ(position->GetAbsoluteValue(), OverlayVector<2>(100, 50));
    // The click is at image (100, 50) in a range of 400 by 200, a quarter of the way along both
    // axes, and it moves the default as well as the value.
    EXPECT_EQ(position->GetDefaultPercentage(), OverlayVector<2>(0.25f, 0.25f));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SetEnableAndPositionTest, OnlySingleLeftClicksInsideTheRangeChangeAnything)
{
    view.mousePressed(pressAt(50, 25, 2));
    view.mousePressed(ViewMouseEvent{gui::GuiVec2(50, 25), 2, false, 1});
    EXPECT_EQ(clicks, 0);
    // Control x 200 is image x 400. The click is still announced, but neither parameter changes.
    view.mousePressed(pressAt(200, 50)); // exactly the range maximum in x: outside
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(enable->GetAbsoluteValue().x, 0.0f);
    EXPECT_EQ(position->GetAbsoluteValue(), OverlayVector<2>(0, 0));
}

} // namespace
