/*
 * Turns high-level drawing calls into the primitives a concrete canvas implements. Shapes become
 * point lists first and then go on as outlines, textured polygons or anti-aliased fills; simple
 * polygons are triangulated. Text is handed to the font, after layoutText where it wraps, and
 * images are cut into tiles that each get their share of the target rectangle and corner colours.
 * The clip rectangle and colour factor are current values backed by stacks of saved ones, so each
 * push needs a matching pop.
 */
#include "gui/Canvas.h"

#include "assert/Assert.h"
#include "gpu/Shader.h"
#include "gui/Font.h"
#include "gui/PolygonFill.h"
#include "gui/TextLayout.h"
#include "gui/XRect.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/TileGrid.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

// The header only declares this type, which keeps the tile grid headers out of it. The definition
// has to precede the constructor and destructor, because unique_ptr needs the complete type there.
struct Canvas::TileScratch
{
    imaging::ImageTileGrid tiles;
    imaging::TileVersionGrid versions;
};

namespace {

constexpr double Pi = 3.14159265358979323846;

ColorRGBAf lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

// Bilinear: first down the left and right edges, then across.
ColorRGBAf cornerMix(const CornerColors& c, double u, double v)
{
    const ColorRGBAf left = lerp(c.topLeft, c.bottomLeft, float(v));
    const ColorRGBAf right = lerp(c.topRight, c.bottomRight, float(v));
    return lerp(left, right, float(u));
}

CanvasColors uniformColors(size_t n, const ColorRGBAf& c)
{
    return CanvasColors(n, c);
}

} // namespace

Canvas::Canvas() : _tileScratch(std::make_unique<TileScratch>()) {}

Canvas::~Canvas() = default;

// Fields are assigned directly, so overrides of the virtual setters do not run here. The
// resolution scale keeps its value. As pushClipRect can only narrow the clip, setClipRect has to
// give it an area again before clipped drawing.
void Canvas::reset()
{
    _clipStack.clear();
    _colorFactorStack.clear();
    _clipRect = Recti();
    _blendMode = 1;
    _shader = nullptr;
    _colorFactor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

void Canvas::setResolutionScale(double scale)
{
    if (scale != _resolutionScale)
        _resolutionScale = scale;
}

void Canvas::setClipRect(const Recti& r)
{
    _clipRect = r;
}

void Canvas::setBlendMode(int mode)
{
    _blendMode = mode;
}

void Canvas::setShader(const util::SharedPtr<gpu::Shader>& shader)
{
    _shader = shader;
}

void Canvas::readPixels(const Recti&, const util::SharedPtr<RGBA8ImageData>&)
{
    // The base has no pixels to read; a canvas that can read back overrides this.
    ORU_ASSERT(false);
}

void Canvas::pushClipRect(const Recti& r)
{
    // The old clip is saved as it was, so a pop restores it even after an empty intersection.
    // Pushing (80, 80)-(150, 150) onto (0, 0)-(100, 100) leaves (80, 80)-(100, 100).
    _clipStack.push_back(_clipRect);
    Recti c = _clipRect & r;
    // Whatever form an empty intersection takes, implementations get to see just this one.
    if (c.empty())
        c = Recti();
    // Goes through the virtual setter so that the implementation applies the new clip as well.
    setClipRect(c);
}

void Canvas::popClipRect()
{
    if (!ORU_VERIFY(!_clipStack.empty()))
        return;
    // Copied by value, since pop_back destroys the stacked element.
    const Recti r = _clipStack.back();
    _clipStack.pop_back();
    setClipRect(r);
}

void Canvas::pushColorFactor(const ColorRGBAf& c)
{
    _colorFactorStack.push_back(_colorFactor);
    // Factors nest by multiplication: alpha 0.5 inside alpha 0.5 gives 0.25. Popping restores the
    // saved value instead of dividing, so a factor of 0 can be undone too.
    _colorFactor = _colorFactor * c;
}

void Canvas::popColorFactor()
{
    if (!ORU_VERIFY(!_colorFactorStack.empty()))
        return;
    _colorFactor = _colorFactorStack.back();
    _colorFactorStack.pop_back();
}

// ---- shapes

CanvasPoints Canvas::ellipsePolygon(const GuiRect& rect, double scale)
{
    const double w = rect.width(), h = rect.height();
    const double d = std::sqrt(w * w + h * h);
    // The point count grows with the diagonal: a 6 x 8 rectangle has diagonal 10, and at scale 1
    // ceil(31.4) gives 32 points. The limits leave tiny ellipses at least 4 points and large ones
    // at most 80.
    const int n = int(std::clamp(std::ceil(d * Pi * scale), 4.0, 80.0));
    const GuiVec2 c((rect.mins.x + rect.maxs.x) * 0.5, (rect.mins.y + rect.maxs.y) * 0.5);
    CanvasPoints out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Dividing by n rather than n - 1 stops the last point one step short of the first, so the
        // closed outline has no duplicate point.
        const double a = 2.0 * Pi * i / n;
        out[size_t(i)] = GuiVec2(c.x + w * 0.5 * std::cos(a), c.y + h * 0.5 * std::sin(a));
    }
    return out;
}

