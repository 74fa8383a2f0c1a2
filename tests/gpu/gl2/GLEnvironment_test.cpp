/*
 * Runs capability detection on the live context while feeding it vendor, extension and
 * shading-language texts of the test's choice. A subclass overrides the text getters and starts
 * from the real GLEW flags, which a test may replace before it calls detectCaps(). The resulting
 * bits and format choices are then read back from the environment. Two tests look at the answers
 * themselves, and one counts how often the render-target probe really runs.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/GLEnvironment.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;

namespace {

// Detection against another driver's texts and flags, on the live context.
class InjectedEnvironment : public OpenGLEnvironment
{
public:
    // Only stores the texts and the live flags. Detection is a separate call, which leaves room to
    // change flags or the system version first.
    InjectedEnvironment(int major, std::string vendor, std::string extensions, std::string shadingLanguage)
        : OpenGLEnvironment(major, 0), _vendor(std::move(vendor)), _extensions(std::move(extensions)),
          _shadingLanguage(std::move(shadingLanguage))
    {
        setFlags(GLFlags::fromGlew());
    }
    std::string getVendorString() override { return _vendor; }
    std::string getExtensionsString() override { return _extensions; }
    std::string getShadingLanguageVersion() override { return _shadingLanguage; }
    int testRuns = 0;
    bool testRenderTarget(imaging::PixelFormat format) override
    {
        // Counts the probe and then runs the real one, so results still reflect the actual driver.
        ++testRuns;
        return OpenGLEnvironment::testRenderTarget(format);
    }

private:
    std::string _vendor, _extensions, _shadingLanguage;
};

const char* const kExtensions = "GL_ARB_framebuffer_object GL_ARB_texture_rg";

} // namespace

using GLEnvironmentDetect = test::LoadedRenderer;

TEST_F(GLEnvironmentDetect, VendorRulesApplyByVendorText)
{
    struct Case
    {
        const char* vendor;
        int id;
        int expectedBits;
    };
    // Matching goes by the vendor text: the long AMD name gets id 0, not the id of the ATI text.
    const Case cases[] = {
        {"NVIDIA Corporation", 1, Renderer::ReadPixelsDefect | Renderer::FBOReadback},
        {"ATI Technologies Inc.", 2, Renderer::TooAlignedMemoryDefect | Renderer::FBOReadback},
        {"Intel Mesa", 5, Renderer::FBOReadback},
        {"Advanced Micro Devices, Inc.", 0, Renderer::FBOReadback},
    };
    for (const Case& c : cases) {
        InjectedEnvironment env(4, c.vendor, kExtensions, "4.50");
        env.detectCaps();
        EXPECT_EQ(env.vendorId(), c.id) << c.vendor;
        // Masking first means that the listed bits must all be set while additional ones are
        // tolerated.
        EXPECT_EQ(env.systemInfo() & c.expectedBits, c.expectedBits) << c.vendor;
        // The version-gated rules need a system version; this platform answers 0.
        EXPECT_FALSE(env.systemInfo() & Renderer::NeedsInitialisedTextures) << c.vendor;
    }
}

TEST_F(GLEnvironmentDetect, IntelRules)
{
    GLFlags old = GLFlags::fromGlew();
    // Clearing this flag on a copy poses as an older driver; the live flags stay as they are.
    old.version15 = false;
    {
        InjectedEnvironment env(2, "Intel", kExtensions, "1.20 - Build 8");
        env.setFlags(old);
        // Must come before detectCaps(): the proxy-texture bit expected here is absent in the
        // second block, where no system version is set.
        env.setWindowsVersionNumber(6000);
        env.detectCaps();
        const int bits = env.systemInfo();
        EXPECT_TRUE(bits & Renderer::SlowGPUGenerateMipmaps);
        EXPECT_TRUE(bits & Renderer::ProxyTextureDefect);
        EXPECT_TRUE(bits & Renderer::NeedsDelayedContextDeletion);
        EXPECT_FALSE(bits & Renderer::TextureFloatFilteringBit);
        EXPECT_FALSE(bits & Renderer::FBOReadback);
    }
    {
        // The shading-language text now says 1.30 instead of 1.20, and float filtering is
        // reported.
        InjectedEnvironment env(2, "Intel", kExtensions, "1.30 - Build 8");
        env.setFlags(old);
        env.detectCaps();
        const int bits = env.systemInfo();
        EXPECT_TRUE(bits & Renderer::TextureFloatFilteringBit);
        EXPECT_FALSE(bits & Renderer::NonPowerOfTwoTextures);
        EXPECT_FALSE(bits & Renderer::ProxyTextureDefect); // system version 0
    }
}

TEST_F(GLEnvironmentDetect, FormatTablesAndTransferChoices)
{
    OpenGLEnvironment* env = gl().getEnvironment();
    // Created before the queries, because the fallback messages are counted as they are logged.
    test::TestLogWriter log;
    EXPECT_EQ(env->internalFormatFor(imaging::PfBGRA8), static_cast<GLenum>(GL_RGBA8));
    EXPECT_EQ(env->formatFor(imaging::PfBGRA8), static_cast<GLenum>(GL_BGRA));
    // There is no sized format for this one, so the answer is the plain component count 4, along
    // with one logged message.
    EXPECT_EQ(env->internalFormatFor(imaging::PfLum8), 4u);
    EXPECT_EQ(log.countContaining("Falling back to GL_RGBA/unknown internal bit depth"), 1u);
    EXPECT_EQ(env->dataTypeFor(imaging::PfRGBA16F), static_cast<GLenum>(GL_HALF_FLOAT));
    EXPECT_EQ(env->formatFor(imaging::PfLum16F), static_cast<GLenum>(GL_LUMINANCE));

    // Having a transfer format in the tables does not make a pixel format creatable: the same
    // value got GL_BGRA above.
    EXPECT_FALSE(env->textureFormatCreatable(imaging::PfBGRA8));
    EXPECT_EQ(log.countContaining("Request GPU support for unknown/unsupported pixel format"), 1u);

    // The two choices below hold only with half-float transfers, so the test stops here without
    // them.
    ASSERT_TRUE(env->testSystemInfo(Renderer::HalfFloatPixelBit));
    EXPECT_EQ(env->readbackFormatFor(imaging::PfRGBA16F), imaging::PfRGBA16F);
    // With half floats available the second argument is returned; in the next test, without them,
    // the first one is.
    EXPECT_EQ(env->uploadFormatFor(imaging::PfRGBA16F, imaging::PfRGBA8), imaging::PfRGBA8);
}

TEST_F(GLEnvironmentDetect, WithoutHalfFloatsOrHardwareTheChoicesChange)
{
    GLFlags flags = GLFlags::fromGlew();
    // Both half-float flags are cleared together, so neither the ARB nor the NV route is left for
    // half-float transfers.
    flags.arbHalfFloatPixel = false;
    flags.nvHalfFloat = false;
    flags.version13 = false;
    InjectedEnvironment env(4, "Mesa", kExtensions, "4.50");
    env.setFlags(flags);
    env.detectCaps();
    // Half-float pixels are now read back as full floats.
    EXPECT_EQ(env.readbackFormatFor(imaging::PfRGBA16F), imaging::PfRGBA32F);
    EXPECT_EQ(env.uploadFormatFor(imaging::PfRGBA16F, imaging::PfRGBA8), imaging::PfRGBA16F);
    EXPECT_FALSE(env.textureFormatCreatable(imaging::PfRGBA16F));
}

TEST_F(GLEnvironmentDetect, EachFormatIsTestedOnce)
{
    InjectedEnvironment env(4, "Mesa", kExtensions, "4.50");
    env.detectCaps();
    // Detection may run probes of its own, so the count is taken afterwards and only the
    // difference matters.
    const int afterDetect = env.testRuns;
    EXPECT_TRUE(env.textureFormatRenderable(imaging::PfRGBA8));
    EXPECT_TRUE(env.textureFormatRenderable(imaging::PfRGBA8));
    // Two questions about one format add a single probe: the second answer comes from the
    // remembered result.
    EXPECT_EQ(env.testRuns, afterDetect + 1);
    EXPECT_TRUE(env.textureCaps() & Renderer::RGBA32F_RenderTarget);
    std::uint64_t freeBytes = 7, largest = 7;
    EXPECT_FALSE(env.getMemoryInfo(&freeBytes, &largest)); // no GL_ATI_meminfo here
    EXPECT_EQ(freeBytes, 0u);
}
