#pragma once
// Mix-in for widgets that report a left press and release inside an area as one click. The click
// is always queued to the GUI thread, so its slots run after the button-up handler has returned.

#include "gui/AutoSignal.h"
#include "gui/GuiGeometry.h"

namespace oru::gui {
struct MouseButtonEvent;
}

namespace oru::plugin_common {

class Clickable
{
public:
    Clickable();
    Clickable(const Clickable&) = delete;
    Clickable& operator=(const Clickable&) = delete;
    virtual ~Clickable();

    // In widget coordinates; a release counts inside the half-open rectangle.
    virtual gui::GuiRect clickableArea() const = 0;

    bool handleButtonDown(const gui::MouseButtonEvent& e);
    bool handleButtonUp(const gui::MouseButtonEvent& e);
    bool isPressed() const { return _pressed; }

    gui::AutoSignal<> clicked{gui::AutoSignal<>::Queued};

private:
    bool _pressed = false;
};

} // namespace oru::plugin_common
