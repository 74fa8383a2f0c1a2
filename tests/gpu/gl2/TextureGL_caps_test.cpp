// Runs with capability bits switched off after start-up and before the first texture, since
// textures read the bits once per process.
#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/TextureGL.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace oru;
using namespace oru::gpu;

namespace {

class TextureGLCaps : public test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        // The base class comes first because gl() is needed to change the bits, and both changes
        // come before a test body creates its texture.
        test::LoadedRenderer::SetUp();
        gl().setSystemInfo(Renderer::NonPowerOfTwoTextures, false);
        gl().setSystemInfo(Renderer::SlowGPUGenerateMipmaps, true);
    }
};

} // namespace

TEST_F(TextureGLCaps, WithoutNonPowerOfTwoTheUploadRepeatsTheLastColumnAndRow)
{
    // With power-of-two sides only, 100 x 50 is stored as 128 x 64, which leaves 28 columns and 14
    // rows that the image does not cover.
    util::SharedPtr<Texture> tex =
        gl().createTexture(math::Vec2i(100, 50), imaging::PfRGBA8, DrawParameters());
    ASSERT_EQ(tex->texSize(), math::Vec2i(128, 64));
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            // Red holds the column and green the row, so a texel read back tells which source
            // pixel it came from. Both stay below 100 and fit a byte.
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255};
            std::memcpy(img->pixelAt(x, y), px, 4);
        }
    tex->uploadRGBA(img);
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(128, 64);
    tex->readBackRGBA8(back);
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const std::uint8_t* p = back->pixelAt(x, y);
            // Coordinates past the image are clamped to its last pixel: texel (120, 60) must hold
            // 99 and 49, the values of pixel (99, 49). Mismatches are counted so that a broken
            // upload gives one failure instead of thousands.
            wrong += (p[0] == std::min(x, 99) && p[1] == std::min(y, 49) && p[2] == 7) ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);

    // A region that ends inside the image is not padded.
    auto dot = imaging::ImageData<std::uint8_t, 4>::createShared(1, 1);
    std::memset(dot->data(), 200, 4);
    tex->uploadRGBA(dot, math::Recti(0, 0, 1, 1), math::Vec2i(10, 10));
    tex->readBackRGBA8(back);
    EXPECT_EQ(back->pixelAt(10, 10)[0], 200);
    // The right neighbour keeps its column number 11 from the first upload. Padding the one-pixel
    // region would have put 200 here.
    EXPECT_EQ(back->pixelAt(11, 10)[0], 11);
}

TEST_F(TextureGLCaps, OnePixelTextureFillsAllFourTexels)
{
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(1, 1), imaging::PfRGBA8, DrawParameters());
    // The smallest side allocated is 2, even though 1 is itself a power of two, so one source
    // pixel has to fill a 2 x 2 block.
    ASSERT_EQ(tex->texSize(), math::Vec2i(2, 2));
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(1, 1);
    std::memset(img->data(), 9, 4);
    tex->uploadRGBA(img);
    auto back = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    tex->readBackRGBA8(back);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(back->pixelAt(x, y)[0], 9);
}

TEST_F(TextureGLCaps, CpuMipChainOfFourByFourGivesBoxMeans)
{
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(4, 4), imaging::PfRGBA8,
                                                      DrawParameters(MM_LINEAR, IM_LINEAR, IM_LINEAR));
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red runs from 0 to 33 and green is its double, so a mix-up of rows, columns or
            // channels changes the means. Blue is constant and must stay 100 on each level.
            const std::uint8_t v = static_cast<std::uint8_t>(10 * y + x);
            const std::uint8_t px[4] = {v, static_cast<std::uint8_t>(2 * v), 100, 255};
            std::memcpy(img->pixelAt(x, y), px, 4);
        }
    tex->uploadRGBA(img);
    tex->generateMipmaps();
    auto* gltex = static_cast<TextureGL*>(tex.get());
    // The raw GL calls below read from whichever texture is bound, so this one has to be bound
    // first.
    gltex->bind(0);
    std::uint8_t level1[2 * 2 * 4] = {};
    std::uint8_t level2[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
    // Four bytes make a texel, so indices 0, 4, 8 and 12 are the red values of texels (0, 0), (1,
    // 0), (0, 1) and (1, 1), and 13 is the green of the last. The reds come to 5, 7, 25 and 27,
    // with fractions dropped.
    EXPECT_EQ(level1[0], (0 + 1 + 10 + 11) / 4);
    EXPECT_EQ(level1[4], (2 + 3 + 12 + 13) / 4);
    EXPECT_EQ(level1[8], (20 + 21 + 30 + 31) / 4);
    EXPECT_EQ(level1[12], (22 + 23 + 32 + 33) / 4);
    EXPECT_EQ(level1[13], (44 + 46 + 64 + 66) / 4);
    // Level 2 is the mean of the four level 1 values: 64 / 4 = 16.
    EXPECT_EQ(level2[0], (5 + 7 + 25 + 27) / 4);
    EXPECT_EQ(level2[2], 100);
}

TEST_F(TextureGLCaps, NewPixelsInLevelZeroRebuildTheLevels)
{
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(2, 2), imaging::PfRGBA8,
                                                      DrawParameters(MM_NEAREST, IM_NEAREST, IM_NEAREST));
    auto img = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
    std::uint8_t level1[4] = {};
    // The second round is the real check: if the levels still counted as current after the first
    // generateMipmaps, level 1 would read 40 instead of 80.
    for (std::uint8_t value : {40, 80}) {
        for (int y = 0; y < 2; ++y)
            std::memset(img->line(y), value, 2 * 4);
        tex->uploadRGBA(img);
        tex->generateMipmaps();
        static_cast<TextureGL*>(tex.get())->bind(0);
        glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
        EXPECT_EQ(level1[0], value);
    }
}

TEST_F(TextureGLCaps, WithoutRowLengthsRegionsAreRepacked)
{
    gl().setSystemInfo(Renderer::UnpackSubImageBit, false);
    util::SharedPtr<Texture> tex = gl().createTexture(math::Vec2i(16, 8), imaging::PfRGB8, DrawParameters());
    auto img = imaging::ImageData<std::uint8_t, 3>::createShared(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int i = 0; i < 16 * 3; ++i)
            img->line(y)[i] = static_cast<std::uint8_t>(y * 50 + i);
    // The region is 5 pixels wide and 4 high, so a row of it has 15 bytes while a row of the image
    // has 48. Source pixel (3, 2) starts with 2 * 50 + 9 = 109 and has to arrive at (1, 1).
    tex->uploadRGB(img, math::Recti(3, 2, 5, 4), math::Vec2i(1, 1));
    auto back = imaging::ImageData<std::uint8_t, 3>::createShared(16, 8);
    tex->readBackRGB8(back);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(back->pixelAt(1, 1 + y), img->pixelAt(3, 2 + y), 5 * 3), 0) << y;
    gl().setSystemInfo(Renderer::UnpackSubImageBit, true);
}
