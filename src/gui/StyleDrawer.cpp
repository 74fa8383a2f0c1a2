/*
 * Pairs each push on the canvas with a pop in the destructor, so scopes must nest like the canvas
 * stacks.
 */
#include "gui/StyleDrawer.h"

#include "gui/Canvas.h"
#include "gui/XmlStyle.h"

namespace oru::gui {

Drawer::~Drawer() = default;

GuiVec2 Drawer::sizeHint(const GuiVec2& available, const text::FastString&) const { return available; }

DevicePixelFrame::DevicePixelFrame(Canvas& canvas, bool active) : _canvas(canvas), _active(active)
{
    if (!_active)
        return;
    _scale = canvas.transform().scale();
    // At scale (2, 2) this pushes a factor of 0.5, so one unit becomes one device pixel.
    canvas.pushTransform(GuiTransform(1.0 / _scale.x, 0.0, 0.0, 1.0 / _scale.y, GuiVec2(0.0, 0.0)));
}

DevicePixelFrame::~DevicePixelFrame()
{
    if (_active)
        _canvas.popTransform();
}

// The debug switch is read once, so the pop matches the push.
RetinaErrorHighlight::RetinaErrorHighlight(Canvas& canvas, bool missingDoubleDensity)
    : _canvas(canvas), _active(missingDoubleDensity && XmlStyle::drawRetinaError())
{
    if (_active)
        canvas.pushColorFactor(ColorRGBAf(1.0f, 0.411f, 0.705f, 1.0f));
}

RetinaErrorHighlight::~RetinaErrorHighlight()
{
    if (_active)
        _canvas.popColorFactor();
}

} // namespace oru::gui
