#pragma once
// The drawing surface every widget paints through. The base keeps the clip rectangle and the colour
// factor with their stacks; each implementation keeps its transform stack and draws. The drawing
// layer widens this class with its further operations.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"

#include <vector>

namespace oru::gui {

class Canvas
{
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas();

    // Empties the stacks: clip (0, 0, 0, 0), colour factor (1, 1, 1, 1).
    virtual void reset();
    // Width and height of the surface in device pixels.
    virtual GuiVec2 size() const = 0;
    // The new current transform is current x t.
    virtual void pushTransform(const GuiTransform& t) = 0;
    virtual void popTransform() = 0;
    virtual GuiTransform transform() const = 0;
    // Fills the clip rectangle with the colour as it is (no colour factor, no blending).
    virtual void clear(const ColorRGBAf& color) = 0;
    // Device pixels, not transformed; implementations also apply it.
    virtual void setClipRect(const Recti& r);
    // Fills the rectangle, in canvas coordinates, with one colour tinted by the colour factor.
    virtual void fillRect(const GuiRect& r, const ColorRGBAf& color) = 0;

    // The new clip is the intersection with r; an empty one becomes (0, 0, 0, 0).
    void pushClipRect(const Recti& r);
    void popClipRect();
    // Multiplies the current factor channel by channel.
    void pushColorFactor(const ColorRGBAf& c);
    void popColorFactor();

    const Recti& clippingRect() const { return _clipRect; }
    const ColorRGBAf& colorFactor() const { return _colorFactor; }

protected:
    Recti _clipRect;
    ColorRGBAf _colorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<Recti> _clipStack;
    std::vector<ColorRGBAf> _colorFactorStack;
};

} // namespace oru::gui
