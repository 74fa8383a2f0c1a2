/*
 * Turns shapes such as quads, polygons and lines into vertex arrays and a DrawState and hands both
 * to one of the virtual array calls. Double coordinates become float vertices at z = 0, and source
 * positions in texels become fractions of the texture size. The arrays built here are locals, so
 * an implementation of the array calls has to draw or copy them before it returns.
 */
#include "gpu/Drawer.h"

#include "assert/Assert.h"
#include "gpu/Texture.h"

#include <algorithm>

namespace oru::gpu {

namespace {

Vec3f vertex(const Vec2d& p)
{
    return Vec3f(static_cast<float>(p.x), static_cast<float>(p.y), 0.f);
}

// The points of a polygon that every given per-point array covers, as vertices: never read past an array.
std::vector<Vec3f> polygonVertices(const std::vector<Vec2d>& points, bool textured, std::size_t texCoordCount,
                                   std::size_t colorCount)
{
    // A colorCount of 0 means that no colours were given and sets no limit, while a textured
    // polygon without coordinates shrinks to nothing. With 5 points, 4 texture coordinates and no
    // colours, 4 vertices come out.
    std::size_t n = points.size();
    if (textured)
        n = std::min(n, texCoordCount);
    if (colorCount != 0)
        n = std::min(n, colorCount);
    std::vector<Vec3f> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = vertex(points[i]);
    return v;
}

std::array<Vec3f, 4> corners(const Quad& q)
{
    return {vertex(q[0]), vertex(q[1]), vertex(q[2]), vertex(q[3])};
}

// Corner order of drawTexturedQuad: (x0,y0), (x0,y1), (x1,y1), (x1,y0), over the allocated size.
std::array<Vec2f, 4> rectTexCoords(const Texture* texture, const Rectd& src)
{
    // Without a texture the coordinates stay zero, and the callers still pass them on.
    std::array<Vec2f, 4> tc{};
    if (!texture)
        return tc;
    // Texel positions are divided by the size: in a 256 x 128 texture, x 64..128 and y 0..64 give
    // 0.25..0.5 and 0..0.5.
    const double w = texture->texSize().x;
    const double h = texture->texSize().y;
    const float x0 = static_cast<float>(src.xmin() / w), y0 = static_cast<float>(src.ymin() / h);
    const float x1 = static_cast<float>(src.xmax() / w), y1 = static_cast<float>(src.ymax() / h);
    tc[0] = Vec2f(x0, y0);
    tc[1] = Vec2f(x0, y1);
    tc[2] = Vec2f(x1, y1);
    tc[3] = Vec2f(x1, y0);
    return tc;
}

DrawState lineState(const Vec4f& color, std::int32_t blendMode, double lineWidth, std::uint16_t pattern,
                    std::int32_t factor)
{
    return DrawState({}, {}, color, blendMode, lineWidth, pattern, factor);
}

} // namespace

void Drawer::readPixels(const math::Recti&, const util::SharedPtr<RGBAImage8>&)
{
    // Reading back is optional for a drawer; one that doesn't override this asserts and leaves the
    // image as it was.
    ORU_ASSERT(false);
}

void Drawer::drawQuad4(const Quad& quad, const Vec4f* texCoords, const Vec4f* colors, const DrawState& state)
{
    // The per-corner arrays must hold four entries in the quad's corner order, or be null.
    const auto v = corners(quad);
    drawArrays4(PrimitiveQuads, 4, v.data(), texCoords, colors, state);
}

void Drawer::drawQuad4(const Quad& quad, const Vec4f* texCoords, const DrawState& state)
{
    drawQuad4(quad, texCoords, nullptr, state);
}

void Drawer::drawQuad(const Vec3f* vertices, const Vec2f* texCoords, const DrawState& state)
{
    drawArrays(PrimitiveQuads, 4, vertices, texCoords, nullptr, state);
}

void Drawer::fillQuad(const Quad& quad, const Vec4f& color, std::int32_t blendMode)
{
    // The colour sits in the state and not in the vertices, so with a BatchDrawer successive fills
    // join only while the colour stays the same.
    DrawState state;
    state.color = color;
    state.blendMode = blendMode;
    const auto v = corners(quad);
    drawArrays(PrimitiveQuads, 4, v.data(), nullptr, nullptr, state);
}

void Drawer::drawTexturedQuad(const Quad& quad, const util::SharedPtr<Texture>& texture, const Vec4f* colors,
                              const Rectd& srcRect, std::int32_t blendMode)
{
    // The state's colour keeps its default of white; tinting comes from the four optional corner
    // colours.
    DrawState state(texture);
    state.blendMode = blendMode;
    const auto v = corners(quad);
    const auto tc = rectTexCoords(texture.get(), srcRect);
    drawArrays(PrimitiveQuads, 4, v.data(), tc.data(), colors, state);
}

void Drawer::drawTexturedRect(const Rectd& dst, const util::SharedPtr<Texture>& texture, const Vec4f& color,
                              const Rectd& srcRect, std::int32_t blendMode)
{
    DrawState state(texture);
    state.color = color;
    state.blendMode = blendMode;
    // The corners run in the order of rectTexCoords; another order would turn or mirror the
    // picture.
    const Quad q{Vec2d(dst.xmin(), dst.ymin()), Vec2d(dst.xmin(), dst.ymax()), Vec2d(dst.xmax(), dst.ymax()),
                 Vec2d(dst.xmax(), dst.ymin())};
    const auto v = corners(q);
    const auto tc = rectTexCoords(texture.get(), srcRect);
    drawArrays(PrimitiveQuads, 4, v.data(), tc.data(), nullptr, state);
}

void Drawer::drawQuadOutline(const Quad& quad, const Vec4f& color, std::int32_t blendMode, double lineWidth,
                             std::uint16_t stipplePattern, std::int32_t stippleFactor)
{
    const auto v = corners(quad);
    // The loop closes itself from the last corner to the first, so four vertices give four edges.
    drawArrays(PrimitiveLineLoop, 4, v.data(), nullptr, nullptr,
               lineState(color, blendMode, lineWidth, stipplePattern, stippleFactor));
}

void Drawer::fillTriangleFan(const std::vector<Vec3f>& vertices, const Vec4f& color, std::int32_t blendMode)
{
    DrawState state;
    state.color = color;
    state.blendMode = blendMode;
    // The first vertex is shared by the triangles: 5 vertices give 3 of them.
    drawArrays(PrimitiveTriangleFan, static_cast<int>(vertices.size()), vertices.data(), nullptr, nullptr, state);
}

void Drawer::drawTexturedPolygonProjective(const std::vector<Vec2d>& points, const util::SharedPtr<Texture>& texture,
                                           const std::vector<Vec4d>& imgCoords, const Vec4f& color,
                                           std::int32_t blendMode, const std::vector<Vec4f>& pointColors)
{
    // The sizes are compared even without a texture, unlike in drawTexturedPolygon.
    ORU_ASSERT(points.size() == imgCoords.size());
    ORU_ASSERT(pointColors.empty() || points.size() == pointColors.size());
    const std::vector<Vec3f> v = polygonVertices(points, bool(texture), imgCoords.size(), pointColors.size());
    const std::size_t n = v.size();
    DrawState state(texture);
    state.color = color;
    state.blendMode = blendMode;
    std::vector<Vec4f> tc;
    if (texture) {
        const double w = texture->texSize().x, h = texture->texSize().y;
        tc.resize(n);
        // The fourth component goes through undivided, and the z of the source is dropped. OpenGL
        // divides by the fourth component when sampling: x = 100 with w = 2 in a texture 200 wide
        // gives 0.5, sampled at 0.5 / 2 = 0.25, which is texel 50.
        for (std::size_t i = 0; i < n; ++i)
            tc[i] = Vec4f(static_cast<float>(imgCoords[i].x / w), static_cast<float>(imgCoords[i].y / h), 0.f,
                          static_cast<float>(imgCoords[i].w));
    }
    // Null stands for a missing array, so an untextured or uncoloured polygon doesn't pass a
    // pointer into an empty vector.
    drawArrays4(PrimitivePolygon, static_cast<int>(n), v.data(), tc.empty() ? nullptr : tc.data(),
                pointColors.empty() ? nullptr : pointColors.data(), state);
}

void Drawer::drawTexturedPolygon(const std::vector<Vec2d>& polygonCoords, const util::SharedPtr<Texture>& texture,
                                 const std::vector<Vec2d>& imgCoords, const Vec4f& color, std::int32_t blendMode,
                                 const std::vector<Vec4f>& pointColors)
{
    // Image coordinates matter only with a texture, so a plain polygon may come with none.
    if (texture && polygonCoords.size() != imgCoords.size())
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!tex || polygonCoords.size() == imgCoords.size()));
    ORU_ASSERT(pointColors.empty() || polygonCoords.size() == pointColors.size());
    // Arrays of unequal length are cut to the shortest one in use, so the loop below can index
    // imgCoords up to n.
    const std::vector<Vec3f> v = polygonVertices(polygonCoords, bool(texture), imgCoords.size(), pointColors.size());
    const std::size_t n = v.size();
    DrawState state(texture);
    state.color = color;
    state.blendMode = blendMode;
    std::vector<Vec2f> tc;
    if (texture) {
        const double w = texture->texSize().x, h = texture->texSize().y;
        tc.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            tc[i] = Vec2f(static_cast<float>(imgCoords[i].x / w), static_cast<float>(imgCoords[i].y / h));
    }
    drawArrays(PrimitivePolygon, static_cast<int>(n), v.data(), tc.empty() ? nullptr : tc.data(),
               pointColors.empty() ? nullptr : pointColors.data(), state);
}

