// What the GPU canvas hands its drawer: batching, snapped tile corners, texture coordinates.

#include "CanvasGPUTestSupport.h"

#include "gpu/RecordingDrawer.h"
#include "gpu/Texture.h"

#include <gtest/gtest.h>

namespace canvas_gpu_calls_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// A render target whose drawer only records.
class RecordingTarget : public gpu::RenderTarget
{
public:
    void resize(math::Vec2i s) override { _size = s; }
    math::Vec2i size() override { return _size; }
    // Hands out the same drawer for each frame, so recorded calls add up over the life of the
    // target.
    util::SharedPtr<gpu::Drawer> beginRender() override { return drawer; }
    void endRender() override {}
    bool isOffscreen() override { return true; }

    util::SharedPtr<test::RecordingDrawer> drawer{new test::RecordingDrawer()};

private:
    math::Vec2i _size{200, 100};
};

// Keeps the calls that draw geometry, in recorded order, and drops state calls such as
// setClipRect, so the size of the result is the number of batches.
std::vector<test::DrawCall> draws(const test::RecordingDrawer& d)
{
    std::vector<test::DrawCall> out;
    for (const auto& c : d.calls)
        if (c.op == "arrays" || c.op == "arrays4" || c.op == "elements" || c.op == "elements4")
            out.push_back(c);
    return out;
}

} // namespace

// Adds a recording target to the fixture's real one. recTarget holds the object and rec is a plain
// pointer for reaching its drawer, so rec must not be used once TearDown has cleared recTarget.
class CanvasGPUCalls : public test::CanvasGPUTest
{
protected:
    void SetUp() override
    {
        test::CanvasGPUTest::SetUp();
        rec = new RecordingTarget();
        recTarget = util::SharedPtr<gpu::RenderTarget>(rec);
    }
    void TearDown() override
    {
        recTarget = nullptr;
        test::CanvasGPUTest::TearDown();
    }
    RecordingTarget* rec = nullptr;
    util::SharedPtr<gpu::RenderTarget> recTarget;
};

TEST_F(CanvasGPUCalls, antialiasedShapesBecomeOneDrawCall)
{
    CanvasGPU c;
    c.beginRender(recTarget);
    c.fillCircle(GuiVec2(50, 50), 20, ColorRGBAf(1, 0, 0, 1));
    c.fillRoundedRect(rectXY(10, 10, 90, 40), 6, ColorRGBAf(0, 1, 0, 1));
    c.endRender();
    // Looked at after endRender, when shapes still waiting in a batch must have been handed over.
    // The two shapes differ in form and colour and still have to share one call.
    const auto d = draws(*rec->drawer);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].primitive, gpu::PrimitiveTriangles);
    EXPECT_EQ(d[0].state.blendMode, 3);
}

TEST_F(CanvasGPUCalls, unchangedClipLeavesTheDrawerAlone)
{
    CanvasGPU c;
    c.beginRender(recTarget);
    const auto count = [&] {
        size_t n = 0;
        for (const auto& call : rec->drawer->calls)
            n += call.op == "setClipRect";
        return n;
    };
    // Counted after beginRender, so a clip set at the start of the frame does not enter the
    // comparison.
    const size_t before = count();
    c.setClipRect(Recti(math::Vec2i(10, 20), math::Vec2i(30, 40)));
    c.setClipRect(Recti(math::Vec2i(10, 20), math::Vec2i(30, 40)));
    EXPECT_EQ(count(), before + 1);
    c.endRender();
}

