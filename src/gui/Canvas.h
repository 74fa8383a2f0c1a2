#pragma once
// The drawing surface every widget, style drawer, font and image view paints through. The base keeps
// the clip rectangle and colour factor with their stacks, the blend mode and the shader, and composes
// outlines, circles, rounded rectangles, anti-aliased and non-convex fills, text and tiled images from
// a few primitives that each implementation supplies. Each implementation keeps its own transform stack.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::imaging {
class Image;
class ImageTile;
template <class T, int C> class ImageData;
} // namespace oru::imaging

namespace oru::gpu {
class Shader;
}

namespace oru::gui {

class Font;
class XRect;

using CanvasPoints = std::vector<GuiVec2>;
using CanvasColors = std::vector<ColorRGBAf>;
using RGBA8ImageData = imaging::ImageData<std::uint8_t, 4>;

struct TextStyle
{
    util::SharedPtr<Font> font; // must not be null
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    // Style-sheet flags: 1 left, 2 right, 4 top, 8 bottom; 3 and 12 centre on their axis.
    unsigned alignment = 5;

    TextStyle() = default;
    TextStyle(util::SharedPtr<Font> f, const ColorRGBAf& c, unsigned a = 5)
        : font(std::move(f)), color(c), alignment(a)
    {
    }
};

struct LineStyle
{
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    double width = 1.0; // canvas units
    // Low 16 bits: the on/off pattern. Stippling only when pattern and factor are both not 0.
    std::uint32_t stipplePattern = 0;
    std::uint32_t stippleFactor = 0;

