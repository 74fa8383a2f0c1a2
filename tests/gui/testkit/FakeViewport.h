#pragma once
// A viewport without a window: the real GenericViewport (its dispatch, focus, capture, hover,
// tool tip, timers and animations) with a plain root widget of a given size, a manual clock, and
// records of what the viewport was told, so widget trees can be driven and checked without a
// display.
//
// Time: the viewport has a manual clock of its own (now()). advanceTime(s) moves it and runs the
// viewport timers (callLater/addTimer) that became due, on the calling thread, in creation order;
// tick(s) moves it and advances the running animations by exactly s seconds.

#include "gui/Cursor.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oru::gui {
class Canvas;
}

namespace oru::gui::testkit {

// The fake's default root: a plain widget whose key-down serves the viewport's edit shortcuts
// (Ctrl+A/C/V/X), as the real root does.
class FakeRootWidget : public Widget
{
public:
    explicit FakeRootWidget(GenericViewport* vp) : Widget(vp) {}
    bool keyDown(KeyEvent& e) override;
};

class FakeViewport : public GenericViewport
{
public:
    // The root is a plain widget of the given size unless the test hands its own (built with this
    // viewport) to setRoot.
    explicit FakeViewport(GuiVec2 size = GuiVec2(1000, 1000));
    ~FakeViewport() override;

    Widget* root() const { return rootWidget(); }
    // Takes the root over; it must have been constructed with this viewport.
    void setRoot(Widget* root);

    // What the widget base calls, recorded.
    void repaint(const GuiRect& rect) override;
    bool isShown() const override { return shown; }
    bool hasFocus() const override { return windowHasFocus; }
    bool isActive() const override { return windowHasFocus; }
    void setActive(bool active) override;
    Style* style() const override { return _fakeStyle; }
    bool animationsEnabled() const override { return animationsOn; }
    void animationStarted() override;
    Cursor* cursorForId(std::uint32_t id) override;
    Cursor* cursor(std::uint32_t id) override { return cursorForId(id); }
    void cursorChanged(Widget* w) override;
    void widgetCursorChanged(Widget* w) override;
    void applyCursor(Cursor* c) override { _shownCursor = c; }
    void widgetRemoved(Widget* w) override;
    void widgetMoved(Widget* w) override;
    void widgetResized(Widget* w) override;
    void showToolTip(const text::FastString& text) override;
    void hideToolTip() override;
    void completeComposition() override { ++compositionsCompleted; }
    void setTextInputWidget(Widget* w) override { textInputWidget = w; }
    void wakeUp() override { ++wakeUps; }
    std::int64_t nowMilliseconds() const override;

    // Loads a style sheet (not owned) and lets the tree adapt to it.
    void setStyle(Style* s);
    Widget* nextFocusWidget(Widget* current, int direction) { return findNextFocus(current, direction); }
    Widget* pressedWidget() const { return capturedWidget(); }
    Cursor* shownCursor() const { return _shownCursor; }
    bool isAnimationClockRunning() const { return isAnimating(); }

    // Input, in viewport coordinates, through the viewport's entry points (Part 21.202).
    void mouseMove(GuiVec2 p, std::int32_t modifiers = 0);
    void mouseDown(GuiVec2 p, std::int32_t button = ButtonLeft, std::int32_t clicks = 1,
                   std::int32_t modifiers = 0);
    void mouseUp(GuiVec2 p, std::int32_t button = ButtonLeft, std::int32_t modifiers = 0);
    bool mouseWheel(GuiVec2 p, GuiVec2 delta, std::int32_t modifiers = 0);
    void mouseLeave() { handleMouseLeave(); }
    // An unhandled key is also appended to unhandledKeys.
    bool keyDown(std::int32_t key, std::uint32_t modifiers = 0, bool repeat = false);
    bool keyUp(std::int32_t key, std::uint32_t modifiers = 0);
    void charInput(std::uint32_t code);
    // Moves the clock by `seconds` and advances the running animations by exactly that much. True
    // while an animation runs; stops the animation clock when none does and none began.
    bool tick(double seconds);
    // A paint pass over the whole tree.
    void paint(Canvas& canvas);

    // The manual clock, in seconds (starts at 1000).
    double now() const { return _now; }
    // Moves the manual clock and runs the timers that became due; returns how many ran.
    int advanceTime(double seconds);

    // What the viewport was told, for the tests to read.
    std::vector<GuiRect> repaints;
    std::vector<Widget*> moved;
    std::vector<Widget*> resized;
    std::vector<Widget*> removed;
    std::vector<std::int32_t> unhandledKeys;
    std::vector<Widget*> cursorChanges;
    int animationsStarted = 0;
    int animationsFinished = 0;
    bool shown = true;
    bool windowHasFocus = true;
    bool animationsOn = true;
    // When set, widgetRemoved writes "viewport.widgetRemoved <name>" into it (see ProbeWidget).
    std::vector<std::string>* log = nullptr;
    // Tool tip: whether one is up, its text, and every show ("show <text>") and hide ("hide").
    bool toolTipShown = false;
    std::string toolTip;
    std::vector<std::string> toolTipLog;
    int compositionsCompleted = 0;
    Widget* textInputWidget = nullptr;
    int wakeUps = 0;

private:
    Style* _fakeStyle = nullptr;
    Cursor* _shownCursor = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Cursor>> _cursors;
    double _now = 1000.0;
};

} // namespace oru::gui::testkit
