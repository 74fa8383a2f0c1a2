/*
 * Runs the tile histogram filter from a tiled input image to a read-back output image and compares
 * the result with plain counting loops. The output holds one row per row of grid tiles, and in it
 * the histograms of neighbouring grid tiles lie side by side, one pixel per bin. A test therefore
 * finds bin b of grid tile (c, r) at pixel (c * W + b, r). Parameters have to be set before the
 * image source is created, and the pixels are computed from tiles of sizes that don't line up with
 * the grid.
 */
#include "filters/TileHistogramFilter.h"

#include "TiledImageFixture.h"
#include "imaging/AssertRecorder.h"
#include "imaging/ImagePyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace oru;
using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::DefaultHistogramMetrics;
using oru::filtering::FilterReference;
using oru::filtering::GPUAutoSwitchFilter;
using oru::filtering::TileHistogramGSFilter;
using oru::filtering::TileHistogramGSSwitchFilter;
using oru::math::Vec2i;

namespace {

// Smooth gradients with a little noise, so neighbouring grid tiles differ.
PlainImage<std::uint8_t, 3> photo(int w, int h, unsigned seed)
{
    // A fixed seed makes the noise repeatable, so expected and actual values come from the same
    // pixels on every run. The sum wraps at 256, which turns the gradients into sawtooth ramps
    // that reach the whole byte range.
    std::mt19937 rng(seed);
    PlainImage<std::uint8_t, 3> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img.at(x, y)[c] = std::uint8_t((x * (c + 1) + y * 2 + int(rng() % 23)) % 256);
    return img;
}

FilterReference histogramFilter(PixelFormat out, float tileSize, int w, int rgbMode, bool normalise)
{
    FilterReference f = (new TileHistogramGSFilter(false, out, new DefaultHistogramMetrics, nullptr))->sharedFromThis();
    // The local keeps the lock over all four settings and releases it on return, before the caller
    // takes its own lock to create the image source.
    auto locked = f->lock();
    locked->setParameter("tileSize", tileSize, tileSize);
    locked->setParameter("histogramWidth", float(w));
    locked->setParameter("rgbMode", float(rgbMode));
    locked->setParameter("applySqrtAndScaleFnc", normalise ? 1.0f : 0.0f);
    return f;
}

// Straightforward count of one grid tile, luminance placed and split between two bins.
std::vector<double> luminanceHistogram(const PlainImage<std::uint8_t, 3>& img, int tw, int th, int c, int r, int w)
{
    std::vector<double> bins(std::size_t(w), 0.0);
    for (int y = r * th; y < std::min((r + 1) * th, img.h); ++y)
        for (int x = c * tw; x < std::min((c + 1) * tw, img.w); ++x) {
            const std::uint8_t* p = img.at(x, y);
            // With w = 64, grey 130 sits at 130 * 64 / 256 = 32.5 and gives half a count to bin 32
            // and half to bin 33. White sits at 63.75; its upper neighbour is clamped to bin 63,
            // which so receives both shares. The bins of a tile therefore add up to its number of
            // pixels.
            const double p8 = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * w / 256.0;
            const int i = int(std::floor(p8));
            const double f = p8 - i;
            bins[std::size_t(i)] += 1 - f;
            bins[std::size_t(std::min(i + 1, w - 1))] += f;
        }
    return bins;
}

} // namespace

TEST(TileHistogramFilterTest, NormalisedLuminanceHistogramsOfEveryGridTile)
{
    // 36-pixel grid tiles over 64-pixel input tiles: most grid tiles take pixels of several input
    // tiles and most input tiles feed several grid tiles; the last row and column are cut.
    const auto img = photo(300, 200, 1);
    // The diagonal of 300 x 200 is 360.6, and a tenth of it cut to whole pixels gives 36. That
    // makes 300 / 36 = 8.3, so 9 columns, and 200 / 36 = 5.6, so 6 rows.
    const auto out = readImage<PfRGBA8, std::uint8_t, 4>(
        histogramFilter(PfRGBA8, 0.1f, 64, 0, true)->lock()->createImageSource({tiledImage<PfRGB8>(img, 64)}));
    ASSERT_EQ(9 * 64, out.w);
    ASSERT_EQ(6, out.h);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 9; ++c) {
            const auto bins = luminanceHistogram(img, 36, 36, c, r, 64);
            const double m = *std::max_element(bins.begin(), bins.end());
            for (int b = 0; b < 64; ++b) {
                const std::uint8_t* px = out.at(c * 64 + b, r);
                // Times 255 this is 254 * sqrt(bin / m) + 1: an empty bin reads 1 and the fullest
                // reads 255. The tolerance is the half step of rounding to a byte plus a little
                // for float arithmetic.
                const double v = (254.0 / 255.0) * std::sqrt(bins[std::size_t(b)] / m) + 1.0 / 255.0;
                ASSERT_NEAR(v * 255.0, px[0], 0.51) << c << "," << r << " bin " << b;
                ASSERT_EQ(px[0], px[1]);
                ASSERT_EQ(px[0], px[2]);
                ASSERT_EQ(0, px[3]);
            }
        }
}

