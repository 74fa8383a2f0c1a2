/*
 * Turns canvas calls into GPU primitives: points are mapped through _transform on the CPU, colours
 * are combined with _colorFactor, and the result is queued in a batch drawer. A frame runs from
 * beginRender to endRender, and only between them are _target and _drawer set; the public drawing
 * methods check one of the two and draw nothing when it is null. Clip rectangles are kept with y
 * growing downward and converted to the drawer's rows only on the way out. Images come as tiles,
 * each with its own texture, and are drawn either as a pixel-aligned quad or as convex pieces cut
 * along the tile borders.
 */
#include "gui/CanvasGPU.h"

#include "assert/Assert.h"
#include "gpu/BatchDrawer.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "math/ConvexPolygon.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

gpu::Vec4f vec4(const ColorRGBAf& c)
{
    return gpu::Vec4f(c.r, c.g, c.b, c.a);
}

gpu::Vec3f vertex(const GuiVec2& p)
{
    return gpu::Vec3f(float(p.x), float(p.y), 0.0f);
}

double length(const GuiVec2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Keeps the low 16 bits, one per step of the dash pattern: 0x1F0F0 becomes 0xF0F0.
std::uint16_t pattern(const LineStyle& s)
{
    return std::uint16_t(s.stipplePattern & 0xFFFFu);
}

// The result stays null for a null tile, so callers test it before drawing. An exception from
// getNativeData passes through here; uploadTileTexture catches it, the paint methods do not.
util::SharedPtr<gpu::Texture> tileTexture(const util::SharedPtr<imaging::ImageTile>& tile)
{
    util::SharedPtr<gpu::Texture> tex;
    if (tile)
        tile->getNativeData(text::FastString(gpu::NativeTextureTypeName), &tex);
    return tex;
}

GuiVec2 minCornerOrFar(const CanvasPoints& points)
{
    // The empty polygon's corner is far away, as the drawing code has always had it.
    if (points.empty())
        return GuiVec2(4294967295.0, 4294967295.0);
    return math::minCorner(points);
}

// A convex polygon as a triangle list (a fan from its first point): the same pixels as one polygon,
// and consecutive pieces of one state join into a single draw call in the batch drawer, which
// matters for anti-aliased shapes made of dozens of fringe pieces.
const std::vector<std::uint32_t>& fanIndices(size_t n)
{
    // One buffer per thread, refilled by each call: the returned reference is good only until the
    // next call on the same thread, so callers hand it to the drawer at once.
    static thread_local std::vector<std::uint32_t> indices;
    indices.clear();
    // Five points give 0 1 2, 0 2 3, 0 3 4. Comparing i + 1 with n, rather than i with n - 1,
    // keeps an empty polygon from wrapping around; fewer than three points give no indices.
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
        indices.push_back(0);
        indices.push_back(i);
        indices.push_back(i + 1);
    }
    return indices;
}

// A convex polygon with per-point colours from the canvas's point lists.
struct PointPolygon : math::ColorPolygon
{
    PointPolygon(const CanvasPoints& points, const CanvasColors& colors)
    {
        _vertices = points;
        data() = colors;
    }
};

// Normalised image coordinates -> canvas coordinates, as the polygon's image transform places them.
struct ImagePixelsToCanvas
{
    // Held by reference, so the transform has to outlive this object.
    const GuiTransform& imageTransform;
    GuiVec2 imageSize, origin;
    // Takes p in image pixels and divides by the image size first: in a 200 x 100 image, pixel
    // (50, 50) enters the transform as (0.25, 0.5). drawTexturedPiece runs the same steps
    // backwards to find texels.
    GuiVec2 map(GuiVec2 p) const
    {
        return imageTransform.map(GuiVec2(p.x / imageSize.x, p.y / imageSize.y)) + origin;
    }
};

} // namespace

CanvasGPU::CanvasGPU() : _batchDrawer(new gpu::BatchDrawer())
{
    _blendMode = 3;
}

CanvasGPU::~CanvasGPU() = default;

