#pragma once
// The drawing surface of a window that owns its widget tree: focus, pressed and hovered widget,
// repaint area, style sheet, cursors and the animation clock. This is what the widget base calls;
// the window binding implements it.

#include "gui/GuiGeometry.h"

#include <cstdint>

namespace oru::gui {

class Cursor;
class Style;
class Widget;

class GenericViewport
{
public:
    virtual ~GenericViewport();

    virtual Widget* rootWidget() const = 0;
    // Adds a rectangle (viewport coordinates, integral values) to the dirty area.
    virtual void repaint(const GuiRect& rect) = 0;
    // Repaint requests are dropped while the window is not shown.
    virtual bool isShown() const = 0;
    virtual bool hasFocus() const = 0;
    virtual Widget* focusWidget() const = 0;
    // Null chooses a new focus widget.
    virtual void setFocus(Widget* w) = 0;
    virtual bool setFocusWidget(Widget* w) = 0;
    virtual Style* style() const = 0;
    virtual bool animationsEnabled() const = 0;
    virtual void animationStarted() = 0;
    virtual Cursor* cursorForId(std::uint32_t id) = 0;
    virtual void cursorChanged(Widget* w) = 0;
    // Drops every reference to the widget (pressed, drop target, hovered, focus).
    virtual void widgetRemoved(Widget* w) = 0;
    virtual void updateHover() = 0;
    virtual void widgetMoved(Widget* w) = 0;
    virtual void widgetResized(Widget* w) = 0;
};

} // namespace oru::gui