CanvasPoints Canvas::roundedRectPolygon(const GuiRect& rect, double r, double scale)
{
    const double x0 = rect.mins.x, y0 = rect.mins.y, x1 = rect.maxs.x, y1 = rect.maxs.y;
    // With a radius of practically 0 each arc would collapse into repeated points, so the four
    // corners are returned directly. They run in the same order as the arcs below: top-left,
    // bottom-left, bottom-right, top-right.
    if (std::fabs(r) < 2.220446049250313e-16)
        return {GuiVec2(x0, y0), GuiVec2(x0, y1), GuiVec2(x1, y1), GuiVec2(x1, y0)};
    // Points per corner: radius 10 at scale 1 gives ceil(15.7) = 16, so 64 for the whole outline.
    const int m = int(std::clamp(std::ceil(r * Pi / 2 * scale), 1.0, 20.0));
    // Offsets from a corner's arc centre, running from the horizontal to the vertical radius.
    std::vector<GuiVec2> arc(static_cast<size_t>(m));
    // m points span m - 1 steps. The test avoids a division by 0 when m is 1, where the arc
    // consists of its end point alone.
    const double t = m > 1 ? (Pi / 2) / (m - 1) : 0.0;
    for (int k = 0; k + 1 < m; ++k)
        arc[size_t(k)] = GuiVec2(r * std::cos(k * t), r * std::sin(k * t));
    // Set exactly, because the cosine of a rounded Pi / 2 is not quite 0 and the arc would miss
    // the straight side by a trace.
    arc[size_t(m - 1)] = GuiVec2(0, r);

    CanvasPoints out;
    out.reserve(size_t(4 * m));
    // Top-left: (x0 + r, y0) to (x0, y0 + r).
    for (const GuiVec2& o : arc)
        out.emplace_back(x0 + r - o.y, y0 + r - o.x);
    // Bottom-left: (x0, y1 - r) to (x0 + r, y1).
    for (const GuiVec2& o : arc)
        out.emplace_back(x0 + r - o.x, y1 - r + o.y);
    // Bottom-right: (x1 - r, y1) to (x1, y1 - r).
    for (const GuiVec2& o : arc)
        out.emplace_back(x1 - r + o.y, y1 - r + o.x);
    // Top-right: (x1, y0 + r) to (x1 - r, y0).
    for (const GuiVec2& o : arc)
        out.emplace_back(x1 - r + o.x, y0 + r - o.y);
    return out;
}

double Canvas::meanTransformScale() const
{
    // One number stands for both axes: scales of 2 and 4 count as 3.
    const GuiVec2 s = transform().scale();
    return (s.x + s.y) * 0.5;
}

// ---- composite operations

void Canvas::drawImage(const GuiRect& rect, const CornerColors& colors, unsigned edgeFlags,
                       const util::SharedPtr<imaging::Image>& image, bool fastFallback, int filter)
{
    if (edgeFlags == 0)
        drawImageTiles(image, rect, fastFallback, colors, filter);
    else
        drawImageAntialiased(image, rect, fastFallback, colors, edgeFlags);
}

