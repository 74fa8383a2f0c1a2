/*
 * Checks what four kinds of layout draw and how a fifth moves the keyboard focus. The fixture
 * holds a viewport with a fake style; attach places a widget in it, and overlay and background
 * each run one paint pass and return the recorded calls as text, so that order and coordinates are
 * compared together. The focus tests add a small widget tree to the same fixture and hand key
 * events straight to the layout.
 */
#include "plugin/common/gui/SpecialLayouts.h"

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using gui::GuiTransform;
using gui::GuiVec2;

struct LayoutsTest : ::testing::Test
{
    LayoutsTest() { viewport.setStyle(&style); }

    // Auto-sizing is switched off before the resize so that the given size holds, since the
    // expected coordinates are worked out from it. The position is a translation relative to the
    // viewport's root.
    void attach(gui::Widget* w, GuiVec2 at, GuiVec2 size)
    {
        viewport.root()->addChild(w);
        w->setAutoSize(false);
        w->resize(size);
        w->setTransform(GuiTransform::makeTranslation(at));
    }
    // A fresh canvas for each call keeps the calls of earlier passes out of the result. The
    // shadows are drawn in this pass; the rows and the double line belong to the background pass.
    std::vector<std::string> overlay(gui::Widget* w)
    {
        gui::testkit::RecordingCanvas canvas;
        w->paintOverlay(canvas);
        return canvas.ops;
    }
    std::vector<std::string> background(gui::Widget* w)
    {
        gui::testkit::RecordingCanvas canvas;
        w->paint(canvas);
        return canvas.ops;
    }

    // Declared before the viewport, which is given a pointer to it: members are destroyed in
    // reverse order, so the style outlives the viewport.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(400, 400)};
};

