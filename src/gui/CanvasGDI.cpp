/*
 * Polygons, strokes and image tiles are painted on the CPU into a caller-owned word surface.
 * Shapes are built in canvas coordinates, mapped through `_world` to device pixels, turned into
 * row crossings by `EdgeScanner`, and then composited either by `fillDevice` with edge coverage or
 * by `forEachSpan` with hard edges. A surface has to be attached before anything lands, and writes
 * stay inside `_deviceClip`, which is kept within that surface. `_world` is derived from
 * `_transform` and must be recomputed whenever the transform changes. Both scan paths share one
 * `Scratch`, so a fill must finish before the next one starts on the same canvas.
 */
#include "gui/CanvasGDI.h"

#include "assert/Assert.h"
#include "imaging/GdiImageStorage.h"
#include "imaging/ImageStorage.h"
#include "imaging/ImageTile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace oru::gui {

namespace {

// The channels are not masked, so each must already be 0..255; a larger value would spill into the
// channel above it.
std::uint32_t packArgb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Within 0..1; not a number counts as 0.
double unit(float v)
{
    // The comparison is false for not a number, which therefore takes the 0.0 branch and never
    // reaches the integer conversion.
    return v > 0.0f ? std::min(double(v), 1.0) : 0.0;
}

std::uint32_t channelRounded(float v)
{
    // Half away from zero: 0.5 x 255 = 127.5 gives 128.
    return std::uint32_t(std::round(unit(v) * 255.0));
}

// Drops the fraction: 0.5 x 255 = 127.5 gives 127, where the rounded variant gives 128.
std::uint32_t channelTruncated(float v)
{
    return std::uint32_t(unit(v) * 255.0);
}

// x / 255 rounded, exact for 0 <= x <= 255 x 255.
inline std::uint32_t div255(std::uint32_t x)
{
    // Adding 128 rounds to nearest, and adding x >> 8 corrects for dividing by 256 instead of 255.
    // For x = 382: 510, plus 1 is 511, giving 1; for x = 383: 511, plus 1 is 512, giving 2.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Pixel columns whose centres x + 0.5 lie in [xa, xb).
inline int firstCentreAtOrAfter(double x)
{
    // Used for both ends of a span, which makes it half open: shapes that meet at an edge neither
    // share a pixel nor leave one out. An edge at 2.5 starts at pixel 2, an edge at 2.6 at pixel
    // 3.
    return int(std::ceil(x - 0.5));
}

// The edges of device polygons sorted by their top, scanned down row by row with only the edges
// that span the current row active.
class EdgeScanner
{
public:
    struct Crossing
    {
        double x;
        int dir;
    };

    // False when a point is not finite (nothing is drawn then).
    bool build(const std::vector<std::vector<GuiVec2>>& contours)
    {
        // All state from the previous shape goes first, including what an earlier build left
        // behind when it returned false halfway.
        _edges.clear();
        _active.clear();
        _next = 0;
        _top = 1e300;
        _bottom = -1e300;
        for (const auto& c : contours) {
            const size_t n = c.size();
            // Each contour closes itself, since the last point joins the first. Contours of fewer
            // than two points add no edges. Every point is `a` exactly once, so checking `a` alone
            // covers them all.
            for (size_t i = 0; i < n && n >= 2; ++i) {
                const GuiVec2& a = c[i];
                const GuiVec2& b = c[(i + 1) % n];
                if (!std::isfinite(a.x) || !std::isfinite(a.y))
                    return false;
                _top = std::min(_top, a.y);
                _bottom = std::max(_bottom, a.y);
                // A horizontal edge never crosses a row centre and would divide by zero in the
                // slope below; its height still counts towards top and bottom.
                if (a.y == b.y)
                    continue;
                const bool down = a.y < b.y;
                const GuiVec2& p = down ? a : b;
                const GuiVec2& q = down ? b : a;
                // Edges are stored top to bottom, with the original direction kept in the sign for
                // non-zero winding. From (0, 4) to (2, 0) becomes x0 = 2, y0 = 0, y1 = 4, dxdy =
                // -0.5, dir = -1.
                _edges.push_back({p.x, p.y, q.y, (q.x - p.x) / (q.y - p.y), down ? 1 : -1});
            }
        }
        std::sort(_edges.begin(), _edges.end(), [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
        return true;
    }
    double top() const { return _top; }
    double bottom() const { return _bottom; }

    // Crossings of the row at yc, sorted by x; yc only grows from call to call.
    const std::vector<Crossing>& crossingsAt(double yc)
    {
        // Relies on the edges being sorted by y0. A first row well below the shape's top, as when
        // the clip cuts it off, takes in all earlier edges at once and the loop below discards
        // those that have ended.
        while (_next < _edges.size() && _edges[_next].y0 <= yc)
            _active.push_back(_next++);
        _crossings.clear();
        size_t kept = 0;
        for (size_t i = 0; i < _active.size(); ++i) {
            const Edge& e = _edges[_active[i]];
            // An edge is live for y0 <= yc < y1, so a vertex exactly on the row where two edges
            // join end to end counts once. Ended edges are dropped for good, which is why yc must
            // not go back.
            if (e.y1 <= yc)
                continue;
            _active[kept++] = _active[i];
            _crossings.push_back({e.x0 + (yc - e.y0) * e.dxdy, e.dir});
        }
        _active.resize(kept);
        std::sort(_crossings.begin(), _crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        // The result refers to a member buffer that the next call overwrites.
        return _crossings;
    }

private:
    struct Edge
    {
        double x0, y0, y1, dxdy;
        int dir;
    };
    std::vector<Edge> _edges;
    std::vector<size_t> _active;
    std::vector<Crossing> _crossings;
    size_t _next = 0;
    double _top = 0.0, _bottom = 0.0;
};

} // namespace

// Defined here because it holds the file-local `EdgeScanner`; the header sees only a pointer to
// it. `forEachSpan` is const yet changes this state through that pointer.
struct CanvasGDI::Scratch
{
    EdgeScanner scanner;
    std::vector<float> coverage;
};

CanvasGDI::CanvasGDI() : _scratch(std::make_unique<Scratch>())
{
    // `drawTile` asks tiles for this storage by its type name.
    imaging::registerGdiImageStorage();
}

// Defaulted here, where `Scratch` is complete, because destroying the unique_ptr needs the full
// type.
CanvasGDI::~CanvasGDI() = default;

void CanvasGDI::attachDC(std::uint32_t* pixels, int width, int height, std::ptrdiff_t stride)
{
    // Stride counts words, not bytes, and may not be negative or shorter than a row. A rejected
    // surface detaches the canvas: the clip becomes the default rectangle, while the size reads 1
    // x 1, so `size()` does not return zero.
    if (!pixels || width <= 0 || height <= 0 || stride < width) {
        _pixels = nullptr;
        _stride = 0;
        _width = 1;
        _height = 1;
        _deviceClip = Recti();
        return;
    }
    _pixels = pixels;
    _stride = stride;
    _width = width;
    _height = height;
    _deviceClip = Recti(math::Vec2i(0, 0), math::Vec2i(width, height));
}

void CanvasGDI::endPaint() {}

void CanvasGDI::reset()
{
    _transform = GuiTransform();
    _transformStack.clear();
    _world = worldMatrix(_transform);
    Canvas::reset();
}

GuiVec2 CanvasGDI::size() const
{
    return GuiVec2(_width, _height);
}

void CanvasGDI::pushTransform(const GuiTransform& t)
{
    _transformStack.push_back(_transform);
    // The new transform applies first, inside the current one. Translation is rounded from the
    // full product and not at each level: two nested shifts of 0.4 give 0.8 and land on pixel 1,
    // while rounding each would give 0.
    _transform = _transform * t;
    _world = worldMatrix(_transform);
}

void CanvasGDI::popTransform()
{
    // A pop without a matching push leaves the current transform as it is.
    if (!ORU_VERIFY(!_transformStack.empty()))
        return;
    _transform = _transformStack.back();
    _transformStack.pop_back();
    _world = worldMatrix(_transform);
}

GuiTransform CanvasGDI::transform() const
{
    return _transform;
}

std::uint32_t CanvasGDI::argbRounded(const ColorRGBAf& c)
{
    return packArgb(channelRounded(c.a), channelRounded(c.r), channelRounded(c.g), channelRounded(c.b));
}

std::uint32_t CanvasGDI::argbTruncated(const ColorRGBAf& c)
{
    return packArgb(channelTruncated(c.a), channelTruncated(c.r), channelTruncated(c.g), channelTruncated(c.b));
}

CanvasGDI::WorldMatrix CanvasGDI::worldMatrix(const GuiTransform& t)
{
    WorldMatrix m;
    m.m11 = t(0, 0);
    // The indices are swapped on purpose: m12 is what x adds to the device y, matching
    // `WorldMatrix::map`.
    m.m12 = t(1, 0);
    m.m21 = t(0, 1);
    m.m22 = t(1, 1);
    // Halves always go up, also below zero (-1.5 gives -1), so shifting a drawing by whole pixels
    // cannot change how its offset rounds.
    m.dx = std::floor(t(0, 2) + 0.5);
    m.dy = std::floor(t(1, 2) + 0.5);
    return m;
}

std::uint32_t CanvasGDI::blendOver(std::uint32_t dst, std::uint32_t src)
{
    const std::uint32_t sa = src >> 24;
    // Besides being quick, these two exits leave sa at 1 or more, which keeps `total` below from
    // being zero.
    if (sa == 255)
        return src;
    if (sa == 0)
        return dst;
    const std::uint32_t da = dst >> 24;
    const std::uint32_t inv = 255 - sa;
    if (da == 255) {
        const std::uint32_t r = div255(((src >> 16) & 0xFF) * sa + ((dst >> 16) & 0xFF) * inv);
        const std::uint32_t g = div255(((src >> 8) & 0xFF) * sa + ((dst >> 8) & 0xFF) * inv);
        const std::uint32_t b = div255((src & 0xFF) * sa + (dst & 0xFF) * inv);
        return packArgb(255, r, g, b);
    }
    // Both translucent: weigh each side by its share of the result's alpha.
    const std::uint32_t dw = da * inv;         // destination weight x 255
    const std::uint32_t sw = sa * 255;         // source weight x 255
    const std::uint32_t total = sw + dw;       // result alpha x 255
    const auto mix = [&](int shift) {
        const std::uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // Half of total is added to round to nearest. With both alphas 128, sw = 32640, dw = 16256
        // and total = 48896: a channel of 255 over 0 gives 170 and the alpha becomes 192. Over a
        // destination of alpha 0, dw is 0 and the source comes out unchanged.
        return (s * sw + d * dw + total / 2) / total;
    };
    return packArgb(div255(total), mix(16), mix(8), mix(0));
}

// Composites one colour over the pixels [x0, x1) of a row. Nothing is clipped here; callers pass
// ranges already inside the surface. The opaque-destination branch repeats the arithmetic of
// `blendOver` with the source products taken out of the loop.
void CanvasGDI::blendSpan(int y, int x0, int x1, std::uint32_t argb)
{
    std::uint32_t* row = _pixels + std::ptrdiff_t(y) * _stride;
    const std::uint32_t a = argb >> 24;
    if (a == 255) {
        std::fill(row + x0, row + x1, argb);
        return;
    }
    if (a == 0)
        return;
    // The source's share is the same for every pixel of the span.
    const std::uint32_t inv = 255 - a;
    const std::uint32_t sr = ((argb >> 16) & 0xFF) * a, sg = ((argb >> 8) & 0xFF) * a, sb = (argb & 0xFF) * a;
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t d = row[x];
        if ((d >> 24) == 255)
            row[x] = packArgb(255, div255(sr + ((d >> 16) & 0xFF) * inv), div255(sg + ((d >> 8) & 0xFF) * inv),
                              div255(sb + (d & 0xFF) * inv));
        else
            row[x] = blendOver(d, argb);
    }
}

// The callback must not start another fill on this canvas: that would rebuild the scanner whose
// crossings are being walked.
template <class SpanFn> void CanvasGDI::forEachSpan(const Contours& contours, bool nonZero, SpanFn&& span) const
{
    EdgeScanner& scanner = _scratch->scanner;
    if (!_pixels || _deviceClip.empty() || !scanner.build(contours))
        return;
    // Rows whose centres y + 0.5 lie in [top, bottom).
    const int row0 = std::max(_deviceClip.mins.y, int(std::max(std::ceil(scanner.top() - 0.5), -1e9)));
    const int row1 = std::min(_deviceClip.maxs.y, int(std::min(std::ceil(scanner.bottom() - 0.5), 1e9)));
    for (int y = row0; y < row1; ++y) {
        const auto& crossings = scanner.crossingsAt(y + 0.5);
        int winding = 0;
        // Each crossing opens the interval up to the next, so the last one opens none. For
        // even-odd the counter simply counts crossings and its parity decides.
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += nonZero ? crossings[i].dir : 1;
            const bool inside = nonZero ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            const double xa = std::max(crossings[i].x, double(_deviceClip.mins.x) - 1.0);
            const double xb = std::min(crossings[i + 1].x, double(_deviceClip.maxs.x) + 1.0);
            const int x0 = std::max(_deviceClip.mins.x, firstCentreAtOrAfter(xa));
            const int x1 = std::min(_deviceClip.maxs.x, firstCentreAtOrAfter(xb));
            // An interval that holds no pixel centre yields nothing: crossings at 2.6 and 3.4 both
            // give 3.
            if (x0 < x1)
                span(y, x0, x1);
        }
    }
}

void CanvasGDI::fillDevice(const Contours& contours, bool nonZero, std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    EdgeScanner& scanner = _scratch->scanner;
    if (alpha == 0 || !_pixels || _deviceClip.empty() || !scanner.build(contours))
        return;
    // Unlike `forEachSpan`, rows that are only partly covered are included, hence floor and ceil
    // of the plain edges.
    const int row0 = std::max(_deviceClip.mins.y, int(std::max(std::floor(scanner.top()), -1e9)));
    const int row1 = std::min(_deviceClip.maxs.y, int(std::min(std::ceil(scanner.bottom()), 1e9)));
    const int cx0 = _deviceClip.mins.x, cx1 = _deviceClip.maxs.x;
    std::vector<float>& coverage = _scratch->coverage;
    coverage.assign(std::size_t(cx1 - cx0) + 1, 0.0f);
    // Shifted so that a device column x indexes its own cell directly.
    float* cov = coverage.data() - cx0;
    const std::uint32_t rgb = argb & 0x00FFFFFFu;

    // Anti-aliased: each pixel row is sampled on SubRows sub-rows, and on each the exact horizontal
    // share of every pixel inside the shape is added up.
    constexpr int SubRows = 4;
    constexpr float Share = 1.0f / SubRows;
    for (int y = row0; y < row1; ++y) {
        // Starts as an inverted range, so a row without coverage skips the compositing loop;
        // otherwise only the touched columns are visited.
        int touched0 = cx1, touched1 = cx0;
        for (int sub = 0; sub < SubRows; ++sub) {
            // Samples at y + 0.125, 0.375, 0.625 and 0.875, in the rising order that the scanner
            // requires.
            const auto& crossings = scanner.crossingsAt(y + (sub + 0.5) / SubRows);
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += nonZero ? crossings[i].dir : 1;
                if (!(nonZero ? winding != 0 : (winding & 1) != 0))
                    continue;
                // An interval wholly outside the clip collapses to xa == xb and is skipped.
                // Intervals of one sub-row do not overlap, so a pixel's sum stays at 1 apart from
                // float error.
                const double xa = std::clamp(crossings[i].x, double(cx0), double(cx1));
                const double xb = std::clamp(crossings[i + 1].x, double(cx0), double(cx1));
                if (!(xa < xb))
                    continue;
                const int ia = int(std::floor(xa)), ib = int(std::floor(xb));
                touched0 = std::min(touched0, ia);
                touched1 = std::max(touched1, std::min(ib + 1, cx1));
                if (ia == ib) {
                    cov[ia] += float(xb - xa) * Share;
                    continue;
                }
                // First pixel, whole pixels, last pixel. If all four sub-rows run from 2.25 to
                // 4.5, cells 2, 3 and 4 end at 0.75, 1 and 0.5; a colour of alpha 200 is then
                // blended with 150, 200 and 100.
                cov[ia] += float(ia + 1 - xa) * Share;
                for (int x = ia + 1; x < ib; ++x)
                    cov[x] += Share;
                if (ib < cx1)
                    cov[ib] += float(xb - ib) * Share;
            }
        }
        std::uint32_t* row = _pixels + std::ptrdiff_t(y) * _stride;
        int x = touched0;
        while (x < touched1) {
            const float c = cov[x];
            // The tolerance catches sums of float shares that end just below 1, which would
            // otherwise leave an opaque shape slightly translucent inside.
            if (c >= 1.0f - 1e-4f) {
                // A run of full coverage is one span.
                int end = x + 1;
                while (end < touched1 && cov[end] >= 1.0f - 1e-4f)
                    ++end;
                blendSpan(y, x, end, argb);
                // Cells are zeroed as they are consumed, because the buffer is cleared only once
                // per call and the next row adds onto it.
                std::fill(cov + x, cov + end, 0.0f);
                x = end;
                continue;
            }
            if (c > 0.0f) {
                const std::uint32_t a = std::uint32_t(std::lround(float(alpha) * c));
                if (a)
                    row[x] = blendOver(row[x], (a << 24) | rgb);
            }
            cov[x] = 0.0f;
            ++x;
        }
    }
}

void CanvasGDI::clear(const ColorRGBAf& color)
{
    if (!_pixels)
        return;
    // The words are overwritten without blending, alpha included, and the colour factor is not
    // applied.
    const std::uint32_t argb = argbRounded(color);
    for (int y = _deviceClip.mins.y; y < _deviceClip.maxs.y; ++y) {
        std::uint32_t* row = _pixels + std::ptrdiff_t(y) * _stride;
        std::fill(row + _deviceClip.mins.x, row + _deviceClip.maxs.x, argb);
    }
}

void CanvasGDI::setClipRect(const Recti& r)
{
    Canvas::setClipRect(r);
    // Without a surface `_width` and `_height` are 1, so the size must be forced to 0 here or a
    // detached canvas would get a clip of one pixel.
    const Recti surface(math::Vec2i(0, 0), math::Vec2i(_pixels ? _width : 0, _pixels ? _height : 0));
    _deviceClip = r & surface;
    if (_deviceClip.empty())
        _deviceClip = Recti();
}

void CanvasGDI::setBlendMode(int mode)
{
    Canvas::setBlendMode(mode);
}

void CanvasGDI::drawTriangles(const std::vector<int>&, const CanvasPoints&, const ColorRGBAf&)
{
    ORU_ASSERT(false);
}

void CanvasGDI::drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                    const GuiTransform&, bool, const CanvasColors& pointColors)
{
    // Images reach this canvas as tiles; a plain polygon takes the mean of its corner colours.
    ORU_ASSERT(!image);
    if (image || points.size() < 3)
        return;
    // Opaque white stands when no corner colours are given.
    ColorRGBAf mean(1.0f, 1.0f, 1.0f, 1.0f);
    if (!pointColors.empty()) {
        mean = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        const float k = 1.0f / float(pointColors.size());
        for (const ColorRGBAf& c : pointColors)
            mean = ColorRGBAf(mean.r + c.r * k, mean.g + c.g * k, mean.b + c.b * k, mean.a + c.a * k);
    }
    doFillConvexPolygon(points, mean);
}

