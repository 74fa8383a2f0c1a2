/*
 * Checks the CPU filter that brightens shadows by comparing it with the row and pixel functions it
 * should agree with. An image and a one-channel map of local contrast go in together, and each
 * pixel is brightened according to the map value at the same place. One test covers formats with a
 * row kernel of their own, the other the fallback to floats.
 */
#include "filters/BrightenShadows.h"
#include "filters/LSCBrightenShadowsFilterCPU.h"

#include "LocalContrastFilterFixture.h"
#include "imaging/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace oru;
using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using namespace oru::filtering;

namespace {

// One float per pixel, as a one-channel image.
Image::Ptr lscImage(const PlainImage<float, 1>& lsc, int tile)
{
    return tiledImage<PfRed32F>(lsc, tile);
}

// The filter gets its two inputs in tiles of different size, 100 and 64, while the expected image
// is made from whole, untiled rows. Exact equality thus also shows that picture and map stay
// aligned across tile borders. Strength must be the same 0.8 on both sides.
template <std::uint32_t PF, class T, int C>
void expectKernelResult(const PlainImage<T, C>& img, BrightenShadowsLayout layout, const PlainImage<float, 1>& lsc)
{
    FilterReference f = LSCBrightenShadowsFilterCPU::create(false);
    f->lock()->setParameter("strength", 0.8f);
    auto result = resultOf(f, {tiledImage<PF>(img, 100), lscImage(lsc, 64)});
    ASSERT_EQ(PixelFormat(PF), result->source()->pixelFormat());
    const auto out = readImage<PF, T, C>(result);
    PlainImage<T, C> want(img.w, img.h);
    for (int y = 0; y < img.h; ++y)
        brightenShadowsRow(layout, img.at(0, y), lsc.at(0, y), 0.8f, want.at(0, y), img.w);
    ASSERT_TRUE(want == out);
}

} // namespace

TEST(LSCBrightenShadowsFilterTest, EachFormatGoesThroughItsOwnRowKernel)
{
    const int w = 300, h = 40;
    const auto lsc = randomImage<float, 1>(w, h, 2);
    PlainImage<float, 1> levels(w, h);
    // The random map may leave [0, 1], so it is clamped before use; filter and kernel both get the
    // clamped one.
    for (size_t i = 0; i < lsc.px.size(); ++i)
        levels.px[i] = std::clamp(lsc.px[i], 0.0f, 1.0f);
    expectKernelResult<PfRGB8>(randomImage<std::uint8_t, 3>(w, h, 3), BrightenShadowsLayout::Rgb8, levels);
    expectKernelResult<PfRGBA16>(randomImage<std::uint16_t, 4>(w, h, 4), BrightenShadowsLayout::Rgba16, levels);
}

TEST(LSCBrightenShadowsFilterTest, OtherFormatsAreReportedAndComputedAsFloats)
{
    AssertRecorder asserts;
    const int w = 50, h = 20;
    PlainImage<float, 3> img(w, h);
    PlainImage<float, 1> lsc(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                img.at(x, y)[c] = float((x * 7 + y * 3 + c * 11) % 50) / 50.0f;
            lsc.at(x, y)[0] = float(x) / float(w);
        }
    FilterReference f = LSCBrightenShadowsFilterCPU::create(false);
    // No strength is set here, so the 0.5 passed to brightenShadowsPixel below has to equal the
    // filter's default.
    auto result = resultOf(f, {tiledImage<PfRGB32F>(img, 32), lscImage(lsc, 32)});
    const FloatImage out = readFloats(result);
    EXPECT_GE(asserts.count("Pixel format not handled! Defaulting to PfRGBA32F"), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float want[3];
            brightenShadowsPixel(img.at(x, y), lsc.at(x, y)[0], 0.5f, want);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(want[c], out.at(x, y)[c]) << x << "," << y;
            // The input has three channels and the result four; the added alpha is fully opaque.
            ASSERT_EQ(1.0f, out.at(x, y)[3]);
        }
}
