// Event dispatch of the generic viewport, driven through its entry points.

#include "gui/DragContext.h"
#include "gui/GenericMenu.h"
#include "gui/GenericViewport.h"
#include "gui/ICutCopyPaste.h"
#include "gui/ISelectAll.h"
#include "util/AssertionRecorder.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using oru::gui::test::ClickProbe;
using oru::gui::test::TestViewport;

namespace {

// Sets up a viewport with one probe, panel, that covers 800 x 600 below the root. Probes and the
// viewport's signals write to the same log, so a test can check the order of handler calls and
// signals against each other. Tests add their own probes to panel and feed input through the small
// helpers, which call the viewport's handle functions directly.
class Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel = probe("panel", GuiRect(0, 0, 800, 600));
        vp.rootWidget()->addChild(panel.get());
        vp.mouseEnteredWidget.connect([this](Widget* w) { log.push_back("entered " + name(w)); });
        vp.mouseLeftWidget.connect([this](Widget* w) { log.push_back("left " + name(w)); });
        vp.keyPressed.connect([this](const KeyEvent& e) { log.push_back("keyPressed " + std::to_string(e.key)); });
        vp.mousePressed.connect([this](const MouseEvent& e) {
            // Records the widget under the pointer and the one that got the press; the two differ
            // while another widget holds the capture, as in "b/a".
            log.push_back("mousePressed " + name(e.hitWidget) + "/" + name(e.receiver));
        });
        vp.mouseReleased.connect([this](const MouseEvent&) { log.push_back("mouseReleased"); });
    }

    std::unique_ptr<ClickProbe> probe(const std::string& n, const GuiRect& r, bool focusable = false)
    {
        // The test keeps ownership of the probe, since addChild gets only a plain pointer. All
        // probes share the fixture's log.
        auto p = std::make_unique<ClickProbe>(n, &log, focusable, true);
        p->setGeometry(r);
        return p;
    }
    std::string name(const Widget* w) const
    {
        if (!w)
            return "none";
        // The root comes from the viewport and not from probe(), so it gets its name here before
        // nameOf is asked.
        if (w == vp.rootWidget())
            return "root";
        return testkit::ProbeWidget::nameOf(w);
    }
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        for (const auto& s : log)
            if (s.rfind(prefix, 0) == 0)
                out.push_back(s);
        return out;
    }
    void move(double x, double y, std::int32_t mods = 0)
    {
        MouseEvent e(GuiVec2(x, y), mods);
        vp.handleMouseMove(e);
    }
    // The click count is passed in as a platform would report it; no timing is involved.
    void down(double x, double y, int button = ButtonLeft, int clicks = 1)
    {
        MouseButtonEvent e(GuiVec2(x, y), button, clicks);
        vp.handleButtonDown(e);
    }
    void up(double x, double y, int button = ButtonLeft)
    {
        MouseButtonEvent e(GuiVec2(x, y), button, 1);
        vp.handleButtonUp(e);
    }
    bool key(int k, std::uint32_t mods = 0)
    {
        KeyEvent e(k, mods);
        return vp.handleKeyDown(e);
    }

    // Declared first so that it is destroyed last: the probes and the signal handlers connected to
    // vp write to it.
    std::vector<std::string> log;
    TestViewport vp;
    std::unique_ptr<ClickProbe> panel;
};

