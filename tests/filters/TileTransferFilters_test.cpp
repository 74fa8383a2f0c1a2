/*
 * Runs the tile transfer filters on Image inputs and compares the result with one direct kernel
 * call over the same pixels, so what is tested is the way from filter parameters and input images
 * to the kernel. The curves' first channel is copied out for the direct call, and the two results
 * must agree exactly. The last two tests make no kernel call: one compares a half-size preview
 * with the full-size result of the same filter, the other compares the output with a luma worked
 * out in the test.
 */
#include "filters/TileTransfer.h"
#include "filters/TileTransferFullResolutionFilterCPU.h"
#include "filters/TileTransferFunctionFilterCPU.h"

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
using oru::math::Recti;
using oru::math::Vec2i;

namespace {

// The curves' first channel, whole image, as the kernels read them.
TransferRegion wholeTransfer(const FloatImage& curves, std::vector<float>& store)
{
    store.resize(size_t(curves.w) * size_t(curves.h));
    // The kernel takes one float per entry while curves has four channels, so channel 0 is packed
    // tightly: entry (x, y) lands at y * curves.w + x.
    for (int y = 0; y < curves.h; ++y)
        for (int x = 0; x < curves.w; ++x)
            store[size_t(y) * size_t(curves.w) + size_t(x)] = curves.at(x, y)[0];
    TransferRegion t;
    // The region points into store, so store has to outlive it and must not be resized while a
    // kernel reads. The stride counts floats, and rect equals the whole image because nothing is
    // cut away here.
    t.data = store.data();
    t.stride = curves.w;
    t.rect = Recti(Vec2i(curves.w, curves.h));
    t.imageSize = Vec2i(curves.w, curves.h);
    return t;
}

} // namespace

TEST(TileTransferFiltersTest, TransferAtCurveSizeMatchesTheKernelOverTheWholeImage)
{
    // 300 x 200 with tileSize 0.1: 36-pixel tiles, 9 x 6 of them; 16 entries per curve. The second
    // curve image holds fewer tiles than the grid, so indices are clamped to what it has.
    const int w = 300, h = 200, hw = 16;
    const FloatImage img = randomRgba(w, h, 11);
    const auto input = floatImage(img, 128);
    for (const Vec2i tiles : {Vec2i(9, 6), Vec2i(5, 4)}) {
        // One row per tile row, with the entries of neighbouring tiles side by side: 9 x 6 tiles
        // give an image of 144 x 6, 5 x 4 tiles one of 80 x 4.
        const FloatImage curves = randomRgba(tiles.x * hw, tiles.y, 12);
        std::vector<float> store;
        const TransferRegion whole = wholeTransfer(curves, store);
        for (int mode : {0, 1, 2})
            for (int outputMode : {1, 0}) {
                FilterReference f = TileTransferFunctionFilterCPU::create(mode, outputMode, false);
                {
                    // The lock lives only in this block, so it is released before resultOf runs
                    // the filter.
                    auto locked = f->lock();
                    locked->setParameter("tileSize", 0.1f, 0.1f);
                    locked->setParameter("histogramWidth", float(hw));
                    locked->setParameter("structureStrength", 3.0f);
                    locked->setParameter("structureSpread", 0.7f);
                }
                auto result = resultOf(f, {input, floatImage(curves, 50)});
                ASSERT_EQ(outputMode == 1 ? PfRed32F : PfRGBA32F, result->source()->pixelFormat());
                TileTransferSettings s;
                s.transferMode = mode;
                s.outputMode = outputMode;
                s.histogramWidth = hw;
                // The tile size is written out, not computed: the diagonal of 300 x 200 is 360.6,
                // times 0.1 gives 36.06, cut to 36.
                s.tileW = s.tileH = 36.0f;
                s.structureStrength = 3.0f;
                s.structureSpread = 0.7f;
                const int channels = outputMode == 1 ? 1 : 4;
                std::vector<float> want(size_t(w) * size_t(h) * size_t(channels));
                tileTransferRect(s, img.at(0, 0), int64_t(w) * 4, Recti(Vec2i(w, h)), whole, want.data(),
                                 int64_t(w) * channels);
                if (outputMode == 1) {
                    const auto out = readImage<PfRed32F, float, 1>(result);
                    // Exact equality of floats holds only while the filter and the direct call do
                    // the same arithmetic in the same order.
                    for (size_t i = 0; i < want.size(); ++i)
                        ASSERT_EQ(want[i], out.px[i]) << "mode " << mode << " pixel " << i;
                } else {
                    const FloatImage out = readFloats(result);
                    for (size_t i = 0; i < want.size(); ++i)
                        ASSERT_EQ(want[i], out.px[i]) << "mode " << mode << " sample " << i;
                }
            }
    }
}

