/*
 * Feeds made-up input and time into the real GenericViewport and records what comes back. Input
 * methods build an event and pass it to the matching handler of the base, while most overridden
 * notifications store their argument and then forward to the base, so its own behaviour still
 * runs. Time comes from _now alone: tick moves it for animations and advanceTime moves it for
 * timers, and neither does the other's work.
 */
#include "gui/testkit/FakeViewport.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/testkit/ProbeWidget.h"

#include <cmath>

namespace oru::gui::testkit {

bool FakeRootWidget::keyDown(KeyEvent& e)
{
    GenericViewport* vp = viewport();
    // A widget without a viewport reports the key as unhandled.
    return vp && vp->handleEditShortcut(e);
}

FakeViewport::FakeViewport(GuiVec2 size) : GenericViewport(nullptr, false, true)
{
    setRootWidget(new FakeRootWidget(this));
    rootWidget()->resize(size);
    // Starts the animation clock from the manual time, so that the first step is not measured from
    // some other origin.
    _lastAnimationTick = nowMilliseconds();
}

FakeViewport::~FakeViewport()
{
    // The tree goes while the fake's records still exist (ProbeWidget logs through them).
    setRootWidget(nullptr);
}

void FakeViewport::setRoot(Widget* root)
{
    setRootWidget(root);
    // A null root is allowed and leaves nothing to restyle.
    if (root)
        root->refreshStyle();
}

void FakeViewport::setStyle(Style* s)
{
    _fakeStyle = s;
    if (Widget* r = rootWidget())
        r->refreshStyle();
}

void FakeViewport::repaint(const GuiRect& rect)
{
    repaints.push_back(rect);
    GenericViewport::repaint(rect);
}

void FakeViewport::setActive(bool active)
{
    // Set before the base runs, so hasFocus() and isActive() already answer the new state during
    // its work.
    windowHasFocus = active;
    GenericViewport::setActive(active);
}

void FakeViewport::animationStarted()
{
    ++animationsStarted;
    GenericViewport::animationStarted();
}

Cursor* FakeViewport::cursorForId(std::uint32_t id)
{
    // The lookup creates an empty slot for a new id, which is filled once. Later calls with that
    // id return the same pointer, owned by the map, so tests can compare cursors by address.
    std::unique_ptr<Cursor>& c = _cursors[id];
    if (!c)
        c = std::make_unique<Cursor>(id);
    return c.get();
}

void FakeViewport::cursorChanged(Widget* w)
{
    cursorChanges.push_back(w);
    widgetCursorChanged(w);
}

void FakeViewport::widgetCursorChanged(Widget* w)
{
    // Only the widget under the mouse decides the cursor; changes of others stay in cursorChanges
    // without altering what is shown.
    if (!w || w != mouseOverWidget())
        return;
    _currentCursor = w->cursor();
    _shownCursor = w->cursor();
}

void FakeViewport::widgetRemoved(Widget* w)
{
    // The widget must still be attached when this is called. The record and the log line are made
    // before the base does its part of the removal.
    ORU_ASSERT(w->viewport() == this);
    removed.push_back(w);
    if (log)
        log->push_back("viewport.widgetRemoved " + ProbeWidget::nameOf(w));
    GenericViewport::widgetRemoved(w);
}

void FakeViewport::widgetMoved(Widget* w)
{
    moved.push_back(w);
    GenericViewport::widgetMoved(w);
}

void FakeViewport::widgetResized(Widget* w)
{
    resized.push_back(w);
    GenericViewport::widgetResized(w);
}

void FakeViewport::showToolTip(const text::FastString& text)
{
    toolTipShown = true;
    toolTip = std::string(text.c_str());
    toolTipLog.push_back("show " + toolTip);
}

void FakeViewport::hideToolTip()
{
    toolTipShown = false;
    toolTip.clear();
    toolTipLog.push_back("hide");
}

std::int64_t FakeViewport::nowMilliseconds() const
{
    // The small addition keeps rounding errors of summed seconds from losing a millisecond:
    // 1000.0009999999 s gives 1000000.9999999, which floor alone would cut to 1000000, but with
    // 1e-6 added it becomes 1000001.
    return static_cast<std::int64_t>(std::floor(_now * 1000.0 + 1e-6));
}

void FakeViewport::mouseMove(GuiVec2 p, std::int32_t modifiers)
{
    MouseEvent e(p, modifiers);
    handleMouseMove(e);
}

void FakeViewport::mouseDown(GuiVec2 p, std::int32_t button, std::int32_t clicks, std::int32_t modifiers)
{
    MouseButtonEvent e(p, button, clicks, modifiers);
    handleButtonDown(e);
}

void FakeViewport::mouseUp(GuiVec2 p, std::int32_t button, std::int32_t modifiers)
{
    MouseButtonEvent e(p, button, 1, modifiers);
    handleButtonUp(e);
}

bool FakeViewport::mouseWheel(GuiVec2 p, GuiVec2 delta, std::int32_t modifiers)
{
    MouseWheelEvent e(p, delta, modifiers);
    return handleWheel(e);
}

bool FakeViewport::keyDown(std::int32_t key, std::uint32_t modifiers, bool repeat)
{
    KeyEvent e(key, modifiers, repeat);
    if (handleKeyDown(e))
        return true;
    // Presses and releases share this list, so a key ignored both ways appears twice.
    unhandledKeys.push_back(key);
    return false;
}

bool FakeViewport::keyUp(std::int32_t key, std::uint32_t modifiers)
{
    KeyEvent e(key, modifiers);
    if (handleKeyUp(e))
        return true;
    unhandledKeys.push_back(key);
    return false;
}

void FakeViewport::charInput(std::uint32_t code)
{
    handleText(std::u32string(1, static_cast<char32_t>(code)));
}

bool FakeViewport::tick(double seconds)
{
    // advanceAnimations of Part 21.201 with an exact dt instead of whole milliseconds.
    _now += seconds;
    _lastAnimationTick = nowMilliseconds();
    // Cleared before the animations advance, so that one started by a callback during this step is
    // noticed below and keeps the clock on.
    _animationStartedInTick = false;
    const bool running = rootWidget() && rootWidget()->advanceAnimations(seconds);
    if (_animating && !running && !_animationStartedInTick) {
        // Switched off before the signal goes out, so listeners already see the clock stopped.
        _animating = false;
        ++animationsFinished;
        GenericViewport::animationsFinished.emit();
        if (hasApplication())
            application()->resumeGLProcessing();
    }
    return running;
}

void FakeViewport::paint(Canvas& canvas)
{
    PaintEvent e(&canvas);
    GenericViewport::paint(e);
}

int FakeViewport::advanceTime(double seconds)
{
    _now += seconds;
    return runDueTimers();
}

} // namespace oru::gui::testkit
