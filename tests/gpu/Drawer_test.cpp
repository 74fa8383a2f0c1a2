/*
 * Calls the drawer's high-level operations on a recording target and checks which vertex-array
 * call comes out: its primitive, vertices, texture coordinates and state. SizedTexture supplies
 * the sizes needed to turn source pixels into texture coordinates, so no renderer has to be
 * loaded. The remaining tests cover point and coordinate counts that do not match, and the base
 * class's readPixels. There an AssertionRecorder collects the failed conditions so that the tests
 * can look at them.
 */
#include "RecordingDrawer.h"

#include "gpu/Drawer.h"
#include "gpu/Texture.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;

namespace {

// Only its sizes matter to the drawer.
class SizedTexture : public Texture
{
public:
    // size is the part in use and texSize the allocated extent, which can be larger, as with 100 x
    // 50 pixels inside 128 x 64.
    SizedTexture(math::Vec2i size, math::Vec2i texSize) : _size(size), _texSize(texSize) {}
// Each use overrides one upload overload, told apart by component type and channel count. T and C
// are separate arguments because the comma in ImagePtr<T, C> would split a single macro argument.
#define ORU_NOOP_REGION(NAME, T, C)                                                                          \
    void NAME(const ImagePtr<T, C>&, const math::Recti&, const math::Vec2i&) override {}
    ORU_NOOP_REGION(uploadRGB, float, 3)
    ORU_NOOP_REGION(uploadRGB, imaging::Half, 3)
    ORU_NOOP_REGION(uploadRGB, std::uint16_t, 3)
    ORU_NOOP_REGION(uploadRGB, std::uint8_t, 3)
    ORU_NOOP_REGION(uploadRGBA, float, 4)
    ORU_NOOP_REGION(uploadRGBA, imaging::Half, 4)
    ORU_NOOP_REGION(uploadRGBA, std::uint16_t, 4)
    ORU_NOOP_REGION(uploadRGBA, std::uint8_t, 4)
    ORU_NOOP_REGION(uploadBGRA, std::uint8_t, 4)
    ORU_NOOP_REGION(uploadLuminance, float, 1)
    ORU_NOOP_REGION(uploadLuminance, imaging::Half, 1)
    ORU_NOOP_REGION(uploadLuminance, std::uint16_t, 1)
    ORU_NOOP_REGION(uploadLuminance, std::uint8_t, 1)
    ORU_NOOP_REGION(uploadRed, float, 1)
    ORU_NOOP_REGION(uploadRed, imaging::Half, 1)
    ORU_NOOP_REGION(uploadRed, std::uint16_t, 1)
    ORU_NOOP_REGION(uploadRed, std::uint8_t, 1)
#undef ORU_NOOP_REGION
    void setDrawParameters(const DrawParameters&) override {}
    // Stays at the default parameters, since setDrawParameters above stores nothing.
    const DrawParameters& getDrawParameters() const override { return _params; }
    void generateMipmaps() override {}
    bool compatibleDrawParameters(const DrawParameters&) const override { return true; }
    void copyFromFramebuffer(const math::Recti&) override {}
    void readBackRGB8(const ImagePtr<std::uint8_t, 3>&) override {}
    void readBackRGB16(const ImagePtr<std::uint16_t, 3>&) override {}
    void readBackRGB16F(const ImagePtr<imaging::Half, 3>&) override {}
    void readBackRGB32F(const ImagePtr<float, 3>&) override {}
    void readBackRGBA8(const ImagePtr<std::uint8_t, 4>&) override {}
    void readBackBGRA8(const ImagePtr<std::uint8_t, 4>&) override {}
    void readBackBGRA32F(const ImagePtr<float, 4>&) override {}
    void readBackRGBA16(const ImagePtr<std::uint16_t, 4>&) override {}
    void readBackRGBA16F(const ImagePtr<imaging::Half, 4>&) override {}
    void readBackRGBA32F(const ImagePtr<float, 4>&) override {}
    void readBackRed8(const ImagePtr<std::uint8_t, 1>&) override {}
    void readBackRed16(const ImagePtr<std::uint16_t, 1>&) override {}
    void readBackRed16F(const ImagePtr<imaging::Half, 1>&) override {}
    void readBackRed32F(const ImagePtr<float, 1>&) override {}
    math::Vec2i size() const override { return _size; }
    math::GenRect<float> texCoordRect() const override { return {}; }
    math::Vec2i texSize() const override { return _texSize; }
    imaging::PixelFormat pixelFormat() const override { return imaging::PfRGBA8; }

private:
    math::Vec2i _size, _texSize;
    DrawParameters _params;
};

TEST(Drawer, TexturedRectMapsTheSourceOverTheAllocatedSize)
{
    test::RecordingDrawer d;
    util::SharedPtr<Texture> tex(new SizedTexture({100, 50}, {128, 64}));
    d.drawTexturedRect(Rectd(Vec2d(0, 0), Vec2d(10, 20)), tex, Vec4f(1, 0.5f, 1, 1), Rectd(Vec2d(0, 0), Vec2d(64, 32)),
                       BlendAlpha);
    ASSERT_EQ(d.calls.size(), 1u);
    // A reference into the vector: drawing again on d could move the elements and leave c
    // dangling.
    const auto& c = d.calls[0];
    EXPECT_EQ(c.op, "arrays");
    EXPECT_EQ(c.primitive, PrimitiveQuads);
    // The corners run down the y side first. The texture coordinates below have to follow the same
    // order, or the picture would appear turned or mirrored.
    const std::vector<Vec3f> v{{0, 0, 0}, {0, 20, 0}, {10, 20, 0}, {10, 0, 0}};
    EXPECT_EQ(c.vertices, v);
    // The source corner (64, 32) is divided by the allocated 128 x 64, which gives 0.5 on both
    // axes. Dividing by the used 100 x 50 would give 0.64.
    const std::vector<Vec4f> tc{{0, 0, 0, 1}, {0, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0, 0, 1}};
    EXPECT_EQ(c.texCoords, tc);
    EXPECT_EQ(c.state.texturePtr(), tex.get());
    EXPECT_EQ(c.state.blendMode, BlendAlpha);
    EXPECT_EQ(c.state.color, Vec4f(1, 0.5f, 1, 1));
    // One colour for the whole rectangle travels in the state, so no colour per vertex is passed.
    EXPECT_TRUE(c.colors.empty());
}

TEST(Drawer, HighLevelOperationsPickTheirPrimitiveAndState)
{
    test::RecordingDrawer d;
    const Quad q{Vec2d(0, 0), Vec2d(0, 1), Vec2d(1, 1), Vec2d(1, 0)};
    const Vec4f red(1, 0, 0, 1);
    d.fillQuad(q, red, BlendPremultiplied);
    d.drawQuadOutline(q, red, BlendCopy, 2.0, 0xF0F0, 3);
    d.fillTriangleFan({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, red, BlendCopy);
    d.drawLine(Vec2d(0, 0), Vec2d(5, 5), red, BlendCopy, 1.5, 0, 0);
    d.drawLineStrip({Vec2d(0, 0), Vec2d(1, 2), Vec2d(3, 4)}, red, BlendCopy, 1, 0, 0);
    d.drawLineLoop({{0, 0, 0}, {1, 0, 0}}, red, BlendCopy, 1, 0, 0);
    // One row for each call above, in the same order. The outline has 4 vertices and not 5,
    // because a line loop draws the closing edge itself.
    struct Expect
    {
        int primitive;
        std::size_t vertices;
    } expect[] = {{PrimitiveQuads, 4},    {PrimitiveLineLoop, 4},  {PrimitiveTriangleFan, 3},
                  {PrimitiveLines, 2},    {PrimitiveLineStrip, 3}, {PrimitiveLineLoop, 2}};
    // Has to be fatal: the loop indexes expect by the number of recorded calls and would run past
    // its end if there were more.
    ASSERT_EQ(d.calls.size(), std::size(expect));
    for (std::size_t i = 0; i < d.calls.size(); ++i) {
        // Adds the index to a failure message, which tells the operations apart inside the shared
        // loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(d.calls[i].primitive, expect[i].primitive);
        EXPECT_EQ(d.calls[i].vertices.size(), expect[i].vertices);
        EXPECT_EQ(d.calls[i].state.color, red);
        EXPECT_EQ(d.calls[i].state.shaderPtr(), nullptr);
        EXPECT_TRUE(d.calls[i].texCoords.empty());
    }
    EXPECT_EQ(d.calls[0].state.blendMode, BlendPremultiplied);
    // Width 2.0, pattern 0xF0F0 and factor 3 all differ, so arguments passed on in the wrong order
    // would show.
    EXPECT_EQ(d.calls[1].state.lineWidth, 2.0);
    EXPECT_EQ(d.calls[1].state.stipplePattern, 0xF0F0);
    EXPECT_EQ(d.calls[1].state.stippleFactor, 3);
    EXPECT_EQ(d.calls[3].state.lineWidth, 1.5);
}

TEST(Drawer, PolygonsCheckTheirCoordinateCounts)
{
    // Has to exist before the drawing calls whose failed conditions it is to record.
    test::AssertionRecorder asserts;
    test::RecordingDrawer d;
    const std::vector<Vec2d> points{{0, 0}, {4, 0}, {4, 4}, {2, 6}, {0, 4}};
    // Without a texture the image coordinates are not read, so their count does not matter.
    d.drawTexturedPolygon(points, nullptr, std::vector<Vec2d>(4), Vec4f(1, 1, 1, 1), BlendCopy, {});
    EXPECT_EQ(asserts.count(), 0u);
    // The projective form compares the counts even without a texture: 5 points against 4
    // coordinates are reported, yet all 5 vertices are still drawn.
    d.drawTexturedPolygonProjective(points, nullptr, std::vector<Vec4d>(4), Vec4f(1, 1, 1, 1), BlendCopy, {});
    EXPECT_TRUE(asserts.saw("points.size() == imgCoords.size()"));
    ASSERT_EQ(d.calls.size(), 2u);
    for (const auto& c : d.calls) {
        EXPECT_EQ(c.primitive, PrimitivePolygon);
        EXPECT_EQ(c.vertices.size(), 5u);
        EXPECT_TRUE(c.texCoords.empty());
    }
    // The projective form uses the four-component entry even when there are no texture coordinates
    // to pass.
    EXPECT_EQ(d.calls[1].op, "arrays4");

    // With a texture: projective coordinates keep q, and too few coordinates never read past the end.
    d.calls.clear();
    // Used and allocated size are both 8 x 8, so a pixel coordinate divided by 8 is the expected
    // texture coordinate.
    util::SharedPtr<Texture> tex(new SizedTexture({8, 8}, {8, 8}));
    d.drawTexturedPolygonProjective({{0, 0}, {1, 0}, {1, 1}}, tex, {{4, 2, 9, 2}, {8, 8, 9, 1}, {0, 8, 9, 0.5}},
                                    Vec4f(1, 1, 1, 1), BlendCopy, {});
    ASSERT_EQ(d.calls.size(), 1u);
    // x and y are divided by the size, z becomes 0 and q is kept: {4, 2, 9, 2} gives 4 / 8 = 0.5,
    // 2 / 8 = 0.25, 0 and 2.
    EXPECT_EQ(d.calls[0].texCoords[0], Vec4f(0.5f, 0.25f, 0, 2));
    EXPECT_EQ(d.calls[0].texCoords[2], Vec4f(0, 1, 0, 0.5f));
    d.drawTexturedPolygon(points, tex, std::vector<Vec2d>(3), Vec4f(1, 1, 1, 1), BlendCopy, {});
    EXPECT_TRUE(asserts.saw("!tex || polygonCoords.size() == imgCoords.size()"));
    // The polygon is cut to the 3 coordinates supplied for its 5 points, since one count covers
    // both the vertex and the coordinate array.
    EXPECT_EQ(d.calls.back().vertices.size(), 3u);
}

TEST(Drawer, BaseReadPixelsOnlyReports)
{
    test::AssertionRecorder asserts;
    test::RecordingDrawer d;
    auto image = RGBAImage8::createShared(2, 2);
    // A marker value; finding it again at the end shows that the call did not overwrite this byte.
    image->line(0)[0] = 7;
    // The qualified name selects the base class version, whatever a derived drawer may override.
    d.Drawer::readPixels(math::Recti(0, 0, 2, 2), image);
    // The recorded condition is the literal false, so the report does not depend on the arguments.
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_EQ(image->line(0)[0], 7);
}

} // namespace
