#include "gui/Canvas.h"

#include "assert/Assert.h"

#include <algorithm>

namespace oru::gui {

Canvas::~Canvas() = default;

void Canvas::reset()
{
    _clipStack.clear();
    _colorFactorStack.clear();
    _clipRect = Recti();
    _colorFactor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

void Canvas::setClipRect(const Recti& r)
{
    _clipRect = r;
}

void Canvas::pushClipRect(const Recti& r)
{
    _clipStack.push_back(_clipRect);
    Recti c = _clipRect & r;
    if (c.empty())
        c = Recti();
    setClipRect(c);
}

void Canvas::popClipRect()
{
    if (!ORU_VERIFY(!_clipStack.empty()))
        return;
    const Recti r = _clipStack.back();
    _clipStack.pop_back();
    setClipRect(r);
}

void Canvas::pushColorFactor(const ColorRGBAf& c)
{
    _colorFactorStack.push_back(_colorFactor);
    _colorFactor = _colorFactor * c;
}

void Canvas::popColorFactor()
{
    if (!ORU_VERIFY(!_colorFactorStack.empty()))
        return;
    _colorFactor = _colorFactorStack.back();
    _colorFactorStack.pop_back();
}

} // namespace oru::gui