void CanvasGDI::doFillCircle(const GuiVec2& center, double radius, const ColorRGBAf& color)
{
    const GuiRect r(GuiVec2(center.x - radius, center.y - radius), GuiVec2(center.x + radius, center.y + radius));
    // The polygon is in canvas coordinates and is mapped later. The scale passed on is held at 1
    // when the transform shrinks.
    doFillConvexPolygon(ellipsePolygon(r, std::max(meanTransformScale(), 1.0)), color);
}

void CanvasGDI::doFillRoundedRect(const GuiRect& rect, double radius, const ColorRGBAf& color)
{
    // Written as a negation so that not a number is rejected along with empty and inverted
    // rectangles.
    if (!(rect.maxs.x > rect.mins.x && rect.maxs.y > rect.mins.y))
        return;
    doFillConvexPolygon(roundedRectPolygon(rect, radius, std::max(meanTransformScale(), 1.0)), color);
}

void CanvasGDI::fillRect(const GuiRect& rect, const CornerColors& colors)
{
    const std::uint32_t argb = argbTruncated(colors.topLeft * _colorFactor);
    const WorldMatrix& w = _world;
    // All four corners are mapped, not just two, so rotation and shear keep the true shape.
    fillDevice({{w.map(rect.mins), w.map(GuiVec2(rect.maxs.x, rect.mins.y)), w.map(rect.maxs),
                 w.map(GuiVec2(rect.mins.x, rect.maxs.y))}},
               false, argb);
}

