// Repaint requests, the paint pass, hit testing, style parts and cursors.

#include "gui/Widget.h"

#include "gui/Cursor.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using testkit::ProbeWidget;
using testkit::RecordingCanvas;

namespace {

// The style is declared before the viewport that is given its address, so it outlives it. As in
// the other fixtures, root can be read only once the viewport exists.
struct WidgetPaint : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::FakeStyle style;
    FakeViewport viewport{GuiVec2(400, 300)};
    std::vector<std::string> log;
    Widget* root = viewport.root();

    // Probes here never take the focus; the last argument says whether the mouse-only hit test may
    // return them.
    std::unique_ptr<ProbeWidget> probe(const std::string& name, GuiRect r, bool acceptsMouse = true)
    {
        auto w = std::make_unique<ProbeWidget>(name, &log, false, acceptsMouse);
        w->setGeometry(r);
        return w;
    }
};

// Repaint areas grow to whole units, so an edge that is partly covered is still repainted.
TEST_F(WidgetPaint, RepaintIsClippedAndRoundedOutwards)
{
    auto w = probe("w", GuiRect(0, 0, 20, 20));
    root->addChild(w.get());
    // Attaching a widget may request repaints of its own, so the list is emptied to count just the
    // next call.
    viewport.repaints.clear();
    w->updateRect(GuiRect(GuiVec2(0.2, 0.2), GuiVec2(10.7, 10.3)));
    ASSERT_EQ(viewport.repaints.size(), 1u);
    EXPECT_EQ(viewport.repaints[0], GuiRect(0, 0, 11, 11));

    // Partly outside the widget, and the widget partly outside its parent.
    auto parent = probe("p", GuiRect(100, 100, 50, 50));
    auto child = probe("c", GuiRect(30, 30, 40, 40));
    root->addChild(parent.get());
    parent->addChild(child.get());
    viewport.repaints.clear();
    // The request is cut to the child's 40 by 40, which is 30 to 70 in the parent, then to the
    // parent's 50. That leaves 30 to 50, or 130 to 150 in the viewport.
    child->updateRect(GuiRect(-10, -10, 100, 100));
    ASSERT_EQ(viewport.repaints.size(), 1u);
    EXPECT_EQ(viewport.repaints[0], GuiRect(130, 130, 20, 20));
}

TEST_F(WidgetPaint, HiddenOrDetachedWidgetsRequestNothing)
{
    auto detached = probe("d", GuiRect(0, 0, 20, 20));
    auto parent = probe("p", GuiRect(0, 0, 50, 50));
    auto child = probe("c", GuiRect(0, 0, 20, 20));
    auto hidden = probe("h", GuiRect(0, 0, 20, 20));
    root->addChild(parent.get());
    parent->addChild(child.get());
    root->addChild(hidden.get());
    hidden->hide();
    parent->hide();
    // Starts a new pass so that a missing signal below is due to being hidden or detached, not to
    // the limit of one signal per pass.
    root->preparePaintPass();
    viewport.repaints.clear();
    int signals = 0;
    for (Widget* w : {static_cast<Widget*>(detached.get()), static_cast<Widget*>(child.get()),
                      static_cast<Widget*>(hidden.get())}) {
        w->OnUpdateRequested.connect([&signals] { ++signals; });
        w->update();
    }
    EXPECT_TRUE(viewport.repaints.empty());
    EXPECT_EQ(signals, 0);

    // The child is visible again once its parent is shown, so now the hidden viewport alone must
    // stop the request.
    viewport.shown = false;
    parent->show();
    viewport.repaints.clear();
    child->update();
    EXPECT_TRUE(viewport.repaints.empty());
}

// The first update signals the child and its parent; a second one in the same pass is silent.
// Preparing the next pass arms both again, hence 1 and then 2.
TEST_F(WidgetPaint, UpdateRequestedOncePerPaintPass)
{
    auto parent = probe("p", GuiRect(0, 0, 100, 100));
    auto child = probe("c", GuiRect(0, 0, 20, 20));
    root->addChild(parent.get());
    parent->addChild(child.get());
    root->preparePaintPass();
    int childSignals = 0, parentSignals = 0;
    child->OnUpdateRequested.connect([&] { ++childSignals; });
    parent->OnUpdateRequested.connect([&] { ++parentSignals; });
    child->update();
    child->update();
    EXPECT_EQ(childSignals, 1);
    EXPECT_EQ(parentSignals, 1);
    EXPECT_EQ(viewport.repaints.size() > 0, true);
    root->preparePaintPass();
    child->update();
    EXPECT_EQ(childSignals, 2);
    EXPECT_EQ(parentSignals, 2);
}

