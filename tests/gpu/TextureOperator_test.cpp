/*
 * Tests TextureOperator first against recording doubles and then on the real renderer. The
 * operator takes a drawer from the target's beginRender, or uses the one the caller passes, draws
 * one quad over its sub-rectangle, and calls endRender only for a render it began itself. The
 * doubles count those calls and can make the quad fail, which exposes the retry and clean-up
 * paths. The last test renders a shader once into a half-float target and compares its read-backs
 * in many pixel types with values computed on the CPU.
 */
#include "BuildPaths.h"
#include "GpuTestSupport.h"
#include "RecordingDrawer.h"

#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/TextureOperator.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

using namespace oru;
using namespace oru::gpu;
using imaging::Half;
using imaging::ImageData;

namespace {

// A drawer whose first `failures` quads throw std::bad_alloc.
class FailingDrawer : public test::RecordingDrawer
{
public:
    // Counts down by one per failed quad, so a value of 1 lets the second attempt succeed.
    int failures = 0;
    bool throwOther = false;
    void drawArrays(PrimitiveType p, int count, const Vec3f* v, const Vec2f* tc, const Vec4f* c,
                    const DrawState& s) override
    {
        // Tested before the counter, so this error wins even while failures are still pending, as
        // happens at the end of the retry test.
        if (throwOther)
            throw std::runtime_error("lost device");
        if (failures > 0) {
            --failures;
            throw std::bad_alloc();
        }
        // Reached only when nothing was thrown, so failed attempts leave no quad in the recorded
        // calls.
        RecordingDrawer::drawArrays(p, count, v, tc, c, s);
    }
};

// A target without a GPU. It hands out the same drawer for each render, so recorded calls add up
// over several apply() calls, and the two counters show whether begins and ends balance.
class CountingTarget : public RenderTarget
{
public:
    util::SharedPtr<FailingDrawer> drawer{new FailingDrawer};
    int begun = 0, ended = 0;
    math::Vec2i _size{256, 128};
    void resize(math::Vec2i s) override { _size = s; }
    math::Vec2i size() override { return _size; }
    util::SharedPtr<Drawer> beginRender() override
    {
        ++begun;
        return drawer;
    }
    void endRender() override { ++ended; }
    bool isOffscreen() override { return true; }
};

TEST(TextureOperator, DrawsOneQuadOverTheSubRectangle)
{
    util::SharedPtr<CountingTarget> target(new CountingTarget);
    TextureOperator op(target, math::Recti(0, 0, 256, 128));
    op.apply(nullptr);
    EXPECT_EQ(target->begun, 1);
    EXPECT_EQ(target->ended, 1);
    const auto& calls = target->drawer->calls;
    ASSERT_EQ(calls.size(), 4u); // projection, viewport, clip, quad
    EXPECT_EQ(calls[0].op, "setProjection");
    EXPECT_EQ(calls[1].op, "setViewport");
    EXPECT_EQ(calls[2].op, "setClipRect");
    // Texture coordinates are in pixels, not in 0 to 1: the far corner of the 256 x 128 rectangle
    // is (256, 128).
    const std::vector<Vec4f> tc{{0, 0, 0, 1}, {256, 0, 0, 1}, {256, 128, 0, 1}, {0, 128, 0, 1}};
    EXPECT_EQ(calls[3].texCoords, tc);
    // The quad starts at the lower left corner of clip space, since the rectangle covers the whole
    // target.
    EXPECT_EQ(calls[3].vertices[0], Vec3f(-1, -1, 0));
    EXPECT_EQ(calls[3].state.blendMode, BlendNone);

    // With the caller's drawer the operator neither begins nor ends.
    op.apply(target->drawer);
    // Both counters stay at 1 because whoever supplies the drawer owns the begin and end.
    EXPECT_EQ(target->begun, 1);
    EXPECT_EQ(target->ended, 1);
}

TEST(TextureOperator, OutOfMemoryIsRetriedAndTheRenderAlwaysEnds)
{
    test::TestLogWriter log;
    util::SharedPtr<CountingTarget> target(new CountingTarget);
    TextureOperator op(target, math::Recti(0, 0, 256, 128));
    target->drawer->failures = 1;
    op.apply(nullptr);
    // The retry repeats the drawing inside the same render; it does not begin a second one.
    EXPECT_EQ(target->begun, 1);
    EXPECT_EQ(target->ended, 1);
    EXPECT_EQ(log.countContaining("std::bad_alloc caught!"), 1u);

    // More failures than the operator has retries, so it gives up and lets the exception out.
    target->drawer->failures = 100;
    EXPECT_THROW(op.apply(nullptr), std::bad_alloc);
    // One message from the first apply() plus ten from this one, after which the closing message
    // is logged once.
    EXPECT_EQ(log.countContaining("std::bad_alloc caught!"), 11u);
    EXPECT_EQ(log.countContaining("Can't get passed std::bad_alloc! crash is iminent."), 1u);
    EXPECT_EQ(target->begun, 2);
    // The end count keeps up with the begin count even though the exception left apply().
    EXPECT_EQ(target->ended, 2);

    target->drawer->throwOther = true;
    EXPECT_THROW(op.apply(nullptr), std::runtime_error);
    EXPECT_EQ(target->ended, 3);
}

TEST(TextureOperator, SubRectangleChecks)
{
    test::AssertionRecorder asserts;
    util::SharedPtr<CountingTarget> target(new CountingTarget);
    TextureOperator op(target, math::Recti(0, 0, 256, 128));
    // The arguments are x, y, width and height, so the right edge is 300 on a target 256 wide.
    // Clipping changes the rectangle, which trips the assertion, yet the value is stored as given.
    op.setSubrect(math::Recti(200, 0, 100, 10));
    EXPECT_TRUE(asserts.saw("(rect & Recti(_target->size())) == rect"));
    EXPECT_EQ(op.subrect().xmax(), 300);
    // This one fits the target but neither starts at the origin nor covers it all, which is what
    // resize() asserts on next.
    op.setSubrect(math::Recti(1, 0, 255, 128));
    // Forget the message from the oversized rectangle so that the next one can only come from
    // resize().
    asserts.clear();
    op.resize({64, 32});
    EXPECT_TRUE(asserts.saw("_subrect.extents() == _target->size() && _subrect.mins == Vec2i(0, 0)"));
    EXPECT_EQ(target->size(), math::Vec2i(64, 32));
    // Despite the assertion the resize goes through, and the sub-rectangle is reset to the whole
    // new target.
    EXPECT_TRUE(op.subrect() == math::Recti(0, 0, 64, 32));
    op.setUniform("anything", 1.0f); // no shader: nothing happens
}

// ---- on the GPU: a shipped (scrambled) shader run by the operator

template <class T> double unit(T v)
{
    // Brings a stored channel to the 0 to 1 scale: integers are divided by their maximum, so 255
    // and 65535 both give 1.0, while halves are widened and floats pass through.
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return v / 255.0;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return v / 65535.0;
    else if constexpr (std::is_same_v<T, Half>)
        return imaging::halfToFloat(v);
    else
        return v;
}

// The CPU reference pattern. For a 256 x 128 image the channels stay within 0 to 1, so integer
// read-backs lose nothing to clamping. Pixel (10, 60) gives 10 / 255, 60 / 127, 6 / 63 and 0.5;
// odd columns have alpha 0.75.
double sourceValue(int x, int y, int c)
{
    const double v[4] = {x / 255.0, y / 127.0, ((x + y) % 64) / 63.0, 0.5 + (x % 2) * 0.25};
    return v[c];
}

class ShippedShaderTest : public test::LoadedRenderer
{
protected:
    void TearDown() override
    {
        if (renderer()) {
            // Cached shaders are dropped while the renderer still exists, before the base
            // teardown.
            gl().clearShaderCache();
            FramebufferObject::unbind(FBO_Bind_Draw);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
        test::LoadedRenderer::TearDown();
    }

    // Reads the whole image through the given callback and compares a grid of pixels with the
    // inverted pattern. The column step of 5 is odd, so both alpha values get sampled.
    template <class T, int C, class Read> void check(Read read, bool bgra = false)
    {
        auto data = ImageData<T, C>::createShared(256, 128);
        read(data, math::Recti(0, 0, 256, 128));
        // Bytes may be off by one step. The other types are limited by the half-float target,
        // whose values lie 1/2048 apart just below 1, so 2e-3 allows about four steps.
        const double tol = std::is_same_v<T, std::uint8_t> ? 1.0 / 255 + 1e-6 : 2e-3;
        for (int y = 0; y < 128; y += 3)
            for (int x = 0; x < 256; x += 5)
                for (int c = 0; c < C; ++c) {
                    // In BGRA order index 0 holds blue and index 2 red; alpha stays at index 3.
                    const int channel = bgra && c < 3 ? 2 - c : c;
                    // The shader inverts colour and leaves alpha alone. Red at x = 51 is 0.2 in
                    // the source and must come back as 0.8.
                    const double want = channel == 3 ? sourceValue(x, y, 3) : 1.0 - sourceValue(x, y, channel);
                    ASSERT_NEAR(unit(data->pixelAt(x, y)[c]), want, tol) << x << "," << y << " c" << c;
                }
    }
};

TEST_F(ShippedShaderTest, InversionFromAScrambledFileMatchesTheCpuInEveryFormat)
{
    const std::filesystem::path shaders(ORU_BUILD_RESOURCES);
    ASSERT_FALSE(std::filesystem::exists(shaders / "filters" / "invert.glsl")); // only the scrambled one
    gl().setSearchPaths({text::FastString(shaders.string())});
    util::SharedPtr<Shader> shader = gl().createShader("filters/invert", "");
    ASSERT_TRUE(shader);

    auto source = gl().createTexture({256, 128}, imaging::PfRGBA32F, DrawParameters());
    auto pixels = ImageData<float, 4>::createShared(256, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c)
                pixels->pixelAt(x, y)[c] = float(sourceValue(x, y, c));
    source->uploadRGBA(pixels, math::Recti(0, 0, 256, 128), math::Vec2i(0, 0));

    auto target = gl().createTextureTarget({256, 128}, imaging::PfRGBA16F, DrawParameters());
    // The tolerance assumes half-float storage, so a target made in another format ends the test
    // here.
    ASSERT_EQ(target->texture()->pixelFormat(), imaging::PfRGBA16F);
    TextureOperator op(target, math::Recti(0, 0, 256, 128));
    op.setShader(shader);
    op.setUniform("source", source);
    op.setUniform("sourceSize", Vec2f(float(source->texSize().x), float(source->texSize().y)));
    op.apply(nullptr);
    // Shows that apply() closed the render it opened before the read-backs start.
    EXPECT_FALSE(TextureTargetGL::isAnyRendering());

    TextureTarget& t = *target;
    // The generic lambdas let the image type select the readBack overload. All these calls read
    // the same rendered picture, so a failure in a single one points to that conversion.
    check<std::uint16_t, 4>([&](auto d, auto r) { t.readBack(d, r); });
    check<float, 4>([&](auto d, auto r) { t.readBack(d, r); });
    check<Half, 4>([&](auto d, auto r) { t.readBack(d, r); });
    check<std::uint8_t, 4>([&](auto d, auto r) { t.readBack(d, r); });
    check<std::uint8_t, 4>([&](auto d, auto r) { t.readBackBGRA(d, r); }, true);
    check<std::uint16_t, 3>([&](auto d, auto r) { t.readBack(d, r); });
    check<float, 3>([&](auto d, auto r) { t.readBack(d, r); });
    check<Half, 3>([&](auto d, auto r) { t.readBack(d, r); });
    check<std::uint8_t, 3>([&](auto d, auto r) { t.readBack(d, r); });
    // Single-channel reads are compared with the inverted red channel.
    check<float, 1>([&](auto d, auto r) { t.readBack(d, r); });
    check<Half, 1>([&](auto d, auto r) { t.readBack(d, r); });
    check<std::uint16_t, 1>([&](auto d, auto r) { t.readBack(d, r); });
    check<std::uint8_t, 1>([&](auto d, auto r) { t.readBack(d, r); });
}

} // namespace
