/*
 * Holds at most one pending batch, filled by the draw calls and emptied into the target by
 * flushAll or by a call that can't join it. A caller sets the target first, draws, and ends with
 * endRendering or flushAll, since destruction doesn't draw what is left.
 */
#pragma once
// A drawer that joins consecutive draw calls of equal state and batchable primitive into one call
// on a target drawer. Calls with 2- and 4-component texture coordinates collect apart.

#include "gpu/Drawer.h"

#include <cstdint>
#include <vector>

namespace oru::gpu {

// Vertex data waiting to be drawn with one state and primitive. Texture coordinates and colours
// are either empty or as long as _points; _indices is empty for non-indexed calls.
template <class TexCoord> struct DrawBatch
{
    // True means that the batch is empty and its state and primitive are stale; add sets both
    // before clearing the flag.
    bool _flushed = true;
    PrimitiveType _primitive = PrimitivePoints;
    DrawState _state;
    // Already shifted to count from the start of _points.
    std::vector<std::uint32_t> _indices;
    std::vector<Vec3f> _points;
    std::vector<TexCoord> _texCoords;
    std::vector<Vec4f> _colors;
};

class BatchDrawer : public Drawer
{
public:
    BatchDrawer() = default;
    ~BatchDrawer() override = default;

    // A null target is allowed: geometry flushed while there is none is dropped.
    void setDrawer(const util::SharedPtr<Drawer>& target);
    util::SharedPtr<Drawer> drawer() const { return _target; }
    void flushAll();
    static bool isBatchable(PrimitiveType primitive);
    // Two states draw alike: same shader and texture objects, colour (NaN never differs), blending, lines.
    static bool sameState(const DrawState& a, const DrawState& b);

    void beginRendering() override;
    void endRendering() override;
    void setClipRect(const math::Recti& rect) override;
    void clear(const Vec4f& color) override;
    void setViewport(const math::Recti& rect) override;
    void setProjection(float left, float right, float bottom, float top, float near, float far) override;
    void readPixels(const math::Recti& rect, const util::SharedPtr<RGBAImage8>& image) override;
    void drawArrays4(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec4f* texCoords,
                     const Vec4f* colors, const DrawState& state) override;
    void drawArrays(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec2f* texCoords,
                    const Vec4f* colors, const DrawState& state) override;
    void drawElements4(PrimitiveType primitive, int indexCount, const std::uint32_t* indices, int vertexCount,
                       const Vec3f* vertices, const Vec4f* texCoords, const Vec4f* colors,
                       const DrawState& state) override;
    void drawElements(PrimitiveType primitive, int indexCount, const std::uint32_t* indices, int vertexCount,
                      const Vec3f* vertices, const Vec2f* texCoords, const Vec4f* colors,
                      const DrawState& state) override;

private:
    // Appends to batch after flushing other; indices may be null, as may texCoords and colors.
    template <class TC, class Other>
    void add(DrawBatch<TC>& batch, DrawBatch<Other>& other, PrimitiveType primitive, int indexCount,
             const std::uint32_t* indices, int vertexCount, const Vec3f* vertices, const TC* texCoords,
             const Vec4f* colors, const DrawState& state);
    template <class TC> void flush(DrawBatch<TC>& batch);

    util::SharedPtr<Drawer> _target;
    DrawBatch<Vec2f> _tex2dBatch;
    DrawBatch<Vec4f> _tex4dBatch;
};

} // namespace oru::gpu
