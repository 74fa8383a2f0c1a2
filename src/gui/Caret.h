#pragma once
// The blinking text cursor of the line-edit pane: a thin child that the pane moves to the caret
// position and activates while it has the focus; while active it is shown and hidden every 0.6 s.

#include "gui/Widget.h"
#include "gui/IGenericViewport.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::gui {

class Caret : public Widget
{
public:
    // Inactive and hidden.
    explicit Caret(const ColorRGBAf& color);
    // Cancels the pending blink step.
    ~Caret() override;

    // Hides the caret at once and restarts the blinking (without fading) when active.
    void setActive(bool active);
    bool isActive() const { return _active; }
    const ColorRGBAf& color() const { return _color; }
    void setColor(const ColorRGBAf& color);
    bool isBlinkPending() const;

    // A vertical line as wide as the widget.
    void paint(Canvas& canvas) override;

    static constexpr double BlinkInterval = 0.6;

private:
    void blink(bool animate);
    void cancelBlink();

    ColorRGBAf _color;
    bool _active = false;
    TimerHandle _blinkTimer;
};

} // namespace oru::gui
