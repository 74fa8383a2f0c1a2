// The widget tree, geometry, the global-transform cache, visibility and the enabled state.

#include "gui/Widget.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using testkit::ProbeWidget;

namespace {

// Builds a small widget tree under a fake viewport and checks it through three records: the log
// that the probes write, the repaints and removals that the viewport keeps, and the widgets' own
// getters. Widgets belong to the test body through unique_ptr and enter the tree as raw pointers,
// so they are destroyed while the fixture's viewport and root still exist. The viewport writes
// into the shared log only after a test hands it the pointer. Tests that check notifications or
// repaints empty the records after the set-up, so that what remains comes from the call under
// test.
struct WidgetTree : ::testing::Test
{
    // Declared first, so the application exists before the viewport is built and is destroyed
    // after it.
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    // The probes keep a pointer to this vector, so it has to outlive them. It does, because they
    // are locals of the test body.
    std::vector<std::string> log;
    // Initialised from viewport and therefore declared after it, since members are initialised in
    // declaration order. It is a plain pointer, and no test deletes it.
    Widget* root = viewport.root();

    // The caller owns the result, which has no parent until addChild. The four numbers of a
    // GuiRect are position and size in the parent's coordinates: GuiRect(25, 25, 50, 50) covers 25
    // to 75 on both axes.
    std::unique_ptr<ProbeWidget> probe(const std::string& name, GuiRect r, bool focusable = false)
    {
        auto w = std::make_unique<ProbeWidget>(name, &log, focusable);
        w->setGeometry(r);
        return w;
    }
    // Lists the children from bottom to top, so the last name is the widget that is hit first
    // where several overlap.
    static std::vector<std::string> names(Widget* parent)
    {
        std::vector<std::string> out;
        for (Widget* c : parent->children())
            out.push_back(ProbeWidget::nameOf(c));
        return out;
    }
};

TEST_F(WidgetTree, LaterChildIsOnTopUntilLowered)
{
    auto a = probe("a", GuiRect(0, 0, 50, 50));
    auto b = probe("b", GuiRect(25, 25, 50, 50));
    root->addChild(a.get());
    root->addChild(b.get());
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b"}));
    // The point (30, 30) lies in both rectangles, a covering 0 to 50 and b 25 to 75, so the
    // stacking order alone decides which one is found.
    EXPECT_EQ(root->widgetAt(GuiVec2(30, 30), true), b.get());
    // Lowering moves b to the start of the list. This leaves a as the last child, and the same
    // point now finds a.
    b->lower();
    EXPECT_EQ(names(root), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(root->widgetAt(GuiVec2(30, 30), true), a.get());
    EXPECT_EQ(root->childCount(), 2u);
}

TEST_F(WidgetTree, RaiseOnTopAndLowerAtBottomSendNothing)
{
    auto a = probe("a", GuiRect(0, 0, 10, 10));
    auto b = probe("b", GuiRect(0, 0, 10, 10));
    root->addChild(a.get());
    root->addChild(b.get());
    // Both records are emptied after the children were added, so anything found in them later can
    // only come from raise and lower.
    log.clear();
    viewport.repaints.clear();
    // b is already the last child and a the first, so neither call has anything to change. A call
    // that notified or repainted regardless would leave an entry in one of the two records.
    b->raise();
    a->lower();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(viewport.repaints.empty());
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "b"}));
}

TEST_F(WidgetTree, AddingAChildAgainMovesItToTheTop)
{
    auto parent = probe("p", GuiRect(0, 0, 100, 100));
    root->addChild(parent.get());
    auto a = probe("a", GuiRect(0, 0, 10, 10));
    auto b = probe("b", GuiRect(0, 0, 10, 10));
    parent->addChild(a.get());
    parent->addChild(b.get());
    log.clear();
    // Here a is already a child of the same parent. The call takes it out and appends it again, so
    // the order turns from a, b into b, a and the parent hears of a removal followed by an
    // addition.
    parent->addChild(a.get());
    EXPECT_EQ(names(parent.get()), (std::vector<std::string>{"b", "a"}));
    const std::vector<std::string> parentCalls = [&] {
        std::vector<std::string> out;
        // With position 0, rfind can match only at the very start of the line. This keeps the
        // lines beginning with "p." and leaves out whatever the children logged themselves.
        for (const auto& l : log)
            if (l.rfind("p.", 0) == 0)
                out.push_back(l);
        return out;
    }();
    EXPECT_EQ(parentCalls, (std::vector<std::string>{"p.childRemoved a", "p.childAdded a"}));
}

