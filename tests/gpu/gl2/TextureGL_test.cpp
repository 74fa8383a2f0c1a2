/*
 * Checks TextureGL on a live renderer by uploading known pixels and reading them back. Templates
 * build patterned images and run one upload and read-back sequence for several pixel formats, with
 * lambdas supplying the calls that differ. Further tests cover channel order, mipmap rules and the
 * reports for bad arguments, where an AssertionRecorder collects the failed conditions so that the
 * test can go on and look at them.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/TextureGL.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace oru;
using namespace oru::gpu;
using imaging::Half;

using TextureGLTest = test::LoadedRenderer;

namespace {

// A distinct byte pattern per image, so that a wrong offset or channel order shows.
template <class T, int C> ImagePtr<T, C> pattern(int w, int h, int seed)
{
    auto img = imaging::ImageData<T, C>::createShared(w, h);
    for (int y = 0; y < h; ++y) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(img->line(y));
        // The mask keeps each byte at 63 or less, so even a float made of four 0x3F bytes is about
        // 0.75. No exponent is all ones, which rules out infinities and NaNs, whose bits need not
        // survive a transfer.
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * C * sizeof(T); ++i)
            bytes[i] =
                static_cast<std::uint8_t>((i * 7 + y * 13 + seed) & 0x3F); // small: valid halves and floats
    }
    return img;
}

template <class T, int C>
bool samePixel(const ImagePtr<T, C>& a, int ax, int ay, const ImagePtr<T, C>& b, int bx, int by)
{
    // Comparing bytes instead of values demands an exact copy for halves and floats too, with no
    // rounding allowed.
    return std::memcmp(a->pixelAt(ax, ay), b->pixelAt(bx, by), sizeof(T) * C) == 0;
}

// Whole upload, then a region of a second image on top; the read-back must match byte for byte.
template <class T, int C, class Upload, class ReadBack>
void roundTrip(RendererGL& r, imaging::PixelFormat format, Upload upload, ReadBack readBack)
{
    // Names the format in each failure message, since the same lines run for all formats. An
    // ASSERT below leaves only this function, so the caller goes on to the next format.
    SCOPED_TRACE(imaging::pixelFormatToString(format).c_str());
    util::SharedPtr<Texture> tex = r.createTexture(math::Vec2i(100, 50), format, DrawParameters());
    ASSERT_TRUE(tex);
    ASSERT_EQ(tex->pixelFormat(), format);
    // The sizes must agree because the read-back image is 100 x 50. A texture rounded up to powers
    // of two would not fit it.
    ASSERT_EQ(tex->texSize(), math::Vec2i(100, 50));
    auto base = pattern<T, C>(100, 50, 1);
    // The patch is larger than the region taken from it, so the upload has to step by the full
    // 40-pixel row and not by the 20 pixels it copies.
    auto patch = pattern<T, C>(40, 30, 29);
    upload(*tex, base, math::Recti(0, 0, 100, 50), math::Vec2i(0, 0));
    const math::Recti src(5, 3, 20, 10);
    const math::Vec2i at(60, 35);
    upload(*tex, patch, src, at);
    auto back = imaging::ImageData<T, C>::createShared(100, 50);
    readBack(*tex, back);
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // The region covers columns 60 to 79 and rows 35 to 44. Subtracting the target and
            // adding the source corner leads back to the patch: (60, 35) came from (5, 3) and (79,
            // 44) from (24, 12).
            const bool inPatch = x >= at.x && x < at.x + src.width() && y >= at.y && y < at.y + src.height();
            const bool ok = inPatch
                                ? samePixel(back, x, y, patch, x - at.x + src.xmin(), y - at.y + src.ymin())
                                : samePixel(back, x, y, base, x, y);
            wrong += ok ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

TEST_F(TextureGLTest, RegionUploadsReadBackByteExact)
{
    // The template arguments must match the format in component type and channel count. Uploads
    // are overloaded on the image type, while the read-back functions carry the format in their
    // names, so each call passes its own pair.
    roundTrip<std::uint8_t, 4>(
        gl(), imaging::PfRGBA8,
        [](Texture& t, const auto& img, const math::Recti& r, const math::Vec2i& p) {
            t.uploadRGBA(img, r, p);
        },
        [](Texture& t, const auto& img) { t.readBackRGBA8(img); });
    roundTrip<std::uint16_t, 3>(
        gl(), imaging::PfRGB16,
        [](Texture& t, const auto& img, const math::Recti& r, const math::Vec2i& p) {
            t.uploadRGB(img, r, p);
        },
        [](Texture& t, const auto& img) { t.readBackRGB16(img); });
    roundTrip<Half, 4>(
        gl(), imaging::PfRGBA16F,
        [](Texture& t, const auto& img, const math::Recti& r, const math::Vec2i& p) {
            t.uploadRGBA(img, r, p);
        },
        [](Texture& t, const auto& img) { t.readBackRGBA16F(img); });
    roundTrip<float, 4>(
        gl(), imaging::PfRGBA32F,
        [](Texture& t, const auto& img, const math::Recti& r, const math::Vec2i& p) {
            t.uploadRGBA(img, r, p);
        },
        [](Texture& t, const auto& img) { t.readBackRGBA32F(img); });
    roundTrip<std::uint8_t, 1>(
        gl(), imaging::PfRed8,
        [](Texture& t, const auto& img, const math::Recti& r, const math::Vec2i& p) {
            t.uploadRed(img, r, p);
        },
        [](Texture& t, const auto& img) { t.readBackRed8(img); });
}

TEST_F(TextureGLTest, BgraTransfersSwapRedAndBlue)
{
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(4, 2), imaging::PfRGBA8, DrawParameters());
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t px[4] = {1, 2, 3, 4};
            std::memcpy(img->pixelAt(x, y), px, 4);
        }
    tex->uploadRGBA(img);
    auto bgra = imaging::ImageData<std::uint8_t, 4>::createShared(4, 2);
    tex->readBackBGRA8(bgra);
    // The stored pixel is red 1, green 2, blue 3, so in BGRA order index 0 holds 3 and index 2
    // holds 1.
    EXPECT_EQ(bgra->pixelAt(3, 1)[0], 3);
    EXPECT_EQ(bgra->pixelAt(3, 1)[2], 1);
    auto floats = imaging::ImageData<float, 4>::createShared(4, 2);
    tex->readBackBGRA32F(floats);
    // Bytes are normalised on the way to float, so blue 3 reads as 3 / 255. Alpha stays at index 3
    // in both orders.
    EXPECT_FLOAT_EQ(floats->pixelAt(0, 0)[0], 3.0f / 255.0f);
    EXPECT_FLOAT_EQ(floats->pixelAt(0, 0)[3], 4.0f / 255.0f);
}

TEST_F(TextureGLTest, DrawParametersAndMipmaps)
{
    util::SharedPtr<Texture> plain =
        gl().createTexture(math::Vec2i(8, 8), imaging::PfRGBA8, DrawParameters());
    // A texture created without mipmaps cannot switch to mipmapped drawing later, but its filters
    // may change.
    EXPECT_FALSE(plain->compatibleDrawParameters(DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR)));
    EXPECT_TRUE(plain->compatibleDrawParameters(DrawParameters(MM_OFF, IM_LINEAR, IM_LINEAR)));
    plain->setDrawParameters(DrawParameters(MM_OFF, IM_LINEAR, IM_LINEAR));
    EXPECT_EQ(plain->getDrawParameters(), DrawParameters(MM_OFF, IM_LINEAR, IM_LINEAR));
    test::AssertionRecorder asserts;
    plain->generateMipmaps();
    EXPECT_TRUE(asserts.saw("_drawParameters.isMipmapped()"));

    util::SharedPtr<Texture> mipTex = gl().createTexture(math::Vec2i(8, 8), imaging::PfRGBA8,
                                                         DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR));
    auto* mip = static_cast<TextureGL*>(mipTex.get());
    // The mipmap filter of a mipmapped texture may still change.
    EXPECT_TRUE(mip->compatibleDrawParameters(DrawParameters(MM_NEAREST, IM_NEAREST, IM_NEAREST)));
    mip->generateMipmaps();
    EXPECT_TRUE(mip->mipmapsGenerated());
    GLint width = 0;
    mip->bind(0);
    // 8 x 8 halves to 4, 2 and 1, so level 3 is the last and one texel wide. A level that was
    // never made would report a width of 0.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
}

TEST_F(TextureGLTest, WholeUploadOfWrongSizeIsReported)
{
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(8, 8), imaging::PfRGBA8, DrawParameters());
    test::AssertionRecorder asserts;
    auto grey = imaging::ImageData<std::uint8_t, 4>::createShared(8, 8);
    for (int y = 0; y < 8; ++y)
        std::memset(grey->line(y), 50, 8 * 4);
    tex->uploadRGBA(grey);
    // A correct upload reports nothing, so the reports that follow come from the wrong calls
    // alone.
    EXPECT_EQ(asserts.count(), 0u);
    // Too small an image, or a region outside it, is reported and leaves the texture as it was.
    tex->uploadRGBA(imaging::ImageData<std::uint8_t, 4>::createShared(4, 4));
    EXPECT_TRUE(asserts.saw("img->size() == size()"));
    // The region starts at 4 and is 8 wide, so it would end at 12 in an image of 8.
    tex->uploadRGBA(grey, math::Recti(4, 4, 8, 8), math::Vec2i(0, 0));
    EXPECT_TRUE(asserts.saw("srcRect inside img"));
    asserts.clear();
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(8, 8);
    // A stride of 33 is no multiple of the 4 channels, so rows would not start on a whole pixel.
    auto narrow = imaging::ImageData<std::uint8_t, 4>::createOnBuffer(8, 8, back->data(), 33, false);
    tex->readBackRGBA8(narrow);
    EXPECT_TRUE(asserts.saw("dst->stride() % C == 0"));
    tex->readBackRGBA8(back);
    // The last pixel still holds 50 from the first upload, which shows that neither rejected
    // upload changed it.
    EXPECT_EQ(back->pixelAt(7, 7)[0], 50);
}