void Drawer::drawLineLoop(const std::vector<Vec3f>& vertices, const Vec4f& color, std::int32_t blendMode,
                          double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor)
{
    drawArrays(PrimitiveLineLoop, static_cast<int>(vertices.size()), vertices.data(), nullptr, nullptr,
               lineState(color, blendMode, lineWidth, stipplePattern, stippleFactor));
}

void Drawer::drawLine(const Vec2d& from, const Vec2d& to, const Vec4f& color, std::int32_t blendMode,
                      double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor)
{
    const Vec3f v[2] = {vertex(from), vertex(to)};
    // Drawn as PrimitiveLines and not as a strip, so a BatchDrawer can join successive lines of
    // equal state.
    drawArrays(PrimitiveLines, 2, v, nullptr, nullptr,
               lineState(color, blendMode, lineWidth, stipplePattern, stippleFactor));
}

void Drawer::drawLineStrip(const std::vector<Vec2d>& points, const Vec4f& color, std::int32_t blendMode,
                           double lineWidth, std::uint16_t stipplePattern, std::int32_t stippleFactor)
{
    // The strip stays open: 4 points give 3 segments.
    std::vector<Vec3f> v(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        v[i] = vertex(points[i]);
    drawArrays(PrimitiveLineStrip, static_cast<int>(v.size()), v.data(), nullptr, nullptr,
               lineState(color, blendMode, lineWidth, stipplePattern, stippleFactor));
}

} // namespace oru::gpu
