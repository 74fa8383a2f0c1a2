// The section's special buttons: the colour swatch and the one-shot toggle, and the separator line.
#include "gui/FrameLayout.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "plugin/common/gui/ColorpickerButton.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/SeparatorLine.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

TEST(ColorpickerButton, FramesItsSwatchAndFollowsABoundColour)
{
    // The signals outlive the button that listens to them.
    util::Signal<gui::ColorRGBAf> colour;
    util::Signal<gui::ColorRGBAf> other;
    ColorpickerButton button;
    button.resize(20, 10);
    button.bindColor(colour);
    colour.emit(gui::ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    gui::testkit::RecordingCanvas canvas;
    button.paint(canvas);
    // Three nested fills, each written as left, top, right, bottom: a black frame over the full 20
    // by 10, grey one unit further in and the bound colour two units in, which leaves 2,2,18,8.
    EXPECT_EQ(canvas.ops, (std::vector<std::string>{"fillRect 0,0,20,10 0,0,0,1", "fillRect 1,1,19,9 0.62,0.62,0.62,1",
                                                    "fillRect 2,2,18,8 0.5,0.25,1,1"}));
    // A second binding replaces the first.
    button.bindColor(other);
    // The first signal fires once more after the rebinding; the button must keep the colour it had
    // received before.
    colour.emit(gui::ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(button.color(), gui::ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
}

TEST(DeactivateOnNextClickToggleButton, EscapeAndAReleaseElsewhereSwitchItOff)
{
    gui::testkit::FakeViewport viewport(gui::GuiVec2(200, 100));
    DeactivateOnNextClickToggleButton button;
    gui::Widget elsewhere(false, true);
    viewport.root()->addChild(&button);
    viewport.root()->addChild(&elsewhere);
    button.setAutoSize(false);
    button.resize(20, 20);
    // The other widget now covers x from 100 to 150, so a click at (120, 10) hits it and misses
    // the button, which ends at 20.
    elsewhere.setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(100, 0)));
    elsewhere.resize(50, 50);

    button.check();
    // With a modifier set, Escape is not handled: keyDown returns false and the button stays on.
    gui::KeyEvent shiftEscape(27, 32);
    EXPECT_FALSE(button.keyDown(shiftEscape));
    EXPECT_TRUE(button.isChecked());
    gui::KeyEvent escape(27, 0);
    EXPECT_TRUE(button.keyDown(escape));
    EXPECT_FALSE(button.isChecked());

    // Escape has just switched the button off, so it is checked again before the click elsewhere
    // is tried.
    button.check();
    viewport.mouseDown(gui::GuiVec2(120, 10));
    viewport.mouseUp(gui::GuiVec2(120, 10));
    EXPECT_FALSE(button.isChecked());

    // Out of the viewport it no longer listens.
    viewport.root()->removeChild(&button);
    button.check();
    viewport.mouseDown(gui::GuiVec2(120, 10));
    viewport.mouseUp(gui::GuiVec2(120, 10));
    EXPECT_TRUE(button.isChecked());
    // Both widgets live on the stack and leave the tree before they are destroyed.
    viewport.root()->removeChild(&elsewhere);
}

TEST(SeparatorLine, ColourLineSpansItsSideAndAStylePartNeedsAStyleSheet)
{
    gui::FrameLayout layout;
    SeparatorLine line(gui::ColorRGBAf(0.11f, 0.11f, 0.11f, 1.0f));
    // Docked at the top, the line takes the full width of the layout and keeps a thickness of 1.
    layout.add(&line, gui::FrameLayout::Top);
    layout.resize(120, 40);
    EXPECT_EQ(line.size(), gui::GuiVec2(120, 1));

    SeparatorLine styled(text::FastString("TopBarSeparator"));
    styled.resize(2, 10);
    gui::testkit::RecordingCanvas canvas;
    styled.paint(canvas);
    // Without a viewport there is no style to draw the named part, so the line falls back to a
    // fully transparent fill.
    EXPECT_EQ(canvas.ops, std::vector<std::string>{"fillRect 0,0,2,10 0,0,0,0"});

    gui::testkit::FakeViewport viewport;
    gui::testkit::FakeStyle style;
    viewport.setStyle(&style);
    viewport.root()->addChild(&styled);
    gui::testkit::RecordingCanvas styledCanvas;
    styled.paint(styledCanvas);
    ASSERT_FALSE(style.drawn.empty());
    // Just the part's name is looked for, so the rest of the recorded text may change freely.
    EXPECT_NE(style.drawn.back().find("TopBarSeparator"), std::string::npos);
    viewport.root()->removeChild(&styled);
    layout.removeChild(&line);
}

} // namespace
} // namespace oru::plugin_common
