#pragma once
// The software canvas of windows that draw without OpenGL (safe mode): it paints on the CPU into a
// 32-bit surface of words 0xAARRGGBB (bytes blue, green, red, alpha in memory, the layout of an
// X image of depth 24 or 32), compositing non-premultiplied colours source over. It has no blend
// modes, no shaders and no anti-aliased or textured polygons (those report an assertion and draw
// nothing); fills, lines and outlines are anti-aliased, transforms keep their affine part with
// translations on whole pixels, tiles are copied 1:1 or scaled nearest neighbour with hard edges,
// text goes through glyph images.

#include "gui/Canvas.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {

class CanvasGDI : public Canvas
{
public:
    CanvasGDI();
    ~CanvasGDI() override;

    // Binds the canvas to a surface of width x height words, rows `stride` words apart (the caller
    // keeps it alive). The clip is reset to the whole surface on every call; null detaches.
    void attachDC(std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride);
    // After each paint pass; nothing to flush.
    void endPaint();
    std::uint32_t* surfacePixels() const { return _pixels; }
    std::ptrdiff_t surfaceStride() const { return _stride; }

    void reset() override;
    GuiVec2 size() const override;
    void pushTransform(const GuiTransform& t) override;
    void popTransform() override;
    GuiTransform transform() const override;
    void clear(const ColorRGBAf& color) override;
    void setClipRect(const Recti& r) override;
    // Stored only: drawing always composites source over.
    void setBlendMode(int mode) override;
    void drawTriangles(const std::vector<int>& indices, const CanvasPoints& points, const ColorRGBAf& color) override;
    void drawRect(const GuiRect& rect, const LineStyle& style) override;
    void drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source, const GuiRect& target,
                  const CornerColors& colors, int filter) override;
    void drawPolygonOutline(const CanvasPoints& points, const LineStyle& style) override;
    void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) override;
    // Every UTF-8 text goes through the line layout: the rectangle variant with wrap mode 0, the
    // point variant with the empty rectangle at the point.
    void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode) override;
    void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style) override;
    void drawText(const GuiVec2& point, const text::FastString& text, const TextStyle& style) override;
    using Canvas::drawText;
    // One colour: the top-left corner's, times the colour factor.
    void fillRect(const GuiRect& rect, const CornerColors& colors) override;
    void drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                             const GuiTransform& imageTransform, bool fastFallback,
                             const CanvasColors& pointColors) override;
    void doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color) override;
    // Shapes fill through the scanline filler, which covers their edges itself: the base would
    // build them from triangles and textured fringes, which this canvas does not draw. A flat
    // smoothed polygon is filled directly for the same reason.
    void fillPolygonAntialiased(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                const GuiTransform& imageTransform, bool fastFallback,
                                const CanvasColors& pointColors, const std::vector<bool>& linesAA) override;
    void doFillPolygon(const CanvasPoints& points, const ColorRGBAf& color) override;
    void doFillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color) override;
    void doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color) override;

    // Colour words: components x 255 rounded half away from zero (clearing) or truncated (pens,
    // brushes).
    static std::uint32_t argbRounded(const ColorRGBAf& c);
    static std::uint32_t argbTruncated(const ColorRGBAf& c);
    // The surface's affine matrix (m11, m12, m21, m22, dx, dy) for a transform: the projective row
    // is dropped and the translation lands on whole pixels, floor(t + 0.5).
    struct WorldMatrix
    {
        double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, dx = 0.0, dy = 0.0;
        GuiVec2 map(GuiVec2 p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    };
    static WorldMatrix worldMatrix(const GuiTransform& t);

    // Source over of a non-premultiplied ARGB word onto a non-premultiplied surface word.
    static std::uint32_t blendOver(std::uint32_t dst, std::uint32_t src);

private:
    // Device polygons; each row's pixels whose centres lie inside (even-odd or non-zero winding) are
    // handed on as spans [x0, x1), already clipped.
    using Contours = std::vector<std::vector<GuiVec2>>;
    template <class SpanFn> void forEachSpan(const Contours& contours, bool nonZero, SpanFn&& span) const;
    // Anti-aliased: the colour's alpha times each pixel's covered share.
    void fillDevice(const Contours& contours, bool nonZero, std::uint32_t argb);
    // Open or closed path of the given canvas width, at least one device pixel wide.
    void strokePath(const CanvasPoints& points, bool closed, const LineStyle& style);
    void blendSpan(int y, int x0, int x1, std::uint32_t argb);

    std::uint32_t* _pixels = nullptr;
    std::ptrdiff_t _stride = 0;
    int _width = 1;
    int _height = 1;
    // Where drawing may land: the clip rectangle within the surface.
    Recti _deviceClip;
    GuiTransform _transform;
    std::vector<GuiTransform> _transformStack;
    WorldMatrix _world;
    // Edge table and coverage row, kept between calls.
    struct Scratch;
    std::unique_ptr<Scratch> _scratch;
};

} // namespace oru::gui
