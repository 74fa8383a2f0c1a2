/*
 * Checks a filter that blurs the grain held in the fourth channel of a picture and mixes it into
 * the colour, giving a three-channel result. The settings are tested as plain numbers through
 * grainMixSettings; the pixel tests build a small picture, cut it into tiles, send it through
 * mixed() and read the result back. Expected values come from the blur weights, from mixes simple
 * enough to work out by hand, or from a second run with other tiles or on the GPU. The CPU tile
 * size is process-wide state, so the test that changes it puts it back.
 */
#include "filters/GrainBlurAndMixFilter.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "gpu/GpuFilterTestSupport.h"

#include "TiledImageFixture.h"
#include "imaging/ImageSource.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using namespace oru::filters::test;
using oru::filtering::FilterReference;
using oru::filtering::GrainBlurAndMixFilterCPU;
using oru::filtering::GrainBlurAndMixFilterGPU;
using oru::filtering::grainMixSettings;
using oru::math::Vec2i;

namespace {

// Runs F with parameters set by name and returns its result image. Without a positive
// originalWidth the picture's own width is used, which makes it a full-resolution level; 140 for a
// picture 70 wide makes it a half-width level with a narrower blur.
template <class F = GrainBlurAndMixFilterCPU>
Image::Ptr mixed(const Image::Ptr& image, float strength, float softness = 0.0f, float originalWidth = 0.0f)
{
    FilterReference filter = (new F(false))->sharedFromThis();
    auto f = filter->lock();
    f->setParameter("grainSliderStrength", strength);
    f->setParameter("grainSliderSoftness", softness);
    f->setParameter("originalWidth", originalWidth > 0.0f ? originalWidth : float(image->size().x));
    return f->createImageSource({image});
}

// A picture of one colour (R = G = B = grey) whose grain channel is `grain`, except where `at` says.
template <class T, class Grain> PlainImage<T, 4> greyPicture(int w, int h, T grey, Grain grainAt)
{
    PlainImage<T, 4> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T* p = img.at(x, y);
            p[0] = p[1] = p[2] = grey;
            p[3] = grainAt(x, y);
        }
    return img;
}

// Saves the tile size on construction and puts it back on scope exit, also when a fatal assertion
// leaves the test early. It must be declared before the first setCpuTileSize, or it saves the
// changed value.
struct TileSizeGuard
{
    Vec2i saved = ImageSource::cpuTileSize();
    ~TileSizeGuard() { ImageSource::setCpuTileSize(saved); }
};

} // namespace

TEST(GrainBlurAndMixFilter, SlidersGiveBlurSizeStrengthAndWeights)
{
    // step counts whole fives below 500: 465 gives 35 / 5 = 7, and 1 gives 99.8, cut to 99. 499.9
    // therefore still has step 0 and a mix strength of 0.
    const struct {
        float strength;
        int step, blurSize, percent;
    } cases[] = {{500, 0, 10, 0}, {499.9f, 0, 10, 0}, {475, 5, 10, 40}, {465, 7, 10, 43},
                 {375, 25, 17, 70}, {250, 50, 23, 100}, {125, 75, 27, 100}, {1, 99, 34, 100}};
    for (const auto& c : cases) {
        const auto m = grainMixSettings(c.strength, 0.0f, 1000.0f, 1000.0f);
        EXPECT_EQ(c.step, m.step) << c.strength;
        EXPECT_EQ(c.blurSize, m.blurSize) << c.strength;
        EXPECT_EQ(c.percent, m.percent) << c.strength;
        EXPECT_FLOAT_EQ(c.percent * 0.01f, m.strength) << c.strength;
    }

    // Variance e = d / 100 * 1.5 at softness 0; a half-width level has half of it.
    const auto full = grainMixSettings(465, 0.0f, 2000.0f, 2000.0f);
    const auto half = grainMixSettings(465, 0.0f, 1000.0f, 2000.0f);
    EXPECT_NEAR(std::exp(-1.0 / (2 * 0.15)), full.w1, 1e-6);
    EXPECT_NEAR(std::exp(-1.0 / (2 * 0.075)), half.w1, 1e-6);
    // w3 belongs to a distance of two pixels: exp(-4 / (2 e)) is exp(-2 / e).
    EXPECT_NEAR(std::exp(-2.0 / 0.15), full.w3, 1e-6);
    // The centre plus four samples for each of w1, w2 and w3 make thirteen; dividing by the sum of
    // their weights keeps flat grain unchanged.
    EXPECT_FLOAT_EQ(1 + 4 * (full.w1 + full.w2 + full.w3), full.normaliser);
    // Softness narrows (positive) or widens (negative) the blur; an unknown width is full resolution.
    EXPECT_NEAR(std::exp(-1.0 / (2 * 0.1 * 0.9)), grainMixSettings(465, 100, 100, 100).w1, 1e-6);
    // The factor is 1.5 at softness 0, falls to 0.9 at 100 and rises to 1.875 at -100.
    EXPECT_NEAR(std::exp(-1.0 / (2 * 0.1 * 1.875)), grainMixSettings(465, -100, 100, 100).w1, 1e-6);
    EXPECT_EQ(grainMixSettings(465, 0, 100, 100).w1, grainMixSettings(465, 0, 100, 0).w1);
    // A level wider than the original is not sharpened beyond full resolution.
    EXPECT_EQ(grainMixSettings(465, 0, 300, 100).w1, grainMixSettings(465, 0, 100, 100).w1);
}

