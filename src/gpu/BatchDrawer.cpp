/*
 * Collects vertex data from successive draw calls and passes it to the target drawer as late as
 * possible. The four draw entry points go through add, which appends to the pending batch or
 * flushes it first, and flush turns a batch back into one call on the target. At most one of the
 * two batches is pending at a time, so geometry reaches the target in the order it was submitted.
 */
#include "gpu/BatchDrawer.h"

#include "assert/Assert.h"

namespace oru::gpu {

namespace {

// Ordered comparison: a NaN component never counts as a difference.
bool differs(float a, float b)
{
    return a < b || a > b;
}

} // namespace

bool BatchDrawer::isBatchable(PrimitiveType p)
{
    // Strips, loops, fans and polygons are left out because their vertices are connected:
    // appending a second one would link it to the first. In the four kinds listed a fixed number
    // of vertices makes one item, so 4 + 4 quad vertices are still two quads.
    return p == PrimitivePoints || p == PrimitiveLines || p == PrimitiveTriangles || p == PrimitiveQuads;
}

bool BatchDrawer::sameState(const DrawState& a, const DrawState& b)
{
    // Shaders and textures are compared by address, so two objects with equal content still split
    // the batch.
    if (a.shaderPtr() != b.shaderPtr() || a.texturePtr() != b.texturePtr())
        return false;
    if (differs(a.color.x, b.color.x) || differs(a.color.y, b.color.y) || differs(a.color.z, b.color.z) ||
        differs(a.color.w, b.color.w))
        return false;
    return a.blendMode == b.blendMode && a.lineWidth == b.lineWidth && a.stipplePattern == b.stipplePattern &&
           a.stippleFactor == b.stippleFactor;
}

void BatchDrawer::setDrawer(const util::SharedPtr<Drawer>& target)
{
    // What is pending was meant for the old target and goes there before the switch.
    flushAll();
    _target = target;
}

void BatchDrawer::flushAll()
{
    flush(_tex2dBatch);
    flush(_tex4dBatch);
}

template <class TC> void BatchDrawer::flush(DrawBatch<TC>& b)
{
    if (b._flushed)
        return;
    b._flushed = true;
    // Without a target the geometry has nowhere to go and is dropped.
    if (!b._points.empty() && _target) {
        const TC* tc = b._texCoords.empty() ? nullptr : b._texCoords.data();
        const Vec4f* colors = b._colors.empty() ? nullptr : b._colors.data();
        const int points = static_cast<int>(b._points.size());
        if constexpr (std::is_same_v<TC, Vec2f>) {
            if (b._indices.empty())
                _target->drawArrays(b._primitive, points, b._points.data(), tc, colors, b._state);
            else
                _target->drawElements(b._primitive, static_cast<int>(b._indices.size()), b._indices.data(), points,
                                      b._points.data(), tc, colors, b._state);
        } else {
            if (b._indices.empty())
                _target->drawArrays4(b._primitive, points, b._points.data(), tc, colors, b._state);
            else
                _target->drawElements4(b._primitive, static_cast<int>(b._indices.size()), b._indices.data(), points,
                                       b._points.data(), tc, colors, b._state);
        }
    }
    // Clearing keeps the vectors' capacity, so the next batch can reuse their memory.
    b._indices.clear();
    b._points.clear();
    b._texCoords.clear();
    b._colors.clear();
}

template <class TC, class Other>
void BatchDrawer::add(DrawBatch<TC>& b, DrawBatch<Other>& other, PrimitiveType p, int n,
                      const std::uint32_t* indices, int v, const Vec3f* vertices, const TC* texCoords,
                      const Vec4f* colors, const DrawState& s)
{
    // Pending geometry of the other width was submitted earlier, so it is drawn first to keep the
    // drawing order.
    flush(other);
    if (b._flushed) {
        b._state = s;
        b._primitive = p;
        b._flushed = false;
    } else {
        // flush leaves b marked as flushed, so the checks below may flush again without effect,
        // and the block after them opens the new batch.
        if (!sameState(s, b._state)) {
            flush(b);
            b._state = s;
        }
        // A strip or loop without a shader also waits in the batch, but the next call finds it
        // unbatchable and flushes it, so it stays a call of its own.
        if (p != b._primitive || !isBatchable(p)) {
            flush(b);
            b._primitive = p;
        } else if ((indices != nullptr) != !b._indices.empty()) {
            // Indexed and plain calls can't share a batch, since flush picks one kind of call for
            // the whole of it.
            flush(b);
        } else if ((texCoords != nullptr) != !b._texCoords.empty() || (colors != nullptr) != !b._colors.empty()) {
            // An optional array must cover all points or be absent: 4 points with colours joined
            // to 4 without would leave 8 points and 4 colours.
            flush(b);
        }
        if (b._flushed) {
            b._state = s;
            b._primitive = p;
            b._flushed = false;
        }
    }
    if (indices) {
        // Indices count from the caller's first vertex and are shifted by the points already held:
        // with 4 pending, 0, 1, 2 become 4, 5, 6. The base has to be taken before the points are
        // appended.
        const auto base = static_cast<std::uint32_t>(b._points.size());
        for (int i = 0; i < n; ++i)
            b._indices.push_back(indices[i] + base);
    }
    b._points.insert(b._points.end(), vertices, vertices + v);
    if (texCoords)
        b._texCoords.insert(b._texCoords.end(), texCoords, texCoords + v);
    if (colors)
        b._colors.insert(b._colors.end(), colors, colors + v);
    // Calls with a shader are never joined with later ones.
    if (s.shaderPtr())
        flush(b);
}

void BatchDrawer::beginRendering()
{
    // Rendering has to start with nothing pending, so geometry left over from earlier calls trips
    // these checks.
    ORU_ASSERT(_tex2dBatch._flushed && _tex4dBatch._flushed);
    ORU_ASSERT(_tex2dBatch._indices.empty() && _tex4dBatch._indices.empty());
    ORU_ASSERT(_tex2dBatch._points.empty() && _tex4dBatch._points.empty());
}

void BatchDrawer::endRendering()
{
    flushAll();
}

void BatchDrawer::setClipRect(const math::Recti& rect)
{
    // Pending geometry belongs under the old clip rectangle, so it is drawn before the new one is
    // set; viewport and projection follow the same rule.
    flushAll();
    if (_target)
        _target->setClipRect(rect);
}

void BatchDrawer::clear(const Vec4f& color)
{
    // Flushed first, or geometry submitted before the clear would appear on top of it.
    flushAll();
    if (_target)
        _target->clear(color);
}

void BatchDrawer::setViewport(const math::Recti& rect)
{
    flushAll();
    if (_target)
        _target->setViewport(rect);
}

void BatchDrawer::setProjection(float left, float right, float bottom, float top, float near, float far)
{
    flushAll();
    if (_target)
        _target->setProjection(left, right, bottom, top, near, far);
}

void BatchDrawer::readPixels(const math::Recti& rect, const util::SharedPtr<RGBAImage8>& image)
{
    // The pixels read must include what was submitted so far. Without a target the image is left
    // untouched.
    flushAll();
    if (_target)
        _target->readPixels(rect, image);
}

void BatchDrawer::drawArrays4(PrimitiveType p, int count, const Vec3f* vertices, const Vec4f* texCoords,
                              const Vec4f* colors, const DrawState& state)
{
    add(_tex4dBatch, _tex2dBatch, p, 0, nullptr, count, vertices, texCoords, colors, state);
}

void BatchDrawer::drawArrays(PrimitiveType p, int count, const Vec3f* vertices, const Vec2f* texCoords,
                             const Vec4f* colors, const DrawState& state)
{
    add(_tex2dBatch, _tex4dBatch, p, 0, nullptr, count, vertices, texCoords, colors, state);
}

void BatchDrawer::drawElements4(PrimitiveType p, int indexCount, const std::uint32_t* indices, int vertexCount,
                                const Vec3f* vertices, const Vec4f* texCoords, const Vec4f* colors,
                                const DrawState& state)
{
    add(_tex4dBatch, _tex2dBatch, p, indexCount, indices, vertexCount, vertices, texCoords, colors, state);
}

void BatchDrawer::drawElements(PrimitiveType p, int indexCount, const std::uint32_t* indices, int vertexCount,
                               const Vec3f* vertices, const Vec2f* texCoords, const Vec4f* colors,
                               const DrawState& state)
{
    add(_tex2dBatch, _tex4dBatch, p, indexCount, indices, vertexCount, vertices, texCoords, colors, state);
}

} // namespace oru::gpu