TEST_F(Dispatch, TabVisitsWidgetsInReadingOrderAndWraps)
{
    // By the weights 0.01 x + 0.99 y the order is a at 99.1, b at 101 and c at 109.
    auto a = probe("a", GuiRect(10, 100, 50, 5), true);
    auto b = probe("b", GuiRect(200, 100, 50, 5), true);
    auto c = probe("c", GuiRect(10, 110, 50, 5), true);
    // Added in another order than the reading order.
    panel->addChild(c.get());
    panel->addChild(a.get());
    panel->addChild(b.get());
    ASSERT_TRUE(vp.setFocusWidget(a.get()));
    log.clear();

    // 9 is the Tab key. No probe handles it, so the call answers false although the viewport moves
    // the focus.
    EXPECT_FALSE(key(9));
    EXPECT_EQ(vp.focusWidget(), b.get());
    EXPECT_FALSE(key(9));
    EXPECT_EQ(vp.focusWidget(), c.get());
    EXPECT_FALSE(key(9));
    EXPECT_EQ(vp.focusWidget(), a.get());
    // Shift+Tab goes back, wrapping to the last.
    EXPECT_FALSE(key(9, ModShift));
    EXPECT_EQ(vp.focusWidget(), c.get());
    // Ctrl+Tab moves nothing and is announced.
    log.clear();
    EXPECT_FALSE(key(9, ModCtrl));
    EXPECT_EQ(vp.focusWidget(), c.get());
    EXPECT_EQ(only("keyPressed"), std::vector<std::string>{"keyPressed 9"});
    // The unhandled Tab reached the focus widget, climbed, moved the focus and was announced.
    log.clear();
    EXPECT_FALSE(key(9));
    EXPECT_EQ(log, (std::vector<std::string>{"c.keyDown 9", "panel.keyDown 9", "c.focusOut", "c.focusLeftSubtree",
                                             "a.focusIn", "a.focusEnteredSubtree", "panel.focusEnteredSubtree",
                                             "keyPressed 9"}));
    // Text input follows the focus to the new widget.
    EXPECT_EQ(vp.textInput, a.get());
    EXPECT_GE(vp.compositions, 1);
}

TEST_F(Dispatch, TabWithoutFocusStartsAtTheFirstWidgetAndTheComparisonWeighsRowsHeavily)
{
    // Order of adding would start at late and order by rows alone at above, so starting at early
    // shows that the weighted sum decides.
    auto late = probe("late", GuiRect(60, 101, 10, 10), true);
    auto early = probe("early", GuiRect(110, 100, 10, 10), true);
    auto above = probe("above", GuiRect(260, 99, 10, 10), true);
    panel->addChild(late.get());
    panel->addChild(early.get());
    panel->addChild(above.get());
    // Adding focusable widgets does not give one of them the focus by itself.
    ASSERT_EQ(vp.focusWidget(), nullptr);
    EXPECT_FALSE(key(9));
    // Reading order by 0.01 x + 0.99 y: early 100.1, late 100.59 (1 pixel lower, 50 to the left:
    // 0.99 - 0.5 > 0), above 100.61 (1 pixel higher, 150 to the right: -0.99 + 1.5 > 0).
    EXPECT_EQ(vp.focusWidget(), early.get());
    key(9);
    EXPECT_EQ(vp.focusWidget(), late.get());
    key(9);
    EXPECT_EQ(vp.focusWidget(), above.get());
}

TEST_F(Dispatch, RemovingTheFocusWidgetMovesTheFocusToTheFirstInReadingOrder)
{
    auto a = probe("a", GuiRect(10, 10, 20, 20), true);
    auto b = probe("b", GuiRect(10, 50, 20, 20), true);
    panel->addChild(a.get());
    panel->addChild(b.get());
    vp.setFocusWidget(b.get());
    // b still exists after this; being taken out of the tree is enough to lose the focus.
    panel->removeChild(b.get());
    EXPECT_EQ(vp.focusWidget(), a.get());
    // Invisible, disabled and unfocusable widgets are passed over.
    a->setEnabled(false);
    // b is gone and a is disabled, so no widget added here can take the focus and the call answers
    // false.
    EXPECT_FALSE(vp.setFocusWidget(nullptr));
}

