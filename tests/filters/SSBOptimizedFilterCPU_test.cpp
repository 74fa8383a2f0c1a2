/*
 * Checks the CPU smoothing filter, run tile by tile as an image source, against a single kernel
 * call over the whole image. `pattern` makes the pixels, `filtered` sends them through a tiled
 * input and the filter, and `reference` hands the same array straight to the kernel. Further tests
 * cover the source region a tile asks for and images smaller than the filter's reach. The fixture
 * shrinks the CPU tile size, which is shared by the whole process.
 */
#include "filters/SSBOptimizedFilterCPU.h"

#include "TiledImageFixture.h"
#include "filters/SSBSmoothing.h"
#include "imaging/ImageSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace oru;
using namespace oru::filtering;
using imaging::test::PlainImage;
using math::Recti;
using math::Vec2i;

// Smaller CPU tiles so that a small image has interior, edge and corner tiles.
class SSBOptimizedFilterCPUTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tile size is static, so the old value is kept and put back in TearDown, which runs
        // even after a failed assertion. Otherwise later tests would inherit the 64-pixel tiles.
        _saved = imaging::ImageSource::cpuTileSize();
        imaging::ImageSource::setCpuTileSize(Vec2i(64, 64));
    }
    void TearDown() override { imaging::ImageSource::setCpuTileSize(_saved); }

    Vec2i _saved;
};

// A ramp, a step edge and some noise: flat parts get averaged, the edge must survive.
PlainImage<std::uint16_t, 3> pattern(int w, int h)
{
    std::mt19937 rng(3);
    PlainImage<std::uint16_t, 3> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // For 150 x 110 pixels the left half reaches at most 9000 + 16350 + 4000 + 1499 =
                // 30849, while column 75 starts at 44500. The step is thus far larger than the
                // noise of up to 1499.
                const int base = x < w / 2 ? 9000 + 150 * y + 2000 * c : 52000 - 100 * x;
                img.at(x, y)[c] = std::uint16_t(std::clamp(base + int(rng() % 1500), 0, 65535));
            }
    return img;
}

// The kernel over the whole image at once.
template <class T, int C>
std::vector<std::uint16_t> reference(const PlainImage<T, C>& img, SsbInput layout, bool simd)
{
    const Vec2i size(img.w, img.h);
    const Recti all(size);
    std::vector<std::uint16_t> out(std::size_t(img.w) * img.h * 3);
    // Strides count samples, not pixels or bytes: `C` per pixel for the source and three per pixel
    // for the output. Source region and destination are both the whole image, so the kernel meets
    // no borders but the real ones.
    const SsbSource src{img.px.data(), std::int64_t(img.w) * C, all, layout};
    if (simd)
        ssbComputeSimd(src, size, all, out.data(), std::int64_t(img.w) * 3);
    else
        ssbComputeScalar(src, size, all, out.data(), std::int64_t(img.w) * 3);
    return out;
}

// `PF` has to describe the same samples as `T` and `C`. The path is chosen before the image source
// is created.
template <std::uint32_t PF, class T, int C>
std::vector<std::uint16_t> filtered(const PlainImage<T, C>& img, int sourceTile, float forceNoSimd)
{
    FilterReference filter = (new SSBOptimizedFilterCPU(true))->sharedFromThis();
    filter->lock()->setParameter("forceNoSimd", forceNoSimd);
    auto result = filter->lock()->createImageSource({filters::test::tiledImage<PF>(img, sourceTile)});
    EXPECT_EQ(imaging::PfRGB16, result->source()->pixelFormat());
    return filters::test::readImage<imaging::PfRGB16, std::uint16_t, 3>(result).px;
}