void CanvasGDI::doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    std::vector<GuiVec2> device(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        device[i] = _world.map(points[i]);
    fillDevice({std::move(device)}, false, argbTruncated(color * _colorFactor));
}

void CanvasGDI::fillPolygonAntialiased(const CanvasPoints& points,
                                       const util::SharedPtr<imaging::Image>& image,
                                       const GuiTransform& imageTransform, bool fastFallback,
                                       const CanvasColors& pointColors, const std::vector<bool>& linesAA)
{
    // The emptiness test also guards the `front()` calls here and below. On the flat path
    // `linesAA` is ignored, as the filler smooths all edges.
    const bool flat = !image && !pointColors.empty() &&
                      std::all_of(pointColors.begin(), pointColors.end(), [&](const ColorRGBAf& c) {
                          const ColorRGBAf& first = pointColors.front();
                          return c.r == first.r && c.g == first.g && c.b == first.b && c.a == first.a;
                      });
    if (!flat) {
        Canvas::fillPolygonAntialiased(points, image, imageTransform, fastFallback, pointColors, linesAA);
        return;
    }
    doFillPolygon(points, pointColors.front());
}

void CanvasGDI::doFillPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    if (points.size() < 3)
        return;
    std::vector<GuiVec2> device(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        device[i] = _world.map(points[i]);
    // Non-zero winding fills where the outline overlaps itself: the centre of a five-pointed star
    // drawn in one stroke has winding 2 and is filled, while even-odd would leave a hole.
    fillDevice({std::move(device)}, true, argbTruncated(color * _colorFactor));
}