namespace {

FilterReference fullResolution(int options, int outputMode, Vec2i original, int hw)
{
    FilterReference f = TileTransferFullResolutionFilterCPU::create(options, outputMode, false);
    auto locked = f->lock();
    // The original size is given apart from the size of the input image, which lets the filter
    // work on a reduced picture and still find the tiles of the full one.
    locked->setParameter("originalWidth", float(original.x));
    locked->setParameter("originalHeight", float(original.y));
    locked->setParameter("tileSize", 0.05f, 0.05f);
    locked->setParameter("histogramWidth", float(hw));
    locked->setParameter("structureStrength", 5.0f);
    return f;
}

} // namespace

TEST(TileTransferFiltersTest, FullResolutionMatchesTheKernelForEveryInputFormat)
{
    // Original 600 x 400: diagonal 721.1, tiles of 36, 17 x 12 of them.
    const int w = 600, h = 400, hw = 32;
    const auto rgb16 = randomImage<std::uint16_t, 3>(w, h, 21);
    PlainImage<std::uint8_t, 3> rgb8(w, h);
    FloatImage rgbaF(w, h);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (size_t c = 0; c < 3; ++c) {
            // The three inputs hold the same picture at different precision. 8 bits keep the high
            // byte only, for example 0x1234 becomes 0x12, so the levels differ a little, and each
            // layout is compared with a kernel run on its own pixels.
            rgb8.px[i * 3 + c] = std::uint8_t(rgb16.px[i * 3 + c] >> 8);
            rgbaF.px[i * 4 + c] = float(rgb16.px[i * 3 + c]) / 65535.0f;
        }
    const FloatImage curves = randomRgba(17 * hw, 12, 22);
    std::vector<float> store;
    const TransferRegion whole = wholeTransfer(curves, store);
    const auto curveImage = floatImage(curves, 64);

    struct Input
    {
        Image::Ptr image;
        FullResolutionInput layout;
        const void* pixels;
        int64_t stride;
    };
    const Input inputs[] = {
        {tiledImage<PfRGB8>(rgb8, 256), FullResolutionInput::Rgb8, rgb8.px.data(), int64_t(w) * 3},
        {tiledImage<PfRGB16>(rgb16, 200), FullResolutionInput::Rgb16, rgb16.px.data(), int64_t(w) * 3},
        {floatImage(rgbaF, 256), FullResolutionInput::Rgba32F, rgbaF.px.data(), int64_t(w) * 4},
    };
    for (const Input& in : inputs)
        for (int options : {0, 2}) {
            FilterReference f = fullResolution(options, 1, Vec2i(w, h), hw);
            auto result = resultOf(f, {in.image, curveImage});
            ASSERT_EQ(PfRed16, result->source()->pixelFormat());
            const auto out = readImage<PfRed16, std::uint16_t, 1>(result);
            // The settings are read from the filter under its lock, so both sides work with the
            // same parameter values and the comparison is about pixels, not about how parameters
            // are converted.
            FullResolutionSettings s = fullResolutionSettings(*f->lock(), options, 1, Vec2i(w, h));
            std::vector<std::uint16_t> want(size_t(w) * size_t(h));
            tileTransferFullResolutionRect(s, in.layout, in.pixels, in.stride, Recti(Vec2i(w, h)), whole, want.data(), w);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(want[i], out.px[i]) << int(in.layout) << " options " << options << " pixel " << i;
        }

    // RGBA output: colours that follow the new level, alpha 1.
    FilterReference f = fullResolution(2, 0, Vec2i(w, h), hw);
    const FloatImage out = readFloats(resultOf(f, {inputs[2].image, curveImage}));
    std::vector<float> want(size_t(w) * size_t(h) * 4);
    tileTransferFullResolutionRect(fullResolutionSettings(*f->lock(), 2, 0, Vec2i(w, h)), FullResolutionInput::Rgba32F,
                                   rgbaF.px.data(), int64_t(w) * 4, Recti(Vec2i(w, h)), whole, want.data(), int64_t(w) * 4);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(want[i], out.px[i]) << i;
}