TEST_F(Dispatch, ThePressedWidgetCapturesTheMouseUntilItsButtonIsReleased)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    auto b = probe("b", GuiRect(300, 100, 50, 50));
    panel->addChild(a.get());
    panel->addChild(b.get());
    move(110, 110);
    // The left press on a starts the capture that the rest of the test relies on.
    down(110, 110);
    EXPECT_EQ(vp.capturedWidget(), a.get());
    log.clear();
    // Moves go to the captured widget, not to the one under the pointer (threshold high: no drag).
    vp.setDragThreshold(1000);
    move(310, 110);
    // The position is in a's own coordinates, 310 - 100 = 210, and may lie outside its width of
    // 50.
    EXPECT_EQ(only("a.mouseMove"), std::vector<std::string>{"a.mouseMove (210,10)"});
    EXPECT_TRUE(only("b.").empty());
    // A right press while the left is held goes to the captured widget; its release keeps the capture.
    down(310, 110, ButtonRight);
    up(310, 110, ButtonRight);
    EXPECT_EQ(a->buttons, (std::vector<int>{ButtonLeft, ButtonRight}));
    // Only the right button has come up so far; the left one, which began the capture, is still
    // held.
    EXPECT_EQ(a->ups, std::vector<int>{ButtonRight});
    EXPECT_EQ(vp.capturedWidget(), a.get());
    // A wheel while a button is held goes to the captured widget.
    MouseWheelEvent w(GuiVec2(310, 110), GuiVec2(0, 1));
    vp.handleWheel(w);
    EXPECT_EQ(only("a.mouseWheel").size(), 1u);
    EXPECT_TRUE(only("b.mouseWheel").empty());
    // Releasing the left button ends the capture; the hover widget follows the pointer again.
    up(310, 110);
    EXPECT_EQ(vp.capturedWidget(), nullptr);
    EXPECT_EQ(vp.mouseOverWidget(), b.get());
    // 0 means that no button is held.
    EXPECT_EQ(vp.pressedButton(), 0);
    // The log was cleared after the left press, so this is the right press: it hit b but was
    // delivered to a.
    EXPECT_EQ(only("mousePressed"), (std::vector<std::string>{"mousePressed b/a"}));
}

TEST_F(Dispatch, ADragStartsAtTheThreshold)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    panel->addChild(a.get());
    vp.setDragThreshold(3);
    move(110, 110);
    down(110, 110);
    log.clear();
    // Two pixels along each axis stay below the threshold of 3, so this arrives as a plain move.
    move(112, 112);
    EXPECT_FALSE(vp.isDragging());
    EXPECT_EQ(only("a."), std::vector<std::string>{"a.mouseMove (12,12)"});
    log.clear();
    // Exactly 3 pixels from the press is enough. The start is reported at the press position, 110
    // - 100 = 10 in a's coordinates, and the new position follows in the drag moves.
    move(113, 110);
    EXPECT_TRUE(vp.isDragging());
    // Each delivery climbs to the parent, which does not handle it either.
    EXPECT_EQ(log, (std::vector<std::string>{"a.dragStart (10,10)", "panel.dragStart (110,110)", "a.dragMove (13,10)",
                                             "panel.dragMove (113,110)", "a.dragMove (13,10)",
                                             "panel.dragMove (113,110)"}));
    // Drag events also carry the press position, mapped to the receiving widget; it stays at
    // (10,10) while the position has moved on to (13,10).
    EXPECT_EQ(a->lastSecondPosition, GuiVec2(10, 10));
    log.clear();
    up(120, 110);
    // The release's own position is the drag's last: it moves there before the drag ends.
    EXPECT_EQ(only("a."), (std::vector<std::string>{"a.dragMove (20,10)", "a.dragEnd (20,10)", "a.mouseUp (20,10)"}));
    EXPECT_FALSE(vp.isDragging());

    // Upward by 3 starts one as well; below the threshold of 1.0 nothing is stored.
    down(110, 110);
    move(110, 107);
    EXPECT_TRUE(vp.isDragging());
    up(110, 107);
    vp.setDragThreshold(0.2);
    // The earlier 3 is not kept: a value that is too small is raised to the minimum of 1.0.
    EXPECT_EQ(vp.dragThreshold(), 1.0);
}

TEST_F(Dispatch, ClickCountsPassThroughUnchanged)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    panel->addChild(a.get());
    for (int clicks : {1, 2, 3}) {
        // The counts 1, 2 and 3 arrive as given, so the viewport neither counts clicks itself nor
        // limits them to a double click.
        down(110, 110, ButtonLeft, clicks);
        up(110, 110);
    }
    EXPECT_EQ(a->clicks, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(only("mouseReleased").size(), 3u);
}