void CanvasGDI::strokePath(const CanvasPoints& points, bool closed, const LineStyle& style)
{
    const std::uint32_t argb = argbTruncated(style.color);
    if (points.size() < 2 || (argb >> 24) == 0)
        return;
    // A pen is never thinner than one device pixel.
    const double det = std::abs(_world.m11 * _world.m22 - _world.m12 * _world.m21);
    // The square root of the area scale is the length scale of a uniform transform. At scale 2 a
    // pen of width 0 becomes 0.5 canvas units, which is one device pixel.
    const double scale = std::sqrt(det);
    if (!(scale > 0.0))
        return;
    const double width = std::max(style.width, 1.0 / scale);
    const double h = width * 0.5;

    // One quad per segment, extended by half the width where segments meet so that corners close;
    // the union is filled once (non-zero), so overlaps of translucent pens are not darkened twice.
    Contours quads;
    const size_t n = points.size();
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        GuiVec2 a = points[i];
        GuiVec2 b = points[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // Repeated points have no direction and would divide by zero.
        if (!(len > 0.0))
            continue;
        const GuiVec2 d(dx / len * h, dy / len * h);
        const GuiVec2 normal(-d.y, d.x);
        // Free ends of an open path are not extended: a line from (0, 0) to (10, 0) of width 2
        // covers x 0..10 and y -1..1. In a closed path each segment grows by 1 at both ends.
        if (closed || i > 0)
            a = GuiVec2(a.x - d.x, a.y - d.y);
        if (closed || i + 1 < segments)
            b = GuiVec2(b.x + d.x, b.y + d.y);
        // The corner order follows the segment's own direction, so all quads wind the same way.
        // Opposite windings would cancel to 0 where quads overlap and leave holes.
        quads.push_back({_world.map(GuiVec2(a.x - normal.x, a.y - normal.y)),
                         _world.map(GuiVec2(b.x - normal.x, b.y - normal.y)),
                         _world.map(GuiVec2(b.x + normal.x, b.y + normal.y)),
                         _world.map(GuiVec2(a.x + normal.x, a.y + normal.y))});
    }
    fillDevice(quads, true, argb);
}

