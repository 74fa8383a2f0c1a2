#pragma once
// The events the viewport delivers to widgets. Plain values, built on the stack and passed by
// reference; none owns anything.

#include "gui/GuiGeometry.h"

#include <cstdint>

namespace oru::gui {

class Canvas;
class DragContext;
class GuiTransform;
class Widget;
class WidgetAnimation;

// Modifier bits as the window layer builds them.
enum Modifier : std::uint32_t
{
    ModLeftButton = 1,
    ModRightButton = 2,
    ModMiddleButton = 4,
    ModCtrl = 8,
    ModAlt = 16,
    ModShift = 32,
    ModMeta = 64,
};

enum MouseButton : std::int32_t
{
    ButtonLeft = 1,
    ButtonRight = 2,
    ButtonMiddle = 4,
};

// Bits of accepted drop actions.
enum DropAction : std::uint32_t
{
    DropLink = 1,
    DropCopy = 2,
    DropMove = 4,
};

class Event
{
public:
    virtual ~Event();
    virtual bool isEmpty() const { return false; }
};

class KeyEvent : public Event
{
public:
    KeyEvent() = default;
    KeyEvent(std::int32_t key_, std::uint32_t modifiers_, bool repeat_ = false)
        : key(key_), modifiers(modifiers_), repeat(repeat_)
    {
    }
    // Virtual-key code; the main keyboard's plus and minus arrive as 107 and 109.
    std::int32_t key = 0;
    std::uint32_t extra = 0;
    std::uint32_t modifiers = 0;
    // Key-down only: an auto-repeat.
    bool repeat = false;
};

class MouseEvent : public Event
{
public:
    MouseEvent() = default;
    explicit MouseEvent(GuiVec2 p, std::int32_t modifiers_ = 0)
        : position(p), secondPosition(p), modifiers(modifiers_)
    {
    }
    // Both positions mapped in place; returns this event.
    virtual MouseEvent& mapped(const GuiTransform& t);

    // The topmost widget under the mouse that accepts mouse events, or null.
    Widget* hitWidget = nullptr;
    Widget* receiver = nullptr;
    GuiVec2 position;
    // The press point during dragStart and dragMove, otherwise the same as position.
    GuiVec2 secondPosition;
    std::int32_t modifiers = 0;
};

class MouseButtonEvent : public MouseEvent
{
public:
    MouseButtonEvent() = default;
    MouseButtonEvent(GuiVec2 p, std::int32_t button_, std::int32_t clicks_ = 1, std::int32_t modifiers_ = 0)
        : MouseEvent(p, modifiers_), button(button_), clicks(clicks_)
    {
    }
    MouseButtonEvent& mapped(const GuiTransform& t) override;

    std::int32_t button = ButtonLeft;
    // 1 a press, 2 a double click, 3 a press that follows a double click.
    std::int32_t clicks = 1;
};

class MouseWheelEvent : public MouseEvent
{
public:
    MouseWheelEvent() = default;
    MouseWheelEvent(GuiVec2 p, GuiVec2 delta_, std::int32_t modifiers_ = 0)
        : MouseEvent(p, modifiers_), delta(delta_)
    {
    }
    MouseWheelEvent& mapped(const GuiTransform& t) override;

    // Lines: y positive away from the user.
    GuiVec2 delta;
};

class DragEvent : public Event
{
public:
    DragEvent() = default;
    DragEvent(DragContext* context_, GuiVec2 p, const void* source_ = nullptr)
        : context(context_), position(p), source(source_)
    {
    }
    DragEvent& mapped(const GuiTransform& t);

    DragContext* context = nullptr;
    GuiVec2 position;
    // The source of a drag this viewport started itself, else null.
    const void* source = nullptr;
};

class GestureEvent : public Event
{
public:
    enum Type : std::int32_t
    {
        Flick = 1,
        Rotate = 2,
        Zoom = 3,
        Pan = 4,
        TwoFingerTap = 5,
        PressAndTap = 6,
    };
    enum Phase : std::int32_t
    {
        Begin = 1,
        Update = 2,
        End = 3,
    };
    std::int32_t type = 0;
    std::int32_t phase = 0;
    // Rotate: degrees as a float, zoom: a ratio as a float, pan: two floats, taps: an integer.
    std::uint32_t value[2] = {0, 0};
    // Window client coordinates; never mapped.
    float position[2] = {0.0f, 0.0f};
    // The first flag is never set; the second is the system's inertia flag of a pan.
    bool flag = false;
    bool inertia = false;
};

class MenuEvent : public Event
{
public:
    explicit MenuEvent(bool checked_ = false) : checked(checked_) {}
    bool checked = false;
};

class EmptyEvent : public Event
{
public:
    bool isEmpty() const override { return true; }
};

class PaintEvent : public Event
{
public:
    explicit PaintEvent(Canvas* canvas_) : canvas(canvas_) {}
    Canvas* canvas = nullptr;
};

class WidgetAnimationEvent : public Event
{
public:
    WidgetAnimationEvent(WidgetAnimation* animation_, WidgetAnimation* replacement_)
        : animation(animation_), replacement(replacement_)
    {
    }
    WidgetAnimation* animation = nullptr;
    // The animation that replaced it, or null when it ran to its end.
    WidgetAnimation* replacement = nullptr;
};

} // namespace oru::gui
