/*
 * Starts the real renderer on a hidden context and checks loading, system information, texture
 * creation and the way contexts for several surfaces share one GL context. There is one renderer
 * per process, so a second load, or an unload without one, only leads to a report. The start tests
 * load and unload it themselves and must leave none behind; the others get it from the fixture.
 * Tests that switch the current context or a static setting put it back before they end.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/Texture.h"
#include "gpu/gl2/GLEnvironment.h"
#include "gpu/gl2/RendererContextGL.h"
#include "gpu/gl2/glw.h"
#include "platform/gl/Egl.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace oru;
using namespace oru::gpu;

TEST(RendererGLStart, HiddenContextComesUpAndLogsTheSystemInformation)
{
    // The writer and the lowest level must be in place before the load, because the system
    // information is logged while the renderer starts.
    test::TestLogWriter log;
    debug::setMinimumLogLevel(debug::LogTrace);
    ASSERT_TRUE(loadRenderer(GLContextType()));
    auto& r = static_cast<RendererGL&>(*renderer());
    EXPECT_EQ(r.state(), 2);
    EXPECT_TRUE(r.isValidRenderThread());
    ASSERT_TRUE(r.getContext());
    EXPECT_TRUE(r.getContext()->isCurrent());
    // GLEW has loaded the entry points the texture code needs.
    EXPECT_NE(glGenerateMipmapEXT, nullptr);
    EXPECT_NE(glActiveTextureARB, nullptr);
    ASSERT_NE(r.getEnvironment(), nullptr);
    EXPECT_GE(r.getEnvironment()->majorVersion(), 2);
    const int info = r.getSystemInfo();
    EXPECT_TRUE(info & Renderer::HwAccelerated);
    EXPECT_TRUE(info & Renderer::FrameBufferObjectBit);
    EXPECT_TRUE(info & Renderer::MultipleOpenGLWindowsDefect);
    EXPECT_TRUE(info & Renderer::NonPowerOfTwoTextures);
    EXPECT_GT(r.getMaxTextureSize().x, 0);
    EXPECT_TRUE(r.isRenderTargetFormatSupported(imaging::PfRGBA8));
    EXPECT_EQ(log.countContaining("Vendor: "), 1u);
    EXPECT_EQ(log.countContaining("***** System information bits ***"), 1u);
    // Each of these lines must come exactly once per load; a repeated start-up step would show as
    // a count of two.
    EXPECT_EQ(log.countContaining("bit HwAccelerated is ON "), 1u);
    const std::string id = r.getRendererId().toStdString();
    // The id is 128 bits written as 32 lowercase hexadecimal digits.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Entry 1 of these strings is the renderer name that the next check relies on.
    EXPECT_EQ(r.getInfoStrings().size(), 5u);
    // Told by the renderer's own name; the tests run on Mesa's software rasteriser.
    EXPECT_EQ(isSoftwareRenderer(), isSoftwareRendererName(r.getInfoStrings()[1]));
    // The stricter check runs only where the environment asks for software rendering with the
    // value 1, so a machine with a real driver passes too.
    if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE"); software && std::string(software) == "1") {
        EXPECT_TRUE(isSoftwareRenderer()) << r.getInfoStrings()[1].toStdString();
    }
    // r refers to the renderer that goes away here and must not be used after this call.
    unloadRenderer();
    EXPECT_FALSE(isSoftwareRenderer()) << "no renderer is no software renderer";
    EXPECT_FALSE(renderer());
    // No context may survive the unload, the hidden one included.
    EXPECT_EQ(RendererContextGL::contextCount(), 0u);
}

// The first unload must leave no static state behind that would stop a second load from making its
// context current.
TEST(RendererGLStart, ReloadAfterUnloadWorks)
{
    ASSERT_TRUE(loadRenderer(GLContextType()));
    unloadRenderer();
    ASSERT_TRUE(loadRenderer(GLContextType()));
    EXPECT_TRUE(renderer()->getContext()->isCurrent());
    unloadRenderer();
}

using RendererGLLoaded = test::LoadedRenderer;

TEST_F(RendererGLLoaded, SecondLoadKeepsTheFirstRenderer)
{
    test::AssertionRecorder asserts;
    Renderer* first = renderer().get();
    // The call succeeds although it loads nothing: the existing renderer stays and the failed
    // check is merely reported.
    EXPECT_TRUE(loadRenderer(GLContextType()));
    EXPECT_EQ(renderer().get(), first);
    EXPECT_TRUE(asserts.saw("!s_renderer"));

    asserts.clear();
    // Changing the switch while a renderer is loaded is reported, yet it takes effect all the
    // same.
    Renderer::enableTextureCache(false);
    EXPECT_TRUE(asserts.saw("!s_renderer"));
    EXPECT_FALSE(Renderer::isTextureCacheEnabled());
    // The setting is static and outlives this renderer, so it is restored for the tests that
    // follow. This call is reported as well.
    Renderer::enableTextureCache(true);
}

TEST_F(RendererGLLoaded, UnloadWithoutRendererIsReported)
{
    // This unload takes away the fixture's renderer. The recorder is made only afterwards, so what
    // it sees comes from the second call.
    unloadRenderer();
    test::AssertionRecorder asserts;
    unloadRenderer();
    EXPECT_TRUE(asserts.saw("s_renderer"));
}

TEST_F(RendererGLLoaded, SystemInfoBitsAndTheIntelFloatRule)
{
    const bool before = gl().getSystemInfo() & Renderer::MultipleOpenGLWindowsDefect;
    ASSERT_TRUE(before);
    // The setter returns the value the bit had before. The bit starts set, so the three calls give
    // true, false and true.
    EXPECT_TRUE(gl().setSystemInfo(Renderer::MultipleOpenGLWindowsDefect, false));
    EXPECT_FALSE(gl().setSystemInfo(Renderer::MultipleOpenGLWindowsDefect, true));
    EXPECT_TRUE(gl().setSystemInfo(Renderer::MultipleOpenGLWindowsDefect, true));
    // The per-format rule is for Intel only; Mesa follows the bit, which is clear.
    EXPECT_NE(gl().vendorId(), 3);
    EXPECT_FALSE(gl().hasSystemInfo(Renderer::NeedsInitialisedTexturesOnce, imaging::PfRGBA32F));
}

TEST_F(RendererGLLoaded, TexturesGetTheChosenFormatAndADefaultTextureIsTransparentBlack)
{
    util::SharedPtr<Texture> red = gl().createTexture(math::Vec2i(8, 4), imaging::PfRed8, DrawParameters());
    ASSERT_TRUE(red);
    EXPECT_EQ(red->pixelFormat(), imaging::PfRed8);
    util::SharedPtr<Texture> rgb32 =
        gl().createTexture(math::Vec2i(8, 4), imaging::PfRGB32, DrawParameters());
    EXPECT_EQ(rgb32->pixelFormat(), imaging::PfRGB8);

    util::SharedPtr<Texture> def = gl().getDefaultTexture();
    ASSERT_TRUE(def);
    // The default texture is made once: asking again gives the same object.
    EXPECT_EQ(def.get(), gl().getDefaultTexture().get());
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    def->readBackRGBA8(back);
    // A row of two RGBA pixels has 8 bytes, so the loops cover all 16 bytes of the texture.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(back->line(y)[i], 0);
}

TEST_F(RendererGLLoaded, TextureFromBgraImageStoresRgba)
{
    auto image = imaging::ImageData<std::uint8_t, 4>::createShared(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Images handed to createTexture() have blue in byte 0 and red in byte 2.
            std::uint8_t* p = image->pixelAt(x, y);
            p[0] = 10; // blue
            p[1] = 20;
            p[2] = 30; // red
            p[3] = 40;
        }
    util::SharedPtr<Texture> tex = gl().createTexture(image, DrawParameters());
    ASSERT_TRUE(tex);
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(3, 2);
    tex->readBackRGBA8(back);
    // The read-back is in RGBA order, so red (30) comes first and blue (10) third, while alpha
    // keeps its place.
    EXPECT_EQ(back->pixelAt(2, 1)[0], 30);
    EXPECT_EQ(back->pixelAt(2, 1)[2], 10);
    EXPECT_EQ(back->pixelAt(2, 1)[3], 40);
}

TEST_F(RendererGLLoaded, ContextsForOtherSurfacesShareTheFirstOne)
{
    void* surface = platform::gl::createPbuffer(16, 16);
    ASSERT_NE(surface, nullptr);
    auto* hidden = static_cast<RendererContextGL*>(gl().getContext().get());
    {
        // The block limits the life of the second context, so that the count can be seen to fall
        // from 2 to 1 at its end.
        ContextParams params;
        util::SharedPtr<RendererContext> second = gl().createContext(0, surface, params);
        ASSERT_TRUE(second);
        auto* secondGL = static_cast<RendererContextGL*>(second.get());
        // The second context has no GL context of its own: it uses the hidden one's on another
        // surface and adds a reference to it.
        EXPECT_EQ(secondGL->getGLRC(), hidden->getGLRC());
        EXPECT_EQ(RendererContextGL::referenceCount(hidden->getGLRC()), 2);

        // A scoped switch back to the hidden surface restores the second surface afterwards.
        util::SharedPtr<void> guard;
        // The push remembers the surface that is current now, the second one, since creating its
        // context made it current. The pop below goes back to exactly that surface.
        hidden->pushCurrent();
        hidden->makeCurrent();
        EXPECT_EQ(platform::gl::currentDC(), hidden->dc());
        hidden->popCurrent();
        EXPECT_EQ(platform::gl::currentDC(), surface);
        // The hidden surface is made current again before the second context ends and its surface
        // is destroyed.
        hidden->makeCurrent();
    }
    EXPECT_EQ(RendererContextGL::referenceCount(hidden->getGLRC()), 1);
    platform::gl::destroySurface(surface);

    test::AssertionRecorder asserts;
    // A pop without a matching push is reported and leaves no context current at all, which is why
    // the hidden one has to be made current again for the teardown.
    hidden->popCurrent();
    EXPECT_TRUE(asserts.saw("false"));
    EXPECT_EQ(platform::gl::currentContext(), nullptr);
    hidden->makeCurrent();
}