void Canvas::drawRect(const GuiRect& rect, const LineStyle& style)
{
    const GuiVec2 a(rect.mins.x, rect.mins.y), b(rect.mins.x, rect.maxs.y), c(rect.maxs.x, rect.maxs.y),
        d(rect.maxs.x, rect.mins.y);
    drawLine(a, b, style);
    drawLine(b, c, style);
    drawLine(c, d, style);
    drawLine(d, a, style);
}

void Canvas::drawPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                         const GuiTransform& imageTransform, bool fastFallback, const CanvasColors& pointColors,
                         bool antialiased)
{
    if (antialiased)
        fillPolygonAntialiased(points, image, imageTransform, fastFallback, pointColors, {});
    else
        drawTexturedPolygon(points, image, imageTransform, fastFallback, pointColors);
}

void Canvas::fillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    doFillConvexPolygon(points, color);
}

void Canvas::drawPolygon(const CanvasPolygon& p)
{
    // The order of the tests decides which fields matter. An outline uses just the points and line
    // style, an anti-aliased fill receives the whole polygon, and the plain colour serves the last
    // branch, where there is neither an image nor point colours.
    if (!p.filled)
        drawPolygonOutline(p.points, p.lineStyle);
    else if (p.antialiased)
        fillAntialiased(*this, p);
    else if (p.image || !p.pointColors.empty())
        drawTexturedPolygon(p.points, p.image, p.imageTransform, p.fastFallback, p.pointColors);
    else
        doFillConvexPolygon(p.points, p.color);
}

void Canvas::fillPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    doFillPolygon(points, color);
}

void Canvas::drawPolyline(const CanvasPoints& points, const LineStyle& style)
{
    // n points make n - 1 segments; an empty list or a single point draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
        drawLine(points[i - 1], points[i], style);
}

// Lines of laid-out text are placed by the layout; each is drawn left and top in its own rectangle.
constexpr int LineAlignment = AlignLeft | AlignTop;

void Canvas::drawText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style, int wrapMode)
{
    if (!ORU_VERIFY(style.font))
        return;
    std::vector<TextLine32> lines;
    // The layout fills one rectangle and text per line, which is why the style's own alignment is
    // not passed to the font again below.
    layoutText(rect, text, style, wrapMode, lines);
    for (const TextLine32& line : lines)
        style.font->drawTextInRect(*this, line.first, line.second, style.color, LineAlignment);
}

void Canvas::drawText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style)
{
    // Without a wrap mode the text reaches the font in one piece, and the style's alignment places
    // it in the rectangle.
    if (ORU_VERIFY(style.font))
        style.font->drawTextInRect(*this, rect, text, style.color, int(style.alignment));
}

void Canvas::drawText(const GuiVec2& point, const text::FastString32& text, const TextStyle& style)
{
    if (ORU_VERIFY(style.font))
        style.font->drawText(*this, point, text, style.color, int(style.alignment));
}

void Canvas::drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode)
{
    if (!ORU_VERIFY(style.font))
        return;
    std::vector<TextLine> lines;
    layoutText(rect, text, style, wrapMode, lines);
    for (const TextLine& line : lines)
        style.font->drawTextInRect(*this, line.first, line.second, style.color, LineAlignment);
}

void Canvas::drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style)
{
    if (ORU_VERIFY(style.font))
        style.font->drawTextInRect(*this, rect, text, style.color, int(style.alignment));
}

void Canvas::drawText(const GuiVec2& point, const text::FastString& text, const TextStyle& style)
{
    if (ORU_VERIFY(style.font))
        style.font->drawText(*this, point, text, style.color, int(style.alignment));
}

void Canvas::fillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color)
{
    doFillCircle(center, radius, color);
}

