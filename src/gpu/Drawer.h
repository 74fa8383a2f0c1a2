/*
 * Declares the drawing interface and the state passed with its calls. The non-virtual shape
 * methods build on the virtual array calls, so a new drawer implements the pure virtual methods
 * and gets the shapes with them. Colour, blending, texture and line style travel with a draw call,
 * while clip rectangle, viewport and projection are set on the drawer beforehand.
 */
#pragma once
// Flat geometry drawn into the render target being rendered. The high-level operations end in
// four vertex-array calls, which the OpenGL drawer and the batch drawer implement.

#include "gpu/DrawTypes.h"
#include "imaging/ImageData.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::gpu {

// Declared by name alone, as this header just holds pointers to them.
class Shader;
class Texture;

enum BlendMode : std::int32_t
{
    BlendNone = 0,
    BlendCopy = 1,
    BlendConstantAlpha = 2,
    BlendAlpha = 3,
    BlendPremultiplied = 4,
    BlendAlphaInverseColor = 5,
    BlendDarken = 6,
    BlendConstantAlphaAdd = 7,
    BlendInvert = 8,
    BlendMultiply = 9,
    BlendScreen = 10,
    BlendAdd = 11,
    BlendAddColor = 12,
};

// How the vertices of an array call are connected; BatchDrawer::isBatchable picks out the kinds
// whose calls may be joined.
enum PrimitiveType : std::int32_t
{
    PrimitivePoints = 0,
    PrimitiveLines = 1,
    PrimitiveLineStrip = 2,
    PrimitiveLineLoop = 3,
    PrimitivePolygon = 4,
    PrimitiveTriangles = 5,
    PrimitiveTriangleStrip = 6,
    PrimitiveTriangleFan = 7,
    PrimitiveQuads = 8,
};

// What a draw call needs beside its vertices. It shares ownership of shader and texture, so a
// stored state, as in a DrawBatch, keeps both alive.
class DrawState
{
public:
    DrawState() = default;
    // Leaves the shader empty and the rest at the defaults below.
    explicit DrawState(util::SharedPtr<Texture> texture) : _texture(std::move(texture)) {}
    DrawState(util::SharedPtr<Shader> shader, util::SharedPtr<Texture> texture, const Vec4f& color,
              std::int32_t blendMode, double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor)
        : _shader(std::move(shader)), _texture(std::move(texture)), color(color), blendMode(blendMode),
          lineWidth(lineWidth), stipplePattern(stipplePattern), stippleFactor(stippleFactor)
    {
    }

    util::SharedPtr<Shader> shader() const { return _shader; }
    util::SharedPtr<Texture> texture() const { return _texture; }
    // Plain pointers for tests and comparison, without making another shared pointer; they are
    // valid only while something owns the object.
    Shader* shaderPtr() const { return _shader.get(); }
    Texture* texturePtr() const { return _texture.get(); }
    void setShader(util::SharedPtr<Shader> s) { _shader = std::move(s); }
    void setTexture(util::SharedPtr<Texture> t) { _texture = std::move(t); }

private:
    util::SharedPtr<Shader> _shader;
    util::SharedPtr<Texture> _texture;

public:
    // Shape methods that fill in part of a state rely on these defaults, such as white in
    // drawTexturedQuad. A field added here also needs a comparison in BatchDrawer::sameState, or
    // calls that differ in it would be joined.
    Vec4f color{1, 1, 1, 1};
    std::int32_t blendMode = BlendCopy;
    double lineWidth = 1.0;
    std::uint16_t stipplePattern = 0;
    std::int32_t stippleFactor = 0;
};

using RGBAImage8 = imaging::ImageData<std::uint8_t, 4>;