TEST_F(WidgetTree, InsertAndStackPlaceNextToTheReference)
{
    auto a = probe("a", GuiRect(0, 0, 10, 10));
    auto b = probe("b", GuiRect(0, 0, 10, 10));
    auto c = probe("c", GuiRect(0, 0, 10, 10));
    root->addChild(a.get());
    root->addChild(b.get());
    // The new child goes directly below its reference in the stacking order: a, b becomes a, c, b.
    root->insertChildBefore(c.get(), b.get());
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "c", "b"}));
    // Restacking moves a widget that is already a child. From a, c, b, placing a above b gives c,
    // b, a, and placing it under c then gives a, c, b again.
    a->stackAbove(b.get());
    EXPECT_EQ(names(root), (std::vector<std::string>{"c", "b", "a"}));
    a->stackUnder(c.get());
    EXPECT_EQ(names(root), (std::vector<std::string>{"a", "c", "b"}));
    // Inserting also accepts a widget that is already a child of this parent and moves it, so a
    // leaves the front and ends behind b without being listed twice.
    root->insertChildAfter(a.get(), b.get());
    EXPECT_EQ(names(root), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(root->lastChild(), a.get());

    // The recorder has to exist before the call whose failed assertion it should see.
    test::AssertionRecorder asserts;
    auto stranger = probe("s", GuiRect(0, 0, 1, 1));
    // The stranger serves as its own reference. It has no parent, so the check on the reference
    // fails and the insertion is refused, leaving the stranger without a parent.
    root->insertChildBefore(stranger.get(), stranger.get());
    EXPECT_TRUE(asserts.saw("ref->parent() == this"));
    EXPECT_EQ(stranger->parent(), nullptr);
}

TEST_F(WidgetTree, RemovingAnotherParentsChildIsRefused)
{
    test::AssertionRecorder asserts;
    auto p1 = probe("p1", GuiRect(0, 0, 10, 10));
    auto p2 = probe("p2", GuiRect(0, 0, 10, 10));
    auto c = probe("c", GuiRect(0, 0, 5, 5));
    p1->addChild(c.get());
    // The call goes to p2 although c belongs to p1. The refusal has to leave both sides as they
    // were: c keeps its parent, and the child counts stay at 1 and 0.
    p2->removeChild(c.get());
    EXPECT_TRUE(asserts.saw("w->_parent == this"));
    EXPECT_EQ(c->parent(), p1.get());
    EXPECT_EQ(p1->childCount(), 1u);
    EXPECT_EQ(p2->childCount(), 0u);
}

TEST_F(WidgetTree, RemovedSubtreeIsForgottenByTheViewportBeforeItHearsOfIt)
{
    auto panel = probe("panel", GuiRect(0, 0, 200, 200));
    // The last argument makes this probe focusable, so that it can hold the focus when its panel
    // is removed.
    auto field = probe("field", GuiRect(10, 10, 50, 50), true);
    root->addChild(panel.get());
    panel->addChild(field.get());
    field->setFocus();
    // The field covers 10 to 60 on both axes, so the mouse at (20, 20) is over it. The viewport
    // then refers to the field twice, as focus widget and as mouse-over widget, and the removal
    // must clear both references.
    viewport.mouseMove(GuiVec2(20, 20));
    ASSERT_EQ(viewport.focusWidget(), field.get());
    ASSERT_EQ(viewport.mouseOverWidget(), field.get());
    log.clear();
    // From here on the viewport writes into the same vector as the probes. One shared sequence is
    // what allows the order of viewport calls and widget calls to be compared by position.
    viewport.log = &log;

    // Only the panel is removed by name. The field goes with it as part of the subtree, although
    // it stays the panel's child.
    root->removeChild(panel.get());
    EXPECT_EQ(viewport.focusWidget(), nullptr);
    // The viewport's own search (Part 21.201): the root when no widget is under the point.
    EXPECT_EQ(viewport.mouseOverWidget(), viewport.widgetAt(GuiVec2(20, 20), true));
    EXPECT_EQ(viewport.removed, (std::vector<Widget*>{field.get(), panel.get()}));
    // Children first, each forgotten before its own viewportChanged.
    auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    // A string that is not in the log yields log.size(), which is larger than any real position,
    // so a missing entry on the left side makes the comparison fail.
    EXPECT_LT(at("viewport.widgetRemoved field"), at("field.viewportChanged(null)"));
    EXPECT_LT(at("viewport.widgetRemoved panel"), at("panel.viewportChanged(null)"));
    EXPECT_LT(at("field.viewportChanged(null)"), at("panel.viewportChanged(null)"));
    EXPECT_EQ(field->viewport(), nullptr);
    EXPECT_FALSE(field->visible());
}