TEST(GrainBlurAndMixFilter, NoGrainGivesTheColourBackAndDropsTheGrainChannel)
{
    // The fourth channel is random too, so any of it leaking into the colour would show. 45 x 37
    // is no multiple of 16, so the right and bottom tiles are partial.
    const auto img = randomImage<std::uint8_t, 4>(45, 37, 3);
    const auto result = mixed(tiledImage<PfRGBA8>(img, 16), 500);
    ASSERT_EQ(PfRGB8, result->source()->pixelFormat());
    const auto out = readImage<PfRGB8, std::uint8_t, 3>(result);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img.at(x, y)[c], out.at(x, y)[c]) << x << "," << y;
}

TEST(GrainBlurAndMixFilter, MixesSoftenedGrainIntoMidTonesAndFadesItAtTheEnds)
{
    // Strength 250: k = 1, so a mid-tone takes the softened grain as its luminance; grey stays grey.
    {
        // Blurring flat grain gives the same grain again, so exactly 40000 must come out, with
        // nothing left of the 30000.
        const auto img = greyPicture<std::uint16_t>(20, 12, 30000, [](int, int) { return std::uint16_t(40000); });
        const auto out = readImage<PfRGB16, std::uint16_t, 3>(mixed(tiledImage<PfRGBA16>(img, 8), 250));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(40000, out.at(7, 5)[c]);
    }
    // At black and at white the grain weighs a quarter of k.
    {
        const auto black = greyPicture<std::uint8_t>(9, 9, 0, [](int, int) { return std::uint8_t(102); });
        const auto out = readImage<PfRGB8, std::uint8_t, 3>(mixed(tiledImage<PfRGBA8>(black, 8), 250));
        // A quarter of 102 is 25.5, hence 26 with room for rounding.
        EXPECT_NEAR(26, out.at(4, 4)[0], 1);
        const auto white = greyPicture<std::uint8_t>(9, 9, 255, [](int, int) { return std::uint8_t(51); });
        const auto w = readImage<PfRGB8, std::uint8_t, 3>(mixed(tiledImage<PfRGBA8>(white, 8), 250));
        EXPECT_NEAR(0.75f * 255 + 0.25f * 51, w.at(4, 4)[0], 1.0f);
    }
    // A uniform picture whose grain equals its luminance stays as it is, whatever the strength.
    for (float strength : {1.0f, 250.0f, 465.0f}) {
        // Mixing two equal values gives that value for any weight, so 21000 must survive k = 1 as
        // well as the k = 0.43 of strength 465.
        const auto img = greyPicture<std::uint16_t>(11, 10, 21000, [](int, int) { return std::uint16_t(21000); });
        const auto out = readImage<PfRGB16, std::uint16_t, 3>(mixed(tiledImage<PfRGBA16>(img, 8), strength));
        EXPECT_EQ(21000, out.at(10, 9)[1]) << strength;
    }
}