void Canvas::drawCircle(const GuiVec2& center, double radius, const LineStyle& style)
{
    const GuiRect r(GuiVec2(center.x - radius, center.y - radius), GuiVec2(center.x + radius, center.y + radius));
    // Scale 1 makes the point count depend on the radius in canvas units, whatever the transform:
    // radius 5 has a bounding diagonal of 14.14 and gets 45 points.
    drawPolygonOutline(ellipsePolygon(r, 1.0), style);
}

void Canvas::drawRoundedRect(const GuiRect& rect, double radius, const LineStyle& style)
{
    // The transform's scale goes into the point count, so a magnified outline gets more points per
    // corner, up to the limit.
    drawPolygonOutline(roundedRectPolygon(rect, radius, meanTransformScale()), style);
}

void Canvas::fillRoundedRect(const GuiRect& rect, double radius, const util::SharedPtr<imaging::Image>& image,
                             const GuiTransform& imageTransform)
{
    doFillRoundedRect(rect, radius, image, imageTransform);
}

void Canvas::fillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color)
{
    doFillRoundedRect(rect, radius, color);
}

// Frames drawn by the canvas get anti-aliased outer edges.
void Canvas::drawXRect(const XRect& xrect, const GuiRect& rect, double scale)
{
    xrect.draw(*this, rect, scale, true);
}

void Canvas::drawImageTiles(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect, bool drawOutdated,
                            const CornerColors& colors, int filter)
{
    // Without an image the corner colours themselves fill the rectangle.
    if (!image) {
        fillRect(rect, colors);
        return;
    }
    const math::Vec2i isz = image->size();
    // Also guards the divisions by the image size below.
    if (isz.x <= 0 || isz.y <= 0)
        return;
    // Canvas units per image pixel: an image 300 wide drawn 150 wide gives 0.5.
    const GuiVec2 scale(rect.width() / isz.x, rect.height() / isz.y);
    const imaging::TileLayout layout = image->tileLayout();
    imaging::TileIndexSet all;
    layout.allTiles(all);
    // The grids belong to the canvas and are reused by each call, so a drawTile implementation
    // must not come back here on the same canvas while the loop still reads them.
    TileScratch& s = *_tileScratch;
    image->requestTiles(s.tiles, all, true, &s.versions, imaging::RequestHandleCallback());
    const std::uint64_t current = image->source()->version();
    const Recti bounds(math::Vec2i(0, 0), isz);

    for (std::int32_t row = 0; row < layout.tileCount.y; ++row)
        for (std::int32_t col = 0; col < layout.tileCount.x; ++col) {
            // Checked before indexing, as the grid need not cover each column and row of the
            // layout.
            if (!s.tiles.contains(col, row))
                continue;
            const util::SharedPtr<imaging::ImageTile>& tile = s.tiles(std::uint64_t(col), std::uint64_t(row));
            // A skipped tile leaves its part of the target as it was. Tiles of another version
            // than the source's current one are drawn only when drawOutdated is set.
            if (!tile || (!drawOutdated && s.versions(std::uint64_t(col), std::uint64_t(row)) != current))
                continue;
            const Recti full = image->tileRect(col, row);
            // A tile may reach past the image. With tiles 256 wide and an image 300 wide, the
            // second tile spans 256 to 512 and is cut to 256 to 300.
            const Recti clipped = full & bounds;
            if (clipped.empty())
                continue;
            // Source coordinates count from the tile's own corner, so in that example they run
            // from 0 to 44.
            const GuiRect source(GuiVec2(clipped.mins.x - full.mins.x, clipped.mins.y - full.mins.y),
                                 GuiVec2(clipped.maxs.x - full.mins.x, clipped.maxs.y - full.mins.y));
            // Computed from image coordinates rather than summed up tile by tile, so neighbours
            // share the same edge. At scale 0.5 the second tile covers 128 to 150 from the
            // rectangle's left side.
            const GuiRect target(
                GuiVec2(rect.mins.x + clipped.mins.x * scale.x, rect.mins.y + clipped.mins.y * scale.y),
                GuiVec2(rect.mins.x + clipped.maxs.x * scale.x, rect.mins.y + clipped.maxs.y * scale.y));
            // The corner colours span the whole image, so each tile takes the mix at its own
            // corners; adjoining tiles use the same fraction at their common edge, which keeps a
            // gradient continuous.
            const double u0 = double(clipped.mins.x) / isz.x, u1 = double(clipped.maxs.x) / isz.x;
            const double v0 = double(clipped.mins.y) / isz.y, v1 = double(clipped.maxs.y) / isz.y;
            const CornerColors tc(cornerMix(colors, u0, v0), cornerMix(colors, u1, v0), cornerMix(colors, u0, v1),
                                  cornerMix(colors, u1, v1));
            drawTile(tile, source, target, tc, filter);
        }
}