TEST_F(WidgetTree, RemoveAllChildrenRepaintsOnceFromAHundredChildren)
{
    // The two counts sit on either side of the limit: 99 children are repainted one by one, while
    // 100 lead to a single repaint of the parent's whole rectangle.
    for (int count : {99, 100}) {
        auto parent = std::make_unique<Widget>(false, true);
        parent->setGeometry(GuiRect(0, 0, 500, 500));
        root->addChild(parent.get());
        std::vector<std::unique_ptr<Widget>> kids;
        for (int i = 0; i < count; ++i) {
            kids.push_back(std::make_unique<Widget>(false, true));
            // The children lie along a diagonal without overlapping. The last one starts at 99 * 4
            // = 396 and ends at 400, inside the parent's 500, so each child has a visible area of
            // its own to repaint.
            kids.back()->setGeometry(GuiRect(i * 4, i * 4, 4, 4));
            parent->addChild(kids.back().get());
        }
        // Building the tree may have caused repaints too. They are dropped so that the count
        // covers removeAllChildren alone.
        viewport.repaints.clear();
        parent->removeAllChildren();
        EXPECT_EQ(viewport.repaints.size(), count == 100 ? 1u : 99u) << count;
        if (count == 100) {
            EXPECT_EQ(viewport.repaints[0], GuiRect(0, 0, 500, 500));
        }
        EXPECT_EQ(parent->childCount(), 0u);
        // The children are still owned by kids. Removing them from the parent detaches them but
        // does not delete them.
        for (auto& k : kids) {
            EXPECT_EQ(k->parent(), nullptr);
            EXPECT_EQ(k->viewport(), nullptr);
        }
    }
}

TEST_F(WidgetTree, DeletingAParentLeavesItsChildrenDetached)
{
    auto child = probe("child", GuiRect(0, 0, 5, 5));
    {
        auto parent = probe("parent", GuiRect(0, 0, 50, 50));
        root->addChild(parent.get());
        parent->addChild(child.get());
        // Emptied just before the scope ends, so the entry looked for below stems from the
        // parent's destruction.
        log.clear();
    }
    // Destroying the parent at the closing brace cut the links in both directions: the child lost
    // its parent and viewport but is still alive, and the root no longer counts the parent.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->viewport(), nullptr);
    EXPECT_EQ(root->childCount(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "child.viewportChanged(null)"), log.end());
}

TEST_F(WidgetTree, GlobalTransformFollowsAnAncestorsMove)
{
    auto parent = probe("p", GuiRect(100, 50, 300, 300));
    auto child = probe("c", GuiRect(10, 10, 20, 20));
    root->addChild(parent.get());
    parent->addChild(child.get());
    // Reading the position before the move lets the child cache its global transform, so the next
    // read shows whether a change in an ancestor makes that cache stale.
    EXPECT_EQ(child->globalPosition(), GuiVec2(110, 60));
    // The transform replaces the parent's position and is not added to it: (100, 50) becomes (200,
    // 0), which puts the child at (200 + 10, 0 + 10).
    parent->setTransform(GuiTransform::makeTranslation(GuiVec2(200, 0)));
    EXPECT_EQ(child->globalPosition(), GuiVec2(210, 10));
    // Mapping back subtracts the new global position: (215 - 210, 15 - 10) gives (5, 5).
    EXPECT_EQ(child->mapFromGlobal(GuiVec2(215, 15)), GuiVec2(5, 5));
    // Relative to its parent, the child keeps its own offset of (10, 10), wherever the parent has
    // moved.
    EXPECT_EQ(child->transformTo(parent.get()).map(GuiVec2(0, 0)), GuiVec2(10, 10));
}

TEST_F(WidgetTree, ReparentingRebuildsTheCachedTransformEvenWhenCountsMatch)
{
    // Two parents that applied the same number of states: the ancestors' change counts sum alike.
    auto left = probe("left", GuiRect(10, 0, 100, 100));
    auto right = probe("right", GuiRect(500, 0, 100, 100));
    root->addChild(left.get());
    root->addChild(right.get());
    auto child = probe("c", GuiRect(0, 0, 10, 10));
    left->addChild(child.get());
    // This read fills the cache while the child hangs under left. Without it the check after the
    // move could not tell a rebuilt transform from one computed for the first time.
    EXPECT_EQ(child->globalPosition(), GuiVec2(10, 0));
    // The child goes straight to the new parent with no removeChild in between. A transform kept
    // from left would still give (10, 0) here.
    right->addChild(child.get());
    EXPECT_EQ(child->globalPosition(), GuiVec2(500, 0));
    EXPECT_EQ(child->globalGeometry(), GuiRect(500, 0, 10, 10));
    // Hit testing has to use the new place as well: (505, 5) lies in the child's global rectangle,
    // which covers x from 500 to 510.
    EXPECT_EQ(root->widgetAt(GuiVec2(505, 5), true), child.get());
}