TEST(GrainBlurAndMixFilter, ImageEdgesRepeatTheirPixels)
{
    // Grain only in the first column: its pixels see that column again for x - 1 and x - 2.
    const auto img = greyPicture<std::uint16_t>(12, 10, 32768, [](int x, int) { return std::uint16_t(x == 0 ? 65535 : 0); });
    const auto out = readImage<PfRGB16, std::uint16_t, 3>(mixed(tiledImage<PfRGBA16>(img, 8), 250));
    const auto m = grainMixSettings(250, 0, 12, 12);
    // For column 0 the upper, the lower and the repeated left neighbour carry grain at w1, the two
    // left diagonals at w2, and again three samples at distance two.
    const float t0 = (1 + m.w1 * 3 + m.w2 * 2 + m.w3 * 3) / m.normaliser;
    const float t1 = (m.w1 + m.w2 * 2 + m.w3) / m.normaliser;
    // Column 2 reaches the grain only through the sample two to its left; column 3 is out of reach
    // and must be exactly 0.
    const float t2 = m.w3 / m.normaliser;
    EXPECT_NEAR(t0 * 65535, out.at(0, 5)[0], 1.5f);
    EXPECT_NEAR(t1 * 65535, out.at(1, 5)[0], 1.5f);
    EXPECT_NEAR(t2 * 65535, out.at(2, 5)[0], 1.5f);
    EXPECT_EQ(0, out.at(3, 5)[0]);
    EXPECT_EQ(out.at(0, 5)[0], out.at(0, 0)[0]); // the top rows repeat too
}

TEST(GrainBlurAndMixFilter, TilingDoesNotChangeTheResult)
{
    TileSizeGuard guard;
    const auto img = randomImage<std::uint16_t, 4>(83, 61, 11);
    // Output tiles of 16 from input tiles of 32, then 64 from 8, so the blur's reach of two pixels
    // crosses different borders in the two runs. Softness -40 widens the blur, which gives a wrong
    // margin more weight.
    ImageSource::setCpuTileSize(Vec2i(16, 16));
    const auto a = readImage<PfRGB16, std::uint16_t, 3>(mixed(tiledImage<PfRGBA16>(img, 32), 300, -40));
    ImageSource::setCpuTileSize(Vec2i(64, 64));
    const auto b = readImage<PfRGB16, std::uint16_t, 3>(mixed(tiledImage<PfRGBA16>(img, 8), 300, -40));
    EXPECT_TRUE(a == b);
}

TEST(GrainBlurAndMixFilter, FloatPicturesAreMixedInFloats)
{
    // Grain of a mid-tone float picture lands unquantised; half floats are read as floats too.
    const auto img = greyPicture<float>(10, 10, 0.5f, [](int, int) { return 0.123457f; });
    const auto result = mixed(tiledImage<PfRGBA32F>(img, 8), 250);
    ASSERT_EQ(PfRGB32F, result->source()->pixelFormat());
    const auto out = readImage<PfRGB32F, float, 3>(result);
    // Rounding to 16 bits would give 8091 / 65535, off by almost 4e-6, and so fail this tolerance.
    EXPECT_NEAR(0.123457f, out.at(5, 5)[0], 1e-6f);

    const auto halves = greyPicture<Half>(10, 10, floatToHalf(0.5f), [](int, int) { return floatToHalf(0.3f); });
    const auto h = mixed(tiledImage<PfRGBA16F>(halves, 8), 250);
    ASSERT_EQ(PfRGB16F, h->source()->pixelFormat());
    // Halves near 0.3 are about 0.00024 apart, well inside the tolerance used below.
    const auto ho = readImage<PfRGB32F, float, 3>(h);
    EXPECT_NEAR(0.3f, ho.at(3, 3)[2], 1e-3f);
}

namespace {

class GrainBlurAndMixGPU : public oru::test::GpuFilterTest
{
};

} // namespace

TEST_F(GrainBlurAndMixGPU, AgreesWithTheCPUTwin)
{
    auto img = randomImage<float, 4>(70, 50, 17);
    // Random float samples also lie outside 0 to 1; clamping keeps the comparison to the ordinary
    // range.
    for (auto& v : img.px)
        v = std::clamp(v, 0.0f, 1.0f);
    const auto input = tiledImage<PfRGBA32F>(img, 32);
    for (float strength : {250.0f, 465.0f}) {
        const auto c = readImage<PfRGBA32F, float, 4>(mixed(input, strength, -30, 140));
        const auto g = readImage<PfRGBA32F, float, 4>(mixed<GrainBlurAndMixFilterGPU>(input, strength, -30, 140));
        // Largest difference over the three colour channels; the fourth is left out because the
        // mix has no such output. The limit of 2e-3 is about half a step of an 8-bit sample.
        float worst = 0.0f;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(c.at(x, y)[k] - g.at(x, y)[k]));
        EXPECT_LT(worst, 2e-3f) << strength;
    }
}