void Canvas::drawImageAntialiased(const util::SharedPtr<imaging::Image>& image, const GuiRect& rect,
                                  bool fastFallback, const CornerColors& colors, unsigned edgeFlags)
{
    CanvasPolygon p;
    // Points run top-left, bottom-left, bottom-right, top-right. The edge flags and point colours
    // below are matched by index and must keep this order.
    p.points = {GuiVec2(rect.mins.x, rect.mins.y), GuiVec2(rect.mins.x, rect.maxs.y),
                GuiVec2(rect.maxs.x, rect.maxs.y), GuiVec2(rect.maxs.x, rect.mins.y)};
    p.image = image;
    // Stretches the unit square to the rectangle's size. No translation is needed, because the
    // transform counts from the points' minimum corner.
    p.imageTransform = GuiTransform(rect.width(), 0, 0, rect.height(), GuiVec2(0, 0));
    p.fastFallback = fastFallback;
    // Edges left, bottom, right, top.
    p.linesAA = {(edgeFlags & 1) != 0, (edgeFlags & 8) != 0, (edgeFlags & 2) != 0, (edgeFlags & 4) != 0};
    p.pointColors = {colors.topLeft, colors.bottomLeft, colors.bottomRight, colors.topRight};
    // The polygon's defaults, filled and anti-aliased, lead drawPolygon to the fringe-drawing
    // branch.
    drawPolygon(p);
}

void Canvas::fillPolygonAntialiased(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                    const GuiTransform& imageTransform, bool fastFallback,
                                    const CanvasColors& pointColors, const std::vector<bool>& linesAA)
{
    CanvasPolygon p;
    p.points = points;
    p.image = image;
    p.imageTransform = imageTransform;
    p.fastFallback = fastFallback;
    p.pointColors = pointColors;
    p.linesAA = linesAA;
    fillAntialiased(*this, p);
}

void Canvas::doFillPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    const CanvasPoints m = mergeClosePoints(points, transform().scale());
    // Merging can leave fewer than three points, which enclose no area.
    if (m.size() < 3)
        return;
    // The indices refer to the merged list, so m has to go with them and not the original points.
    drawTriangles(triangulate(m), m, color);
}

void Canvas::doFillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color)
{
    const GuiRect r(GuiVec2(center.x - radius, center.y - radius), GuiVec2(center.x + radius, center.y + radius));
    const CanvasPoints pts = ellipsePolygon(r, 1.0);
    // The anti-aliased path takes no single colour, so the fill colour is repeated for each point.
    fillPolygonAntialiased(pts, nullptr, GuiTransform(), false, uniformColors(pts.size(), color), {});
}

void Canvas::doFillRoundedRect(const GuiRect& rect, double radius, const util::SharedPtr<imaging::Image>& image,
                               const GuiTransform& imageTransform)
{
    // An empty colour list leaves the colour factor as the only tint.
    drawTexturedPolygon(roundedRectPolygon(rect, radius, meanTransformScale()), image, imageTransform, false, {});
}

void Canvas::doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color)
{
    // Written as a negated test so that a NaN coordinate is rejected along with empty and inverted
    // rectangles.
    if (!(rect.maxs.x > rect.mins.x && rect.maxs.y > rect.mins.y))
        return;
    const CanvasPoints pts = roundedRectPolygon(rect, radius, 1.0);
    fillPolygonAntialiased(pts, nullptr, GuiTransform(), false, uniformColors(pts.size(), color), {});
}

} // namespace oru::gui
