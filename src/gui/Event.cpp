#include "gui/Event.h"

#include "gui/Cursor.h"
#include "gui/GuiTransform.h"

namespace oru::gui {

Event::~Event() = default;

Cursor::~Cursor() = default;

MouseEvent& MouseEvent::mapped(const GuiTransform& t)
{
    position = t.map(position);
    secondPosition = t.map(secondPosition);
    return *this;
}

MouseButtonEvent& MouseButtonEvent::mapped(const GuiTransform& t)
{
    MouseEvent::mapped(t);
    return *this;
}

MouseWheelEvent& MouseWheelEvent::mapped(const GuiTransform& t)
{
    MouseEvent::mapped(t);
    return *this;
}

DragEvent& DragEvent::mapped(const GuiTransform& t)
{
    position = t.map(position);
    return *this;
}

} // namespace oru::gui