// Each widget pushes its transform and clip, paints itself and its style part, then its children,
// and draws its overlay last, so the frame of b lies over inner. Rectangles are logged as edges: a
// at (10,20) with size 100 by 50 reads 10,20,110,70. The inner clip is rounded to the nearest
// unit, 55.4 to 55 and 45.6 to 46, while the part is drawn at the exact fractions. popClip logs
// the clip that is restored.
TEST_F(WidgetPaint, PaintsBackToFrontWithClipsAndOverlays)
{
    viewport.setStyle(&style);
    auto a = probe("a", GuiRect(10, 20, 100, 50));
    auto b = probe("b", GuiRect(50, 40, 200, 100));
    auto inner = probe("inner", GuiRect(5.4, 5.6, 10, 10));
    a->setStyleName("panel");
    b->setStyleName("panel");
    b->setOverlayStyleName("frame");
    inner->setStyleName("knob");
    root->addChild(a.get());
    root->addChild(b.get());
    b->addChild(inner.get());
    inner->disable();

    RecordingCanvas canvas(GuiVec2(400, 300));
    viewport.paint(canvas);
    const std::vector<std::string> expected = {
        "pushTransform 0,0",
        "pushClip 0,0,400,300",
        "pushTransform 10,20",
        "pushClip 10,20,110,70",
        "paint a",
        "drawPart panel normal 10,20,110,70",
        "popClip 0,0,400,300",
        "popTransform",
        "pushTransform 50,40",
        "pushClip 50,40,250,140",
        "paint b",
        "drawPart panel normal 50,40,250,140",
        "pushTransform 5.4,5.6",
        "pushClip 55,46,65,56",
        "paint inner",
        "drawPart knob disabled 55.4,45.6,65.4,55.6",
        "popClip 50,40,250,140",
        "popTransform",
        "drawPart frame normal 50,40,250,140",
        "popClip 0,0,400,300",
        "popTransform",
        "popClip 0,0,400,300",
        "popTransform",
    };
    EXPECT_EQ(canvas.ops, expected);
    // Pushes and pops must balance, or the leftovers would affect whatever is painted next on the
    // canvas.
    EXPECT_EQ(canvas.transformDepth(), 0u);
    EXPECT_EQ(canvas.clipDepth(), 0u);
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);
}

// Factors multiply down the tree: (1, 1, 1, 0.5) times (1, 0.5, 1, 1) turns the white fill into
// (1, 0.5, 1, 0.5).
TEST_F(WidgetPaint, ColourFactorTintsTheSubtree)
{
    // Draws through the canvas itself, since the tint can be seen in the colour of a recorded
    // fill.
    struct Filler : Widget
    {
        Filler() : Widget(false, true) {}
        void paint(Canvas& c) override { c.fillRect(GuiRect(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1)); }
    };
    auto half = probe("half", GuiRect(0, 0, 100, 100));
    Filler filler;
    filler.setGeometry(GuiRect(0, 0, 10, 10));
    filler.setColorFactor(ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f));
    half->setColorFactor(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f));
    root->addChild(half.get());
    half->addChild(&filler);
    RecordingCanvas canvas(GuiVec2(400, 300));
    viewport.paint(canvas);
    EXPECT_EQ(canvas.opsStartingWith("fillRect"), (std::vector<std::string>{"fillRect 0,0,1,1 1,0.5,1,0.5"}));
    half->removeChild(&filler);
}

// At x = 500 the widget misses the 400-wide clip. Its transform is pushed and popped again, but no
// clip is pushed and neither it nor its child paints.
TEST_F(WidgetPaint, WidgetOutsideTheClipIsSkippedWithItsSubtree)
{
    auto outside = probe("outside", GuiRect(500, 10, 50, 50));
    auto inner = probe("inner", GuiRect(0, 0, 10, 10));
    root->addChild(outside.get());
    outside->addChild(inner.get());
    RecordingCanvas canvas(GuiVec2(400, 300));
    viewport.paint(canvas);
    EXPECT_EQ(canvas.ops,
              (std::vector<std::string>{"pushTransform 0,0", "pushClip 0,0,400,300", "pushTransform 500,10",
                                        "popTransform", "popClip 0,0,400,300", "popTransform"}));
}

