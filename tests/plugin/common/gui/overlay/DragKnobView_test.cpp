/*
 * Checks how a drag knob turns mouse events into changes of a two-dimensional on-image parameter.
 * The fixture places the knob at zoom 0.5, so one control pixel spans two image pixels; the tests
 * send presses, drags and releases to the view and read the result back from the parameter it
 * shares with them. A BracketCounter on that parameter shows whether an edit was wrapped in a
 * single begin/finish pair. Hit radius, cursors and painted parts are checked too.
 */
#include "plugin/common/gui/overlay/DragKnobView.h"

#include "FakeOicContainer.h"
#include "gui/Widget.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::plugin_common;
using namespace oru::test;

namespace {

struct DragKnobViewTest : ::testing::Test
{
    DragKnobViewTest()
    {
        position->SetAbsoluteRange(OverlayVector<2>(0, 0), OverlayVector<2>(1000, 1000));
        position->SetAbsoluteValue(OverlayVector<2>(200, 100));
        position->SetDefaultPercentage(OverlayVector<2>(0.5f, 0.5f));
        placeView(knob, 0.5); // knob centre at control (100, 50)
        knob.setActive(true);
    }
    // Has to stay above knob, whose initialiser reads it: members are built in declaration order.
    util::SharedPtr<OnImageParameter<2>> position = util::makeShared<OnImageParameter<2>>();
    CenterKnobView knob{position};
    gui::Widget widget{false, true};
};

TEST_F(DragKnobViewTest, HitRadiusPerKind)
{
    SmallDragKnobView small(position);
    placeView(small, 0.5);
    struct Case
    {
        DragKnobView* view;
        double dx;
        bool hit;
    };
    // The offsets are control pixels to the right of the centre, and the zoom of 0.5 does not
    // halve them: 14 still hits the centre knob and 15 misses, 7 and 8 do the same for the small
    // one.
    const Case cases[] = {{&knob, 14, true}, {&knob, 15, false}, {&small, 7, true}, {&small, 8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.view->hitTest(gui::GuiVec2(100 + c.dx, 50)), c.hit) << c.view->knobRadius() << " " << c.dx;
    knob.disable();
    EXPECT_FALSE(knob.hitTest(gui::GuiVec2(100, 50)));
}

TEST_F(DragKnobViewTest, DragKeepsTheGripOffsetInOneBracket)
{
    BracketCounter<OnImageParameter<2>> bracket(*position);
    knob.mousePressed(pressAt(95, 50)); // 5 pixels left of the centre
    // The centre keeps its 5 pixels from the pointer: control (200, 150), divided by the zoom of
    // 0.5, is image (400, 300).
    knob.mouseDragged(dragTo(195, 150));
    EXPECT_EQ(position->GetAbsoluteValue(), OverlayVector<2>(400, 300));
    // The centre would be at control x 2005, image x 4010, far past the maximum of 1000; y stays
    // at 300.
    knob.mouseDragged(dragTo(2000, 150)); // the parameter clamps
    EXPECT_EQ(position->GetAbsoluteValue(), OverlayVector<2>(1000, 300));
    knob.mouseReleased(dragTo(2000, 150));
    // With the drag already over, a second release must not finish the bracket again.
    knob.mouseReleased(dragTo(2000, 150));
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(DragKnobViewTest, DoubleClickResetsInItsOwnBracket)
{
    BracketCounter<OnImageParameter<2>> bracket(*position);
    knob.mousePressed(pressAt(100, 50, 2));
    EXPECT_EQ(position->GetAbsoluteValue(), OverlayVector<2>(500, 500));
    EXPECT_FALSE(knob.isDragging());
    EXPECT_EQ(bracket.begins, 1);
    EXPECT_EQ(bracket.finishes, 1);
}

TEST_F(DragKnobViewTest, RightButtonOrDisabledStartsNothing)
{
    BracketCounter<OnImageParameter<2>> bracket(*position);
    EXPECT_FALSE(knob.mousePressed(ViewMouseEvent{gui::GuiVec2(100, 50), 2, false, 1}));
    knob.disable();
    EXPECT_FALSE(knob.mousePressed(pressAt(100, 50)));
    EXPECT_EQ(bracket.begins, 0);
}

TEST_F(DragKnobViewTest, CursorsAndLook)
{
    EXPECT_TRUE(knob.updateCursor(moveTo(100, 50), &widget));
    EXPECT_EQ(widget.cursorId(), 4u);
    EXPECT_TRUE(knob.updateCursor(pressAt(100, 50), &widget));
    EXPECT_EQ(widget.cursorId(), 5u);
    EXPECT_FALSE(knob.updateCursor(moveTo(300, 50), &widget));

    gui::testkit::FakeStyle style;
    gui::testkit::RecordingCanvas canvas;
    knob.paint(&style, &canvas, true);
    LargeDragKnobView arrow(position);
    arrow.paint(&style, &canvas, false);
    const auto parts = canvas.opsStartingWith("drawPart");
    ASSERT_EQ(parts.size(), 2u);
    // The rectangle is the centre (100, 50) plus and minus the hit radius of 14.
    EXPECT_NE(parts[0].find("OnImageControlLargeKnob activated.hover 86,36,114,64"), std::string::npos) << parts[0];
    EXPECT_NE(parts[1].find("OnImageControlLargeArrowKnob normal"), std::string::npos) << parts[1];
}

} // namespace
