// Event delivery: climbing with mapped coordinates, focus on a press, gestures, drag and drop, and
// the viewport's keyboard focus order.

#include "gui/Widget.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using testkit::ProbeWidget;

namespace {

// Probes write to one shared log, so the order of calls across widgets can be compared. The
// members' order matters: root is read from the viewport, which must already be built, and the log
// outlives the probes that tests hold as locals.
struct WidgetEvents : ::testing::Test
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    std::vector<std::string> log;
    Widget* root = viewport.root();

    // The caller owns the probe and must attach it to the tree; geometry is relative to the parent
    // it is added to.
    std::unique_ptr<ProbeWidget> probe(const std::string& name, GuiRect r, bool focusable = false)
    {
        auto w = std::make_unique<ProbeWidget>(name, &log, focusable);
        w->setGeometry(r);
        return w;
    }
    // Matches any part of a line, case included, and keeps the order. "mouse" finds mouseEnter as
    // well as mouseMove, and "w." selects the lines of the probe named w.
    std::vector<std::string> only(const std::string& piece) const
    {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.find(piece) != std::string::npos)
                out.push_back(l);
        return out;
    }
};

// An unhandled key reaches the child and then the parent, and the send returns false. Once the
// child handles it, the climb stops there, which is why the second half compares the entire log.
TEST_F(WidgetEvents, KeysClimbUntilHandled)
{
    auto parent = probe("parent", GuiRect(0, 0, 100, 100));
    auto child = probe("child", GuiRect(0, 0, 10, 10));
    root->addChild(parent.get());
    parent->addChild(child.get());

    KeyEvent k(65, 0);
    EXPECT_FALSE(child->sendKeyDown(k));
    EXPECT_EQ(only("keyDown"), (std::vector<std::string>{"child.keyDown 65", "parent.keyDown 65"}));

    log.clear();
    child->handles = {"keyDown", "charInput"};
    EXPECT_TRUE(child->sendKeyDown(k));
    // The log prints the code point in decimal: 0x20AC is 8364.
    child->sendCharInput(0x20AC);
    EXPECT_EQ(log, (std::vector<std::string>{"child.keyDown 65", "child.charInput 8364"}));
}

TEST_F(WidgetEvents, MouseMoveClimbsInTheParentsCoordinates)
{
    auto parent = probe("parent", GuiRect(0, 0, 500, 500));
    auto child = probe("child", GuiRect(100, 50, 50, 50));
    root->addChild(parent.get());
    parent->addChild(child.get());
    MouseEvent e(GuiVec2(10, 10));
    child->sendMouseMove(e);
    EXPECT_EQ(only("mouseMove"),
              (std::vector<std::string>{"child.mouseMove (10,10)", "parent.mouseMove (110,60)"}));
    // Climbing rewrites the event itself: (10,10) plus the child's offset (100,50). A caller can't
    // count on the position it passed in after sending.
    EXPECT_EQ(e.position, GuiVec2(110, 60));
}

// The viewport subtracts both offsets: (310,160) - (200,100) - (100,50) is (10,10). Enter goes to
// the child alone, while hover covers its ancestor too.
TEST_F(WidgetEvents, ViewportDeliversInTheReceiversCoordinates)
{
    auto parent = probe("parent", GuiRect(200, 100, 500, 500));
    auto child = probe("child", GuiRect(100, 50, 50, 50));
    root->addChild(parent.get());
    parent->addChild(child.get());
    viewport.mouseMove(GuiVec2(310, 160));
    EXPECT_EQ(viewport.mouseOverWidget(), child.get());
    EXPECT_EQ(only("mouse"), (std::vector<std::string>{"child.mouseEnter (10,10)", "child.mouseMove (10,10)",
                                                       "parent.mouseMove (110,60)"}));
    EXPECT_EQ(only("hover"), (std::vector<std::string>{"child.hoverEntered", "parent.hoverEntered"}));
    log.clear();
    // This is (50,30) inside the parent, left of and above the child. The child is left, but the
    // parent stays hovered and so logs no hover change.
    viewport.mouseMove(GuiVec2(250, 130));
    EXPECT_EQ(only("hover"), (std::vector<std::string>{"child.hoverLeft"}));
    EXPECT_EQ(only("mouseLeave"), (std::vector<std::string>{"child.mouseLeave"}));
}

// The press hits the child, which can't take the focus, so the focus goes to the parent instead.
TEST_F(WidgetEvents, PressFocusesTheFocusableAncestor)
{
    auto parent = probe("parent", GuiRect(0, 0, 200, 200), true);
    auto child = probe("child", GuiRect(10, 10, 20, 20), false);
    root->addChild(parent.get());
    parent->addChild(child.get());
    viewport.mouseDown(GuiVec2(15, 15));
    EXPECT_EQ(viewport.focusWidget(), parent.get());
    EXPECT_TRUE(parent->hasFocus());
    EXPECT_EQ(only("focus"), (std::vector<std::string>{"parent.focusIn", "parent.focusEnteredSubtree"}));

    // The outermost focusable widget on the way up keeps the focus.
    auto inner = probe("inner", GuiRect(0, 0, 5, 5), true);
    child->addChild(inner.get());
    // Ends the first press so that the next one is delivered by position again.
    viewport.mouseUp(GuiVec2(15, 15));
    log.clear();
    // Falls at (2,2) inside the inner widget, which spans 10 to 15 in the viewport.
    viewport.mouseDown(GuiVec2(12, 12));
    EXPECT_EQ(viewport.focusWidget(), parent.get());
    // The parent ends up focused as before, but it loses the focus on the way, so its focus
    // handlers run during the press.
    EXPECT_EQ(only("focus")[0], "parent.focusOut");
}