TEST_F(WidgetTree, DisablingAParentDisablesTheSubtreeAndMovesTheFocus)
{
    auto panel = probe("panel", GuiRect(0, 0, 200, 100));
    auto inner = probe("inner", GuiRect(0, 0, 50, 50), true);
    // Focusable and outside the panel, so it stays enabled and the focus has somewhere to go when
    // the panel is disabled.
    auto other = probe("other", GuiRect(0, 300, 50, 50), true);
    root->addChild(panel.get());
    panel->addChild(inner.get());
    root->addChild(other.get());
    inner->setFocus();
    ASSERT_TRUE(inner->hasFocus());
    EXPECT_TRUE(panel->hasFocusWithin());

    panel->setEnabled(false);
    // isEnabled takes the ancestors into account, whereas enabledFlag is the widget's own setting.
    // Keeping the two apart lets the inner widget come back by itself when the panel is enabled
    // again.
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_TRUE(inner->enabledFlag());
    EXPECT_EQ(inner->stateName(), "disabled");
    EXPECT_EQ(panel->stateName(), "disabled");
    EXPECT_EQ(viewport.focusWidget(), other.get());

    panel->setEnabled(true);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(inner->stateName(), "normal");
}

TEST_F(WidgetTree, SizeBoundsTakeEffectAtOnce)
{
    auto w = probe("w", GuiRect(0, 0, 50, 50));
    root->addChild(w.get());
    w->setMinimumSize(GuiVec2(80, 10));
    // Each axis is bounded on its own: the width grows from 50 to 80, and the height of 50 already
    // exceeds the minimum of 10.
    EXPECT_EQ(w->size(), GuiVec2(80, 50));
    w->setMaximumSize(GuiVec2(90, 20));
    // The width of 80 fits below 90 and stays, while the height is cut from 50 to 20.
    EXPECT_EQ(w->size(), GuiVec2(80, 20));
}

TEST_F(WidgetTree, VisibleRectIsClippedByTheAncestors)
{
    auto parent = probe("p", GuiRect(0, 0, 120, 120));
    auto child = probe("c", GuiRect(80, 0, 100, 100));
    parent->addChild(child.get());
    // The child covers x from 80 to 180 but the parent ends at 120, so 40 units remain. The result
    // is in the child's own coordinates and therefore starts at 0, not at 80.
    EXPECT_EQ(child->visibleRect(), GuiRect(0, 0, 40, 100));
    EXPECT_EQ(parent->visibleRect(), GuiRect(0, 0, 120, 120));

    // Lies wholly beyond the parent's 120 by 120 area, so nothing of it is left after clipping.
    auto far = probe("far", GuiRect(500, 500, 10, 10));
    parent->addChild(far.get());
    EXPECT_TRUE(far->visibleRect().empty());
}

TEST_F(WidgetTree, DescendantsComeInPostOrder)
{
    auto a = probe("a", GuiRect(0, 0, 1, 1));
    auto a1 = probe("a1", GuiRect(0, 0, 1, 1));
    auto a2 = probe("a2", GuiRect(0, 0, 1, 1));
    auto b = probe("b", GuiRect(0, 0, 1, 1));
    root->addChild(a.get());
    a->addChild(a1.get());
    a->addChild(a2.get());
    root->addChild(b.get());
    std::vector<Widget*> all;
    // Children come before their parent and siblings in stacking order: a1, a2, a, then b. The
    // root itself is not part of the result.
    root->collectDescendants(all);
    EXPECT_EQ(all, (std::vector<Widget*>{a1.get(), a2.get(), a.get(), b.get()}));
    EXPECT_TRUE(root->isAncestorOf(a2.get()));
    // The relation is strict, so a widget is not its own ancestor, and a null argument is answered
    // with false.
    EXPECT_FALSE(a->isAncestorOf(a.get()));
    EXPECT_FALSE(a->isAncestorOf(nullptr));
    EXPECT_EQ(Widget::typeName(*a), "oru::gui::testkit::ProbeWidget");
}

TEST_F(WidgetTree, WrongThreadIsReported)
{
    test::AssertionRecorder asserts;
    // The widget is created and destroyed entirely on the second thread. Joining before the check
    // ensures that the assertion has been recorded by the time it is looked up.
    std::thread([] { Widget w(false, false); }).join();
    EXPECT_TRUE(asserts.saw("oru::gui::application()->isGuiThread()"));
}

} // namespace