void CanvasGPU::uploadTileTexture(const util::SharedPtr<imaging::ImageTile>& tile)
{
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // Making a texture needs the render thread and a current context. Anywhere else this does
    // nothing, and the texture is fetched when the tile is painted.
    if (!tile || !r || !r->isValidRenderThread() || !r->hasCurrentContext())
        return;
    try {
        // The returned pointer is dropped; the call is made for its effect on the tile.
        tileTexture(tile);
    } catch (const std::exception&) {
        // Out of texture memory now: the paint that draws the tile tries again and reports it.
    }
}

bool CanvasGPU::keepsContents() const
{
    return true;
}

void CanvasGPU::reset()
{
    // Gives up a frame in progress: the target is released without its endRender, and the batch
    // drawer is replaced rather than flushed. With _target null, beginRender accepts a new target.
    _width = _height = 1;
    _batchDrawer = util::SharedPtr<gpu::BatchDrawer>(new gpu::BatchDrawer());
    _target = nullptr;
    _targetDrawer = nullptr;
    _drawer = nullptr;
    _transform = GuiTransform();
    _transformStack.clear();
    Canvas::reset();
}

void CanvasGPU::beginRender(const util::SharedPtr<gpu::RenderTarget>& target)
{
    // Frames do not nest: a second call before endRender or reset is refused, as is a null target.
    if (!ORU_VERIFY(target && !_target))
        return;
    // Orientation lasts for one frame, so useTextureOrientation has to be called after this
    // method, not before.
    _textureOrientation = false;
    _target = target;
    const math::Vec2i sz = target->size();
    _width = sz.x;
    _height = sz.y;
    _targetDrawer = target->beginRender();
    _targetDrawer->setViewport(Recti(math::Vec2i(0, 0), math::Vec2i(_width, _height)));
    // The batch drawer wraps the target's own drawer, and _drawer points to the batch drawer, so
    // later drawing is queued before it reaches the target.
    _batchDrawer->setDrawer(_targetDrawer);
    _batchDrawer->beginRendering();
    _drawer = _batchDrawer;
    // A new frame starts with the scissor off, so the clip is applied even when it looks unchanged.
    const Recti whole(math::Vec2i(0, 0), math::Vec2i(_width, _height));
    // Reads _height, _textureOrientation and _drawer, so all three must already be set for this
    // frame.
    applyScissor(whole);
    _clipRect = whole;
    setBlendMode(3);
}

void CanvasGPU::endRender()
{
    // Pushes and pops must balance within a frame. beginRender does not reset _transform, so one
    // left over would also shift the next frame.
    ORU_ASSERT(_transformStack.empty());
    if (!ORU_VERIFY(_target))
        return;
    // The batch drawer finishes first, while the target is still open, so that queued primitives
    // get into this frame.
    _drawer->endRendering();
    _target->endRender();
    _drawer = nullptr;
    _targetDrawer = nullptr;
    _target = nullptr;
}

void CanvasGPU::useTextureOrientation()
{
    if (!ORU_VERIFY(_drawer))
        return;
    _textureOrientation = true;
    _drawer->setProjection(0.0f, float(_width), 0.0f, float(_height), -10000.0f, 10000.0f);
    // The same clip covers other rows once the orientation changes, so it is sent again. With a
    // height of 100, a clip with y from 10 to 30 was rows 70 to 90 and is now rows 10 to 30.
    applyScissor(_clipRect);
}

GuiVec2 CanvasGPU::size() const
{
    return GuiVec2(_width, _height);
}

void CanvasGPU::pushTransform(const GuiTransform& t)
{
    // The old transform is saved whole, so popTransform restores it exactly, without rounding and
    // even when t has no inverse.
    _transformStack.push_back(_transform);
    _transform = _transform * t;
}

void CanvasGPU::popTransform()
{
    if (!ORU_VERIFY(!_transformStack.empty()))
        return;
    _transform = _transformStack.back();
    _transformStack.pop_back();
}

GuiTransform CanvasGPU::transform() const
{
    return _transform;
}

void CanvasGPU::clear(const ColorRGBAf& color)
{
    if (!ORU_VERIFY(_target))
        return;
    _drawer->clear(vec4(color));
}