class Drawer
{
public:
    Drawer() = default;
    virtual ~Drawer() = default;
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    // Optional to override, while endRendering must be supplied: a drawer that defers work, as
    // BatchDrawer does, finishes it there.
    virtual void beginRendering() {}
    virtual void endRendering() = 0;
    virtual void setClipRect(const math::Recti& rect) = 0;
    virtual void clear(const Vec4f& color) = 0;
    virtual void setViewport(const math::Recti& rect) = 0;
    virtual void setProjection(float left, float right, float bottom, float top, float near, float far) = 0;
    // 8-bit RGBA pixels of the rectangle into the image.
    virtual void readPixels(const math::Recti& rect, const util::SharedPtr<RGBAImage8>& image);
    // count is the number of vertices; texCoords and colors are null or hold that many entries.
    // The arrays belong to the caller and may be gone once the call returns.
    virtual void drawArrays4(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec4f* texCoords,
                             const Vec4f* colors, const DrawState& state) = 0;
    virtual void drawArrays(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec2f* texCoords,
                            const Vec4f* colors, const DrawState& state) = 0;
    // The indices count from the start of vertices and have to stay below vertexCount.
    virtual void drawElements4(PrimitiveType primitive, int indexCount, const std::uint32_t* indices,
                               int vertexCount, const Vec3f* vertices, const Vec4f* texCoords,
                               const Vec4f* colors, const DrawState& state) = 0;
    virtual void drawElements(PrimitiveType primitive, int indexCount, const std::uint32_t* indices,
                              int vertexCount, const Vec3f* vertices, const Vec2f* texCoords, const Vec4f* colors,
                              const DrawState& state) = 0;

    void drawQuad4(const Quad& quad, const Vec4f* texCoords, const Vec4f* colors, const DrawState& state);
    void drawQuad4(const Quad& quad, const Vec4f* texCoords, const DrawState& state);
    // Takes four vertices that carry their own z, unlike the Quad overloads, which set it to 0.
    void drawQuad(const Vec3f* vertices, const Vec2f* texCoords, const DrawState& state);
    void fillQuad(const Quad& quad, const Vec4f& color, std::int32_t blendMode);
    // srcRect is in texels; colors is null or holds one entry per corner.
    void drawTexturedQuad(const Quad& quad, const util::SharedPtr<Texture>& texture, const Vec4f* colors,
                          const Rectd& srcRect, std::int32_t blendMode);
    void drawTexturedRect(const Rectd& dst, const util::SharedPtr<Texture>& texture, const Vec4f& color,
                          const Rectd& srcRect, std::int32_t blendMode);
    void drawQuadOutline(const Quad& quad, const Vec4f& color, std::int32_t blendMode, double lineWidth,
                         std::uint16_t stipplePattern, std::int32_t stippleFactor);
    void fillTriangleFan(const std::vector<Vec3f>& vertices, const Vec4f& color, std::int32_t blendMode);
    // imgCoords are homogeneous, with the image position at x / w and y / w in texels. pointColors
    // may be empty; otherwise it needs one colour per point.
    void drawTexturedPolygonProjective(const std::vector<Vec2d>& points, const util::SharedPtr<Texture>& texture,
                                       const std::vector<Vec4d>& imgCoords, const Vec4f& color,
                                       std::int32_t blendMode, const std::vector<Vec4f>& pointColors);
    void drawTexturedPolygon(const std::vector<Vec2d>& polygonCoords, const util::SharedPtr<Texture>& texture,
                             const std::vector<Vec2d>& imgCoords, const Vec4f& color, std::int32_t blendMode,
                             const std::vector<Vec4f>& pointColors);
    // The vertices are passed on as they are, z included, and the last is joined to the first.
    void drawLineLoop(const std::vector<Vec3f>& vertices, const Vec4f& color, std::int32_t blendMode,
                      double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor);
    void drawLine(const Vec2d& from, const Vec2d& to, const Vec4f& color, std::int32_t blendMode, double lineWidth,
                  std::uint16_t stipplePattern, std::int32_t stippleFactor);
    void drawLineStrip(const std::vector<Vec2d>& points, const Vec4f& color, std::int32_t blendMode,
                       double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor);
};

} // namespace oru::gpu