TEST(TileTransferFiltersTest, HalfSizePreviewTakesTheCurvesOfTheOriginalPositions)
{
    const int w = 640, h = 360, hw = 16;
    const FloatImage full = randomRgba(w, h, 31);
    // Every second pixel is copied without averaging, so half pixel (x, y) has exactly the colour
    // of full pixel (2x, 2y). A smoothed reduction would change the levels, and the exact
    // comparison below could not hold.
    FloatImage half(w / 2, h / 2);
    for (int y = 0; y < half.h; ++y)
        for (int x = 0; x < half.w; ++x)
            std::copy_n(full.at(2 * x, 2 * y), 4, half.at(x, y));
    // Diagonal 734.3: tiles of 36, 18 x 10 of them.
    const auto curves = floatImage(randomRgba(18 * hw, 10, 32), 100);
    // One filter serves both runs and keeps 640 x 360 as the original size. Column 100 of the half
    // picture therefore maps to 100 * 640 / 320 = 200, the tile position of column 200 in the full
    // one.
    FilterReference f = fullResolution(2, 1, Vec2i(w, h), hw);
    const auto big = readImage<PfRed16, std::uint16_t, 1>(resultOf(f, {floatImage(full, 256), curves}));
    const auto small = readImage<PfRed16, std::uint16_t, 1>(resultOf(f, {floatImage(half, 128), curves}));
    for (int y = 0; y < half.h; ++y)
        for (int x = 0; x < half.w; ++x)
            ASSERT_EQ(big.at(2 * x, 2 * y)[0], small.at(x, y)[0]) << x << "," << y;
}

TEST(TileTransferFiltersTest, FullResolutionWithoutAnOriginalSizeIsReportedAndPassesTheLevelThrough)
{
    // Set up before the filter runs, so that the condition raised during the run is recorded.
    AssertRecorder asserts;
    const FloatImage img = randomRgba(40, 30, 41);
    FilterReference f = fullResolution(2, 1, Vec2i(0, 0), 64);
    const auto out = readImage<PfRed16, std::uint16_t, 1>(resultOf(f, {floatImage(img, 64), floatImage(randomRgba(64, 1, 42), 64)}));
    // Only a lower bound, as the condition may be raised more than once in a run.
    EXPECT_GE(asserts.count("full_resolution_max.x < original_size.x"), 1);
    ASSERT_EQ(40, out.w);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const float* p = img.at(x, y);
            // Option 2 asks for the structure curve, but without tiles there is no blended level
            // to bend around, so the plain luma is expected. The tolerance of one step covers
            // rounding: 0.5 gives 32767.5, which no 16-bit value can hold.
            const float j = std::clamp(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2], 0.0f, 1.0f);
            ASSERT_NEAR(j * 65535.0f, out.at(x, y)[0], 1.0f) << x << "," << y;
        }
}