void CanvasGPU::applyScissor(const Recti& r)
{
    const int x0 = r.mins.x, y0 = r.mins.y;
    // A maximum below the minimum is raised to it: x from 50 to 20 becomes an empty clip at 50,
    // not a negative width.
    const int x1 = std::max(r.maxs.x, x0), y1 = std::max(r.maxs.y, y0);
    const int w = x1 - x0, h = y1 - y0;
    // The drawer counts rows from the bottom.
    const int y = _textureOrientation ? y0 : _height - y1;
    _drawer->setClipRect(Recti(math::Vec2i(x0, y), math::Vec2i(x0 + w, y + h)));
}

void CanvasGPU::setClipRect(const Recti& r)
{
    if (!ORU_VERIFY(_target))
        return;
    const Recti normalised(r.mins, math::Vec2i(std::max(r.maxs.x, r.mins.x), std::max(r.maxs.y, r.mins.y)));
    // Skipping is right only while _clipRect matches what the drawer was last given. That is why
    // beginRender and useTextureOrientation call applyScissor directly.
    if (normalised == _clipRect)
        return;
    applyScissor(r);
    _clipRect = r;
}

void CanvasGPU::setBlendMode(int mode)
{
    ORU_ASSERT(_drawer);
    // Only remembered here; each later primitive carries the mode in its own arguments or draw
    // state.
    _blendMode = mode;
}

void CanvasGPU::readPixels(const Recti& rect, const util::SharedPtr<RGBA8ImageData>& target)
{
    ORU_ASSERT(clippingRect().contains(rect));
    if (!ORU_VERIFY(_drawer))
        return;
    // Turns top-down canvas rows into bottom-up drawer rows: with a height of 100, y from 10 to 30
    // becomes rows 70 to 90.
    const Recti rows(math::Vec2i(rect.mins.x, _height - rect.maxs.y), math::Vec2i(rect.maxs.x, _height - rect.mins.y));
    // A texture target is bound for drawing only: the read buffer is still the window's, which holds
    // an earlier frame (or nothing at all), not what this frame drew.
    if (auto* texture = dynamic_cast<gpu::TextureTarget*>(_target.get())) {
        // Primitives still waiting in the batch are not in the texture yet, so they are drawn
        // before it is read.
        if (_batchDrawer)
            _batchDrawer->flushAll();
        texture->readBack(target, rows);
        return;
    }
    _drawer->readPixels(rows, target);
}

gpu::DrawState CanvasGPU::makeDrawState(const util::SharedPtr<gpu::Texture>& texture, const ColorRGBAf& color) const
{
    if (_shader) {
        // Tells the shader whether there is a texture to sample. Without one the sampler is left
        // as it was, so the shader has to go by this flag.
        _shader->setUniform(_shader->uniformIndex("tex0_present"), texture ? 1.0f : 0.0f);
        if (texture)
            _shader->setSampler(_shader->uniformIndex("tex0"), texture);
    }
    return gpu::DrawState(_shader, texture, vec4(color), _blendMode, 1.0, 0, 0);
}