TEST_F(SSBOptimizedFilterCPUTest, TilesAssembleToTheWholeImageResultOnBothPathsAndInputFormats)
{
    const auto rgb16 = pattern(150, 110);
    PlainImage<std::uint8_t, 3> rgb8(rgb16.w, rgb16.h);
    PlainImage<float, 4> rgbaF(rgb16.w, rgb16.h);
    for (std::size_t i = 0; i < rgb16.px.size(); ++i) {
        rgb8.px[i] = std::uint8_t(rgb16.px[i] >> 8);
        // Maps an index of three samples per pixel to one of four: i = 7, the green of the third
        // pixel, goes to 2 * 4 + 1 = 9. Alpha is not written.
        rgbaF.px[i / 3 * 4 + i % 3] = rgb16.px[i] / 65535.0f;
    }
    // On a processor without the vector path both rounds compare the scalar path, so the reference
    // always uses the same path as the filter.
    const bool simdAvailable = ssbUsesSimd(0.0f);
    for (float force : {1.0f, 0.0f}) {
        const bool simd = simdAvailable && force != 1.0f;
        SCOPED_TRACE(simd ? "vector path" : "scalar path");
        // Source tiles of another size than the destination tiles, so regions straddle them.
        EXPECT_EQ(reference(rgb16, SsbInput::Rgb16, simd), (filtered<imaging::PfRGB16>(rgb16, 48, force)));
        EXPECT_EQ(reference(rgb8, SsbInput::Rgb8, simd), (filtered<imaging::PfRGB8>(rgb8, 40, force)));
        EXPECT_EQ(reference(rgbaF, SsbInput::Rgba32F, simd), (filtered<imaging::PfRGBA32F>(rgbaF, 100, force)));
    }
}

TEST_F(SSBOptimizedFilterCPUTest, SourceRegionFollowsThePathChoice)
{
    // `raw` stays usable as long as `filter` holds its reference. The parameter is changed through
    // it between the calls below, with no new image source.
    auto* raw = new SSBOptimizedFilterCPU(false);
    FilterReference filter = raw->sharedFromThis();
    const PlainImage<std::uint16_t, 3> img(400, 300);
    auto result = raw->createImageSource({filters::test::tiledImage<imaging::PfRGB16>(img, 64)});
    auto* source = dynamic_cast<SSBOptimizedFilterCPU::ImageSource*>(result->source().get());
    ASSERT_NE(nullptr, source);
    const std::vector<Vec2i> sizes{Vec2i(400, 300)};
    const Recti interior(128, 128, 64, 64), corner(0, 256, 64, 44);

    raw->setParameter("forceNoSimd", 1.0f);
    // The scalar path reads 84 pixels on each side: 128 - 84 = 44 and 192 + 84 = 276.
    EXPECT_EQ(Recti(Vec2i(44, 44), Vec2i(276, 276)), source->sourceRect(*raw, sizes, 0, interior));
    // The tile touches the left and bottom borders, where the region stops at 0 and 300. The other
    // sides still grow, to 256 - 84 = 172 and 64 + 84 = 148.
    EXPECT_EQ(Recti(Vec2i(0, 172), Vec2i(148, 300)), source->sourceRect(*raw, sizes, 0, corner));
    raw->setParameter("forceNoSimd", 0.0f);
    // The wider margin of 96 applies only where the vector path can run; elsewhere a zero
    // parameter still gives 84.
    const int m = ssbUsesSimd(0.0f) ? 96 : 84;
    EXPECT_EQ(Recti(Vec2i(128 - m, 128 - m), Vec2i(192 + m, 192 + m)), source->sourceRect(*raw, sizes, 0, interior));
}

TEST_F(SSBOptimizedFilterCPUTest, ImageSmallerThanOnePassReachIsDefinedEverywhere)
{
    // Uniform grey: Y the grey level, Cb and Cr at the middle, on every pixel of a 7 x 5 image.
    PlainImage<std::uint16_t, 3> img(7, 5);
    std::fill(img.px.begin(), img.px.end(), std::uint16_t(40000));
    for (float force : {1.0f, 0.0f}) {
        const auto out = filtered<imaging::PfRGB16>(img, 4, force);
        for (std::size_t i = 0; i < out.size(); i += 3) {
            // Y may be one off through rounding, but equal red, green and blue put Cb and Cr
            // exactly in the middle: 0.5 * 65535 = 32767.5, rounded up to 32768.
            ASSERT_NEAR(40000, out[i], 1) << i;
            ASSERT_EQ(32768, out[i + 1]) << i;
            ASSERT_EQ(32768, out[i + 2]) << i;
        }
    }
}

} // namespace