TEST_F(Dispatch, HoverLeavesInnerWidgetsFirstAndEntersFromTheInside)
{
    auto outer = probe("outer", GuiRect(100, 100, 200, 200));
    // Geometry is relative to the parent, so inner starts at (150,150) in the window. The point
    // (160,160) is then (10,10) in inner and (60,60) in outer.
    auto inner = probe("inner", GuiRect(50, 50, 50, 50));
    panel->addChild(outer.get());
    outer->addChild(inner.get());
    // Puts the hover on panel first, so that the log below starts from a known widget.
    move(10, 10);
    log.clear();
    // mouseEnter and mouseLeave go only to the innermost widget, while hoverEntered goes to each
    // widget the pointer has newly come inside of. So outer gets hoverEntered without mouseEnter,
    // and panel, which still contains the pointer, gets mouseLeave without hoverLeft.
    move(160, 160);
    // The move itself climbs from the hover widget (no probe handles it).
    EXPECT_EQ(log, (std::vector<std::string>{"panel.mouseLeave", "inner.mouseEnter (10,10)", "inner.hoverEntered",
                                             "entered inner", "outer.hoverEntered", "entered outer",
                                             "inner.mouseMove (10,10)", "outer.mouseMove (60,60)",
                                             "panel.mouseMove (160,160)"}));
    // From the child into its parent: the child leaves, the parent only gets its enter.
    log.clear();
    // This point is (10,10) in outer and lies outside inner. outer gets no second hoverEntered, as
    // the pointer never left its area.
    move(110, 110);
    EXPECT_EQ(log, (std::vector<std::string>{"inner.mouseLeave", "inner.hoverLeft", "left inner",
                                             "outer.mouseEnter (10,10)", "outer.mouseMove (10,10)",
                                             "panel.mouseMove (110,110)"}));
    // Leaving the window leaves every widget up to the root.
    log.clear();
    vp.handleMouseLeave();
    // The root is no probe and writes nothing itself; it appears only through the mouseLeftWidget
    // signal.
    EXPECT_EQ(log, (std::vector<std::string>{"outer.mouseLeave", "outer.hoverLeft", "left outer",
                                             "panel.hoverLeft", "left panel", "left root"}));
    EXPECT_EQ(vp.mouseOverWidget(), nullptr);
    EXPECT_TRUE(vp.isMouseOutside());
}

TEST_F(Dispatch, ADisabledWidgetBecomesTheHoverWidgetWithoutEnterHandlers)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    panel->addChild(a.get());
    a->setCursor(3);
    a->setEnabled(false);
    move(10, 10);
    log.clear();
    move(110, 110);
    // A disabled widget still counts as the one under the pointer, but neither the enter nor the
    // move reaches it, and the viewport does not announce it as entered.
    EXPECT_EQ(vp.mouseOverWidget(), a.get());
    EXPECT_TRUE(only("a.").empty());
    EXPECT_TRUE(only("entered").empty());
}

TEST_F(Dispatch, TheHoverWidgetsCursorIsShownAndTheStandardPointerElsewhere)
{
    auto hand = probe("hand", GuiRect(100, 100, 50, 50));
    auto plain = probe("plain", GuiRect(300, 100, 50, 50));
    panel->addChild(hand.get());
    panel->addChild(plain.get());
    hand->setCursor(CursorLinkHand);
    // The widget and the viewport give the same cursor for the same id, which lets the test
    // compare them directly.
    EXPECT_EQ(vp.cursor(CursorLinkHand), hand->cursor());
    EXPECT_EQ(vp.cursor(CursorCrosshair), vp.cursor(CursorCrosshair));
    move(110, 110);
    ASSERT_FALSE(vp.appliedIds.empty());
    EXPECT_EQ(vp.appliedIds.back(), int(CursorLinkHand));
    EXPECT_EQ(vp.currentCursor(), hand->cursor());
    // A move within the same widget must not apply the cursor again, so the number of applied
    // cursors stays at this value.
    const size_t n = vp.appliedIds.size();
    move(120, 120);
    EXPECT_EQ(vp.appliedIds.size(), n);
    move(310, 110);
    // plain has no cursor of its own: the standard pointer is applied as id 0 and the current
    // cursor becomes null.
    EXPECT_EQ(vp.appliedIds.back(), 0);
    EXPECT_EQ(vp.currentCursor(), nullptr);
    vp.handleMouseLeave();
    EXPECT_EQ(vp.appliedIds.back(), 0);
    vp.setActive(false);
    // Deactivation applies the standard pointer as a cursor of its own, not as a null one.
    EXPECT_EQ(vp.applied.back(), vp.cursor(CursorPointer));
}

