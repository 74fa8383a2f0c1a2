/*
 * Pairs a left press with a left release inside clickableArea() and emits clicked once for the
 * two, with _pressed carrying the state between the handlers.
 */
#include "plugin/common/gui/Clickable.h"

#include "gui/Event.h"

namespace oru::plugin_common {

Clickable::Clickable() = default;

Clickable::~Clickable() = default;

bool Clickable::handleButtonDown(const gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft)
        return false;
    _pressed = true;
    return true;
}

bool Clickable::handleButtonUp(const gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft || !_pressed)
        return false;
    const gui::GuiRect area = clickableArea();
    const gui::GuiVec2 p = e.position;
    // For an area from 0 to 10, position 0 counts and 10 does not.
    if (p.x < area.mins.x || p.x >= area.maxs.x || p.y < area.mins.y || p.y >= area.maxs.y)
        return false;
    _pressed = false;
    clicked.emit();
    return true;
}

} // namespace oru::plugin_common