    LineStyle() = default;
    LineStyle(const ColorRGBAf& c, double w = 1.0, std::uint32_t pattern = 0, std::uint32_t factor = 0)
        : color(c), width(w), stipplePattern(pattern), stippleFactor(factor)
    {
    }
    bool stippled() const { return stipplePattern != 0 && stippleFactor != 0; }
};

// Multipliers per corner; white everywhere leaves an image unchanged. One colour fills all four.
struct CornerColors
{
    ColorRGBAf topLeft{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf topRight{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf bottomLeft{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf bottomRight{1.0f, 1.0f, 1.0f, 1.0f};

    CornerColors() = default;
    CornerColors(const ColorRGBAf& c) : topLeft(c), topRight(c), bottomLeft(c), bottomRight(c) {}
    CornerColors(const ColorRGBAf& tl, const ColorRGBAf& tr, const ColorRGBAf& bl, const ColorRGBAf& br)
        : topLeft(tl), topRight(tr), bottomLeft(bl), bottomRight(br)
    {
    }
    bool uniform() const { return topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight; }
    friend bool operator==(const CornerColors& a, const CornerColors& b)
    {
        return a.topLeft == b.topLeft && a.topRight == b.topRight && a.bottomLeft == b.bottomLeft &&
               a.bottomRight == b.bottomRight;
    }
};

// Filled by the caller, then handed to Canvas::drawPolygon.
struct CanvasPolygon
{
    CanvasPoints points; // canvas coordinates, in order around the outline
    bool convex = true;
    bool antialiased = true;
    bool filled = true; // false: outline only
    LineStyle lineStyle;
    util::SharedPtr<imaging::Image> image;
    // Image coordinates normalised to 0..1 -> canvas coordinates from the points' minimum corner.
    GuiTransform imageTransform;
    bool fastFallback = true; // draw with the tiles at hand, never wait
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    CanvasColors pointColors; // empty or one per point; replaces color, multiplies the image
    std::vector<bool> linesAA; // empty or one per edge (point i to i + 1): only set edges get a fringe
};

class Canvas
{
public:
    Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The new clip is the intersection with r; an empty one becomes (0, 0, 0, 0).
    void pushClipRect(const Recti& r);
    void popClipRect();
    // Multiplies the current factor channel by channel.
    void pushColorFactor(const ColorRGBAf& c);
    void popColorFactor();

    const Recti& clippingRect() const { return _clipRect; }
    const ColorRGBAf& colorFactor() const { return _colorFactor; }
    int blendMode() const { return _blendMode; }
    const util::SharedPtr<gpu::Shader>& shader() const { return _shader; }
    double resolutionScale() const { return _resolutionScale; }
    // Device pixels per canvas unit of the surface.
    void setResolutionScale(double scale);

    virtual ~Canvas();
    // Empties the stacks: clip (0, 0, 0, 0), colour factor (1, 1, 1, 1), blend mode 1, no shader.
    virtual void reset();
    // Width and height of the surface in device pixels.
    virtual GuiVec2 size() const = 0;
    // Readies a tile for this kind of canvas before the paint that draws it, e.g. as it arrives
    // (the GL canvas uploads its texture); null where drawing needs nothing done beforehand.
    using TilePreparer = void (*)(const util::SharedPtr<imaging::ImageTile>&);
    virtual TilePreparer tilePreparer() const { return nullptr; }
    // The new current transform is current x t.
    virtual void pushTransform(const GuiTransform& t) = 0;
    virtual void popTransform() = 0;
    virtual GuiTransform transform() const = 0;
    // Fills the clip rectangle with the colour as it is (no colour factor, no blending).
    virtual void clear(const ColorRGBAf& color) = 0;
    // Device pixels, not transformed; implementations also apply it.
    virtual void setClipRect(const Recti& r);
    virtual void setBlendMode(int mode);
    virtual void setShader(const util::SharedPtr<gpu::Shader>& shader);
    // Device pixels into an RGBA8 image; only canvases that can read back support it.
    virtual void readPixels(const Recti& rect, const util::SharedPtr<RGBA8ImageData>& target);
    // Consecutive index triples.
    virtual void drawTriangles(const std::vector<int>& indices, const CanvasPoints& points,
                               const ColorRGBAf& color) = 0;
    // edgeFlags: sides with an anti-aliased fringe, 1 left, 2 right, 4 top, 8 bottom; 0 draws tile by tile.
    virtual void drawImage(const GuiRect& rect, const CornerColors& colors, unsigned edgeFlags,
                           const util::SharedPtr<imaging::Image>& image, bool fastFallback, int filter);
    virtual void drawRect(const GuiRect& rect, const LineStyle& style);
    // source: pixels of the tile; filter 1: sampled linearly.
    virtual void drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source,
                          const GuiRect& target, const CornerColors& colors, int filter) = 0;
    virtual void drawPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                             const GuiTransform& imageTransform, bool fastFallback, const CanvasColors& pointColors,
                             bool antialiased);
    virtual void fillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color);
    // Closed outline.
    virtual void drawPolygonOutline(const CanvasPoints& points, const LineStyle& style) = 0;
    virtual void drawPolygon(const CanvasPolygon& polygon);
    // Any simple polygon, not anti-aliased.
    virtual void fillPolygon(const CanvasPoints& points, const ColorRGBAf& color);
    virtual void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) = 0;
    // Open line through the points.
    virtual void drawPolyline(const CanvasPoints& points, const LineStyle& style);
    virtual void drawText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style,
                          int wrapMode);
    virtual void drawText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style);
    virtual void drawText(const GuiVec2& point, const text::FastString32& text, const TextStyle& style);
    virtual void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode);
    virtual void drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style);
    virtual void drawText(const GuiVec2& point, const text::FastString& text, const TextStyle& style);
    virtual void fillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color);
    virtual void drawCircle(const GuiVec2& center, double radius, const LineStyle& style);
    virtual void drawRoundedRect(const GuiRect& rect, double radius, const LineStyle& style);
    virtual void fillRoundedRect(const GuiRect& rect, double radius, const util::SharedPtr<imaging::Image>& image,
                                 const GuiTransform& imageTransform);
    virtual void fillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color);
    // The nine-piece frame image draws itself into the rectangle at the scale.
    virtual void drawXRect(const XRect& xrect, const GuiRect& rect, double scale);
    // Each corner with its colour, interpolated between them.
    virtual void fillRect(const GuiRect& rect, const CornerColors& colors) = 0;
    virtual void drawImageTiles(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect,
                                bool drawOutdated, const CornerColors& colors, int filter);
    virtual void drawImageAntialiased(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect,
                                      bool fastFallback, const CornerColors& colors, unsigned edgeFlags);
    // A convex polygon with the image (may be null) and per-point colours (may be empty, else taken
    // as they are); without point colours the colour factor is the colour.
    virtual void drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                     const GuiTransform& imageTransform, bool fastFallback,
                                     const CanvasColors& pointColors) = 0;
    virtual void doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color) = 0;
    virtual void fillPolygonAntialiased(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                        const GuiTransform& imageTransform, bool fastFallback,
                                        const CanvasColors& pointColors, const std::vector<bool>& linesAA);
    virtual void doFillPolygon(const CanvasPoints& points, const ColorRGBAf& color);
    virtual void doFillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color);
    virtual void doFillRoundedRect(const GuiRect& rect, double radius, const util::SharedPtr<imaging::Image>& image,
                                   const GuiTransform& imageTransform);
    virtual void doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color);

    // Shape outlines in canvas coordinates.
    static CanvasPoints ellipsePolygon(const GuiRect& rect, double scale);
    static CanvasPoints roundedRectPolygon(const GuiRect& rect, double radius, double scale);
    // The mean of the current transform's two scale factors.
    double meanTransformScale() const;

protected:
    Recti _clipRect;
    ColorRGBAf _colorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<Recti> _clipStack;
    std::vector<ColorRGBAf> _colorFactorStack;
    int _blendMode = 1;
    util::SharedPtr<gpu::Shader> _shader;
    double _resolutionScale = 1.0;

private:
    // Tile references and versions of the tiled image path, kept between calls.
    struct TileScratch;
    std::unique_ptr<TileScratch> _tileScratch;
};

} // namespace oru::gui