TEST_F(Dispatch, ToolTipsFollowTheHoverWidgetAndItsAncestors)
{
    auto group = probe("group", GuiRect(100, 100, 200, 100));
    auto one = probe("one", GuiRect(0, 0, 50, 50));
    auto two = probe("two", GuiRect(100, 0, 50, 50));
    auto own = probe("own", GuiRect(400, 100, 50, 50));
    panel->addChild(group.get());
    group->addChild(one.get());
    group->addChild(two.get());
    panel->addChild(own.get());
    group->setToolTip("Group tip");
    own->setToolTip("Own tip");
    move(10, 10);
    // This is the viewport's own log of tip calls, separate from the fixture's log of probe calls.
    vp.log.clear();
    // The three points lie in one, in two and on group itself at (80,80). All of them resolve to
    // the tip of group, so it is shown once and not again at each change of the hover widget.
    move(110, 110);
    move(210, 110);
    move(180, 180);
    EXPECT_EQ(vp.log, std::vector<std::string>{"showToolTip Group tip"});
    EXPECT_EQ(vp.toolTipText(), "Group tip");
    move(410, 110);
    EXPECT_EQ(vp.log, (std::vector<std::string>{"showToolTip Group tip", "showToolTip Own tip"}));
    // Neither panel nor the root has a tip, so the search up the ancestors finds nothing and the
    // tip is hidden.
    move(10, 10);
    EXPECT_EQ(vp.log.back(), "hideToolTip");
    EXPECT_TRUE(vp.toolTipText().empty());
    // A press on a widget with a tip hides it.
    move(410, 110);
    vp.log.clear();
    down(410, 110);
    // Only the first entry is checked: the press hides the tip before anything else is logged.
    EXPECT_EQ(vp.log.front(), "hideToolTip");
    up(410, 110);
    // Deactivation hides it too.
    vp.log.clear();
    vp.setActive(false);
    EXPECT_EQ(vp.log, std::vector<std::string>{"hideToolTip"});
    EXPECT_TRUE(vp.toolTipText().empty());
}

// An open menu or list has the pointer: a tip would cover its entries, also one whose delay ran
// from the click that opened it.
TEST_F(Dispatch, NoToolTipShowsWhileAMenuOfThePopUpLayerIsOpen)
{
    auto one = probe("one", GuiRect(100, 100, 50, 50));
    auto two = probe("two", GuiRect(300, 100, 50, 50));
    panel->addChild(one.get());
    panel->addChild(two.get());
    one->setToolTip("Zoom");
    two->setToolTip("Fit");
    // Brings up the tip of one, so that opening the menu has a tip to hide.
    move(110, 110);
    GenericMenu menu(&vp, 1.0, GuiVec2(20.0, 6.0));
    menu.addItem("400 %");
    vp.log.clear();
    // The menu opens away from both probes, so the moves below pass over widgets that have tips
    // and not over the menu.
    menu.popup(GuiVec2(500, 400));
    EXPECT_EQ(vp.log, std::vector<std::string>{"hideToolTip"});
    EXPECT_TRUE(vp.toolTipText().empty());
    move(310, 110);
    move(120, 120);
    // Still the single entry from opening: hovering two and then one showed nothing and hid
    // nothing again.
    EXPECT_EQ(vp.log, std::vector<std::string>{"hideToolTip"});
    menu.close();
    // Closing alone is not expected to show a tip; the next change of the hover widget does.
    move(310, 110);
    EXPECT_EQ(vp.log.back(), "showToolTip Fit");
}

TEST_F(Dispatch, ActivationTellsTheFocusWidgetOnly)
{
    auto a = probe("a", GuiRect(10, 10, 20, 20), true);
    panel->addChild(a.get());
    vp.setFocusWidget(a.get());
    int activated = 0, deactivated = 0;
    vp.activated.connect([&] { ++activated; });
    vp.deactivated.connect([&] { ++deactivated; });
    log.clear();
    // The focus widget is told that it lost the focus but is remembered, so activation can give
    // the focus back to a.
    vp.setActive(false);
    EXPECT_FALSE(vp.isActive());
    vp.setActive(true);
    // The log holds nothing else: panel hears nothing, and a gets no notices about its subtree,
    // unlike when the focus moves between widgets.
    EXPECT_EQ(log, (std::vector<std::string>{"a.focusOut", "a.focusIn"}));
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(deactivated, 1);
}