void CanvasGDI::drawRect(const GuiRect& rect, const LineStyle& style)
{
    strokePath({rect.mins, GuiVec2(rect.maxs.x, rect.mins.y), rect.maxs, GuiVec2(rect.mins.x, rect.maxs.y)}, true,
               style);
}

void CanvasGDI::drawPolygonOutline(const CanvasPoints& points, const LineStyle& style)
{
    strokePath(points, true, style);
}

void CanvasGDI::drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style)
{
    strokePath({from, to}, false, style);
}

// Corner colours and filter are ignored. The checks that need no pixels come before `lockBits`;
// after it, every way out has to unlock.
void CanvasGDI::drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source, const GuiRect& target,
                         const CornerColors&, int)
{
    if (!tile || !_pixels)
        return;
    // Holding the storage keeps its bitmap alive while we read it.
    imaging::ImageStorage::Ptr storage;
    {
        // The tile's mutex is held only while the storage is fetched, not during the drawing
        // below.
        sync::ScopedLock lock(tile->mutex());
        storage = tile->getDataGeneric(text::FastString(imaging::GdiStorageTypeName), lock, true);
    }
    auto* gdi = dynamic_cast<imaging::GdiImageStorage*>(storage.get());
    imaging::NativeBitmap* bitmap = gdi ? gdi->bitmap() : nullptr;
    if (!bitmap)
        return;
    const double sw = source.width(), sh = source.height();
    const double tw = target.width(), th = target.height();
    // The source must have a positive size, while the target only has to be non-zero: a negative
    // one makes kx or ky negative and mirrors the tile.
    if (!(sw > 0.0 && sh > 0.0 && tw != 0.0 && th != 0.0))
        return;
    const WorldMatrix& w = _world;
    const double det = w.m11 * w.m22 - w.m12 * w.m21;
    if (det == 0.0)
        return;
    imaging::NativeBitmap::LockedData locked;
    if (bitmap->lockBits(imaging::NativeBitmap::LockRead, &locked) != imaging::NativeBitmap::Ok)
        return;

    // The colour factor multiplies each channel of every texel (a colour matrix on its diagonal).
    const bool tinted = !(_colorFactor == ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    std::array<std::array<std::uint8_t, 256>, 4> lut{};
    if (tinted) {
        // Ordered blue, green, red, alpha like the bytes of a texel. A factor of 0.5 maps 255 to
        // 128; results above 255 are clamped.
        const float f[4] = {_colorFactor.b, _colorFactor.g, _colorFactor.r, _colorFactor.a};
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v)
                lut[c][v] = std::uint8_t(std::clamp(std::lround(v * double(f[c])), 0L, 255L));
    }

    // Device pixel centre -> canvas point -> texel, nearest neighbour. A texel column is
    // source.x0 + (canvas x - target.x0) x sw / tw, so 1:1 copies and one-pixel sources repeat.
    const double ia = w.m22 / det, ib = -w.m21 / det, ic = -w.m12 / det, id = w.m11 / det;
    const double kx = sw / tw, ky = sh / th;
    const int texW = locked.width, texH = locked.height;
    // The source's texels, within the bitmap.
    const auto within = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
    const int sx0 = within(std::floor(source.mins.x), 0, std::max(texW - 1, 0));
    const int sy0 = within(std::floor(source.mins.y), 0, std::max(texH - 1, 0));
    // At least one texel column remains, which also keeps the clamp's bounds in order: a source
    // from 2.3 to 2.7 gives sx0 = 2 and sx1 = 3.
    const int sx1 = within(std::ceil(source.maxs.x), sx0 + 1, std::max(texW, sx0 + 1));
    const int sy1 = within(std::ceil(source.maxs.y), sy0 + 1, std::max(texH, sy0 + 1));
    if (texW <= 0 || texH <= 0) {
        bitmap->unlockBits(&locked);
        return;
    }
    const auto fetch = [&](int u, int v) {
        const std::uint8_t* t = locked.scan0 + std::ptrdiff_t(v) * locked.stride + 4 * std::ptrdiff_t(u);
        if (tinted)
            return packArgb(lut[3][t[3]], lut[2][t[2]], lut[1][t[1]], lut[0][t[0]]);
        return packArgb(t[3], t[2], t[1], t[0]);
    };
    // Texel coordinates are affine in the device position: per pixel along a row they step by
    // (du, dv).
    const double du = ia * kx, dv = ic * ky;
    const Contours quad = {{w.map(target.mins), w.map(GuiVec2(target.maxs.x, target.mins.y)), w.map(target.maxs),
                            w.map(GuiVec2(target.mins.x, target.maxs.y))}};
    // Hard edges let neighbouring tiles that share an edge meet without a seam or a doubly blended
    // column.
    forEachSpan(quad, false, [&](int y, int x0, int x1) {
        const double px = x0 + 0.5 - w.dx, py = y + 0.5 - w.dy;
        const double u0 = source.mins.x + (ia * px + ib * py - target.mins.x) * kx;
        const double v0 = source.mins.y + (ic * px + id * py - target.mins.y) * ky;
        std::uint32_t* row = _pixels + std::ptrdiff_t(y) * _stride;
        for (int x = x0; x < x1; ++x) {
            const double i = x - x0;
            // Clamped as doubles: a tiny target makes the steps huge.
            const int u = int(std::clamp(std::floor(u0 + i * du), double(sx0), double(sx1 - 1)));
            const int v = int(std::clamp(std::floor(v0 + i * dv), double(sy0), double(sy1 - 1)));
            row[x] = blendOver(row[x], fetch(u, v));
        }
    });
    bitmap->unlockBits(&locked);
}

void CanvasGDI::drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode)
{
    // The qualified call bypasses virtual dispatch; without it this method would call itself
    // endlessly.
    Canvas::drawText(rect, text, style, wrapMode);
}

void CanvasGDI::drawText(const GuiRect& rect, const text::FastString& text, const TextStyle& style)
{
    drawText(rect, text, style, 0);
}

void CanvasGDI::drawText(const GuiVec2& point, const text::FastString& text, const TextStyle& style)
{
    drawText(GuiRect(point, point), text, style, 0);
}

} // namespace oru::gui
