// Drawing of the glyph-cache fonts: one textured rectangle per glyph, placed on whole device pixels.

#include "gpu/Renderer.h"
#include "gui/Canvas.h"
#include "gui/FontSingleGlyph.h"
#include "imaging/Image.h"
#include "text/Utf.h"

#include <cmath>

namespace oru::gui {

using text::FastString32;

namespace {

// Drawer blend modes of the glyph passes.
constexpr int BlendPremultiplied = 4;
constexpr int BlendDarkenByCoverage = 6;
constexpr int BlendAddCoverage = 7;

// Saves the canvas's blend mode and colour factor for one glyph and puts them back.
class GlyphState
{
public:
    GlyphState(Canvas& canvas, int blendMode, const ColorRGBAf& color)
        : _canvas(canvas), _saved(canvas.blendMode())
    {
        _canvas.setBlendMode(blendMode);
        _canvas.pushColorFactor(color);
    }
    ~GlyphState()
    {
        _canvas.popColorFactor();
        _canvas.setBlendMode(_saved);
    }

private:
    Canvas& _canvas;
    int _saved;
};

} // namespace

void FontSingleGlyph::drawText(Canvas& canvas, const GuiVec2& position, const FastString32& text,
                               const ColorRGBAf& color, int)
{
    const auto r = gpu::renderer();
    const int features = r ? r->getSystemInfo() : 0;

    // The baseline falls on a whole device pixel; x keeps its fraction for the sub-pixel glyphs.
    const GuiTransform t = canvas.transform();
    GuiVec2 device = t.map(position);
    device.y = std::floor(device.y + 0.5);
    const GuiVec2 start = t.inverted().map(device);

    const float e = canvas.colorFactor().a * color.a;
    const ColorRGBAf drawing(e * color.r, e * color.g, e * color.b, e);
    const int both = gpu::Renderer::BlendFunctionSeparateBit | gpu::Renderer::BlendColorBit;
    if ((features & both) == both) {
        // Per-channel coverage: darken the destination by each channel's coverage, then add the colour.
        drawGlyphs(canvas, start, text, BlendDarkenByCoverage, ColorRGBAf(e, e, e, 0.0f));
        drawGlyphs(canvas, start, text, BlendAddCoverage, drawing);
    } else {
        drawGlyphs(canvas, start, text, BlendPremultiplied, drawing);
    }
}

void FontSingleGlyph::drawGlyphs(Canvas& canvas, const GuiVec2& position, const FastString32& text,
                                 int blendMode, const ColorRGBAf& color)
{
    if (text.empty())
        return;
    const GuiTransform t = canvas.transform();
    const GuiTransform inverse = t.inverted();
    const CornerColors white;

    const GlyphCallback onGlyph = [&](std::uint64_t, const FastString32& cluster, const GuiVec2& pen,
                                      const Glyph::Ptr&) {
        GuiVec2 p = t.map(pen);
        const double f = p.x - std::floor(p.x);
        p.x = std::floor(p.x);
        const Glyph::Ptr g = glyph(cluster, f);
        if (!g)
            return;
        const GlyphInfo& info = g->info;
        const GuiVec2 d0(p.x + info.offsetX, p.y - info.offsetY);
        const GuiVec2 d1(d0.x + info.width, d0.y + info.height);
        const GuiRect rect(inverse.map(d0), inverse.map(d1));
        GlyphState state(canvas, blendMode, color);
        const util::SharedPtr<imaging::Image> image = g->image();
        if (image) {
            // The colour factor alone colours the white coverage.
            canvas.drawImageTiles(image, rect, false, white, 1);
        } else {
            canvas.pushColorFactor(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f));
            canvas.drawImage(rect, white, 15, util::SharedPtr<imaging::Image>(), false, 1);
            canvas.popColorFactor();
        }
    };

    if (!(_flags & FontUnderline)) {
        layout(text, onGlyph, position);
        return;
    }
    const double thickness = std::floor(_underlineThickness + 0.5);
    const LineCallback onLine = [&](const GuiVec2& from, const GuiVec2& to) {
        GuiVec2 a = t.map(from);
        GuiVec2 b = t.map(to);
        a.y += underlinePosition();
        b.y += underlinePosition();
        // An odd thickness lies on a pixel centre, an even one on a pixel edge.
        const double odd = std::fmod(thickness, 2.0);
        const double h = (odd > 0.0 && odd <= 1.0) ? 0.5 : 0.0;
        a.y = std::floor(a.y - h + 0.5) + h;
        b.y = std::floor(b.y - h + 0.5) + h;
        const int saved = canvas.blendMode();
        canvas.setBlendMode(blendMode);
        canvas.drawLine(inverse.map(a), inverse.map(b),
                        LineStyle(color, thickness / canvas.resolutionScale()));
        canvas.setBlendMode(saved);
    };
    layout(text, onGlyph, position, &onLine);
}

void FontSingleGlyph::drawTextInRect(Canvas& canvas, const GuiRect& rect, const FastString32& text,
                                     const ColorRGBAf& color, int alignment)
{
    drawText(canvas, alignedPosition(rect, text, alignment), text, color, alignment);
}

} // namespace oru::gui