TEST_F(Dispatch, KeysGoToTheFocusWidgetAndClimbAndTextGoesCodePointByCodePoint)
{
    auto a = probe("a", GuiRect(10, 10, 20, 20), true);
    panel->addChild(a.get());
    vp.setFocusWidget(a.get());
    // panel takes the keys but not the text. The key calls therefore answer true although a
    // ignores them.
    panel->handles = {"keyDown", "keyUp"};
    log.clear();
    EXPECT_TRUE(key(0x41));
    // This local name hides the fixture's up() helper for the rest of the test.
    KeyEvent up(0x41, 0);
    EXPECT_TRUE(vp.handleKeyUp(up));
    // Two code points, 104 and 233, become two separate deliveries, each climbing to panel before
    // the next begins.
    vp.handleText(U"h\u00e9");
    EXPECT_EQ(log, (std::vector<std::string>{"a.keyDown 65", "panel.keyDown 65", "a.keyUp 65", "panel.keyUp 65",
                                             "a.charInput 104", "panel.charInput 104", "a.charInput 233",
                                             "panel.charInput 233"}));
    EXPECT_EQ(vp.modifiers(), 0);
}

// A probe that also implements the two edit interfaces. What it can do is looked up in actions at
// each question, so a test can change the answer on the way, and what it was told to do is
// collected in performed.
class EditProbe : public ClickProbe, public ICutCopyPaste, public ISelectAll
{
public:
    using ClickProbe::ClickProbe;
    void cut() override { performed.push_back("cut"); }
    void copy() override { performed.push_back("copy"); }
    void paste() override { performed.push_back("paste"); }
    bool canCut() override { return can("cut"); }
    bool canCopy() override { return can("copy"); }
    bool canPaste() override { return can("paste"); }
    void selectAll() override { performed.push_back("selectAll"); }
    bool canSelectAll() override { return can("selectAll"); }

private:
    bool can(const char* what) const { return std::find(actions.begin(), actions.end(), what) != actions.end(); }
};

TEST_F(Dispatch, EditShortcutsAskOnlyTheNearestWidgetWithTheInterfaceAndNeedExactlyCtrl)
{
    EditProbe outer("outer", &log, false, true);
    EditProbe inner("inner", &log, false, true);
    // A plain probe without the edit interfaces: it has the focus, so the search for a handler has
    // to climb from it to inner.
    auto field = probe("field", GuiRect(10, 10, 20, 20), true);
    outer.setGeometry(GuiRect(0, 0, 400, 400));
    inner.setGeometry(GuiRect(0, 0, 200, 200));
    panel->addChild(&outer);
    outer.addChild(&inner);
    inner.addChild(field.get());
    vp.setFocusWidget(field.get());
    outer.actions = {"copy", "paste", "cut", "selectAll"};
    inner.actions = {"copy"};
    // The key codes are the letters' own: 0x43 is C, 0x56 V, 0x58 X and 0x41 A.
    EXPECT_TRUE(key(0x43, ModCtrl));
    EXPECT_EQ(inner.performed, std::vector<std::string>{"copy"});
    // The nearest one answers for the chain: it cannot paste, so nobody does.
    EXPECT_FALSE(key(0x56, ModCtrl));
    // outer could cut and paste, but the search ends at inner, which implements the interface and
    // says no.
    EXPECT_FALSE(key(0x58, ModCtrl));
    EXPECT_TRUE(outer.performed.empty());
    // Select all is another interface: the first that implements it is asked the same way.
    EXPECT_FALSE(key(0x41, ModCtrl));
    // outer offered this from the start and was not asked; the answer changes only now that inner
    // offers it too.
    inner.actions.push_back("selectAll");
    EXPECT_TRUE(key(0x41, ModCtrl));
    EXPECT_EQ(inner.performed, (std::vector<std::string>{"copy", "selectAll"}));
    // Ctrl+Shift+C is no shortcut; with the shortcuts off nothing is one.
    EXPECT_FALSE(key(0x43, ModCtrl | ModShift));
    vp.setEditShortcutsEnabled(false);
    EXPECT_FALSE(key(0x43, ModCtrl));
    vp.setEditShortcutsEnabled(true);
    // Switching the shortcuts back on restores them without touching the focus.
    EXPECT_TRUE(key(0x43, ModCtrl));
    EXPECT_EQ(inner.performed, (std::vector<std::string>{"copy", "selectAll", "copy"}));
    // outer and inner live on this function's stack while panel outlives them, so they are taken
    // out of the tree here.
    panel->removeChild(&outer);
}