TEST_F(CanvasGPUCalls, tilesSnapToPixelsAndInsetLinearSources)
{
    const auto image = imaging::Image::fromImageData(test::patternData(64, 64));
    const auto tile = image->getTile(0, 0, false, nullptr, imaging::RequestHandleCallback());
    CanvasGPU c;
    c.beginRender(recTarget);
    // Asks the texture for its real size instead of assuming 64, so the expected coordinates also
    // hold if the texture is larger than the tile.
    const math::Vec2i ts = [&] {
        util::SharedPtr<gpu::Texture> tex;
        tile->getNativeData(text::FastString("SharedPtr<Texture>"), &tex);
        return tex->texSize();
    }();

    // Scale 1 at a fractional place: corners rounded, source unchanged even with linear filtering.
    c.drawTile(tile, rectXY(0, 0, 64, 64), rectXY(10.4, 20.6, 74.4, 84.6), CornerColors(), 1);
    // Scale 2 with linear filtering: the source is inset by a quarter texel on each side.
    c.drawTile(tile, rectXY(0, 0, 32, 32), rectXY(100, 0, 164, 64), CornerColors(), 1);
    // Entirely left of the clip: not drawn.
    c.setClipRect(Recti(math::Vec2i(100, 0), math::Vec2i(200, 100)));
    // This tile ends at x = 64 and the clip starts at x = 100. If it were drawn, its four corners
    // would raise the vertex count below from 8 to 12.
    c.drawTile(tile, rectXY(0, 0, 64, 64), rectXY(0, 0, 64, 64), CornerColors(), 0);
    c.endRender();

    const auto d = draws(*rec->drawer);
    ASSERT_EQ(d.size(), 1u); // both tiles of one texture in one call
    ASSERT_EQ(d[0].vertices.size(), 8u);
    // Vertices 0 to 3 belong to the first tile and 4 to 7 to the second; in each group the first
    // is the top left corner and the third the one opposite. Here 10.4 and 20.6 round to 10 and
    // 21, and 74.4 and 84.6 to 74 and 85, so the size stays 64 and the scale exactly 1.
    EXPECT_EQ(d[0].vertices[0], gpu::Vec3f(10, 21, 0));
    EXPECT_EQ(d[0].vertices[2], gpu::Vec3f(74, 85, 0));
    EXPECT_FLOAT_EQ(d[0].texCoords[0].x, 0.0f);
    EXPECT_FLOAT_EQ(d[0].texCoords[2].x, 64.0f / ts.x);
    // At scale 2, half a target pixel is a quarter texel. The source from 0 to 32 therefore runs
    // from 0.25 to 31.75, which keeps linear filtering from reaching texels outside the requested
    // part.
    EXPECT_FLOAT_EQ(d[0].texCoords[4].x, 0.25f / ts.x);
    EXPECT_FLOAT_EQ(d[0].texCoords[4].y, 0.25f / ts.y);
    EXPECT_FLOAT_EQ(d[0].texCoords[6].x, 31.75f / ts.x);
}

TEST_F(CanvasGPUCalls, polygonOverThreeTilesDrawsOnePiecePerVisibleTile)
{
    const auto image = test::patternTiles(math::Vec2i(48, 16), math::Vec2i(16, 16));
    CanvasGPU c;
    c.beginRender(recTarget);
    const CanvasPoints cover{GuiVec2(0, 0), GuiVec2(0, 16), GuiVec2(48, 16), GuiVec2(48, 0)};
    const GuiTransform fit(48, 0, 0, 16, GuiVec2(0, 0));
    // The tiles span x = 0 to 16, 16 to 32 and 32 to 48 and each has its own texture, so unlike
    // two tiles of one texture they cannot share a call. The later clip ends at x = 10 and leaves
    // the first.
    c.drawTexturedPolygon(cover, image, fit, true, {});
    // With the clip over the first tile only, one piece is left.
    c.setClipRect(Recti(math::Vec2i(0, 0), math::Vec2i(10, 100)));
    c.drawTexturedPolygon(cover, image, fit, true, {});
    c.endRender();
    const auto d = draws(*rec->drawer);
    // Three pieces of three textures, then one.
    EXPECT_EQ(d.size(), 4u);
}

} // namespace canvas_gpu_calls_test
