/*
 * Counts how often a layout arranges its children and for what reason. The recording layout notes
 * each pass with the name of the widget that caused it, "null" when the layout's own resize did,
 * and with the nesting depth. The fixture places it in a fake viewport, and the tests clear the
 * list just before the step they look at. A missing, repeated or wrongly caused pass then shows up
 * as a different list.
 */
#include "gui/Widget.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/ProbeWidget.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// Records each arrangement pass with its cause and depth; its size hint is its children's widths
// side by side when hintFollowsChildren is set.
struct RecordingLayout : Layout
{
    using Layout::Layout;

    // With one child 30 wide the hint is (30, 20), and with none it is (0, 20). The fixed (60, 60)
    // serves tests in which the hint must not react to children.
    GuiVec2 sizeHint() override
    {
        if (!hintFollowsChildren)
            return GuiVec2(60, 60);
        double w = 0;
        for (Widget* c : children())
            w += c->width();
        return GuiVec2(w, 20);
    }
    void arrange(Widget* cause) override
    {
        // Noted before onArrange runs, so an outer pass comes ahead of the passes it sets off.
        passes.push_back({testkit::ProbeWidget::nameOf(cause), layoutDepth()});
        if (onArrange)
            onArrange(cause);
    }

    struct Pass
    {
        std::string cause;
        int depth;
        bool operator==(const Pass& o) const { return cause == o.cause && depth == o.depth; }
    };
    std::vector<Pass> passes;
    bool hintFollowsChildren = true;
    std::function<void(Widget*)> onArrange;
};

struct LayoutTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    std::vector<std::string> log;
    RecordingLayout layout{0, 0, 100, 100};
    testkit::ProbeWidget child{"child", &log};

    LayoutTest()
    {
        child.setGeometry(GuiRect(0, 0, 30, 10));
        viewport.root()->addChild(&layout);
        layout.passes.clear();
    }
    // The layout is a member of the fixture, so it is taken out of the root before either of them
    // is destroyed.
    ~LayoutTest() override { viewport.root()->removeChild(&layout); }
};

using Pass = RecordingLayout::Pass;

TEST_F(LayoutTest, AddingAChildArrangesOnce)
{
    layout.addChild(&child);
    EXPECT_EQ(layout.passes, (std::vector<Pass>{{"child", 1}}));
    layout.removeChild(&child);
}

// The new child raises the hint to 30 wide, and the resize that follows does the arranging. The
// child must not cause a second pass of its own.
TEST_F(LayoutTest, AutoSizeGrowthArrangesOnceFromTheResize)
{
    layout.setAutoSize(true);
    layout.passes.clear();
    layout.addChild(&child);
    EXPECT_EQ(layout.size(), GuiVec2(30, 20));
    EXPECT_EQ(layout.passes, (std::vector<Pass>{{"null", 1}}));
    layout.removeChild(&child);
}

TEST_F(LayoutTest, AutoSizeWithoutChangeArrangesForTheChild)
{
    layout.hintFollowsChildren = false;
    layout.setAutoSize(true);
    // Auto-size has already been applied with the fixed hint, so adding the child changes no size
    // and the pass is put down to the child.
    layout.passes.clear();
    layout.addChild(&child);
    EXPECT_EQ(layout.passes, (std::vector<Pass>{{"child", 1}}));
    layout.removeChild(&child);
}

TEST_F(LayoutTest, ResizingAChildDuringAResizePassNests)
{
    layout.addChild(&child);
    layout.passes.clear();
    layout.onArrange = [this](Widget* cause) {
        // Acting only on the layout's own pass stops the recursion: resizing the child starts a
        // second pass with the child as cause, and that one resizes nothing.
        if (!cause)
            child.resize(layout.width() / 2, 10);
    };
    layout.resize(200, 100);
    EXPECT_EQ(layout.passes, (std::vector<Pass>{{"null", 1}, {"child", 2}}));
    EXPECT_EQ(child.size(), GuiVec2(100, 10));
    // Both counters must return to zero once the nested passes have unwound.
    EXPECT_EQ(layout.layoutDepth(), 0);
    EXPECT_EQ(layout.resizeDepth(), 0);
    layout.onArrange = nullptr;
    layout.removeChild(&child);
}

TEST_F(LayoutTest, HidingAChildArrangesEvenInAHiddenLayout)
{
    layout.addChild(&child);
    layout.hide();
    layout.passes.clear();
    child.hide();
    EXPECT_EQ(layout.passes, (std::vector<Pass>{{"child", 1}}));
    layout.removeChild(&child);
}

TEST_F(LayoutTest, RectangleLayoutLetsTheMouseThrough)
{
    layout.addChild(&child);
    EXPECT_FALSE(layout.acceptsMouse());
    EXPECT_EQ(viewport.root()->widgetAt(GuiVec2(5, 5), true), &child);
    // This point is inside the layout but outside the child's 30 x 10, so no widget is found.
    EXPECT_EQ(viewport.root()->widgetAt(GuiVec2(50, 50), true), nullptr);
    // Made without a rectangle, a layout does take the mouse.
    RecordingLayout plain;
    EXPECT_TRUE(plain.acceptsMouse());
    EXPECT_FALSE(plain.isFocusable());
    Control control;
    EXPECT_TRUE(control.acceptsMouse());
    EXPECT_FALSE(control.isFocusable());
    layout.removeChild(&child);
}

} // namespace