TEST_F(Dispatch, ActionsGoToTheCapturedWidget)
{
    // Collects failed assertions, so the test can check that one was raised.
    oru::test::AssertionRecorder asserts;
    auto a = probe("a", GuiRect(10, 10, 20, 20));
    panel->addChild(a.get());
    a->actions = {"deleteAction"};
    // a offers the action, but without a pressed button there is no captured widget to ask.
    EXPECT_FALSE(vp.isActionEnabled("deleteAction"));
    vp.triggerAction("deleteAction");
    // Triggering an action that isn't enabled raises this assertion; the text has to match the
    // checked expression.
    EXPECT_TRUE(asserts.saw("isActionEnabled(action)"));
    // The press makes a the captured widget, so the same two calls now reach it.
    down(15, 15);
    EXPECT_TRUE(vp.isActionEnabled("deleteAction"));
    vp.triggerAction("deleteAction");
    EXPECT_EQ(a->performed, std::vector<std::string>{"deleteAction"});
    up(15, 15);
}

TEST_F(Dispatch, ExternalDragsEnterOverLeaveAndDrop)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    auto b = probe("b", GuiRect(300, 100, 50, 50));
    panel->addChild(a.get());
    panel->addChild(b.get());
    a->setAcceptDrops(true);
    b->setAcceptDrops(true);
    a->dropActions = DropCopy;
    b->dropActions = DropMove;
    int entered = 0, left = 0, dropped = 0;
    vp.dragEntered.connect([&](const DragEvent&) { ++entered; });
    vp.dragLeft.connect([&] { ++left; });
    vp.dropped.connect([&](const DragEvent&) { ++dropped; });
    log.clear();
    DragEvent e(nullptr, GuiVec2(110, 110));
    // The answer is the action offered by the widget under the pointer, given here by the probe's
    // dropActions.
    EXPECT_EQ(vp.handleDragEnter(e), std::uint32_t(DropCopy));
    e.position = GuiVec2(120, 110);
    EXPECT_EQ(vp.handleDragOver(e), std::uint32_t(DropCopy));
    e.position = GuiVec2(310, 110);
    // Crossing from a to b sends dropLeave to a and dropEnter to b within this one call; b gets no
    // dropOver for it, and the answer changes to b's action.
    EXPECT_EQ(vp.handleDragOver(e), std::uint32_t(DropMove));
    vp.handleDragLeave();
    EXPECT_EQ(log, (std::vector<std::string>{"a.dropEnter (10,10)", "a.dropOver (20,10)", "a.dropLeave",
                                             "b.dropEnter (10,10)", "b.dropLeave"}));
    // The viewport announces the drag once for the whole window, although two widgets were entered
    // one after the other.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    // A drop on a disabled widget answers 0 and is still announced.
    b->setEnabled(false);
    // e still has the position (310,110), so this second drag starts over the disabled b.
    vp.handleDragEnter(e);
    EXPECT_EQ(vp.handleDrop(e), 0u);
    EXPECT_EQ(dropped, 1);
}