TEST(TileHistogramFilterTest, ByteCountsPerChannelUnnormalisedFromAnyInputFormat)
{
    // W = 256 counts bytes directly; a 16-bit input is counted after its conversion to 8 bits,
    // which truncates (v / 257): the low parts below 257 never move a value to the next byte.
    const auto img = photo(150, 90, 2);
    PlainImage<std::uint16_t, 3> wide(img.w, img.h);
    // Byte 100 becomes 25700 to 25956, and 25957 would already be byte 101. Byte 255 gets no low
    // part because 255 * 257 = 65535 is the largest value the type holds.
    for (std::size_t i = 0; i < img.px.size(); ++i)
        wide.px[i] = std::uint16_t(img.px[i] * 257 + (img.px[i] == 255 ? 0 : i % 257));
    for (const auto& input : {tiledImage<PfRGB8>(img, 50), tiledImage<PfRGB16>(wide, 40)}) {
        const auto out = readImage<PfRGBA32, std::uint32_t, 4>(
            histogramFilter(PfRGBA32, 0.3f, 256, 1, false)->lock()->createImageSource({input}));
        // Diagonal 174.9: tiles of 52 pixels, 3 x 2 of them.
        ASSERT_EQ(3 * 256, out.w);
        ASSERT_EQ(2, out.h);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                // Three histograms back to back, one per channel, so channel ch of byte value v is
                // counted at ch * 256 + v.
                std::vector<std::uint32_t> counts(256 * 3, 0);
                for (int y = r * 52; y < std::min(r * 52 + 52, img.h); ++y)
                    for (int x = c * 52; x < std::min(c * 52 + 52, img.w); ++x)
                        for (int ch = 0; ch < 3; ++ch)
                            ++counts[std::size_t(ch * 256 + img.at(x, y)[ch])];
                for (int b = 0; b < 256; ++b)
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(counts[std::size_t(ch * 256 + b)], out.at(c * 256 + b, r)[ch]) << c << "," << r;
                ASSERT_EQ(0u, out.at(c * 256, r)[3]);
            }
    }
}

TEST(TileHistogramFilterTest, OnlyFullResolutionCountsAndEitherTwinServesTheSameImage)
{
    const auto img = photo(120, 80, 3);
    const auto full = tiledImage<PfRGB8>(img, 64);
    // The smaller level has pixels from another seed, so it is no reduced copy of the full one.
    const auto half = tiledImage<PfRGB8>(photo(60, 40, 4), 64);
    DefaultHistogramMetrics metrics;
    FilterReference sw = TileHistogramGSSwitchFilter::create(false, PfRed8, metrics);
    sw->lock()->setParameter("tileSize", 0.25f, 0.25f);
    auto pyramid = sw->lock()->createResultImagePyramid({ImagePyramid::fromLevels({full, half})});
    ASSERT_EQ(1, pyramid->levelCount());
    const auto cpu = readImage<PfRed8, std::uint8_t, 1>(pyramid->getLevel(0));
    // Diagonal 144.2: 36-pixel tiles, 4 x 3 of them, the fullest bin 255.
    ASSERT_EQ(Vec2i(4 * 64, 3), Vec2i(cpu.w, cpu.h));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(255, *std::max_element(cpu.at(c * 64, 1), cpu.at(c * 64, 1) + 64));

    {
        // The scope ends this lock before the filter is locked again below to create the second
        // image source.
        auto locked = sw->lock();
        static_cast<GPUAutoSwitchFilter*>(locked.get())->switchTo(true);
    }
    const auto gpu = readImage<PfRed8, std::uint8_t, 1>(sw->lock()->createImageSource({full}));
    EXPECT_TRUE(cpu == gpu);
}

TEST(TileHistogramFilterTest, MisalignedHistogramWidthAndMissingCalculatorAreReported)
{
    const auto input = tiledImage<PfRGB8>(photo(200, 40, 5), 64);
    {
        // Five 40-pixel tiles of 60 bins: the first 256-pixel output tile ends inside a strip.
        AssertRecorder asserts;
        readImage<PfRGBA8, std::uint8_t, 4>(
            histogramFilter(PfRGBA8, 0.2f, 60, 0, true)->lock()->createImageSource({input}));
        EXPECT_GE(asserts.count("outputRect.maxs.x %"), 1);
    }
    {
        // Mode 3 needs a calculator, and the helper passes nullptr for it. The own scope keeps
        // these counts apart from those of the case above.
        AssertRecorder asserts;
        readImage<PfRGBA8, std::uint8_t, 4>(
            histogramFilter(PfRGBA8, 0.5f, 64, 3, true)->lock()->createImageSource({input}));
        EXPECT_GE(asserts.count("_calculator"), 1);
    }
}