TEST_F(LayoutsTest, ShadowStripsFollowTheEdgeFlags)
{
    struct Case
    {
        int edges;
        std::vector<std::string> parts;
    };
    // Flag 4 is the top, 8 the bottom, and 1 and 2 are the sides, so 12 gives top and bottom. Flag
    // 16 alone draws nothing and adds nothing to 15. The strips are 8 thick, so on a 100 by 50
    // widget the bottom one starts at 42 and the right one at 92.
    const Case cases[] = {
        {12, {"drawPart T normal 0,0,100,8", "drawPart B normal 0,42,100,50"}},
        {16, {}},
        {1 | 2, {"drawPart L normal 0,0,8,50", "drawPart R normal 92,0,100,50"}},
        {15 | 16,
         {"drawPart T normal 0,0,100,8", "drawPart B normal 0,42,100,50", "drawPart L normal 0,0,8,50",
          "drawPart R normal 92,0,100,50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        ShadowsFrameLayout frame(c.edges, "T", "B", "L", "R");
        attach(&frame, GuiVec2(0, 0), GuiVec2(100, 50));
        EXPECT_EQ(overlay(&frame), c.parts);
        // The scroll area has to draw exactly the strips of the frame layout, so both are held
        // against one expected list.
        ShadowsScrollArea area(false, false, c.edges, "T", "B", "L", "R");
        attach(&area, GuiVec2(0, 0), GuiVec2(100, 50));
        EXPECT_EQ(overlay(&area), c.parts);
        // Both widgets end with this pass of the loop and have to leave the viewport first.
        viewport.root()->removeChild(&frame);
        viewport.root()->removeChild(&area);
    }
}

TEST_F(LayoutsTest, ShadowsNeedAViewportAndFollowTheVisiblePart)
{
    ShadowsFrameLayout outside(12, "T", "B", "", "");
    outside.resize(100, 50);
    EXPECT_TRUE(overlay(&outside).empty());

    // The parent clips the upper 30 units away: the top strip sits at the visible top.
    gui::Widget clip(false, false);
    attach(&clip, GuiVec2(0, 0), GuiVec2(100, 60));
    ShadowsFrameLayout frame(12, "T", "B", "", "");
    clip.addChild(&frame);
    frame.setAutoSize(false);
    frame.resize(100, 100);
    // Moved up by 30 under a parent 60 high, the frame shows its own range from 30 to 90. The
    // strips follow that range: the top one covers 30 to 38 and the bottom one 82 to 90.
    frame.setTransform(GuiTransform::makeTranslation(GuiVec2(0, -30)));
    EXPECT_EQ(overlay(&frame),
              (std::vector<std::string>{"drawPart T normal 0,30,100,38", "drawPart B normal 0,82,100,90"}));

    // The call replaces flags and part names together: with flag 4 the bottom strip is gone.
    frame.setShadowParts(4, "T2", "", "", "");
    EXPECT_EQ(overlay(&frame), std::vector<std::string>{"drawPart T2 normal 0,30,100,38"});
}

TEST_F(LayoutsTest, AlternatingRowsCoverTheHeightWithWholeRows)
{
    AlternatingFrameLayout rows(30);
    rows.setRowColors(gui::ColorRGBAf(1, 1, 1, 1), gui::ColorRGBAf(0, 0, 0, 1));
    attach(&rows, GuiVec2(0, 0), GuiVec2(50, 100));
    // A height of 100 needs four rows of 30. The last one is drawn whole and runs on to 120.
    EXPECT_EQ(background(&rows), (std::vector<std::string>{
                                     "fillRect 0,0,50,30 1,1,1,1",
                                     "fillRect 0,30,50,60 0,0,0,1",
                                     "fillRect 0,60,50,90 1,1,1,1",
                                     "fillRect 0,90,50,120 0,0,0,1",
                                 }));
    // The offset moves the first row to -10 and the colours move with it; four rows then reach
    // 110, which still covers the height.
    rows.setRowOffset(-10);
    EXPECT_EQ(background(&rows), (std::vector<std::string>{
                                     "fillRect 0,-10,50,20 1,1,1,1",
                                     "fillRect 0,20,50,50 0,0,0,1",
                                     "fillRect 0,50,50,80 1,1,1,1",
                                     "fillRect 0,80,50,110 0,0,0,1",
                                 }));
    rows.resize(50, 0);
    EXPECT_TRUE(background(&rows).empty());
    // Rows of height 0 could never fill the 100 units, so nothing is drawn.
    AlternatingFrameLayout flat(0);
    attach(&flat, GuiVec2(0, 0), GuiVec2(50, 100));
    EXPECT_TRUE(background(&flat).empty());
}

TEST_F(LayoutsTest, DoubleLineThroughTheCentre)
{
    CenteredDoubleLinedFrameLayout line(gui::ColorRGBAf(1, 1, 1, 1), gui::ColorRGBAf(0, 0, 0, 1), false, true);
    attach(&line, GuiVec2(0, 0), GuiVec2(60, 10));
    // Half of the height of 10 is 5: the first colour is drawn just above it at 4, the second at
    // 5.
    EXPECT_EQ(background(&line), (std::vector<std::string>{
                                     "drawLine 0,4 60,4 1,1,1,1 width 1",
                                     "drawLine 0,5 60,5 0,0,0,1 width 1",
                                 }));
    // A style name replaces both coloured lines with one part that covers the same two units, 4 to
    // 6.
    line.setStyleName("DoubleLine");
    EXPECT_EQ(background(&line), std::vector<std::string>{"drawPart DoubleLine normal 0,4,60,6"});
}

// Builds a tree in which just a, c and e can take the focus from the arrow keys. The outsider is a
// child of the root, not of the layout, and holds the focus at the start, so each test begins with
// the focus outside.
struct FocusLayoutTest : LayoutsTest
{
    FocusLayoutTest()
    {
        attach(&layout, GuiVec2(0, 0), GuiVec2(200, 200));
        // a, [b disabled], group{c}, [d hidden], e: the order of adding.
        for (gui::Widget* w : {&a, &b, &group, &d, &e})
            layout.addChild(w);
        // The group takes no focus itself, but its child is reached at the group's place in the
        // order, between a and e.
        group.addChild(&c);
        b.setEnabled(false);
        d.hide();
        viewport.root()->addChild(&outsider);
        viewport.setFocus(&outsider);
    }
    // The event goes directly to the layout, so a key reaches it even while the focus is
    // elsewhere.
    bool press(int key, unsigned modifiers = 0)
    {
        gui::KeyEvent e(key, modifiers);
        return layout.keyDown(e);
    }
    gui::Widget* focus() const { return viewport.focusWidget(); }

    KeyboardFocusChangeLayout layout;
    gui::Widget a{true, true}, b{true, true}, group{false, true}, c{true, true}, d{true, true}, e{true, true};
    gui::Widget outsider{true, true};
};

TEST_F(FocusLayoutTest, ArrowsWalkFocusableWidgetsSkippingDisabledAndHidden)
{
    // Focus outside the layout: Down takes the first, Up the last.
    ASSERT_EQ(focus(), &outsider);
    EXPECT_TRUE(press(40));
    EXPECT_EQ(focus(), &a);
    EXPECT_TRUE(press(40));
    EXPECT_EQ(focus(), &c);
    // A modifier value of 8 does not keep Down from moving the focus.
    EXPECT_TRUE(press(40, 8));
    EXPECT_EQ(focus(), &e);
    // Down on the last keeps the focus and still counts as handled.
    EXPECT_TRUE(press(40));
    EXPECT_EQ(focus(), &e);
    EXPECT_TRUE(press(38));
    EXPECT_EQ(focus(), &c);
    EXPECT_TRUE(press(38));
    EXPECT_EQ(focus(), &a);
    // Up on the first widget does not wrap round to the last: the focus stays and the key still
    // counts as handled.
    EXPECT_TRUE(press(38));
    EXPECT_EQ(focus(), &a);

    viewport.setFocus(&outsider);
    EXPECT_TRUE(press(38));
    EXPECT_EQ(focus(), &e);
    // Key 37 is neither Up nor Down and comes back unhandled.
    EXPECT_FALSE(press(37));
}

TEST_F(LayoutsTest, DownInAnEmptyFocusLayoutIsReportedAndHandled)
{
    KeyboardFocusChangeLayout empty;
    attach(&empty, GuiVec2(0, 0), GuiVec2(10, 10));
    test::AssertionRecorder assertions;
    gui::KeyEvent down(40, 0);
    EXPECT_TRUE(empty.keyDown(down));
    // With no widget to take the focus, Down makes one report, yet the key is still treated as
    // handled.
    EXPECT_EQ(assertions.count(), 1u);
}

} // namespace
} // namespace oru::plugin_common