void CanvasGPU::drawTriangles(const std::vector<int>& indices, const CanvasPoints& points, const ColorRGBAf& color)
{
    if (!ORU_VERIFY(_drawer))
        return;
    // Maps every point, even those no index uses, so that positions in v match the caller's
    // indices.
    std::vector<gpu::Vec3f> v(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        v[i] = vertex(_transform.map(points[i]));
    std::vector<std::uint32_t> idx;
    idx.reserve(indices.size());
    // Indices outside the point list are left out, so the drawer does not read beyond v.
    for (int i : indices)
        if (i >= 0 && size_t(i) < points.size())
            idx.push_back(std::uint32_t(i));
    // Cuts a trailing incomplete triangle: 7 indices become 6, and 2 become none.
    idx.resize(idx.size() / 3 * 3);
    _drawer->drawElements(gpu::PrimitiveTriangles, int(idx.size()), idx.data(), int(v.size()), v.data(), nullptr,
                          nullptr, makeDrawState(nullptr, color * _colorFactor));
}

void CanvasGPU::drawRect(const GuiRect& rect, const LineStyle& style)
{
    if (!ORU_VERIFY(_drawer))
        return;
    // Each corner is mapped on its own and kept in order around the outline, so a rotated or
    // skewed rectangle still joins up correctly.
    const gpu::Quad q{_transform.map(GuiVec2(rect.mins.x, rect.mins.y)), _transform.map(GuiVec2(rect.mins.x, rect.maxs.y)),
                      _transform.map(GuiVec2(rect.maxs.x, rect.maxs.y)), _transform.map(GuiVec2(rect.maxs.x, rect.mins.y))};
    _drawer->drawQuadOutline(q, vec4(style.color * _colorFactor), _blendMode, lineWidth(style), pattern(style),
                             std::int32_t(style.stippleFactor));
}

void CanvasGPU::drawPolygonOutline(const CanvasPoints& points, const LineStyle& style)
{
    if (!ORU_VERIFY(_drawer))
        return;
    std::vector<gpu::Vec3f> v(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        v[i] = vertex(_transform.map(points[i]));
    // The loop adds the edge from the last point back to the first, so callers need not repeat it.
    // The width follows the resolution scale but not _transform: zooming moves the corners without
    // thickening the line.
    _drawer->drawLineLoop(v, vec4(style.color * _colorFactor), _blendMode, lineWidth(style), pattern(style),
                          std::int32_t(style.stippleFactor));
}

void CanvasGPU::drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style)
{
    if (!ORU_VERIFY(_drawer))
        return;
    _drawer->drawLine(_transform.map(from), _transform.map(to), vec4(style.color * _colorFactor), _blendMode,
                      lineWidth(style), pattern(style), std::int32_t(style.stippleFactor));
}

void CanvasGPU::drawPolyline(const CanvasPoints& points, const LineStyle& style)
{
    if (!ORU_VERIFY(_drawer))
        return;
    std::vector<GuiVec2> mapped(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        mapped[i] = _transform.map(points[i]);
    // A strip leaves its ends open, unlike the loop in drawPolygonOutline.
    _drawer->drawLineStrip(mapped, vec4(style.color * _colorFactor), _blendMode, lineWidth(style), pattern(style),
                           std::int32_t(style.stippleFactor));
}

void CanvasGPU::fillRect(const GuiRect& rect, const CornerColors& colors)
{
    if (!ORU_VERIFY(_drawer))
        return;
    const gpu::Vec3f v[4] = {vertex(_transform.map(GuiVec2(rect.mins.x, rect.mins.y))),
                             vertex(_transform.map(GuiVec2(rect.mins.x, rect.maxs.y))),
                             vertex(_transform.map(GuiVec2(rect.maxs.x, rect.maxs.y))),
                             vertex(_transform.map(GuiVec2(rect.maxs.x, rect.mins.y)))};
    // Same corner order as v: top left, bottom left, bottom right, top right. Changing one list
    // without the other would move the gradient's colours to the wrong corners.
    const gpu::Vec4f c[4] = {vec4(colors.topLeft * _colorFactor), vec4(colors.bottomLeft * _colorFactor),
                             vec4(colors.bottomRight * _colorFactor), vec4(colors.topRight * _colorFactor)};
    // Built by hand instead of through makeDrawState, so the canvas's _shader is not passed on for
    // plain fills.
    gpu::DrawState state;
    state.blendMode = _blendMode;
    _drawer->drawArrays(gpu::PrimitiveQuads, 4, v, nullptr, c, state);
}

void CanvasGPU::doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color)
{
    if (!ORU_VERIFY(_drawer))
        return;
    std::vector<gpu::Vec3f> v(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        v[i] = vertex(_transform.map(points[i]));
    if (v.size() < 3)
        return;
    gpu::DrawState state;
    state.color = vec4(color * _colorFactor);
    state.blendMode = _blendMode;
    // The fan covers the right area only if the points are convex and listed in order around the
    // edge.
    const auto& idx = fanIndices(v.size());
    _drawer->drawElements(gpu::PrimitiveTriangles, int(idx.size()), idx.data(), int(v.size()), v.data(), nullptr,
                          nullptr, state);
}

void CanvasGPU::drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source,
                         const GuiRect& target, const CornerColors& colors, int filter)
{
    if (!ORU_VERIFY(_target))
        return;
    const util::SharedPtr<gpu::Texture> tex = tileTexture(tile);
    if (!ORU_VERIFY(tex))
        return;

    const GuiVec2 corner[4] = {GuiVec2(target.mins.x, target.mins.y), GuiVec2(target.mins.x, target.maxs.y),
                               GuiVec2(target.maxs.x, target.maxs.y), GuiVec2(target.maxs.x, target.mins.y)};
    gpu::Quad q;
    for (int i = 0; i < 4; ++i) {
        // Adding 0.5 before the floor rounds to the nearest pixel in one direction for negative
        // values too. Two tiles that share an edge at 100.4 both put it at 100.
        const GuiVec2 m = _transform.map(corner[i]);
        // Whole pixels: tiles meet without seams or blurred edges.
        q[size_t(i)] = GuiVec2(std::floor(m.x + 0.5), std::floor(m.y + 0.5));
    }
    const Recti& clip = _clipRect;
    if (clip.empty())
        return;
    const auto all = [&](auto pred) { return std::all_of(q.begin(), q.end(), pred); };
    // Skips the tile only when all four corners lie beyond the same side of the clip, so a quad
    // that might be visible is kept. Touching counts as outside: a quad with x from 40 to 100
    // covers no pixel of a clip that starts at 100.
    if (all([&](const GuiVec2& p) { return p.x <= clip.mins.x; }) ||
        all([&](const GuiVec2& p) { return p.x >= clip.maxs.x; }) ||
        all([&](const GuiVec2& p) { return p.y <= clip.mins.y; }) ||
        all([&](const GuiVec2& p) { return p.y >= clip.maxs.y; }))
        return;

    const gpu::Vec4f colours[4] = {vec4(colors.topLeft * _colorFactor), vec4(colors.bottomLeft * _colorFactor),
                                   vec4(colors.bottomRight * _colorFactor), vec4(colors.topRight * _colorFactor)};

    GuiRect src = source;
    if (tex->getDrawParameters().mag == gpu::IM_LINEAR || filter == 1) {
        // Linear sampling reads half a texel around each pixel centre; keep it inside the source.
        const double W = length(q[3] - q[0]), H = length(q[1] - q[0]);
        // Texels per screen pixel along the top and left edges. A collapsed edge counts as 1,
        // which avoids dividing by zero and leaves the source unchanged on that axis.
        const double rx = W != 0.0 ? source.width() / W : 1.0;
        const double ry = H != 0.0 ? source.height() / H : 1.0;
        // 100 texels drawn over 200 pixels give rx = 0.5 and kx = -0.25, so the source shrinks by
        // a quarter texel at each end and the first pixel samples close to the centre of the first
        // texel. At 1:1 the correction is zero; when reducing, the source grows instead.
        const double kx = 0.5 * rx - 0.5, ky = 0.5 * ry - 0.5;
        src = GuiRect(GuiVec2(source.mins.x - kx, source.mins.y - ky), GuiVec2(source.maxs.x + kx, source.maxs.y + ky));
    }
    const math::Vec2i ts = tex->texSize();
    const double s0 = src.mins.x / ts.x, t0 = src.mins.y / ts.y, s1 = src.maxs.x / ts.x, t1 = src.maxs.y / ts.y;
    gpu::Vec4d tc[4] = {gpu::Vec4d(s0, t0, 0, 1), gpu::Vec4d(s0, t1, 0, 1), gpu::Vec4d(s1, t1, 0, 1),
                        gpu::Vec4d(s1, t0, 0, 1)};
    if (_transform.hasPerspective()) {
        // Weighting by the edge lengths makes the interpolation perspective-correct.
        const double left = length(q[1] - q[0]), right = length(q[2] - q[3]);
        // The last component is the weight that s and t are divided by when sampling. With a left
        // edge of 100 and a right edge of 50, s running from 0 to 1 is (0 + 50) / (100 + 50) = 1/3
        // halfway across, so the longer, nearer side gets more of the screen per texel.
        for (int i : {0, 1})
            tc[i] = gpu::Vec4d(tc[i].x * left, tc[i].y * left, tc[i].z * left, tc[i].w * left);
        for (int i : {2, 3})
            tc[i] = gpu::Vec4d(tc[i].x * right, tc[i].y * right, tc[i].z * right, tc[i].w * right);
    }
    gpu::Vec4f tcf[4];
    for (int i = 0; i < 4; ++i)
        tcf[i] = gpu::Vec4f(float(tc[i].x), float(tc[i].y), float(tc[i].z), float(tc[i].w));
    // White, because the colours already contain _colorFactor; passing it here as well would apply
    // it twice.
    _drawer->drawQuad4(q, tcf, colours, makeDrawState(tex, ColorRGBAf(1, 1, 1, 1)));
}

void CanvasGPU::drawTexturedPiece(const CanvasPoints& points, const CanvasColors& colors,
                                  const util::SharedPtr<gpu::Texture>& texture, const GuiTransform& inverseImage,
                                  const GuiVec2& m, const GuiVec2& imageSize, const GuiVec2& origin)
{
    // Expects the caller to have checked _drawer and the texture. The colour list is either empty
    // or holds one entry per point.
    const size_t n = points.size();
    const bool colored = !colors.empty();
    ORU_ASSERT(!colored || colors.size() == n);
    if (n < 3 || (colored && colors.size() != n))
        return;
    std::vector<gpu::Vec3f> v(n);
    std::vector<GuiVec2> texel(n);
    for (size_t i = 0; i < n; ++i) {
        const GuiVec2 p = points[i];
        // Undoes the image transform, then moves from image pixels to this tile's texels. In an
        // image 512 wide, img.x = 0.75 is pixel 384; for a tile starting at 256 that is texel 128,
        // or 0.5 in a texture 256 wide.
        const GuiVec2 img = inverseImage.map(p - m);
        texel[i] = GuiVec2(img.x * imageSize.x - origin.x, img.y * imageSize.y - origin.y);
        v[i] = vertex(_transform.map(p));
    }
    std::vector<gpu::Vec4f> c(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        c[i] = vec4(colors[i]);
    const math::Vec2i ts = texture->texSize();
    // The factor travels in the state, and the point colours are passed on unscaled, the reverse
    // of drawTile.
    const gpu::DrawState state = makeDrawState(texture, _colorFactor);
    if (!_transform.hasPerspective()) {
        std::vector<gpu::Vec2f> tc(n);
        for (size_t i = 0; i < n; ++i)
            tc[i] = gpu::Vec2f(float(texel[i].x / ts.x), float(texel[i].y / ts.y));
        const auto& idx = fanIndices(n);
        _drawer->drawElements(gpu::PrimitiveTriangles, int(idx.size()), idx.data(), int(n), v.data(), tc.data(),
                              colored ? c.data() : nullptr, state);
        return;
    }
    // Perspective: each point's coordinates weighted by how long a unit step across the transform's
    // vanishing direction becomes on screen.
    const GuiVec2 dir = _transform.perspectiveDirection();
    // A quarter turn of the perspective direction.
    const GuiVec2 q(-dir.y, dir.x);
    std::vector<gpu::Vec4f> tc(n);
    for (size_t i = 0; i < n; ++i) {
        // The step is measured on screen, so points that appear nearer get a larger weight: if the
        // step covers 2 pixels at one point and 1 at another, the first weighs twice as much.
        const double w = length(_transform.map(points[i] + q) - _transform.map(points[i]));
        // Multiplying by w and also storing w cancels out at the points themselves; only the
        // interpolation between them changes.
        tc[i] = gpu::Vec4f(float(texel[i].x * w / ts.x), float(texel[i].y * w / ts.y), 0.0f, float(w));
    }
    const auto& idx = fanIndices(n);
    _drawer->drawElements4(gpu::PrimitiveTriangles, int(idx.size()), idx.data(), int(n), v.data(), tc.data(),
                           colored ? c.data() : nullptr, state);
}

void CanvasGPU::drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                                    const GuiTransform& imageTransform, bool fastFallback,
                                    const CanvasColors& pointColors)
{
    if (!ORU_VERIFY(_drawer))
        return;
    // Without an image this is a plain polygon, coloured per point or, with no point colours, by
    // _colorFactor alone.
    if (!image) {
        ORU_ASSERT(pointColors.empty() || points.size() == pointColors.size());
        if (points.size() < 3 || (!pointColors.empty() && points.size() != pointColors.size()))
            return;
        std::vector<gpu::Vec3f> v(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            v[i] = vertex(_transform.map(points[i]));
        std::vector<gpu::Vec4f> c(pointColors.size());
        for (size_t i = 0; i < pointColors.size(); ++i)
            c[i] = vec4(pointColors[i]);
        gpu::DrawState state;
        state.color = vec4(_colorFactor);
        state.blendMode = _blendMode;
        const auto& idx = fanIndices(v.size());
        _drawer->drawElements(gpu::PrimitiveTriangles, int(idx.size()), idx.data(), int(v.size()), v.data(), nullptr,
                              c.empty() ? nullptr : c.data(), state);
        return;
    }
    // The image transform is relative to the polygon's minimum corner, so the image moves along
    // with the polygon.
    const GuiVec2 m = minCornerOrFar(points);
    const math::Vec2i isz = image->size();
    const GuiVec2 imageSize(isz.x, isz.y);
    const GuiTransform inverseImage = imageTransform.inverted();
    const imaging::TileLayout layout = image->tileLayout();

    // A single tile needs no cutting; the drawer's scissor does the clipping.
    if (layout.tileCount.x * layout.tileCount.y == 1) {
        const util::SharedPtr<imaging::ImageTile> tile =
            image->getTile(0, 0, fastFallback, nullptr, imaging::RequestHandleCallback());
        if (!tile)
            return;
        const util::SharedPtr<gpu::Texture> tex = tileTexture(tile);
        if (!ORU_VERIFY(tex))
            return;
        const math::Vec2i o = image->tileRect(0, 0).mins;
        drawTexturedPiece(points, pointColors, tex, inverseImage, m, imageSize, GuiVec2(o.x, o.y));
        return;
    }

    // One convex piece per tile, clipped to what the clip rectangle shows.
    const GuiTransform inverse = _transform.inverted();
    const Recti& c = _clipRect;
    // The clip is in target pixels and the polygon in canvas coordinates, so the clip is brought
    // back through the inverse transform and both cuts take place in canvas space.
    const math::ConvexPolygond clipPolygon(GuiRect(GuiVec2(c.mins.x, c.mins.y), GuiVec2(c.maxs.x, c.maxs.y)), inverse);
    // Carries the colours through the cuts, so that clipped.data() can be passed on with the
    // corners of each piece.
    const PointPolygon polygon(points, pointColors);
    const ImagePixelsToCanvas toCanvas{imageTransform, imageSize, m};
    math::ColorPolygon piece, clipped;
    for (std::int32_t k = 0; k < layout.tileCount.y; ++k)
        for (std::int32_t j = 0; j < layout.tileCount.x; ++j) {
            // Edge tiles reach 10 pixels beyond the image so that parts just outside it are covered.
            Recti r = image->tileRect(j, k);
            // The tile's first texel; before the image's origin for a sub-image cut inside a tile.
            const math::Vec2i origin = r.mins;
            // Only the outer sides are widened, so inner borders still meet without overlap: two
            // tiles 256 wide cover x from -10 to 256 and from 256 to 522. origin was taken before
            // this, as the texture itself does not move.
            if (j == 0)
                r.mins.x -= 10;
            if (k == 0)
                r.mins.y -= 10;
            if (j == layout.tileCount.x - 1)
                r.maxs.x += 10;
            if (k == layout.tileCount.y - 1)
                r.maxs.y += 10;
            const math::ConvexPolygond quad(GuiRect(GuiVec2(r.mins.x, r.mins.y), GuiVec2(r.maxs.x, r.maxs.y)),
                                            toCanvas);
            // Both polygons are reused for every tile, so corners of the previous one must not
            // remain.
            piece.clear();
            clipped.clear();
            // Cutting comes before getTile, so tiles outside the polygon or the clip are never
            // requested.
            if (!polygon.intersect(quad, piece) || !piece.intersect(clipPolygon, clipped) || clipped.size() < 3)
                continue;
            const util::SharedPtr<imaging::ImageTile> tile =
                image->getTile(j, k, fastFallback, nullptr, imaging::RequestHandleCallback());
            // A tile that is not available leaves its area undrawn, and the remaining tiles are
            // still painted.
            if (!tile)
                continue;
            const util::SharedPtr<gpu::Texture> tex = tileTexture(tile);
            if (!ORU_VERIFY(tex))
                continue;
            // Passes the whole polygon's m, not the piece's own corner; otherwise the image would
            // start afresh in every piece.
            drawTexturedPiece(clipped.vertices(), clipped.data(), tex, inverseImage, m, imageSize,
                              GuiVec2(origin.x, origin.y));
        }
}

} // namespace oru::gui
