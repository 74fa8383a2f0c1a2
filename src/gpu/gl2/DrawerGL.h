#pragma once
// The drawer of the OpenGL render targets: fixed-function GL with client-side vertex arrays.
// After every draw call the GL state is back at its default, so calls never depend on each other.

#include "gpu/Drawer.h"

namespace oru::gpu {

class DrawerGL : public Drawer
{
public:
    DrawerGL() = default;
    ~DrawerGL() override = default;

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

    bool isRendering() const { return _isRendering; }

    // Hooks of the renderer's pause and of copies made while a drawing is open; nothing to do here.
    static void rendererPaused() {}
    static void beginTargetCopy() {}
    static void endTargetCopy() {}

    // The GL mode of a primitive code (GL_POINTS, after a report, for unknown codes).
    static unsigned glMode(int primitive);
    // Applies the blending of a mode; unknown modes draw without blending.
    static void applyBlendMode(int blendMode, const Vec4f& color);

private:
    void prepareArrays(PrimitiveType primitive, const Vec3f* vertices, const Vec4f* colors, const DrawState& state,
                       const float* texCoords, int components);
    void finishArrays();
    void applyState(const DrawState& state);

    bool _isRendering = false;
};

} // namespace oru::gpu