// The first move is about 2.2 units from the press, under the threshold of 4, and stays a plain
// move. The jump to x = 300 crosses it: dragStart carries the press point, followed by two
// dragMove calls, and later moves give one each. Positions such as (200,10) lie outside the
// 50-wide widget because it holds the mouse until release.
TEST_F(WidgetEvents, PressedWidgetKeepsTheMouseAndDrags)
{
    auto w = probe("w", GuiRect(100, 100, 50, 50));
    root->addChild(w.get());
    log.clear();
    viewport.setDragThreshold(4);
    viewport.mouseDown(GuiVec2(110, 110));
    viewport.mouseMove(GuiVec2(112, 111));
    viewport.mouseMove(GuiVec2(300, 110));
    viewport.mouseMove(GuiVec2(310, 110));
    viewport.mouseUp(GuiVec2(310, 110));
    // Part 21.202: a press does not update the hover widget (the first move does, and the captured
    // widget is the hover target then); the release ends the capture and updates the hover widget
    // before the button-up is delivered.
    EXPECT_EQ(only("w."),
              (std::vector<std::string>{"w.mouseDown (10,10)", "w.mouseEnter (12,11)", "w.hoverEntered",
                                        "w.mouseMove (12,11)", "w.dragStart (10,10)", "w.dragMove (200,10)",
                                        "w.dragMove (200,10)", "w.dragMove (210,10)", "w.dragEnd (210,10)",
                                        "w.mouseLeave", "w.hoverLeft", "w.mouseUp (210,10)"}));
    EXPECT_EQ(w->lastSecondPosition, GuiVec2(10, 10));
}

// Unlike mouse moves, gestures keep their coordinates on the way up. Mapping by the child's offset
// would have shown the parent (80,90).
TEST_F(WidgetEvents, GesturesClimbUnmapped)
{
    auto parent = probe("parent", GuiRect(50, 50, 100, 100));
    auto child = probe("child", GuiRect(10, 10, 20, 20));
    root->addChild(parent.get());
    parent->addChild(child.get());
    GestureEvent g;
    g.type = GestureEvent::Zoom;
    g.position[0] = 70;
    g.position[1] = 80;
    EXPECT_FALSE(child->sendGesture(g));
    EXPECT_EQ(only("gesture"), (std::vector<std::string>{"child.gesture (70,80)", "parent.gesture (70,80)"}));
}

// The result is the mask of accepted actions, 0 if no widget on the way up accepts drops. The
// child never accepts, so the target answers with copy and move, 6, and sees (5,5) + (10,20) =
// (15,25).
TEST_F(WidgetEvents, ExternalDragsReachOnlyAcceptingWidgets)
{
    auto target = probe("target", GuiRect(100, 100, 200, 200));
    auto child = probe("child", GuiRect(10, 20, 50, 50));
    root->addChild(target.get());
    target->addChild(child.get());

    DragEvent e(nullptr, GuiVec2(5, 5));
    EXPECT_EQ(child->sendDropEnter(e), 0u);
    EXPECT_TRUE(only("drop").empty());

    target->setAcceptDrops(true);
    target->dropActions = DropCopy | DropMove;
    EXPECT_EQ(child->sendDropEnter(e), 6u);
    EXPECT_EQ(child->sendDrop(e), 6u);
    EXPECT_EQ(only("drop"), (std::vector<std::string>{"target.dropEnter (15,25)", "target.drop (15,25)"}));
    // The caller's event keeps its position here, so the same object can serve both the enter and
    // the drop.
    EXPECT_EQ(e.position, GuiVec2(5, 5));
    child->sendDropLeave();
    EXPECT_EQ(only("dropLeave"), (std::vector<std::string>{"target.dropLeave"}));

    // A target that has stopped accepting drops is not told about the leave either.
    target->setAcceptDrops(false);
    log.clear();
    child->sendDropLeave();
    EXPECT_TRUE(log.empty());
}

// Widgets are added in a different order from their positions, so the walk must come from
// geometry: a, b, then c, wrapping at both ends. The disabled widget would come between b and c
// and is skipped.
TEST_F(WidgetEvents, TabWalksTheFocusTopToBottomThenLeftToRight)
{
    auto a = probe("a", GuiRect(0, 0, 10, 10), true);
    auto b = probe("b", GuiRect(100, 0, 10, 10), true);
    auto c = probe("c", GuiRect(0, 100, 10, 10), true);
    auto off = probe("off", GuiRect(50, 50, 10, 10), true);
    root->addChild(c.get());
    root->addChild(b.get());
    root->addChild(a.get());
    root->addChild(off.get());
    off->disable();
    a->setFocus();
    viewport.keyDown(9);
    EXPECT_EQ(viewport.focusWidget(), b.get());
    viewport.keyDown(9);
    EXPECT_EQ(viewport.focusWidget(), c.get());
    viewport.keyDown(9);
    EXPECT_EQ(viewport.focusWidget(), a.get());
    viewport.keyDown(9, ModShift);
    EXPECT_EQ(viewport.focusWidget(), c.get());
    // No probe handles the key, so each of the four presses is also recorded as unhandled.
    EXPECT_EQ(viewport.unhandledKeys.size(), 4u);
}

TEST_F(WidgetEvents, DisabledWidgetsGetNoEvents)
{
    auto w = probe("w", GuiRect(0, 0, 100, 100), true);
    root->addChild(w.get());
    // The focus is taken before disabling; otherwise the key check could pass just because the
    // widget never had the focus.
    w->setFocus();
    w->disable();
    log.clear();
    viewport.mouseDown(GuiVec2(5, 5));
    viewport.keyDown(65);
    EXPECT_TRUE(only("mouseDown").empty());
    EXPECT_TRUE(only("keyDown").empty());
}

} // namespace