TEST_F(Dispatch, ADragThisViewportStartsNamesItsSourceAndEndsTheCapture)
{
    // Replaces the drag loop with a function of the test, so the whole drag runs inside
    // startDragAndDrop without a window system.
    struct LoopViewport : TestViewport
    {
        std::function<int(const DragData&)> loop;
        int runDragLoop(const DragData& d) override { return loop(d); }
    };
    // Declared before the probes, so they are destroyed first and the viewport outlives them.
    LoopViewport lvp;
    ClickProbe a("a", &log), b("b", &log);
    lvp.rootWidget()->addChild(&a);
    a.setGeometry(GuiRect(0, 0, 800, 600));
    a.addChild(&b);
    b.setGeometry(GuiRect(300, 100, 50, 50));
    b.setAcceptDrops(true);
    b.dropActions = DropCopy;
    const void* seen = nullptr;
    // Plays a full drag back into the same viewport while startDragAndDrop is still running:
    // enter, drop, then cancel. The 2 it returns has to come out of startDragAndDrop unchanged.
    lvp.loop = [&](const DragData&) {
        DragEvent e(nullptr, GuiVec2(310, 110));
        lvp.handleDragEnter(e);
        // The drop target sees the drag's source widget.
        seen = lvp.dropTargetWidget();
        DragEvent d(nullptr, GuiVec2(310, 110));
        lvp.handleDrop(d);
        lvp.handleDragCancel();
        return 2;
    };
    MouseButtonEvent press(GuiVec2(10, 10), ButtonLeft);
    lvp.handleButtonDown(press);
    lvp.setDragThreshold(3);
    MouseEvent m(GuiVec2(20, 10));
    // Ten pixels from the press passes the threshold of 3, so an ordinary drag with a as captured
    // widget is under way before the drag and drop starts.
    lvp.handleMouseMove(m);
    ASSERT_TRUE(lvp.isDragging());
    DragData data;
    data.source = &a;
    EXPECT_EQ(lvp.startDragAndDrop(data), 2);
    EXPECT_EQ(seen, &b);
    // Drag and drop takes the place of the ordinary drag, so both the dragging state and the
    // capture are gone when it returns.
    EXPECT_FALSE(lvp.isDragging());
    EXPECT_EQ(lvp.capturedWidget(), nullptr);
    // The drop reached the target with the source set; no drag end or button up reached a.
    EXPECT_EQ(b.lastDropSource, &a);
    log.clear();
    MouseButtonEvent release(GuiVec2(20, 10), ButtonLeft);
    // A late release from the platform must not end the old drag a second time on a.
    lvp.handleButtonUp(release);
    EXPECT_TRUE(std::find(log.begin(), log.end(), "a.dragEnd (20,10)") == log.end());
    lvp.rootWidget()->removeChild(&a);
}

TEST_F(Dispatch, GesturesGoToTheHoverWidgetUnmapped)
{
    auto a = probe("a", GuiRect(100, 100, 50, 50));
    panel->addChild(a.get());
    move(110, 110);
    log.clear();
    GestureEvent g;
    g.position[0] = 110;
    g.position[1] = 110;
    vp.handleGesture(g);
    // The position stays in window coordinates for both widgets; mapped to a it would read
    // (10,10).
    EXPECT_EQ(log, (std::vector<std::string>{"a.gesture (110,110)", "panel.gesture (110,110)"}));
    a->setEnabled(false);
    log.clear();
    vp.handleGesture(g);
    // A disabled hover widget stops the gesture altogether; it does not climb to the enabled
    // panel.
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatch, RemovingAnAncestorOfTheHoverWidgetRecomputesIt)
{
    auto outer = probe("outer", GuiRect(100, 100, 200, 200));
    auto inner = probe("inner", GuiRect(50, 50, 50, 50));
    panel->addChild(outer.get());
    outer->addChild(inner.get());
    move(160, 160);
    ASSERT_EQ(vp.mouseOverWidget(), inner.get());
    // No mouse event follows this. Taking out outer takes inner with it, so the viewport has to
    // find the hover widget anew at the last pointer position, (160,160), where only panel is
    // left.
    panel->removeChild(outer.get());
    EXPECT_EQ(vp.mouseOverWidget(), panel.get());
}

TEST_F(Dispatch, TheHoverUpdateGuardsItsRecursion)
{
    // Starts another hover update from inside the handlers that a hover update calls, which would
    // recurse endlessly if the state were not settled first.
    struct Recursing : ClickProbe
    {
        using ClickProbe::ClickProbe;
        // Has to be set before the pointer reaches the widget, since both handlers use it without
        // a check.
        GenericViewport* vp = nullptr;
        void hoverEntered() override { vp->updateMouseOver(); }
        void hoverLeft() override { vp->updateMouseOver(); }
    };
    oru::test::AssertionRecorder asserts;
    auto a = std::make_unique<Recursing>("a", &log, false, true);
    a->setGeometry(GuiRect(100, 100, 50, 50));
    a->vp = &vp;
    panel->addChild(a.get());
    // Entering runs the nested update from hoverEntered, and the next move runs it from hoverLeft,
    // so both directions are covered.
    move(110, 110);
    move(10, 10);
    // Nested updates settle without running away.
    EXPECT_FALSE(asserts.saw("s_reccnt < 100"));
}

} // namespace