// Hiding a widget also keeps its visible child from painting. A hidden root gives a single opaque
// black clear, without any transform or clip.
TEST_F(WidgetPaint, HiddenWidgetPaintsNothingAndAHiddenRootClearsToBlack)
{
    auto hidden = probe("hidden", GuiRect(0, 0, 50, 50));
    auto inner = probe("inner", GuiRect(0, 0, 10, 10));
    root->addChild(hidden.get());
    hidden->addChild(inner.get());
    hidden->hide();
    RecordingCanvas canvas(GuiVec2(400, 300));
    viewport.paint(canvas);
    EXPECT_TRUE(canvas.opsStartingWith("paint").empty());

    root->hide();
    RecordingCanvas black(GuiVec2(400, 300));
    viewport.paint(black);
    EXPECT_EQ(black.ops, (std::vector<std::string>{"clear 0,0,0,1"}));
}

// The second argument limits the search to widgets that accept the mouse. The button spans 30 to
// 40 in root coordinates: its left and top edges belong to it, its right and bottom edges do not.
TEST_F(WidgetPaint, HitTestingEdgesAndMouseOnly)
{
    auto passive = probe("passive", GuiRect(10, 10, 100, 100), false);
    auto button = probe("button", GuiRect(20, 20, 10, 10));
    root->addChild(passive.get());
    passive->addChild(button.get());

    EXPECT_EQ(root->widgetAt(GuiVec2(10, 10), false), passive.get());
    EXPECT_EQ(root->widgetAt(GuiVec2(10, 10), true), nullptr);
    EXPECT_EQ(root->widgetAt(GuiVec2(30, 30), true), button.get());
    EXPECT_EQ(root->widgetAt(GuiVec2(40, 40), true), nullptr); // x = width of the button
    EXPECT_EQ(root->widgetAt(GuiVec2(39.999, 39.999), true), button.get());
    // Comparisons with NaN are false, so a bounds test written as "not outside" would wrongly find
    // a widget here.
    EXPECT_EQ(root->widgetAt(GuiVec2(std::numeric_limits<double>::quiet_NaN(), 5), false), nullptr);
    // A child is only reached where its parent holds the point.
    auto sticking = probe("sticking", GuiRect(90, 90, 50, 50));
    passive->addChild(sticking.get());
    // The point is inside sticking, which spans 100 to 150, but beyond passive, which ends at 110.
    EXPECT_EQ(root->widgetAt(GuiVec2(120, 120), true), nullptr);
}

// Children adapt first, so a parent reacting to the new style finds its children already adapted.
TEST_F(WidgetPaint, StyleReachesChildrenBeforeTheirParent)
{
    auto parent = probe("p", GuiRect(0, 0, 10, 10));
    auto child = probe("c", GuiRect(0, 0, 10, 10));
    root->addChild(parent.get());
    parent->addChild(child.get());
    log.clear();
    viewport.setStyle(&style);
    EXPECT_EQ(log, (std::vector<std::string>{"c.styleChanged", "p.styleChanged"}));
    EXPECT_EQ(child->style(), &style);
    // Added later: adapts on addition.
    auto late = probe("late", GuiRect(0, 0, 1, 1));
    log.clear();
    parent->addChild(late.get());
    // Checks just the last entry, because being added may log other calls before it.
    EXPECT_EQ(log.back(), "late.styleChanged");
}

// Setting the same cursor twice tells the viewport once. A detached widget keeps just the number;
// the cursor object comes from the viewport, so it is fetched on attachment and dropped on
// removal.
TEST_F(WidgetPaint, CursorIsToldOnceAndFetchedOnAttachment)
{
    auto w = probe("w", GuiRect(0, 0, 50, 50));
    root->addChild(w.get());
    w->setCursor(7);
    w->setCursor(7);
    EXPECT_EQ(viewport.cursorChanges.size(), 1u);
    ASSERT_NE(w->cursor(), nullptr);
    EXPECT_EQ(w->cursor()->id(), 7u);

    auto later = probe("later", GuiRect(0, 0, 10, 10));
    later->setCursor(3);
    EXPECT_EQ(later->cursor(), nullptr);
    root->addChild(later.get());
    ASSERT_NE(later->cursor(), nullptr);
    EXPECT_EQ(later->cursor()->id(), 3u);
    // Detached again, it lets go of the viewport's cursor object.
    root->removeChild(later.get());
    EXPECT_EQ(later->cursor(), nullptr);
    EXPECT_EQ(later->cursorId(), 3u);

    // The widget called later also covered this point, but it has been removed, so the cursor of w
    // is shown.
    viewport.mouseMove(GuiVec2(5, 5));
    EXPECT_EQ(viewport.shownCursor(), w->cursor());
}

} // namespace
