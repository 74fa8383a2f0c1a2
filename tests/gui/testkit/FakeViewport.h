#pragma once
// A viewport without a window: it owns a root widget, collects repaint rectangles, keeps the focus,
// pressed and hovered widget, runs the animation ticks and delivers input the way a window's
// viewport does, so widget trees can be driven and checked without a display.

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

class FakeViewport : public GenericViewport
{
public:
    // The root is a plain widget of the given size unless the test hands its own (built with this
    // viewport) to setRoot.
    explicit FakeViewport(GuiVec2 size = GuiVec2(1000, 1000));
    ~FakeViewport() override;

    Widget* rootWidget() const override { return _root; }
    Widget* root() const { return _root; }
    // Takes the root over; it must have been constructed with this viewport.
    void setRoot(Widget* root);

    void repaint(const GuiRect& rect) override { repaints.push_back(rect); }
    bool isShown() const override { return shown; }
    bool hasFocus() const override { return windowHasFocus; }
    Widget* focusWidget() const override { return _focusWidget; }
    void setFocus(Widget* w) override;
    bool setFocusWidget(Widget* w) override;
    Style* style() const override { return _style; }
    bool animationsEnabled() const override { return animationsOn; }
    void animationStarted() override;
    Cursor* cursorForId(std::uint32_t id) override;
    void cursorChanged(Widget* w) override;
    void widgetRemoved(Widget* w) override;
    void updateHover() override;
    void widgetMoved(Widget* w) override { moved.push_back(w); }
    void widgetResized(Widget* w) override { resized.push_back(w); }

    // Loads a style sheet (not owned) and lets the tree adapt to it.
    void setStyle(Style* s);
    Widget* nextFocusWidget(Widget* current, int direction);
    Widget* pressedWidget() const { return _pressedWidget; }
    Widget* mouseOverWidget() const { return _mouseOverWidget; }
    Cursor* shownCursor() const { return _shownCursor; }
    bool isAnimationClockRunning() const { return _clockRunning; }
    void setDragThreshold(double x) { _dragThreshold = x < 1 ? 1 : x; }

    // Input, in viewport coordinates.
    void mouseMove(GuiVec2 p, std::int32_t modifiers = 0);
    void mouseDown(GuiVec2 p, std::int32_t button = ButtonLeft, std::int32_t clicks = 1,
                   std::int32_t modifiers = 0);
    void mouseUp(GuiVec2 p, std::int32_t button = ButtonLeft, std::int32_t modifiers = 0);
    bool mouseWheel(GuiVec2 p, GuiVec2 delta, std::int32_t modifiers = 0);
    bool keyDown(std::int32_t key, std::uint32_t modifiers = 0, bool repeat = false);
    bool keyUp(std::int32_t key, std::uint32_t modifiers = 0);
    void charInput(std::uint32_t code);
    // True while an animation runs; stops the clock when none does and none began.
    bool tick(double seconds);
    // A paint pass over the whole tree.
    void paint(Canvas& canvas);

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

private:
    template <class E> void deliverMouse(Widget* w, E& e, GuiVec2 p);

    Widget* _root = nullptr;
    Style* _style = nullptr;
    Widget* _focusWidget = nullptr;
    Widget* _pressedWidget = nullptr;
    std::int32_t _pressedButton = 0;
    GuiVec2 _pressPosition;
    bool _dragging = false;
    Widget* _mouseOverWidget = nullptr;
    GuiVec2 _lastMouse{-1.0, -1.0};
    Cursor* _shownCursor = nullptr;
    std::map<std::uint32_t, std::unique_ptr<Cursor>> _cursors;
    double _dragThreshold = 1;
    bool _clockRunning = false;
    bool _animationBegan = false;
    int _hoverDepth = 0;
};

} // namespace oru::gui::testkit
