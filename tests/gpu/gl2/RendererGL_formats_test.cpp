/*
 * Feeds capability masks to the renderer's static choice functions and checks the texture format,
 * the filters and the render target support they answer with. The masks are plain integers, so no
 * renderer is loaded and hardware of different abilities can be played through in one run. The
 * chosen format is the return value, while the adjusted draw parameters come back through the last
 * argument. Some requests that cannot be met are also reported as assertions, which the recorder
 * counts.
 */
#include "gpu/gl2/RendererGL.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;
using namespace oru::imaging;

namespace {

// The low thirteen bits are all set; a case takes a single ability away with & ~.
constexpr int kAllCaps = 0x1FFF;
// Float filtering is included so that the filter rule for float formats stays out of the format
// tests.
constexpr int kSystem = Renderer::FrameBufferObjectBit | Renderer::TextureFloatFilteringBit;

} // namespace

TEST(RendererGLFormats, FallbacksFollowTheCapabilities)
{
    struct Case
    {
        PixelFormat requested;
        int caps;
        PixelFormat expected;
    };
    // A format that lacks its bit is replaced by a wider or simpler one. PfRed16 shows two steps:
    // without its render target bit alone it becomes RGBA16, and with nothing but the red texture
    // format it drops to RGB8. PfBGRA8 is returned as asked even without any capability.
    const Case cases[] = {
        {PfRed8, kAllCaps, PfRed8},
        {PfRed8, kAllCaps & ~Renderer::TextureRedFormat, PfRGB8},
        {PfRed16, kAllCaps & ~Renderer::Red16_RenderTarget, PfRGBA16},
        {PfRed16, Renderer::TextureRedFormat, PfRGB8},
        {PfRed16F, Renderer::TextureFloatFormat | Renderer::RGB16F_RenderTarget, PfRGB16F},
        {PfRed32F, Renderer::TextureFloatFormat | Renderer::RGB32F_RenderTarget, PfRGB32F},
        {PfRGB16, Renderer::TextureFloatFormat | Renderer::RGB16F_RenderTarget, PfRGB16F},
        {PfRGBA16, Renderer::TextureFloatFormat | Renderer::RGBA16F_RenderTarget, PfRGBA16F},
        {PfRGBA16, 0, PfRGBA8},
        {PfRGBA32F, Renderer::TextureFloatFormat, PfRGBA8},
        {PfBGRA8, 0, PfBGRA8},
    };
    for (const Case& c : cases) {
        DrawParameters out;
        EXPECT_EQ(RendererGL::chooseTextureFormatFor(kSystem, c.caps, c.requested, DrawParameters(), out),
                  c.expected)
            << pixelFormatToString(c.requested).c_str() << " caps " << c.caps;
    }
}

TEST(RendererGLFormats, RedFormatsAndRgb32SwitchMipmappingOff)
{
    test::AssertionRecorder asserts;
    const DrawParameters mipmapped(MM_LINEAR, IM_LINEAR, IM_LINEAR);
    DrawParameters out;
    // The format is granted; only the mipmapping is taken back, with a report.
    EXPECT_EQ(RendererGL::chooseTextureFormatFor(kSystem, kAllCaps, PfRed8, mipmapped, out), PfRed8);
    EXPECT_EQ(out.mipmap, MM_OFF);
    EXPECT_EQ(asserts.countOf("\"!drawParamsIn.isMipmapped()\" \"R8 mipmapped textures are not supported.\""),
              1u);

    // Even with every capability set, this request ends at RGB8 and is reported.
    EXPECT_EQ(RendererGL::chooseTextureFormatFor(kSystem, kAllCaps, PfRGB32, DrawParameters(), out), PfRGB8);
    EXPECT_EQ(
        asserts.countOf("\"false\" \"RGB[A]32 format not supported for GPU filtering for the moment.\""), 1u);
}

TEST(RendererGLFormats, FloatFormatsWithoutFloatFilteringGetNearestFilters)
{
    test::AssertionRecorder asserts;
    // The format itself is allowed by these bits. What is missing is the filtering bit in the
    // first argument, which therefore holds the framebuffer bit alone.
    const int caps = Renderer::TextureFloatFormat | Renderer::RGBA16F_RenderTarget;
    DrawParameters out;
    EXPECT_EQ(RendererGL::chooseTextureFormatFor(Renderer::FrameBufferObjectBit, caps, PfRGBA16F,
                                                 DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR), out),
              PfRGBA16F);
    // Each linear setting becomes its nearest counterpart. Mipmapping is not switched off by this
    // rule.
    EXPECT_EQ(out, DrawParameters(MM_NEAREST, IM_NEAREST, IM_NEAREST));
    EXPECT_EQ(asserts.count(), 1u);

    // Already safe parameters pass without a report.
    asserts.clear();
    RendererGL::chooseTextureFormatFor(Renderer::FrameBufferObjectBit, caps, PfRGBA16F,
                                       DrawParameters(MM_OFF, IM_NEAREST, IM_NEAREST), out);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(out, DrawParameters(MM_OFF, IM_NEAREST, IM_NEAREST));

    // With float filtering the parameters stay as asked.
    RendererGL::chooseTextureFormatFor(kSystem, caps, PfRGBA16F,
                                       DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR), out);
    EXPECT_EQ(out, DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR));
}

TEST(RendererGLFormats, RenderTargetsNeedFramebufferObjects)
{
    // Without framebuffer objects the format bits do not matter, not even for RGBA8.
    EXPECT_FALSE(RendererGL::isRenderTargetFormatSupportedFor(0, kAllCaps, PfRGBA8));
    EXPECT_TRUE(RendererGL::isRenderTargetFormatSupportedFor(Renderer::FrameBufferObjectBit, 0, PfRGBA8));
    // RGBA8 needs no bit of its own, but a red float format does: the same masks refuse it until
    // its render target bit is added.
    EXPECT_FALSE(RendererGL::isRenderTargetFormatSupportedFor(Renderer::FrameBufferObjectBit, 0, PfRed16F));
    EXPECT_TRUE(RendererGL::isRenderTargetFormatSupportedFor(Renderer::FrameBufferObjectBit,
                                                             Renderer::Red16F_RenderTarget, PfRed16F));
    test::AssertionRecorder asserts;
    // RGBA32 is refused although all capability bits are set, and the refusal is reported.
    EXPECT_FALSE(
        RendererGL::isRenderTargetFormatSupportedFor(Renderer::FrameBufferObjectBit, kAllCaps, PfRGBA32));
    EXPECT_EQ(asserts.count(), 1u);
}
